/*
 * Holds the rich-text store's shared definitions: twip conversions, property-name tables,
 * process-wide option flags, standard page sizes and named colors, mask-driven copying of
 * paragraph and character properties, and the TTextHeader document header. TTextHeader keeps the
 * font, color and tab tables and the page geometry in twips. Each setter stores the twip value and
 * calls Changed, which, unless BeginUpdate has locked it, recomputes pixel sizes from XRes and
 * YRes and fires OnChange. Fonts are found by name and charset or put in the first free slot,
 * colors are matched to the nearest used entry or given a free one, and tabs are found, rounded
 * and sorted through an index order kept beside the slot array.
 */
#include "RtDefs.h"

#include "Charsets.h"
#include "RtPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- unit conversions ----------------------------------------------------------------------

int32_t CentimetersToTwips(double Value) { return int32_t(Round(Value * 566.929)); }
// 1440 twips make an inch, and the centimeter factor above is 1440 / 2.54, so 21.0 cm gives 11906
// twips and 8.5 in gives 12240.
int32_t InchesToTwips(double Value) { return int32_t(Round(Value * 1440)); }
// Not rounded, so 11906 twips give about 21.0009 cm.
double TwipsToCentimeters(int32_t Value) { return Value / 566.929; }

// ---- property names --------------------------------------------------------------------------

const std::array<const char*, 7> RtCharPropNames = {
    "Bold", "Italic", "Underline", "Font", "Size", "FontColor", "FontBGColor"};
// Twenty names, as many as the bits CopyParProps walks; the character list above has seven, as
// many as CopyCharAttr walks.
const std::array<const char*, 20> RtParPropNames = {
    "IndentLeft", "IndentRight", "IndentFirst", "SpaceBefore", "MultSpaceBetween",
    "SpaceBetween", "SpaceAfter", "BrdLines", "BrdWidth", "BrdColor", "Align", "Color",
    "Shading", "Tabs", "Number", "NumLevel", "IsOutline", "BrdSpace", "KeepTogther",
    "KeepWithNext"};
const std::array<const char*, 10> RtInfoFieldNames = {
    "Title", "Subject", "Author", "Keywords", "Operator", "DocComm", "Manager", "Company",
    "Category", "HLinkBase"};

// Read by FindFontSlot: while set, any charset matches a font of the right name.
bool RtIgnoreCharsets = false;
// Read by CopyParProps: while set, clearing keeps border lines, and for table cells also border
// width and color.
bool RtKeepBorders = false;
uint32_t RtReaderOptions = 0;
// GetColorIndex maps this color, like 0, to color index 0.
TColor RtDefaultColor = 0;

// ---- record operations ---------------------------------------------------------------------------

namespace {
// Copies only Bit from Source into Dest and keeps every other bit of Dest.
void CopyFlag(uint32_t& Dest, uint32_t Source, uint32_t Bit) { Dest = (Dest & ~Bit) | (Source & Bit); }
}  // namespace

