/*
 * Searches the paragraphs of a TRtRTFText for a byte pattern, forwards or backwards, and replaces
 * what it finds. LoadParagraph flattens one paragraph into chars_, leaving out characters of
 * SkipStyles and marking the second bytes of double-byte pairs; MatchIn finds a range there, and
 * Accept turns that range back into paragraph offsets. The position is held as CurrentPar, its
 * absolute start ParStartPosition and the offset CurrentIndex, with the last match in
 * FoundPosition and FoundLength; FindNext, FindPrior and ReplaceAll resume from these. The first
 * wildcard byte splits the pattern into a head and a tail that may lie any distance apart in a
 * paragraph, and an empty head matches a word or an attribute run. SetText comes first, since it
 * registers the paragraph fields with the text.
 */
#include "RtTextFinder.h"

#include "Charsets.h"
#include "SysUtils.h"

#include <algorithm>

namespace {

// Patterns are cut to this many bytes, and a wildcard counts only within them.
constexpr int32_t MaxSegment = 255;
// ReplaceAll polls for events after each such number of matches.
constexpr int32_t PollEvery = 30;

// Lower case of every byte of the Windows code page.
const AnsiString& LowerTable()
{
    // Built once, on first use, by lowering all 256 byte values as a single string.
    static const AnsiString table = [] {
        AnsiString all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[size_t(i)] = char(i);
        return AnsiLowerCase(all);
    }();
    return table;
}

} // namespace

TRtTextFinder::~TRtTextFinder()
{
    // Unregisters by passing the object's whole address range, which contains both fields that
    // SetText registered.
    if (Text)
        Text->Positions().Remove(this, sizeof(*this));
}

void TRtTextFinder::SetText(TRtRTFText* Value)
{
    // The paragraphs it walks are kept up to date by the text.
    if (Text)
        Text->Positions().Remove(this, sizeof(*this));
    // The new text's registration happens before Reset fills the fields from it.
    if (Value) {
        Value->Positions().Add(FirstPar);
        Value->Positions().Add(CurrentPar);
    }
    Text = Value;
    Header = Value ? Value->Header() : nullptr;
    Reset();
}

void TRtTextFinder::Reset()
{
    Found = false;
    FoundPosition = 0;
    FoundLength = 0;
    // Without a text, FirstPar keeps its old value.
    if (Text)
        FirstPar = Text->FirstPar;
    CurrentPar = FirstPar;
    ParStartPosition = 0;
    CurrentIndex = 0;
}

void TRtTextFinder::Clear()
{
    // Every option and the text are dropped. Because Text is null by the time Reset runs, it
    // leaves no current paragraph, and searches return false until SetText is called.
    FoundPosition = FoundLength = ParStartPosition = 0;
    Found = Backwards = false;
    Pattern.clear();
    LastReplaceText.clear();
    FoundAttr = TAttr();
    AttrMask = 0;
    CompareAttr = TAttr();
    CompareObjectId = 0;
    MatchCase = false;
    Wildcard = WordEnd = 0;
    WordMode = BlankDelimiters = StopAtHiddenAndObjects = WholeWord = false;
    SkipStyles = WrtStyle();
    Header = nullptr;
    if (Text)
        Text->Positions().Remove(this, sizeof(*this));
    Text = nullptr;
    FirstPar = CurrentPar = nullptr;
    CurrentIndex = ReplaceCount = 0;
    NoReposition = false;
    Reset();
}

int32_t TRtTextFinder::SetStartPosition(int32_t Pos)
{
    // A position of zero or before the text's start restarts from the text's start.
    if (Pos <= 0) {
        Reset();
        // Before the text's start: a backward scan finds nothing more.
        if (Pos < 0)
            CurrentIndex = -1;
        return ParStartPosition;
    }
    Found = false;
    FoundPosition = Pos;
    FoundLength = 0;
    if (Text)
        FirstPar = Text->FirstPar;
    int32_t start = 0;
    TParagraph* p = FirstPar;
    for (; p; p = p->Next) {
        const int32_t length = TRtRTFText::GetParLength(p);
        // A position at a paragraph's end belongs to that paragraph: with paragraphs of 5 and 3
        // characters, Pos 5 gives offset 5 in the first and Pos 6 gives offset 0 in the second.
        if (Pos <= start + length)
            break;
        start += length + 1;
    }
    // Past the text's end CurrentPar becomes null, and the next search finds nothing.
    CurrentPar = p;
    ParStartPosition = start;
    CurrentIndex = p ? Pos - start : 0;
    return ParStartPosition;
}

