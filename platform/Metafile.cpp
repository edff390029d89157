#include "Metafile.h"

#include "Charsets.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <fontconfig/fontconfig.h>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>
}

// Record kinds of a Windows metafile are told apart by the low byte of their function.
static_assert(U_WMR_RECTANGLE == 0x1B && U_WMR_EXTTEXTOUT == 0x32 && U_WMR_CREATEFONTINDIRECT == 0xFB);

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t EmfSignature = 0x464D4520u;  // " EMF"
// Rectangles of a clip region combined per unit of a play's work.
constexpr int RectsPerWork = 64;
// Pixels a compressed bitmap may promise per byte of its bits (run-length codes give at most 255 per 2).
constexpr int64_t MaxDibPixelsPerByte = 128;
// One unit of work, of any kind, takes about 50 ns (the benchmark times each kind).
// Work of looking up a font face by a name not seen before in the play, and of
// shaping and drawing one glyph; device pixels a glyph's box is charged for per pixel
// (drawing a glyph costs far more per pixel than a fill).
constexpr int64_t FaceLookupWork = 120;
constexpr int64_t GlyphWork = 40;
constexpr double GlyphPixelWeight = 16;
// Work per rectangle of a clip region a record gives.
constexpr int64_t ClipRectWork = 4;
// Shapes larger than this in device pixels are cut to where they can show before drawing.
constexpr double MaxDrawnExtent = 16384;
// The widest pen the painter takes.
constexpr double MaxPenWidth = 32767;
// Rectangles of a clip handed to the painter, and of the clip a drawing is clipped
// by, per unit of work.
constexpr int PainterRectsPerWork = 1;
constexpr int DrawClipRectsPerWork = 4;
// Curve pieces looked at while flattening, and pixels of line stroked, per unit of work.
constexpr int64_t PiecesPerWork = 1;
constexpr double StrokePixelsPerWork = 16;
// How far in device pixels a flattened curve may stray from the true one.
constexpr double FlatTolerance = 0.2;
// The rasteriser's work on a shape follows the rows its edges cross, and once many
// edges share a row, those crossings times the edges per row (at most one per pixel
// of the row, where they share the rasteriser's cells): units of work per each. The
// products cost twice as much in a filled shape as in a stroke's outline.
constexpr double CrossingsPerWork = 16;
constexpr double CrossingProductsPerWork = 50;
constexpr double FillCrossingProductsPerWork = 25;
// Dashes of a dashed line per unit of work; a line of more dashes than MaxDashes, or
// whose dashes are finer than a device pixel, is drawn solid.
constexpr double DashesPerWork = 4;
constexpr double MaxDashes = 20000;
// A long drawing is handed to the painter in parts, the clock read between them:
// fills and wide lines in bands of rows of at most BandCrossings crossings and their
// products with the edges per row (up to about 90 ns each in the rasteriser), thin
// lines in pieces of at most PiecePoints points, text too small to read in runs of
// at most GlyphRun characters of one script.
constexpr double BandCrossings = 50000;
constexpr int PiecePoints = 256;
constexpr int GlyphRun = 16;
// Flattening a path (a wide dashed line's outline has a figure per dash) reads the clock
// once per FlattenPieces pieces.
constexpr int64_t FlattenPieces = 2048;

std::atomic<double> TimeLimitFactor{1};
std::atomic<TMetafile::TClock> PlayClock{nullptr};

int64_t Now()
{
    if (const TMetafile::TClock clock = PlayClock.load())
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether some installed font holds C. The font system looks for a character that no
// font holds in every font it knows, loading each anew for every font and script asked
// for, up to half a second a character in a script shaped in complex ways; such a
// character is drawn from the asked-for font alone instead. The fonts' characters are
// gathered once per process, in some milliseconds, inside the first play that asks.
bool SomeFontHolds(QChar C)
{
    static const FcCharSet* const held = [] {
        FcCharSet* all = FcCharSetCreate();
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
        if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcCharSet* chars = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch)
                    FcCharSetMerge(all, chars, nullptr);
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return all;
    }();
    // A half of a surrogate pair, drawn alone, is a character of no font.
    return !C.isSurrogate() && FcCharSetHasChar(held, C.unicode());
}

// A header value as an int; out of range it is clamped, not wrapped.
int32_t ClampToInt(double V)
{
    if (!(V == V))
        return 0;
    return int32_t(std::clamp(V, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// Little-endian fields of one record; reads outside it give 0.
struct TRecordBytes {
    const uint8_t* P = nullptr;
    size_t N = 0;
    bool Has(size_t Off, size_t Len) const { return Off <= N && Len <= N - Off; }
    uint32_t U8(size_t Off) const { return Has(Off, 1) ? P[Off] : 0; }
    uint32_t U16(size_t Off) const { return Has(Off, 2) ? uint32_t(P[Off] | P[Off + 1] << 8) : 0; }
    int32_t I16(size_t Off) const { return int16_t(U16(Off)); }
    uint32_t U32(size_t Off) const { return Has(Off, 4) ? U16(Off) | U16(Off + 2) << 16 : 0; }
    int32_t I32(size_t Off) const { return int32_t(U32(Off)); }
    float F32(size_t Off) const
    {
        const uint32_t v = U32(Off);
        float f;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f) ? f : 0.0f;
    }
};

QColor ColorRef(uint32_t C) { return QColor(int(C & 0xFF), int(C >> 8 & 0xFF), int(C >> 16 & 0xFF)); }

// A device-independent bitmap (info header, colours, bits) as a picture.
QImage DibImage(const TRecordBytes& R, size_t OffBmi, size_t CbBmi, size_t OffBits, size_t CbBits, bool KeepAlpha)
{
    if (CbBmi < 40 || !R.Has(OffBmi, CbBmi) || !R.Has(OffBits, CbBits))
        return {};
    // A bitmap file around the record's parts lets the image reader decode every DIB kind.
    QByteArray file(14, '\0');
    const uint32_t size = uint32_t(14 + CbBmi + CbBits);
    const uint32_t offBits = uint32_t(14 + CbBmi);
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = char(size >> (8 * i));
        file[10 + i] = char(offBits >> (8 * i));
    }
    file.append(reinterpret_cast<const char*>(R.P + OffBmi), qsizetype(CbBmi));
    file.append(reinterpret_cast<const char*>(R.P + OffBits), qsizetype(CbBits));
    QImage image;
    if (!image.loadFromData(file, "BMP"))
        return {};
    const TRecordBytes bmi{R.P + OffBmi, CbBmi};
    if (KeepAlpha && bmi.U16(14) == 32 && bmi.U32(16) == 0) {
        // The reader drops the fourth byte of 32-bit pixels; alpha blending needs it.
        const int w = image.width(), h = image.height();
        const bool bottomUp = bmi.I32(8) > 0;
        if (size_t(w) * size_t(h) * 4 <= CbBits) {
            QImage alpha(w, h, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < h; ++y) {
                const uint8_t* row = R.P + OffBits + size_t(bottomUp ? h - 1 - y : y) * size_t(w) * 4;
                auto* out = reinterpret_cast<QRgb*>(alpha.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    const uint8_t* px = row + size_t(x) * 4;
                    out[x] = qRgba(px[2], px[1], px[0], px[3]);
                }
            }
            return alpha;
        }
    }
    return image;
}

// ---- shapes far larger than what shows -----------------------------------------------------------

// A path in device pixels as straight figures. Curves are flattened to within
// FlatTolerance where they can show; a part of a curve whose control points all
// lie outside Room becomes its chord, which lies inside those points' hull and
// so changes neither the fill nor the stroke inside Room.
class TFlattener {
public:
    struct TFigure {
        QPolygonF Points;
        bool Closed = false;
    };
    // TimeUp: read every FlattenPieces pieces; flattening ends once it returns true.
    TFlattener(const QRectF& Room, int64_t MaxPieces, std::function<bool()> TimeUp)
        : room_(Room), maxPieces_(MaxPieces), timeUp_(std::move(TimeUp))
    {
    }

    // False when the path has a point that is not finite, needs more pieces than
    // allowed or the time is up before it is done.
    bool Flatten(const QPainterPath& Path, std::vector<TFigure>& Figures)
    {
        const int n = Path.elementCount();
        int64_t nextReading = FlattenPieces;
        for (int i = 0; i < n; ++i) {
            if (pieces_ >= nextReading) {
                if (timeUp_())
                    return false;
                nextReading = pieces_ + FlattenPieces;
            }
            const QPainterPath::Element e = Path.elementAt(i);
            if (!std::isfinite(e.x) || !std::isfinite(e.y))
                return false;
            if (e.type == QPainterPath::MoveToElement || Figures.empty())
                Figures.emplace_back();
            QPolygonF& points = Figures.back().Points;
            if (e.type == QPainterPath::CurveToElement && i + 2 < n && !points.isEmpty()) {
                const QPainterPath::Element c2 = Path.elementAt(i + 1), to = Path.elementAt(i + 2);
                if (!std::isfinite(c2.x) || !std::isfinite(c2.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
                    return false;
                Cubic(points.last(), QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(to.x, to.y), 0, points);
                i += 2;
            } else {
                points << QPointF(e.x, e.y);
                ++pieces_;
            }
            if (pieces_ > maxPieces_)
                return false;
        }
        for (TFigure& f : Figures)
            f.Closed = f.Points.size() > 2 && f.Points.first() == f.Points.last();
        return true;
    }
    int64_t Pieces() const { return pieces_; }
    bool TooMany() const { return pieces_ > maxPieces_; }

private:
    void Cubic(const QPointF& P0, const QPointF& P1, const QPointF& P2, const QPointF& P3, int Depth, QPolygonF& Out)
    {
        ++pieces_;
        const double l = std::min({P0.x(), P1.x(), P2.x(), P3.x()}), r = std::max({P0.x(), P1.x(), P2.x(), P3.x()});
        const double t = std::min({P0.y(), P1.y(), P2.y(), P3.y()}), b = std::max({P0.y(), P1.y(), P2.y(), P3.y()});
        const bool outside = r < room_.left() || l > room_.right() || b < room_.top() || t > room_.bottom();
        // The control points' distance from the chord, after Willcocks.
        const double ux = 3 * P1.x() - 2 * P0.x() - P3.x(), uy = 3 * P1.y() - 2 * P0.y() - P3.y();
        const double vx = 3 * P2.x() - P0.x() - 2 * P3.x(), vy = 3 * P2.y() - P0.y() - 2 * P3.y();
        const bool flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy) <= 16 * FlatTolerance * FlatTolerance;
        if (outside || flat || Depth >= 48 || pieces_ > maxPieces_) {
            Out << P3;
            return;
        }
        const QPointF p01 = (P0 + P1) / 2, p12 = (P1 + P2) / 2, p23 = (P2 + P3) / 2;
        const QPointF p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2, mid = (p012 + p123) / 2;
        Cubic(P0, p01, p012, mid, Depth + 1, Out);
        Cubic(mid, p123, p23, P3, Depth + 1, Out);
    }

    QRectF room_;
    int64_t maxPieces_;
    std::function<bool()> timeUp_;
    int64_t pieces_ = 0;
};

// The rows between Top and Bottom (device pixels) that the edges from A to B cross, added to Sum.
void AddRowCrossings(const QPointF& A, const QPointF& B, double Top, double Bottom, double& Sum)
{
    const double lo = std::max(std::min(A.y(), B.y()), Top), hi = std::min(std::max(A.y(), B.y()), Bottom);
    if (hi >= lo)
        Sum += hi - lo + 1;
}

// The same for the edges of Path mapped by T, each figure closed as a fill closes it;
// a curve counts as its control polygon, which crosses at least its rows.
double RowCrossings(const QPainterPath& Path, const QTransform& T, double Top, double Bottom)
{
    double sum = 0;
    QPointF start, last;
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        const QPointF pt = T.map(QPointF(e.x, e.y));
        if (e.type == QPainterPath::MoveToElement) {
            if (i > 0)
                AddRowCrossings(last, start, Top, Bottom, sum);
            start = pt;
        } else {
            AddRowCrossings(last, pt, Top, Bottom, sum);
        }
        last = pt;
    }
    if (Path.elementCount() > 0)
        AddRowCrossings(last, start, Top, Bottom, sum);
    return sum;
}

double RowCrossings(const QPolygonF& Poly, bool Closed, double Top, double Bottom)
{
    double sum = 0;
    for (int i = 1; i < Poly.size(); ++i)
        AddRowCrossings(Poly[i - 1], Poly[i], Top, Bottom, sum);
    if (Closed && !Poly.isEmpty())
        AddRowCrossings(Poly.last(), Poly.first(), Top, Bottom, sum);
    return sum;
}

// The area the figures of Path's control points mapped by T may cover: each figure
// by the triangles from its first point taken whatever their turn, so that the parts of
// a figure crossing itself do not cancel, and at most by its bounds. A curve's control
// polygon holds it.
double ControlArea(const QPainterPath& Path, const QTransform& T)
{
    double sum = 0, figure = 0;
    QPointF start, last, low, high;
    auto endFigure = [&] { sum += std::min(figure / 2, (high.x() - low.x()) * (high.y() - low.y())); };
    for (int i = 0; i < Path.elementCount(); ++i) {
        const QPainterPath::Element e = Path.elementAt(i);
        const QPointF pt = T.map(QPointF(e.x, e.y));
        if (e.type == QPainterPath::MoveToElement) {
            if (i > 0)
                endFigure();
            figure = 0;
            start = low = high = pt;
        } else {
            const QPointF a = last - start, b = pt - start;
            figure += std::abs(a.x() * b.y() - b.x() * a.y());
            low = QPointF(std::min(low.x(), pt.x()), std::min(low.y(), pt.y()));
            high = QPointF(std::max(high.x(), pt.x()), std::max(high.y(), pt.y()));
        }
        last = pt;
    }
    if (Path.elementCount() > 0)
        endFigure();
    return sum;
}

// A closed polygon cut to R, one side after the other (Sutherland and Hodgman).
// Inside R every point keeps its winding number, so either fill rule fills the same.
QPolygonF CutPolygon(QPolygonF Poly, const QRectF& R)
{
    for (int side = 0; side < 4 && !Poly.isEmpty(); ++side) {
        const bool alongX = side < 2;
        const double edge = side == 0 ? R.left() : side == 1 ? R.right() : side == 2 ? R.top() : R.bottom();
        auto inside = [&](const QPointF& P) {
            const double v = alongX ? P.x() : P.y();
            return side % 2 == 0 ? v >= edge : v <= edge;
        };
        auto cross = [&](const QPointF& A, const QPointF& B) {
            const double t = alongX ? (edge - A.x()) / (B.x() - A.x()) : (edge - A.y()) / (B.y() - A.y());
            return alongX ? QPointF(edge, A.y() + (B.y() - A.y()) * t) : QPointF(A.x() + (B.x() - A.x()) * t, edge);
        };
        QPolygonF out;
        out.reserve(Poly.size() + 4);
        QPointF prev = Poly.last();
        bool prevIn = inside(prev);
        for (const QPointF& cur : std::as_const(Poly)) {
            const bool curIn = inside(cur);
            if (curIn != prevIn)
                out << cross(prev, cur);
            if (curIn)
                out << cur;
            prev = cur;
            prevIn = curIn;
        }
        Poly = std::move(out);
    }
    return Poly;
}

// A part of a line that lies inside a rectangle, with the length of line before it.
struct TLineRun {
    QPolygonF Points;
    double Start = 0;
    bool Closed = false;
};

// The runs of a figure inside R (Liang and Barsky); their lengths are added to Length.
// A closed figure that leaves R is followed from a corner outside R, so that no cut
// end falls inside it. A dash pattern starts again at a closed figure's first point:
// when Dashed, a run passing it ends there and the next starts its pattern afresh.
void CutLine(const TFlattener::TFigure& Figure, const QRectF& R, bool Dashed, std::vector<TLineRun>& Runs,
             double& Length)
{
    const QPolygonF& pts = Figure.Points;
    if (pts.size() < 2)
        return;
    int first = 0;
    if (Figure.Closed) {
        while (first < pts.size() && R.contains(pts[first]))
            ++first;
        if (first == pts.size()) {
            Runs.push_back({pts, 0, true});
            for (int i = 1; i < pts.size(); ++i)
                Length += QLineF(pts[i - 1], pts[i]).length();
            return;
        }
    }
    // The closed figure's point list ends where it starts; from First it goes round once.
    const int count = int(pts.size()) - 1;
    auto at = [&](int I) { return Figure.Closed ? pts[(first + I) % count] : pts[I]; };
    double along = 0;
    if (Figure.Closed)
        for (int i = 0; i < first; ++i)
            along += QLineF(pts[i], pts[i + 1]).length();
    bool continues = false;
    for (int i = 0; i < count; ++i) {
        if (Figure.Closed && (first + i) % count == 0) {
            along = 0;
            continues = continues && !Dashed;
        }
        const QPointF a = at(i), d = at(i + 1) - a;
        double t0 = 0, t1 = 1;
        auto keep = [&](double P, double Q) {  // the part where P * t <= Q
            if (P == 0)
                return Q >= 0;
            const double r = Q / P;
            if (P < 0) {
                if (r > t1)
                    return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0)
                    return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        const double len = std::hypot(d.x(), d.y());
        if (keep(-d.x(), a.x() - R.left()) && keep(d.x(), R.right() - a.x()) && keep(-d.y(), a.y() - R.top())
            && keep(d.y(), R.bottom() - a.y())) {
            if (!continues || t0 > 0)
                Runs.push_back({QPolygonF{a + d * t0}, along + len * t0, false});
            Runs.back().Points << a + d * t1;
            Length += len * (t1 - t0);
            continues = t1 >= 1;
        } else {
            continues = false;
        }
        along += len;
    }
}

struct TLogFont {
    int32_t Height = -12;
    int32_t Escapement = 0;
    int32_t Weight = 400;
    bool Italic = false, Underline = false, StrikeOut = false;
    int32_t Charset = 0;
    QString Face = QStringLiteral("Arial");
};

// The italic, underline, strike-out and charset bytes, which both kinds of LOGFONT keep in a row.
void ReadFontFlags(TLogFont& F, const TRecordBytes& R, size_t Off)
{
    F.Italic = R.U8(Off);
    F.Underline = R.U8(Off + 1);
    F.StrikeOut = R.U8(Off + 2);
    F.Charset = int32_t(R.U8(Off + 3));
}

enum class TObjKind { None, Pen, Brush, Font };

struct TGdiObject {
    TObjKind Kind = TObjKind::None;
    QPen Pen;
    QBrush Brush;
    TLogFont Font;
};

QPen PenFrom(uint32_t Style, double Width, const QColor& Color)
{
    if ((Style & 0x0F) == 5)  // PS_NULL
        return QPen(Qt::NoPen);
    QPen pen(Color);
    pen.setWidthF(std::clamp(Width, 0.0, MaxPenWidth));
    pen.setCosmetic(Width <= 0);
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    pen.setStyle((Style & 0x0F) < 5 ? styles[Style & 0x0F] : Qt::SolidLine);
    static const Qt::PenCapStyle caps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap};
    static const Qt::PenJoinStyle joins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin};
    pen.setCapStyle(caps[std::min<uint32_t>((Style >> 8) & 0x0F, 2)]);
    pen.setJoinStyle(joins[std::min<uint32_t>((Style >> 12) & 0x0F, 2)]);
    return pen;
}

