// The component's search, hyperlink and file commands.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include "RtFindDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// Fixture that swaps the component's dialog hooks for lambdas working on its own fields, so
// commands run without modal dialogs and their questions and answers can be set and checked.
class RichTextCommands : public RtControlTest {
public:
    void SetUp() override
    {
        RtControlTest::SetUp();
        // The hooks are copied before being replaced so that TearDown can put them back; otherwise
        // later tests would call lambdas that capture this destroyed fixture.
        saved_ = RtCommandDialogs();
        RtCommandDialogs().AskSave = [this](QWidget*, const QString&) { return Answer; };
        RtCommandDialogs().Message = [this](QWidget*, const QString& Text) { Messages << Text; };
        // The filter string is recorded, ChosenFilter goes back through the Index reference as the
        // chosen filter, and ChosenName is the file picked; the close test clears it to stand for
        // a cancelled dialog.
        RtCommandDialogs().SaveFileName = [this](QWidget*, const QString& Filter, const QString&, const QString&,
                                                 int& Index) {
            Filters << Filter;
            Index = ChosenFilter;
            return ChosenName;
        };
        RtCommandDialogs().OpenFileName = [this](QWidget*, const QString&, const QString&, int&) { return OpenName; };
    }
    void TearDown() override
    {
        RtCommandDialogs() = saved_;
        RtControlTest::TearDown();
    }
    // True when the character at Pos carries the hyperlink style.
    bool LinkAt(int32_t Pos) { return AttrAt(Pos)->Style.Has(afsHyperLink); }

    TRtCommandDialogs saved_;
    // The answer to the save question; Cancel unless a test sets another.
    int Answer = QMessageBox::Cancel;
    QStringList Messages, Filters;
    // Index of the chosen filter; in the save test 1 and 3 give RTF files and 2 gives TXT.
    int ChosenFilter = 1;
    QString ChosenName, OpenName;
    QTemporaryDir Dir;
};

TEST_F(RichTextCommands, TypedAddressesBecomeLinksWhenTheirWordEnds)
{
    Rtf->SetEditOptions(E()->EditOptions | TRtEditOptions{rtAutoDetectHyperlinks});
    Type("see www.example.org");
    EXPECT_FALSE(LinkAt(6));   // still being typed
    Type(" and mail a@b");
    EXPECT_TRUE(LinkAt(6));
    EXPECT_TRUE(LinkAt(18));
    EXPECT_FALSE(LinkAt(3));
    Type(" or x@y.de ");
    EXPECT_FALSE(LinkAt(29));  // "a@b": no "." after the "@"
    EXPECT_TRUE(LinkAt(36));
    // Without the option nothing is marked.
    Rtf->SelectAll();
    // Select all and Delete empty the text, so the check without the option starts from nothing.
    Key(Qt::Key_Delete);
    Rtf->SetEditOptions(E()->EditOptions - TRtEditOptions{rtAutoDetectHyperlinks});
    Type("http://x.org ");
    EXPECT_FALSE(LinkAt(2));
}

