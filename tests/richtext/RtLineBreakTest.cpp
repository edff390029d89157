/*
 * Tests how the engine breaks paragraphs into lines and measures their characters. Each test lays
 * out paragraphs through the fixture, either with Layout or with UseFixedWidths, Attach, FillText
 * and SetTextWidth. It then changes widths, styles or flags and formats again with FormatAll,
 * BreakParagraph, MeasureParagraph or UpdateLayout. The checks cover line texts, character widths,
 * justification values and where the cursor, selection, registered positions and object anchors
 * end up. A paragraph edited before FormatAll gets parfReformat first. Widths come from the
 * fixture's per-character Widths table, and the comments assume a text width of 100 units unless a
 * test sets another.
 */
#include "RtEngineTestSupport.h"
#include "RtfTestSupport.h"
#include "RtObject.h"

#include <map>

namespace {

// One row of the table-driven break test. It holds the text, the expected line texts, and optional
// width overrides and a DBCS mode that the loop applies before layout.
struct BreakCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
    uint8_t Align = paralLeft;
    // Maps a character code to a width. Each entry replaces the default of 10 for that character
    // only, in its own case.
    std::map<uint8_t, int32_t> Widths = {};
    TRtDBCSMode Dbcs = {};
};

// Adds nothing to RtEngineTest; every test uses the fixture's engine E, its Widths table and its
// helpers directly.
class RtLineBreak : public RtEngineTest {};

}  // namespace

TEST_F(RtLineBreak, BreaksParagraphsAtTheLimitOfFixedWidths)
{
    // Every character 10 wide unless given, 100 units of room.
    const BreakCase cases[] = {
        {"nine characters fit", "abcdefghi", {"abcdefghi"}},
        {"a character ending exactly at the limit starts the next line", "abcdefghij", {"abcdefghi", "j"}},
        {"a word longer than the line breaks inside it", "abcdefghijklmnop", {"abcdefghi", "jklmnop"}},
        {"words wrap after the last blank", "aaa bbb ccc ddd", {"aaa bbb ", "ccc ddd"}},
        {"trailing blanks hang in the margin", "abcdefgh   ij", {"abcdefgh   ", "ij"}},
        {"a blank at index 0 is no break opportunity", " abcdefghijklmn", {" abcdefgh", "ijklmn"}},
        {"a blank at index 1 is one", "a abcdefghijklmn", {"a ", "abcdefghi", "jklmn"}},
        {"a line feed ends the line after it", "ab\ncd", {"ab\n", "cd"}},
        {"without word wrap at blanks any character breaks", "aaa bbb ccc", {"aaa bbb c", "cc"}, paralLeft, {},
         TRtDBCSMode{rtdb_NoWordWrapAtSpace}},
        {"a wide character stays alone", "aW", {"a", "W"}, paralLeft, {{'W', 200}}},
        {"a tab is a break opportunity", "aaaa\tbbbbbbbbb", {"aaaa\t", "bbbbbbbbb"}},
    };
    // Ten characters of 10 reach exactly 100, yet the tenth still goes to the next line. A
    // character must end before the limit to stay.
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The table is reset for every case, so an override such as W = 200 does not reach later
        // cases.
        Widths.fill(10);
        for (const auto& [ch, w] : c.Widths)
            Widths[ch] = w;
        // A new engine for each case drops the previous layout. DBCSMode is set before Layout so
        // that the break already uses it.
        E = std::make_unique<TTestEngine>();
        E->DBCSMode = c.Dbcs;
        Layout({c.Text});
        EXPECT_EQ(LinesOf(Par(0)), c.Lines);
    }
}

TEST_F(RtLineBreak, TabsAdvanceToTheNextStopOnlyInLeftAndBlockParagraphs)
{
    // Default stops every 720 twips = 48 units at 96 dpi.
    Layout({"a\tb", "a\tb"});
    // "a" ends at 10 and the next stop is at 48, so the tab fills 48 - 10 = 38 units.
    EXPECT_EQ(Line(0, 0)->Attrs[1].Width, 38);
    // Changing the alignment alone does not rebreak; parfReformat makes FormatAll format this
    // paragraph again.
    Par(1)->Align = paralCenter;
    Par(1)->Flags |= parfReformat;
    E->FormatAll(false);
    // In a centred paragraph the tab does not advance to a stop and keeps its plain width of 10
    // from the table.
    EXPECT_EQ(Line(1, 0)->Attrs[1].Width, 10);
}

