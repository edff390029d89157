// Text that enters the edit control by paste, drop, a move of the selection or an input method's
// commit: it goes in whole, in overwrite mode too, takes nothing that is not selected, and a move
// across table rows and cells moves the selected text and changes nothing else.
#include "RtCommandRun.h"
#include "RtControlTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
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
    // The letters and digits of S in their order.
    static std::string InOrder(const std::string& S)
    {
        std::string s;
        for (char c : S)
            if (std::isalnum(uint8_t(c)))
                s += c;
        return s;
    }
    // The letters of Start with From..From+Length moved to To (copied there when Copy).
    static std::string MovedModel(const std::string& Start, int32_t From, int32_t Length, int32_t To, bool Copy)
    {
        const std::string sel = Start.substr(size_t(From), size_t(Length));
        if (Copy)
            return InOrder(Start.substr(0, size_t(To)) + sel + Start.substr(size_t(To)));
        if (To < From)
            return InOrder(Start.substr(0, size_t(To)) + sel + Start.substr(size_t(To), size_t(From - To)) +
                           Start.substr(size_t(From + Length)));
        return InOrder(Start.substr(0, size_t(From)) + Start.substr(size_t(From + Length), size_t(To - From - Length)) +
                       sel + Start.substr(size_t(To)));
    }
    // Undo until the text is Start again (or nothing more is undone).
    bool UndoTo(const std::string& Start)
    {
        for (int i = 0; i < 40 && Text() != Start; ++i)
            Rtf->Undo();
        return Text() == Start;
    }
    int32_t Find(const std::string& S) const { return int32_t(Text().find(S)); }
    // A drag of the selection over the point of position Pos and its drop there: a move, or with
    // Ctrl a copy.
    bool MoveTo(int32_t Pos, bool Copy = false)
    {
        const std::unique_ptr<QMimeData> data = mimeOfSelection();
        const QPoint p = PointOf(Pos);
        return Rtf->DragOverAt(p, true) && Rtf->DropData(data.get(), p, !Copy);
    }
    std::unique_ptr<QMimeData> mimeOfSelection() { return std::unique_ptr<QMimeData>(Rtf->CreateMimeData(false)); }
    // The line and column of absolute position Pos.
    std::pair<TLine*, int32_t> CharAt(int32_t Pos) const
    {
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        int32_t col = 0;
        E()->FindAbsPos(Pos, 0, col, line, par);
        return {line, col};
    }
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

