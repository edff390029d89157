/*
 * Writes a rich-text document as RTF. Every Add and AddWord appends to the buffer Buf, and Flush
 * passes that buffer to Put and stops the work on a non-zero result. WriteHeader writes the font,
 * colour, list and style tables and fills FontMap, ColorMap, ListNumbers and StyleNumbers, which
 * the body words later index, so it has to run before the body. The paragraph, run and line steps
 * (WriteParStart, WriteAttr, WriteChars, WriteLineEnd, WriteParEnd) keep a stack of open brace
 * groups in Groups and flags for open link fields, merge fields, automatic text and raw code,
 * which CloseOpenCodes and PopGroups shut in order. Headers and footers run through the same walk
 * over their own paragraphs, with the body's range saved around them.
 */
#include "RtRtfWriter.h"

#include "Charsets.h"
#include "RtExtraData.h"
#include "RtHeaderFooter.h"
#include "RtList.h"
#include "RtNumbering.h"
#include "RtObject.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Upper nibble of a packed colour byte; in 16-colour mode it is the background index kept in
// TextColor, so 0x3A gives 3.
uint8_t Hi(uint8_t v) { return uint8_t(v >> 4); }
// Lower nibble of a packed colour byte, the foreground index in 16-colour mode: 0x3A gives 10.
uint8_t Lo(uint8_t v) { return uint8_t(v & 15); }

} // namespace

// Returns the writer to its starting state before another document. The base state is reset first,
// then the buffer, the group stack, every open-field and open-code flag, the cached numbering
// start, the style numbering and the last row definition. Without this, a field or group left open
// by one document would be closed inside the next one.
void TRtRTFWriter::Reset()
{
    TRtTextWriter::Reset();
    Buf.clear();
    Groups.clear();
    HyperlinkOpen = SuppressHidden = PlainWritten = ListTableWritten = false;
    MergeFieldOpen = InsertPointPending = AutomaticOn = InHeaderFooter = RtfCodeOpen = false;
    LastTableId = 0;
    StartFoundFor = nullptr;
    StyleNumbers.clear();
    StyleOrder.clear();
    PrevParStyled = false;
    TabSeen = LineLayout = PageBreakInfo = false;
    LastRowDef.clear();
}

// Appends a control word directly followed by its decimal value, for example ("\\fs", 24) becomes
// "\fs24". No delimiter is added, so callers write a space themselves before any text that
// follows.
void TRtRTFWriter::AddWord(const char* Word, int32_t Value)
{
    Buf += Word;
    Buf += std::to_string(Value);
}

// Writes the pattern colour only when one is set. The index goes through ColorMap so that it names
// the entry's position in the written colour table.
void TRtRTFWriter::AddPatternColor(const char* Word, const TParagraph& P)
{
    if (P.PatColor)
        AddWord(Word, ColorMap[P.PatColor]);
}

// Passes the whole buffer to Put and empties it, returning Put's result. Every caller returns at
// once on a non-zero value, and that value becomes the result of the writing.
int32_t TRtRTFWriter::Flush()
{
    const int32_t r = Put(Buf);
    Buf.clear();
    return r;
}

// Escapes one byte. Backslash and braces get a backslash in front, printable ASCII is copied as it
// is, and control bytes and bytes from 0x7F up are written as \'hh.
void TRtRTFWriter::AddEscapedChar(uint8_t C)
{
    if (C == '\\' || C == '{' || C == '}') {
        Buf += '\\';
        Buf += char(C);
    } else if (C >= 0x20 && C < 0x7F)
        Buf += char(C);
    else
        AddHexByte(C);
}

void TRtRTFWriter::AddHexByte(uint8_t C)
{
    // Five bytes hold the backslash, the quote, two hex digits and the terminating zero.
    char hex[5];
    snprintf(hex, sizeof hex, "\\'%02x", C);
    Buf += hex;
}

void TRtRTFWriter::AddEscaped(const AnsiString& S)
{
    for (char ch : S)
        AddEscapedChar(uint8_t(ch));
}

void TRtRTFWriter::AddEscaped(std::u32string_view S)
{
    for (const char32_t ch : S) {
        if (ch < 0x80) {
            AddEscapedChar(uint8_t(ch));
            continue;
        }
        for (const QChar unit : QString::fromUcs4(&ch, 1)) {
            AddWord("\\u", int16_t(unit.unicode()));
            Buf += '?';
        }
    }
}

// Stores the stream and writes the opening of the document. The buffer is flushed after the font
// table and again at the end, and the first non-zero result is returned. The font and colour
// tables have to come before the page words, the list table and the stylesheet, because all of
// these read FontMap and ColorMap.
int32_t TRtRTFWriter::WriteHeader(TStream* S)
{
    Stream = S;
    TTextHeader* h = Text->Header();
    const TStoreOptions opt = Options();
    // Opens the outermost group, which WriteTrailer closes. With NoRtfHeaderWords the \rtf1
    // signature and the default tab width are left out.
    Buf = "{";
    if (!h->NoRtfHeaderWords)
        AddWord("\\rtf1\\ansi\\deff0\\deftab", h->DefaultTabstop());
    // Fonts that numbering styles name get a slot first.
    TRtRTFNumberingStyleCollection* numbering = Text->NumberingStyles();
    // FontNr only finds fonts listed in the header, so every font named by a numbering style is
    // registered before the font table is built from that list.
    for (int32_t i = 0; i < numbering->Count(); ++i)
        if (!numbering->GetItem(i)->Font.empty())
            h->GetTextFontIndex(numbering->GetItem(i)->Font);
    AddFontTable();
    if (int32_t r = Flush())
        return r;
    AddColorTable();
    const bool formatted = Text->TextFormatted1;
    // These two flags switch on the per-line \rtlin and \rtnpage words that WriteLineEnd writes.
    LineLayout = formatted || opt.Has(soWordwrapInformation);
    PageBreakInfo = formatted || opt.Has(soPagebreakInformation);
    if (LineLayout)
        Add("\\rtformatted1");
    if (!opt.Has(soNoPageFormatInRTF))
        AddPageFormat();
    Add("\r\n");
    // The background bitmap is written as hex text, not with \bin.
    if (Text->HasBackground && Text->Background && Text->Background->Size() > 0) {
        Add("{\\*\\rtbackbmp{");
        AddData(*Text->Background, false);
        Add("}}");
    }
    if (!opt.Has(soNoRTFVariables))
        AddInfo();
    AddListTable();
    AddStyleSheet();
    return Flush();
}

// Numbers the fonts densely, skipping entries with no name, and records in FontMap the written \f
// number of each header index. For example, header fonts [A, "", B] are written as \f0 and \f1,
// with FontMap[0]=0 and FontMap[2]=1. The high nibble of PitchAndFamily selects the family word,
// and a negative charset is written as 0.
void TRtRTFWriter::AddFontTable()
{
    TTextHeader* h = Text->Header();
    Add("{\\fonttbl");
    // Cleared so that fonts without a name, and indices past the list, map to \f0.
    FontMap.fill(0);
    int32_t n = 0;
    for (size_t i = 0; i < h->Fonts.size(); ++i) {
        const TRtFontEntry& f = h->Fonts[i];
        if (f.Name.empty())
            continue;
        FontMap[i] = uint8_t(n);
        AddWord("{\\f", n++);
        switch (f.PitchAndFamily & 0xF0) {
        case 0x20: Add("\\fswiss"); break;
        case 0x30: Add("\\fmodern"); break;
        case 0x40: Add("\\fscript"); break;
        case 0x50: Add("\\fdecor"); break;
        default: Add("\\fnil"); break;
        }
        AddWord("\\fcharset", f.Charset > 0 ? f.Charset : 0);
        Add(" ");
        AddEscaped(f.Name);
        Add(";}");
    }
    Add("}");
}

// ColorMap turns an internal colour index into the position of that colour in the written table.
// It starts as the identity, so indices pass through unchanged when the table is suppressed.
// Otherwise the first 16 entries are always written, and higher ones only in 256-colour mode when
// they are marked Used. For example, with only 20 and 30 used, 20 maps to 16 and 30 to 17, and
// every other index above 15 maps to 0.
void TRtRTFWriter::AddColorTable()
{
    for (size_t i = 0; i < ColorMap.size(); ++i)
        ColorMap[i] = uint8_t(i);
    if (Options().Has(soNoColorTableInRTF))
        return;
    ColorMap.fill(0);
    Add("{\\colortbl");
    int32_t k = 0;
    for (size_t i = 0; i < 255; ++i) {
        const TRtColorEntry& c = Text->Header()->Colors[i];
        if (i >= 16 && !(Text->Use256Colors && c.Used))
            continue;
        ColorMap[i] = uint8_t(k++);
        AddWord("\\red", c.Red);
        AddWord("\\green", c.Green);
        AddWord("\\blue", c.Blue);
        Add(";");
    }
    Add("}");
}

// SectionMode chooses between the section words (…sxn) and the document-wide words for page size
// and margins. PrintHeaderFooter is clamped to 0..3 before it is written.
void TRtRTFWriter::AddPageFormat()
{
    const TTextHeader* h = Text->Header();
    if (h->Landscape())
        Add("\\landscape");
    AddWord("\\rtprheadfoot", std::clamp<int32_t>(Text->PrintHeaderFooter, 0, 3));
    const bool sxn = Text->SectionMode;
    AddWord(sxn ? "\\pgwsxn" : "\\paperw", h->PageWidth());
    AddWord(sxn ? "\\pghsxn" : "\\paperh", h->PageHeight());
    AddWord(sxn ? "\\marglsxn" : "\\margl", h->LeftMargin());
    AddWord(sxn ? "\\margrsxn" : "\\margr", h->RightMargin());
    AddWord(sxn ? "\\margtsxn" : "\\margt", h->TopMargin());
    AddWord(sxn ? "\\margbsxn" : "\\margb", h->BottomMargin());
    AddWord(sxn ? "\\marghsxn" : "\\margh", h->MarginHeader());
    AddWord(sxn ? "\\margfsxn" : "\\margf", h->MarginFooter());
}

