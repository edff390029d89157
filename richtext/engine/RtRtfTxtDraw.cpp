// Painting the visible area: background, floating objects, the formatted
// lines and the free area below the text, and the object layer.
#include "RtRtfTxtInput.h"

#include "RtHeaderFooter.h"
#include "RtObject.h"
#include "RtObjectEnv.h"
#include "RtPlatform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Empty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

} // namespace

// ---- set-up --------------------------------------------------------------------------------------------

double TRtRTFTextInput::PaintScale() const { return DocToScreen(10000) / 10000.0; }

// Makes Canvas the one fonts are selected into and maps layout units to its pixels.
void TRtRTFTextInput::BeginPaint(TCanvas* C)
{
    PaintingCanvas = C;
    Canvas = C;
    if (QPainter* p = C ? C->Painter() : nullptr) {
        const double s = PaintScale();
        p->setWorldTransform(QTransform::fromScale(s, s));
    }
}

void TRtRTFTextInput::FillBrushRect(TCanvas* C, const TRect& R, TColor Colour)
{
    if (!C || Empty(R))
        return;
    C->Brush().SetStyle(bsSolid);
    C->Brush().SetColor(Colour);
    C->FillRect(R);
}

bool TRtRTFTextInput::HasBackground() const { return !BackgroundPicture.isNull() || PageBuffersActive; }

// ---- the visible area ----------------------------------------------------------------------------------------

void TRtRTFTextInput::PaintRect(const TRect& R)
{
    if (Surface().isNull())
        return;
    if (QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top).contains(Surface().rect()))
        NoteWholeSurfacePaint();
    const TRect area = ScreenToDocArea(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    PaintSurfaceArea(area.Left, area.Top, area.Right, area.Bottom);
}

void TRtRTFTextInput::PaintRect(TCanvas* C, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    const TRect area = ScreenToDocArea(X, Y, W, H);
    PaintArea(C, area.Left, area.Top, area.Width(), area.Height());
}

// The layout units covering every window pixel of the rectangle.
TRect TRtRTFTextInput::ScreenToDocArea(int32_t X, int32_t Y, int32_t W, int32_t H) const
{
    const double s = PaintScale();
    return TRect{int32_t(std::floor(X / s)), int32_t(std::floor(Y / s)), int32_t(std::ceil((X + W) / s)),
                 int32_t(std::ceil((Y + H) / s))};
}

void TRtRTFTextInput::PaintSurfaceArea(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, const QRegion& Kept)
{
    if (Surface().isNull() || Right <= Left || Bottom <= Top)
        return;
    ++AreasPainted;
    TCanvas c(&Surface());
    if (!Kept.isEmpty()) {
        const QRegion painted = QRegion(Surface().rect()).subtracted(Kept);
        c.SelectClipRegion(&painted);
    }
    PaintArea(&c, Left, Top, Right - Left, Bottom - Top);
    c.Flush();
    // The window pixels the area reaches into, one more on each side for rounding.
    const double s = PaintScale();
    const int x0 = int(std::floor(Left * s)) - 1, y0 = int(std::floor(Top * s)) - 1;
    MarkSurfaceDirty(QRect(QPoint(x0, y0), QPoint(int(std::ceil(Right * s)), int(std::ceil(Bottom * s)))));
}

void TRtRTFTextInput::PaintBand(int32_t Top, int32_t Bottom, const QRegion& Kept)
{
    PaintSurfaceArea(0, Top, ScreenToDocArea(0, 0, Surface().width(), 0).Right + 1, Bottom, Kept);
}

