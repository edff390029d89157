// Seeded runs over every input of the rich-text component: after each step the window, every line's
// top and the caret equal a fresh layout and repaint, the text the window and a print draw equals a
// fresh layout's with numbers counted anew, a second layout equals the first, a save reloads
// as itself and the text keeps the letters it must keep; at the end undo gives the starting text.
// LUMI_RT_COMMAND_SEEDS=N runs seeds 1..N instead of the CI slice, and LUMI_RT_COMMAND_FIRST=M starts
// them at M (so M..N; N is the last seed, not a count). LUMI_RT_COMMAND_PARTS chooses the parts of a
// run by name ("all", or "all,-overwrite"; see RtRunPartNames) in place of CiParts;
// LUMI_RT_COMMAND_EVERY lists every differing seed, not the first five, and LUMI_RT_COMMAND_TRACE
// prints the selection, the cursor and the text after each step.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace {

// CI runs every part of a run.
constexpr uint32_t CiParts = rtrunAll;

uint32_t SeedCount()
{
    const char* n = std::getenv("LUMI_RT_COMMAND_SEEDS");
    return n && std::atoi(n) > 0 ? uint32_t(std::atoi(n)) : 24;
}

} // namespace

TEST_F(RtControlTest, SeededRunsOfEveryCommandLeaveWhatAFreshLayoutRepaintAndReloadMake)
{
    constexpr int Steps = 14;
    const uint32_t seeds = SeedCount();
    uint32_t differing = 0;
    int checked = 0, stepsKeeping = 0;
    int64_t pixelsKept = 0;
    std::string failed;
    const char* firstSeed = std::getenv("LUMI_RT_COMMAND_FIRST");
    const uint32_t first = firstSeed ? uint32_t(std::max(1, std::atoi(firstSeed))) : 1;
    ASSERT_LE(first, seeds) << "LUMI_RT_COMMAND_FIRST is past the last seed, LUMI_RT_COMMAND_SEEDS";
    const uint32_t parts = RtRunParts(std::getenv("LUMI_RT_COMMAND_PARTS"), CiParts);
    for (uint32_t seed = first; seed <= seeds; ++seed) {
        // Each seed in a component of its own, as each input of the fuzz target.
        TearDown();
        SetUp();
        Rtf->resize(400, 320);
        std::mt19937 random(seed);
        TRtCommandRun run(*Rtf, [&](uint32_t N) { return uint32_t(random() % N); }, parts);
        run.Load();
        int steps = 0;
        int64_t kept = Rtf->RtfText()->PixelsKept;
        const auto [done, d] = run.Run([&] {
            // Called after each step's check: what that step's repaints kept.
            const int64_t now = Rtf->RtfText()->PixelsKept;
            stepsKeeping += steps > 0 && now > kept;
            pixelsKept += now - kept;
            kept = now;
            return steps < Steps && ++steps;
        });
        checked += steps;
        if (!d.empty() && (differing++ < 5 || std::getenv("LUMI_RT_COMMAND_EVERY")))
            failed += "\n  seed " + std::to_string(seed) + ":" + done + d;
    }
    std::printf("steps that kept pixels: %d of %d (%.1f%%), %lld pixels\n", stepsKeeping, checked,
                checked ? 100.0 * stepsKeeping / checked : 0.0, static_cast<long long>(pixelsKept));
    EXPECT_GT(checked, int(seeds) - int(first) + 1);
    // The runs reach the repaint that keeps the pixels of unchanged stretches: the CI seeds in more
    // than one step in a hundred (runs in the page-layout view alone keep them in fewer).
    if (!std::getenv("LUMI_RT_COMMAND_SEEDS") && !firstSeed) {
        EXPECT_GT(stepsKeeping * 100, checked);
    }
    EXPECT_EQ(differing, 0u) << "of " << seeds << " seeds; the first:" << failed;
}

// A run's parts are chosen by name: a name no part has, or parts that give no step to run, are
// refused with what is wrong instead of running nothing or crashing.
TEST_F(RtControlTest, PartsOfARunAreChosenByNamesThatExist)
{
    EXPECT_THROW(RtRunParts("commands,doublebite", 0), std::invalid_argument);
    EXPECT_EQ(RtRunParts("doublebyte,-doublebyte", 1), 0u);
    auto pick = [](uint32_t) { return 0u; };
    {
        // A run that only sets its pictures up is made; a step of it is refused.
        TRtCommandRun pictures(*Rtf, pick, RtRunParts("pictures,doublebyte", 0));
        pictures.Load();
        EXPECT_THROW(pictures.Step(), std::invalid_argument);
    }
    TRtCommandRun run(*Rtf, pick, RtRunParts("commands,doublebyte", 0));
    run.Load();
    EXPECT_FALSE(run.Step().empty());
}

