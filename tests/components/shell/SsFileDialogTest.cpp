/*
 * Drives the file dialog as a user would and checks where it goes and which bytes it hands back,
 * mostly inside a card folder whose names mix single Latin-1 bytes with UTF-8. Each test fills a
 * TFileDialogRequest (save or open, filter, 1-based filter index, folder, offered file, default
 * extension), builds a TSsFileDialog on it, acts by setText plus accept, key clicks, mouse clicks
 * or the places list, then reads Folder(), the rows and the request's FileName and FilterIndex.
 * Message boxes are modal and block accept(), so NoMessage and AnswerNextMessage must be set up
 * before the call that can raise one. Byte-level results are compared through EncodeFileName, so a
 * name that only looks right as text still fails.
 */
#include "ShellFixture.h"
#include "SsContextMenu.h"
#include "SsFileDialog.h"
#include "SsShellListView.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A memory card written by a camera that names in Latin-1, beside a few
// UTF-8 names.
struct LatinCard : ShellFixture {
    // Kept as bytes so each test can append raw Latin-1 names to it; members are built after the
    // ShellFixture base, so Path() is usable here.
    const QByteArray Card = QFile::encodeName(Path(QStringLiteral("card")));
    // The return values of mkdir are not checked; a later row or folder check fails instead when
    // the tree is not there.
    LatinCard()
    {
        ::mkdir(Card.constData(), 0755);
        ::mkdir((Card + "/100_Ni\xf1os").constData(), 0755);
        ::mkdir((Card + "/101_Cumplea\xf1os Mar\xed" "a").constData(), 0755);
        // The literal is split after the \xed escape because a hex escape takes every hex digit
        // that follows, so "\xeda" would be read as one escape, not the byte plus 'a'.
        MakeFile(Card + "/Libro_Mar\xed" "a.zpb");
        // notas.txt does not match the projects type, so it only shows once the Texts type is
        // chosen.
        MakeFile(Card + "/notas.txt");
        // The one project inside 100_Niños, which the tests that enter that folder expect as its
        // only visible row.
        MakeFile(Card + "/100_Ni\xf1os/Fiesta.zpb");
    }
    // Makes an empty file, truncating one that is already there, so a test may call it again on
    // the same name; being a static member, calls inside this struct and through LatinCard:: reach
    // this one-argument form.
    static void MakeFile(const QByteArray& Native)
    {
        const int fd = ::open(Native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // EXPECT, not ASSERT, so a failed create still lets the fixture finish and the later
        // checks report what is missing.
        EXPECT_GE(fd, 0) << Native.constData();
        ::close(fd);
    }
    // With no Rel, the card folder itself; otherwise Rel is appended as bytes after a slash, and
    // the whole path is decoded to the QString form the dialog takes.
    QString CardPath(const QByteArray& Rel = QByteArray()) const
    {
        // DecodeFileName is the inverse the tests rely on: EncodeFileName of this result gives
        // back Card plus Rel byte for byte.
        return DecodeFileName(Rel.isEmpty() ? Card : Card + '/' + Rel);
    }
};

// The display names in the list's current row order, so the result reflects the dialog's sorting,
// type filter and hidden-file setting.
QStringList RowNames(TSsShellListView& List)
{
    QStringList names;
    // RowCount is read each pass, so the loop follows the list as it stands at the call.
    for (int r = 0; r < List.RowCount(); ++r)
        names << List.RowItem(r)->DisplayName;
    return names;
}

// QStringList::indexOf gives the first row whose display name matches, or -1 when no row does; the
// qsizetype result is narrowed to int.
int RowOf(TSsShellListView& List, const QString& Name)
{
    return int(RowNames(List).indexOf(Name));
}

// Answers the next message box with Button and notes its text.
void AnswerNextMessage(QMessageBox::StandardButton Button, QString* Text)
{
    // A zero-delay single shot runs on the next pass of an event loop, which is the message box's
    // own loop once accept() has shown it; so this must be armed before the call that raises the
    // box.
    QTimer::singleShot(0, [Button, Text] {
        // The active modal widget is asked for at that moment, so a box shown later is not seen;
        // with none the assertion fails and Text is left as it was.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *Text = box->text();
        // Clicking the button ends the box's loop and returns that answer to the dialog's code,
        // which then goes on as the user chose.
        box->button(Button)->click();
    });
}

// Closes a message box that shows while it lives, and notes that one did.
struct NoMessage {
    // With interval 0 and no single shot, the timer fires on every pass of any event loop while
    // this object lives, including the loop of a modal box.
    QTimer Timer;
    // The text of the last box closed; empty when none showed, which the tests check and also
    // print as a failure message.
    QString Shown;
    NoMessage()
    {
        Timer.setInterval(0);
        // The lambda captures this, so the object must outlive the timer's firing; the timer is a
        // member and stops with it.
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Shown = box->text();
                // done(Cancel) closes the box as if refused, so the dialog goes on down its cancel
                // path instead of blocking the test.
                box->done(QMessageBox::Cancel);
            }
        });
        // Started in the constructor, so only boxes shown after the object is made are closed;
        // tests make one just before the action.
        Timer.start();
    }
};

// The view the list shows its rows in; the tests treat it as a QTreeView when they read its
// header.
QAbstractItemView* View(TSsFileDialog& Dialog)
{
    return Dialog.FileList()->ActiveView();
}

// The text of a cell of the list.
QString Cell(TSsFileDialog& Dialog, int Row, int Column, int Role = Qt::DisplayRole)
{
    // The cell is read from the view's model, not from the list's items, so the text is what the
    // view shows.
    QAbstractItemModel* model = View(Dialog)->model();
    // An invalid index for a row or column out of range gives an empty variant, so the result is
    // an empty string.
    return model->data(model->index(Row, Column), Role).toString();
}

// Two types joined by ";;": filter index 1 is Projects and 2 is Texts, while the type combo box
// counts from 0, so index 2 shows as combo index 1.
const QString ProjectFilter = QStringLiteral("Projects (*.zpb);;Texts (*.txt *.text)");

}  // namespace

// The Latin-1 names must read as their characters, not as replacement marks, and each listed entry
// must map back to its own bytes.
TEST(SsFileDialog, ListsEveryEntryOfALatin1CardAsTheTreeShowsIt)
{
    LatinCard card;
    // Open, the projects type (filter index 1), the card as folder, no file offered, zpb as
    // default extension.
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    // The folder the dialog shows, encoded again, is the card's exact bytes.
    EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card);
    // Folders first, then files matching the type; notas.txt is filtered out by the projects type,
    // but the folders are not.
    EXPECT_EQ(RowNames(*dialog.FileList()),
              (QStringList{QStringLiteral("100_Niños"), QStringLiteral("101_Cumpleaños María"),
                           QStringLiteral("Libro_María.zpb")}));
    // The folder box shows only the last part of the path.
    EXPECT_EQ(dialog.FolderBox()->currentText(), QStringLiteral("card"));
    // The second type shows the texts instead of the projects; folders stay.
    dialog.TypeBox()->setCurrentIndex(1);
    // After the switch to Texts, the folders stay and notas.txt replaces the project.
    EXPECT_EQ(RowNames(*dialog.FileList()),
              (QStringList{QStringLiteral("100_Niños"), QStringLiteral("101_Cumpleaños María"),
                           QStringLiteral("notas.txt")}));
}

// The name reads as decoded text, but opening hands back the entry's own Latin-1 bytes.
TEST(SsFileDialog, OpensALatin1ProjectInALatin1FolderByItsBytes)
{
    LatinCard card;
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    TSsShellListView& list = *dialog.FileList();

    // Into the folder by a double click, then up again by the button.
    list.RowDoubleClicked(RowOf(list, QStringLiteral("100_Niños")));
    // Entering the folder by its display name lands on its raw bytes, not on a UTF-8 rendering of
    // the name.
    EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card + "/100_Ni\xf1os");
    EXPECT_EQ(dialog.FolderBox()->currentText(), QStringLiteral("100_Niños"));
    // Fiesta.zpb is the only entry of that folder.
    EXPECT_EQ(RowNames(list), QStringList{QStringLiteral("Fiesta.zpb")});
    // The up button returns to the card folder.
    dialog.UpButton()->click();
    EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card);

    // The chosen row's own bytes come back, though the name reads as shown.
    list.SetFocusedRow(RowOf(list, QStringLiteral("Libro_María.zpb")));
    // Selecting the focused row, as a click does, is what fills the name box with the row's name.
    list.ActiveView()->selectionModel()->select(list.ActiveView()->currentIndex(),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The name box holds the decoded name, yet accepting must still find the file by its bytes.
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Libro_María.zpb"));
    dialog.AcceptButton()->click();
    // Accepted: the dialog closed with a choice.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The chosen name is written back into the request the dialog was built on.
    EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Libro_Mar\xed" "a.zpb");
    // The filter index stays 1-based, as given in the request.
    EXPECT_EQ(request.FilterIndex, 1);
}

