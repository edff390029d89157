// Character fonts, colours and width tables: selecting an attribute's font,
// brush and pen into the engine's canvas, and the cache of the widths and
// metrics of each font look, measured from the font's own advances per byte
// through its charset.
#include "RtRtfTxtPaint.h"

#include "Charsets.h"
#include "SysUtils.h"

#include <QRawFont>
#include <QString>

#include <algorithm>

namespace {

// One process-wide lookup counter shared by all engines.
uint32_t RtWidthStampCounter = 0;

// Starts from the attribute's bold, italic and strikeout bits, and each tri-state of the set that
// is not tsIgnore overrides just that one style. Example: Style bold with Set->Italic() tsTRUE and
// Set->Bold() tsIgnore gives fsBold|fsItalic; underline never enters the result.
TFontStyles FontStylesOf(WrtStyle Style, const TCharacterAttr* Set)
{
    bool bold = Style.Has(afsBold), italic = Style.Has(afsItalic), strike = Style.Has(afsStrikeOut);
    if (Set) {
        if (Set->Bold() != tsIgnore)
            bold = Set->Bold() == tsTRUE;
        if (Set->Italic() != tsIgnore)
            italic = Set->Italic() == tsTRUE;
        if (Set->StrikeOut() != tsIgnore)
            strike = Set->StrikeOut() == tsTRUE;
    }
    return TFontStyles((bold ? fsBold : 0) | (italic ? fsItalic : 0) | (strike ? fsStrikeOut : 0));
}

}  // namespace

// The checks run in a fixed priority: hidden, insert point, hyperlink, automatic, protected, then
// bookmark, so a style with several of these flags gets only the first one's set. With none of
// them, a set comes back only while a field object is being painted; null leaves the attribute
// alone to decide.
TCharacterAttr* TRtRTFTextPaint::PickCharAttr(const TAttr& Attr) const
{
    const WrtStyle s = Attr.Style;
    if (s.Has(afsHidden))
        return HiddenTextAttr();
    if (s.Has(afsIsInsertpoint))
        return InsertPointAttr();
    if (s.Has(afsHyperLink))
        return HyperlinkTextAttr();
    if (s.Has(afsAutomatic))
        return AutomaticTextAttr();
    if (s.Has(afsProtected))
        return ProtectedTextAttr();
    if (s.Has(afsBookmark))
        return BookmarkTextAttr();
    return PaintingField ? FieldObjectTextAttr() : nullptr;
}

// Points become pixels as size times resolution over 72, where Size 0 means the default size and a
// non-positive resolution means the layout's vertical one. Example: 12pt at 96 gives 16; sub or
// superscript makes it 16*2/3 = 10; Resizing 150 then gives 15. The result is never below 1.
int32_t TRtRTFTextPaint::FontPixelHeight(const TAttr& Attr, bool ForSubSuper, int32_t Resolution) const
{
    const int32_t size = Attr.Size ? Attr.Size : RtDefaultFontSize;
    int32_t h = MulDiv(size, std::max(1, Resolution > 0 ? Resolution : Header()->LayoutYRes), 72);
    if (ForSubSuper && h > 1)
        h = h * 2 / 3;
    if (Resizing != 100 && Resizing > 0)
        h = MulDiv(h, Resizing, 100);
    return std::max(1, h);
}

