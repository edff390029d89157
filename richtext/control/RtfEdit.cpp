/*
 * Implements a Qt scroll-area editor around a rich-text engine (TRtRTFTextInput). The constructor
 * builds the engine with its printing layer, object environment, caret and string list, then
 * routes the engine's callbacks into the control's repaint, caret, scroll-range and event hooks;
 * the destructor clears all of those callbacks again. Painting copies from the engine's off-screen
 * surface and repaints that surface whole only when it is marked stale, scrolled, resized, or (for
 * a transparent control) the parent's backdrop changed. Edits are bracketed by BeginChange and
 * EndChange, which group undo steps and raise the change events. Engine notices, auto-zoom and the
 * flush of typed-ahead keys arrive later as posted user events handled in event().
 */
#include "RtfEdit.h"

#include "RtBackground.h"
#include "RtObjectDialogs.h"
#include "RtUndo.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QInputMethod>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Registry of live controls: the constructor appends each control and the destructor erases it, so
// Controls() lists exactly the controls not yet destroyed. As a function-local static it is built
// on first use, before any control registers.
std::vector<TRtCustomRtfEdit*>& ControlList()
{
    static std::vector<TRtCustomRtfEdit*> list;
    return list;
}

// Posted control messages become Qt user event types offset from QEvent::User, so they cannot
// clash with Qt's built-in event types and event() can match them by value.
QEvent::Type EventType(int Message) { return QEvent::Type(QEvent::User + Message); }

}  // namespace

namespace {

// The control's printing layer: word wrap, name and title are the control's.
class TEditPrint : public TRtCustomRtfEditPrint {
public:
    // Prints the text held by the control's engine and keeps a reference to the control, so it
    // must not outlive that control (the control holds it in print_).
    explicit TEditPrint(TRtCustomRtfEdit& Control) : TRtCustomRtfEditPrint(*Control.RtfText()), control_(Control) {}
    // Word wrap set from the printing side goes through the control, which also reformats and
    // refreshes the view.
    void SetWordWrapState(bool Value) override { control_.SetWordWrap(Value); }
    // The control holds no background image of its own: the text's stays with the engine.
    void UpdateBackgroundImage() override { control_.viewport()->update(); }
    AnsiString ControlName() const override { return control_.Name(); }
    QString ControlTitle() const override { return control_.windowTitle(); }

private:
    TRtCustomRtfEdit& control_;
};

}  // namespace

// The order matters: the engine must exist before the printer, object environment, caret and
// string list, because each of them takes the engine.
TRtCustomRtfEdit::TRtCustomRtfEdit(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Each paint fills its whole region from the engine surface, so Qt need not clear the viewport
    // first; SetTransparent switches this off.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Lets mouse moves reach the viewport even when no button is pressed.
    viewport()->setMouseTracking(true);
    resize(100, 100);

    engine_ = std::make_unique<TRtRTFTextInput>();
    TRtRTFTextInput* e = engine_.get();
    e->OwnerControl = this;
    e->OwnerComponent = this;
    e->SetReferenceCanvas(&referenceCanvas_);
    e->EditOptions = {rtTableResizing,        rtTableColumnResizing,     rtObjectMoving,
                      rtObjectResizingWidth,  rtObjectResizingHeight,    rtObjectResizingKeepRatio,
                      rtObjectSelecting,      rtObjectDeletion,          rtSpreadsheetCursorMovement,
                      rtActivateUndo,         rtActivateUndoHotkey,      rtMoveCPOnPageUpDown};
    e->PrintHeaderFooter = rtrOnAllPages;
    // TEditPrint reads the engine's text through RtfText(), so it is created only after the
    // engine.
    print_ = std::make_unique<TEditPrint>(*this);
    e->DefaultTextColor = clWindowText;
    objectEnv_ = std::make_unique<TRtObjectEnv>(e, viewport());
    e->ObjectEnv = objectEnv_.get();
    // Both members are added to the engine's position list; the destructor removes every entry
    // that lies inside this object's memory (Remove(this, sizeof(*this))).
    e->Positions().Add(pressedObject_);
    e->Positions().Add(hoveredBorder_);
    caret_ = std::make_unique<TCaret>(this, e);
    caret_->SetActive(true);
    strings_ = std::make_unique<TRtRtfStrings>(e);

    // Engine changes are not handled inline. Each one posts an RtEventChange, and event() runs
    // EngineChanged only after the engine's current operation has returned. Change flags build up
    // until one of those events clears them.
    e->OnPostChange = [this] { QCoreApplication::postEvent(this, new QEvent(EventType(RtEventChange))); };
    e->OnShowCaret = [this](TObject*) { UpdateCaret(); };
    e->OnHideCaret = [this](TObject*) { RepaintChanged(); };
    e->OnCaretMoved = [this](TObject*) { UpdateCaret(); };
    // Vertical scrolls resync the scroll bars. This callback returns a bool to the engine, always
    // false here.
    e->OnVertScrolled = [this](TObject*) {
        UpdateScrollRanges();
        return false;
    };
    e->OnHorzScrolled = [this](TObject*) { UpdateScrollRanges(); };
    e->OnRefresh = [this](TObject*) { RepaintChanged(); };
    e->OnLayoutChanged = [this] { UpdateScrollRanges(); };
    e->OnCursorMove = [this](TObject*) { TakeCursorAttr(); };
    e->OnMarkedCellsDelete = [this](TObject*) { EmptyMarkedCells(); };
    e->OnObjectMove = [this](TObject*, TTextObj* Entry, int32_t X, int32_t Y) {
        if (OnTextObjectMove)
            OnTextObjectMove(this, Entry, X, Y);
    };
    e->OnXPosChanged = [this](TObject*) {
        if (OnXPosChanged)
            OnXPosChanged(this);
    };
    e->OnYPosChanged = [this](TObject*) {
        if (OnYPosChanged)
            OnYPosChanged(this);
    };
    e->OnEditBoxChangeWidth = [this](TObject*, int32_t& W, int32_t& H, bool& Change) {
        if (OnEditBoxChangeWidth)
            OnEditBoxChangeWidth(this, W, H, Change);
    };
    e->OnEditBoxChangeHeight = [this](TObject*, int32_t& W, int32_t& H, bool& Change) {
        if (OnEditBoxChangeHeight)
            OnEditBoxChangeHeight(this, W, H, Change);
    };
    // When the engine resizes the whole widget, Qt re-enters resizeEvent, which passes the new
    // size back to the engine as BoxWidth and BoxHeight.
    e->OnSetBoxSize = [this](int32_t W, int32_t H) { resize(W, H); };
    // Without an application handler, the engine's default text for that page number fills the
    // page gap.
    e->OnGetPageGapText = [this](TObject*, int32_t PageNr, AnsiString& Text) {
        if (OnGetPageGapText)
            OnGetPageGapText(this, PageNr, Text);
        else
            Text = engine_->DefaultPageGapText(PageNr);
    };
    // The input language can switch while the control is alive, so the input method's locale
    // signal is followed for as long as the control exists.
    connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] { InputLanguageChanged(); });
    InstallRtObjectDialogs();
    ControlList().push_back(this);
}

