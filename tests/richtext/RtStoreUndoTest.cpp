// The text's undo records: recording, merging, applying and redoing, and a
// seeded random edit sequence that undoes back to the first text and redoes
// to the last, byte for byte with the attributes.
#include "RtHeaderFooter.h"
#include "RtParIndexCheck.h"
#include "RtRtfTxtIo.h"
#include "RtStoreUndo.h"
#include "RtTestSupport.h"
#include "RtUndo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Characters and their attribute entries, paragraph by paragraph.
struct TSnapshot {
    std::vector<std::string> Chars;
    std::vector<std::vector<TAttr>> Attrs;
    bool operator==(const TSnapshot&) const = default;
};

void PrintTo(const TSnapshot& S, std::ostream* Os)
{
    for (const std::string& c : S.Chars)
        *Os << "[" << c << "]";
}

TSnapshot Snap(const TRtRTFText& T)
{
    TSnapshot s;
    for (const TParagraph* p = T.FirstPar; p; p = p->Next) {
        s.Chars.push_back(ParString(p));
        std::vector<TAttr> a;
        for (const TLine* l = p->Lines; l; l = l->Next)
            for (int i = 0; i < l->Length; ++i)
                a.push_back(l->Attrs[i]);
        s.Attrs.push_back(a);
    }
    return s;
}

// Test text with undo and redo both switched on; the constructor replaces EditOptions outright, so
// options such as rtStreamUndoOperation or rtObjectDeletion stay off unless a test includes them
// afterwards.
class TUndoText : public TRtRTFTextIo {
public:
    // TestPlatform runs before the options are set, once for each text a test builds.
    TUndoText()
    {
        TestPlatform();
        EditOptions = TRtEditOptions{rtActivateUndo, rtActivateRedo};
    }
};

// One random edit, recorded for undo as the input layer records it.
class TUndoRun {
public:
    // Keeps a reference to the text, which must outlive the run. The generator is seeded, so each
    // seed replays the same edit sequence.
    TUndoRun(TUndoText& T, uint32_t Seed) : t_(T), rng_(Seed) {}

    // The new level comes before the group opens, so the records one edit makes cannot merge into
    // the previous edit's step.
    void Step()
    {
        t_.ForceNewUndoLevel();
        t_.BeginUndoGroup();
        // Ten outcomes: 0 and 1 both insert, so insertion is twice as likely. There is no case 7,
        // so it falls to default, which gives Props two chances in ten.
        switch (Pick(10)) {
        case 0:
        case 1:
            InsertChar();
            break;
        case 2:
            DeleteChar();
            break;
        case 3:
            Split();
            break;
        case 4:
            DeleteRange();
            break;
        case 5:
            ChangeAttr();
            break;
        case 6:
            Paste();
            break;
        case 8:
            t_.SplitCell(t_.GetParByIndex(Pick(Count())), Pick(2) == 0);
            break;
        case 9:
            t_.CombineCell(t_.GetParByIndex(Pick(Count())));
            break;
        default:
            Props();
            break;
        }
        // Reached after every case, including the early returns inside the helpers, so each
        // BeginUndoGroup has its matching end.
        t_.EndUndoGroup();
    }

private:
    // N must be above zero. Pick(Len + 1) covers the paragraph end as well; for example, Len 5
    // gives offsets 0 to 5.
    int Pick(int N) { return int(rng_() % uint32_t(N)); }
    int Count() const { return t_.CountPars(); }
    // Joins, splits and ranges of the text layer leave table cells to the table operations.
    static bool InTable(const TParagraph* P) { return P && (P->Flags & parfTableCell); }
    // Looked up again on each call, so it reflects the paragraph as it is at that moment.
    int Len(int P) const { return TRtRTFText::GetParLength(t_.GetParByIndex(P)); }

    void InsertChar()
    {
        const int p = Pick(Count());
        TParagraph* par = t_.GetParByIndex(p);
        // Recorded before the change, so undo has the text as it was before the insertion.
        t_.SaveUndo(par, 1, ulInput);
        const TAttr a = AttrOf(Pick(8));
        // A random lowercase letter with one of eight attributes, at any offset up to and
        // including the paragraph end.
        t_.InsertChar(par, nullptr, &a, uint8_t('a' + Pick(26)), Pick(Len(p) + 1));
    }