// Order matters: HotStyleActive is set first because SelectAttrColours and SelectFontEffects read
// it; the effects then fill FontSub and FontSuper, which the height uses; highlight and
// double-byte colours override the text colour after that. The OnGetAttrColor hook runs last, and
// UnderlineColor is read back from the pen afterwards so the hook's changes count.
void TRtRTFTextPaint::SelectCharFont(const TAttr* Attr, TParagraph* Par, TLine* Line, int32_t Pos)
{
    TCanvas* c = PaintCanvas();
    if (!c)
        return;
    if (FixedResMode)
        SelectMapMode(false);
    const TAttr& a = Attr ? *Attr : CurrentAttr;
    // Numbers are painted with no character set, and a set not meant for printout is dropped when
    // not displaying.
    TCharacterAttr* set = PaintingNumber ? nullptr : PickCharAttr(a);
    if (set && !Displays() && !set->AlsoUseForPrintout)
        set = nullptr;
    HotStyleActive = Par && Par == HotParagraph && set && set->HotStyleIsActive && a.Style.Has(afsHotStyle);
    HotEffect = HotStyleActive ? set->HotEffect() : rteffNone;
    HotEffectColor = HotStyleActive ? set->HotEffectColor : 0;

    TColor text = SelectAttrColours(a, set);
    SelectFontFace(a);
    // SelectFontEffects may reset the size of this copy to the default for marker paragraphs,
    // leaving the caller's attribute untouched.
    TAttr sized = a;
    const TFontStyles styles = SelectFontEffects(a, Par, set, sized);
    TFont& f = c->Font();
    if (f.Style() != styles)
        f.SetStyle(styles);
    FontHeightPx = FontPixelHeight(sized, FontSub || FontSuper);
    // The height is kept negative, and the comparison skips resetting an unchanged font unless
    // ForceFontReset asks for it once.
    if (f.Height() != -FontHeightPx || ForceFontReset) {
        f.SetHeight(-FontHeightPx);
        ForceFontReset = false;
    }
    // The highlight colour overrides any set's text colour, and in code-showing modes the
    // double-byte colours override the highlight.
    if (HighlightedStyleNr >= 0 && a.StyleNr == HighlightedStyleNr)
        text = HighlightColor;
    if (ViewOptions.Has(rtShowEmbeddedCodes) || ViewOptions.Has(rtShowBookmarkCodes)) {
        if (a.Style.Has(afsDBCSOne))
            text = DBCSLeadColor;
        else if (a.Style.Has(afsDBCSTwo))
            text = DBCSTrailColor;
    }
    f.SetColor(text);
    TColor underline = text;
    if (set && HotStyleActive && set->UseHotUnderlineColor)
        underline = set->HotUnderlineColor();
    else if (set && set->UseUnderlineColor())
        underline = set->UnderlineColor();
    c->Pen().SetColor(underline);
    // The hook runs only for a real line, and a set can opt out; the background flag goes in as a
    // copy and the hook's answer is stored back.
    if (OnGetAttrColor && Par && Line && (set ? set->UseOnGetAttrColorEvent : true)) {
        bool background = AttrBackgroundUsed;
        OnGetAttrColor(this, a.Style, c, FontUnderline, FontDoubleUnderline, background, HotStyleActive, Par, Line,
                       Pos);
        AttrBackgroundUsed = background;
    }
    UnderlineColor = c->Pen().Color();
    if (OnFontChanged)
        OnFontChanged(this);
}

// With Colors16, both indices are packed in TextColor, the low nibble for text and the high one
// for background: 0x4A gives text 10 and background 4. Otherwise they come from TextColor and
// BGColor. Text index 0 means the default colour except in plain colour mode, and each entry used
// is marked Used.
TColor TRtRTFTextPaint::SelectAttrColours(const TAttr& Attr, TCharacterAttr* Set)
{
    TTextHeader* h = Header();
    const int32_t textIndex = h->Colors16 ? (Attr.TextColor & 15) : Attr.TextColor;
    const int32_t backIndex = h->Colors16 ? (Attr.TextColor >> 4) : Attr.BGColor;
    TColor text = textIndex == 0 && !PlainColorMode ? DefaultTextColor : GetColorEntry(textIndex);
    h->Colors[size_t(textIndex)].Used = 1;
    if (Set && HotStyleActive && Set->UseHotTextColor)
        text = Set->HotTextColor();
    else if (Set && Set->UseTextColor())
        text = Set->TextColor();
    // Only a set's hot or plain background counts as attribute background; a colour-table
    // background or the fill leaves AttrBackgroundUsed false.
    AttrBackgroundUsed = false;
    TBrush& brush = PaintCanvas()->Brush();
    if (Set && HotStyleActive && Set->UseHotBackgroundColor) {
        brush.SetStyle(bsSolid);
        brush.SetColor(Set->HotBackgroundColor());
        AttrBackgroundUsed = true;
    } else if (Set && Set->UseBackgroundColor()) {
        brush.SetStyle(bsSolid);
        brush.SetColor(Set->BackgroundColor());
        AttrBackgroundUsed = true;
    } else if (backIndex != 0) {
        brush.SetStyle(bsSolid);
        brush.SetColor(GetColorEntry(backIndex));
        h->Colors[size_t(backIndex)].Used = 1;
    } else if (Displays() && !(EngineOptions & eoNoBackground)) {
        brush.SetStyle(bsSolid);
        // White fills win, then FillColor unless it is clNone, then the paper colour.
        brush.SetColor((EngineOptions & eoWhiteFills) ? clWhite : FillColor != clNone ? FillColor : GetPaperColor());
    } else {
        brush.SetStyle(bsClear);
    }
    return text;
}

