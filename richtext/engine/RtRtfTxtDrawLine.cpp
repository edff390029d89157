// Painting one line: its areas, numbering, character runs with colours,
// underlines and selection, objects in the text, formatting marks, and the
// paragraph decorations (borders, shading, table cells, header and footer
// texts in the page gap).
#include "RtRtfTxtInput.h"

#include "RtHeaderFooter.h"
#include "RtNumbering.h"
#include "RtObject.h"
#include "RtPlatform.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QScopedValueRollback>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

// Mid grey for header and footer text, underlines and borders painted in grey mode; all three
// channels are equal, so the byte order of TColor does not matter.
constexpr TColor Grey = 0x808080;
// Engine option bit that makes LineSelection report nothing selected, so no run, line end or cell
// is painted highlighted while it is set.
constexpr uint32_t eoHideSelection = 1u << 12;

// A rectangle of zero or negative width or height counts as empty; FillArea and FillBrushRect
// return on one without touching the canvas.
bool Empty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Negative colours are system colour indexes that the platform resolves first; the value is then
// read with red in the lowest byte, so 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ToQColor(TColor C)
{
    const TColor rgb = C < 0 ? RtPlatform().SysColor(C) : C;
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Both tests are needed: the object style flag and a character code from 1 to 3. A line without
// attributes never holds an object character.
bool IsObjectChar(const TLine* L, int32_t I)
{
    const uint8_t c = L->Chars[I];
    return L->Attrs && L->Attrs[I].Style.Has(afsIsObject) && c >= 1 && c <= 3;
}

// Either a number or a numbering level makes the paragraph numbered; GetNumberWidth,
// GetParPlainText and PaintParNumber all depend on this test.
bool Numbered(const TParagraph* Par) { return Par->Number != 0 || Par->NumLevel != 0; }

// The box the ink of every glyph of a face stays in, from its header table: pixels about the
// glyph's origin, y down. Empty for a face without one.
QRectF InkBox(const QRawFont& Face)
{
    // One cache entry: a face and the ink box read for it, which may be empty.
    struct TKnown {
        QRawFont Face;
        QRectF Box;
    };
    // Cache shared by every call, searched in order by face equality, so a face's table is parsed
    // only once until the cache is reset.
    static std::vector<TKnown> known;
    for (const TKnown& k : known)
        if (k.Face == Face)
            return k.Box;
    QRectF box;
    // A head table shorter than 44 bytes, or a missing one, leaves the box empty, and
    // DrawGlyphsInClip then draws the whole run.
    const QByteArray head = Face.fontTable("head");
    if (head.size() >= 44) {
        auto at = [&head](int I) { return int16_t(uint16_t(uint8_t(head[I]) << 8 | uint8_t(head[I + 1]))); };
        // The value at offset 18 is the divisor from font units to pixels; zero or less leaves the
        // box empty.
        if (const int units = uint16_t(at(18)); units > 0) {
            // Pixels per font unit; for example a 16 pixel face with 2048 units gives s = 16 /
            // 2048 = 0.0078125.
            const double s = Face.pixelSize() / units;
            // x comes from the values at 36 and 40, y from those at 42 and 38, each y negated
            // because font units grow upwards and the box is y down; a value of 1800 at 42 with
            // the s above gives a top of -14.06.
            box = QRectF(QPointF(at(36) * s, -at(42) * s), QPointF(at(40) * s, -at(38) * s));
        }
    }
    // At 64 faces the whole cache is dropped, keeping the linear search short; faces met
    // afterwards read their tables again.
    if (known.size() >= 64)
        known.clear();
    known.push_back({Face, box});
    return box;
}

// Draws the glyphs of a run whose ink may reach into the clip; the others would leave no pixel
// (on a raster device: a printer or PDF gets every glyph it got before).
// A glyph's ink is taken as its face's ink box, wider by the slant of a synthetic italic and by
// an eighth em and two pixels each way for emboldening, hinting and antialiasing. Stretches of
// glyphs are drawn as they stand, in order, so that the pixels are those the whole run gives.
// Gives the number of glyphs drawn.
qsizetype DrawGlyphsInClip(QPainter* P, QPointF At, const QGlyphRun& Run, const QRegion& Clip, double PixelSize)
{
    const QRawFont face = Run.rawFont();
    const QRectF box = face.isValid() ? InkBox(face) : QRectF();
    const QList<QPointF> positions = Run.positions();
    const QList<quint32> glyphs = Run.glyphIndexes();
    const qsizetype n = std::min(glyphs.size(), positions.size());
    // Filtering needs every glyph on the run's baseline (y == 0); a run with vertical offsets, or
    // a face without an ink box, is drawn whole.
    const bool level = std::all_of(positions.begin(), positions.begin() + n, [](QPointF G) { return G.y() == 0; });
    if (box.isEmpty() || !level) {
        P->drawGlyphRun(At, Run);
        return n;
    }
    // Margin for emboldening, hinting and antialiasing: an eighth of the face's pixel size plus
    // two device pixels (PixelSize is one pixel in layout units). A 16 pixel face at scale 1 gives
    // 2 + 2 = 4.
    const double m = face.pixelSize() / 8 + 2 * PixelSize;
    // The horizontal margin adds 0.3 of the box's larger extent above or below the origin for a
    // synthetic italic's slant; with top -14 and bottom 4 this adds 4.2, so mx = 8.2.
    const double mx = m + 0.3 * std::max(box.bottom(), -box.top());
    // The clip's stretches across the rows the glyphs may ink.
    const double top = At.y() + box.top() - m, bottom = At.y() + box.bottom() + m;
    // Only clip rectangles overlapping the rows the glyphs may ink give horizontal spans;
    // QRect::right() is inclusive, hence the +1 for a half-open span.
    QVarLengthArray<std::pair<int, int>, 16> spans;
    for (const QRect& r : Clip)
        if (r.top() < bottom && r.bottom() + 1 > top)
            spans.append({r.left(), r.right() + 1});
    // A glyph shows when its ink box, widened by mx on both sides and placed at its x, overlaps
    // any span.
    auto shows = [&](qsizetype I) {
        const double x = At.x() + positions[I].x();
        return std::any_of(spans.begin(), spans.end(), [&](const auto& S) {
            return x + box.left() - mx < S.second && x + box.right() + mx > S.first;
        });
    };
    // Counts the glyphs that show from the start; when all of them do, the run is drawn in one
    // call, exactly as without the test.
    qsizetype end = 0;
    while (end < n && shows(end))
        ++end;
    if (end == n) {
        P->drawGlyphRun(At, Run);
        return n;
    }
    // The copy keeps the run's raw font and flags; setRawData points into the glyph and position
    // lists, which live until the function returns.
    QGlyphRun part = Run;
    qsizetype drawn = 0;
    // Alternates between drawing the stretch [i, end) of shown glyphs and skipping the glyph at
    // end. Positions stay relative to At, so a stretch lands where the whole run would put it.
    // Example: glyphs 0 to 2 shown, 3 hidden, 4 and 5 shown: it draws 0 to 2, skips 3, draws 4 and
    // 5 and returns 5.
    for (qsizetype i = 0;;) {
        if (end > i) {
            part.setRawData(glyphs.constData() + i, positions.constData() + i, int(end - i));
            P->drawGlyphRun(At, part);
            drawn += end - i;
        }
        i = end + 1;
        if (i >= n)
            return drawn;
        for (end = i; end < n && shows(end);)
            ++end;
    }
}

// The line is the last of its page: the text ends after it or the next line starts a page.
bool EndsPage(const TParagraph* Par, const TLine* Line)
{
    // Inside a paragraph only the next line's page-start flag counts; after the last line the next
    // paragraph decides, and the text's last paragraph always ends its page.
    if (Line->Next)
        return (Line->Next->Flags & linfPageStart) != 0;
    const TParagraph* next = Par->Next;
    return !next || !next->Lines || (next->Lines->Flags & linfPageStart) || (next->Flags & parfNewPage);
}

// Cuts a line into the runs painted in one go: characters of one look and one selection state,
// an object alone, at most RtMaxRunChars of them; a run ends after a tab that ends runs, and before a
// blank when blanks split. Characters of width 0 are left out.
class TRunSplitter {
public:
    // justified_ holds when the line spreads extra width over its blanks. For print (Screen false)
    // the misspelling and checked flags join ignored_, so spell-check state never splits a printed
    // run.
    TRunSplitter(const TRtLinePaintRecord& Rec, bool Screen, bool BlanksSplit, bool TabEndsRun)
        : rec_(Rec), line_(Rec.Line), attrs_(Rec.Attrs), blanksSplit_(BlanksSplit), tabEndsRun_(TabEndsRun),
          justified_(Rec.Line->JustifyExtra > 0 || Rec.Line->JustifyRest > 0)
    {
        if (!Screen) {
            ignored_.Include(afsMisSpelled);
            ignored_.Include(afsWasChecked);
        }
    }

    // Collects the next run into Start, Selected, Object, Chars and Dx; False at the line's end.
    bool Next()
    {
        // Zero-width characters are passed over before a run starts, so a run never begins with
        // one; false once the line is used up.
        while (i_ < line_->Length && attrs_[i_].Width == 0)
            ++i_;
        if (i_ >= line_->Length)
            return false;
        // The run's look, selection state and object kind are all taken from its first character.
        Start = i_;
        const TAttr& a = attrs_[Start];
        Selected = IsSelected(Start);
        Object = IsObjectChar(line_, Start);
        Chars.clear();
        Dx.clear();
        while (i_ < line_->Length) {
            // The first character always joins the run; each later one is compared with it.
            if (i_ > Start) {
                const TAttr& b = attrs_[i_];
                // A zero-width character inside the run is dropped without ending it, so Chars and
                // Dx hold only characters that have width.
                if (b.Width == 0) {
                    ++i_;
                    continue;
                }
                // The run ends at a change of look or selection state and at character 3; an
                // object ends the run after itself and before the next character, so every object
                // stands alone.
                if (!SameLook(a, b) || line_->Chars[i_] == 3 || Object || IsObjectChar(line_, i_) ||
                    IsSelected(i_) != Selected)
                    break;
                if (blanksSplit_ && line_->Chars[i_] == ' ')
                    break;
                // The run is capped at RtMaxRunChars characters; the next call carries on from i_.
                if (int32_t(Chars.size()) >= RtMaxRunChars)
                    break;
            }
            // An insert point's markers are drawn as the characters they were measured as.
            const uint8_t ch =
                attrs_[i_].Style.Has(afsIsInsertpoint) ? RtInsertPointChar(line_->Chars[i_]) : line_->Chars[i_];
            Chars.push_back(ch);
            Dx.push_back(Advance(i_));
            ++i_;
            // A tab closes its run when tabEndsRun_ is set, so the text after it starts a new run
            // at the tab's end.
            if (ch == 9 && tabEndsRun_)
                break;
        }
        return true;
    }

    // Sum of the run's advances, justification included; PaintRuns adds it to x to place the next
    // run.
    int32_t Width() const
    {
        int32_t w = 0;
        for (int32_t d : Dx)
            w += d;
        return w;
    }

    int32_t Start = 0;
    bool Selected = false, Object = false;
    std::vector<uint8_t> Chars;
    std::vector<int32_t> Dx;

private:
    bool IsSelected(int32_t I) const
    {
        // A wholly selected line selects every character; otherwise SelFrom is inclusive and SelTo
        // exclusive.
        return rec_.WholeSelected || (rec_.PartSelected && I >= rec_.SelFrom && I < rec_.SelTo);
    }

    bool SameLook(const TAttr& A, const TAttr& B) const
    {
        // Style flags in ignored_ (hyphen and double-byte markers, and for print the spelling
        // flags) never split a run; every other style bit and each listed field must match.
        return A.Font == B.Font && A.Size == B.Size && A.TextColor == B.TextColor && A.BGColor == B.BGColor &&
               A.Charset == B.Charset && A.StyleNr == B.StyleNr && (A.Style - ignored_) == (B.Style - ignored_);
    }

    // A character's advance: blanks of a justified line take the widened width.
    int32_t Advance(int32_t I)
    {
        // A blank's own width is replaced, not added to: blanks from JustifyFrom on take
        // JustifyExtra, and the first JustifyRest of them one unit more. With extra 3 and rest 2
        // the blanks get 4, 4, 3, 3 and so on.
        const int32_t w = attrs_[I].Width;
        if (w == 0)
            return 0;
        if (line_->Chars[I] == 32 && justified_ && I >= line_->JustifyFrom) {
            const int32_t extra = blankIndex_ < line_->JustifyRest ? 1 : 0;
            ++blankIndex_;
            return int32_t(line_->JustifyExtra) + extra;
        }
        return w;
    }

    const TRtLinePaintRecord& rec_;
    const TLine* line_;
    const TAttr* attrs_;
    const bool blanksSplit_, tabEndsRun_, justified_;
    // Flags that never split runs, on screen and in print alike.
    WrtStyle ignored_{afsHyphen, afsDBCSOne, afsDBCSTwo};
    // i_ persists between Next calls; blankIndex_ persists over the whole line, so the rest units
    // are spread once per line and not once per run.
    int32_t i_ = 0;
    int32_t blankIndex_ = 0;
};

// The baseline of a run: subscript lowered, superscript raised to the ascent of the last normal run.
struct TRunBaseline {
    // Whether the last run was neither subscript nor superscript, and the base of the last such
    // normal run.
    bool PrevNormal;
    int32_t PrevAscent;

    // Subscript drops by a fifth of the character height only when the line's base lies below the
    // character's own base. Superscript rises until its base meets the last normal run's ascent,
    // or by a third of its height when that ascent is not higher. Example: last ascent 12,
    // superscript base 8 raises the baseline by 4; otherwise height 9 raises it by 3.
    int32_t Of(int32_t Baseline, const TAttr& A, int32_t LineBase, bool Sub, bool Super)
    {
        if (Sub && LineBase > A.Base)
            Baseline += A.Height / 5;
        else if (Super)
            Baseline = PrevNormal && PrevAscent > A.Base ? Baseline - (PrevAscent - A.Base) : Baseline - A.Height / 3;
        PrevNormal = !Sub && !Super;
        if (PrevNormal)
            PrevAscent = A.Base;
        return Baseline;
    }
};

} // namespace