// Walks 20 property bits: a bit in ExcludeMask leaves its property untouched, a bit in CopyMask
// copies it from Source, and with ClearOthers the other properties whose bit is below 17 are
// reset. Bits 17 to 19 change only when copied.
void CopyParProps(TParagraph& Dest, uint32_t ExcludeMask, const TParagraph& Source,
                  bool ClearOthers, uint32_t CopyMask)
{
    // Read once before the loop: the cell flag decides whether RtKeepBorders also protects border
    // width and color.
    const bool cell = (Dest.Flags & parfTableCell) != 0;
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t bit = 1u << i;
        if (ExcludeMask & bit)
            continue;
        const bool copy = (CopyMask & bit) != 0;
        // Neither copied nor to be cleared, so the property stays as Dest had it.
        if (!copy && !(ClearOthers && i < 17))
            continue;
        switch (TParPropIndex(i)) {
        case ppiIndentLeft: Dest.IndentLeft = copy ? Source.IndentLeft : 0; break;
        case ppiIndentRight: Dest.IndentRight = copy ? Source.IndentRight : 0; break;
        case ppiIndentFirst: Dest.IndentFirst = copy ? Source.IndentFirst : 0; break;
        case ppiSpaceBefore: Dest.SpaceBefore = copy ? Source.SpaceBefore : 0; break;
        case ppiMultSpaceBetween:
            if (copy)
                CopyFlag(Dest.Flags, Source.Flags, parfMultSpaceBetween);
            else
                Dest.Flags &= ~parfMultSpaceBetween;
            break;
        case ppiSpaceBetween: Dest.SpaceBetween = copy ? Source.SpaceBetween : 0; break;
        case ppiSpaceAfter: Dest.SpaceAfter = copy ? Source.SpaceAfter : 0; break;
        case ppiBrdLines:
            if (copy)
                Dest.BrdLines = Source.BrdLines;
            else if (!RtKeepBorders)
                Dest.BrdLines = 0;
            break;
        case ppiBrdWidth:
            if (copy)
                Dest.BrdWidth = Source.BrdWidth;
            else if (!(RtKeepBorders && cell))
                Dest.BrdWidth = 0;
            break;
        case ppiBrdColor:
            if (copy)
                Dest.BrdColor = Source.BrdColor;
            else if (!(RtKeepBorders && cell))
                Dest.BrdColor = {};
            break;
        case ppiAlign: Dest.Align = copy ? Source.Align : 0; break;
        case ppiColor:
            if (copy) {
                Dest.Color = Source.Color;
                Dest.PatColor = Source.PatColor;
                // A zero source shading becomes 100 when the color is copied.
                Dest.Shading = Source.Shading == 0 ? 100 : Source.Shading;
            } else {
                Dest.Color = 0;
                Dest.PatColor = 0;
            }
            break;
        case ppiShading:
            if (copy)
                Dest.Shading = Source.Shading;
            else if (!(CopyMask & (1u << ppiColor)))
                Dest.Shading = 0;
            break;
        case ppiTabs: Dest.Tabs = copy ? Source.Tabs : 0; break;
        // Number and level travel together: copying either bit copies both, and neither clears
        // while the other is copied.
        case ppiNumber:
            if (copy) {
                Dest.Number = Source.Number;
                Dest.NumLevel = Source.NumLevel;
            } else if (!(CopyMask & (1u << ppiNumLevel)))
                Dest.Number = 0;
            break;
        case ppiNumLevel:
            if (copy) {
                Dest.NumLevel = Source.NumLevel;
                Dest.Number = Source.Number;
                // A level of 0 carries no number, so the copied number is dropped.
                if (Dest.NumLevel == 0 && Dest.Number != 0)
                    Dest.Number = 0;
            } else if (!(CopyMask & (1u << ppiNumber))) {
                Dest.Number = 0;
                Dest.NumLevel = 0;
            }
            break;
        case ppiIsOutline:
            if (copy)
                CopyFlag(Dest.Flags, Source.Flags, parfIsOutline);
            else
                Dest.Flags &= ~parfIsOutline;
            break;
        // This case has no clear branch; whenever it runs it takes the value from Source.
        case ppiBrdSpace: Dest.BrdSpace = Source.BrdSpace; break;
        case ppiKeepTogther: CopyFlag(Dest.Flags, Source.Flags, parfKeepTogether); break;
        case ppiKeepWithNext: CopyFlag(Dest.Flags, Source.Flags, parfKeepWithNext); break;
        }
    }
}

// Walks seven bits: bit i is skipped when ExcludeStyles holds the i-th style counted from
// afsParStyleBold, copied when set in CopyMask, and otherwise cleared only with ClearOthers. Bits
// 0 to 2 are the bold, italic and underline style flags; font and size are copied but never
// cleared, and text and background color clear to 0.
void CopyCharAttr(TAttr& Dest, WrtStyle ExcludeStyles, const TAttr& Source, bool ClearOthers,
                  uint32_t CopyMask)
{
    static constexpr TOneWrtStyle styleBits[3] = {afsBold, afsItalic, afsUnderline};
    for (uint32_t i = 0; i < 7; ++i) {
        if (ExcludeStyles.Has(TOneWrtStyle(afsParStyleBold + i)))
            continue;
        const bool copy = (CopyMask & (1u << i)) != 0;
        if (i < 3) {
            if (copy)
                Dest.Style.Set(styleBits[i], Source.Style.Has(styleBits[i]));
            else if (ClearOthers)
                Dest.Style.Exclude(styleBits[i]);
            continue;
        }
        switch (TCharPropIndex(i)) {
        case cpiFont: if (copy) Dest.Font = Source.Font; break;
        case cpiSize: if (copy) Dest.Size = Source.Size; break;
        case cpiFontColor:
            if (copy) Dest.TextColor = Source.TextColor;
            else if (ClearOthers) Dest.TextColor = 0;
            break;
        case cpiFontBGColor:
            if (copy) Dest.BGColor = Source.BGColor;
            else if (ClearOthers) Dest.BGColor = 0;
            break;
        default: break;
        }
    }
}