// The area is painted as a whole paint paints it: clipped to it, filled as a new surface is, then
// every line whose band reaches into it in the text's order, each clipped to its own band, and the
// free area below the text. Each line's clip and the area's are layout rectangles, which map to
// window pixels alike, so the pixels an area paint reaches are those a whole paint gives them, at
// any zoom and whatever the area shares with its neighbours (the other cells of a table row, a
// glyph's edge in the gap between two cells, a header taller than the gap it is painted in).
void TRtRTFTextInput::PaintArea(TCanvas* C, int32_t X, int32_t Y, int32_t W, int32_t H)
{
    if (W < 1 || H < 1 || UpdatesLocked || RepaintLocked || LayoutBusy || !C)
        return;
    if (OnHideCaret)
        OnHideCaret(this);
    SelectMapMode(false);
    TCanvas* oldCanvas = Canvas;
    BeginPaint(C);
    const TRect area{X, Y, X + W, Y + H};
    const bool skip = !Displays() || Suspended() || PaintLocked;
    if (!skip) {
        PaintedTextId = EditedHeaderFooterId();
        const bool clipped = C->HasClipRegion();
        const QRegion kept = C->ClipRegion();
        QRegion clip(ToQRect(area));
        if (clipped)
            clip &= kept;
        C->SelectClipRegion(&clip);
        // The fill reaches past the area, so that the clip alone decides the pixels it covers.
        const int32_t px = ScreenToDoc(1) + 1;
        const TRect filled{X - px, Y - px, X + W + px, Y + H + px};
        const bool noFill = !Displays() || (EngineOptions & (eoNoScrollDC | eoNoAreaFills));
        if (!noFill && !SkipLinePaint && (!HasBackground() || !PaintPageBackground(C, filled)))
            FillBrushRect(C, filled, (EngineOptions & eoWhiteFills) ? clWhite : GetPaperColor());
        QRegion region;
        bool made = false;
        if (OwnerControl && NeedsObjectPass && !InRefresh) {
            region = clip;
            made = true;
            FirstObjectPass = true;
            PaintObjects(&region, 1);
            FirstObjectPass = false;
            C->SelectClipRegion(&region);
            BeginPaint(C);
        }
        // Lines that overlap the band; the text's end is that of its last line.
        const int32_t top = Y + TopY;
        const int32_t bottom = top + H;
        PaintedBottom = top;
        int32_t textEnd = top;
        int32_t painted = 0;
        const bool pageLimited = (EngineOptions & (1u << 18)) != 0;
        bool stop = false;
        // Page buffers need each page's first line (PaintPageLine).
        for (TParagraph* p = PageBuffersActive ? FirstPar : FirstParBelow(top); p && !stop; p = p->Next) {
            ++ViewParsPassed;
            if (p->Lines && p->Lines->Top - p->Lines->SpaceAbove > top + std::max(VisibleHeight, H)) {
                textEnd = std::max(textEnd, bottom);
                break;
            }
            if (pageLimited && painted > 3 && (p->Flags & parfNewPage))
                break;
            // A paragraph outside tables ends where the next one starts: one that ends above the
            // area is passed by (not with page buffers, which need each page's first line).
            const TParagraph* n = p->Next;
            if (!PageBuffersActive && n && n->Lines && !((p->Flags | n->Flags) & parfTableCell) &&
                n->Lines->Top - n->Lines->SpaceAbove <= top)
                continue;
            for (TLine* l = p->Lines; l; l = l->Next) {
                if (!PaintPageLine || l->PageNr != PaintPageLine->PageNr)
                    PaintPageLine = l;
                const int32_t lt = l->Top - l->SpaceAbove;
                const int32_t lb = l->Top + l->Height + l->SpaceBelow;
                if (l->Height == 0 && l->SpaceBelow == 0 && p != FirstPar)
                    continue;
                textEnd = std::max(textEnd, lb);
                if (lb > top && lt < bottom) {
                    PaintLine(l, p);
                    ++painted;
                    PaintedBottom = std::max(PaintedBottom, lb);
                }
                if (pageLimited && painted > 3 && (l->Flags & linfPageBreakAfter)) {
                    stop = true;
                    break;
                }
            }
        }
        // The free area below the text.
        if (!noFill && textEnd < bottom) {
            const TRect free{X - px, std::max(textEnd, top) - TopY, X + W + px, bottom - TopY + px};
            const bool layoutView = (LayoutFlags & lfPageLayoutView) != 0;
            if (layoutView || !HasBackground() || !PaintPageBackground(C, free))
                FillBrushRect(C, free, layoutView ? GapColor : GetPaperColor());
        }
        if (made) {
            C->SelectClipRegion(&clip);
            BeginPaint(C);
            PaintObjects(nullptr, 0);
        } else {
            PaintObjects(nullptr, 1);
        }
        NeedsObjectPass = ObjectsPainted;
        C->SelectClipRegion(clipped ? &kept : nullptr);
    }
    if (BlankAreaMark)
        C->FillRect(area);
    Canvas = oldCanvas;
    PaintingCanvas = nullptr;
    PaintPageLine = nullptr;
}

bool TRtRTFTextInput::PaintPageBackground(TCanvas* C, const TRect& R)
{
    return PaintBackground(C, R, PaintPageLine, PaintPageLine ? PaintPageLine->PageNr : 0, 0, 0);
}