QBrush BrushFrom(uint32_t Style, const QColor& Color, uint32_t Hatch)
{
    switch (Style) {
    case 0: return QBrush(Color);  // BS_SOLID
    case 2: {                       // BS_HATCHED
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(Color, Hatch < 6 ? hatches[Hatch] : Qt::SolidPattern);
    }
    default: return QBrush(Qt::NoBrush);  // BS_NULL and the pattern kinds without their bitmap
    }
}

struct TDcState {
    QPen Pen{QColor(Qt::black), 0};
    QBrush Brush{QColor(Qt::white)};
    TLogFont Font;
    QColor TextColor{Qt::black};
    QColor BkColor{Qt::white};
    bool Opaque = true;
    uint32_t TextAlign = 0;
    Qt::FillRule FillRule = Qt::OddEvenFill;
    uint32_t MapMode = 1;  // MM_TEXT
    QPointF WinOrg, VpOrg;
    QSizeF WinExt{1, 1}, VpExt{1, 1};
    bool WinExtSet = false;
    QTransform World;
    QPointF Pos;
    bool Clockwise = false;
    bool Clipped = false;
    QRegion Clip;  // in the painter's device pixels, as a device clips
};

// What the two kinds of metafile share: the device state, the object table
// and the drawing calls, all in the metafile's logical coordinates.
class TPlayer {
public:
    // BaseClip: where the picture may draw, in the painter's device pixels.
    // Deadline: the clock's reading at which the play ends.
    TPlayer(QPainter& P, const QTransform& DeviceToDest, const QRegion& BaseClip, int64_t MaxRaster, int64_t MaxPixels,
            int64_t Deadline)
        : p_(P), deviceToDest_(DeviceToDest), baseClip_(BaseClip), rasterLeft_(MaxRaster), pixelsLeft_(MaxPixels),
          maxRaster_(MaxRaster), maxPixels_(MaxPixels), deadline_(Deadline)
    {
    }

    TDcState S;
    std::vector<TDcState> Saved;
    // The object table: its size, the objects in it, and the slots freed below the highest used.
    uint32_t TableSize = 0;
    std::map<uint32_t, TGdiObject> Objects;
    std::set<uint32_t> FreedSlots;
    uint32_t NextUnused = 0;
    bool InPath = false;
    QPainterPath Path;
    bool ClipDirty = true;
    // Reference size of the WMF frame, when it maps the window onto the picture.
    bool WindowIsFrame = false;
    QRectF Frame;
    double PixelsPerMM = 96 / 25.4;

