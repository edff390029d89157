/*
 * Cursor movement, selection, edit-field protection, hot-style highlighting of links and objects,
 * and the view settings of the editing engine. MoveCursor passes a command code to
 * MoveCursorCommand, which runs a Move operation. These operations bracket their steps with
 * BeginStep and EndStep, anchor a selection with PrepareSelection before moving, and extend it
 * with SetSelectionPoint afterwards. SetSelectionPoint keeps the anchor in SelStart, the moving
 * end in SelEnd and their order in SelReversed, and SetSelectionFlags rewrites the line flags
 * while caching the marked paragraph range for the next call. When protection leaves only edit
 * fields open, SaveFieldReturn records where each move started, and CheckFieldPosition accepts the
 * result, jumps to another field or goes back.
 */
#include "RtRtfTxtInput.h"

#include "RtFont.h"
#include "RtLivePositions.h"
#include "RtObjectEnv.h"

#include <algorithm>

bool RtTextFlowInProgress = false;

namespace {

bool IsBlank(uint8_t Ch) { return Ch == ' ' || Ch == '\t'; }

} // namespace

// The destructor hands Positions().Remove the range this to sizeof(*this), which holds every
// member added here.
TRtRTFTextInput::TRtRTFTextInput(bool AllocFlag) : TRtRTFTextPaint(AllocFlag)
{
    PlainFont = std::make_unique<TRtFont>();
    Positions().Add(DropEntry);
    Positions().Add(LastCursorParagraph);
    Positions().Add(HotPar);
    Positions().Add(FieldReturn.Par, FieldReturn.Line, FieldReturn.Pos);
}

TRtRTFTextInput::~TRtRTFTextInput()
{
    Positions().Remove(this, sizeof(*this));
    PlainFont.reset();
}

// ---- overridden operations ------------------------------------------------------------------------

void TRtRTFTextInput::Assign(TRtRTFTextIo& Source)
{
    TRtRTFTextIo::Assign(Source);
    ShowCursor();
    Refresh();
}

void TRtRTFTextInput::Clear()
{
    TRtRTFTextPaint::Clear();
    SelStartPar = SelEndPar = nullptr;
    SelStartLine = SelEndLine = nullptr;
    SelStartPos = SelEndPos = 0;
    Selecting = false;
    TopY = 0;
    CursorPar = FirstPar;
    CursorLine = FirstPar ? FirstPar->Lines : nullptr;
    CursorPos = 0;
    // The plain font sets the attribute first. A cursor paragraph with a style (index above 0)
    // replaces it with the paragraph's attribute, and the caret metrics are taken after that
    // choice.
    ApplyFontToAttr(*PlainFont);
    if (CursorPar && CursorPar->StyleIndex > 0)
        CurrentAttr = CursorPar->ParAttr;
    UpdateCaretMetrics();
}

void TRtRTFTextInput::LoadWithReader(TStream* Stream, TRtCustomTextReader* Reader)
{
    TRtRTFTextPaint::LoadWithReader(Stream, Reader);
    NotifyCursorMove();
}

void TRtRTFTextInput::SetCursorAbsPos(int32_t AbsPos, int32_t LineNr, int32_t Column0, int32_t ParNr)
{
    TRtRTFTextPaint::SetCursorAbsPos(AbsPos, LineNr, Column0, ParNr);
    // A position at the very end of a line that has a next line moves to the next line's start,
    // and then off any trail byte.
    if (CursorLine && CursorLine->Next && CursorPos >= CursorLine->Length) {
        CursorLine = CursorLine->Next;
        CursorPos = 0;
    }
    StepOffTrailByte();
    // While loading, or with updates locked, the cursor is placed without notifications.
    if (Loading || UpdatesLocked)
        return;
    NotifyCursorMove();
    if (OnPositionChanged)
        OnPositionChanged(OwnerControl);
    NotifyChange(rtchCursor);
}

void TRtRTFTextInput::ShowObjectFrame(TTextObj* Entry)
{
    if (!ObjectEnv)
        return;
    if (!Entry)
        ObjectEnv->HideFrame();
    else
        ObjectEnv->SelectObject(Entry);
}

void TRtRTFTextInput::ScrollObjectFrame(int32_t Dx, int32_t Dy)
{
    if (ObjectEnv)
        ObjectEnv->ScrollFrame(Dy, Dx);
}

// ---- cursor helpers ---------------------------------------------------------------------------------

bool TRtRTFTextInput::ParHidden(const TParagraph* Par)
{
    // Paragraphs flagged parfSkip1 or parfSkip2 are passed over by the line steps and the
    // window-edge move; a null paragraph is not hidden.
    return Par && (Par->Flags & (parfSkip1 | parfSkip2)) != 0;
}

TLine* TRtRTFTextInput::LastTextLine() const
{
    TParagraph* p = FirstPar;
    while (p && p->Next)
        p = p->Next;
    return p ? GetLastLine(p) : nullptr;
}

bool TRtRTFTextInput::AtTextStart() const
{
    // Only the line is compared, not CursorPos: any position on the first line counts as the
    // start, and likewise any position on the last line counts for AtTextEnd.
    return CursorPar == FirstPar && CursorLine == (FirstPar ? FirstPar->Lines : nullptr);
}

bool TRtRTFTextInput::AtTextEnd() const { return CursorPar && !CursorPar->Next && CursorLine && !CursorLine->Next; }

void TRtRTFTextInput::StepOffTrailByte()
{
    // A position on a double-byte pair's trail byte moves back to its lead byte, so the cursor
    // never rests inside a pair.
    if (IsDBCSTwo(CursorLine, CursorPos))
        --CursorPos;
}

void TRtRTFTextInput::NotifyCursorMove()
{
    // The notification is suppressed for an empty text, while suspended, and during an insert.
    if (IsEmpty() || Suspended() || InsertBusy)
        return;
    if (OnCursorMove)
        OnCursorMove(this);
}

void TRtRTFTextInput::FlushPendingReformat()
{
    if (!PendingReformat || !CursorPar)
        return;
    // The flag is cleared before the reformat runs.
    PendingReformat = false;
    BreakParagraph(CursorPar, true);
    ReformatText(nullptr);
}

void TRtRTFTextInput::ClearSelection(bool Repaint)
{
    // changed tracks whether any line flag or cell mark went away, and only then (with Repaint and
    // unlocked updates) is the view refreshed. SelectionChanged is raised whenever an end point
    // existed.
    bool changed = SetSelectionFlags(nullptr, nullptr, nullptr, nullptr);
    if (MarkedCells > 0) {
        ClearCellMarks();
        changed = true;
    }
    const bool had = SelEndPar != nullptr;
    SelStartPar = SelEndPar = nullptr;
    SelStartLine = SelEndLine = nullptr;
    SelStartPos = SelEndPos = 0;
    SelReversed = false;
    if (had)
        SelectionChanged = true;
    if (changed && Repaint && !UpdatesLocked)
        Refresh();
}