    // A character, or the paragraph end that joins the next paragraph.
    void DeleteChar()
    {
        const int p = Pick(Count());
        TParagraph* par = t_.GetParByIndex(p);
        const int pos = Pick(Len(p) + 1);
        // An offset equal to the length means the paragraph end. That join is skipped for an empty
        // paragraph, for the last paragraph, and when either side is a table cell. For example,
        // with Len 4 and pos 4 and a plain next paragraph, the two paragraphs join.
        if (pos == Len(p) && (Len(p) == 0 || !par->Next || InTable(par) || InTable(par->Next)))
            return;
        t_.SaveUndo(par, 1, ulDeletion);
        // When the end goes, the following paragraph disappears into this one. It gets its own
        // kind-10 record so undo can bring it back.
        if (pos == Len(p))
            t_.SaveUndo(par->Next, 10, ulDeletion);
        int32_t off = pos;
        // LineAtParPos takes the offset by reference and turns a paragraph offset into a line plus
        // an offset within that line.
        TLine* l = TRtRTFText::LineAtParPos(par, off);
        if (pos == Len(p)) {
            // For the paragraph end, the last line and its Length are taken explicitly.
            l = TRtRTFText::GetLastLine(par);
            off = l->Length;
        }
        t_.DeleteChar(par, l, off);
    }

    void Split()
    {
        const int p = Pick(Count());
        TParagraph* par = t_.GetParByIndex(p);
        if (InTable(par))
            return;
        t_.SaveUndo(par, 1, ulInput);
        int32_t off = Pick(Len(p) + 1);
        TLine* l = TRtRTFText::LineAtParPos(par, off);
        t_.SplitPar(par, l, off);
        // par->Next is the paragraph SplitPar put after par. It only exists after the split, so it
        // is recorded afterwards, with kind 9.
        t_.SaveUndo(par->Next, 9, ulInput);
    }

    void DeleteRange()
    {
        const int p1 = Pick(Count());
        // The end paragraph is at most two further on and is clamped to the last index. For
        // example, with Count 4 and p1 3, min(3, 3 + 2) gives 3.
        const int p2 = std::min(Count() - 1, p1 + Pick(3));
        TParagraph* from = t_.GetParByIndex(p1);
        TParagraph* to = t_.GetParByIndex(p2);
        int32_t a = Pick(Len(p1) + 1), b = Pick(Len(p2) + 1);
        // The offsets are drawn independently and only ordered within a single paragraph; across
        // paragraphs, a may exceed b.
        if (p1 == p2 && b < a)
            std::swap(a, b);
        for (TParagraph* q = from; q; q = q->Next) {
            // A range spanning several paragraphs is dropped if any of them is a table cell; a
            // range inside one cell is still allowed.
            if (InTable(q) && p1 != p2)
                return;
            if (q == to)
                break;
        }
        // The removed paragraphs last to first, then the one that stays.
        for (TParagraph* q = to; q != from; q = q->Prior)
            t_.SaveUndo(q, 10, ulSelection);
        // The paragraph that stays is recorded after the removed ones, with kind 1.
        t_.SaveUndo(from, 1, ulSelection);
        if (p1 == p2) {
            // Removes b - a characters starting at a; when a equals b, nothing is removed.
            t_.DeleteTextAt(from, a, b - a);
            return;
        }
        // After these two calls, a and b hold offsets within la and lb, which is the form
        // DeleteTextRange receives them in.
        TLine* la = TRtRTFText::LineAtParPos(from, a);
        TLine* lb = TRtRTFText::LineAtParPos(to, b);
        t_.DeleteTextRange(from, to, b, a, la, lb);
    }

    void ChangeAttr()
    {
        const int p = Pick(Count());
        // Pick(Len(p)) below needs a length above zero.
        if (Len(p) == 0)
            return;
        TParagraph* par = t_.GetParByIndex(p);
        t_.SaveUndo(par, 1, ulAttributes);
        int32_t off = Pick(Len(p));
        TLine* l = TRtRTFText::LineAtParPos(par, off);
        // An offset at a line's end has no attribute slot in that line, so it is skipped.
        if (off >= l->Length)
            return;
        // Written straight into the line without an editing call, so only the record above makes
        // it undoable.
        l->Attrs[off] = AttrOf(Pick(8));
    }