void TRtRTFTextPaint::SelectFontFace(const TAttr& Attr)
{
    TFont& f = PaintCanvas()->Font();
    // The font number is masked to 0..255 before indexing the header's table.
    const TRtFontEntry& entry = Header()->Fonts[size_t(Attr.Font & 255)];
    // An empty name keeps the canvas face, and the name comparison ignores case, so a face
    // differing only in case is not set again.
    if (!entry.Name.empty() && CompareText(entry.Name, f.Name()) != 0)
        f.SetName(entry.Name);
    // A negative charset means unknown and leaves the canvas charset as it is; the values 0 and 1
    // both become DEFAULT_CHARSET.
    if (entry.Charset >= 0) {
        const TFontCharset cs = entry.Charset < 2 ? DEFAULT_CHARSET : TFontCharset(entry.Charset);
        if (cs != f.Charset())
            f.SetCharset(cs);
    }
}

TFontStyles TRtRTFTextPaint::SelectFontEffects(const TAttr& Attr, const TParagraph* Par, TCharacterAttr* Set,
                                               TAttr& Sized)
{
    // Marker paragraphs draw plain text: no effects, the default size and no styles.
    if (Par && (Par->ExtFlags & (parxMarker1 | parxMarker2))) {
        FontUnderline = FontDoubleUnderline = FontSub = FontSuper = FontMisSpelled = false;
        Sized.Size = uint16_t(RtDefaultFontSize);
        return 0;
    }
    const bool hiding = Par && (Par->Flags & (parfSkip1 | parfSkip2));
    // Underline and misspelling marks are suppressed in skip-flagged paragraphs, and a footnote
    // counts as superscript.
    FontUnderline = Attr.Style.Has(afsUnderline) && !hiding;
    FontDoubleUnderline = false;
    FontSuper = Attr.Style.Has(afsSuper) || Attr.Style.Has(afsIsFootnote);
    FontSub = Attr.Style.Has(afsSub);
    FontMisSpelled = Attr.Style.Has(afsMisSpelled) && Displays() && !PlainColorMode && !hiding;
    if (Set) {
        // The hot underline replaces the plain one only while the hot style is active and it is
        // not tsIgnore; tsFALSE clears underlining, and double underline comes only with tsTRUE.
        const TThreeState u = HotStyleActive && Set->HotUnderline != tsIgnore ? Set->HotUnderline : Set->Underline();
        if (u == tsTRUE) {
            FontUnderline = true;
            FontDoubleUnderline = Set->DoubleUnderline();
        } else if (u == tsFALSE) {
            FontUnderline = false;
        }
        if (Set->SuperScript() != tsIgnore)
            FontSuper = Set->SuperScript() == tsTRUE;
        if (Set->SubScript() != tsIgnore)
            FontSub = Set->SubScript() == tsTRUE;
    }
    // When both remain set, superscript wins.
    if (FontSub && FontSuper)
        FontSub = false;
    return FontStylesOf(Attr.Style, Set);
}

void TRtRTFTextPaint::InvalidateWidthTables()
{
    // Tables are only flagged, not erased, so currentTable_ stays valid; each dirty table is
    // rebuilt on its next use.
    for (auto& [key, t] : widthTables_)
        t.Dirty = true;
}

