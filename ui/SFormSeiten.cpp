/*
 * Shows the document's screens, single pages or spreads, as a horizontal strip of equal-width
 * cells in a scroll area. Each cell holds a scaled rendering of its screen with a caption below. A
 * private paint box hands its painting and mouse events to the panel. pbPaint renders each visible
 * cell through DrawCell into one shared bitmap and copies it onto the box. Mouse presses select a
 * screen or start a drag of a screen (from its caption) or of a picture (from a frame). The drop
 * target takes screens moved between cells, pictures, files and colours dropped onto frames, and
 * page templates dropped onto pages; each change is recorded for undo and announced through the
 * multicaster. The shared state is CellWidth, derived from the viewport height when it resizes,
 * together with CurrentScreen, ClickedScreen and InsertMarker.
 */
#include "SFormSeiten.h"
#include "Application.h"

#include "DragDropFormats.h"
#include "DropSource.h"
#include "DropTarget.h"
#include "FBMainViewCommands.h"
#include "FBPictureElement.h"
#include "FProgressDlg.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "WaitCursor.h"
#include "uBitmapDrawContext.h"
#include "uCursors.h"
#include "uDocDrawer.h"
#include "uFotobuchBildManager.h"
#include "uFotobuchDocument.h"
#include "uFotobuchMainview.h"
#include "uFotobuchPageTemplate.h"
#include "uModalDialog.h"
#include "uMulticaster.h"
#include "uTransformation.h"
#include "uUndo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace {

// Each of these texts is registered in BeforeLocalize and looked up through FormText. The German
// text itself is what gets passed to the localizer.
const char* const sBildLaden = "Bild %d von %d wird geladen";
const char* const sFrageSeite = "Soll die Seite wirklich gelöscht werden?";
const char* const sFrageDoppelseite = "Soll die Doppelseite wirklich gelöscht werden?";
const char* const sSeiteLoeschen = "Seite löschen";
const char* const sSeiteDavor = "Seite davor einfügen";
const char* const sSeiteDahinter = "Seite dahinter einfügen";
const char* const sDoppelseiteLoeschen = "Doppelseite löschen";
const char* const sDoppelseiteDavor = "Doppelseite davor einfügen";
const char* const sDoppelseiteDahinter = "Doppelseite dahinter einfügen";

// clUsedArea shades the screens up to the last used page, and clUsedLine draws the boundary line.
// clMarker paints the insert marker. clDragKey fills the drag image's background before that
// background is made transparent.
constexpr TColor clUsedArea = 0xF5F5F5;
constexpr TColor clUsedLine = 255;
constexpr TColor clMarker = 0x800000;
constexpr TColor clDragKey = 0x800080;

// The paint box: its painting and mouse go to the panel.
class TPaintBox : public QWidget {
public:
    // Mouse tracking lets pbMouseMove update the cursor without a button held. The opaque-paint
    // attribute tells Qt the box paints its whole update area itself, which pbPaint does by
    // filling it first.
    TPaintBox(TSFormSeiten* Owner, QWidget* Parent) : QWidget(Parent), owner_(Owner)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        paintGuard_.Run(this, [&] { owner_->pbPaint(e->rect()); });
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        // Positions are whole paint-box pixels, so X / CellWidth gives the index of the screen
        // under the mouse.
        owner_->pbMouseDown(e->button(), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        owner_->pbMouseMove(p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        owner_->pbMouseUp(p.x(), p.y());
    }

private:
    TSFormSeiten* owner_;
    TPaintGuard paintGuard_;
};

}  // namespace