    void Paste()
    {
        TRtRTFText source;
        const TAttr a = AttrOf(Pick(8));
        TParagraph* last = source.FirstPar;
        // One to three source paragraphs, each a run of zero to four copies of one capital letter,
        // all sharing attribute a.
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                source.InsertPar(last, 8);
            const std::string s(size_t(Pick(5)), char('A' + Pick(26)));
            // Paragraph i gets its text by index; a zero-length run leaves it empty.
            source.AddParText(i, reinterpret_cast<const uint8_t*>(s.data()), &a, int32_t(s.size()));
        }
        const int p = Pick(Count());
        TParagraph* par = t_.GetParByIndex(p);
        if (InTable(par))
            return;
        TParagraph* chain = source.FirstPar;
        // Detaches the chain, so source no longer refers to it when it leaves scope at the end of
        // Paste.
        source.FirstPar = nullptr;
        // Remembered before the insertion, so the loop below stops at the first paragraph that was
        // already there.
        TParagraph* after = par->Next;
        t_.SaveUndo(par, 1, ulPaste);
        int32_t off = Pick(Len(p) + 1);
        TLine* line = TRtRTFText::LineAtParPos(par, off);
        TParagraph* at = par;
        t_.InsertParagraphs(at, line, off, chain);
        // Each paragraph the paste added is recorded after it exists, with kind 9.
        for (TParagraph* q = par->Next; q && q != after; q = q->Next)
            t_.SaveUndo(q, 9, ulPaste);
    }

    void Props()
    {
        TParagraph* par = t_.GetParByIndex(Pick(Count()));
        // Kind 3 to 8, paired with level kind + 2; for example, kind 3 goes with level 5.
        const int kind = 3 + Pick(6);
        t_.SaveUndo(par, kind, TRtUndoLevel(kind + 2));
        par->IndentLeft = int16_t(Pick(1000));
        par->SpaceAfter = int16_t(Pick(200));
        par->Align = uint8_t(Pick(4));
        par->Tabs = uint64_t(Pick(16));
        // Borders are either a present box or none, each with an even chance.
        par->BrdLines = uint16_t(Pick(2) ? brdPresent | brdBox : 0);
    }

    TUndoText& t_;
    std::mt19937 rng_;
};

} // namespace

TEST(RtStoreUndo, RandomEditsUndoToTheFirstTextAndRedoToTheLast)
{
    // Each seed is a separate text and run; SCOPED_TRACE names the seed in any failure.
    for (uint32_t seed : {7u, 8u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TUndoText t;
        // Set before any edit; the whole 1500-step run must still undo all the way back to the
        // first text.
        t.UndoMaxCount = 0;
        // Four paragraphs, one of them empty, so empty-paragraph paths come up early.
        FillText(t, {"alpha", "beta gamma", "", "delta"});
        const TSnapshot first = Snap(t);
        TUndoRun run(t, seed);
        // The places undo records are read from the paragraphs' Index values: after every step
        // they must be those a walk of the chain finds.
        int stale = 0;
        for (int i = 0; i < 1500; ++i) {
            run.Step();
            stale += ParIndexMismatches(t);
        }
        const TSnapshot last = Snap(t);
        // Makes sure the run changed something, otherwise the round trip below would prove
        // nothing.
        ASSERT_NE(first, last);
        int guard = 0;
        // The guard is shared by both loops: undo stops at 9999 iterations and redo continues the
        // same count up to 19999, so a stack that never empties ends the test instead of hanging
        // it.
        while (t.GetUndoStack()->CanUndo() && ++guard < 10000) {
            t.Undo();
            stale += ParIndexMismatches(t);
        }
        EXPECT_EQ(Snap(t), first);
        while (t.GetUndoStack()->CanRedo() && ++guard < 20000) {
            t.Redo();
            stale += ParIndexMismatches(t);
        }
        EXPECT_EQ(Snap(t), last);
        EXPECT_EQ(stale, 0);
    }
}

TEST(RtStoreUndo, PositionsKeepTheirCharactersOnRestoredLines)
{
    // "hello world" on two lines ("hello " and "world") is edited, undone and
    // redone; a kept position stays on its character, or goes behind what comes
    // in when its character goes with it, as with any edit.
    struct TEdit {
        const char* Name;
        int32_t At, Count;   // paragraph offset and length of the replaced characters
        std::string New;
        // Offsets in the paragraph; "hello " is line one, offsets 0 to 5, and "world" is line two,
        // from 6.
        int32_t Edited, Undone, Redone;   // the position's offset after each step
    };
    // Worked example, "typed before it": after inserting "XXX " at 0, offset 12 is the 'r' of
    // "world" (4 + 6 + 2). Undone, that 'r' is back at 8; redone, it is at 12 again. In "replaced
    // there", "or" at 7 becomes "_", which the position sits on. Undo brings "or" back and moves
    // the position behind it to 9; redo moves it behind "_" to 8.
    const TEdit edits[] = {
        {"typed before it", 0, 0, "XXX ", 12, 8, 12},
        {"deleted before it", 0, 6, "", 2, 8, 2},
        {"typed there", 6, 0, "big ", 7, 6, 10},
        {"replaced there", 7, 2, "_", 7, 9, 8},
    };
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        TUndoText t;
        FillText(t, {"hello world", "after"});
        TParagraph* par = t.FirstPar;
        // Two lines, so restored positions have to land on the correct line, not just the correct
        // paragraph offset.
        t.SplitLineAt(par->Lines, 6);
        TTestPosition own;
        // Registered through references to own's fields, which is how later steps can move own; it
        // is removed again before own leaves scope.
        t.Positions().Add(own.Par, own.Line, own.Pos);
        // Each holder binds to real position fields, so writing through a holder moves the body
        // cursor or own.
        const TPositionFields holders[] = {
            {"body cursor", t.BodyCursorPar, t.BodyCursorLine, t.BodyCursorPos},
            {"registered", own.Par, own.Line, own.Pos},
        };
        t.ForceNewUndoLevel();
        t.SaveUndo(par, ukLines, ulInput);
        int32_t at = edit.At;
        TLine* line = TRtRTFText::LineAtParPos(par, at);
        t.ReplaceChars(par, line, nullptr, int32_t(edit.New.size()),
                       reinterpret_cast<const uint8_t*>(edit.New.data()), edit.Count, at);
        // Positions are placed after the edit: Edited is converted into a line and an offset
        // within that line.
        for (const TPositionFields& h : holders) {
            int32_t pos = edit.Edited;
            h.Line = TRtRTFText::LineAtParPos(par, pos);
            h.Par = par;
            h.Pos = pos;
        }
        // Checks the paragraph offset, and that the offset lies within the line it refers to.
        auto expectAt = [&](int32_t Offset, const char* Step) {
            for (const TPositionFields& h : holders) {
                EXPECT_EQ(OffsetInPar(par, h), Offset) << h.Name << " " << Step;
                ASSERT_NE(h.Line, nullptr) << h.Name << " " << Step;
                EXPECT_LE(h.Pos, h.Line->Length) << h.Name << " " << Step;
            }
        };
        t.Undo();
        ASSERT_EQ(ParString(par), "hello world");
        expectAt(edit.Undone, "undone");
        t.Redo();
        expectAt(edit.Redone, "redone");
        t.Positions().Remove(&own, sizeof(own));
    }
}