// Null when the text has no owner control. AddStyleSheet checks for that. AddStyleEntry and
// ParagraphWords are only reached with a style number above 0, which requires a stylesheet built
// from a non-null collection.
TRtCustomStyleCollection* TRtRTFWriter::StyleCollection() const
{
    return Text->OwnerControl ? Text->OwnerControl->RtStyleCollection() : nullptr;
}

// Gives a style index the next number, counting from 1, on its first use. Negative, out-of-range
// and already numbered indices are ignored, so 0 in StyleNumbers means "not written". For example,
// using index 4 and then index 1 gives StyleOrder {4,1}, StyleNumbers[4]=1 and StyleNumbers[1]=2.
void TRtRTFWriter::UseStyle(int32_t Index)
{
    if (Index < 0 || size_t(Index) >= StyleNumbers.size() || StyleNumbers[size_t(Index)])
        return;
    StyleOrder.push_back(Index);
    StyleNumbers[size_t(Index)] = int32_t(StyleOrder.size());
}

// Builds the stylesheet from the styles that are actually used. The numbering is cleared first, so
// when no sheet is written StyleNumberOf returns 0 and no paragraph gets an \s word. A paragraph's
// StyleIndex counts from 1 and 0 means no style, hence the -1 below.
void TRtRTFWriter::AddStyleSheet()
{
    StyleNumbers.clear();
    StyleOrder.clear();
    const TRtCustomStyleCollection* styles = StyleCollection();
    const TStoreOptions opt = Options();
    if (!styles || opt.Has(soNoStyleTable))
        return;
    // The styles in use, in the order of first use.
    StyleNumbers.assign(styles->Styles.size(), 0);
    // Walks a paragraph chain through Next and numbers the style of each paragraph.
    auto useChain = [this](const TParagraph* P) {
        for (; P; P = P->Next)
            UseStyle(P->StyleIndex - 1);
    };
    useChain(Text->FirstPar);
    TRtHeaderFooterCollection* hf = Text->HeaderFooters();
    for (int32_t i = 0; i < hf->Count(); ++i)
        useChain(hf->GetItem(i)->Paragraphs());
    const bool all = opt.Has(soAllStylesInCollection);
    if (StyleOrder.empty() && !all)
        return;
    Add("{\\stylesheet");
    // Based-on and next styles join the list as their users are written;
    // with all styles, the others follow and continue the numbering.
    for (size_t k = 0;; ++k) {
        if (k == StyleOrder.size() && all)
            for (size_t i = 0; i < styles->Styles.size() && k == StyleOrder.size(); ++i)
                UseStyle(int32_t(i));
        if (k >= StyleOrder.size())
            break;
        // k + 1 is the number UseStyle gave this style, because numbers are handed out in
        // StyleOrder's order.
        AddStyleEntry(styles->Styles[size_t(StyleOrder[k])], int32_t(k + 1));
    }
    Add("}\r\n");
}

// Writes one stylesheet entry under its number. It contains only the paragraph properties flagged
// in ParMask, the toggles in StyleBits and the character properties in CharMask. The based-on and
// next styles are referred to by their numbers and get numbered here if they have none yet.
void TRtRTFWriter::AddStyleEntry(const TRtParStyle& Style, int32_t Number)
{
    const TRtCustomStyleCollection& styles = *StyleCollection();
    const TParagraph& p = Style.Par;
    const uint32_t m = Style.ParMask;
    AddWord("{\\s", Number);
    if (m & TRtParStyle::spIndentLeft)
        AddWord("\\li", p.IndentLeft);
    if (m & TRtParStyle::spIndentRight)
        AddWord("\\ri", p.IndentRight);
    if (m & TRtParStyle::spIndentFirst)
        AddWord("\\fi", p.IndentFirst);
    if (m & TRtParStyle::spSpaceBefore)
        AddWord("\\sb", p.SpaceBefore);
    if (m & TRtParStyle::spSpaceBetween) {
        AddWord("\\sl", p.SpaceBetween);
        if (p.Flags & parfMultSpaceBetween)
            Add("\\slmult1");
    }
    if (m & TRtParStyle::spSpaceAfter)
        AddWord("\\sa", p.SpaceAfter);
    if (m & TRtParStyle::spKeep) {
        if (p.Flags & parfKeepTogether)
            Add("\\keep");
        if (p.Flags & parfKeepWithNext)
            Add("\\keepn");
    }
    if (m & TRtParStyle::spTabs)
        Add(TabWords(p));
    if (m & TRtParStyle::spBorders)
        AddBorders(p.BrdLines, p.BrdWidth, p.BrdColor, p.BrdSpace, false);
    if (m & TRtParStyle::spAlign) {
        static const char* align[4] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        // The two low bits of Align select the alignment: 0 left, 1 centre, 2 right, 3 justified.
        Add(align[p.Align & 3]);
    }
    if (m & TRtParStyle::spShading) {
        // Shading is stored as a percentage that the reader recovers as 100 - n / 100. For
        // example, Shading 20 is written as \shading8000 and reads back as 20.
        AddWord("\\shading", (100 - p.Shading) * 100);
        AddPatternColor("\\cfpat", p);
        AddWord("\\cbpat", ColorMap[p.Color]);
    }
    if (p.Number > 0)
        AddNumbering(p, Text->NumberingStyles()->FindForPar(&p));
    if (p.ExtFlags & parxTableOfContents)
        Add("\\toc1");
    const TAttr& a = Style.Attr;
    static const std::pair<TOneWrtStyle, const char*> bits[3] = {
        {afsBold, "\\b"}, {afsItalic, "\\i"}, {afsUnderline, "\\ul"}};
    // Each toggle the style controls is written as on (1) or off (0), so a style can switch bold,
    // italic or underline off as well as on.
    for (const auto& [bit, word] : bits)
        if (Style.StyleBits.Has(bit))
            AddWord(word, a.Style.Has(bit) ? 1 : 0);
    if (Style.CharMask & TRtParStyle::scFont)
        AddWord("\\f", FontMap[a.Font & 0xFF]);
    // \fs counts half-points, so size 11 is written as \fs22.
    if (Style.CharMask & TRtParStyle::scSize)
        AddWord("\\fs", a.Size * 2);
    const bool use256 = Text->Use256Colors;
    if (Style.CharMask & TRtParStyle::scColor)
        AddWord("\\cf", ColorMap[use256 ? a.TextColor : Lo(a.TextColor)]);
    if (Style.CharMask & TRtParStyle::scBGColor)
        AddWord("\\cb", ColorMap[use256 ? a.BGColor : Hi(a.TextColor)]);
    // The related styles by their number in the written order.
    const std::pair<const AnsiString*, const char*> related[2] = {{&Style.BasedOn, "\\sbasedon"},
                                                                  {&Style.Next, "\\snext"}};
    for (const auto& [name, word] : related) {
        // UseStyle ignores a negative index, so a missing or empty name writes no reference. A
        // named style that has no number yet is numbered here and written later by AddStyleSheet's
        // loop.
        const int32_t i = name->empty() ? -1 : styles.IndexOfStyle(*name);
        UseStyle(i);
        if (i >= 0)
            AddWord(word, StyleNumbers[size_t(i)]);
    }
    Add(" ");
    // The style name is cut to its first 61 characters.
    AddEscaped(Style.Name.substr(0, 61));
    Add(";}");
}

// Returns the written number of the paragraph's style, or 0 when it has no style or its style is
// not in the sheet.
int32_t TRtRTFWriter::StyleNumberOf(const TParagraph* P) const
{
    const int32_t i = P->StyleIndex - 1;
    return i >= 0 && size_t(i) < StyleNumbers.size() ? StyleNumbers[size_t(i)] : 0;
}

// Finds the font whose name matches without regard to case and returns its written \f number, or 0
// when there is none.
uint8_t TRtRTFWriter::FontNr(const AnsiString& Name)
{
    const TTextHeader* h = Text->Header();
    for (size_t i = 0; i < h->Fonts.size(); ++i)
        if (!h->Fonts[i].Name.empty() && SameText(h->Fonts[i].Name, Name))
            return FontMap[i];
    return 0;
}

void TRtRTFWriter::AddInfoValue(const AnsiString& S, int32_t Charset)
{
    const std::u32string chars = Charset > SYMBOL_CHARSET ? CharsetCharsPerByte(Charset, S) : std::u32string();
    for (size_t i = 0; i < S.size(); ++i) {
        const uint8_t c = uint8_t(S[i]);
        if (!chars.empty() && (c >= 0x80 || chars[i] == 0)) {
            // The trail byte of a double-byte character has no character of its own.
            if (chars[i] && chars[i] != U'\uFFFD')
                AddEscaped(std::u32string_view(&chars[i], 1));
            continue;
        }
        if (c == '\\' || c == '{' || c == '}') {
            Buf += '\\';
            Buf += char(c);
        } else if (c < 33)
            AddHexByte(c ? c : 0x20);
        else
            Buf += char(c);
    }
}

