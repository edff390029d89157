/*
 * Lays out the text. Paragraph indents, cell positions and border distances are turned from twips
 * (1440 per inch) into pixels at the header's resolution, tab widths and justification room are
 * worked out per line, and line heights are measured from fonts, line spacing, paragraph spaces
 * and border distance. ReformatText wraps LayOutText. LayOutText first sets up the header and
 * footer records in hf_ and their heights. A first pass through LayOutParagraphs then sets each
 * line's Top and page-start mark, carrying a TPageFlow through StartFlowParagraph, LayOutParLines,
 * FinishTableRow, BreakPageBefore and WidowBreakLine. A second pass numbers the pages, may add
 * page spacing and indexes the paragraphs, and AlignCellsVertically then moves cell text down.
 */
#include "RtRtfTxtIo.h"

#include "RtHeaderFooter.h"
#include "RtList.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// IsCell and IsKWN accept nil. IsSkipped, VAligned and AloneInRow read the paragraph's flags
// directly, so callers must pass a real paragraph.
bool IsCell(const TParagraph* P) { return P && (P->Flags & parfTableCell); }
bool IsSkipped(const TParagraph* P) { return P->Flags & (parfSkip1 | parfSkip2); }
bool IsKWN(const TParagraph* P) { return P && (P->Flags & parfKeepWithNext); }
bool VAligned(const TParagraph* P) { return P->Flags & (parfCellVCenter | parfCellVBottom); }
// A cell that is neither continued nor continuing: a row of its own.
bool AloneInRow(const TParagraph* P) { return !(P->Flags & (parfNotFirstCell | parfNotLastCell)); }
// Keeps values meant for the 16-bit line fields (Height, Base, SpaceAbove/Below, Justify fields,
// tab widths) inside 0..65535 before the unsigned casts. For example, -3 becomes 0 and 70000
// becomes 65535.
int32_t Clamp16(int32_t V) { return std::clamp(V, 0, 65535); }
// The spaces a paragraph's lines take: a table cell's come from the row's layout,
// the stored ones of a vertically aligned cell give way to its alignment.
int16_t SpaceBeforeOf(const TParagraph* P) { return IsCell(P) && VAligned(P) ? P->CellSpaceAbove : P->SpaceBefore; }
// A cell's CellFree is the row's free room below the cell's text, in twips, once FinishTableRow
// has converted it. Adding it as the last line's space below stretches every cell down to the
// row's bottom.
int16_t SpaceAfterOf(const TParagraph* P) { return IsCell(P) ? P->CellFree : P->SpaceAfter; }

} // namespace

// ---- geometry -----------------------------------------------------------------------------------

int32_t TRtRTFTextIo::GetIndentLeftPix(TParagraph* Par, TLine* Line)
{
    // No indent at all while indents are ignored, while the width is infinite, or without a
    // paragraph.
    if (IgnoreIndents || InfiniteWidth || !Par)
        return 0;
    int32_t tw = Par->IndentLeft;
    // The first-line indent is added only on the paragraph's first line, and only while Number is
    // 0. Example: IndentLeft 720 and IndentFirst -360 at XRes 96 give 24 px on the first line and
    // 48 px on later lines.
    if (Line == Par->Lines && Par->Number == 0)
        tw += Par->IndentFirst;
    return MulDiv(tw, Header()->XRes, 1440);
}

int32_t TRtRTFTextIo::GetIndentRightPix(TParagraph* Par)
{
    if (!Par)
        return 0;
    // A negative right indent is written back to the paragraph as 0, not just ignored for this
    // result.
    if (Par->IndentRight < 0)
        Par->IndentRight = 0;
    return MulDiv(Par->IndentRight, Header()->XRes, 1440);
}

int32_t TRtRTFTextIo::TextLeftPix()
{
    // Wrapped at the window, the window is the text's width: the page margins stay off screen.
    return TextLeftOffset + (WrapAtWindow ? 0 : Header()->PixLeftMargin);
}

void TRtRTFTextIo::GetCellPosition(TParagraph* Par, int32_t& X, int32_t& W)
{
    TTextHeader* h = Header();
    const int32_t pageLeft = TextLeftPix();
    // A plain paragraph, or a cell without a Cell record, spans the whole text width from the
    // text's left edge.
    if (!IsCell(Par) || !Par->Cell) {
        X = pageLeft;
        W = h->PixTextWidth;
        return;
    }
    // l and r are the table's left and right offsets in twips. Cell->Left and Cell->Width are
    // shares of 255 of the width that remains between them.
    int32_t l = 0, r = 0;
    TableList()->GetTableLeftRight(Par->Cell->TableId, l, r);
    // Widened to 64 bits because the product with a cell share of up to 255 can pass the 32-bit
    // range for wide pages.
    const int64_t avail = int64_t(h->PageWidth() - h->LeftMargin() - h->RightMargin()) - l - r;
    // Example: avail 9000, Left 64 and Width 128 give xTw = 2258 + l and rTw = 6776 + l.
    const int32_t xTw = int32_t(avail * Par->Cell->Left / 255) + l;
    const int32_t rTw = int32_t(avail * (Par->Cell->Left + Par->Cell->Width) / 255) + l;
    const int32_t indent = TablesWithoutMargin ? 0 : TableIndent;
    X = MulDiv(xTw, h->XRes, 1440) + pageLeft + indent;
    // The width is the difference of two converted edges, not a converted width. A cell whose Left
    // equals its neighbour's Left + Width therefore meets it on the same pixel.
    W = MulDiv(rTw, h->XRes, 1440) - MulDiv(xTw, h->XRes, 1440);
}

int32_t TRtRTFTextIo::GetParLeftPix(TParagraph* Par, bool NoNumbering)
{
    if (InfiniteWidth)
        return 0;
    TTextHeader* h = Header();
    int32_t x = TextLeftPix();
    if (IsCell(Par) && Par->Cell) {
        int32_t w = 0;
        GetCellPosition(Par, x, w);
    }
    // The border distance moves the text right only for a bordered paragraph or a table cell, and
    // only when neither NoBorderDistance nor NoNumbering is set.
    if (Par && Par->BrdSpace && ((Par->BrdLines & brdPresent) || IsCell(Par)) && !NoBorderDistance && !NoNumbering)
        x += MulDiv(Par->BrdSpace * 72, h->XRes, 1440);
    x = std::max(x, 0);
    // The shift comes after the clamp at 0, so with ShiftLeft the result is negative.
    if (ShiftLeft)
        x -= 5000;
    return x;
}

int32_t TRtRTFTextIo::GetParRightPix(TParagraph* Par, bool Raw)
{
    // The largest int32 value acts as a right edge no text reaches, so nothing wraps.
    if (InfiniteWidth)
        return 2147483647;
    TTextHeader* h = Header();
    int32_t x = TextLeftPix() + h->PixTextWidth;
    if (IsCell(Par) && Par->Cell) {
        int32_t left = 0, w = 0;
        GetCellPosition(Par, left, w);
        // The cell's right edge, less the cell padding (CellPadding twips) unless Raw asks for the
        // bare edge.
        x = left + w - (Raw ? 0 : MulDiv(CellPadding, h->XRes, 1440));
    }
    // The border distance keeps the text inside the border on this side too.
    if (Par && Par->BrdSpace && ((Par->BrdLines & brdPresent) || IsCell(Par)) && !NoBorderDistance && !Raw)
        x -= MulDiv(Par->BrdSpace * 72, h->XRes, 1440);
    return std::max(x, 0);
}