// Open refuses names that lead to nothing and accepts those that exist, typed relative to the
// shown folder.
TEST(SsFileDialog, OpenTakesOnlyAFileThatIsThere)
{
    LatinCard card;
    struct Case {
        QString Typed;
        // An empty value marks a case Open must refuse with a message.
        QByteArray Chosen;  // empty: refused
    } cases[] = {
        {QStringLiteral("fehlt.zpb"), QByteArray()},
        // Typed as the list shows it, the folder is the Latin-1 one.
        {QStringLiteral("100_Niños/Fiesta.zpb"), "/100_Ni\xf1os/Fiesta.zpb"},
        {QStringLiteral("100_Niños/fehlt.zpb"), QByteArray()},
        {QStringLiteral("notas.txt"), "/notas.txt"},
    };
    // Each case builds a fresh dialog, so a case that changes the folder does not move the next
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.NameEdit()->setText(c.Typed);
        // Made before accept(), since a refusal shows a modal box that would otherwise block the
        // call.
        NoMessage message;
        dialog.accept();
        // Refused cases check the message, accepted ones check the bytes chosen.
        if (c.Chosen.isEmpty()) {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            // The message must begin with the full path the typed name resolved to, so a relative
            // name was joined to the shown folder.
            EXPECT_TRUE(message.Shown.startsWith(card.CardPath() + QLatin1Char('/'))) << message.Shown.toStdString();
        } else {
            // The message text, if any, is printed to say why the dialog did not accept.
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << message.Shown.toStdString();
            // Typed as decoded text, the name still resolves to the folder's Latin-1 bytes.
            EXPECT_EQ(EncodeFileName(request.FileName), card.Card + c.Chosen);
        }
    }
}

// Typing a folder's path and accepting opens that folder; a bare name then finds the project by
// the default extension.
TEST(SsFileDialog, OpensAFolderNamedOrTypedAndAddsTheDefaultExtension)
{
    LatinCard card;
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    // A folder's path typed opens it; a name without extension finds the project.
    dialog.NameEdit()->setText(card.CardPath("100_Ni\xf1os"));
    // Accepting on a folder does not close the dialog; it moves into the folder instead.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The typed decoded path lands on the Latin-1 folder's bytes.
    EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card + "/100_Ni\xf1os");
    // The name box is cleared after moving into a folder this way.
    EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
    // Fiesta has no extension; zpb is added, and Fiesta.zpb exists there, so Open accepts it.
    dialog.NameEdit()->setText(QStringLiteral("Fiesta"));
    dialog.accept();
    // Accepted only because the default extension led to an existing file.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The path joins the folder's Latin-1 bytes with the file name the dialog completed.
    EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/100_Ni\xf1os/Fiesta.zpb");
}

// Save writes a new name into a Latin-1 folder as UTF-8 bytes, and asks before replacing an
// existing file.
TEST(SsFileDialog, SavesIntoALatin1FolderAndAsksBeforeReplacing)
{
    LatinCard card;
    {
        // A new name in the folder, with the default extension.
        TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath("101_Cumplea\xf1os Mar\xed" "a"), QString(),
                                   QStringLiteral("zpb")};
        // The folder is given by its decoded path; the dialog has to keep its Latin-1 bytes.
        TSsFileDialog dialog(nullptr, request);
        // A new name with a non-ASCII letter and no extension.
        dialog.NameEdit()->setText(QStringLiteral("Álbum"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The folder part keeps its Latin-1 bytes while the new name is UTF-8 with zpb added: one
        // path, two encodings.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/101_Cumplea\xf1os Mar\xed" "a/\xc3\x81lbum.zpb");
    }
    // The file offered with its path: its folder shows, its name reads as the
    // list shows it, and replacing it is asked first.
    const QString offered = card.CardPath("Libro_Mar\xed" "a.zpb");
    // No keeps the dialog open; Yes accepts; the same question must be asked in both runs.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        // No folder is given, only a file offered with its path; the dialog takes its folder from
        // that path.
        TFileDialogRequest request{true, ProjectFilter, 1, QString(), offered, QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card);
        // The offered name shows decoded in the name box.
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Libro_María.zpb"));
        QString question;
        // Armed before accept(), which raises the replace question.
        AnswerNextMessage(answer, &question);
        dialog.accept();
        // The question begins with the file's full shown path and a line break.
        EXPECT_TRUE(question.startsWith(QStringLiteral("%1/Libro_María.zpb\n").arg(DisplayFileName(card.CardPath()))))
            << question.toStdString();
        // Accepted exactly when the answer was Yes.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, answer == QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            // On Yes, the request gets the existing file's own bytes.
            EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Libro_Mar\xed" "a.zpb");
        }
    }
}

