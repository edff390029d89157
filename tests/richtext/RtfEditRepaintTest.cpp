// What the edit control asks the window to repaint: after a key only the
// lines the engine painted anew and the caret, yet the window always shows
// what a whole repaint would (caret included).
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QRegion>
#include <QScreen>
#include <QStyleHints>

namespace {

class RtfEditRepaint : public RtControlTest {
public:
    void SetUp() override
    {
        QApplication::styleHints()->setCursorFlashTime(0);   // a caret that does not blink
        RtControlTest::SetUp();
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 ";
        for (int i = 0; i < 40; ++i)
            rtf += "Paragraph " + std::to_string(i) + " with {\\b some bold} and {\\i italic} words\\par ";
        Rtf->SetText(rtf + "}");
        Rtf->viewport()->installEventFilter(&paints_);
        QApplication::processEvents();
        PutCursor(5, 4);
    }
    void TearDown() override
    {
        QApplication::styleHints()->setCursorFlashTime(1000);
        RtControlTest::TearDown();
    }

    void PutCursor(int32_t Par, int32_t Pos)
    {
        E()->CursorPar = E()->GetParByIndex(Par);
        E()->CursorLine = E()->CursorPar->Lines;
        E()->CursorPos = Pos;
        E()->ShowCursor();
        Rtf->RefreshView();
        Settle();
    }
    // Runs the event loop until no paint is asked for, and gives what was painted.
    QRegion Settle()
    {
        paints_.Painted = QRegion();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return paints_.Painted;
    }
    QImage Window() const
    {
        return Rtf->screen()->grabWindow(Rtf->window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    struct TPaints : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            if (Event->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(Event)->region();
            return false;
        }
    } paints_;
};

TEST_F(RtfEditRepaint, AKeyRepaintsItsLineNotTheWindow)
{
    Type("x");
    const QRegion painted = Settle();
    ASSERT_FALSE(painted.isEmpty());
    // The band of the typed line, not the whole viewport.
    EXPECT_LT(painted.boundingRect().height(), Rtf->viewport()->height() / 4);
    Key(Qt::Key_Backspace);
    EXPECT_LT(Settle().boundingRect().height(), Rtf->viewport()->height() / 4);
}

// Letters typed into the first line of a long paragraph, each of which may push the line's last
// word to the next line (and so on): the key breaks the lines from the one before the change only
// as far as their breaks change, and paints only the lines whose text changed.
TEST_F(RtfEditRepaint, AKeyThatMovesAWordBreaksAndPaintsOnlyTheLinesItChanges)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Before\\par ";
    for (int i = 0; i < 80; ++i)
        rtf += (i % 3 ? "word " : "{\\b longer} ") + std::to_string(i) + " ";
    Rtf->SetText(rtf + "\\par After\\par}");
    Settle();
    TParagraph* par = E()->GetParByIndex(1);
    auto lines = [par] {
        std::vector<std::string> out;
        for (TLine* l = par->Lines; l; l = l->Next)
            out.emplace_back(reinterpret_cast<const char*>(l->Chars), l->Length);
        return out;
    };
    const size_t lineCount = lines().size();
    ASSERT_GE(lineCount, 6u);
    PutCursor(1, 3);
    int64_t changed = 0, broken = 0, painted = 0;
    for (int key = 0; key < 12; ++key) {
        const std::vector<std::string> before = lines();
        const int64_t broken0 = E()->LinesBroken, painted0 = E()->LinesPainted, areas0 = E()->AreasPainted;
        if (key % 4 == 3)
            Key(Qt::Key_Backspace);
        else
            Type("m");
        Settle();
        const std::vector<std::string> after = lines();
        ASSERT_EQ(after.size(), lineCount) << "key " << key;
        int64_t c = 0;
        for (size_t i = 0; i < lineCount; ++i)
            c += before[i] != after[i];
        changed += c;
        broken += E()->LinesBroken - broken0;
        painted += E()->LinesPainted - painted0;
        // The line before the change and the first one whose break stands where it stood.
        EXPECT_LE(E()->LinesBroken - broken0, c + 2) << "key " << key;
        EXPECT_LE(E()->LinesPainted - painted0, c) << "key " << key;
        // The changed lines follow one another: one band.
        EXPECT_EQ(E()->AreasPainted - areas0, c > 0 ? 1 : 0) << "key " << key;
    }
    // The lines are those a break of the whole paragraph gives.
    const std::vector<std::string> typed = lines();
    E()->MeasureParagraph(par);
    E()->BreakParagraph(par, true);
    EXPECT_EQ(lines(), typed);
    // Some keys moved a word.
    EXPECT_GT(changed, 12);
    EXPECT_LT(broken, int64_t(lineCount) * 6);
    EXPECT_LE(painted, changed);
}

// The text of a run painted again as it stands, wherever it stands, is not converted to glyphs
// again: a whole repaint converts nothing, and a key converts the text of the run it changed.
TEST_F(RtfEditRepaint, TextPaintedAgainAsItStandsIsNotConvertedToGlyphsAgain)
{
    Rtf->RefreshView();
    Settle();
    const int64_t made = E()->GlyphRuns.Made;
    ASSERT_GT(made, 0);
    Rtf->RefreshView();
    Settle();
    EXPECT_EQ(E()->GlyphRuns.Made, made);
    // "Paragraph 5 with " changes; the runs after it move along the line as they stand.
    Type("x");
    Settle();
    EXPECT_EQ(E()->GlyphRuns.Made, made + 1);
    Key(Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(E()->GlyphRuns.Made, made + 1);
}

// A key in the middle of a line keeps the pixels of the text before it and moves those of the text
// after it sideways instead of drawing that text again; the surface is what a whole paint makes.
TEST_F(RtfEditRepaint, AKeyMovesThePixelsOfTheTextAfterItInsteadOfDrawingThemAgain)
{
    for (const bool backspace : {false, true}) {
        const TLine* line = E()->CursorLine;
        const int32_t height = line->Height;
        int32_t width = 0;
        for (int32_t i = 0; i < line->Length; ++i)
            width += line->Attrs[i].Width;
        ASSERT_GT(width, 8 * height);
        const int64_t kept = E()->PixelsKept;
        if (backspace)
            Key(Qt::Key_Backspace);
        else
            Type("x");
        Settle();
        // Most of the line's text: all but the line's height at either end of the two stretches.
        EXPECT_GT(E()->PixelsKept - kept, int64_t(width - 6 * height) * height) << backspace;
        const QImage keyed = E()->Surface().copy();
        E()->PaintRect(TRect{0, 0, keyed.width(), keyed.height()});
        EXPECT_EQ(keyed, E()->Surface()) << backspace;
    }
    // At another zoom window pixels are not layout units: the line is drawn again.
    Rtf->SetZooming(150);
    Settle();
    const int64_t kept = E()->PixelsKept;
    Type("x");
    Settle();
    EXPECT_EQ(E()->PixelsKept, kept);
}

// The glyphs of the stretches whose pixels a key keeps are not drawn again: a key in the middle of a
// long line draws the few glyphs about the change, not the line's.
TEST_F(RtfEditRepaint, AKeyDrawsOnlyTheGlyphsAboutTheChange)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Serif;}}\\f0\\fs22 ";
    for (int i = 0; i < 40; ++i)
        rtf += std::string(i % 5 == 3 ? "{\\i\\f1 slanted} " : "{\\b word} ") + "text ";
    Rtf->SetText(rtf + "\\par After\\par}");
    Settle();
    PutCursor(0, 30);
    const int32_t length = E()->CursorLine->Length;
    ASSERT_GT(length, 60);
    for (const bool backspace : {false, true}) {
        const int64_t drawn = E()->GlyphsDrawn, kept = E()->PixelsKept;
        if (backspace)
            Key(Qt::Key_Backspace);
        else
            Type("x");
        Settle();
        EXPECT_GT(E()->PixelsKept, kept) << backspace;
        EXPECT_LT(E()->GlyphsDrawn - drawn, length / 2) << backspace;
        const QImage keyed = E()->Surface().copy();
        E()->PaintRect(TRect{0, 0, keyed.width(), keyed.height()});
        EXPECT_EQ(keyed, E()->Surface()) << backspace;
    }
}

