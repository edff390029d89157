// Paint engine set-up: defaults, the reference canvas, resolution and zoom,
// the mapping of layout units to device pixels, the page metrics, the
// page-background cache and the engine's surface.
#include "RtRtfTxtPaint.h"

#include "RtFont.h"
#include "RtHeaderFooter.h"
#include "RtList.h"
#include "RtObjBase.h"
#include "RtPlatform.h"
#include "SysUtils.h"

#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cstring>

// ---- unit start and end -----------------------------------------------------------------------

std::unique_ptr<TBitmap> RtEngineIcons;
// Set to 10 by 16 when the unit starts, together with the icon image; both stay zero until
// RtEngineUnitStart has run for the first time.
int32_t RtAnchorIconWidth = 0;
int32_t RtAnchorIconHeight = 0;
AnsiString RtEngineVersion;
int32_t RtEngineVersionNr = 0;
// Index 0 is shown in place of RtFieldStart and index 1 in place of RtFieldEnd. A zero entry means
// the marker character is shown as it is.
std::array<uint8_t, 2> RtInsertPointDisplay{};

uint8_t RtInsertPointChar(uint8_t Ch)
{
    // Any character other than the two field markers, or a marker whose entry is zero, comes back
    // unchanged. For example, with {0, 'x'} RtFieldStart stays itself while RtFieldEnd is shown as
    // 'x'.
    const uint8_t display = Ch == RtFieldStart ? RtInsertPointDisplay[0] : Ch == RtFieldEnd ? RtInsertPointDisplay[1] : 0;
    return display ? display : Ch;
}

namespace {

// Counts nested start and end calls; the shared resources exist only while it is above zero.
int32_t engineUnitUses = 0;

// Starts the unit with the program and ends it after main returns.
struct TEngineUnit {
    // Runs during static initialisation, so the count is already 1 when main starts, and explicit
    // start/end pairs only nest inside it.
    TEngineUnit() { RtEngineUnitStart(); }
    ~TEngineUnit() { RtEngineUnitEnd(); }
} engineUnit;

}  // namespace

void RtEngineUnitStart()
{
    // The post-increment lets only the call that finds the count at zero load anything; later
    // calls just raise the count.
    if (engineUnitUses++ > 0)
        return;
    // The resources may not be registered yet while static objects are made.
    Q_INIT_RESOURCE(rtengine);
    // The icons are converted to ARGB32 so their alpha channel is kept for blending.
    RtEngineIcons = std::make_unique<TBitmap>();
    RtEngineIcons->Image() = QImage(QStringLiteral(":/richtext/RIDIRUZOZAV1610")).convertToFormat(QImage::Format_ARGB32);
    RtAnchorIconWidth = 10;
    RtAnchorIconHeight = 16;
    RtEngineVersion = "4.09";
    RtEngineVersionNr = 307;
}

void RtEngineUnitEnd()
{
    // An end without a matching start finds zero and returns without going negative. Resources are
    // freed only when the count drops from 1 to 0.
    if (engineUnitUses == 0 || --engineUnitUses > 0)
        return;
    // The anchor icon sizes and RtEngineVersionNr keep their values; only the image and the
    // version string are released.
    RtEngineIcons.reset();
    RtEngineVersion.clear();
}

int32_t RtEngineUnitUses() { return engineUnitUses; }

// ---- the engine ------------------------------------------------------------------------------------