bool TRtRTFTextIo::GetObjectWrapSpace(TParagraph* Par, int32_t Y, int32_t& RightX, int32_t& LeftIndent,
                                      int32_t Height)
{
    // LeftIndent starts at 0, but RightX is only ever lowered, and only when the caller passes a
    // value above 0.
    LeftIndent = 0;
    // A text without object references anchors no floating object.
    if (ObjRefList()->Count() == 0)
        return false;
    bool any = false;
    TTextHeader* h = Header();
    int32_t budget = WrapSearchDistance;
    // Walks back from Par through the prior paragraphs while WrapSearchDistance pixels of line
    // height remain. A paragraph's whole height is subtracted before it is scanned, so the
    // paragraph that uses up the budget is still searched.
    for (TParagraph* p = Par; p && budget > 0; p = p->Prior) {
        for (TLine* l = p->Lines; l; l = l->Next)
            budget -= l->Height + l->SpaceAbove + l->SpaceBelow;
        // Only paragraphs flagged as holding floating objects, and having attributes, are searched
        // for object characters.
        if (!(p->Flags & parfHasFloating) || !p->Lines || !p->Lines->Attrs)
            continue;
        for (TLine* l = p->Lines; l; l = l->Next) {
            // Runs to i == Length, so the attribute entry at Length, the line's end mark, is
            // examined too.
            for (int32_t i = 0; l->Attrs && i <= l->Length; ++i) {
                TAttr& a = l->Attrs[i];
                if (!a.Style.Has(afsIsObject))
                    continue;
                TTextObj* ref = ObjRefList()->GetTextObj(int32_t(a.Tag));
                // A reference that no longer resolves has its object style cleared in the
                // attribute, so later scans pass over it.
                if (!ref) {
                    a.Style.Exclude(afsIsObject);
                    continue;
                }
                // Only kind 1 objects with an object present take part, and wrap mode 3 is
                // skipped. Any such object makes the result true, even when it does not overlap
                // the line.
                if (ref->Kind != 1 || ref->WrapMode == 3 || !ref->Object)
                    continue;
                any = true;
                // The object's Y is in twips, measured from the top of its paragraph's first line.
                const int32_t top = MulDiv(ref->Y, h->YRes, 1440) + p->Lines->Top;
                const int32_t height = MulDiv(ref->Height, h->YRes, 1440);
                // An object that does not overlap the band from Y to Y + Height leaves the values
                // alone.
                if (!(top <= Y + Height && Y <= top + height))
                    continue;
                const int32_t textW = h->PageWidth() - h->LeftMargin() - h->RightMargin();
                // Mode 1 always indents. Mode 0 indents when the gap left of the object is smaller
                // than the gap right of it. Example: text width 9000, X 1000, Width 2000 gives
                // gaps of 1000 and 6000, so the text moves to (3000 - IndentLeft + 50) twips.
                if (ref->WrapMode == 1 || (ref->WrapMode == 0 && ref->X < textW - (ref->X + ref->Width))) {
                    const int32_t indent = MulDiv(ref->X + ref->Width - Par->IndentLeft + 50, h->XRes, 1440);
                    if (indent > 0)
                        LeftIndent = std::max(LeftIndent, indent);
                } else if (RightX > 0) {
                    // Otherwise the text must end 50 twips before the object's left edge.
                    RightX = std::min(RightX, GetParLeftPix(Par, false) + MulDiv(ref->X - 50, h->XRes, 1440));
                }
            }
        }
    }
    return any;
}

int32_t TRtRTFTextIo::GetLineObjectIndent(TParagraph* Par, TLine* Line)
{
    // Cells, centred and right-aligned paragraphs get no object indent.
    if (!Par || !Line || IsCell(Par) || Par->Align == paralCenter || Par->Align == paralRight)
        return 0;
    int32_t right = 0, left = 0;
    GetObjectWrapSpace(Par, Line->Top, right, left, Line->Height);
    return left;
}

// ---- tabs and justification ---------------------------------------------------------------------

namespace {
// The width of the text after the tab at Pos, summed until a tab, a line end
// (unless Centre), the Decimal character or a closing one (when DecimalStop) or
// Limit is passed.
int32_t WidthAfterTab(TLine* Line, int32_t Pos, bool DecimalStop, char Decimal, bool Centre, int32_t Limit)
{
    // Starts at the character after the tab and may continue on the following lines of the
    // paragraph.
    int32_t sum = 0;
    TLine* l = Line;
    int32_t i = Pos + 1;
    while (l) {
        if (i >= l->Length) {
            l = l->Next;
            i = 0;
            continue;
        }
        const uint8_t ch = l->Chars[i];
        // A 0 character or another tab ends the sum. A line break (10) ends it too, except for
        // centred text.
        if (ch == 0 || ch == 9 || (!Centre && ch == 10))
            break;
        if (DecimalStop && (ch == uint8_t(Decimal) || ch == ')' || ch == ']' || ch == '}' || ch == '>'))
            break;
        sum += l->Attrs ? l->Attrs[i].Width : 0;
        // Centred text stops once it reaches the limit, other text once it passes it. The caller
        // compares the sum with the room to see whether the text fits.
        if (Centre ? sum >= Limit : sum > Limit)
            break;
        ++i;
    }
    return sum;
}
} // namespace

bool TRtRTFTextIo::FirstTabOfFirstLine(const TParagraph* Par, const TLine* Line, int32_t Pos)
{
    // A tab on any line but the paragraph's first is never the first tab.
    if (Line != Par->Lines)
        return false;
    const uint8_t* begin = Line->Chars;
    const uint8_t* end = begin + std::clamp<int32_t>(Pos, 0, Line->Length);
    // True when no tab occurs among the characters before Pos.
    return std::find(begin, end, uint8_t(9)) == end;
}

int32_t TRtRTFTextIo::HangingTabStop(TParagraph* Par, bool FirstTab, int32_t X)
{
    // The extra stop exists only for the first tab, with a hanging (negative) first indent, and
    // unless NoHangingTabs is set.
    if (!FirstTab || Par->IndentFirst >= 0 || NoHangingTabs)
        return -1;
    const int32_t hang = Par->IndentLeft ? MulDiv(Par->IndentLeft, Header()->XRes, 1440) : 0;
    // The stop is the left indent in pixels. At 96 dpi, IndentLeft 720 gives 48: X 20 yields 48, X
    // 50 yields -1, and X 48 still yields 48.
    return hang < X ? -1 : hang;
}

int32_t TRtRTFTextIo::GetTabWidth(TParagraph* Par, TLine* Line, int32_t Pos, int32_t X)
{
    return GetTabWidth(Par, Line, Pos, X, FirstTabOfFirstLine(Par, Line, Pos));
}