TSFormSeiten::TSFormSeiten(TCreateKey Key, QWidget* Parent)
    : TSubForm(Key, Parent), FCellBitmap(std::make_unique<TBitmap>())
{
    setObjectName(QStringLiteral("SFormSeiten"));
    // This one bitmap is reused for every cell; DrawCell resizes it when CellWidth or the box
    // height changes.
    FCellBitmap->SetPixelFormat(pf32bit);

    sb = new QScrollArea(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setFrameShape(QFrame::NoFrame);
    sb->setFocusPolicy(Qt::StrongFocus);
    sb->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only horizontal scrolling: the paint box is as high as the viewport and CellWidth times the
    // screen count wide.
    sb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: the panel sets the paint box's size itself, in Refresh and sbResize.
    sb->setWidgetResizable(false);
    sb->setBackgroundRole(QPalette::Base);
    pb = new TPaintBox(this, nullptr);
    pb->setObjectName(QStringLiteral("pb"));
    // Focus goes to the scroll area, whose event filter receives the arrow keys.
    pb->setFocusProxy(sb);
    sb->setWidget(pb);
    // The filter on the scroll area catches key presses; the one on the viewport catches resizes.
    sb->installEventFilter(this);
    sb->viewport()->installEventFilter(this);
    // Scrolling only repaints; pbPaint reads the scroll value to find the visible cells.
    connect(sb->horizontalScrollBar(), &QScrollBar::valueChanged, pb, Guarded([this] { pb->update(); }));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sb);

    droptarget = new TDropEmptyTarget(this);
    // Each accepted kind of drag data has its own format object; droptargetDragOver and
    // droptargetDrop ask each one whether it holds data.
    droptarget->Dragtypes = DragTypeSet(dtCopy) | DragTypeSet(dtMove);
    droptarget->GetDataOnEnter = true;
    auto targetFormat = [this](const char* Name) {
        auto* f = new TGenericDataFormat(droptarget);
        f->AddFormat(Name);
        return f;
    };
    FTargetPic = targetFormat("QwPic");
    FTargetView = targetFormat("QwView");
    FTargetFileList = targetFormat("QwFileList");
    FTargetColor = targetFormat("QwColor");
    FTargetPageTemplate = targetFormat("QwPageTemplate");
    // Drop points are mapped into paint-box coordinates by PaintBoxPoint before any hit test.
    droptarget->Register(sb);
    droptarget->OnDragOver = [this](TObject*, TShiftState, QPoint P, int32_t& Effect) { droptargetDragOver(P, Effect); };
    // The enter is not judged: a refused enter would end the whole visit, so a
    // drag entering beside a frame or a boundary could never reach one. The
    // move that follows every enter judges the point.
    droptarget->OnDrop = [this](TObject*, TShiftState, QPoint P, int32_t& Effect) { droptargetDrop(P, Effect); };
    // -3 is the value for no marker, so leaving removes the insert marker.
    droptarget->OnLeave = [this](TObject*) { SetMarker(-3); };

    dropsrcPics = new TDropEmptySource(this);
    dropsrcPics->DragTypes = DragTypeSet(dtCopy) | DragTypeSet(dtMove);
    // ImgList holds the image MakeDragImage appends for a picture drag; pbMouseDown clears it
    // after each such drag.
    dropsrcPics->SetImages(&ImgList);
    dropsrcPics->ImageHotSpotX = 16;
    // Starting hot spot; MakeDragImage replaces it with the centre of the image it makes.
    dropsrcPics->ImageHotSpotY = 16;
    FFormatPic = new TGenericDataFormat(dropsrcPics);
    FFormatPic->AddFormat("QwPic");

    DropSrcView = new TDropEmptySource(this);
    // Screens can only be moved, never copied.
    DropSrcView->DragTypes = DragTypeSet(dtMove);
    FFormatView = new TGenericDataFormat(DropSrcView);
    FFormatView->AddFormat("QwView");

    pmSeiten = new QMenu(this);
    pmSeiten->setObjectName(QStringLiteral("pmSeiten"));
    // The captions are set in UpdateMenu each time the menu opens, because they depend on the
    // screen mode.
    mnuSeiteVorAktuellerEinfuegen = pmSeiten->addAction(QString());
    mnuSeiteNachAktuellerEinfuegen = pmSeiten->addAction(QString());
    pmSeiten->addSeparator();
    mnuSeiteloeschen = pmSeiten->addAction(QString());
    connect(mnuSeiteVorAktuellerEinfuegen, &QAction::triggered, this, Guarded([this] { mnuSeiteVorAktuellerEinfuegenClick(); }));
    connect(mnuSeiteNachAktuellerEinfuegen, &QAction::triggered, this, Guarded([this] { mnuSeiteNachAktuellerEinfuegenClick(); }));
    connect(mnuSeiteloeschen, &QAction::triggered, this, Guarded([this] { mnuSeiteloeschenClick(); }));

    // The overview's two cursors: a picture or a screen can be dragged.
    RegisterScreenCursor(crOverviewPicture, QCursor(Qt::OpenHandCursor));
    RegisterScreenCursor(crOverviewScreen, QCursor(Qt::SizeHorCursor));
    // Both are replaceable function members; they start out as the normal drag detection and
    // progress display.
    DetectDrag = DetectDragStart;
    ShowProgressText = ShowProgress;
}

TSFormSeiten::~TSFormSeiten() = default;

void TSFormSeiten::BeforeLocalize()
{
    // Every German string is registered with the localizer, so FormText can look up its
    // translation later.
    TSubForm::BeforeLocalize();
    for (const char* t : {sBildLaden, sFrageSeite, sFrageDoppelseite, sSeiteLoeschen, sSeiteDavor, sSeiteDahinter,
                          sDoppelseiteLoeschen, sDoppelseiteDavor, sDoppelseiteDahinter})
        RegisterLocalizedString(this, QString::fromUtf8(t));
}

QString TSFormSeiten::FormText(const char* Text) const
{
    return LocalizedString(this, QString::fromUtf8(Text));
}

int TSFormSeiten::ScreenCount() const
{
    // Zero without a document, so the geometry, the painting loops and the hit tests find nothing
    // to do.
    return FDocument ? FDocument->GetScreenCount() : 0;
}

void TSFormSeiten::MarkModified()
{
    if (FDocument)
        FDocument->Modified = true;
}

// ---- document, screens, scrolling ----------------------------------------------------------

void TSFormSeiten::SetDocument(TFBDocument* Document)
{
    FDocument = Document;
    Refresh();
}

void TSFormSeiten::Refresh()
{
    // Updates are off while the scroll value and the box size change, so no half-updated strip is
    // painted.
    sb->setUpdatesEnabled(false);
    const int remembered = CurrentScreen;
    // Cleared first, so an index beyond the new screen count is dropped; it comes back only if it
    // is still valid. Example: current screen 5 with only 4 screens leaves CurrentScreen at -1.
    CurrentScreen = -1;
    sb->horizontalScrollBar()->setValue(0);
    // The width is at least 1, so an empty document still gives the box a valid size.
    pb->setGeometry(0, 0, std::max(1, CellWidth * ScreenCount()), sb->viewport()->height());
    if (ScreenCount() > remembered && remembered >= 0) {
        CurrentScreen = remembered;
        ScrollScreenIntoView(CurrentScreen);
    }
    sb->setUpdatesEnabled(true);
    pb->update();
}

void TSFormSeiten::SetCurrentScreen(int Index)
{
    // Clamped to -1..count-1, with -1 meaning no current screen. MakeCurrent, and its notice, run
    // only on a real change.
    Index = std::clamp(Index, -1, ScreenCount() - 1);
    if (Index != CurrentScreen)
        MakeCurrent(Index);
}

