// The find and replace dialogs driven through their buttons: after Find Next, Replace and Replace
// All with every option, in the normal and the page-layout view, the window, every line's top and
// the caret are what a fresh layout and repaint make, and an undo brings the text back.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"
#include "RtFindDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>

#include <cstring>
#include <vector>

namespace {

// Where a command starts: the caret at the text's start, in the middle of the second paragraph,
// or a selection over the first two paragraphs.
enum TStart { stTextStart, stCaretInside, stSelection };
constexpr const char* StartNames[] = {"from the start", "from the caret", "with a selection"};

class RtFindDialog : public RtControlTest {
protected:
    // Paragraphs that wrap in the window, "e" and "the" in many words, with bold runs.
    static constexpr const char* Sample =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 "
        "The tree there, the seven green trees, where the eel keeps the breeze between the reeds.\\par "
        "{\\b These} were the {\\b\\fs32 best evenings}: the ember, the embers, every feather the wind left.\\par "
        "Then the end\\par "
        "{\\fs36 The} seer sees the sea; the{\\i  free} geese flee the eerie nettle tree the eleventh time.\\par}";

    void SetUp() override
    {
        RtControlTest::SetUp();
        Rtf->resize(400, 320);
        UseUndoAndSaveRtf();
        saved_ = RtCommandDialogs();
        RtCommandDialogs().Message = [](QWidget*, const QString&) {};
        QApplication::styleHints()->setCursorFlashTime(0);
    }
    void TearDown() override
    {
        for (bool replace : {false, true})
            if (TRtFindDialog* d = TRtFindDialog::Existing(replace))
                d->hide();
        RtCommandDialogs() = saved_;
        QApplication::styleHints()->setCursorFlashTime(1000);
        RtControlTest::TearDown();
    }
    void Load(TRtLayoutMode View)
    {
        Rtf->SetText(Sample);
        Rtf->SetLayoutMode(View);
        RtWindowPixels(*Rtf);
    }
    // The dialog's button that shows Caption.
    static QPushButton* Button(TRtFindDialog* D, const char* Caption)
    {
        for (QPushButton* b : D->findChildren<QPushButton*>())
            if (b->text() == Caption)
                return b;
        return nullptr;
    }
    TRtFindDialog* Dialog(bool Replace, const char* Find, const char* With, bool WholeWord, bool MatchCase, bool Down)
    {
        if (Replace)
            Rtf->ShowReplaceDialog();
        else
            Rtf->ShowFindDialog();
        TRtFindDialog* d = TRtFindDialog::Shared(Replace);
        d->FindText->setText(Find);
        if (d->ReplaceText)
            d->ReplaceText->setText(With);
        d->WholeWord->setChecked(WholeWord);
        d->MatchCase->setChecked(MatchCase);
        // A radio button of the pair is unchecked by checking the other one.
        for (QRadioButton* r : d->findChildren<QRadioButton*>())
            r->setChecked((r == d->Down) == Down);
        return d;
    }
    void PlaceStart(TStart Start)
    {
        Key(Qt::Key_Home, Qt::ControlModifier);
        const Qt::KeyboardModifiers m = Start == stSelection ? Qt::ShiftModifier : Qt::NoModifier;
        if (Start != stTextStart) {
            Key(Qt::Key_Down, m);
            Key(Qt::Key_Down, m);
        }
    }
    void Click(TRtFindDialog* D, const char* Caption)
    {
        QPushButton* b = Button(D, Caption);
        ASSERT_NE(b, nullptr) << Caption;
        b->click();
    }

private:
    TRtCommandDialogs saved_;
};

} // namespace

TEST_F(RtFindDialog, ReplaceAllWithEveryOptionLeavesWhatAFreshLayoutMakesAndUndoesWhole)
{
    std::vector<std::string> failed;
    int replaced = 0;
    for (TRtLayoutMode view : {rtlayNormal, rtlayLayout})
        for (bool wholeWord : {false, true})
            for (bool matchCase : {false, true})
                for (TStart start : {stTextStart, stCaretInside, stSelection}) {
                    Load(view);
                    const std::string before = Text();
                    const std::string where = std::string(view == rtlayNormal ? "normal view" : "page-layout view") +
                                              (wholeWord ? ", whole word" : "") + (matchCase ? ", match case" : "") +
                                              ", " + StartNames[start];
                    PlaceStart(start);
                    TRtFindDialog* d = Dialog(true, wholeWord ? "the" : "e", wholeWord ? "a wide" : "Q", wholeWord,
                                              matchCase, true);
                    Click(d, "Replace All");
                    replaced += Text() != before;
                    if (std::string diff = RtViewDifferences(*Rtf); !diff.empty())
                        failed.push_back(where + ":" + diff);
                    Key(Qt::Key_Z, Qt::ControlModifier);
                    if (Text() != before)
                        failed.push_back(where + ", undo: the text is not the one before");
                    if (std::string diff = RtViewDifferences(*Rtf); !diff.empty())
                        failed.push_back(where + ", undo:" + diff);
                    Key(Qt::Key_Y, Qt::ControlModifier);
                    if (std::string diff = RtViewDifferences(*Rtf); !diff.empty())
                        failed.push_back(where + ", redo:" + diff);
                }
    EXPECT_EQ(replaced, 24);
    std::string all;
    for (const std::string& f : failed)
        all += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " differ:" << all;
}

