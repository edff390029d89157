/*
 * Checks that the engine's geometry queries agree with each other and with the laid-out lines: x
 * of a character, character at an x, line at a point, alignment free space, height back to a page
 * start, cell border moves and table column or row selection. MixFonts rewrites the attributes a
 * paragraph already has and flags it for reformatting, so each test calls it after SetTextWidth
 * and before UpdateLayout. ExpectBothWaysAgree then walks every line and checks each character in
 * both directions. The other tests use Layout's fixed widths, where each character is 10 wide, 8
 * letters make 80, and lines are 20 high.
 */
#include "RtEngineTestSupport.h"

namespace {

class RtGeometry : public RtEngineTest {
protected:
    // Real fonts: three faces in several sizes and styles, one run every few characters.
    void MixFonts(TParagraph* P)
    {
        TTextHeader* h = E->Header();
        const int32_t fonts[] = {h->GetFontIndex("Liberation Sans"), h->GetFontIndex("Liberation Serif"),
                                 h->GetFontIndex("DejaVu Sans")};
        const uint16_t sizes[] = {10, 14, 20, 8};
        int32_t n = 0;
        // n runs across lines, so runs carry over a wrap; at n = 15 the font is DejaVu Sans
        // ((15/3)%3 = 2), the size is 8 ((15/5)%4 = 3), and both bold (15/7 = 2, even) and italic
        // ((15/4)%3 = 0) are off.
        for (TLine* l = P->Lines; l; l = l->Next)
            for (int32_t i = 0; i < l->Length; ++i, ++n) {
                TAttr& a = l->Attrs[i];
                a.Font = uint16_t(fonts[(n / 3) % 3]);
                a.Size = sizes[(n / 5) % 4];
                a.Style.Set(afsBold, (n / 7) % 2 == 1);
                a.Style.Set(afsItalic, (n / 4) % 3 == 1);
            }
        P->Flags |= parfReformat;
    }

    // Every character's left edge maps to it, a point right of its middle to the next position.
    // Returns how many characters were checked.
    int32_t ExpectBothWaysAgree(TParagraph* P)
    {
        int32_t checked = 0;
        for (TLine* l = P->Lines; l; l = l->Next)
            for (int32_t i = 0; i < l->Length; ++i, ++checked) {
                const int32_t x = E->GetCharX(P, l, i);
                // The gap between two neighbouring x values must equal the stored width, so
                // GetCharX has to add up exactly the widths layout measured.
                const int32_t w = E->GetCharX(P, l, i + 1) - x;
                EXPECT_EQ(w, l->Attrs[i].Width) << "line width walk, char " << i;
                EXPECT_EQ(E->GetCharIndexAtX(P, l, x), i) << "left edge of " << i;
                TParagraph* fp = nullptr;
                TLine* fl = nullptr;
                // One pixel right of the left edge at mid-height lies inside the character, so it
                // must map back to this very paragraph and line.
                EXPECT_TRUE(E->FindLineAtPosition(fp, fl, x + 1, l->Top + l->Height / 2));
                EXPECT_EQ(fp, P);
                EXPECT_EQ(fl, l);
                // Below 2 pixels, x + w/2 + 1 already reaches the next character's edge, so there
                // is no right half to test.
                if (w < 2)
                    continue;
                // On a wrapped line's last character the right half keeps the caret on that line,
                // at Length - 1; on a paragraph's last line it moves past the character.
                const int32_t after = i + 1 == l->Length && l->Next ? l->Length - 1 : i + 1;
                EXPECT_EQ(E->GetCharIndexAtX(P, l, x + w / 2 + 1), after) << "right half of " << i;
            }
        return checked;
    }
};

}  // namespace

TEST_F(RtGeometry, CharacterAtAPointAndXOfACharacterAgreeInAMixedFontParagraph)
{
    Attach();
    FillText(*E, {"The quick brown fox jumps over the lazy dog; Wim swam with 12 ducks, fast."});
    SetTextWidth(300);
    MixFonts(Par(0));
    E->UpdateLayout();
    ASSERT_GT(LinesOf(Par(0)).size(), 1u);
    EXPECT_EQ(ExpectBothWaysAgree(Par(0)), TRtRTFText::GetParLength(Par(0)));
}

TEST_F(RtGeometry, CharacterAtAPointAndXOfACharacterAgreeInTableCells)
{
    Attach();
    FillText(*E, {""});
    SetTextWidth(400);
    TRtCellDescriptor cells[3];
    cells[0].Text = "First cell with some words";
    cells[1].Text = "Second, longer cell that wraps onto lines";
    cells[2].Text = "Third";
    TParagraph* p = Par(0);
    E->ApplyParProps(p, 3, cells);
    for (int i = 0; i < 3; ++i)
        MixFonts(Par(i));
    E->UpdateLayout();
    ASSERT_TRUE(Par(1)->Flags & parfTableCell);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Par(i)->Flags & parfTableCell);
        EXPECT_EQ(ExpectBothWaysAgree(Par(i)), TRtRTFText::GetParLength(Par(i)));
    }
    EXPECT_GT(LinesOf(Par(1)).size(), 1u);
}