void TRtRTFWriter::AddInfo()
{
    const TRtRTFExtraDataCollection* data = Text->ExtraData();
    bool info = false, props = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < data->Count(); ++i) {
            const TRtRTFExtraDataItem* item = data->GetItem(i);
            if (item->HasOption(rtxInvisible) || !item->HasOption(rtxSaveToRTF) || item->Text.empty()
                || item->StorageKind != 0 || item->IsReservedName() != (pass == 0))
                continue;
            if (pass == 0) {
                if (!info)
                    Add("{\\info");
                info = true;
                const AnsiString name = LowerCase(item->Name);
                // These four names are written with \* in front, which makes a reader that does
                // not know them skip the group, as the RTF syntax specifies.
                const bool starred = name == "manager" || name == "company" || name == "category" || name == "hlinkbase";
                Add(starred ? "{\\*\\" : "{\\");
                Add(name + " ");
                AddInfoValue(item->Text, item->Charset);
                Add("}\r\n");
            } else {
                if (!props)
                    Add("{\\*\\userprops ");
                props = true;
                Add("{\\propname ");
                AddInfoValue(item->Name);
                Add("}");
                // The default kind is written without a type, so that it reads back as such.
                static const int32_t types[5] = {0, 30, 3, 11, 64};
                // The \proptype value is looked up in the table by SubType.
                if (item->SubType != rtxDefault && item->SubType <= rtxDate)
                    AddWord("\\proptype", types[item->SubType]);
                Add("{\\staticval ");
                AddInfoValue(item->Text, item->Charset);
                Add("}\r\n");
            }
        }
        if (pass == 0 && info)
            Add("}");
        if (pass == 1 && props)
            Add("}");
    }
}

// Writes the numbering definitions in one of two forms. When no numbering style has a group above
// 0, or the old-style option is set, it writes \sectd with one \pnseclvl per outline level of
// group 1 and leaves ListTableWritten false, so paragraphs get \pn words. Otherwise it writes
// \listtable and \listoverridetable for the groups in use, fills ListNumbers and sets
// ListTableWritten, which switches AddNumbering and AddNumberText to \ls and \listtext.
void TRtRTFWriter::AddListTable()
{
    const TStoreOptions opt = Options();
    TRtRTFNumberingStyleCollection* numbering = Text->NumberingStyles();
    if (opt.Has(soNoOutlineStyleTable) || opt.Has(soOnlyNumberCompatibilityText) || Text->NoListTables
        || numbering->Count() == 0)
        return;
    // The highest group number. The used flags and ListNumbers are sized one larger and indexed
    // directly by group, so slot 0 stays unused.
    int32_t groups = 0;
    for (int32_t i = 0; i < numbering->Count(); ++i)
        groups = std::max(groups, numbering->GetItem(i)->Group);
    if (groups <= 0 || opt.Has(soOldStyleOutlineStyleTable)) {
        // The outline levels as the section's numbering.
        Add("\\sectd\r\n");
        for (int32_t level = 1; level <= 9; ++level)
            if (const TRtRTFNumberingStyle* st = OutlineStyle(1, level)) {
                AddWord("{\\*\\pnseclvl", level);
                AddNumberingText(*st, 1);
                Add("}\r\n");
            }
        return;
    }
    // Only the lists that paragraphs or styles use are written.
    const std::vector<bool> used = UsedLists(groups);
    if (std::find(used.begin(), used.end(), true) == used.end())
        return;
    // The overrides are collected apart because the override table has to follow the whole list
    // table.
    std::string overrides;
    ListNumbers.assign(size_t(groups) + 1, 0);
    int32_t written = 0;
    Add("{\\*\\listtable");
    for (int32_t g = 1; g <= groups; ++g) {
        // A group with no level styles writes no \list and keeps ListNumbers 0.
        if (!used[size_t(g)])
            continue;
        bool any = false;
        for (int32_t level = 1; level <= 9; ++level) {
            const TRtRTFNumberingStyle* st = OutlineStyle(g, level);
            if (!st)
                continue;
            if (!any)
                Add("{\\list\\listtemplateid19690212");
            any = true;
            AddListLevel(*st, level);
        }
        if (any) {
            // Lists and their overrides are numbered in the order written, not by their groups: a
            // reader numbers the groups it makes anew, and so reads what writes the same again.
            ListNumbers[size_t(g)] = ++written;
            AddWord("\\listid", written);
            Add("}");
            overrides += "{\\listoverride\\listid" + std::to_string(written) + "\\listoverridecount0\\ls"
                + std::to_string(written) + "}";
        }
    }
    Add("}{\\*\\listoverridetable");
    Add(overrides);
    Add("}\r\n");
    ListTableWritten = true;
}

// Returns the first numbering style with the given group and level, or nullptr when there is none.
const TRtRTFNumberingStyle* TRtRTFWriter::OutlineStyle(int32_t Group, int32_t Level) const
{
    TRtRTFNumberingStyleCollection* numbering = Text->NumberingStyles();
    for (int32_t i = 0; i < numbering->Count(); ++i)
        if (numbering->GetItem(i)->Group == Group && numbering->GetItem(i)->LevelInGroup == Level)
            return numbering->GetItem(i);
    return nullptr;
}

// Flags the groups that some numbered paragraph refers to. It looks at the body, each header and
// footer (both its current and its saved paragraph chain) and the paragraph template of each
// style. The result has GroupCount + 1 slots indexed by group number.
std::vector<bool> TRtRTFWriter::UsedLists(int32_t GroupCount) const
{
    const TRtRTFNumberingStyleCollection* numbering = Text->NumberingStyles();
    std::vector<bool> used(size_t(GroupCount) + 1, false);
    auto use = [&](const TParagraph& P) {
        if (const TRtRTFNumberingStyle* st = P.Number > 0 ? numbering->FindForPar(&P) : nullptr)
            if (st->Group > 0)
                used[size_t(st->Group)] = true;
    };
    auto useChain = [&](const TParagraph* P) {
        for (; P; P = P->Next)
            use(*P);
    };
    useChain(Text->FirstPar);
    TRtHeaderFooterCollection* hf = Text->HeaderFooters();
    for (int32_t i = 0; i < hf->Count(); ++i) {
        useChain(hf->GetItem(i)->Paragraphs());
        useChain(hf->GetItem(i)->SavedFirstPar());
    }
    if (const TRtCustomStyleCollection* styles = StyleCollection())
        for (const TRtParStyle& style : styles->Styles)
            use(style.Par);
    return used;
}

// Writes one \listlevel of a list. Style selects the number format from the table, with values
// past rt_1 treated as rt_1. \fi and \li are written only when one of them is non-zero.
void TRtRTFWriter::AddListLevel(const TRtRTFNumberingStyle& St, int32_t Level)
{
    static const char* const nfc[7] = {"\\levelnfc23", "\\levelnfc23", "\\levelnfc3", "\\levelnfc4",
                                       "\\levelnfc1", "\\levelnfc2", "\\levelnfc0"};
    AddWord("{\\listlevel\\leveljc0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent", St.Indent);
    Add(nfc[St.Style <= rt_1 ? St.Style : rt_1]);
    if (St.IndentFirst || St.IndentLeft) {
        AddWord("\\fi", St.IndentFirst);
        AddWord("\\li", St.IndentLeft);
    }
    const bool bullet = St.Style == rt_bullet || St.Style == rt_none;
    // \leveltext starts with a byte giving the text's length: TextB, then one placeholder for the
    // level number, then TextA. For example, TextB "(" and TextA ")" give \'03(\'00) at level 1.
    // Bullets and rt_none have no number, so the length covers TextB alone. The length is capped
    // at 99.
    const size_t length = std::min<size_t>(St.TextB.size() + (bullet ? 0 : 1 + St.TextA.size()), 99);
    Add("{\\leveltext");
    AddHexByte(uint8_t(length));
    AddEscaped(St.TextB);
    if (!bullet) {
        // The placeholder byte carries the level counting from 0: \'00 for level 1, \'08 for level
        // 9.
        AddHexByte(uint8_t(Level - 1));
        AddEscaped(St.TextA);
    }
    Add(";}{\\levelnumbers");
    if (!bullet)
        AddHexByte(uint8_t(std::min<size_t>(St.TextB.size() + 1, 99)));
    Add(";}");
    if (!St.Font.empty())
        AddWord("\\f", FontNr(St.Font));
    if (St.Size)
        AddWord("\\fs", St.Size * 2);
    if (St.UsePrev)
        Add("\\levelprev1");
    Add("}\r\n");
}

// The number shows in its style's font, or else in that of the paragraph's first character,
// or of its mark while it has none.
uint8_t TRtRTFWriter::NumberFont(const TParagraph& P, const TRtRTFNumberingStyle* st)
{
    if (!st->Font.empty())
        return FontNr(st->Font);
    const TLine* first = P.Lines;
    // Font's low byte indexes FontMap; an empty first line, or one with no attributes, falls back
    // to the paragraph's own attributes.
    return FontMap[(first && first->Length > 0 && first->Attrs ? first->Attrs[0] : P.ParAttr).Font & 0xFF];
}

// Writes the visible number text for readers that do not understand the numbering words. Under a
// written list table it goes in a \listtext group, otherwise in a \pntext group. With the simple
// option and no list table it is a bare \f … \tab with no group. soNoNumberCompatibilityText
// writes nothing.
void TRtRTFWriter::AddNumberText(const TParagraph& P, const TRtRTFNumberingStyle* st, const AnsiString& Number)
{
    const TStoreOptions opt = Options();
    if (!st || opt.Has(soNoNumberCompatibilityText))
        return;
    const bool simple = !(st->Group > 0 && ListTableWritten) && opt.Has(soSimpleNumberCompatibilityText);
    AddWord(st->Group > 0 && ListTableWritten ? "{\\listtext\\f" : simple ? "\\f" : "{\\pntext\\f",
            NumberFont(P, st));
    Add(" ");
    AddEscaped(Number);
    Add(simple ? "\\tab" : "\\tab}");
}

// Under a written list table it writes \ls with the list's written number (0 for a group past
// ListNumbers) and \ilvl with NumLevel - 1 clamped to 0..8, so NumLevel 0 gives 0 and NumLevel 12
// gives 8. Otherwise, unless only compatibility text is wanted, it writes an old-style \pn group
// with \pnlvl, or \pnlvlbody when NumLevel is 0.
void TRtRTFWriter::AddNumbering(const TParagraph& P, const TRtRTFNumberingStyle* st)
{
    if (!st)
        return;
    const TStoreOptions opt = Options();
    if (st->Group > 0 && ListTableWritten) {
        AddWord("\\ls", size_t(st->Group) < ListNumbers.size() ? ListNumbers[size_t(st->Group)] : 0);
        AddWord("\\ilvl", std::clamp(P.NumLevel - 1, 0, 8));
        return;
    }
    if (opt.Has(soOnlyNumberCompatibilityText))
        return;
    if (P.NumLevel)
        AddWord("{\\*\\pn \\pnlvl", P.NumLevel);
    else
        Add("{\\*\\pn \\pnlvlbody");
    AddNumberingText(*st, NumberStart(P));
    Add("}");
}