int32_t TRtRTFTextIo::GetTabWidth(TParagraph* Par, TLine* Line, int32_t Pos, int32_t X, bool FirstTab)
{
    // CurrentTabKind and AlignedTab are outputs the caller reads after the call, so every call
    // resets them first.
    CurrentTabKind = 0;
    AlignedTab = false;
    TTextHeader* h = Header();
    // A hanging indent is an extra stop for the first tab of the first line.
    const int32_t hang = HangingTabStop(Par, FirstTab, X);
    // The right limit in the same coordinates as X: relative to the paragraph's left edge, less
    // the right indent.
    const int32_t rightEdge = GetParRightPix(Par, false) - GetIndentRightPix(Par) - GetParLeftPix(Par, false);
    // The decimal character comes from the header, else from RtDecimalSeparator, else from the
    // locale.
    const char decimal = h->DecimalTabChar ? h->DecimalTabChar
                       : RtDecimalSeparator                  ? RtDecimalSeparator
                                                             : FormatSettings().DecimalSeparator;

    int32_t result = -1;
    // Walks the stops in TabOrder and stops at the first one that yields a result. A stop counts
    // only when it has a position past X and its bit in the paragraph's 64-bit Tabs mask is set.
    for (int k = 0; k < 64 && result < 0; ++k) {
        const int index = h->TabOrder[size_t(k)];
        const TRtTabEntry& e = h->Tabs[size_t(index)];
        if (e.PixPos == 0 || !(Par->Tabs & (uint64_t(1) << index)) || e.PixPos <= X)
            continue;
        const int32_t s = e.PixPos;
        // A hanging stop at or before this stop, and still past X, wins over it.
        if (hang >= 0 && hang <= s) {
            if (hang > X) {
                result = hang;
                break;
            }
        }
        // With rtDontIgnoreTabsInRightMargin the search ends and the hanging stop or the default
        // grid decides. Without it the tab ends where it starts and has no width.
        if (s > rightEdge) {
            // The stop is unusable: the default grid applies.
            if (ViewOptions.Has(rtDontIgnoreTabsInRightMargin))
                break;
            result = X;
            break;
        }
        int32_t r = s;
        switch (e.Kind) {
        // Kinds 1 and 3 end the text after the tab at the stop. Kind 3 also stops measuring at the
        // decimal character or a closing bracket. Example: s 300, X 100, 80 px of text gives 220,
        // and 250 px of text gives X.
        case 1:
        case 3: {
            AlignedTab = true;
            const int32_t room = s - X;
            const int32_t sum = WidthAfterTab(Line, Pos, e.Kind == 3, decimal, false, room);
            // Text wider than the room leaves the tab without width.
            r = sum > room ? X : s - sum;
            break;
        }
        case 2: {
            // Centred text is centred on the stop but never starts before X. Example: s 300, X
            // 100, 120 px of text gives 240.
            const int32_t sum = WidthAfterTab(Line, Pos, false, decimal, true, 2 * (s - X));
            r = std::max(s - sum / 2, X);
            break;
        }
        default:
            break;
        }
        // Kind 4 is reported as kind 0.
        CurrentTabKind = e.Kind == 4 ? 0 : e.Kind;
        // Right, centre and decimal text that does not fit starts where the tab starts.
        if (r > X)
            result = r;
        else if (e.Kind >= 1 && e.Kind <= 3)
            result = X;
    }
    if (result >= 0)
        return result;
    // Without a usable stop, a hanging stop past X comes next.
    if (hang >= 0 && hang > X) {
        CurrentTabKind = 0;
        return hang;
    }
    const int32_t d = h->PixDefaultTab;
    // The default grid takes the next multiple of the default tab strictly past X. With d 48, both
    // X 100 and X 96 give 144. With a default tab of 0 the tab gets no width.
    if (d != 0)
        return (X + d) / d * d;
    return X;
}

void TRtRTFTextIo::AlignLines(TParagraph* Par)
{
    if (!Par || !Par->Lines || !Par->Lines->Attrs)
        return;
    // The tab and width arithmetic below runs in coordinates relative to parLeft, which is what
    // GetTabWidth expects for X.
    const int32_t parLeft = GetParLeftPix(Par, false);
    const int32_t right = GetParRightPix(Par, false) - GetIndentRightPix(Par);
    // In centred and right-aligned paragraphs a tab keeps its stored width and is treated like any
    // other non-blank character.
    const bool tabsAlign = Par->Align != paralCenter && Par->Align != paralRight;
    const bool noWrap = Par->Flags & parfNoWrap;
    for (TLine* line = Par->Lines; line; line = line->Next) {
        if (!line->Attrs)
            continue;
        const int32_t l = parLeft + GetLineStartOffset(Par, line) + GetIndentLeftPix(Par, line)
            + GetLineObjectIndent(Par, line);
        const int32_t avail = right - l;
        int32_t x = 0, blanks = 0, blankW = 0, n = 0, w = 0, from = 0;
        bool beyond = false;
        for (int32_t i = 0; i < line->Length; ++i) {
            TAttr& a = line->Attrs[i];
            // With no-wrap, every character from the first one found past the available width gets
            // width 0. That includes all later characters of the line.
            if (noWrap && (beyond || x > avail)) {
                beyond = true;
                a.Width = 0;
                continue;
            }
            const uint8_t ch = line->Chars[i];
            if (ch == 9 && tabsAlign) {
                const int32_t start = l - parLeft + x;
                a.Width = uint16_t(Clamp16(GetTabWidth(Par, line, i, start) - start));
                // Justification counts restart after each tab. Only blanks after the line's last
                // tab or break are stretched, and JustifyFrom marks where they begin.
                blanks = blankW = n = w = 0;
                from = i + 1;
            } else if (ch == 10) {
                a.Width = 0;
                blanks = blankW = n = w = 0;
                from = 0;
            } else if (ch == 32) {
                ++blanks;
                blankW += a.Width;
            } else if (blanks > 0) {
                n = blanks;
                w = blankW;
            }
            x += a.Width;
        }
        // Only block-aligned lines are justified, and not a paragraph's last line unless
        // parfJustifyLastLine is set. At least two counted blanks are needed.
        if (Par->Align == paralBlock && (line->Next || (Par->Flags & parfJustifyLastLine)) && n >= 2) {
            // s is the width the counted blanks must fill: their own width w plus the line's free
            // room. Example: w 12, n 3, avail 500 and x 480 give s 32, JustifyExtra 10 and
            // JustifyRest 2.
            const int32_t s = std::max(w + avail - x, 0);
            line->JustifyFrom = uint16_t(from);
            line->JustifyExtra = uint16_t(Clamp16(s / n));
            line->JustifyRest = uint16_t(s % n);
        } else {
            line->JustifyFrom = 0;
            line->JustifyExtra = 0;
            line->JustifyRest = 0;
        }
    }
}

// ---- line metrics -------------------------------------------------------------------------------

int32_t TRtRTFTextIo::LineSpacingGrowth(TParagraph* Par, int32_t Height)
{
    // The extra height line spacing adds to a line of height Height, in pixels.
    if (Par->SpaceBetween == 0)
        return 0;
    // Multiple spacing counts in 240ths of single spacing, never less than single. SpaceBetween
    // 360 on a 20 px line adds 10.
    if (Par->Flags & parfMultSpaceBetween)
        return std::max(MulDiv(std::max<int32_t>(Par->SpaceBetween, 240), Height, 240) - Height, 0);
    const int32_t sb = MulDiv(std::abs(Par->SpaceBetween), Header()->YRes, 1440);
    // A positive fixed spacing is a minimum and only grows the line. A negative one is exact, so
    // the result can be negative and shrink the line.
    return Par->SpaceBetween > 0 ? std::max(sb - Height, 0) : sb - Height;
}

int32_t TRtRTFTextIo::LineSpacingAllowance(TParagraph* Par, const TLine* Line)
{
    if (Par->SpaceBetween == 0 || !Line->Attrs)
        return 0;
    int32_t maxH = 0;
    // Measures only the characters' own heights, without the spaces and border distance that
    // CalcLineHeight adds to Line->Height.
    for (int32_t i = 0; i < Line->Length; ++i)
        maxH = std::max<int32_t>(maxH, Line->Attrs[i].Height);
    return LineSpacingGrowth(Par, maxH);
}

