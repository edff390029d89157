// Position geometry: the line under a point, the x of a character and the
// character under an x, the free space and text width of a line, the height
// back to a page start, and the table operations on columns and rows.
#include "RtRtfTxtPaint.h"

#include "RtList.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Walks the characters of a line with their painted advances: justification
// spreads the widened blanks, lines without attributes use the width table.
class TLineWalker {
public:
    // Justification is on when the line carries any extra blank width, whole or remainder. Tab
    // stops widen tabs only in left-aligned or block paragraphs; elsewhere a tab measures as a
    // blank.
    TLineWalker(TRtRTFTextPaint& Engine, TParagraph* Par, TLine* Line, const TRtWidthTable* Table)
        : engine_(Engine), par_(Par), line_(Line), table_(Table),
          justified_(Line->JustifyExtra > 0 || Line->JustifyRest > 0),
          tabsAdvance_(Par->Align == paralLeft || Par->Align == paralBlock)
    {
    }
    // The advance of character I at x (relative to the paragraph's left x when a tab is asked).
    int32_t Advance(int32_t I, int32_t X, int32_t FromLeft)
    {
        // The walker counts justified blanks in blankIndex_, so Advance must be called for I = 0,
        // 1, 2 … in order from the line's start, and each pass needs a fresh walker. With
        // attributes, a zero width (a hidden character) stays zero even for a blank.
        const uint8_t c = line_->Chars[I];
        if (line_->Attrs) {
            const int32_t w = line_->Attrs[I].Width;
            if (w == 0)
                return 0;
            // Only blanks at or after JustifyFrom are spread, and the first JustifyRest of them
            // get one unit more. With JustifyExtra 5 and JustifyRest 2, the blanks advance 6, 6,
            // 5, 5 and so on.
            if (c == 32 && justified_ && I >= line_->JustifyFrom) {
                const int32_t extra = blankIndex_ < line_->JustifyRest ? 1 : 0;
                ++blankIndex_;
                return line_->JustifyExtra + extra;
            }
            return w;
        }
        // X is relative to the line's first character, so FromLeft + X is the paragraph-relative x
        // handed to GetTabWidth. The advance is GetTabWidth's value minus that x, never below
        // zero.
        if (c == 9 && tabsAdvance_) {
            const int32_t from = FromLeft + X;
            return std::max(0, engine_.GetTabWidth(par_, line_, I, from) - from);
        }
        // A tab outside left or block alignment reads the blank's width, and without a width table
        // every character advances nothing.
        return table_ ? table_->Widths[c == 9 ? 32 : c] : 0;
    }

private:
    TRtRTFTextPaint& engine_;
    TParagraph* par_;
    TLine* line_;
    const TRtWidthTable* table_;
    bool justified_;
    bool tabsAdvance_;
    int32_t blankIndex_ = 0;
};

// Steps Par back together with the line. At a paragraph's first line it moves Par to the previous
// paragraph and returns that paragraph's last line; at the text's start it returns null and leaves
// Par null.
TLine* PrevLine(TParagraph*& Par, TLine* Line)
{
    if (Line->Prior)
        return Line->Prior;
    Par = Par ? Par->Prior : nullptr;
    return Par ? TRtRTFText::GetLastLine(Par) : nullptr;
}

}  // namespace

// Returns true with the first line when Y lies above the text. Returns false with the last
// paragraph's last line when Y lies below every paragraph.
bool TRtRTFTextPaint::FindLineAtPosition(TParagraph*& Par, TLine*& Line, int32_t X, int32_t Y)
{
    Par = FirstPar;
    Line = Par ? Par->Lines : nullptr;
    if (!Line)
        return false;
    if (Line->Top > Y)
        return true;
    TParagraph* found = nullptr;
    TParagraph* last = Par;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        last = p;
        // Only a row's first cell is tested, with the height of its own lines and their spacing,
        // so a point in any cell of the row first lands on that row's first cell.
        if (!p->Lines || (p->Flags & parfNotFirstCell))
            continue;
        const int32_t top = p->Lines->Top - p->Lines->SpaceAbove;
        int32_t height = 0;
        for (TLine* l = p->Lines; l; l = l->Next)
            height += l->Height + l->SpaceAbove + l->SpaceBelow;
        if (Y >= top && Y < top + height) {
            found = p;
            break;
        }
    }
    if (!found) {
        Par = last;
        Line = GetLastLine(last);
        return false;
    }
    Par = found;
    // From the row's first cell, the cells are tried left to right for the one whose span, shifted
    // by its object indent, holds X. Past the row's last cell, the last cell is kept.
    if (X > 0 && (Par->Flags & parfNotLastCell)) {
        TParagraph* c = Par;
        for (;;) {
            int32_t l = 0, w = 0;
            GetCellPosition(c, l, w);
            l += GetLineObjectIndent(c, c->Lines);
            if (l <= X && X < l + w)
                break;
            if (!(c->Flags & parfNotLastCell) || !c->Next)
                break;
            c = c->Next;
        }
        Par = c;
    }
    // Continuation cells are hit-tested on their text height without SpaceAbove and SpaceBelow,
    // while other paragraphs include both. A Y that hits no line leaves the paragraph's last line.
    const bool continued = (Par->Flags & parfNotFirstCell) != 0;
    Line = GetLastLine(Par);
    for (TLine* l = Par->Lines; l; l = l->Next) {
        const int32_t top = continued ? l->Top : l->Top - l->SpaceAbove;
        const int32_t bottom = continued ? l->Top + l->Height : l->Top + l->Height + l->SpaceBelow;
        if (Y >= top && Y < bottom) {
            Line = l;
            break;
        }
    }
    return true;
}