// "Say write to us." with the link "write", its target "mailto:info@example.org" after it as hidden
// text, and a second paragraph.
constexpr const char* LinkText = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Say "
                                 "{\\field{\\*\\fldinst HYPERLINK \"mailto:info@example.org\"}{\\fldrslt{\\ul write}}}"
                                 " to us.\\par Last line.\\par}";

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
        const int32_t n = int32_t(start.size());
        const int32_t from = int32_t(random() % n);
        const int32_t len = 1 + int32_t(random() % std::min<int32_t>(20, n - from));
        const int32_t to = int32_t(random() % n);
        E()->SetSelection(from, len);
        Rtf->RefreshView();
        ASSERT_EQ(Selection(), std::make_pair(from, len));
        const bool copy = seed % 2;
        // A drop is refused on the selection; a move right behind it moves nothing either.
        const bool stays = to >= from && (to < from + len || (!copy && to == from + len));
        const std::string model = stays ? InOrder(start) : MovedModel(start, from, len, to, copy);
        MoveTo(to, copy);
        const std::string after = Text();
        const std::string what = "seed " + std::to_string(seed) + ": " + std::to_string(len) + " from " +
                                 std::to_string(from) + (copy ? " copied to " : " moved to ") + std::to_string(to);
        bool bad = false;
        if (InOrder(after) != model) {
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

// Overwrite mode (Insert) holds for typed keys only: a paste (of RTF or of a picture), a drop from
// another control, a move of the selection and an input method's commit insert what they bring and take nothing unselected (a
// key typed over a selection takes the selection's place only),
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
        {"paste of a picture (an image, not RTF)",
         [](RtfEditDragDrop& T) {
             QImage image(16, 10, QImage::Format_RGB32);
             image.fill(Qt::red);
             auto* data = new QMimeData;
             data->setImageData(image);
             QGuiApplication::clipboard()->setMimeData(data);
             T.ClickAt(16);
             T.Key(Qt::Key_V, Qt::ControlModifier);
         },
         "Alpha Two Three \x01" "Four"},   // the picture's object character
        {"key typed over a selection",
         [](RtfEditDragDrop& T) {
             T.E()->SetSelection(6, 3);
             T.Type("Z");
         },
         "Alpha Z Three Four"},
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

// Selections across the rows of a table moved before, into and after it: a one-row table with text
// around it dropped twice from a second control into a cell with a long text typed between, and a
// table with merged cells that LibreOffice Writer wrote (lo-merged-cells.html converted by
// "soffice --convert-to rtf"), pasted, selected whole and pasted over itself. Each move keeps the
// letters in the order the model gives, the window equals a fresh layout, a save its reload, and
// undo gives the text before the move.
TEST_F(RtfEditDragDrop, MovesAcrossDroppedRowsAndMergedCellsKeepEveryLetter)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    auto moves = [&](const char* Name, const std::vector<std::string>& Anchors, int32_t Length) {
        const std::string start = Text();
        const int32_t end = int32_t(start.size());
        for (const std::string& anchor : Anchors) {
            const int32_t from = Find(anchor);
            ASSERT_GE(from, 0) << anchor;
            ASSERT_LE(from + Length, end);
            for (const int32_t to : {0, from / 2, from + Length + (end - from - Length) / 3,
                                     from + Length + (end - from - Length) * 2 / 3, end}) {
                if (to >= from && to <= from + Length)
                    continue;   // on the selection: nothing moves
                const std::string what = std::string(Name) + ": " + std::to_string(Length) + " from \"" + anchor +
                                         "\" to " + std::to_string(to);
                E()->SetSelection(from, Length);
                Rtf->RefreshView();
                ASSERT_EQ(Selection(), std::make_pair(from, Length)) << what;
                EXPECT_TRUE(MoveTo(to)) << what;
                const std::string after = Text();
                EXPECT_TRUE(InOrder(after) == MovedModel(start, from, Length, to, false))
                    << what << ": " << InOrder(start).size() << " letters before, " << InOrder(after).size()
                    << " after";
                EXPECT_EQ(run.Check(), "") << what;
                EXPECT_TRUE(UndoTo(start)) << what;
            }
        }
    };

    Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 intro\\par"
                 "\\trowd\\cellx1500\\cellx3000 a1\\cell a2\\cell\\row"
                 "\\trowd\\cellx1500\\cellx3000 b1 one\\cell b2\\cell\\row"
                 "\\trowd\\cellx1500\\cellx3000 c1\\cell c2\\cell\\row\\pard end\\par}");
    UseUndoAndSaveRtf();
    const std::unique_ptr<QMimeData> rows =
        MimeOf("{\\rtf1\\ansi before\\par\\trowd\\cellx1500\\cellx3000 x1\\cell x2\\cell\\row\\pard after}");
    ASSERT_TRUE(Rtf->DropData(rows.get(), PointOf(Find("a2") + 2), false));
    std::string longText;
    for (int i = 0; longText.size() < 1500; ++i)
        longText += "w" + std::to_string(i) + " ";
    Rtf->InsertString(longText.substr(0, 1500));
    ASSERT_TRUE(Rtf->DropData(rows.get(), PointOf(Find("a2") + 2), false));
    EXPECT_EQ(Letters().size(), InOrder("intro a1 a2 b1 one b2 c1 c2 end" + longText.substr(0, 1500)).size() +
                                    2 * InOrder("before x1 x2 after").size());
    moves("dropped rows", {"intro", "a1", "w318", "w320"}, 30);

    QFile f(QString(LUMI_TEST_DATA) + "/richtext/lo-merged-cells.rtf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Rtf->SetText("{\\rtf1\\ansi x}");
    UseUndoAndSaveRtf();
    RtPasteRtf(*Rtf, f.readAll());
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(InOrder(Text()), "BeforethetablewidetoptallrightleftcellmidcelllastonelasttwoAfterthetable") << Text();
    moves("merged cells", {"top", "left", "mid", "one"}, 16);
}