// Finds the start value of a number. An explicit NumberExtra of 1 or more is used as it is.
// Otherwise the walk goes back over earlier paragraphs with the same Number and no start of their
// own, and takes the first explicit start, or the start cached for the paragraph last asked about,
// or 1. The cache keeps a long list from being walked again for each paragraph. For example, with
// P1 (start 3), P2 and P3 all in one number, P2 walks to P1 and gets 3, and P3 stops at P2 and
// reuses 3.
int32_t TRtRTFWriter::NumberStart(const TParagraph& P)
{
    if (P.NumberExtra >= 1)
        return P.NumberExtra;
    const TParagraph* q = P.Prior;
    while (q && q != StartFoundFor && q->Number == P.Number && q->NumberExtra < 1)
        q = q->Prior;
    int32_t start = 1;
    if (q && q->Number == P.Number)
        start = q == StartFoundFor ? StartFound : q->NumberExtra;
    StartFoundFor = &P;
    StartFound = start;
    return start;
}

// Writes the body of a \pn or \pnseclvl group. The format word comes from the table by Style,
// clamped at rt_1. Bullets get no \pnstart, and other formats get a start of at least 1. TextB and
// TextA are written as the text before and after the number.
void TRtRTFWriter::AddNumberingText(const TRtRTFNumberingStyle& Style, int32_t Start)
{
    static const char* const styles[7] = {"\\pndec", "\\pnlvlblt", "\\pnucltr", "\\pnlcltr",
                                          "\\pnucrm", "\\pnlcrm", "\\pndec"};
    Add(styles[Style.Style <= rt_1 ? Style.Style : rt_1]);
    if (Style.Style != rt_bullet)
        AddWord("\\pnstart", std::max(Start, 1));
    if (!Style.Font.empty())
        AddWord("\\pnf", FontNr(Style.Font));
    if (Style.Size)
        AddWord("\\pnfs", Style.Size);
    if (Style.UsePrev)
        Add("\\pnprev");
    AddWord("\\pnhang\\pnindent", Style.Indent);
    Add("{\\pntxtb ");
    AddEscaped(Style.TextB);
    Add("}{\\pntxta ");
    AddEscaped(Style.TextA);
    Add("}");
}

// Chooses the header and footer places to write and writes the section words they need. Normally
// the right and left places hold the odd-page and even-page texts. If any text exists for the last
// page or for the pages between the first and last, those two places hold those texts instead and
// \rtspecialhf marks the switch. Each kind gets the all-pages place, then \…f when a first-page
// text exists, then \…r and \…l when facing pages are used.
std::vector<TRtRTFWriter::THeaderFooterPlace> TRtRTFWriter::HeaderFooterPlaces()
{
    TRtRTFText& t = *Text;
    auto find = [&](TRtPagePropertyRange Range, TRtPagePropertyKind Kind) {
        return t.FindHeaderFooter(Range, Kind);
    };
    auto any = [&](TRtPagePropertyRange Range) { return find(Range, rtIsHeader) || find(Range, rtIsFooter); };
    const bool special = any(rtraOnLastPage) || any(rtraNotOnFirstAndLastPages);
    const TRtPagePropertyRange right = special ? rtraOnLastPage : rtraOnOddPages;
    const TRtPagePropertyRange left = special ? rtraNotOnFirstAndLastPages : rtraOnEvenPages;
    const bool title = any(rtraOnFirstPage);
    const bool facing = special || any(right) || any(left);
    if (special)
        Add("\\rtspecialhf");
    if (title)
        Add("\\titlepg");
    if (facing)
        Add("\\facingp");
    std::vector<THeaderFooterPlace> places;
    for (TRtPagePropertyKind kind : {rtIsHeader, rtIsFooter}) {
        const char* base = kind == rtIsHeader ? "\\header" : "\\footer";
        TRtSpecialTextProperty* all = find(rtraOnAllPages, kind);
        // A lettered place takes the text of its own range, also an empty one, which shows no
        // header or footer on those pages; without one it carries the all-pages text.
        auto orAll = [&](const char* Word, TRtPagePropertyRange Range) -> THeaderFooterPlace {
            // Own marks a place that has a text of its own range. WriteHeadersAndFooters writes
            // such a place even when its text is empty.
            if (TRtSpecialTextProperty* item = find(Range, kind))
                return {Word, item, true};
            return {Word, all};
        };
        // The all-pages text comes first in its own place, so that a reader
        // finds it there; the lettered places after it carry it where the
        // text has no text of their own.
        places.push_back({base, all});
        if (title)
            places.push_back(orAll(kind == rtIsHeader ? "\\headerf" : "\\footerf", rtraOnFirstPage));
        if (facing) {
            places.push_back(orAll(kind == rtIsHeader ? "\\headerr" : "\\footerr", right));
            places.push_back(orAll(kind == rtIsHeader ? "\\headerl" : "\\footerl", left));
        }
    }
    return places;
}

// Writes every place that has its own text, or that carries a non-empty all-pages text.
// WriteHeaderFooter points the walk's range fields at each text, so the body's range is saved
// first and restored afterwards, also when writing stops on an error.
int32_t TRtRTFWriter::WriteHeadersAndFooters()
{
    const std::vector<THeaderFooterPlace> places = HeaderFooterPlaces();
    Add("\r\n");
    if (int32_t r = Flush())
        return r;
    // Each text through the same walk, then the body's range again.
    TParagraph* const first = FirstPar;
    TParagraph* const last = LastPar;
    TLine* const startLine = StartLine;
    TLine* const endLine = EndLine;
    const int32_t startPos = StartPos, endPos = EndPos;
    int32_t r = 0;
    for (const THeaderFooterPlace& place : places)
        if (place.Item && (place.Own || (!place.Item->IsEmpty() && place.Item->Paragraphs()))
            && (r = WriteHeaderFooter(place.Word, *place.Item)) != 0)
            break;
    FirstPar = first;
    LastPar = last;
    StartLine = startLine;
    EndLine = endLine;
    StartPos = startPos;
    EndPos = endPos;
    return r;
}

// Writes one header or footer group by running the body walk over its paragraphs. The body's group
// stack is set aside and replaced by one paragraph entry that stands for the header's own brace.
// PopGroups(1) then closes only the groups opened inside it, the "}" closes the header itself, and
// the body's stack comes back.
int32_t TRtRTFWriter::WriteHeaderFooter(const char* Word, TRtSpecialTextProperty& Item)
{
    Add("{");
    Add(Word);
    Add(" ");
    // An item of a range without a text is written as the empty paragraph it reads back as.
    Item.EnsureParagraph();
    // With no paragraphs even after EnsureParagraph, the group holds just an empty paragraph.
    if (!Item.Paragraphs()) {
        Add("\\par}\r\n");
        return Flush();
    }
    FirstPar = Item.Paragraphs();
    LastPar = nullptr;
    StartLine = EndLine = nullptr;
    StartPos = EndPos = 0;
    // The header's group serves as the paragraph group: "\pard" without a group of its own.
    std::vector<TGroupState> groups;
    std::swap(groups, Groups);
    Groups.push_back({gkParagraph, std::string(), false});
    InHeaderFooter = true;
    int32_t r = 0;
    if ((r = Flush()) != 0 || (r = TRtTextWriter::WriteDocument()) != 0)
        return r;
    CloseOpenCodes();
    InHeaderFooter = false;
    // A last row ends its paragraph with "\row" already.
    const TParagraph* end = FirstPar;
    while (end->Next)
        end = end->Next;
    // WriteParEnd writes \par only when another paragraph follows, so the last paragraph is ended
    // here unless it is a cell.
    if (!(end->Flags & parfTableCell))
        Add("\\par");
    PopGroups(1);
    Add("}\r\n");
    Groups = std::move(groups);
    return Flush();
}

// Writes the section words and then the body through the base walk. Headers and footers come first
// when the whole text is written (LastPar is null) or the range asks for them, unless
// soNoHeaderText is set.
int32_t TRtRTFWriter::WriteDocument()
{
    Add("\\endnhere\\sectdefaultcl");
    if (Text->Header()->MarginMirror())
        Add("\\margmirror");
    if (!Options().Has(soNoHeaderText) && (!LastPar || RangeWithHeaderFooter))
        if (int32_t r = WriteHeadersAndFooters())
            return r;
    Add("\r\n");
    if (int32_t r = Flush())
        return r;
    return TRtTextWriter::WriteDocument();
}