// ---- geometry ----------------------------------------------------------------------------------------------

void TRtRTFTextInput::CalcLineRects(TRtLinePaintRecord& Rec, TLine* Line, TParagraph* Par, int32_t Y)
{
    // All x values are shifted by LeftX and CanvasLeft to canvas positions. The text area starts
    // after the paragraph's left edge, the line's object indent, the left indent and, with
    // borders, the border distance, and ends at the right indent; its height is the line's height
    // only.
    const int32_t offset = LeftX + CanvasLeft;
    Rec.LeftX = GetParLeftPix(Par, false) + offset;
    int32_t textLeft = Rec.LeftX + GetLineObjectIndent(Par, Line) + GetIndentLeftPix(Par, Line);
    if (Par->BrdLines & brdPresent)
        textLeft += TwipsToLayoutX(BorderDistance);
    Rec.RightX = GetParRightPix(Par, false) + offset;
    Rec.Text = TRect{textLeft, Y, Rec.RightX - GetIndentRightPix(Par), Y + Line->Height};
}

int32_t TRtRTFTextInput::GetNumberWidth(TParagraph* Par, TLine* Line, const TAttr* Leading)
{
    // Only a numbered paragraph's first line has a number width, and none while Measuring is set.
    if (!Par || !Line || !Numbered(Par) || Line != Par->Lines || Measuring)
        return 0;
    // An empty line shows its number only while the cursor is on it.
    if (!Leading && Line->Length == 0 && Line != CursorLine)
        return 0;
    TRtRTFNumberingStyle* style = nullptr;
    AnsiString text;
    GetParNumberText(Par, style, text);
    if (!style)
        return 0;
    int32_t base = 0;
    // Left or block aligned numbers reserve at least the style's indent, or the hanging first-line
    // indent when that is larger; centred and right aligned numbers reserve only the text's width.
    if (Par->Align != paralCenter && Par->Align != paralRight) {
        int32_t twips = style->Indent;
        if (Par->IndentFirst < 0 && -Par->IndentFirst > twips)
            twips = -Par->IndentFirst;
        base = TwipsToLayoutX(twips);
    }
    if ((Leading || Line->Attrs) && !text.empty()) {
        // The width table in use is noted by font, size and style so it can be selected again
        // after the number is measured with its own font.
        const TRtWidthTable* before = CurrentWidths();
        TAttr key;
        if (before) {
            key.Font = before->Font;
            key.Size = before->Size;
            key.Style = WrtStyle::FromBits(before->Style);
        }
        TAttr a = Leading ? *Leading : Line->Attrs[0];
        const bool painting = PaintingNumber;
        // PaintingNumber is raised only for this measurement and then set back to its previous
        // value, so a caller already painting a number keeps its flag.
        PaintingNumber = true;
        // The larger of the reserved indent and the number text wins: an indent of 24 units and a
        // text 30 units wide give 30.
        base = std::max(base, TextWidth(&a, text));
        PaintingNumber = painting;
        // The measuring pass that asked goes on with its own font.
        if (before)
            UpdateCharWidths(&key);
    }
    return base;
}

void TRtRTFTextInput::GetParPlainText(TParagraph* Par, AnsiString& Text)
{
    Text.clear();
    if (!Par)
        return;
    // The number text goes first, so the plain text reads as the paragraph is shown.
    if (Numbered(Par)) {
        TRtRTFNumberingStyle* style = nullptr;
        GetParNumberText(Par, style, Text);
    }
    for (const TLine* l = Par->Lines; l; l = l->Next)
        Text.append(reinterpret_cast<const char*>(l->Chars), l->Length);
    // Every byte below 32 is removed after the lines are joined, including tabs, line feeds and
    // object characters, and in the number text too.
    Text.erase(std::remove_if(Text.begin(), Text.end(), [](char c) { return uint8_t(c) < 32; }), Text.end());
}

// ---- the paint record ---------------------------------------------------------------------------------------

void TRtRTFTextInput::ComputeLineSelection(TRtLinePaintRecord& Rec)
{
    // Copies the computed selection into the record, where the run splitter and the fills read it.
    const TRtLineSelection s = LineSelection(Rec.Par, Rec.Line);
    Rec.WholeSelected = s.Whole;
    Rec.PartSelected = s.Part;
    Rec.ExtendsPastEnd = s.PastEnd;
    Rec.SelFrom = s.From;
    Rec.SelTo = s.To;
    // A line of a selection that MarkSelectedLines did not mark: where marks lie is not known.
    if (s.Whole && !(Rec.Line->Flags & linfSelected)) {
        // The line now carries a mark that MarkedChain did not place, so the chain is dropped.
        Rec.Line->Flags |= linfSelected;
        MarkedChain = nullptr;
    }
}

TRtLineSelection TRtRTFTextInput::LineSelection(TParagraph* Par, const TLine* l) const
{
    TRtLineSelection s;
    // With selection hidden by the engine option the default record, which selects nothing, is
    // returned.
    if (EngineOptions & eoHideSelection)
        return s;
    // While table cells are marked, a marked paragraph counts as wholly selected and the
    // selection's own bounds are ignored; an unmarked one has no selection.
    if (MarkedCells > 0) {
        if (Par->Flags & parfMarked) {
            s.Whole = s.Part = true;
            s.To = l->Length;
        }
        return s;
    }
    // Painted from the selection itself, whatever the lines' marks say after a layout.
    if (!SelStartPar || !SelEndPar || !LineInSelection(Par, l))
        return s;
    // Starts as wholly selected from 0 to the line's end, running past it, then narrows on the
    // selection's first and last line.
    s.Whole = s.Part = s.PastEnd = true;
    s.From = 0;
    s.To = l->Length;
    // SelReversed swaps start and end, so first always names the earlier end in text order.
    const TLine* firstLine = SelReversed ? SelEndLine : SelStartLine;
    const int32_t firstPos = SelReversed ? SelEndPos : SelStartPos;
    const TLine* lastLine = SelReversed ? SelStartLine : SelEndLine;
    const TParagraph* lastPar = SelReversed ? SelStartPar : SelEndPar;
    const int32_t lastPos = SelReversed ? SelStartPos : SelEndPos;
    // On the first line the selection starts at its position, clamped to the line's length; a
    // start after position 0 leaves the line only partly selected.
    if (l == firstLine) {
        s.From = std::min<int32_t>(firstPos, l->Length);
        if (firstPos > 0)
            s.Whole = false;
    }
    if (l == lastLine) {
        s.To = std::min<int32_t>(lastPos, l->Length);
        s.PastEnd = false;
        // A selection ending at position 0 of a line selects nothing on it.
        if (lastPos == 0) {
            s.Whole = s.Part = false;
        } else {
            // A selection reaching the end of a table cell's last line keeps the line whole, so
            // the cell's end is painted highlighted.
            const bool cellEnd = (lastPar->Flags & parfTableCell) && !l->Next && lastPos >= l->Length;
            if (!cellEnd)
                s.Whole = false;
        }
    }
    // An empty range that does not run past the line's end is no selection: first and last line
    // the same, with positions 5 and 5, gives To <= From and nothing is highlighted.
    if (s.To <= s.From && !s.PastEnd)
        s.Part = s.Whole = false;
    return s;
}

bool TRtRTFTextInput::LineInSelection(const TParagraph* Par, const TLine* Line) const
{
    const TParagraph* firstPar = SelReversed ? SelEndPar : SelStartPar;
    const TParagraph* lastPar = SelReversed ? SelStartPar : SelEndPar;
    // Paragraph indexes settle most lines at once; only in the first and last paragraph are the
    // lines walked.
    if (Par->Index < firstPar->Index || Par->Index > lastPar->Index)
        return false;
    // Within the selection's first and last paragraph the lines decide.
    auto reaches = [this](const TLine* From, const TLine* To) {
        for (const TLine* l = From; l; l = l->Next) {
            ++SelectionLinesPassed;
            if (l == To)
                return true;
        }
        return false;
    };
    if (Par == firstPar && !reaches(SelReversed ? SelEndLine : SelStartLine, Line))
        return false;
    return Par != lastPar || reaches(Line, SelReversed ? SelStartLine : SelEndLine);
}