TEST_F(RtLineBreak, JustifiesBlanksAfterTheLastTabButNotTheLastLine)
{
    // 3 blanks of 5 and 7 units of free room: each widened blank is 22 div 3, the first gets one more.
    Widths[32] = 5;
    Widths['d'] = 18;
    UseFixedWidths();
    Attach();
    FillText(*E, {"aa bb cc d eeeeeeee"});
    SetTextWidth(100);
    // The alignment is set before the first UpdateLayout, so this layout already justifies.
    Par(0)->Align = paralBlock;
    E->UpdateLayout();
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aa bb cc d ", "eeeeeeee"}));
    const TLine* first = Line(0, 0);
    // The line has no tab, so widening starts from its first character.
    EXPECT_EQ(first->JustifyFrom, 0);
    // The extra is the widened blank's width: (3 x 5 + 7) div 3 = 7 with 1 left over, which goes
    // to the first blank.
    EXPECT_EQ(first->JustifyExtra, 7);
    EXPECT_EQ(first->JustifyRest, 1);
    const TLine* last = Line(0, 1);
    // A last line is left unjustified unless parfJustifyLastLine is set.
    EXPECT_EQ(last->JustifyExtra, 0);
    EXPECT_EQ(last->JustifyRest, 0);
    // The widened blanks end the last word at the right edge: 20 + 8 + 20 + 7 + 20 + 7 = 82, "d" ends at 100.
    EXPECT_EQ(E->GetCharX(Par(0), Line(0, 0), 9) - E->GetCharX(Par(0), Line(0, 0), 0), 82);
    // With the last line justified too, it gets no blanks to widen (none in it).
    Par(0)->Flags |= parfJustifyLastLine | parfReformat;
    E->FormatAll(false);
    // Even with the last line justified, "eeeeeeee" has no blank to widen, so its extra stays 0.
    EXPECT_EQ(Line(0, 1)->JustifyExtra, 0);
}

TEST_F(RtLineBreak, NoWrapParagraphKeepsOneLineAndHidesWhatLiesBeyond)
{
    UseFixedWidths();
    Attach();
    FillText(*E, {"abcdefghijklmno"});
    SetTextWidth(100);
    Par(0)->Flags |= parfNoWrap;
    E->UpdateLayout();
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"abcdefghijklmno"}));
    // Characters 0 to 9 fill exactly 100 units and keep their width of 10. From index 10 on the
    // width is 0, so the hidden rest adds nothing to any x position.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Line(0, 0)->Attrs[i].Width, i < 10 ? 10 : 0) << i;
}

TEST_F(RtLineBreak, CursorAndSelectionFollowTheirCharactersToTheNewLines)
{
    Layout({"aaa bbb ccc ddd"});
    // Offset 8 (after "bbb ") is both the first line's end and the next line's start: the cursor
    // stays on the side it stood on.
    E->CursorPar = Par(0);
    E->CursorLine = Line(0, 1);
    E->CursorPos = 0;
    E->SetSelection(5, 6);   // "bb ccc"
    // Setting the selection leaves the cursor on the line it was put on.
    EXPECT_EQ(E->CursorLine, Line(0, 1));
    E->CursorPos = 0;
    Par(0)->Flags |= parfReformat;
    E->FormatAll(false);
    EXPECT_EQ(E->CursorLine, Line(0, 1));
    EXPECT_EQ(E->CursorPos, 0);
    Par(0)->Flags |= parfReformat;
    E->CursorLine = Line(0, 0);
    E->CursorPos = 8;
    E->FormatAll(false);
    EXPECT_EQ(E->CursorLine, Line(0, 0));
    EXPECT_EQ(E->CursorPos, 8);
    EXPECT_EQ(E->SelStartLine, Line(0, 0));
    EXPECT_EQ(E->SelStartPos, 5);
    EXPECT_EQ(E->SelEndLine, Line(0, 1));
    EXPECT_EQ(E->SelEndPos, 3);
    // The selection spans both lines, so each line is flagged as selected.
    EXPECT_TRUE(Line(0, 0)->Flags & linfSelected);
    EXPECT_TRUE(Line(0, 1)->Flags & linfSelected);
}

TEST_F(RtLineBreak, DeletedCharactersDisappearAtTheNextBreak)
{
    Layout({"abcdef"});
    Line(0, 0)->Attrs[1].Style.Include(afsDelete);
    Line(0, 0)->Attrs[2].Style.Include(afsDelete);
    // The characters marked afsDelete, "b" and "c", are removed during the break, so "abcdef"
    // becomes "adef".
    E->BreakParagraph(Par(0), false);
    EXPECT_EQ(ParString(Par(0)), "adef");
}

