// The check of the window's surface against a whole repaint (LUMI_RT_CHECK_SURFACE): it names the
// line whose pixels differ and stops, and it leaves the editor as a run without it leaves it.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QPainter>

#include <random>

namespace {

class RtPaintedSurfaceCheck : public RtControlTest {
public:
    void SetUp() override
    {
        RtControlTest::SetUp();
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 ";
        for (int i = 0; i < 12; ++i)
            rtf += "Paragraph " + std::to_string(i) + " of the text\\par ";
        Rtf->SetText(rtf + "}");
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    void TearDown() override
    {
        TRtPaintedSurface::Checking = checkingBefore_;
        RtControlTest::TearDown();
    }

    // Paints a mark into the surface over the text of paragraph Par's first line, as a repaint
    // that left a wrong pixel behind would.
    void Damage(int32_t Par)
    {
        const TLine* l = E()->GetParByIndex(Par)->Lines;
        QPainter p(&E()->Surface());
        p.fillRect(QRect(20, l->Top - E()->TopY + 2, 6, 4), Qt::magenta);
    }

private:
    const bool checkingBefore_ = TRtPaintedSurface::Checking;
};

TEST_F(RtPaintedSurfaceCheck, NamesTheLineThatDiffersFromAWholeRepaint)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(E()->GetParByIndex(7));
    TRtPaintedSurface::Checking = true;
    // The surface as the control left it passes.
    Rtf->viewport()->repaint();
    for (const int32_t par : {2, 7}) {
        const TLine* l = E()->GetParByIndex(par)->Lines;
        const std::string named = "paragraph " + std::to_string(par) + ", line 0 from its character 0 \\(\"Paragraph " +
                                  std::to_string(par) + " of the text\"\\), top " + std::to_string(l->Top);
        EXPECT_DEATH(
            {
                Damage(par);
                Rtf->viewport()->repaint();
            },
            "after the window's paint the surface is not what a whole repaint makes of the layout: pixels differ "
            "in window rows [0-9]+ to [0-9]+, first at x 20.*" + named)
            << par;
    }
    // A band painted over the damage gives the whole repaint's pixels again.
    Damage(4);
    E()->RepaintLine(E()->GetParByIndex(4), E()->GetParByIndex(4)->Lines);
    Rtf->viewport()->repaint();
}

// Seeded runs of every input with the check on pass, and go as the same runs without it go.
TEST_F(RtPaintedSurfaceCheck, LeavesARunAsItWas)
{
    auto run = [this](uint32_t Seed, bool Checking) {
        TearDown();
        SetUp();
        TRtPaintedSurface::Checking = Checking;
        Rtf->resize(400, 320);
        std::mt19937 random(Seed);
        TRtCommandRun commands(*Rtf, [&](uint32_t N) { return uint32_t(random() % N); }, rtrunAll);
        commands.Load();
        int steps = 0;
        const auto [done, d] = commands.Run([&] { return steps < 10 && ++steps; });
        EXPECT_EQ(d, "") << "seed " << Seed << ":" << done;
        return done + " -> " + Text() + " at " + std::to_string(E()->GetCursorCharPos());
    };
    for (const uint32_t seed : {3u, 8u, 17u}) {
        const std::string checked = run(seed, true);
        EXPECT_EQ(checked, run(seed, false)) << "seed " << seed;
    }
}

} // namespace
