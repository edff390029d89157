// Makes the pictures the user interface carries as resources: the wizard's
// product previews (rendered from the catalogue's own documents with the page
// drawer), the start image, the about picture and the tool-bar glyphs.
//
//   make_ui_resources <resources folder>
//
// writes <folder>/wizard/*.jpg and <folder>/images/*.png. The results are
// committed; run it again only when the catalogue or the pictures change.
#include "Application.h"
#include "Canvas.h"
#include "FBPictureElement.h"
#include "uBitmapDrawContext.h"
#include "uDocDrawer.h"
#include "uFotobuchDocument.h"
#include "uFotobuchSetup.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// ---- sample photographs for the frames -------------------------------------------------------

// A landscape in the given light: sky, sun, two hill ranges and a lake.
QImage SamplePhoto(int Variant)
{
    // The colours of one lighting variant: a sky gradient from top to bottom, a sun glow, a far
    // and a near hill range, and a lake.
    struct Look {
        QColor SkyTop, SkyBottom, Sun, HillFar, HillNear, Water;
    };
    // Five looks; Variant is taken modulo 5, so variant 7 uses the third look again.
    static const Look looks[] = {
        {{70, 130, 200}, {190, 220, 240}, {255, 240, 180}, {90, 140, 110}, {50, 110, 60}, {80, 140, 190}},
        {{240, 120, 60}, {255, 210, 140}, {255, 250, 210}, {150, 90, 90}, {90, 60, 70}, {200, 120, 90}},
        {{40, 60, 120}, {140, 160, 210}, {245, 245, 230}, {70, 90, 120}, {40, 60, 80}, {60, 80, 130}},
        {{120, 180, 230}, {230, 240, 250}, {255, 255, 200}, {170, 160, 90}, {120, 140, 50}, {100, 170, 200}},
        {{200, 100, 150}, {250, 200, 170}, {255, 235, 200}, {120, 100, 140}, {80, 70, 100}, {180, 120, 160}},
    };
    const Look& l = looks[Variant % 5];
    // Every sample photograph is 600 x 400 and opaque, because the RGB32 format has no alpha.
    const int w = 600, h = 400;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The sky gradient reaches its bottom colour at 60% of the height, at y = 240, and stays there
    // below.
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, l.SkyTop);
    sky.setColorAt(1, l.SkyBottom);
    p.fillRect(img.rect(), sky);
    // The sun's x cycles over four positions while the look cycles over five. Variant 0 puts it at
    // x = 150, variant 3 at 0.61 * 600 = 366, and variant 4 at x = 150 again, with another look.
    const QPointF sun(w * (0.25 + 0.12 * (Variant % 4)), h * 0.28);
    // The glow stays solid out to 35% of its radius of 90, about 31 px, then fades to fully
    // transparent at the rim, so the sun blends into the sky.
    QRadialGradient glow(sun, 90);
    glow.setColorAt(0, l.Sun);
    glow.setColorAt(0.35, l.Sun);
    glow.setColorAt(1, QColor(l.Sun.red(), l.Sun.green(), l.Sun.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, 90, 90);
    // Fills a closed ridge from the bottom-left corner along the crest to the bottom-right corner.
    // The crest sits at h * Base, raised by a main sine and by a second, faster one at 0.4 of its
    // amplitude. For the far range at x = 0 and phase 0, both sines vanish and the crest is at
    // 0.62 * 400 = 248.
    auto hills = [&](double Base, double Amp, double Freq, double Phase, const QColor& C) {
        QPainterPath path;
        path.moveTo(0, h);
        // Steps of 10 px give 61 crest points across the 600 px width.
        for (int x = 0; x <= w; x += 10)
            path.lineTo(x, h * Base - Amp * std::sin(x * Freq + Phase) - Amp * 0.4 * std::sin(x * Freq * 2.7));
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(C);
        p.drawPath(path);
    };
    // Drawing order makes the depth: far hills first, then the lake over their foot from y = 288,
    // then the near hills over the lake.
    hills(0.62, 40, 0.011, Variant * 1.3, l.HillFar);
    QLinearGradient water(0, h * 0.72, 0, h);
    water.setColorAt(0, l.Water.lighter(120));
    water.setColorAt(1, l.Water.darker(130));
    p.fillRect(QRectF(0, h * 0.72, w, h * 0.28), water);
    hills(0.86, 30, 0.017, Variant * 2.1 + 1, l.HillNear);
    return img;
}