// Keys typed and taken back across a paragraph of many looks, moving words between its lines: after
// every key the surface is what a whole paint makes of the text.
TEST_F(RtfEditRepaint, PixelsKeptByAKeyAreThoseAWholePaintMakes)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Serif;}}"
                      "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;}\\f0\\fs24 Before\\par ";
    static const char* const looks[] = {"", "\\b ", "\\i\\f1 ", "\\fs36 ", "\\cf2 ", "\\ul ", "\\strike ", "\\super "};
    for (int i = 0; i < 60; ++i)
        rtf += std::string("{") + looks[i % std::size(looks)] + "word" + std::to_string(i) + "} ";
    Rtf->SetText(rtf + "\\par After\\par}");
    Settle();
    const int64_t kept = E()->PixelsKept;
    for (const int32_t pos : {2, 40, 75, 120}) {
        PutCursor(1, pos);
        for (int key = 0; key < 6; ++key) {
            if (key % 3 == 2)
                Key(Qt::Key_Backspace);
            else
                Type(key % 2 ? "W" : "i");
            Settle();
            const QImage keyed = E()->Surface().copy();
            E()->PaintRect(TRect{0, 0, keyed.width(), keyed.height()});
            ASSERT_EQ(keyed, E()->Surface()) << "at " << pos << ", key " << key;
        }
    }
    EXPECT_GT(E()->PixelsKept, kept);
}