TEST_F(RtGeometry, AlignmentShiftsTheLineByItsFreeSpace)
{
    Layout({"abcdefgh", "abcdefgh", "abcdefgh", "abcdefgh  "});
    Par(1)->Align = paralRight;
    Par(2)->Align = paralCenter;
    Par(3)->Align = paralRight;
    const int32_t left = Left();
    EXPECT_EQ(E->GetCharX(Par(0), Line(0, 0), 0), left);
    // Eight letters take 80 of the 100-wide line, so right alignment shifts the line by 20 and
    // centring shifts it by 10.
    EXPECT_EQ(E->GetLineFreeSpace(Par(1), Line(1, 0)), 20);
    EXPECT_EQ(E->GetCharX(Par(1), Line(1, 0), 0), left + 20);
    EXPECT_EQ(E->GetCharX(Par(2), Line(2, 0), 0), left + 10);
    // Trailing blanks do not count: the right-aligned line ends with its last letter at the edge.
    EXPECT_EQ(E->GetLineTextWidth(Par(3), Line(3, 0)), 80);
    EXPECT_EQ(E->GetCharX(Par(3), Line(3, 0), 8), left + 100);
}

TEST_F(RtGeometry, PointsOutsideTheTextAndBeyondLineEnds)
{
    Layout({"aaa bbb ccc ddd", "xyz"});
    TParagraph* p = nullptr;
    TLine* l = nullptr;
    // A point below all the text reports false but still hands back the last line.
    EXPECT_FALSE(E->FindLineAtPosition(p, l, 5, 10000));
    EXPECT_EQ(p, Par(1));
    EXPECT_EQ(l, Line(1, 0));
    // Beyond the end of a wrapped line the cursor stays on it; on a paragraph's last line it goes to the end.
    EXPECT_EQ(E->GetCharIndexAtX(Par(0), Line(0, 0), 5000), 7);
    EXPECT_EQ(E->GetCharIndexAtX(Par(1), Line(1, 0), 5000), 3);
    // A wrapped line that ends in a double-byte pair: before the pair, never between its bytes.
    Line(0, 0)->Attrs[6].Style.Include(afsDBCSOne);
    Line(0, 0)->Attrs[7].Style.Include(afsDBCSTwo);
    // With a double-byte pair at 6 and 7, the index drops from 7 to 6, so the caret never falls
    // between the two bytes.
    EXPECT_EQ(E->GetCharIndexAtX(Par(0), Line(0, 0), 5000), 6);
    Line(0, 0)->Attrs[6].Style.Exclude(afsDBCSOne);
    Line(0, 0)->Attrs[7].Style.Exclude(afsDBCSTwo);
    Line(0, 0)->Flags |= linfHyphenated;
    // A hyphenated line lets the caret go past its last character, to 8.
    EXPECT_EQ(E->GetCharIndexAtX(Par(0), Line(0, 0), 5000), 8);
    EXPECT_EQ(E->GetCharIndexAtX(Par(0), Line(0, 0), -50), 0);
}

TEST_F(RtGeometry, HeightBackToThePageStart)
{
    Layout({"aaa bbb ccc ddd", "x", "y"});
    EXPECT_EQ(E->GetHeightToPageStart(Par(0), Line(0, 0), false), 0);
    // Three lines of 20 lie between the text's start and the third paragraph: the two wrapped
    // lines of the first paragraph and the one line of the second.
    EXPECT_EQ(E->GetHeightToPageStart(Par(2), Line(2, 0), false), 60);
    Line(1, 0)->Flags |= linfPageStart;
    Line(1, 0)->PageStart = 7;
    // Once the second paragraph's line starts a page, only that line's 20 counts; passing true
    // adds its PageStart of 7.
    EXPECT_EQ(E->GetHeightToPageStart(Par(2), Line(2, 0), false), 20);
    EXPECT_EQ(E->GetHeightToPageStart(Par(2), Line(2, 0), true), 27);
}

TEST_F(RtGeometry, CellBordersMoveByWholeGridUnitsAndColumnsSelect)
{
    UseFixedWidths();
    Attach();
    FillText(*E, {""});
    SetTextWidth(510);   // 2 units per 1/255 of the row
    TRtCellDescriptor cells[2];
    TParagraph* p = Par(0);
    E->ApplyParProps(p, 2, cells);
    TParagraph* last = Par(1);
    E->ApplyParProps(last, 2, cells);
    E->UpdateLayout();
    TParagraph* a = Par(0);
    TParagraph* b = Par(1);
    const int32_t w = a->Cell->Width;
    // A move of zero changes nothing and reports false.
    EXPECT_FALSE(E->BalanceCellBorder(a, -0));
    EXPECT_FALSE(E->BalanceCellBorder(b, 8));   // the last cell has no right neighbour
    EXPECT_TRUE(E->BalanceCellBorder(a, 9));     // 4 steps of 2
    EXPECT_EQ(a->Cell->Width, w + 4);
    EXPECT_EQ(b->Cell->Left, a->Cell->Width);
    EXPECT_TRUE(E->BalanceCellBorder(a, -8));
    EXPECT_EQ(a->Cell->Width, w);

    // Par(2) is the first cell of the second row, so its column holds Par(0) and Par(2).
    E->SelectTableColumn(Par(2));
    EXPECT_EQ(E->MarkedCells, 2);
    EXPECT_TRUE(Par(0)->Flags & parfMarked);
    EXPECT_FALSE(Par(1)->Flags & parfMarked);
    EXPECT_TRUE(Par(2)->Flags & parfMarked);
    EXPECT_EQ(E->SelStartPar, Par(0));
    // Two rows from Par(1) mark all four cells, and the selection runs from the first cell to the
    // last.
    E->SelectTableRows(Par(1), 2);
    EXPECT_EQ(E->MarkedCells, 4);
    EXPECT_EQ(E->SelStartPar, Par(0));
    EXPECT_EQ(E->SelEndPar, Par(3));
}