// ---- wizard previews ---------------------------------------------------------------------------

struct TPreview {
    // The preview's key, also used as the file name wizard/<Name>.jpg and looked up by
    // RenderStart.
    const char* Name;
    // Builds the product into an empty document; Previews binds the page count or the calendar
    // year into it.
    std::function<void(TFBDocument*)> Setup;
    int Screen;            // the screen drawn
    bool Bound = false;    // a book bound along a strip of its page
};

// Fills every picture frame of the screen with a sample photograph.
void FillFrames(TFBDocument& Doc, int Screen, const QStringList& Photos)
{
    // Counts the photographs used across both pages, so the second page continues the cycle where
    // the first stopped.
    int n = 0;
    for (TFBPage* page : {Doc.GetLeftPage(Screen), Doc.GetRightPage(Screen)}) {
        // A single-page screen can return the same page as left and right. It is skipped the
        // second time once frames were filled; if it had no empty frames, the second pass finds
        // none either.
        if (!page || (page == Doc.GetRightPage(Screen) && page == Doc.GetLeftPage(Screen) && n > 0))
            continue;
        for (int i = 0; i < page->Pictures.Count(); ++i)
            if (auto* pic = dynamic_cast<TFBPictureElement*>(page->Pictures.GetItem(i)); pic && !pic->HasPicture()) {
                // Photographs cycle: with five files, frames 6 and 7 get the first and second
                // photograph again.
                pic->LoadPictureFromFile(Photos[n++ % Photos.size()]);
                // A landscape page is drawn turned, so its picture is turned back.
                if (page->Orientation != 0)
                    pic->RotatePicture(Doc.ScreenQuerformatWinkel == -90.0f ? 0 : 2);
            }
    }
}

// The strip of a bound page above its pictures, drawn as the binding it is:
// a dark band with its row of stitches.
void DrawBinding(TFBDocument& Doc, int Screen, TDrawContext& DC)
{
    // Only the left page is checked for a binding strip.
    TFBPage* page = Doc.GetLeftPage(Screen);
    if (!page || page->Pictures.Count() == 0)
        return;
    // The strip's height is the smallest top edge among the page's pictures. Starting from the
    // page height means a picture higher up always lowers it.
    float top = Doc.PageHeight;
    for (int i = 0; i < page->Pictures.Count(); ++i) {
        const TFBElement* e = page->Pictures.GetItem(i);
        top = std::min(top, e->CenterY - e->Height / 2);
    }
    // If a picture reaches the top edge, there is no strip to draw.
    if (top <= 0)
        return;
    const float w = Doc.PageWidth;
    // No outline, so the band and stitches are plain filled rectangles.
    DC.SetPenStyle(psClear);
    DC.GetBrush().SetStyle(bsSolid);
    DC.GetBrush().SetColor(0x5A4A3C);  // dark slate blue
    DC.Rectangle(0, 0, w, top);
    DC.GetBrush().SetColor(0xD8D8D8);
    // Stitches are 2.5 wide and 1.2 high, spaced 6 apart from x = 4 and centred in the strip. For
    // a width of 100, they start at 4, 10, …, 94.
    for (float x = 4; x + 2 < w; x += 6)
        DC.Rectangle(x, top / 2 - 0.6f, x + 2.5f, top / 2 + 0.6f);
    // The pen is set back to solid so that later drawing on the same context keeps its outlines;
    // the brush is left as set here.
    DC.SetPenStyle(psSolid);
}