bool TRtTextFinder::IsDelimiter(uint8_t Ch)
{
    // With BlankDelimiters, only control characters and the space delimit words; otherwise the
    // word delimiter table decides.
    return BlankDelimiters ? Ch < 33 : RtWordDelimiter[Ch];
}

bool TRtTextFinder::CharMatches(uint8_t PatternChar, uint8_t TextChar, const TAttr* PatternAttr,
                                const TAttr* TextAttr)
{
    // Attribute tests apply only when there is a mask and both attributes are present. Each style
    // bit requires that style in the text's attribute; the pattern's own style is not compared.
    if (AttrMask != 0 && PatternAttr && TextAttr) {
        const WrtStyle s = TextAttr->Style;
        auto styleMissing = [&](uint16_t Bit, TOneWrtStyle Style) { return (AttrMask & Bit) && !s.Has(Style); };
        if ((AttrMask & fmSameFont) && TextAttr->Font != PatternAttr->Font)
            return false;
        if ((AttrMask & fmSameSize) && TextAttr->Size != PatternAttr->Size)
            return false;
        if (styleMissing(fmBold, afsBold) || styleMissing(fmUnderline, afsUnderline) ||
            styleMissing(fmHidden, afsHidden) || styleMissing(fmItalic, afsItalic) ||
            styleMissing(fmHyperlink, afsHyperLink) || styleMissing(fmBookmark, afsBookmark))
            return false;
        // In 16-colour mode the text colour test compares the low four bits of TextColor and the
        // background test compares its high four bits; BGColor is not read.
        const bool wide = !Text || !Text->Header()->Colors16;
        if ((AttrMask & fmSameColor) &&
            (wide ? TextAttr->TextColor != PatternAttr->TextColor
                  : (TextAttr->TextColor & 0x0F) != (PatternAttr->TextColor & 0x0F)))
            return false;
        if ((AttrMask & fmSameBGColor) &&
            (wide ? TextAttr->BGColor != PatternAttr->BGColor
                  : (TextAttr->TextColor & 0xF0) != (PatternAttr->TextColor & 0xF0)))
            return false;
        // The object, insertpoint and footnote tests also compare the character's Tag when
        // CompareObjectId is non-zero.
        auto idMissing = [&](uint16_t Bit, TOneWrtStyle Style) {
            return (AttrMask & Bit) &&
                   (!s.Has(Style) || (CompareObjectId != 0 && int32_t(TextAttr->Tag) != CompareObjectId));
        };
        if (idMissing(fmObject, afsIsObject) || idMissing(fmInsertpoint, afsIsInsertpoint) ||
            idMissing(fmFootnote, afsIsFootnote))
            return false;
    }
    // The wildcard byte matches any byte, but only after the attribute tests have passed.
    if (Wildcard != 0 && PatternChar == uint8_t(Wildcard))
        return true;
    if (MatchCase)
        return PatternChar == TextChar;
    // Without MatchCase, bytes are compared through the lower-case table.
    const auto& lower = LowerTable();
    return lower[PatternChar] == lower[TextChar];
}