// Tabs take their widths from the break that places them: after keys in the first line, the tabs
// of the lines after it are as wide as a break of the whole paragraph makes them.
TEST_F(RtfEditRepaint, KeysBeforeTabsLeaveTheTabsAsWideAsAWholeBreak)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24\\pard\\tx1701\\tqr\\tx3402 ";
    for (int i = 0; i < 60; ++i)
        rtf += (i % 4 ? "word " : "\\tab ") + std::to_string(i) + " ";
    Rtf->SetText(rtf + "\\par After\\par}");
    Settle();
    TParagraph* par = E()->GetParByIndex(0);
    auto tabWidths = [par] {
        std::vector<int> out;
        for (TLine* l = par->Lines; l; l = l->Next)
            for (int32_t i = 0; i < l->Length; ++i)
                if (l->Chars[i] == 9)
                    out.push_back(l->Attrs[i].Width);
        return out;
    };
    ASSERT_GE(tabWidths().size(), 10u);
    PutCursor(0, 3);
    for (int key = 0; key < 6; ++key) {
        Type("m");
        Settle();
    }
    const std::vector<int> typed = tabWidths();
    E()->MeasureParagraph(par);
    E()->BreakParagraph(par, true);
    EXPECT_EQ(typed, tabWidths());
}

// A selection near the end of a long text: painting it costs a key as much as in a short text,
// both while the key paints and on the idle look for layout changes after it: the lines looked at
// to place a line in the selection, to mark the selected lines, and the paragraphs passed to find
// the lines in view.
TEST_F(RtfEditRepaint, ASelectionNearTheEndCostsAKeyTheSameInALongText)
{
    struct TWork {
        int64_t SelectionLines, MarkedLines, ViewPars;
    };
    auto workOfTenKeys = [&](int Pars) {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 ";
        for (int i = 0; i < Pars; ++i)
            rtf += "Paragraph " + std::to_string(i) + " of a long text\\par ";
        Rtf->SetText(rtf + "}");
        Settle();
        Key(Qt::Key_End, Qt::ControlModifier);
        Key(Qt::Key_Up, Qt::ShiftModifier);
        Settle();
        const TWork before{E()->SelectionLinesPassed, E()->MarkedLinesPassed, E()->ViewParsPassed};
        for (int i = 0; i < 10; ++i) {
            Key(Qt::Key_Left, Qt::ShiftModifier);
            Settle();
        }
        EXPECT_GT(Selection().second, 10);
        return TWork{E()->SelectionLinesPassed - before.SelectionLines, E()->MarkedLinesPassed - before.MarkedLines,
                     E()->ViewParsPassed - before.ViewPars};
    };
    const TWork shortText = workOfTenKeys(200);
    const TWork longText = workOfTenKeys(3200);
    EXPECT_GT(shortText.SelectionLines, 0);
    EXPECT_LE(longText.SelectionLines, shortText.SelectionLines + 10);
    EXPECT_GT(shortText.MarkedLines, 0);
    EXPECT_LE(longText.MarkedLines, shortText.MarkedLines + 10);
    EXPECT_GT(shortText.ViewPars, 0);
    EXPECT_LE(longText.ViewPars, shortText.ViewPars + 10);
}