// Tests Par itself first, then its successors, or its predecessors when Forward is false. A
// paragraph counts as visible when neither skip flag is set; a null Par gives false.
bool VisibleParExists(const TParagraph* Par, bool Forward)
{
    for (; Par; Par = Forward ? Par->Next : Par->Prior)
        if (!(Par->Flags & (parfSkip1 | parfSkip2)))
            return true;
    return false;
}

// ---- page definitions ----------------------------------------------------------------------------

const std::array<TRtPageDef, 8> RtPageDefs = {{
    {-1, 1, 21.0f, 29.0f, "Custom"},
    {1, 0, 8.5f, 11.0f, "Letter 8 1/2 x 11 in"},
    {5, 0, 8.5f, 14.0f, "Legal 8 1/2 x 14 in"},
    {7, 0, 7.25f, 10.5f, "Executive 7.25 x 10.5 in"},
    {8, 1, 29.7f, 42.0f, "DIN A3 297 x 420 mm"},
    {9, 1, 21.0f, 29.7f, "DIN A4 210 x 297 mm"},
    {11, 1, 14.8f, 21.0f, "DIN A5 148 x 210 mm"},
    {70, 1, 10.5f, 14.8f, "DIN A6 105 x 148 mm"},
}};

namespace {
// Each row holds a paper code, a metric flag, width, height and a name. The flag picks centimeters
// over inches, so the A4 row gives 11906 by 16838 twips and Letter gives 12240 by 15840.
int32_t PageDefTwips(TRtPageSettings Row, bool Width)
{
    const TRtPageDef& d = RtPageDefs[Row];
    const double v = Width ? d.Width : d.Height;
    return d.Metric ? CentimetersToTwips(v) : InchesToTwips(v);
}
}  // namespace

int32_t PageDefWidthTwips(TRtPageSettings Row) { return PageDefTwips(Row, true); }
int32_t PageDefHeightTwips(TRtPageSettings Row) { return PageDefTwips(Row, false); }

// Colors are in 0xBBGGRR order, so red is 0x0000FF and blue 0xFF0000.
const std::array<TRtStyleColors, 16> RtStyleColors = {{
    {"aqua", 0xFFFF00}, {"navy", 0x800000}, {"black", 0x000000}, {"blue", 0xFF0000},
    {"olive", 0x008080}, {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"red", 0x0000FF},
    {"gray", 0x808080}, {"silver", 0xC0C0C0}, {"green", 0x008000}, {"teal", 0x808000},
    {"lime", 0x00FF00}, {"white", 0xFFFFFF}, {"maroon", 0x000080}, {"yellow", 0x00FFFF},
}};

// Maps a page size in twips to a paper code and sets Index to its row. A side within 10 twips of
// 29.6 cm (16781) is first taken as 29.7 cm (16838). Rows from rt_DinA6 down to rt_Letter are then
// tried, and one matches when both sides lie within 30 twips, width against width and height
// against height. With no match the result is rt_Custom and its code.
int32_t DefaultFindPaperSize(int32_t Width, int32_t Height, int32_t& Index)
{
    const int32_t a4h = CentimetersToTwips(29.7);
    const int32_t near = CentimetersToTwips(29.6);
    if (std::abs(Width - near) <= 10)
        Width = a4h;
    if (std::abs(Height - near) <= 10)
        Height = a4h;
    for (int row = rt_DinA6; row >= rt_Letter; --row) {
        const auto r = TRtPageSettings(row);
        if (std::abs(PageDefWidthTwips(r) - Width) < 30 && std::abs(PageDefHeightTwips(r) - Height) < 30) {
            Index = row;
            return RtPageDefs[r].PaperCode;
        }
    }
    Index = rt_Custom;
    return RtPageDefs[rt_Custom].PaperCode;
}

// Replaceable hook; by default it calls DefaultFindPaperSize.
int32_t (*FindPaperSize)(int32_t Width, int32_t Height, int32_t& Index) = DefaultFindPaperSize;

// ---- TTextHeader ------------------------------------------------------------------------------------