// A Shift+click from inside a cell into another cell of its row marks the cells between, which a copy
// writes whole. A drop of that selection on the control, with no drag over it first, moves the
// selected text and nothing more: no letter is lost or gained.
TEST_F(RtfEditDragDrop, MoveOfASelectionThatMarksCellsMovesTheTextItDeletes)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    QFile f(QStringLiteral(LUMI_TEST_DATA "/rtf/paste/lo-merged.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    for (const bool toEnd : {false, true}) {
        Rtf->SetText(AnsiString(rtf.constData(), size_t(rtf.size())));
        UseUndoAndSaveRtf();
        const std::string start = Text();
        const int32_t from = Find("a2 t") + 4, to = Find("c2") + 1;
        const int32_t target = toEnd ? int32_t(start.size()) : 0;
        ClickAt(from);
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointOf(to));
        ASSERT_EQ(Selection(), std::make_pair(from, to - from));
        ASSERT_GT(E()->MarkedCells, 0);
        const std::unique_ptr<QMimeData> data = mimeOfSelection();
        EXPECT_TRUE(Rtf->DropData(data.get(), PointOf(target), true));
        EXPECT_EQ(InOrder(Text()), MovedModel(start, from, to - from, target, false)) << Text();
        EXPECT_EQ(run.Check(), "");
        EXPECT_TRUE(UndoTo(start));
    }
}

// Bold red text pasted or dropped at the start or into the middle of a plain paragraph keeps its
// attributes, and the paragraph that ends with the plain text after the insertion point keeps its
// own mark: the inserted text brings none. A save and reload keeps it so.
TEST_F(RtfEditDragDrop, TextInsertedAtAParagraphsStartLeavesItsMarkAsItWas)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const char* red = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
                      "\\f0\\fs40\\b\\cf1 RED }";
    const char* twoPars = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
                          "\\f0\\fs40\\b\\cf1 RED\\par BLUE }";
    // The mark of the paragraph holding "cond", the tail of "second".
    const auto markOfTail = [](TRtRichText& R) {
        for (TParagraph* p = R.RtfText()->FirstPar; p; p = p->Next)
            if (LineUtf8(*R.RtfText(), p->Lines).find("cond") != std::string::npos)
                return p->ParAttr;
        return TAttr();
    };
    const struct {
        const char* Rtf;
        const char* Before;  // the insertion point is before this text
        const char* Result;
    } cases[] = {
        {red, "second", "first\nRED second"},
        {twoPars, "second", "first\nRED\nBLUE second"},
        {twoPars, "cond", "first\nseRED\nBLUE cond"},
    };
    for (const auto& c : cases)
        for (const bool drop : {false, true}) {
            const std::string what = std::string(drop ? "drop" : "paste") + " before " + c.Before + " of " + c.Result;
            Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 first\\par second}");
            UseUndoAndSaveRtf();
            const TAttr mark = markOfTail(*Rtf);
            const int32_t at = Find(c.Before);
            if (drop)
                ASSERT_TRUE(Rtf->DropData(MimeOf(c.Rtf).get(), PointOf(at), false)) << what;
            else {
                E()->SetCursorCharPos(at);
                QGuiApplication::clipboard()->setMimeData(MimeOf(c.Rtf).release());
                Key(Qt::Key_V, Qt::ControlModifier);
            }
            ASSERT_EQ(Text(), c.Result) << what;
            const TAttr* inserted = AttrAt(Find("RED"));
            ASSERT_NE(inserted, nullptr) << what;
            EXPECT_TRUE(inserted->Style.Has(afsBold)) << what;
            EXPECT_EQ(inserted->Size, 20) << what;
            EXPECT_EQ(markOfTail(*Rtf), mark) << what;
            EXPECT_EQ(run.Check(), "") << what;
            TRtRichText reloaded;
            reloaded.SetText(Rtf->GetTextAsString());
            const TAttr again = markOfTail(reloaded);
            EXPECT_EQ(again.Size, mark.Size) << what;
            EXPECT_FALSE(again.Style.Has(afsBold)) << what;
            EXPECT_EQ(again.TextColor, mark.TextColor) << what;
        }
}