// A 400 x 300 picture of the screen on a soft background, with its shadow.
QImage RenderScreen(TFBDocument& Doc, int Screen, bool Background = true, bool Bound = false)
{
    TBitmap bitmap;
    bitmap.SetSize(400, 300);
    // Cleared to transparent first, so that without the background everything outside the page and
    // its shadow stays transparent for the product fan.
    bitmap.Image().fill(Qt::transparent);
    if (Background) {
        QPainter p(&bitmap.Image());
        QLinearGradient bg(0, 0, 400, 300);
        bg.setColorAt(0, QColor(252, 252, 254));
        bg.setColorAt(1, QColor(228, 226, 218));
        p.fillRect(0, 0, 400, 300, bg);
    }
    TBitmapDrawContext dc(bitmap);
    // Called before the shadow and the spread, so both are drawn in the document's own units
    // through what this call sets on dc.
    FitScreenIntoPicture(Doc, Screen, dc, 400, 300);
    float w = 0, h = 0;
    Doc.GetScreenSize(w, h);
    // The shadow offset scales with the screen: a 300 x 200 screen gives d = 2.5.
    const float d = std::max(w, h) / 120.0f;
    // The shadow is drawn before the spread so the spread covers it and only the offset edge
    // shows.
    dc.DrawShadowRect(w / 2 + d, h / 2 + d, w, h, 0, d);
    DocumentDrawer().DrawSpread(Doc, dc, Screen, 0);
    if (Bound)
        DrawBinding(Doc, Screen, dc);
    // With a background, the alpha is dropped for saving as JPG; without one, the transparency is
    // kept for compositing into the fan.
    return Background ? bitmap.Image().convertToFormat(QImage::Format_RGB32) : bitmap.Image();
}