TTextHeader::TTextHeader() { Init(); }

// Throws EConvertError for any source that is not a TTextHeader. Init runs before the copy and
// uses this header's own Default page values, which are then overwritten together with the page
// fields. Font slots whose source name is empty keep what Init left, so slot 0 keeps this header's
// font when the source has none.
void TTextHeader::Assign(const TObject& Source)
{
    const auto* src = dynamic_cast<const TTextHeader*>(&Source);
    if (!src)
        throw EConvertError("Cannot assign a " + AnsiString(Source.ClassName()) + " to a TTextHeader");
    HTMLStoreOptions = src->HTMLStoreOptions;
    StoreOptions = src->StoreOptions;
    LoadOptions = src->LoadOptions;
    Init();
    for (size_t i = 0; i < Fonts.size(); ++i)
        if (!src->Fonts[i].Name.empty())
            Fonts[i] = src->Fonts[i];
    Tabs = src->Tabs;
    TabOrder = src->TabOrder;
    Colors = src->Colors;
    pageWidth_ = src->pageWidth_;
    pageHeight_ = src->pageHeight_;
    leftMargin_ = src->leftMargin_;
    rightMargin_ = src->rightMargin_;
    topMargin_ = src->topMargin_;
    bottomMargin_ = src->bottomMargin_;
    defaultTabstop_ = src->defaultTabstop_;
    marginHeader_ = src->marginHeader_;
    marginFooter_ = src->marginFooter_;
    landscape_ = src->landscape_;
    DefaultPageWidth = src->DefaultPageWidth;
    DefaultPageHeight = src->DefaultPageHeight;
    DefaultTopMargin = src->DefaultTopMargin;
    DefaultBottomMargin = src->DefaultBottomMargin;
    DefaultLeftMargin = src->DefaultLeftMargin;
    DefaultRightMargin = src->DefaultRightMargin;
    DefaultMarginHeader = src->DefaultMarginHeader;
    DefaultMarginFooter = src->DefaultMarginFooter;
    DefaultLandscape = src->DefaultLandscape;
    defaultPageSize_ = src->defaultPageSize_;
    PrintHeaderFooterInPageMargins = src->PrintHeaderFooterInPageMargins;
    // Recomputed because the assignments above bypass SetDefaultTabstop; 720 twips at XRes 96 give
    // 48 pixels.
    PixDefaultTab = MulDiv(defaultTabstop_, XRes, 1440);
    Changed();
}

void TTextHeader::Init()
{
    for (size_t i = 1; i < 255; ++i)
        Fonts[i].Name.clear();
    for (size_t i = 0; i < TabOrder.size(); ++i)
        TabOrder[i] = uint8_t(i);
    // The page is kept at least 100 twips larger than its two margins; margins of 1417 and 1417
    // with a width of 2000 raise the width to 2934.
    if (DefaultPageWidth < DefaultLeftMargin + DefaultRightMargin + 100)
        DefaultPageWidth = DefaultLeftMargin + DefaultRightMargin + 100;
    if (DefaultPageHeight < DefaultTopMargin + DefaultBottomMargin + 100)
        DefaultPageHeight = DefaultTopMargin + DefaultBottomMargin + 100;
    pageWidth_ = DefaultPageWidth;
    pageHeight_ = DefaultPageHeight;
    landscape_ = false;
    leftMargin_ = DefaultLeftMargin;
    rightMargin_ = DefaultRightMargin;
    topMargin_ = DefaultTopMargin;
    bottomMargin_ = DefaultBottomMargin;
    marginHeader_ = DefaultMarginHeader;
    marginFooter_ = DefaultMarginFooter;
    // In landscape the stored width and height are swapped, which the page setters and
    // UpdatePixelSizes rely on.
    if (DefaultLandscape) {
        std::swap(pageWidth_, pageHeight_);
        landscape_ = true;
    }
    UpdatePixelSizes();
    Colors.fill(TRtColorEntry{});
    static constexpr TColor standard[16] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                            0x800080, 0x000080, 0x00FF00, 0xFFFF00, 0x808000, 0x800000,
                                            0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};
    // The 16 standard entries, in 0xBBGGRR order, pass through SysColor and are marked used, so
    // GetColorIndex can match them but never treats their slots as free.
    for (int i = 0; i < 16; ++i) {
        const TColor c = RtPlatform().SysColor(standard[i]);
        Colors[size_t(i)] = TRtColorEntry{GetRValue(c), GetGValue(c), GetBValue(c), 1};
    }
    // A zero tab stop falls back to 720 twips, half an inch.
    if (defaultTabstop_ == 0)
        SetDefaultTabstop(720);
    PixDefaultTab = MulDiv(defaultTabstop_, XRes, 1440);
    DefaultTabKind = 0;
}

