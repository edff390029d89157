// Typing at the end of pages in the page-layout view: the window, every line's top (the page a line
// is on) and the caret are what a fresh layout and repaint make.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <vector>

namespace {

using RtfEditPageBreak = RtSteadyControlTest<400, 320>;

} // namespace

// Lines with multiple, at-least and exact spacing, the last one empty, at every place near the end
// of a page (the space before the first paragraph moves them by half a pixel at a time): the page
// breaks where a fresh layout puts it after each typed character, the space that spacing adds to
// a line's characters counted as the layout counts it.
TEST_F(RtfEditPageBreak, TypingOnSpacedLinesAtThePageEndBreaksWhereAFreshLayoutDoes)
{
    std::vector<std::string> failed;
    int checked = 0;
    for (const char* spacing : {"\\sl276\\slmult1", "\\sl360\\slmult1", "\\sl400", "\\sl-400"})
        for (int before = 0; before <= 400; before += 8) {
            std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\paperw4320\\paperh2880\\margl720"
                              "\\margr720\\margt720\\margb720\\f0\\fs24\\pard";
            rtf += spacing;
            rtf += "\\sb" + std::to_string(before) + " one\\par\\pard";
            rtf += spacing;
            rtf += " two\\par three\\par}";
            Rtf->SetText(AnsiString(rtf));
            Rtf->SetLayoutMode(rtlayLayout);
            Key(Qt::Key_End, Qt::ControlModifier);
            const std::string where = std::string(spacing) + ", space before " + std::to_string(before);
            if (std::string d = RtViewDifferences(*Rtf); !d.empty()) {
                failed.push_back(where + ", loaded:" + d);
                continue;
            }
            for (const char* typed : {"W", " ", "g"}) {
                Type(typed);
                ++checked;
                if (std::string d = RtViewDifferences(*Rtf); !d.empty()) {
                    failed.push_back(where + ", typing \"" + typed + "\":" + d);
                    break;
                }
            }
        }
    EXPECT_GT(checked, 4 * 51);
    std::string all;
    for (const std::string& f : failed)
        all += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << checked << " differ:" << all;
}