TEST(RtStoreUndo, EachStepRestoresTheTextItWasRecordedIn)
{
    // "X" typed into the body, then "hdr" into a header, the header edited through its layer or
    // through its own item: undo takes each step back in its own text.
    for (const bool throughItem : {true, false}) {
        SCOPED_TRACE(throughItem ? "edited through the item" : "edited through the layer");
        TUndoText t;
        FillText(t, {"body"});
        TRtSpecialTextProperty* header = t.GetOrAddHeaderFooter(rtraOnAllPages, rtIsHeader);
        // Each call opens a new level and records the cursor paragraph; CursorPos advances only
        // when InsertChar reports success.
        auto type = [&](const std::string& Chars) {
            t.ForceNewUndoLevel();
            t.SaveUndo(t.CursorPar, ukLines, ulInput);
            for (const char c : Chars)
                if (t.InsertChar(t.CursorPar, t.CursorLine, nullptr, uint8_t(c), t.CursorPos))
                    ++t.CursorPos;
        };
        auto headerText = [&] {
            // While the item is being edited, or on layer 1, the header chain is FirstPar;
            // otherwise it is read from the item.
            return ParString(header->Editing() || t.Layer == 1 ? t.FirstPar : header->Paragraphs());
        };
        auto bodyText = [&] {
            // The body sits in the item's saved chain while editing through the item, in
            // BodyFirstPar on layer 1, and in FirstPar otherwise.
            return ParString(header->Editing() ? header->SavedFirstPar() : t.Layer == 1 ? t.BodyFirstPar : t.FirstPar);
        };
        t.CursorPar = t.FirstPar;
        t.CursorLine = t.FirstPar->Lines;
        t.CursorPos = 0;
        type("X");
        if (throughItem) {
            header->SetEditing(true);
        } else {
            t.HeaderFooterRange = rtraOnAllPages;
            t.SetLayer(1);
        }
        type("hdr");
        ASSERT_EQ(headerText(), "hdr");
        ASSERT_EQ(bodyText(), "Xbody");
        // Only "hdr" goes back; the body keeps its "X".
        t.Undo();
        EXPECT_EQ(headerText(), "");
        EXPECT_EQ(bodyText(), "Xbody");
        // The second undo reaches back across the switch into the header and takes the body step
        // back in the body.
        t.Undo();
        EXPECT_EQ(headerText(), "");
        EXPECT_EQ(bodyText(), "body");
        t.Redo();
        t.Redo();
        EXPECT_EQ(headerText(), "hdr");
        EXPECT_EQ(bodyText(), "Xbody");
        // Editing and the layer are reset before t is destroyed.
        if (header->Editing())
            header->SetEditing(false);
        t.SetLayer(0);
    }
}