// With no folder and no extension given, Save starts in the documents folder and refuses a path
// into a folder that is not there.
TEST(SsFileDialog, SaveRefusesAMissingFolderAndStartsInDocumentsWithoutAFolder)
{
    // The card is made only so the second save has an existing folder to write to.
    LatinCard card;
    // Filter index 2, the Texts type, and no default extension.
    TFileDialogRequest request{true, ProjectFilter, 2, QString(), QString(), QString()};
    TSsFileDialog dialog(nullptr, request);
    // Without a folder in the request, the documents folder is shown.
    EXPECT_EQ(dialog.Folder(), UserDocumentsFolder());
    // Filter index 2 shows as combo index 1.
    EXPECT_EQ(dialog.TypeBox()->currentIndex(), 1);
    // A full path into a folder that does not exist.
    dialog.NameEdit()->setText(card.CardPath("fehlt/neu.txt"));
    QString message;
    // The refusal is a message box answered Ok; its text must not be empty.
    AnswerNextMessage(QMessageBox::Ok, &message);
    dialog.accept();
    // Refused: the dialog stays open.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(message.isEmpty());
    // The same name in an existing folder is accepted without a question, as neu.txt does not
    // exist yet.
    dialog.NameEdit()->setText(card.CardPath("neu.txt"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // No extension is added, as the request names none and the name already has one.
    EXPECT_EQ(request.FileName, card.CardPath("neu.txt"));
    // The filter index given comes back unchanged.
    EXPECT_EQ(request.FilterIndex, 2);
}

// A name typed as it reads in the list means that listed entry, so its bytes are used and the
// replace question is asked.
TEST(SsFileDialog, ATypedNameMeansTheEntryTheListShowsUnderIt)
{
    LatinCard card;
    // Saving under the listed Latin-1 project's name, with or without its
    // extension, asks before replacing that project: no second one is written.
    for (const QString& typed : {QStringLiteral("Libro_María"), QStringLiteral("Libro_María.zpb")}) {
        // The trace tells which of the two spellings failed.
        SCOPED_TRACE(typed.toStdString());
        TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        // A save dialog in the card folder for each spelling.
        TSsFileDialog dialog(nullptr, request);
        dialog.NameEdit()->setText(typed);
        QString question;
        // Yes replaces the listed project.
        AnswerNextMessage(QMessageBox::Yes, &question);
        dialog.accept();
        // The question names the existing Latin-1 file, not a new UTF-8 one beside it.
        EXPECT_TRUE(question.startsWith(DisplayFileName(card.CardPath()) + QStringLiteral("/Libro_María.zpb\n")))
            << question.toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The result is the listed file's Latin-1 bytes, so no second file with UTF-8 bytes would
        // be written.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Libro_Mar\xed" "a.zpb");
    }
    // A listed Latin-1 folder's name and Enter open that folder, in Save, Open and the PDF dialog.
    struct Case {
        // The three kinds of dialog: save and open of projects, and saving a PDF.
        bool Save;
        QString Filter, Extension;
    } dialogs[] = {{true, ProjectFilter, QStringLiteral("zpb")},
                   {false, ProjectFilter, QStringLiteral("zpb")},
                   {true, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")}};
    // The same folder name and Return must open the folder in each kind of dialog.
    for (const Case& c : dialogs) {
        SCOPED_TRACE(c.Filter.toStdString() + (c.Save ? " save" : " open"));
        TFileDialogRequest request{c.Save, c.Filter, 1, card.CardPath(), QString(), c.Extension};
        TSsFileDialog dialog(nullptr, request);
        // Shown before keys are sent, as in the other key tests.
        dialog.show();
        dialog.NameEdit()->setText(QStringLiteral("101_Cumpleaños María"));
        NoMessage none;
        // Return in the name box, not accept(), so the dialog's own key path is used.
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
        // Opening a folder raises no message.
        EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The typed decoded name leads to the Latin-1 folder's bytes.
        EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card + "/101_Cumplea\xf1os Mar\xed" "a");
        EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
    }
}

// The default extension is added unless the typed name already ends in it, compared without case.
TEST(SsFileDialog, AddsTheDefaultExtensionUnlessTheNameEndsInIt)
{
    LatinCard card;
    // An existing project whose name holds another dot, for the open case.
    LatinCard::MakeFile(card.Card + "/Urlaub.2026.zpb");
    struct Case {
        bool Save;
        QString Typed;
        // The bytes expected after the card folder.
        QByteArray Chosen;
    } cases[] = {
        {true, QStringLiteral("Sommer.2026"), "/Sommer.2026.zpb"},
        {true, QStringLiteral("Sommer"), "/Sommer.zpb"},
        {true, QStringLiteral("Sommer.ZPB"), "/Sommer.ZPB"},
        {false, QStringLiteral("Urlaub.2026"), "/Urlaub.2026.zpb"},
        {false, QStringLiteral("notas.txt"), "/notas.txt"},
    };
    // Each case a fresh dialog in the card folder, save or open as the case says.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TFileDialogRequest request{c.Save, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.NameEdit()->setText(c.Typed);
        // A message box here would mean the name was refused; its text is printed with the
        // failure.
        NoMessage none;
        dialog.accept();
        // Every case must be accepted without a question: the save names are new, the open names
        // exist.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << none.Shown.toStdString();
        // ".2026" is not the default extension, so zpb is added; ".ZPB" counts as it, so nothing
        // is added; notas.txt is kept though the type is Projects.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + c.Chosen);
    }
}

// The size column groups the thousands of the KB count as the default locale does.
TEST(SsFileDialog, SizesAreGroupedAsTheLanguageGroupsDigits)
{
    LatinCard card;
    // ftruncate gives the file a size without writing data: 22001 * 1024 = 22,529,024 bytes, shown
    // as 22001 KB.
    const int fd = ::open((card.Card + "/Gross.zpb").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(22001) * 1024), 0);
    ::close(fd);
    // German and Dutch group with a dot, English with a comma, French with a narrow no-break
    // space.
    const std::pair<QLocale::Language, const char*> languages[] = {
        {QLocale::German, "22.001KB"}, {QLocale::Dutch, "22.001KB"}, {QLocale::English, "22,001KB"},
        {QLocale::French, "22\u202f001KB"}};
    for (const auto& [language, text] : languages) {
        SCOPED_TRACE(text);
        // Set before the dialog is built, so the dialog sees this language as it fills its rows.
        QLocale::setDefault(QLocale(language));
        TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        // The file's row is searched, since its place depends on the sort order.
        const int row = RowOf(*dialog.FileList(), QStringLiteral("Gross.zpb"));
        ASSERT_GE(row, 0);
        // Column 1 holds the size text.
        EXPECT_EQ(Cell(dialog, row, 1), QString::fromUtf8(text));
    }
    // Whatever language the loop ended on, the default locale is left as German (Germany)
    // afterwards.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// ---- what every file dialog offers ------------------------------------------------------

TEST(SsFileDialog, GoesUpAndWhereTheNameOrAPlaceSays)
{
    // The card gives the 100_Niños folder each case starts from.
    LatinCard card;
    // Cleaned so the comparison with Folder() does not fail over a trailing slash or dots in the
    // home path.
    const QString home = QDir::cleanPath(QDir::homePath());
    // Made so that typing ~/Fotos leads to a folder that is there.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Fotos")));
    // The pictures place needs its folder to exist to be shown.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    // Each case starts one level down, so the up cases can end in the card folder.
    const QString inFolder = card.CardPath("100_Ni\xf1os");
    // Returns an action that types Text into the name box and accepts, as the user typing a path
    // and pressing Open does.
    auto type = [](const QString& Text) {
        return [Text](TSsFileDialog& D) {
            D.NameEdit()->setText(Text);
            D.accept();
        };
    };
    // Returns an action that emits the places list's itemClicked for the entry with that exact
    // text.
    auto place = [](const QString& Text) {
        return [Text](TSsFileDialog& D) {
            auto* places = D.findChild<QListWidget*>(QStringLiteral("Places"));
            // A missing places list or entry stops only this action's lambda; the folder check
            // after it then fails.
            ASSERT_NE(places, nullptr);
            const QList<QListWidgetItem*> found = places->findItems(Text, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << Text.toStdString();
            emit places->itemClicked(found.first());
        };
    };
    // What is done, how, and the folder that must show after it.
    struct Case {
        const char* What;
        std::function<void(TSsFileDialog&)> Act;
        QString Shown;
    } cases[] = {
        {"BackSpace in the list", [](TSsFileDialog& D) { QTest::keyClick(View(D), Qt::Key_Backspace); },
         card.CardPath()},
        {"Alt+Up in the name", [](TSsFileDialog& D) { QTest::keyClick(D.NameEdit(), Qt::Key_Up, Qt::AltModifier); },
         card.CardPath()},
        {"Alt+Up in the list", [](TSsFileDialog& D) { QTest::keyClick(View(D), Qt::Key_Up, Qt::AltModifier); },
         card.CardPath()},
        {"~", type(QStringLiteral("~")), home},
        {"~/Fotos", type(QStringLiteral("~/Fotos")), home + QStringLiteral("/Fotos")},
        {"the home place", place(QStringLiteral("Home")), home},
        {"the pictures place", place(QStringLiteral("Pictures")), QDir::cleanPath(pictures)},
        {"the root place", place(QStringLiteral("File System")), QStringLiteral("/")},
    };
    // A fresh dialog for each case, all starting in 100_Niños.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TFileDialogRequest request{false, ProjectFilter, 1, inFolder, QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        // None of these moves may raise a message box.
        NoMessage none;
        c.Act(dialog);
        // Compared as text, since home, pictures and root hold no Latin-1 bytes.
        EXPECT_EQ(dialog.Folder(), c.Shown);
        EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
    }
}

// Save offers a new folder button, completes names from the list, toggles hidden entries and shows
// the sort order in the header.
TEST(SsFileDialog, MakesFoldersCompletesNamesShowsHiddenEntriesAndTheSortOrder)
{
    LatinCard card;
    // A name starting with a dot counts as hidden.
    LatinCard::MakeFile(card.Card + "/.versteckt.zpb");
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    TSsShellListView& list = *dialog.FileList();

    // A new folder, listed at once with its name open for typing.
    auto* make = dialog.findChild<QToolButton*>(QStringLiteral("NewFolder"));
    // The button is found by its object name.
    ASSERT_NE(make, nullptr);
    // The folder is made at once, becomes the focused row and opens its name for editing.
    make->click();
    EXPECT_TRUE(SsIsFolderPath(card.Card + "/New Folder"));
    EXPECT_EQ(list.RowItem(list.FocusedRow())->DisplayName, QStringLiteral("New Folder"));
    // The inline editor is a line edit in the view's viewport.
    auto* editor = View(dialog)->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("New Folder"));
    // A second click while "New Folder" exists gives "New Folder (2)".
    make->click();
    EXPECT_TRUE(SsIsFolderPath(card.Card + "/New Folder (2)"));

    // The name typed is completed from the names listed, whatever their bytes.
    QCompleter* completer = dialog.NameEdit()->completer();
    ASSERT_NE(completer, nullptr);
    // The prefix is lower case, yet it must match "Libro_María.zpb", so completion ignores case.
    completer->setCompletionPrefix(QStringLiteral("libro"));
    // Only one listed name starts that way.
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Libro_María.zpb"));

    // Ctrl+H shows the hidden entries, and hides them again.
    EXPECT_EQ(RowOf(list, QStringLiteral(".versteckt.zpb")), -1);
    // Ctrl+H in the name box shows the hidden entry.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_GE(RowOf(list, QStringLiteral(".versteckt.zpb")), 0);
    // Ctrl+H in the list hides it again, so the shortcut works from either.
    QTest::keyClick(View(dialog), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(RowOf(list, QStringLiteral(".versteckt.zpb")), -1);

    // The header's arrow shows the column sorted by and its direction.
    QHeaderView* header = static_cast<QTreeView*>(View(dialog))->header();
    // The name column, ascending, is the order at start.
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The first click on column 1 sorts ascending, the second click on it descending.
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        list.ColumnClick(1);
        EXPECT_EQ(header->sortIndicatorSection(), 1);
        EXPECT_EQ(header->sortIndicatorOrder(), order);
    }
    // Clicking the name column moves the indicator back to it.
    list.ColumnClick(0);
    EXPECT_EQ(header->sortIndicatorSection(), 0);

    // Opening offers no new folder.
    TFileDialogRequest open{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    // The same card folder opened for Open.
    TSsFileDialog openDialog(nullptr, open);
    // Open has no new folder button.
    EXPECT_EQ(openDialog.findChild<QToolButton*>(QStringLiteral("NewFolder")), nullptr);
}

// Names with line breaks, links that lead nowhere and names longer than a column are listed,
// readable and whole.
TEST(SsFileDialog, ListsEveryEntryWholeAndReadably)
{
    LatinCard card;
    // A newline inside a file name.
    LatinCard::MakeFile(card.Card + "/Zeile\nzwei.zpb");
    // A link to a path that does not exist.
    ASSERT_EQ(::symlink("/nirgends/da.zpb", (card.Card + "/verwaist.zpb").constData()), 0);
    // A link that points to itself, so following it loops.
    ASSERT_EQ(::symlink("schleife.zpb", (card.Card + "/schleife.zpb").constData()), 0);
    // A name longer than any column could show at the dialog's size.
    LatinCard::MakeFile(card.Card + "/Ein Name, der so lang ist, dass keine Spalte ihn ganz zeigen kann, "
                                    "wenn das Fenster nicht sehr breit ist.zpb");
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    // The dialog opens in the card folder with all of these in it.
    TSsFileDialog dialog(nullptr, request);
    TSsShellListView& list = *dialog.FileList();
    // A line break reads as its picture, the name whole on one line.
    const int broken = RowOf(list, QStringLiteral("Zeile\nzwei.zpb"));
    ASSERT_GE(broken, 0);
    // The view shows U+21B5 in place of the newline, so the name stays on one line.
    EXPECT_EQ(Cell(dialog, broken, 0), QStringLiteral("Zeile\u21B5zwei.zpb"));
    // Links that lead nowhere are listed too.
    EXPECT_GE(RowOf(list, QStringLiteral("verwaist.zpb")), 0);
    // The self link is listed though following it fails.
    EXPECT_GE(RowOf(list, QStringLiteral("schleife.zpb")), 0);
    // Every cell's whole text is its tooltip.
    const int longRow = RowOf(list, QStringLiteral("Ein Name, der so lang ist, dass keine Spalte ihn ganz zeigen kann, "
                                                   "wenn das Fenster nicht sehr breit ist.zpb"));
    // The long name must have a row.
    ASSERT_GE(longRow, 0);
    // All five columns: the tooltip text equals the cell text.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Cell(dialog, longRow, c, Qt::ToolTipRole), Cell(dialog, longRow, c)) << c;
    // Every column, the last one too, shows its caption whole in the dialog as it opens.
    dialog.show();
    // The header of the tree view.
    QHeaderView* header = static_cast<QTreeView*>(View(dialog))->header();
    // Every section is at least as wide as its caption needs.
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
    // The last section ends within the viewport, so its caption shows without scrolling.
    EXPECT_LE(header->sectionViewportPosition(header->count() - 1) + header->sectionSizeHint(header->count() - 1),
              header->viewport()->width());

    // The name as the list shows it chooses that entry.
    dialog.NameEdit()->setText(QStringLiteral("Zeile\u21B5zwei.zpb"));
    // Made before accept(), so a refusal box would not block it.
    NoMessage none;
    dialog.accept();
    // The name typed with the arrow in place of the newline finds the entry.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The returned bytes hold the real newline.
    EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Zeile\nzwei.zpb");
}

// An unreadable folder is shown with a message giving the error and path; a folder removed while
// shown is left for its nearest existing parent.
TEST(SsFileDialog, SaysWhyAFolderCannotBeReadAndLeavesOneThatGoes)
{
    LatinCard card;
    // Mode 0700 leaves only the owner in.
    const QByteArray secret = card.Card + "/geheim";
    ASSERT_EQ(::mkdir(secret.constData(), 0700), 0);
    LatinCard::MakeFile(secret + "/innen.zpb");
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    // The label is found by its object name.
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("FolderMessage"));
    ASSERT_NE(message, nullptr);
    {
        // Modes do not hold root back: the folder is looked at as an ordinary user.
        const bool root = ::geteuid() == 0;
        // As root, the card folder is opened to others and the effective user becomes 65533, which
        // the 0700 folder then shuts out.
        if (root) {
            ASSERT_EQ(::chmod(QFile::encodeName(card.Path()).constData(), 0755), 0);
            // Only the effective user changes; the real user stays root, which is what lets
            // seteuid(0) go back.
            ASSERT_EQ(::seteuid(65533), 0);
        } else
            ASSERT_EQ(::chmod(secret.constData(), 0), 0);
        // Shown while access is denied, so reading it fails.
        dialog.ShowFolder(DecodeFileName(secret));
        // Restored at once, so the rest of the test and the fixture's cleanup run with the
        // original rights.
        if (root)
            ASSERT_EQ(::seteuid(0), 0);
        else
            ::chmod(secret.constData(), 0700);
    }
    // The dialog still shows the unreadable folder, not its parent.
    EXPECT_EQ(EncodeFileName(dialog.Folder()), secret);
    EXPECT_FALSE(message->isHidden());
    // The message holds the system's text for EACCES.
    EXPECT_TRUE(message->text().contains(SysErrorMessage(EACCES))) << message->text().toStdString();
    // And the folder's path in its shown form.
    EXPECT_TRUE(message->text().contains(DisplayFileName(DecodeFileName(secret)))) << message->text().toStdString();
    // A readable folder hides the message.
    dialog.ShowFolder(card.CardPath());
    EXPECT_TRUE(message->isHidden());

    // The folder shown removed, the dialog shows the nearest one that is there.
    ASSERT_EQ(::mkdir((card.Card + "/100_Ni\xf1os/weg").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((card.Card + "/100_Ni\xf1os/weg/tiefer").constData(), 0755), 0);
    // The deepest folder is shown before both are removed.
    dialog.ShowFolder(card.CardPath("100_Ni\xf1os/weg/tiefer"));
    ASSERT_EQ(::rmdir((card.Card + "/100_Ni\xf1os/weg/tiefer").constData()), 0);
    ASSERT_EQ(::rmdir((card.Card + "/100_Ni\xf1os/weg").constData()), 0);
    // The dialog notices the removal by itself, hence the wait; it ends on 100_Niños, the nearest
    // folder still there.
    EXPECT_TRUE(WaitFor([&] { return EncodeFileName(dialog.Folder()) == card.Card + "/100_Ni\xf1os"; }));
}

// A folder of many entries is listed in full at once; the details of its rows are filled in
// afterwards.
TEST(SsFileDialog, ShowsALargeFolderAtOnceAndFillsInTheDetailsAfter)
{
    // Large enough that reading every entry's details takes noticeable time.
    constexpr int entries = 10000;
    LatinCard card;
    // A folder of its own, so the card's other entries do not add to the count.
    const QByteArray many = card.Card + "/Viele";
    ASSERT_EQ(::mkdir(many.constData(), 0755), 0);
    for (int i = 0; i < entries; ++i)
        LatinCard::MakeFile(many + "/Bild_" + QByteArray::number(i) + ".zpb");
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    TSsShellListView& list = *dialog.FileList();
    // Counts the rows whose detail texts are filled.
    auto withDetails = [&] {
        int n = 0;
        for (int r = 0; r < list.RowCount(); ++r)
            n += !list.RowItem(r)->ColumnTexts.isEmpty();
        return n;
    };
    // Typing the folder's name and accepting opens it.
    dialog.NameEdit()->setText(QStringLiteral("Viele"));
    dialog.accept();
    // Every entry is listed at once; the details of at most a window's rows are read meanwhile.
    ASSERT_EQ(list.RowCount(), entries);
    // The details read by then stay under 500 rows, the bound the test sets for a window's worth.
    EXPECT_LT(withDetails(), 500);
    // The rest follow while the dialog waits for the user.
    EXPECT_TRUE(WaitFor([&] { return withDetails() == entries; }));
    // Every file is empty, so the last row's size shows 0KB.
    EXPECT_EQ(Cell(dialog, entries - 1, 1), QStringLiteral("0KB"));
}

// A list read again, because another program added a file or another type
// of file is chosen, gets the details of every row and fitted columns as a
// folder shown does, and the name completion offers the names it shows.
TEST(SsFileDialog, AListReadAgainGetsItsDetailsAndNamesAgain)
{
    // Enough files that the details take a while to arrive.
    constexpr int entries = 1000;
    LatinCard card;
    for (int i = 0; i < entries; ++i)
        LatinCard::MakeFile(card.Card + "/Bild_" + QByteArray::number(i) + ".zpb");
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    TSsShellListView& list = *dialog.FileList();
    // True only when the dialog reports its details in and each row really has its texts.
    auto detailsIn = [&] {
        if (!dialog.DetailsIn())
            return false;
        for (int r = 0; r < list.RowCount(); ++r)
            if (list.RowItem(r)->ColumnTexts.isEmpty())
                return false;
        return true;
    };
    // The completer's model must be a QStringListModel, so its names can be read as a list.
    auto* names = qobject_cast<QStringListModel*>(dialog.NameEdit()->completer()->model());
    ASSERT_NE(names, nullptr);
    // The first reading must finish before a change, so a later wait cannot pass on the old rows.
    ASSERT_TRUE(WaitFor(detailsIn)) << "the details of the folder shown";
    // A name outside Latin-1, written as UTF-8 bytes.
    const QString added = QStringLiteral("Reise_\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.zpb");
    // Each change with the row that shows once it is taken in.
    const struct {
        const char* What;
        std::function<void()> Change;
        QString Shown;  // a row that shows after it
    } changes[] = {
        {"a file added by another program", [&] { LatinCard::MakeFile(card.Card + '/' + added.toUtf8()); }, added},
        {"another type of file", [&] { dialog.TypeBox()->setCurrentIndex(1); }, QStringLiteral("notas.txt")},
    };
    // Run in order on the same dialog; the added project is then hidden by the Texts type.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.What);
        change.Change();
        // The row shows without any action in the dialog, so the change is seen while the event
        // loop runs.
        ASSERT_TRUE(WaitFor([&] { return RowOf(list, change.Shown) >= 0; })) << "the row of " << change.Shown.toStdString();
        // The rows read again must also get their details.
        EXPECT_TRUE(WaitFor(detailsIn)) << "the details of every row";
        // The list's names in row order, each in the form SsShownName gives.
        QStringList shown;
        for (const QString& name : RowNames(list))
            shown << SsShownName(name);
        // The completion names must equal the shown names in the same order, not only hold them.
        EXPECT_TRUE(names->stringList() == shown)
            << "the names completed: " << names->stringList().size() << " for " << shown.size() << " rows";
    }
}

// ---- the name and Enter while the user browses ------------------------------------------

namespace {

// Clicks (or double clicks) the row the list shows under Name, as the user does.
void ClickRow(TSsFileDialog& Dialog, const QString& Name, bool Double = false)
{
    // The row of the list that shows Name; a missing row fails the calling test here.
    const int row = RowOf(*Dialog.FileList(), Name);
    ASSERT_GE(row, 0) << Name.toStdString();
    QAbstractItemView* view = View(Dialog);
    const QModelIndex index = view->model()->index(row, 0);
    // Scrolled into sight first, so the centre of its rectangle lies inside the viewport.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // Clicks go to the viewport, where the view takes its mouse input.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The double click follows a single click, so the row is selected before it opens.
    if (Double)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickPlace(TSsFileDialog& Dialog, const QString& Text)
{
    // Found by its object name.
    auto* places = Dialog.findChild<QListWidget*>(QStringLiteral("Places"));
    ASSERT_NE(places, nullptr);
    const QList<QListWidgetItem*> found = places->findItems(Text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << Text.toStdString();
    // Scrolled into sight so the clicked point falls on the entry.
    places->scrollToItem(found.first());
    // A real mouse click, unlike the helper in the test above that emits itemClicked.
    QTest::mouseClick(places->viewport(), Qt::LeftButton, Qt::NoModifier, places->visualItemRect(found.first()).center());
}

}  // namespace

// Return in the list opens a folder row and keeps the typed name, or takes a file row whatever the
// name box holds.
TEST(SsFileDialog, EnterInTheListOpensTheFolderKeepingTheNameOrTakesTheFile)
{
    LatinCard card;
    {
        // Save, in the card folder.
        TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.show();
        // Typed key by key, as the user does.
        QTest::keyClicks(dialog.NameEdit(), QStringLiteral("Reise"));
        // A single click selects the folder row.
        ClickRow(dialog, QStringLiteral("100_Niños"));
        NoMessage none;
        // Return in the list opens the folder.
        QTest::keyClick(View(dialog), Qt::Key_Return);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
        // The shown folder is the Latin-1 folder's bytes.
        EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card + "/100_Ni\xf1os");
        // The typed name is kept.
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Reise"));
        // Enter in the name box then saves there.
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
        // Return in the name box then saves in the folder now shown.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Saved into the Latin-1 folder with zpb added.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/100_Ni\xf1os/Reise.zpb");
    }
    {
        // On a file, Enter takes that file, whatever the name box held.
        TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        // Open, in the card folder.
        TSsFileDialog dialog(nullptr, request);
        dialog.show();
        QTest::keyClicks(dialog.NameEdit(), QStringLiteral("anderes"));
        // A click on a file row puts its name in the name box.
        ClickRow(dialog, QStringLiteral("Libro_María.zpb"));
        // Focus back in the list, so the key is taken there.
        View(dialog)->setFocus();
        NoMessage none;
        // The keypad Enter, a key of its own beside Return.
        QTest::keyClick(View(dialog), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << none.Shown.toStdString();
        // The file row's bytes are taken.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Libro_Mar\xed" "a.zpb");
    }
}

// A name in the box, however it came, survives every kind of browsing and is saved in the folder
// last shown.
TEST(SsFileDialog, TheNameStaysWhileTheUserBrowses)
{
    LatinCard card;
    const QString home = QDir::cleanPath(QDir::homePath());
    struct Case {
        const char* What;
        // The fifth field of the request.
        QString Offered;                              // the name the dialog is opened with
        std::function<void(TSsFileDialog&)> Name;     // what the user does to the name first
        // The name box's text that must survive.
        QString Kept;
    } cases[] = {
        {"offered after a failed save", card.CardPath("Reise.zpb"), [](TSsFileDialog&) {}, QStringLiteral("Reise.zpb")},
        {"typed", QString(), [](TSsFileDialog& D) { QTest::keyClicks(D.NameEdit(), QStringLiteral("Reise")); },
         QStringLiteral("Reise")},
        {"taken from a file of the list", QString(),
         [](TSsFileDialog& D) { ClickRow(D, QStringLiteral("Libro_María.zpb")); }, QStringLiteral("Libro_María.zpb")},
    };
    // A fresh dialog for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Save in the card folder; the first case also offers a file there.
        TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), c.Offered, QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.show();
        c.Name(dialog);
        // The start must hold before the browsing is tested.
        ASSERT_EQ(dialog.NameEdit()->text(), c.Kept);
        // A double click on a folder, a new folder, a click on a place and going up.
        ClickRow(dialog, QStringLiteral("100_Niños"), true);
        EXPECT_EQ(EncodeFileName(dialog.Folder()), card.Card + "/100_Ni\xf1os");
        EXPECT_EQ(dialog.NameEdit()->text(), c.Kept);
        // The new folder's inline edit opens, yet the name box is untouched.
        dialog.findChild<QToolButton*>(QStringLiteral("NewFolder"))->click();
        EXPECT_TRUE(SsIsFolderPath(card.Card + "/100_Ni\xf1os/New Folder"));
        EXPECT_EQ(dialog.NameEdit()->text(), c.Kept);
        // A real click on the Home place.
        ClickPlace(dialog, QStringLiteral("Home"));
        EXPECT_EQ(dialog.Folder(), home);
        EXPECT_EQ(dialog.NameEdit()->text(), c.Kept);
        // Back to 100_Niños, then up.
        dialog.ShowFolder(card.CardPath("100_Ni\xf1os"));
        dialog.UpButton()->click();
        EXPECT_EQ(dialog.NameEdit()->text(), c.Kept);
        // The name kept is saved in the folder shown, not where it was first shown or taken.
        dialog.ShowFolder(card.CardPath("100_Ni\xf1os/New Folder"));
        NoMessage none;
        dialog.AcceptButton()->click();
        // Accepted without a question: the file is new there.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << none.Shown.toStdString();
        // The kept name is joined with zpb unless it ends in it; the folder is removed afterwards,
        // so the next case can make "New Folder" again.
        EXPECT_EQ(request.FileName, card.CardPath("100_Ni\xf1os/New Folder/") + c.Kept
                                        + (c.Kept.endsWith(QLatin1String(".zpb")) ? QString() : QStringLiteral(".zpb")));
        ::rmdir((card.Card + "/100_Ni\xf1os/New Folder").constData());
    }
}

// Enter on a place goes there, keeping the name, as a click does.
TEST(SsFileDialog, EnterOnAPlaceGoesThereKeepingTheName)
{
    // Return on a place goes there as a click does, and keeps the name.
    LatinCard card;
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    // The name the dialog must keep.
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("Reise"));
    auto* places = dialog.findChild<QListWidget*>(QStringLiteral("Places"));
    ASSERT_NE(places, nullptr);
    const QList<QListWidgetItem*> home = places->findItems(QStringLiteral("Home"), Qt::MatchExactly);
    ASSERT_EQ(home.size(), 1);
    // Focus in the places list, so Return reaches it and not the name box.
    places->setFocus();
    // The Home entry becomes current.
    places->setCurrentItem(home.first());
    NoMessage none;
    // Return on the place.
    QTest::keyClick(places, Qt::Key_Return);
    // Return on a place must not accept the dialog; the request's name is printed when it does.
    EXPECT_NE(dialog.result(), QDialog::Accepted) << EncodeFileName(request.FileName).constData();
    // Home, cleaned as the dialog shows it.
    EXPECT_EQ(dialog.Folder(), QDir::cleanPath(QDir::homePath()));
    // The typed name stays.
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Reise"));
    EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
}

