// The engine's view state: scrolling by scroll-bar codes and pixel amounts,
// keeping the cursor in view, the caret's metrics, the cursor at a point, the
// selection by absolute positions, attribute changes of the selection and the
// change notification to the owner control.
#include "RtRtfTxtPaint.h"

#include "RtList.h"
#include "RtObject.h"
#include "SysUtils.h"

#include <QWidget>

#include <algorithm>
#include <vector>

// ---- change notification -------------------------------------------------------------------------

void TRtRTFTextPaint::NotifyChange(uint32_t Flags)
{
    // Nothing is reported while the engine has no display.
    if (!Displays())
        return;
    // A pending selection change is reported first, and only once; the pending flag is cleared
    // even when no handler is set.
    if (SelChangePending) {
        SelChangePending = false;
        if (OnChangeSelection)
            OnChangeSelection(OwnerControl);
    }
    // This is decided before Flags are merged. A post happens for every change when
    // PostEveryChange is set, for the first change while ChangeFlags is zero, or to retry a post
    // that could not be delivered. ChangeFlags is not reset here, so while it stays non-zero later
    // calls only add their bits.
    const bool post = PostEveryChange || ChangeFlags == 0 || PostPending;
    ChangeFlags |= Flags;
    if (!post)
        return;
    // Without an owner or a handler the post stays pending, so the next call posts whatever the
    // flags are.
    if (OwnerControl && OnPostChange) {
        OnPostChange();
        PostPending = false;
    } else {
        PostPending = true;
    }
}

// ---- scrolling -----------------------------------------------------------------------------------------

bool TRtRTFTextPaint::ScrollDCAllowed() const
{
    // Pixels are moved on the surface only when none of these hold; otherwise the callers repaint
    // the whole view.
    return !(EngineOptions & eoNoScrollDC) && !HasBackground && !RepaintLocked && !UpdatesLocked;
}

// Shows a vertical scroll by Dy pixels: moves the surface and paints the strip
// it uncovers where it can, else repaints everything; then the caret again.
void TRtRTFTextPaint::ShowVertScroll(int32_t Dy, bool Down)
{
    if (OnHideCaret)
        OnHideCaret(this);
    // Example: with VisibleHeightPx 400 and Dy 100 downwards, the surface moves up 100 pixels and
    // only the strip from 300 to 400 is painted. A Dy of zero, a negative Dy or one that reaches
    // the view's height leaves nothing to reuse, so everything is repainted.
    if (Dy < VisibleHeightPx && Dy > 0 && ScrollDCAllowed()) {
        ResetMapMode(referenceCanvas_);
        ScrollSurface(0, Down ? -Dy : Dy, TRect{0, 0, surface_.width(), surface_.height()});
        // Embedded controls are moved before the uncovered strip is painted.
        UpdateEmbeddedControls();
        PaintRect(Down ? TRect{0, VisibleHeightPx - Dy, VisibleWidthPx, VisibleHeightPx}
                       : TRect{0, 0, VisibleWidthPx, Dy});
    } else {
        UpdateEmbeddedControls();
        Refresh();
    }
    if (OnVertScrolled)
        OnVertScrolled(this);
    if (OnShowCaret)
        OnShowCaret(this);
    // ScrollDown and ScrollUp set these flags. ScrollBusy is cleared before the caret is updated,
    // and the direction flag is cleared after it.
    ScrollBusy = false;
    UpdateCaret();
    ScrollingVertically = false;
}