TEST(RtStoreUndo, PositionsInHeaderAndFooterTextsStayInTheirOwnTextWhenAStepChangesTheItems)
{
    // A whole-text step recorded while the header was still empty: undone, the header item goes
    // (an empty one is no part of the snapshot) and the footer comes back as a new item; redone,
    // the header comes back before it. The footer's kept position stays in the footer's text
    // through both, the header's goes with its text.
    TUndoText t;
    // Needed for the ukParagraph record below to be taken as a whole-text step.
    t.EditOptions.Include(rtStreamUndoOperation);
    FillText(t, {"body"});
    // Starts from a null pointer that InsertPar sets to a new paragraph, then fills that paragraph
    // with Text.
    auto chainOf = [&](const char* Text) {
        TParagraph* p = nullptr;
        t.InsertPar(p, 8);
        t.ReplaceChars(p, p->Lines, nullptr, int32_t(std::strlen(Text)), reinterpret_cast<const uint8_t*>(Text), 0,
                       0);
        return p;
    };
    TRtSpecialTextProperty* header = t.GetOrAddHeaderFooter(rtraOnAllPages, rtIsHeader);
    t.GetOrAddHeaderFooter(rtraOnAllPages, rtIsFooter)->SetParagraphs(chainOf("foot"));
    t.ForceNewUndoLevel();
    // Recorded while the footer holds "foot" and the header is still empty.
    t.SaveUndo(t.FirstPar, ukParagraph, ulInput);
    header->SetParagraphs(chainOf("head"));
    TTestPosition inHeader, inFooter;
    t.Positions().Add(inHeader.Par, inHeader.Line, inHeader.Pos);
    t.Positions().Add(inFooter.Par, inFooter.Line, inFooter.Pos);
    // Assigned after registration; because the registered fields are own's, the text sees the new
    // values.
    inHeader = {header->Paragraphs(), header->Paragraphs()->Lines, 2};
    TParagraph* foot = t.FindHeaderFooter(rtraOnAllPages, rtIsFooter)->Paragraphs();
    inFooter = {foot, foot->Lines, 3};
    auto expectInFooter = [&](const char* Step) {
        const TRtSpecialTextProperty* footer = t.FindHeaderFooter(rtraOnAllPages, rtIsFooter);
        ASSERT_NE(footer, nullptr) << Step;
        EXPECT_EQ(inFooter.Par, footer->Paragraphs()) << Step;
        EXPECT_EQ(inFooter.Line, footer->Paragraphs()->Lines) << Step;
        EXPECT_EQ(inFooter.Pos, 3) << Step;
    };
    t.Undo();
    // The header was empty when recorded, so undo leaves no header item, and the footer is a newly
    // built item.
    ASSERT_EQ(t.FindHeaderFooter(rtraOnAllPages, rtIsHeader), nullptr);
    expectInFooter("undone");
    // The header's position went with the header text.
    EXPECT_EQ(inHeader.Par, nullptr);
    t.Redo();
    ASSERT_NE(t.FindHeaderFooter(rtraOnAllPages, rtIsHeader), nullptr);
    EXPECT_EQ(ParString(t.FindHeaderFooter(rtraOnAllPages, rtIsHeader)->Paragraphs()), "head");
    expectInFooter("redone");
    t.Positions().Remove(&inHeader, sizeof(inHeader));
    t.Positions().Remove(&inFooter, sizeof(inFooter));
}

TEST(RtStoreUndo, AFooterStepAcrossWholeTextStepsChangesTheFooterOrNothing)
{
    // Whole-text steps in the body before and after "foot" is typed into a new footer. Undone,
    // the later one reads the footer back as a new item: the footer's step still undoes in it.
    // Redone, the earlier one brings back a text without the footer (an empty one is no part of
    // a snapshot): the footer's step then changes nothing, never the body in its place.
    TUndoText t;
    // Whole-text steps are recorded only with this option.
    t.EditOptions.Include(rtStreamUndoOperation);
    FillText(t, {"body"});
    auto type = [&](const char* Chars) {
        t.ForceNewUndoLevel();
        t.SaveUndo(t.FirstPar, ukLines, ulInput);
        t.ReplaceChars(t.FirstPar, t.FirstPar->Lines, nullptr, int32_t(std::strlen(Chars)),
                       reinterpret_cast<const uint8_t*>(Chars), 0, 0);
    };
    auto wholeTextStep = [&](const char* Chars) {
        t.ForceNewUndoLevel();
        t.SaveUndo(t.FirstPar, ukParagraph, ulInput);
        t.ReplaceChars(t.FirstPar, t.FirstPar->Lines, nullptr, 1, reinterpret_cast<const uint8_t*>(Chars), 0, 0);
    };
    // A step of the footer leaves the footer edited in place in the editor.
    auto body = [&] { return t.EditedSpecialText ? t.EditedSpecialText->SavedFirstPar() : t.FirstPar; };
    auto footerText = [&] {
        const TRtSpecialTextProperty* f = t.FindHeaderFooter(rtraOnAllPages, rtIsFooter);
        return !f ? std::string("(none)") : ParString(f->Paragraphs());
    };
    // The sequence is: "X" as a whole-text step, then "foot" typed into the new footer while it is
    // edited, then "Y" as a whole-text step, giving "YXbody".
    wholeTextStep("X");
    TRtSpecialTextProperty* footer = t.GetOrAddHeaderFooter(rtraOnAllPages, rtIsFooter);
    footer->SetEditing(true);
    type("foot");
    footer->SetEditing(false);
    wholeTextStep("Y");
    ASSERT_EQ(ParString(t.FirstPar), "YXbody");
    const struct {
        bool Redo;
        std::string Body, Footer;
    } steps[] = {
        {false, "Xbody", "foot"}, {false, "Xbody", ""},    {false, "body", "(none)"},
        {true, "Xbody", "(none)"}, {true, "Xbody", "(none)"}, {true, "YXbody", "foot"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].Redo)
            t.Redo();
        else
            t.Undo();
        EXPECT_EQ(ParString(body()), steps[i].Body);
        // The body has exactly one paragraph after every step.
        EXPECT_EQ(body()->Next, nullptr);
        EXPECT_EQ(footerText(), steps[i].Footer);
    }
}