TEST_F(RtLineBreak, KeptPositionsStayOnTheirCharacterWhenDeletedCharactersGo)
{
    // "aaa bbb " / "ccc ddd"; the "bbb" goes at the next break, every position after it
    // keeps its character: the second "c" (offset 9 before, 6 after).
    Layout({"aaa bbb ccc ddd"});
    for (int i = 4; i < 7; ++i)
        Line(0, 0)->Attrs[i].Style.Include(afsDelete);
    // Registering own makes the break move it like the engine's own marks. Remove later receives
    // own's address and size, the block whose fields were added.
    TTestPosition own{Par(0), Line(0, 1), 1};
    E->Positions().Add(own.Par, own.Line, own.Pos);
    const TPositionFields holders[] = {
        {"cursor", E->CursorPar, E->CursorLine, E->CursorPos},
        {"selection start", E->SelStartPar, E->SelStartLine, E->SelStartPos},
        {"selection end", E->SelEndPar, E->SelEndLine, E->SelEndPos},
        {"body cursor", E->BodyCursorPar, E->BodyCursorLine, E->BodyCursorPos},
        {"registered", own.Par, own.Line, own.Pos},
    };
    for (const TPositionFields& h : holders) {
        h.Par = Par(0);
        h.Line = Line(0, 1);
        h.Pos = 1;
    }
    E->BreakParagraph(Par(0), true);
    // Only "bbb" goes; the blanks on both sides of it stay, which leaves two blanks together.
    ASSERT_EQ(ParString(Par(0)), "aaa  ccc ddd");
    // 9 - 3 deleted characters = 6, so every holder still sits on the second "c".
    for (const TPositionFields& h : holders)
        EXPECT_EQ(OffsetInPar(Par(0), h), 6) << h.Name;
    E->Positions().Remove(&own, sizeof(own));
}

TEST_F(RtLineBreak, ChangeResultTellsWhatARebreakChanged)
{
    Layout({"aaa bbb ccc ddd", "x"});
    TParagraph* p = Par(0);
    // Rebreaking an unchanged layout reports 0.
    EXPECT_EQ(E->BreakParagraph(p, true), 0);
    // Narrower letters move a word up: both lines change, the paragraph keeps its height.
    for (int i = 0; i < 3; ++i)
        Line(0, 0)->Attrs[i].Width = 1;
    // "aaa " now takes 3 + 10 units, so "aaa bbb ccc " needs 93 and fits, while "ddd" would end at
    // 123 and stays down. Two lines remain, and the result is 1.
    EXPECT_EQ(E->BreakParagraph(p, true), 1);
    EXPECT_EQ(LinesOf(p), (std::vector<std::string>{"aaa bbb ccc ", "ddd"}));
    EXPECT_TRUE(Line(0, 0)->Flags & linfChanged);
    EXPECT_TRUE(Line(0, 1)->Flags & linfChanged);
    // Narrow characters join the lines: the paragraph's height changes.
    for (TLine* l = p->Lines; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
            l->Attrs[i].Width = 1;
    // All 15 characters now take 15 units and fit on one line. The line count changes, and the
    // result is 3.
    EXPECT_EQ(E->BreakParagraph(p, true), 3);
    EXPECT_EQ(LinesOf(p).size(), 1u);
}

TEST_F(RtLineBreak, HyphenationBreaksAtTheLastPointBeforeTheOverflow)
{
    UseFixedWidths();
    Attach();
    E->EditOptions.Include(rtUseHyphenation);
    std::vector<AnsiString> asked;
    // The handler records each word it is asked about and offers the break points 2, 5 and 11
    // inside it.
    E->OnHyphenate = [&](TObject*, const AnsiString& Word, std::vector<int32_t>& Positions) {
        asked.push_back(Word);
        Positions = {2, 5, 11};
    };
    FillText(*E, {"ab hyphenation"});
    SetTextWidth(100);
    E->UpdateLayout();
    // Point 11 lies past the overflow and point 5 is the last one before it, so the word is split
    // after "hyphe".
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"ab hyphe", "nation"}));
    EXPECT_TRUE(Line(0, 0)->Flags & linfHyphenated);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "hyphenation");
    // Without the event a soft hyphen mark is the candidate.
    E->OnHyphenate = nullptr;
    FillText(*E, {"ab hyphenation"});
    SetTextWidth(100);
    int32_t offset = 0;
    // The offset runs across lines, so the mark lands on paragraph offset 5 (the "p") wherever the
    // current break put it.
    for (TLine* l = Par(0)->Lines; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i, ++offset)
            l->Attrs[i].Style.Set(afsHyphen, offset == 5);   // after "hyp"
    Par(0)->Flags |= parfReformat;
    E->FormatAll(false);
    // The marked character ends the first line, which gives "ab hyp".
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"ab hyp", "henation"}));
    // Without hyphenation in the edit options the word moves whole.
    E->EditOptions.Exclude(rtUseHyphenation);
    Par(0)->Flags |= parfReformat;
    E->FormatAll(false);
    // With no hyphenation, "hyphenation" is longer than a line and is cut inside the word at the
    // limit, just like any overlong word.
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"ab ", "hyphenati", "on"}));
}

