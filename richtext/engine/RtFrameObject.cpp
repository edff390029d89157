/*
 * A selection frame around an embedded document object: eight small handle widgets let the user
 * resize it, and dragging the frame body moves the object to a new place in the text. A handle's
 * press, move and release events call HandleDown, HandleMove and HandleUp on its frame. While
 * Sizing is set, the frame's geometry follows the mouse, and on release the new inner pixel size
 * goes to the environment in twips. The frame's own mouse events call FrameDown, FrameMove and
 * FrameUp, which move the frame, track a drop line and caret, and let the environment move the
 * entry. Right clicks and moves outside a drag go on to the parent widget.
 */
#include "RtFrameObject.h"

#include "Canvas.h"
#include "RtObject.h"
#include "RtObjectEnv.h"
#include "RtPlatform.h"
#include "RtRtfTxtInput.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Corners carry -1 on both axes, which HandleDown treats as a request to keep the ratio; edge
// handles carry a nonzero factor only on the axis they change.
struct THandleDef {
    int32_t XFactor, YFactor;
    Qt::CursorShape Cursor;
};
// Ordered clockwise from the top-left corner, matching the positions PlaceHandles gives each
// index.
constexpr THandleDef HandleDefs[8] = {
    {-1, -1, Qt::SizeFDiagCursor}, {0, 1, Qt::SizeVerCursor},  {-1, -1, Qt::SizeBDiagCursor},
    {1, 0, Qt::SizeHorCursor},     {-1, -1, Qt::SizeFDiagCursor}, {0, 1, Qt::SizeVerCursor},
    {-1, -1, Qt::SizeBDiagCursor}, {1, 0, Qt::SizeHorCursor},
};
constexpr int32_t HandlePixels = 7;

// SysColor's result holds red in the low byte, then green, then blue.
QColor ToQColor(TColor C)
{
    const TColor rgb = RtPlatform().SysColor(C);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

} // namespace

// ---- handles ------------------------------------------------------------------------------------------

TRtFrameObjectIcon::TRtFrameObjectIcon(TRtFrameObject* AFrame, uint8_t AKind)
    : QWidget(AFrame), Frame(AFrame), Kind(AKind), XFactor(HandleDefs[AKind].XFactor),
      YFactor(HandleDefs[AKind].YFactor)
{
    // Handles are square; PlaceHandles reads their size back from handle 0's width.
    resize(HandlePixels, HandlePixels);
    setCursor(HandleDefs[AKind].Cursor);
}

void TRtFrameObjectIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setBrush(ToQColor(clWindow));
    p.setPen(QPen(ToQColor(RtObjectHandleColor), 1));
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void TRtFrameObjectIcon::mousePressEvent(QMouseEvent* Event)
{
    Frame->HandleDown(this, Event->globalPosition().toPoint());
}

void TRtFrameObjectIcon::mouseMoveEvent(QMouseEvent* Event)
{
    Frame->HandleMove(this, Event->globalPosition().toPoint());
}

void TRtFrameObjectIcon::mouseReleaseEvent(QMouseEvent*) { Frame->HandleUp(this); }

// ---- frame ---------------------------------------------------------------------------------------------

TRtFrameObject::TRtFrameObject(QWidget* Parent) : QWidget(Parent)
{
    // Every pixel is covered by paintEvent, either with the hatched border and window colour or
    // with the object bitmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (uint8_t k = 0; k < 8; ++k)
        Handles[k] = new TRtFrameObjectIcon(this, k);
}

TRtFrameObject::~TRtFrameObject()
{
    // The pointers are cleared as each handle is deleted, so nothing later in teardown reaches a
    // freed handle.
    for (TRtFrameObjectIcon*& h : Handles) {
        delete h;
        h = nullptr;
    }
}