TEST(RtStoreUndo, APositionNeverStandsInsideARestoredDoubleByteCharacter)
{
    // Two double-byte characters, the first lead byte and the last trail byte unchanged, are
    // replaced and restored: the changed middle lies between them, and a position on it goes
    // behind what came back, which is no trail byte but the second character's start.
    TUndoText t;
    FillText(t, {"\x93\xfa\x96\x7b"});
    TParagraph* par = t.FirstPar;
    TLine* line = par->Lines;
    for (int32_t i = 0; i < 4; ++i)
        line->Attrs[i].Style.Include(i % 2 ? afsDBCSTwo : afsDBCSOne);
    TTestPosition own;
    t.Positions().Add(own.Par, own.Line, own.Pos);
    own = {par, line, 2};
    t.ForceNewUndoLevel();
    t.SaveUndo(par, ukLines, ulInput);
    // Four bytes are replaced with four; the first and last bytes are the same as before.
    t.ReplaceChars(par, line, nullptr, 4, reinterpret_cast<const uint8_t*>("\x93\x40\x97\x7b"), 4, 0);
    // The edit itself left the position at 2.
    ASSERT_EQ(own.Pos, 2);
    t.Undo();
    ASSERT_EQ(ParString(par), "\x93\xfa\x96\x7b");
    ASSERT_EQ(own.Par, par);
    EXPECT_EQ(own.Pos, 2);
    t.Positions().Remove(&own, sizeof(own));
}

TEST(RtStoreUndo, PropertyChangesOfOneKindAndParagraphMerge)
{
    TUndoText t;
    FillText(t, {"a", "b"});
    TParagraph* p0 = t.FirstPar;
    TRtUndoStack* stack = t.GetUndoStack();
    // Two kind-3 records of the same paragraph and level merge into one step.
    t.SaveUndo(p0, 3, ulIndent);
    p0->IndentLeft = 100;
    t.SaveUndo(p0, 3, ulIndent);
    p0->IndentLeft = 200;
    EXPECT_EQ(stack->UndoCount(), 1);
    // A different paragraph starts its own step, bringing the count to 2.
    t.SaveUndo(p0->Next, 3, ulIndent);
    EXPECT_EQ(stack->UndoCount(), 2);
    // Deletions never merge.
    t.SaveUndo(p0->Next, 10, ulDeletion);
    t.SaveUndo(p0->Next, 10, ulDeletion);
    // Two deletion records add two steps, giving 4.
    EXPECT_EQ(stack->UndoCount(), 4);
    stack->Clear();
    t.SaveUndo(p0->Next, 3, ulIndent);
    // The second undo runs on an empty stack. The records from before Clear are gone, so
    // IndentLeft keeps 200.
    t.Undo();
    t.Undo();
    EXPECT_EQ(p0->IndentLeft, 200);
    t.SaveUndo(p0, 3, ulIndent);
    p0->IndentLeft = 300;
    t.Undo();
    EXPECT_EQ(p0->IndentLeft, 200);
    // Redo puts back the value that was current when undo ran.
    t.Redo();
    EXPECT_EQ(p0->IndentLeft, 300);
}