void TRtTextFinder::LoadParagraph(TParagraph* Par)
{
    chars_.clear();
    // offset counts every character of the paragraph, skipped or not, so each entry keeps its real
    // position in the paragraph.
    int32_t offset = 0;
    // The pairs are read from the bytes and their fonts' charsets: a replacement earlier in the
    // paragraph has not been measured yet.
    const bool pairs = Text && Text->DBCSMode.Has(rtdb_Enabled) && Header;
    bool afterLead = false;
    for (const TLine* l = Par ? Par->Lines : nullptr; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i, ++offset) {
            const TAttr* a = l->Attrs ? &l->Attrs[i] : nullptr;
            const bool trail = afterLead;
            const int32_t charset = a && Header ? Header->FontCharset(a->Font) : 0;
            // The byte after a lead byte is a trail byte and never a lead itself. Skipped
            // characters still count here, so a skipped lead byte still makes the next byte a
            // trail.
            afterLead = pairs && !trail && a && IsCharsetLeadByte(charset, l->Chars[i]);
            if (a && !(a->Style & SkipStyles).Empty())
                continue;
            chars_.push_back({l->Chars[i], a, offset, charset, trail});
        }
}

bool TRtTextFinder::CharStartsAt(int32_t K) const
{
    // Positions outside the list count as character starts, so a match may begin at 0 and end at
    // the list's size.
    return K <= 0 || K >= int32_t(chars_.size()) || !chars_[size_t(K)].Trail;
}

bool TRtTextFinder::DelimiterAt(int32_t K)
{
    const TScanChar& c = chars_[size_t(K)];
    // A trail byte is never a delimiter, whatever its value.
    return !c.Trail && IsDelimiter(c.Ch);
}

int32_t TRtTextFinder::IndexAtOffset(int32_t Offset) const
{
    // chars_ is in offset order, so a binary search returns the first entry at or after Offset, or
    // the list's size when there is none.
    const auto it = std::lower_bound(chars_.begin(), chars_.end(), Offset,
                                     [](const TScanChar& c, int32_t o) { return c.Offset < o; });
    return int32_t(it - chars_.begin());
}

void TRtTextFinder::BeginScan(const AnsiString& APattern, AnsiString& Head, AnsiString& Tail)
{
    Found = false;
    Pattern = APattern.substr(0, size_t(MaxSegment));
    // The wildcard is looked for in the uncut pattern but splits it only within the first 255
    // bytes. With W as the wildcard, abWcd gives head ab and tail cd; with no wildcard the head is
    // the whole cut pattern and the tail is empty.
    const size_t w = Wildcard != 0 ? APattern.find(Wildcard) : AnsiString::npos;
    if (w != AnsiString::npos && w < size_t(MaxSegment)) {
        Head = APattern.substr(0, w);
        Tail = APattern.substr(w + 1, size_t(MaxSegment));
    } else {
        Head = Pattern;
        Tail.clear();
    }
}

// Whether Segment matches the characters from Start; End is one past the match.
bool TRtTextFinder::SegmentAt(const AnsiString& Segment, int32_t Start, int32_t& End)
{
    const int32_t n = int32_t(Segment.size());
    // A segment has to fit in the list, and both of its ends must fall on character starts.
    if (Start < 0 || Start + n > int32_t(chars_.size()) || !CharStartsAt(Start) || !CharStartsAt(Start + n))
        return false;
    for (int32_t j = 0; j < n; ++j) {
        const TScanChar& c = chars_[size_t(Start + j)];
        if (!CharMatches(uint8_t(Segment[size_t(j)]), c.Ch, &CompareAttr, c.Attr))
            return false;
        // The bytes of a double-byte character match only themselves: no case is folded there.
        const bool paired = c.Trail || !CharStartsAt(Start + j + 1);
        if (paired && uint8_t(Segment[size_t(j)]) != c.Ch && !(Wildcard != 0 && Segment[size_t(j)] == Wildcard))
            return false;
        // When PatternCharset is set, bytes above 127 match only characters whose font has that
        // charset.
        if (PatternCharset >= 0 && uint8_t(Segment[size_t(j)]) > 127 && c.Charset != PatternCharset)
            return false;
    }
    End = Start + n;
    return true;
}