// Seeded runs of every input that found faults, replayed by their seed: a word that the right
// button's handler replaced after pictures were pasted and one was clicked.
TEST_F(RtControlTest, SeededRunsThatFoundFaultsLeaveWhatAFreshLayoutRepaintAndReloadMake)
{
    struct TCase {
        uint32_t Seed;
        int Steps;
        const char* Done;
    };
    const TCase cases[] = {
        {777, 7,
         " paste of page break, paste of an image, paste of an image, paste of an image, right button at 48,93 on"
         " \"a\" at the size 28, click on the object at 59,285, right button at 48,105 on \"a\" replaced by"
         " \"zwei Worte\","},
    };
    // The parts the run drew from when it found them: a part added since changes what a seed draws.
    const uint32_t partsThen = rtrunAll & ~rtrunHoverScroll & ~rtrunDoubleByte;
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Rtf->resize(400, 320);
        // The first pick, the view, chooses the page-layout view the run was found in.
        std::mt19937 random(c.Seed);
        bool view = true;
        TRtCommandRun run(*Rtf, [&](uint32_t N) { return std::exchange(view, false) ? 0u : uint32_t(random() % N); },
                          partsThen);
        run.Load();
        int steps = 0;
        const auto [done, d] = run.Run([&] { return steps < c.Steps && ++steps; });
        EXPECT_EQ(done, c.Done) << "seed " << c.Seed;
        EXPECT_EQ(d, "") << "seed " << c.Seed << ":" << done;
    }
}

// What a save writes does not depend on where the lines break (in a link's text too), nor on a group
// closed before the end: a text saved in a narrow and in a wide window is the same, and the last
// paragraph's mark keeps the format of its last characters.
TEST_F(RtControlTest, ASaveIsTheSameWhereverTheLinesBreak)
{
    Rtf->SetWordWrap(true);
    E()->TextSaveFormat = "RTF";
    Rtf->SetText("{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Mono;}}\\f0 a\\par"
                 "{\\field{\\*\\fldinst { HYPERLINK \"http://example.org\"}}{\\fldrslt{http://example.org/eins/zwei}}}\\par"
                 "{\\f1 eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf}}");
    TParagraph* link = E()->FirstPar->Next;
    ASSERT_NE(link, nullptr);
    TParagraph* last = link->Next;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(E()->Header()->GetFontName(last->ParAttr.Font), "Liberation Mono");
    std::vector<std::string> saves;
    for (int width : {600, 120}) {
        Rtf->resize(width, 300);
        QApplication::processEvents();
        saves.push_back(TRtCommandRun::Save(*Rtf));
    }
    EXPECT_NE(last->Lines->Next, nullptr);
    EXPECT_NE(link->Lines->Next, nullptr);
    EXPECT_EQ(saves[1], saves[0]);
}