void TRtRTFTextInput::FindCellNeighbours(TRtLinePaintRecord& Rec)
{
    TParagraph* p = Rec.Par;
    // The neighbours are cleared first, so a paragraph that is not a cell leaves the record with
    // none.
    Rec.CellAbove = Rec.CellBelow = nullptr;
    Rec.RowBelowNewPage = false;
    if (!(p->Flags & parfTableCell) || !p->Cell)
        return;
    // Cells line up when widths and lefts differ by at most 5 units and border flags and options
    // are equal: widths 1200 and 1204 agree, 1200 and 1206 do not.
    auto agrees = [&](TParagraph* Other) {
        if (!Other || !Other->Cell)
            return false;
        const TRtCell& a = *p->Cell;
        const TRtCell& b = *Other->Cell;
        return std::abs(a.Width - b.Width) <= 5 && std::abs(a.Left - b.Left) <= 5 && a.BrdFlags == b.BrdFlags &&
               Other->BrdOptions == p->BrdOptions;
    };
    const int32_t index = GetCellIndex(p);
    // Only the cell's first line looks at the row above, only its last line at the row below.
    if (Rec.Line == p->Lines)
        if (TParagraph* row = GetPrevRow(p)) {
            TParagraph* c = GetCellInRow(row, index);
            // The cell above also needs its colour byte 1 not to exceed colour byte 0 of this
            // cell; the cell below must have its byte 0 equal to this cell's byte 1.
            if (agrees(c) && c->Cell->BrdColor[1] <= p->Cell->BrdColor[0])
                Rec.CellAbove = c;
        }
    if (!Rec.Line->Next)
        if (TParagraph* row = GetNextRow(p)) {
            TParagraph* c = GetCellInRow(row, index);
            if (agrees(c) && c->Cell->BrdColor[0] == p->Cell->BrdColor[1])
                Rec.CellBelow = c;
            // Set for any next row, agreeing or not; PaintBorders keeps this cell's bottom edge
            // when the next row starts a new page.
            Rec.RowBelowNewPage = (row->Flags & parfNewPage) || (row->Lines && (row->Lines->Flags & linfPageStart));
        }
}

void TRtRTFTextInput::PaintLine(TLine* Line, TParagraph* Par)
{
    if (!Line || !Par || Suspended() || PaintLocked || SkipLinePaint || !PaintingCanvas)
        return;
    if (RepaintLocked && Displays())
        return;
    // Paragraphs flagged to be skipped are passed by unless the line has space below or belongs to
    // the text's first paragraph.
    if ((Par->Flags & (parfSkip1 | parfSkip2)) && Line->SpaceBelow == 0 && Par != FirstPar)
        return;
    // On screen, lines entirely above the window or below both the visible height and the surface
    // are dropped early; eoPaintAllLines turns this off.
    const bool screen = Displays() && !(EngineOptions & eoPaintAllLines);
    if (screen) {
        const int32_t top = Line->Top - Line->SpaceAbove - TopY;
        const int32_t bottom = Line->Top + Line->Height + Line->SpaceBelow - TopY;
        if (bottom <= 0 || top >= std::max(VisibleHeight, ScreenToDoc(Surface().height())))
            return;
    }
    ++LinesPainted;
    TRtLinePaintRecord rec;
    rec.Par = Par;
    rec.Line = Line;
    // The line's top on the canvas: its layout y less the vertical scroll, plus the canvas offset.
    CalcLineRects(rec, Line, Par, Line->Top - TopY + CanvasTop);
    rec.RunStart = LineStartX(Par, Line) + LeftX + CanvasLeft;
    // For centred and right aligned text AlignOffset is how far the first run starts past the
    // text's left and the number width, so the number can move with the text: left 100, number 20
    // and run start 160 give 40.
    if (Par->Align == paralRight || Par->Align == paralCenter)
        rec.AlignOffset = rec.RunStart - (rec.Text.Left + GetNumberWidth(Par, Line));
    rec.Baseline = rec.Text.Top + Line->Base;
    rec.PageNr = Line->PageNr;
    const int32_t top = rec.Text.Top, bottom = rec.Text.Bottom;
    rec.ParLeft = TRect{rec.LeftX, top, rec.Text.Left, bottom};
    rec.ParRight = TRect{rec.Text.Right, top, rec.RightX, bottom};
    // The page margins beside the paragraph; cells of a row leave their neighbours alone.
    const bool layoutView = (LayoutFlags & lfPageLayoutView) != 0;
    const int32_t pageLeft = LeftX + CanvasLeft;
    // Outside the page-layout view the page reaches at least across the visible width, so the
    // right margin fill covers the whole window.
    const int32_t pageWidth = layoutView ? Header()->PixPageWidth : std::max(Header()->PixPageWidth, VisibleWidth);
    const int32_t pageRight = pageLeft + pageWidth;
    const bool cellBefore = (Par->Flags & parfNotFirstCell) != 0;
    const bool cellAfter = (Par->Flags & parfNotLastCell) != 0;
    // Cells other than the first or last of a row keep their space fills inside their own cell, so
    // they never paint over the neighbouring cells.
    const int32_t areaLeft = cellBefore ? rec.LeftX : pageLeft;
    const int32_t areaRight = cellAfter ? rec.RightX : pageRight;
    if (rec.LeftX > pageLeft && !cellBefore) {
        rec.MarginLeft = TRect{pageLeft, top, rec.LeftX, bottom};
        rec.AreaFlags |= afMarginLeft;
    }
    if (rec.RightX < pageRight && !cellAfter) {
        rec.MarginRight = TRect{rec.RightX, top, pageRight, bottom};
        rec.AreaFlags |= afMarginRight;
    }
    if (Line->SpaceAbove > 0) {
        rec.SpaceBefore = TRect{areaLeft, top - Line->SpaceAbove, areaRight, top};
        rec.AreaFlags |= afSpaceBefore;
    }
    if (Line->SpaceBelow > 0) {
        rec.SpaceAfter = TRect{areaLeft, bottom, areaRight, bottom + Line->SpaceBelow};
        rec.AreaFlags |= afSpaceAfter;
        // GapKind chooses the line drawn in the space below: 1 before a line that starts a page, 2
        // before a paragraph forced onto a new page, 3 after the text's last line, or 5 there when
        // the end-of-document line is turned off.
        if (LayoutFlags & lfPageGap) {
            TParagraph* next = Par->Next;
            const TLine* nextLine = Line->Next ? Line->Next : next ? next->Lines : nullptr;
            if (nextLine && (nextLine->Flags & linfPageStart))
                rec.GapKind = 1;
            else if (next && (next->Flags & parfNewPage))
                rec.GapKind = 2;
            else if (!Line->Next && !next)
                rec.GapKind = ViewOptions.Has(rtNoEndOfDocumentLine) ? 5 : 3;
        }
    }
    if (layoutView && Displays())
        SetPageViewStrips(rec, pageLeft, pageRight);
    // Shading is dropped with eoNoShading or when printing with rtIgnoreShading; marked paragraphs
    // take the button-face colour in place of their own shading.
    const bool ignoreShading = !Displays() && PrintOptions.Has(rtIgnoreShading);
    if (!(EngineOptions & eoNoShading) && !ignoreShading) {
        if (Par->ExtFlags & (parxMarker1 | parxMarker2)) {
            rec.Shading = RtPlatform().SysColor(clBtnFace);
            rec.AreaFlags |= afShading;
        } else if (Par->Shading > 0) {
            rec.Shading = GetShadedColor(Par->Color, Par->Shading);
            rec.AreaFlags |= afShading;
        }
    }
    ComputeLineSelection(rec);
    if (Line->Attrs) {
        rec.Attrs = Line->Attrs;
    } else {
        // A line without attributes gets a temporary array, one entry longer than the line, filled
        // with the current attribute and widths from its table, so runs can still be split and
        // measured; the record owns it for the paint.
        rec.TempAttrs.assign(size_t(Line->Length) + 1, CurrentAttr);
        UpdateCharWidths(&CurrentAttr);
        const TRtWidthTable* t = CurrentWidths();
        for (int32_t i = 0; i < Line->Length; ++i) {
            const uint8_t c = Line->Chars[i];
            rec.TempAttrs[size_t(i)].Width = uint16_t(t ? t->Widths[c] : 0);
        }
        rec.Attrs = rec.TempAttrs.data();
    }
    // The page being painted is the line's, for the line only: fields such as the page number show it.
    const QScopedValueRollback<int32_t> page(PaintingPage, Line->PageNr);
    // Print paints the content without the band clip and without noting the painted line.
    if (!Displays()) {
        PaintContent(rec);
        return;
    }
    // The line paints its own band only: a glyph reaching beyond it would stay in a neighbour's
    // band when this line alone is painted again, and a whole repaint paints that over.
    TCanvas* c = PaintingCanvas;
    const bool clipped = c->HasClipRegion();
    const QRegion kept = c->ClipRegion();
    // A band 2^25 units wide covers every x the canvas can use, so only its vertical span limits
    // what the line paints.
    constexpr int32_t far = 1 << 24;
    // The band runs from the top of the space above the line to the bottom of the space below it.
    QRegion band(QRect(-far, top - Line->SpaceAbove, 2 * far, bottom - top + Line->SpaceAbove + Line->SpaceBelow));
    if (clipped)
        band &= kept;
    c->SelectClipRegion(&band);
    PaintContent(rec);
    // The caller's clip is put back exactly, or removed again when there was none.
    c->SelectClipRegion(clipped ? &kept : nullptr);
    // Only paints onto the window surface are noted, as those are what later band repaints work
    // from.
    if (c->Device() == &Surface())
        PaintedSurface.NotePaintedLine(Par, Line, rec.RunStart);
}

AnsiString TRtRTFTextInput::DefaultPageGapText(int32_t PageNr) const
{
    // The page number after a blank, or empty when page numbers are turned off.
    return NoPageNumber ? AnsiString() : " " + IntToStr(PageNr);
}

int32_t TRtRTFTextInput::PageViewPitch() const
{
    const TTextHeader* h = Header();
    // Page height plus half the page gap, converted from twips, on each side: a gap of 720 twips
    // at 96 units per inch gives MulDiv(360, 96, 1440) = 24, so the pitch is the height plus 48.
    return h->PixPageHeight + 2 * MulDiv(h->PageGap / 2, h->YRes, 1440);
}

