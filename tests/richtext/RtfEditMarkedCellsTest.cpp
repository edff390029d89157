// Cells marked by a Shift+click across a table: a cut, a key, typing or a paste over them empties
// the marked cells and nothing else, keeps the table's cells and rows and is undone in one step; a
// copy of them by a drag with Ctrl inserts them whole.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QClipboard>
#include <QMimeData>

namespace {

class RtfEditMarkedCells : public RtControlTest {
public:
    void SetUp() override
    {
        RtControlTest::SetUp();
        Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 intro\\par"
                     "\\trowd\\cellx1500\\cellx3000\\cellx4500 a1\\cell a2\\cell a3\\cell\\row"
                     "\\trowd\\cellx1500\\cellx3000\\cellx4500 b1\\cell b2\\cell b3\\cell\\row"
                     "\\pard end}");
        UseUndoAndSaveRtf();
        Start = Text();
    }
    int32_t Find(const std::string& S) const { return int32_t(Text().find(S)); }
    void ClickAt(int32_t Pos, Qt::KeyboardModifiers M = {})
    {
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, M, PointOf(Pos));
    }
    // A click inside "a1" and a Shift+click inside "b2": the block a1, a2, b1, b2 is marked, while
    // the selection runs over a3 too.
    void MarkBlock()
    {
        ClickAt(Find("a1") + 1);
        ClickAt(Find("b2") + 1, Qt::ShiftModifier);
        ASSERT_EQ(E()->MarkedCells, 4);
    }
    std::string Start;
};

TEST_F(RtfEditMarkedCells, DeletingMarkedCellsEmptiesThemInOneUndoStep)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const struct {
        const char* What;
        std::function<void(RtfEditMarkedCells&)> Do;
        std::string Result;
    } cases[] = {
        {"cut", [](RtfEditMarkedCells& T) { T.Key(Qt::Key_X, Qt::ControlModifier); }, "intro\n\n\na3\n\n\nb3\nend"},
        {"Delete", [](RtfEditMarkedCells& T) { T.Key(Qt::Key_Delete); }, "intro\n\n\na3\n\n\nb3\nend"},
        {"Backspace", [](RtfEditMarkedCells& T) { T.Key(Qt::Key_Backspace); }, "intro\n\n\na3\n\n\nb3\nend"},
        {"typing", [](RtfEditMarkedCells& T) { T.Type("Z"); }, "intro\nZ\n\na3\n\n\nb3\nend"},
        {"paste",
         [](RtfEditMarkedCells& T) {
             auto* d = new QMimeData;
             d->setText("Q");
             QGuiApplication::clipboard()->setMimeData(d);
             T.Key(Qt::Key_V, Qt::ControlModifier);
         },
         "intro\nQ\n\na3\n\n\nb3\nend"},
    };
    for (const auto& c : cases) {
        MarkBlock();
        c.Do(*this);
        EXPECT_EQ(Text(), c.Result) << c.What;
        EXPECT_EQ(E()->MarkedCells, 0) << c.What;
        for (TParagraph* p = E()->FirstPar; p; p = p->Next)
            EXPECT_FALSE(p->Flags & parfMarked) << c.What;
        EXPECT_EQ(run.Check(), "") << c.What;
        // The emptying is one step; typed or pasted text is one more.
        const bool inserts = c.Result.find_first_of("QZ") != std::string::npos;
        for (int i = 0; i < (inserts ? 2 : 1); ++i)
            Rtf->Undo();
        EXPECT_EQ(Text(), Start) << c.What;
        EXPECT_EQ(run.Check(), "") << c.What;
    }
    // What was cut is on the clipboard: the marked cells whole, not a3.
    MarkBlock();
    Key(Qt::Key_X, Qt::ControlModifier);
    const QString cut = QGuiApplication::clipboard()->mimeData()->text();
    for (const char* cell : {"a1", "a2", "b1", "b2"})
        EXPECT_TRUE(cut.contains(cell)) << cut.toStdString();
    EXPECT_FALSE(cut.contains("a3")) << cut.toStdString();
}