// The x of the line's first character is the number, indents, paragraph left and object indent,
// plus a border of one screen pixel (two in a table cell) converted to document units.
int32_t TRtRTFTextPaint::LineStartX(TParagraph* Par, TLine* Line)
{
    int32_t x = GetNumberWidth(Par, Line) + GetIndentLeftPix(Par, Line) + GetParLeftPix(Par, false) +
                GetLineObjectIndent(Par, Line);
    if (Par->BrdLines & brdPresent)
        x += ScreenToDoc((Par->Flags & parfTableCell) ? 2 : 1);
    switch (Par->Align) {
    case paralRight: {
        const int32_t free = GetLineFreeSpace(Par, Line);
        if (free > 0)
            x += free;
        break;
    }
    // Centering adds half the free space, rounded down: a free space of 1 shifts nothing, and 7
    // shifts 3.
    case paralCenter: {
        const int32_t free = GetLineFreeSpace(Par, Line);
        if (free > 1)
            x += free / 2;
        break;
    }
    default:
        // Left and block lines start at least OnePixel in.
        x = std::max(x, OnePixel);
        break;
    }
    return x;
}

int32_t TRtRTFTextPaint::GetCharX(TParagraph* Par, TLine* Line, int32_t Pos)
{
    // Paragraphs not yet measured or formatted give 0.
    if (!Par || !Line || (Par->ExtFlags & (parxNotMeasured | parxNotFormatted)))
        return 0;
    const int32_t start = LineStartX(Par, Line);
    if (Pos < 1)
        return start;
    // Positions beyond the line clamp to its length, giving the x just after the last character.
    Pos = std::min<int32_t>(Pos, Line->Length);
    // Lines without attributes are measured with currentTable_, which UpdateCharWidths fills for
    // CurrentAttr.
    if (!Line->Attrs)
        UpdateCharWidths(&CurrentAttr);
    TLineWalker walk(*this, Par, Line, currentTable_);
    // fromLeft turns the walker's line-relative x into a paragraph-relative one for the tab stops.
    const int32_t fromLeft = start - GetParLeftPix(Par, false);
    int32_t x = 0;
    for (int32_t i = 0; i < Pos; ++i)
        x += walk.Advance(i, x, fromLeft);
    return start + x;
}

// A character is taken once its midpoint lies past X. With the line starting at 100 and a first
// character 10 wide, X 104 gives index 0, while X 105 moves on to index 1.
int32_t TRtRTFTextPaint::GetCharIndexAtX(TParagraph* Par, TLine* Line, int32_t X)
{
    if (!Par || !Line)
        return 0;
    const int32_t start = LineStartX(Par, Line);
    if (!Line->Attrs)
        UpdateCharWidths(&CurrentAttr);
    TLineWalker walk(*this, Par, Line, currentTable_);
    const int32_t fromLeft = start - GetParLeftPix(Par, false);
    const bool pairsSplit = DBCSMode.Has(rtdb_PairsMaySplit);
    int32_t x = start;
    int32_t i = 0;
    for (; i < Line->Length; ++i) {
        const int32_t w = walk.Advance(i, x - start, fromLeft);
        // Unless double-byte pairs may split, the lead byte never stops the walk, and the trail
        // bytes skipped below push the index past the pair, so the result never falls inside a
        // pair.
        const bool lead = Line->Attrs && Line->Attrs[i].Style.Has(afsDBCSOne) && !pairsSplit;
        if (x + w / 2 > X && !lead)
            break;
        x += w;
    }
    while (i < Line->Length && Line->Attrs && Line->Attrs[i].Style.Has(afsDBCSTwo))
        ++i;
    // A hyphenated line, or the text's last line, returns Length for an x past its end. An empty
    // wrapped line gives 0.
    if (i >= Line->Length) {
        // Before the last character of a wrapped line, a double-byte pair's lead byte included.
        if (Line->Next && !(Line->Flags & linfHyphenated)) {
            int32_t last = Line->Length - 1;
            if (last > 0 && Line->Attrs && Line->Attrs[last].Style.Has(afsDBCSTwo))
                --last;
            return std::max(0, last);
        }
        return Line->Length;
    }
    return std::max(0, i);
}