TRtRTFTextPaint::TRtRTFTextPaint(bool AllocFlag)
{
    // Without AllocFlag the work bitmap is made later, on the first call to WorkBitmap.
    if (AllocFlag)
        workBitmap_ = std::make_unique<TBitmap>();
    PaperColor = clWindow;
    TopY = 0;
    LeftX = 0;
    CaretY = 16;
    CaretWidth = 1;
    Zooming = 100;
    Resizing = 100;
    EngineOptions = 0;
    Header()->Owner = this;
    // Any header change redoes the page metrics, passing on the repaint flag. The destructor
    // clears this callback because it captures this.
    Header()->OnChange = [this](bool Repaint) { UpdatePageMetrics(Repaint); };
    CurrentFont = std::make_unique<TRtFont>(this);
    // Registers the fields holding paragraph positions with Positions(). The destructor removes
    // them by passing this object's address range.
    Positions().Add(HotParagraph);
    Positions().Add(LastStyleParagraph);
    Positions().Add(MarkedChain);
    Positions().Add(MarkedFirstPar);
    Positions().Add(MarkedLastPar);
}

TRtRTFTextPaint::~TRtRTFTextPaint()
{
    Positions().Remove(this, sizeof(*this));
    Header()->OnChange = nullptr;
    FreePageBuffers();
}

// ---- reference canvas and resolution ---------------------------------------------------------

void TRtRTFTextPaint::SetReferenceCanvas(TCanvas* NewCanvas)
{
    // Setting the same canvas again keeps the width tables and metrics.
    if (NewCanvas == referenceCanvas_)
        return;
    referenceCanvas_ = NewCanvas;
    // Width tables were measured on the old canvas, so they are dropped before anything is
    // measured on the new one.
    InvalidateWidthTables();
    if (NewCanvas)
        UpdateDeviceMetrics();
    else
        EngineOptions = eoSuspended;
}

void TRtRTFTextPaint::UpdateDeviceMetrics()
{
    if (Suspended() || !referenceCanvas_)
        return;
    const QPaintDevice* device = referenceCanvas_->Device();
    DeviceTechnology = device && device->devType() == QInternal::Printer ? DT_RASPRINTER : DT_RASDISPLAY;
    ScreenResolution = referenceCanvas_->PixelsPerInchY();
    Header()->ScreenXRes = referenceCanvas_->PixelsPerInchX();
    Header()->ScreenYRes = ScreenResolution;
    UpdateResolution();
    // Zoom is set to 100 so that CharHeight is measured at the default font size unzoomed. It is
    // restored before the text is reformatted.
    const int32_t zoom = Zooming;
    Zooming = 100;
    TAttr plain;
    plain.Size = uint16_t(RtDefaultFontSize);
    SelectCharFont(&plain, nullptr, nullptr, 0);
    CharHeight = referenceCanvas_->TextHeight("A");
    Zooming = zoom;
    ReformatText(nullptr);
}

void TRtRTFTextPaint::UpdateResolution()
{
    if (FixedResMode) {
        // Zoom is raised to at least 1 so the MulDiv below never divides by zero.
        if (Zooming < 1)
            Zooming = 1;
        // In fixed mode zoom is divided out here and multiplied back in SetResolution. At 1440 and
        // 200%, 1440*100/200 = 720 is passed on, and 720*200/100 gives a paint resolution of 1440
        // again.
        ScaledFixedResolution =
            (EngineOptions & eoNoZoomScaling) ? FixedResolution : MulDiv(FixedResolution, 100, Zooming);
        SetResolution(ScaledFixedResolution, ScaledFixedResolution);
        OnePixel = ScreenToDoc(1);
    } else {
        OnePixel = 1;
        // Without a canvas, zero is passed; SetResolution replaces zero with its fallback.
        SetResolution(referenceCanvas_ ? referenceCanvas_->PixelsPerInchX() : 0,
                      referenceCanvas_ ? referenceCanvas_->PixelsPerInchY() : 0);
    }
    VisibleHeight = ScreenToDoc(VisibleHeightPx);
    VisibleWidth = ScreenToDoc(VisibleWidthPx);
    // At 96 ppi and 150% this gives 144. A zoom below 1 leaves the screen resolution unchanged.
    EffectiveResolution = Zooming < 1 ? ScreenResolution : MulDiv(ScreenResolution, Zooming, 100);
    UpdateObjectPositions();
}