// A drag of marked cells with Ctrl copies them: they go in whole where they are dropped and the
// cells dragged keep their text.
TEST_F(RtfEditMarkedCells, ACopyByDragInsertsTheMarkedCellsWhole)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    MarkBlock();
    const std::unique_ptr<QMimeData> data(Rtf->CreateMimeData(false));
    const QPoint p = PointOf(Find("end") + 3);
    ASSERT_TRUE(Rtf->DragOverAt(p, true));
    ASSERT_TRUE(Rtf->DropData(data.get(), p, false));
    EXPECT_EQ(Text(), Start + "\na1\na2\nb1\nb2\n");
    EXPECT_EQ(run.Check(), "");
    Rtf->Undo();
    EXPECT_EQ(Text(), Start);
}

}  // namespace

// A border command without marked cells works on the cursor's cell alone and leaves it unmarked:
// a later deletion or drop takes only what it names, not that cell's text.
TEST_F(RtfEditMarkedCells, ABorderCommandOnTheCursorsCellLeavesNoCellMarked)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    for (const int32_t id : {rtcTableBordersOff, rtcTableBordersOn, rtcTableLeftBorders, rtcTableInnerBorders}) {
        ClickAt(Find("b2") + 1);
        uint8_t state = rtcmdClick;
        Rtf->Execute(rtgTable, id, state);
        EXPECT_EQ(E()->MarkedCells, 0) << id;
        Key(Qt::Key_Delete);
        const std::string expected = std::string(Start).replace(Start.find("b2") + 1, 1, "");
        EXPECT_EQ(Text(), expected) << id;
        EXPECT_EQ(run.Check(), "") << id;
        Rtf->Undo();
        Rtf->Undo();
        EXPECT_EQ(Text(), Start) << id;
    }
}

// Delete Column and Insert Column with the cursor in a cell leave no selection behind: the next key
// goes in at the cursor and takes no other cell's text.
TEST_F(RtfEditMarkedCells, ColumnCommandsLeaveNoSelectionOverOtherCells)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    for (const int32_t id : {rtcTableDeleteColumn, rtcTableInsertColumn}) {
        ClickAt(Find("a2") + 1);
        uint8_t state = rtcmdClick;
        Rtf->Execute(rtgTable, id, state);
        EXPECT_FALSE(E()->HasCompleteSelection()) << id;
        EXPECT_EQ(Selection().second, 0) << id;
        EXPECT_EQ(E()->MarkedCells, 0) << id;
        EXPECT_EQ(run.Check(), "") << id;
        const std::string after = Text();
        Type("Z");
        std::string typed = Text();
        ASSERT_NE(typed.find('Z'), std::string::npos) << id;
        typed.erase(typed.find('Z'), 1);
        EXPECT_EQ(typed, after) << id;
        EXPECT_EQ(run.Check(), "") << id;
        Rtf->Undo();
        Rtf->Undo();
        EXPECT_EQ(Text(), Start) << id;
    }
}

// A drop from another control inserts what it brings where it is dropped, in a cell or beside the
// table: the marked cells keep their text and are no longer marked.
TEST_F(RtfEditMarkedCells, ADropFromAnotherControlLeavesTheMarkedCellsAsTheyAre)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    QMimeData data;
    data.setText("Q");
    for (const char* at : {"b3", "a3", "a1", "end"}) {
        MarkBlock();
        const QPoint p = PointOf(Find(at) + 1);
        ASSERT_TRUE(Rtf->DragOverAt(p, false)) << at;
        ASSERT_TRUE(Rtf->DropData(&data, p, false)) << at;
        // The drop brings "Q" and the blank that keeps it a word of its own.
        std::string got = Text();
        ASSERT_NE(got.find("Q"), std::string::npos) << at;
        got.erase(got.find("Q"), 1);
        std::erase(got, ' ');
        EXPECT_EQ(got, Start) << at;
        EXPECT_EQ(E()->MarkedCells, 0) << at;
        EXPECT_EQ(run.Check(), "") << at;
        Rtf->Undo();
        EXPECT_EQ(Text(), Start) << at;
    }
}