// The wizard's products in order, each with its setup, the screen shown and whether a binding
// strip is drawn.
std::vector<TPreview> Previews()
{
    // Turns a setup function taking a page count into one taking only the document.
    auto pages = [](void (*F)(TFBDocument*, int), int Count) {
        return [F, Count](TFBDocument* D) { F(D, Count); };
    };
    // Calendars are set up for the fixed year 2027, whatever the current date.
    auto year = [](void (*F)(TFBDocument*, int)) { return [F](TFBDocument* D) { F(D, 2027); }; };
    return {
        {"WIZ_PHOTOBOOKLET", pages(SetupPocketBookletFullsize, 32), 1},
        {"WIZ_PHOTOBOOKLETBORDER", pages(SetupPocketBookletBorder, 32), 1},
        {"WIZ_PHOTOBOOK_4_6", pages(SetupPhotobook46, 32), 1, true},
        {"WIZ_10X15_SINGLES", pages(SetupSingles10x15, 50), 0},
        {"WIZ_PHOTOBOOK_8_5", pages(SetupPhotobook85, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_TRADITION", pages(SetupPhotobook85Tradition, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_HORIZON", pages(SetupPhotobook85Horizon, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_VERTICON", pages(SetupPhotobook85Verticon, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_FULLSIZE_R", pages(SetupPhotobook85RandlosFullpage, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_TRADITION_R", pages(SetupPhotobook85RandlosTradition, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_HORIZON_R", pages(SetupPhotobook85RandlosHorizon, 24), 1},
        {"WIZ_PHOTOBOOK_8_5_VERTICON_R", pages(SetupPhotobook85RandlosVerticon, 24), 1},
        // The group of further books: an 8:6 book further in, with its pictures.
        {"WIZ_PHOTOBOOK_8_6_M", pages(SetupPhotobook86Horizon, 24), 2},
        {"WIZ_PHOTOBOOK_8_6_TRADITION", pages(SetupPhotobook86Tradition, 24), 1},
        {"WIZ_PHOTOBOOK_8_6_HORIZON", pages(SetupPhotobook86Horizon, 24), 1},
        {"WIZ_PHOTOBOOK_8_6_VERTICON", pages(SetupPhotobook86Verticon, 24), 1},
        {"WIZ_PHOTOBOOK_PRO", pages(SetupPhotobookProHorizon, 40), 1},
        {"WIZ_PHOTOBOOK_PRO_R", pages(SetupPhotobookProRandlosHorizon, 40), 1},
        {"WIZ_13X18_SINGLES", pages(SetupSingles13x18, 50), 0},
        {"WIZ_PHOTOBINDING_10X15", pages(SetupPhotobinding10x15, 30), 0},
        {"WIZ_DINA4", pages(SetupDINA4, 30), 0},
        {"WIZ_DINA4_R", pages(SetupDINA4Randlos, 30), 0},
        {"WIZ_3C_10X15", pages(SetupLabels3C10x15, 20), 0},
        {"WIZ_3C_9X13", pages(SetupLabels3C9x13, 20), 0},
        {"WIZ_FLASCHENETIKETT", pages(SetupOrvaneFlaschenetikett, 20), 0},
        {"WIZ_KALENDER_A4_1", year(SetupKalenderA4PictureBottom), 1},
        {"WIZ_KALENDER_A4_2", year(SetupKalenderA4PictureTop), 1},
        {"WIZ_KALENDER_A4_3", year(SetupKalenderA4StripBottom), 1},
        {"WIZ_KALENDER_A4_4", year(SetupKalenderA4StripRight), 1},
        {"WIZ_KALENDER_A5_1", year(SetupKalenderA5PictureLeft), 1},
        {"WIZ_KALENDER_A5_2", year(SetupKalenderA5SevenPictures), 1},
        {"WIZ_KALENDER_A5_3", year(SetupKalenderA5StripBottom), 1},
    };
}

// A fan of three products, on a light background or on none.
QImage RenderStart(const QStringList& Photos, bool Background)
{
    // Premultiplied ARGB keeps the corners transparent when Background is false.
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (Background) {
        QLinearGradient bg(0, 0, 400, 300);
        bg.setColorAt(0, QColor(252, 252, 254));
        bg.setColorAt(1, QColor(228, 226, 218));
        p.fillRect(img.rect(), bg);
    }
    const char* names[] = {"WIZ_10X15_SINGLES", "WIZ_KALENDER_A4_1", "WIZ_PHOTOBOOK_8_5_TRADITION"};
    const double angles[] = {-9, 7, 0};
    const QPointF centres[] = {{130, 150}, {275, 145}, {200, 165}};
    // The book is drawn last, at the centre and unrotated, so it lies on top of the two tilted
    // products.
    for (int i = 0; i < 3; ++i) {
        // The list is rebuilt for each name; a name that matches no entry simply draws nothing.
        for (const TPreview& pv : Previews())
            if (qstrcmp(pv.Name, names[i]) == 0) {
                // Unlike the wizard loop in main, calendar elements are not cleared here.
                TFBDocument doc;
                pv.Setup(&doc);
                FillFrames(doc, pv.Screen, Photos);
                const QImage shot = RenderScreen(doc, pv.Screen, false);
                p.save();
                p.translate(centres[i]);
                p.rotate(angles[i]);
                // 220 x 165 keeps the 4:3 shape of the 400 x 300 screen picture and centres it on
                // the rotated origin.
                p.drawImage(QRectF(-110, -82, 220, 165), shot);
                p.restore();
            }
    }
    return img;
}

// ---- start image and about picture -------------------------------------------------------------

// The dark blue backdrop of the start image and the about picture, with the
// product fan drawn into FanRect; the painter is left smooth.
void PaintBackdrop(QPainter& P, const QImage& Img, const QImage& Fan, const QRectF& FanRect)
{
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    // A vertical gradient over the full image height, from the lighter top to the darker bottom.
    QLinearGradient bg(0, 0, 0, Img.height());
    bg.setColorAt(0, QColor(34, 58, 94));
    bg.setColorAt(1, QColor(18, 30, 52));
    P.fillRect(Img.rect(), bg);
    // The whole 400 x 300 fan is scaled into FanRect.
    P.drawImage(FanRect, Fan, QRectF(0, 0, 400, 300));
}

// A fixed family at pixel sizes, so the text keeps the same size whatever the screen resolution.
QFont BrandFont(int PixelSize, bool Bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(PixelSize);
    f.setBold(Bold);
    return f;
}

QImage RenderStartImage(const QImage& Fan)
{
    // Not filled here, because PaintBackdrop covers every pixel.
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    // The fan is drawn at three quarters of its size; its rectangle ends at y = 315, so the bottom
    // 15 px fall outside the 300-high image.
    PaintBackdrop(p, img, Fan, QRectF(50, 90, 300, 225));
    // The title line sits in the band from y = 22 to 66, above the fan at y = 90.
    p.setFont(BrandFont(34, true));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 22, 400, 44), Qt::AlignCenter, QStringLiteral("Brenmoor Vantoria"));
    p.setFont(BrandFont(14, false));
    p.setPen(QColor(200, 215, 235));
    p.drawText(QRectF(0, 64, 400, 24), Qt::AlignCenter,
               QString::fromUtf8("Fotobücher, Kalender und Fotos gestalten"));
    return img;
}

// A 120 x 160 portrait picture with the fan along the bottom and a short name above.
QImage RenderAboutPicture(const QImage& Fan)
{
    QImage img(120, 160, QImage::Format_RGB32);
    QPainter p(&img);
    // The 160-wide fan starts at x = -20, so 20 px are cut off on each side of the 120-wide
    // picture; its bottom meets the image edge at 160.
    PaintBackdrop(p, img, Fan, QRectF(-20, 40, 160, 120));
    p.setFont(BrandFont(15, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 6, 120, 36), Qt::AlignCenter, QStringLiteral("Vantoria"));
    return img;
}

// ---- glyphs ----------------------------------------------------------------------------------------

QImage Glyph(int Size, const std::function<void(QPainter&)>& Draw)
{
    // Glyphs are transparent except for what Draw paints.
    QImage img(Size, Size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Every glyph is drawn in a 24 x 24 space: a 16 px glyph is scaled by 2/3, a 32 px one by 4/3.
    // At 24, the .5 coordinates centre 1-wide lines on pixel rows, so they stay sharp.
    p.scale(Size / 24.0, Size / 24.0);
    Draw(p);
    return img;
}

// The shared dark outline colour of several glyphs.
const QColor Outline(60, 60, 70);

// A sheet with a folded upper-right corner: the outline is cut at (14.5, 2.5) to (19.5, 7.5), then
// the triangle of the fold is filled in a light grey.
void Page(QPainter& p, const QColor& Fill)
{
    QPainterPath path;
    path.moveTo(5, 2.5);
    path.lineTo(14.5, 2.5);
    path.lineTo(19.5, 7.5);
    path.lineTo(19.5, 21.5);
    path.lineTo(5, 21.5);
    path.closeSubpath();
    p.setPen(QPen(Outline, 1));
    p.setBrush(Fill);
    p.drawPath(path);
    p.setBrush(QColor(220, 220, 225));
    QPainterPath corner;
    corner.moveTo(14.5, 2.5);
    corner.lineTo(14.5, 7.5);
    corner.lineTo(19.5, 7.5);
    corner.closeSubpath();
    p.drawPath(corner);
}

std::vector<std::pair<const char*, QImage>> Glyphs()
{
    std::vector<std::pair<const char*, QImage>> g;
    g.emplace_back("TB_NEU", Glyph(24, [](QPainter& p) {
        Page(p, Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 180, 30));
        QPainterPath star;
        // Ten points alternate between radius 5 and 2.2, 36° apart, starting straight up at (17,
        // 12). This gives a five-pointed star in the lower-right corner of the page.
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 2.2 : 5.0, a = M_PI / 5 * i - M_PI / 2;
            const QPointF pt(17 + r * std::cos(a), 17 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    }));
    g.emplace_back("TB_OEFFNEN", Glyph(24, [](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(235, 190, 70));
        // The folder's back, with a tab on top, and then a lighter front panel slanted towards the
        // right.
        p.drawRoundedRect(QRectF(2.5, 6.5, 17, 13), 1.5, 1.5);
        p.drawRect(QRectF(2.5, 4.5, 7, 3));
        QPainterPath front;
        front.moveTo(2.5, 19.5);
        front.lineTo(6.5, 10.5);
        front.lineTo(22.5, 10.5);
        front.lineTo(18.5, 19.5);
        front.closeSubpath();
        p.setBrush(QColor(250, 215, 110));
        p.drawPath(front);
    }));
    g.emplace_back("TB_SPEICHERN", Glyph(24, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 50, 100), 1));
        p.setBrush(QColor(60, 100, 180));
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 3.5, 11, 7));
        p.setBrush(QColor(200, 205, 215));
        p.drawRect(QRectF(7.5, 13.5, 9, 7));
        p.setBrush(QColor(30, 50, 100));
        p.drawRect(QRectF(13.5, 4.5, 2, 5));
    }));
    g.emplace_back("TB_DRUCKEN", Glyph(24, [](QPainter& p) {
        p.setPen(QPen(Outline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 8));
        p.setBrush(QColor(150, 155, 165));
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 14.5, 11, 7));
        p.setPen(QPen(QColor(120, 120, 130), 1));
        p.drawLine(QPointF(8, 17), QPointF(16, 17));
        p.drawLine(QPointF(8, 19), QPointF(14, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 200, 90));
        p.drawEllipse(QPointF(18.5, 12), 1, 1);
    }));
    g.emplace_back("TB_RUECKGAENGIG", Glyph(24, [](QPainter& p) {
        // A round-capped curve and, below, a filled triangle at its start (7, 10) forming the
        // arrowhead.
        p.setPen(QPen(QColor(40, 90, 170), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(7, 10);
        arc.cubicTo(12, 5, 21, 7, 20, 14);
        arc.cubicTo(19, 19, 13, 20, 10, 19);
        p.drawPath(arc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        QPainterPath head;
        head.moveTo(3, 11);
        head.lineTo(10, 4.5);
        head.lineTo(10.5, 13);
        head.closeSubpath();
        p.drawPath(head);
    }));
    g.emplace_back("TB_ENTFERNEN", Glyph(24, [](QPainter& p) {
        // Two crossing round-capped strokes from corner to corner of the inner 12 x 12 square.
        p.setPen(QPen(QColor(200, 40, 40), 3.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    }));
    g.emplace_back("TB_SCHATTEN", Glyph(24, [](QPainter& p) {
        // Two translucent offset rectangles under a framed picture give the shadow; the picture
        // holds a sky gradient and a hill.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 70));
        p.drawRect(QRectF(6, 7, 16, 14));
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRect(QRectF(5, 6, 16, 14));
        p.setPen(QPen(Outline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 3.5, 16, 14));
        QLinearGradient sky(0, 5, 0, 16);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(190, 220, 245));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRect(QRectF(4.5, 5.5, 12, 10));
        p.setBrush(QColor(60, 130, 70));
        QPainterPath hill;
        hill.moveTo(4.5, 15.5);
        hill.lineTo(9, 10);
        hill.lineTo(12, 13);
        hill.lineTo(14, 11);
        hill.lineTo(16.5, 15.5);
        hill.closeSubpath();
        p.drawPath(hill);
    }));
    g.emplace_back("TB_SCHLIESSEN", Glyph(24, [](QPainter& p) {
        Page(p, QColor(245, 245, 248));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QPointF(16.5, 16.5), 5.5, 5.5);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.3, 14.3), QPointF(18.7, 18.7));
        p.drawLine(QPointF(18.7, 14.3), QPointF(14.3, 18.7));
    }));
    // Mirrored triangles in the 24-unit space, drawn at 16 px; Right selects the point at x = 18
    // rather than x = 6.
    auto arrow = [](bool Right) {
        return Glyph(16, [Right](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 90, 170));
            QPainterPath path;
            if (Right) {
                path.moveTo(8, 4);
                path.lineTo(18, 12);
                path.lineTo(8, 20);
            } else {
                path.moveTo(16, 4);
                path.lineTo(6, 12);
                path.lineTo(16, 20);
            }
            path.closeSubpath();
            p.drawPath(path);
        });
    };
    g.emplace_back("TB_ZURUECK", arrow(false));
    g.emplace_back("TB_VOR", arrow(true));
    g.emplace_back("ZOOM", Glyph(16, [](QPainter& p) {
        p.setPen(QPen(Outline, 2.4));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        // The handle is drawn after the lens with a thicker round-capped pen, starting just
        // outside the lens rim.
        p.setPen(QPen(Outline, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
    }));
    g.emplace_back("MARLOWEN", Glyph(32, [](QPainter& p) {
        // An open path for the cart's body with rounded joins, then two filled wheels.
        p.setPen(QPen(QColor(40, 90, 170), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath cart;
        cart.moveTo(2, 4);
        cart.lineTo(5, 4);
        cart.lineTo(8, 16);
        cart.lineTo(19, 16);
        cart.lineTo(21.5, 8);
        cart.lineTo(6.2, 8);
        p.drawPath(cart);
        p.setBrush(QColor(40, 90, 170));
        p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
        p.drawEllipse(QPointF(18, 19.5), 1.5, 1.5);
    }));
    return g;
}

bool Save(const QImage& Image, const QString& FileName, const char* Format)
{
    // The quality 88 is passed for both formats; what it controls depends on the format's writer.
    if (!Image.save(FileName, Format, 88)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(FileName));
        return false;
    }
    // Each written path goes to standard output, and failures go to standard error.
    std::printf("%s\n", qPrintable(FileName));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object is created before the argument check and before anything is drawn or
    // any font is used.
    TApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ui_resources <resources folder>\n");
        // Exit code 2 marks wrong usage, 1 a file that could not be written, and 0 success.
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Both subfolders are created under the given folder if they are missing.
    root.mkpath(QStringLiteral("wizard"));
    root.mkpath(QStringLiteral("images"));

    // The sample photographs are written as files because frames load pictures from a path. The
    // temporary folder and the files are removed when tmp goes out of scope at the end of main.
    QTemporaryDir tmp;
    QStringList photos;
    for (int i = 0; i < 5; ++i) {
        const QString name = tmp.filePath(QStringLiteral("photo%1.png").arg(i));
        SamplePhoto(i).save(name);
        photos.append(name);
    }

    // `&=` keeps writing the remaining files after a failure, so one bad file does not stop the
    // run.
    bool ok = true;
    for (const TPreview& pv : Previews()) {
        TFBDocument doc;
        pv.Setup(&doc);
        FillFrames(doc, pv.Screen, photos);
        // The wizard draws the calendars over the picture, in the user's language.
        for (TFBPage* page : {doc.GetLeftPage(pv.Screen), doc.GetRightPage(pv.Screen)})
            if (page)
                page->Calendars.Clear();
        ok &= Save(RenderScreen(doc, pv.Screen, true, pv.Bound), root.filePath(QStringLiteral("wizard/%1.jpg").arg(pv.Name)), "JPG");
    }
    // The fan is rendered once without a background and reused by both the start image and the
    // about picture.
    const QImage fan = RenderStart(photos, false);
    // The wizard's start picture has its own light background and is converted to an opaque format
    // for JPG.
    ok &= Save(RenderStart(photos, true).convertToFormat(QImage::Format_RGB32), root.filePath(QStringLiteral("wizard/WIZ_START.jpg")), "JPG");
    ok &= Save(RenderStartImage(fan), root.filePath(QStringLiteral("images/STARTBILD.png")), "PNG");
    ok &= Save(RenderAboutPicture(fan), root.filePath(QStringLiteral("images/INFOBILD.png")), "PNG");
    // Each glyph is written as images/<key>.png.
    for (const auto& [name, image] : Glyphs())
        ok &= Save(image, root.filePath(QStringLiteral("images/%1.png").arg(QString::fromLatin1(name))), "PNG");
    return ok ? 0 : 1;
}