void TRtRTFTextPaint::SetResolution(int32_t ResX, int32_t ResY)
{
    TTextHeader* h = Header();
    // A zero resolution on either axis falls back to the fixed resolution in fixed mode, otherwise
    // to the screen resolution.
    const int32_t fallback = FixedResMode ? FixedResolution : ScreenResolution;
    if (ResX == 0)
        ResX = fallback;
    if (ResY == 0)
        ResY = fallback;
    const bool noScaling = (EngineOptions & eoNoZoomScaling) != 0;
    // Zoom scales the paint resolution, which is kept at least 1: 96 at 125% becomes 120. With
    // eoNoZoomScaling the value passes through unscaled.
    const int32_t sx = std::max(1, noScaling ? ResX : MulDiv(ResX, Zooming, 100));
    const int32_t sy = std::max(1, noScaling ? ResY : MulDiv(ResY, Zooming, 100));
    // Layout uses the zoomed resolution only when zooming works by resolution or in fixed mode;
    // otherwise text is laid out unzoomed and only painting is scaled.
    const bool scaledLayout = ZoomByResolution || FixedResMode;
    h->LayoutXRes = h->XRes = scaledLayout ? sx : ResX;
    h->LayoutYRes = h->YRes = scaledLayout ? sy : ResY;
    // Compared before the fields are overwritten; it decides whether the layout is redone at the
    // end.
    const bool changed = h->PaintXRes != sx || h->PaintYRes != sy;
    h->PaintXRes = sx;
    h->PaintYRes = sy;
    h->FontRes = sy;
    // Recomputed in every mode, with a zoom below 1 treated as 1.
    ScaledFixedResolution = MulDiv(FixedResolution, 100, std::max(Zooming, 1));
    if (FixedResMode) {
        // Fonts are sized at the unscaled fixed resolution, and the X paint resolution is forced
        // equal to the Y one.
        h->FontRes = FixedResolution;
        if (referenceCanvas_)
            referenceCanvas_->Font().SetPixelsPerInch(h->PaintYRes);
        h->PaintXRes = h->PaintYRes;
    } else if (!KeepMapMode && referenceCanvas_) {
        referenceCanvas_->Font().SetPixelsPerInch(sy);
    }
    // When suspended, the resolutions are stored but tabs, pixel sizes and layout are left alone.
    if (Suspended())
        return;
    if (h->PaintXRes == 0)
        h->PaintXRes = 96;
    h->RescaleTabs();
    h->UpdatePixelSizes();
    h->LayoutTextWidth = h->PixTextWidth;
    UpdatePageMetrics(false);
    // The layout is redone only when the paint resolution really changed, no pass is running and
    // the mode is not fixed.
    if (changed && !PassRunning && !FixedResMode)
        UpdateLayout();
}

// ---- mapping mode ------------------------------------------------------------------------------

void TRtRTFTextPaint::SelectMapMode(bool Force)
{
    // A target canvas rules out zoom mapping; mapping is still applied for OwnScale or an
    // unsuppressed fixed mode.
    const bool zoomMapped = Zooming != 100 && Zooming != 0 && !ZoomByResolution && !TargetCanvas &&
        !SuppressMapMode && !SuppressZoomMapMode;
    if (!zoomMapped && !OwnScale && !(FixedResMode && !SuppressMapMode))
        return;
    if (TargetCanvas)
        ApplyMapMode(TargetCanvas);
    else if (referenceCanvas_ && !(Force && MapModeOf(referenceCanvas_).Mode == MM_ANISOTROPIC))
        ApplyMapMode(referenceCanvas_);
}