// Find Next up and down, then Replace three times: the first hit found is replaced, the caret
// stands at the end of the new text and the next hit is selected.
TEST_F(RtFindDialog, FindNextAndReplaceLeaveWhatAFreshLayoutMakesWithTheCaretAfterTheNewText)
{
    std::vector<std::string> failed;
    for (TRtLayoutMode view : {rtlayNormal, rtlayLayout})
        for (bool wholeWord : {false, true})
            for (bool matchCase : {false, true})
                for (bool down : {true, false})
                    for (TStart start : {stTextStart, stCaretInside, stSelection}) {
                        Load(view);
                        const std::string where =
                            std::string(view == rtlayNormal ? "normal view" : "page-layout view") +
                            (wholeWord ? ", whole word" : "") + (matchCase ? ", match case" : "") +
                            (down ? ", down" : ", up") + ", " + StartNames[start];
                        PlaceStart(start);
                        const char* find = wholeWord ? "the" : "ee";
                        const char* with = wholeWord ? "a wide" : "W";
                        Click(Dialog(false, find, "", wholeWord, matchCase, down), "Find Next");
                        if (std::string diff = RtViewDifferences(*Rtf); !diff.empty())
                            failed.push_back(where + ", find next:" + diff);
                        TRtFindDialog* d = Dialog(true, find, with, wholeWord, matchCase, true);
                        for (int i = 0; i < 3; ++i) {
                            const auto [hit, length] = Selection();
                            Click(d, "Replace");
                            if (length > 0 && Selection() == std::make_pair(hit, int32_t(std::strlen(with))) &&
                                E()->GetCursorCharPos() != hit + int32_t(std::strlen(with)))
                                failed.push_back(where + ", replace " + std::to_string(i) +
                                                 ": the caret is not after the new text");
                            if (std::string diff = RtViewDifferences(*Rtf); !diff.empty())
                                failed.push_back(where + ", replace " + std::to_string(i) + ":" + diff);
                        }
                    }
    std::string all;
    for (const std::string& f : failed)
        all += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " differ:" << all;
}

// A pattern matches whole characters only: in Japanese, Simplified and Traditional Chinese and
// Korean text the trail bytes "e", "X" and "E" of double-byte characters match no Latin letter, so
// Replace All and Find Next with and without case leave the text and the window as they were; the
// one "e" of the Latin text is still found.
// Texts that Windows-1252 cannot hold, in the find and replace fields: a pattern is found in the
// fonts whose charsets hold it, never as the question marks the code page would make of it, and a
// replacement goes in with its letters; undo gives the text back.
TEST_F(RtFindDialog, TextsBeyondWindows1252AreFoundAndReplacedAsTheirCharacters)
{
    const char* rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1\\fcharset128 Liberation Sans;}"
                      "{\\f2\\fcharset134 Liberation Sans;}{\\f3\\fcharset204 Liberation Sans;}}\\f0\\fs24 "
                      "abc??? {\\f1 \\'83\\'65\\'83\\'58\\'83\\'67} {\\f2 \\'d6\\'d0\\'ce\\'c4} "
                      "{\\f3 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}}";
    const std::string start = "abc??? テスト 中文 Привет";
    struct TCase {
        const char* Find;
        const char* With;  // null: Find Next
        const char* Button;
        std::string After;
        std::pair<int32_t, int32_t> Selected;  // after Find Next
        bool Down = true;                      // from the text's start, else upwards from its end
    };
    const TCase cases[] = {
        {"テスト", nullptr, "Find Next", start, {7, 6}},
        {"中文", nullptr, "Find Next", start, {14, 4}},
        {"テスト", nullptr, "Find Next", start, {7, 6}, false},
        {"?", nullptr, "Find Next", start, {5, 1}, false},
        {"вет", nullptr, "Find Next", start, {22, 3}},
        {"Жж", nullptr, "Find Next", start, {-1, 0}},
        {"テスト", "", "Replace All", "abc???  中文 Привет", {}},
        {"Жж", "x", "Replace All", start, {}},
        {"?", "ト", "Replace All", "abcトトト テスト 中文 Привет", {}},
        {"中文", "テ", "Replace All", "abc??? テスト テ Привет", {}},
        {"Привет", "Пока é", "Replace", "abc??? テスト 中文 Пока é", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Button) + " " + c.Find + (c.With ? std::string(" by ") + c.With : ""));
        Rtf->SetText(rtf);
        RtWindowPixels(*Rtf);
        ASSERT_EQ(Text(), start);
        Key(c.Down ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
        TRtFindDialog* d = Dialog(c.With != nullptr, c.Find, c.With ? c.With : "", false, true, c.Down);
        Click(d, c.Button);
        if (std::strcmp(c.Button, "Replace") == 0)
            Click(d, c.Button);
        EXPECT_EQ(Text(), c.After);
        if (!c.With) {
            EXPECT_EQ(Selection(), c.Selected);
        }
        EXPECT_EQ(RtViewDifferences(*Rtf), "");
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Text(), start);
    }
}