namespace {

// The first slot named Name whose charset fits: exactly Charset (the slot's known or derived
// charset), or else Charset, either of them unknown, or any while charsets are ignored; -1: none.
int32_t FindFontSlot(const TTextHeader& H, const AnsiString& Name, int32_t Charset, bool Exact)
{
    for (int32_t i = 0; i < 255; ++i) {
        const TRtFontEntry& f = H.Fonts[size_t(i)];
        if (f.Name.empty() || !SameText(f.Name, Name))
            continue;
        if (Exact ? H.FontCharset(i) == Charset
                  : RtIgnoreCharsets || f.Charset == Charset || f.Charset == -1 || Charset == -1)
            return i;
    }
    return -1;
}

// The first free slot; -1 when the table is full.
int32_t FreeFontSlot(const TTextHeader& H)
{
    for (int32_t i = 0; i < 255; ++i)
        if (H.Fonts[size_t(i)].Name.empty())
            return i;
    return -1;
}

}  // namespace

// Charset -1 counts as unknown, so any charset matches here.
int32_t TTextHeader::GetFontIndex(const AnsiString& Name) { return GetFontIndexCharset(Name, -1); }

// Reuses a matching slot, or else names the first free one; a symbol font name gets SYMBOL_CHARSET
// whatever Charset says. With the table full the result is 0 and nothing is added.
int32_t TTextHeader::GetFontIndexCharset(const AnsiString& Name, int32_t Charset)
{
    if (const int32_t found = FindFontSlot(*this, Name, Charset, false); found >= 0)
        return found;
    const int32_t i = FreeFontSlot(*this);
    if (i < 0)
        return 0;
    Fonts[size_t(i)].Name = Name;
    Fonts[size_t(i)].Charset = IsSymbolFontName(Name) ? SYMBOL_CHARSET : Charset;
    return i;
}

// Index is clamped to 0..255. A stored charset of 0 or more wins; a negative one is derived from
// the name, SYMBOL_CHARSET for symbol fonts and ANSI_CHARSET otherwise.
int32_t TTextHeader::FontCharset(int32_t Index) const
{
    const TRtFontEntry& f = Fonts[size_t(std::clamp(Index, 0, 255))];
    if (f.Charset >= 0)
        return f.Charset;
    return IsSymbolFontName(f.Name) ? SYMBOL_CHARSET : ANSI_CHARSET;
}

// Finds or makes a slot named like slot Index but with exactly Charset, comparing derived
// charsets, so a slot of unknown charset only matches ANSI_CHARSET or SYMBOL_CHARSET. A new slot
// copies the source entry and then takes the name and Charset; the result is -1 when the table is
// full.
int32_t TTextHeader::GetFontIndexForCharset(int32_t Index, int32_t Charset)
{
    // Slot 0 keeps the text's default font, named before another slot is taken.
    if (Fonts[0].Name.empty())
        Fonts[0].Name = RtDefaultFontName;
    const TRtFontEntry source = Fonts[size_t(std::clamp(Index, 0, 255))];
    const AnsiString name = source.Name.empty() ? RtDefaultFontName : source.Name;
    if (const int32_t found = FindFontSlot(*this, name, Charset, true); found >= 0)
        return found;
    const int32_t i = FreeFontSlot(*this);
    if (i >= 0) {
        TRtFontEntry& f = Fonts[size_t(i)];
        f = source;
        f.Name = name;
        f.Charset = Charset;
    }
    return i;
}