// A header or footer holds no footnotes (a reload drops them): footnotes pasted or dropped into an
// item edited in place keep their marks as text and leave their notes out, so that the window shows
// what a save and reload give. The body still takes them as footnotes.
TEST_F(RtfEditDragDrop, FootnotesPastedOrDroppedIntoAHeaderKeepTheirMarksOnly)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const char* notes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Prints began{\\super\\chftn}"
                        "{\\footnote\\pard{\\super\\chftn} A note.} and grew.}";
    const std::unique_ptr<QMimeData> other = MimeOf(notes);
    for (const bool drop : {false, true})
        for (const TRtPagePropertyKind kind : {rtIsHeader, rtIsFooter}) {
            const std::string what = std::string(drop ? "drop" : "paste") + " into the " +
                                     (kind == rtIsHeader ? "header" : "footer");
            Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Body text}");
            UseUndoAndSaveRtf();
            TRtSpecialTextProperty* item = E()->GetOrAddHeaderFooter(rtraOnAllPages, kind);
            E()->SelectHeaderFooterById(0);
            item->SetEditing(true);
            E()->UpdateLayout();
            if (drop)
                Rtf->DropData(other.get(), PointOf(0), false);
            else {
                QGuiApplication::clipboard()->setMimeData(MimeOf(notes).release());
                Key(Qt::Key_V, Qt::ControlModifier);
            }
            EXPECT_EQ(Text(), "Prints began1 and grew.") << what;
            EXPECT_EQ(E()->FootnoteList()->Count(), 0) << what;
            EXPECT_EQ(run.Check(), "") << what;
            item->SetEditing(false);
            E()->UpdateLayout();
            EXPECT_EQ(run.Check(), "") << what;
        }
    // Into the body they come as footnotes.
    Rtf->SetText("{\\rtf1\\ansi Body}");
    QGuiApplication::clipboard()->setMimeData(MimeOf(notes).release());
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(E()->FootnoteList()->Count(), 1);
    EXPECT_EQ(run.Check(), "");
}