int32_t TRtRTFTextPaint::GetLineFreeSpace(TParagraph* Par, TLine* Line)
{
    // Free space is the paragraph's inner width less the text, both indents and the number. Only
    // one border deduction applies, tried in this order: the paragraph border, then the cell
    // border, then a fixed amount for a right-aligned cell without either.
    int32_t free = GetParRightPix(Par, false) - GetParLeftPix(Par, false) - GetLineTextWidth(Par, Line) -
                   GetIndentRightPix(Par) - GetIndentLeftPix(Par, Line) - GetNumberWidth(Par, Line);
    const bool cell = (Par->Flags & parfTableCell) != 0;
    const int32_t cellBorder = cell && Par->Cell ? Par->Cell->BrdWidth : 0;
    if (Par->BrdLines & brdPresent)
        free -= TwipsToLayoutX(Par->BrdWidth * 72);
    else if (cellBorder > 0)
        free -= TwipsToLayoutX(cellBorder * 72);
    else if (cell && Par->Align == paralRight)
        free -= TwipsToLayoutX(72);
    return free;
}

// Blanks and tabs are held back and counted only when a visible character follows, so trailing
// blanks add no width. With a and b of widths 5 and 6 and blanks of 3, "a b" measures 14 and "ab
// " measures 11. A line feed drops the held blanks.
int32_t TRtRTFTextPaint::GetLineTextWidth(TParagraph* Par, TLine* Line)
{
    if (!Line)
        return 0;
    int32_t width = 0, held = 0;
    bool visible = false;
    if (Line->Attrs) {
        const bool hiddenSkipped = !(EngineOptions & eoHiddenShown);
        for (int32_t i = 0; i < Line->Length; ++i) {
            const uint8_t c = Line->Chars[i];
            const TAttr& a = Line->Attrs[i];
            if (c == 32 || c == 9) {
                held += a.Width;
            } else if (c == 10) {
                held = 0;
            } else if (a.Width < 2 && a.Style.Has(afsHidden) && hiddenSkipped) {
                // Hidden characters narrower than 2 are skipped while hidden text is not shown,
                // without releasing the held blanks.
                continue;
            } else {
                width += held + a.Width;
                held = 0;
                visible = true;
            }
        }
        // Trailing blanks do count on a blank-only line. They also count on the cursor's line of a
        // left or block table cell when the cursor is at the line's end.
        const bool cursorCell = Par && Par == CursorPar && Line == CursorLine && (Par->Flags & parfTableCell) &&
                                (Par->Align == paralLeft || Par->Align == paralBlock) && CursorPos >= Line->Length;
        if (!visible || cursorCell)
            width += held;
        return width;
    }
    // Without attributes, the width table for CurrentAttr is used and tabs measure as blanks.
    // Trailing blanks are never counted here, not even on a blank-only line.
    UpdateCharWidths(&CurrentAttr);
    for (int32_t i = 0; i < Line->Length; ++i) {
        const uint8_t c = Line->Chars[i];
        if (c == 32 || c == 9)
            held += CharWidth(32);
        else if (c == 10)
            held = 0;
        else {
            width += held + CharWidth(c);
            held = 0;
        }
    }
    return width;
}

// Sums the heights of the lines before Line, back to and including the nearest line flagged as a
// page start, across paragraphs. Line's own height is left out, so a Line that starts a page gives
// 0. With no page start, the walk stops at the text's first line, and WithOffset adds the
// PageStart of the line reached.
int32_t TRtRTFTextPaint::GetHeightToPageStart(TParagraph* Par, TLine* Line, bool WithOffset)
{
    if (!Line)
        return 0;
    int32_t sum = 0;
    TLine* reached = Line;
    TParagraph* p = Par;
    while (!(reached->Flags & linfPageStart)) {
        TLine* prev = PrevLine(p, reached);
        if (!prev)
            break;
        sum += prev->Height;
        reached = prev;
    }
    return WithOffset ? sum + reached->PageStart : sum;
}