// Converts only Text[0] and appends its bytes to Out; the rest of Text only helps ChooseCharset
// when Switch is set. A symbol font writes U+F020..U+F0FF as the code less 0xF000 (U+F041 gives
// 0x41) and passes characters below 0x80 unchanged. Font moves to a slot of the chosen charset
// only when the character converts there.
bool TTextHeader::UnicodeToFontChars(std::u32string_view Text, uint16_t& Font, std::string& Out, bool Switch,
                                     int32_t Preferred)
{
    if (Text.empty())
        return false;
    const char32_t ch = Text[0];
    const int32_t charset = FontCharset(Font);
    if (charset == SYMBOL_CHARSET) {
        // A symbol font holds its own bytes, written as private-use characters.
        if (ch >= 0xF020 && ch <= 0xF0FF) {
            Out.push_back(char(ch - 0xF000));
            return true;
        }
        if (ch < 0x80) {
            Out.push_back(char(ch));
            return true;
        }
    } else if (UnicodeToCharset(charset, ch, Out))
        return true;
    if (!Switch)
        return false;
    const int32_t chosen = ChooseCharset(Text, -1, Preferred);
    if (chosen < 0)
        return false;
    const int32_t slot = GetFontIndexForCharset(Font, chosen);
    if (slot < 0 || !UnicodeToCharset(chosen, ch, Out))
        return false;
    Font = uint16_t(slot);
    return true;
}

// Converts Text one character at a time, each starting from Font rather than from the font the
// character before switched to, and joins neighbours that end in the same font into one run: fonts
// 3, 3, 7 give two runs. The first character that fails returns false, leaving the runs built so
// far in Runs.
bool TTextHeader::UnicodeToFontRuns(std::u32string_view Text, uint16_t Font,
                                    std::vector<std::pair<uint16_t, std::string>>& Runs)
{
    Runs.clear();
    for (size_t i = 0; i < Text.size(); ++i) {
        uint16_t font = Font;
        std::string bytes;
        if (!UnicodeToFontChars(Text.substr(i), font, bytes))
            return false;
        if (Runs.empty() || Runs.back().first != font)
            Runs.emplace_back(font, std::string());
        Runs.back().second += bytes;
    }
    return true;
}

// Gives slot 0 the default font name first, so a new font never lands in slot 0.
int32_t TTextHeader::GetTextFontIndex(const AnsiString& Name, int32_t Charset)
{
    if (Fonts[0].Name.empty())
        Fonts[0].Name = RtDefaultFontName;
    return GetFontIndexCharset(Name, Charset);
}

// An index outside 0..255 gives an empty name.
AnsiString TTextHeader::GetFontName(int32_t Index) const
{
    return Index >= 0 && Index < 256 ? Fonts[size_t(Index)].Name : AnsiString();
}

// An index outside 0..254 gives 0; each entry holds separate red, green and blue bytes.
TColor TTextHeader::GetColor(int32_t Index) const
{
    if (Index < 0 || Index > 254)
        return 0;
    const TRtColorEntry& e = Colors[size_t(Index)];
    return RGB(e.Red, e.Green, e.Blue);
}

// 0 and RtDefaultColor map to 0. Otherwise the used entry nearest by squared RGB distance among
// the first 16, or 256, is taken when no slot is free or it lies closer than 257, as with one
// channel off by 16; off by 17 (289) takes a free slot from 1..15 or 17..255 instead. False only
// when no entry is used and none is free.
bool TTextHeader::GetColorIndex(TColor Color, bool Use256, int32_t& Index)
{
    Index = -1;
    if (Color == 0 || Color == RtDefaultColor) {
        Index = 0;
        return true;
    }
    // Compared after SysColor, the same mapping Init applies to the standard entries.
    const TColor rgb = RtPlatform().SysColor(Color);
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    const int n = Use256 ? 256 : 16;
    int freeCount = 0;
    int best = -1;
    int bestDist = 0;
    for (int i = 0; i < n; ++i) {
        const TRtColorEntry& e = Colors[size_t(i)];
        if (!e.Used) {
            // Free slots are counted where they are handed out below.
            if (i >= (Use256 ? 17 : 1))
                ++freeCount;
            continue;
        }
        const int d = (e.Red - r) * (e.Red - r) + (e.Green - g) * (e.Green - g) + (e.Blue - b) * (e.Blue - b);
        if (best < 0 || d < bestDist) {
            best = i;
            bestDist = d;
            if (d == 0)
                break;
        }
    }
    if (best >= 0 && (freeCount == 0 || bestDist < 257)) {
        Colors[size_t(best)].Used = 1;
        Index = best;
        return true;
    }
    const int from = Use256 ? 17 : 1;
    const int to = Use256 ? 255 : 15;
    for (int i = from; i <= to; ++i) {
        TRtColorEntry& e = Colors[size_t(i)];
        if (e.Used)
            continue;
        e = TRtColorEntry{uint8_t(r), uint8_t(g), uint8_t(b), 1};
        Index = i;
        return true;
    }
    return false;
}

