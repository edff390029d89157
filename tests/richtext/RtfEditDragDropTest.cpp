// Text that enters the edit control by paste, drop, a move of the selection or an input method's
// commit: it goes in whole, in overwrite mode too, takes nothing that is not selected, and a move
// across table rows and cells moves the selected text and changes nothing else.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>

#include <algorithm>
#include <random>

namespace {

class RtfEditDragDrop : public RtControlTest {
public:
    // The text's letters and digits, sorted: what a move keeps.
    std::string Letters() const
    {
        std::string s;
        for (char c : Text())
            if (std::isalnum(uint8_t(c)))
                s += c;
        std::sort(s.begin(), s.end());
        return s;
    }
    // Undo until the text is Start again (or nothing more is undone).
    bool UndoTo(const std::string& Start)
    {
        for (int i = 0; i < 40 && Text() != Start; ++i)
            Rtf->Undo();
        return Text() == Start;
    }
    int32_t Find(const std::string& S) const { return int32_t(Text().find(S)); }
    // A move of the selection to the point of position Pos, as a drop of it there.
    bool MoveTo(int32_t Pos)
    {
        const QPoint p = PointOf(Pos);
        return Rtf->DropData(mimeOfSelection().get(), p, true);
    }
    std::unique_ptr<QMimeData> mimeOfSelection() { return std::unique_ptr<QMimeData>(Rtf->CreateMimeData(false)); }
    void ClickAt(int32_t Pos) { QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, {}, PointOf(Pos)); }
    // The text of another control, all selected, as its drag carries it.
    static std::unique_ptr<QMimeData> MimeOf(const char* Rtf)
    {
        TRtRichText other;
        other.SetText(Rtf);
        other.SelectAll();
        return std::unique_ptr<QMimeData>(other.CreateMimeData(false));
    }
};

}   // namespace

// Seeded selections in and across the rows of a table and the paragraphs around it, moved (a drop
// of the control's own text) or copied (the same text dropped from elsewhere) to any position: a
// move keeps the letters, a copy adds those of the selection, the window equals a fresh layout, a
// save its reload, and undo gives the starting text.
TEST_F(RtfEditDragDrop, SeededMovesAndCopiesAcrossTableRowsKeepTheLetters)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    UseUndoAndSaveRtf();
    const char* rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 intro text\\par"
                      "\\trowd\\cellx1500\\cellx3000 a1\\cell a2\\cell\\row"
                      "\\trowd\\cellx1500\\cellx3000 b1 one\\cell b2\\cell\\row"
                      "\\trowd\\cellx1500\\cellx3000 c1\\cell c2\\cell\\row"
                      "\\pard outro words here\\par}";
    int failures = 0;
    for (uint32_t seed = 1; seed <= 400 && failures < 8; ++seed) {
        Rtf->SetText(rtf);
        UseUndoAndSaveRtf();
        std::mt19937 random(seed);
        const std::string start = Text();
        const std::string letters = Letters();
        const int32_t n = int32_t(start.size());
        const int32_t from = int32_t(random() % n);
        const int32_t len = 1 + int32_t(random() % std::min<int32_t>(20, n - from));
        const int32_t to = int32_t(random() % n);
        E()->SetSelection(from, len);
        Rtf->RefreshView();
        std::pair<int32_t, int32_t> sel = Selection();
        const bool copy = seed % 2;
        std::string brought;
        for (char c : start.substr(size_t(from), size_t(len)))
            if (std::isalnum(uint8_t(c)))
                brought += c;
        const std::string expected = copy ? [&] { std::string s = letters + brought; std::sort(s.begin(), s.end()); return s; }() : letters;
        const bool moved = copy ? Rtf->DropData(mimeOfSelection().get(), PointOf(to), false) : MoveTo(to);
        QApplication::processEvents();
        const std::string after = Text();
        std::string what = "seed " + std::to_string(seed) + " sel " + std::to_string(sel.first) + "+" +
                           std::to_string(sel.second) + " to " + std::to_string(to) + (moved ? " moved" : " not moved") + (copy ? " copy" : "");
        bool bad = false;
        if (Letters() != expected) {
            ADD_FAILURE() << what << ": letters\n" << start << "\n---\n" << after;
            bad = true;
        }
        if (const std::string d = run.Check(); !d.empty()) {
            ADD_FAILURE() << what << ":" << d;
            bad = true;
        }
        if (!UndoTo(start)) {
            ADD_FAILURE() << what << ": undo\n" << Text();
            bad = true;
        }
        failures += bad;
    }
}

// Overwrite mode (Insert) holds for typed keys only: a paste, a drop from another control, a move of
// the selection and an input method's commit insert what they bring and take nothing unselected,
// in the normal and the page-layout view. Undo takes each back.
TEST_F(RtfEditDragDrop, OverwriteModeTakesNothingFromPastesDropsMovesAndCommits)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const std::unique_ptr<QMimeData> other = MimeOf("{\\rtf1\\ansi Zweites}");
    struct TCase {
        const char* Name;
        std::function<void(RtfEditDragDrop&)> Step;
        const char* Expected;
    };
    const TCase cases[] = {
        {"paste",
         [](RtfEditDragDrop& T) {
             T.E()->SetSelection(0, 5);
             T.Key(Qt::Key_C, Qt::ControlModifier);
             T.ClickAt(16);
             T.Key(Qt::Key_V, Qt::ControlModifier);
         },
         "Alpha Two Three Alpha Four"},
        {"drop from another control", [&](RtfEditDragDrop& T) { T.Rtf->DropData(other.get(), T.PointOf(16), false); },
         "Alpha Two Three Zweites Four"},
        {"move of the selection",
         [](RtfEditDragDrop& T) {
             T.E()->SetSelection(6, 3);
             T.MoveTo(16);
         },
         "Alpha  Three Two Four"},
        {"input method commit",
         [](RtfEditDragDrop& T) {
             T.ClickAt(16);
             QInputMethodEvent commit;
             commit.setCommitString("Alpha");
             QApplication::sendEvent(T.Rtf.get(), &commit);
         },
         "Alpha Two Three AlphaFour"},
    };
    for (const TRtLayoutMode mode : {rtlayNormal, rtlayLayout})
        for (const TCase& c : cases) {
            const std::string what = std::string(c.Name) + (mode == rtlayNormal ? ", normal view" : ", page layout");
            Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Alpha Two Three Four}");
            UseUndoAndSaveRtf();
            Rtf->SetLayoutMode(mode);
            if (!E()->InsertMode)
                Key(Qt::Key_Insert);   // the last case left overwrite mode on
            Key(Qt::Key_Insert);
            ASSERT_FALSE(E()->InsertMode) << what;
            c.Step(*this);
            EXPECT_EQ(Text(), c.Expected) << what;
            EXPECT_FALSE(E()->InsertMode) << what;
            EXPECT_EQ(run.Check(), "") << what;
            EXPECT_TRUE(UndoTo("Alpha Two Three Four")) << what << ": " << Text();
        }
    // Typed keys still overwrite.
    ClickAt(16);
    Type("Z");
    EXPECT_EQ(Text(), "Alpha Two Three Zour");
}
