// Bulleted and numbered lines of a header or footer edited in its place in the page-layout view:
// an empty line shows its number only while the caret is on it, and the window follows the caret
// there as a whole repaint does, whichever way the caret comes and goes.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include "RtCommands.h"
#include "RtHeaderFooter.h"

#include <QLineEdit>
#include <vector>

namespace {

class RtfEditInPlaceBullet : public RtSteadyControlTest<400, 320> {
protected:
    void TearDown() override
    {
        if (TRtSpecialTextProperty* item = E()->EditedSpecialText)
            item->SetEditing(false);
        RtSteadyControlTest::TearDown();
    }
    // Three small pages with a header and footer on all of them, the header or the footer edited
    // in place at Zoom.
    void Load(TRtPagePropertyKind Kind, int32_t Zoom)
    {
        Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\paperw4320\\paperh4320\\margl720"
                     "\\margr720\\margt720\\margb720\\f0\\fs24{\\header\\pard HHHH\\par}"
                     "{\\footer\\pard FFFF\\par}a\\par\\page b\\par\\page c\\par}");
        Rtf->SetLayoutMode(rtlayLayout);
        Rtf->SetZooming(Zoom);
        TRtSpecialTextProperty* item = E()->FindHeaderFooter(rtraOnAllPages, Kind);
        ASSERT_NE(item, nullptr);
        item->SetEditing(true);
        E()->UpdateLayout();
        Rtf->RefreshView();
        RtWindowPixels(*Rtf);
    }
    void Click(QPoint At)
    {
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    }
    // The window point of the end of paragraph Index of the edited item.
    QPoint EndOf(int32_t Index)
    {
        TParagraph* p = E()->FirstPar;
        for (int32_t i = 0; i < Index && p->Next; ++i)
            p = p->Next;
        TLine* l = p->Lines;
        while (l->Next)
            l = l->Next;
        const int32_t x = E()->GetCharX(p, l, l->Length) + E()->LeftX;
        return QPoint(E()->DocToScreen(x) + 2, E()->DocToScreen(l->Top - E()->TopY + l->Height / 2));
    }
};

} // namespace

// Bullets or numbers, six Returns (empty numbered lines), then clicks and keys that take the caret
// from one empty line to another, to a line with text and back.
TEST_F(RtfEditInPlaceBullet, TheNumberOfAnEmptyLineFollowsTheCaretInTheWindow)
{
    std::vector<std::string> failed;
    int checked = 0;
    for (TRtPagePropertyKind kind : {rtIsHeader, rtIsFooter})
        for (int32_t zoom : {75, 100, 150})
            for (int32_t command : {rtcNumberingBullets, rtcNumberingNumbers}) {
                Load(kind, zoom);
                const std::string where = std::string(kind == rtIsHeader ? "header" : "footer") + " at " +
                                          std::to_string(zoom) + "%, " +
                                          (command == rtcNumberingBullets ? "bullets" : "numbers");
                uint8_t state = rtcmdClick;
                Rtf->Execute(rtgNumbering, command, state);
                for (int i = 0; i < 6; ++i)
                    Key(Qt::Key_Return);
                struct TStep {
                    const char* Name;
                    std::function<void()> Do;
                };
                const TStep steps[] = {
                    {"click on the text", [&] { Click(EndOf(0)); }},
                    {"click on an empty line", [&] { Click(EndOf(3)); }},
                    {"click on another empty line", [&] { Click(EndOf(5)); }},
                    {"Up", [&] { Key(Qt::Key_Up); }},
                    {"Ctrl+End", [&] { Key(Qt::Key_End, Qt::ControlModifier); }},
                    {"Ctrl+Home", [&] { Key(Qt::Key_Home, Qt::ControlModifier); }},
                    {"Down", [&] { Key(Qt::Key_Down); }},
                };
                for (const TStep& step : steps) {
                    step.Do();
                    ++checked;
                    if (std::string d = RtViewDifferences(*Rtf); !d.empty())
                        failed.push_back(where + ", " + step.Name + ":" + d);
                }
            }
    EXPECT_EQ(checked, 2 * 3 * 2 * 7);
    std::string all;
    for (const std::string& f : failed)
        all += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << checked << " differ:" << all;
}

// While another window has the focus (the find dialog), no caret is painted, yet the window still
// shows or hides the number of the empty line the cursor comes to or leaves, in the body and in an
// item edited in place.
TEST_F(RtfEditInPlaceBullet, TheNumberOfAnEmptyLineFollowsTheCursorWithoutTheFocus)
{
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "header edited in place" : "body");
        Load(rtIsHeader, 100);
        if (!inPlace) {
            E()->EditedSpecialText->SetEditing(false);
            E()->UpdateLayout();
            Key(Qt::Key_Home, Qt::ControlModifier);
        }
        uint8_t state = rtcmdClick;
        Rtf->Execute(rtgNumbering, rtcNumberingBullets, state);
        Key(Qt::Key_End);
        Key(Qt::Key_Return);
        QLineEdit other;
        other.show();
        other.activateWindow();
        other.setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(Rtf->hasFocus());
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up}) {
            Key(key);
            EXPECT_EQ(RtViewDifferences(*Rtf), "") << (key == Qt::Key_Up ? "Up" : "Down");
        }
        Rtf->activateWindow();
        Rtf->setFocus();
    }
}