// Writes border words from the Lines mask. A mask with no bit set other than bit 0 writes nothing.
// Bit 0x80 selects double lines. For paragraphs, 0x40 writes \brdrbtw\box and all four sides 0x3C
// write \box. Otherwise one word per side is written, and 0x40 in a cell turns on all four sides.
// Width and space are written only when non-zero, the space scaled by 20, so 3 becomes \brsp60.
void TRtRTFWriter::AddBorders(uint16_t Lines, uint8_t Width, const std::array<uint8_t, 4>& Colors, uint8_t Space,
                              bool Cell)
{
    if (!(Lines & 0xFFFE))
        return;
    const char* kind = (Lines & 0x80) ? "\\brdrdb" : "\\brdrs";
    const bool use256 = Text->Use256Colors;
    // Colours: left, top, right, bottom.
    auto color = [&](int Side) -> uint8_t {
        if (use256)
            return ColorMap[Colors[size_t(Side)]];
        const uint8_t both = Side == 1 || Side == 3 ? Colors[0] : Colors[1];
        // In 16-colour mode Colors[0] holds top (low nibble) and bottom (high nibble), and
        // Colors[1] holds left (low) and right (high). For example, Colors[0]=0x52 gives top 2 and
        // bottom 5 before mapping.
        return ColorMap[(Side == 1 || Side == 0) ? (both & 15) : (both >> 4)];
    };
    if (!Cell && (Lines & 0x40)) {
        Add("\\brdrbtw\\box");
        Add(kind);
        if (color(1))
            AddWord("\\brdrcf", color(1));
    } else if (!Cell && (Lines & 0x3C) == 0x3C) {
        Add("\\box");
        Add(kind);
        if (color(1))
            AddWord("\\brdrcf", color(1));
    } else {
        struct TSide {
            uint16_t Bit;
            const char* Par;
            const char* Cell;
            int Color;
        };
        static const TSide sides[4] = {{0x04, "\\brdrt", "\\clbrdrt", 1}, {0x08, "\\brdrb", "\\clbrdrb", 3},
                                       {0x10, "\\brdrl", "\\clbrdrl", 0}, {0x20, "\\brdrr", "\\clbrdrr", 2}};
        for (const TSide& side : sides)
            if ((Lines & side.Bit) || (Lines & 0x40)) {
                Add(Cell ? side.Cell : side.Par);
                Add(kind);
                if (color(side.Color))
                    AddWord("\\brdrcf", color(side.Color));
            }
    }
    if (Lines & 0x4000)
        Add("\\brdrtablin");
    if ((Lines & 0x200))
        Add("\\brdrhair");
    if (Lines & 0x100)
        Add("\\brdrdot");
    if (Width)
        AddWord("\\brdrw", Width);
    if (Space)
        AddWord("\\brsp", Space * 20);
}

// With Binary set, writes \bin with the byte count followed by the raw bytes. Otherwise writes two
// lowercase hex digits per byte with a CRLF after each 64 bytes: 130 bytes give line ends after
// bytes 64 and 128.
void TRtRTFWriter::AddData(const TMemoryStream& Data, bool Binary)
{
    const int32_t n = int32_t(Data.Bytes().size());
    if (Binary) {
        AddWord("\\bin", n);
        Add(" ");
        Buf.append(reinterpret_cast<const char*>(Data.Memory()), size_t(n));
        return;
    }
    static const char hex[] = "0123456789abcdef";
    const uint8_t* p = Data.Memory();
    for (int32_t i = 0; i < n; ++i) {
        Buf += hex[p[i] >> 4];
        Buf += hex[p[i] & 15];
        if (i % 64 == 63)
            Buf += "\r\n";
    }
}

// Writes an embedded object. A field object, unless fields are to be written as objects, becomes
// an RTF field whose instruction is its name and trimmed mask and whose result is its name. Other
// objects get their own \rtobject form, a standard \pict, or both, as ObjectWriteMode says; the
// default mode defers to the object's WriteRTFMode. Returns 0 without writing when the reference
// holds no TRtObject.
int32_t TRtRTFWriter::WriteObject(TTextObj* Ref)
{
    auto* obj = dynamic_cast<TRtObject*>(Ref->Object);
    if (!obj)
        return 0;
    if (auto* field = dynamic_cast<TRtObjectField*>(obj); field && !Text->WriteFieldsAsObjects) {
        // A field: its name and mask as the instruction, its name as the result.
        Add("{\\field{\\*\\fldinst{");
        AddEscaped(field->FieldName);
        const AnsiString mask = Trim(field->FieldMask);
        if (!mask.empty()) {
            Add(" ");
            AddEscaped(mask);
        }
        Add("}}{\\*\\fldrslt{");
        AddEscaped(field->FieldName);
        Add("}}}");
        return Flush();
    }
    bool own, standard;
    switch (Text->ObjectWriteMode) {
    case wobStandard: own = false, standard = true; break;
    case wobRTF: own = true, standard = false; break;
    case wobStandardAndRTF: own = standard = true; break;
    default:
        own = obj->WriteRTFMode != wobOnlyStandard;
        standard = obj->WriteRTFMode != wobOnlyRTF;
        break;
    }
    // An object without a standard form goes in the own form.
    AnsiString pictureWords;
    QByteArray picture;
    if (standard && !obj->GetRTFPicture(pictureWords, picture)) {
        standard = false;
        own = true;
    }
    if (own) {
        Add("{\\*\\rtobject");
        // Kind 1 positions the object relative to the paragraph with a wrap mode, and kind 2
        // relative to the page.
        if (Ref->Kind == 1) {
            AddWord("\\ppar\\relx", Ref->X);
            AddWord("\\rely", Ref->Y);
            AddWord("\\picwrap", Ref->WrapMode);
        } else if (Ref->Kind == 2) {
            AddWord("\\ppag\\relx", Ref->X);
            AddWord("\\rely", Ref->Y);
        }
        Add("{");
        TMemoryStream data;
        obj->WriteToStream(&data);
        // Binary data is never used inside a header or footer, whatever the option says.
        AddData(data, Options().Has(soWriteObjectsAsRTFBinary) && !InHeaderFooter);
        Add("}}");
    }
    if (standard) {
        Add("{\\pict");
        Add(pictureWords);
        AddWord("\\picwgoal", obj->GetWidthTW());
        AddWord("\\pichgoal", obj->GetHeightTW());
        Add("\r\n");
        TMemoryStream data;
        data.WriteBuffer(picture.constData(), int32_t(picture.size()));
        AddData(data, false);
        Add("}");
    }
    return Flush();
}

// A reference of type 3 at Kind 1 becomes a PAGEREF field: its format text goes in \rtfldfrm and
// the current page text is its result. The "\\\\h" in the source is written as an escaped
// backslash followed by h. A reference of type 1 is a bookmark: Kind 1 writes start and end, 2
// only the start, 3 only the end. Any other type writes nothing.
int32_t TRtRTFWriter::WriteReference(int32_t Kind, TTextObj* Ref)
{
    if (Ref->Type == 3 && Kind == 1) {
        AnsiString page;
        Text->GetReferenceText(Ref, page);
        Add("{\\field{\\*\\fldinst{PAGEREF ");
        AddEscaped(Ref->RefName);
        Add(" \\\\h}{\\*\\rtfldfrm{");
        AddEscaped(Ref->FormatText);
        Add("}}}{\\fldrslt{");
        AddEscaped(page);
        Add("}}}");
        return Flush();
    }
    if (Ref->Type != 1)
        return 0;
    if (Kind == 1 || Kind == 2) {
        Add("{\\*\\bkmkstart ");
        AddEscaped(Ref->RefName);
        Add("}");
    }
    if (Kind == 1 || Kind == 3) {
        Add("{\\*\\bkmkend ");
        AddEscaped(Ref->RefName);
        Add("}");
    }
    return Flush();
}

// Writes the footnote whose number is in the current attribute's Tag, or nothing when there is
// none. The mark is written twice: once in the text and once at the start of the note's own text.
int32_t TRtRTFWriter::WriteFootnote()
{
    auto* note = static_cast<TRtFootnoteItem*>(Text->FootnoteList()->FindItem(int32_t(CurAttr.Tag)));
    if (!note)
        return 0;
    // An automatic mark is the word processor's own footnote number.
    std::string mark;
    if (note->Kind == 1)
        mark = "\\chftn";
    else {
        // A footnote mark of Kind other than 1 is the FootnoteMarkLength characters at the current
        // position, collected so that the escaped text can be reused in both places.
        const AnsiString c(reinterpret_cast<const char*>(CurLine->Chars + CurPos), size_t(FootnoteMarkLength));
        TCollect collect(Buf);
        Add(" ");
        AddEscaped(c);
        mark = collect.Take();
    }
    Add("{\\cs16\\super" + mark + "{\\*\\footnote");
    if (note->Value > 0)
        AddWord("\\rtfnnr", note->Value);
    Add(" \\pard\\plain\\s15\\widctlpar\\f4\\fs20\\lang1031{\\cs16\\super" + mark + "}\r\n");
    Add(note->Text);
    Add("}}");
    return Flush();
}

// Ends the document: raw code, link and merge field first, then every open group, then the
// outermost group opened in WriteHeader.
int32_t TRtRTFWriter::WriteTrailer()
{
    CloseOpenCodes();
    PopGroups(0);
    Add("\r\n}");
    return Flush();
}

// Closes the result's inner group, the result group and the field group that WriteAttr opened for
// the link.
int32_t TRtRTFWriter::CloseHyperlink()
{
    Add("}}}");
    HyperlinkOpen = false;
    return 0;
}

// Builds the \trowd words for the row that starts at FirstCell. Cell edges are fractions out of
// 255 of the usable width: page width minus margins minus the table's left and right insets. For
// example, with a usable 9000 and insets 500 and 500, the width is 8000, and a cell with Left 0
// and Width 128 ends at 500 + 8000·128/255, about 4516. The loop stops at the first paragraph
// without parfNotLastCell.
std::string TRtRTFWriter::RowDefinition(TParagraph* FirstCell)
{
    TTextHeader* h = Text->Header();
    const int32_t avail = h->PageWidth() - h->LeftMargin() - h->RightMargin();
    int32_t left = 0, right = 0;
    const TRtCell* first = FirstCell->Cell;
    if (first)
        Text->TableList()->GetTableLeftRight(first->TableId, left, right);
    const int32_t width = avail - left - right;
    TCollect collect(Buf);
    Add("\\trowd");
    AddWord("\\trgaph", first ? first->Gap : 0);
    // A row whose first cell starts inside its table starts there.
    AddWord("\\trleft", left + (first ? MulDiv(width, first->Left, 255) : 0));
    for (TParagraph* p = FirstCell; p; p = p->Next) {
        const TRtCell* c = p->Cell;
        if (c) {
            AddBorders(p->BrdLines, p->BrdWidth, p->BrdColor, p->BrdSpace, true);
            if (p->Shading && !Options().Has(soNoShadingInformation)) {
                AddWord("\\clshdng", (100 - p->Shading) * 100);
                AddPatternColor("\\clcfpat", *p);
                AddWord("\\clcbpat", ColorMap[p->Color]);
            }
            if (p->Flags & parfCellVCenter)
                Add("\\clvertalc");
            else if (p->Flags & parfCellVBottom)
                Add("\\clvertalb");
            int32_t share = c->Left + c->Width;
            // A share of 0 becomes 1, so a zero-width first cell still gets a boundary past the
            // row's left edge.
            if (share == 0)
                share = 1;
            AddWord("\\cellx", left + MulDiv(width, share, 255));
        }
        if (!(p->Flags & parfNotLastCell))
            break;
    }
    return collect.Take();
}