TEST_F(RichTextCommands, EditHyperlinkChangesTheTargetAndKeepsTheVisibleText)
{
    // A link read from RTF: "Click" in 11 pt, its target kept as hidden text after it.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs20 see "
                            "{\\field{\\*\\fldinst{HYPERLINK \"http://old.example/\"}}{\\fldrslt{\\fs22 Click}}}"
                            " now\\par}";
    TMemoryStream in;
    in.WriteBuffer(rtf.data(), int32_t(rtf.size()));
    in.SetPosition(0);
    Rtf->LoadFromStream(&in, "RTF");
    QStringList offered;
    QString answer = "http://new.example/";
    RtCommandDialogs().InputQuery = [&](QWidget*, const QString&, const QString&, QString& Value) {
        offered << Value;
        Value = answer;
        return true;
    };
    // The save format is set on each call, and the whole document is copied into a string so its
    // RTF can be searched.
    auto rtfOut = [this] {
        TMemoryStream m;
        E()->TextSaveFormat = "RTF";
        Rtf->SaveToStream(&m);
        return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
    };
    // Redo is enabled here so the undo step of the edit can be redone below.
    Rtf->SetEditOptions(E()->EditOptions | TRtEditOptions{rtActivateRedo});
    // Position 6 lies inside "Click", which spans 4 to 8.
    E()->SetCursorCharPos(6);
    Rtf->EditHyperlink();
    EXPECT_EQ(offered, QStringList{"http://old.example/"});
    EXPECT_EQ(Text(), "see Clickhttp://new.example/ now\n");
    // The visible text keeps its link style and its 11 pt (\fs22 is given in half points).
    for (int32_t pos : {4, 8}) {
        EXPECT_TRUE(AttrAt(pos)->Style.Has(afsHyperLink)) << pos;
        EXPECT_EQ(AttrAt(pos)->Size, 11) << pos;
    }
    for (int32_t pos : {9, 27}) {
        EXPECT_TRUE(AttrAt(pos)->Style.Has(afsHidden)) << pos;
        EXPECT_FALSE(AttrAt(pos)->Style.Has(afsHyperLink)) << pos;
        EXPECT_EQ(AttrAt(pos)->Size, 11) << pos;
    }
    // The blank after the target keeps the surrounding \fs20, that is 10 pt.
    EXPECT_EQ(AttrAt(28)->Size, 10);
    std::string out = rtfOut();
    EXPECT_NE(out.find("HYPERLINK \"http://new.example/\""), std::string::npos) << out;
    EXPECT_EQ(out.find("old.example"), std::string::npos) << out;
    EXPECT_NE(out.find("Click"), std::string::npos) << out;
    // One undo step brings the old target back, redo the new one.
    Rtf->Undo();
    EXPECT_EQ(Text(), "see Clickhttp://old.example/ now\n");
    Rtf->Redo();
    EXPECT_EQ(Text(), "see Clickhttp://new.example/ now\n");
    EXPECT_TRUE(AttrAt(27)->Style.Has(afsHidden));

    // The cursor right after the link; the address made the visible text again: no target of its own.
    E()->SetCursorCharPos(9);
    answer = "Click";
    Rtf->EditHyperlink();
    EXPECT_EQ(offered.last(), "http://new.example/");
    EXPECT_EQ(Text(), "see Click now\n");
    // With its target gone, "Click" still keeps its 11 pt.
    EXPECT_EQ(AttrAt(8)->Size, 11);
    // A link that shows its own address gets a target of its own.
    E()->SetCursorCharPos(5);
    answer = "http://third.example/";
    Rtf->EditHyperlink();
    EXPECT_EQ(offered.last(), "Click");
    EXPECT_EQ(Text(), "see Clickhttp://third.example/ now\n");
    out = rtfOut();
    EXPECT_NE(out.find("HYPERLINK \"http://third.example/\""), std::string::npos) << out;
}