// ---- what the dialogs people know do ----------------------------------------------------

TEST(SsFileDialog, EnterOnACompletedNameActsAtOnce)
{
    // Choosing a completion with the keyboard and pressing Return acts at once.
    LatinCard card;
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    // Made active and focused, as a user's typing has it.
    dialog.activateWindow();
    dialog.NameEdit()->setFocus();
    // Lower-case letters, which still complete to the Latin-1 project.
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("libr"));
    QAbstractItemView* popup = dialog.NameEdit()->completer()->popup();
    // The completion list shows only after the event loop has run.
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); })) << "the completion list";
    // Down picks the first completion.
    QTest::keyClick(popup, Qt::Key_Down);
    NoMessage none;
    // Return in the completion list.
    QTest::keyClick(popup, Qt::Key_Return);
    // The acceptance may come in a later event, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return dialog.result() == QDialog::Accepted; })) << "the dialog to take the name";
    // The completed name leads to the project's Latin-1 bytes.
    EXPECT_EQ(EncodeFileName(request.FileName), card.Card + "/Libro_Mar\xed" "a.zpb");
    EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
}

// Enter in the completion list with no completion chosen acts once on the
// name typed: one question, and none more once it is answered.
TEST(SsFileDialog, EnterInTheCompletionListActsOnce)
{
    // Reise.zpb exists, so saving "Reise" raises the replace question.
    LatinCard card;
    LatinCard::MakeFile(card.Card + "/Reise.zpb");
    // Save in the card folder.
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    dialog.activateWindow();
    dialog.NameEdit()->setFocus();
    // The typed name matches the existing project, so the completion list shows.
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("Reise"));
    QAbstractItemView* popup = dialog.NameEdit()->completer()->popup();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); })) << "the completion list";
    // Counts the questions answered.
    int asked = 0;
    QTimer answer;
    answer.setInterval(0);
    // Each box found is answered No and counted.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++asked;
            box->button(QMessageBox::No)->click();
        }
    });
    // Started before the key, so the question raised by it is seen.
    answer.start();
    // Return with no completion chosen acts on the typed name.
    QTest::keyClick(popup, Qt::Key_Return);
    // One question must come.
    EXPECT_TRUE(WaitFor([&] { return asked > 0; })) << "the question whether to replace";
    // Events are run a while longer, giving a second question the chance to show.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // Exactly one question: the Return was not acted on twice.
    EXPECT_EQ(asked, 1);
    // No was answered, so nothing is saved.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The history goes back and forward like a browser, and going up selects the folder it came from.