TEST(RtStoreUndo, SnapshotsMergeWithinTheirWindowOnly)
{
    TUndoText t;
    t.EditOptions.Include(rtStreamUndoOperation);
    FillText(t, {"a", "b"});
    TRtUndoStack* stack = t.GetUndoStack();
    t.SaveUndo(t.FirstPar, 1, ulInput);
    t.SaveUndo(t.FirstPar->Next, 9, ulInput);
    t.SaveUndo(t.FirstPar, 6, ulAlignment);
    // Kinds 1, 9 and 6, recorded one after another, combine into one record that reports kind 14.
    ASSERT_EQ(stack->UndoCount(), 1);
    EXPECT_EQ(static_cast<TRtStoreUndoObject*>(stack->UndoItem(0))->UndoKind, 14);
    // After a forced new group an alignment change stays a paragraph step.
    t.ForceNewUndoLevel();
    t.SaveUndo(t.FirstPar, 6, ulAlignment);
    ASSERT_EQ(stack->UndoCount(), 2);
    EXPECT_EQ(static_cast<TRtStoreUndoObject*>(stack->UndoItem(1))->UndoKind, 6);
    t.SaveUndo(t.FirstPar, 1, ulInput);
    // A kind-1 record after the kind-6 step does not merge into it.
    EXPECT_EQ(stack->UndoCount(), 3);
    // A snapshot older than the window starts a new step.
    static_cast<TRtStoreUndoObject*>(stack->UndoItem(2))->Created -= 501;
    t.SaveUndo(t.FirstPar->Next, 1, ulInput);
    EXPECT_EQ(stack->UndoCount(), 4);
    // Without the option whole-text steps are not recorded.
    t.EditOptions.Exclude(rtStreamUndoOperation);
    t.ForceNewUndoLevel();
    // A kind-14 record at ulAny is dropped while the option is excluded.
    t.SaveUndo(t.FirstPar, 14, ulAny);
    EXPECT_EQ(stack->UndoCount(), 4);
}

TEST(RtStoreUndo, StepsOfVanishedParagraphsChangeNothingAndNamesComeFromTheLevel)
{
    TUndoText t;
    FillText(t, {"one", "two", "three"});
    t.SaveUndo(t.GetParByIndex(2), 3, ulIndent);
    t.GetParByIndex(2)->IndentLeft = 99;
    TParagraph* p = t.GetParByIndex(1);
    // Deleting index 1 twice removes "two" and then "three"; "three" is the paragraph recorded at
    // index 2.
    t.DeletePar(p);
    p = t.GetParByIndex(1);
    t.DeletePar(p);
    const TSnapshot before = Snap(t);
    // The step's paragraph no longer exists, so undo leaves the text as it is.
    t.Undo();
    EXPECT_EQ(Snap(t), before);
    auto obj = std::make_unique<TRtStoreUndoObject>(&t);
    // The name is taken from Level, here 16.
    obj->Level = 16;
    AnsiString name;
    obj->GetKindName(name);
    EXPECT_EQ(name, GetUndoKindText(16));
}

TEST(RtStoreUndo, NothingIsRecordedWithoutUndoOrWhileSuspended)
{
    TUndoText t;
    FillText(t, {"x"});
    // Four records that are each skipped: while suspended, with a null paragraph, with kind 0, and
    // with undo excluded.
    t.UndoSuspended = 1;
    t.SaveUndo(t.FirstPar, 1, ulInput);
    t.UndoSuspended = 0;
    t.SaveUndo(nullptr, 1, ulInput);
    t.SaveUndo(t.FirstPar, 0, ulInput);
    t.EditOptions.Exclude(rtActivateUndo);
    t.SaveUndo(t.FirstPar, 1, ulInput);
    EXPECT_EQ(t.GetUndoStack()->UndoCount(), 0);
}

TEST(RtStoreUndo, TableOperationsUndoAndRedo)
{
    TUndoText t;
    FillText(t, {"before", "cell", "after"});
    const TSnapshot first = Snap(t);
    TParagraph* cell = t.GetParByIndex(1);
    t.BeginUndoGroup();
    // The second argument false makes two cells whose widths add up to 255; the test below expects
    // the first to hold 127.
    TParagraph* second = t.SplitCell(cell, false);
    t.EndUndoGroup();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(t.CountPars(), 4);
    EXPECT_EQ(cell->Cell->Width + second->Cell->Width, 255);
    t.ForceNewUndoLevel();
    t.BeginUndoGroup();
    t.CombineCell(cell);
    t.EndUndoGroup();
    EXPECT_EQ(t.CountPars(), 3);
    t.Undo();
    ASSERT_EQ(t.CountPars(), 4);
    // Undoing the combine brings back both cells, with the same width and flags as after the
    // split.
    EXPECT_EQ(t.GetParByIndex(1)->Cell->Width, 127);
    EXPECT_TRUE(t.GetParByIndex(2)->Flags & parfNotFirstCell);
    t.Undo();
    // The second undo restores the plain paragraph exactly, with no cell left.
    EXPECT_EQ(Snap(t), first);
    EXPECT_FALSE(t.GetParByIndex(1)->Flags & parfTableCell);
    EXPECT_EQ(t.GetParByIndex(1)->Cell, nullptr);
    t.Redo();
    EXPECT_EQ(t.CountPars(), 4);
    t.Redo();
    EXPECT_EQ(t.CountPars(), 3);
}