// The window must show the engine's surface everywhere but under the caret,
// which is at most one small black bar: an old caret left behind or a line
// the window did not copy again shows as a difference.
TEST_F(RtfEditRepaint, TheWindowShowsTheSurfaceAndOneCaret)
{
    struct TStep {
        const char* What;
        std::function<void(RtfEditRepaint&)> Do;
    };
    const TStep steps[] = {
        {"letter", [](RtfEditRepaint& T) { T.Type("Wm"); }},
        {"caret to the next line", [](RtfEditRepaint& T) { T.Key(Qt::Key_Down); }},
        {"caret back up", [](RtfEditRepaint& T) { T.Key(Qt::Key_Up); }},
        {"caret to the right", [](RtfEditRepaint& T) { T.Key(Qt::Key_Right); }},
        {"backspace", [](RtfEditRepaint& T) { T.Key(Qt::Key_Backspace); }},
        {"return", [](RtfEditRepaint& T) { T.Key(Qt::Key_Return); }},
        {"delete joins paragraphs", [](RtfEditRepaint& T) {
             T.Key(Qt::Key_Left);
             T.Key(Qt::Key_Delete);
         }},
        {"word wraps to the next line", [](RtfEditRepaint& T) {
             T.Type("a long run of words that wraps the paragraph onto a second line of its own");
         }},
        {"selection typed over", [](RtfEditRepaint& T) {
             T.Key(Qt::Key_Left, Qt::ShiftModifier);
             T.Key(Qt::Key_Left, Qt::ShiftModifier);
             T.Type("Z");
         }},
        {"undo", [](RtfEditRepaint& T) { T.Key(Qt::Key_Z, Qt::ControlModifier); }},
        {"cursor down", [](RtfEditRepaint& T) { T.Key(Qt::Key_Down); }},
        {"page down scrolls", [](RtfEditRepaint& T) { T.Key(Qt::Key_PageDown); }},
        {"typing after the scroll", [](RtfEditRepaint& T) { T.Type("q"); }},
        {"select all", [](RtfEditRepaint& T) { T.Key(Qt::Key_A, Qt::ControlModifier); }},
        {"selection dropped", [](RtfEditRepaint& T) { T.Key(Qt::Key_Home); }},
    };
    const QPoint origin = Rtf->viewport()->mapTo(Rtf->window(), QPoint(0, 0));
    for (const TStep& step : steps) {
        step.Do(*this);
        Settle();
        const QImage shown = Window().copy(QRect(origin, Rtf->viewport()->size()));
        const QImage& surface = E()->Surface();
        ASSERT_EQ(shown.size(), surface.size()) << step.What;
        QRect differs;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != surface.pixel(x, y))
                    differs |= QRect(x, y, 1, 1);
        EXPECT_LE(differs.width(), 3) << step.What;
        EXPECT_LE(differs.height(), 24) << step.What;
        for (int y = differs.top(); y <= differs.bottom(); ++y)
            for (int x = differs.left(); x <= differs.right(); ++x)
                ASSERT_EQ(qGray(shown.pixel(x, y)), 0) << step.What << " at " << x << "," << y;
    }
}

}  // namespace