// The page-layout view: the desktop beside the page and, above a page's first line and below
// its last, the gap between the pages.
void TRtRTFTextInput::SetPageViewStrips(TRtLinePaintRecord& Rec, int32_t PageLeft, int32_t PageRight)
{
    // 32000 units reach past any window edge, so desk and gap strips cover the side area whatever
    // the scroll.
    constexpr int32_t far = 32000;
    const TTextHeader* h = Header();
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    const int32_t top = Rec.Text.Top - line->SpaceAbove, bottom = Rec.Text.Bottom + line->SpaceBelow;
    const int32_t halfGap = (PageViewPitch() - h->PixPageHeight) / 2;
    Rec.PageLeft = PageLeft;
    Rec.PageRight = PageRight;
    Rec.DeskLeft = TRect{PageLeft - far, top, PageLeft, bottom};
    Rec.DeskRight = TRect{PageRight, top, PageRight + far, bottom};
    Rec.AreaFlags |= afDeskLeft | afDeskRight;
    // A line is first on its page when flagged so, or when it is the first line of the text's
    // first paragraph or of a paragraph forced onto a new page.
    const bool firstOfPage =
        (line->Flags & linfPageStart) || (line == par->Lines && (!par->Prior || (par->Flags & parfNewPage)));
    const bool lastOfPage = EndsPage(par, line);
    // Gap strips take at most half the page gap out of the line's space, so the rest of that space
    // stays on the page: space above 60 with half a gap of 24 gives a strip over the top 24.
    if (firstOfPage && line->SpaceAbove > 0) {
        Rec.GapAbove = TRect{PageLeft - far, top, PageRight + far, top + std::min<int32_t>(halfGap, line->SpaceAbove)};
        Rec.AreaFlags |= afGapAbove;
    }
    if (lastOfPage && line->SpaceBelow > 0) {
        const int32_t gapTop = bottom - std::min<int32_t>(halfGap, line->SpaceBelow);
        Rec.GapBelow = TRect{PageLeft - far, gapTop, PageRight + far, bottom};
        Rec.AreaFlags |= afGapBelow;
    }
}

// ---- backgrounds ----------------------------------------------------------------------------------------------

void TRtRTFTextInput::SelectRunBackground(TRtLinePaintRecord& Rec, const TAttr* Attr, bool Selected)
{
    TCanvas* c = PaintingCanvas;
    TBrush& b = c->Brush();
    // The highlight beats every other background unless selection is hidden, the line is grey
    // header or footer text, or the output is printed; it also sets the font, pen and underline
    // colours.
    if (Selected && !ViewOptions.Has(rtHideSelection) && !Rec.Grey && Displays()) {
        b.SetStyle(bsSolid);
        b.SetColor(HighlightColor);
        c->Font().SetColor(HighlightTextColor);
        c->Pen().SetColor(HighlightTextColor);
        UnderlineColor = HighlightTextColor;
        return;
    }
    const TTextHeader* h = Header();
    // In 16-colour mode the background index is the high nibble of TextColor, otherwise BGColor;
    // without an attribute it is 0, meaning none.
    const int32_t backIndex = !Attr ? 0 : h->Colors16 ? (Attr->TextColor >> 4) : Attr->BGColor;
    const bool ignoreShading = !Displays() && PrintOptions.Has(rtIgnoreShading);
    // With AttrBackgroundUsed the brush chosen elsewhere is kept, whatever the rest of this method
    // would pick.
    if (Attr && AttrBackgroundUsed)
        return;  // the attribute set's background stays
    // Order of choice: the character's own background, then paragraph shading, then a clear brush
    // when a background shows or for print, and paper colour last.
    if (backIndex != 0 && !(EngineOptions & eoNoShading) && !ignoreShading) {
        b.SetStyle(bsSolid);
        b.SetColor(GetColorEntry(backIndex));
    } else if (Rec.AreaFlags & afShading) {
        b.SetStyle(bsSolid);
        b.SetColor(Rec.Shading);
    } else if ((HasBackground() && Displays()) || !Displays() || (EngineOptions & (eoNoScrollDC | eoNoAreaFills))) {
        b.SetStyle(bsClear);
    } else {
        b.SetStyle(bsSolid);
        b.SetColor((EngineOptions & eoWhiteFills) ? clWhite : GetPaperColor());
    }
}

void TRtRTFTextInput::FillArea(TCanvas* C, const TRect& R)
{
    if (!C || Empty(R))
        return;
    // A clear brush means the background picture or page buffer shows through: it is painted into
    // the rectangle when there is one, and nothing is painted otherwise.
    if (C->Brush().Style() == bsClear) {
        if (HasBackground())
            PaintPageBackground(C, R);
        return;
    }
    C->FillRect(R);
}

void TRtRTFTextInput::DrawTextAt(TCanvas* C, int32_t X, const AnsiString& Text, const TRect& R, int32_t Baseline)
{
    if (!C || Text.empty())
        return;
    // Each character is measured alone with the canvas font, so no pair adjustment applies between
    // them.
    std::vector<int32_t> dx;
    TTextMetric tm = C->GetTextMetrics();
    for (char ch : Text)
        dx.push_back(C->TextWidth(AnsiString(1, ch)));
    QPainter* p = C->Painter();
    if (!p)
        return;
    p->save();
    // The clip is narrowed to R inside save and restore, so the caller's clip is back afterwards.
    p->setClipRect(QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top), Qt::IntersectClip);
    const bool clear = C->Brush().Style() == bsClear;
    // With a clear brush the background under the text, from ascent to descent, is painted again
    // first, so the text does not land on stale pixels.
    if (clear && HasBackground()) {
        int32_t w = 0;
        for (int32_t d : dx)
            w += d;
        PaintPageBackground(C, TRect{X, Baseline - tm.tmAscent, X + w, Baseline + tm.tmDescent});
    }
    // The run is filled under the text only when the brush is not clear.
    WriteRun(C, X, Baseline, reinterpret_cast<const uint8_t*>(Text.data()), dx.data(), int32_t(Text.size()), !clear,
             tm.tmHeight);
    p->restore();
}

// ---- text output ---------------------------------------------------------------------------------------------

void TRtRTFTextInput::WriteRun(TCanvas* C, int32_t X, int32_t Baseline, const uint8_t* Chars, const int32_t* Dx,
                               int32_t N, bool Opaque, int32_t Height)
{
    if (!C || N <= 0)
        return;
    QPainter* p = C->Painter();
    if (!p)
        return;
    // A symbol font has no face here: its marks come from a face that has them.
    const AnsiString fontName = C->Font().Name();
    int32_t charset = C->Font().Charset();
    // WingDings and Symbol are matched without regard to case; the face is taken from DejaVu Sans,
    // the canvas font gets its name back at once, and the characters are later mapped to Unicode
    // using the name the canvas had.
    const bool symbol = SameText(fontName, "WingDings") || SameText(fontName, "Symbol");
    if (symbol) {
        charset = SYMBOL_CHARSET;
        C->Font().SetName("DejaVu Sans");
    }
    const QRawFont face = C->RawFont();
    if (symbol)
        C->Font().SetName(fontName);
    // Simple output: the font's own advances, and no fill on a white or window-coloured brush.
    std::vector<int32_t> own;
    // SimpleTextOutput swaps the layout's advances for each character's own width, and a white or
    // window-coloured brush then fills nothing.
    if (SimpleTextOutput) {
        own.resize(size_t(N));
        for (int32_t i = 0; i < N; ++i)
            own[size_t(i)] = C->TextWidth(AnsiString(1, char(Chars[i])));
        Dx = own.data();
        const TColor b = C->Brush().Color();
        Opaque = Opaque && b != clWhite && b != clWindow;
    }
    int32_t total = 0;
    for (int32_t i = 0; i < N; ++i)
        total += Dx[i];
    // The fill spans the run's total advance from the ascent down by the larger of Height and the
    // ascent; without a face 0.8 of Height is used as the ascent.
    if (Opaque) {
        const double ascent = face.isValid() ? face.ascent() : Height * 0.8;
        p->fillRect(QRectF(X, Baseline - ascent, total, std::max<double>(Height, ascent)),
                    ToQColor(C->Brush().Color()));
    }
    // Without a usable face nothing more is drawn than the fill.
    if (!face.isValid())
        return;
    // Characters by the font's charset; those below 32 are drawn as blanks.
    std::string text(reinterpret_cast<const char*>(Chars), size_t(N));
    for (char& ch : text)
        if (uint8_t(ch) < 32)
            ch = ' ';
    // When TextDrawn is set, each run that reaches the device's visible and clipped area appends
    // its x, baseline and characters as one text line.
    if (TextDrawn) {
        // Only runs that reach into what the device shows count.
        const QRectF box(X, Baseline - face.ascent(), std::max(total, 1), face.ascent() + face.descent());
        // The device's rectangle is mapped back through the inverted world transform into layout
        // units, where the run's box is measured.
        QRectF shown = p->transform().inverted().mapRect(QRectF(0, 0, p->device()->width(), p->device()->height()));
        if (p->hasClipping())
            shown &= p->clipBoundingRect();
        if (shown.intersects(box) && (!C->HasClipRegion() || C->ClipRegion().intersects(box.toAlignedRect())))
            *TextDrawn += std::to_string(X) + ',' + std::to_string(Baseline) + ' ' + text + '\n';
    }
    // The runs are placed at the origin and drawn at the first character's.
    QList<QGlyphRun> runs;
    // For a symbol font each byte becomes Unicode for its charset and font name, unmapped ones
    // become blanks, and the glyphs sit at the running sum of the advances: Dx 10 and 12 give
    // positions 0 and 10.
    if (symbol) {
        QString s;
        s.reserve(N);
        for (const char ch : text) {
            const char32_t u = RtCharToUnicode(uint8_t(ch), charset, fontName);
            s.append(QChar(char16_t(u ? u : U' ')));
        }
        const QList<quint32> glyphs = face.glyphIndexesForString(s);
        QList<QPointF> positions;
        double x = 0;
        for (qsizetype i = 0; i < glyphs.size() && i < N; ++i) {
            positions.append(QPointF(x, 0));
            x += Dx[i];
        }
        QGlyphRun run;
        run.setRawFont(face);
        run.setGlyphIndexes(glyphs.mid(0, positions.size()));
        run.setPositions(positions);
        runs.append(run);
    } else {
        // Other runs are shaped by GlyphRuns with the given advances.
        runs = GlyphRuns.Runs(face, charset, text, Dx);
    }
    p->setPen(ToQColor(C->Font().Color()));
    // Glyph filtering against the clip runs only on a raster engine with a clip region; other
    // devices always get whole runs.
    const bool pixels = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
    for (const QGlyphRun& run : runs)
        if (pixels && C->HasClipRegion()) {
            // 1 / PaintScale() is one device pixel in layout units, the size DrawGlyphsInClip
            // widens its margins by.
            GlyphsDrawn += DrawGlyphsInClip(p, QPointF(X, Baseline), run, C->ClipRegion(), 1 / PaintScale());
        } else {
            p->drawGlyphRun(QPointF(X, Baseline), run);
            GlyphsDrawn += run.glyphIndexes().size();
        }
    // Strike-out is a bar centred half the x-height above the baseline, at least one device pixel
    // thick, across the run's total width.
    if (C->Font().Style() & fsStrikeOut) {
        const double t = std::max(1.0 / PaintScale(), face.lineThickness());
        p->fillRect(QRectF(X, Baseline - face.xHeight() / 2 - t / 2, total, t), ToQColor(C->Font().Color()));
    }
}

// ---- the content of one line -------------------------------------------------------------------------------------