// Runs the fuzz target found, replayed from their bytes as it reads them (the first, 0, picks the
// page-layout view; each other a command or a choice within one): an empty numbered line the
// cursor leaves, a band repainted below the pages at a zoom between pixels, Select All while another widget has the focus, a table
// created in a cell of another, borders that move a cell's text, the blank a second page
// break at a cell's start puts before it, End and Shift+End on a wrapped line (after a blank,
// in a table cell) that a fresh layout took to the next line's start, a paragraph's shading and
// a right-aligned caret that end where the right margin begins after New, the body laid out for the
// printer while a header is edited in its place, which an undo brings back, a numbered
// paragraph whose mark keeps another font than its last characters, a bullet whose width
// was taken from the empty line a paste filled, and a numbered paragraph taken to the next
// level, which a reload numbers with that level's own style, and a link wrapped in a cell.
TEST_F(RtControlTest, RunsFoundByFuzzingLeaveWhatAFreshLayoutRepaintAndReloadMake)
{
    struct TCase {
        std::vector<uint8_t> Bytes;
        const char* Steps;
    };
    const TCase cases[] = {
        {{0x00, 0x00, 0xd4, 0x01, 0x0a, 0x01, 0xd4}, " action Numbers, Down, Up,"},
        {{0x00, 0x00, 0x00, 0x24, 0xcd, 0xd7, 0x29}, " action Zoom Out, editing the footer of range 3, typing \"xg\","},
        {{0x00, 0xa9, 0xf7, 0x26, 0x00, 0x34, 0x1b}, " action Edit Hyperlink, print, action Replace, Ctrl+A,"},
        {{0x00, 0xb6, 0xbb, 0xb6, 0xbb, 0x81, 0x43}, " action Create Table, action Create Table, print, typing \"xg\","},
        {{0x00, 0x2a, 0x07, 0x35, 0x26, 0xd0, 0x07}, " paste of one-row table, Up, action Outer Borders,"},
        {{0x00, 0x00, 0x0f, 0x01, 0x01, 0x01, 0x01}, " action Create Table, Ctrl+Return, Ctrl+Return,"},
        {{0x00, 0x01, 0x13, 0x02, 0x02, 0x01, 0x11}, " Ctrl+Home, typing \"W\", End,"},
        {{0x00, 0x01, 0x13, 0x02, 0x03, 0x02, 0x03, 0x01, 0x12}, " Ctrl+Home, typing \"  \", typing \"  \", Shift+End,"},
        {{0x00, 0x01, 0x13, 0x03, 0x01, 0x01, 0x07, 0x02, 0x00, 0x02, 0x03, 0x02, 0x00, 0x02, 0x03, 0x02, 0x00, 0x01, 0x09,
          0x01, 0x11},
         " Ctrl+Home, paste of one-row table, Left, typing \"xg\", typing \"  \", typing \"xg\", typing \"  \","
         " typing \"xg\", Up, End,"},
        {{0x00, 0x07, 0x00, 0x00, 0x25, 0x06, 0x02, 0x09}, " zoom 50, action New, colour 10/9,"},
        {{0x00, 0x00, 0x25, 0x00, 0x34, 0x34, 0x35}, " action New, action Replace, action Right,"},
        {{0x00, 0x00, 0x0f, 0x62, 0x00, 0x00, 0xf7}, " action Create Table, zoom 50, action Edit Hyperlink,"},
        {{0x00, 0x05, 0x00, 0x0a, 0x01, 0x00, 0x0c, 0x00, 0x2c},
         " font Liberation Serif, editing the header of range 3, print, action Undo,"},
        {{0x00, 0x0b, 0x00, 0x03, 0x05, 0x01, 0x14, 0x06, 0x00, 0x0e, 0x0c, 0x04, 0x02, 0x04, 0x03,
          0x05, 0x02, 0x00, 0x28, 0x05, 0x01, 0x08, 0x03, 0x0b, 0x01, 0x03, 0x00},
         " save and load, paste of page break, Ctrl+End, colour 3/14, print, font size 20, font size 40,"
         " font Liberation Sans, action Numbers, font Liberation Mono, scroll to 391, save, paste of three lines,"},
        {{0x00, 0x05, 0x01, 0x04, 0x03, 0x01, 0x02, 0x00, 0x0a, 0x03, 0x04},
         " font Liberation Mono, font size 40, Return, action Bullets, paste of PAGE field,"},
        {{0x00, 0x0a, 0x03, 0x01, 0x00, 0x28, 0x06, 0x00, 0x0d, 0x01, 0x0a, 0x08, 0x01, 0x00, 0x05, 0x0b, 0x01, 0x06,
          0x02, 0x0d, 0x03, 0x00, 0x08, 0x02, 0x03, 0x02, 0x00, 0x1d},
         " editing the footer of range 2, action Numbers, colour 3/13, Down, scroll to 0, action Switch Borders Off,"
         " save, colour 10/13, paste of three lines, scroll to 0, paste of two-row table, action Next Level,"},
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Rtf->resize(400, 320);
        size_t next = 0;
        TRtCommandRun run(*Rtf, [&](uint32_t N) { return next < c.Bytes.size() ? uint32_t(c.Bytes[next++]) % N : 0u; });
        run.Load();
        std::string done, d;
        while (next < c.Bytes.size() && d.empty()) {
            done += " " + run.Step() + ",";
            d = run.Check();
        }
        EXPECT_EQ(done, c.Steps);
        EXPECT_EQ(d, "") << done;
    }
}

// Ctrl+Right among the lines that pasted paragraphs became inside a cell: past the line feed that
// ends a line the caret stands at the next line's start, where a fresh layout puts it.
TEST_F(RtControlTest, WordStepsPastTheLineFeedsOfACellGoToTheNextLinesStart)
{
    Rtf->resize(400, 320);
    Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 x\\par"
                 "\\trowd\\cellx2000\\cellx4000 a\\cell b\\cell\\row y\\par}");
    E()->SetCursorCharPos(3);
    RtPasteRtf(*Rtf, "{\\rtf1\\ansi one two\\par three four five six seven\\par eight\\par}");
    QApplication::processEvents();
    ASSERT_EQ(RtViewDifferences(*Rtf), "");
    Key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 14; ++i) {
        Key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(RtViewDifferences(*Rtf), "") << "after Ctrl+Right " << i + 1;
    }
}