// Call before moving the cursor. With Select, it anchors the selection at the current cursor
// unless a selection is already in progress or its end sits on the cursor, so the later
// SetSelectionPoint extends from the old place. Without Select, it stops selecting and drops any
// selection.
void TRtRTFTextInput::PrepareSelection(bool Select)
{
    if (!Select) {
        Selecting = false;
        if (SelEndPar)
            ClearSelection(true);
        return;
    }
    if (SelEndPar == CursorPar && SelEndLine == CursorLine && SelEndPos == CursorPos)
        Selecting = true;
    if (!Selecting) {
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, false, true);
        Selecting = true;
    }
}

// The finishing steps of the codes that do not use a move operation.
void TRtRTFTextInput::FinishMove(bool Select)
{
    NotifyCursorMove();
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, true);
    ShowCursor();
    UpdateCaret();
}

// A right move past a line's end: on to the start of the line below.
void TRtRTFTextInput::StepDownToLineStart(bool Select, bool Repaint)
{
    // MoveDown runs without cell moves and places the cursor by CaretX; the position is then
    // forced to 0 and the selection end set again. Moving is cleared here because this path skips
    // EndStep.
    MoveDown(1, Select, Repaint, false);
    CursorPos = 0;
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, true);
    Moving = false;
    UpdateCaretMetrics();
}

// Pairs with EndStep, which clears Moving again. Refuses when cursor moves are disabled or there
// is no line.
bool TRtRTFTextInput::BeginStep()
{
    if ((EngineOptions & eoNoCursorMoves) || !CursorLine)
        return false;
    Moving = true;
    return true;
}

void TRtRTFTextInput::EndStep(bool Select, bool Repaint, bool CheckField)
{
    Moving = false;
    // When the position is rejected, CheckFieldPosition has already put the cursor elsewhere, and
    // the selection, notifications and caret update are skipped.
    if (CheckField && !CheckFieldPosition())
        return;
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, true);
    NotifyCursorMove();
    UpdateCaretMetrics();
    if (Repaint)
        ShowCursor();
    else if (OnCaretPosition)
        OnCaretPosition(OwnerControl);
}

// Past the last paragraph both Par and Line become null, which ends the callers' loops.
void TRtRTFTextInput::StepToNextLineStart(TParagraph*& Par, TLine*& Line, int32_t& Pos)
{
    if (Line->Next) {
        Line = Line->Next;
    } else {
        Par = Par->Next;
        Line = Par ? Par->Lines : nullptr;
    }
    Pos = 0;
}

bool TRtRTFTextInput::StepToPriorLine()
{
    if (CursorLine->Prior) {
        CursorLine = CursorLine->Prior;
        return true;
    }
    // Hidden paragraphs are skipped, and with none left the cursor stays and false is returned.
    // StepToNextLine also needs the paragraph it reaches to have lines.
    TParagraph* p = CursorPar->Prior;
    while (p && ParHidden(p))
        p = p->Prior;
    if (!p)
        return false;
    CursorPar = p;
    CursorLine = GetLastLine(p);
    return true;
}

bool TRtRTFTextInput::StepToNextLine()
{
    if (CursorLine->Next) {
        CursorLine = CursorLine->Next;
        return true;
    }
    TParagraph* p = CursorPar->Next;
    while (p && ParHidden(p))
        p = p->Next;
    if (!p || !p->Lines)
        return false;
    CursorPar = p;
    CursorLine = p->Lines;
    return true;
}

bool TRtRTFTextInput::AskNextBox(bool Up, uint8_t Ch)
{
    // Asks the owner for another edit box only in the mode that checks cursor movement. When the
    // handler names one, that box gets the cursor at its start and the caller stops.
    if (!EditBoxModes.Has(rtemCheckCursorMovement) || !OnEditBoxCursorLeaves)
        return false;
    TRtRTFTextInput* next = nullptr;
    OnEditBoxCursorLeaves(OwnerControl, Up, next, Ch);
    if (!next)
        return false;
    next->ActivateAsNextBox(this, 0);
    return true;
}

void TRtRTFTextInput::ActivateAsNextBox(TRtRTFTextInput* /*From*/, int32_t /*Mode*/)
{
    CursorPar = FirstPar;
    CursorLine = FirstPar ? FirstPar->Lines : nullptr;
    CursorPos = 0;
    if (OnActivate)
        OnActivate(this);
    UpdateCaret();
}

// ---- the command dispatcher ------------------------------------------------------------------------------

void TRtRTFTextInput::MoveCursor(uint8_t Code, bool Select)
{
    MoveCursorCommand(Code, Select);
    // The word the cursor left gets its spell check now.
    if (Code != ccSelectionEnd && Code != ccSelectionStart)
        RecheckCursorWord(false);
}

void TRtRTFTextInput::MoveCursorCommand(uint8_t Code, bool Select)
{
    // Codes above ccFieldEnd, the highest one handled, are ignored.
    if (!CursorPar || !CursorLine || Code > ccFieldEnd || (EngineOptions & eoNoCursorMoves))
        return;
    if (Code == ccSelectionEnd || Code == ccSelectionStart) {
        if (!HasCompleteSelection())
            return;
        // ccSelectionEnd goes to the later end in text order (SelEnd when not reversed, SelStart
        // when reversed), and ccSelectionStart goes to the earlier one. These jumps skip all
        // notifications and caret updates.
        const bool toAnchor = (Code == ccSelectionEnd) == SelReversed;
        CursorPar = toAnchor ? SelStartPar : SelEndPar;
        CursorLine = toAnchor ? SelStartLine : SelEndLine;
        CursorPos = toAnchor ? SelStartPos : SelEndPos;
        return;
    }
    // A pending reformat is done before any move, so the moves see current lines.
    PendingScroll = false;
    FlushPendingReformat();
    const bool fieldMode = ProtectOptions.Has(ppAllExceptForEditFields);
    switch (Code) {
    case ccLeft: MoveLeft(1, Select, true); return;
    case ccRight: MoveRight(1, Select, true); return;
    case ccUp: MoveUp(1, Select, true, true); return;
    case ccDown: MoveDown(1, Select, true, true); return;
    case ccWordLeft: MoveWordLeft(1, Select, true); return;
    case ccWordRight: MoveWordRight(1, Select, true); return;
    case ccPageUp: PageMove(true, Select); return;
    case ccPageDown: PageMove(false, Select); return;
    default: break;
    }
    PrepareSelection(Select);
    switch (Code) {
    case ccLineStart:
        if (fieldMode) {
            FieldMove(true, Select);
            return;
        }
        CursorPos = 0;
        CaretX = 0;
        break;
    case ccLineEnd: {
        if (fieldMode) {
            FieldMove(false, Select);
            return;
        }
        const int32_t n = CursorLine->Length;
        // Line end stops before a trailing line feed: "ab" followed by a line feed, length 3,
        // gives position 2.
        CursorPos = n > 0 && CursorLine->Chars[n - 1] == 10 ? n - 1 : n;
        CaretX = RtCaretXEnd;
        break;
    }
    case ccTextStart:
        CursorPar = FirstPar;
        CursorLine = FirstPar->Lines;
        CursorPos = 0;
        CaretX = 0;
        break;
    case ccTextEnd: {
        TLine* last = LastTextLine();
        TParagraph* p = FirstPar;
        while (p->Next)
            p = p->Next;
        CursorPar = p;
        CursorLine = last;
        CursorPos = last->Length;
        CaretX = 9999;
        break;
    }
    case ccWindowTop:
    case ccWindowBottom:
        WindowEdgeMove(Code == ccWindowTop, Select);
        break;
    case ccFieldStart:
    case ccFieldEnd:
        FieldMove(Code == ccFieldStart, Select);
        return;
    default: break;
    }
    FinishMove(Select);
}