void TRtRTFTextPaint::UpdateCharWidths(const TAttr* Attr)
{
    // With no attribute, the current table is rebuilt from its own key fields.
    if (!Attr) {
        if (currentTable_) {
            TAttr a;
            a.Font = currentTable_->Font;
            a.Size = currentTable_->Size;
            a.Style = WrtStyle::FromBits(currentTable_->Style);
            BuildWidthTable(*currentTable_, a);
        }
        return;
    }
    // The process-wide stamp orders tables by last use across all engines; eviction removes the
    // smallest.
    const uint32_t stamp = ++RtWidthStampCounter;
    const uint8_t font = uint8_t(Attr->Font & 255);
    // Sizes are clamped to fit the byte key, so every size above 255 shares one table.
    const uint8_t size = uint8_t(std::min<int32_t>(Attr->Size, 255));
    const uint32_t style = Attr->Style.Bits & RtWidthStyleMask;
    const int32_t res = Header()->LayoutYRes;
    const int32_t refRes = ReferenceResolutionY();
    // A font slot may be named anew (slots are reused after clearing): the name is part of the key.
    const AnsiString& name = Header()->Fonts[font].Name;
    const TRtWidthTable* t = currentTable_;
    // The fast path needs every key field to match and the table to be clean.
    if (t && t->Font == font && t->Size == size && t->Style == style && t->Resolution == res &&
        t->RefResolution == refRes && !t->Dirty && t->FontName == name) {
        currentTable_->Stamp = stamp;
        return;
    }
    const TWidthKey key{font, size, style, res, refRes, name};
    auto found = widthTables_.find(key);
    const bool fresh = found == widthTables_.end();
    if (fresh) {
        // The least recently used tables make room (the smallest stamp); one being built
        // stays, so the cache may hold more for as long as a measure hook runs.
        while (widthTables_.size() >= size_t(std::max(1, MaxWidthTables))) {
            auto oldest = widthTables_.end();
            for (auto it = widthTables_.begin(); it != widthTables_.end(); ++it)
                if (!it->second.Measuring && (oldest == widthTables_.end() || it->second.Stamp < oldest->second.Stamp))
                    oldest = it;
            if (oldest == widthTables_.end())
                break;
            // currentTable_ is cleared before its table is erased so it never points at a removed
            // entry.
            if (currentTable_ == &oldest->second)
                currentTable_ = nullptr;
            widthTables_.erase(oldest);
        }
        found = widthTables_.emplace(key, TRtWidthTable{}).first;
        TRtWidthTable& table = found->second;
        table.Font = font;
        table.Size = size;
        table.Style = style;
        table.Resolution = res;
        table.RefResolution = refRes;
        table.FontName = name;
    }
    TRtWidthTable& table = found->second;
    table.Stamp = stamp;
    currentTable_ = &table;
    // A look is measured once, and again after the device changed.
    if (fresh || table.Dirty) {
        // Measuring shields the table from eviction while BuildWidthTable runs SelectCharFont and
        // the OnMeasureChar hook, both of which may re-enter here.
        table.Measuring = true;
        BuildWidthTable(table, *Attr);
        table.Measuring = false;
        currentTable_ = &table;   // the hook may have looked up another
    }
}

// Returns the reference printer's vertical resolution only when one is in use, no font mapper is
// attached, it has a context and both resolutions are positive; 0 means measure at layout
// resolution. Because this value is part of the width key, a printer change selects a different
// table.
int32_t TRtRTFTextPaint::ReferenceResolutionY() const
{
    // An attached font mapper measures on the canvas.
    return UseReferencePrinter && !FontMapper && RtRefPrinter.HasContext && RtRefPrinter.XRes > 0 &&
                   RtRefPrinter.YRes > 0
               ? RtRefPrinter.YRes
               : 0;
}