bool TRtRTFTextInput::PaintBackground(TCanvas* C, const TRect& R, TLine* PageLine, int32_t Page, int32_t DX,
                                      int32_t DY)
{
    if (EngineOptions & (eoNoScrollDC | eoNoBackground))
        return true;
    if (!C || Empty(R))
        return false;
    QPainter* p = C->Painter();
    if (!p)
        return false;
    if (PageBuffersActive && !RenderingPageBuffer && PageLine) {
        RenderPageBuffer(false, Page);
        if (TRtPageBackgroundBuffer* buffer = GetPageBuffer(Page); buffer && buffer->Bitmap) {
            // The buffer holds the page at zoom 100 in screen pixels; other zooms
            // stretch it, smoothly unless it is black and white.
            const QImage& img = buffer->Bitmap->Image();
            const TTextHeader* h = Header();
            const double ppi = RtPlatform().ScreenPixelsPerInch();
            const double sx = ppi / std::max(1, h->LayoutXRes), sy = ppi / std::max(1, h->LayoutYRes);
            const QRectF target(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
            const QRectF source((R.Left - LeftX) * sx, (R.Top + TopY - PageLine->Top) * sy, target.width() * sx,
                                target.height() * sy);
            p->save();
            p->setRenderHint(QPainter::SmoothPixmapTransform, !buffer->Monochrome);
            p->drawImage(target, img, source);
            p->restore();
            return true;
        }
    }
    if (BackgroundPicture.isNull())
        return false;
    int32_t tw = BackgroundPicture.width();
    int32_t th = BackgroundPicture.height();
    const bool scaled = Zooming != 100 && ScaleBackground;
    if (scaled) {
        tw = MulDiv(tw, Zooming, 100);
        th = MulDiv(th, Zooming, 100);
    }
    if (tw <= 0 || th <= 0)
        return false;
    // Tiles in layout units: the picture's pixels are window pixels.
    const double s = PaintScale();
    const double tileW = tw / s, tileH = th / s;
    double y0 = R.Top + DY;
    if (BackgroundScrolling && !Transparent)
        y0 += TopY;
    double x0 = R.Left + DX;
    if (BackgroundScrolling)
        x0 -= LeftX;
    const double startY = R.Top - std::fmod(y0, tileH);
    const double startX = R.Left - std::fmod(x0, tileW);
    p->save();
    p->setClipRect(QRectF(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top), Qt::IntersectClip);
    for (double y = startY; y < R.Bottom; y += tileH)
        for (double x = startX; x < R.Right; x += tileW)
            p->drawImage(QRectF(x, y, tileW, tileH), BackgroundPicture);
    p->restore();
    return true;
}

// ---- the object layer ------------------------------------------------------------------------------------------

void TRtRTFTextInput::PaintObjectLayer(QRegion* Region, int32_t Pass)
{
    if (RebuildLock || !PaintingCanvas)
        return;
    if (OnHideCaret)
        OnHideCaret(this);
    const bool noTransparent = ViewOptions.Has(rtNoTransparentFloatingObjects);
    TRtObjReferenceList* refs = ObjRefList();
    for (TRtListItem* it = refs->First(); it; it = refs->Next()) {
        TTextObj* ref = refs->GetTextObj(it->Id);
        if (!ref || ref->Kind != 1)
            continue;
        const bool listed = std::find(ObjectsToPlace.begin(), ObjectsToPlace.end(), ref) != ObjectsToPlace.end();
        const TRect rect = FloatingObjectRect(*ref);
        const int32_t y = rect.Top;
        const int32_t ht = rect.Height();
        const bool placed = ref->Placed && y + ht >= TopY && y <= TopY + VisibleHeight;
        if (!listed && !placed)
            continue;
        auto* obj = dynamic_cast<TRtObject*>(ref->Object);
        const bool transparent3 = ref->PlaceMode == 3 && !noTransparent && obj && obj->Color == clNone;
        if (!(Pass == 1 || noTransparent || transparent3))
            continue;
        const int32_t x = rect.Left;
        const int32_t w = rect.Width();
        ref->RectLeft = x;
        ref->RectTop = y;
        ref->RectWidth = w;
        ref->RectHeight = ht;
        ref->Placed = 1;
        ref->ScreenX = DocToScreen(x + LeftX);
        ref->ScreenY = DocToScreen(y - TopY);
        ref->ScreenW = DocToScreen(w);
        ref->ScreenH = DocToScreen(ht);
        if (obj)
            obj->ObjRect = TRect{ref->ScreenX, ref->ScreenY, ref->ScreenX + ref->ScreenW, ref->ScreenY + ref->ScreenH};
        const bool visible = (y - TopY + ht > 0 && y - TopY < VisibleHeight) || ref == SelectedObj;
        if (!visible)
            continue;
        const TRect r{x + LeftX, y - TopY, x + LeftX + w, y - TopY + ht};
        if (!Region || FirstObjectPass) {
            if (!transparent3 && Displays() && HasWorkBitmap() && !FixedResMode && !PageBuffersActive) {
                PaintObjectBuffered(ref, r);
            } else {
                if (!transparent3 && Displays()) {
                    if (!HasBackground() || !PaintPageBackground(PaintingCanvas, r))
                        FillBrushRect(PaintingCanvas, r, GetPaperColor());
                }
                PaintObjectAt(ref, PaintingCanvas, r, w, ht);
            }
        }
        if (Region && !transparent3)
            *Region = TCanvas::CombineRegion(*Region, QRegion(ToQRect(r)), RGN_DIFF);
        ObjectsPainted = true;
    }
}

// A floating object through the work bitmap: its background (or the paper) and the object
// are painted there first and the bitmap is copied onto the canvas at once.
void TRtRTFTextInput::PaintObjectBuffered(TTextObj* Ref, const TRect& R)
{
    const int32_t w = std::max(1, R.Width()), h = std::max(1, R.Height());
    TBitmap& b = WorkBitmap();
    if (b.Width() != w || b.Height() != h)
        b.SetSize(w, h);
    TCanvas& bc = b.Canvas();
    const TRect local{0, 0, w, h};
    if (!PaintBackground(&bc, local, nullptr, 0, R.Left, R.Top))
        FillBrushRect(&bc, local, GetPaperColor());
    PaintObjectAt(Ref, &bc, local, w, h);
    bc.Flush();
    PaintingCanvas->Draw(R.Left, R.Top, b.Image());
}

void TRtRTFTextInput::PaintObjectAt(TTextObj* Ref, TCanvas* C, const TRect& R, int32_t /*W*/, int32_t H)
{
    if (!Ref || !C)
        return;
    auto* obj = dynamic_cast<TRtObject*>(Ref->Object);
    if (!obj) {
        if (!Displays())
            return;
        // A placeholder box with one diagonal, and the name at its top left.
        C->Pen().SetColor(clGray);
        C->Pen().SetStyle(psSolid);
        C->Brush().SetStyle(bsClear);
        C->Rectangle(R.Left, R.Top, R.Right, R.Bottom);
        C->MoveTo(R.Left, R.Top);
        C->LineTo(R.Right, R.Bottom);
        if (!Ref->ItemName.empty())
            C->TextOut(R.Left + 1, R.Top + 1, Ref->ItemName);
        return;
    }
    if (OnHideCaret)
        OnHideCaret(this);
    TRect r = R;
    if (H > 0)
        r.Bottom = std::min(r.Bottom, r.Top + H);
    obj->EnsureLoaded();
    obj->PaintTo(C, r);
    Ref->Placed = 1;
}

TRect TRtRTFTextInput::FloatingObjectRect(const TTextObj& Ref) const
{
    const int32_t left = CanvasLeft + TwipsToLayoutX(Ref.X);
    const int32_t top = (Ref.AnchorLine ? Ref.AnchorLine->Top : 0) + TwipsToLayoutY(Ref.Y);
    return TRect{left, top, left + TwipsToLayoutX(Ref.Width), top + TwipsToLayoutY(Ref.Height)};
}

// The object's character in the text: its rectangle in layout units of the window.
bool TRtRTFTextInput::CalcObjectRect(TRtObjectBase* Obj)
{
    TRtObjReferenceList* refs = ObjRefList();
    TTextObj* ref = Obj ? refs->FindObject(Obj) : nullptr;
    if (!ref)
        return false;
    const int32_t id = refs->IndexOfObject(ref);
    if (ref->Kind == 1 || ref->Kind == 2) {
        const TRect r = FloatingObjectRect(*ref);
        ref->RectLeft = r.Left;
        ref->RectTop = r.Top;
        ref->RectWidth = r.Width();
        ref->RectHeight = r.Height();
        return true;
    }
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            for (int32_t i = 0; l->Attrs && i < l->Length; ++i)
                if (l->Attrs[i].Style.Has(afsIsObject) && int32_t(l->Attrs[i].Tag) == id) {
                    const TAttr& a = l->Attrs[i];
                    ref->RectLeft = GetCharX(p, l, i);
                    ref->RectTop = l->Top + l->Base - a.Base;
                    ref->RectWidth = a.Width;
                    ref->RectHeight = a.Height;
                    ref->AnchorPar = p;
                    ref->AnchorLine = l;
                    ref->AnchorPos = i;
                    ref->Placed = 1;
                    return true;
                }
    return false;
}

bool TRtRTFTextInput::CalcObjectScreenRect(TRtObjectBase* Obj)
{
    if (!CalcObjectRect(Obj))
        return false;
    TTextObj* ref = ObjRefList()->FindObject(Obj);
    const int32_t x = DocToScreen(ref->RectLeft + LeftX);
    const int32_t y = DocToScreen(ref->RectTop - TopY);
    const int32_t w = DocToScreen(ref->RectWidth);
    const int32_t h = DocToScreen(ref->RectHeight);
    ref->ScreenX = x;
    ref->ScreenY = y;
    ref->ScreenW = w;
    ref->ScreenH = h;
    Obj->ObjRect = TRect{x, y, x + w, y + h};
    return x + w > 0 && y + h > 0 && x < VisibleWidthPx && y < VisibleHeightPx;
}

void TRtRTFTextInput::RepaintObject(TRtObjectBase* Obj)
{
    if (!Obj || Surface().isNull() || !CalcObjectScreenRect(Obj))
        return;
    TTextObj* ref = ObjRefList()->FindObject(Obj);
    TCanvas c(&Surface());
    c.SelectClipRegion(nullptr);
    TCanvas* oldCanvas = Canvas;
    BeginPaint(&c);
    const TRect r{ref->RectLeft + LeftX, ref->RectTop - TopY, ref->RectLeft + LeftX + ref->RectWidth,
                  ref->RectTop - TopY + ref->RectHeight};
    if (auto* obj = dynamic_cast<TRtObject*>(Obj))
        obj->EnsureLoaded();
    PaintObjectAt(ref, &c, r, ref->RectWidth, ref->RectHeight);
    c.Flush();
    MarkSurfaceDirty(Surface().rect());
    Canvas = oldCanvas;
    PaintingCanvas = nullptr;
}

// ---- window ------------------------------------------------------------------------------------------------------

void TRtRTFTextInput::PaintWindow()
{
    if (LayoutBusy || UpdatesLocked || RepaintLocked || LayoutUpdating || RebuildLock || PaintLocked || Suspended())
        return;
    SelectMapMode(true);
    if (!Displays() || Surface().isNull())
        return;
    const int32_t w = ClientWidthPx > 0 ? ClientWidthPx : VisibleWidthPx;
    const int32_t h = ClientHeightPx > 0 ? ClientHeightPx : VisibleHeightPx;
    TCanvas c(&Surface());
    NoteWholeSurfacePaint();
    PaintRect(&c, 0, 0, std::max(w, Surface().width()), std::max(h, Surface().height()));
    MarkSurfaceDirty(Surface().rect());
    if (ColumnResizing) {
        c.SelectClipRegion(nullptr);
        if (QPainter* p = c.Painter()) {
            p->resetTransform();
            p->setPen(QPen(QColor(ResizeGuideColor & 0xFF, (ResizeGuideColor >> 8) & 0xFF,
                                  (ResizeGuideColor >> 16) & 0xFF),
                           1, Qt::DotLine));
            p->drawLine(ResizeGuideX, 0, ResizeGuideX, h);
        }
    }
    c.Flush();
}

void TRtRTFTextInput::Refresh()
{
    if (RepaintLocked)
        return;
    // A refresh inside a vertical scroll leaves the flag to the scroll.
    const bool inRefresh = InRefresh;
    InRefresh = true;
    PaintWindow();
    // The owner hears of it once the window's picture is painted, so that it shows all of it.
    if (OnRefresh)
        OnRefresh(this);
    RefreshPending = false;
    InRefresh = inRefresh;
}

void TRtRTFTextInput::ResetView(int32_t /*Mode*/)
{
    const bool rebuild = RebuildLock;
    RebuildLock = false;
    TopY = 0;
    LeftX = 0;
    UpdateAfterChange(true);
    ReformatText(nullptr);
    Refresh();
    RebuildLock = rebuild;
}

void TRtRTFTextInput::RepaintLine(TParagraph* Par, TLine* Line, TLine* Last)
{
    if (!Par || !Line || Surface().isNull() || UpdatesLocked || RepaintLocked || LayoutBusy)
        return;
    if (!Last)
        Last = Line;
    const int32_t top = Line->Top - Line->SpaceAbove - TopY;
    const int32_t bottom = Last->Top + Last->Height + Last->SpaceBelow - TopY;
    if (bottom <= 0 || top >= VisibleHeight)
        return;
    // What the surface shows of the lines still stands where the view is the one it was painted in.
    std::vector<TKeptPixels> kept;
    if (ViewLook() == paintedView_)
        for (TLine* l = Line; l; l = l == Last ? nullptr : l->Next)
            if (const auto it = PaintedAt(Par, l); it != paintedLines_.end())
                FindKeptPixels(it->second, Par, l, kept);
    // The lines' band with all that a whole paint paints into it: the other cells of its row, the
    // header or footer in its gap.
    PaintBand(top, bottom, MoveKeptPixels(kept));
    for (TLine* l = Line; l; l = l == Last ? nullptr : l->Next)
        l->Flags &= uint16_t(~linfChanged);
}

// ---- what the surface shows ------------------------------------------------------------------------------------

TRtLineLook TRtRTFTextInput::LineLook(TParagraph* Par, TLine* Line) const
{
    TRtLineLook k;
    k.Par = Par;
    k.Top = Line->Top;
    k.Width = Line->Width;
    k.Length = Line->Length;
    k.Height = Line->Height;
    k.Base = Line->Base;
    k.JustifyFrom = Line->JustifyFrom;
    k.JustifyExtra = Line->JustifyExtra;
    k.JustifyRest = Line->JustifyRest;
    k.PageNr = Line->PageNr;
    k.SpaceAbove = Line->SpaceAbove;
    k.SpaceBelow = Line->SpaceBelow;
    // Marks that painting or repainting sets and clears themselves.
    k.Flags = uint16_t(Line->Flags & ~(linfChanged | linfSelected | linfSelBoundary));
    k.ParSpacing = {Par->IndentFirst, Par->IndentLeft,  Par->IndentRight, Par->SpaceBefore,
                    Par->SpaceAfter,  Par->SpaceBetween, Par->Number};
    k.NumberExtra = Par->NumberExtra;
    k.RunNumber = Par->RunNumber;
    k.BrdLines = Par->BrdLines;
    k.NumLevel = Par->NumLevel;
    k.Color = Par->Color;
    k.Shading = Par->Shading;
    k.PatColor = Par->PatColor;
    k.Align = Par->Align;
    k.BrdWidth = Par->BrdWidth;
    k.BrdSpace = Par->BrdSpace;
    k.TableLevel = Par->TableLevel;
    k.BrdOptions = Par->BrdOptions;
    k.BrdColor = Par->BrdColor;
    k.ParFlags = Par->Flags;
    k.ExtFlags = Par->ExtFlags;
    k.Tabs = Par->Tabs;
    k.BarTabs = Par->BarTabs;
    k.LinesBefore = Par->LinesBefore;
    k.ParAttr = Par->ParAttr;
    k.CellFree = Par->CellFree;
    k.CellSpaceAbove = Par->CellSpaceAbove;
    k.StyleIndex = Par->StyleIndex;
    if (const TRtCell* c = Par->Cell) {
        k.CellLeftX = c->LeftX;
        k.CellRightX = c->RightX;
        k.CellSpacing = c->Spacing;
        k.CellGap = c->Gap;
        k.CellBrdFlags = c->BrdFlags;
        k.CellBrdWidth = c->BrdWidth;
        k.CellBrdSpace = c->BrdSpace;
        k.CellVertAlign = c->VertAlign;
        k.CellBrdColor = c->BrdColor;
    }
    k.Selection = LineSelection(Par, Line);
    k.EmptyWithCursor = Line->Length == 0 && Line == CursorLine;
    return k;
}

TRtViewLook TRtRTFTextInput::ViewLook() const
{
    const TTextHeader* h = Header();
    TRtViewLook v;
    v.TopY = TopY;
    v.LeftX = LeftX;
    v.Scale = DocToScreen(10000);
    v.CanvasLeft = CanvasLeft;
    v.CanvasTop = CanvasTop;
    v.VisibleWidth = VisibleWidth;
    v.VisibleHeight = VisibleHeight;
    v.Width = Surface().width();
    v.Height = Surface().height();
    v.PageWidth = h->PixPageWidth;
    v.PageHeight = h->PixPageHeight;
    v.TextId = EditedHeaderFooterId();
    v.EngineOptions = EngineOptions;
    v.LayoutFlags = LayoutFlags;
    v.ViewOptions = uint64_t(ViewOptions.Bits);
    v.GapColor = GapColor;
    v.HeadersInGap = HeadersInGap;
    v.FootersInGap = FootersInGap;
    v.CompactView = CompactView;
    return v;
}

// A hash of the header and footer texts as the page gaps show them.
uint64_t TRtRTFTextInput::SpecialTextsLook() const
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* Data, size_t Size) {
        const auto* b = static_cast<const uint8_t*>(Data);
        for (size_t i = 0; i < Size; ++i)
            hash = (hash ^ b[i]) * 1099511628211ull;
    };
    const TRtHeaderFooterCollection* items = HeaderFooters();
    for (int32_t i = 0; items && i < items->Count(); ++i)
        for (const TParagraph* p = items->GetItem(i)->Paragraphs(); p; p = p->Next)
            for (const TLine* l = p->Lines; l; l = l->Next) {
                mix(&l->Height, sizeof l->Height);
                mix(&l->Length, sizeof l->Length);
                // An empty line shows its number only while the cursor is on it.
                const bool emptyWithCursor = l->Length == 0 && l == CursorLine;
                mix(&emptyWithCursor, sizeof emptyWithCursor);
                mix(l->Chars, l->Length);
                for (int32_t c = 0; l->Attrs && c < l->Length; ++c) {
                    const TAttr& a = l->Attrs[c];
                    mix(&a.Style, sizeof a.Style);
                    mix(&a.TextColor, sizeof a.TextColor);
                    mix(&a.BGColor, sizeof a.BGColor);
                    mix(&a.Font, sizeof a.Font);
                    mix(&a.Size, sizeof a.Size);
                }
            }
    return hash;
}