void TRtRTFTextInput::PaintContent(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    if (!c)
        return;
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    const bool screen = Displays();
    // The brush and pen are reset to solid paper first, so nothing carries over from the last line
    // painted.
    c->Brush().SetStyle(bsSolid);
    c->Brush().SetColor(GetPaperColor());
    c->Pen().SetStyle(psSolid);
    // Cell neighbours are found before any fill, as PaintBorders at the end depends on them.
    FindCellNeighbours(Rec);

    // Areas.
    SelectRunBackground(Rec, nullptr, false);
    // A footer-gap record built by PaintHeaderFooter only fills its space below, on screen, and
    // paints nothing else.
    if (Rec.AreaFlags & afFooter) {
        if (screen)
            FillArea(c, Rec.SpaceAfter);
        return;
    }
    // A labelled paragraph draws its name in a column LabelWidth wide at its left on the first
    // line; the area background is then selected again for the fills that follow.
    if (par->ExtFlags & parxLabel) {
        const int32_t lw = TwipsToLayoutX(par->LabelWidth);
        if (lw > 0 && line == par->Lines) {
            AnsiString name;
            GetParName(par, name);
            TAttr a = par->ParAttr;
            SelectCharFont(&a, nullptr, nullptr, 0);
            DrawTextAt(c, Rec.LeftX, name, TRect{Rec.LeftX, Rec.Text.Top, Rec.LeftX + lw, Rec.Text.Bottom},
                       Rec.Baseline);
            SelectRunBackground(Rec, nullptr, false);
        }
    }
    FillArea(c, Rec.ParLeft);
    FillArea(c, Rec.ParRight);
    // Margins, spacing, gap lines, header, footer and desk strips are screen-only decorations.
    if (screen)
        PaintMarginsAndGaps(Rec);

    // A paragraph object paints itself into the text area instead of the text.
    if (PaintParObjectInstead(Rec))
        return;

    // The text area before the first character, then the numbering in it.
    int32_t x = Rec.RunStart;
    SelectRunBackground(Rec, nullptr, false);
    // Fills from the text's left edge up to the first run, covering alignment space and the
    // number's place, before the number is drawn over it.
    FillArea(c, TRect{Rec.Text.Left, Rec.Text.Top, x, Rec.Text.Bottom});
    PaintParNumber(Rec);

    // An empty line only gets its text area filled.
    bool visible = false;
    // A line holding only line feeds or zero-width characters counts as empty.
    for (int32_t i = 0; i < line->Length && !visible; ++i)
        visible = Rec.Attrs[i].Width > 0 && line->Chars[i] != 10;
    if (visible) {
        PaintRuns(Rec);
        // Advances are never negative: the line's end is its rightmost x.
        x = std::max(Rec.RunStart, GetCharX(par, line, line->Length) + LeftX + CanvasLeft);
    }

    // Line end marks, then the rest of the text area.
    if (screen && !Rec.Grey && !(par->ExtFlags & parxDrawnWhole))
        x = PaintLineEndMarks(Rec, x);
    // The rest of the text area is highlighted only when the selection runs past the line's end.
    SelectRunBackground(Rec, nullptr, Rec.ExtendsPastEnd && Rec.PartSelected);
    FillArea(c, TRect{x, Rec.Text.Top, Rec.Text.Right, Rec.Text.Bottom});
    // Borders come last so that no fill covers them.
    PaintBorders(Rec);
}

// The margins, the space before and after the paragraph, the page gap with its line, and the
// desktop strips around the page.
void TRtRTFTextInput::PaintMarginsAndGaps(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    c->Brush().SetStyle(bsSolid);
    // Margins take white or the paper colour, or a clear brush when a background picture or page
    // buffer should show.
    c->Brush().SetColor((EngineOptions & eoWhiteFills) ? clWhite : GetPaperColor());
    if (HasBackground())
        c->Brush().SetStyle(bsClear);
    if (Rec.AreaFlags & afMarginLeft)
        FillArea(c, Rec.MarginLeft);
    if (Rec.AreaFlags & afMarginRight)
        FillArea(c, Rec.MarginRight);
    const bool firstLine = line == par->Lines;
    const bool lastLine = !line->Next;
    // Shading covers the space before and after the paragraph too.
    SelectRunBackground(Rec, nullptr, false);
    if (Rec.AreaFlags & afSpaceBefore) {
        TRect r = Rec.SpaceBefore;
        if ((Rec.AreaFlags & afShading) && firstLine) {
            TRect outside = r;
            FillArea(c, TRect{r.Left, r.Top, Rec.LeftX, r.Bottom});
            FillArea(c, TRect{Rec.RightX, r.Top, r.Right, r.Bottom});
            r = TRect{Rec.LeftX, outside.Top, Rec.RightX, outside.Bottom};
        }
        FillArea(c, r);
    }
    // The space after is left to the first cell of a row; unless this is a shaded paragraph's last
    // line the brush goes back to paper (clear over a background), so shading stops at the
    // paragraph.
    if ((Rec.AreaFlags & afSpaceAfter) && !(par->Flags & parfNotFirstCell)) {
        TRect r = Rec.SpaceAfter;
        if (!((Rec.AreaFlags & afShading) && lastLine)) {
            c->Brush().SetStyle(HasBackground() ? bsClear : bsSolid);
            c->Brush().SetColor(GetPaperColor());
        }
        FillArea(c, r);
    }
    PaintPageGapLine(Rec);
    // The space above a page's first line holds its header; in the page-layout view the space
    // below a page's last line holds its bottom margin with the footer.
    if (!Rec.Grey) {
        if (ShowsSpecialText(par, line, true))
            PaintHeaderFooter(line, Rec, true);
        if (ShowsSpecialText(par, line, false))
            PaintHeaderFooter(line, Rec, false);
    }
    // Desktop strips and page-gap strips, each with the page's edge along it.
    const uint16_t strips[] = {afDeskLeft, afDeskRight, afGapAbove, afGapBelow};
    const TRect* rects[] = {&Rec.DeskLeft, &Rec.DeskRight, &Rec.GapAbove, &Rec.GapBelow};
    // One device pixel in layout units, at least 1, used for the page edges.
    const int32_t p1 = std::max(1, ScreenToDoc(1));
    for (int k = 0; k < 4; ++k) {
        // The gap below is skipped when a gap line is drawn in that space, or in later cells of a
        // row.
        if (!(Rec.AreaFlags & strips[k]) || (k == 3 && (Rec.GapKind != 0 || (par->Flags & parfNotFirstCell))))
            continue;
        const TRect& r = *rects[k];
        FillBrushRect(c, r, GapColor);
        std::vector<TRect> edges;
        // Desk strips get a line on both of their sides; the gap above gets one along its bottom
        // and the gap below along its top, each only across the page's width.
        if (k == 0)
            edges = {TRect{r.Right - p1, r.Top, r.Right, r.Bottom}, TRect{r.Left, r.Top, r.Left + p1, r.Bottom}};
        else if (k == 1)
            edges = {TRect{r.Left, r.Top, r.Left + p1, r.Bottom}, TRect{r.Right - p1, r.Top, r.Right, r.Bottom}};
        else if (k == 2)
            edges = {TRect{Rec.PageLeft, r.Bottom - p1, Rec.PageRight, r.Bottom}};
        else
            edges = {TRect{Rec.PageLeft, r.Top, Rec.PageRight, r.Top + p1}};
        for (const TRect& e : edges)
            FillBrushRect(c, e, DefaultTextColor);
    }
}

// The line across the page gap, with the page number in it when shown.
void TRtRTFTextInput::PaintPageGapLine(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    TParagraph* par = Rec.Par;
    // Drawn only in the space after, for a row's first cell and outside grey mode.
    if (Rec.GapKind != 0 && !(par->Flags & parfNotFirstCell) && !Rec.Grey) {
        const TRect g = Rec.SpaceAfter;
        const int32_t mid = (g.Top + g.Bottom) / 2;
        int32_t right = g.Right;
        // Rec.PageNr + 1 turns the zero-based page of the line into the number shown; GapKind 5
        // shows none.
        if (ViewOptions.Has(rtShowPageNRinGap) && Rec.GapKind != 5) {
            AnsiString label;
            if (OnGetPageGapText)
                OnGetPageGapText(OwnerControl, Rec.PageNr + 1, label);
            else
                label = DefaultPageGapText(Rec.PageNr + 1);
            if (!label.empty()) {
                c->Font().SetName("Arial");
                c->Font().SetCharset(DEFAULT_CHARSET);
                c->Font().SetStyle(0);
                // The label is at most two thirds of the gap high and at most 20 window pixels,
                // and sits at the right; the line then stops at its left edge.
                c->Font().SetHeight(-std::min((g.Bottom - g.Top) * 2 / 3, ScreenToDoc(20)));
                c->Font().SetColor(DefaultTextColor);
                const int32_t w = c->TextWidth(label);
                right = g.Right - w;
                c->Brush().SetStyle(bsClear);
                // The baseline lies half the ascent below the gap's middle, centring the label on
                // the line.
                DrawTextAt(c, right, label, g, mid + c->GetTextMetrics().tmAscent / 2);
            }
        }
        if (QPainter* p = c->Painter()) {
            // GapKind 1 gives a dotted line, 2 dashed, 5 no line and any other value a solid one.
            const Qt::PenStyle style = Rec.GapKind == 1   ? Qt::DotLine
                                       : Rec.GapKind == 2 ? Qt::DashLine
                                       : Rec.GapKind == 5 ? Qt::NoPen
                                                          : Qt::SolidLine;
            // One device pixel wide at any zoom.
            p->setPen(QPen(ToQColor(DefaultTextColor), 1.0 / PaintScale(), style));
            p->drawLine(QPointF(g.Left, mid), QPointF(right, mid));
        }
    }
}

// Paints the paragraph's object over its text area; false when the paragraph has none.
bool TRtRTFTextInput::PaintParObjectInstead(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    TParagraph* par = Rec.Par;
    if (TRtParObject* po = FindParObject(par)) {
        TTextObj* ref = ObjRefList()->GetTextObj(po->RefId);
        if (auto* obj = ref ? dynamic_cast<TRtObject*>(ref->Object) : nullptr) {
            c->Brush().SetStyle(bsSolid);
            c->Brush().SetColor(GetPaperColor());
            c->FillRect(Rec.Text);
            c->Brush().SetStyle(bsClear);
            c->Font().SetColor(DefaultTextColor);
            c->Font().SetStyle(0);
            // Default font height in layout units from a point size at 72 points per inch, scaled
            // by Resizing: a size of 10 at 96 units per inch gives 13.
            int32_t height = MulDiv(RtDefaultFontSize, Header()->LayoutYRes, 72);
            if (Resizing != 100)
                height = MulDiv(height, Resizing, 100);
            c->Font().SetHeight(-height);
            obj->EnsureLoaded();
            obj->PaintTo(c, Rec.Text);
            SelectRunBackground(Rec, nullptr, false);
            if (Rec.AreaFlags & afSpaceBefore)
                FillArea(c, Rec.SpaceBefore);
            // Borders are still drawn around the object, as around text.
            PaintBorders(Rec);
            return true;
        }
    }
    return false;
}