// A picture pasted as an image at the end of the text and then clicked shows as the hot object; that
// is the window's state only: the save is the same as before the click and reloads as itself.
TEST_F(RtfEditDragDrop, AClickedPictureSavesAsBeforeTheClick)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 one two\\par eleven\\par}");
    UseUndoAndSaveRtf();
    Key(Qt::Key_End, Qt::ControlModifier);
    QImage image(16, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* data = new QMimeData;
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
    Key(Qt::Key_V, Qt::ControlModifier);
    const std::string before = TRtCommandRun::Save(*Rtf);
    ASSERT_EQ(run.Check(), "");
    const int32_t picture = int32_t(Text().size()) - 1;
    ASSERT_EQ(Text()[size_t(picture)], '\x01');
    const QPoint p = PointOf(picture) + QPoint(2, 0);
    QTest::mousePress(Rtf->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseMove(Rtf->viewport(), p);
    QTest::mouseRelease(Rtf->viewport(), Qt::LeftButton, {}, p);
    const TLine* last = E()->CursorPar->Lines;
    while (last->Next)
        last = last->Next;
    ASSERT_TRUE(last->Attrs[last->Length - 1].Style.Has(afsHotStyle));
    EXPECT_EQ(TRtCommandRun::Save(*Rtf), before);
    EXPECT_EQ(run.Check(), "");
}

// A part of a link dragged elsewhere stays a link: it takes a copy of the target along and the rest
// keeps its own. The run's check of a move counts the letters without links' targets, so this move
// passes it; it still finds a move that loses a visible letter, hides one in a target, or leaves a
// target behind without its link.
TEST_F(RtfEditDragDrop, APartOfALinkMovedStaysALinkAndTheMoveCheckCountsTheVisibleLetters)
{
    // The run's drag of the selection: pressed on its first character, dropped at the start of the
    // second line in sight, without Ctrl.
    const std::vector<uint32_t> picks = {0, 0, 1, 1, 0, 0};
    size_t next = 0;
    TRtCommandRun run(*Rtf, [&](uint32_t N) { return next < picks.size() ? picks[next++] % N : 0u; },
                      rtrunDragMove | rtrunLetters);
    // The blank a move puts between words goes after the moved link's target.
    const std::string moved = "Say writmailto:info@example.org to us.\nemailto:info@example.org Last line.\n";
    const int32_t last = int32_t(moved.find("Last")), e = int32_t(moved.find("emailto"));
    struct TCase {
        const char* Name;
        std::function<void(RtfEditDragDrop&)> Fault;   // done to the text right after the move
        const char* Found;
    };
    const TCase cases[] = {
        {"the move alone", nullptr, ""},
        {"a visible letter lost", [&](RtfEditDragDrop& T) { T.CharAt(last).first->Chars[T.CharAt(last).second] = '#'; },
         " letters (lost \"L\")"},
        {"a visible letter hidden in the moved link's target",
         [&](RtfEditDragDrop& T) {
             for (const int32_t pos : {last - 1, last})
                 T.CharAt(pos).first->Attrs[T.CharAt(pos).second].Style.Include(afsHidden);
         },
         " letters (lost \"L\")"},
        {"the rest of the link no link, its target left alone",
         [](RtfEditDragDrop& T) {
             for (int32_t pos = 4; pos < 8; ++pos)
                 T.CharAt(pos).first->Attrs[T.CharAt(pos).second].Style.Exclude(afsHyperLink);
         },
         " letters (gained \"aaeefgiillmmnoooprtx\")"},
    };
    for (const TCase& c : cases) {
        Rtf->SetText(LinkText);
        UseUndoAndSaveRtf();
        E()->SetSelection(8, 1);   // the "e" of "write"
        Rtf->RefreshView();
        next = 0;
        Rtf->OnChange = [&](TObject*) {
            Rtf->OnChange = nullptr;
            if (c.Fault)
                c.Fault(*this);
        };
        const std::string step = run.Step();
        Rtf->OnChange = nullptr;
        ASSERT_EQ(step.rfind("drag of the selection (8,1)", 0), 0u) << c.Name << ": " << step;
        const std::string found = run.Check();
        if (!c.Fault) {
            EXPECT_EQ(Text(), moved);
            EXPECT_EQ(found, "");
            // Both parts ("writ" and the "e") are links, each followed by the target.
            EXPECT_TRUE(AttrAt(4)->Style.Has(afsHyperLink));
            for (const int32_t pos : {7, e}) {
                EXPECT_TRUE(AttrAt(pos)->Style.Has(afsHyperLink)) << pos;
                EXPECT_TRUE(AttrAt(pos + 1)->Style.Has(afsHidden)) << pos;
            }
            const std::string saved = TRtCommandRun::Save(*Rtf);
            EXPECT_NE(saved.find("{\\fldrslt{\\ul writ}}"), std::string::npos) << saved;
            EXPECT_NE(saved.find("{\\fldrslt{\\ul e}}"), std::string::npos) << saved;
        } else
            EXPECT_NE(found.find(c.Found), std::string::npos) << c.Name << ": " << found;
    }
}

// The whole visible text of a link moved, deleted or cut takes the link's target along: no hidden
// text of it stays behind. A part of the link leaves the target to the rest. Undo brings it back.
TEST_F(RtfEditDragDrop, AWholeLinkMovedDeletedOrCutTakesItsTarget)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const std::string start = "Say writemailto:info@example.org to us.\nLast line.\n";
    struct TCase {
        const char* Name;
        int32_t From, Length;
        std::function<void(RtfEditDragDrop&)> Step;
        const char* Expected;
    };
    const auto moveToLast = [](RtfEditDragDrop& T) { EXPECT_TRUE(T.MoveTo(T.Find("Last"))); };
    const TCase cases[] = {
        {"move", 4, 5, moveToLast, "Say  to us.\nwritemailto:info@example.org Last line.\n"},
        {"move with the text before it", 0, 9, moveToLast, " to us.\nSay writemailto:info@example.org Last line.\n"},
        {"move to the text's start", 4, 5, [](RtfEditDragDrop& T) { EXPECT_TRUE(T.MoveTo(0)); },
         "writemailto:info@example.org Say  to us.\nLast line.\n"},
        {"Delete", 4, 5, [](RtfEditDragDrop& T) { T.Key(Qt::Key_Delete); }, "Say to us.\nLast line.\n"},
        {"Cut", 4, 5, [](RtfEditDragDrop& T) { T.Key(Qt::Key_X, Qt::ControlModifier); }, "Say to us.\nLast line.\n"},
        {"Delete of a part", 5, 4, [](RtfEditDragDrop& T) { T.Key(Qt::Key_Delete); },
         "Say wmailto:info@example.org to us.\nLast line.\n"},
    };
    for (const TCase& c : cases) {
        Rtf->SetText(LinkText);
        UseUndoAndSaveRtf();
        ASSERT_EQ(Text(), start);
        E()->SetSelection(c.From, c.Length);
        Rtf->RefreshView();
        c.Step(*this);
        EXPECT_EQ(Text(), c.Expected) << c.Name;
        EXPECT_EQ(run.Check(), "") << c.Name;
        EXPECT_TRUE(UndoTo(start)) << c.Name << ": " << Text();
    }
    // What was cut goes in again as the link, with the blank a paste puts before the next word.
    Rtf->SetText(LinkText);
    E()->SetSelection(4, 5);
    Key(Qt::Key_X, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "Say writemailto:info@example.org to us.\nLast line.\n");
}