void TRtRTFTextPaint::ScrollDown(int32_t Dy)
{
    // These are the same conditions as the canScroll test in ShowCursor.
    if ((EngineOptions & eoNoScrolling) || NoVertScroll || EditBoxModes.Has(rtemLimitTextHeight) ||
        EditBoxModes.Has(rtemCheckTextFlow))
        return;
    // InRefresh is forced on for the scroll and then restored to the caller's value, so a nested
    // call does not clear an outer refresh state.
    const bool inRefresh = InRefresh;
    InRefresh = true;
    ScrollBusy = true;
    ScrollingVertically = true;
    RefreshPending = true;
    // A negative Dy scrolls upwards and is cut so the top cannot pass the text's start. Example:
    // with TopY at 30 layout units, a Dy worth -50 units becomes -DocToScreen(30).
    if (Dy < 0 && TopY + ScreenToDoc(Dy) < 0)
        Dy = -DocToScreen(TopY);
    ScrollObjectFrame(0, Dy);
    TopY = std::max(0, TopY + ScreenToDoc(Dy));
    // A jump of more than one screen snaps TopY to the top of the line found at the new top. If
    // that line is the text's last one, TopY is set so the line sits two thirds of the way down
    // the view. The huge Dy of SB_BOTTOM ends up here.
    if (Dy > VisibleHeightPx) {
        TParagraph* p = nullptr;
        TLine* l = nullptr;
        FindLineAtPosition(p, l, 0, TopY + 1);
        if (l && !l->Next && !(p && p->Next))
            TopY = std::max(0, l->Top - l->SpaceAbove - 2 * (VisibleHeight / 3));
        else if (l)
            TopY = l->Top;
    }
    // Dy is passed on unchanged, so a jump longer than the view repaints everything.
    ShowVertScroll(Dy, true);
    InRefresh = inRefresh;
}

void TRtRTFTextPaint::ScrollUp(int32_t Dy)
{
    // A TopY below 1 means the view is already at the text's start.
    if (TopY < 1 || (EngineOptions & eoNoScrolling) || NoVertScroll || EditBoxModes.Has(rtemLimitTextHeight) ||
        EditBoxModes.Has(rtemCheckTextFlow))
        return;
    const bool inRefresh = InRefresh;
    InRefresh = true;
    ScrollBusy = true;
    ScrollingVertically = true;
    RefreshPending = true;
    ScrollObjectFrame(0, -Dy);
    TopY -= ScreenToDoc(Dy);
    // The overshoot is taken back from Dy, so only the distance actually moved is shown. Example:
    // TopY 10 and a Dy worth 30 units give TopY -20; Dy then loses DocToScreen(20) and TopY
    // becomes 0.
    if (TopY < 0) {
        Dy += DocToScreen(TopY);
        TopY = 0;
    }
    ShowVertScroll(Dy, false);
    InRefresh = inRefresh;
}

void TRtRTFTextPaint::UpdateEmbeddedControls()
{
    // The references first: finding an object's place moves the list's current item.
    TRtObjReferenceList* refs = ObjRefList();
    std::vector<int32_t> ids;
    for (TRtListItem* it = refs->FirstItem(); it; it = it->Next)
        ids.push_back(it->Id);
    for (const int32_t id : ids) {
        TTextObj* ref = refs->GetTextObj(id);
        auto* obj = ref ? dynamic_cast<TRtObject*>(ref->Object) : nullptr;
        QWidget* control = obj ? obj->GetControl() : nullptr;
        // References without an object or a control, and hidden controls, are passed over.
        if (!control || !control->isVisible())
            continue;
        // The object's screen rectangle is computed before its control is placed.
        CalcObjectScreenRect(obj);
        obj->PlaceControl(ref, PaintCanvas());
    }
}

void TRtRTFTextPaint::ScrollRight(int32_t Dx)
{
    if ((EngineOptions & eoNoScrolling) || NoHorzScroll || EditBoxModes.Has(rtemLimitTextWidth))
        return;
    if (OnHideCaret)
        OnHideCaret(this);
    // LeftX is zero or negative: it is how far the layout is shifted to the left.
    int32_t d = ScreenToDoc(Dx);
    // The step is capped so that the layout's right edge plus RightScreenOffset does not scroll
    // past the view's right edge. Example: LayoutTextWidth 1000, offset 0, VisibleWidth 600 and
    // LeftX -300 allow at most 100 more units.
    d = std::min(d, LeftX + Header()->LayoutTextWidth + ScreenToDoc(RightScreenOffset) - VisibleWidth);
    // When there is no room left the view stays where it is, but the caret, the callbacks and the
    // change notice still run.
    if (d > 0) {
        ScrollObjectFrame(-DocToScreen(d), 0);
        LeftX -= d;
        // A step narrower than the view moves the surface left and paints only the px-wide strip
        // uncovered on the right.
        if (d < VisibleWidth && ScrollDCAllowed()) {
            const int32_t px = DocToScreen(d);
            ScrollSurface(-px, 0, TRect{0, 0, surface_.width(), surface_.height()});
            SelectMapMode(true);
            PaintRect(TRect{VisibleWidthPx - px, 0, VisibleWidthPx, VisibleHeightPx});
        } else {
            Refresh();
        }
    }
    if (OnShowCaret)
        OnShowCaret(this);
    if (OnHorzScrolled)
        OnHorzScrolled(this);
    NotifyChange(rtchHorzScroll);
    UpdateCaret();
}