void TRtRTFTextPaint::BuildWidthTable(TRtWidthTable& Table, const TAttr& Attr)
{
    ++WidthTablesBuilt;
    TTextHeader* h = Header();
    TRtFontEntry& entry = h->Fonts[size_t(Attr.Font & 255)];
    // A font without a known charset gets it from its kind; the table is built all the same.
    if (entry.Charset < 0 && !entry.Name.empty())
        entry.Charset = IsSymbolFontName(entry.Name) ? SYMBOL_CHARSET : ANSI_CHARSET;
    Table.Charset = entry.Charset < 0 ? ANSI_CHARSET : entry.Charset;
    SelectCharFont(&Attr, nullptr, nullptr, 0);

    const TCharacterAttr* set = PickCharAttr(Attr);
    const bool subSuper = Attr.Style.Has(afsSuper) || Attr.Style.Has(afsSub) || Attr.Style.Has(afsIsFootnote);
    const int32_t em = FontPixelHeight(Attr, subSuper);
    Table.FontHeight = em;
    const AnsiString name = entry.Name.empty() ? AnsiString(RtDefaultFontName) : entry.Name;
    const TFontStyles styles = FontStylesOf(Attr.Style, set);
    // Widths and metrics in whole units of the measuring device: the reference
    // printer, scaled to the layout resolution afterwards, or the layout itself.
    const int32_t refY = ReferenceResolutionY();
    const int32_t refX = refY > 0 ? RtRefPrinter.XRes : 0;
    // Example: 10pt with a reference printer of 600 gives MulDiv(10, 600, 72) = 83 device pixels
    // per em, and Scale is then 83 divided by the face's units per em.
    const int32_t deviceEm = refY > 0 ? FontPixelHeight(Attr, subSuper, refY) : em;
    const QRawFont face = RawFontFor(name, styles, 0);
    Table.Face = face;
    Table.Scale = face.isValid() ? double(deviceEm) / face.unitsPerEm() : 0;
    Table.RefX = refX;
    Table.LayoutX = h->LayoutXRes;
    // The width factor applies only when there is no reference printer and a font mapper is
    // attached.
    Table.WidthFactor = refY <= 0 && FontMapper && WidthFactor > 0 ? double(WidthFactor) : 1;
    Table.PairWidths.clear();
    Table.Widths.fill(0);
    if (face.isValid()) {
        QString chars;
        chars.reserve(256);
        for (int ch = 0; ch < 256; ++ch) {
            const char32_t u = RtCharToUnicode(uint8_t(ch), Table.Charset, name);
            // Characters the charset lacks measure like a blank.
            chars.append(QChar(char16_t(u && u < 0x10000 ? u : 0x20)));
        }
        const QList<quint32> glyphs = face.glyphIndexesForString(chars);
        const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < 256 && i < advances.size(); ++i) {
            const char32_t u = chars[i].unicode();
            // Characters the face lacks measure as the fallback face draws them.
            const double advance =
                face.supportsCharacter(uint(u)) ? advances[i].x() : CharAdvance(face, u, Table.Charset);
            Table.Widths[size_t(i)] = Table.LayoutWidth(advance);
        }
        const TTextMetric tm = TextMetricFor(face, deviceEm);
        // The external leading is added to both the height and the ascent, so it sits above the
        // text.
        Table.LineHeight = tm.tmHeight + tm.tmExternalLeading;
        Table.Ascent = tm.tmAscent + tm.tmExternalLeading;
    } else {
        Table.LineHeight = deviceEm;
        Table.Ascent = deviceEm * 4 / 5;
    }
    if (refY > 0) {
        // Device units become layout units. Example: a line height of 100 at 600 with a layout of
        // 96 gives 16.
        Table.LineHeight = MulDiv(Table.LineHeight, h->LayoutYRes, refY);
        Table.Ascent = MulDiv(Table.Ascent, h->LayoutYRes, refY);
    }
    if (ViewOptions.Has(rtUseAbsoluteFontHeight))
        Table.LineHeight = (Attr.Size ? Attr.Size : RtDefaultFontSize) * 24 * h->LayoutYRes / 1440;
    if (styles & fsItalic)
        Table.Widths[39] = Table.Widths[39] * 5 / 4;
    if (ScaleLineHeights && LineHeightFactor > 0 && Table.LineHeight > 0) {
        // The ascent keeps its share of the line.
        const int32_t height = Round32(Table.LineHeight * double(LineHeightFactor));
        Table.Ascent = MulDiv(Table.Ascent, height, Table.LineHeight);
        Table.LineHeight = height;
    }
    Table.Widths[160] = Table.Widths[32];
    // Code 128 takes the width of "C" only where no face draws its character:
    // a glyph that is drawn (the euro sign of Windows-1252) keeps its own
    // advance, or the text after it stands apart from it.
    if (!KeepEuroWidth && Table.Widths[128] <= 0)
        Table.Widths[128] = Table.Widths[67];
    // The hook runs last and may change the line height, ascent and widths in place, so its values
    // stand.
    if (OnMeasureChar)
        OnMeasureChar(this, Attr, Table.Charset, Table.LineHeight, Table.Ascent, Table.Widths);
    Table.Dirty = false;
}