const TAttr* TRtRTFTextIo::LineFontAttr(const TParagraph* Par, const TLine* Line) const
{
    if (!Line->Attrs)
        return &CurrentAttr;
    if (Line->Length == 0 && !Line->Next && Par->ParAttr.Font != 0)
        return &Par->ParAttr;
    return &Line->Attrs[0];
}

bool TRtRTFTextIo::LineTextMetrics(TParagraph* Par, TLine* Line, int32_t& Height, int32_t& Base)
{
    TTextHeader* hd = Header();
    bool selected = false;
    auto lineFontMetrics = [&] {
        SelectAttrFont(*LineFontAttr(Par, Line));
        GetFontMetrics(Height, Base);
    };
    // Paragraphs holding a paragraph object get the fixed height (240 twips, 16 px at 96 dpi),
    // with the base equal to the height.
    if (Par->Flags & (parfObjectPar | parfObjectPar2)) {
        Height = Base = MulDiv(FixedLineHeight, hd->YRes, 1440);
    } else if (hd->RichText == 0 || !Line->Attrs) {
        lineFontMetrics();
    } else if (Line->Length == 0) {
        // An empty line uses the paragraph's own attribute when it has a font and its colour is
        // not 255. This is the only case that reports a selected font.
        if (Par->ParAttr.Font != 0 && Par->ParAttr.TextColor != 255) {
            if (!NoAttrFontSelect) {
                SelectAttrFont(Par->ParAttr);
                selected = true;
            }
            GetFontMetrics(Height, Base);
        } else if (IsCell(Par)) {
            // An empty cell line without such an attribute takes DefaultCellLineHeight, or 16 px
            // while that is negative.
            Height = Base = DefaultCellLineHeight < 0 ? 16 : DefaultCellLineHeight;
        } else {
            lineFontMetrics();
        }
    } else {
        // The height is the tallest visible character. The base leaves room for the deepest
        // descent, so mixed sizes share one baseline. Characters of height 20 and base 16, and of
        // height 30 and base 24, give height 30 and base 24.
        int32_t descent = 0;
        for (int32_t i = 0; i < Line->Length; ++i) {
            const TAttr& a = Line->Attrs[i];
            // Blanks and hidden characters do not count. A line of only these falls back to the
            // metrics of its font attribute.
            if (Line->Chars[i] == 32 || a.Style.Has(afsHidden))
                continue;
            Height = std::max<int32_t>(Height, a.Height);
            descent = std::max<int32_t>(descent, a.Height - a.Base);
        }
        if (Height < 1)
            lineFontMetrics();
        else
            Base = Height - descent;
    }
    return selected;
}

void TRtRTFTextIo::ApplyLineSpacing(TParagraph* Par, int32_t& Height, int32_t& Base)
{
    TTextHeader* hd = Header();
    if (Par->Flags & parfMultSpaceBetween) {
        // Writes the single-spacing minimum of 240 back into the paragraph.
        if (Par->SpaceBetween < 240)
            Par->SpaceBetween = 240;
        const int32_t nh = MulDiv(Par->SpaceBetween, Height, 240);
        // Multiple spacing only grows the line. With rtCenterLinesVertically the base moves down
        // by half the growth, so the text sits in the middle.
        if (nh > Height) {
            if (ViewOptions.Has(rtCenterLinesVertically))
                Base += (nh - Height) / 2;
            Height = nh;
        }
    } else if (Par->SpaceBetween != 0) {
        const int32_t sb = MulDiv(std::abs(Par->SpaceBetween), hd->YRes, 1440);
        // A negative fixed spacing always sets the height, even a smaller one. A positive one
        // applies only when it exceeds the measured height.
        if (Par->SpaceBetween < 0 || sb > Height) {
            if (ViewOptions.Has(rtCenterLinesVertically))
                Base += (sb - Height) / 2;
            Height = sb;
            Height = std::max(Height, 0);
            // After a shrinking exact height, the base is kept within 0..Height.
            Base = std::clamp(Base, 0, std::max(Height, 0));
        }
    }
}

void TRtRTFTextIo::AddBorderDistance(TParagraph* Par, TLine* Line, int32_t& Height, int32_t& Base)
{
    TTextHeader* hd = Header();
    // A paragraph outside a table that is a single empty line gets no border distance.
    const bool singleEmpty = !IsCell(Par) && !Line->Prior && !Line->Next && Line->Length == 0;
    if ((Par->BrdLines & brdPresent) && Par->BrdSpace > 0 && !NoBorderDistance && !singleEmpty) {
        const int32_t d = MulDiv(Par->BrdSpace * 72, hd->YRes, 1440);
        // Borders are compared without brdNoBetween, which only decides whether neighbours are
        // joined.
        const uint16_t bits = uint16_t(Par->BrdLines & ~brdNoBetween);
        if (!Line->Prior && (Par->BrdLines & (brdTop | brdBox))) {
            const TParagraph* prev = Par->Prior;
            // The top distance is left out when the previous paragraph has the same border bits
            // and does not separate itself with brdNoBetween. A run of such paragraphs gets the
            // distance only at its first line.
            const bool joined = prev && !IsCell(Par) && !(prev->BrdLines & brdNoBetween)
                && uint16_t(prev->BrdLines & ~brdNoBetween) == bits;
            if (!joined) {
                Height += d;
                Base += d;
            }
        }
        if (!Line->Next && (Par->BrdLines & (brdBottom | brdBox))) {
            const TParagraph* next = Par->Next;
            // Likewise, the bottom distance is left out when the next paragraph has the same
            // border bits and this paragraph does not carry brdNoBetween.
            const bool joined = next && !IsCell(Par) && !(Par->BrdLines & brdNoBetween)
                && uint16_t(next->BrdLines & ~brdNoBetween) == bits;
            if (!joined)
                Height += d;
        }
    }
}

bool TRtRTFTextIo::CalcLineHeight(TParagraph* Par, TLine* Line)
{
    const uint16_t oldHeight = Line->Height;
    // Skipped paragraphs take no height, and the call reports a change.
    if (IsSkipped(Par)) {
        Line->Height = 0;
        return true;
    }
    TTextHeader* hd = Header();
    int32_t h = 0, b = 0;
    const bool selected = LineTextMetrics(Par, Line, h, b);
    ApplyLineSpacing(Par, h, b);
    if (!Line->Prior) {
        // The space before goes into both height and base, so the text sits below the space. The
        // space after, added next, only adds height.
        const int32_t before = MulDiv(SpaceBeforeOf(Par), hd->YRes, 1440);
        h = std::max(h + before, 0);
        b = std::max(b + before, 0);
    }
    if (!Line->Next) {
        // A cell that forms a row on its own and has no free room yet takes its space-before value
        // as its space below.
        const int16_t after = IsCell(Par) && AloneInRow(Par) && Par->CellFree == 0 ? SpaceBeforeOf(Par) : SpaceAfterOf(Par);
        h = std::max(h + MulDiv(after, hd->YRes, 1440), 0);
    }
    // Border distance: a run of equally bordered paragraphs is framed as one block.
    AddBorderDistance(Par, Line, h, b);
    Line->Height = uint16_t(Clamp16(h));
    Line->Base = uint16_t(Clamp16(b));
    // True when the stored height changed or a font was selected for measuring. Callers use it to
    // tell whether to lay out again.
    return Line->Height != oldHeight || selected;
}

// ---- page layout ---------------------------------------------------------------------------------