TEST_F(RtLineBreak, ObjectsAndFieldsAreMeasuredByTheirReferences)
{
    // A width of 300 gives room for the text and the inserted objects on one line.
    Layout({"ab"}, 300);
    // Registers the object with the engine and the reference list, and copies the first
    // character's attributes so that the font matches. It marks the copy as an object whose Tag is
    // the reference's index, and inserts that single character at Pos.
    auto addObject = [&](TRtObjectBase* Obj, uint8_t Kind, int32_t Pos) {
        E->Objects().push_back(Obj);
        TTextObj* ref = E->ObjRefList()->AddObject(Obj);
        ref->Kind = Kind;
        TAttr a = Line(0, 0)->Attrs[0];
        a.Style.Include(afsIsObject);
        a.Tag = uint32_t(E->ObjRefList()->IndexOfObject(ref));
        TLine* line = Line(0, 0);
        E->InsertChar(Par(0), line, &a, 1, Pos);
    };
    auto* picture = new TRtObject;   // 1440 x 720 twips
    addObject(picture, 0, 1);
    auto* field = new TRtObjectField;
    field->FieldName = "PAGE";
    addObject(field, 0, 3);
    // After the earlier insertions the line reads a, picture, b, field, so position 4 puts this
    // anchor at the end.
    addObject(new TRtObject, 1, 4);   // positioned: only its anchor stands in the text
    Par(0)->Flags |= parfReformat;
    E->FormatAll(true);
    const TLine* l = Line(0, 0);
    ASSERT_EQ(l->Length, 5);
    // At 96 dpi the picture's 1440 x 720 twips come to 96 x 48 units.
    EXPECT_EQ(l->Attrs[1].Width, 96);
    EXPECT_EQ(l->Attrs[1].Height, 48);
    // The base equals the height, so the picture stands fully above the baseline, and the line
    // grows to the picture's height.
    EXPECT_EQ(l->Attrs[1].Base, 48);
    EXPECT_EQ(l->Height, 48);
    // Without a natural width a field is as wide as its text.
    AnsiString text;
    field->GetFieldText(true, text);
    ASSERT_FALSE(text.empty());
    // The field's text is measured with the table's 10 units per character.
    EXPECT_EQ(l->Attrs[3].Width, 10 * int32_t(text.size()));
    // The positioned object's anchor takes just 1 unit in the line.
    EXPECT_EQ(l->Attrs[4].Width, 1);
    EXPECT_TRUE(Par(0)->Flags & parfHasFields);
    EXPECT_TRUE(Par(0)->Flags & parfHasFloating);
    // A field's text that changes is measured again.
    E->OnGetFieldText = [](TObject*, TRtObjectBase*, bool& Done) {
        Done = true;
        return AnsiString("12");
    };
    // The handler now returns "12", and UpdateFieldWidths measures it again: 2 x 10 = 20.
    E->UpdateFieldWidths(Par(0), nullptr);
    EXPECT_EQ(Line(0, 0)->Attrs[3].Width, 20);
    // With a natural width in twips that width counts.
    E->OnGetFieldBounds = [](TObject*, TRtObjectBase*, int32_t& W, int32_t&, int32_t&) { W = 720; };
    E->UpdateFieldWidths(Par(0), Line(0, 0));
    // 720 twips at 96 dpi are 48 units, and this replaces the text-based width.
    EXPECT_EQ(Line(0, 0)->Attrs[3].Width, 48);
}

TEST_F(RtLineBreak, HiddenTextTakesNoRoomUnlessShown)
{
    Layout({"abcdefgXXXXij"});
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"abcdefgXX", "XXij"}));
    // Characters 7 to 10 become hidden text.
    int32_t offset = 0;
    for (TLine* l = Par(0)->Lines; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i, ++offset)
            l->Attrs[i].Style.Set(afsHidden, offset >= 7 && offset < 11);
    Par(0)->Flags |= parfReformat;
    E->FormatAll(true);
    // With those four characters at width 0, the 13 characters need only 90 units and fit on one
    // line.
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"abcdefgXXXXij"}));
    EXPECT_EQ(Line(0, 0)->Attrs[9].Width, 0);
    // "j" starts after 8 visible characters of 10, which puts it at x = 80.
    EXPECT_EQ(E->GetCharX(Par(0), Line(0, 0), 12) - E->GetCharX(Par(0), Line(0, 0), 0), 80);
    E->EngineOptions |= eoHiddenShown;
    Par(0)->Flags |= parfReformat;
    E->FormatAll(true);
    // Once hidden text is shown, the characters take room again and the line breaks as it did at
    // first.
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"abcdefgXX", "XXij"}));
}