TRtCustomRtfEdit::~TRtCustomRtfEdit()
{
    // Marks teardown before anything is released.
    destroying_ = true;
    std::erase(ControlList(), this);
    TRtRTFTextInput* e = engine_.get();
    // Drops the position entries registered in the constructor (pressedObject_, hoveredBorder_),
    // since they live inside this object.
    e->Positions().Remove(this, sizeof(*this));
    // Points the engine back at its own undo stack, so it refers to no other stack once the
    // control is gone.
    e->UndoStack = e->OwnUndoStack.get();
    // Every callback captures this. The members are destroyed after this body runs, so any
    // callback fired during their destruction would reach a dead control. That is why all of them
    // are cleared first.
    e->OnPostChange = nullptr;
    e->OnShowCaret = e->OnHideCaret = e->OnCaretMoved = nullptr;
    e->OnVertScrolled = nullptr;
    e->OnHorzScrolled = nullptr;
    e->OnRefresh = nullptr;
    e->OnLayoutChanged = nullptr;
    e->OnCursorMove = nullptr;
    e->OnMarkedCellsDelete = nullptr;
    e->OnObjectMove = nullptr;
    e->OnXPosChanged = e->OnYPosChanged = nullptr;
    e->OnEditBoxChangeWidth = e->OnEditBoxChangeHeight = nullptr;
    e->OnGetPageGapText = nullptr;
    e->OnSetBoxSize = nullptr;
    caret_.reset();
    strings_.reset();
    // Detaches object widgets from the viewport before the base class destroys the viewport
    // together with its Qt children.
    AdoptObjects(nullptr);
    // The engine's pointer is cleared before the environment is freed, so the engine never holds a
    // dangling ObjectEnv.
    e->ObjectEnv = nullptr;
    objectEnv_.reset();
    e->OwnerControl = nullptr;
}

const std::vector<TRtCustomRtfEdit*>& TRtCustomRtfEdit::Controls() { return ControlList(); }

// The attribute of new text follows the cursor: the selection's first
// character, else the character before the cursor (at a line's start the one
// at it), or an empty paragraph's own attribute. Marks of objects, fields and
// checking are not taken over.
void TRtCustomRtfEdit::TakeCursorAttr()
{
    TRtRTFTextInput* e = engine_.get();
    const TAttr* source = nullptr;
    TAttr afterLink;
    if (e->SelStartPar && e->SelEndPar) {
        // The selection's first character; at the start of a wrapped line the position is the end
        // of the line before, which has no character at it.
        const TLine* line = e->SelReversed ? e->SelEndLine : e->SelStartLine;
        const int32_t col = e->SelReversed ? e->SelEndPos : e->SelStartPos;
        // col > 0 || !line->Prior skips column 0 of a wrapped continuation line, and col < Length
        // skips the end of a line. For example, a selection at column 0 of a paragraph's first
        // line takes Attrs[0], while column 0 of its second line yields no source and CurrentAttr
        // stays.
        if (line && line->Attrs && (col > 0 || !line->Prior) && col < line->Length)
            source = &line->Attrs[col];
    } else if (TLine* l = e->CursorLine; l && l->Attrs && e->CursorPar) {
        // CursorPos counts the characters before the cursor, so cursor 5 takes Attrs[4]. Only at
        // position 0 is the character at the cursor used, and only an empty paragraph falls back
        // to its ParAttr.
        if (e->CursorPos > 0 && e->CursorPos <= l->Length) {
            source = &l->Attrs[e->CursorPos - 1];
            // After a link's hidden target, text goes on in the link's look but outside the link:
            // the target's own hidden attribute would refuse every key.
            if (source->Style.Has(afsHidden))
                if (const TAttr* link = e->LinkBeforeTarget(
                        e->CursorPar, TRtRTFText::OffsetInPar(e->CursorPar, l, e->CursorPos))) {
                    afterLink = *link;
                    afterLink.Style.Exclude(afsHyperLink);
                    source = &afterLink;
                }
        } else if (e->CursorPos < l->Length)
            source = &l->Attrs[e->CursorPos];
        else if (TRtRTFText::GetParLength(e->CursorPar) == 0)
            source = &e->CursorPar->ParAttr;
    }
    // With no source found (for example, an empty line after a wrap), the current attribute is
    // kept as it is.
    if (!source)
        return;
    TAttr a = *source;
    for (TOneWrtStyle bit : {afsIsObject, afsIsInsertpoint, afsAutomatic, afsMisSpelled, afsWasChecked, afsHotStyle,
                             afsHyphen, afsIsFootnote, afsBookmark, afsDelete, afsDBCSOne, afsDBCSTwo})
        a.Style.Exclude(bit);
    a.Tag = 0;
    // The size fields hold the measured character's size (an object's picture size): the engine
    // would take them as the size asked for the next picture.
    a.Width = a.Height = 0;
    // Only style, font, size and the two colours are compared. A difference in any other field
    // alone leaves CurrentAttr and sends no change notice.
    if (a.Style == e->CurrentAttr.Style && a.Font == e->CurrentAttr.Font && a.Size == e->CurrentAttr.Size &&
        a.TextColor == e->CurrentAttr.TextColor && a.BGColor == e->CurrentAttr.BGColor)
        return;
    e->CurrentAttr = a;
    // Character widths follow the new attribute before the change notice, so listeners see metrics
    // that already match.
    e->UpdateCharWidths();
    e->NotifyChange(rtchCharAttr);
}