// The paragraph's number at the start of its first line.
void TRtRTFTextInput::PaintParNumber(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    // Only the first line of a numbered paragraph shows a number.
    const bool numberLine = line == par->Lines && (Numbered(par) || (par == CursorPar && line->Length == 0 && Numbered(par)));
    if (numberLine) {
        TRtRTFNumberingStyle* style = nullptr;
        AnsiString text;
        GetParNumberText(par, style, text);
        // The number text and its font name are each cut to 127 characters.
        Rec.NumberText = text.substr(0, 127);
        Rec.NumberFont = style ? style->Font.substr(0, 127) : AnsiString();
        if (!text.empty()) {
            // The number takes the first character's look, or the paragraph's when the line is
            // empty.
            TAttr first = line->Length > 0 && Rec.Attrs ? Rec.Attrs[0] : par->ParAttr;
            PaintingNumber = true;
            SelectCharFont(&first, nullptr, nullptr, 0);
            PaintingNumber = false;
            if (!Rec.NumberFont.empty()) {
                c->Font().SetName(Rec.NumberFont);
                c->Font().SetCharset(DEFAULT_CHARSET);
            }
            SelectRunBackground(Rec, nullptr, false);
            // Centred and right aligned numbers move by AlignOffset so they stay just before their
            // text.
            const int32_t at = Rec.Text.Left + (par->Align == paralCenter || par->Align == paralRight ? Rec.AlignOffset : 0);
            DrawTextAt(c, at, Rec.NumberText, Rec.Text, Rec.Baseline);
        }
    }
}

void TRtRTFTextInput::PaintRuns(TRtLinePaintRecord& Rec)
{
    TCanvas* c = PaintingCanvas;
    TLine* line = Rec.Line;
    const bool screen = Displays();
    // Block-justified paragraphs, or SplitAtBlanks, split runs at blanks; tabs end runs when
    // printing or when tab marks are shown.
    TRunSplitter runs(Rec, screen, Rec.Par->Align == paralBlock || SplitAtBlanks,
                      !screen || ViewOptions.Has(rtShowTAB));
    // The baseline state starts as after a normal run whose ascent is the line's base.
    TRunBaseline shift{true, line->Base};
    int32_t x = Rec.RunStart;
    while (runs.Next()) {
        const TAttr& a = Rec.Attrs[runs.Start];
        const int32_t runWidth = runs.Width();
        // A field's text takes the field-object look.
        PaintingField = runs.Object && FieldOf(a);
        SelectCharFont(&a, Rec.Par, line, runs.Start);
        SelectRunBackground(Rec, &a, runs.Selected);
        // Grey header and footer text on screen is drawn in grey unless the view option keeps its
        // colours.
        if (Rec.Grey && screen && !ViewOptions.Has(rtDontGrayHeaderFooterInLayout))
            c->Font().SetColor(Grey);
        const int32_t baseline = shift.Of(Rec.Baseline, a, line->Base, FontSub, FontSuper);
        // An opaque brush fills the run over the text's full height before its text; a clear brush
        // keeps what is already painted.
        if (c->Brush().Style() != bsClear)
            c->FillRect(TRect{x, Rec.Text.Top, x + runWidth, Rec.Text.Bottom});
        PaintRunText(Rec, a, runs.Object, x, baseline, runWidth, runs.Chars, runs.Dx);
        // Strokes are left out in grey mode; formatting marks appear only on screen.
        if (QPainter* p = c->Painter(); p && !Rec.Grey) {
            PaintRunStrokes(p, Rec, a, x, baseline, runWidth);
            if (screen)
                PaintFormattingMarks(p, Rec, x, baseline, runs.Chars, runs.Dx);
        }
        PaintingField = false;
        x += runWidth;
    }
}

TRtObjectField* TRtRTFTextInput::FieldOf(const TAttr& A)
{
    TTextObj* ref = ObjRefList()->GetTextObj(int32_t(A.Tag));
    // Only inline references (kind neither 1 nor 2) can hold a field.
    return ref && ref->Kind != 1 && ref->Kind != 2 ? dynamic_cast<TRtObjectField*>(ref->Object) : nullptr;
}

// A field's text in its cell; a tag field shows its box: background and frame in its colours
// when its options say so, the corners it cuts off in the paper colour.
void TRtRTFTextInput::PaintFieldObject(TRtLinePaintRecord& Rec, TTextObj* Ref, TRtObjectField* Field, int32_t X,
                                       int32_t Baseline, int32_t RunWidth)
{
    TCanvas* c = PaintingCanvas;
    AnsiString text;
    Field->GetFieldText(false, text);
    // The cell is at least as wide as the field's text, even when the run is narrower.
    const TRect cell{X, Rec.Text.Top, X + std::max(RunWidth, c->TextWidth(text)), Rec.Text.Bottom};
    // The field's place and size in layout units of the text.
    Ref->RectLeft = cell.Left - LeftX - CanvasLeft;
    Ref->RectTop = cell.Top + TopY - CanvasTop;
    Ref->RectWidth = cell.Right - cell.Left;
    Ref->RectHeight = cell.Bottom - cell.Top;
    auto* tag = dynamic_cast<TRtTagField*>(Field);
    // Only tag fields with ShowFrame draw a box; background colour and frame colour each apply
    // only when their option is set.
    if (tag && tag->ShowFrame && !Rec.Grey) {
        const TRtObjectFieldFrameOpt o = tag->BoxOpt;
        if (o.Has(rtfoBackColor)) {
            c->Brush().SetStyle(bsSolid);
            c->Brush().SetColor(tag->BackColor);
        }
        c->Pen().SetStyle(psSolid);
        // A pen of one device pixel, at least 1 unit.
        c->Pen().SetWidth(std::max(1, ScreenToDoc(1)));
        c->Pen().SetColor(o.Has(rtfoFrameColor) ? tag->FrameColor : c->Font().Color());
        const int32_t l = cell.Left, t = cell.Top, r = cell.Right - 1, b = cell.Bottom - 1;
        if (o.Has(rtfoBox)) {
            c->Rectangle(cell.Left, cell.Top, cell.Right, cell.Bottom);
        } else {
            // Without a full box the frame is an octagon with corners of four device pixels cut on
            // the chosen sides; the cell is first filled with paper so the cut corners show it,
            // then the saved brush comes back for the octagon's inside.
            const int32_t d = ScreenToDoc(4);
            const int32_t dl = o.Has(rtfoCornersLeft) ? d : 0, dr = o.Has(rtfoCornersRight) ? d : 0;
            const TBrush brush = c->Brush();
            FillBrushRect(c, cell, (EngineOptions & eoWhiteFills) ? clWhite : GetPaperColor());
            c->Brush() = brush;
            c->Polygon({TPoint{l + dl, t}, TPoint{r - dr, t}, TPoint{r, t + dr}, TPoint{r, b - dr}, TPoint{r - dr, b},
                        TPoint{l + dl, b}, TPoint{l, b - dl}, TPoint{l, t + dl}});
        }
        c->Brush().SetStyle(bsClear);
    }
    // The text is centred in the cell horizontally.
    DrawTextAt(c, X + (cell.Right - cell.Left - c->TextWidth(text)) / 2, text, cell, Baseline);
}

// Draws a run's characters (with the hot effect when it is on), or the object or field it holds.
void TRtRTFTextInput::PaintRunText(TRtLinePaintRecord& Rec, const TAttr& a, bool object, int32_t x, int32_t baseline,
                                   int32_t runWidth, const std::vector<uint8_t>& chars, const std::vector<int32_t>& dx)
{
    TCanvas* c = PaintingCanvas;
    TLine* line = Rec.Line;
    const bool screen = Displays();
    if (object) {
        TTextObj* ref = ObjRefList()->GetTextObj(int32_t(a.Tag));
        if (ref && ref->Kind != 1 && ref->Kind != 2) {
            if (auto* field = dynamic_cast<TRtObjectField*>(ref->Object)) {
                PaintFieldObject(Rec, ref, field, x, baseline, runWidth);
            } else {
                // An object no higher above its base than the line's base sits on the baseline; a
                // taller one starts at the text area's top.
                const int32_t top = a.Base <= line->Base ? baseline - a.Height : Rec.Text.Top;
                PaintObjectAt(ref, c, TRect{x, top, x + runWidth, top + a.Height}, runWidth, a.Height);
            }
        }
    } else {
        // No text is drawn when printing with rtIgnoreText or for characters lower than
        // MinCharHeight; objects in the text are still painted.
        const bool drawText = !(!screen && PrintOptions.Has(rtIgnoreText)) &&
                              !(MinCharHeight > 0 && a.Height < MinCharHeight);
        if (drawText && HotStyleActive && HotEffect != rteffNone) {
            // The hot effect: a shadow one pixel right and down, then the text lifted or outlined.
            const TColor textColour = c->Font().Color();
            const int32_t p1 = std::max(1, ScreenToDoc(1));
            auto write = [&](int32_t Dx, int32_t Dy, TColor Colour) {
                c->Font().SetColor(Colour);
                WriteRun(c, x + Dx, baseline + Dy, chars.data(), dx.data(), int32_t(chars.size()), false,
                         line->Height);
            };
            // First a shadow one pixel right and down in the effect colour.
            write(p1, p1, HotEffectColor);
            // Popup draws the text twice, one pixel up-left and one pixel up; otherwise an
            // effect-coloured copy one pixel up-left is followed by the text in place.
            if (HotEffect == rteffPopup) {
                write(-p1, -p1, textColour);
                write(0, -p1, textColour);
            } else {
                write(-p1, -p1, HotEffectColor);
                write(0, 0, textColour);
            }
        } else if (drawText) {
            WriteRun(c, x, baseline, chars.data(), dx.data(), int32_t(chars.size()), false, line->Height);
        }
    }
}

// Misspelling strokes, underlines and the debugging run box of a run.
void TRtRTFTextInput::PaintRunStrokes(QPainter* p, TRtLinePaintRecord& Rec, const TAttr& a, int32_t x,
                                      int32_t baseline, int32_t runWidth)
{
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    const bool screen = Displays();
    const double px = 1.0 / PaintScale();
    // Misspelling strokes.
    if (FontMisSpelled && screen) {
        p->setPen(QPen(QColor(255, 0, 0), px));
        for (double sx = x; sx + 2 * px <= x + runWidth; sx += 3 * px)
            p->drawLine(QPointF(sx + 2 * px, baseline), QPointF(sx - px, baseline + 2 * px));
    }
    if (FontUnderline) {
        // One pixel with fine underlines, else a tenth of the font height (a twentieth for a
        // double one), never under a pixel: a 20 unit font gives 2, or 1 doubled.
        double penW = ViewOptions.Has(rtDrawFineUnderlines)
                          ? px
                          : std::abs(FontHeightPx) / (FontDoubleUnderline ? 20.0 : 10.0);
        penW = std::max(penW, px);
        // Two pixels below the baseline on screen or in fixed-resolution mode; in print 30 twips
        // converted to layout units.
        double y = baseline + (screen || FixedResMode ? 2 * px : 2.0 * 15 * Header()->LayoutYRes / 1440);
        if (FontDoubleUnderline)
            y += ScreenToDoc(2) + penW;
        // The underline stays inside the text area, one pen width higher still on a bordered
        // paragraph's last line so it keeps clear of the bottom border.
        double limit = Rec.Text.Bottom - penW;
        if (!line->Next && (par->BrdLines & (brdBox | brdBottom)))
            limit -= penW;
        y = std::min(y, limit);
        // Hyperlinks that are also underlined get a dotted line.
        const bool dotted = a.Style.Has(afsHyperLink) && a.Style.Has(afsUnderline);
        TColor colour = Rec.Grey && !ViewOptions.Has(rtDontGrayHeaderFooterInLayout) ? Grey : UnderlineColor;
        p->setPen(QPen(ToQColor(colour), penW, dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap));
        p->drawLine(QPointF(x, y), QPointF(x + runWidth, y));
        // The second line of a double underline lies two pen widths above the first.
        if (FontDoubleUnderline)
            p->drawLine(QPointF(x, y - 2 * penW), QPointF(x + runWidth, y - 2 * penW));
    }
    if (ShowRunBoxes) {
        p->setPen(QPen(Qt::black, px));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(x, Rec.Text.Top, runWidth, Rec.Text.Bottom - Rec.Text.Top));
    }
}