    QTransform PageToDevice() const
    {
        if (WindowIsFrame) {
            // The window fills the frame, whatever the file's viewport says.
            const double sx = S.WinExt.width() ? Frame.width() / S.WinExt.width() : 1;
            const double sy = S.WinExt.height() ? Frame.height() / S.WinExt.height() : 1;
            return QTransform(sx, 0, 0, sy, Frame.left() - S.WinOrg.x() * sx, Frame.top() - S.WinOrg.y() * sy);
        }
        double sx = 1, sy = 1;
        switch (S.MapMode) {
        case 2: sx = PixelsPerMM / 10; sy = -sx; break;      // MM_LOMETRIC
        case 3: sx = PixelsPerMM / 100; sy = -sx; break;     // MM_HIMETRIC
        case 4: sx = PixelsPerMM * 0.254; sy = -sx; break;   // MM_LOENGLISH
        case 5: sx = PixelsPerMM * 0.0254; sy = -sx; break;  // MM_HIENGLISH
        case 6: sx = PixelsPerMM * 25.4 / 1440; sy = -sx; break;  // MM_TWIPS
        case 7:  // MM_ISOTROPIC
        case 8:  // MM_ANISOTROPIC
            sx = S.WinExt.width() ? S.VpExt.width() / S.WinExt.width() : 1;
            sy = S.WinExt.height() ? S.VpExt.height() / S.WinExt.height() : 1;
            if (S.MapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;
        }
        return QTransform(sx, 0, 0, sy, S.VpOrg.x() - S.WinOrg.x() * sx, S.VpOrg.y() - S.WinOrg.y() * sy);
    }
    QTransform LogicalToDevice() const { return S.World * PageToDevice(); }

    // The painter takes the current mapping and, when it changed, the clip. Handing a
    // clip to the painter costs its rectangles; a restored state whose clip the painter
    // has already is not handed again.
    void Apply()
    {
        if (ClipDirty) {
            ClipDirty = false;
            if (!painterClipKnown_ || painterClipped_ != S.Clipped || (S.Clipped && !(painterClip_ == S.Clip))) {
                // A clip once set stays in device pixels while the mapping changes.
                const QRegion clip = S.Clipped ? S.Clip & baseClip_ : baseClip_;
                Charge(clip.rectCount() / PainterRectsPerWork);
                if (!Spent()) {
                    p_.resetTransform();
                    p_.setClipRegion(clip);
                    painterClip_ = S.Clip;
                    painterClipped_ = S.Clipped;
                    painterClipKnown_ = true;
                    painterClipRects_ = clip.rectCount();
                }
            }
        }
        // The painter looks through the rows of its clip on every drawing.
        if (painterClipRects_ > 1)
            Charge(painterClipRects_ / DrawClipRectsPerWork);
        p_.setTransform(LogicalToDevice() * deviceToDest_);
    }

    // Objects.
    void Select(uint32_t Index)
    {
        if (Index & 0x80000000u) {
            SelectStock(Index & 0x7FFFFFFFu);
            return;
        }
        const auto it = Objects.find(Index);
        if (it == Objects.end())
            return;
        switch (it->second.Kind) {
        case TObjKind::Pen: S.Pen = it->second.Pen; break;
        case TObjKind::Brush: S.Brush = it->second.Brush; break;
        case TObjKind::Font: S.Font = it->second.Font; break;
        default: break;
        }
    }
    void SelectStock(uint32_t N)
    {
        static const int grays[] = {255, 192, 128, 64, 0};
        if (N <= 4)
            S.Brush = QBrush(QColor(grays[N], grays[N], grays[N]));
        else if (N == 5)
            S.Brush = QBrush(Qt::NoBrush);
        else if (N == 6 || N == 7)
            S.Pen = QPen(N == 6 ? Qt::white : Qt::black, 0);
        else if (N == 8)
            S.Pen = QPen(Qt::NoPen);
        else if (N >= 10 && N <= 17 && N != 15)
            S.Font = TLogFont();
    }

    // State.
    void SaveDC()
    {
        if (Saved.size() < size_t(TMetafile::MaxSavedStates))
            Saved.push_back(S);
    }
    void RestoreDC(int32_t N)
    {
        // Negative: relative to the last saved state; positive: that saved state.
        size_t keep = N < 0 ? (size_t(-int64_t(N)) <= Saved.size() ? Saved.size() - size_t(-int64_t(N)) : SIZE_MAX)
                            : (N >= 1 && size_t(N) <= Saved.size() ? size_t(N) - 1 : SIZE_MAX);
        if (keep == SIZE_MAX)
            return;
        S = Saved[keep];
        Saved.resize(keep);
        ClipDirty = true;
    }
    // Objects get the lowest free slot of a table as large as the header says; a create
    // that finds none is refused. False when refused.
    bool AddToTable(TGdiObject O)
    {
        const uint32_t slot = FreedSlots.empty() ? NextUnused : *FreedSlots.begin();
        if (slot >= TableSize)
            return false;
        PutInTable(slot, std::move(O));
        return true;
    }
    void PutInTable(uint32_t Slot, TGdiObject O)
    {
        Objects[Slot] = std::move(O);
        FreedSlots.erase(Slot);
        NextUnused = std::max(NextUnused, Slot + 1);
    }
    void DeleteObject(uint32_t Slot)
    {
        if (Objects.erase(Slot))
            FreedSlots.insert(Slot);
    }

    // The clip is a region of whole device pixels, as a device's clip is; a logical
    // rectangle becomes the device rectangle around its corners.
    QRect DeviceRect(const QRectF& DevicePixels) const
    {
        const QRectF r = DevicePixels.intersected(QRectF(baseClip_.boundingRect()).adjusted(-1, -1, 1, 1));
        if (r.isEmpty())
            return {};
        return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                     QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
    }
    void ClipRect(const QRectF& R, bool Exclude)
    {
        const QRegion rect(DeviceRect((LogicalToDevice() * deviceToDest_).mapRect(R.normalized())));
        if (!S.Clipped) {
            S.Clip = Exclude ? QRegion(baseClip_.boundingRect()) : rect;
            S.Clipped = true;
        }
        CombineClip(rect, Exclude ? 4 : 1);
    }
    // Mode: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY; Region in device pixels.
    void CombineClip(const QRegion& Region, uint32_t Mode)
    {
        ClipDirty = true;
        const QRegion all(baseClip_.boundingRect());
        const QRegion clip = S.Clipped ? S.Clip : all;
        switch (Mode) {
        case 1: S.Clip = clip & Region; break;
        case 2: S.Clip = clip | Region; break;
        case 3: S.Clip = clip ^ Region; break;
        case 4: S.Clip = clip - Region; break;
        default: S.Clip = Region; break;
        }
        S.Clipped = true;
        Charge(S.Clip.rectCount() / RectsPerWork);
    }
    // A path in reference-device coordinates as a clip region. It is cut to the picture's
    // device rectangle first: making a region costs the rows it spans times its edges,
    // and that is charged before it is made.
    void ClipPath(const QPainterPath& DevicePath, uint32_t Mode)
    {
        const QRectF room = QRectF(baseClip_.boundingRect()).adjusted(-2, -2, 2, 2);
        std::vector<TFlattener::TFigure> figures;
        if (!Flatten(deviceToDest_.map(DevicePath), room, figures))
            return;
        QPainterPath cut;
        cut.setFillRule(DevicePath.fillRule());
        for (const TFlattener::TFigure& f : figures) {
            const QPolygonF poly = CutPolygon(f.Points, room);
            if (poly.size() >= 3) {
                cut.addPolygon(poly);
                cut.closeSubpath();
            }
        }
        const QPolygon polygon = cut.toFillPolygon().toPolygon();
        Charge(polygon.size() + int64_t(polygon.size()) * (polygon.boundingRect().height() + 1) / (2 * RectsPerWork));
        if (Spent())
            return;
        CombineClip(QRegion(polygon, DevicePath.fillRule()), Mode);
    }
    // Device rectangles of the reference device as a clip region.
    void ClipRects(const std::vector<QRectF>& Rects, uint32_t Mode)
    {
        Charge(int64_t(Rects.size()) * ClipRectWork);
        if (Spent())
            return;
        CombineClip(Unite(Rects, 0, Rects.size()), Mode);
    }

    // The budget of one play: work (records, points, region rectangles, glyphs), the
    // rasteriser's work on what is filled and stroked, and device pixels painted. Once
    // spent, the rest of the picture is left out.
    void Charge(int64_t Work) { workLeft_ -= Work; }
    bool Spent() const { return workLeft_ < 0 || rasterLeft_ < 0 || pixelsLeft_ < 0 || timedOut_; }
    // Reads the clock: true (and spent from then on) once the play's time is up.
    bool TimeUp()
    {
        if (!timedOut_ && Now() >= deadline_)
            timedOut_ = true;
        return timedOut_;
    }
    TMetafile::TPlayCost Cost() const
    {
        return {TMetafile::MaxWork - workLeft_, maxRaster_ - rasterLeft_, maxPixels_ - pixelsLeft_, timedOut_};
    }
    // Charges the pixels a drawing covers (Box: its bounds in device pixels,
    // Filled: the area, at most Area, else the outline); false when the budget is spent.
    bool ChargePixels(const QRectF& Box, bool Filled, double PenWidth = 1,
                      double Area = std::numeric_limits<double>::infinity())
    {
        const QRectF r = Box.intersected(QRectF(ClipBounds()).adjusted(-PenWidth, -PenWidth, PenWidth, PenWidth));
        if (r.isValid()) {
            const double area = Filled ? std::min(r.width() * r.height(), Area)
                                       : std::min(r.width() * r.height(),
                                                  2 * (r.width() + r.height()) * std::max(1.0, PenWidth));
            ChargeDevicePixels(area);
        }
        return !Spent();
    }
    // Charges a glyph's box in device pixels; false when the budget is spent.
    bool ChargeGlyph(const QRectF& Box)
    {
        const QRectF r = Box.intersected(QRectF(ClipBounds()));
        if (r.isValid())
            ChargeDevicePixels(r.width() * r.height() * GlyphPixelWeight);
        return !Spent();
    }
    void ChargeDevicePixels(double Area) { pixelsLeft_ = Area < double(pixelsLeft_) ? pixelsLeft_ - int64_t(Area) : -1; }

    // Drawing; in a path bracket the shapes go into the path.
    void Shape(const QPainterPath& Shape, bool Fill)
    {
        Charge(Shape.elementCount());
        if (InPath) {
            Path.addPath(Shape);
            return;
        }
        Apply();
        const bool filled = Fill && S.Brush.style() != Qt::NoBrush;
        // A slanted strip of a gradient fills far less than its bounds.
        const QRectF box = p_.transform().mapRect(Shape.controlPointRect());
        const double area = ControlArea(Shape, p_.transform()) + 2 * (box.width() + box.height()) * DevicePenWidth();
        if (!ChargePixels(box, filled, DevicePenWidth(), area))
            return;
        QPainterPath shape = Shape;
        shape.setFillRule(S.FillRule);
        Paint(shape, S.Pen, Fill ? S.Brush : QBrush(Qt::NoBrush));
    }
    // Rectangle, rounded rectangle (Corner: the corner ellipse's size) or ellipse in Box.
    enum class TBoxShape { Rectangle, RoundRect, Ellipse };
    void BoxShape(TBoxShape Kind, const QRectF& Box, const QSizeF& Corner = {})
    {
        const QRectF box = Box.normalized();
        QPainterPath path;
        if (Kind == TBoxShape::Ellipse)
            path.addEllipse(box);
        else if (Kind == TBoxShape::RoundRect)
            path.addRoundedRect(box, std::abs(Corner.width()) / 2.0, std::abs(Corner.height()) / 2.0);
        else
            path.addRect(box);
        Shape(path, true);
    }
    void Polygon(const QPolygonF& Points, bool Closed)
    {
        if (Points.isEmpty())
            return;
        QPainterPath path;
        path.addPolygon(Points);
        if (Closed)
            path.closeSubpath();
        Shape(path, Closed);
    }
    void LineTo(const QPointF& To)
    {
        if (InPath) {
            if (Path.elementCount() == 0 || Path.currentPosition() != S.Pos)
                Path.moveTo(S.Pos);
            Path.lineTo(To);
        } else {
            Apply();
            if (ChargePixels(p_.transform().mapRect(QRectF(S.Pos, To).normalized()), false, DevicePenWidth())) {
                QPainterPath line(S.Pos);
                line.lineTo(To);
                Paint(line, S.Pen, QBrush(Qt::NoBrush));
            }
        }
        S.Pos = To;
    }
    void Bezier(const QPolygonF& Pts, bool FromCurrent)
    {
        QPainterPath path;
        int i = 0;
        if (FromCurrent)
            path.moveTo(S.Pos);
        else if (!Pts.isEmpty())
            path.moveTo(Pts[i++]);
        for (; i + 2 < Pts.size(); i += 3)
            path.cubicTo(Pts[i], Pts[i + 1], Pts[i + 2]);
        if (!Pts.isEmpty())
            S.Pos = path.currentPosition();
        if (InPath)
            Path.addPath(path);
        else
            Shape(path, false);
    }
    // Arc, chord (1) or pie (2) in Box from the ray through Start to the ray through End.
    void Arc(const QRectF& Box, const QPointF& Start, const QPointF& End, int Kind)
    {
        const QRectF box = Box.normalized();
        if (box.width() <= 0 || box.height() <= 0)
            return;
        const QPointF c = box.center();
        auto angle = [&](const QPointF& Pt) {
            return std::atan2(-(Pt.y() - c.y()) / box.height(), (Pt.x() - c.x()) / box.width()) * 180 / M_PI;
        };
        const double a0 = angle(Start);
        double sweep = angle(End) - a0;
        if (S.Clockwise) {
            if (sweep >= 0)
                sweep -= 360;
        } else if (sweep <= 0)
            sweep += 360;
        QPainterPath path;
        if (Kind == 2)
            path.moveTo(c);
        path.arcMoveTo(box, a0);
        if (Kind == 2)
            path.lineTo(path.currentPosition());
        path.arcTo(box, a0, sweep);
        if (Kind)
            path.closeSubpath();
        Shape(path, Kind != 0);
    }
    void FillRect(const QRectF& R, const QBrush& B)
    {
        if (InPath)
            return;
        Apply();
        if (ChargePixels(p_.transform().mapRect(R.normalized()), true))
            PaintRect(R, B);
    }
    // A device-independent bitmap of a record; its pixels count against the budget
    // before it is decoded (null once the budget is spent). Uncompressed rows must all
    // be in the record, and compressed ones may promise only so many pixels per byte.
    QImage Dib(const TRecordBytes& R, size_t OffBmi, size_t CbBmi, size_t OffBits, size_t CbBits, bool KeepAlpha)
    {
        if (CbBmi < 16 || !R.Has(OffBmi, 20))
            return {};
        const int64_t w = std::abs(int64_t(R.I32(OffBmi + 4))), h = std::abs(int64_t(R.I32(OffBmi + 8)));
        const int64_t bits = std::max<int64_t>(R.U16(OffBmi + 14), 1);
        const uint32_t compression = R.U32(OffBmi + 16);
        const bool plain = compression == 0 || compression == 3 || compression == 6;  // RGB, bit fields
        // Rows of whole 32-bit words; compared by division, as rows times height may pass 2^63.
        const int64_t rowBytes = (w * bits + 31) / 32 * 4;
        if (plain ? h > 0 && rowBytes > int64_t(CbBits) / h : w * h > int64_t(CbBits) * MaxDibPixelsPerByte)
            return {};
        pixelsLeft_ -= w * h;
        if (Spent())
            return {};
        return DibImage(R, OffBmi, CbBmi, OffBits, CbBits, KeepAlpha);
    }
    // Src of Img into Dest. The source rows count from the top of the picture,
    // whichever way its DIB was stored, as LibreOffice draws them.
    void Image(const QImage& Img, const QRectF& Dest, const QRectF& Src)
    {
        if (Img.isNull() || InPath)
            return;
        Apply();
        if (!ChargePixels(p_.transform().mapRect(Dest.normalized()), true))
            return;
        QImage img = Img;
        QRectF src = Src.isValid() ? Src : QRectF(Img.rect());
        // A mirrored destination draws the same source part mirrored.
        if (Dest.width() < 0) {
            img = img.mirrored(true, false);
            src.moveLeft(Img.width() - src.right());
        }
        if (Dest.height() < 0) {
            img = img.mirrored(false, true);
            src.moveTop(Img.height() - src.bottom());
        }
        // Only the part that can show is drawn.
        const QRectF dest = Dest.normalized();
        const QRectF part = p_.transform().inverted().mapRect(QRectF(ClipBounds()).adjusted(-2, -2, 2, 2)) & dest;
        if (part.isEmpty() || dest.width() <= 0 || dest.height() <= 0)
            return;
        const double sx = src.width() / dest.width(), sy = src.height() / dest.height();
        src = QRectF(src.left() + (part.left() - dest.left()) * sx, src.top() + (part.top() - dest.top()) * sy,
                     part.width() * sx, part.height() * sy);
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
        p_.drawImage(part, img, src);
    }

    // Text at Ref in the logical coordinates, with its dx advances when given.
    void Text(const QPointF& Ref, const QString& Str, const std::vector<double>& Dx, uint32_t Options,
              const QRectF& OptRect)
    {
        if (InPath)
            return;
        const QTransform toDest = LogicalToDevice() * deviceToDest_;
        Apply();
        if (Options & 0x0002 && OptRect.isValid()  // ETO_OPAQUE
            && ChargePixels(p_.transform().mapRect(OptRect.normalized()), true))
            PaintRect(OptRect, S.BkColor);
        if (Options & 0x0004 && OptRect.isValid()) {  // ETO_CLIPPED
            p_.setClipRect(OptRect.normalized(), Qt::IntersectClip);
            ClipDirty = true;
            painterClipKnown_ = false;
        }
        if (Str.isEmpty())
            return;
        // Glyphs are never mirrored: the text frame keeps the logical scale but turns upright.
        const QPointF origin = (S.TextAlign & 1) ? S.Pos : Ref;
        const QPointF o = toDest.map(origin);
        const QLineF ax = toDest.map(QLineF(origin, origin + QPointF(1, 0)));
        const QLineF ay = toDest.map(QLineF(origin, origin + QPointF(0, 1)));
        const double scaleX = ax.length(), scaleY = ay.length();
        if (scaleX <= 0 || scaleY <= 0)
            return;
        const double xDir = (LogicalToDevice().m11() < 0) ? -1 : 1;
        const double em = EmHeight();
        // Glyphs come from a font of about 100 pixels, scaled to the logical size.
        const double k = em > 0 ? 100.0 / em : 1;
        // The em in device pixels, across and up: text too small to see or larger than
        // any picture is left out, before any font is looked for.
        const double emX = em * scaleX, emY = em * scaleY;
        const bool shown = std::min(emX, emY) >= TMetafile::MinTextPixels
                           && std::max(emX, emY) <= TMetafile::MaxTextPixels;
        if (!shown && !(S.TextAlign & 1))
            return;
        // Looking a face up by a new name costs the font system far more than a record.
        if (facesLookedUp_.insert(S.Font.Face).second)
            Charge(FaceLookupWork);
        if (Spent())
            return;
        QFont font(S.Font.Face);
        font.setPixelSize(std::max(1, int(std::lround(em * k))));
        font.setWeight(QFont::Weight(std::clamp(S.Font.Weight ? S.Font.Weight : 400, 100, 900)));
        font.setItalic(S.Font.Italic);
        font.setUnderline(S.Font.Underline);
        font.setStrikeOut(S.Font.StrikeOut);
        font.setKerning(false);
        // A character no installed font holds comes from this font alone, as its box.
        QFont alone = font;
        alone.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetricsF fm(font), fmAlone(alone);
        auto fontOf = [&](QChar C) -> const QFont& { return SomeFontHolds(C) ? font : alone; };
        auto metricsOf = [&](QChar C) -> const QFontMetricsF& { return SomeFontHolds(C) ? fm : fmAlone; };
        // The first character of a script may load a font for it: the clock is read after
        // each advance and each glyph asked of the font system.
        double total = 0;
        std::vector<double> adv(size_t(Str.size()));
        for (qsizetype i = 0; i < Str.size(); ++i) {
            if (size_t(i) < Dx.size()) {
                adv[size_t(i)] = Dx[size_t(i)] * k;
            } else {
                adv[size_t(i)] = metricsOf(Str[i]).horizontalAdvance(Str[i]);
                if (TimeUp())
                    return;
            }
            total += adv[size_t(i)];
        }
        double x = 0, y = 0;
        switch (S.TextAlign & 6) {
        case 6: x = -total / 2; break;  // TA_CENTER
        case 2: x = -total; break;      // TA_RIGHT
        default: break;
        }
        switch (S.TextAlign & 24) {
        case 24: break;  // TA_BASELINE
        case 8: y = -fm.descent(); break;
        default: y = fm.ascent(); break;
        }
        if (S.TextAlign & 1)  // TA_UPDATECP
            S.Pos = origin + QPointF(total / k * xDir, 0);
        if (!shown)
            return;
        // Glyphs are asked of the font engine only at sizes and stretches it renders;
        // other text is filled as outlines.
        const bool glyphs = emY <= TMetafile::MaxGlyphPixels
                            && std::max(emX / emY, emY / emX) <= TMetafile::MaxGlyphStretch;
        QTransform frame;
        frame.translate(o.x(), o.y());
        frame.rotate(ax.angleTo(QLineF(0, 0, 1, 0)) + (xDir < 0 ? 180 : 0) - S.Font.Escapement / 10.0);
        frame.scale(scaleX / k, scaleY / k);
        p_.setTransform(frame);
        Charge(Str.size());
        // The background box is charged as it is painted; each glyph by its own box below.
        const QRectF textBox(x, y - fm.ascent(), total, fm.height());
        if (S.Opaque && !(Options & 0x0002)) {
            if (!ChargePixels(frame.mapRect(textBox.normalized()), true))
                return;
            PaintRect(textBox, S.BkColor);
        }
        p_.setPen(S.TextColor);
        const QFont* current = nullptr;
        auto use = [&](const QFont& F) {
            if (current != &F)
                p_.setFont(*(current = &F));
        };
        if (glyphs && emY < TMetafile::MinGlyphPixels) {
            // Text too small to read is drawn in runs of one script and font, stretched
            // towards the width its advances give: shaping it character by character costs
            // far more than shows. The glyphs stay within the stretch the font engine renders.
            struct TRun {
                qsizetype Start = 0, Length = 0;
                double Advance = 0;
            };
            std::vector<TRun> runs;
            double natural = 0;
            for (qsizetype i = 0; i < Str.size(); i += runs.back().Length) {
                TRun r{i, 1};
                while (r.Length < GlyphRun && i + r.Length < Str.size()
                       && Str[i + r.Length].script() == Str[i].script()
                       && SomeFontHolds(Str[i + r.Length]) == SomeFontHolds(Str[i]))
                    ++r.Length;
                r.Advance = metricsOf(Str[i]).horizontalAdvance(Str.mid(i, r.Length));
                natural += r.Advance;
                runs.push_back(r);
                if (TimeUp())
                    return;
            }
            QTransform run = frame;
            if (natural > 0 && total != 0) {
                const double most = TMetafile::MaxGlyphStretch;
                const double stretch = std::clamp(std::abs(total) / natural, emY / emX / most, emY / emX * most);
                run.translate(x, 0);
                run.scale(std::copysign(stretch, total), 1);
                run.translate(-x, 0);
            }
            p_.setTransform(run);
            if (!ChargeGlyph(run.mapRect(QRectF(x, y - fm.ascent(), std::max(natural, 1.0), fm.height()))))
                return;
            for (const TRun& r : runs) {
                Charge(GlyphWork);
                if (Spent())
                    return;
                use(fontOf(Str[r.Start]));
                p_.drawText(QPointF(x, y), Str.mid(r.Start, r.Length));
                x += r.Advance;
                if (TimeUp())
                    return;
            }
            return;
        }
        // Characters whose cell, widened by an em for what a glyph may overhang, stays
        // outside where the picture shows are passed over; an outline is charged by its size.
        const QRectF shownPart = frame.inverted().mapRect(QRectF(ClipBounds()).adjusted(-2, -2, 2, 2));
        const double overhang = fm.height();
        QPainterPath outlines;
        for (qsizetype i = 0; i < Str.size() && !Spent(); x += adv[size_t(i)], ++i) {
            const double a = adv[size_t(i)];
            const double left = std::min(x, x + a) - overhang, right = std::max(x, x + a) + overhang;
            const bool inSight = right >= shownPart.left() && left <= shownPart.right()
                                 && y + fm.descent() + overhang >= shownPart.top()
                                 && y - fm.ascent() - overhang <= shownPart.bottom();
            if (!inSight)
                continue;
            // A glyph covers its own box wherever its advance puts the next one.
            const QString glyph(Str[i]);
            if (!ChargeGlyph(
                    frame.mapRect(QRectF(x, y - fm.ascent(), metricsOf(Str[i]).horizontalAdvance(glyph), fm.height()))))
                break;
            if (glyphs) {
                Charge(GlyphWork);
                use(fontOf(Str[i]));
                p_.drawText(QPointF(x, y), glyph);
            } else {
                QPainterPath outline;
                outline.addText(QPointF(x, y), fontOf(Str[i]), glyph);
                Charge(outline.elementCount());
                outlines.addPath(outline);
            }
            if (TimeUp())
                break;
        }
        if (!glyphs && !Spent())
            Paint(outlines, QPen(Qt::NoPen), S.TextColor);
    }

private:
    double EmHeight() const
    {
        const double h = std::abs(double(S.Font.Height));
        if (S.Font.Height >= 0) {
            // A positive height is the cell; the em is the cell less its internal leading.
            QFont f(S.Font.Face);
            f.setPixelSize(100);
            const QFontMetricsF fm(f);
            return h > 0 ? h * 100 / std::max(1.0, fm.ascent() + fm.descent()) : 12;
        }
        return h;
    }

    // Draws a path in the current coordinates. Geometry reaching far past where the
    // picture may draw is first cut to that place in device pixels: the rasteriser's
    // and the stroker's work follow the size of what they are given, not of what shows.
    // What is cut is charged by the pieces looked at, the points kept and the length stroked.
    // A path of more work than a band is drawn in parts, the clock read between them.
    void Paint(const QPainterPath& Path, const QPen& Pen, const QBrush& Brush)
    {
        const QTransform t = p_.transform();
        const QRectF bounds = t.mapRect(Path.controlPointRect());
        const bool stroked = Pen.style() != Qt::NoPen, filled = Brush.style() != Qt::NoBrush;
        // How far the pen reaches past the path in device pixels, across and up; under a
        // mapping that stretches one way a pen of the logical width reaches that much further.
        double penX = 0, penY = 0;
        if (stroked) {
            const double joins = Pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, Pen.miterLimit()) : 1.5;
            const double half = Pen.widthF() / 2 * joins;
            penX = Pen.isCosmetic() ? half : half * std::hypot(t.m11(), t.m21());
            penY = Pen.isCosmetic() ? half : half * std::hypot(t.m12(), t.m22());
        }
        // The rows where the shape may show; a stroke's outline has edges on either side.
        const QRectF clip(ClipBounds());
        const double top = std::max(double(clip.top()), bounds.top() - penY) - 1;
        const double bottom = std::min(double(clip.bottom()), bounds.bottom() + penY) + 1;
        // A line of a pixel is drawn along its length; a wider one is filled as its outline,
        // whose joins and dash ends each reach across the pen, and the rasteriser walks
        // such edges over all their rows, seen or not.
        // The widest the pen draws: under a mapping that stretches one way more than the
        // other it is an outline as soon as it is wider than a pixel along either.
        const double widest =
            Pen.isCosmetic() ? Pen.widthF() : Pen.widthF() * std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
        const bool outlined = stroked && std::max(DevicePenWidth(), widest) > 1;
        const double rows = std::max(1.0, bottom - top);
        double crossingsAndProducts = 0;
        auto rasterWork = [&](double Crossings) {
            const double perRow = std::min(Crossings / rows, clip.width() + 2.0);
            crossingsAndProducts = Crossings + Crossings * perRow;
            return Crossings / CrossingsPerWork
                   + Crossings * perRow / (filled ? FillCrossingProductsPerWork : CrossingProductsPerWork);
        };
        auto lineCrossingsOf = [&](double LineCrossings, double Ends, double PenRows) {
            return outlined ? 2 * LineCrossings + Ends * PenRows : 0;
        };
        auto chargeRaster = [&](double Work) { rasterLeft_ -= Work < 1e15 ? int64_t(Work) : int64_t(1e15); };
        QPen pen(Pen);
        double work = 0;
        const bool fits = bounds.width() + 2 * penX <= MaxDrawnExtent && bounds.height() + 2 * penY <= MaxDrawnExtent;
        if (fits) {
            const double crossings = bottom >= top ? RowCrossings(Path, t, top, bottom) : 0;
            // The painter dashes a line in the pen's own units: logical ones, or pixels when cosmetic.
            const double dashes = !stroked           ? 0
                                  : pen.isCosmetic() ? Dashes(pen, t.map(Path).length(), QTransform())
                                                     : Dashes(pen, Path.length(), t);
            work = rasterWork((filled ? crossings : 0)
                                           + lineCrossingsOf(crossings, 2 * dashes + Path.elementCount(), 2 * penY));
            chargeRaster(work);
            if (Spent())
                return;
            const bool longThinLine = stroked && !outlined && Path.elementCount() + dashes > PiecePoints;
            if (crossingsAndProducts <= BandCrossings && !longThinLine) {
                p_.setPen(pen);
                p_.setBrush(Brush);
                p_.drawPath(Path);
                return;
            }
        }
        // In device pixels the pen keeps below the widest the painter takes.
        const double pw = stroked ? std::min(DevicePenWidth(), MaxPenWidth) : 0;
        // Caps and joins reach at most this far past the line's points.
        const double reach = pw * (Pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, Pen.miterLimit()) : 1) + 2;
        const QRectF room = QRectF(ClipBounds()).adjusted(-reach, -reach, reach, reach);
        std::vector<TFlattener::TFigure> figures;
        if (!Flatten(t.map(Path), room, figures))
            return;
        std::vector<QPolygonF> fill;
        double fillCrossings = 0, lineCrossings = 0;
        if (filled)
            for (const TFlattener::TFigure& f : figures) {
                QPolygonF poly = CutPolygon(f.Points, room);
                if (poly.size() < 3)
                    continue;
                Charge(poly.size());
                fillCrossings += RowCrossings(poly, true, top, bottom);
                fill.push_back(std::move(poly));
            }
        // A dashed line keeps its pattern where each run of it starts.
        pen.setWidthF(pw);
        pen.setCosmetic(false);
        std::vector<TLineRun> runs;
        double length = 0;
        if (stroked)
            for (const TFlattener::TFigure& f : figures)
                CutLine(f, room, pen.style() != Qt::SolidLine, runs, length);
        double joins = 0;
        for (const TLineRun& r : runs) {
            Charge(r.Points.size());
            joins += r.Points.size();
            lineCrossings += RowCrossings(r.Points, r.Closed, top, bottom);
        }
        Charge(int64_t(length / StrokePixelsPerWork));
        if (!fits) {
            const double dashes = stroked ? Dashes(pen, length, QTransform()) : 0;
            work = rasterWork(fillCrossings + lineCrossingsOf(lineCrossings, 2 * dashes + joins, pw));
            chargeRaster(work);
        }
        if (Spent())
            return;
        // Either part is given bands for the crossings of both, which are at least its own.
        p_.resetTransform();
        FillInBands(fill, Path.fillRule(), Brush, crossingsAndProducts, top, bottom);
        if (outlined)
            StrokeInBands(runs, pen, Pen.dashOffset(), crossingsAndProducts, top, bottom);
        else if (stroked)
            StrokeInPieces(runs, pen, Pen.dashOffset());
        p_.setTransform(t);
    }
    // Closed polygons in device pixels filled in bands of whole rows between Top and
    // Bottom, each band with its own part of them (Crossings: with their products, of all of them).
    // A row of pixels takes its cover from one band alone, so the bands join seamlessly.
    void FillInBands(const std::vector<QPolygonF>& Polys, Qt::FillRule Rule, const QBrush& Brush, double Crossings,
                     double Top, double Bottom)
    {
        if (Polys.empty() || Brush.style() == Qt::NoBrush || Spent())
            return;
        const double top = std::floor(Top), bottom = std::ceil(Bottom);
        const double bands = std::clamp(std::ceil(Crossings / BandCrossings), 1.0, std::max(1.0, bottom - top));
        if (bands == 1) {
            QPainterPath path;
            path.setFillRule(Rule);
            for (const QPolygonF& poly : Polys) {
                path.addPolygon(poly);
                path.closeSubpath();
            }
            p_.fillPath(path, Brush);
            return;
        }
        const double rows = std::ceil((bottom - top) / bands);
        std::vector<QRectF> boxes;
        boxes.reserve(Polys.size());
        for (const QPolygonF& poly : Polys)
            boxes.push_back(poly.boundingRect());
        for (double y = top; y < bottom && !TimeUp(); y += rows) {
            const QRectF band(-1e9, y, 2e9, rows);
            QPainterPath path;
            path.setFillRule(Rule);
            for (size_t i = 0; i < Polys.size(); ++i) {
                if (boxes[i].bottom() < y || boxes[i].top() > y + rows)
                    continue;
                const QPolygonF part = CutPolygon(Polys[i], band);
                if (part.size() >= 3) {
                    path.addPolygon(part);
                    path.closeSubpath();
                }
            }
            p_.fillPath(path, Brush);
        }
    }
    // Runs of a line wider than a pixel, in device pixels, filled as their outlines in bands.
    void StrokeInBands(const std::vector<TLineRun>& Runs, const QPen& Pen, double DashOffset, double Crossings,
                       double Top, double Bottom)
    {
        QPainterPathStroker stroker(Pen);
        const bool dashed = Pen.style() != Qt::SolidLine;
        std::vector<QPolygonF> outline;
        for (const TLineRun& r : Runs) {
            if (TimeUp())
                return;
            if (dashed)
                stroker.setDashOffset(DashOffset + r.Start / Pen.widthF());
            QPainterPath run;
            run.addPolygon(r.Points);
            if (r.Closed)
                run.closeSubpath();
            const QPainterPath stroke = stroker.createStroke(run);
            std::vector<TFlattener::TFigure> figures;
            if (TimeUp() || !Flatten(stroke, QRectF(-1e9, -1e9, 2e9, 2e9), figures))
                return;
            for (TFlattener::TFigure& f : figures)
                if (f.Points.size() >= 3)
                    outline.push_back(std::move(f.Points));
        }
        FillInBands(outline, Qt::WindingFill, Pen.brush(), Crossings, Top, Bottom);
    }
    // Runs of a line of a pixel, in device pixels, stroked PiecePoints points at a time.
    void StrokeInPieces(const std::vector<TLineRun>& Runs, QPen& Pen, double DashOffset)
    {
        const bool dashed = Pen.style() != Qt::SolidLine;
        for (const TLineRun& r : Runs) {
            double along = r.Start;
            const int last = int(r.Points.size()) - 1;
            for (int from = 0; from < last; from += PiecePoints) {
                if (TimeUp())
                    return;
                const int to = std::min(last, from + PiecePoints);
                QPainterPath piece;
                piece.addPolygon(r.Points.mid(from, to - from + 1));
                if (r.Closed && from == 0 && to == last)
                    piece.closeSubpath();
                if (dashed)
                    Pen.setDashOffset(DashOffset + along / Pen.widthF());
                p_.strokePath(piece, Pen);
                for (int i = from; i < to; ++i)
                    along += QLineF(r.Points[i], r.Points[i + 1]).length();
            }
        }
    }
    // The dashes a dashed Pen makes along Length, in the units it dashes in, which T
    // maps to device pixels; charged, and 0 once the pen is made solid because its
    // dashes are finer than a pixel on either axis or too many to count.
    double Dashes(QPen& Pen, double Length, const QTransform& T)
    {
        if (Pen.style() == Qt::SolidLine || Pen.style() == Qt::NoPen)
            return 0;
        const QList<qreal> pattern = Pen.dashPattern();
        // The painter's pattern is in pen widths, of at least one unit.
        const double unit = std::max(1.0, Pen.widthF());
        double period = 0, shortest = std::numeric_limits<double>::infinity();
        for (const qreal d : pattern) {
            period += d * unit;
            if (d > 0)
                shortest = std::min(shortest, d * unit);
        }
        const double scale = std::min(std::hypot(T.m11(), T.m12()), std::hypot(T.m21(), T.m22()));
        const double dashes = period > 0 ? Length / period * double(pattern.size()) / 2 : 0;
        if (!(shortest * scale >= 1) || !(dashes <= MaxDashes)) {
            Pen.setStyle(Qt::SolidLine);
            return 0;
        }
        Charge(int64_t(dashes / DashesPerWork));
        return dashes;
    }
    // Device Path flattened for Room into Figures, the pieces looked at charged; false
    // when it has no finite place or the budget would not last.
    bool Flatten(const QPainterPath& Path, const QRectF& Room, std::vector<TFlattener::TFigure>& Figures)
    {
        TFlattener flattener(Room, std::max<int64_t>(0, workLeft_) * PiecesPerWork, [this] { return TimeUp(); });
        const bool ok = flattener.Flatten(Path, Figures);
        Charge(flattener.Pieces() / PiecesPerWork);
        if (flattener.TooMany())
            workLeft_ = -1;
        return ok && !Spent();
    }
    void PaintRect(const QRectF& R, const QBrush& Brush)
    {
        QPainterPath rect;
        rect.addRect(R.normalized());
        Paint(rect, QPen(Qt::NoPen), Brush);
    }
    // The width of the pen in device pixels, at least one.
    double DevicePenWidth() const
    {
        if (S.Pen.style() == Qt::NoPen)
            return 0;
        if (S.Pen.isCosmetic())
            return std::max(1.0, S.Pen.widthF());
        return std::max(1.0, S.Pen.widthF() * std::sqrt(std::abs(p_.transform().determinant())));
    }
    QRect ClipBounds() const { return S.Clipped ? S.Clip.boundingRect() & baseClip_.boundingRect() : baseClip_.boundingRect(); }
    // The union of Rects[From, To), halves first so that each union stays small.
    QRegion Unite(const std::vector<QRectF>& Rects, size_t From, size_t To) const
    {
        if (To - From == 1)
            return QRegion(DeviceRect(deviceToDest_.mapRect(Rects[From].normalized())));
        if (To == From)
            return {};
        const size_t mid = From + (To - From) / 2;
        return Unite(Rects, From, mid) | Unite(Rects, mid, To);
    }

    QPainter& p_;
    QTransform deviceToDest_;
    QRegion baseClip_;
    // The clip the painter was given last (unknown after a text's own clip).
    bool painterClipKnown_ = false;
    bool painterClipped_ = false;
    QRegion painterClip_;
    int painterClipRects_ = 1;
    std::set<QString> facesLookedUp_;
    int64_t workLeft_ = TMetafile::MaxWork;
    int64_t rasterLeft_;
    int64_t pixelsLeft_;
    int64_t maxRaster_;
    int64_t maxPixels_;
    int64_t deadline_;
    bool timedOut_ = false;
};