TEST(RtStoreUndo, APartnerMarkerPurgedInAnotherParagraphComesBack)
{
    TUndoText t;
    // With this option, deleting the object in p0 also removes its partner in p1, as the check
    // below shows.
    t.EditOptions.Include(rtObjectDeletion);
    FillText(t, {"a<b", "c>d"});
    TParagraph* p0 = t.FirstPar;
    TParagraph* p1 = p0->Next;
    p0->Lines->Chars[1] = 2;
    p1->Lines->Chars[1] = 3;
    for (TParagraph* p : {p0, p1}) {
        p->Lines->Attrs[1].Style.Include(afsIsObject);
        // Offset 1 in each paragraph becomes an object with the same tag, 5.
        p->Lines->Attrs[1].Tag = 5;
    }
    const TSnapshot first = Snap(t);
    t.BeginUndoGroup();
    // Only p0 is recorded, but undo restores both paragraphs.
    t.SaveUndo(p0, 1, ulDeletion);
    t.DeleteChar(p0, p0->Lines, 1);
    t.EndUndoGroup();
    EXPECT_EQ(Pars(t), (std::vector<std::string>{"ab", "cd"}));
    const TSnapshot last = Snap(t);
    t.Undo();
    EXPECT_EQ(Snap(t), first);
    t.Redo();
    EXPECT_EQ(Snap(t), last);
}

TEST(RtStoreUndo, CellsPastedIntoATableComeBack)
{
    TUndoText t;
    FillText(t, {"a1", "a2"});
    TParagraph* a = t.FirstPar;
    for (TParagraph* p = a; p; p = p->Next)
        p->Flags |= parfTableCell;
    a->Flags |= parfNotLastCell;
    a->Next->Flags |= parfNotFirstCell;
    a->Next->IndentLeft = 40;
    const TSnapshot first = Snap(t);
    TRtRTFText source;
    FillText(source, {"X", "Y"});
    TParagraph* chain = source.FirstPar;
    source.FirstPar = nullptr;
    // Flags that make X and Y two cells of one row.
    chain->Flags |= parfTableCell | parfNotLastCell;
    chain->Next->Flags |= parfTableCell | parfNotFirstCell;
    TLine* line = a->Lines;
    int32_t pos = 0;
    t.BeginUndoGroup();
    // Pasted at offset 0 of a, the cells take the place of a1 and a2.
    t.InsertParagraphs(a, line, pos, chain);
    t.EndUndoGroup();
    ASSERT_EQ(Pars(t), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(t.GetParByIndex(1)->IndentLeft, 0);
    t.Undo();
    EXPECT_EQ(Snap(t), first);
    // The second cell's indent of 40 comes back along with its text.
    EXPECT_EQ(t.GetParByIndex(1)->IndentLeft, 40);
}

TEST(RtStoreUndo, ATextLeavingASharedStackTakesOnlyItsOwnStepsAlong)
{
    TRtUndoStack shared;
    {
        // The snapshot hook a text sets on a stack goes with that text.
        TUndoText first;
        // Setting the stack installs the text's snapshot hook on it; destroying the text clears
        // the hook again.
        first.SetUndoStack(&shared);
        EXPECT_TRUE(shared.OnTakeSnapshot);
    }
    EXPECT_FALSE(shared.OnTakeSnapshot);
    TUndoText kept;
    FillText(kept, {"kept"});
    kept.SetUndoStack(&shared);
    kept.SaveUndo(kept.FirstPar, 1, ulInput);
    const auto step = [&shared](TUndoText& T) {
        T.SetUndoStack(&shared);
        T.ForceNewUndoLevel();
        T.SaveUndo(T.FirstPar, 1, ulInput);
        // The count is kept's step plus this text's one.
        EXPECT_EQ(shared.UndoCount(), 2);
    };
    {
        TUndoText freed;
        FillText(freed, {"freed"});
        step(freed);
    }
    // The other text's step stays; none is left that points into the freed text.
    EXPECT_EQ(shared.UndoCount(), 1);
    TUndoText moved;
    FillText(moved, {"moved"});
    step(moved);
    // Detaching moved takes its record away with it.
    moved.SetUndoStack(nullptr);
    EXPECT_EQ(shared.UndoCount(), 1);
    // Changed directly, with no record of its own, so the undo below restores "kept" from kept's
    // earlier record.
    kept.FirstPar->Lines->Chars[0] = 'K';
    shared.Undo();
    EXPECT_EQ(Pars(kept), (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(shared.CanUndo());
}