TEST_F(RtLineBreak, KeptLineBreaksRepeatTheStoredLineLengths)
{
    Layout({"aaa bbb ccc ddd"});
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
    E->FrozenPageBreaks = true;   // the page layout leaves the marks alone
    Line(0, 1)->Flags |= linfPageStart;
    Par(0)->ExtFlags |= parxKeepLineBreaks;
    SetTextWidth(300);   // room for everything on one line
    // Although 300 units would hold the whole text, the stored lengths of 8 and 7 characters are
    // repeated.
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
    EXPECT_TRUE(Line(0, 1)->Flags & linfPageStart);
    Par(0)->ExtFlags &= ~parxKeepLineBreaks;
    // Once the flag is cleared, UpdateLayout breaks the paragraph anew at the current width.
    E->UpdateLayout();
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ccc ddd"}));
}

TEST_F(RtLineBreak, BookmarkRangesMarkTheCharactersBetweenTheirCodes)
{
    Layout({"ab", "cd"});
    // The reference has no object; only its Kind, SubKind and index are used by the inserted
    // codes.
    TTextObj* ref = E->ObjRefList()->AddObject(nullptr);
    ref->Kind = 3;
    ref->SubKind = 1;
    TAttr code = Line(0, 0)->Attrs[0];
    code.Style.Include(afsIsObject);
    code.Tag = uint32_t(E->ObjRefList()->IndexOfObject(ref));
    // InsertChar puts the code attributes with character 2 at position 1, and the next line does
    // the same with character 3 in the second paragraph.
    E->InsertChar(Par(0), Line(0, 0), &code, 2, 1);   // a<start>b
    E->InsertChar(Par(1), Line(1, 0), &code, 3, 1);   // c<end>d
    // The marking starts at the first paragraph and offset 0 and returns 0 here.
    EXPECT_EQ(E->MarkBookmarkRanges(E->FirstPar, 0), 0);
    // Marks run from the start code through the end code across the paragraph boundary. The "a"
    // before the start and the "d" after the end stay unmarked.
    const bool expected[2][3] = {{false, true, true}, {true, true, false}};
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Line(p, 0)->Attrs[i].Style.Has(afsBookmark), expected[p][i]) << p << "," << i;
    // Measuring keeps the marks and hides the codes.
    E->UpdateLayout();
    EXPECT_TRUE(Line(0, 0)->Attrs[2].Style.Has(afsBookmark));
    // Measuring gives the start code a width of 0.
    EXPECT_EQ(Line(0, 0)->Attrs[1].Width, 0);
    EXPECT_FALSE(Line(1, 0)->Attrs[2].Style.Has(afsBookmark));
}

TEST_F(RtLineBreak, BookmarksAndPageReferencesReadFromRtfAreMeasuredAsTheirKind)
{
    UseFixedWidths();
    Attach();
    TMemoryStream rtf = RtfStreamOf("{\\rtf1 a{\\*\\bkmkstart mark}b{\\*\\bkmkend mark}c"
                                    "{\\field{\\*\\fldinst PAGEREF mark \\\\h}{\\fldrslt 1}}}");
    E->LoadFromStream(&rtf, "RTF");
    // Reading the RTF produced the two bookmark codes around "b" and one field code after "c".
    ASSERT_EQ(ParString(Par(0)), "a\x02" "b\x03" "c\x01");
    TLine* l = Line(0, 0);
    // The text between the codes, and the end code, are the bookmark's.
    const bool marked[6] = {false, true, true, true, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l->Attrs[i].Style.Has(afsBookmark), marked[i]) << i;
    // Selecting the font of "b" sets up the canvas pen and the underline from the engine's
    // bookmark text attribute.
    E->SelectCharFont(&l->Attrs[2], Par(0), l, 2);
    EXPECT_EQ(Canvas.Pen().Color(), E->BookmarkTextAttr()->UnderlineColor());
    EXPECT_TRUE(E->FontUnderline);
    // Hidden bookmark codes; the page reference shows its page number.
    EXPECT_EQ(l->Attrs[1].Width, 0);
    EXPECT_EQ(l->Attrs[3].Width, 0);
    // The page reference shows its result "1", which is one character of 10 units.
    EXPECT_EQ(l->Attrs[5].Width, 10);
    // Shown, a code is as wide as the bookmark's name and 14 more.
    E->ViewOptions.Include(rtShowBookmarkCodes);
    Par(0)->Flags |= parfReformat;
    E->FormatAll(true);
    l = Line(0, 0);
    // Each code is drawn as the name "mark": 4 characters of 10, plus 14.
    EXPECT_EQ(l->Attrs[1].Width, 4 * 10 + 14);
    EXPECT_EQ(l->Attrs[3].Width, 4 * 10 + 14);
    EXPECT_TRUE(Par(0)->Flags & parfOpensBookmark);
}