// ---- painting, caret and scrolling -------------------------------------------------------------------

void TRtCustomRtfEdit::paintEvent(QPaintEvent* Event)
{
    // SetTextAsString raises PaintLock while it loads, so a half-loaded text is never painted; it
    // requests a full update afterwards.
    if (PaintLock > 0)
        return;
    TRtRTFTextInput* e = engine_.get();
    // A reformat deferred by the engine is done before painting, so the layout shown is current.
    if (e->PendingReformat) {
        e->PendingReformat = false;
        e->ReformatText(nullptr);
    }
    const QSize size = viewport()->size();
    // A surface of the wrong size is rebuilt (and marked stale) by ResizeStep before anything is
    // copied from it.
    if (e->Surface().size() != size)
        ResizeStep();
    // The engine keeps its surface current as the text changes; it paints
    // the whole area only when the surface is new or its contents are unknown.
    const bool idle = !e->LayoutBusy && !e->InFormatting && !e->UpdatesLocked;
    if (e->TopY != paintedTop_ || e->LeftX != paintedLeft_)
        surfaceStale_ = true;
    // A transparent control paints over what its parent shows under it, which
    // stays in place: anew when that or the text's painting changed since.
    QImage under;
    if (transparent_ && idle) {
        // Crops the parent's backdrop to the viewport's rectangle within this widget, so it lines
        // up with the surface pixel for pixel.
        under = RtParentBackground(*this).copy(viewport()->geometry());
        // The surface's cacheKey changes whenever its pixels change, so a mismatch means something
        // else painted the surface since the last full paint.
        if (under != e->BackgroundPicture || e->Surface().cacheKey() != paintedSurface_)
            surfaceStale_ = true;
    }
    if (idle && surfaceStale_) {
        surfaceStale_ = false;
        paintedTop_ = e->TopY;
        paintedLeft_ = e->LeftX;
        const QRect r = QRect(QPoint(0, 0), size);
        // Backdrop scrolling is turned off for the transparent paint, because the parent's image
        // stays fixed under the viewport; the caller's setting is restored right after.
        const bool scrolling = e->BackgroundScrolling;
        if (transparent_) {
            e->BackgroundPicture = under;
            e->BackgroundScrolling = false;
        }
        // TRect takes exclusive right and bottom edges, while QRect::right() is inclusive. A
        // 300×200 viewport becomes {0, 0, 300, 200}.
        e->PaintRect(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        e->BackgroundScrolling = scrolling;
        paintedSurface_ = e->Surface().cacheKey();
    }
    // What the layout changed since the surface was painted is painted before it is shown.
    if (idle) {
        // Layout changes are painted into the surface and the surface is then marked as shown,
        // which is why this must happen before the copy below.
        e->RepaintLayoutChanges();
        e->SurfaceShown();
    }
    // The caret shows only with focus, blink on and no CaretDisabled; otherwise the empty
    // rectangle differs from the one painted before, which gets the old caret erased.
    const QRect caret = hasFocus() && caret_->BlinkOn() && !CaretDisabled ? CaretRect() : QRect();
    // What the engine painted outside the region asked for, and the caret's old and new place,
    // come in a paint of their own.
    QRegion later = e->TakeSurfaceDirty();
    if (caret != paintedCaret_)
        later += QRegion(paintedCaret_) + caret;
    later -= Event->region();
    if (!later.isEmpty())
        viewport()->update(later);
    QPainter p(viewport());
    // The surface and the viewport share coordinates, so each rectangle is copied 1:1. The copy
    // also erases the old caret, since the surface holds none; the caret is filled in black on top
    // afterwards.
    for (const QRect& r : Event->region())
        p.drawImage(r, e->Surface(), r);
    paintedCaret_ = caret;
    if (!caret.isEmpty())
        p.fillRect(caret, QColor(0, 0, 0));
}

void TRtCustomRtfEdit::RepaintChanged()
{
    TRtRTFTextInput* e = engine_.get();
    // A transparent control always repaints whole, since its backdrop comes from the parent. The
    // same holds for a stale surface, a pending reformat, a scroll or a size mismatch.
    const bool whole = surfaceStale_ || transparent_ || e->PendingReformat || e->TopY != paintedTop_ ||
                       e->LeftX != paintedLeft_ || e->Surface().size() != viewport()->size();
    // The dirty region is taken even when everything repaints, so paintEvent does not request it a
    // second time.
    QRegion r = e->TakeSurfaceDirty();
    if (whole) {
        viewport()->update();
        return;
    }
    // Both the last painted caret and the current one are added, so the old place is cleared and
    // the new place drawn.
    r += paintedCaret_;
    if (hasFocus())
        r += CaretRect();
    if (!r.isEmpty())
        viewport()->update(r);
}

// Reparents only TRtObject entries, and only those whose parent differs. It is called with the
// viewport after a load and with nullptr during destruction.
void TRtCustomRtfEdit::AdoptObjects(QWidget* Parent)
{
    for (TRtObjectBase* o : engine_->Objects())
        if (auto* obj = dynamic_cast<TRtObject*>(o); obj && obj->ParentWindow() != Parent)
            obj->SetParentWindow(Parent);
}

// Only flags that actually change are touched: Hot gets the flag and every other object loses it.
// Passing nullptr clears all of them.
void TRtCustomRtfEdit::SetHotObject(TRtObjectBase* Hot)
{
    for (TRtObjectBase* o : engine_->Objects())
        if (auto* obj = dynamic_cast<TRtObject*>(o)) {
            if (obj == Hot && !obj->HotFlag())
                obj->SetHotFlag();
            else if (obj != Hot && obj->HotFlag())
                obj->ClearHotFlag();
        }
}

// ---- background ----------------------------------------------------------------------------------------

void TRtCustomRtfEdit::TakeTextBackground()
{
    // The control keeps its own copy of the background. A transparent control leaves the engine's
    // picture empty, because paintEvent supplies the parent's backdrop instead.
    backgroundImage_ = RtTextBackground(*engine_);
    if (!transparent_)
        engine_->BackgroundPicture = backgroundImage_;
    RepaintAll();
}

void TRtCustomRtfEdit::SetBackgroundImage(const QImage& Picture)
{
    // The picture is stored in the text first and then read back, so the text and the control hold
    // the same image.
    SetRtTextBackground(*engine_, Picture);
    TakeTextBackground();
}

void TRtCustomRtfEdit::SetBackgroundScrolling(bool Value)
{
    engine_->BackgroundScrolling = Value;
    RepaintAll();
}

void TRtCustomRtfEdit::SetTransparent(bool Value)
{
    if (Value == transparent_)
        return;
    transparent_ = Value;
    engine_->Transparent = Value;
    // A transparent viewport must not be treated as opaque, otherwise Qt would not show what lies
    // under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    engine_->BackgroundPicture = Value ? QImage() : backgroundImage_;
    RepaintAll();
}

bool TRtCustomRtfEdit::BackgroundLoadFromFile(const QString& FileName)
{
    const QImage picture = RtLoadBackground(FileName);
    // An image that fails to load leaves the current background untouched.
    if (picture.isNull())
        return false;
    SetBackgroundImage(picture);
    return true;
}

bool TRtCustomRtfEdit::BackgroundSaveToFile(const QString& FileName) const
{
    return RtSaveBackground(backgroundImage_, FileName);
}

QRect TRtCustomRtfEdit::CaretRect() const
{
    const TRtRTFTextInput* e = engine_.get();
    // A caret not placed yet may stand far outside: kept where a rectangle can be formed.
    constexpr int far = 1 << 24;
    // The horizontal scroll bar's value is -LeftX, so adding LeftX moves the caret left as the
    // view scrolls right. Vertically, TopY is subtracted.
    const int x = std::clamp(e->DocToScreen(e->CaretX + e->LeftX + e->TextLeftOffset), -far, far);
    const int y = std::clamp(e->DocToScreen(e->CaretY - e->TopY + e->TextTopOffset), -far, far);
    // The caret is at least 1 px wide and 4 px high and at most 65536 px in either direction. A
    // CaretWidth that maps to 0 px still draws a 1-px bar.
    return QRect(x, y, std::clamp(e->DocToScreen(e->CaretWidth), 1, 1 << 16),
                 std::clamp(e->DocToScreen(e->CaretHeight), 4, 1 << 16));
}

void TRtCustomRtfEdit::UpdateCaret()
{
    // Does nothing while the engine is formatting; a later caret callback places it.
    if (engine_->InFormatting)
        return;
    // The caret stands where the layout puts the cursor now, also while another widget has the
    // focus: input methods ask for its place, and it shows there when the focus comes back.
    engine_->UpdateCaretMetrics();
    caret_->UpdatePosition();
    caret_->SetVisible(true);
    // Without the focus no caret asks for the paint that looks for lines whose look follows the
    // cursor (an empty numbered line shows its number only while the cursor is on it).
    if (!hasFocus())
        engine_->RepaintLayoutChanges();
    RepaintChanged();
    // Input methods read ImCursorRectangle to place their candidate windows, so they are told
    // after every caret move.
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TRtCustomRtfEdit::SetEditBoxModes(TRtEditBoxModes Value)
{
    engine_->EditBoxModes = Value;
    engine_->UpdateEditBoxMode();
}

void TRtCustomRtfEdit::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // A scroll bar shown narrows the viewport and zooms to it; one hidden leaves the zoom, which
    // would show the bar again and flip with every layout.
    const QSize view = viewport()->size();
    // The size compare decides the re-zoom. A vertical bar appearing (viewport width 500 to 483)
    // re-zooms. A bar hiding at the same control size (483 back to 500) only runs ResizeStep,
    // which stops the zoom from flipping back and forth.
    const bool zoomAgain = size() != boxSize_ || view.width() < viewSize_.width() || view.height() < viewSize_.height();
    boxSize_ = size();
    viewSize_ = view;
    // The engine gets the whole widget's size here; the viewport size goes to it in ResizeStep.
    engine_->BoxWidth = width();
    engine_->BoxHeight = height();
    // Auto-zoom applies only without word wrap, and it is deferred through a posted event, with at
    // most one pending. event() then runs ResizeStep followed by ZoomToPage.
    if (autoZoom_ != rtAutoZoomOff && !WordWrap() && zoomAgain) {
        if (!autoZoomPending_) {
            autoZoomPending_ = true;
            QCoreApplication::postEvent(this, new QEvent(EventType(RtEventAutoZoom)));
        }
        return;
    }
    ResizeStep();
}

void TRtCustomRtfEdit::ResizeStep()
{
    // Guards against re-entry. Reformatting and resetting the scroll ranges can show or hide a
    // scroll bar, which resizes the viewport and calls resizeEvent again.
    if (resizing_)
        return;
    resizing_ = true;
    TRtRTFTextInput* e = engine_.get();
    const QSize size = viewport()->size();
    e->SetClientSize(size.width(), size.height());
    e->SetSurfaceSize(size.width(), size.height());
    surfaceStale_ = true;
    e->SetVisibleHeight(size.height());
    e->SetVisibleWidth(size.width());
    e->ReformatText(nullptr);
    UpdateScrollRanges();
    viewport()->update();
    resizing_ = false;
}

void TRtCustomRtfEdit::ZoomToPage()
{
    TRtRTFTextInput* e = engine_.get();
    TTextHeader* h = e->Header();
    // With no screen resolution known, 96 dpi is used.
    const int32_t dpi = e->ScreenResolution > 0 ? e->ScreenResolution : 96;
    const bool layout = layoutMode_ == rtlayLayout || layoutMode_ == rtlayFullLayout;
    // The layout modes show the whole page including its margins; the other modes show only the
    // text area between them.
    const int32_t pageW = h->PageWidth() - (layout ? 0 : h->LeftMargin() + h->RightMargin());
    const int32_t pageH = h->PageHeight() - (layout ? 0 : h->TopMargin() + h->BottomMargin());
    // Page units convert to pixels at 1440 units per inch. A width of 12240 at 96 dpi gives 816
    // px, and the result is never below 1.
    const int32_t pxW = std::max(1, pageW * dpi / 1440), pxH = std::max(1, pageH * dpi / 1440);
    // Zoom in percent so the page plus 2·XOffset + 10 px fits. With a 900-px viewport, 816-px page
    // and XOffset 20: 90000 / 866 = 103.
    const int32_t zoomW = viewport()->width() * 100 / (pxW + 2 * XOffset + 10);
    const int32_t zoomH = viewport()->height() * 100 / (pxH + 2 * XOffset + 10);
    // Full page takes the smaller of the two zooms. Width mode also scrolls back to the left edge.
    // Other modes leave the zoom as it is but still show the cursor and refresh.
    if (autoZoom_ == rtAutoZoomFullPage)
        SetZooming(std::min(zoomW, zoomH));
    else if (autoZoom_ == rtAutoZoomWidth) {
        e->LeftX = 0;
        SetZooming(zoomW);
    }
    e->ShowCursor();
    RefreshView();
}

void TRtCustomRtfEdit::SetAutoZoom(TRtAutoZoom Value)
{
    if (Value == autoZoom_)
        return;
    autoZoom_ = Value;
    ZoomToPage();
    // The engine is told of the new mode before the application's OnChangeZooming handler runs.
    EngineChanged();
    if (OnChangeZooming)
        OnChangeZooming(this);
}

void TRtCustomRtfEdit::SetZooming(int32_t Value)
{
    // Out-of-range values are clamped, so 5 becomes 10 and 5000 becomes 1000. An unchanged zoom
    // does nothing at all.
    Value = std::clamp(Value, 10, 1000);
    if (Value == engine_->Zooming)
        return;
    engine_->SetZooming(Value);
    surfaceStale_ = true;
    UpdateScrollRanges();
    viewport()->update();
}

void TRtCustomRtfEdit::SetResizing(int32_t Value)
{
    // Values below 1 and the current value are ignored.
    if (Value < 1 || Value == engine_->Resizing)
        return;
    engine_->SetResizing(Value);
    UpdateScrollRanges();
    RepaintAll();
}

void TRtCustomRtfEdit::SetLayoutMode(TRtLayoutMode Value)
{
    layoutMode_ = Value;
    TRtRTFTextInput* e = engine_.get();
    // Any selected object is deselected before the layout changes.
    objectEnv_->SelectObject(nullptr);
    // RtLayoutModeFlags is indexed by the mode's value; its page-view flag switches page view and
    // both margins on or off together.
    e->LayoutFlags = RtLayoutModeFlags[Value];
    const bool pageView = (e->LayoutFlags & lfPageLayoutView) != 0;
    e->PageView = e->ShowLeftMargin = e->ShowRightMargin = pageView;
    e->UpdatePageMetrics(false);
    e->ReformatText(nullptr);
    RefreshView();
    e->UpdateCaret();
}

bool TRtCustomRtfEdit::OutsidePage(int32_t X) const
{
    // Outside the layout modes every point counts as inside the page.
    if (layoutMode_ != rtlayLayout && layoutMode_ != rtlayFullLayout)
        return false;
    const TRtRTFTextInput* e = engine_.get();
    const int32_t left = e->DocToScreen(e->LeftX) + XOffset;
    // The right edge is the page's screen width plus the left offset and half the right offset,
    // less 3 px. X is in viewport pixels.
    const int32_t right = e->DocToScreen(e->LeftX) + e->DocToScreen(e->WrapWidth) + e->LeftScreenOffset +
                          e->RightScreenOffset / 2 - 3;
    return X < left || X > right;
}

void TRtCustomRtfEdit::SetWordWrap(bool Value)
{
    engine_->SetWordWrap(Value);
    RefreshView();
}

void TRtCustomRtfEdit::showEvent(QShowEvent* Event)
{
    QAbstractScrollArea::showEvent(Event);
    // A newly shown control repaints its surface whole on the next paint.
    surfaceStale_ = true;
}

void TRtCustomRtfEdit::RefreshView()
{
    surfaceStale_ = true;
    engine_->ReformatText(nullptr);
    // The caret follows its line to where the layout put it.
    engine_->UpdateCaret();
    UpdateScrollRanges();
    engine_->Refresh();
    viewport()->update();
}

void TRtCustomRtfEdit::UpdateScrollRanges()
{
    // settingScroll_ stops the setValue calls below from reaching scrollContentsBy and scrolling
    // the engine back. LayoutBusy and deferScroll_ postpone the whole update.
    if (settingScroll_ || engine_->LayoutBusy || deferScroll_ > 0)
        return;
    settingScroll_ = true;
    TRtRTFTextInput* e = engine_.get();
    // The page-layout view scrolls over whole pages with their gaps.
    const int32_t extent = (e->LayoutFlags & lfPageLayoutView)
                               ? e->DocToScreen(e->PageViewPitch()) * e->PageCount
                               : e->DocToScreen(std::max(e->TextHeight, e->GetTextHeight()));
    const int32_t visible = viewport()->height();
    // A view scrolled below the text's end (the text got shorter) comes back to it.
    const int32_t maxTop = std::max(0, extent - visible);
    if (e->DocToScreen(e->TopY) > maxTop) {
        e->TopY = e->ScreenToDoc(maxTop);
        surfaceStale_ = true;
        viewport()->update();
    }
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, maxTop);
    v->setPageStep(std::max(1, visible));
    v->setSingleStep(16);
    v->setValue(e->DocToScreen(e->TopY));
    QScrollBar* h = horizontalScrollBar();
    const int32_t width = e->DocToScreen(e->WrapWidth) + e->LeftScreenOffset + e->RightScreenOffset;
    // Word wrap fits the text to the view, so its horizontal range is 0.
    h->setRange(0, WordWrap() ? 0 : std::max(0, width - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setValue(std::max(0, e->DocToScreen(-e->LeftX)));
    settingScroll_ = false;
}

void TRtCustomRtfEdit::scrollContentsBy(int Dx, int Dy)
{
    // Moves caused by UpdateScrollRanges itself are ignored; only the user's scroll-bar moves
    // reach the engine.
    if (settingScroll_)
        return;
    TRtRTFTextInput* e = engine_.get();
    if (RtEditorBusy)
        return;
    if (Dy != 0) {
        // The vertical bar works in screen pixels and is converted to document units here; the
        // horizontal value goes to the engine as it is. Only whether Dy or Dx is nonzero matters,
        // not its size.
        e->VScroll(SB_THUMBPOSITION, e->ScreenToDoc(verticalScrollBar()->value()));
        if (OnYPosChanged)
            OnYPosChanged(this);
    }
    if (Dx != 0) {
        e->HScroll(SB_THUMBPOSITION, horizontalScrollBar()->value());
        if (OnXPosChanged)
            OnXPosChanged(this);
    }
    viewport()->update();
}

void TRtCustomRtfEdit::wheelEvent(QWheelEvent* Event)
{
    // A standard wheel notch of 120 gives 3 line steps. Deltas under 40 (fine touchpad scrolling)
    // give 0 and are left to the base class. A negative y scrolls down.
    const int steps = Event->angleDelta().y() / 40;
    if (steps == 0 || RtEditorBusy) {
        QAbstractScrollArea::wheelEvent(Event);
        return;
    }
    for (int i = 0; i < std::abs(steps); ++i)
        engine_->VScroll(steps < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    if (OnYPosChanged)
        OnYPosChanged(this);
    UpdateScrollRanges();
    UpdateCaret();
    viewport()->update();
    Event->accept();
}

// ---- messages and focus -----------------------------------------------------------------------------

bool TRtCustomRtfEdit::event(QEvent* Event)
{
    if (Event->type() == EventType(RtEventAutoZoom)) {
        autoZoomPending_ = false;
        ResizeStep();
        ZoomToPage();
        return true;
    }
    if (Event->type() == EventType(RtEventTypeAhead)) {
        typeAheadPosted_ = false;
        FlushTypeAhead();
        return true;
    }
    if (Event->type() == EventType(RtEventChange)) {
        EngineChanged();
        // Flags are cleared after handling, so the next posted change starts from a fresh set.
        engine_->ChangeFlags = 0;
        return true;
    }
    // Accepting ShortcutOverride makes Qt deliver the key as a normal key press instead of firing
    // a shortcut.
    if (Event->type() == QEvent::ShortcutOverride && ClaimsShortcut(*static_cast<QKeyEvent*>(Event))) {
        // The editor's keys win over the main window's shortcuts while it has the focus.
        Event->accept();
        return true;
    }
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // With WantTabs, Tab and Backtab go straight to keyPressEvent before QWidget::event can
        // use them to move the focus; focusNextPrevChild refuses as well.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (WantTabs) {
                keyPressEvent(key);
                return true;
            }
        }
    }
    return QAbstractScrollArea::event(Event);
}