// The word match from Start (an empty Head): an attribute-only run, or a word
// between delimiters.
bool TRtTextFinder::WordAt(int32_t Start, TRange& R)
{
    const int32_t size = int32_t(chars_.size());
    int32_t i = std::max(Start, 0);
    // In attribute-run mode a run is made of characters that pass the attribute tests against
    // CompareAttr and are not WordEnd; comparing each byte with itself leaves only the attributes
    // to decide.
    if (WordEnd != ' ' && !WordMode) {
        auto inRun = [&](int32_t k) {
            const TScanChar& c = chars_[size_t(k)];
            return c.Ch != uint8_t(WordEnd) && CharMatches(c.Ch, c.Ch, &CompareAttr, c.Attr);
        };
        while (i < size && !inRun(i))
            ++i;
        R.From = i;
        while (i < size && inRun(i))
            ++i;
        R.To = i;
        return R.To > R.From;
    }
    auto ends = [&](int32_t k) {
        const TScanChar& c = chars_[size_t(k)];
        // An apostrophe after a word's first character never ends the word, even where it counts
        // as a delimiter, so words like don't stay whole.
        if (c.Ch == '\'' && k > R.From)
            return false;
        if (DelimiterAt(k))
            return true;
        if (StopAtHiddenAndObjects && c.Attr &&
            (c.Attr->Style.Has(afsHidden) || c.Attr->Style.Has(afsIsObject) || c.Attr->Width == 0))
            return true;
        return false;
    };
    // Leading delimiters are skipped, and an empty result means no word is left.
    while (i < size && DelimiterAt(i))
        ++i;
    R.From = i;
    while (i < size && !ends(i))
        ++i;
    R.To = i;
    return R.To > R.From;
}

// Finds Head (and Tail after it) in the loaded paragraph: forwards the first
// match starting at From or later, backwards the last one starting at From or
// earlier.
bool TRtTextFinder::MatchIn(const AnsiString& Head, const AnsiString& Tail, int32_t From, bool Forward,
                            TRange& R)
{
    const int32_t size = int32_t(chars_.size());
    const bool hasTail = !Tail.empty();
    auto delimAt = [&](int32_t k) { return k < 0 || k >= size || DelimiterAt(k); };

    // The head's match starting exactly at s: [s, headEnd).
    auto headAt = [&](int32_t s, int32_t& headEnd) {
        if (Head.empty()) {
            TRange w;
            if (!WordAt(s, w) || w.From != s)
                return false;
            // Not inside a word or run that starts earlier.
            TRange before;
            // If a word also starts one character earlier, s lies inside that word and is
            // rejected.
            if (s > 0 && WordAt(s - 1, before) && before.From == s - 1)
                return false;
            // With a tail the head takes no width, so the tail is looked for from the word's
            // start.
            headEnd = hasTail ? s : w.To;
            return true;
        }
        if (!SegmentAt(Head, s, headEnd))
            return false;
        // WholeWord needs a delimiter, or the paragraph's start, just before the head.
        return !WholeWord || delimAt(s - 1);
    };
    // The tail's first match at or after From: its end.
    auto tailFrom = [&](int32_t from, int32_t& tailEnd) {
        // WholeWord also needs a delimiter, or the paragraph's end, just after the tail.
        for (int32_t t = from; t + int32_t(Tail.size()) <= size; ++t)
            if (SegmentAt(Tail, t, tailEnd) && (!WholeWord || delimAt(tailEnd)))
                return true;
        return false;
    };
    // The whole match from the head [s, headEnd) into R; tailMissing when no tail follows.
    auto complete = [&](int32_t s, int32_t headEnd, bool& tailMissing) {
        tailMissing = false;
        if (!hasTail) {
            // Without a tail, WholeWord is checked just after the head instead; an empty head is
            // already a whole word.
            if (!Head.empty() && WholeWord && !delimAt(headEnd))
                return false;
            R.From = s;
            R.To = headEnd;
            return CharStartsAt(R.From) && CharStartsAt(R.To);
        }
        int32_t e = 0;
        if (!tailFrom(headEnd, e)) {
            tailMissing = true;
            return false;
        }
        R.From = s;
        R.To = e;
        // The range runs from the head's start to the tail's end.
        return R.To > R.From && CharStartsAt(R.From);
    };

    if (Forward) {
        int32_t s = std::max(From, 0);
        while (s < size) {
            int32_t headEnd = 0;
            int32_t start = s;
            if (Head.empty()) {
                // The word match skips to the next word by itself.
                TRange w;
                // With no word left in the paragraph, the forward search ends.
                if (!WordAt(s, w))
                    return false;
                start = w.From;
                headEnd = hasTail ? w.From : w.To;
            } else if (!headAt(s, headEnd)) {
                ++s;
                continue;
            }
            bool tailMissing = false;
            if (complete(start, headEnd, tailMissing))
                return true;
            if (tailMissing) {
                // No tail anywhere after this head: none after a later head either.
                return false;
            }
            // The next attempt starts one past this head's start, so overlapping heads are also
            // tried.
            s = start + 1;
        }
        return false;
    }
    // Going backwards, the last head that starts at or before From wins, and its match may reach
    // past From.
    for (int32_t s = std::min(From, size - 1); s >= 0; --s) {
        int32_t headEnd = 0;
        if (!headAt(s, headEnd))
            continue;
        bool tailMissing = false;
        if (complete(s, headEnd, tailMissing))
            return true;
    }
    return false;
}