void TRtRTFTextInput::WindowEdgeMove(bool Top, bool /*Select*/)
{
    // For the top, the first line whose top is at most one unit above TopY is taken, and p =
    // nullptr leaves both loops. For the bottom, every paragraph is scanned and the last line
    // whose whole height fits in the visible height is taken.
    TParagraph* bestPar = nullptr;
    TLine* bestLine = nullptr;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (ParHidden(p))
            continue;
        for (TLine* l = p->Lines; l; l = l->Next) {
            if (Top) {
                if (l->Top >= TopY - 1) {
                    bestPar = p;
                    bestLine = l;
                    p = nullptr;
                    break;
                }
            } else if (l->Top - TopY + l->Height <= VisibleHeight) {
                bestPar = p;
                bestLine = l;
            }
        }
        if (!p)
            break;
    }
    if (!bestLine)
        return;
    // Already being at the text's start for the top, or at its end for the bottom, leaves the
    // cursor as it is.
    if (Top ? AtTextStart() : AtTextEnd())
        return;
    CursorPar = bestPar;
    CursorLine = bestLine;
    // The character index is kept, clamped to the new line's length.
    CursorPos = std::clamp<int32_t>(CursorPos, 0, bestLine->Length);
}

// ---- the move operations -------------------------------------------------------------------------------

void TRtRTFTextInput::MoveLeft(int32_t Count, bool Select, bool Repaint)
{
    if (!BeginStep())
        return;
    // The field return point is saved before moving, marked as backward.
    SaveFieldReturn(false, true);
    int32_t counted = 0;
    // Count counts visible steps. Zero-width hidden characters are passed without counting unless
    // InsertHidden is set, and a trail byte does not count, so a double-byte pair is one step.
    while (counted < Count) {
        // At a line start, one move goes to the previous line's end and ends the operation
        // whatever remains of Count; MoveUp then does the selection and notification.
        if (CursorPos <= 0) {
            const bool hasPrior = CursorLine->Prior || CursorPar->Prior;
            if (hasPrior) {
                // Outside tables, the caret column is set to the line end for MoveUp. From a
                // cell's first line, the cursor jumps straight to the end of the previous
                // paragraph's last line.
                const bool cell = (CursorPar->Flags & parfTableCell) != 0;
                if (!cell) {
                    CaretX = RtCaretXEnd;
                    MoveUp(1, Select, Repaint, false);
                } else if (CursorLine == CursorPar->Lines && CursorPar->Prior) {
                    PrepareSelection(Select);
                    CursorPar = CursorPar->Prior;
                    CursorLine = GetLastLine(CursorPar);
                    CursorPos = CursorLine->Length;
                    if (Select)
                        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, true);
                    NotifyCursorMove();
                    ShowCursor();
                } else {
                    MoveUp(1, Select, Repaint, false);
                }
                if (IsDBCSTwo(CursorLine, CursorPos))
                    --CursorPos;
            } else {
                // The very start: only hidden characters are passed.
                while (CursorLine->Attrs && CursorPos < CursorLine->Length && CursorLine->Attrs[CursorPos].Width == 0)
                    ++CursorPos;
            }
            Moving = false;
            return;
        }
        PrepareSelection(Select);
        --CursorPos;
        const bool visible = InsertHidden || !CursorLine->Attrs || CursorLine->Attrs[CursorPos].Width > 0;
        if (visible && !IsDBCSTwo(CursorLine, CursorPos))
            ++counted;
    }
    EndStep(Select, Repaint, true);
}

void TRtRTFTextInput::MoveRight(int32_t Count, bool Select, bool Repaint)
{
    if (!BeginStep())
        return;
    SaveFieldReturn(true, true);
    const bool fieldMode = ProtectOptions.Has(ppAllExceptForEditFields);
    int32_t counted = 0;
    while (counted < Count) {
        // e is 1 when another line follows, so the last character of such a line is never stepped
        // past; its end is the next line's start. For "ab " followed by a line, positions 0 and 1
        // step right and position 2 goes down.
        const int32_t length = CursorLine->Length;
        const int32_t e = CursorLine->Next ? 1 : 0;
        const bool lastOfText = AtTextEnd();
        // A hyphenated line lets the cursor reach the position after its last character before
        // going down.
        if (CursorPos == length - e && e == 1 && (CursorLine->Flags & linfHyphenated)) {
            PrepareSelection(Select);
            CursorPos = length;
        } else if (CursorPos < length - e || lastOfText) {
            // On the text's last line the cursor may go up to the line's length, and it stops
            // there.
            if (lastOfText && CursorPos >= length)
                break;
            PrepareSelection(Select);
            CursorPos = std::min(CursorPos + 1, length);
        } else {
            // The line's end: on to the start of the next line.
            if (!CursorLine->Next && CursorPar->Next) {
                // Leaving a paragraph that is followed by another cell of its row keeps CaretX;
                // otherwise the caret column is reset to 0.
                const bool cellFollowed = (CursorPar->Flags & parfNotLastCell) != 0;
                if (!cellFollowed)
                    CaretX = 0;
            } else {
                CaretX = 0;
            }
            StepDownToLineStart(Select, Repaint);
            return;
        }
        const TLine* l = CursorLine;
        const bool atEnd = CursorPos >= l->Length;
        // In field mode, a zero-width insertion-point marker counts as a visible step.
        const bool visible = InsertHidden || atEnd || !l->Attrs || l->Attrs[CursorPos].Width > 0 ||
                             (fieldMode && l->Attrs[CursorPos].Style.Has(afsIsInsertpoint));
        if (visible && !IsDBCSTwo(l, CursorPos))
            ++counted;
    }
    EndStep(Select, Repaint, true);
}