int32_t TRtRTFTextIo::AvailableHeight(int32_t PageIndex)
{
    TTextHeader* h = Header();
    int32_t pageH = h->PageHeight(), margT = h->TopMargin(), margB = h->BottomMargin();
    // The owner may change the page height and margins per page.
    if (OnMeasurePage)
        OnMeasurePage(this, PageIndex, pageH, margT, margB);
    // In landscape the page height is converted with XRes instead of YRes.
    const int32_t r = h->Landscape() ? h->XRes : h->YRes;
    // Page 0 uses the first-page record. Without last-page texts, even indices (the third, fifth
    // page) use hf_[1] and odd ones hf_[2]. With them, every later page uses hf_[2], since this
    // pass does not know which page is last.
    const THFRecord& rec = PageIndex == 0 ? hf_[0] : (!LastPageHeader && PageIndex % 2 == 0 ? hf_[1] : hf_[2]);
    return MulDiv(pageH - margT - margB, r, 1440) - rec.HeaderHeight - rec.FooterHeight;
}

// What the first layout pass carries from paragraph to paragraph.
struct TRtRTFTextIo::TPageFlow {
    // Y is the running top in pixels, and PageTop is the Y where the current page begins. Avail is
    // that page's room, and Page is its 0-based index.
    bool Body = false;
    bool Breaks = false;    // page breaks are placed
    int32_t Y = 0, PageTop = 0, Page = 0;
    int32_t Avail = 0;
    // The first paragraph of the open keep-with-next chain, or nil.
    TParagraph* Chain = nullptr;    // the open keep-with-next chain
    // RowFirst is the open row's first cell, and RowHeight the tallest cell of the row so far.
    TParagraph* RowFirst = nullptr;
    int32_t RowHeight = 0;
    // With KeepTableRowsTogether, KeptTable is the first cell of the current table. Released is
    // set once that table has moved or cannot move.
    TParagraph* KeptTable = nullptr;
    bool Released = false;
};

int32_t TRtRTFTextIo::ReformatText(TParagraph* StartPar)
{
    // The owner hears of the outermost pass, its end also when an exception passes.
    const bool outermost = !InReformat;
    if (outermost && OnReformat)
        OnReformat(this, true);
    InReformat = true;
    int32_t y = 0;
    try {
        y = LayOutText(StartPar);
    } catch (...) {
        InReformat = !outermost;
        if (outermost && OnReformat)
            OnReformat(this, false);
        throw;
    }
    InReformat = !outermost;
    if (outermost && OnReformat)
        OnReformat(this, false);
    return y;
}

int32_t TRtRTFTextIo::LayOutText(TParagraph* StartPar)
{
    // No layout while layout is locked or a load is running: nothing changes and the result is 0.
    if (LayoutLocked || Loading)
        return 0;

    TTextHeader* hd = Header();
    // A nil StartPar lays out the body. Any other chain, such as a header text, is laid out on its
    // own.
    const bool body = StartPar == nullptr;
    // Header and footer records of the first, odd (or last) and even (or middle) pages;
    // a separate chain is laid out without them and leaves the body's records alone.
    struct TKeepRecords {
        TRtRTFTextIo* T;
        std::array<THFRecord, 3> Records;
        bool LastPage;
        bool Active;
        ~TKeepRecords()
        {
            if (Active) {
                T->hf_ = Records;
                T->LastPageHeader = LastPage;
            }
        }
    } keep{this, hf_, LastPageHeader, !body};
    // Records start empty, so a separate chain is laid out without header or footer heights.
    hf_ = {};
    LastPageHeader = false;
    if (body)
        EditedSpecialTextWasEmpty = EditedSpecialText && EditedSpecialText->IsEmpty();
    if (body && PrintHeaderFooter != rtrNever && !NoPages)
        FindHeadersAndFooters();
    // Half the page gap in pixels, needed only when page starts or page ends get spacing.
    const int32_t halfGap = (LayoutFlags & (rtlmPageView | rtlmPageEnds)) ? MulDiv(hd->PageGap / 2, hd->YRes, 1440) : 0;
    TParagraph* first = body ? FirstPar : StartPar;
    // The text's first paragraph never forces a new page.
    if (body && first)
        first->Flags &= ~parfNewPage;

    const int32_t y = LayOutParagraphs(first, body);
    // Page numbers, page spacing and cell alignment belong to the body only, and not at all when
    // SkipNumbering is set.
    if (!body || SkipNumbering)
        return y;
    if (LayoutFlags == 0)
        NumberPages();
    else
        NumberAndSpacePages(halfGap);
    AlignCellsVertically();
    return y;
}

// The header and footer records of the body's pages, with the heights of their texts.
void TRtRTFTextIo::FindHeadersAndFooters()
{
    TTextHeader* hd = Header();
    // Every record starts with the texts for all pages and is then overridden by more specific
    // ones.
    auto find = [&](TRtPagePropertyRange R, TRtPagePropertyKind K) { return FindHeaderFooter(R, K); };
    for (THFRecord& r : hf_) {
        r.Header = find(rtraOnAllPages, rtIsHeader);
        r.Footer = find(rtraOnAllPages, rtIsFooter);
    }
    if (PrintHeaderFooter == rtrNotOnFirstPage) {
        hf_[0].Header = hf_[0].Footer = nullptr;
    } else {
        if (auto* t = find(rtraOnFirstPage, rtIsHeader))
            hf_[0].Header = t;
        if (auto* t = find(rtraOnFirstPage, rtIsFooter))
            hf_[0].Footer = t;
    }
    if (PrintHeaderFooter == rtrOnlyOnFirstPage) {
        hf_[1].Header = hf_[1].Footer = hf_[2].Header = hf_[2].Footer = nullptr;
    } else if (find(rtraOnLastPage, rtIsHeader) || find(rtraOnLastPage, rtIsFooter)) {
        LastPageHeader = true;
        auto take = [](TRtSpecialTextProperty*& Slot, TRtSpecialTextProperty* T) {
            if (T)
                Slot = T;
        };
        take(hf_[1].Header, find(rtraOnLastPage, rtIsHeader));
        take(hf_[1].Footer, find(rtraOnLastPage, rtIsFooter));
        take(hf_[2].Header, find(rtraNotOnFirstAndLastPages, rtIsHeader));
        take(hf_[2].Footer, find(rtraNotOnFirstAndLastPages, rtIsFooter));
    } else {
        if (auto* t = find(rtraOnOddPages, rtIsHeader))
            hf_[1].Header = t;
        if (auto* t = find(rtraOnOddPages, rtIsFooter))
            hf_[1].Footer = t;
        if (auto* t = find(rtraOnEvenPages, rtIsHeader))
            hf_[2].Header = t;
        if (auto* t = find(rtraOnEvenPages, rtIsFooter))
            hf_[2].Footer = t;
    }
    // Each text is laid out once even when several records share it, and the first height found is
    // reused.
    std::map<TRtSpecialTextProperty*, int32_t> heights;
    auto textHeight = [&](TRtSpecialTextProperty* T) {
        auto it = heights.find(T);
        if (it != heights.end())
            return it->second;
        const int32_t v = T->Paragraphs() ? ReformatText(T->Paragraphs()) : 0;
        heights.emplace(T, v);
        return v;
    };
    for (THFRecord& r : hf_) {
        if (r.Header && !r.Header->IsEmpty()) {
            // The header takes its distance from the page edge plus its text's height. When
            // headers print in the page margins, only the part reaching below the top margin takes
            // room.
            r.HeaderHeight = MulDiv(hd->MarginHeader(), hd->YRes, 1440) + textHeight(r.Header);
            if (hd->PrintHeaderFooterInPageMargins)
                r.HeaderHeight = std::max(r.HeaderHeight - hd->PixTopMargin, 0);
        }
        if (r.Footer && !r.Footer->IsEmpty()) {
            r.FooterHeight = MulDiv(hd->MarginFooter(), hd->YRes, 1440) + textHeight(r.Footer);
            if (hd->PrintHeaderFooterInPageMargins)
                r.FooterHeight = std::max(r.FooterHeight - hd->PixBottomMargin, 0);
        }
    }
}