TEST_F(RtLineBreak, FirstLineIndentNarrowsOnlyTheFirstLine)
{
    Layout({"aaaaaaa bbbbbbbbb"});
    // 300 twips at 15 twips per unit give 20 units, so the first line has 80 units of room.
    Par(0)->IndentFirst = 300;   // 20 units
    Par(0)->Flags |= parfReformat;
    E->FormatAll(false);
    // "aaaaaaa " fills the 80 units and its blank hangs. The 9 "b" characters take 90 units and
    // fit on a full-width second line.
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaaaaaa ", "bbbbbbbbb"}));
    EXPECT_EQ(E->GetCharX(Par(0), Line(0, 0), 0), Left() + 20);
    // Later lines begin at the paragraph's left edge without the indent.
    EXPECT_EQ(E->GetCharX(Par(0), Line(0, 1), 0), Left());
}

TEST_F(RtLineBreak, NoWrapParagraphLongerThanALineRecordContinuesInANewLine)
{
    Layout({"x"});
    // 70000 characters are more than one line record can hold, so a second record has to carry the
    // rest.
    const std::string text(70000, 'a');
    E->SetParChars(Par(0), reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), nullptr);
    Par(0)->Flags |= parfNoWrap | parfReformat;
    E->FormatAll(true);
    ASSERT_EQ(ParString(Par(0)), text);
    for (TLine* l = Par(0)->Lines; l; l = l->Next) {
        // Each record keeps its length strictly below its capacity, and no capacity goes above
        // RtMaxLineCapacity.
        EXPECT_LT(l->Length, l->Capacity);
        EXPECT_LE(l->Capacity, RtMaxLineCapacity);
    }
    // The no-wrap paragraph still reads as one text, stored in exactly two records.
    EXPECT_EQ(LinesOf(Par(0)).size(), 2u);
}

TEST_F(RtLineBreak, PlainNoWrapModeKeepsTheStoredLines)
{
    Layout({"aa bb cc dd ee"});
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aa bb cc ", "dd ee"}));
    E->PlainNoWrap = true;
    SetTextWidth(300);
    Par(0)->Flags |= parfReformat;
    Par(0)->Align = paralBlock;
    // In plain no-wrap mode the break reports no change, keeps the stored lines even at 300 units,
    // and clears parfReformat.
    EXPECT_EQ(E->BreakParagraph(Par(0), true), 0);
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aa bb cc ", "dd ee"}));
    EXPECT_FALSE(Par(0)->Flags & parfReformat);
    // The store aligned them: the first line's inner blanks share the free room.
    const int32_t avail = E->GetParRightPix(Par(0), false) - Left();
    EXPECT_EQ(Line(0, 0)->JustifyExtra, (20 + avail - 90) / 2);
    E->PlainNoWrap = false;
    // Without plain no-wrap mode, the same call rebreaks to one line at the width of 300.
    E->BreakParagraph(Par(0), true);
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aa bb cc dd ee"}));
}

TEST_F(RtLineBreak, InsertPointMarkersMeasureAsTheirDisplayCharacters)
{
    Widths[RtFieldStart] = 12;
    Widths[RtFieldEnd] = 14;
    Widths['W'] = 30;
    Layout({"a\xAB\xBB" "b"});
    TLine* l = Line(0, 0);
    for (int i = 1; i <= 2; ++i)
        l->Attrs[i].Style.Include(afsIsInsertpoint);
    // The lambda measures again and returns the current widths of both markers.
    auto measured = [&] {
        E->MeasureParagraph(Par(0));
        return std::pair{int32_t(Line(0, 0)->Attrs[1].Width), int32_t(Line(0, 0)->Attrs[2].Width)};
    };
    EXPECT_EQ(measured(), std::pair(12, 14));   // no display characters: the markers themselves
    // The first display entry turns the start marker into "W", measured at 30. The end marker's
    // entry of 0 leaves it measured as itself.
    RtInsertPointDisplay = {'W', 0};
    EXPECT_EQ(measured(), std::pair(30, 14));
    l->Attrs[1].Style.Exclude(afsIsInsertpoint);
    EXPECT_EQ(measured(), std::pair(12, 14));   // only insert points are substituted
    // The global is reset so that no other test sees the substitution. With no display set,
    // RtInsertPointChar returns the marker unchanged.
    RtInsertPointDisplay = {0, 0};
    EXPECT_EQ(RtInsertPointChar(RtFieldEnd), RtFieldEnd);
}