bool TRtCustomRtfEdit::ClaimsShortcut(const QKeyEvent& Key)
{
    // Shift and the keypad flag are ignored, so Ctrl+Shift+Z counts as Ctrl+Z.
    const Qt::KeyboardModifiers mods = Key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = Key.key();
    // Function keys are never claimed, at any modifier.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return false;
    if (mods == Qt::NoModifier)
        return true;   // typing and moving
    if (mods == Qt::AltModifier)
        return key == Qt::Key_Backspace;
    // Any other mix, such as Ctrl+Alt or Meta, is left to the window.
    if (mods != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_A: case Qt::Key_C: case Qt::Key_V: case Qt::Key_X: case Qt::Key_Y: case Qt::Key_Z:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Insert:
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: case Qt::Key_Minus:
        return true;
    default: return false;
    }
}

bool TRtCustomRtfEdit::focusNextPrevChild(bool Next)
{
    return WantTabs ? false : QAbstractScrollArea::focusNextPrevChild(Next);
}

void TRtCustomRtfEdit::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // The selection is made before the cursor and caret are placed, so the caret lands at the new
    // selection's end.
    if (SelectAllOnEntry)
        SelectAll();
    engine_->ShowCursor();
    UpdateCaret();
    SendEditState();
    Activated();
    if (OnEnter)
        OnEnter(this);
}