// ---- Windows metafiles ---------------------------------------------------------------------------

struct TWmfPlay {
    TPlayer& P;
    const TRecordBytes R;  // the record, size and function first

    QPointF Pt(size_t Off) const { return QPointF(R.I16(Off + 2), R.I16(Off)); }  // y before x
    // Left, top, right, bottom stored in reverse.
    QRectF Rect(size_t Off) const
    {
        return QRectF(QPointF(R.I16(Off + 6), R.I16(Off + 4)), QPointF(R.I16(Off + 2), R.I16(Off)));
    }
    QPolygonF Points(size_t Off, uint32_t Count) const
    {
        QPolygonF poly;
        if (!R.Has(Off, size_t(Count) * 4))
            return poly;
        poly.reserve(int(Count));
        for (uint32_t i = 0; i < Count; ++i)
            poly << QPointF(R.I16(Off + i * 4), R.I16(Off + i * 4 + 2));
        return poly;
    }
    void AddObject(TGdiObject O) { P.AddToTable(std::move(O)); }
    QString Chars(size_t Off, uint32_t Count) const
    {
        if (!R.Has(Off, Count))
            return {};
        return CharsetToUnicode(P.S.Font.Charset, std::string_view(reinterpret_cast<const char*>(R.P + Off), Count));
    }
    void Dib(size_t SrcOff, size_t DestOff, size_t DibOff, bool SrcSize)
    {
        const QRectF dest(QPointF(R.I16(DestOff + 6), R.I16(DestOff + 4)),
                          QSizeF(R.I16(DestOff + 2), R.I16(DestOff)));
        const QRectF src = SrcSize ? QRectF(QPointF(R.I16(SrcOff + 6), R.I16(SrcOff + 4)),
                                            QSizeF(R.I16(SrcOff + 2), R.I16(SrcOff)))
                                   : QRectF(QPointF(R.I16(SrcOff + 2), R.I16(SrcOff)), dest.size());
        if (!R.Has(DibOff, 40))
            return;
        const size_t bmi = DibHeaderSize(DibOff);
        if (bmi == 0 || bmi > R.N - DibOff)
            return;
        P.Image(P.Dib(R, DibOff, bmi, DibOff + bmi, R.N - DibOff - bmi, false), dest, src);
    }
    size_t DibHeaderSize(size_t Off) const
    {
        const TRecordBytes b{R.P + Off, R.N - Off};
        const uint32_t size = b.U32(0), bits = b.U16(14), used = b.U32(32), compression = b.U32(16);
        if (size < 40 || size > 124)
            return 0;
        size_t colours = used ? used : (bits <= 8 ? (size_t(1) << bits) : 0);
        if (compression == 3 && size == 40)  // BI_BITFIELDS masks follow a short header
            colours += 3;
        return size + std::min<size_t>(colours, 256 + 3) * 4;
    }