void TRtRTFTextPaint::ApplyMapMode(TCanvas* Target)
{
    if (!Target)
        return;
    const bool zoomNeedsNone = ZoomByResolution || Zooming == 100 || Zooming == 0 || TargetCanvas;
    // Returns when none of fixed mode, own scale or mapping-based zoom applies.
    if (!FixedResMode && !OwnScale && zoomNeedsNone)
        return;
    const int32_t lx = Target->PixelsPerInchX();
    const int32_t ly = Target->PixelsPerInchY();
    TRtMapMode m;
    m.Mode = MM_ANISOTROPIC;
    // The window extent is in layout units and the viewport in device pixels. At 96 ppi and 200%,
    // 48 units span 96 pixels, so each unit is two pixels.
    if (FixedResMode)
        m.WindowExt = TSize{ScaledFixedResolution, ScaledFixedResolution};
    else if (OwnScale)
        m.WindowExt = TSize{Round32(lx * double(ScaleX)), Round32(ly * double(ScaleY))};
    else
        m.WindowExt = TSize{MulDiv(lx, 100, Zooming), MulDiv(ly, 100, Zooming)};
    m.ViewportExt = TSize{lx, ly};
    // One record per canvas: an existing record is overwritten, otherwise one is added.
    auto it = std::find_if(mapModes_.begin(), mapModes_.end(), [&](const auto& e) { return e.first == Target; });
    if (it == mapModes_.end())
        mapModes_.emplace_back(Target, m);
    else
        it->second = m;
    // Without an open painter the mapping is only recorded, and MapModeOf still reports it.
    if (QPainter* p = Target->Painter()) {
        // Layout units of the window extent cover the viewport extent of device pixels.
        p->setWindow(0, 0, std::max(1, m.WindowExt.cx), std::max(1, m.WindowExt.cy));
        p->setViewport(0, 0, m.ViewportExt.cx, m.ViewportExt.cy);
    }
}

void TRtRTFTextPaint::ResetMapMode(TCanvas* Target)
{
    // KeepMapMode leaves both the record and the painter's transform in place.
    if (KeepMapMode || !Target)
        return;
    std::erase_if(mapModes_, [&](const auto& e) { return e.first == Target; });
    if (QPainter* p = Target->Painter())
        p->setViewTransformEnabled(false);
}

TRtMapMode TRtRTFTextPaint::MapModeOf(const TCanvas* Target) const
{
    for (const auto& e : mapModes_)
        if (e.first == Target)
            return e.second;
    // A canvas that has no record gets a default-constructed mapping.
    return TRtMapMode{};
}

// When Displays() is false the paper is always white, whatever PaperColor holds.
TColor TRtRTFTextPaint::GetPaperColor() const { return Displays() ? PaperColor : clWhite; }

// ---- page metrics --------------------------------------------------------------------------------

void TRtRTFTextPaint::UpdatePageMetrics(bool Repaint)
{
    TTextHeader* h = Header();
    if (!WrapAtWindow)
        h->UpdatePixelSizes();   // the page's text width, also after wrapping at the window
    h->LayoutTextWidth = h->PixTextWidth;
    const int32_t ppi = RtPlatform().ScreenPixelsPerInch();
    // Off display there is no offset. A hidden margin gives just the gap, and wrapping at the
    // window gives two gaps. Otherwise the margin is converted from twips to zoomed pixels: 1440
    // twips at 96 ppi and 100% give 96 plus the gap.
    auto offset = [&](bool Show, int32_t Gap, int32_t MarginTwips) {
        if (!Displays())
            return 0;
        if (!Show)
            return Gap;
        if (WrapAtWindow)
            return 2 * Gap;
        return MulDiv(MarginTwips, ppi * Zooming, 144000) + Gap;
    };
    LeftScreenOffset = offset(ShowLeftMargin, GapWidth, h->LeftMargin());
    RightScreenOffset = offset(ShowRightMargin, GapWidth2, h->RightMargin());
    int32_t w, twips;
    if (WrapAtWindow) {
        // Wrapping at the window uses the visible width less both offsets in layout units,
        // converted to twips at the layout resolution.
        w = VisibleWidth - ScreenToDoc(LeftScreenOffset + RightScreenOffset);
        twips = MulDiv(w, 1440, std::max(1, h->LayoutYRes));
    } else {
        twips = h->PageWidth() - h->LeftMargin() - h->RightMargin();
        // On the page the wrap width is the text width less two pixels, and the twip width comes
        // from the page size and margins.
        w = h->LayoutTextWidth - ScreenToDoc(2);
    }
    const int32_t screen = FixedResMode ? DocToScreen(twips) : w;
    // Wrapping at the window: the window's width is the text width the lines break at.
    if (WrapAtWindow)
        h->PixTextWidth = h->LayoutTextWidth = std::max(1, w);
    // The layout is redone only when either wrap width changed. MarginsChanging is restored to its
    // previous value rather than cleared, so nested calls keep an outer setting.
    if (w != WrapWidth || screen != WrapWidthScreen) {
        WrapWidth = w;
        WrapWidthScreen = screen;
        const bool was = MarginsChanging;
        MarginsChanging = true;
        UpdateLayout();
        MarginsChanging = was;
    }
    // Page buffers are used only in page view with the watermark option.
    PageBuffersActive = ViewOptions.Has(rtUseWatermark) && PageView;
    UpdateScreenMargins();
    if (Repaint) {
        const bool was = MarginsChanging;
        MarginsChanging = true;
        UpdateLayout();
        MarginsChanging = was;
        Refresh();
    }
    // Listeners are told only when an owner control exists.
    if (OwnerControl && OnLayoutChanged)
        OnLayoutChanged();
}