void TRtCustomRtfEdit::focusOutEvent(QFocusEvent* Event)
{
    // Pending typed-ahead keys are written into this editor before the focus leaves it.
    FlushTypeAhead();
    caret_->SetVisible(false);
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
    if (OnExit)
        OnExit(this);
}

void TRtCustomRtfEdit::SendEditState()
{
    // Skipped while loading, without a parent widget, or with no handler set.
    if (Loading || !parentWidget() || !EditStateEvent)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The clipboard counts as pasteable when it holds an image, plain text, or either rich-text
    // format.
    const bool notEmpty = data && (data->hasImage() || data->hasText() || data->hasFormat(RtMimeRtf) ||
                                   data->hasFormat(RtMimeRichText));
    const bool marked = engine_->HasCompleteSelection() || engine_->SelectedObject;
    EditStateEvent(this, marked, notEmpty);
}

// ---- begin and end of a change, undo -----------------------------------------------------------------

bool TRtCustomRtfEdit::BeginChange()
{
    // A false result means the caller must not change anything.
    if (RtEditorBusy || ReadOnly)
        return false;
    objectEnv_->HideFrame();
    // With the text-height limit on, the change is refused once the text is already more than 4 px
    // taller than the viewport.
    if (engine_->EditBoxModes.Has(rtemLimitTextHeight) &&
        engine_->DocToScreen(engine_->GetTextHeight()) > viewport()->height() + 4)
        return false;
    // Every change is an undo step of its own; a typed character continues
    // the step of the characters typed right before it.
    const bool continues = typing_ && typedTo_.Par && CursorPlace() == typedTo_;
    if (!continues)
        engine_->NewUndoLevel();
    typedTo_ = {};
    // The application may record the state before the change (once, however deep the change nests).
    if (!changeOpen_ && SaveForUNDO && engine_->EditOptions.Has(rtActivateUndo))
        SaveForUNDO(this);
    // changeOpen_ stays set until EndChange, so SaveForUNDO runs once per open change.
    changeOpen_ = true;
    SetModified(true);
    return true;
}