// Lists the paragraph's tab stops in the header's TabOrder. P.Tabs is a 64-bit mask of header tab
// indices, and order entries outside 0..63 are skipped. The two low bits of Kind give left (no
// word), right, centre or decimal.
std::string TRtRTFWriter::TabWords(const TParagraph& P) const
{
    std::string words;
    const TTextHeader* h = Text->Header();
    for (int i = 0; i < 64; ++i) {
        const int idx = h->TabOrder[size_t(i)];
        if (idx < 0 || idx > 63 || !(P.Tabs & (uint64_t(1) << idx)))
            continue;
        const TRtTabEntry& t = h->Tabs[size_t(idx)];
        static const char* kinds[4] = {"", "\\tqr", "\\tqc", "\\tqdec"};
        words += kinds[t.Kind & 3];
        words += "\\tx" + std::to_string(t.Pos);
    }
    return words;
}

// Builds the paragraph words that go into the group state and are compared between paragraphs.
// Alignment, indents and spacing are left out because SpacingWords follows every start. For body
// paragraphs tabs, keep-with-next and borders are left out too, because they go in their own
// groups. \plain\s is written for a styled paragraph and for the first unstyled one after it,
// where \s0 clears the style. Sets PrevParStyled, so it is called once per paragraph.
std::string TRtRTFWriter::ParagraphWords(const TParagraph& P, int32_t Style, const TRtRTFNumberingStyle* Numbering)
{
    TCollect collect(Buf);
    const bool cell = P.Flags & parfTableCell;
    // Properties that the style sets and the paragraph does not are cleared below.
    const TRtParStyle* ps = Style > 0 ? &StyleCollection()->Styles[size_t(P.StyleIndex - 1)] : nullptr;
    if (Style > 0 || PrevParStyled)
        AddWord("\\plain\\s", Style);
    PrevParStyled = Style > 0;
    if (cell)
        Add(TabWords(P));
    if (P.Shading && !cell && !Options().Has(soNoShadingInformation)) {
        // The reader turns "\shading" n into 100 - n / 100.
        AddWord("\\shading", (100 - P.Shading) * 100);
        AddPatternColor("\\cfpat", P);
        AddWord("\\cbpat", ColorMap[P.Color]);
    } else if (ps && (ps->ParMask & TRtParStyle::spShading) && !cell) {
        AddWord("\\cbpat", ColorMap[P.Color]);
        AddPatternColor("\\cfpat", P);
        Add("\\shading10000");
    }
    if (P.Flags & parfObjectPar)
        Add("\\rtmergestart");
    if (P.Flags & parfObjectPar2)
        Add("\\rtmergeend");
    // Read only outside a row's definition: a cell's flag is not written.
    if ((P.Flags & parfKeepTogether) && !(P.Flags & parfTableCell))
        Add("\\keep");
    if (P.Flags & parfNoLines)
        Add("\\rtnoparlines");
    if (P.Flags & parfProtected)
        Add("\\rtparprot");
    AddNumbering(P, Numbering);
    if (cell && (P.Flags & parfKeepWithNext))
        Add("\\rtkeepn");
    if (P.ParId)
        AddWord("\\rtparid", int32_t(P.ParId));
    if (P.Flags & parfSkip1)
        Add("\\rtparhide");
    if (P.Flags & parfNoWrap)
        Add("\\rtparnowwrap");
    if (P.SpaceBetween) {
        AddWord("\\sl", P.SpaceBetween);
        if (P.Flags & parfMultSpaceBetween)
            Add("\\slmult1");
    } else if (ps && (ps->ParMask & TRtParStyle::spSpaceBetween))
        Add("\\sl0");
    if (P.ExtFlags & parxTableOfContents)
        Add("\\toc1");
    if (P.OutlineLevel)
        AddWord("\\rtlevel", P.OutlineLevel);
    return collect.Take();
}

// Alignment, indents and spacing are written in full after each paragraph start, because they
// override whatever a kept group holds.
std::string TRtRTFWriter::SpacingWords(const TParagraph& P)
{
    TCollect collect(Buf);
    static const char* align[4] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    Add(align[P.Align & 3]);
    AddWord("\\li", P.IndentLeft);
    AddWord("\\fi", P.IndentFirst);
    AddWord("\\ri", P.IndentRight);
    AddWord("\\sb", P.SpaceBefore);
    AddWord("\\sa", P.SpaceAfter);
    return collect.Take();
}

void TRtRTFWriter::PushGroup(uint8_t Kind, const std::string& State)
{
    // A group of its own starts with its words known: no "\pard" is pending in it.
    Groups.push_back({Kind, State, false});
    ClearPardPending();
    Add("{");
}

// Closes groups until Index entries remain; PopGroups(0) closes them all.
void TRtRTFWriter::PopGroups(size_t Index)
{
    for (; Groups.size() > Index; Groups.pop_back())
        Add("}");
}

// Returns the index of the innermost group of the kind, or npos when there is none.
size_t TRtRTFWriter::FindGroup(uint8_t Kind) const
{
    for (size_t i = Groups.size(); i-- > 0;)
        if (Groups[i].Kind == Kind)
            return i;
    return std::string::npos;
}

// Starts a paragraph. It gets the number text, builds the paragraph words, opens or keeps the cell
// or body groups, then writes the page break, the merge text and the number text. WriteParStart
// has to run before the paragraph's runs, because it also clears the tab flag and the \plain state
// they rely on.
int32_t TRtRTFWriter::WriteParStart()
{
    TParagraph* p = CurPar;
    // "\plain" follows again before the first characters: it clears the
    // character properties that the style sets.
    PlainWritten = false;
    TabSeen = false;
    TRtRTFNumberingStyle* numbering = nullptr;
    AnsiString number;
    Text->GetParNumberText(p, numbering, number);
    const std::string words = ParagraphWords(*p, StyleNumberOf(p), numbering);
    // A break before the text's first paragraph breaks nothing; read back it
    // would start the text with an empty page.
    const bool breakBefore = (p->Flags & parfNewPage) && p->Prior;
    bool broken = false;
    if (p->Flags & parfTableCell)
        broken = StartCellParagraph(p, words, breakBefore);
    else
        StartBodyParagraph(*p, words);
    // A break before the first row of a table was already written before the row by OpenRowGroup,
    // so it is not written a second time.
    if (breakBefore && !broken)
        Add("\\page");
    if (!p->TextField.empty()) {
        Add("{\\*\\rtmergepar{");
        AddEscaped(p->TextField);
        Add("}}");
    }
    AddNumberText(*p, numbering, number);
    // A control word at the end needs a delimiter before text follows, but a brace needs none:
    // "\f2" gets a space, "}" does not.
    if (!Buf.empty() && Buf.back() != '{' && Buf.back() != '}')
        Add(" ");
    return Flush();
}

// The paragraph words stand in the innermost paragraph or row group; they
// are written after a "\pard" only when they differ from those in force.
// Alignment, indents and spacing override those in force: they follow
// every paragraph start.
void TRtRTFWriter::AddParagraphWords(TGroupState& Group, const char* Before, const TParagraph& P,
                                     const std::string& Words, bool Fresh)
{
    // For example, a second body paragraph with the same words as the one before writes only its
    // spacing words. Fresh skips the \pard because the caller has just written one. Before
    // ("\intbl" in cells) is written in both branches, so it follows each \pard.
    if (Fresh || !Group.Known || Group.State != Words) {
        if (!Fresh)
            Add("\\pard");
        Add(Before);
        Add(Words);
        Group.State = Words;
        Group.Known = true;
    } else
        Add(Before);
    Add(SpacingWords(P));
}

// Starts a paragraph inside a table. The first cell of a row builds that row's definition. Leaving
// the table or changing it clears LastRowDef, so the definitions differ and the old row group
// closes. Returns true when the page break went before the row.
bool TRtRTFWriter::StartCellParagraph(TParagraph* P, const std::string& Words, bool BreakBefore)
{
    const int32_t id = P->Cell ? P->Cell->TableId : 0;
    std::string def;
    if (!(P->Flags & parfNotFirstCell)) {
        if (id != LastTableId || !P->Prior || !(P->Prior->Flags & parfTableCell))
            LastRowDef.clear();
        def = RowDefinition(P);
        // A row of the same table with the same cells stays in the row's group.
        if (const size_t row = FindGroup(gkRow); row != std::string::npos && def != LastRowDef)
            PopGroups(row);
    }
    const bool fresh = FindGroup(gkRow) == std::string::npos;
    // A break before a table stands before its row, where word processors read it.
    const bool breakRow = BreakBefore && fresh && !(P->Flags & parfNotFirstCell);
    if (fresh)
        OpenRowGroup(id, def, breakRow);
    LastTableId = id;
    AddParagraphWords(Groups.back(), "\\intbl", *P, Words, fresh);
    return breakRow;
}