TEST_F(RichTextCommands, FindsReplacesAndReplacesAll)
{
    Type("Ein Hund, ein Haus, EIN Baum");
    Key(Qt::Key_Home);
    // Starting at Home, the case-insensitive search hits "Ein" at 0.
    ASSERT_TRUE(Rtf->Find("ein", true, false, false));
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    // The search goes on after the current selection, so the case-sensitive hit is "ein" at 10 and
    // the cursor ends up at its end, 13.
    ASSERT_TRUE(Rtf->Find("ein", true, false, true));   // match case skips "Ein"
    EXPECT_EQ(Selection(), std::make_pair(10, 3));
    EXPECT_EQ(E()->GetCursorCharPos(), 13);
    // Searching upwards from the selection at 10 finds "Ein" at 0 again.
    ASSERT_TRUE(Rtf->Find("ein", false, false, false)); // upwards from the selection
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_FALSE(Rtf->Find("Katze", true, false, false));
    // Find next searches again with the remembered text; "*" stands for any run there.
    Key(Qt::Key_Home);
    ASSERT_TRUE(Rtf->Find("H*s", true, false, false, '*'));
    // Only the start is checked: "H*s" begins at the H of "Hund".
    EXPECT_EQ(Selection().first, 4);
    Key(Qt::Key_Home);
    ASSERT_TRUE(Rtf->Find("ein", true, false, false));
    // FindNext repeats "ein" from the hit at 0 and finds the next one at 10.
    ASSERT_TRUE(Rtf->FindNext());
    EXPECT_EQ(Selection(), std::make_pair(10, 3));
    Key(Qt::Key_Home);
    // Replace: the first call finds, the second replaces the hit and selects the new text.
    Key(Qt::Key_Home);
    EXPECT_TRUE(Rtf->Replace("Hund", "Hase", true, false, false));
    EXPECT_EQ(Text(), "Ein Hund, ein Haus, EIN Baum");
    EXPECT_TRUE(Rtf->Replace("Hund", "Hase", true, false, false));
    EXPECT_EQ(Text(), "Ein Hase, ein Haus, EIN Baum");
    // The new text "Hase" is selected: start 4, length 4.
    EXPECT_EQ(Selection(), std::make_pair(4, 4));
    EXPECT_FALSE(Rtf->Replace("Katze", "Hund", true, false, false));
    // The failed replace reports one message, caught by the Message hook.
    EXPECT_EQ(Messages.size(), 1);
    Key(Qt::Key_Home);
    // Case-insensitive replace all hits "Ein", "ein" and "EIN" and returns that count.
    EXPECT_EQ(Rtf->ReplaceAll("ein", "kein", true, false), 3);
    EXPECT_EQ(Text(), "kein Hase, kein Haus, kein Baum");
    // One Undo takes back all three replacements at once.
    Rtf->Undo();
    EXPECT_EQ(Text(), "Ein Hase, ein Haus, EIN Baum");
    // The shared dialogs drive the same search.
    Rtf->ShowReplaceDialog();
    TRtFindDialog* d = TRtFindDialog::Shared(true);
    d->FindText->setText("Haus");
    d->ReplaceText->setText("Hof");
    d->ReplaceAllClicked();
    EXPECT_EQ(Text(), "Ein Hase, ein Hof, EIN Baum");
    // The dialog is shared, so it is hidden to keep it from staying open.
    d->hide();
}