void TRtRTFTextPaint::ScrollLeft(int32_t Dx)
{
    if ((EngineOptions & eoNoScrolling) || NoHorzScroll || EditBoxModes.Has(rtemLimitTextWidth))
        return;
    int32_t d = ScreenToDoc(Dx);
    // Scrolling left moves LeftX up towards zero, and a step past the left edge is cut. Example:
    // LeftX -50 and a step of 80 units give 50, which leaves LeftX at 0.
    if (LeftX + d > 0)
        d = -LeftX;
    // At the left edge the call returns before the caret is hidden or any notice is sent.
    if (d < 1)
        return;
    ScrollObjectFrame(DocToScreen(d), 0);
    LeftX += d;
    if (OnHideCaret)
        OnHideCaret(this);
    // The whole view is repainted when the step is at least the view's width plus the right
    // offset, or when copying pixels is not allowed.
    if (d >= ScreenToDoc(RightScreenOffset) + VisibleWidth || !ScrollDCAllowed()) {
        Refresh();
    } else {
        const int32_t px = DocToScreen(d);
        ScrollSurface(px, 0, TRect{0, 0, surface_.width(), surface_.height()});
        PaintRect(TRect{0, 0, px, VisibleHeightPx});
    }
    if (OnShowCaret)
        OnShowCaret(this);
    if (OnHorzScrolled)
        OnHorzScrolled(this);
    NotifyChange(rtchHorzScroll);
    UpdateCaret();
}

void TRtRTFTextPaint::VScroll(int32_t Code, int32_t Pos)
{
    // Only the scroll-bar codes 0 to 7 are handled; any other code is ignored.
    if (!Displays() || Code < 0 || Code > 7)
        return;
    // Downward steps are taken only while some text lies below the view. Upward steps need no such
    // check, because ScrollUp stops at the top.
    const bool more = TopY + VisibleHeight < TextHeight;
    switch (Code) {
    // A line step is 16 pixels and a page step is the view's height in pixels.
    case SB_LINEUP:
        ScrollUp(16);
        break;
    case SB_LINEDOWN:
        if (more)
            ScrollDown(16);
        break;
    case SB_PAGEUP:
        ScrollUp(VisibleHeightPx);
        break;
    case SB_PAGEDOWN:
        if (more)
            ScrollDown(VisibleHeightPx);
        break;
    // Pos is a layout position compared with TopY, and the difference is converted to pixels for
    // the scroll calls.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (Pos < TopY)
            ScrollUp(DocToScreen(TopY - Pos));
        else if (Pos > TopY)
            ScrollDown(DocToScreen(Pos - TopY));
        break;
    case SB_TOP:
        ScrollUp(DocToScreen(TopY));
        break;
    case SB_BOTTOM:
        // This distance is larger than any text, so ScrollDown's jump branch places the last line;
        // unlike the other downward codes, it is not gated by more.
        ScrollDown(16777215);
        break;
    }
}

void TRtRTFTextPaint::HScroll(int32_t Code, int32_t Pos)
{
    if (!Displays() || Code < 0 || Code > 7)
        return;
    // A page step is three quarters of the view's width: 800 pixels give 600.
    const int32_t w = VisibleWidthPx;
    // p is the horizontal scroll position in layout units, the same units as Pos.
    const int32_t p = -LeftX;
    switch (Code) {
    case SB_LINELEFT:
        ScrollLeft(16);
        break;
    case SB_LINERIGHT:
        ScrollRight(16);
        break;
    case SB_PAGELEFT:
        ScrollLeft(w - w / 4);
        break;
    case SB_PAGERIGHT:
        ScrollRight(w - w / 4);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (Pos < p)
            ScrollLeft(DocToScreen(p - Pos));
        else if (Pos > p)
            ScrollRight(DocToScreen(Pos - p));
        break;
    case SB_LEFT:
        ScrollLeft(DocToScreen(-LeftX));
        break;
    case SB_RIGHT:
        // ScrollRight cuts the huge step at the layout's right edge.
        ScrollRight(16777215);
        break;
    }
}