TEST(SsFileDialog, GoesBackAndForwardAndUpToTheFolderItCameFrom)
{
    LatinCard card;
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    auto* back = dialog.findChild<QToolButton*>(QStringLiteral("Back"));
    auto* forward = dialog.findChild<QToolButton*>(QStringLiteral("Forward"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    // At start there is nothing to go back or forward to.
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    const QString niños = card.CardPath("100_Ni\xf1os");
    // History: card, then 100_Niños.
    ClickRow(dialog, QStringLiteral("100_Niños"), true);
    ASSERT_EQ(dialog.Folder(), niños);
    // Up selects the folder it came from.
    QTest::keyClick(View(dialog), Qt::Key_Up, Qt::AltModifier);
    ASSERT_EQ(dialog.Folder(), card.CardPath());
    TSsShellListView& list = *dialog.FileList();
    ASSERT_GE(list.FocusedRow(), 0);
    // The row focused is the folder just left.
    EXPECT_EQ(list.RowItem(list.FocusedRow())->DisplayName, QStringLiteral("100_Niños"));
    // And it is selected, not only focused.
    EXPECT_TRUE(View(dialog)->selectionModel()->isRowSelected(list.FocusedRow(), QModelIndex()));
    // Back and forward by keys and by the buttons.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Left, Qt::AltModifier);
    // Alt+Left in the name box goes back one step, to 100_Niños.
    EXPECT_EQ(dialog.Folder(), niños);
    QTest::keyClick(View(dialog), Qt::Key_Left, Qt::AltModifier);
    // Alt+Left in the list goes back to the start.
    EXPECT_EQ(dialog.Folder(), card.CardPath());
    // At the first step back is disabled and forward enabled.
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    // The button steps forward to 100_Niños.
    forward->click();
    EXPECT_EQ(dialog.Folder(), niños);
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Right, Qt::AltModifier);
    // Alt+Right in the name box reaches the last step, the card folder.
    EXPECT_EQ(dialog.Folder(), card.CardPath());
    EXPECT_FALSE(forward->isEnabled());
    // Back to 100_Niños.
    back->click();
    EXPECT_EQ(dialog.Folder(), niños);
    // A new way from here drops the steps ahead.
    ClickPlace(dialog, QStringLiteral("Home"));
    // Nothing ahead any more.
    EXPECT_FALSE(forward->isEnabled());
    // Back from Home is 100_Niños.
    back->click();
    EXPECT_EQ(dialog.Folder(), niños);
}

// The list's context menu offers making a folder, renaming, deleting and showing hidden entries,
// and each works.
TEST(SsFileDialog, TheListsContextMenuMakesRenamesDeletesAndShowsHidden)
{
    LatinCard card;
    // A hidden file for Show Hidden to reveal.
    LatinCard::MakeFile(card.Card + "/.versteckt.zpb");
    TFileDialogRequest request{false, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    TSsShellListView& list = *dialog.FileList();
    QStringList offered;
    // Opens the menu on the named row, or on empty space for an empty name, and chooses the entry
    // with that text if it is enabled.
    auto menuOn = [&](const QString& Row, const QString& Choice) {
        // The hook takes the menu's place: it notes every entry text but separators and returns
        // the chosen action's data, 0 when nothing matches.
        SsTrackPopupMenuHook = [&, Choice](QMenu& Menu, const QPoint&) {
            offered.clear();
            int chosen = 0;
            for (QAction* a : Menu.actions())
                if (!a->isSeparator()) {
                    offered << a->text();
                    if (a->text() == Choice && a->isEnabled())
                        chosen = a->data().toInt();
                }
            // Returned in place of the user's choice.
            return chosen;
        };
        QAbstractItemView* view = View(dialog);
        // A point near the bottom left of the viewport, below the few rows, so the menu is for the
        // folder, not a row.
        QPoint at(5, view->viewport()->height() - 3);
        if (!Row.isEmpty()) {
            // For a row, its centre is used.
            const QModelIndex index = view->model()->index(RowOf(list, Row), 0);
            at = view->visualRect(index).center();
        }
        // A mouse context menu event at that point, with its global position.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        // Sent directly, so the menu and the chosen action run before the call returns.
        QApplication::sendEvent(view->viewport(), &e);
        // Cleared, so later menus show normally.
        SsTrackPopupMenuHook = nullptr;
    };
    // Empty space, Show Hidden Files chosen.
    menuOn(QString(), QStringLiteral("Show Hidden Files"));
    // The four entries in this order, with their mnemonic marks.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("New &Folder"), QStringLiteral("Rena&me"), QStringLiteral("&Delete"),
                                    QStringLiteral("Show Hidden Files")}));
    // The hidden file is now listed.
    EXPECT_GE(RowOf(list, QStringLiteral(".versteckt.zpb")), 0);
    // New Folder from the menu makes the folder.
    menuOn(QString(), QStringLiteral("New &Folder"));
    EXPECT_TRUE(SsIsFolderPath(card.Card + "/New Folder"));
    // Its name opens for editing.
    auto* editor = View(dialog)->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Escape ends the edit; the folder is already made.
    QTest::keyClick(editor, Qt::Key_Escape);

    // Rename edits the row's name in place.
    dialog.TypeBox()->setCurrentIndex(1);
    // Rename on notas.txt, shown once the Texts type is chosen.
    menuOn(QStringLiteral("notas.txt"), QStringLiteral("Rena&me"));
    editor = nullptr;
    // Only a visible editor counts, as earlier editors may still be children of the viewport.
    for (QLineEdit* e : View(dialog)->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr) << "the name of notas.txt open for typing";
    // The edit starts with the current name.
    EXPECT_EQ(editor->text(), QStringLiteral("notas.txt"));
    // Selected, so the typing replaces the whole name.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("notizen.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename may happen after the event, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return SsEntryExists(card.Card + "/notizen.txt"); })) << "the rename";
    // The old name is gone.
    EXPECT_FALSE(SsEntryExists(card.Card + "/notas.txt"));

    // Delete asks, then moves the entry to the trash.
    int asked = 0;
    // The hook answers the delete question Yes and counts it.
    SsQuestionHook = [&](QMessageBox&) {
        ++asked;
        return int(QMessageBox::Yes);
    };
    // The row must be there before the menu is opened on it.
    ASSERT_TRUE(WaitFor([&] { return RowOf(list, QStringLiteral("notizen.txt")) >= 0; })) << "the renamed row";
    menuOn(QStringLiteral("notizen.txt"), QStringLiteral("&Delete"));
    // Cleared after the one use.
    SsQuestionHook = nullptr;
    // Delete asked exactly once.
    EXPECT_EQ(asked, 1);
    // The entry is no longer at its path.
    EXPECT_FALSE(SsEntryExists(card.Card + "/notizen.txt"));
    // And its row goes.
    EXPECT_TRUE(WaitFor([&] { return RowOf(list, QStringLiteral("notizen.txt")) < 0; })) << "the row to go";
}