bool TRtRTFTextInput::ShowsAsPainted(const TPaintedLine& Painted, TParagraph* Par, TLine* Line) const
{
    const size_t n = Line->Length;
    if (Painted.Chars.size() != n || (n && std::memcmp(Painted.Chars.data(), Line->Chars, n) != 0))
        return false;
    // Attributes copied as they stand are alike byte for byte; other bytes may differ in padding alone.
    if (Painted.Attrs.size() != (Line->Attrs ? n : 0) ||
        (Line->Attrs && n && std::memcmp(Painted.Attrs.data(), Line->Attrs, n * sizeof(TAttr)) != 0 &&
         !std::equal(Painted.Attrs.begin(), Painted.Attrs.end(), Line->Attrs)))
        return false;
    return Painted.Look == LineLook(Par, Line);
}

void TRtRTFTextInput::NotePaintedLine(TParagraph* Par, TLine* Line, int32_t RunStart)
{
    // A line outside a table paints its band across the whole width: what the surface showed
    // of other lines inside the band is gone (often the line's own former record).
    if (!(Par->Flags & parfTableCell)) {
        const int32_t top = Line->Top - Line->SpaceAbove, bottom = Line->Top + Line->Height + Line->SpaceBelow;
        std::erase_if(paintedLines_, [&](const auto& Painted) {
            return Painted.first != Line && Painted.second.Top() >= top && Painted.second.Bottom() <= bottom;
        });
    }
    TPaintedLine& p = paintedLines_[Line];
    p.Look = LineLook(Par, Line);
    p.Chars.assign(Line->Chars, Line->Chars + Line->Length);
    if (Line->Attrs)
        p.Attrs.assign(Line->Attrs, Line->Attrs + Line->Length);
    else
        p.Attrs.clear();
    p.RunStart = RunStart;
    p.Seen = paintedStamp_;
}