// First pass: the lines' positions and the page breaks; returns the chain's height.
int32_t TRtRTFTextIo::LayOutParagraphs(TParagraph* First, bool Body)
{
    TPageFlow f;
    f.Body = Body;
    // Page breaks are placed only in the body and unless NoPageBreaks is set.
    f.Breaks = !NoPageBreaks && Body;
    f.Avail = AvailableHeight(0);
    for (TParagraph* p = First; p; p = p->Next) {
        StartFlowParagraph(f, p);
        const bool isCell = IsCell(p);
        const int32_t h = LayOutParLines(f, p, isCell);
        if (!isCell) {
            f.Y += h;
        } else if (!(p->Flags & parfNotLastCell)) {
            FinishTableRow(f, p, h);
        } else {
            f.RowHeight = std::max(f.RowHeight, h);
            p->CellFree = int16_t(std::min(h, 32767));
        }
        for (TRtParObject* o = p->Objects; o; o = o->Next) {
            // An object spans from its paragraph's first line to the current Y. For earlier cells
            // of a row, FinishTableRow sets this again once the row's height is known.
            o->Top = p->Lines ? p->Lines->Top : f.Y;
            o->Bottom = f.Y;
        }
    }
    return f.Y;
}

// Opens a forced page, follows keep-with-next chains and table rows, and mends cell flags
// that have no row around them.
void TRtRTFTextIo::StartFlowParagraph(TPageFlow& F, TParagraph* p)
{
    const bool cell = IsCell(p);
    // A forced page opens only in the body, not on the text's first paragraph, and not with
    // NoPages. It also ends any open keep-with-next chain.
    if ((p->Flags & parfNewPage) && p->Prior && F.Body && !NoPages) {
        ++F.Page;
        F.PageTop = F.Y;
        F.Avail = AvailableHeight(F.Page);
        F.Chain = nullptr;
    }
    if (!cell) {
        // A keep-with-next paragraph opens a chain unless it continues one. A paragraph that does
        // not keep with the next ends the chain, unless it follows one that does, so the chain's
        // last member is the first that does not keep.
        if (IsKWN(p) && (!p->Prior || !IsKWN(p->Prior) || !F.Chain))
            F.Chain = p;
        else if (!IsKWN(p) && !(p->Prior && IsKWN(p->Prior)))
            F.Chain = nullptr;
    } else {
        // A cell marked as continued but with no continuing cell after it loses its row and cell
        // flags and is laid out as a plain paragraph.
        if ((p->Flags & parfNotLastCell) && (!p->Next || !(p->Next->Flags & parfNotFirstCell))) {
            p->Flags &= ~(parfNotLastCell | parfTableCell);
        }
        if ((p->Flags & parfNotFirstCell) && (!p->Prior || !(p->Prior->Flags & parfNotLastCell)))
            p->Flags &= ~parfNotFirstCell;
        // The first cell of a row with more than one cell resets the row's height and may open a
        // keep-with-next chain.
        if (!(p->Flags & parfNotFirstCell) && (p->Flags & parfNotLastCell)) {
            F.RowHeight = 0;
            F.RowFirst = p;
            if (IsKWN(p) && !F.Chain)
                F.Chain = p;
        }
        // Cleared here because non-last cells hold their height in CellFree during this pass.
        p->CellFree = 0;
    }
    if (!IsCell(p) && (p->Flags & (parfNotFirstCell | parfNotLastCell)))
        p->Flags &= ~(parfNotFirstCell | parfNotLastCell);
    if (KeepTableRowsTogether) {
        if (!IsCell(p)) {
            F.KeptTable = nullptr;
            F.Released = false;
        } else if (!F.KeptTable && !F.Released) {
            F.KeptTable = p;
            // A table at the very start of the text cannot move to an earlier point, so it is
            // released at once.
            if (!p->Prior)
                F.Released = true;
        }
    }
}

// Places the paragraph's lines from F.Y and breaks the page before a line that does not fit;
// returns the paragraph's height.
int32_t TRtRTFTextIo::LayOutParLines(TPageFlow& F, TParagraph* p, bool IsCellPar)
{
    int32_t h = 0;
    for (TLine* line = p->Lines; line; line = line->Next) {
        line->Top = F.Y + h;
        line->SpaceAbove = line->SpaceBelow = 0;
        // Page-start marks are rebuilt on every pass. Frozen page breaks keep the marks already
        // set.
        if (!FrozenPageBreaks)
            line->Flags &= uint16_t(~linfPageStart);
        if (IsSkipped(p)) {
            line->Height = 0;
            continue;
        }
        if (!IsCellPar) {
            // A line overflows when its bottom passes the page's room. It is still let through
            // when only the room its line spacing adds reaches past the page.
            if (F.Breaks && line->Top + line->Height - F.PageTop > F.Avail) {
                const int32_t extra = LineSpacingAllowance(p, line);
                if (line->Top + line->Height - F.PageTop - extra > F.Avail) {
                    const bool chainOpen = F.Chain && F.Chain != p;
                    TLine* at = line;
                    if (!chainOpen) {
                        // Without a chain from before, a keep-together or keep-with-next paragraph
                        // moves whole, unless its first line already starts a page or sits at the
                        // page top.
                        const bool keep = p->Flags & (parfKeepTogether | parfKeepWithNext);
                        if (keep && !(p->Lines->Flags & linfPageStart) && p->Lines->Top > F.PageTop)
                            at = p->Lines;
                    } else {
                        at = WidowBreakLine(F, line, nullptr);
                    }
                    // A break at or above the page top would leave an empty page, so the
                    // overflowing line itself breaks instead.
                    if (at->Top <= F.PageTop)
                        at = line;
                    BreakPageBefore(F, at);
                }
            }
        } else {
            // The last line holds the space below the text, and the first the space above it
            // where the cell's text is aligned vertically: both are measured without them.
            const bool aligned = VAligned(p) && line == p->Lines && line->Next;
            if (VAligned(p))
                p->CellSpaceAbove = 0;
            // With KeepCellLineHeights, a line that already has a height is not measured again.
            if ((!line->Next || aligned) && !(KeepCellLineHeights && line->Height != 0))
                CalcLineHeight(p, line);
            // A cell that is a row on its own moves whole to the next page, unless it already
            // starts at the page top.
            if (F.Breaks && AloneInRow(p) && line->Top + line->Height - F.PageTop > F.Avail && p->Lines->Top > F.PageTop)
                BreakPageBefore(F, p->Lines);
        }
        h += line->Height;
    }
    return h;
}