void TRtCustomRtfEdit::EndChange()
{
    changeOpen_ = false;
    UpdateScrollRanges();
    RepaintChanged();
    if (OnChange)
        OnChange(this);
}

void TRtCustomRtfEdit::SetModified(bool Value)
{
    // OnChangeModified fires only when the flag actually flips.
    if (Value == modified_)
        return;
    modified_ = Value;
    if (OnChangeModified)
        OnChangeModified(this);
}

// Runs one history step through a member pointer; the step's bool result is not used. Afterwards
// it reformats, shows the cursor, places the caret and finishes like any change through EndChange.
void TRtCustomRtfEdit::StepHistory(bool (TRtRTFText::*Step)())
{
    typedTo_ = {};
    objectEnv_->HideFrame();
    (engine_.get()->*Step)();
    // The step brings back the selection it was recorded with.
    if (engine_->SelStartPar && engine_->SelEndPar)
        engine_->MarkSelectedLines(false);
    surfaceStale_ = true;
    engine_->ReformatText(nullptr);
    engine_->ShowCursor();
    engine_->Refresh();
    UpdateCaret();
    EndChange();
}

void TRtCustomRtfEdit::Undo() { StepHistory(&TRtRTFText::Undo); }

void TRtCustomRtfEdit::Redo() { StepHistory(&TRtRTFText::Redo); }