// Opens the group of a table row. Groups inside the paragraph group are closed first, then the
// page break and, for a new table, its \rttable insets are written. The paragraph group made here
// is marked unknown, so the next body paragraph writes its words after a \pard.
void TRtRTFWriter::OpenRowGroup(int32_t TableId, const std::string& RowDef, bool BreakBefore)
{
    // Tab, keep and border groups end before a table.
    PopGroups(std::min<size_t>(Groups.size(), 1));
    if (BreakBefore)
        Add("\\page");
    if (TableId && TableId != LastTableId) {
        int32_t left = 0, right = 0;
        Text->TableList()->GetTableLeftRight(TableId, left, right);
        Add("{\\*\\rttable");
        if (left)
            AddWord("\\tblleft", left);
        if (right)
            AddWord("\\tblright", right);
        Add(" }");
    }
    // The paragraph group holds the words in force after the row;
    // a "\pard" sets them there first.
    if (Groups.empty()) {
        PushGroup(gkParagraph, std::string());
        Groups.back().Known = false;
    }
    PushGroup(gkRow, std::string());
    Add("\\pard");
    Add(RowDef);
    LastRowDef = RowDef;
}

// Starts a paragraph outside a table. Any row group is closed. An inner group is kept only while
// the paragraph words are unchanged and each group up to it still holds its non-empty wanted
// words. For example, with [paragraph, tabs T, borders B] and a paragraph that has tabs T and no
// borders, keep becomes 2 and only the border group closes. If the tabs changed, both inner groups
// close and a new tab group opens.
void TRtRTFWriter::StartBodyParagraph(const TParagraph& P, const std::string& Words)
{
    LastTableId = 0;
    LastRowDef.clear();
    if (const size_t row = FindGroup(gkRow); row != std::string::npos)
        PopGroups(row);
    const bool fresh = Groups.empty();
    if (fresh) {
        PushGroup(gkParagraph, std::string());
        Add("\\pard");
    }
    // Tab stops, keep-with-next and borders each stand in a group of
    // their own; a group whose words no longer apply closes, and with it
    // the groups opened after it.
    const std::string tabs = TabWords(P);
    TCollect collect(Buf);
    AddBorders(P.BrdLines, P.BrdWidth, P.BrdColor, P.BrdSpace, false);
    const std::string borders = collect.Take();
    const std::string keepNext = (P.Flags & parfKeepWithNext) ? "\\keepn" : "";
    auto wanted = [&](uint8_t Kind) -> const std::string& {
        return Kind == gkTabs ? tabs : Kind == gkBorders ? borders : keepNext;
    };
    size_t keep = 1;
    if (!fresh && Groups[0].Known && Groups[0].State == Words)
        while (keep < Groups.size() && !wanted(Groups[keep].Kind).empty()
               && wanted(Groups[keep].Kind) == Groups[keep].State)
            ++keep;
    PopGroups(keep);
    AddParagraphWords(Groups[0], "", P, Words, fresh);
    for (uint8_t kind : {gkTabs, gkKeepNext, gkBorders})
        if (!wanted(kind).empty() && FindGroup(kind) == std::string::npos) {
            PushGroup(kind, wanted(kind));
            Add(wanted(kind));
        }
}

// Writes the character format of the next run. It returns early when the run simply continues:
// nothing has been written since the last run and the format matches, or raw code goes on with
// unchanged structure, tag and charset. Otherwise it closes raw code and links as needed, then
// writes \plain, font, size, colours, link or hidden words and style words, and opens insert
// points, automatic text or raw code.
int32_t TRtRTFWriter::WriteAttr()
{
    // A link's text hidden as well, outside an open field, leaves no text for a field's result: it
    // is written as the hidden text its field would read back as, one run with the target after it.
    auto asWritten = [this](TAttr A) {
        if (A.Style.Has(afsHyperLink) && A.Style.Has(afsHidden) && !HyperlinkOpen &&
            Options().Has(soWordHyperLinkFormat))
            A.Style.Exclude(afsHyperLink);
        return A;
    };
    const TAttr a = asWritten(CurAttr);
    // A link's text going on at a line start stays in its open field: the link's target reaches
    // over every line of it.
    const WrtStyle single{afsIsObject, afsIsInsertpoint, afsIsFootnote, afsIsRTFCode};
    // RunEnd is the output position where WriteRun last stopped, so equality means nothing was
    // written since. Objects, insert points, footnotes and code each need a run of their own.
    if (RunEnd == BytesPut + Buf.size() && SameRun(a, asWritten(RunAttr)) && a.Tag == RunAttr.Tag
        && (a.Style & single).Empty())
        return 0;
    const bool link = a.Style.Has(afsHyperLink);
    const bool hidden = a.Style.Has(afsHidden);
    // Raw RTF code goes out unchanged between "\\rtrtf1" and "\\rtrtf0", which the reader takes as
    // characters: only characters go in it, and it goes on only where no field, link or hidden text
    // starts or ends, nor the charset its bytes are read in changes. Objects, references and
    // footnote marks are no code.
    const WrtStyle structure{afsHyperLink, afsHidden, afsIsInsertpoint, afsAutomatic};
    const bool code = a.Style.Has(afsIsRTFCode) && (a.Style & WrtStyle{afsIsObject, afsIsFootnote}).Empty();
    if (code && RtfCodeOpen && (a.Style & structure) == (WrittenAttr.Style & structure)
        && (a.Tag & 0xFFFF) == (WrittenAttr.Tag & 0xFFFF)
        && Text->Header()->FontCharset(a.Font) == Text->Header()->FontCharset(WrittenAttr.Font))
        return 0;
    CloseRtfCode();
    if (!link && !hidden && HyperlinkOpen)
        CloseHyperlink();
    if (!hidden)
        SuppressHidden = false;
    // The hidden text after a link's text is its target, written in its field: the field closes
    // there and nothing of the target is written but the objects in it, so that what a reader
    // holds after the field is the format outside it.
    if (hidden && HyperlinkOpen) {
        CloseHyperlink();
        SuppressHidden = true;
        WrittenAttr = OuterAttr;
    }
    if (hidden && SuppressHidden && !a.Style.Has(afsIsObject))
        return Flush();
    WrittenAttr = a;
    const bool insertPoint = a.Style.Has(afsIsInsertpoint) && !InHeaderFooter;
    const bool automatic = a.Style.Has(afsAutomatic);
    if (!automatic || insertPoint)
        CloseMergeField();
    // Words written outside a group stay in force after the groups of the characters after them.
    const bool inGroup = HyperlinkOpen || (MergeFieldOpen && !InsertPointPending);
    if (!PlainWritten)
        Add("\\plain");
    PlainWritten = false;
    if (a.Style.Has(afsHyphen))
        Add("\\-");
    // The font is always written; the size only when non-zero.
    AddWord("\\f", FontMap[a.Font & 0xFF]);
    // Size 0 is the default size: no "\fs", so that it reads back as 0.
    if (a.Size)
        AddWord("\\fs", a.Size * 2);
    const bool use256 = Text->Use256Colors;
    const uint8_t fg = use256 ? a.TextColor : Lo(a.TextColor);
    const uint8_t bg = use256 ? a.BGColor : Hi(a.TextColor);
    // \cf is always written, and \cb only for a non-zero background index.
    AddWord("\\cf", ColorMap[fg]);
    if (bg)
        AddWord("\\cb", ColorMap[bg]);
    if (link) {
        if (Options().Has(soWordHyperLinkFormat)) {
            if (!HyperlinkOpen) {
                Add("{\\field{\\*\\fldinst { HYPERLINK \"");
                AddEscaped(HyperlinkTarget());
                Add("\"}}{\\fldrslt{");
                HyperlinkOpen = true;
            }
        } else
            Add("\\uldb");
    }
    if (hidden) {
        if (HyperlinkOpen) {
            CloseHyperlink();
            SuppressHidden = true;
        } else
            Add("\\v");
    }
    // A link's style words stand in its field group.
    if (!inGroup) {
        OuterAttr = a;
        // Inside a link field the style words belong to the field group, so OuterAttr keeps no
        // style bits.
        if (HyperlinkOpen)
            OuterAttr.Style = {};
    }
    static const std::pair<TOneWrtStyle, const char*> styleWords[] = {
        {afsBold, "\\b"}, {afsItalic, "\\i"}, {afsUnderline, "\\ul"}, {afsSuper, "\\super"},
        {afsSub, "\\sub"}, {afsStrikeOut, "\\strike"}, {afsProtected, "\\shad"}};
    for (const auto& [bit, word] : styleWords)
        if (a.Style.Has(bit))
            Add(word);
    // A named insert point opens a merge field and a numbered one \inspnt. Automatic text gets
    // \inaut1 when free and \inaut after a numbered point; inside a merge field it is the field's
    // result and needs no word. AutomaticOn stops the word from being written again.
    if (insertPoint)
        OpenInsertPoint(int32_t(a.Tag & 0xFFFF));
    else if (automatic && !AutomaticOn) {
        // Automatic text of an insert point by number, or free automatic text;
        // a merge field's automatic text is its result.
        if (!MergeFieldOpen)
            Add("\\inaut1");
        else if (InsertPointPending)
            Add("\\inaut");
        AutomaticOn = true;
    }
    // A link's target is written in its field, not as its hidden text.
    if (code && !SuppressHidden) {
        Add("\\rtrtf1");
        RtfCodeOpen = true;
        // RawMarkMatched restarts, so AddRawCode looks for a fresh end mark inside the code.
        RawMarkMatched = 0;
    }
    // A delimiter space is needed only after a word or number, that is a last byte above space
    // that is not a brace.
    if (!Buf.empty() && uint8_t(Buf.back()) > ' ' && Buf.back() != '{' && Buf.back() != '}')
        Add(" ");
    return Flush();
}