// The screen becomes current, announced, scrolled into view and repainted.
void TSFormSeiten::MakeCurrent(int Index)
{
    // Clamps again, because the menu commands call it directly. Called that way, the notice goes
    // out even when the index has not changed.
    CurrentScreen = std::clamp(Index, -1, ScreenCount() - 1);
    GetMulticaster().FireCurrentPageChanged(this, CurrentScreen);
    ScrollScreenIntoView(CurrentScreen);
    pb->update();
}

void TSFormSeiten::ScrollScreenIntoView(int ScreenIndex)
{
    if (ScreenIndex < 0)
        return;
    QScrollBar* bar = sb->horizontalScrollBar();
    // The scroll position moves only as far as needed: a cell past the right edge is brought to
    // the right edge, and a cell left of the view to the left edge.
    const QRect r = CellRect(ScreenIndex, cpCell);
    const int clientWidth = sb->viewport()->width();
    // The range follows the paint box's width only once the layout ran.
    bar->setRange(0, std::max(0, pb->width() - clientWidth));
    // Example: CellWidth 150, viewport 400, scroll value 0, screen 3. The cell spans 450..599, and
    // its right end 600 is beyond 400, so the value becomes 200.
    if (r.x() + r.width() > bar->value() + clientWidth)
        bar->setValue(r.x() + r.width() - clientWidth);
    // Checked after the right edge, so a cell wider than the viewport ends up aligned on its left
    // side.
    if (r.x() < bar->value())
        bar->setValue(r.x());
}

// Any content change repaints the whole strip; the page and element passed in are not used.
void TSFormSeiten::ContentChanged(TFBPage*, TFBElement*)
{
    pb->update();
}

// The screen index is ignored: the whole paint box is repainted.
void TSFormSeiten::InvalidateScreen(int)
{
    pb->update();
}

void TSFormSeiten::sbResize()
{
    // The box first takes the viewport's height, and CellWidth follows from that height: minus 18,
    // then kept within 100..200. Example: a height of 150 gives 132, and 300 gives 200.
    pb->resize(pb->width(), sb->viewport()->height());
    CellWidth = std::clamp(pb->height() - 18, 100, 200);
    // The width then follows the new CellWidth.
    pb->resize(std::max(1, CellWidth * ScreenCount()), pb->height());
    // Scrolling to the current screen is posted instead of done at once, and event() handles it
    // once the resize has been processed.
    QCoreApplication::postEvent(this, new TShowScreenEvent(CurrentScreen));
}

bool TSFormSeiten::sbKeyDown(int Key)
{
    // Arrow keys step the current screen within its bounds and are consumed even at either end.
    // Other keys return false, so normal handling goes on.
    if (Key == Qt::Key_Left) {
        if (CurrentScreen > 0)
            SetCurrentScreen(CurrentScreen - 1);
        ScrollScreenIntoView(CurrentScreen);
        return true;
    }
    if (Key == Qt::Key_Right) {
        if (CurrentScreen < ScreenCount() - 1)
            SetCurrentScreen(CurrentScreen + 1);
        ScrollScreenIntoView(CurrentScreen);
        return true;
    }
    return false;
}

bool TSFormSeiten::event(QEvent* Event)
{
    // The posted show-screen event from sbResize. ScrollScreenIntoView is called as well, because
    // SetCurrentScreen does nothing when the index is unchanged.
    if (Event->type() == QEvent::Type(QEvent::User + WM_SHOWSCREEN)) {
        const int screen = static_cast<TShowScreenEvent*>(Event)->Screen;
        SetCurrentScreen(screen);
        ScrollScreenIntoView(CurrentScreen);
        return true;
    }
    return TSubForm::event(Event);
}

bool TSFormSeiten::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == sb && Event->type() == QEvent::KeyPress) {
        if (sbKeyDown(static_cast<QKeyEvent*>(Event)->key()))
            return true;
    } else if (Watched == sb->viewport() && Event->type() == QEvent::Resize) {
        sbResize();
    }
    return TSubForm::eventFilter(Watched, Event);
}

// ---- geometry ---------------------------------------------------------------------------------