void TRtCustomRtfEdit::SelectAll()
{
    TRtRTFTextInput* e = engine_.get();
    if (!e->FirstPar)
        return;
    // Walks to the last paragraph. The selection runs from its start to the end of its last line,
    // and the cursor goes there too.
    TParagraph* last = e->FirstPar;
    while (last->Next)
        last = last->Next;
    TLine* lastLine = TRtRTFText::GetLastLine(last);
    e->SetSelectionPoint(e->FirstPar, e->FirstPar->Lines, 0, false, false);
    e->SetSelectionPoint(last, lastLine, lastLine->Length, true, false);
    e->CursorPar = last;
    e->CursorLine = lastLine;
    e->CursorPos = lastLine->Length;
    // TakeCursorAttr reads the selection's first character, so new text takes the look of the
    // text's start.
    TakeCursorAttr();
    e->Refresh();
    UpdateCaret();
    e->NotifyChange(rtchCursor);
}

void TRtCustomRtfEdit::ClearSelection()
{
    objectEnv_->HideFrame();
    if (engine_->HasCompleteSelection()) {
        // Extra spaces around the deleted part go too, unless rtDontDeleteExtraSpace is set.
        engine_->DeleteSelection(!engine_->EditOptions.Has(rtDontDeleteExtraSpace));
        engine_->ReformatText(nullptr);
        engine_->Refresh();
    }
    UpdateCaret();
}