// Starts a new tab set: CurrentTabs, one bit per slot, is cleared before the tab is added.
int32_t TTextHeader::AddTab(int32_t Pos, int32_t Kind)
{
    CurrentTabs = 0;
    return AddTabTo(Pos, Kind);
}

// Adds Pos to the current set, reusing a slot with the same position and kind (after rounding, see
// FindTab) or else the first empty slot, where Pos 0 marks empty. Kind 4 stands for DefaultTabKind
// when stored and for any kind when searched. With all 64 slots taken, OnTabsFull is called once
// and the search repeated; -1 for a zero or negative Pos or a table still full.
int32_t TTextHeader::AddTabTo(int32_t Pos, int32_t Kind)
{
    int32_t result = -1;
    if (Pos > 0) {
        result = FindTab(Pos, Kind);
        if (result >= 0)
            CurrentTabs |= uint64_t(1) << result;
        else {
            bool askedFull = false;
            for (;;) {
                for (int32_t i = 0; i < 64; ++i) {
                    TRtTabEntry& t = Tabs[size_t(i)];
                    if (t.Pos != 0)
                        continue;
                    t.Pos = Pos;
                    t.PixPos = MulDiv(Pos, XRes, 1440);
                    t.Kind = uint8_t(Kind == 4 ? DefaultTabKind : Kind);
                    CurrentTabs |= uint64_t(1) << i;
                    SortTabs();
                    result = i;
                    break;
                }
                if (result >= 0 || askedFull || !OnTabsFull)
                    break;
                askedFull = true;
                OnTabsFull(this);
            }
        }
    }
    // DoNotRound holds for one call only and is reset whatever the outcome.
    DoNotRound = 0;
    return result;
}

// Searches for Pos, then, unless DoNotRound is set, for RoundTab(Pos). Pos keeps the rounded value
// even when nothing matches, so AddTabTo stores a new tab at the rounded position.
int32_t TTextHeader::FindTab(int32_t& Pos, int32_t Kind)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < 64; ++i) {
            const TRtTabEntry& t = Tabs[size_t(i)];
            if (t.Pos != 0 && t.Pos == Pos && (Kind == 4 || t.Kind == Kind))
                return i;
        }
        if (pass == 1 || DoNotRound)
            break;
        const int32_t rounded = RoundTab(Pos);
        if (rounded == Pos)
            break;
        Pos = rounded;
    }
    return -1;
}

// Unchanged when rounding is off, XRes is below 1 or the step is 0. A position from 5 up to below
// the step becomes one step, others go to the nearest multiple, and a result within one step of
// the text width snaps to it. With step 567 and width 9638, 1000 gives 1134 and 9300 gives 9638.
int32_t TTextHeader::RoundTab(int32_t Pos) const
{
    if (!RoundTabs || XRes < 1)
        return Pos;
    const int32_t step = UsedUnit != UnitCm ? RoundTabsDivForInch : RoundTabsDivForCm;
    if (step == 0)
        return Pos;
    const int32_t w = PageWidth() - LeftMargin() - RightMargin();
    int32_t cand;
    if (4 < Pos && Pos < step)
        cand = step;
    else
        cand = (Pos + step / 2) / step * step;
    return std::abs(cand - w) > step ? cand : w;
}

// Rebuilds TabOrder as slot numbers sorted by position with a bubble sort; empty slots sort last
// through the large key, and equal keys keep slot order.
void TTextHeader::SortTabs()
{
    for (size_t i = 0; i < TabOrder.size(); ++i)
        TabOrder[i] = uint8_t(i);
    auto key = [this](uint8_t i) { return Tabs[i].Pos == 0 ? 16777215 : Tabs[i].Pos; };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < TabOrder.size(); ++i)
            if (key(TabOrder[i]) > key(TabOrder[i + 1])) {
                std::swap(TabOrder[i], TabOrder[i + 1]);
                swapped = true;
            }
    }
}

// Empties every slot; CurrentTabs and TabOrder stay as they were.
void TTextHeader::ClearTabs() { Tabs.fill(TRtTabEntry{}); }

// Needed after XRes changes, since each slot caches its pixel position.
void TTextHeader::RescaleTabs()
{
    PixDefaultTab = MulDiv(defaultTabstop_, XRes, 1440);
    for (TRtTabEntry& t : Tabs)
        t.PixPos = MulDiv(t.Pos, XRes, 1440);
}