QRect TSFormSeiten::CellRect(int Index, TCellPart Part) const
{
    // Edges as left, top, right, bottom.
    int l = Index * CellWidth, t = 0, r = (Index + 1) * CellWidth, b = pb->height();
    // cpCell is the whole column. cpPicture leaves 10 pixels on each side and 30 below for the
    // caption. cpCaption is an 18-pixel strip that ends 10 above the bottom. Example: CellWidth
    // 150, height 168, index 1 gives a picture of 160..289 by 10..137 and a caption of 160..289 by
    // 140..157.
    if (Part == cpPicture) {
        l += 10, t += 10, r -= 10, b -= 10 + 20;
    } else if (Part == cpCaption) {
        l += 10, r -= 10, b -= 10;
        t = b - 18;
    }
    // r and b are exclusive edges, so one is taken off each to get QRect's inclusive corner.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

void TSFormSeiten::BuildTransformation(TTransformation& T, int Screen, int CellLeft) const
{
    // The picture rectangle is moved so the cell starts at CellLeft: 0 for the cell bitmap, Screen
    // * CellWidth for hit tests on the paint box.
    const QRect pic = CellRect(Screen, cpPicture).translated(CellLeft - Screen * CellWidth, 0);
    const int w = pic.width();
    // A negative height, which comes from a box lower than the 30-pixel margins, is replaced by
    // 10.
    const int h = pic.height() < 0 ? 10 : pic.height();
    // s is the side of the usable square: three pixels less than the smaller of width and height.
    const float s = float(std::min(w, h) - 3);
    float sw = 0, sh = 0;
    FDocument->GetScreenSize(sw, sh);
    T.SetIdentity();
    // Together the steps place the screen's centre on the picture's centre, turned by
    // ScreenQuerformatWinkel when the screen's orientation is not 0, and scaled so that the
    // screen's larger side measures s.
    T.Translate(pic.x() + pic.width() / 2.0f, pic.y() + pic.height() / 2.0f);
    if (FDocument->GetScreenOrientation(Screen) != 0)
        T.Rotate(FDocument->ScreenQuerformatWinkel);
    const float larger = std::max(sw, sh);
    // A screen size of zero would divide by zero, so scale 1 is used instead.
    T.ScaleUniform(larger > 0 ? s / larger : 1.0f);
    T.Translate(-sw / 2, -sh / 2);
}

// Returns the boundary, 0..count, that lies within the tolerance of X, or -3. The two outer
// boundaries test only one side, so points beyond the strip still count. Example: CellWidth 150
// with 4 screens gives a tolerance of 25. X 310 gives 2, X 220 gives -3, and X 590 (more than 575)
// gives 4.
int TSFormSeiten::InsertPosition(int X) const
{
    const int count = ScreenCount();
    const int tolerance = CellWidth / 10 + 10;
    for (int i = 0; i <= count; ++i) {
        const bool hit = i == 0       ? X < tolerance
                         : i == count ? X > count * CellWidth - tolerance
                                      : std::abs(X - i * CellWidth) < tolerance;
        if (hit)
            return i;
    }
    return -3;
}

bool TSFormSeiten::CanDragScreen(int Screen) const
{
    // Screens cannot be dragged under print settings 7 and 8. In screen mode 1, the first and last
    // screens cannot be dragged either.
    if (!FDocument || Screen < 0 || Screen >= ScreenCount())
        return false;
    if (FDocument->PrintSetting == 7 || FDocument->PrintSetting == 8)
        return false;
    if (FDocument->ScreenMode == 1 && (Screen == 0 || Screen == ScreenCount() - 1))
        return false;
    return true;
}

bool TSFormSeiten::MoveAllowed(int Screen, int Boundary) const
{
    if (!CanDragScreen(Screen) || Boundary < 0 || Boundary > ScreenCount())
        return false;
    // The boundaries on either side of the screen would leave it where it is, so they are refused.
    // In mode 1, no screen may go before the first screen or after the last.
    if (Boundary == Screen || Boundary == Screen + 1)
        return false;
    if (FDocument->ScreenMode == 1 && (Boundary == 0 || Boundary == ScreenCount()))
        return false;
    return true;
}

TFBPictureElement* TSFormSeiten::FrameAt(int X, int Y) const
{
    if (!FDocument || X < 0)
        return nullptr;
    // Integer division picks the cell; X is a paint-box coordinate.
    const int screen = X / CellWidth;
    if (screen >= ScreenCount())
        return nullptr;
    TFBPage* pages[2] = {FDocument->GetLeftPage(screen), nullptr};
    if (FDocument->ScreenMode != 0)
        pages[1] = FDocument->GetRightPage(screen);
    // A screen whose left and right pages are the same object is searched only once.
    if (pages[1] == pages[0])
        pages[1] = nullptr;
    for (TFBPage* page : pages) {
        if (!page)
            continue;
        TTransformation t;
        BuildTransformation(t, screen, screen * CellWidth);
        // The screen transformation is adjusted to the page; inverting it maps the mouse point
        // into page coordinates.
        FDocument->TranslateToPage(t, page);
        float px, py;
        t.InverseTransform(float(X), float(Y), px, py);
        for (int i = 0; i < page->Pictures.Count(); ++i) {
            auto* frame = static_cast<TFBPictureElement*>(page->Pictures.GetItem(i));
            TTransformation e;
            e.Translate(frame->CenterX, frame->CenterY);
            e.Rotate(frame->Angle);
            float ex, ey;
            // Each frame is tested in its own rotated coordinates: the point is inside when both
            // offsets from the frame's centre are under half its width and half its height. The
            // first hit wins, searching the left page first and each page in picture order.
            e.InverseTransform(px, py, ex, ey);
            if (std::abs(ex) < frame->Width / 2 && std::abs(ey) < frame->Height / 2)
                return frame;
        }
    }
    return nullptr;
}

TFBPage* TSFormSeiten::PageAt(int X, int Y) const
{
    if (!FDocument || X < 0)
        return nullptr;
    const int screen = X / CellWidth;
    if (screen >= ScreenCount())
        return nullptr;
    TTransformation t;
    BuildTransformation(t, screen, screen * CellWidth);
    float x, y;
    t.InverseTransform(float(X), float(Y), x, y);
    const float pw = FDocument->PageWidth, ph = FDocument->PageHeight;
    auto inside = [pw, ph](float px, float py) { return px >= 0 && px < pw && py >= 0 && py < ph; };
    // Mode 0 shows one page, so any point of the cell hits it. Mode 1 subtracts Umschlagbreite
    // from both coordinates and puts the right page pw + Stegbreite further right. Mode 2 places
    // the two pages directly side by side. Other modes hit nothing.
    switch (FDocument->ScreenMode) {
    case 0:
        return FDocument->GetLeftPage(screen);
    case 1:
        x -= FDocument->Umschlagbreite;
        y -= FDocument->Umschlagbreite;
        // The left page counts only if the screen has one; otherwise the right page's test
        // follows.
        if (inside(x, y) && FDocument->GetLeftPage(screen))
            return FDocument->GetLeftPage(screen);
        if (inside(x - pw - FDocument->Stegbreite, y))
            return FDocument->GetRightPage(screen);
        return nullptr;
    case 2:
        if (inside(x, y) && FDocument->GetLeftPage(screen))
            return FDocument->GetLeftPage(screen);
        if (inside(x - pw, y))
            return FDocument->GetRightPage(screen);
        return nullptr;
    default:
        return nullptr;
    }
}

QPoint TSFormSeiten::PaintBoxPoint(QPoint TargetPoint) const
{
    // Converts from viewport coordinates to the paint box's, which moves with the scroll position.
    return pb->mapFrom(sb->viewport(), TargetPoint);
}

// ---- painting -----------------------------------------------------------------------------------

void TSFormSeiten::DrawCell(int Screen)
{
    // The height is at least 1, so the bitmap never gets an empty size.
    const int cw = CellWidth, ch = std::max(1, pb->height());
    TBitmap& bmp = *FCellBitmap;
    if (bmp.Width() != cw || bmp.Height() != ch)
        bmp.SetSize(cw, ch);
    // The cell is drawn at the bitmap's origin, so both rectangles are shifted left by Screen *
    // cw.
    const QRect pic = CellRect(Screen, cpPicture).translated(-Screen * cw, 0);
    const QRect caption = CellRect(Screen, cpCaption).translated(-Screen * cw, 0);
    TColor background = clWhite;  // the colour the cell was last filled with
    {
        QPainter p(&bmp.Image());
        p.fillRect(0, 0, cw, ch, Qt::white);
        // In mode 1 the screens up to the one holding the last used page are shaded. l is that
        // screen, plus one when the page is a right page. Example: if the last used page is the
        // left page of screen 3, screens 0..2 are fully grey and screen 3 has a grey half and a
        // red line at the spine.
        if (FDocument->ScreenMode == 1 && LastUsedPage >= 0) {
            const TFBPage* used = FDocument->Pages.GetPage(LastUsedPage);
            const int l = used->GetScreenIndex() + (used->IsLeftPage() ? 0 : 1);
            const QColor grey = toQColor(clUsedArea);
            const QPen red(toQColor(clUsedLine));
            if (Screen <= l)
                background = clUsedArea;
            if (Screen < l) {
                p.fillRect(0, 0, cw, ch, grey);
            } else if (Screen == l) {
                // The used sheet ends at the spine: grey on the side of the
                // left page, which a turned screen shows above or below it.
                const int m = pic.y() + pic.height() / 2;
                const int n = pic.x() + pic.width() / 2;
                p.setPen(red);
                if (FDocument->GetScreenOrientation(Screen) != 0) {
                    TTransformation t;
                    BuildTransformation(t, Screen, 0);
                    float sw, sh, x, y;
                    FDocument->GetScreenSize(sw, sh);
                    // For a turned screen, the centre of its left half is mapped into the cell.
                    // Whether it lands above or below the middle decides which half is greyed.
                    t.Transform(sw / 4, sh / 2, x, y);
                    if (y < float(m))
                        p.fillRect(0, 0, cw, m, grey);
                    else
                        p.fillRect(0, m, cw, ch - m, grey);
                    // The red line runs across the middle, down the left edge and up the right
                    // edge.
                    p.drawLine(0, m, cw - 1, m);
                    p.drawLine(0, m, 0, ch - 1);
                    p.drawLine(cw - 1, m, cw - 1, 0);
                } else {
                    p.fillRect(0, 0, n, ch, grey);
                    p.drawLine(n, 0, n, ch - 1);
                }
            }
        }
        // The current screen gets a frame four pixels wide, four pixels inside the cell.
        if (Screen == CurrentScreen) {
            QPen frame(toQColor(clBtnShadow));
            frame.setWidth(4);
            frame.setJoinStyle(Qt::MiterJoin);
            p.setPen(frame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(4, 4, cw - 8, ch - 8));
        }
    }
    {
        // The cells share one bitmap, whose canvas would keep the brush the
        // last page left (its background colour). A book's backdrop is drawn
        // in the current brush: the colour the cell was filled with.
        bmp.Canvas().Brush().SetStyle(bsSolid);
        bmp.Canvas().Brush().SetColor(background);
        TBitmapDrawContext dc(bmp);
        // The cell's own transformation, with CellLeft 0, because the bitmap holds one cell only.
        BuildTransformation(*dc.Transformation, Screen, 0);
        DocumentDrawer().DrawSpread(*FDocument, dc, Screen, 1);
    }
    // The caption is painted last, over whatever the drawer left in that strip.
    QPainter p(&bmp.Image());
    p.fillRect(caption, toQColor(clWindow));
    p.setPen(toQColor(clBtnShadow));
    p.drawRect(caption.adjusted(0, 0, -1, -1));
    p.setPen(toQColor(clWindowText));
    p.setFont(font());
    p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, fromAnsi(FDocument->GetScreenCaption(Screen)));
}

