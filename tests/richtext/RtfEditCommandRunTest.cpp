// Seeded runs over every command of the rich-text component: after each command the window, every
// line's top and the caret equal a fresh layout and repaint, a second layout equals the first, and a
// save reloads as itself. LUMI_RT_COMMAND_SEEDS=N runs seeds 1..N instead of the CI slice, and
// LUMI_RT_COMMAND_FIRST=M starts them at M.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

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
    int checked = 0;
    std::string failed;
    const char* firstSeed = std::getenv("LUMI_RT_COMMAND_FIRST");
    const uint32_t first = firstSeed ? uint32_t(std::max(1, std::atoi(firstSeed))) : 1;
    for (uint32_t seed = first; seed <= seeds; ++seed) {
        // Each seed in a component of its own, as each input of the fuzz target.
        TearDown();
        SetUp();
        Rtf->resize(400, 320);
        std::mt19937 random(seed);
        TRtCommandRun run(*Rtf, [&](uint32_t N) { return uint32_t(random() % N); });
        run.Load();
        std::string done = "seed " + std::to_string(seed) + ":";
        std::string d = run.Check();
        for (int i = 0; i < Steps && d.empty(); ++i) {
            done += " " + run.Step() + ",";
            d = run.Check();
            ++checked;
        }
        if (!d.empty() && differing++ < 5)
            failed += "\n  " + done + d;
    }
    EXPECT_GT(checked, int(seeds) - int(first) + 1);
    EXPECT_EQ(differing, 0u) << "of " << seeds << " seeds; the first:" << failed;
}

// What a save writes does not depend on where the lines break, nor on a group closed before the end:
// a text saved in a narrow and in a wide window is the same, and the last paragraph's mark keeps the
// format of its last characters.
TEST_F(RtControlTest, ASaveIsTheSameWhereverTheLinesBreak)
{
    Rtf->SetWordWrap(true);
    E()->TextSaveFormat = "RTF";
    Rtf->SetText("{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Mono;}}\\f0 a\\par"
                 "{\\f1 eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf}}");
    TParagraph* last = E()->FirstPar->Next;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(E()->Header()->GetFontName(last->ParAttr.Font), "Liberation Mono");
    std::vector<std::string> saves;
    for (int width : {600, 120}) {
        Rtf->resize(width, 300);
        QApplication::processEvents();
        saves.push_back(TRtCommandRun::Save(*Rtf));
    }
    EXPECT_NE(last->Lines->Next, nullptr);
    EXPECT_EQ(saves[1], saves[0]);
}
