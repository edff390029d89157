#include "RtPaintedSurface.h"

#include "RtHeaderFooter.h"
#include "RtRtfTxtInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TRtPaintedSurface::Checking = [] {
    const char* on = std::getenv("LUMI_RT_CHECK_SURFACE");
    return on && std::strcmp(on, "1") == 0;
}();

bool TRtPaintedSurface::ViewAsPainted() const { return ViewLook() == view_; }

TRtLineLook TRtPaintedSurface::LineLook(TParagraph* Par, TLine* Line) const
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
    k.Selection = engine_.LineSelection(Par, Line);
    k.EmptyWithCursor = Line->Length == 0 && Line == engine_.CursorLine;
    return k;
}

TRtViewLook TRtPaintedSurface::ViewLook() const
{
    const TRtRTFTextInput& e = engine_;
    const TTextHeader* h = e.Header();
    TRtViewLook v;
    v.TopY = e.TopY;
    v.LeftX = e.LeftX;
    v.Scale = e.DocToScreen(10000);
    v.CanvasLeft = e.CanvasLeft;
    v.CanvasTop = e.CanvasTop;
    v.VisibleWidth = e.VisibleWidth;
    v.VisibleHeight = e.VisibleHeight;
    v.Width = e.Surface().width();
    v.Height = e.Surface().height();
    v.PageWidth = h->PixPageWidth;
    v.PageHeight = h->PixPageHeight;
    v.TextId = e.EditedHeaderFooterId();
    v.EngineOptions = e.EngineOptions;
    v.LayoutFlags = e.LayoutFlags;
    v.ViewOptions = uint64_t(e.ViewOptions.Bits);
    v.GapColor = e.GapColor;
    v.HeadersInGap = e.HeadersInGap;
    v.FootersInGap = e.FootersInGap;
    v.CompactView = e.CompactView;
    return v;
}

uint64_t TRtPaintedSurface::SpecialTextsLook() const
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* Data, size_t Size) {
        const auto* b = static_cast<const uint8_t*>(Data);
        for (size_t i = 0; i < Size; ++i)
            hash = (hash ^ b[i]) * 1099511628211ull;
    };
    const TRtHeaderFooterCollection* items = engine_.HeaderFooters();
    for (int32_t i = 0; items && i < items->Count(); ++i)
        for (const TParagraph* p = items->GetItem(i)->Paragraphs(); p; p = p->Next)
            for (const TLine* l = p->Lines; l; l = l->Next) {
                mix(&l->Height, sizeof l->Height);
                mix(&l->Length, sizeof l->Length);
                // An empty line shows its number only while the cursor is on it.
                const bool emptyWithCursor = l->Length == 0 && l == engine_.CursorLine;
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

bool TRtPaintedSurface::ShowsAsPainted(const TPaintedLine& Painted, TParagraph* Par, TLine* Line) const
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

void TRtPaintedSurface::NotePaintedLine(TParagraph* Par, TLine* Line, int32_t RunStart)
{
    // A line outside a table paints its band across the whole width: what the surface showed
    // of other lines inside the band is gone (often the line's own former record).
    if (!(Par->Flags & parfTableCell)) {
        const int32_t top = Line->Top - Line->SpaceAbove, bottom = Line->Top + Line->Height + Line->SpaceBelow;
        std::erase_if(lines_, [&](const auto& Painted) {
            return Painted.first != Line && Painted.second.Top() >= top && Painted.second.Bottom() <= bottom;
        });
    }
    TPaintedLine& p = lines_[Line];
    p.Look = LineLook(Par, Line);
    p.Chars.assign(Line->Chars, Line->Chars + Line->Length);
    if (Line->Attrs)
        p.Attrs.assign(Line->Attrs, Line->Attrs + Line->Length);
    else
        p.Attrs.clear();
    p.RunStart = RunStart;
    p.Seen = stamp_;
}

// Drawn alike wherever it stands on its line: no marks whose pattern starts where its run starts
// (misspelling strokes, dotted underlines), no raised or lowered baseline, no look of a character
// attribute set. A solid underline or strike-out line is the same in every whole pixel it covers.
bool TRtPaintedSurface::ShiftsExactly(uint8_t Char, const TAttr& Attr)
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
void TRtPaintedSurface::FindKeptPixels(const TPaintedLine& Painted, TParagraph* Par, TLine* Line,
                                       std::vector<TKeptPixels>& Kept)
{
    TRtRTFTextInput& e = engine_;
    const QImage& surface = e.Surface();
    // Layout units are window pixels, and nothing but the lines paints the text rows.
    if (e.PaintScale() != 1.0 || surface.devicePixelRatio() != 1.0 || surface.depth() % 8 != 0 || e.HasBackground() ||
        e.ObjRefList()->Count() > 0 || e.OnGetAttrColor || e.HighlightedStyleNr >= 0 || e.ShowRunBoxes ||
        e.BlankAreaMark)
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
        e.ShowsSpecialText(Par, Line, true) ||
        (e.FootersInGap && (e.LayoutFlags & lfPageLayoutView) && Line->SpaceBelow > 0 && !e.CompactView))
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
    const int32_t runStart = e.LineStartX(Par, Line) + e.LeftX + e.CanvasLeft;
    const QRect rows = QRect(0, Line->Top - e.TopY + e.CanvasTop, surface.width(), Line->Height) & surface.rect();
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

QRegion TRtPaintedSurface::MoveKeptPixels(const std::vector<TKeptPixels>& Kept)
{
    QImage& surface = engine_.Surface();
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
        engine_.PixelsKept += int64_t(k->To.width()) * k->To.height();
    }
    return region;
}