void TSFormSeiten::PreparePreviews(int Left, int Right)
{
    std::vector<int32_t> refs;
    // Starts at the first screen overlapping Left and stops at the first cell starting right of
    // Right. The references are then handed to the picture manager in one call, before any cell is
    // drawn.
    for (int i = std::max(0, Left / std::max(1, CellWidth)); i < ScreenCount(); ++i) {
        if (CellRect(i, cpCell).x() > Right)
            break;
        for (TFBPage* page : {FDocument->GetLeftPage(i), FDocument->GetRightPage(i)}) {
            if (!page)
                continue;
            // Only picture elements that hold a picture contribute their RefIndex.
            for (int k = 0; k < page->Pictures.Count(); ++k)
                if (auto* e = dynamic_cast<TFBPictureElement*>(page->Pictures.GetItem(k)); e && e->HasPicture())
                    refs.push_back(e->RefIndex);
        }
    }
    BildManager().PreparePreviews(refs);
}

void TSFormSeiten::pbPaint(const QRect& Update)
{
    QPainter p(pb);
    // The update area is filled first, because the box is marked opaque.
    p.fillRect(Update, palette().color(QPalette::Base));
    if (!FDocument)
        return;
    // Read once per paint; DrawCell uses it for the used-area shading in mode 1.
    LastUsedPage = FDocument->GetLastUsedPageIndex();
    const int left = sb->horizontalScrollBar()->value();
    const int right = left + sb->viewport()->width();
    PreparePreviews(left, right);
    // Only cells overlapping the visible range are drawn, each into the shared bitmap and then
    // straight onto the box.
    for (int i = 0; i < ScreenCount(); ++i) {
        const QRect cell = CellRect(i, cpCell);
        if (cell.x() > right)
            break;
        if (cell.x() + cell.width() <= left)
            continue;
        DrawCell(i);
        p.drawImage(cell.topLeft(), FCellBitmap->Image());
    }
    if (InsertMarker >= 0) {
        // A two-pixel bar centred on the boundary, from y = 10 to the bottom.
        p.fillRect(InsertMarker * CellWidth - 1, 10, 2, std::max(0, pb->height() - 10), toQColor(clMarker));
    }
}