void TRtTextFinder::Accept(const TRange& R)
{
    const TScanChar& first = chars_[size_t(R.From)];
    const TScanChar& last = chars_[size_t(R.To - 1)];
    // The length comes from paragraph offsets, so characters left out of the scan inside the match
    // are counted: entries at offsets 4 and 9 give 6.
    FoundLength = last.Offset + 1 - first.Offset;
    // FoundPosition is absolute, while CurrentIndex is the match's offset within its paragraph.
    FoundPosition = ParStartPosition + first.Offset;
    CurrentIndex = first.Offset;
    Found = true;
    FoundAttr = first.Attr ? *first.Attr : TAttr();
}

bool TRtTextFinder::ScanForward(const AnsiString& APattern)
{
    AnsiString head, tail;
    BeginScan(APattern, head, tail);
    while (CurrentPar) {
        LoadParagraph(CurrentPar);
        TRange r;
        // A negative CurrentIndex searches from the paragraph's start.
        if (MatchIn(head, tail, IndexAtOffset(std::max(CurrentIndex, 0)), true, r)) {
            Accept(r);
            return true;
        }
        // On a miss the next paragraph is searched from its start, with the break counting as one
        // position.
        ParStartPosition += TRtRTFText::GetParLength(CurrentPar) + 1;
        CurrentPar = CurrentPar->Next;
        CurrentIndex = 0;
    }
    return false;
}

bool TRtTextFinder::ScanBackward(const AnsiString& APattern)
{
    AnsiString head, tail;
    BeginScan(APattern, head, tail);
    while (CurrentPar) {
        LoadParagraph(CurrentPar);
        TRange r;
        // The last scanned character at or before CurrentIndex.
        const int32_t from = CurrentIndex < 0 ? -1 : IndexAtOffset(CurrentIndex + 1) - 1;
        // from picks the last entry at or before CurrentIndex: entries at offsets 0, 1, 3 and 4
        // with CurrentIndex 2 give the entry at offset 1. A CurrentIndex of -1 gives -1, meaning
        // nothing is left in this paragraph.
        if (from >= 0 && MatchIn(head, tail, from, false, r)) {
            Accept(r);
            return true;
        }
        TParagraph* prior = CurrentPar->Prior;
        if (!prior) {
            // Nothing before: the position stays at the text's start.
            CurrentIndex = -1;
            return false;
        }
        const int32_t length = TRtRTFText::GetParLength(prior);
        ParStartPosition -= length + 1;
        CurrentPar = prior;
        // The prior paragraph is searched from its last character; an empty paragraph gives -1 and
        // is passed over.
        CurrentIndex = length - 1;
    }
    return false;
}

bool TRtTextFinder::FindNext(const AnsiString& APattern)
{
    // The scan resumes just past the previous match. SetStartPosition sets FoundLength to zero, so
    // the step below adds nothing in that case; it skips the previous match only when NoReposition
    // keeps the position.
    if (!NoReposition)
        SetStartPosition(CurrentIndex + ParStartPosition + FoundLength);
    if (!CurrentPar || APattern.empty())
        return false;
    CurrentIndex += FoundLength;
    Found = false;
    Backwards = false;
    return ScanForward(APattern);
}