TBitmap& TRtRTFTextPaint::WorkBitmap()
{
    if (!workBitmap_)
        workBitmap_ = std::make_unique<TBitmap>();
    return *workBitmap_;
}

void TRtRTFTextPaint::UpdateScreenMargins()
{
    // In fixed mode the pixel rectangle is converted to layout units; otherwise it is used as
    // pixels.
    auto conv = [this](int32_t v) { return FixedResMode ? ScreenToDoc(v) : v; };
    ScreenMargins = TRect{conv(TextRectPx.Left), conv(TextRectPx.Top), conv(TextRectPx.Right), conv(TextRectPx.Bottom)};
    // Only the left and top edges decide whether margins are present.
    HasScreenMargins = TextRectPx.Left != 0 || TextRectPx.Top != 0;
}

void TRtRTFTextPaint::Clear()
{
    // Cached page backgrounds belong to the old text, so they are freed before the base class
    // clears it.
    FreePageBuffers();
    CurrentAttr = TAttr{};
    // The font table starts again: indices name other fonts.
    InvalidateWidthTables();
    TRtRTFTextIo::Clear();
    if (OnTextChange)
        OnTextChange(this);
}

// ---- page-background cache -------------------------------------------------------------------------

TRtPageBackgroundBuffer* TRtRTFTextPaint::GetPageBuffer(int32_t PageIndex)
{
    if (!pageBuffers_)
        pageBuffers_ = std::make_unique<std::vector<std::unique_ptr<TRtPageBackgroundBuffer>>>();
    auto& list = *pageBuffers_;
    // Every lookup advances the clock, so LastUse orders buffers by their most recent use.
    ++PageBufferClock;
    // Pages are stored 1-based, so a range of 0..0 marks a freed slot that no page matches.
    // PageIndex 0 is stored as 1.
    const int32_t p = PageIndex + 1;
    size_t lru = 0;
    int32_t oldest = 0x7FFFFFFF;
    for (size_t i = 0; i < list.size(); ++i) {
        TRtPageBackgroundBuffer* b = list[i].get();
        if (b->FirstPage <= p && p <= b->LastPage) {
            // A matching buffer whose bitmap was released gets a new, empty one.
            if (!b->Bitmap)
                b->Bitmap = std::make_unique<TBitmap>();
            b->LastUse = PageBufferClock;
            return b;
        }
        // Tracks the least recently used buffer. Invalidated slots have LastUse 0 and are picked
        // before any buffer in use; on a tie the earlier slot wins.
        if (b->LastUse < oldest) {
            oldest = b->LastUse;
            lru = i;
        }
    }
    TRtPageBackgroundBuffer* b;
    // The list grows up to MaxPageBuffers; after that the least recently used slot is reused.
    if (int32_t(list.size()) < MaxPageBuffers) {
        list.push_back(std::make_unique<TRtPageBackgroundBuffer>());
        b = list.back().get();
    } else {
        b = list[lru].get();
    }
    if (!b->Bitmap)
        b->Bitmap = std::make_unique<TBitmap>();
    // Monochrome is only ever set here, never cleared, so a reused slot keeps it.
    if (MonochromePageBuffers)
        b->Monochrome = true;
    b->LastUse = PageBufferClock;
    b->FirstPage = b->LastPage = p;
    // A new or reused slot reports invalid until RenderPageBuffer paints it.
    b->NeedsPaint = true;
    return b;
}