namespace {

// The word class of a byte: the trail byte of a double-byte character takes its lead byte's, so a
// word move never stops inside the pair (no trail byte is a blank).
struct TWordWalk {
    const TRtRTFText& Text;
    const TLine* Line;
    uint8_t Class(int32_t Pos) const
    {
        return RtWordClass[Line->Chars[Pos > 0 && Text.IsDBCSTwo(Line, Pos) ? Pos - 1 : Pos]];
    }
};

}  // namespace

void TRtRTFTextInput::MoveWordLeft(int32_t Count, bool Select, bool Repaint)
{
    if (!BeginStep())
        return;
    for (int32_t n = 0; n < Count; ++n) {
        // At a line start, one step goes to the previous line's end and uses one of Count. At the
        // text's start nothing more happens.
        if (CursorPos <= 0) {
            if (!CursorLine->Prior && !CursorPar->Prior)
                break;
            CaretX = RtCaretXEnd;
            MoveUp(1, Select, Repaint, false);
            continue;
        }
        PrepareSelection(Select);
        const TWordWalk w{*this, CursorLine};
        // Blanks before the cursor are skipped, then characters of the same class, and the cursor
        // lands on the run's first character. In "ab cd" from position 5 it stops at 3; a run that
        // reaches index 0 ends at 0.
        int32_t pos = std::min<int32_t>(CursorPos, CursorLine->Length) - 1;
        while (pos > 0 && IsBlank(CursorLine->Chars[pos]))
            --pos;
        const uint8_t cls = w.Class(pos);
        while (pos > 0 && w.Class(pos) == cls)
            --pos;
        if (w.Class(pos) != cls)
            ++pos;
        CursorPos = pos;
    }
    EndStep(Select, Repaint, false);
}

void TRtRTFTextInput::MoveWordRight(int32_t Count, bool Select, bool Repaint)
{
    if (!BeginStep())
        return;
    for (int32_t n = 0; n < Count; ++n) {
        const int32_t length = CursorLine->Length;
        // At a line end the cursor goes to the next line's start, and the move ends whatever
        // remains of Count.
        if (CursorPos >= length) {
            if (!CursorLine->Next && !CursorPar->Next)
                break;
            PrepareSelection(Select);
            CursorPos = 0;
            CaretX = 0;
            StepDownToLineStart(Select, Repaint);
            return;
        }
        PrepareSelection(Select);
        const TWordWalk w{*this, CursorLine};
        int32_t pos = CursorPos;
        // The walk skips blanks, then one run of the same non-blank class, then the blanks after
        // it: in "ab  cd" from 0 the cursor goes to 4.
        while (pos < length && IsBlank(CursorLine->Chars[pos]))
            ++pos;
        if (pos < length) {
            const uint8_t cls = w.Class(pos);
            while (pos < length && w.Class(pos) == cls && !IsBlank(CursorLine->Chars[pos]))
                ++pos;
        }
        while (pos < length && IsBlank(CursorLine->Chars[pos]))
            ++pos;
        CursorPos = pos;
        // Past a line feed ending a line is the next line's start, as the layout places it.
        if (pos == length && CursorLine->Next && !TRtLivePositions::EndsInWrap(CursorLine)) {
            CursorLine = CursorLine->Next;
            CursorPos = 0;
        }
    }
    EndStep(Select, Repaint, false);
}

void TRtRTFTextInput::MoveUp(int32_t Count, bool Select, bool Repaint, bool CellMove)
{
    MoveVert(true, Count, Select, Repaint, CellMove);
}

void TRtRTFTextInput::MoveDown(int32_t Count, bool Select, bool Repaint, bool CellMove)
{
    MoveVert(false, Count, Select, Repaint, CellMove);
}

void TRtRTFTextInput::MoveVert(bool Up, int32_t Count, bool Select, bool Repaint, bool CellMove)
{
    if ((EngineOptions & eoNoCursorMoves) || !CursorLine)
        return;
    SaveFieldReturn(!Up, true);
    PrepareSelection(Select);
    // Whether the old line was fully in view decides the scroll after the move.
    const TLine* old = CursorLine;
    const bool oldVisible = old->Top >= TopY && old->Top + old->Height <= TopY + VisibleHeight;
    for (int32_t n = 0; n < Count; ++n) {
        // At the text's edge the owner may hand the cursor to another edit box, and the move then
        // ends with no updates here.
        if ((Up ? AtTextStart() : AtTextEnd()) && AskNextBox(Up, 0))
            return;
        bool cellMoved = false;
        // With spreadsheet movement, going up from a cell's first line or down from its last line
        // moves to the cell above or below instead.
        if (EditOptions.Has(rtSpreadsheetCursorMovement) && CellMove && (CursorPar->Flags & parfTableCell) &&
            (Up ? CursorLine == CursorPar->Lines : !CursorLine->Next))
            cellMoved = MoveToCellVert(Up);
        if (!cellMoved) {
            if (!(Up ? StepToPriorLine() : StepToNextLine()))
                break;
            // CaretX persists across the steps, so the column is kept through short lines.
            CursorPos = GetCharIndexAtX(CursorPar, CursorLine, CaretX);
        }
        StepOffTrailByte();
    }
    if (!CheckFieldPosition())
        return;
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, Selecting, true);
    NotifyCursorMove();
    if (Repaint) {
        // Down from a visible line keeps the new line in view.
        const int32_t below = CursorLine->Top + CursorLine->Height - (TopY + VisibleHeight);
        if (!Up && oldVisible && below > 0)
            ScrollDown(DocToScreen(below));
        ShowCursor();
    } else {
        UpdateCaretMetrics();
        if (OnCaretPosition)
            OnCaretPosition(OwnerControl);
    }
    if (OnPositionChanged)
        OnPositionChanged(OwnerControl);
    NotifyChange(rtchCursor);
}