void TRtCustomRtfEdit::DropSelection()
{
    // A frame is hidden only when an object is selected, and the engine is called only when some
    // selection exists.
    if (engine_->SelectedObject)
        objectEnv_->HideFrame();
    if (engine_->HasCompleteSelection() || engine_->SelStartPar)
        engine_->ClearSelection(true);
}

void TRtCustomRtfEdit::Assign(TRtCustomRtfEdit& Source)
{
    TRtRTFTextInput* e = engine_.get();
    const TRtRTFTextInput* s = Source.engine_.get();
    e->ViewOptions = s->ViewOptions;
    e->PrintHeaderFooter = s->PrintHeaderFooter;
    // The copy always travels as RTF and as the whole text, even if the source is set to
    // selection-only. The source's save format and flag and this control's load format are
    // restored afterwards.
    const AnsiString savedOut = Source.engine_->TextSaveFormat, savedIn = e->TextLoadFormat;
    const bool selectionOnly = Source.SelectionOnlyText;
    Source.engine_->TextSaveFormat = "RTF";
    Source.SelectionOnlyText = false;
    const AnsiString text = Source.GetTextAsString();
    Source.engine_->TextSaveFormat = savedOut;
    Source.SelectionOnlyText = selectionOnly;
    e->TextLoadFormat = "RTF";
    SetTextAsString(text);
    e->TextLoadFormat = savedIn;
    e->UpdateNumbering();
    RefreshView();
}

// ---- text as a string and streams --------------------------------------------------------------------

void TRtCustomRtfEdit::SaveToStream(TStream* Stream) { engine_->SaveToStream(Stream); }

void TRtCustomRtfEdit::LoadFromStream(TStream* Stream, const AnsiString& FormatName)
{
    TRtRTFTextInput* e = engine_.get();
    // Pending typed-ahead keys are dropped so they do not land in the new text.
    DropTypeAhead();
    e->Clear();
    // The new text brings its own background picture, or none.
    SetRtTextBackground(*e, QImage());
    e->LoadFromStream(Stream, FormatName);
    TakeTextBackground();
    // Loaded objects become children of the viewport so they show inside it.
    AdoptObjects(viewport());
    // When loading leaves no cursor, it goes to the text's start; with no paragraphs its line is
    // null.
    if (!e->CursorPar) {
        e->CursorPar = e->FirstPar;
        e->CursorLine = e->FirstPar ? e->FirstPar->Lines : nullptr;
        e->CursorPos = 0;
    }
    e->TopY = 0;
    e->UpdateLayout();
    e->Refresh();
    surfaceStale_ = true;
    UpdateScrollRanges();
    UpdateCaret();
}

AnsiString TRtCustomRtfEdit::GetTextAsString()
{
    // Selection-only mode with no complete selection gives an empty string, not the whole text.
    if (SelectionOnlyText && !engine_->HasCompleteSelection())
        return AnsiString();
    TMemoryStream stream;
    if (SelectionOnlyText)
        engine_->SaveSelectionToStream(&stream);
    else
        engine_->SaveToStream(&stream);
    // The byte count is passed explicitly, so the result keeps every byte of the stream, including
    // any zero bytes.
    return AnsiString(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

void TRtCustomRtfEdit::SetTextAsString(const AnsiString& Text)
{
    // PaintLock stays raised for the whole load, and the full update comes only after it drops.
    ++PaintLock;
    TMemoryStream stream;
    stream.WriteBuffer(Text.data(), int32_t(Text.size()));
    stream.SetPosition(0);
    LoadFromStream(&stream, engine_->TextLoadFormat);
    --PaintLock;
    viewport()->update();
}

void TRtCustomRtfEdit::SetText(const AnsiString& Text)
{
    // Empty text clears the engine and the background; like any other text it still ends with
    // EndChange, so OnChange fires.
    if (Text.empty()) {
        DropTypeAhead();
        engine_->Clear();
        SetRtTextBackground(*engine_, QImage());
        TakeTextBackground();
        RefreshView();
        EndChange();
        return;
    }
    const AnsiString saved = engine_->TextLoadFormat;
    // The load format is "AUTO" only for this call; the caller's format is restored afterwards.
    engine_->TextLoadFormat = "AUTO";
    SetTextAsString(Text);
    engine_->TextLoadFormat = saved;
    EndChange();
}

void TRtCustomRtfEdit::InsertString(const AnsiString& Text)
{
    TRtRTFTextInput* e = engine_.get();
    if (MaxLength() > 0) {
        // Only as much as still fits goes in.
        if (e->HasCompleteSelection())
            e->DeleteSelection(false);
        // Counts how many leading bytes still fit, checking each byte with its 1-based count. With
        // "abcdef" and room for 4, "abcd" goes in; if nothing fits, nothing happens.
        size_t fits = 0;
        while (fits < Text.size() && e->CheckMaxLength(uint8_t(Text[fits]), int32_t(fits) + 1))
            ++fits;
        if (fits == 0 || !BeginChange())
            return;
        e->InsertTextAndPaint(Text.substr(0, fits), true);
        EndChange();
        return;
    }
    if (!BeginChange())
        return;
    e->InsertTextAndPaint(Text, true);
    EndChange();
}

// Runs Fn and then relayouts, shows the cursor and places the caret. It calls neither BeginChange
// nor EndChange, so no undo step is opened and the modified flag stays as it was.
void TRtCustomRtfEdit::ModifyMode(const std::function<void()>& Fn)
{
    Fn();
    engine_->ReformatText(nullptr);
    engine_->ShowCursor();
    engine_->Refresh();
    UpdateCaret();
}