    // Returns false at the end of the file.
    bool Play()
    {
        switch (R.U16(4) & 0xFF) {
        case U_WMR_EOF & 0xFF: return false;
        case U_WMR_SETWINDOWORG: P.S.WinOrg = Pt(6); break;
        case U_WMR_SETWINDOWEXT:
            if (R.I16(6) && R.I16(8))
                P.S.WinExt = QSizeF(R.I16(8), R.I16(6));
            break;
        case U_WMR_OFFSETWINDOWORG: P.S.WinOrg += Pt(6); break;
        case U_WMR_SCALEWINDOWEXT:
            if (R.I16(6) && R.I16(10))
                P.S.WinExt = QSizeF(P.S.WinExt.width() * R.I16(12) / R.I16(10),
                                    P.S.WinExt.height() * R.I16(8) / R.I16(6));
            break;
        case U_WMR_SETMAPMODE: P.S.MapMode = R.U16(6); break;
        case U_WMR_SETBKCOLOR: P.S.BkColor = ColorRef(R.U32(6)); break;
        case U_WMR_SETBKMODE: P.S.Opaque = R.U16(6) == 2; break;
        case U_WMR_SETTEXTCOLOR: P.S.TextColor = ColorRef(R.U32(6)); break;
        case U_WMR_SETTEXTALIGN: P.S.TextAlign = R.U16(6); break;
        case U_WMR_SETPOLYFILLMODE: P.S.FillRule = R.U16(6) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case U_WMR_MOVETO: P.S.Pos = Pt(6); break;
        case U_WMR_LINETO: P.LineTo(Pt(6)); break;
        case U_WMR_RECTANGLE: P.BoxShape(TPlayer::TBoxShape::Rectangle, Rect(6)); break;
        case U_WMR_ROUNDRECT:
            P.BoxShape(TPlayer::TBoxShape::RoundRect, Rect(10), QSizeF(R.I16(8), R.I16(6)));
            break;
        case U_WMR_ELLIPSE: P.BoxShape(TPlayer::TBoxShape::Ellipse, Rect(6)); break;
        case U_WMR_ARC: P.Arc(Rect(14), Pt(10), Pt(6), 0); break;
        case U_WMR_CHORD: P.Arc(Rect(14), Pt(10), Pt(6), 1); break;
        case U_WMR_PIE: P.Arc(Rect(14), Pt(10), Pt(6), 2); break;
        case U_WMR_POLYGON: P.Polygon(Points(8, R.U16(6)), true); break;
        case U_WMR_POLYLINE: P.Polygon(Points(8, R.U16(6)), false); break;
        case U_WMR_POLYPOLYGON: PolyPolygon(); break;
        case U_WMR_TEXTOUT: {
            const uint32_t n = R.U16(6);
            const size_t at = 8 + ((n + 1) & ~1u);
            P.Text(QPointF(R.I16(at + 2), R.I16(at)), Chars(8, n), {}, 0, {});
            break;
        }
        case U_WMR_EXTTEXTOUT: ExtTextOut(); break;
        case U_WMR_CREATEPENINDIRECT: {
            TGdiObject o;
            o.Kind = TObjKind::Pen;
            o.Pen = PenFrom(R.U16(6), R.I16(8), ColorRef(R.U32(12)));
            AddObject(o);
            break;
        }
        case U_WMR_CREATEBRUSHINDIRECT: {
            TGdiObject o;
            o.Kind = TObjKind::Brush;
            o.Brush = BrushFrom(R.U16(6), ColorRef(R.U32(8)), R.U16(12));
            AddObject(o);
            break;
        }
        case U_WMR_CREATEFONTINDIRECT: {
            TGdiObject o;
            o.Kind = TObjKind::Font;
            TLogFont& f = o.Font;
            f.Height = R.I16(6);
            f.Escapement = R.I16(10);
            f.Weight = R.I16(14);
            ReadFontFlags(f, R, 16);
            std::string face;
            for (size_t i = 24; i < 56 && R.Has(i, 1) && R.P[i]; ++i)
                face += char(R.P[i]);
            if (!face.empty())
                f.Face = CharsetToUnicode(f.Charset == 2 ? 0 : f.Charset, face);
            AddObject(o);
            break;
        }
        case U_WMR_DIBCREATEPATTERNBRUSH: {
            TGdiObject o;
            o.Kind = TObjKind::Brush;
            const size_t bmi = R.Has(10, 40) ? DibHeaderSize(10) : 0;
            if (bmi && bmi <= R.N - 10) {
                const QImage img = P.Dib(R, 10, bmi, 10 + bmi, R.N - 10 - bmi, false);
                if (!img.isNull())
                    o.Brush = QBrush(img);
            }
            AddObject(o);
            break;
        }
        case U_WMR_CREATEPALETTE:
        case U_WMR_CREATEPATTERNBRUSH:
        case U_WMR_CREATEREGION: AddObject(TGdiObject()); break;
        case U_WMR_SELECTOBJECT: P.Select(R.U16(6)); break;
        case U_WMR_DELETEOBJECT: P.DeleteObject(R.U16(6)); break;
        case U_WMR_SAVEDC: P.SaveDC(); break;
        case U_WMR_RESTOREDC: P.RestoreDC(R.I16(6)); break;
        case U_WMR_INTERSECTCLIPRECT: P.ClipRect(Rect(6), false); break;
        case U_WMR_EXCLUDECLIPRECT: P.ClipRect(Rect(6), true); break;
        case U_WMR_PATBLT:
            P.FillRect(QRectF(QPointF(R.I16(16), R.I16(14)), QSizeF(R.I16(12), R.I16(10))), P.S.Brush);
            break;
        case U_WMR_STRETCHDIB: Dib(12, 20, 28, true); break;
        case U_WMR_DIBSTRETCHBLT:
            if (R.N > 26 + 2)
                Dib(10, 18, 26, true);
            break;
        case U_WMR_DIBBITBLT:
            if (R.N > 22 + 2)
                Dib(10, 14, 22, false);
            break;
        case U_WMR_SETPIXEL:
            P.FillRect(QRectF(Pt(10), QSizeF(1, 1)), QBrush(ColorRef(R.U32(6))));
            break;
        default: break;
        }
        return true;
    }
    void PolyPolygon()
    {
        const uint32_t polys = R.U16(6);
        if (!R.Has(8, size_t(polys) * 2))
            return;
        QPainterPath path;
        size_t at = 8 + size_t(polys) * 2;
        for (uint32_t i = 0; i < polys; ++i) {
            const uint32_t n = R.U16(8 + i * 2);
            const QPolygonF poly = Points(at, n);
            if (poly.size() != int(n))
                return;
            path.addPolygon(poly);
            path.closeSubpath();
            at += size_t(n) * 4;
        }
        P.Shape(path, true);
    }
    void ExtTextOut()
    {
        const QPointF ref = Pt(6);
        const uint32_t n = R.U16(10), options = R.U16(12);
        size_t at = 14;
        QRectF rect;
        if (options & 0x0006) {
            rect = QRectF(QPointF(R.I16(14), R.I16(16)), QPointF(R.I16(18), R.I16(20)));
            at += 8;
        }
        const QString text = Chars(at, n);
        at += (n + 1) & ~1u;
        std::vector<double> dx;
        if (R.Has(at, size_t(n) * 2)) {
            // Advances come per byte; a double-byte character takes the sum of its two.
            const std::u32string perByte = CharsetCharsPerByte(P.S.Font.Charset,
                std::string_view(reinterpret_cast<const char*>(R.P + at - ((n + 1) & ~1u)), n));
            double pending = 0;
            for (uint32_t i = 0; i < n; ++i) {
                pending += R.I16(at + i * 2);
                if (i >= perByte.size() || perByte[i] != 0) {
                    dx.push_back(pending);
                    pending = 0;
                }
            }
        }
        P.Text(ref, text, dx, options, rect);
    }
};