bool TRtRTFTextPaint::IsPageBufferValid(int32_t PageIndex) const
{
    if (!pageBuffers_)
        return false;
    const int32_t p = PageIndex + 1;
    // The first buffer whose range holds the page decides the result.
    for (const auto& b : *pageBuffers_)
        if (b->FirstPage <= p && p <= b->LastPage)
            return !b->NeedsPaint;
    return false;
}

void TRtRTFTextPaint::InvalidatePageBuffer(int32_t PageIndex)
{
    // A negative index drops every buffer.
    if (PageIndex < 0) {
        FreePageBuffers();
        return;
    }
    if (!pageBuffers_)
        return;
    const int32_t p = PageIndex + 1;
    for (const auto& b : *pageBuffers_)
        if (b->FirstPage <= p && p <= b->LastPage) {
            // The slot stays in the list but matches no page, is oldest for reuse and holds no
            // bitmap.
            b->FirstPage = b->LastPage = 0;
            b->Bitmap.reset();
            b->LastUse = 0;
            return;
        }
}

void TRtRTFTextPaint::FreePageBuffers() { pageBuffers_.reset(); }

void TRtRTFTextPaint::RenderPageBuffer(bool Force, int32_t PageIndex)
{
    if (Suspended())
        return;
    // Without watermark or page view, all buffers are freed and painting bypasses them.
    if (!ViewOptions.Has(rtUseWatermark) || !PageView) {
        FreePageBuffers();
        PageBuffersActive = false;
        return;
    }
    // A valid buffer is reused as it is unless Force is set.
    if (!Force && IsPageBufferValid(PageIndex)) {
        PageBuffersActive = ScaleBackground = true;
        return;
    }
    TRtPageBackgroundBuffer* b = GetPageBuffer(PageIndex);
    b->NeedsPaint = false;
    const TTextHeader* h = Header();
    const int32_t ppi = RtPlatform().ScreenPixelsPerInch();
    // The page size goes from twips to unzoomed screen pixels: 12240 twips at 96 ppi give 816
    // pixels, and the bitmap adds GapWidth to the width.
    const int32_t pw = MulDiv(h->PageWidth(), ppi, 1440);
    const int32_t ph = MulDiv(h->PageHeight(), ppi, 1440);
    if (b->Bitmap->Width() != pw + GapWidth || b->Bitmap->Height() != ph)
        b->Bitmap->SetSize(pw + GapWidth, ph);
    TParagraph* firstPar = nullptr;
    TLine* firstLine = nullptr;
    // Finds the page's first line. Both pointers stay null when no line has that page number.
    for (TParagraph* p = FirstPar; p && !firstLine; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            if (l->PageNr == PageIndex) {
                firstPar = p;
                firstLine = l;
                break;
            }
    const TRect r{0, 0, pw, ph};
    TCanvas& c = b->Bitmap->Canvas();
    if (!HasBackground) {
        c.SelectClipRegion(nullptr);
        c.Brush().SetStyle(bsSolid);
        // A monochrome buffer starts white, whatever the paper colour is.
        c.Brush().SetColor(MonochromePageBuffers ? clWhite : GetPaperColor());
        c.FillRect(r);
    } else {
        // The flag is set only while the background is painted into the buffer.
        RenderingPageBuffer = true;
        PaintBackground(&c, r);
        RenderingPageBuffer = false;
    }
    if (OnPaintPage)
        OnPaintPage(OwnerControl, &c, r, ppi, ppi, PageIndex, firstPar, firstLine, b);
    std::vector<TTextObj*> behind;
    // Objects of mode 2 are drawn into the buffer. Their twip positions are converted to pixels,
    // and each object's ObjRect is overwritten.
    ObjRefList()->GetObjectsOfMode(behind, 2);
    for (TTextObj* o : behind) {
        if (!o->Object)
            continue;
        const int32_t x = MulDiv(o->X, ppi, 1440), y = MulDiv(o->Y, ppi, 1440);
        o->Object->ObjRect = TRect{x, y, x + MulDiv(o->Width, ppi, 1440), y + MulDiv(o->Height, ppi, 1440)};
        o->Object->Paint(&c);
    }
    if (b->Monochrome) {
        // Every pixel becomes black or white by its brightness; the pixel format stays 32-bit.
        QImage& image = b->Bitmap->Image();
        image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).convertToFormat(QImage::Format_ARGB32);
    }
    PageBuffersActive = ScaleBackground = true;
}