// Drawn alike wherever it stands on its line: no marks whose pattern starts where its run starts
// (misspelling strokes, dotted underlines), no raised or lowered baseline, no look of a character
// attribute set. A solid underline or strike-out line is the same in every whole pixel it covers.
bool TRtRTFTextInput::ShiftsExactly(uint8_t Char, const TAttr& Attr) const
{
    static constexpr WrtStyle plain{afsBold,         afsItalic,         afsUnderline,    afsStrikeOut,
                                    afsWasChecked,   afsParStyleBold,   afsParStyleItalic, afsParStyleUnderline,
                                    afsParStyleFont, afsParStyleSize,   afsParStyleColor,  afsParStyleBGColor};
    return Char >= 32 && (Attr.Style - plain).Empty();
}

// The stretches before and after the change of a line the surface shows: the same characters
// with the same attributes in the painted record and the line, at whole pixels. A whole paint gives
// their pixels as they stand, moved sideways, wherever nothing but the stretch's own glyphs and
// run background reaches: the line's text rows, less its height at either end of the stretch
// (no neighbour's glyph reaches further past its advance, italic or not).
void TRtRTFTextInput::FindKeptPixels(const TPaintedLine& Painted, TParagraph* Par, TLine* Line,
                                     std::vector<TKeptPixels>& Kept)
{
    const QImage& surface = Surface();
    // Layout units are window pixels, and nothing but the lines paints the text rows.
    if (PaintScale() != 1.0 || surface.devicePixelRatio() != 1.0 || surface.depth() % 8 != 0 || HasBackground() ||
        ObjRefList()->Count() > 0 || OnGetAttrColor || HighlightedStyleNr >= 0 || ShowRunBoxes || BlankAreaMark)
        return;
    const int32_t n = int32_t(Painted.Chars.size()), m = Line->Length;
    if (!Line->Attrs || Painted.Attrs.size() != size_t(n) || n > RtMaxRunChars || m > RtMaxRunChars)
        return;
    // The same rows, baseline and paragraph look; no selection, justified blanks, borders, cells,
    // or header and footer texts in the line's spaces (a footer wherever the line may have ended
    // a page when it was painted).
    const TRtLineLook& was = Painted.Look;
    TRtLineLook now = LineLook(Par, Line);
    auto selected = [](const TRtLineSelection& S) { return S.Whole || S.Part || S.PastEnd; };
    if (selected(was.Selection) || selected(now.Selection) || was.JustifyExtra || was.JustifyRest ||
        Line->JustifyExtra || Line->JustifyRest || (Par->Flags & parfTableCell) || Par->BrdLines || Par->BrdOptions ||
        ShowsSpecialText(Par, Line, true) ||
        (FootersInGap && (LayoutFlags & lfPageLayoutView) && Line->SpaceBelow > 0 && !CompactView))
        return;
    now.Width = was.Width;
    now.Length = was.Length;
    now.JustifyFrom = was.JustifyFrom;
    now.Flags = was.Flags;
    now.EmptyWithCursor = was.EmptyWithCursor;
    if (!(now == was))
        return;
    const uint8_t* wasChars = Painted.Chars.data();
    const TAttr* wasAttrs = Painted.Attrs.data();
    auto same = [&](int32_t I, int32_t J) {
        return wasChars[I] == Line->Chars[J] && wasAttrs[I] == Line->Attrs[J] &&
               ShiftsExactly(Line->Chars[J], Line->Attrs[J]);
    };
    int32_t front = 0;
    while (front < n && front < m && same(front, front))
        ++front;
    int32_t back = 0;
    while (back < n - front && back < m - front && same(n - 1 - back, m - 1 - back))
        ++back;
    // Between them, the longest stretch a few characters from where it stood: the text after a key
    // on a line whose end moved on to the next line.
    constexpr int32_t nearBy = 8;
    int32_t middleFrom = 0, middleWasFrom = 0, middle = 0;
    for (int32_t shift = -nearBy; shift <= nearBy; ++shift)
        for (int32_t j = std::max(front, front - shift), run = 0; j < m - back && j + shift < n - back; ++j) {
            run = same(j + shift, j) ? run + 1 : 0;
            if (run > middle) {
                middle = run;
                middleFrom = j + 1 - run;
                middleWasFrom = middleFrom + shift;
            }
        }
    auto xOf = [](int32_t X, const TAttr* Attrs, int32_t I) {
        for (int32_t k = 0; k < I; ++k)
            X += Attrs[k].Width;
        return X;
    };
    const int32_t runStart = LineStartX(Par, Line) + LeftX + CanvasLeft;
    const QRect rows = QRect(0, Line->Top - TopY + CanvasTop, surface.width(), Line->Height) & surface.rect();
    const int32_t reach = Line->Height;
    auto keep = [&](int32_t WasFrom, int32_t From, int32_t Count) {
        if (Count == 0 || rows.isEmpty())
            return;
        const int32_t x = xOf(runStart, Line->Attrs, From);
        const int32_t dx = x - xOf(Painted.RunStart, wasAttrs, WasFrom);
        const int32_t left = std::max({x + reach, 0, dx});
        const int32_t right = std::min({xOf(x, Line->Attrs + From, Count) - reach, surface.width(), surface.width() + dx});
        if (left < right)
            Kept.push_back({QRect(left, rows.top(), right - left, rows.height()), dx});
    };
    keep(0, 0, front);
    keep(middleWasFrom, middleFrom, middle);
    keep(n - back, m - back, back);
}