// Formatting marks of tabs and blanks.
void TRtRTFTextInput::PaintFormattingMarks(QPainter* p, TRtLinePaintRecord& Rec, int32_t x, int32_t baseline,
                                           const std::vector<uint8_t>& chars, const std::vector<int32_t>& dx)
{
    // Returns unless tab, blank or hard blank marks are shown.
    if (!ViewOptions.Has(rtShowTAB) && !ViewOptions.Has(rtShowSPC) && !ViewOptions.Has(rtShowHardSPC))
        return;
    TCanvas* c = PaintingCanvas;
    TLine* line = Rec.Line;
    const double px = 1.0 / PaintScale();
    double cx = x;
    const double s = 2 * px;
    p->setPen(QPen(ToQColor(c->Font().Color()), px));
    for (size_t k = 0; k < chars.size(); ++k) {
        const uint8_t ch = chars[k];
        const double w = dx[k];
        // A tab's mark is an arrow from a quarter to three quarters of its width at the line's
        // middle, its head a triangle two pixels across.
        if (ch == 9 && ViewOptions.Has(rtShowTAB) && w > 0) {
            const double mid = (Rec.Text.Top + Rec.Text.Bottom) / 2.0;
            const double tip = cx + w * 3 / 4;
            p->drawLine(QPointF(cx + w / 4, mid), QPointF(tip, mid));
            p->drawLine(QPointF(tip, mid), QPointF(tip - s, mid + s));
            p->drawLine(QPointF(tip - s, mid + s), QPointF(tip - s, mid - s));
            p->drawLine(QPointF(tip - s, mid - s), QPointF(tip, mid));
        } else if ((ch == 32 && ViewOptions.Has(rtShowSPC)) || (ch == 160 && ViewOptions.Has(rtShowHardSPC))) {
            const TRtWidthTable* t = CurrentWidths();
            const double normal = t ? t->Widths[32] : w;
            const double centre = w > normal ? cx + normal / 2 : cx + w / 2;
            const double y = baseline - (t ? t->Ascent : line->Base) / 2.0;
            p->fillRect(QRectF(centre, y, px, px), ToQColor(c->Font().Color()));
        }
        cx += w;
    }
}

int32_t TRtRTFTextInput::PaintLineEndMarks(TRtLinePaintRecord& Rec, int32_t X)
{
    TLine* line = Rec.Line;
    TParagraph* par = Rec.Par;
    const bool lastLine = !line->Next;
    const bool lineBreak = line->Length > 0 && line->Chars[line->Length - 1] == 10;
    AnsiString mark;
    AnsiString font;
    bool small = false;
    // Paragraph-end marks are shown only on the paragraph's last line, with separate marks for a
    // table cell's end and before a paragraph starting a new page.
    if (ViewOptions.Has(rtShowCR) && lastLine) {
        if (par->Flags & parfTableCell) {
            mark = "\xA4";
            font = "Arial";
        } else if (par->Next && (par->Next->Flags & parfNewPage)) {
            mark = "\xB6\xAC";
        } else {
            mark = "\xB6";
        }
    } else if (ViewOptions.Has(rtShowNL) && lineBreak) {
        mark = AnsiString(1, char(195));
        font = "WingDings";
        small = true;
    } else if ((line->Flags & linfHyphenated) && (ViewOptions.Has(rtShowCR) || ViewOptions.Has(rtShowNL))) {
        mark = "-";
    }
    if (mark.empty())
        return X;
    // The mark takes the look of the line's last character, or the paragraph's on an empty line.
    TAttr a = line->Length > 0 && Rec.Attrs ? Rec.Attrs[line->Length - 1] : par->ParAttr;
    SelectCharFont(&a, nullptr, nullptr, 0);
    TCanvas* c = PaintingCanvas;
    if (!font.empty()) {
        c->Font().SetName(font);
        c->Font().SetCharset(font == "WingDings" ? SYMBOL_CHARSET : DEFAULT_CHARSET);
    }
    if (small)
        c->Font().SetHeight(c->Font().Height() * 3 / 4);
    c->Font().SetColor(DefaultTextColor);
    c->Brush().SetStyle(bsSolid);
    c->Brush().SetColor(GetPaperColor());
    // After a line feed the mark takes its place.
    int32_t at = X;
    // After a line feed the mark starts at the feed's own x, because the x passed in already
    // includes the feed's width.
    if (lineBreak && Rec.Attrs)
        at -= Rec.Attrs[line->Length - 1].Width;
    DrawTextAt(c, at, mark, Rec.Text, Rec.Baseline);
    // Never less than X, so the fill that follows starts past the mark.
    return std::max(X, at + c->TextWidth(mark));
}

// ---- borders -------------------------------------------------------------------------------------------------------

TColor TRtRTFTextInput::BorderColour(const TParagraph* Par, int32_t Side) const
{
    // Side 0 left, 1 top, 2 right, 3 bottom; the colour slots are top, bottom, left, right.
    static constexpr int slotOf[4] = {2, 0, 3, 1};
    // Side to slot, for example side 0 (left) reads slot 2.
    const int slot = slotOf[Side];
    const std::array<uint8_t, 4>& colours = (Par->Flags & parfTableCell) && Par->Cell ? Par->Cell->BrdColor
                                                                                       : Par->BrdColor;
    int32_t index = 0;
    if (Header()->Colors16) {
        // In 16-colour mode two indexes share a byte, the even slot in the low nibble: left (slot
        // 2) reads the low nibble of byte 1.
        const uint8_t b = colours[size_t(slot / 2)];
        index = slot % 2 == 0 ? (b & 0x0F) : (b >> 4);
    } else {
        index = colours[size_t(slot)];
    }
    // Index 0 means automatic: black in plain colour mode, the default text colour otherwise.
    if (index == 0)
        return PlainColorMode ? clBlack : DefaultTextColor;
    return GetColorEntry(index);
}

int32_t TRtRTFTextInput::BorderWidth(const TParagraph* Par, bool GreyMode) const
{
    const bool cell = (Par->Flags & parfTableCell) && Par->Cell;
    const uint8_t byte = cell ? Par->Cell->BrdWidth : Par->BrdWidth;
    const bool hairline = (Par->BrdOptions & 2) != 0;
    const int32_t res = Header()->LayoutYRes;
    // Half the width byte taken as twips, in layout units: 30 at 96 units per inch gives 30 * 96 /
    // 1440 / 2 = 1; a hairline is one device pixel.
    int32_t w = hairline ? std::max(1, ScreenToDoc(1)) : byte * res / 1440 / 2;
    const bool grid = ViewOptions.Has(rtShowGridlines) && Displays() && !GreyMode && !hairline;
    // A zero byte, a width under 1, or gridline view for borders that are not hairlines fall back
    // to DefaultBorderWidth twips, at least 1 unit.
    if (byte == 0 || w < 1 || grid)
        w = std::max(1, DefaultBorderWidth * res / 1440);
    return w;
}

void TRtRTFTextInput::DrawBorderSide(TRtLinePaintRecord& Rec, int32_t Side, bool Draw, TColor Colour, bool Second)
{
    TCanvas* c = PaintingCanvas;
    QPainter* p = c ? c->Painter() : nullptr;
    if (!p)
        return;
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    const bool firstLine = line == par->Lines;
    const bool lastLine = !line->Next;
    int32_t w = BorderWidth(par, Rec.Grey);
    const double px = 1.0 / PaintScale();
    if (FixedResMode && w > 0 && w < ScreenToDoc(1))
        w = ScreenToDoc(1) + 1;
    // Below 100 percent zoom, outside fixed resolution, the right and bottom edges move in by one
    // more width so they stay inside the paragraph.
    const int32_t inset = (Zooming >= 100 || FixedResMode) ? 0 : w;
    // Top and bottom reach into the space above and below only on the first and last line, so the
    // border encloses the paragraph's spacing.
    const int32_t top = Rec.Text.Top - (firstLine ? line->SpaceAbove : 0);
    const int32_t bottom = Rec.Text.Bottom + (lastLine ? line->SpaceBelow : 0);
    const int32_t left = Rec.LeftX, right = Rec.RightX;
    TColor colour = Colour;
    // A side not drawn (a gridline) takes the button-face colour; grey mode uses grey, and 3D
    // borders shadow the left and top and whiten the right and bottom.
    if (!Draw)
        colour = RtPlatform().SysColor(clBtnFace);
    else if (Rec.Grey && Displays())
        colour = Grey;
    else if (Border3D && Displays())
        colour = (Side == 0 || Side == 1) ? RtPlatform().SysColor(clBtnShadow) : clWhite;
    QRectF r;
    switch (Side) {
    case 0: r = QRectF(left, top, w, bottom - top); break;
    case 1: r = QRectF(left, top, right - left, w); break;
    case 2: r = QRectF(right - w - inset, top, w, bottom - top); break;
    default: r = QRectF(left, bottom - w - inset, right - left, w); break;
    }
    // The inner line of a double border sits two widths further in; on first and last lines the
    // vertical sides are shortened past the spacing and one width.
    if (Second) {
        const double d = 2.0 * w;
        switch (Side) {
        case 0: r.translate(d, 0); break;
        case 1: r.translate(0, d); break;
        case 2: r.translate(-d, 0); break;
        default: r.translate(0, -d); break;
        }
        if (Side == 0 || Side == 2) {
            if (firstLine)
                r.setTop(r.top() + line->SpaceAbove + w);
            if (lastLine)
                r.setBottom(r.bottom() - line->SpaceBelow - w);
        }
    }
    // Border option bit 1, a small zoom or the inner line draw a pen line along the rectangle's
    // centre; otherwise the rectangle is filled.
    const bool penLine = (par->BrdOptions & 1) || (Zooming < 100 && !FixedResMode) || Second;
    if (penLine) {
        p->setPen(QPen(ToQColor(colour), std::max<double>(w, px), Qt::SolidLine, Qt::FlatCap));
        if (Side == 0 || Side == 2)
            p->drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        else
            p->drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    } else {
        p->fillRect(r, ToQColor(colour));
    }
}