void TRtFrameObject::PlaceHandles()
{
    // HandleMove returns early while this flag is set, so handle moves made here do not feed back
    // into the resize.
    PlacingHandles = true;
    const int32_t s = Handles[0]->width();
    const int32_t w = width(), h = height();
    const QPoint at[8] = {{0, 0},         {(w - s) / 2, 0}, {w - s, 0},         {w - s, (h - s) / 2},
                          {w - s, h - s}, {(w - s) / 2, h - s}, {0, h - s}, {0, (h - s) / 2}};
    for (int k = 0; k < 8; ++k)
        Handles[size_t(k)]->move(at[k]);
    PlacingHandles = false;
}

void TRtFrameObject::resizeEvent(QResizeEvent*)
{
    // Keeps room for a border band of HandleSize on each side; the resize call raises another
    // resizeEvent with the corrected size.
    if (width() < 2 * HandleSize || height() < 2 * HandleSize)
        resize(std::max(width(), 2 * HandleSize), std::max(height(), 2 * HandleSize));
    // During a drag, HandleMove places the handles itself after setGeometry.
    if (!Sizing)
        PlaceHandles();
}

void TRtFrameObject::paintEvent(QPaintEvent*)
{
    TCanvas c(this);
    TRtRTFTextInput* engine = Env ? Env->Engine : nullptr;
    const int32_t w = width(), h = height(), b = HandleSize;
    // The hatched band, HandleSize wide, is drawn only when thin frames are off or there is no
    // engine, with a black line around the inner area.
    if (!engine || !engine->ViewOptions.Has(rtThinObjectFrames)) {
        QPainter* p = c.Painter();
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(QBrush(Qt::black, Qt::BDiagPattern));
            p->fillRect(0, 0, w, h, ToQColor(clWindow));
            p->drawRect(0, 0, w, b);
            p->drawRect(0, h - b, w, b);
            p->drawRect(0, b, b, h - 2 * b);
            p->drawRect(w - b, b, b, h - 2 * b);
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(Qt::black, 1));
            p->drawRect(b - 1, b - 1, w - 2 * b + 1, h - 2 * b + 1);
        }
    }
    if (Obj && engine) {
        // The object through an off-screen bitmap over the paper colour.
        TBitmap bitmap;
        // The bitmap covers only the inner area and is at least 1x1 pixel, even when the frame is
        // at its minimum size.
        bitmap.SetSize(std::max(1, w - 2 * b), std::max(1, h - 2 * b));
        bitmap.Canvas().Brush().SetColor(RtPlatform().SysColor(engine->GetPaperColor()));
        bitmap.Canvas().FillRect(TRect{0, 0, bitmap.Width(), bitmap.Height()});
        if (Obj->UseTextFont)
            bitmap.Canvas().Font().Assign(Obj->Font);
        Obj->PaintTo(&bitmap.Canvas(), TRect{0, 0, bitmap.Width(), bitmap.Height()});
        c.Draw(b, b, bitmap.Image());
    }
}

void TRtFrameObject::HandleDown(TRtFrameObjectIcon* Handle, const QPoint& Global)
{
    if (Sizing || !Handle)
        return;
    // The handle takes the mouse's moves and its release until the drag ends.
    Handle->grabMouse();
    Sizing = true;
    StartWidth = width();
    StartHeight = height();
    StartPoint = Global;
    startPos_ = pos();
    // A corner keeps the width-to-height ratio of the object it resizes.
    KeepRatio = Handle->XFactor < 0;
    const TRtObject* obj = DraggedObject();
    // For example, an object 2880 by 1440 twips gives a ratio of 2.0; a zero height leaves the
    // ratio at 0, and later steps then skip the ratio.
    ratio_ = KeepRatio && obj && obj->GetHeightTW() != 0 ? double(obj->GetWidthTW()) / obj->GetHeightTW() : 0;
    if (Env)
        Env->Moved = false;
}

TRtObject* TRtFrameObject::DraggedObject() const
{
    // The object the entry references is the one a drag resizes.
    if (Entry)
        if (auto* obj = dynamic_cast<TRtObject*>(Entry->Object))
            return obj;
    return Obj;
}