// ---- cursor and caret -------------------------------------------------------------------------------

void TRtRTFTextPaint::ShowCursor()
{
    // Nothing is done while the view is locked or suspended, or when there is no cursor line.
    if (!Displays() || UpdatesLocked || RepaintLocked || Suspended() || PaintLocked || !CursorLine)
        return;
    TLine* l = CursorLine;
    const bool canScroll = !(EngineOptions & eoNoScrolling) && !NoVertScroll &&
                           !EditBoxModes.Has(rtemLimitTextHeight) && !EditBoxModes.Has(rtemCheckTextFlow);
    // A line at least as tall as the view cannot be shown whole, so its top is put at the view's
    // top.
    const bool tall = l->Height + l->SpaceAbove >= VisibleHeight;
    // CursorLineToTop forces the same alignment, even where scrolling is otherwise off, and it
    // includes the space above the line. It is a one-shot request and is cleared here.
    if ((canScroll && tall) || CursorLineToTop) {
        const int32_t top = l->Top - (CursorLineToTop ? l->SpaceAbove : 0);
        if (top != TopY) {
            TopY = std::max(0, top);
            Refresh();
        }
        CursorLineToTop = false;
    } else if (canScroll) {
        // The line's top, including its space above, has to be in view.
        const int32_t top = l->Top - l->SpaceAbove;
        if (top < TopY) {
            const int32_t d = TopY - top;
            // A gap of a screen or more jumps with a full repaint; a smaller gap goes through
            // ScrollUp's pixel copy.
            if (d >= VisibleHeight) {
                TopY = std::max(0, TopY - d);
                Refresh();
            } else if (d >= 1) {
                ScrollUp(DocToScreen(d));
            }
        } else if (l->Top + l->Height > TopY + VisibleHeight) {
            // Below the view, the step leaves room for one more line of the same height under the
            // cursor line, plus a small margin. Example: TopY 0, VisibleHeight 500, Top 490 and
            // Height 20 give 490 + 40 - 498 = 32 units plus the margin.
            const int32_t d = l->Top + 2 * l->Height - TopY - (VisibleHeight - 2) + DocToScreen(4);
            if (d >= VisibleHeight) {
                TopY += d;
                Refresh();
            } else if (d >= 1) {
                ScrollDown(DocToScreen(d));
            }
        }
    }
    // The metrics come first because the horizontal test uses CaretX.
    UpdateCaretMetrics();
    // s is the caret's x position within the view.
    const int32_t s = CaretX + LeftX;
    // A caret left of the view is brought a third of the way in: VisibleWidth 600 and s -50 give a
    // step of 250, which leaves s at 200. A caret past the right edge, when lines are not wrapped
    // at the window, ends two thirds across: s 650 gives a step of 250 and s 400.
    if (s < 0)
        ScrollLeft(DocToScreen(VisibleWidth / 3 - s));
    else if (s > VisibleWidth - 4 && !WrapAtWindow)
        ScrollRight(DocToScreen(VisibleWidth / 3 + s - VisibleWidth));
    // These callbacks and the notice fire on every call, whether anything scrolled or not.
    if (OnCaretMoved)
        OnCaretMoved(this);
    if (OnHorzScrolled)
        OnHorzScrolled(this);
    if (OnVertScrolled)
        OnVertScrolled(this);
    NotifyChange(rtchCharAttr | rtchParAttr);
    ReportCaretPosition();
}

void TRtRTFTextPaint::ReportCaretPosition()
{
    // Under FormatLock nothing is reported and the last values are kept, so the change is reported
    // by a later call.
    if (FormatLock)
        return;
    // Each callback fires only when its coordinate differs from the last one reported.
    if (OnYPosChanged && CaretY != LastYPos) {
        OnYPosChanged(OwnerControl);
        LastYPos = CaretY;
    }
    if (OnXPosChanged && CaretX != LastXPos) {
        OnXPosChanged(OwnerControl);
        LastXPos = CaretX;
    }
}