void TRtRTFTextInput::PageMove(bool Up, bool Select)
{
    // Without rtMoveCPOnPageUpDown only the view scrolls and the cursor stays. It scrolls up by
    // one visible height (or to the top), or down by one visible height while text lies below.
    if (!EditOptions.Has(rtMoveCPOnPageUpDown)) {
        if (Up) {
            if (TopY > 0)
                ScrollUp(DocToScreen(std::min(VisibleHeight, TopY)));
        } else if (TopY + VisibleHeight < TextHeight) {
            ScrollDown(VisibleHeightPx);
        }
        UpdateCaret();
        return;
    }
    SaveFieldReturn(!Up, true);
    const int32_t oldY = CursorLine->Top;
    PrepareSelection(Select);
    // In a table, the cursor moves cell by cell until its line top is a visible height away or no
    // cell lies further.
    if (CursorPar->Flags & parfTableCell) {
        while (std::abs(CursorLine->Top - oldY) < VisibleHeight && MoveToCellVert(Up)) {
        }
    } else {
        int32_t sum = 0;
        while (true) {
            TParagraph* p = CursorPar;
            TLine* l = CursorLine;
            if (!(Up ? StepToPriorLine() : StepToNextLine())) {
                if (Up)
                    CursorPos = 0;
                break;
            }
            if (sum + CursorLine->Height > VisibleHeight ||
                (Up ? (l->Flags & linfPageStart) : (CursorLine->Flags & linfPageStart))) {
                // With sum still 0, a first line taller than the page is entered anyway, so the
                // move goes at least one line unless a page start stops it. Going up stops on
                // leaving a page-start line; going down stops on reaching one.
                if (sum > 0 || (Up ? (l->Flags & linfPageStart) : (CursorLine->Flags & linfPageStart))) {
                    CursorPar = p;
                    CursorLine = l;
                    break;
                }
            }
            sum += CursorLine->Height;
        }
        CursorPos = std::clamp<int32_t>(CursorPos, 0, CursorLine->Length);
        // A page down that ends on the last line with less than a page travelled puts the cursor
        // at the text's end.
        if (!Up && AtTextEnd() && CursorLine->Top + CursorLine->Height - oldY < VisibleHeight)
            CursorPos = CursorLine->Length;
    }
    StepOffTrailByte();
    if (!CheckFieldPosition())
        return;
    NotifyCursorMove();
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, true);
    // The view scrolls by the distance the cursor line moved, keeping that line at the same place
    // on screen.
    const int32_t moved = CursorLine->Top - oldY;
    if (moved < 0)
        ScrollUp(DocToScreen(-moved));
    else if (moved > 0)
        ScrollDown(DocToScreen(moved));
    ShowCursor();
    UpdateCaret();
}

// ---- selection --------------------------------------------------------------------------------------------

bool TRtRTFTextInput::PositionBefore(TParagraph* PA, TLine* LA, int32_t A, TParagraph* PB, TLine* LB,
                                     int32_t B) const
{
    // Paragraphs are ordered by their places in the chain, positions in one by their offsets.
    if (PA != PB)
        return PA->Index < PB->Index;
    // Offsets are counted from the paragraph's first line, and equal positions are not "before".
    auto offset = [PA](const TLine* Line, int32_t Pos) {
        for (const TLine* l = PA->Lines; l && l != Line; l = l->Next)
            Pos += l->Length;
        return Pos;
    };
    return offset(LA, A) < offset(LB, B);
}

void TRtRTFTextInput::MarkSelectedLines(bool Repaint)
{
    TParagraph* fromPar = SelStartPar;
    TLine* fromLine = SelStartLine;
    TParagraph* toPar = SelEndPar;
    TLine* toLine = SelEndLine;
    // SetSelectionFlags needs the start before the end in text order.
    if (SelReversed) {
        std::swap(fromPar, toPar);
        std::swap(fromLine, toLine);
    }
    if (SetSelectionFlags(fromPar, fromLine, toPar, toLine) && Repaint && !UpdatesLocked)
        Refresh();
}

// Walks forward from A and B together. Returns true when A's walk reaches B (including when A
// equals B), false when B's walk reaches A, and nullopt when neither reaches the other. The cost
// grows with the distance between them.
std::optional<bool> TRtRTFTextInput::ParBefore(const TParagraph* A, const TParagraph* B)
{
    for (const TParagraph *a = A, *b = B; a || b;) {
        if (a == B)
            return true;
        if (b == A)
            return false;
        a = a ? a->Next : nullptr;
        b = b ? b->Next : nullptr;
    }
    return std::nullopt;
}

bool TRtRTFTextInput::SetSelectionFlags(TParagraph* FromPar, TLine* FromLine, TParagraph* ToPar, TLine* ToLine)
{
    auto flagged = [](const TParagraph* P) {
        for (const TLine* l = P->Lines; l; l = l->Next)
            if (l->Flags & (linfSelected | linfSelBoundary))
                return true;
        return false;
    };
    // The walk covers the paragraphs that may hold flags and those of the new selection; without
    // them all, or when their order is not found, the whole chain.
    TParagraph* first = FirstPar;
    TParagraph* last = nullptr;
    // The cache is usable only when it was made for the current chain head and holds either no
    // marks or both marked ends.
    const bool known = MarkedChain && MarkedChain == FirstPar &&
                       (MarksNone || (MarkedFirstPar && MarkedLastPar));
    if (known) {
        std::vector<TParagraph*> ends;
        if (!MarksNone)
            ends = {MarkedFirstPar, MarkedLastPar};
        if (FromLine && FromPar)
            ends.push_back(FromPar);
        if (FromLine && ToLine && ToPar)
            ends.push_back(ToPar);
        // With no ends at all (no marks and no new selection), first is null and nothing is
        // walked.
        first = ends.empty() ? nullptr : ends.front();
        last = first;
        for (TParagraph* p : ends) {
            // An end that lies before first, or after last, widens the range. An end whose order
            // cannot be found switches to a full walk from FirstPar with no last paragraph.
            const std::optional<bool> beforeFirst = ParBefore(p, first), afterLast = ParBefore(last, p);
            if (!beforeFirst || !afterLast) {
                first = FirstPar;
                last = nullptr;
                break;
            }
            first = *beforeFirst ? p : first;
            last = *afterLast ? p : last;
        }
        // first moves back over paragraphs that still carry flags, so stale flags just before the
        // range are cleared too.
        while (first && first->Prior && flagged(first->Prior))
            first = first->Prior;
    }
    bool inside = false, changed = false, passedLast = false;
    TParagraph* markedFirst = nullptr;
    TParagraph* markedLast = nullptr;
    for (TParagraph* p = first; p; p = p->Next) {
        // Past the walk's last paragraph only while the selection goes on or flags are left.
        if (passedLast && !inside && !flagged(p))
            break;
        for (TLine* l = p->Lines; l; l = l->Next) {
            ++MarkedLinesPassed;
            if (l == FromLine)
                inside = true;
            const bool boundary = l == FromLine || l == ToLine;
            // Lines from FromLine to ToLine get linfSelected, and the two end lines also get
            // linfSelBoundary. With ToLine null, only FromLine gets a boundary flag and no line is
            // selected. Every line whose flags change is marked linfChanged.
            const uint16_t want = uint16_t((inside && ToLine ? linfSelected : 0) | (inside && boundary ? linfSelBoundary : 0));
            if ((l->Flags & (linfSelected | linfSelBoundary)) != want) {
                l->Flags = uint16_t((l->Flags & ~(linfSelected | linfSelBoundary)) | want | linfChanged);
                changed = true;
            }
            if (want) {
                markedFirst = markedFirst ? markedFirst : p;
                markedLast = p;
            }
            if (l == ToLine)
                inside = false;
        }
        // With last null, passedLast never becomes true, so the walk runs to the chain's end.
        passedLast = passedLast || (last && p == last);
    }
    // The cache records the chain head and the first and last paragraphs now flagged, for the next
    // call.
    MarkedChain = FirstPar;
    MarkedFirstPar = markedFirst;
    MarkedLastPar = markedLast;
    MarksNone = !markedFirst;
    return changed;
}

