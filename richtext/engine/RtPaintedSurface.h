#pragma once
// TRtPaintedSurface: what the engine's window surface shows of the text, kept so that a repaint
// paints only what changed: a record of each line painted, the view and the header and footer
// texts the surface was painted with, the pixels of changed lines that can stay, and the bands
// of lines gone or moved.
//
// The rule all of it serves: the surface equals a whole repaint of a fresh layout of the same text
// at the same view. With LUMI_RT_CHECK_SURFACE=1 in the environment every paint of the surface is
// checked against a whole repaint of the layout (Check). Its preconditions:
// - A record holds all a line's painting reads (TRtLineLook, its characters and attributes) as
//   they were when it was painted; while they stay alike, the surface shows the line right.
// - Records are compared only under the view they were painted with (TRtViewLook): any change
//   of it (scroll, zoom, size, options, the text edited in the body's place) paints the whole
//   surface, and a whole paint forgets every record (NoteWholePaint).
// - A line outside a table paints its band across the whole width: the records of other lines
//   inside that band are forgotten when it is noted. A line gone, or gone out of view, leaves its
//   band to be painted and its record is forgotten.
// - A change of the header and footer texts paints again every line whose gap shows one.
// - Records are keyed by lines that the layout frees and makes anew: a key is only compared,
//   never followed. A line broken anew is a new line: the record painted at its place (the same
//   paragraph and top) stands for it.
// - Pixels of a changed line are kept only where layout units are window pixels (zoom 100, no
//   device ratio, whole-byte pixels) and nothing but the lines paints the text rows (no
//   background picture, objects, attribute colour hook, highlighted style, run boxes or blank
//   area mark); the line keeps its rows, baseline and paragraph look, has no selection,
//   justified blanks, borders, cell or header or footer text in its spaces; each kept stretch
//   holds the same characters with the same attributes, drawn alike wherever they stand
//   (ShiftsExactly), less the line's height at either end. Kept pixels are moved before any band
//   is painted, and a stretch whose pixels another move overwrote is painted instead.
#include "RtRtfTxt.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

class TRtRTFTextInput;

// The part of a line inside the selection.
struct TRtLineSelection {
    bool Whole = false, Part = false, PastEnd = false;
    int32_t From = 0, To = 0;
    bool operator==(const TRtLineSelection&) const = default;
};

// All a line's painting reads of the line and its paragraph besides the characters and their
// attributes: what the window shows of it stays right while these stay as they were painted.
struct TRtLineLook {
    const TParagraph* Par = nullptr;
    int32_t Top = 0, Width = 0;
    uint16_t Length = 0, Height = 0, Base = 0, JustifyFrom = 0, JustifyExtra = 0, JustifyRest = 0, PageNr = 0,
             SpaceAbove = 0, SpaceBelow = 0, Flags = 0;
    std::array<int16_t, 7> ParSpacing{};   // indents, spaces and the numbering style
    uint16_t NumberExtra = 0, RunNumber = 0, BrdLines = 0;
    uint8_t NumLevel = 0, Color = 0, Shading = 0, PatColor = 0, Align = 0, BrdWidth = 0, BrdSpace = 0, TableLevel = 0,
            BrdOptions = 0;
    std::array<uint8_t, 4> BrdColor{};
    uint32_t ParFlags = 0, ExtFlags = 0;
    uint64_t Tabs = 0, BarTabs = 0;
    int32_t LinesBefore = 0;
    TAttr ParAttr;
    int16_t CellFree = 0, CellSpaceAbove = 0, StyleIndex = 0;
    // The cell of a table paragraph.
    int32_t CellLeftX = 0, CellRightX = 0, CellSpacing = 0, CellGap = 0;
    uint8_t CellBrdFlags = 0, CellBrdWidth = 0, CellBrdSpace = 0, CellVertAlign = 0;
    std::array<uint8_t, 4> CellBrdColor{};
    TRtLineSelection Selection;
    // An empty first line shows its paragraph's number only while the cursor is on it.
    bool EmptyWithCursor = false;
    bool operator==(const TRtLineLook&) const = default;
};

// What all lines' painting reads of the view: a change paints the whole window.
struct TRtViewLook {
    int32_t TopY = 0, LeftX = 0, Scale = 0, CanvasLeft = 0, CanvasTop = 0, VisibleWidth = 0, VisibleHeight = 0,
            Width = 0, Height = 0, PageWidth = 0, PageHeight = 0;
    uint32_t TextId = 0, EngineOptions = 0;
    uint16_t LayoutFlags = 0;
    uint64_t ViewOptions = 0;
    TColor GapColor = 0;
    bool HeadersInGap = false, FootersInGap = false, CompactView = false;
    bool operator==(const TRtViewLook&) const = default;
};