TEST_F(RichTextCommands, SaveAsAppendsTheExtensionOfTheChosenFilter)
{
    Type("Text");
    const std::tuple<int, QString, QString> cases[] = {
        {1, "a", "a.RTF"}, {2, "b", "b.TXT"}, {3, "c", "c.RTF"}, {2, "d.rtf", "d.rtf"}};
    for (const auto& [filter, name, file] : cases) {
        ChosenFilter = filter;
        ChosenName = Dir.filePath(name);
        Rtf->SaveAs();
        EXPECT_FALSE(Rtf->Cancelled);
        EXPECT_TRUE(QFile::exists(Dir.filePath(file))) << file.toStdString();
        EXPECT_EQ(Rtf->LastFileName(), Dir.filePath(file));
        // A successful save clears the modified state and makes the file the last file name.
        EXPECT_FALSE(Rtf->Modified());
    }
    // HTML is not offered: there is no HTML filter.
    EXPECT_FALSE(Filters.first().contains("htm", Qt::CaseInsensitive)) << Filters.first().toStdString();
    QFile txt(Dir.filePath("b.TXT"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // The TXT filter writes plain text; the RTF filter writes a document that starts with the RTF
    // header.
    EXPECT_TRUE(txt.readAll().startsWith("Text"));
    QFile rtf(Dir.filePath("a.RTF"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rtf.readAll().startsWith("{\\rtf1"));
}

TEST_F(RichTextCommands, CancelToTheSaveQuestionStopsNewOpenAndClose)
{
    Type("keep me");
    ASSERT_TRUE(Rtf->Modified());
    Answer = QMessageBox::Cancel;
    // A Cancel answer makes AskForSave return false and sets Cancelled.
    EXPECT_FALSE(Rtf->AskForSave());
    EXPECT_TRUE(Rtf->Cancelled);
    OpenName = Dir.filePath("never.rtf");
    // Open stops at the save question, so the name from OpenFileName is never loaded.
    Rtf->Open();
    EXPECT_TRUE(Rtf->Cancelled);
    EXPECT_EQ(Text(), "keep me");
    ChosenName.clear();   // the save dialog is cancelled
    Rtf->Close();
    EXPECT_TRUE(Rtf->Cancelled);
    EXPECT_EQ(Text(), "keep me");
    // Yes saves, then opens the chosen file.
    Answer = QMessageBox::Yes;
    ChosenName = Dir.filePath("saved.rtf");
    QFile other(Dir.filePath("other.rtf"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{\\rtf1\\ansi opened}");
    other.close();
    OpenName = other.fileName();
    Rtf->Open();
    EXPECT_FALSE(Rtf->Cancelled);
    EXPECT_TRUE(QFile::exists(ChosenName));
    EXPECT_EQ(Text(), "opened");
    // The opened file becomes the last file name, which the Close below saves to.
    EXPECT_EQ(Rtf->LastFileName(), OpenName);
    // Close saves to the last file name, then clears the text.
    Type("x");
    Rtf->Close();
    EXPECT_EQ(Text(), "");
    QFile reopened(OpenName);
    ASSERT_TRUE(reopened.open(QIODevice::ReadOnly));
    // "xopened" shows the typed "x" went in before the loaded text and was saved to that file.
    EXPECT_TRUE(reopened.readAll().contains("xopened"));
}

TEST_F(RichTextCommands, DroppedFilesGoInAsTextOrPicture)
{
    // File insertion and drops work only with AcceptFiles set.
    Rtf->AcceptFiles = true;
    QFile txt(Dir.filePath("notes.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("from file");
    txt.close();
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(Dir.filePath("pic.jpg")));
    Type("A");
    QString dropped;
    // The handler records each name and leaves Proceed as it is, so the insert goes on.
    Rtf->OnDropFile = [&](TObject*, const QString& Name, bool&) { dropped = Name; };
    EXPECT_TRUE(Rtf->InsertFile(txt.fileName()));
    EXPECT_EQ(dropped, txt.fileName());
    EXPECT_EQ(Text(), "Afrom file");
    EXPECT_TRUE(Rtf->InsertFile(Dir.filePath("pic.jpg")));
    // The picture goes in as one object character, just before the cursor.
    EXPECT_TRUE(E()->CursorLine->Attrs[E()->CursorPos - 1].Style.Has(afsIsObject));
    // A drop of three files inserts only the first.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(txt.fileName()), QUrl::fromLocalFile(txt.fileName()),
                  QUrl::fromLocalFile(txt.fileName())});
    const int before = int(Text().size());
    EXPECT_TRUE(Rtf->DropData(&data, QPoint(5, 5), false));
    // Nine characters, the length of "from file": one copy of the text file, not three.
    EXPECT_EQ(int(Text().size()), before + 9);
    // A refused drop inserts nothing.
    Rtf->OnDropFile = [](TObject*, const QString&, bool& Proceed) { Proceed = false; };
    EXPECT_FALSE(Rtf->InsertFile(txt.fileName()));
}

}  // namespace

// A new target goes in shown and is hidden then: the window shows the line broken and the caret
// placed as a fresh layout does, not as the shown target had them.
TEST_F(RichTextCommands, EditHyperlinkLeavesTheWindowAFreshLayoutMakes)
{
    // A flash time of 0 stops the caret from blinking, so the view compares the same at any
    // moment; the usual 1000 is restored at the end.
    QApplication::styleHints()->setCursorFlashTime(0);
    Rtf->resize(400, 320);
    Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\paperw4320\\paperh2880\\margl720\\margr720"
                 "\\margt720\\margb720\\f0\\fs24 one two\\par End.\\par "
                 "{\\field{\\*\\fldinst HYPERLINK \"mailto:info@example.org\"}{\\fldrslt{\\ul write}}} to us.\\par"
                 " Last line.\\par}");
    Rtf->SetLayoutMode(rtlayLayout);
    RtCommandDialogs().InputQuery = [](QWidget*, const QString&, const QString&, QString& Value) {
        Value = "http://example.org";
        return true;
    };
    // Ctrl+Home and two Down keys put the cursor at the start of the third line, character 13
    // ("one two\n" is 8, "End.\n" is 5).
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    // The view matches a fresh layout before the edit, so any difference afterwards comes from
    // EditHyperlink.
    ASSERT_EQ(RtViewDifferences(*Rtf), "");
    Rtf->EditHyperlink();
    EXPECT_EQ(Text(), "one two\nEnd.\nwritehttp://example.org to us.\nLast line.\n");
    // 13 plus the 5 characters of "write": the cursor sits after the visible link text, before the
    // hidden target.
    EXPECT_EQ(E()->GetCursorCharPos(), 18);
    EXPECT_EQ(RtViewDifferences(*Rtf), "");
    QApplication::styleHints()->setCursorFlashTime(1000);
}