// A line broken anew is a new line: the record painted at its place is the one to look at.
auto TRtPaintedSurface::PaintedAt(TParagraph* Par, TLine* Line) -> TRecords::iterator
{
    auto here = [&](const auto& Painted) { return Painted.second.Look.Par == Par && Painted.second.Look.Top == Line->Top; };
    const auto it = lines_.find(Line);
    return it != lines_.end() && here(*it) ? it : std::find_if(lines_.begin(), lines_.end(), here);
}

void TRtPaintedSurface::NoteWholePaint()
{
    lines_.clear();
    view_ = ViewLook();
    specialTexts_ = SpecialTextsLook();
}

QRegion TRtPaintedSurface::KeepPixelsOf(TParagraph* Par, TLine* Line, TLine* Last)
{
    // What the surface shows of the lines still stands where the view is the one it was painted in.
    std::vector<TKeptPixels> kept;
    if (ViewAsPainted())
        for (TLine* l = Line; l; l = l == Last ? nullptr : l->Next)
            if (const auto it = PaintedAt(Par, l); it != lines_.end())
                FindKeptPixels(it->second, Par, l, kept);
    return MoveKeptPixels(kept);
}

TParagraph* TRtPaintedSurface::FirstParBelow(int32_t Top) const
{
    // A paragraph outside tables that ends at or above Top: the layout stacks everything before
    // it above its end.
    auto endsAbove = [Top](const TParagraph* P) {
        if (!P->Lines || (P->Flags & parfTableCell))
            return false;
        const TLine* last = TRtRTFTextInput::GetLastLine(P);
        return last->Top + last->Height + last->SpaceBelow <= Top;
    };
    TParagraph* start = engine_.CursorPar ? engine_.CursorPar : engine_.FirstPar;
    while (start && start->Prior && !endsAbove(start->Prior)) {
        ++engine_.ViewParsPassed;
        start = start->Prior;
    }
    // A cursor outside the painted chain gives no start.
    if (start && !start->Prior && start != engine_.FirstPar)
        return engine_.FirstPar;
    while (start && start->Next && endsAbove(start)) {
        ++engine_.ViewParsPassed;
        start = start->Next;
    }
    return start;
}

template <typename F> void TRtPaintedSurface::ForVisibleLines(F&& Do)
{
    const int32_t top = engine_.TopY, bottom = engine_.TopY + engine_.VisibleHeight;
    for (TParagraph* p = FirstParBelow(top); p; p = p->Next) {
        ++engine_.ViewParsPassed;
        if (p->Lines && p->Lines->Top - p->Lines->SpaceAbove > bottom)
            break;
        // A paragraph outside tables ends where the next one starts.
        const TParagraph* n = p->Next;
        if (n && n->Lines && !((p->Flags | n->Flags) & parfTableCell) && n->Lines->Top - n->Lines->SpaceAbove <= top)
            continue;
        for (TLine* l = p->Lines; l; l = l->Next) {
            const int32_t lt = l->Top - l->SpaceAbove, lb = l->Top + l->Height + l->SpaceBelow;
            if (lb > top && lt < bottom && !(l->Height == 0 && l->SpaceBelow == 0 && p != engine_.FirstPar))
                Do(p, l, lt, lb);
        }
    }
}