// A typed wildcard filters the list instead of saving, and a folder named like a project opens
// rather than being taken.
TEST(SsFileDialog, AWildcardFiltersTheListAndAProjectNamedFolderOpens)
{
    LatinCard card;
    // A picture, hidden by the projects type.
    LatinCard::MakeFile(card.Card + "/bild.jpg");
    // A folder whose name ends in the default extension.
    ASSERT_EQ(::mkdir((card.Card + "/Album.zpb").constData(), 0755), 0);
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    // Save in the card folder.
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    // A wildcard typed as a name.
    QTest::keyClicks(dialog.NameEdit(), QStringLiteral("*.jpg"));
    NoMessage none;
    // Return with a wildcard filters the list.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    // A filter does not accept the dialog.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Folders stay, the Album.zpb folder among them, and only bild.jpg of the files matches.
    EXPECT_EQ(RowNames(*dialog.FileList()), (QStringList{QStringLiteral("100_Niños"), QStringLiteral("101_Cumpleaños María"),
                                                         QStringLiteral("Album.zpb"), QStringLiteral("bild.jpg")}));
    // A folder named like a project opens, named with or without the extension.
    for (const QString& typed : {QStringLiteral("Album"), QStringLiteral("Album.zpb")}) {
        SCOPED_TRACE(typed.toStdString());
        // Back in the card folder each time, since the last pass entered Album.zpb.
        dialog.ShowFolder(card.CardPath());
        dialog.NameEdit()->setText(typed);
        // Return opens the folder; with the zpb added, "Album" names it too.
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The folder is shown, not taken as a file.
        EXPECT_EQ(dialog.Folder(), card.CardPath("Album.zpb"));
    }
    // None of these raised a message.
    EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
}