void TRtRTFTextPaint::UpdateCaretMetrics()
{
    if (RepaintLocked || !CursorPar || !CursorLine)
        return;
    TLine* l = CursorLine;
    CaretX = GetCharX(CursorPar, l, CursorPos);
    // A configured caret width is given in screen pixels; without one the caret is one layout unit
    // wide.
    const int32_t setWidth = CaretWidthSetting > 0 ? ScreenToDoc(CaretWidthSetting) : 1;
    // onChar is false at the line's end, on a line without attributes, and on a zero-width
    // character.
    const bool onChar = l->Attrs && CursorPos < l->Length && l->Attrs[CursorPos].Width > 0;
    if (!onChar) {
        UpdateCharWidths(&CurrentAttr);
        // Inside a table the row's line height is used. A non-zero baseline that is smaller than
        // that height caps it, so the caret ends on the baseline.
        CaretHeight = currentTable_ ? currentTable_->LineHeight : l->Height;
        if (l->Base != 0 && l->Base < CaretHeight)
            CaretHeight = l->Base;
        CaretWidth = setWidth;
    } else {
        const TAttr& a = l->Attrs[CursorPos];
        // An object stored under character code 1, 2 or 3 gets a thin caret of the object's base
        // height, placed one pixel to the left.
        if (a.Style.Has(afsIsObject) && l->Chars[CursorPos] >= 1 && l->Chars[CursorPos] <= 3) {
            CaretHeight = a.Base;
            CaretWidth = 2;
            CaretX -= ScreenToDoc(1);
        } else {
            // The font size is scaled by the layout's vertical resolution over 100, the baseline
            // offset is added, and the result is capped at the character's height.
            CaretHeight = std::min<int32_t>(MulDiv(a.Size, Header()->LayoutYRes, 100) + a.Base, a.Height);
            // In overwrite mode the caret covers the whole character it would replace.
            CaretWidth = Inserting ? setWidth : a.Width;
        }
    }
    // A paragraph drawn as a whole, once formatted, gets a caret that spans the visible width and
    // the whole line, and the baseline alignment below is skipped.
    if ((CursorPar->ExtFlags & parxDrawnWhole) && !(CursorPar->ExtFlags & parxNotFormatted)) {
        CaretWidth = VisibleWidth;
        CaretX = ScreenToDoc(LeftScreenOffset + GapWidth);
        CaretY = l->Top;
        CaretHeight = l->Height;
        return;
    }
    // The caret's bottom sits on the baseline, but its top never rises above the line's top: Top
    // 100, Base 30 and CaretHeight 20 give CaretY 110.
    CaretY = std::max(l->Top, l->Top + l->Base - CaretHeight);
}

void TRtRTFTextPaint::UpdateCaret()
{
    if (FormatLock || RepaintLocked || !Displays() || Suspended() || PaintLocked || !CursorLine)
        return;
    UpdateCaretMetrics();
    const TLine* l = CursorLine;
    // The caret is shown while its line overlaps the view vertically and its x lies in the view,
    // with 4 units of slack on the right; otherwise it is hidden.
    const bool visible = CaretY + l->Height >= TopY && l->Top <= TopY + VisibleHeight && CaretX >= -LeftX &&
                         CaretX + LeftX <= VisibleWidth + 4;
    if (visible) {
        if (OnCaretMoved)
            OnCaretMoved(this);
        if (OnShowCaret)
            OnShowCaret(this);
    } else if (OnHideCaret) {
        OnHideCaret(this);
    }
}