// Converts at 1440 twips per inch, so 1440 twips at 96 dpi give 96 pixels. In landscape the stored
// sides are swapped, so the resolutions swap too. Header and footer margins are raised to at least
// 254 twips, which changes the stored values.
void TTextHeader::UpdatePixelSizes()
{
    const int32_t hRes = landscape_ ? YRes : XRes;
    const int32_t vRes = landscape_ ? XRes : YRes;
    PixPageWidth = MulDiv(pageWidth_, hRes, 1440);
    PixLeftMargin = MulDiv(leftMargin_, hRes, 1440);
    PixRightMargin = MulDiv(rightMargin_, hRes, 1440);
    PixPageHeight = MulDiv(pageHeight_, vRes, 1440);
    PixTopMargin = MulDiv(topMargin_, vRes, 1440);
    PixBottomMargin = MulDiv(bottomMargin_, vRes, 1440);
    marginHeader_ = std::max(marginHeader_, 254);
    marginFooter_ = std::max(marginFooter_, 254);
    PixMarginHeader = MulDiv(marginHeader_, vRes, 1440);
    PixMarginFooter = MulDiv(marginFooter_, vRes, 1440);
    // The text area is the page less its margins in pixels, so that it ends where the right margin begins.
    PixTextWidth = PixPageWidth - PixLeftMargin - PixRightMargin;
    PixTextHeight = PixPageHeight - PixTopMargin - PixBottomMargin;
}

// A flag, not a count: one EndUpdate unlocks however many BeginUpdate calls came before.
void TTextHeader::BeginUpdate() { UpdateLock = 1; }

void TTextHeader::EndUpdate()
{
    UpdateLock = 0;
    Changed();
}

// Does nothing while locked; otherwise recomputes pixel sizes and notifies.
void TTextHeader::Changed()
{
    if (UpdateLock)
        return;
    UpdatePixelSizes();
    if (OnChange)
        OnChange(true);
}

void TTextHeader::SetDefaultTabstop(int32_t V)
{
    defaultTabstop_ = V;
    PixDefaultTab = MulDiv(V, XRes, 1440);
    Changed();
}

// V is the portrait width, so in landscape it lands in pageHeight_. Any explicit size marks the
// default page size as custom.
void TTextHeader::SetPageWidth(int32_t V)
{
    (landscape_ ? pageHeight_ : pageWidth_) = V;
    defaultPageSize_ = rt_Custom;
    Changed();
}

void TTextHeader::SetPageHeight(int32_t V)
{
    (landscape_ ? pageWidth_ : pageHeight_) = V;
    defaultPageSize_ = rt_Custom;
    Changed();
}

void TTextHeader::SetLeftMargin(int32_t V) { leftMargin_ = V; Changed(); }
void TTextHeader::SetRightMargin(int32_t V) { rightMargin_ = V; Changed(); }
void TTextHeader::SetTopMargin(int32_t V) { topMargin_ = V; Changed(); }
void TTextHeader::SetBottomMargin(int32_t V) { bottomMargin_ = V; Changed(); }
void TTextHeader::SetMarginMirror(bool V) { marginMirror_ = V; Changed(); }

// UpdatePixelSizes runs directly so pixel sizes follow the swap even while Changed is locked.
void TTextHeader::SetLandscape(bool V)
{
    if (V == landscape_)
        return;
    std::swap(pageWidth_, pageHeight_);
    landscape_ = V;
    UpdatePixelSizes();
    Changed();
}

// Only sets the defaults, with no Changed call; they reach the page at the next Init.
void TTextHeader::SetDefaultPageSize(TRtPageSettings V)
{
    if (V != rt_Custom) {
        DefaultPageWidth = PageDefWidthTwips(V);
        DefaultPageHeight = PageDefHeightTwips(V);
    }
    defaultPageSize_ = V;
}

// SetPageWidth and SetPageHeight each call Changed and set defaultPageSize_ to rt_Custom;
// rt_Custom leaves the current size as it is.
void TTextHeader::SetPageSize(TRtPageSettings V)
{
    if (V != rt_Custom) {
        SetPageWidth(PageDefWidthTwips(V));
        SetPageHeight(PageDefHeightTwips(V));
    }
    pageSize_ = V;
}