// Ends a table row at its last cell p: the row's height, a page break before the row when it
// does not fit, and the cells' free space below their text.
void TRtRTFTextIo::FinishTableRow(TPageFlow& F, TParagraph* p, int32_t h)
{
    TTextHeader* hd = Header();
    F.RowHeight = std::max(F.RowHeight, h);
    // The last cell's space before adds to the row's height, unless the cell is vertically
    // aligned, skipped, or the only cell.
    if (!VAligned(p) && !IsSkipped(p) && p->SpaceBefore > 0 && p != F.RowFirst)
        F.RowHeight += MulDiv(p->SpaceBefore, hd->YRes, 1440);
    p->CellFree = int16_t(std::min(h, 32767));
    TParagraph* r = F.RowFirst ? F.RowFirst : p;
    // A row that does not fit and does not start at the page top moves to the next page, unless
    // one of the cases below moves more.
    if (F.Breaks && r->Lines && r->Lines->Top + F.RowHeight - F.PageTop > F.Avail && r->Lines->Top > F.PageTop) {
        // With KeepTableRowsTogether, the first such row moves the whole table once. Later rows of
        // that table then break on their own.
        if (F.KeptTable && !F.Released && F.KeptTable->Lines->Top > F.PageTop) {
            BreakPageBefore(F, F.KeptTable->Lines);
            F.Released = true;
        } else if (!F.Chain || F.Chain == r) {
            BreakPageBefore(F, r->Lines);
        } else {
            TLine* at = WidowBreakLine(F, nullptr, r);
            BreakPageBefore(F, at && at->Top > F.PageTop ? at : r->Lines);
        }
    }
    F.Y += F.RowHeight;
    // A resolution of 0 is replaced by 96 before it is divided by below.
    if (hd->YRes == 0)
        hd->YRes = 96;
    for (TParagraph* c = r; c; c = c->Next) {
        const int32_t content = c->CellFree;
        // The cell's free room is the row height less its own content, converted to twips. At YRes
        // 96, RowHeight 60 and content 40 give 300.
        c->CellFree = int16_t(std::clamp(MulDiv(std::max(F.RowHeight - content, 0), 1440, hd->YRes), 0, 32767));
        // The last line is measured again so it takes the new free room as its space below.
        if (TLine* last = GetLastLine(c))
            CalcLineHeight(c, last);
        for (TRtParObject* o = c->Objects; o && c != p; o = o->Next) {
            o->Top = c->Lines ? c->Lines->Top : F.Y;
            o->Bottom = F.Y;
        }
        if (c == p)
            break;
    }
    F.RowHeight = 0;
    F.RowFirst = nullptr;
}

void TRtRTFTextIo::BreakPageBefore(TPageFlow& F, TLine* L)
{
    F.PageTop = L->Top;
    // With frozen page breaks the mark is not set, but the page is still counted and its room
    // taken.
    if (!FrozenPageBreaks)
        L->Flags |= linfPageStart;
    ++F.Page;
    F.Avail = AvailableHeight(F.Page);
    F.Chain = nullptr;
}

// The line a keep-with-next chain breaks before when Overflow (or the row OverflowRow) does not fit.
TLine* TRtRTFTextIo::WidowBreakLine(const TPageFlow& F, TLine* Overflow, TParagraph* OverflowRow)
{
    // WidowLines keeps at least that many lines (rows count as one) on each side of the break.
    // Otherwise the whole chain moves.
    if (WidowLines > 0 && F.Chain) {
        std::vector<TLine*> units;
        int32_t before = -1;
        for (TParagraph* p = F.Chain; p; p = p->Next) {
            if (IsCell(p)) {
                if (!(p->Flags & parfNotFirstCell)) {
                    // A row counts as one unit, recorded by its first cell's first line.
                    units.push_back(p->Lines);
                }
                if (OverflowRow && p == OverflowRow)
                    before = int32_t(units.size());
            } else {
                for (TLine* l = p->Lines; l; l = l->Next) {
                    units.push_back(l);
                    if (l == Overflow)
                        before = int32_t(units.size());
                }
            }
            // The chain ends after the first paragraph that neither keeps with the next nor
            // follows one that does; a row is walked to its last cell.
            if (!IsKWN(p) && !(p->Prior && IsKWN(p->Prior)) && !(IsCell(p) && (p->Flags & parfNotLastCell)))
                break;
        }
        const int32_t n = int32_t(units.size());
        const int32_t w = WidowLines;
        // With WidowLines 2 and 6 units: overflow at unit 4 breaks there, leaving 3 units behind.
        // Overflow at unit 6 breaks at unit 5, so 2 units move.
        if (before > w && n >= 2 * w) {
            if (n - before < w)
                return units[size_t(n - w)];
            return Overflow;
        }
    }
    // Otherwise the chain moves as a whole. Without a chain, the break falls at the overflowing
    // line.
    return F.Chain ? F.Chain->Lines : Overflow;
}

// Second pass without page spacing: page numbers and paragraph indices.
void TRtRTFTextIo::NumberPages()
{
    int32_t index = 0, linesBefore = 0;
    int32_t c = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        // A forced new page and a line's page-start mark each open a page. With NoPages the
        // forced-page flag is removed from the paragraph.
        if (p->Flags & parfNewPage) {
            if (NoPages)
                p->Flags &= ~parfNewPage;
            else
                ++c;
        }
        int32_t lines = 0;
        for (TLine* l = p->Lines; l; l = l->Next, ++lines) {
            if (l->Flags & linfPageStart)
                ++c;
            l->PageNr = uint16_t(std::min(c, 65535));
        }
        p->Index = index++;
        // LinesBefore is the count of lines in all earlier paragraphs.
        p->LinesBefore = linesBefore;
        linesBefore += lines;
    }
    PageCount = c + 1;
}

// Second pass with page spacing: page numbers, the space above and below each page's
// lines, and paragraph indices.
void TRtRTFTextIo::NumberAndSpacePages(int32_t halfGap)
{
    TTextHeader* hd = Header();
    int32_t index = 0, linesBefore = 0;
    const int32_t fullGap = MulDiv(hd->PageGap, hd->YRes, 1440);
    // shift is the spacing added so far and is added to each later line's Top. used is the line
    // height placed on the current page.
    int32_t c = 0, shift = 0, used = 0;
    int32_t avail = AvailableHeight(0);
    TLine* lastLine = nullptr;
    TParagraph* lastPar = nullptr;
    auto pageEnd = [&](bool LastPage) {
        if (!lastLine)
            return;
        int32_t space = 0;
        // A page end gets the page's unused room, half the gap, the bottom margin and the footer,
        // so the next page begins one full page further down.
        if (LayoutFlags & rtlmPageEnds) {
            const THFRecord& rec = c == 0 ? hf_[0]
                : LastPageHeader            ? (LastPage ? hf_[1] : hf_[2])
                                            : (c % 2 == 0 ? hf_[1] : hf_[2]);
            space = std::max(avail - used, 0) + halfGap + MulDiv(hd->BottomMargin(), hd->YRes, 1440)
                + rec.FooterHeight;
        } else if (LayoutFlags & rtlmGapOnly) {
            space = fullGap;
        }
        lastLine->SpaceBelow = uint16_t(Clamp16(space));
        // In a row, the same space is given to the last line of each following cell, so the row's
        // cells end together.
        if (IsCell(lastPar))
            for (TParagraph* q = lastPar; q && (q->Flags & parfNotLastCell) && q->Next; q = q->Next)
                if (TLine* l = GetLastLine(q->Next))
                    l->SpaceBelow = uint16_t(Clamp16(space));
        shift += space;
    };
    auto startPage = [&](TLine* L) {
        pageEnd(false);
        ++c;
        avail = AvailableHeight(c);
        used = 0;
        if (LayoutFlags & rtlmPageView) {
            // An even page index, or any page when last-page texts exist, takes the header height
            // of hf_[1]. Other pages take hf_[2].
            const int32_t hh = (c % 2 == 0 || LastPageHeader) ? hf_[1].HeaderHeight : hf_[2].HeaderHeight;
            L->SpaceAbove = uint16_t(Clamp16(halfGap + hd->PixTopMargin + hh));
            shift += L->SpaceAbove;
        }
    };
    if ((LayoutFlags & rtlmPageView) && FirstPar && FirstPar->Lines && !NoPages) {
        FirstPar->Lines->SpaceAbove = uint16_t(Clamp16(halfGap + hd->PixTopMargin + hf_[0].HeaderHeight));
        shift += FirstPar->Lines->SpaceAbove;
    }
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        bool started = false;
        if ((p->Flags & parfNewPage) && p->Prior) {
            if (NoPages) {
                p->Flags &= ~parfNewPage;
            } else if (p->Lines) {
                startPage(p->Lines);
                started = true;
            }
        }
        int32_t lines = 0;
        for (TLine* l = p->Lines; l; l = l->Next, ++lines) {
            // A paragraph that already opened a page by its forced flag does not open another one
            // for its first line's mark. rtlmNoLineBreaks ignores marks entirely.
            if ((l->Flags & linfPageStart) && !(LayoutFlags & rtlmNoLineBreaks) && !(started && l == p->Lines))
                startPage(l);
            l->PageNr = uint16_t(std::min(c, 65535));
            l->Top += shift;
            // Cells after a row's first cell add no height, so each row counts once toward the
            // page's use.
            if (!(IsCell(p) && (p->Flags & parfNotFirstCell)))
                used += l->Height;
            lastLine = l;
            lastPar = p;
        }
        p->Index = index++;
        p->LinesBefore = linesBefore;
        linesBefore += lines;
    }
    pageEnd(true);
    PageCount = c + 1;
}