// ---- surface ---------------------------------------------------------------------------------------

void TRtRTFTextPaint::SetSurfaceSize(int32_t Width, int32_t Height)
{
    // Negative sizes become zero. An unchanged size returns at once, without marking anything
    // dirty.
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    if (surface_.width() == Width && surface_.height() == Height)
        return;
    QImage next(Width, Height, QImage::Format_RGB32);   // opaque: copied to the screen without blending
    // Any new area gets the paper colour; the old content is copied at the top left and cropped if
    // the surface shrank.
    next.fill(toQColor(ColorToRGB(GetPaperColor())));
    if (!surface_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, surface_);
    }
    surface_ = std::move(next);
    // The whole surface is marked for repaint after a resize.
    surfaceDirty_ = QRegion(surface_.rect());
    VisibleWidthPx = Width;
    VisibleHeightPx = Height;
    VisibleWidth = ScreenToDoc(Width);
    VisibleHeight = ScreenToDoc(Height);
}

void TRtRTFTextPaint::ScrollSurface(int32_t Dx, int32_t Dy, const TRect& Clip)
{
    if (surface_.isNull())
        return;
    const QRect clip = QRect(Clip.Left, Clip.Top, Clip.Width(), Clip.Height()) & surface_.rect();
    // The part of the clip that receives moved pixels. A clip of rows 0 to 99 with Dy 10 gives
    // target rows 10 to 99, read from rows 0 to 89.
    const QRect target = clip.translated(Dx, Dy) & clip;
    if (target.isEmpty())
        return;
    // The whole clip is marked dirty, which includes the strip left behind.
    MarkSurfaceDirty(clip);
    // Rows move in the direction that never reads a row already overwritten; the
    // pixels are moved directly, so a painter open on the surface does not matter.
    const size_t bytes = size_t(target.width()) * 4;
    auto moveRow = [&](int32_t Y) {
        const uchar* from = surface_.constScanLine(Y - Dy) + size_t(target.left() - Dx) * 4;
        uchar* to = surface_.scanLine(Y) + size_t(target.left()) * 4;
        std::memmove(to, from, bytes);
    };
    // Moving down copies from the bottom up. With Dy zero, memmove handles the overlap within each
    // row.
    if (Dy > 0)
        for (int32_t y = target.bottom(); y >= target.top(); --y)
            moveRow(y);
    else
        for (int32_t y = target.top(); y <= target.bottom(); ++y)
            moveRow(y);
}
