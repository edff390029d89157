/*
 * Turns RTF bytes into runs of plain text and calls for control words. Parse reads all remaining
 * bytes of the stream and keeps a stack of groups, so each group can restore the escape state and
 * skip flag it started with. A backslash goes to ReadControl, which splits off a control word and
 * an optional signed number and passes them to HandleControl. Plain bytes and symbol controls
 * collect in Pending through AddChar. Flush hands that text to OnText at each group boundary and
 * before each other control word. Control words that name a listed destination suppress text until
 * their group closes.
 */
#include "uRTFParser.h"
#include "Consts.h"

#include <limits>

namespace {

// Destinations whose content is dropped. HandleControl sets Skipping when a lowercased word
// matches one of these, and that lasts until the '}' closing the group restores the saved flag.
const char* const SkippedDestinations[] = {
    "bin",      "author",   "buptim",   "comment",  "creatim",  "doccomm",  "footer",
    "footerf",  "footerl",  "footerr",  "footnote", "ftncn",    "ftnsep",   "ftnspec",
    "header",   "headerf",  "headerl",  "headerr",  "info",     "keywords", "operator",
    "pict",     "printim",  "private1", "revtim",   "rxe",      "stylesheet", "subject",
    "tc",       "title",    "txe",      "xe"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hex digit in either case. It returns -1 for any other byte, which Parse
// turns into an EConvertError.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Fills SkipList once per parser, so HandleControl can look up words with IndexOf.
TRTFParser::TRTFParser()
{
    for (const char* w : SkippedDestinations)
        SkipList.Add(w);
}

void TRTFParser::AddChar(char C)
{
    if (!Skipping)
        Pending += C;
}

void TRTFParser::Flush()
{
    if (!Pending.empty() && OnText) {
        // The handler may parse again or throw; hand it a copy and empty first.
        AnsiString text;
        text.swap(Pending);
        OnText(this, text);
    }
    // This also runs when no OnText handler is set, so text gathered without a handler is dropped
    // rather than carried into the next run.
    Pending.clear();
}

void TRTFParser::Parse(TStream& Stream)
{
    // The stream is walked byte by byte; reading it into memory once lets a
    // control step back by one byte without seeking.
    const int64_t remaining = Stream.Remaining();
    // A stream already at its end gives an empty buffer, and Parse then returns without calling
    // any handler.
    std::vector<char> buf(size_t(remaining > 0 ? remaining : 0));
    if (!buf.empty())
        Stream.ReadBuffer(buf.data(), int32_t(buf.size()));

    size_t pos = 0;
    while (pos < buf.size()) {
        const char c = buf[pos++];
        switch (c) {
        case '{':
            Flush();
            // Each '{' saves the escape state and skip flag for the matching '}' to restore. A '}'
            // with nothing saved throws StackUnderflow.
            GroupStack.push_back({State, Skipping});
            State = 0;
            ++Depth_;
            if (OnGroup) OnGroup(this);
            break;
        case '}':
            Flush();
            if (GroupStack.empty())
                throw RTFParseException(AnsiString("StackUnderflow"));
            State = GroupStack.back().State;
            Skipping = GroupStack.back().Skipping;
            GroupStack.pop_back();
            --Depth_;
            if (OnGroup) OnGroup(this);
            break;
        case '\\':
            ReadControl(buf, pos);
            break;
        case '\n':
        case '\r':
            break;
        default:
            // State 2 is set by the \' control, and this byte and the next are two hex digits. For
            // example, \'e4 gives 14*16+4 = 228, one output byte.
            if (State == 2) {
                State = 0;
                // An escape cut off at the end of the text is dropped.
                if (pos >= buf.size())
                    break;
                const char d = buf[pos++];
                const int hi = HexValue(c);
                const int lo = HexValue(d);
                if (hi < 0 || lo < 0) {
                    const AnsiString s = AnsiString("$") + c + d;
                    throw EConvertError(SInvalidInteger, {fromAnsi(s)});
                }
                AddChar(char(hi * 16 + lo));
            } else {
                AddChar(c);
            }
        }
    }
}

void TRTFParser::ReadControl(const std::vector<char>& Buf, size_t& Pos)
{
    if (Pos >= Buf.size())
        return;
    const char c = Buf[Pos++];
    if (!IsLetter(c)) {
        HandleControl(AnsiString(1, c), false, 0);
        return;
    }
    // A control word is a run of letters. Any other byte after the backslash, such as { or ', was
    // handled above as a one-character symbol.
    const size_t start = Pos - 1;
    while (Pos < Buf.size() && IsLetter(Buf[Pos]))
        ++Pos;
    const AnsiString word(Buf.data() + start, Pos - start);

    bool negative = false;
    if (Pos < Buf.size() && Buf[Pos] == '-') {
        negative = true;
        ++Pos;
    }
    bool hasParam = false;
    // Digits beyond the 32-bit range saturate instead of wrapping around.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    while (Pos < Buf.size() && IsDigit(Buf[Pos])) {
        hasParam = true;
        // Digits stop counting once the limit is reached, so a long run cannot overflow. For
        // example, 99999999999 saturates to 2147483648. With a minus sign it ends as the int32
        // minimum, and without one it is cut to 2147483647.
        if (value < limit)
            value = value * 10 + (Buf[Pos] - '0');
        ++Pos;
    }
    if (value > limit)
        value = limit;
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();

    // A single space after a control word is its delimiter, so it is consumed and not emitted as
    // text.
    if (Pos < Buf.size() && Buf[Pos] == ' ')
        ++Pos;
    HandleControl(word, hasParam, int32_t(value));
}

void TRTFParser::HandleControl(const AnsiString& Word, bool HasParam, int32_t Param)
{
    if (Word == "'") {
        State = 2;
        return;
    }
    struct Symbol {
        const char* word;
        unsigned char code;
    };
    // These symbols are matched case-sensitively. They add a byte to the current run without
    // flushing it, while the two double-quote words below are matched ignoring case.
    static const Symbol symbols[] = {{"lquote", 145}, {"rquote", 146}, {"bullet", 149},
                                     {"endash", 150}, {"emdash", 151}, {"{", 123},
                                     {"}", 125},      {"\\", 92}};
    for (const Symbol& s : symbols)
        if (Word == s.word) {
            AddChar(char(s.code));
            return;
        }
    if (SameText(Word, "ldblquote")) {
        AddChar(char(147));
        return;
    }
    if (SameText(Word, "rdblquote")) {
        AddChar(char(148));
        return;
    }

    // Every other control word ends the current text run first, so OnText never gets text that
    // spans a formatting change.
    Flush();
    const AnsiString lower = LowerCase(Word);
    // Words are lowercased before both the skip lookup and OnControl. While Skipping is set,
    // control words reach no handler.
    if (SkipList.IndexOf(lower) >= 0)
        Skipping = true;
    else if (!Skipping && OnControl)
        OnControl(this, lower, HasParam, Param);
}