bool TRtRTFTextPaint::MoveCursorToPoint(int32_t X, int32_t Y, bool KeepVisible, bool DeselectObject)
{
    // The object is deselected before the display check, so this happens even when nothing is
    // displayed.
    if (DeselectObject)
        SelectObject(nullptr);
    if (!Displays())
        return false;
    // With cursor moves disabled, the call reports success without moving the cursor.
    if (EngineOptions & eoNoCursorMoves)
        return true;
    // This records whether the old cursor line was in view before the move; KeepVisible scrolls
    // only in that case.
    const bool wasVisible = CursorLine && CursorLine->Top >= TopY && CursorLine->Top <= TopY + VisibleHeight;
    TParagraph* p = nullptr;
    TLine* l = nullptr;
    // Window pixels become layout units before the scroll offsets apply.
    const int32_t x = ScreenToDoc(X) - LeftX;
    FindLineAtPosition(p, l, x, ScreenToDoc(Y) + TopY);
    // A point that matches no line leaves the cursor where it was.
    if (!p || !l)
        return false;
    CursorPar = p;
    CursorLine = l;
    CursorPos = GetCharIndexAtX(p, l, x);
    // The cursor never stays on the second byte of a double-byte pair. It steps back to the lead
    // byte while a reversed selection is being extended, and past the pair otherwise.
    if (l->Attrs && CursorPos < l->Length && l->Attrs[CursorPos].Style.Has(afsDBCSTwo)) {
        if (Selecting && SelReversed && CursorPos >= 1)
            --CursorPos;
        else
            ++CursorPos;
    }
    // Only a line that reaches below the view is handled; nothing scrolls upwards here.
    if (KeepVisible && wasVisible) {
        const int32_t bottom = l->Top + l->Height;
        if (bottom > TopY + VisibleHeight)
            ScrollDown(DocToScreen(bottom - TopY - VisibleHeight));
    }
    return true;
}

void TRtRTFTextPaint::SetCaretRect(TParagraph* Par, TLine* Line, int32_t Kind, int32_t Pos)
{
    if (!Par || !Line) {
        // Without a paragraph and a line the rectangle is marked invalid, and its old values are
        // left as they were.
        CaretRectValid = false;
        return;
    }
    // The rectangle is in layout units relative to the view, with the scroll offsets applied; it
    // is two screen pixels wide and one line tall.
    const int32_t x = GetCharX(Par, Line, Pos) + LeftX;
    const int32_t y = Line->Top - TopY;
    CaretRect = TRect{x, y, x + ScreenToDoc(2), y + Line->Height};
    CaretRectValid = true;
    CaretRectKind = Kind;
}

void TRtRTFTextPaint::SkipHiddenAtCursor()
{
    if (!CursorLine || !CursorLine->Attrs)
        return;
    // The loop stops at the line's length, so the cursor may end up at the line's end.
    while (CursorPos < CursorLine->Length && CursorLine->Attrs[CursorPos].Width == 0)
        ++CursorPos;
}

// ---- selection by position ------------------------------------------------------------------------

bool TRtRTFTextPaint::GetSelection(int32_t& Start, int32_t& Length)
{
    // Without a selection the method returns false and leaves Start and Length untouched.
    if (!SelStartPar || !SelEndPar)
        return false;
    const int32_t s = CharPosOf(SelStartPar, SelStartLine, SelStartPos);
    const int32_t e = CharPosOf(SelEndPar, SelEndLine, SelEndPos);
    // When SelReversed is set, the end fields hold the earlier position, so Start is taken from
    // them.
    if (SelReversed) {
        Start = e;
        Length = s - e;
    } else {
        Start = s;
        Length = e - s;
    }
    return true;
}

void TRtRTFTextPaint::SetSelStart(int32_t Start)
{
    // SetSelStart and SetSelLength only store their values until both have been given once; after
    // that, each call reapplies the selection with the latest pair. The given flags are never
    // cleared here.
    SelStartValue = Start;
    SelStartGiven = true;
    if (SelLengthGiven)
        SetSelection(SelStartValue, SelLengthValue);
    // After the selection is set, its start is clamped to its line, and CurrentAttr takes the
    // attributes of the character at that position, if there is one.
    if (SelStartPar && SelStartLine) {
        SelStartPos = std::clamp<int32_t>(SelStartPos, 0, SelStartLine->Length);
        if (SelStartLine->Attrs && SelStartPos < SelStartLine->Length)
            CurrentAttr = SelStartLine->Attrs[SelStartPos];
    }
}

void TRtRTFTextPaint::SetSelLength(int32_t Length)
{
    SelLengthValue = Length;
    SelLengthGiven = true;
    if (SelStartGiven)
        SetSelection(SelStartValue, SelLengthValue);
}