// ---- enhanced metafiles --------------------------------------------------------------------------

struct TEmfPlay {
    TPlayer& P;
    const TRecordBytes R;

    QPointF Pt(size_t Off) const { return QPointF(R.I32(Off), R.I32(Off + 4)); }
    QRectF Rect(size_t Off) const { return QRectF(Pt(Off), Pt(Off + 8)); }
    QSizeF Size(size_t Off) const { return QSizeF(R.I32(Off), R.I32(Off + 4)); }
    QPolygonF Points(size_t Off, uint32_t Count, bool Small) const
    {
        QPolygonF poly;
        const size_t each = Small ? 4 : 8;
        if (!R.Has(Off, size_t(Count) * each))
            return poly;
        poly.reserve(int(Count));
        for (uint32_t i = 0; i < Count; ++i)
            poly << (Small ? QPointF(R.I16(Off + i * 4), R.I16(Off + i * 4 + 2)) : Pt(Off + i * 8));
        return poly;
    }
    QTransform Xform(size_t Off) const
    {
        return QTransform(R.F32(Off), R.F32(Off + 4), R.F32(Off + 8), R.F32(Off + 12), R.F32(Off + 16),
                          R.F32(Off + 20));
    }
    QImage Bitmap(size_t Off, bool KeepAlpha) const
    {
        return P.Dib(R, R.U32(Off), R.U32(Off + 4), R.U32(Off + 8), R.U32(Off + 12), KeepAlpha);
    }
    void Poly(uint32_t Type)
    {
        const bool small = Type >= U_EMR_POLYBEZIER16;
        const QPolygonF pts = Points(28, R.U32(24), small);
        switch (small ? Type - (U_EMR_POLYBEZIER16 - U_EMR_POLYBEZIER) : Type) {
        case U_EMR_POLYBEZIER: P.Bezier(pts, false); break;
        case U_EMR_POLYGON: P.Polygon(pts, true); break;
        case U_EMR_POLYLINE: P.Polygon(pts, false); break;
        case U_EMR_POLYBEZIERTO: P.Bezier(pts, true); break;
        case U_EMR_POLYLINETO:
            for (const QPointF& pt : pts)
                P.LineTo(pt);
            break;
        default: break;
        }
    }
    void PolyPoly(bool Closed, bool Small)
    {
        const uint32_t polys = R.U32(24);
        if (!R.Has(32, size_t(polys) * 4))
            return;
        QPainterPath path;
        size_t at = 32 + size_t(polys) * 4;
        for (uint32_t i = 0; i < polys; ++i) {
            const uint32_t n = R.U32(32 + i * 4);
            const QPolygonF poly = Points(at, n, Small);
            if (poly.size() != int(n) || n == 0)
                return;
            path.addPolygon(poly);
            if (Closed)
                path.closeSubpath();
            at += size_t(n) * (Small ? 4 : 8);
        }
        P.Shape(path, Closed);
    }
    // Index 0 is the file's own; indexes past the header's table size are refused.
    void AddObject(uint32_t Index, TGdiObject O)
    {
        if (Index > 0 && Index < P.TableSize)
            P.PutInTable(Index, std::move(O));
    }
    void Font()
    {
        TGdiObject o;
        o.Kind = TObjKind::Font;
        TLogFont& f = o.Font;
        f.Height = R.I32(12);
        f.Escapement = R.I32(20);
        f.Weight = R.I32(28);
        ReadFontFlags(f, R, 32);
        QString face;
        for (size_t i = 0; i < 32 && R.U16(40 + i * 2); ++i)
            face += QChar(char16_t(R.U16(40 + i * 2)));
        if (!face.isEmpty())
            f.Face = face;
        AddObject(R.U32(8), o);
    }
    void TextOut(bool Wide)
    {
        const uint32_t n = R.U32(44), offString = R.U32(48), options = R.U32(52), offDx = R.U32(72);
        const size_t bytes = size_t(n) * (Wide ? 2 : 1);
        if (!R.Has(offString, bytes))
            return;
        QString text;
        if (Wide)
            for (uint32_t i = 0; i < n; ++i)
                text += QChar(char16_t(R.U16(offString + i * 2)));
        else
            text = CharsetToUnicode(P.S.Font.Charset,
                                    std::string_view(reinterpret_cast<const char*>(R.P + offString), n));
        std::vector<double> dx;
        if (offDx && R.Has(offDx, size_t(n) * 4))
            for (qsizetype i = 0; i < text.size() && size_t(i) < n; ++i)
                dx.push_back(R.I32(offDx + size_t(i) * 4));
        P.Text(Pt(36), text, dx, options, Rect(56));
    }
    void Blit(uint32_t Type)
    {
        const QRectF dest(Pt(24), Size(32));
        if (Type == U_EMR_STRETCHDIBITS || Type == U_EMR_SETDIBITSTODEVICE) {
            const QRectF src(Pt(32), Size(40));
            const QRectF to = Type == U_EMR_STRETCHDIBITS ? QRectF(Pt(24), Size(72)) : QRectF(Pt(24), src.size());
            P.Image(Bitmap(48, false), to, src);
            return;
        }
        // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT: no bitmap means a fill with the brush.
        if (R.U32(88) == 0) {
            const uint32_t rop = R.U32(40);
            P.FillRect(dest, rop == 0x00000042 ? QBrush(Qt::black) : rop == 0x00FF0062 ? QBrush(Qt::white) : P.S.Brush);
            return;
        }
        const QSizeF srcSize = Type == U_EMR_BITBLT ? dest.size() : Size(100);
        const bool alpha = Type == U_EMR_ALPHABLEND;
        QImage img = Bitmap(84, alpha && (R.U8(43) & 1));
        if (alpha && R.U8(42) != 255 && !img.isNull()) {
            QImage faded(img.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(R.U8(42) / 255.0);
            fp.drawImage(0, 0, img);
            fp.end();
            img = faded;
        }
        P.Image(img, dest, QRectF(Pt(44), srcSize));
    }
    void SelectClipRegion()
    {
        const uint32_t cb = R.U32(8), mode = R.U32(12);
        if (cb < 32) {
            if (mode == 5)  // RGN_COPY without a region: no clipping
                P.S.Clipped = false;
            P.ClipDirty = true;
            return;
        }
        const uint32_t count = R.U32(16 + 8);
        if (!R.Has(48, size_t(count) * 16) || size_t(count) * 16 + 32 > cb)
            return;
        // The rectangles are in device units of the reference device.
        std::vector<QRectF> rects;
        rects.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            rects.push_back(Rect(48 + size_t(i) * 16));
        P.ClipRects(rects, mode);
    }
    void PathEnd(uint32_t Type)
    {
        QPainterPath path = P.Path;
        P.InPath = false;
        P.Path = QPainterPath();
        if (Type == U_EMR_SELECTCLIPPATH) {
            P.ClipPath(P.LogicalToDevice().map(path), R.U32(8));
            return;
        }
        const QPen pen = P.S.Pen;
        if (Type == U_EMR_FILLPATH)
            P.S.Pen = QPen(Qt::NoPen);
        P.Shape(path, Type != U_EMR_STROKEPATH);
        P.S.Pen = pen;
    }

    // The kinds of record Play draws; the others are passed over unread.
    static bool Plays(uint32_t Type)
    {
        static const std::set<uint32_t> kinds{
        U_EMR_EOF, U_EMR_POLYBEZIER, U_EMR_POLYGON, U_EMR_POLYLINE, U_EMR_POLYBEZIERTO, U_EMR_POLYLINETO,
        U_EMR_POLYBEZIER16, U_EMR_POLYGON16, U_EMR_POLYLINE16, U_EMR_POLYBEZIERTO16, U_EMR_POLYLINETO16,
        U_EMR_POLYPOLYLINE, U_EMR_POLYPOLYGON, U_EMR_POLYPOLYLINE16, U_EMR_POLYPOLYGON16,
        U_EMR_SETWINDOWEXTEX, U_EMR_SETWINDOWORGEX, U_EMR_SETVIEWPORTEXTEX, U_EMR_SETVIEWPORTORGEX,
        U_EMR_SCALEVIEWPORTEXTEX, U_EMR_SCALEWINDOWEXTEX, U_EMR_SETMAPMODE, U_EMR_SETBKMODE,
        U_EMR_SETPOLYFILLMODE, U_EMR_SETTEXTALIGN, U_EMR_SETTEXTCOLOR, U_EMR_SETBKCOLOR,
        U_EMR_SETARCDIRECTION, U_EMR_MOVETOEX, U_EMR_LINETO, U_EMR_SETPIXELV, U_EMR_EXCLUDECLIPRECT,
        U_EMR_INTERSECTCLIPRECT, U_EMR_SAVEDC, U_EMR_RESTOREDC, U_EMR_SETWORLDTRANSFORM,
        U_EMR_MODIFYWORLDTRANSFORM, U_EMR_SELECTOBJECT, U_EMR_DELETEOBJECT, U_EMR_CREATEPEN,
        U_EMR_EXTCREATEPEN, U_EMR_CREATEBRUSHINDIRECT, U_EMR_CREATEDIBPATTERNBRUSHPT, U_EMR_CREATEMONOBRUSH,
        U_EMR_CREATEPALETTE, U_EMR_EXTCREATEFONTINDIRECTW, U_EMR_ELLIPSE, U_EMR_RECTANGLE, U_EMR_ROUNDRECT,
        U_EMR_ARC, U_EMR_CHORD, U_EMR_PIE, U_EMR_BEGINPATH, U_EMR_ENDPATH, U_EMR_ABORTPATH,
        U_EMR_CLOSEFIGURE, U_EMR_FILLPATH, U_EMR_STROKEANDFILLPATH, U_EMR_STROKEPATH, U_EMR_SELECTCLIPPATH,
        U_EMR_EXTSELECTCLIPRGN, U_EMR_EXTTEXTOUTW, U_EMR_EXTTEXTOUTA, U_EMR_BITBLT, U_EMR_STRETCHBLT,
        U_EMR_STRETCHDIBITS, U_EMR_SETDIBITSTODEVICE, U_EMR_ALPHABLEND};
        return kinds.count(Type) != 0;
    }
    bool Play(uint32_t Type)
    {
        switch (Type) {
        case U_EMR_EOF: return false;
        case U_EMR_POLYBEZIER: case U_EMR_POLYGON: case U_EMR_POLYLINE: case U_EMR_POLYBEZIERTO:
        case U_EMR_POLYLINETO: case U_EMR_POLYBEZIER16: case U_EMR_POLYGON16: case U_EMR_POLYLINE16:
        case U_EMR_POLYBEZIERTO16: case U_EMR_POLYLINETO16: Poly(Type); break;
        case U_EMR_POLYPOLYLINE: PolyPoly(false, false); break;
        case U_EMR_POLYPOLYGON: PolyPoly(true, false); break;
        case U_EMR_POLYPOLYLINE16: PolyPoly(false, true); break;
        case U_EMR_POLYPOLYGON16: PolyPoly(true, true); break;
        case U_EMR_SETWINDOWEXTEX:
            if (R.I32(8) && R.I32(12))
                P.S.WinExt = Size(8);
            break;
        case U_EMR_SETWINDOWORGEX: P.S.WinOrg = Pt(8); break;
        case U_EMR_SETVIEWPORTEXTEX:
            if (R.I32(8) && R.I32(12))
                P.S.VpExt = Size(8);
            break;
        case U_EMR_SETVIEWPORTORGEX: P.S.VpOrg = Pt(8); break;
        case U_EMR_SCALEVIEWPORTEXTEX:
        case U_EMR_SCALEWINDOWEXTEX: {
            if (!R.I32(12) || !R.I32(20))
                break;
            QSizeF& ext = Type == U_EMR_SCALEWINDOWEXTEX ? P.S.WinExt : P.S.VpExt;
            ext = QSizeF(ext.width() * R.I32(8) / R.I32(12), ext.height() * R.I32(16) / R.I32(20));
            break;
        }
        case U_EMR_SETMAPMODE: P.S.MapMode = R.U32(8); break;
        case U_EMR_SETBKMODE: P.S.Opaque = R.U32(8) == 2; break;
        case U_EMR_SETPOLYFILLMODE: P.S.FillRule = R.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
        case U_EMR_SETTEXTALIGN: P.S.TextAlign = R.U32(8); break;
        case U_EMR_SETTEXTCOLOR: P.S.TextColor = ColorRef(R.U32(8)); break;
        case U_EMR_SETBKCOLOR: P.S.BkColor = ColorRef(R.U32(8)); break;
        case U_EMR_SETARCDIRECTION: P.S.Clockwise = R.U32(8) == 2; break;
        case U_EMR_MOVETOEX: P.S.Pos = Pt(8); if (P.InPath) P.Path.moveTo(P.S.Pos); break;
        case U_EMR_LINETO: P.LineTo(Pt(8)); break;
        case U_EMR_SETPIXELV: P.FillRect(QRectF(Pt(8), QSizeF(1, 1)), QBrush(ColorRef(R.U32(16)))); break;
        case U_EMR_EXCLUDECLIPRECT: P.ClipRect(Rect(8), true); break;
        case U_EMR_INTERSECTCLIPRECT: P.ClipRect(Rect(8), false); break;
        case U_EMR_SAVEDC: P.SaveDC(); break;
        case U_EMR_RESTOREDC: P.RestoreDC(R.I32(8)); break;
        case U_EMR_SETWORLDTRANSFORM: P.S.World = Xform(8); break;
        case U_EMR_MODIFYWORLDTRANSFORM:
            switch (R.U32(32)) {
            case 1: P.S.World = QTransform(); break;
            case 2: P.S.World = Xform(8) * P.S.World; break;
            case 3: P.S.World = P.S.World * Xform(8); break;
            case 4: P.S.World = Xform(8); break;
            default: break;
            }
            break;
        case U_EMR_SELECTOBJECT: P.Select(R.U32(8)); break;
        case U_EMR_DELETEOBJECT: P.DeleteObject(R.U32(8)); break;
        case U_EMR_CREATEPEN: {
            TGdiObject o;
            o.Kind = TObjKind::Pen;
            o.Pen = PenFrom(R.U32(12), R.I32(16), ColorRef(R.U32(24)));
            AddObject(R.U32(8), o);
            break;
        }
        case U_EMR_EXTCREATEPEN: {
            TGdiObject o;
            o.Kind = TObjKind::Pen;
            const uint32_t style = R.U32(28);
            // A cosmetic pen (type 0) is one pixel wide whatever its width says.
            o.Pen = PenFrom(style, (style & 0x00010000) ? R.U32(32) : 0, ColorRef(R.U32(40)));
            if (R.U32(36) == 1)  // BS_NULL brush: no line
                o.Pen = QPen(Qt::NoPen);
            AddObject(R.U32(8), o);
            break;
        }
        case U_EMR_CREATEBRUSHINDIRECT: {
            TGdiObject o;
            o.Kind = TObjKind::Brush;
            o.Brush = BrushFrom(R.U32(12), ColorRef(R.U32(16)), R.U32(20));
            AddObject(R.U32(8), o);
            break;
        }
        case U_EMR_CREATEDIBPATTERNBRUSHPT:
        case U_EMR_CREATEMONOBRUSH: {
            TGdiObject o;
            o.Kind = TObjKind::Brush;
            const QImage img = P.Dib(R, R.U32(16), R.U32(20), R.U32(24), R.U32(28), false);
            o.Brush = img.isNull() ? QBrush(Qt::NoBrush) : QBrush(img);
            AddObject(R.U32(8), o);
            break;
        }
        case U_EMR_CREATEPALETTE: AddObject(R.U32(8), TGdiObject()); break;
        case U_EMR_EXTCREATEFONTINDIRECTW: Font(); break;
        case U_EMR_ELLIPSE: P.BoxShape(TPlayer::TBoxShape::Ellipse, Rect(8)); break;
        case U_EMR_RECTANGLE: P.BoxShape(TPlayer::TBoxShape::Rectangle, Rect(8)); break;
        case U_EMR_ROUNDRECT:
            P.BoxShape(TPlayer::TBoxShape::RoundRect, Rect(8), QSizeF(R.I32(24), R.I32(28)));
            break;
        case U_EMR_ARC: P.Arc(Rect(8), Pt(24), Pt(32), 0); break;
        case U_EMR_CHORD: P.Arc(Rect(8), Pt(24), Pt(32), 1); break;
        case U_EMR_PIE: P.Arc(Rect(8), Pt(24), Pt(32), 2); break;
        case U_EMR_BEGINPATH: P.InPath = true; P.Path = QPainterPath(); break;
        case U_EMR_ENDPATH: P.InPath = false; break;
        case U_EMR_ABORTPATH: P.InPath = false; P.Path = QPainterPath(); break;
        case U_EMR_CLOSEFIGURE: if (P.InPath) P.Path.closeSubpath(); break;
        case U_EMR_FILLPATH: case U_EMR_STROKEANDFILLPATH: case U_EMR_STROKEPATH:
        case U_EMR_SELECTCLIPPATH: PathEnd(Type); break;
        case U_EMR_EXTSELECTCLIPRGN: SelectClipRegion(); break;
        case U_EMR_EXTTEXTOUTW: TextOut(true); break;
        case U_EMR_EXTTEXTOUTA: TextOut(false); break;
        case U_EMR_BITBLT: case U_EMR_STRETCHBLT: case U_EMR_STRETCHDIBITS: case U_EMR_SETDIBITSTODEVICE:
        case U_EMR_ALPHABLEND: Blit(Type); break;
        default: break;  // comments (with their EMF+ records), palettes, colour spaces
        }
        return true;
    }
};

}  // namespace