void TSFormSeiten::SetMarker(int Boundary)
{
    // Repaints only when the boundary changes, since drag-over events come one after another.
    if (Boundary == InsertMarker)
        return;
    InsertMarker = Boundary;
    pb->update();
}

// ---- mouse ----------------------------------------------------------------------------------------

void TSFormSeiten::pbMouseDown(Qt::MouseButton Button, int X, int Y)
{
    // Focus goes to the scroll area, so the arrow keys work after a click.
    sb->setFocus();
    // Remembered for the context menu and for pbMouseUp, which selects a screen only when the
    // release lands in the same cell.
    ClickedScreen = X >= 0 ? X / CellWidth : -1;
    if (Button == Qt::RightButton) {
        UpdateMenu();
        pmSeiten->popup(pb->mapToGlobal(QPoint(X, Y)));
        return;
    }
    if (!FDocument)
        return;
    // A caption works as a drag handle only where its screen may be dragged; elsewhere, a frame
    // that holds a picture does.
    const bool onCaption = CellRect(ClickedScreen, cpCaption).contains(X, Y) && CanDragScreen(ClickedScreen);
    TFBPictureElement* frame = onCaption ? nullptr : FrameAt(X, Y);
    if (frame && !frame->HasPicture())
        frame = nullptr;
    if (!onCaption && !frame)
        return;
    // The screen drag carries the screen index as text, which the drop handlers parse back with
    // TryStrToInt.
    if (DetectDrag && DetectDrag(pb, QPoint(X, Y))) {
        if (onCaption) {
            FFormatView->SetData(IntToStr(ClickedScreen));
            DropSrcView->Execute();
        } else {
            FFormatPic->SetData(PictureDragData(frame));
            // The drag image, when one could be made, is the last entry of ImgList.
            if (MakeDragImage(frame)) {
                dropsrcPics->SetImageIndex(int(ImgList.size()) - 1);
                dropsrcPics->SetShowImage(true);
            }
            dropsrcPics->Execute();
            dropsrcPics->SetShowImage(false);
            ImgList.clear();
        }
        return;
    }
    // The press ended without a drag: it was a click.
    pbMouseMove(X, Y);
    pbMouseUp(X, Y);
    // Any mouse grab still held by the box is released.
    if (QWidget::mouseGrabber() == pb)
        pb->releaseMouse();
}

void TSFormSeiten::pbMouseMove(int X, int Y)
{
    // The caption of a draggable screen shows the screen cursor, and a frame holding a picture
    // shows the picture cursor; anything else restores the default. Captions are tested first, so
    // they win over frames.
    int cursor = 0;
    const int screen = X >= 0 ? X / CellWidth : -1;
    if (FDocument && CellRect(screen, cpCaption).contains(X, Y) && CanDragScreen(screen)) {
        cursor = crOverviewScreen;
    } else if (TFBPictureElement* frame = FrameAt(X, Y); frame && frame->HasPicture()) {
        cursor = crOverviewPicture;
    }
    if (cursor == 0)
        pb->unsetCursor();
    else
        pb->setCursor(ScreenCursor(cursor));
}

void TSFormSeiten::pbMouseUp(int X, int)
{
    const int screen = X >= 0 ? X / CellWidth : -1;
    // A press in one cell and a release in another select nothing.
    if (screen == ClickedScreen && screen >= 0 && screen < ScreenCount()) {
        SetCurrentScreen(screen);
        ScrollScreenIntoView(screen);
    }
}

bool TSFormSeiten::MakeDragImage(TFBPictureElement* Frame)
{
    // Renders the frame into a 64 x 64 bitmap filled with clDragKey and keeps only the frame's
    // bounding box at cell scale, cut to at most 64 pixels each way.
    const int screen = Frame->Page->GetScreenIndex();
    TTransformation t;
    BuildTransformation(t, screen, 0);
    FDocument->TranslateToPage(t, Frame->Page);
    const TRectF box = Frame->GetBoundingRect();
    const TRect r = t.TransformBounds(box.Left, box.Top, box.Right, box.Bottom);
    // Example: a bounding box of 90 x 40 pixels gives an image of 64 x 40 with its hot spot at 32,
    // 20.
    const int w = std::min(64, r.Right - r.Left), h = std::min(64, r.Bottom - r.Top);
    if (w <= 0 || h <= 0)
        return false;
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    bmp.SetSize(64, 64);
    bmp.Image().fill(toQColor(clDragKey));
    {
        TBitmapDrawContext dc(bmp);
        // Moves the frame's top-left corner to the bitmap's origin, then applies the screen
        // transformation.
        dc.Transformation->Translate(float(-r.Left), float(-r.Top));
        dc.Transformation->Multiply(t);
        DocumentDrawer().DrawPictureElement(*Frame, dc, 1, true);
    }
    QImage image = bmp.Image().copy(0, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = toQColor(clDragKey).rgb();
    // Each pixel still in the key colour becomes fully transparent; alpha is ignored in the
    // comparison.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = 0;
    }
    // pbMouseDown shows the last entry and clears the list after the drag.
    ImgList.append(QPixmap::fromImage(image));
    dropsrcPics->ImageHotSpotX = w / 2;
    dropsrcPics->ImageHotSpotY = h / 2;
    return true;
}