void TRtFrameObject::HandleMove(TRtFrameObjectIcon* Handle, const QPoint& Global)
{
    if (!Sizing || PlacingHandles || !Handle)
        return;
    // The frame follows the whole movement since the mouse went down on the handle.
    int32_t dx = Handle->XFactor != 0 ? Global.x() - StartPoint.x() : 0;
    int32_t dy = Handle->YFactor != 0 ? Global.y() - StartPoint.y() : 0;
    // Jitter under 2 pixels on both axes counts as no movement.
    if (std::abs(dx) < 2 && std::abs(dy) < 2)
        dx = dy = 0;
    // What the frame grows by on each axis: a handle on the left or top edge grows it against the mouse.
    int32_t gx = Handle->MovesLeft() ? -dx : dx;
    int32_t gy = Handle->MovesTop() ? -dy : dy;
    if (KeepRatio) {
        // At a corner the larger movement counts for both axes.
        const int32_t g = std::abs(gx) >= std::abs(gy) ? gx : gy;
        gx = gy = g;
    }
    // The least size, and a frame already below it does not grow while the mouse goes inwards.
    const bool line = dynamic_cast<TRtOHorzLine*>(DraggedObject()) != nullptr;
    // The lower bound is 16 pixels, or the start size if that is already smaller; a horizontal
    // line may be as low as 8. Dragging the top-left corner 10 pixels left on a 100-pixel-wide
    // frame gives gx = 10 and w = 110.
    int32_t w = std::max(StartWidth + gx, std::min(StartWidth, 16));
    const int32_t h = std::max(StartHeight + gy, std::min(StartHeight, line ? 8 : 16));
    if (KeepRatio && ratio_ != 0)
        w = Round32((h - 2 * HandleSize) * ratio_) + 2 * HandleSize;
    // The edges the handle does not move stay where they were.
    const int32_t left = Handle->XFactor != 0 && Handle->MovesLeft() ? startPos_.x() + StartWidth - w : startPos_.x();
    const int32_t top = Handle->YFactor != 0 && Handle->MovesTop() ? startPos_.y() + StartHeight - h : startPos_.y();
    // The object's position changes only when the left or top edge moved, which HandleUp passes on
    // through OnObjectMove.
    if (Env && (dx != 0 || dy != 0) &&
        ((Handle->XFactor != 0 && Handle->MovesLeft()) || (Handle->YFactor != 0 && Handle->MovesTop())))
        Env->Moved = true;
    setGeometry(left, top, w, h);
    PlaceHandles();
    update();
}

void TRtFrameObject::HandleUp(TRtFrameObjectIcon* Handle)
{
    if (!Sizing)
        return;
    TRtRTFTextInput* e = Env ? Env->Engine : nullptr;
    if (Handle)
        Handle->releaseMouse();
    Sizing = false;
    if (!e || !Obj || !Entry) {
        KeepRatio = false;
        return;
    }
    // The caret is hidden while the size is applied and the document refreshes, and shown again at
    // the end.
    if (e->OnHideCaret)
        e->OnHideCaret(e);
    const bool updates = e->UpdatesLocked;
    const int32_t topY = e->TopY;
    // The undo record is taken before ApplySize, so it holds the old size.
    e->AddObjectUndo(Obj, ukObjectSize, ulGraphic);
    // Pixels per inch at the current zoom: 96 screen ppi at zoom 200 gives 192. With 1440 twips
    // per inch, an inner width of 96 pixels then becomes 720 twips; the result is at least 10.
    const int32_t ppi = MulDiv(RtPlatform().ScreenPixelsPerInch(), e->Zooming, 100);
    int32_t wt = std::max(10, MulDiv(width() - 2 * HandleSize, 1440, ppi));
    const int32_t ht = std::max(10, MulDiv(height() - 2 * HandleSize, 1440, ppi));
    if (KeepRatio && ratio_ != 0)
        wt = std::max(10, Round32(ht * ratio_));
    KeepRatio = false;
    // Only entries of Kind 1 or 2 report a move, and only when the drag moved the left or top
    // edge.
    if (Env->Moved && (Entry->Kind == 1 || Entry->Kind == 2) && e->OnObjectMove) {
        const int32_t px = x() - e->DocToScreen(e->LeftX);
        const int32_t py = y() + e->DocToScreen(e->TopY);
        e->OnObjectMove(e->OwnerControl, Entry, px, py);
    }
    Env->ApplySize(Entry, wt, ht);
    if (e->OnTextChange)
        e->OnTextChange(e);
    e->InvalidateVisibleParagraphs();
    // The saved lock state and scroll position are put back, since the steps above may change
    // them.
    e->UpdatesLocked = updates;
    e->Refresh();
    e->TopY = topY;
    // The layout of the new size may have scrolled the view, which goes back: the frame is placed
    // where the object stands now.
    Env->PlaceFrame();
    e->UpdateCaret();
    e->Refresh();
    if (e->OnShowCaret)
        e->OnShowCaret(e);
}