TEST_F(RtLineBreak, DBCSPairsAreMeasuredAsOneExtent)
{
    // The test flag makes "a" a lead byte.
    E->DBCSMode = TRtDBCSMode{rtdb_Enabled, rtdb_Test, rtdb_CalcCharWidth};
    Layout({"xabyab"});
    // A named font, so that the canvas draws with the face the width table measures.
    E->Header()->Fonts[0].Name = "Liberation Sans";
    // The width tables are rebuilt so that the new face name takes effect in the next measure.
    E->InvalidateWidthTables();
    E->MeasureParagraph(Par(0));
    const TAttr* at = Line(0, 0)->Attrs;
    E->SelectCharFont(&at[1], nullptr, nullptr, 0);
    // A pair is measured as one canvas extent of "ab" in the first byte's font.
    const int32_t extent = Canvas.TextWidth("ab");
    ASSERT_GT(extent, 2);
    for (int i : {1, 4}) {
        EXPECT_TRUE(at[i].Style.Has(afsDBCSOne)) << i;
        EXPECT_TRUE(at[i + 1].Style.Has(afsDBCSTwo)) << i;
        // The lead byte holds the extent minus 1 and the trailing byte holds 1, so the pair adds
        // up to the extent.
        EXPECT_EQ(at[i].Width, extent - 1) << i;
        EXPECT_EQ(at[i + 1].Width, 1) << i;
    }
    EXPECT_EQ(at[0].Width, 10);
    // A byte that no longer follows a lead byte loses its mark.
    Line(0, 0)->Chars[1] = 'x';
    E->MeasureParagraph(Par(0));
    // "b" at index 2 now follows an "x", so it loses afsDBCSTwo and gets the plain table width.
    EXPECT_FALSE(at[2].Style.Has(afsDBCSTwo));
    EXPECT_EQ(at[2].Width, 10);
    // Pairs that may split keep the table's widths.
    E->DBCSMode.Include(rtdb_PairsMaySplit);
    E->MeasureParagraph(Par(0));
    EXPECT_TRUE(at[5].Style.Has(afsDBCSTwo));
    EXPECT_EQ(at[4].Width, 10);
    // The pair at 4 and 5 is still marked, but each byte keeps its own table width of 10.
    EXPECT_EQ(at[5].Width, 10);
}

TEST_F(RtLineBreak, WithoutTrackingTheMarksGoToTheParagraphStart)
{
    Layout({"aaa bbb ccc ddd", "x"});
    E->CursorPar = Par(0);
    E->CursorLine = Line(0, 1);
    E->CursorPos = 2;
    E->SelStartPar = E->SelEndPar = Par(0);
    E->SelStartLine = Line(0, 0);
    E->SelStartPos = 1;
    E->SelEndLine = Line(0, 1);
    E->SelEndPos = 3;
    E->CursorTrackingOff = true;
    // Wider characters: the old lines are freed by the break, and no change is reported.
    for (TLine* l = Par(0)->Lines; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
            l->Attrs[i].Width = 20;
    // At 20 units per character each word with its blank takes 80, so every word gets a line of
    // its own. The break still reports 0.
    EXPECT_EQ(E->BreakParagraph(Par(0), true), 0);
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa ", "bbb ", "ccc ", "ddd"}));
    EXPECT_EQ(E->CursorLine, Line(0, 0));
    EXPECT_EQ(E->CursorPos, 0);
    EXPECT_EQ(E->SelStartLine, Line(0, 0));
    EXPECT_EQ(E->SelEndLine, Line(0, 0));
    EXPECT_EQ(E->SelEndPos, 0);
    // Marks in other paragraphs stay where they are.
    E->CursorPar = Par(1);
    E->CursorLine = Line(1, 0);
    E->CursorPos = 1;
    // A mark in another paragraph is left alone by this paragraph's break.
    E->BreakParagraph(Par(0), true);
    EXPECT_EQ(E->CursorLine, Line(1, 0));
    EXPECT_EQ(E->CursorPos, 1);
    // Tracking again: the cursor keeps its character.
    E->CursorTrackingOff = false;
    E->CursorPar = Par(0);
    E->CursorLine = Line(0, 2);
    E->CursorPos = 1;   // "c|cc"
    // Measuring again restores the table widths of 10, so the next break goes back to two lines.
    E->MeasureParagraph(Par(0));
    EXPECT_GT(E->BreakParagraph(Par(0), true), 0);
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
    EXPECT_EQ(E->CursorLine, Line(0, 1));
    EXPECT_EQ(E->CursorPos, 1);
}

TEST_F(RtLineBreak, ObjectsRecordTheirPlaceInTheText)
{
    // At 300 units the 96-unit picture fits on the first line next to "a" and "b".
    Layout({"ab", "c"}, 300);
    auto* picture = new TRtObject;   // 1440 twips wide: 96 units
    E->Objects().push_back(picture);
    TTextObj* ref = E->ObjRefList()->AddObject(picture);
    TAttr a = Line(0, 0)->Attrs[0];
    a.Style.Include(afsIsObject);
    a.Tag = uint32_t(E->ObjRefList()->IndexOfObject(ref));
    TLine* line = Line(0, 0);
    E->InsertChar(Par(0), line, &a, 1, 1);
    Par(0)->Flags |= parfReformat;
    E->FormatAll(true);
    EXPECT_EQ(ref->AnchorPar, Par(0));
    EXPECT_EQ(ref->AnchorLine, Line(0, 0));
    EXPECT_EQ(ref->AnchorPos, 1);
    // The object's left edge is the end of "a", at 10.
    EXPECT_EQ(ref->RectLeft, 10);
    EXPECT_TRUE(Line(0, 0)->Flags & linfHasObject);
    // Wrapped onto a line of its own, the object follows.
    SetTextWidth(100);
    ASSERT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"a", "\x01", "b"}));
    EXPECT_EQ(ref->AnchorLine, Line(0, 1));
    EXPECT_EQ(ref->AnchorPos, 0);
    EXPECT_EQ(ref->RectLeft, 0);
    EXPECT_FALSE(Line(0, 0)->Flags & linfHasObject);
    // A new resolution recomputes the positions of every paragraph.
    SetTextWidth(300);
    ASSERT_EQ(ref->RectLeft, 10);
    // Only the stored width of "a" changes; UpdateResolution then recomputes the object's position
    // from it, giving 25.
    Line(0, 0)->Attrs[0].Width = 25;
    E->UpdateResolution();
    EXPECT_EQ(ref->RectLeft, 25);
}