// Names may hold the characters of a wildcard: a file so named is taken as
// any other, chosen in the list or typed; a wildcard typed after a folder
// filters that folder; a wildcard in any script filters by its own letters.
TEST(SsFileDialog, NamesWithWildcardCharactersAreTakenAndWildcardsMatchTheirOwnLetters)
{
    // Names holding ? and * are taken as plain names, and wildcards in other scripts filter by
    // their own letters.
    LatinCard card;
    // Two project names with wildcard characters, two names in other scripts as UTF-8 bytes, a
    // plain picture, and a picture and a text inside 100_Niños.
    for (const char* name : {"/Warum?.zpb", "/a*b.zpb", "/\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe" "1.jpg",
                             "/\xe7\x85\xa7\xe7\x89\x87.jpg", "/Urlaub.jpg", "/100_Ni\xf1os/bild.jpg", "/100_Ni\xf1os/notiz.txt"})
        LatinCard::MakeFile(card.Card + name);
    // How the file is chosen and the bytes it must give.
    struct Taking {
        const char* What;
        bool Save;
        std::function<void(TSsFileDialog&)> Choose;
        QByteArray Taken;
    } takings[] = {
        {"clicked, then Open", false,
         [](TSsFileDialog& D) {
             // A click fills the name box, then Open.
             ClickRow(D, QStringLiteral("Warum?.zpb"));
             // The name holds ?, yet it is taken as that one file, not as a filter.
             D.AcceptButton()->click();
         },
         "/Warum?.zpb"},
        {"double clicked", false, [](TSsFileDialog& D) { ClickRow(D, QStringLiteral("a*b.zpb"), true); }, "/a*b.zpb"},
        {"Enter in the list", false,
         [](TSsFileDialog& D) {
             ClickRow(D, QStringLiteral("a*b.zpb"));
             // Return in the list on the selected row.
             QTest::keyClick(View(D), Qt::Key_Return);
         },
         "/a*b.zpb"},
        {"typed without the extension", false,
         [](TSsFileDialog& D) {
             // Typed without zpb, the ? is not read as a wildcard: the name finds Warum?.zpb.
             QTest::keyClicks(D.NameEdit(), QStringLiteral("Warum?"));
             QTest::keyClick(D.NameEdit(), Qt::Key_Return);
         },
         "/Warum?.zpb"},
    };
    // A fresh open dialog for each way of choosing.
    for (const Taking& t : takings) {
        SCOPED_TRACE(t.What);
        TFileDialogRequest request{t.Save, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.show();
        // Any box here would mean the name was refused.
        NoMessage none;
        t.Choose(dialog);
        // Every way accepts the file.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << none.Shown.toStdString();
        // The bytes of the name that holds the wildcard character.
        EXPECT_EQ(EncodeFileName(request.FileName), card.Card + t.Taken);
    }

    // One save dialog for all the filterings.
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    // Folders are listed under any filter.
    const QStringList folders{QStringLiteral("100_Niños"), QStringLiteral("101_Cumpleaños María")};
    struct Filtering {
        QString Typed;
        QString Folder;
        QStringList Shown;
    } filterings[] = {
        {QStringLiteral("фото*"), card.CardPath(), folders + QStringList{QStringLiteral("фото1.jpg")}},
        {QStringLiteral("照*"), card.CardPath(), folders + QStringList{QStringLiteral("照片.jpg")}},
        {QStringLiteral("100_Niños/*.jpg"), card.CardPath("100_Ni\xf1os"), QStringList{QStringLiteral("bild.jpg")}},
    };
    // Back in the card folder before each, since the last one entered 100_Niños.
    for (const Filtering& f : filterings) {
        SCOPED_TRACE(f.Typed.toStdString());
        dialog.ShowFolder(card.CardPath());
        dialog.NameEdit()->setText(f.Typed);
        NoMessage none;
        // Return filters instead of saving.
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
        // Not accepted; the name taken is printed if it was.
        EXPECT_NE(dialog.result(), QDialog::Accepted) << EncodeFileName(request.FileName).constData();
        EXPECT_EQ(dialog.Folder(), f.Folder);
        QStringList rows = RowNames(*dialog.FileList());
        // Sorted, since only the set of names is checked, not their order.
        rows.sort();
        QStringList expected = f.Shown;
        expected.sort();
        EXPECT_EQ(rows, expected);
    }
    // The filter was not saved as a file with zpb added.
    EXPECT_FALSE(SsEntryExists(card.Card + "/100_Ni\xf1os/*.jpg.zpb"));
    // Choosing a file type again shows what it matches.
    dialog.TypeBox()->setCurrentIndex(1);
    // Choosing the type again drops the wildcard: in 100_Niños only notiz.txt is a text.
    EXPECT_EQ(RowNames(*dialog.FileList()), QStringList{QStringLiteral("notiz.txt")});
}

// Enter and Alt+Up typed into a name being edited in the list finish or
// belong to the edit: the list neither opens nor takes the row edited.
TEST(SsFileDialog, KeysInANameBeingEditedStayInTheEdit)
{
    // Keys typed into a row's name edit belong to that edit, not to the dialog.
    LatinCard card;
    // The last visible line edit in the view's viewport, or null when none shows.
    auto editor = [](TSsFileDialog& D) {
        QLineEdit* found = nullptr;
        for (QLineEdit* e : View(D)->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                found = e;
        return found;
    };
    // How the edit is opened, the name before and after, and the key that ends it.
    struct Case {
        const char* What;
        bool Save;
        std::function<void(TSsFileDialog&)> Edit;  // opens the edit of a row
        QByteArray From, To;
        // The key with its modifiers in one value.
        QKeyCombination Key;
    } cases[] = {
        {"a new folder named", true, [](TSsFileDialog& D) { D.findChild<QToolButton*>(QStringLiteral("NewFolder"))->click(); },
         "/New Folder", "/Karten", QKeyCombination(Qt::Key_Return)},
        {"a file renamed", false,
         [](TSsFileDialog& D) {
             // Rename is allowed in this open dialog, so F2 opens the edit.
             D.FileList()->Options |= loAllowRename;
             // The Texts type lists notas.txt.
             D.TypeBox()->setCurrentIndex(1);
             ClickRow(D, QStringLiteral("notas.txt"));
             // F2 on the selected row opens its edit.
             QTest::keyClick(View(D), Qt::Key_F2);
         },
         "/notas.txt", "/notizen.txt", QKeyCombination(Qt::Key_Enter)},
        {"Alt+Up in the edit", true, [](TSsFileDialog& D) { D.findChild<QToolButton*>(QStringLiteral("NewFolder"))->click(); },
         "/New Folder", "/New Folder", Qt::ALT | Qt::Key_Up},
    };
    // Each case a fresh dialog with "Reise" in the name box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TFileDialogRequest request{c.Save, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
        TSsFileDialog dialog(nullptr, request);
        dialog.show();
        QTest::keyClicks(dialog.NameEdit(), QStringLiteral("Reise"));
        c.Edit(dialog);
        QLineEdit* e = editor(dialog);
        ASSERT_NE(e, nullptr) << "the name open for typing";
        // A new name is typed only when the case renames.
        if (c.From != c.To) {
            e->selectAll();
            // Typed as decoded text, without the leading slash.
            QTest::keyClicks(e, DecodeFileName(c.To.mid(1)));
        }
        // The name box's text before the key, which must survive it.
        const QString name = dialog.NameEdit()->text();
        NoMessage none;
        // The key goes to the editor itself.
        QTest::keyClick(e, c.Key.key(), c.Key.keyboardModifiers());
        if (c.From != c.To) {
            // The new name reaches the file system after the edit ends.
            EXPECT_TRUE(WaitFor([&] { return SsEntryExists(card.Card + c.To); })) << "the new name";
        }
        // Queued events run, so a wrongly taken row or folder change would show before the checks.
        QApplication::processEvents();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << EncodeFileName(request.FileName).constData();
        // Neither Enter nor Alt+Up left the card folder.
        EXPECT_EQ(dialog.Folder(), card.CardPath());
        // The name box still holds its typed name.
        EXPECT_EQ(dialog.NameEdit()->text(), name);
        EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
        // Removes what the case left, and makes notas.txt again (emptied if it is still there), so
        // the next case starts the same.
        SsRemoveEntry(card.Card + c.To);
        LatinCard::MakeFile(card.Card + "/notas.txt");
    }
}

// Back and forward pass over a folder removed since it was shown.
TEST(SsFileDialog, BackAndForwardPassOverAFolderGone)
{
    // Back and forward step over a folder of the history that has since been removed.
    LatinCard card;
    // An extra folder to end the history in.
    ASSERT_EQ(::mkdir((card.Card + "/Neu").constData(), 0755), 0);
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    dialog.show();
    auto* back = dialog.findChild<QToolButton*>(QStringLiteral("Back"));
    auto* forward = dialog.findChild<QToolButton*>(QStringLiteral("Forward"));
    // History: card, 100_Niños, Home, Neu.
    ClickRow(dialog, QStringLiteral("100_Niños"), true);
    ClickPlace(dialog, QStringLiteral("Home"));
    dialog.ShowFolder(card.CardPath("Neu"));
    // 100_Niños is removed, while it is in the middle of the history.
    ASSERT_EQ(SsRemoveEntry(card.Card + "/100_Ni\xf1os"), 0);
    // Passing over the gone folder must raise no message.
    NoMessage none;
    // Alt+Left from Neu goes to Home.
    QTest::keyClick(View(dialog), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(dialog.Folder(), QDir::cleanPath(QDir::homePath()));
    // Back from Home passes over 100_Niños to the card folder.
    back->click();
    EXPECT_EQ(dialog.Folder(), card.CardPath());
    // The card folder is the first step.
    EXPECT_FALSE(back->isEnabled());
    // Alt+Right passes over the gone folder to Home.
    QTest::keyClick(View(dialog), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(dialog.Folder(), QDir::cleanPath(QDir::homePath()));
    // Forward reaches Neu.
    forward->click();
    EXPECT_EQ(dialog.Folder(), card.CardPath("Neu"));
    // Neu is the last step.
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_TRUE(none.Shown.isEmpty()) << none.Shown.toStdString();
}

// Every tool button shows a picture, and no two are the same.
TEST(SsFileDialog, EachToolButtonHasAPictureOfItsOwn)
{
    LatinCard card;
    TFileDialogRequest request{true, ProjectFilter, 1, card.CardPath(), QString(), QStringLiteral("zpb")};
    TSsFileDialog dialog(nullptr, request);
    // The pictures seen so far, to compare each new one with.
    QList<QImage> pictures;
    // All tool buttons in the save dialog.
    for (const QToolButton* b : dialog.findChildren<QToolButton*>()) {
        // Each icon rendered at 16 by 16.
        const QImage picture = b->icon().pixmap(16, 16).toImage();
        // A null image means the button has no picture.
        ASSERT_FALSE(picture.isNull()) << b->objectName().toStdString();
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other) << b->objectName().toStdString();
        pictures << picture;
    }
    // The save dialog has five tool buttons.
    EXPECT_EQ(pictures.size(), 5);
    // None is the picture of the list's view styles.
    for (const QStyle::StandardPixmap view : {QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView})
        EXPECT_FALSE(pictures.contains(dialog.style()->standardIcon(view).pixmap(16, 16).toImage()));
}