QRegion TRtRTFTextInput::MoveKeptPixels(const std::vector<TKeptPixels>& Kept)
{
    QImage& surface = Surface();
    const size_t bytes = size_t(surface.depth() / 8);
    // Each row moves in place. Stretches moving left go first, from the left, then those moving
    // right, from the right: on the rows of one line none then lands where another has still to
    // be taken from. A stretch whose pixels were overwritten all the same is painted instead.
    std::vector<const TKeptPixels*> order;
    for (const TKeptPixels& k : Kept)
        order.push_back(&k);
    std::stable_sort(order.begin(), order.end(), [](const TKeptPixels* A, const TKeptPixels* B) {
        auto rank = [](const TKeptPixels* K) { return K->Dx < 0 ? 0 : K->Dx > 0 ? 1 : 2; };
        if (rank(A) != rank(B))
            return rank(A) < rank(B);
        return A->Dx < 0 ? A->To.left() < B->To.left() : A->To.left() > B->To.left();
    });
    QRegion region;
    for (const TKeptPixels* k : order) {
        if (region.intersects(k->To.translated(-k->Dx, 0)))
            continue;
        for (int y = 0; k->Dx != 0 && y < k->To.height(); ++y) {
            uint8_t* row = surface.scanLine(k->To.top() + y);
            std::memmove(row + size_t(k->To.left()) * bytes, row + size_t(k->To.left() - k->Dx) * bytes,
                         size_t(k->To.width()) * bytes);
        }
        region += k->To;
        PixelsKept += int64_t(k->To.width()) * k->To.height();
    }
    return region;
}