// ---- drag and drop ------------------------------------------------------------------------------

void TSFormSeiten::droptargetDragOver(QPoint Point, int32_t& Effect)
{
    // Effect arrives as the set of effects the source offers and leaves as that same set or as
    // none.
    const QPoint p = PaintBoxPoint(Point);
    const int32_t offered = Effect;
    Effect = Ole::DROPEFFECT_NONE;
    if (!FDocument)
        return;
    // A screen drag is judged by its boundary: the marker shows where the screen would go, and a
    // point off any permitted boundary clears it.
    if (FTargetView->HasData()) {
        int32_t screen = -1;
        const int boundary = InsertPosition(p.x());
        if (TryStrToInt(FTargetView->Data(), screen) && MoveAllowed(screen, boundary)) {
            Effect = offered;
            SetMarker(boundary);
        } else {
            SetMarker(-3);
        }
        return;
    }
    if (FTargetPic->HasData()) {
        TFBPictureElement* source = PictureOfDragData(FDocument, FTargetPic->Data());
        TFBPictureElement* target = FrameAt(p.x(), p.y());
        // A picture is accepted on any other frame, whether or not that frame already holds a
        // picture.
        if (source && target && target != source)
            Effect = offered;
    } else if (FTargetFileList->HasData() || FTargetColor->HasData()) {
        // Files and colours need a frame under the point; page templates need a page.
        if (FrameAt(p.x(), p.y()))
            Effect = offered;
    } else if (FTargetPageTemplate->HasData()) {
        if (PageAt(p.x(), p.y()))
            Effect = offered;
    }
}

void TSFormSeiten::droptargetDrop(QPoint Point, int32_t& Effect)
{
    if (!FDocument)
        return;
    const QPoint p = PaintBoxPoint(Point);
    TMulticaster& mc = GetMulticaster();
    TUndoManager& undo = GetUndoManager();
    // Each format is checked on its own, in this order, so data carrying several formats triggers
    // several actions.
    if (FTargetPic->HasData()) {
        TFBPictureElement* source = PictureOfDragData(FDocument, FTargetPic->Data());
        TFBPictureElement* target = FrameAt(p.x(), p.y());
        if (source && target && target != source) {
            // A move swaps the two frames' pictures and repaints both screens; a copy assigns the
            // source picture to the target. Either way the undo step is recorded before the
            // change.
            if (Effect & Ole::DROPEFFECT_MOVE) {
                undo.AddBildAustauschen(target, source);
                target->SwapPicture(*source);
                InvalidateScreen(source->Page->GetScreenIndex());
                mc.ElementChanged(this, source);
            } else {
                undo.AddBildEinfuegen(target);
                target->AssignPicture(*source);
            }
            MarkModified();
            InvalidateScreen(target->Page->GetScreenIndex());
            mc.ElementChanged(this, target);
        } else {
            Effect = Ole::DROPEFFECT_NONE;
        }
    }
    if (FTargetView->HasData()) {
        SetMarker(-3);
        int32_t screen = -1;
        const int boundary = InsertPosition(p.x());
        if (TryStrToInt(FTargetView->Data(), screen) && MoveAllowed(screen, boundary)) {
            // The destination counts positions after the screen is taken out. Example: screen 1
            // dropped on boundary 4 lands at 3, and screen 4 dropped on boundary 1 lands at 1.
            const int dest = boundary > screen ? boundary - 1 : boundary;
            // Every screen from the moved one to its target changes its place:
            // the page view must not keep an element that leaves the screen it shows.
            for (int i = std::min(screen, dest); i <= std::max(screen, dest); ++i)
                ReleaseFocusOnScreen(i);
            // Undo is recorded before the document moves the screen.
            undo.AddSeiteVerschieben(screen, dest);
            FDocument->MoveScreen(screen, dest);
            MarkModified();
            SetCurrentScreen(dest);
            pb->update();
            // The notice names the left page of the moved screen, which is now the current one.
            mc.PageContentChanged(this, FDocument->GetLeftPage(CurrentScreen));
        } else {
            Effect = Ole::DROPEFFECT_NONE;
        }
    }
    if (FTargetFileList->HasData()) {
        if (TFBPictureElement* frame = FrameAt(p.x(), p.y())) {
            // The dropped files fill the frame under the point first and then the frames after it.
            LoadFilesIntoFrames(FileNamesOf(FTargetFileList->Data()), frame);
        }
    }
    if (FTargetColor->HasData()) {
        if (TFBPictureElement* frame = FrameAt(p.x(), p.y())) {
            TFBColor color;
            // A colour that GetColor cannot give back changes nothing and records no undo step.
            color.LoadFromStream(*StreamOf(FTargetColor->Data()));
            TColor value = 0;
            if (color.GetColor(value)) {
                undo.AddFarbeEinfuegen(frame);
                frame->FillWithColor(value);
                MarkModified();
                InvalidateScreen(frame->Page->GetScreenIndex());
                mc.ElementChanged(this, frame);
            }
        }
    }
    if (FTargetPageTemplate->HasData()) {
        if (TFBPage* page = PageAt(p.x(), p.y())) {
            TFBPageTemplate layout;
            layout.LoadFromStream(*StreamOf(FTargetPageTemplate->Data()));
            // The page view lets go of the page's elements before the template replaces them.
            if (OnReleaseFocusOnPage)
                OnReleaseFocusOnPage(page);
            // The undo step is recorded for the whole screen the page belongs to.
            undo.AddLayoutEinfuegen(FDocument, page->GetScreenIndex());
            layout.ApplyToPage(page);
            MarkModified();
            pb->update();
            mc.PageContentChanged(this, page);
        }
    }
}