class TRtPaintedSurface {
public:
    explicit TRtPaintedSurface(TRtRTFTextInput& Engine) : engine_(Engine) {}
    TRtPaintedSurface(const TRtPaintedSurface&) = delete;
    TRtPaintedSurface& operator=(const TRtPaintedSurface&) = delete;

    // Bands of the text to paint again, layout units of the text.
    using TBands = std::vector<std::pair<int32_t, int32_t>>;

    // True when the view is the one the surface was painted with.
    bool ViewAsPainted() const;
    // The whole surface is painted anew: what it showed before is forgotten.
    void NoteWholePaint();
    // Line was painted with its first character at window x RunStart.
    void NotePaintedLine(TParagraph* Par, TLine* Line, int32_t RunStart);
    // Before the lines from Line to Last of Par are painted again: the pixels the surface shows
    // already of them moved into place, and the region they cover.
    QRegion KeepPixelsOf(TParagraph* Par, TLine* Line, TLine* Last);
    // Under the view the surface was painted with: the bands of the lines whose painting changed,
    // gone or moved, sorted and merged, with the pixels kept of them moved into place (Kept).
    TBands ChangedBands(QRegion& Kept);
    // After the changed bands were painted: the visible lines are known as they are now.
    void NoteVisibleLines();
    // The paragraph a walk over the lines that reach below layout position Top starts at: every
    // paragraph before it ends at or above Top. Found from the cursor's paragraph, which is
    // mostly in view, not by a walk from the text's start.
    TParagraph* FirstParBelow(int32_t Top) const;

    // Read once from LUMI_RT_CHECK_SURFACE (1: on).
    static bool Checking;
    // While Checking: the window pixels Pixels of the surface must be those a whole repaint of the
    // layout gives them; else the line that differs is named on stderr (After: the paint that left
    // them) and the process aborts. The engine's state stays as it was.
    void Check(const QRegion& Pixels, const char* After)
    {
        if (Checking)
            CheckNow(Pixels, After);
    }

private:
    // What the surface shows of one line painted into it.
    struct TPaintedLine {
        TRtLineLook Look;
        std::vector<uint8_t> Chars;
        std::vector<TAttr> Attrs;
        int32_t RunStart = 0;   // the x of the first character
        uint32_t Seen = 0;
        int32_t Top() const { return Look.Top - Look.SpaceAbove; }
        int32_t Bottom() const { return Look.Top + Look.Height + Look.SpaceBelow; }
    };
    using TRecords = std::unordered_map<const TLine*, TPaintedLine>;
    // Pixels of a changed line the surface shows already: To is where they now belong, Dx how
    // far right of where they stand.
    struct TKeptPixels {
        QRect To;
        int32_t Dx = 0;
    };

    TRtLineLook LineLook(TParagraph* Par, TLine* Line) const;
    TRtViewLook ViewLook() const;
    // A hash of the header and footer texts as the page gaps show them.
    uint64_t SpecialTextsLook() const;
    // True when the surface shows Line as it is now.
    bool ShowsAsPainted(const TPaintedLine& Painted, TParagraph* Par, TLine* Line) const;
    // The record of what the surface shows at Line's place in its paragraph, if any.
    TRecords::iterator PaintedAt(TParagraph* Par, TLine* Line);
    void FindKeptPixels(const TPaintedLine& Painted, TParagraph* Par, TLine* Line, std::vector<TKeptPixels>& Kept);
    static bool ShiftsExactly(uint8_t Char, const TAttr& Attr);
    // Moves the pixels into place and gives the region they cover.
    QRegion MoveKeptPixels(const std::vector<TKeptPixels>& Kept);
    // Calls Do(Par, Line, Top, Bottom) for each line in view, layout units of the text.
    template <typename F> void ForVisibleLines(F&& Do);
    void CheckNow(const QRegion& Pixels, const char* After);
    // The surface as a whole repaint of the layout paints it, the engine left as it was.
    QImage WholeRepaint();
    // Aborts naming the line at window row Row and x X of the surface.
    [[noreturn]] void ReportDifference(int32_t Row, int32_t X, int32_t LastRow, const char* After) const;

    TRtRTFTextInput& engine_;
    TRecords lines_;
    TRtViewLook view_;
    uint64_t specialTexts_ = 0;
    uint32_t stamp_ = 0;
    bool checking_ = false;
};