void TRtRTFTextInput::SetSelectionPoint(TParagraph* Par, TLine* Line, int32_t Pos, bool Extend, bool Repaint)
{
    // A locked selection ignores new points, but a null Par still clears it.
    if (SelectionLocked && Par)
        return;
    // These flags and OnBeforeChange come before any check, so even an unchanged end point raises
    // them.
    SelectionChanged = true;
    SelChangePending = true;
    SelectionPointSet = true;
    if (OnBeforeChange)
        OnBeforeChange(OwnerControl);
    if (!Par || !Line) {
        ClearSelection(Repaint);
        return;
    }
    Pos = std::clamp<int32_t>(Pos, 0, Line->Length);
    // Without Extend, or with no anchor yet, the point becomes the new anchor and the selection
    // has no end.
    if (!Extend || !SelStartPar) {
        ClearSelection(Repaint);
        SelStartPar = Par;
        SelStartLine = Line;
        SelStartPos = Pos;
        return;
    }
    if (SelEndPar == Par && SelEndLine == Line && SelEndPos == Pos)
        return;
    // The lines where the moving end was and is now change their highlight
    // even when their selection flags stay as they are.
    TParagraph* oldPar = SelEndPar ? SelEndPar : SelStartPar;
    TLine* oldLine = SelEndPar ? SelEndLine : SelStartLine;
    SelEndPar = Par;
    SelEndLine = Line;
    SelEndPos = Pos;
    SelReversed = PositionBefore(Par, Line, Pos, SelStartPar, SelStartLine, SelStartPos);
    // When the ends lie in different cells of one table, the cells from start to end are marked as
    // a block and the whole view is refreshed.
    const bool cells = SelStartPar != SelEndPar && (SelStartPar->Flags & parfTableCell) &&
                       (SelEndPar->Flags & parfTableCell) && SelStartPar->Cell && SelEndPar->Cell &&
                       SelStartPar->Cell->TableId == SelEndPar->Cell->TableId;
    if (cells) {
        ClearCellMarks();
        MarkCellBlock(SelStartPar, SelEndPar);
        MarkSelectedLines(false);
        if (Repaint && !UpdatesLocked)
            Refresh();
        return;
    }
    if (MarkedCells > 0)
        ClearCellMarks();
    MarkSelectedLines(Repaint);
    if (Repaint && !UpdatesLocked) {
        RepaintLine(oldPar, oldLine);
        if (Line != oldLine)
            RepaintLine(Par, Line);
    }
}

// ---- edit-field mode -----------------------------------------------------------------------------------------

void TRtRTFTextInput::SaveFieldReturn(bool Forward, bool SearchOnFail)
{
    // The point and direction are what CheckFieldPosition returns to or searches from.
    FieldReturn.Par = CursorPar;
    FieldReturn.Line = CursorLine;
    FieldReturn.Pos = CursorPos;
    FieldReturn.Forward = Forward;
    FieldReturn.SearchOnFail = SearchOnFail;
}

// Returns 0 outside a field or on a start marker, 1 just after a start marker, 2 on an end marker,
// and 4 deeper inside a field; only insertion-point markers count. With a start marker at 1 and an
// end marker at 4, Pos 1 gives 0, 2 gives 1, 3 gives 4, 4 gives 2 and 5 gives 0. It also sets
// CurrentFieldTag from the character at Pos.
int32_t TRtRTFTextInput::GetMarkerStateAt(TParagraph* Par, TLine* Line, int32_t Pos)
{
    if (!Par || !Line)
        return 0;
    Pos = std::clamp<int32_t>(Pos, 0, Line->Length);
    auto isMarker = [](const TLine* L, int32_t P, uint8_t M) {
        return P >= 0 && P < L->Length && L->Chars[P] == M && L->Attrs && L->Attrs[P].Style.Has(afsIsInsertpoint);
    };
    if (Line->Attrs && Pos < Line->Length)
        CurrentFieldTag = Line->Attrs[Pos].Tag;
    if (isMarker(Line, Pos, RtFieldStart))
        return 0;
    if (isMarker(Line, Pos, RtFieldEnd)) {
        return 2;
    }
    if (isMarker(Line, Pos - 1, RtFieldStart))
        return 1;
    // Back through the paragraph: a start marker before any end marker.
    const TLine* l = Line;
    int32_t p = Pos - 1;
    // The backward scan goes only through the paragraph's earlier lines.
    while (l) {
        for (; p >= 0; --p) {
            if (isMarker(l, p, RtFieldEnd))
                return 0;
            if (isMarker(l, p, RtFieldStart))
                return 4;
        }
        l = l->Prior;
        p = l ? l->Length - 1 : -1;
    }
    return 0;
}

bool TRtRTFTextInput::IsInEditField()
{
    return GetMarkerStateAt(CursorPar, CursorLine, CursorPos) != 0;
}

// The whole way from the anchor to the cursor lies in one field.
bool TRtRTFTextInput::FieldRangeIsOne()
{
    if (!SelStartPar || SelStartPar != CursorPar)
        return false;
    if (GetMarkerStateAt(SelStartPar, SelStartLine, SelStartPos) == 0)
        return false;
    // The absolute positions of anchor and cursor are compared with each character of the cursor's
    // paragraph. Any marker from the earlier position up to, but not including, the later one
    // breaks the range.
    int32_t from = CharPosOf(SelStartPar, SelStartLine, SelStartPos);
    int32_t to = CharPosOf(CursorPar, CursorLine, CursorPos);
    if (from > to)
        std::swap(from, to);
    const int32_t parStart = CharPosOf(CursorPar, CursorPar->Lines, 0);
    int32_t offset = 0;
    for (const TLine* l = CursorPar->Lines; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i, ++offset) {
            const int32_t abs = parStart + offset;
            if (abs >= from && abs < to && l->Attrs && l->Attrs[i].Style.Has(afsIsInsertpoint) &&
                (l->Chars[i] == RtFieldStart || l->Chars[i] == RtFieldEnd))
                return false;
        }
    return true;
}