auto TRtPaintedSurface::ChangedBands(QRegion& Kept) -> TBands
{
    const uint64_t special = SpecialTextsLook();
    const bool specialChanged = special != specialTexts_;
    specialTexts_ = special;
    ++stamp_;
    // The bands to paint again; each line passed by as it is now.
    TBands bands;
    std::vector<TKeptPixels> kept;
    const int32_t top = engine_.TopY, bottom = engine_.TopY + engine_.VisibleHeight;
    auto add = [&](int32_t From, int32_t To) {
        if (To > top && From < bottom)
            bands.emplace_back(From, To);
    };
    ForVisibleLines([&](TParagraph* p, TLine* l, int32_t lt, int32_t lb) {
        auto it = lines_.find(l);
        if (it == lines_.end()) {
            // A line made anew after its painting (a second line break) is the one painted at its place.
            const auto same = std::find_if(lines_.begin(), lines_.end(), [&](const auto& Painted) {
                const TPaintedLine& r = Painted.second;
                return r.Seen != stamp_ && r.Look.Par == p && r.Look.Top == l->Top && ShowsAsPainted(r, p, l);
            });
            if (same == lines_.end()) {
                add(lt, lb);
                if (const auto here = PaintedAt(p, l); here != lines_.end())
                    FindKeptPixels(here->second, p, l, kept);
                return;
            }
            TPaintedLine adopted = std::move(same->second);
            lines_.erase(same);
            it = lines_.emplace(l, std::move(adopted)).first;
        }
        it->second.Seen = stamp_;
        const bool gapChanged =
            specialChanged && (engine_.ShowsSpecialText(p, l, true) || engine_.ShowsSpecialText(p, l, false));
        if (gapChanged || !ShowsAsPainted(it->second, p, l)) {
            add(lt, lb);
            add(it->second.Top(), it->second.Bottom());
            if (!gapChanged)
                FindKeptPixels(it->second, p, l, kept);
        }
    });
    // Lines gone, or gone out of view, leave their bands.
    for (auto it = lines_.begin(); it != lines_.end();)
        if (it->second.Seen != stamp_) {
            add(it->second.Top(), it->second.Bottom());
            it = lines_.erase(it);
        } else {
            ++it;
        }
    if (bands.empty())
        return bands;
    std::sort(bands.begin(), bands.end());
    TBands merged;
    for (const auto& b : bands)
        if (!merged.empty() && b.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, b.second);
        else
            merged.push_back(b);
    Kept = MoveKeptPixels(kept);
    return merged;
}

void TRtPaintedSurface::NoteVisibleLines()
{
    // The lines the paint passed by are known as they are now, so that the next look finds them.
    ForVisibleLines([&](TParagraph* p, TLine* l, int32_t, int32_t) {
        const auto it = lines_.find(l);
        if (it == lines_.end() || !ShowsAsPainted(it->second, p, l))
            NotePaintedLine(p, l, engine_.LineStartX(p, l) + engine_.LeftX + engine_.CanvasLeft);
    });
}

QImage TRtPaintedSurface::WholeRepaint()
{
    TRtRTFTextInput& e = engine_;
    // What a paint counts, hands out or leaves for the next one is put back afterwards.
    const int64_t linesPainted = e.LinesPainted, glyphsDrawn = e.GlyphsDrawn, glyphRunsMade = e.GlyphRuns.Made,
                  selectionLines = e.SelectionLinesPassed, viewPars = e.ViewParsPassed;
    const bool needsObjectPass = e.NeedsObjectPass, objectsPainted = e.ObjectsPainted;
    const std::vector<TTextObj*> objectsToPlace = e.ObjectsToPlace;
    const uint32_t paintedTextId = e.PaintedTextId;
    std::string* textDrawn = std::exchange(e.TextDrawn, nullptr);
    // Pixels a whole paint leaves alone stay as the surface has them.
    QImage image = e.Surface().copy();
    {
        TCanvas c(&image);
        const int32_t w = e.ClientWidthPx > 0 ? e.ClientWidthPx : e.VisibleWidthPx;
        const int32_t h = e.ClientHeightPx > 0 ? e.ClientHeightPx : e.VisibleHeightPx;
        e.PaintRect(&c, 0, 0, std::max(w, image.width()), std::max(h, image.height()));
        c.Flush();
    }
    e.LinesPainted = linesPainted;
    e.GlyphsDrawn = glyphsDrawn;
    e.GlyphRuns.Made = glyphRunsMade;
    e.SelectionLinesPassed = selectionLines;
    e.ViewParsPassed = viewPars;
    e.NeedsObjectPass = needsObjectPass;
    e.ObjectsPainted = objectsPainted;
    e.ObjectsToPlace = objectsToPlace;
    e.PaintedTextId = paintedTextId;
    e.TextDrawn = textDrawn;
    return image;
}