// Named insert points are merge fields; the others go by number.
void TRtRTFWriter::OpenInsertPoint(int32_t Id)
{
    // A name containing a space is quoted. The instruction group closes here, and the field group
    // stays open for the result until CloseMergeField writes its "}".
    const AnsiString name = Text->InsertpointList()->GetNameById(Id);
    if (name.empty()) {
        AddWord("\\inspnt", Id);
        InsertPointPending = true;
    } else {
        Add("{\\field{\\*\\fldinst{MERGEFIELD ");
        const bool quoted = name.find(' ') != AnsiString::npos;
        if (quoted)
            Add("\"");
        AddEscaped(name);
        Add(quoted ? "\" }}" : " }}");
    }
    MergeFieldOpen = true;
}

void TRtRTFWriter::CloseRtfCode()
{
    if (RtfCodeOpen)
        Add("\\rtrtf0");
    RtfCodeOpen = false;
}

// Raw code ends first: its end mark has to stand before the braces that close a link or merge
// field holding it.
void TRtRTFWriter::CloseOpenCodes()
{
    CloseRtfCode();
    if (HyperlinkOpen)
        CloseHyperlink();
    CloseMergeField();
}

// A merge field is closed by "}", and a numbered insert point or free automatic text by \inaut0.
void TRtRTFWriter::CloseMergeField()
{
    if (MergeFieldOpen)
        Add(InsertPointPending ? "\\inaut0 " : "}");
    else if (AutomaticOn)
        Add("\\inaut0 ");
    MergeFieldOpen = InsertPointPending = false;
    ClearAutomatic();
}

// Ends a line. On the last line of the range's last paragraph the merge field is closed, so it
// cannot reach past the written range. Raw code closes before the words that follow, which inside
// code would be read as characters.
int32_t TRtRTFWriter::WriteLineEnd()
{
    if (!CurLine->Next && (CurPar == LastPar || !CurPar->Next))
        CloseMergeField();
    if (LineLayout || PageBreakInfo || (CurLine->Next && Options().Has(soHardLineBreaks)))
        CloseRtfCode();
    if (LineLayout) {
        // The line width is scaled to 1440 per XRes, with XRes taken as at least 1; width 480 at
        // XRes 96 gives 7200. The value is negative on a paragraph's last line.
        const int32_t twips = MulDiv(CurLine->Width, 1440, std::max(Text->Header()->XRes, 1));
        AddWord("\\rtlin", CurLine->Next ? twips : -twips);
        Add(" ");
    }
    if (PageBreakInfo && (CurLine->Flags & linfPageBreakAfter))
        Add("\\rtnpage ");
    if (CurLine->Next && Options().Has(soHardLineBreaks))
        Add("\\par ");
    return Flush();
}

// Within raw code a line break is written outside the code. For example, code "ab\ncd" goes out as
// the code "ab", then the break through WriteAttr without the code flag, which closes the code,
// then WriteAttr again to reopen the code for "cd". Outside code the run is written in one piece.
int32_t TRtRTFWriter::WriteChars(int32_t Count)
{
    // The reader drops line ends in raw code: a line break in it goes out as the format outside
    // the code, as a reload holds it.
    const TAttr attr = CurAttr;
    const int32_t end = CurPos + Count;
    const bool cell = CurPar->Flags & parfTableCell;
    for (int32_t i = CurPos; RtfCodeOpen && i < end; ++i) {
        const uint8_t c = CurLine->Chars[i];
        if (c != 10 && !(c == 13 && cell))
            continue;
        if (int32_t r = WriteRun(i - CurPos))
            return r;
        CurAttr.Style.Exclude(afsIsRTFCode);
        if (int32_t r = WriteAttr(); r || (r = WriteRun(1)))
            return r;
        CurAttr = attr;
        if (CurPos < end)
            if (int32_t r = WriteAttr())
                return r;
    }
    return WriteRun(end - CurPos);
}

// Writes Count characters, advances CurPos, and records the run's format and end position for
// WriteAttr's continuation check. A count of 0 or less writes nothing.
int32_t TRtRTFWriter::WriteRun(int32_t Count)
{
    if (Count <= 0)
        return 0;
    if (int32_t r = WriteRunChars(Count))
        return r;
    CurPos += Count;
    RunAttr = CurAttr;
    RunEnd = BytesPut + Buf.size();
    return 0;
}

// Copies raw code as it is, except bytes 0..3 and CR. RawMarkMatched tracks how much of "\rtrtf0"
// has been matched and carries over between calls. When six characters are matched and a '0'
// comes, the code is ended and reopened before the '0': the text "\rtrtf0" goes out as
// "\rtrtf\rtrtf0\rtrtf1 0" and reads back as the same text. A backslash that breaks a match
// restarts it at 1.
void TRtRTFWriter::AddRawCode(const uint8_t* S, int32_t Count)
{
    static constexpr char mark[] = "\\rtrtf0";
    for (int32_t i = 0; i < Count; ++i) {
        const uint8_t c = S[i];
        // Characters a reader drops there, as it does outside code.
        if (c <= 3 || c == 13)
            continue;
        // The code's own end mark in its text is ended before its last character and opened again.
        if (RawMarkMatched == sizeof mark - 2 && c == '0') {
            Buf += "\\rtrtf0\\rtrtf1 ";
            RawMarkMatched = 0;
        } else
            RawMarkMatched = c == uint8_t(mark[RawMarkMatched]) ? RawMarkMatched + 1 : c == '\\' ? 1 : 0;
        Buf += char(c);
    }
}

// Writes a run's characters. The run is skipped while a link target is suppressed, and copied as
// code inside raw code. Otherwise tabs, line breaks and the charset conversion are handled byte by
// byte, and the buffer is flushed once it holds more than 90 bytes.
int32_t TRtRTFWriter::WriteRunChars(int32_t Count)
{
    if (SuppressHidden)
        return 0;
    const uint8_t* s = CurLine->Chars + CurPos;
    if (RtfCodeOpen) {
        AddRawCode(s, Count);
        return Flush();
    }
    const bool cell = CurPar->Flags & parfTableCell;
    // Text of fonts of other charsets than the document's code page: each
    // character as "\u" with its bytes as the 8-bit fallback.
    const int32_t charset = CurLine->Attrs ? Text->Header()->FontCharset(CurAttr.Font) : ANSI_CHARSET;
    const bool unicode = charset > SYMBOL_CHARSET;
    const std::u32string chars =
        unicode ? CharsetCharsPerByte(charset, std::string_view(reinterpret_cast<const char*>(s), size_t(Count)))
                : std::u32string();
    for (int32_t i = 0; i < Count; ++i) {
        const uint8_t c = s[i];
        if (unicode && c >= 0x80) {
            int32_t n = 1;
            while (i + n < Count && chars[size_t(i + n)] == 0)
                ++n;
            const char32_t u = chars[size_t(i)];
            if (u > 0x7F && u <= 0xFFFF && u != U'\uFFFD') {
                if (n != 1)
                    AddWord("\\uc", n);
                AddWord("\\u", int16_t(u));
                for (int32_t k = 0; k < n; ++k)
                    AddHexByte(s[i + k]);
                if (n != 1)
                    Add("\\uc1 ");
            } else
                for (int32_t k = 0; k < n; ++k)
                    AddHexByte(s[i + k]);
            i += n - 1;
        } else if (c == 9) {
            // The first tab of a paragraph whose only tab stop is of the own kind.
            Buf += !TabSeen && Text->HasSingleKind3Tab(CurPar, CurLine) ? "\\rttab " : "\\tab ";
            TabSeen = true;
        } else if (c == 10 || (c == 13 && cell)) {
            // A line break, and so the paragraph break a cell holds as a character: readers
            // (this one too) drop a written character 13.
            if (cell && Options().Has(soNewParInTableCell))
                Buf += "\\par ";
            else if (!Options().Has(soHardLineBreaks))
                Buf += "\\line ";
        } else if (c <= 3)
            continue;
        else
            AddEscapedChar(c);
        if (Buf.size() > 90)
            if (int32_t r = Flush())
                return r;
    }
    return Flush();
}

// Ends a paragraph. A cell gets its name, command and frame words, then \cell, and \row for the
// row's last cell. Any other paragraph gets its mark's format written when it differs from the
// format a reader would hold at the \par, and \par only when another paragraph follows.
int32_t TRtRTFWriter::WriteParEnd()
{
    CloseOpenCodes();
    // A link's target ends with its paragraph: hidden text after it is the next paragraph's own.
    SuppressHidden = false;
    if (CurPar->Flags & parfTableCell) {
        if (const TRtCell* c = CurPar->Cell) {
            if (!c->Name.empty()) {
                Add("{\\*\\rtcellname{");
                AddEscaped(c->Name);
                Add("}}");
            }
            if (!c->Command.empty()) {
                Add("{\\*\\rtcellcom{");
                AddEscaped(c->Command);
                Add("}}");
            }
            if (c->FrameValue)
                AddWord("\\rtcellfrm", c->FrameValue);
        }
        Add("\\cell");
        if (!(CurPar->Flags & parfNotLastCell))
            Add("\\row");
        Add("\r\n");
        return Flush();
    }
    // A reader gives a paragraph's mark the format in force at its "\par": the format written last
    // (raw code goes on in the format it opened in), or the one outside a link or merge field
    // group closed since; a header's last paragraph is read so too, as a "\par" follows it. The
    // mark's own format is written before it where that differs.
    if (NextParFollows || (CurPar->Lines && (CurPar->Lines->Length > 0 || CurPar->Lines->Next))) {
        // These styles belong to runs, not to a paragraph mark, so they are removed from both
        // formats before the comparison.
        const WrtStyle noMark{afsIsInsertpoint, afsIsObject, afsHyperLink, afsIsRTFCode, afsIsFootnote};
        TAttr mark = CurPar->ParAttr, last = NextParFollows || InHeaderFooter ? OuterAttr : WrittenAttr;
        mark.Style = mark.Style - noMark;
        last.Style = last.Style - noMark;
        if (!SameRun(mark, last)) {
            CurAttr = mark;
            if (int32_t r = WriteAttr())
                return r;
            CloseOpenCodes();
        }
    }
    if (NextParFollows)
        Add("\\par\r\n");
    return Flush();
}