// Moves the text of centred and bottom-aligned cells down into their free space.
void TRtRTFTextIo::AlignCellsVertically()
{
    TTextHeader* hd = Header();
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (!IsCell(p) || p->CellFree == 0)
            continue;
        // A skipped cell's lines take no height, and the walk over the remaining paragraphs ends
        // there.
        if (IsSkipped(p)) {
            for (TLine* l = p->Lines; l; l = l->Next)
                l->Height = 0;
            break;
        }
        const int32_t free = MulDiv(p->CellFree, hd->YRes, 1440);
        // Centred text moves down by half the free room, bottom-aligned text by all of it.
        const int32_t offset = (p->Flags & parfCellVCenter) ? free / 2 : (p->Flags & parfCellVBottom) ? free : 0;
        if (offset == 0 || !p->Lines)
            continue;
        int32_t total = 0;
        for (TLine* l = p->Lines; l; l = l->Next)
            total += l->Height;
        TLine* firstLine = p->Lines;
        // The first line is measured again before it takes the offset. Its base always moves down.
        // Its height grows only when more lines follow; a single line keeps its height.
        CalcLineHeight(p, firstLine);
        if (firstLine->Next)
            firstLine->Height = uint16_t(Clamp16(firstLine->Height + offset));
        firstLine->Base = uint16_t(Clamp16(firstLine->Base + offset));
        int32_t sum = firstLine->Height;
        for (TLine* l = firstLine->Next; l; l = l->Next) {
            l->Top = l->Prior->Top + l->Prior->Height;
            // Later lines are stacked on the first. The last line takes whatever is left of the
            // original total, so the cell's height stays the same.
            if (!l->Next)
                l->Height = uint16_t(Clamp16(total - sum));
            sum += l->Height;
        }
        // The room above and below is shared out again: evenly for centred text, and all into
        // CellFree with none above otherwise.
        const int32_t s = p->CellFree + p->CellSpaceAbove;
        if (p->Flags & parfCellVCenter) {
            p->CellFree = int16_t(s / 2);
            p->CellSpaceAbove = int16_t(s - p->CellFree);
        } else {
            p->CellFree = int16_t(std::min(s, 32767));
            p->CellSpaceAbove = 0;
        }
    }
}

// ---- page lookups -------------------------------------------------------------------------------

int32_t TRtRTFTextIo::GetTextHeight()
{
    // Walking on from the remembered paragraph is valid only while the text still starts at the
    // same first paragraph.
    TParagraph* p = lastParHint_ && lastParChain_ == FirstPar ? lastParHint_ : FirstPar;
    while (p && p->Next)
        p = p->Next;
    lastParHint_ = p;
    lastParChain_ = FirstPar;
    TLine* l = p ? GetLastLine(p) : nullptr;
    // An empty text yields just TextTopOffset.
    return (l ? l->Top + l->Height : 0) + TextTopOffset;
}

int32_t TRtRTFTextIo::FindPageStart(int32_t PageNr, TParagraph*& Par, int32_t& Pos, TLine*& Line)
{
    Par = FirstPar;
    Line = Par ? Par->Lines : nullptr;
    Pos = 0;
    int32_t page = 0, lines = 0, abs = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        for (TLine* l = p->Lines; l; l = l->Next) {
            // PageNr counts pages after the first from 1: page 1 is the second page. A page starts
            // with a forced page or a page-start mark.
            const bool starts = (l == p->Lines && (p->Flags & parfNewPage) && p->Prior) || (l->Flags & linfPageStart);
            if (starts && ++page == PageNr) {
                Par = p;
                Line = l;
                // Pos counts characters from the text's start, with 1 for each paragraph end. The
                // return value is the number of lines before the page.
                Pos = abs;
                return lines;
            }
            // PageNr 0 or less yields the text start and 0 lines. A page number past the end
            // leaves the text start and returns the total line count.
            if (PageNr <= 0)
                return 0;
            abs += l->Length;
            ++lines;
        }
        abs += 1;
    }
    return lines;
}

int32_t TRtRTFTextIo::GetCursorPageNr()
{
    int32_t page = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next) {
            // Counts page starts up to the cursor line, giving its 0-based page. If the cursor
            // line is not found, the last page is returned.
            if ((l == p->Lines && (p->Flags & parfNewPage) && p->Prior) || (l->Flags & linfPageStart))
                ++page;
            if (l == CursorLine)
                return page;
        }
    return page;
}

TColor TRtRTFTextIo::GetShadedColor(int32_t ColorIndex, int32_t Percent)
{
    const TRtColorEntry& e = Header()->Colors[size_t(std::clamp(ColorIndex, 0, 255))];
    // Blends the colour toward white: 100 percent keeps it, 0 gives white. A channel of 0 at 40
    // percent becomes 153.
    auto shade = [&](int32_t c) { return 255 - MulDiv(255 - c, Percent, 100); };
    // Red goes in the low byte and blue in the high byte.
    return TColor(shade(e.Red) | (shade(e.Green) << 8) | (shade(e.Blue) << 16));
}

void TRtRTFTextIo::CountUsedAttributes(int32_t& Font, int32_t& Size, int32_t& Color)
{
    std::map<int32_t, int64_t> fonts, sizes, colors;
    auto count = [&](TParagraph* First) {
        for (TParagraph* p = First; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                for (int32_t i = 0; l->Attrs && i < l->Length; ++i) {
                    // Every character of the body and of every header and footer text counts once.
                    ++fonts[l->Attrs[i].Font];
                    ++sizes[l->Attrs[i].Size];
                    ++colors[l->Attrs[i].TextColor];
                }
    };
    count(FirstPar);
    for (int32_t i = 0; i < HeaderFooterCount(); ++i)
        if (TRtSpecialTextProperty* t = GetHeaderFooter(i))
            count(t->Paragraphs());
    auto most = [](const std::map<int32_t, int64_t>& m, int32_t Default) {
        int32_t best = Default;
        int64_t n = 0;
        for (const auto& [key, count] : m)
            if (count > n) {
                best = key;
                n = count;
            }
        return best;
    };
    Font = most(fonts, CurrentAttr.Font);
    Size = most(sizes, CurrentAttr.Size);
    Color = most(colors, 0);
}