TEST_F(RtFindDialog, PatternsMatchWholeDoubleByteCharactersOnly)
{
    struct TScript {
        int Charset;
        const char* Bytes;  // three characters whose trail bytes are "e", "X" and "E"
        const char* Shown;
    };
    const TScript scripts[] = {
        {128, "\\'83\\'65\\'83\\'58\\'83\\'45", "テスウ"},
        {134, "\\'b0\\'65\\'b0\\'58\\'b0\\'45", "癳癤癊"},
        {136, "\\'a4\\'65\\'a4\\'58\\'a4\\'45", "叉丫九"},
        {129, "\\'b0\\'65\\'b0\\'58\\'b0\\'45", "캿캸캞"},
    };
    struct TStep {
        const char* Find;
        const char* With;  // null: Find Next
        bool MatchCase;
    };
    const TStep steps[] = {{"e", "", true}, {"X", "x", true}, {"e", "E", false}, {"E", "", false}, {"e", nullptr, false}};
    for (const TScript& s : scripts)
        for (const TStep& st : steps) {
            SCOPED_TRACE(std::string(s.Shown) + ": " + st.Find + (st.With ? std::string(" by \"") + st.With + "\"" : ""));
            Rtf->SetText(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1\\fcharset") +
                         std::to_string(s.Charset) + " Liberation Sans;}}\\f0\\fs24 abc{\\f1 " + s.Bytes +
                         "}xyz}");
            Rtf->SetLayoutMode(rtlayNormal);
            RtWindowPixels(*Rtf);
            const std::string before = Text();
            ASSERT_EQ(before, std::string("abc") + s.Shown + "xyz");
            Key(Qt::Key_Home, Qt::ControlModifier);
            Click(Dialog(st.With != nullptr, st.Find, st.With ? st.With : "", false, st.MatchCase, true),
                  st.With ? "Replace All" : "Find Next");
            EXPECT_EQ(Text(), before);
            EXPECT_EQ(Selection().second, 0);
            EXPECT_EQ(RtViewDifferences(*Rtf), "");
        }
    // Latin letters beside them are found and replaced.
    Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1\\fcharset128 Liberation Sans;}}\\f0\\fs24 "
                 "abc{\\f1 \\'83\\'65\\'83\\'58 e}xyz}");
    Key(Qt::Key_Home, Qt::ControlModifier);
    Click(Dialog(true, "E", "Q", false, false, true), "Replace All");
    EXPECT_EQ(Text(), "abcテス Qxyz");
    EXPECT_EQ(RtViewDifferences(*Rtf), "");
    // A replacement with a letter above 127, which Japanese text would read as a lead byte, goes
    // in with the font's Western entry, by Replace All and by Replace.
    for (const char* button : {"Replace All", "Replace"}) {
        SCOPED_TRACE(button);
        Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1\\fcharset128 Liberation Sans;}}\\f0\\fs24 "
                     "{\\f1 abc \\'83\\'65\\'83\\'58 e \\'83\\'58}}");
        Key(Qt::Key_Home, Qt::ControlModifier);
        TRtFindDialog* d = Dialog(true, "e", "\xc3\xa9", false, true, true);
        Click(d, button);
        if (std::strcmp(button, "Replace") == 0)
            Click(d, button);
        EXPECT_EQ(Text(), "abc テス é ス");
        EXPECT_EQ(RtViewDifferences(*Rtf), "");
    }
}