void TRtRTFTextPaint::SetSelection(int32_t Start, int32_t Length)
{
    // All line selection flags and the old selection are cleared first, so each call replaces the
    // previous selection.
    SelReversed = false;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            l->Flags &= ~(linfSelected | linfSelBoundary);
    MarkedChain = nullptr;
    SelStartPar = SelEndPar = nullptr;
    SelStartLine = SelEndLine = nullptr;
    SelStartPos = SelEndPos = 0;
    // A zero length, or a text with no paragraphs, leaves no selection.
    if (Length == 0 || !FirstPar)
        return;
    // A negative length selects backwards from Start: Start 10 with Length -4 selects 6 to 10.
    if (Length < 0) {
        Start += Length;
        Length = -Length;
    }
    // Positions past the end of the text are clamped to it.
    int32_t textEnd = -1;
    // textEnd is the position just past the last character, with each paragraph break counting as
    // one: paragraphs of 5 and 3 characters give -1 + 6 + 4 = 9.
    for (const TParagraph* p = FirstPar; p; p = p->Next)
        textEnd += GetParLength(p) + 1;
    Start = std::clamp(Start, 0, textEnd);
    const int32_t end = std::clamp(Start + Length, Start, textEnd);
    // A range that lies wholly at or past the end selects nothing.
    if (end == Start)
        return;

    // count is the absolute position where the current line starts; each paragraph break adds one
    // at the end of the loop.
    int32_t count = 0;
    bool started = false;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        for (TLine* l = p->Lines; l; l = l->Next) {
            // A start that equals the line's end is taken on this line, then moved to the start of
            // the next line when the paragraph has one.
            if (!started && Start <= count + l->Length) {
                started = true;
                SelStartPar = p;
                SelStartLine = l;
                SelStartPos = Start - count;
                // A selection holds whole double-byte characters.
                if (SelStartPos > 0 && IsDBCSTwo(l, SelStartPos))
                    --SelStartPos;
                if (SelStartPos == l->Length && l->Next) {
                    SelStartLine = l->Next;
                    SelStartPos = 0;
                }
            }
            // Every line from the start line through the end line is flagged as selected.
            if (started) {
                l->Flags |= linfSelected;
                if (end <= count + l->Length) {
                    SelEndPar = p;
                    SelEndLine = l;
                    SelEndPos = end - count;
                    // The end is pushed past the second byte of a pair, so the pair is selected
                    // whole.
                    if (IsDBCSTwo(l, SelEndPos))
                        ++SelEndPos;
                    // The cursor is placed at the selection's end.
                    CursorPar = p;
                    CursorLine = l;
                    CursorPos = SelEndPos;
                    // Lines are marked as changed and repainted here only when the selection stays
                    // within one paragraph.
                    if (SelStartPar == SelEndPar) {
                        for (TLine* m = p->Lines; m; m = m->Next)
                            m->Flags |= linfChanged;
                        Refresh();
                    }
                    NotifySelectionChange();
                    return;
                }
            }
            count += l->Length;
        }
        // This counts the paragraph break.
        ++count;
    }
}

// ---- attribute changes --------------------------------------------------------------------------------

void TRtRTFTextPaint::ApplyAttrToLine(TLine* Line, int32_t From, int32_t To, const TAttr& Attr, uint32_t Mask)
{
    if (!Line->Attrs)
        return;
    // Both bounds are clamped to the line, so an out-of-range From or To changes fewer characters,
    // or none.
    From = std::clamp<int32_t>(From, 0, Line->Length);
    To = std::clamp<int32_t>(To, 0, Line->Length);
    for (int32_t i = From; i < To; ++i) {
        // Each character's attributes are copied, changed by the bits of Mask and written back
        // through SetCharAttr.
        TAttr a = Line->Attrs[i];
        ModifyAttr(Line, a, Mask, Attr, -1);
        SetCharAttr(Line, i, a);
    }
    // A font or charset change makes or undoes pairs; positions placed before the next
    // measuring must see them.
    if (Mask & 1)
        MarkDBCSPairs(Line);
}