// Text pasted or dropped at the end of a link's visible text, with its own format, goes in after
// the link's target: the target stays right after the link, in the text and in a save.
TEST_F(RtfEditDragDrop, TextPastedOrDroppedAtALinksEndGoesInAfterItsTarget)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "paste");
        Rtf->SetText(LinkText);
        UseUndoAndSaveRtf();
        // Just short of the link's end: the cursor stands between its visible text and its target.
        const QPoint end = PointOf(9) - QPoint(1, 0);
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, {}, end);
        ASSERT_EQ(E()->GetCursorAbsPos(), 9);
        if (drop)
            EXPECT_TRUE(Rtf->DropData(MimeOf("{\\rtf1\\ansi abc}").get(), end, false));
        else {
            QGuiApplication::clipboard()->setMimeData(MimeOf("{\\rtf1\\ansi abc}").release());
            Key(Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(Text(), "Say writemailto:info@example.orgabc to us.\nLast line.\n");
        EXPECT_TRUE(AttrAt(31)->Style.Has(afsHidden));
        const std::string saved = TRtCommandRun::Save(*Rtf);
        EXPECT_NE(saved.find("HYPERLINK \"mailto:info@example.org\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\\v"), std::string::npos) << saved;
        EXPECT_EQ(run.Check(), "");
        EXPECT_TRUE(UndoTo("Say writemailto:info@example.org to us.\nLast line.\n")) << Text();
    }
}

// An object moved to the cursor (as the drag of its frame moves it) goes in as a character typed
// there would: at the end of a link's visible text it joins the link, which keeps its target after
// it in the text and in a save; into the target's hidden text it goes no more than typing does.
TEST_F(RtfEditDragDrop, AnObjectMovedToTheCursorGoesInAsATypedCharacter)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; }, rtrunPictures);
    struct TCase {
        const char* Name;
        int32_t Cursor;
        bool Moved, Link;
    };
    const TCase cases[] = {{"the link's end", 9, true, true},
                           {"the link's target", 15, false, false},
                           {"plain text", 36, true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rtf->SetText(LinkText);
        UseUndoAndSaveRtf();
        const int32_t last = Find("Last");
        ClickAt(last);
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkYellow);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto picture = std::make_unique<TRtOImageObject>();
        picture->SetPicture(png, "PNG");
        TTextObj* entry = Rtf->ObjectEnv()->InsertObject(std::move(picture), AnsiString());
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(AttrAt(last)->Style.Has(afsIsObject));
        // The frame's drag puts the cursor at the character under it and leaves the attribute alone.
        const auto [line, col] = CharAt(c.Cursor);
        E()->CursorPar = E()->FirstPar;
        E()->CursorLine = line;
        E()->CursorPos = col;
        EXPECT_EQ(Rtf->ObjectEnv()->MoveObjectToCursor(entry), c.Moved);
        Rtf->RefreshView();
        const int32_t at = c.Moved ? c.Cursor : last;
        ASSERT_TRUE(AttrAt(at)->Style.Has(afsIsObject)) << Text();
        EXPECT_EQ(AttrAt(at)->Style.Has(afsHyperLink), c.Link);
        EXPECT_FALSE(AttrAt(at)->Style.Has(afsHidden));
        const std::string saved = TRtCommandRun::Save(*Rtf);
        EXPECT_NE(saved.find("HYPERLINK \"mailto:info@example.org\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\\v"), std::string::npos) << saved;
        EXPECT_EQ(run.Check(), "");
    }
}