// ---- table columns and rows ----------------------------------------------------------------------

namespace {

// Steps back over continuation cells to the first cell of the row; a null stays null.
TParagraph* RowFirstCell(TParagraph* Cell)
{
    while (Cell && (Cell->Flags & parfNotFirstCell) && Cell->Prior)
        Cell = Cell->Prior;
    return Cell;
}

// A table paragraph counts as a cell only with its cell record present, which guards every Cell
// access below.
bool IsCell(const TParagraph* P) { return P && (P->Flags & parfTableCell) && P->Cell; }

}  // namespace

// A column is the set of cells with the same Left and Width as Par's, in consecutive rows up and
// down until the first row without such a cell.
void TRtRTFTextPaint::SelectTableColumn(TParagraph* Par)
{
    if (MarkedCells > 0)
        ClearCellMarks();
    if (IsCell(Par)) {
        SelReversed = false;
        const uint8_t left = Par->Cell->Left, width = Par->Cell->Width;
        auto sameColumn = [&](TParagraph* Row) -> TParagraph* {
            for (TParagraph* c = Row; IsCell(c); c = c->Next) {
                if (c->Cell->Left == left && c->Cell->Width == width)
                    return c;
                if (!(c->Flags & parfNotLastCell))
                    break;
            }
            return nullptr;
        };
        auto mark = [&](TParagraph* C) {
            if (!(C->Flags & parfMarked)) {
                C->Flags |= parfMarked;
                ++MarkedCells;
            }
        };
        // The selection starts at Par's start and ends at Par's last line end. Rows above move the
        // start to the topmost cell's start; rows below move the end to the start of the
        // bottommost cell's first line.
        SelStartPar = SelEndPar = Par;
        SelStartLine = Par->Lines;
        SelStartPos = 0;
        SelEndLine = GetLastLine(Par);
        SelEndPos = SelEndLine ? SelEndLine->Length : 0;
        for (TParagraph* row = GetPrevRow(Par); row; row = GetPrevRow(row)) {
            TParagraph* c = sameColumn(row);
            if (!c)
                break;
            mark(c);
            SelStartPar = c;
            SelStartLine = c->Lines;
            SelStartPos = 0;
        }
        for (TParagraph* row = GetNextRow(Par); row; row = GetNextRow(row)) {
            TParagraph* c = sameColumn(row);
            if (!c)
                break;
            mark(c);
            SelEndPar = c;
            SelEndLine = c->Lines;
            SelEndPos = 0;
        }
        mark(Par);
    }
    // Refresh and the notifications run even when Par is not a cell, after any old cell marks were
    // cleared.
    Refresh();
    NotifyChange(rtchCursor);
    CheckSelectionChanged();
}

// Marks every cell of Count rows from Par's row on, selecting from the first row's first cell to
// the end of the last marked cell. It stops early where the paragraph after a row is not a cell,
// and a Count of 0 or less marks nothing.
void TRtRTFTextPaint::SelectTableRows(TParagraph* Par, int32_t Count)
{
    if (MarkedCells > 0)
        ClearCellMarks();
    TParagraph* row = IsCell(Par) ? RowFirstCell(Par) : nullptr;
    for (int32_t r = 0; r < Count && IsCell(row); ++r) {
        TParagraph* c = row;
        if (r == 0) {
            SelReversed = false;
            SelStartPar = c;
            SelStartLine = c->Lines;
            SelStartPos = 0;
        }
        for (;;) {
            if (!(c->Flags & parfMarked)) {
                c->Flags |= parfMarked;
                ++MarkedCells;
            }
            SelEndPar = c;
            SelEndLine = GetLastLine(c);
            SelEndPos = SelEndLine ? SelEndLine->Length : 0;
            if (!(c->Flags & parfNotLastCell) || !IsCell(c->Next))
                break;
            c = c->Next;
        }
        row = c->Next;
    }
    Refresh();
    NotifyChange(rtchCursor);
    CheckSelectionChanged();
}