// ---- loading -------------------------------------------------------------------------------------

bool TMetafile::LoadFromBytes(const QByteArray& Bytes)
{
    bytes_ = Bytes;
    enhanced_ = false;
    mmWidth_ = mmHeight_ = inch_ = 0;
    frame_ = QRectF();
    const TRecordBytes b{reinterpret_cast<const uint8_t*>(bytes_.constData()), size_t(bytes_.size())};
    const bool ok = b.U32(0) == 1 && b.U32(40) == EmfSignature ? (enhanced_ = true, LoadEmf()) : LoadWmf();
    if (!ok)
        bytes_.clear();
    return ok;
}

bool TMetafile::LoadEmf()
{
    const TRecordBytes b{reinterpret_cast<const uint8_t*>(bytes_.constData()), size_t(bytes_.size())};
    const uint32_t headerSize = b.U32(4);
    if (headerSize < 88 || !b.Has(0, headerSize) || headerSize % 4)
        return false;
    const int32_t devX = b.I32(72), devY = b.I32(76);
    // The reference device's size in micrometres when the header has it, else in whole millimetres.
    const bool micro = headerSize >= 108 && b.I32(100) > 0 && b.I32(104) > 0;
    const double umX = micro ? b.I32(100) : b.I32(80) * 1000.0, umY = micro ? b.I32(104) : b.I32(84) * 1000.0;
    const QRectF frame(QPointF(b.I32(24), b.I32(28)), QPointF(b.I32(32), b.I32(36)));
    if (devX <= 0 || devY <= 0 || umX <= 0 || umY <= 0)
        return false;
    pixelsPerMM_ = devX * 1000.0 / umX;
    if (frame.width() > 0 && frame.height() > 0) {
        // The frame is given in 0.01 mm; the records draw in reference-device pixels.
        const double sx = devX * 10.0 / umX, sy = devY * 10.0 / umY;
        frame_ = QRectF(frame.left() * sx, frame.top() * sy, frame.width() * sx, frame.height() * sy);
        mmWidth_ = ClampToInt(frame.width());
        mmHeight_ = ClampToInt(frame.height());
    } else {
        const QRectF bounds(QPointF(b.I32(8), b.I32(12)), QPointF(b.I32(16) + 1.0, b.I32(20) + 1.0));
        if (bounds.width() <= 0 || bounds.height() <= 0)
            return false;
        frame_ = bounds;
        mmWidth_ = ClampToInt(bounds.width() * umX / 10 / devX);
        mmHeight_ = ClampToInt(bounds.height() * umY / 10 / devY);
    }
    recordStart_ = int32_t(headerSize);
    tableSize_ = b.U16(56);
    return true;
}