TEST_F(RtLineBreak, AnchorIconsTakeTheUnitsIconSize)
{
    Layout({"ab"}, 300);
    auto* floating = new TRtObject;
    E->Objects().push_back(floating);
    TTextObj* ref = E->ObjRefList()->AddObject(floating);
    ref->Kind = 1;
    TAttr a = Line(0, 0)->Attrs[0];
    a.Style.Include(afsIsObject);
    a.Tag = uint32_t(E->ObjRefList()->IndexOfObject(ref));
    TLine* line = Line(0, 0);
    E->InsertChar(Par(0), line, &a, 1, 1);
    E->ViewOptions.Include(rtShowObjectAnchors);
    // When anchors are shown, the positioned object's character is measured as the anchor icon.
    E->MeasureParagraph(Par(0));
    EXPECT_EQ(Line(0, 0)->Attrs[1].Width, 10);
    EXPECT_EQ(Line(0, 0)->Attrs[1].Height, 16);
    const int32_t saved = RtAnchorIconWidth;
    // The global icon width is restored right after measuring, so no other test sees the value 12.
    RtAnchorIconWidth = 12;
    E->MeasureParagraph(Par(0));
    RtAnchorIconWidth = saved;
    EXPECT_EQ(Line(0, 0)->Attrs[1].Width, 12);
}

TEST_F(RtLineBreak, LinesReadWithTheirStoredWidthsKeepTheirBreaks)
{
    // The reader keeps stored line widths only when the header allows preformatted text.
    E->Header()->PreformattedTextAllowed = 1;
    ReadRtf(*E, "{\\rtf1\\rtformatted1 aaa bbb \\rtlin80 ccc ddd\\rtlin-70 \\par free text\\par"
                "{\\header \\pard head one \\rtlin90 two\\rtlin-30 \\par}}");
    ASSERT_TRUE(E->TextFormatted1);
    // The first paragraph has \rtlin marks and keeps its breaks; the second has none and is broken
    // normally.
    EXPECT_TRUE(Par(0)->ExtFlags & parxKeepLineBreaks);
    EXPECT_FALSE(Par(1)->ExtFlags & parxKeepLineBreaks);
    TRtSpecialTextProperty* header = E->FindHeaderFooter(rtraOnAllPages, rtIsHeader);
    ASSERT_TRUE(header && header->Paragraphs());
    EXPECT_TRUE(header->Paragraphs()->ExtFlags & parxKeepLineBreaks);
    UseFixedWidths();
    SetTextWidth(300);   // room for each paragraph on one line
    E->UpdateLayout();
    // Even with room for one line, the marked paragraph keeps its two stored lines.
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ", "ccc ddd"}));
    EXPECT_EQ(LinesOf(Par(1)), (std::vector<std::string>{"free text"}));

    // Without stored widths, or when the header does not allow them, the text is broken anew.
    E->Header()->PreformattedTextAllowed = 0;
    ReadRtf(*E, "{\\rtf1\\rtformatted1 aaa bbb \\rtlin80 ccc ddd\\rtlin-70 }");
    EXPECT_FALSE(Par(0)->ExtFlags & parxKeepLineBreaks);
    SetTextWidth(300);
    E->UpdateLayout();
    EXPECT_EQ(LinesOf(Par(0)), (std::vector<std::string>{"aaa bbb ccc ddd"}));
}