// ---- moving the frame ------------------------------------------------------------------------------------

void TRtFrameObject::FrameDown(bool Right, const QPoint& Local, const QPoint& Global)
{
    TRtRTFTextInput* e = Env ? Env->Engine : nullptr;
    if (Right) {
        if (QWidget* parent = parentWidget()) {
            // The press goes on to the parent in the parent's coordinates, at the frame's position
            // plus the local point.
            QMouseEvent ev(QEvent::MouseButtonPress, QPointF(pos() + Local), QPointF(Global), Qt::RightButton,
                           Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(parent, &ev);
        }
        return;
    }
    if (!e || !e->EditOptions.Has(rtObjectMoving) || Moving)
        return;
    // Clicks arriving soon after a double click, until IgnoreClicksUntil, are dropped.
    if (RtPlatform().TickCount() < IgnoreClicksUntil)
        return;
    Moving = true;
    StartPoint = Global;
    grabMouse();
    DropPar = nullptr;
    DropIndex = 0;
}

void TRtFrameObject::FrameMove(const QPoint& Local, const QPoint& Global)
{
    // Swallows the single move caused by the cursor warp below.
    if (IgnoreNextMove) {
        IgnoreNextMove = false;
        return;
    }
    TRtRTFTextInput* e = Env ? Env->Engine : nullptr;
    if (!Moving || !e) {
        if (QWidget* parent = parentWidget()) {
            QMouseEvent ev(QEvent::MouseMove, QPointF(pos() + Local), QPointF(Global), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(parent, &ev);
        }
        return;
    }
    if (!isVisible())
        return;
    // Unlike resizing, the frame moves by the delta since the last event, and StartPoint follows.
    const QPoint d = Global - StartPoint;
    move(pos() + d);
    StartPoint = Global;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    // The line under the frame's top-left corner, in document coordinates, becomes the drop
    // target.
    const int32_t lx = e->ScreenToDoc(x()) - e->LeftX;
    e->FindLineAtPosition(par, line, lx, e->ScreenToDoc(y()) + e->TopY);
    if (par && line) {
        int32_t index = 0;
        if (Entry && Entry->Kind == 0) {
            // CursorPos is the index within the line; adding the lengths of the earlier lines
            // turns it into an index within the paragraph.
            index = e->GetCharIndexAtX(par, line, lx);
            e->CursorPos = index;
            for (TLine* l = par->Lines; l && l != line; l = l->Next)
                index += l->Length;
            e->CursorLine = line;
        } else {
            // Entries of other kinds drop at the start of the paragraph.
            line = par->Lines;
            e->CursorLine = line;
            e->CursorPos = 0;
        }
        e->CursorPar = par;
        DropPar = par;
        DropIndex = index;
    }
    const int32_t oldTop = e->TopY;
    if (y() < 0)
        e->ScrollUp(-y());
    else if (y() + height() > e->VisibleHeightPx && height() < e->VisibleHeightPx)
        e->ScrollDown(y() + height() - e->VisibleHeightPx);
    if (e->TopY != oldTop) {
        const int32_t scrolled = e->DocToScreen(e->TopY - oldTop);
        // The cursor moves with the scrolled text, and StartPoint moves by the same amount, so the
        // next delta stays correct.
        StartPoint.ry() -= scrolled;
        IgnoreNextMove = true;
        QCursor::setPos(QCursor::pos() - QPoint(0, scrolled));
    }
    e->UpdateCaret();
}

void TRtFrameObject::FrameUp(bool Right, const QPoint& Local)
{
    TRtRTFTextInput* e = Env ? Env->Engine : nullptr;
    // DropEntry is cleared on every release and set again only after a move with position.
    if (e)
        e->DropEntry = nullptr;
    if (!Moving) {
        if (Right)
            if (QWidget* parent = parentWidget()) {
                QMouseEvent ev(QEvent::MouseButtonRelease, QPointF(pos() + Local), QPointF(mapToGlobal(Local)),
                               Qt::RightButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(parent, &ev);
            }
        return;
    }
    releaseMouse();
    Moving = false;
    if (!e || !Entry || RtPlatform().TickCount() < IgnoreClicksUntil)
        return;
    // Kind 1 and 2 entries keep their screen position, and the others are inserted at the caret.
    Env->MovingPositioned = Entry->Kind == 1 || Entry->Kind == 2;
    TTextObj* entry = Entry;
    if (Env->MoveObjectToCursor(entry)) {
        e->SetCaretRect(nullptr, nullptr, 0, 0);
        if (!Env->MovingPositioned) {
            if (e->OnObjectDrop)
                e->OnObjectDrop(e->OwnerControl, entry);
        } else {
            // The inner top-left corner is stored in twips at screen resolution: 96 pixels at 96
            // ppi gives 1440.
            entry->X = MulDiv(x() + HandleSize, 1440, RtPlatform().ScreenPixelsPerInch());
            entry->Y = MulDiv(y() + HandleSize, 1440, RtPlatform().ScreenPixelsPerInch());
            if (e->OnObjectMove)
                e->OnObjectMove(e->OwnerControl, entry, x() + HandleSize, y() + HandleSize);
            e->DropEntry = entry;
        }
    }
    // The selection is rebuilt and the view refreshed after every ended drag, whether or not the
    // move succeeded.
    Env->ReselectObject();
    e->Refresh();
}

void TRtFrameObject::FrameDoubleClick()
{
    TRtRTFTextInput* e = Env ? Env->Engine : nullptr;
    if (Obj && Entry && e) {
        bool changed = false;
        // OnChange is wrapped only for the DblClick call, to learn whether editing changed the
        // object; the old handler is restored before the captured locals go out of scope.
        auto oldChange = Obj->OnChange;
        Obj->OnChange = [&changed, &oldChange](TRtObject* Sender, int32_t Arg) {
            changed = true;
            if (oldChange)
                oldChange(Sender, Arg);
        };
        Obj->DblClick();
        Obj->OnChange = oldChange;
        if (e->OnObjectEdit)
            e->OnObjectEdit(e->OwnerControl, Entry, changed);
        Moving = false;
        hide();
        // Obj is saved before ReselectObject, and the refresh uses that saved pointer.
        TRtObject* obj = Obj;
        Env->ReselectObject();
        if (changed)
            Env->RefreshObjects(obj);
    }
    // Set even without an object, so the clicks that follow a double click do not start a move.
    IgnoreClicksUntil = RtPlatform().TickCount() + 300;
}

void TRtFrameObject::mousePressEvent(QMouseEvent* Event)
{
    // Only the right button is told apart; any other button takes the move path in FrameDown.
    FrameDown(Event->button() == Qt::RightButton, Event->position().toPoint(), Event->globalPosition().toPoint());
}

void TRtFrameObject::mouseMoveEvent(QMouseEvent* Event)
{
    FrameMove(Event->position().toPoint(), Event->globalPosition().toPoint());
}

void TRtFrameObject::mouseReleaseEvent(QMouseEvent* Event)
{
    FrameUp(Event->button() == Qt::RightButton, Event->position().toPoint());
}

void TRtFrameObject::mouseDoubleClickEvent(QMouseEvent*) { FrameDoubleClick(); }