// Moves the border between Par's cell and the next cell of its row. It fails for a row's last
// cell, for a step that rounds to zero, and for a step that would leave either cell with a width
// of 0 or less.
bool TRtRTFTextPaint::BalanceCellBorder(TParagraph* Par, int32_t Delta)
{
    if (!IsCell(Par) || !(Par->Flags & parfNotLastCell) || !IsCell(Par->Next))
        return false;
    TRtCell* cell = Par->Cell;
    TRtCell* next = Par->Next->Cell;
    int32_t tableLeft = 0, tableRight = 0;
    TableList()->GetTableLeftRight(cell->TableId, tableLeft, tableRight);
    const TTextHeader* h = Header();
    const int32_t tableWidth =
        TwipsToLayoutX(h->PageWidth() - h->LeftMargin() - h->RightMargin() - tableLeft - tableRight);
    // Cell widths are byte-sized shares, so one unit is the usable table width over 255, at least
    // 1.
    const int32_t unit = std::max(1, tableWidth / 255);
    // Positive steps widen the cell, negative ones narrow it; neither cell may vanish.
    const int32_t steps = Delta < 0 ? -Round32(double(-Delta) / unit) : Delta / unit;
    if (steps == 0 || (steps < 0 ? cell->Width : next->Width) <= std::abs(steps))
        return false;
    // Both cells are saved for undo before either changes. Width moves from one cell to the other
    // and the next cell's Left follows, so the row's total width stays the same.
    SaveUndo(Par, ukTableCell, ulTable);
    SaveUndo(Par->Next, ukTableCell, ulTable);
    cell->Width = uint8_t(cell->Width + steps);
    next->Width = uint8_t(next->Width - steps);
    next->Left = uint8_t(next->Left + steps);
    Par->Flags |= parfReformat;
    Par->Next->Flags |= parfReformat;
    if ((Par->Flags & parfNotFirstCell) && Par->Prior)
        Par->Prior->Flags |= parfReformat;
    return true;
}

// NewX is the wanted right edge of Par's cell, so delta is its distance from the current edge.
// Scrolling is held off during the move and restored afterwards. Returns the change of Par's own
// width in width units, or 0 when Par's border did not move.
int32_t TRtRTFTextPaint::MoveCellBorder(TParagraph* Par, int32_t NewX, bool AllRows)
{
    if (!IsCell(Par))
        return 0;
    const bool oldV = NoVertScroll, oldH = NoHorzScroll;
    NoVertScroll = NoHorzScroll = true;
    int32_t x = 0, w = 0;
    GetCellPosition(Par, x, w);
    const int32_t delta = NewX - (x + w);
    const int32_t before = Par->Cell->Width;
    bool moved = false;
    // The moves in every row are one undo step.
    BeginUndoGroup();
    // Only Par moves for a single-row request or for a row's last cell, which has no right
    // neighbour to balance against.
    if (!AllRows || !(Par->Flags & parfNotLastCell)) {
        moved = BalanceCellBorder(Par, delta);
    } else {
        const uint8_t left = Par->Cell->Left, width = Par->Cell->Width;
        const int32_t table = Par->Cell->TableId;
        int32_t tableLeft = 0, tableRight = 0;
        TableList()->GetTableLeftRight(table, tableLeft, tableRight);
        // A matching cell of another table is accepted only when that table has the same left and
        // right offsets.
        auto column = [&](TParagraph* Row) -> TParagraph* {
            for (TParagraph* c = Row; IsCell(c); c = c->Next) {
                if (c->Cell->Left == left && c->Cell->Width == width) {
                    if (c->Cell->TableId == table)
                        return c;
                    int32_t l = 0, r = 0;
                    TableList()->GetTableLeftRight(c->Cell->TableId, l, r);
                    return l == tableLeft && r == tableRight ? c : nullptr;
                }
                if (!(c->Flags & parfNotLastCell))
                    break;
            }
            return nullptr;
        };
        // The other rows go first and their results are not kept. moved reflects only Par's own
        // border, and it alone decides on FormatAll and on the return value.
        for (TParagraph* row = GetPrevRow(Par); row; row = GetPrevRow(row)) {
            TParagraph* c = column(row);
            if (!c)
                break;
            BalanceCellBorder(c, delta);
        }
        for (TParagraph* row = GetNextRow(Par); row; row = GetNextRow(row)) {
            TParagraph* c = column(row);
            if (!c)
                break;
            BalanceCellBorder(c, delta);
        }
        moved = BalanceCellBorder(Par, delta);
    }
    EndUndoGroup();
    if (moved)
        FormatAll(false);
    NoVertScroll = oldV;
    NoHorzScroll = oldH;
    if (moved)
        Refresh();
    return moved ? Par->Cell->Width - before : 0;
}