void TRtRTFTextPaint::SetCurrentAttr(const TAttr& Attr, uint32_t Mask)
{
    // This is the shared ending: CurrentAttr changes as well, then the layout is updated, the view
    // repainted and the cursor shown.
    auto finish = [this](bool ModifyCurrent, const TAttr& A, uint32_t M) {
        if (ModifyCurrent)
            ModifyAttr(nullptr, CurrentAttr, M, A, -1);
        UpdateAfterChange(true);
        Refresh();
        UpdateCaret();
        ShowCursor();
    };
    // Marked table cells take precedence over a selection, and every marked paragraph is changed
    // whole.
    if (MarkedCells > 0) {
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            // Paragraphs flagged parxOneAttr are skipped by both the marked-cell and the selection
            // paths.
            if (!(p->Flags & parfMarked) || (p->ExtFlags & parxOneAttr))
                continue;
            p->Flags |= parfReformat;
            // An empty paragraph has no characters to carry attributes, so its paragraph attribute
            // is changed instead.
            if (GetParLength(p) == 0)
                ModifyAttr(nullptr, p->ParAttr, Mask, Attr, -1);
            for (TLine* l = p->Lines; l; l = l->Next)
                ApplyAttrToLine(l, 0, l->Length, Attr, Mask);
        }
        finish(true, Attr, Mask);
        return;
    }
    if (SelStartPar && SelEndPar && SelStartLine && SelEndLine) {
        TParagraph* fp = SelStartPar;
        TLine* fl = SelStartLine;
        int32_t fpos = SelStartPos;
        TParagraph* lp = SelEndPar;
        TLine* ll = SelEndLine;
        int32_t lpos = SelEndPos;
        // A reversed selection has its end before its start, so the two ends are ordered by
        // absolute position first.
        if (CharPosOf(fp, fl, fpos) > CharPosOf(lp, ll, lpos)) {
            std::swap(fp, lp);
            std::swap(fl, ll);
            std::swap(fpos, lpos);
        }
        for (TParagraph* p = fp; p; p = p->Next) {
            if (!(p->ExtFlags & parxOneAttr)) {
                p->Flags |= parfReformat;
                // In the first paragraph, lines before the start line are skipped; each later
                // paragraph is inside from its first line.
                bool inside = p != fp;
                for (TLine* l = p->Lines; l; l = l->Next) {
                    if (l == fl && p == fp)
                        inside = true;
                    if (!inside)
                        continue;
                    // Only the start line begins at fpos and only the end line stops at lpos; the
                    // lines between change whole, and a single-line selection covers fpos to lpos.
                    const int32_t from = (p == fp && l == fl) ? fpos : 0;
                    const int32_t to = (p == lp && l == ll) ? lpos : l->Length;
                    ApplyAttrToLine(l, from, to, Attr, Mask);
                    if (p == lp && l == ll)
                        break;
                }
            }
            // The walk stops at the end paragraph even when that paragraph was skipped as
            // parxOneAttr.
            if (p == lp)
                break;
        }
        finish(true, Attr, Mask);
        return;
    }
    // With no marks and no selection only the attribute for new text changes, and an empty cursor
    // paragraph also takes it as its own.
    ModifyAttr(nullptr, CurrentAttr, Mask, Attr, -1);
    if (CursorPar && GetParLength(CursorPar) == 0)
        CursorPar->ParAttr = CurrentAttr;
    CheckEditBox();
    // While suspended or paint-locked, only the attribute is stored; widths, layout and repaint
    // are skipped.
    if (Suspended() || PaintLocked)
        return;
    SkipHiddenAtCursor();
    UpdateCharWidths(&CurrentAttr);
    // Layout and repaint happen only for rich text.
    if (RichText())
        UpdateLayout();
    NotifyChange(rtchCharAttr);
    if (RichText())
        Refresh();
}

void TRtRTFTextPaint::ChangeStyle(WrtStyle Style, int32_t Mode)
{
    if (AttrChangesLocked)
        return;
    // OnParagraphStyle fires once for each paragraph the cursor is in, and not again for repeated
    // changes inside it.
    if (CursorPar != LastStyleParagraph && OnParagraphStyle) {
        OnParagraphStyle(OwnerControl, CursorPar);
        LastStyleParagraph = CursorPar;
    }
    TAttr a;
    a.Style = Style;
    // The mask depends on whether Style is empty and, when it is not, on whether Mode is 1.
    const uint32_t mask = Style.Empty() ? 128 : Mode == 1 ? 64 : 0x400;
    SetCurrentAttr(a, mask);
    // After the change the whole text is reformatted, and the caret's metrics are recalculated
    // before the view is repainted and the cursor shown.
    ReformatText(nullptr);
    if (CursorPar)
        UpdateCaretMetrics();
    Refresh();
    ShowCursor();
}