bool TMetafile::LoadWmf()
{
    const char* data = bytes_.constData();
    const TRecordBytes b{reinterpret_cast<const uint8_t*>(data), size_t(bytes_.size())};
    size_t at = 0;
    if (b.U32(0) == PlaceableKey) {
        if (!b.Has(0, 22))
            return false;
        frame_ = QRectF(QPointF(b.I16(6), b.I16(8)), QPointF(b.I16(10), b.I16(12))).normalized();
        inch_ = int32_t(b.U16(14));
        at = 22;
    }
    // The metafile header: type 1 (memory) or 2 (disk), nine words long.
    const uint32_t type = b.U16(at), words = b.U16(at + 2);
    if ((type != 1 && type != 2) || words != 9 || !b.Has(at, 18))
        return false;
    tableSize_ = b.U16(at + 10);
    recordStart_ = int32_t(at + 18);
    if (frame_.isEmpty()) {
        // Without a placeable header the first window settings give the frame.
        QPointF org;
        QSizeF ext;
        const char* end = data + bytes_.size();
        for (const char* rec = data + recordStart_; rec < end;) {
            const size_t size = U_WMRRECSAFE_get(rec, end);
            if (size == 0)
                break;
            const TRecordBytes r{reinterpret_cast<const uint8_t*>(rec), size};
            const uint32_t fn = r.U16(4) & 0xFF;
            if (fn == U_WMR_SETWINDOWORG)
                org = QPointF(r.I16(8), r.I16(6));
            else if (fn == U_WMR_SETWINDOWEXT && ext.isEmpty())
                ext = QSizeF(r.I16(8), r.I16(6));
            else if (fn == (U_WMR_EOF & 0xFF))
                break;
            rec += size;
        }
        if (ext.width() == 0 || ext.height() == 0)
            return false;
        frame_ = QRectF(org, ext);
    }
    const double unitsPerInch = inch_ > 0 ? inch_ : 96;
    mmWidth_ = ClampToInt(std::abs(frame_.width()) * 2540 / unitsPerInch);
    mmHeight_ = ClampToInt(std::abs(frame_.height()) * 2540 / unitsPerInch);
    return true;
}

int32_t TMetafile::Width(int32_t PixelsPerInch) const
{
    return ClampToInt(std::round(mmWidth_ * double(PixelsPerInch) / 2540));
}

int32_t TMetafile::Height(int32_t PixelsPerInch) const
{
    return ClampToInt(std::round(mmHeight_ * double(PixelsPerInch) / 2540));
}

// ---- playing -------------------------------------------------------------------------------------

double TMetafile::TimeLimit(double Area)
{
    return TimeLimitSeconds * std::max(1.0, Area / TimeLimitArea) * TimeLimitFactor.load();
}

void TMetafile::SetTimeLimitFactor(double Factor) { TimeLimitFactor = Factor; }

void TMetafile::SetClock(TClock Clock) { PlayClock = Clock; }

bool TMetafile::Draw(QPainter& Painter, const QRectF& Dest, TPlayCost* Cost) const
{
    if (Cost)
        *Cost = {};
    if (bytes_.isEmpty() || frame_.width() == 0 || frame_.height() == 0 || Dest.isEmpty())
        return true;
    Painter.save();
    const QTransform base = Painter.transform();
    QTransform toDest;
    toDest.translate(Dest.left(), Dest.top());
    toDest.scale(Dest.width() / frame_.width(), Dest.height() / frame_.height());
    toDest.translate(-frame_.left(), -frame_.top());
    const QRectF shown = base.mapRect(Dest);
    QRegion clip(shown.toAlignedRect());
    if (Painter.hasClipping())
        clip &= base.map(Painter.clipRegion());
    if (const QPaintDevice* device = Painter.device())
        clip &= QRect(0, 0, device->width(), device->height());
    Painter.setRenderHint(QPainter::Antialiasing);
    const double area = std::min(shown.width() * shown.height(), 1e15);
    const int64_t raster = int64_t(std::min(shown.width() + shown.height(), 1e9) * RasterWorkPerPixel);
    // The time limit follows the part of the picture that can show, not its whole size.
    const QRect visible = clip.boundingRect();
    const double limit = std::min(TimeLimit(double(visible.width()) * visible.height()) * 1e9, 1e17);
    TPlayer player(Painter, toDest * base, clip, raster, std::max(MaxPixels, int64_t(area) * MaxOverdraw),
                   Now() + int64_t(limit));
    player.TableSize = tableSize_;
    const char* data = bytes_.constData();
    const char* end = data + bytes_.size();
    const char* rec = data + recordStart_;
    bool ended = false;
    if (!enhanced_) {
        player.WindowIsFrame = true;
        player.Frame = frame_;
        player.S.WinOrg = frame_.topLeft();
        player.S.WinExt = frame_.size();
        while (rec < end && !player.Spent() && !player.TimeUp()) {
            const size_t size = U_WMRRECSAFE_get(rec, end);
            if (size == 0)
                break;
            player.Charge(1);
            TWmfPlay play{player, TRecordBytes{reinterpret_cast<const uint8_t*>(rec), size}};
            if ((ended = !play.Play()))
                break;
            rec += size;
        }
    } else {
        player.PixelsPerMM = pixelsPerMM_;
        while (end - rec >= 8 && !player.Spent() && !player.TimeUp()) {
            const TRecordBytes r{reinterpret_cast<const uint8_t*>(rec), size_t(end - rec)};
            const uint32_t type = r.U32(0), size = r.U32(4);
            if (size < 8 || size % 4 || size > size_t(end - rec))
                break;
            // Kinds the player does not draw are passed over unread (the checker has no
            // test for some of them and says so on standard output).
            player.Charge(1);
            if (TEmfPlay::Plays(type)) {
                if (!U_emf_record_safe(rec))
                    break;
                TEmfPlay play{player, TRecordBytes{r.P, size}};
                if ((ended = !play.Play(type)))
                    break;
            }
            rec += size;
        }
    }
    Painter.restore();
    if (Cost)
        *Cost = player.Cost();
    return !player.Spent() || ended;
}