bool TRtTextFinder::FindPrior(const AnsiString& APattern)
{
    // The scan resumes one character before the previous match's start. A match at the text's very
    // start leads to a negative position, and nothing more is found.
    CurrentIndex -= 1;
    if (!NoReposition)
        SetStartPosition(CurrentIndex + ParStartPosition);
    if (!CurrentPar || APattern.empty())
        return false;
    Found = false;
    Backwards = true;
    return ScanBackward(APattern);
}

int32_t TRtTextFinder::ReplaceAll(const AnsiString& APattern, const QString& NewText)
{
    if (!CurrentPar)
        return 0;
    if (!NoReposition)
        SetStartPosition(CurrentIndex + ParStartPosition + FoundLength);
    if (APattern.empty() || !CurrentPar)
        return 0;
    CurrentIndex += FoundLength;
    Found = false;
    ReplaceCount = 0;
    // CancelRequested is cleared here and checked only after a poll, which comes every PollEvery
    // matches, whether they were replaced or not.
    CancelRequested = false;
    int32_t steps = 0;
    while (ScanForward(APattern)) {
        if (ReplaceFound(NewText))
            ++ReplaceCount;
        // The inserted text (or a refused match) is not searched again.
        CurrentIndex += FoundLength;
        if (++steps % PollEvery == 0) {
            if (OnPollEvents)
                OnPollEvents();
            if (CancelRequested)
                break;
        }
    }
    return ReplaceCount;
}

void TRtTextFinder::GetFoundText(AnsiString& S) const
{
    S.clear();
    if (!Found || FoundLength < 1 || !CurrentPar)
        return;
    // The bytes are read from the paragraph's lines starting at the match's offset, including any
    // bytes the scan left out.
    int32_t pos = CurrentIndex;
    int32_t rest = FoundLength;
    for (const TLine* l = CurrentPar->Lines; l && rest > 0; l = l->Next) {
        if (pos >= l->Length) {
            pos -= l->Length;
            continue;
        }
        const int32_t n = std::min<int32_t>(rest, l->Length - pos);
        S.append(reinterpret_cast<const char*>(l->Chars) + pos, size_t(n));
        rest -= n;
        pos = 0;
    }
}

bool TRtTextFinder::ReplaceFound(const QString& NewText)
{
    if (!Found || !Text || !CurrentPar)
        return false;
    // Protected characters are never replaced.
    for (int32_t i = 0; i < FoundLength; ++i) {
        int32_t pos = CurrentIndex + i;
        TLine* line = TRtRTFText::LineAtParPos(CurrentPar, pos);
        if (line && Text->IsProtected(CurrentPar, line, pos))
            return false;
    }
    // Up to a NUL, as the text takes it; each character in the font of the match or in the entry of
    // its name whose charset holds it.
    const QList<uint> units = NewText.left(NewText.indexOf(QChar(0))).toUcs4();
    const std::u32string chars(units.begin(), units.end());
    std::vector<std::pair<uint16_t, std::string>> runs;
    // If the characters cannot be split into font runs, nothing is changed and false is returned.
    if (!Header->UnicodeToFontRuns(chars, FoundAttr.Font, runs))
        return false;
    // The match is deleted first. Each run is then inserted after the runs before it, with the
    // match's attributes but its own font and that font's charset.
    Text->DeleteTextAt(CurrentPar, CurrentIndex, FoundLength);
    LastReplaceText.clear();
    for (const auto& [font, bytes] : runs) {
        TAttr attr = FoundAttr;
        attr.Font = font;
        attr.Charset = uint8_t(Header->FontCharset(font));
        Text->InsertTextAt(CurrentPar, CurrentIndex + int32_t(LastReplaceText.size()), &attr, bytes.c_str());
        LastReplaceText += bytes;
    }
    // FoundLength becomes the number of bytes inserted, which can differ from the matched length.
    FoundLength = int32_t(LastReplaceText.size());
    return true;
}