// Paragraphs dropped or pasted before a tab end in the line that holds it: as the paragraph's first
// line it stops at the hanging indent.
TEST_F(RtfEditDragDrop, ParagraphsDroppedOrPastedBeforeATabLeaveWhatAFreshLayoutMakes)
{
    QApplication::styleHints()->setCursorFlashTime(0);
    const char* feld = "{\\rtf1\\ansi Feld\\par mit}";
    const std::unique_ptr<QMimeData> other = MimeOf(feld);
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "drop" : "paste");
        Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 eleven\\par"
                     "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnhang\\pnindent360{\\pntxta .}}\\li360\\fi-360"
                     "\\tab x}");
        UseUndoAndSaveRtf();
        RtWindowPixels(*Rtf);
        if (drop)
            ASSERT_TRUE(Rtf->DropData(other.get(), PointOf(7), false));
        else {
            E()->SetCursorCharPos(7);
            QGuiApplication::clipboard()->setMimeData(MimeOf(feld).release());
            Key(Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(Text(), "eleven\nFeld\nmit\tx");
        EXPECT_EQ(RtViewDifferences(*Rtf), "");
    }
    QApplication::styleHints()->setCursorFlashTime(1000);
}

// Text with a page break dropped or pasted into a table cell whose borders were just set, with no
// selection, adds its paragraphs to the cell and takes nothing of the cell's own text.
TEST_F(RtfEditDragDrop, APageBreakDroppedOrPastedIntoACellKeepsTheCellsText)
{
    const auto fixture = [](const char* name) {
        QFile f(QString(LUMI_TEST_DATA "/rtf/paste/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray merged = fixture("lo-merged.rtf");
    // LibreOffice's page break before "Page two.", and one at the start of the text.
    const QByteArray pageBreaks[] = {fixture("lo-pagebreak.rtf"), "{\\rtf1\\ansi\\page Page one.\\par Page two.}"};
    for (const bool drop : {true, false})
        for (const char* at : {"c3 last", "b3", "a2 tall"})
            for (const int32_t into : {0, 2})
                for (const QByteArray& pageBreak : pageBreaks) {
                    SCOPED_TRACE(std::string(drop ? "drop" : "paste") + " before " + std::to_string(into) + " of " +
                                 at);
                    Rtf->SetText(AnsiString(merged.constData(), size_t(merged.size())));
                    UseUndoAndSaveRtf();
                    const std::string start = Text();
                    const int32_t pos = Find(at) + into;
                    E()->SetCursorCharPos(pos);
                    uint8_t state = rtcmdClick;
                    Rtf->Execute(rtgTable, rtcTableBottomBorders, state);
                    ASSERT_EQ(Selection().second, 0);
                    if (drop) {
                        const std::unique_ptr<QMimeData> data = MimeOf(pageBreak.constData());
                        ASSERT_TRUE(Rtf->DropData(data.get(), PointOf(pos), false));
                    } else {
                        E()->SetCursorCharPos(pos);
                        QGuiApplication::clipboard()->setMimeData(MimeOf(pageBreak.constData()).release());
                        Key(Qt::Key_V, Qt::ControlModifier);
                    }
                    EXPECT_EQ(InOrder(Text()), InOrder(start.substr(0, size_t(pos)) + "Page one. Page two. " +
                                                       start.substr(size_t(pos))))
                        << Text();
                    EXPECT_EQ(E()->MarkedCells, 0);
                    EXPECT_TRUE(UndoTo(start));
                }
}

// A click at a link's end puts the cursor after its hidden target: keys typed there go in, outside
// the link, and the link keeps its target, at a paragraph's end and before more text alike.
TEST_F(RtfEditDragDrop, KeysTypedAfterALinksTargetGoInOutsideTheLink)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    const struct {
        const char* Name;
        const char* Rtf;
        const char* After;
    } cases[] = {{"before more text", LinkText, "Say writemailto:info@example.orgxy to us.\nLast line.\n"},
                 {"at the paragraph's end",
                  "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 Say "
                  "{\\field{\\*\\fldinst HYPERLINK \"mailto:info@example.org\"}{\\fldrslt{\\ul write}}}"
                  "\\par Last line.\\par}",
                  "Say writemailto:info@example.orgxy\nLast line.\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rtf->SetText(c.Rtf);
        UseUndoAndSaveRtf();
        QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, {}, PointOf(9) + QPoint(1, 0));
        ASSERT_EQ(E()->GetCursorAbsPos(), 32);
        Type("xy");
        EXPECT_EQ(Text(), c.After);
        for (const int32_t at : {32, 33}) {
            EXPECT_FALSE(AttrAt(at)->Style.Has(afsHidden)) << at;
            EXPECT_FALSE(AttrAt(at)->Style.Has(afsHyperLink)) << at;
        }
        const std::string saved = TRtCommandRun::Save(*Rtf);
        EXPECT_NE(saved.find("HYPERLINK \"mailto:info@example.org\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\\v"), std::string::npos) << saved;
        EXPECT_EQ(run.Check(), "");
    }
}

// A Return after a link LibreOffice wrote, pasted at the end of a cell, goes in after the link's
// target, as a typed key does: the link keeps its target and a save is read back the same.
TEST_F(RtfEditDragDrop, AReturnAfterALinkPastedInACellGoesInAfterTheLink)
{
    TRtCommandRun run(*Rtf, [](uint32_t) { return 0u; });
    QFile f(QStringLiteral(LUMI_TEST_DATA "/richtext/lo-hyperlink.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray visit = f.readAll();
    // The link alone, and with text before it.
    const QByteArray links[] = {visit, QByteArray(visit).replace("Visit ", "")};
    for (const QByteArray& link : links)
        for (const char* cell : {"a1", "b1"}) {
            SCOPED_TRACE(std::string(cell) + (link == visit ? " after text" : " alone"));
            Rtf->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs24 intro\\par"
                         "\\trowd\\cellx2000\\cellx4000 a1\\cell b1\\cell\\row\\pard end\\par}");
            UseUndoAndSaveRtf();
            E()->SetCursorCharPos(Find(cell) + 2);
            QGuiApplication::clipboard()->setMimeData(MimeOf(link.constData()).release());
            Key(Qt::Key_V, Qt::ControlModifier);
            ASSERT_NE(Text().find("Examplehttps://example.com/"), std::string::npos) << Text();
            QTest::mouseClick(Rtf->viewport(), Qt::LeftButton, {}, PointOf(Find("https://")) + QPoint(1, 0));
            Key(Qt::Key_Return);
            const int32_t cr = Find("https://example.com/") + int32_t(std::strlen("https://example.com/"));
            EXPECT_EQ(E()->GetCursorAbsPos(), cr + 1) << Text();
            EXPECT_FALSE(AttrAt(cr)->Style.Has(afsHidden));
            EXPECT_FALSE(AttrAt(cr)->Style.Has(afsHyperLink));
            const std::string saved = TRtCommandRun::Save(*Rtf);
            EXPECT_NE(saved.find("HYPERLINK \"https://example.com/\""), std::string::npos) << saved;
            EXPECT_EQ(saved.find("\\'0d"), std::string::npos) << saved;
            Rtf->SetText(AnsiString(saved));
            EXPECT_EQ(TRtCommandRun::Save(*Rtf), saved);
            EXPECT_EQ(run.Check(), "");
        }
}