// The advance in font units times Scale gives device pixels, and a reference printer's pixels are
// then scaled to the layout. Example: 2048 units times 83/2048 gives 83, then MulDiv(83, 96, 600)
// gives 13. With no reference printer, the width factor scales instead.
int32_t TRtWidthTable::LayoutWidth(double Advance) const
{
    // Whole pixels of the measuring device: the reference printer's, scaled to the layout afterwards.
    const int32_t w = Round32(Advance * Scale);
    if (RefX > 0)
        return MulDiv(w, LayoutX, RefX);
    return WidthFactor != 1 ? Round32(w * WidthFactor) : w;
}

int32_t TRtRTFTextPaint::PairWidth(uint8_t LeadCh, uint8_t TrailCh)
{
    // currentTable_ is dereferenced unchecked, so a table must have been made current first.
    TRtWidthTable& t = *currentTable_;
    // Each pair is cached per table under lead times 256 plus trail: lead 0x81 and trail 0x40 give
    // 0x8140.
    const uint16_t code = uint16_t(LeadCh << 8 | TrailCh);
    if (auto it = t.PairWidths.find(code); it != t.PairWidths.end())
        return it->second;
    // Measured as the canvas draws the pair: its character, or each byte's when the charset has no such pair.
    const char pair[2] = {char(LeadCh), char(TrailCh)};
    int32_t w = 0;
    // Zero entries from the charset are skipped and add no width.
    for (const char32_t u : CharsetCharsPerByte(t.Charset, std::string_view(pair, 2)))
        if (u)
            w += t.LayoutWidth(CharAdvance(t.Face, u, t.Charset));
    t.PairWidths.emplace(code, w);
    return w;
}

void TRtRTFTextPaint::GetFontMetrics(int32_t& Height, int32_t& Base)
{
    // With no current table, the metrics come from the base class.
    if (!currentTable_) {
        TRtRTFTextIo::GetFontMetrics(Height, Base);
        return;
    }
    Height = currentTable_->LineHeight;
    Base = currentTable_->Ascent;
}

void TRtRTFTextPaint::MeasureAttr(TAttr& Attr, int32_t Ch)
{
    UpdateCharWidths(&Attr);
    if (!currentTable_)
        return;
    // Base, height and width are kept at 1 or more and stored as 16-bit values. A negative Ch
    // updates only base and height.
    Attr.Base = uint16_t(std::max(1, currentTable_->Ascent));
    Attr.Height = uint16_t(std::max(1, currentTable_->LineHeight));
    if (Ch < 0)
        return;
    // Hidden text takes no width unless hidden text is shown; a tab (9) measures like byte 32, and
    // any other code by its low byte.
    if (Attr.Style.Has(afsHidden) && !(EngineOptions & eoHiddenShown) && !ViewOptions.Has(rtShowInvisibleText))
        Attr.Width = 0;
    else if (Ch == 9)
        Attr.Width = uint16_t(std::max(1, currentTable_->Widths[32]));
    else
        Attr.Width = uint16_t(std::max(1, currentTable_->Widths[uint8_t(Ch)]));
}

void TRtRTFTextPaint::SetCharAttr(TLine* Line, int32_t Pos, const TAttr& Attr)
{
    if (!Line)
        return;
    // A line with no attribute array only records the attribute as current.
    if (!Line->Attrs) {
        CurrentAttr = Attr;
        return;
    }
    if (Pos < 0 || Pos >= Line->Capacity)
        return;
    TAttr& a = Line->Attrs[Pos];
    const bool object = a.Style.Has(afsIsObject);
    const TAttr old = a;
    a = Attr;
    // An object keeps its own width, height, base, tag and object flag, and is never remeasured.
    if (object) {
        // An object's metrics are its own.
        a.Width = old.Width;
        a.Height = old.Height;
        a.Base = old.Base;
        a.Tag = old.Tag;
        a.Style.Include(afsIsObject);
        return;
    }
    // Only characters within the line's length are measured, and only while a reference canvas
    // exists and the engine is not suspended.
    if (Pos < Line->Length && referenceCanvas_ && !Suspended())
        MeasureAttr(a, Line->Chars[Pos]);
}