void TSFormSeiten::LoadFilesIntoFrames(const QStringList& Files, TFBPictureElement* First)
{
    TWaitCursor wait;
    TFBPictureElement* frame = First;
    const int count = int(Files.size());
    // THide hides the progress display on every way out, exceptions included, but only if the
    // progress was shown.
    struct THide {
        bool shown = false;
        ~THide()
        {
            if (shown)
                HideProgress();
        }
    } hide;
    // Stops when the files run out or when GetNextPictureElement returns null; files left over are
    // not loaded.
    for (int i = 0; i < count && frame; ++i) {
        // Progress shows only for more than one file; for the second of five files, the format
        // gets 2 and 5.
        if (count > 1 && ShowProgressText) {
            ShowProgressText(FillNumbers(FormText(sBildLaden), {i + 1, count}));
            hide.shown = true;
        }
        LoadFileIntoFrame(*FDocument, *frame, Files[i]);
        MarkModified();
        InvalidateScreen(frame->Page->GetScreenIndex());
        GetMulticaster().ElementChanged(this, frame);
        frame = frame->GetNextPictureElement();
    }
}

// ---- context menu ---------------------------------------------------------------------------------

void TSFormSeiten::UpdateMenu()
{
    // Modes 1 and 2 show spreads, so the texts speak of double pages.
    const bool spreads = FDocument && (FDocument->ScreenMode == 1 || FDocument->ScreenMode == 2);
    mnuSeiteloeschen->setText(FormText(spreads ? sDoppelseiteLoeschen : sSeiteLoeschen));
    mnuSeiteVorAktuellerEinfuegen->setText(FormText(spreads ? sDoppelseiteDavor : sSeiteDavor));
    mnuSeiteNachAktuellerEinfuegen->setText(FormText(spreads ? sDoppelseiteDahinter : sSeiteDahinter));
    // Without a document, or after a click beside the screens, all three entries are disabled. The
    // two insert entries share one test.
    const bool valid = FDocument && ClickedScreen >= 0 && ClickedScreen < ScreenCount();
    mnuSeiteloeschen->setEnabled(valid && FDocument->CanDeleteScreen(ClickedScreen));
    const bool canInsert = valid && FDocument->CanInsertScreen(ClickedScreen);
    mnuSeiteVorAktuellerEinfuegen->setEnabled(canInsert);
    mnuSeiteNachAktuellerEinfuegen->setEnabled(canInsert);
}

void TSFormSeiten::mnuSeiteVorAktuellerEinfuegenClick()
{
    if (!FDocument || ClickedScreen < 0 || !FDocument->CanInsertScreen(ClickedScreen))
        return;
    // The undo step is recorded for the new screen's index before inserting. Refresh then resizes
    // the strip, and MakeCurrent selects and announces the new screen.
    GetUndoManager().AddSeiteEinfuegen(ClickedScreen);
    FDocument->InsertScreen(ClickedScreen, ClickedScreen);
    MarkModified();
    Refresh();
    MakeCurrent(ClickedScreen);
}

void TSFormSeiten::mnuSeiteNachAktuellerEinfuegenClick()
{
    if (!FDocument || ClickedScreen < 0 || !FDocument->CanInsertScreen(ClickedScreen))
        return;
    // Same as inserting before, one position further right.
    GetUndoManager().AddSeiteEinfuegen(ClickedScreen + 1);
    FDocument->InsertScreen(ClickedScreen + 1, ClickedScreen);
    MarkModified();
    Refresh();
    MakeCurrent(ClickedScreen + 1);
}

void TSFormSeiten::ReleaseFocusOnScreen(int Screen)
{
    // Without a handler nothing is released. The right page is skipped when it is the same object
    // as the left.
    if (!OnReleaseFocusOnPage)
        return;
    TFBPage* left = FDocument->GetLeftPage(Screen);
    TFBPage* right = FDocument->GetRightPage(Screen);
    if (left)
        OnReleaseFocusOnPage(left);
    if (right && right != left)
        OnReleaseFocusOnPage(right);
}

void TSFormSeiten::mnuSeiteloeschenClick()
{
    if (!FDocument)
        return;
    const bool spreads = FDocument->ScreenMode == 1 || FDocument->ScreenMode == 2;
    QMessageBox box(QMessageBox::Question, windowTitle(), FormText(spreads ? sFrageDoppelseite : sFrageSeite),
                    QMessageBox::Yes | QMessageBox::No, this);
    // The question comes before the clicked screen is checked; "No" returns at once.
    if (ShowModalDialog(box) == QMessageBox::No)
        return;
    if (ClickedScreen < 0 || ClickedScreen >= ScreenCount() || !FDocument->CanDeleteScreen(ClickedScreen))
        return;
    // The page view must not keep an element of the pages that go.
    ReleaseFocusOnScreen(ClickedScreen);
    GetUndoManager().AddSeiteLoeschen(FDocument, ClickedScreen);
    FDocument->DeleteScreen(ClickedScreen);
    MarkModified();
    Refresh();
    // The screen that followed the deleted one becomes current, or the new last screen when the
    // last one was deleted. With no screens left this gives -1.
    MakeCurrent(std::min(ClickedScreen, ScreenCount() - 1));
}