// A line broken anew is a new line: the record painted at its place is the one to look at.
auto TRtRTFTextInput::PaintedAt(TParagraph* Par, TLine* Line) -> decltype(paintedLines_)::iterator
{
    auto here = [&](const auto& Painted) { return Painted.second.Look.Par == Par && Painted.second.Look.Top == Line->Top; };
    const auto it = paintedLines_.find(Line);
    return it != paintedLines_.end() && here(*it) ? it : std::find_if(paintedLines_.begin(), paintedLines_.end(), here);
}

void TRtRTFTextInput::NoteWholeSurfacePaint()
{
    paintedLines_.clear();
    paintedView_ = ViewLook();
    paintedSpecialTexts_ = SpecialTextsLook();
}

TParagraph* TRtRTFTextInput::FirstParBelow(int32_t Top) const
{
    // A paragraph outside tables that ends at or above Top: the layout stacks everything before
    // it above its end.
    auto endsAbove = [Top](const TParagraph* P) {
        if (!P->Lines || (P->Flags & parfTableCell))
            return false;
        const TLine* last = GetLastLine(P);
        return last->Top + last->Height + last->SpaceBelow <= Top;
    };
    TParagraph* start = CursorPar ? CursorPar : FirstPar;
    while (start && start->Prior && !endsAbove(start->Prior)) {
        ++ViewParsPassed;
        start = start->Prior;
    }
    // A cursor outside the painted chain gives no start.
    if (start && !start->Prior && start != FirstPar)
        return FirstPar;
    while (start && start->Next && endsAbove(start)) {
        ++ViewParsPassed;
        start = start->Next;
    }
    return start;
}