bool TRtRTFTextInput::CheckFieldPosition()
{
    if (!ProtectOptions.Has(ppAllExceptForEditFields))
        return true;
    // While selecting, the whole range must lie in one field; otherwise the cursor itself must be
    // in a field.
    if (Selecting ? FieldRangeIsOne() : GetMarkerStateAt(CursorPar, CursorLine, CursorPos) != 0)
        return true;
    // On failure the cursor either jumps to another field or goes back to the saved point. False
    // is returned in both cases, so callers skip their remaining steps.
    if (FieldReturn.SearchOnFail && FieldReturn.Par) {
        // The next field from the saved point in the saved direction.
        TParagraph* p = FieldReturn.Par;
        TLine* l = FieldReturn.Line;
        int32_t pos = FieldReturn.Pos;
        const bool forward = FieldReturn.Forward;
        bool passed = false;
        while (p && l) {
            if (forward) {
                if (pos < l->Length) {
                    const bool marker = l->Attrs && l->Attrs[pos].Style.Has(afsIsInsertpoint);
                    // Forward, a start marker is taken unless it sits at the saved index before
                    // any end marker was passed, and the cursor goes just inside it.
                    if (marker && l->Chars[pos] == RtFieldEnd)
                        passed = true;
                    else if (marker && l->Chars[pos] == RtFieldStart && (passed || pos != FieldReturn.Pos)) {
                        CursorPar = p;
                        CursorLine = l;
                        CursorPos = pos + 1;
                        ShowCursor();
                        return false;
                    }
                    ++pos;
                    continue;
                }
                StepToNextLineStart(p, l, pos);
            } else {
                if (pos > 0) {
                    --pos;
                    const bool marker = l->Attrs && l->Attrs[pos].Style.Has(afsIsInsertpoint);
                    // Backward, an end marker is taken only after a start marker was passed, and
                    // the cursor goes onto it.
                    if (marker && l->Chars[pos] == RtFieldStart)
                        passed = true;
                    else if (marker && l->Chars[pos] == RtFieldEnd && passed) {
                        CursorPar = p;
                        CursorLine = l;
                        CursorPos = pos;
                        ShowCursor();
                        return false;
                    }
                    continue;
                }
                if (l->Prior) {
                    l = l->Prior;
                } else {
                    p = p->Prior;
                    l = p ? GetLastLine(p) : nullptr;
                }
                pos = l ? l->Length : 0;
            }
        }
    }
    CursorPar = FieldReturn.Par;
    CursorLine = FieldReturn.Line;
    CursorPos = FieldReturn.Pos;
    return false;
}

void TRtRTFTextInput::FieldMove(bool ToStart, bool Select)
{
    // Within the line's paragraph: back to the start marker (one step after
    // it) or forward to the end marker.
    TParagraph* p = CursorPar;
    TLine* l = CursorLine;
    int32_t pos = CursorPos;
    auto marker = [](const TLine* L, int32_t P, uint8_t M) {
        return P >= 0 && P < L->Length && L->Chars[P] == M && L->Attrs && L->Attrs[P].Style.Has(afsIsInsertpoint);
    };
    // Backward, the nearest start marker before the cursor is sought across lines and paragraphs,
    // and the cursor goes just after it. Forward, the first end marker at or after the cursor is
    // taken and the cursor goes onto it. With no marker found the cursor stays, and FinishMove
    // still runs.
    if (ToStart) {
        while (l) {
            for (int32_t i = std::min<int32_t>(pos, l->Length) - 1; i >= 0; --i)
                if (marker(l, i, RtFieldStart)) {
                    CursorPar = p;
                    CursorLine = l;
                    CursorPos = i + 1;
                    FinishMove(Select);
                    return;
                }
            if (l->Prior) {
                l = l->Prior;
            } else {
                p = p->Prior;
                l = p ? GetLastLine(p) : nullptr;
            }
            pos = l ? l->Length : 0;
        }
    } else {
        while (l) {
            for (int32_t i = pos; i < l->Length; ++i)
                if (marker(l, i, RtFieldEnd)) {
                    CursorPar = p;
                    CursorLine = l;
                    CursorPos = i;
                    FinishMove(Select);
                    return;
                }
            StepToNextLineStart(p, l, pos);
        }
    }
    FinishMove(Select);
}

// ---- hot style ----------------------------------------------------------------------------------------------

void TRtRTFTextInput::UpdateHotStyle(TParagraph* Par, TLine* Line, int32_t Pos)
{
    // clearHot removes the hot bit from every character of HotPar, flags the touched lines for
    // repaint, and resets the hot state.
    auto clearHot = [&] {
        if (!HotPar)
            return;
        for (TLine* l = HotPar->Lines; l; l = l->Next) {
            bool changed = false;
            for (int32_t i = 0; l->Attrs && i < l->Length; ++i)
                if (l->Attrs[i].Style.Has(afsHotStyle)) {
                    l->Attrs[i].Style.Exclude(afsHotStyle);
                    changed = true;
                }
            if (changed)
                l->Flags |= linfHotStyle | linfChanged;
        }
        HotPar = nullptr;
        HotParagraph = nullptr;
        HotTag = 0;
        HotStyleIndex = -1;
    };
    if (!Par || !Line || !Line->Attrs) {
        if (HotPar) {
            clearHot();
            Refresh();
            if (OnHotStyle)
                OnHotStyle(OwnerControl, nullptr, -1);
        }
        return;
    }
    // Pos is clamped to the last character, and an empty line clears just like a null line.
    Pos = std::clamp<int32_t>(Pos, 0, std::max<int32_t>(Line->Length - 1, 0));
    if (Line->Length == 0) {
        UpdateHotStyle(nullptr, nullptr, 0);
        return;
    }
    const TAttr& at = Line->Attrs[Pos];
    const uint8_t ch = Line->Chars[Pos];
    // An object character (byte 1 to 3 with the object bit and a nonzero tag) records its anchor
    // and flips the object's active state. This runs on every such call, before the unchanged-span
    // test below.
    const bool object = at.Style.Has(afsIsObject) && ch >= 1 && ch <= 3 && at.Tag != 0;
    if (object) {
        if (TTextObj* ref = ObjRefList()->GetTextObj(int32_t(at.Tag))) {
            ref->AnchorPar = Par;
            ref->AnchorLine = Line;
            ref->AnchorPos = Pos;
            if (auto* o = dynamic_cast<TRtObject*>(ref->Object))
                o->SetActive(!o->GetActive());
        }
    }
    if (!object && !at.Style.Has(afsHyperLink)) {
        UpdateHotStyle(nullptr, nullptr, 0);
        return;
    }
    // The span of neighbouring characters with the same style bit and tag.
    const TOneWrtStyle bit = object ? afsIsObject : afsHyperLink;
    int32_t offset = 0;
    for (const TLine* l = Par->Lines; l && l != Line; l = l->Next)
        offset += l->Length;
    const int32_t at0 = offset + Pos;
    // chars lists every character of the paragraph in order, so a hyperlink span can cross line
    // ends; an object's span is just its one character.
    std::vector<std::pair<TLine*, int32_t>> chars;
    for (TLine* l = Par->Lines; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i)
            chars.emplace_back(l, i);
    auto same = [&](int32_t k) {
        const TAttr& a = chars[size_t(k)].first->Attrs[chars[size_t(k)].second];
        return a.Style.Has(bit) && a.Tag == at.Tag;
    };
    int32_t from = at0, to = at0 + 1;
    if (!object) {
        while (from > 0 && same(from - 1))
            --from;
        while (to < int32_t(chars.size()) && same(to))
            ++to;
    }
    // The same paragraph, span and tag leave everything as it is.
    if (HotPar == Par && HotFrom == from && HotTo == to && HotTag == at.Tag)
        return;
    clearHot();
    for (int32_t k = from; k < to; ++k) {
        auto [l, i] = chars[size_t(k)];
        l->Attrs[i].Style.Include(afsHotStyle);
        l->Flags |= linfHotStyle | linfChanged;
    }
    HotPar = Par;
    HotParagraph = Par;
    HotFrom = from;
    HotTo = to;
    HotTag = at.Tag;
    // HotStyleIndex holds the character's StyleNr, which is passed to OnHotStyle.
    HotStyleIndex = int32_t(at.StyleNr);
    Refresh();
    if (OnHotStyle)
        OnHotStyle(OwnerControl, Par, HotStyleIndex);
}