void TRtPaintedSurface::CheckNow(const QRegion& Pixels, const char* After)
{
    const QImage& surface = engine_.Surface();
    const QRegion pixels = Pixels & surface.rect();
    if (checking_ || pixels.isEmpty() || surface.depth() % 8 != 0)
        return;
    checking_ = true;
    const QImage whole = WholeRepaint();
    checking_ = false;
    const size_t bytes = size_t(surface.depth() / 8);
    int32_t first = -1, last = -1, x = 0;
    for (const QRect& rect : pixels)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const uint8_t* a = surface.constScanLine(y) + size_t(rect.left()) * bytes;
            const uint8_t* b = whole.constScanLine(y) + size_t(rect.left()) * bytes;
            if (std::memcmp(a, b, size_t(rect.width()) * bytes) == 0)
                continue;
            if (first < 0 || y < first) {
                first = y;
                x = rect.left();
                while (std::memcmp(a, b, bytes) == 0)
                    a += bytes, b += bytes, ++x;
            }
            last = std::max(last, y);
        }
    if (first >= 0)
        ReportDifference(first, x, last, After);
}

void TRtPaintedSurface::ReportDifference(int32_t Row, int32_t X, int32_t LastRow, const char* After) const
{
    const TRtRTFTextInput& e = engine_;
    const double s = e.PaintScale();
    const int32_t top = int32_t(std::floor((Row - e.CanvasTop) / s)) + e.TopY;
    const int32_t left = int32_t(std::floor((X - e.CanvasLeft) / s)) - e.LeftX;
    std::fprintf(stderr,
                 "LUMI_RT_CHECK_SURFACE: after %s the surface is not what a whole repaint makes of the layout: "
                 "pixels differ in window rows %d to %d, first at x %d\n",
                 After, Row, LastRow, X);
    // The line whose band holds the first differing pixel (in a table row, the cell that holds it).
    const TParagraph* found = nullptr;
    const TLine* line = nullptr;
    int32_t lineNr = 0, from = 0;
    for (const TParagraph* p = e.FirstPar; p && !line; p = p->Next) {
        int32_t nr = 0, pos = 0;
        for (const TLine* l = p->Lines; l; pos += l->Length, ++nr, l = l->Next)
            if (l->Top - l->SpaceAbove <= top && top < l->Top + l->Height + l->SpaceBelow) {
                const bool inCell = !p->Cell || (p->Cell->LeftX <= left && left < p->Cell->RightX);
                if (!found || inCell) {
                    found = p;
                    line = l;
                    lineNr = nr;
                    from = pos;
                }
                if (inCell)
                    break;
            }
    }
    if (line) {
        const int32_t rowTop = int32_t(std::floor((line->Top - line->SpaceAbove - e.TopY) * s)) + e.CanvasTop;
        const int32_t rowBottom = int32_t(std::ceil((line->Top + line->Height + line->SpaceBelow - e.TopY) * s)) +
                                  e.CanvasTop;
        std::fprintf(stderr,
                     "  paragraph %d, line %d from its character %d (\"%.*s\"), top %d in layout units, window rows %d "
                     "to %d\n",
                     found->Index, lineNr, from, int(line->Chars ? line->Length : 0),
                     line->Chars ? reinterpret_cast<const char*>(line->Chars) : "",
                     line->Top, rowTop, rowBottom - 1);
    } else {
        std::fprintf(stderr, "  below the text's last line (layout position %d)\n", top);
    }
    std::fflush(stderr);
    std::abort();
}