bool TRtRTFTextInput::RepaintLayoutChanges()
{
    if (Surface().isNull() || !Displays() || Suspended() || UpdatesLocked || RepaintLocked || LayoutBusy ||
        LayoutUpdating || RebuildLock || PaintLocked || InFormatting || SkipLinePaint || PaintingCanvas)
        return false;
    if (!(ViewLook() == paintedView_)) {
        PaintRect(TRect{0, 0, Surface().width(), Surface().height()});
        return true;
    }
    const uint64_t special = SpecialTextsLook();
    const bool specialChanged = special != paintedSpecialTexts_;
    paintedSpecialTexts_ = special;
    ++paintedStamp_;
    // The bands to paint again, layout units of the text; each line passed by as it is now.
    std::vector<std::pair<int32_t, int32_t>> bands;
    std::vector<TKeptPixels> kept;
    const int32_t top = TopY, bottom = TopY + VisibleHeight;
    auto add = [&](int32_t From, int32_t To) {
        if (To > top && From < bottom)
            bands.emplace_back(From, To);
    };
    auto forVisibleLines = [&](auto&& Do) {
        for (TParagraph* p = FirstParBelow(top); p; p = p->Next) {
            ++ViewParsPassed;
            if (p->Lines && p->Lines->Top - p->Lines->SpaceAbove > bottom)
                break;
            // A paragraph outside tables ends where the next one starts.
            const TParagraph* n = p->Next;
            if (n && n->Lines && !((p->Flags | n->Flags) & parfTableCell) && n->Lines->Top - n->Lines->SpaceAbove <= top)
                continue;
            for (TLine* l = p->Lines; l; l = l->Next) {
                const int32_t lt = l->Top - l->SpaceAbove, lb = l->Top + l->Height + l->SpaceBelow;
                if (lb > top && lt < bottom && !(l->Height == 0 && l->SpaceBelow == 0 && p != FirstPar))
                    Do(p, l, lt, lb);
            }
        }
    };
    forVisibleLines([&](TParagraph* p, TLine* l, int32_t lt, int32_t lb) {
        auto it = paintedLines_.find(l);
        if (it == paintedLines_.end()) {
            // A line made anew after its painting (a second line break) is the one painted at its place.
            const auto same = std::find_if(paintedLines_.begin(), paintedLines_.end(), [&](const auto& Painted) {
                const TPaintedLine& r = Painted.second;
                return r.Seen != paintedStamp_ && r.Look.Par == p && r.Look.Top == l->Top && ShowsAsPainted(r, p, l);
            });
            if (same == paintedLines_.end()) {
                add(lt, lb);
                if (const auto here = PaintedAt(p, l); here != paintedLines_.end())
                    FindKeptPixels(here->second, p, l, kept);
                return;
            }
            TPaintedLine adopted = std::move(same->second);
            paintedLines_.erase(same);
            it = paintedLines_.emplace(l, std::move(adopted)).first;
        }
        it->second.Seen = paintedStamp_;
        const bool gapChanged = specialChanged && (ShowsSpecialText(p, l, true) || ShowsSpecialText(p, l, false));
        if (gapChanged || !ShowsAsPainted(it->second, p, l)) {
            add(lt, lb);
            add(it->second.Top(), it->second.Bottom());
            if (!gapChanged)
                FindKeptPixels(it->second, p, l, kept);
        }
    });
    // Lines gone, or gone out of view, leave their bands.
    for (auto it = paintedLines_.begin(); it != paintedLines_.end();)
        if (it->second.Seen != paintedStamp_) {
            add(it->second.Top(), it->second.Bottom());
            it = paintedLines_.erase(it);
        } else {
            ++it;
        }
    if (bands.empty())
        return false;
    std::sort(bands.begin(), bands.end());
    std::vector<std::pair<int32_t, int32_t>> merged;
    for (const auto& b : bands)
        if (!merged.empty() && b.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, b.second);
        else
            merged.push_back(b);
    const QRegion keptRegion = MoveKeptPixels(kept);
    for (const auto& b : merged)
        PaintBand(b.first - TopY, b.second - TopY, keptRegion);
    // The lines the paint passed by are known as they are now, so that the next look finds them.
    forVisibleLines([&](TParagraph* p, TLine* l, int32_t, int32_t) {
        const auto it = paintedLines_.find(l);
        if (it == paintedLines_.end() || !ShowsAsPainted(it->second, p, l))
            NotePaintedLine(p, l, LineStartX(p, l) + LeftX + CanvasLeft);
    });
    return true;
}