// ---- engine properties ----------------------------------------------------------------------------------------

void TRtRTFTextInput::SetVisibleHeightUnits(int32_t Value)
{
    // VisibleHeight is in document units and VisibleHeightPx in pixels, and each setter derives
    // the other.
    if (Value == VisibleHeight)
        return;
    VisibleHeight = Value;
    VisibleHeightPx = DocToScreen(Value);
}

int32_t TRtRTFTextInput::SetVisibleHeight(int32_t Pixels)
{
    if (Pixels != VisibleHeightPx) {
        VisibleHeightPx = Pixels;
        VisibleHeight = ScreenToDoc(Pixels);
    }
    return VisibleHeight;
}

void TRtRTFTextInput::SetVisibleWidthUnits(int32_t Value)
{
    // With word wrap, a width different from the last layout width rebuilds even when VisibleWidth
    // is unchanged. Wrapping recalculates the page metrics; otherwise the text is reformatted.
    const bool widthDiffers = WrapAtWindow && LastLayoutWidth != Value;
    if (Value == VisibleWidth && !widthDiffers)
        return;
    VisibleWidth = Value;
    VisibleWidthPx = DocToScreen(Value);
    if (WrapAtWindow)
        UpdatePageMetrics(false);
    else
        ReformatText(nullptr);
    // A negative horizontal offset returns to 0 once the window holds the wrap width plus the
    // screen offsets.
    if (LeftX < 0 && VisibleWidth >= WrapWidth + ScreenToDoc(LeftScreenOffset + RightScreenOffset))
        LeftX = 0;
}

void TRtRTFTextInput::SetVisibleWidth(int32_t Pixels)
{
    SetVisibleWidthUnits(ScreenToDoc(Pixels));
    // The pixel width is set after the conversion, so the exact value survives the unit round
    // trip.
    VisibleWidthPx = Pixels;
    // Objects as wide as the window are measured anew at its new width.
    if (WindowWideObjectsWidthPx >= 0 && WindowWideObjectsWidthPx != Pixels && HoldsWindowWideObjects())
        UpdateLayout();
    Refresh();
}

bool TRtRTFTextInput::HoldsWindowWideObjects()
{
    TRtObjReferenceList* refs = ObjRefList();
    // Any object that uses the page width counts.
    for (TRtListItem* it = refs->First(); it; it = refs->Next())
        if (const TTextObj* ref = refs->GetTextObj(it->Id))
            if (const auto* obj = dynamic_cast<const TRtObject*>(ref->Object); obj && obj->UsePageWidth)
                return true;
    return false;
}

void TRtRTFTextInput::SetResizing(int32_t Value)
{
    // Values below 1 and unchanged values are ignored, and the width tables are dropped before the
    // layout is rebuilt.
    if (Value < 1 || Value == Resizing)
        return;
    Resizing = Value;
    InvalidateWidthTables();
    UpdateLayout();
    Refresh();
}

void TRtRTFTextInput::SetWordWrap(bool Value)
{
    if (Value == WrapAtWindow)
        return;
    WrapAtWindow = Value;
    if (!(EngineOptions & eoKeepHorzOffset))
        LeftX = 0;
    UpdatePageMetrics(false);
    UpdateLayout();
}

void TRtRTFTextInput::SetZooming(int32_t Value)
{
    if (Value < 1 || Value == Zooming)
        return;
    // RebuildLock is held during the change and then restored to its previous value. A suspended
    // engine skips the layout but still refreshes.
    const bool rebuild = RebuildLock;
    RebuildLock = true;
    Zooming = Value;
    UpdateResolution();
    InvalidateWidthTables();
    if (!Suspended())
        UpdateLayout();
    RebuildLock = rebuild;
    Refresh();
}

void TRtRTFTextInput::SetScreenResMode(TRtScreenResMode Mode)
{
    if (Mode == ScreenResMode)
        return;
    TRtRTFText::SetScreenResMode(Mode);
    UpdateResolution();
    InvalidateWidthTables();
    UpdateLayout();
    Refresh();
}

void TRtRTFTextInput::SetEngineOptions(uint32_t Value)
{
    if (Value == EngineOptions)
        return;
    const uint32_t old = EngineOptions;
    EngineOptions = Value;
    // Leaving suspension flags every paragraph for reformat and rebuilds the layout. Otherwise,
    // turning on eoNoZoomScaling at a zoom other than 100 redoes the resolution. When both change,
    // only the first branch runs.
    if ((old & eoSuspended) && !(Value & eoSuspended)) {
        for (TParagraph* p = FirstPar; p; p = p->Next)
            p->Flags |= parfReformat;
        UpdateLayout();
    } else if (!(old & eoNoZoomScaling) && (Value & eoNoZoomScaling) && Zooming != 100) {
        UpdateResolution();
        UpdateLayout();
    }
    // The view refreshes unless the new options suspend the engine.
    if (!(Value & eoSuspended))
        Refresh();
}