void TRtRTFTextInput::PaintBorders(TRtLinePaintRecord& Rec)
{
    TParagraph* par = Rec.Par;
    TLine* line = Rec.Line;
    const bool cell = (par->Flags & parfTableCell) != 0;
    if (!Displays() && PrintOptions.Has(rtIgnoreBorders))
        return;
    const bool firstLine = line == par->Lines;
    const bool lastLine = !line->Next;
    bool sides[4] = {false, false, false, false};
    bool doubled = false;
    if (cell && par->Cell) {
        const uint8_t f = par->Cell->BrdFlags;
        const bool all = (f & celbAll) != 0;
        sides[0] = all || (f & celbLeft);
        sides[2] = all || (f & celbRight);
        sides[1] = firstLine && (all || (f & celbTop));
        sides[3] = lastLine && (all || (f & celbBottom));
        doubled = (f & celbDouble) != 0;
        // A cell below that draws its top takes over the shared edge.
        if (sides[3] && Rec.CellBelow && Rec.CellBelow->Cell && !Rec.RowBelowNewPage) {
            const uint8_t b = Rec.CellBelow->Cell->BrdFlags;
            if ((b & celbAll) || (b & celbTop))
                sides[3] = false;
        }
        // A cell above that draws its bottom forces this cell's top, and a cell below that draws
        // its top suppresses this bottom, so the lower cell always draws the shared edge.
        if (firstLine && Rec.CellAbove && Rec.CellAbove->Cell) {
            const uint8_t a = Rec.CellAbove->Cell->BrdFlags;
            if ((a & celbAll) || (a & celbBottom))
                sides[1] = true;
        }
    } else if (par->BrdLines & brdPresent) {
        const uint16_t f = par->BrdLines;
        const bool all = (par->BrdOptions & 1) != 0;
        const bool box = (f & brdBox) != 0;
        sides[0] = box || all || (f & brdLeft);
        sides[2] = box || all || (f & brdRight);
        // The bottom is left out when the next paragraph is bordered too and continues on the same
        // page, neither a box nor the between-line option being set, so the paragraphs share one
        // frame.
        if (lastLine && (box || all || (f & brdBottom))) {
            TParagraph* n = par->Next;
            const bool merge = n && (n->BrdLines & brdPresent) && !(n->Flags & parfNewPage) && n->Lines &&
                               !(n->Lines->Flags & linfPageBreakAfter) && !(f & brdNoBetween) && !box;
            sides[3] = !merge;
        }
        // The top is left out on the same terms towards the prior paragraph.
        if (firstLine && (box || all || (f & brdTop))) {
            TParagraph* prior = par->Prior;
            const bool merge = prior && (prior->BrdLines & brdPresent) && !(prior->BrdLines & brdNoBetween) &&
                               !box && !(par->Flags & parfNewPage);
            sides[1] = !merge;
        }
        doubled = (f & brdDouble) != 0;
    } else if (!cell) {
        return;
    }
    // Gridlines mark a cell's edges that have no border, on screen and outside grey mode.
    const bool grid = cell && ViewOptions.Has(rtShowGridlines) && Displays() && !Rec.Grey;
    for (int side = 0; side < 4; ++side) {
        const bool edgeHere = side == 0 || side == 2 || (side == 1 && firstLine) || (side == 3 && lastLine);
        if (sides[side]) {
            DrawBorderSide(Rec, side, true, BorderColour(par, side), false);
            if (doubled)
                DrawBorderSide(Rec, side, true, BorderColour(par, side), true);
        } else if (grid && edgeHere) {
            DrawBorderSide(Rec, side, false, 0, false);
        }
    }
    // Bar tabs.
    if (par->BrdOptions & 64) {
        QPainter* p = PaintingCanvas->Painter();
        if (!p)
            return;
        const int32_t bw = BorderWidth(par, Rec.Grey);
        p->setPen(QPen(Qt::black, 1.0 / PaintScale()));
        if (!sides[3])
            p->drawLine(QPointF(Rec.LeftX, Rec.Text.Bottom - 1), QPointF(Rec.RightX, Rec.Text.Bottom - 1));
        const TTextHeader* h = Header();
        for (int k = 0; k < 64; ++k) {
            if (!(par->BarTabs & (uint64_t(1) << k)))
                continue;
            // The line lies a 25th of an inch left of the tab's position: at 1440 units per inch
            // that is 57 units.
            const int32_t tx = h->Tabs[size_t(k)].PixPos + LeftX + CanvasLeft - h->LayoutXRes / 25;
            if (tx <= Rec.LeftX || tx >= Rec.RightX)
                continue;
            p->drawLine(QPointF(tx, Rec.Text.Top + (sides[1] ? bw : 0)),
                        QPointF(tx, Rec.Text.Bottom - (sides[3] ? bw : 0)));
        }
    }
}

// ---- header and footer in the page gap -----------------------------------------------------------------------------

bool TRtRTFTextInput::ShowsSpecialText(TParagraph* Par, TLine* Line, bool IsHeader) const
{
    if (CompactView)
        return false;
    // Headers need only header display and space above the line; footers need the page-layout
    // view, space below and the page's last line.
    if (IsHeader)
        return HeadersInGap && Line->SpaceAbove > 0;
    return FootersInGap && Line->SpaceBelow > 0 && (LayoutFlags & lfPageLayoutView) && EndsPage(Par, Line);
}

void TRtRTFTextInput::RepaintEditedSpecialCopies()
{
    const TRtSpecialTextProperty* item = EditedSpecialText;
    if (!item)
        return;
    // Each line whose gap shows the edited item's kind is repainted, so copies on every page
    // follow the edit; RepaintLine itself passes over those outside the window.
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            if (ShowsSpecialText(p, l, item->Kind == rtIsHeader))
                RepaintLine(p, l);
}

void TRtRTFTextInput::PaintHeaderFooter(TLine* Line, TRtLinePaintRecord& Rec, bool IsHeader)
{
    const int32_t page = Line->PageNr;
    // Page 0 is the first page for these options.
    if (PrintHeaderFooter == rtrNever || (PrintHeaderFooter == rtrNotOnFirstPage && page == 0) ||
        (PrintHeaderFooter == rtrOnlyOnFirstPage && page != 0))
        return;
    TRtSpecialTextProperty* item =
        GetHeaderFooterForPage(page, IsHeader ? rtIsHeader : rtIsFooter, IsLastPage(page));
    if (!item || item->IsEmpty())
        return;
    const int32_t height = item->CalcHeight();
    // The record is kept and set to grey with text areas only while the item paints, then put
    // back.
    TRtLinePaintRecord saved = Rec;
    Rec.Grey = true;
    Rec.AreaFlags = afText | afParLeft | afParRight;
    int32_t top = 0;
    const TTextHeader* h = Header();
    if (IsHeader) {
        // A header ends where the line's text begins, so it fills the space above the line.
        top = Line->Top - TopY + CanvasTop - height;
    } else {
        const int32_t pageBottom = Line->Top + Line->Height + Line->SpaceBelow;
        const int32_t footer = TwipsToLayoutY(h->MarginFooter());
        const int32_t margin = TwipsToLayoutY(h->BottomMargin());
        // The footer's top lies the footer distance and the larger of the remaining bottom margin
        // and its height above the page's bottom: bottom 1000, footer 40, margin 100 and height 30
        // give 1000 - 40 - 60 = 900, before scrolling.
        top = pageBottom - footer - std::max(margin - footer, height) - TopY + CanvasTop;
        TRtLinePaintRecord gap = saved;
        gap.AreaFlags = afFooter;
        gap.SpaceAfter.Bottom = std::min(gap.SpaceAfter.Bottom, top);
        // The gap above the footer is filled first by a footer-only record that stops at the
        // footer's top.
        PaintContent(gap);
    }
    const int32_t savedLeft = CanvasLeft;
    PaintSpecialText(item, LeftX + CanvasLeft, top, page, true);
    CanvasLeft = savedLeft;
    Rec = saved;
    Rec.Grey = false;
    // The space after now begins below the footer, so fills made with this record afterwards leave
    // the footer alone.
    if (!IsHeader)
        Rec.SpaceAfter.Top = top + height;
}

void TRtRTFTextInput::PaintSpecialText(TRtSpecialTextProperty* Item, int32_t X, int32_t Y, int32_t Page, bool Grey)
{
    // What painting the item changes for its duration: the painting position and page, and the
    // page data of each line in turn.
    struct TRestore {
        // Restores the engine's offsets and painting page, and the spacing and page of the line
        // last taken, when painting ends in any way; Take puts back the previous line before
        // noting the next.
        TRtRTFTextInput& E;
        int32_t LeftX = E.LeftX, CanvasLeft = E.CanvasLeft, PaintingPage = E.PaintingPage;
        TLine* Line = nullptr;
        uint16_t SpaceAbove = 0, SpaceBelow = 0, PageNr = 0;
        void Take(TLine* L)
        {
            Put();
            Line = L;
            SpaceAbove = L->SpaceAbove;
            SpaceBelow = L->SpaceBelow;
            PageNr = L->PageNr;
        }
        void Put()
        {
            if (Line) {
                Line->SpaceAbove = SpaceAbove;
                Line->SpaceBelow = SpaceBelow;
                Line->PageNr = PageNr;
            }
            Line = nullptr;
        }
        ~TRestore()
        {
            Put();
            E.LeftX = LeftX;
            E.CanvasLeft = CanvasLeft;
            E.PaintingPage = PaintingPage;
        }
    } restore{*this};
    // LeftX is zeroed and the item placed through CanvasLeft = X, which already holds the caller's
    // scroll.
    LeftX = 0;
    CanvasLeft = X;
    PaintingPage = Page;
    // An item edited in the body's place lends the text its chain, laid out as the body: that
    // layout is not the painter's to change.
    const bool ownChain = !Item->Editing();
    if (ownChain)
        ReformatText(Item->Paragraphs());
    int32_t y = Y;
    for (TParagraph* p = Item->Paragraphs(); p; p = p->Next) {
        for (TLine* l = p->Lines; l; l = l->Next) {
            TRtLinePaintRecord r;
            r.Par = p;
            r.Line = l;
            r.Grey = Grey;
            r.PageNr = Page;
            restore.Take(l);
            // The page is clamped into 16 bits and the spacing cleared, so lines stack by their
            // heights alone.
            l->PageNr = uint16_t(std::clamp(Page, 0, 65535));
            l->SpaceAbove = l->SpaceBelow = 0;
            // Fields such as the page number take their text for this page.
            if (ownChain)
                UpdateFieldWidths(p, l);
            CalcLineRects(r, l, p, y);
            r.RunStart = LineStartX(p, l) + CanvasLeft;
            r.Baseline = y + l->Base;
            r.Attrs = l->Attrs;
            if (!r.Attrs) {
                r.TempAttrs.assign(size_t(l->Length) + 1, CurrentAttr);
                r.Attrs = r.TempAttrs.data();
            }
            PaintContent(r);
            // Each line starts where the one before ended.
            y += l->Height;
        }
    }
}