// A header edited in its place in the page-layout view, with a table or lines pasted into it: after
// each command the window shows what a whole repaint shows, lines of other paragraphs (the other
// cells of a row, the header's copies in the page gaps) included, at zooms that put a cell's edge or
// a line's between two pixels.
namespace {

constexpr const char* OneRowTable = "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000 1\\cell 2\\cell\\row}";
constexpr const char* ThreeLines = "{\\rtf1\\ansi one\\par two\\par three}";

struct TItemEdit {
    const char* What;
    TRtPagePropertyRange Range;
    int32_t Zoom;
    const char* Paste;
    std::function<void(RtControlTest&)> Keys;
};

void PrintTo(const TItemEdit& Case, std::ostream* Out) { *Out << Case.What; }

class RtfEditItemRepaint : public RtControlTest, public ::testing::WithParamInterface<TItemEdit> {};

TEST_P(RtfEditItemRepaint, TheWindowShowsWhatAWholeRepaintShows)
{
    const TItemEdit& c = GetParam();
    Rtf->resize(400, 320);
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    run.Load();
    Rtf->SetZooming(c.Zoom);
    TRtSpecialTextProperty* item = E()->GetOrAddHeaderFooter(c.Range, rtIsHeader);
    E()->SelectHeaderFooterById(0);
    item->SetEditing(true);
    E()->UpdateLayout();
    QApplication::processEvents();
    RtPasteRtf(*Rtf, c.Paste);
    QApplication::processEvents();
    c.Keys(*this);
    const QImage shown = RtWindowPixels(*Rtf);
    Rtf->RefreshView();
    EXPECT_TRUE(shown == RtWindowPixels(*Rtf));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RtfEditItemRepaint,
    ::testing::Values(TItemEdit{"all pages, zoom 125: six Backspaces and xg", rtraOnAllPages, 125, OneRowTable,
                                [](RtControlTest& T) {
                                    for (int i = 0; i < 6; ++i)
                                        T.Key(Qt::Key_Backspace);
                                    T.Type("xg");
                                }},
                      TItemEdit{"all pages, zoom 100: printing and xg", rtraOnAllPages, 100, OneRowTable,
                                [](RtControlTest& T) {
                                    T.Rtf->PrintText(0, 0);
                                    T.Type("xg");
                                }},
                      TItemEdit{"first page, zoom 100: W", rtraOnFirstPage, 100, OneRowTable,
                                [](RtControlTest& T) { T.Type("W"); }},
                      // The second cell's line painted again: its glyph's edge in the gap between the cells.
                      TItemEdit{"all pages, zoom 50: Shift+Left", rtraOnAllPages, 50, OneRowTable,
                                [](RtControlTest& T) { T.Key(Qt::Key_Left, Qt::ShiftModifier); }},
                      // The first cell's line painted again with the header's copy above it, which is
                      // taller than its gap and reaches into the second cell.
                      TItemEdit{"all pages, zoom 100: Backspace", rtraOnAllPages, 100, OneRowTable,
                                [](RtControlTest& T) { T.Key(Qt::Key_Backspace); }},
                      // Two bands painted again around a line that is not, which shares a pixel row with each.
                      TItemEdit{"odd pages, zoom 133: W", rtraOnOddPages, 133, ThreeLines,
                                [](RtControlTest& T) { T.Type("W"); }}));

} // namespace
