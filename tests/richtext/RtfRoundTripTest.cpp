/*
 * Checks that RTF read into a TRtRTFText, written by WriteRtf and read into a second store comes
 * back as it was. Most tests compare the DumpStore output of the two stores. Some instead compare
 * single fields: page layout, header and footer items, list numbers, footnote marks, or pieces of
 * the written text. Several tests also write the reread store again and require the same bytes, so
 * the first save is already stable. Tables gives the bodies fonts 0 to 2 and colours 1 to 3.
 * Picture tests first create a TPictureClasses object naming the picture kinds the reader turns
 * into objects; a picture of a kind it does not name is dropped.
 */
#include <functional>
// A text written as RTF and read back gives the same store.
#include "RtfTestSupport.h"

#include "RtObject.h"

#include <QImage>
#include <regex>

namespace {

// Reads Rtf, writes it, reads the result: both stores must dump alike.
void ExpectRoundTrip(const std::string& Rtf)
{
    TRtRTFText first;
    ReadRtf(first, Rtf);
    const std::string written = WriteRtf(first);
    TRtRTFText second;
    ReadRtf(second, written);
    // The written RTF is streamed with a failure, so the log shows which output made the two dumps
    // differ.
    EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
}

} // namespace

// The colour table's first entry is empty, so \cf1 is red, \cf2 is blue and \cf3 is the third
// colour; the tests rely on these indices (for example, ColorName expects "ff0000" for colour 1).
const char* const Tables = "{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}{\\f2 Symbol;}}"
                          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red18\\green52\\blue86;}";

// Each group carries one character property, and the text ends with escaped braces and backslash,
// hex bytes, a tab and a line break. A property or escape lost on either the writing or the
// reading side shows as a difference in the dump.
TEST(RtfRoundTrip, CharacterAttributes)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "{\\b bold}{\\i italic}{\\ul under}{\\strike gone}{\\super up}{\\sub down}{\\shad prot}"
                      "{\\f1\\fs31 mono}{\\cf1 red}{\\cb2 on blue}{\\cf3\\highlight1 both}{\\fs0 default}"
                      "{\\v hidden} braces \\{ \\} \\\\ and \\'e4\\'80\\'ff\\tab tab\\line break}");
}

// Each \pard resets the paragraph properties, so each paragraph tests one set: alignment with
// indents and spacing, a negative (exact) line spacing, the program's own \rt words, the four tab
// kinds, shading, a page break and paragraph flags.
TEST(RtfRoundTrip, ParagraphProperties)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "\\pard\\qc\\li100\\ri200\\fi-50\\sb10\\sa20\\sl300\\slmult1 centred\\par"
                      "\\pard\\qr\\sl-240 right exact\\par"
                      "\\pard\\qj\\keep\\rtparprot\\rtparid77\\rtlevel2\\toc justified\\par"
                      "\\pard\\tx1000\\tqr\\tx2000\\tqc\\tx3000\\tqdec\\tx4000 a\\tab b\\tab c\\tab d\\par"
                      "\\pard\\shading2500\\cbpat3 shaded\\par"
                      "\\pard\\page after a break\\par"
                      "\\pard\\rtnoparlines\\rtparhide\\rtparnowwrap flags\\par"
                      "\\pard last}");
}

// The two rows have different cell counts, so each \trowd must keep its own cell boundaries. A
// link appears both as a HYPERLINK field and as double-underlined text followed by its target in
// hidden text.
TEST(RtfRoundTrip, TablesAndLinks)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "\\trowd\\trgaph108\\clvertalc\\cellx2000\\clvertalb\\cellx6000\\intbl a1\\cell b1\\line more\\cell\\row"
                      "\\trowd\\trgaph108\\cellx3000\\cellx4000\\cellx6000\\intbl a2\\cell b2\\cell c2\\cell\\row"
                      "\\pard before {\\field{\\*\\fldinst HYPERLINK \"http://x.org/a\"}{\\fldrslt link}} after\\par"
                      "\\pard{\\uldb old link}{\\v http://y.org}\\par"
                      "\\pard end}");
}

TEST(RtfRoundTrip, PageLayout)
{
    TRtRTFText first;
    ReadRtf(first, "{\\rtf1\\paperw11906\\paperh16838\\margl1000\\margr1100\\margt1200\\margb1300\\margh500"
                   "\\margf600\\landscape\\deftab500 x}");
    TRtRTFText second;
    ReadRtf(second, WriteRtf(first));
    const TTextHeader& a = *first.Header();
    const TTextHeader& b = *second.Header();
    // The first store is checked as well: if the reader ignored these words, both stores would
    // hold the same defaults and the comparisons below would still pass.
    EXPECT_EQ(a.PageWidth(), 11906);
    EXPECT_EQ(a.LeftMargin(), 1000);
    EXPECT_TRUE(a.Landscape());
    EXPECT_EQ(b.PageWidth(), a.PageWidth());
    EXPECT_EQ(b.PageHeight(), a.PageHeight());
    EXPECT_EQ(b.LeftMargin(), a.LeftMargin());
    EXPECT_EQ(b.RightMargin(), a.RightMargin());
    EXPECT_EQ(b.TopMargin(), a.TopMargin());
    EXPECT_EQ(b.BottomMargin(), a.BottomMargin());
    EXPECT_EQ(b.MarginHeader(), a.MarginHeader());
    EXPECT_EQ(b.MarginFooter(), a.MarginFooter());
    EXPECT_EQ(b.Landscape(), a.Landscape());
    EXPECT_EQ(b.DefaultTabstop(), a.DefaultTabstop());
}

// The list table holds two lists, reached through the overrides as \ls1 and \ls2; the second level
// of list 5 uses the previous level's number. After these come old-style \pn numbering, borders of
// several kinds, merge text, and cells with borders, shading, names and \rtkeepn.
TEST(RtfRoundTrip, BordersListsAndCells)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}{\\levelnumbers;}\\f2\\fi-360\\li720}"
                      "{\\listlevel\\levelnfc4\\levelprev1{\\leveltext\\'03(\\'01);}{\\levelnumbers\\'02;}\\fs28}\\listid5}"
                      "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}\\listid8}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}{\\listoverride\\listid8\\ls2}}"
                      "\\pard\\ls1 dot\\par\\pard\\ilvl1\\ls1 sub\\par\\pard\\ls2 one\\par\\pard\\ls2 two\\par"
                      "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent300{\\pntxtb\\'b7}}old bullet\\par"
                      "\\pard{\\*\\pn\\pnlvl3\\pnucrm\\pnprev{\\pntxtb [}{\\pntxta ]}}old roman\\par"
                      "\\pard\\box\\brdrs\\brdrw15\\brsp40\\brdrcf1 boxed\\par"
                      "\\pard\\brdrbtw\\box\\brdrdb between\\par"
                      "\\pard\\brdrt\\brdrdb\\brdrcf2\\brdrb\\brdrs\\brdrcf3\\brdrl\\brdrdot\\brdrhair lines\\par"
                      "\\pard\\keepn\\keep{\\*\\rtmergepar{merge text}}\\rtmergestart kept\\par"
                      "\\pard\\trowd\\clbrdrl\\brdrs\\brdrcf1\\clbrdrb\\brdrdb\\clshdng2000\\clcbpat2\\cellx1000"
                      "\\clvertalc\\cellx2000\\intbl\\sa120\\sb60 a{\\*\\rtcellname{Name}}{\\*\\rtcellcom{Cmd}}\\rtcellfrm3\\cell"
                      "\\rtkeepn b\\cell\\row"
                      "\\pard\\trowd\\cellx3000\\intbl second table\\cell\\row"
                      "\\pard end}");
}

// The braces inside the title, the escaped braces in the note and the escaped bytes must stay
// inside their own groups. Only then do the information, the user properties, the headers, the
// bookmarks and both footnotes dump alike after the round trip.
TEST(RtfRoundTrip, HeadersFootersInformationBookmarksAndFootnotes)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "{\\info{\\title The {title}}{\\author Ann\\'e9}{\\*\\company ACME}}"
                      "{\\*\\userprops{\\propname Count}\\proptype3{\\staticval 42}{\\propname Plain}{\\staticval text}}"
                      "\\facingp\\titlepg{\\headerf\\pard\\qc {\\b first} head\\par second line}{\\headerr odd head}"
                      "{\\footerl\\pard\\qr even foot}"
                      "\\pard a{\\*\\bkmkstart mark}b{\\*\\bkmkend mark}cd\\par"
                      "\\pard x{\\super 1}{\\*\\footnote{\\super 1} Note \\{one\\} \\'e4}y{\\*\\footnote\\rtfnnr7 Auto}z}");
}

TEST(RtfRoundTrip, NumberedFootnotesKeepTheirMarksFromTenOn)
{
    // Twelve notes numbered by the word processor, and one with its own mark.
    std::string rtf = "{\\rtf1";
    // Each \chftn stands for the note's number, and the note's text is n followed by that number;
    // the loop gives notes 10 to 12 marks of two digits.
    for (int i = 1; i <= 12; ++i)
        rtf += " w" + std::to_string(i) + "{\\super\\chftn}{\\*\\footnote{\\super\\chftn} n" + std::to_string(i) + "}";
    rtf += " x{\\super *}{\\*\\footnote{\\super *} own}}";
    TRtRTFText first;
    ReadRtf(first, rtf);
    // Each word is followed by its note's mark, so w10 followed by mark 10 reads as w1010. The
    // last note keeps its own asterisk.
    ASSERT_EQ(ParString(first.FirstPar),
              "w11 w22 w33 w44 w55 w66 w77 w88 w99 w1010 w1111 w1212 x*");
    // Every digit of a number is part of its note's mark, none is text.
    std::vector<std::string> marks;
    // This scans the first line. A run of footnote characters sharing one Tag is one mark, so a
    // new entry starts at the first character, where the tag changes, or after a character that is
    // no footnote mark.
    const TLine* l = first.FirstPar->Lines;
    for (int32_t i = 0; i < l->Length; ++i) {
        const TAttr& a = l->Attrs[i];
        // A character outside every mark must not be superscript; otherwise a digit would have
        // been read as raised text instead of part of its mark.
        if (!a.Style.Has(afsIsFootnote)) {
            EXPECT_FALSE(a.Style.Has(afsSuper)) << i;
            continue;
        }
        const auto* note = static_cast<TRtFootnoteItem*>(first.FootnoteList()->FindItem(int32_t(a.Tag)));
        ASSERT_NE(note, nullptr) << i;
        // The entry starts with the note's text and a "=", and each character of the mark is
        // appended; note 10's characters 1 and 0 give "n10=10".
        if (i == 0 || l->Attrs[i - 1].Tag != a.Tag || !l->Attrs[i - 1].Style.Has(afsIsFootnote))
            marks.push_back(note->Text + "=");
        marks.back() += char(l->Chars[i]);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"n1=1", "n2=2", "n3=3", "n4=4", "n5=5", "n6=6", "n7=7", "n8=8",
                                               "n9=9", "n10=10", "n11=11", "n12=12", "own=*"}));
    // Written and read again, the text stays as it is, and so do the bytes.
    const std::string written = WriteRtf(first);
    TRtRTFText second;
    ReadRtf(second, written);
    EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
    const std::string again = WriteRtf(second);
    TRtRTFText third;
    ReadRtf(third, again);
    // Equality of these bytes is what shows the written form is stable after the first save.
    EXPECT_EQ(again, written);
    EXPECT_EQ(WriteRtf(third), again);
}

TEST(RtfRoundTrip, BookmarksAreOneToAName)
{
    // A start repeated while its bookmark is open, a second bookmark under a
    // name already taken, and an end that nothing started.
    TRtRTFText first;
    // The first paragraph starts Part. The second opens part while Part is still open, ends Part,
    // starts Part again, ends it, and ends gone, which was never started.
    ReadRtf(first, "{\\rtf1 {\\*\\bkmkstart Part}a\\par {\\*\\bkmkstart part}b{\\*\\bkmkend Part}c"
                   "{\\*\\bkmkstart Part}d{\\*\\bkmkend Part}e{\\*\\bkmkend gone}f}");
    std::vector<std::string> marks;
    // Every paragraph's first line is scanned, because the bookmark characters lie in two
    // paragraphs.
    for (const TParagraph* p = first.FirstPar; p; p = p->Next)
        for (int32_t i = 0; i < p->Lines->Length; ++i)
            if (p->Lines->Attrs[i].Style.Has(afsIsObject)) {
                const TTextObj* ref = first.ObjRefList()->GetTextObj(int32_t(p->Lines->Attrs[i].Tag));
                ASSERT_NE(ref, nullptr);
                marks.push_back(std::to_string(p->Lines->Chars[i]) + ref->RefName + ":" + std::to_string(ref->Type));
            }
    // Each entry is the object character's code, 2 for a start and 3 for an end, then the name and
    // the reference type. The start named part is taken as the open Part and leaves no character.
    // The second Part, opened after the first closed, is renamed Part_2. The end of gone leaves
    // nothing.
    EXPECT_EQ(marks, (std::vector<std::string>{"2Part:1", "3Part:1", "2Part_2:1", "3Part_2:1"}));
    const std::string written = WriteRtf(first);
    TRtRTFText second;
    ReadRtf(second, written);
    EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
}

TEST(RtfRoundTrip, HeadersAndFootersKeepTheirPageRanges)
{
    // What the store holds comes back in the same ranges; other programs
    // find the all-pages text also where the text has none of its own.
    const struct {
        const char* Rtf;
        std::vector<std::string> Words;  // of the written groups, in order
    } cases[] = {
        {"{\\rtf1\\titlepg{\\headerf first}{\\header all {\\field{\\*\\fldinst PAGE}{\\fldrslt 2}}}"
         "{\\footer foot} body}",
         {"\\header all", "\\headerf first", "\\footer foot", "\\footerf foot"}},
        {"{\\rtf1\\facingp{\\header all}{\\headerr odd}{\\footerl even} body}",
         {"\\header all", "\\headerr odd", "\\headerl all", "\\footerl even"}},
    };
    // In the first case, with a title page, the all-pages footer is also written as \footerf,
    // since the store has no first-page footer of its own. In the second case, with facing pages,
    // the all-pages header is also written as \headerl, beside the odd-page header.
    for (const auto& c : cases) {
        TRtRTFText first;
        ReadRtf(first, c.Rtf);
        const std::string written = WriteRtf(first);
        TRtRTFText second;
        ReadRtf(second, written);
        // The count is compared separately: the groups written only for other programs must not
        // come back as items of their own.
        EXPECT_EQ(second.HeaderFooters()->Count(), first.HeaderFooters()->Count()) << c.Rtf;
        EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
        std::vector<std::string> words;
        // The pattern matches a header or footer word, then lazily any text without a carriage
        // return up to the next \cf0, and captures the lowercase word after it; for example
        // "\headerf first". The expected list thus also fixes the order in which the groups are
        // written.
        static const std::regex group("\\{(\\\\(?:header|footer)[flr]?) [^\\r]*?\\\\cf0 ([a-z]+)");
        for (auto m = std::sregex_iterator(written.begin(), written.end(), group); m != std::sregex_iterator(); ++m)
            words.push_back((*m)[1].str() + " " + (*m)[2].str());
        EXPECT_EQ(words, c.Words) << written;
    }
}

TEST(RtfRoundTrip, SpecialHeaderRanges)
{
    TRtRTFText first;
    // Under \rtspecialhf, the \headerl and \footerr groups are read as the program's own ranges:
    // not on the first and last pages, and on the last page only.
    ReadRtf(first, "{\\rtf1\\rtspecialhf{\\headerl not first and last}{\\footerr last} x}");
    ASSERT_EQ(first.HeaderFooters()->Count(), 2);
    EXPECT_EQ(first.HeaderFooters()->GetItem(0)->Range, rtraNotOnFirstAndLastPages);
    EXPECT_EQ(first.HeaderFooters()->GetItem(1)->Range, rtraOnLastPage);
    const std::string written = WriteRtf(first);
    // The switch must be written again; otherwise the reader would take the two groups as
    // left-page and right-page items.
    EXPECT_NE(written.find("\\rtspecialhf"), std::string::npos);
    TRtRTFText second;
    ReadRtf(second, written);
    EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
}

TEST(RtfRoundTrip, MergeFieldsAndInsertPoints)
{
    // The first field's result is the name between escaped bytes, and the second field's name is
    // quoted because it has a space. \inspnt7 sets an insert point, and \inaut1 and \inaut0 switch
    // automatic text on and off, once across words and once inside a group.
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "x {\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\'abName\\'bb}} y "
                      "{\\field{\\*\\fldinst MERGEFIELD \"Two words\"}{\\fldrslt <Two>}}\\par"
                      "\\inspnt7 P\\inaut1 auto text\\inaut0  z {\\inaut1 free} end}");
}

namespace {

// This returns a 4 by 3 image of one colour, encoded as Format, as the hex digits an RTF \pict
// group holds. The small size keeps the written text short, and the size can be checked after
// reading.
std::string PictureHex(const char* Format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(30, 100, 200));
    return ImageBytes(image, Format).toHex().toStdString();
}

} // namespace

TEST(RtfRoundTrip, PicturesObjectsAndTheBackground)
{
    TPictureClasses classes{".PNG", ".JPG"};
    const std::string png = PictureHex("PNG");
    // The \rtbackbmp group holds three raw bytes; they are kept as the background and are compared
    // by size and, after the round trip, byte for byte.
    const std::string rtf = "{\\rtf1{\\*\\rtbackbmp{0102ff}}a{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450 "
                            + png + "}b{\\pict\\jpegblip\\picscalex50\\picscaley200\\picwgoal400\\pichgoal300 "
                            + PictureHex("JPG") + "}c{\\pict\\wmetafile8 0102}d}";
    TRtRTFText first;
    ReadRtf(first, rtf);
    const TParagraph* p = first.FirstPar;
    ASSERT_EQ(ParString(p), "a\x01" "b\x01" "cd");   // no class for metafiles: dropped
    const TTextObj* ref = first.ObjRefList()->GetTextObj(int32_t(AttrAt(p, 1).Tag));
    ASSERT_TRUE(ref && ref->Object);
    auto* image = dynamic_cast<TRtOImageObject*>(ref->Object);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPicture(), nullptr);
    EXPECT_EQ(image->GetPicture()->size(), QSize(4, 3));
    // The width comes from \picwgoal600 in twips, and the height of 450 is read from the
    // reference, not from the object.
    EXPECT_EQ(image->GetWidthTW(), 600);
    EXPECT_EQ(ref->Height, 450);
    // For the JPEG picture, \picscalex50 of the 400-twip goal gives a width of 200, and
    // \picscaley200 of the 300-twip goal gives a height of 600.
    const TTextObj* scaled = first.ObjRefList()->GetTextObj(int32_t(AttrAt(p, 3).Tag));
    ASSERT_TRUE(scaled && scaled->Object);
    EXPECT_EQ(scaled->Width, 200);
    EXPECT_EQ(scaled->Height, 600);
    ASSERT_TRUE(first.HasBackground && first.Background);
    EXPECT_EQ(first.Background->Size(), 3);

    // The standard form, the program's own form (both forms written: read once), in hex and binary.
    for (TRtObjectWriteRTFMode mode : {wobOnlyStandard, wobOnlyRTF, wobBoth})
        for (bool binary : {false, true}) {
            for (TRtObjectBase* o : first.Objects())
                static_cast<TRtObject*>(o)->WriteRTFMode = mode;
            // This flag writes the object data as binary instead of hex digits, so each mode is
            // written and read in both encodings.
            first.Header()->StoreOptions.Set(soWriteObjectsAsRTFBinary, binary);
            const std::string written = WriteRtf(first);
            // \rtobject is written only when the program's own form is asked for, and \pngblip
            // only when the standard form is. With wobBoth both are written, and the dump
            // comparison shows the reader keeps a single object.
            EXPECT_EQ(written.find("\\rtobject") != std::string::npos, mode != wobOnlyStandard);
            EXPECT_EQ(written.find("\\pngblip") != std::string::npos, mode != wobOnlyRTF);
            TRtRTFText second;
            ReadRtf(second, written);
            EXPECT_EQ(DumpStore(second), DumpStore(first)) << mode << binary;
            const TTextObj* back = second.ObjRefList()->GetTextObj(int32_t(AttrAt(second.FirstPar, 1).Tag));
            ASSERT_TRUE(back && back->Object);
            auto* backImage = dynamic_cast<TRtOImageObject*>(back->Object);
            ASSERT_TRUE(backImage && backImage->GetPicture());
            EXPECT_EQ(backImage->GetPicture()->size(), QSize(4, 3));
            ASSERT_TRUE(second.Background);
            EXPECT_EQ(second.Background->Bytes(), first.Background->Bytes());
        }
}

TEST(RtfRoundTrip, PositionedObjectsKeepTheirPlace)
{
    TPictureClasses classes{".PNG", ".JPG"};
    const std::string png = PictureHex("PNG");
    TRtRTFText first;
    ReadRtf(first, "{\\rtf1 a{\\pict\\pngblip\\ppar\\relx100\\rely200\\picwrap1 " + png + "}b"
                   "{\\pict\\pngblip\\ppag\\relx300\\rely400 " + png + "}}");
    for (TRtObjectBase* o : first.Objects())
        static_cast<TRtObject*>(o)->WriteRTFMode = wobBoth;
    const std::string written = WriteRtf(first);
    TRtRTFText second;
    ReadRtf(second, written);
    EXPECT_EQ(DumpStore(second), DumpStore(first)) << written;
    // The dump shows the placement of each object: the picture placed with \ppar at 100,200 with
    // wrap 1 gives ":1@100,200/1", and the one placed with \ppag at 300,400 with no wrap word
    // gives ":2@300,400/0".
    EXPECT_NE(DumpStore(first).find(":1@100,200/1"), std::string::npos) << DumpStore(first);
    EXPECT_NE(DumpStore(first).find(":2@300,400/0"), std::string::npos);
}

TEST(RtfRoundTrip, RawCodeAndPageReferences)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables
                    + "a\\rtrtf1 {\\raw \\rtrtf code} \\\\rtrt\\rtrtf0 b {\\field{\\*\\fldinst{PAGEREF mark \\\\h"
                      "{\\*\\rtfldfrm{Page %d}}}}{\\fldrslt{7}}} c\\par next}");
    TRtRTFText text;
    // Between \rtrtf1 and \rtrtf0, the group {\x} is not interpreted but kept as characters with
    // the raw-code style. The page reference field becomes one object character.
    ReadRtf(text, "{\\rtf1 a\\rtrtf1 {\\x} \\rtrtf0 b{\\field{\\*\\fldinst{PAGEREF mark \\\\h}}{\\fldrslt{7}}}c}");
    const TParagraph* p = text.FirstPar;
    // In the expected text, position 1 is the opening brace of the raw code and position 6 lies
    // after it; the reference object sits at position 8.
    ASSERT_EQ(ParString(p), "a{\\x}  b\x01" "c");
    EXPECT_TRUE(AttrAt(p, 1).Style.Has(afsIsRTFCode));
    EXPECT_FALSE(AttrAt(p, 6).Style.Has(afsIsRTFCode));
    // The PAGEREF field is kept as a reference of type 3 to the bookmark named mark; the \h switch
    // does not become part of the name.
    const TTextObj* ref = text.ObjRefList()->GetTextObj(int32_t(AttrAt(p, 8).Tag));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Type, 3);
    EXPECT_EQ(ref->RefName, "mark");
}

TEST(RtfRoundTrip, AnEmptyLastParagraphKeepsItsProperties)
{
    ExpectRoundTrip(std::string("{\\rtf1") + Tables + "a\\par\\pard\\qc\\li300\\tx720\\keepn\\box\\brdrs\\brdrcf1\\par}");
    ExpectRoundTrip(std::string("{\\rtf1") + Tables + "\\pard\\qr\\tx720 a\\par}");
    // An empty last item of a list stays numbered.
    const std::string list = "{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid8}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid8\\ls1}}";
    TRtRTFText text;
    // The final \pard\ls1 has no text, so the last paragraph is empty; it must still find a
    // numbering style.
    ReadRtf(text, std::string("{\\rtf1") + Tables + list + "\\pard\\ls1 a\\par\\pard\\ls1 }");
    ASSERT_NE(ParAt(text, 1), nullptr);
    EXPECT_NE(text.NumberingStyles()->FindForPar(ParAt(text, 1)), nullptr);
    // The same empty numbered paragraph, now with a tab stop, must keep its properties through a
    // save.
    ExpectRoundTrip(std::string("{\\rtf1") + Tables + list + "\\pard\\ls1 a\\par\\pard\\ls1\\tx720 }");
}

TEST(RtfRoundTrip, ShadingPatternColoursOfParagraphsAndCells)
{
    const std::string rtf = std::string("{\\rtf1") + Tables
                            + "\\pard\\shading2500\\cfpat1\\cbpat3 shaded\\par"
                              "\\pard\\trowd\\clshdng2000\\clcfpat2\\clcbpat3\\cellx1000\\intbl a\\cell\\row"
                              "\\pard\\cfpat2 patterned\\par\\pard end}";
    TRtRTFText text;
    ReadRtf(text, rtf);
    // \cfpat1 names colour 1, red in Tables, as the first paragraph's pattern colour. The cell's
    // \clcfpat2 gives blue.
    EXPECT_EQ(ColorName(text, ParAt(text, 0)->PatColor), "ff0000");
    EXPECT_EQ(ColorName(text, ParAt(text, 1)->PatColor), "0000ff");
    // A pattern colour alone shades in full.
    EXPECT_EQ(ParAt(text, 2)->Shading, 100);
    EXPECT_EQ(ColorName(text, ParAt(text, 2)->PatColor), "0000ff");
    const std::string written = WriteRtf(text);
    // The shading amount is written directly before the pattern colour word, both for the
    // paragraph and for the cell.
    EXPECT_NE(written.find("\\shading2500\\cfpat"), std::string::npos) << written;
    EXPECT_NE(written.find("\\clshdng2000\\clcfpat"), std::string::npos) << written;
    ExpectRoundTrip(rtf);
}

// The end mark of an empty last paragraph keeps its font and colour, also written and read again.
TEST(RtfRoundTrip, AnEmptyLastParagraphKeepsItsEndMarkFormat)
{
    // The same empty last paragraph is tested at the top level and inside a group. In both,
    // \plain\f1\cf1 sets its mark's format with no character to carry it.
    for (const char* body : {"a\\par\\plain\\f1\\cf1 }", "{\\pard a\\par\\plain\\f1\\cf1 }}"}) {
        TRtRTFText first;
        ReadRtf(first, std::string("{\\rtf1") + Tables + body);
        TRtRTFText second;
        ReadRtf(second, WriteRtf(first));
        ASSERT_NE(ParAt(first, 1), nullptr) << body;
        ASSERT_NE(ParAt(second, 1), nullptr) << body;
        // The first store is checked too, so a failure tells reading apart from writing.
        EXPECT_EQ(ParAt(first, 1)->ParAttr.Font, 1) << body;
        EXPECT_NE(ParAt(first, 1)->ParAttr.TextColor, 0) << body;
        EXPECT_EQ(ParAt(second, 1)->ParAttr.Font, 1) << body;
        EXPECT_EQ(ParAt(second, 1)->ParAttr.TextColor, ParAt(first, 1)->ParAttr.TextColor) << body;
    }
}

// What a save writes reads back as what it was: black of a colour entry other than the first stays
// black (not the automatic colour, which as a background is none); an empty header or footer of a
// page range stays, and its pages go on showing none; characters whose attributes differ only in
// marks no writer writes are one run; a cell's keep-together, which no reader takes in a row, is
// not written; the last paragraph's mark keeps its format, and an empty one drops what "\plain"
// cleared, and after raw code it takes the format the code was written in; the mark of an empty
// paragraph writes no raw RTF code; a paragraph break typed in a cell is written as a line break;
// a number is written in the font it shows in, its first character's, not in its mark's, which
// only the last paragraph writes; a header's last mark is written where its "\par" would read
// another format, as after a link's field group; lists are numbered as written, whatever their
// groups, and a level that shows the numbers of the levels above goes on showing them.
TEST(RtfRoundTrip, ASaveReadsBackAsWhatWasSaved)
{
    // Edit changes the first store into a state the reader alone would not make. Check receives
    // the reread store and the written text, and the loop then requires a second save to write the
    // same bytes.
    struct TCase {
        const char* Name;
        const char* Rtf;
        std::function<void(TRtRTFText&)> Edit;
        std::function<void(TRtRTFText& Read, const std::string& Written)> Check;
    };
    // This follows Next from FirstPar to the last paragraph, so the store must hold at least one
    // paragraph.
    auto lastPar = [](TRtRTFText& T) {
        TParagraph* p = T.FirstPar;
        while (p->Next)
            p = p->Next;
        return p;
    };
    // The returned check requires the item of this range and kind to exist and be empty. It must
    // also be the item GetHeaderFooterForPage picks for the given page, so that page shows nothing
    // instead of the all-pages text.
    auto emptyOwnItem = [](TRtPagePropertyRange Range, TRtPagePropertyKind Kind, int32_t Page) {
        return [=](TRtRTFText& T, const std::string&) {
            TRtSpecialTextProperty* item = T.FindHeaderFooter(Range, Kind);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->IsEmpty());
            EXPECT_EQ(T.GetHeaderFooterForPage(Page, Kind, false), item);
        };
    };
    const TCase cases[] = {
        {"black backgrounds", "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}\\pard\\cbpat1 a{\\cb1 b}\\par}",
         [](TRtRTFText&) {},
         [](TRtRTFText& T, const std::string&) {
             // Colour 1 is black, but it is not entry 0. Both the paragraph colour and b's
             // background must stay index 1 rather than become 0, the automatic colour.
             EXPECT_NE(ParAt(T, 0)->Color, 0);
             const TAttr& b = AttrAt(ParAt(T, 0), 1);
             // Without 256 colours, the background sits in the bits of TextColor above the lowest
             // four, so 0x10 shifted right by 4 gives colour 1.
             EXPECT_NE(T.Use256Colors ? b.BGColor : b.TextColor >> 4, 0);
         }},
        {"empty header of odd pages", "{\\rtf1{\\header HHHH\\par} a\\par\\page b\\par\\page c\\par}",
         [](TRtRTFText& T) { T.GetOrAddHeaderFooter(rtraOnOddPages, rtIsHeader); },
         emptyOwnItem(rtraOnOddPages, rtIsHeader, 2)},
        {"empty footer of the first page", "{\\rtf1{\\footer FFFF\\par} a\\par}",
         [](TRtRTFText& T) {
             // Entered and left again: one empty paragraph.
             TRtSpecialTextProperty* item = T.GetOrAddHeaderFooter(rtraOnFirstPage, rtIsFooter);
             // Entering and leaving editing leaves the new item with one empty paragraph, which
             // the save must then write.
             item->SetEditing(true);
             item->SetEditing(false);
             ASSERT_NE(item->Paragraphs(), nullptr);
         },
         emptyOwnItem(rtraOnFirstPage, rtIsFooter, 0)},
        {"marks of the paragraph style", "{\\rtf1 ab\\par}",
         [](TRtRTFText& T) { T.FirstPar->Lines->Attrs[1].Style.Include(afsParStyleFont); },
         [](TRtRTFText&, const std::string& Written) {
             // afsParStyleFont is set on b only. If b became a run of its own, the writer would
             // open it right before b with words ending in \cf0, and the text must show no such
             // run.
             EXPECT_EQ(Written.find("\\cf0 b"), std::string::npos) << Written;
         }},
        {"keep together in a cell", "{\\rtf1\\trowd\\cellx1000 a\\cell\\row b\\par}",
         [](TRtRTFText& T) { T.FirstPar->Flags |= parfKeepTogether; },
         [](TRtRTFText&, const std::string& Written) {
             // parfKeepTogether is set on the paragraph in the table's cell; no \keep word may
             // appear anywhere in the written text.
             EXPECT_EQ(Written.find("\\keep"), std::string::npos) << Written;
         }},
        {"mark of the last paragraph", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}a\\par b}",
         [&](TRtRTFText& T) { lastPar(T)->ParAttr.Font = 1; },
         [&](TRtRTFText& T, const std::string&) { EXPECT_EQ(T.Header()->GetFontName(lastPar(T)->ParAttr.Font), "Courier New"); }},
        {"empty mark after protected text", "{\\rtf1{\\pard\\plain\\shad a\\par\\ql \\plain\\f0 }}",
         [](TRtRTFText&) {},
         [&](TRtRTFText& T, const std::string&) { EXPECT_FALSE(lastPar(T)->ParAttr.Style.Has(afsProtected)); }},
        {"a paragraph break typed in a cell", "{\\rtf1\\trowd\\cellx1000 ab\\cell\\row}",
         [](TRtRTFText& T) { T.InsertChar(T.FirstPar, T.FirstPar->Lines, &T.FirstPar->Lines->Attrs[0], 13, 1); },
         [](TRtRTFText& T, const std::string& Written) {
             // The character 13 inserted into the cell must be written as \line between a and b.
             // Read back, the cell holds three characters over its first line and the next one: a,
             // the break and b.
             EXPECT_NE(Written.find("a\\line b"), std::string::npos) << Written;
             EXPECT_EQ(T.FirstPar->Lines->Length + (T.FirstPar->Lines->Next ? T.FirstPar->Lines->Next->Length : 0), 3);
         }},
        {"raw code ending the text in a format its characters lost", "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}a\\par\\f1\\rtrtf1 bc\\rtrtf0}",
         [&](TRtRTFText& T) { lastPar(T)->Lines->Attrs[1].Font = 0; },
         [&](TRtRTFText& T, const std::string&) {
             // The characters b and c were raw code in font 1, and Edit gave c font 0. The mark
             // must still read back in Courier New, the font in which the code was written.
             EXPECT_EQ(T.Header()->GetFontName(lastPar(T)->ParAttr.Font), "Courier New");
             EXPECT_TRUE(AttrAt(lastPar(T), 1).Style.Has(afsIsRTFCode));
         }},
        {"number of a paragraph whose mark has another font",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}"
         "\\f1 a\\f0 b\\par c}",
         [](TRtRTFText& T) { T.FirstPar->ParAttr.Font = T.FirstPar->Lines->Attrs[0].Font; },
         [](TRtRTFText& T, const std::string& Written) {
             std::smatch m;
             // The number text's font, the first capture, must equal the font of the plain run
             // that follows it, which is a's font. Edit moved the mark's font to that same font,
             // and the first character must still be Courier New.
             ASSERT_TRUE(std::regex_search(Written, m, std::regex(R"(\\pntext\\f(\d+) 1\.\\tab\}\\plain\\f(\d+))"))) << Written;
             EXPECT_EQ(m[1], m[2]) << Written;
             EXPECT_EQ(T.Header()->GetFontName(T.FirstPar->Lines->Attrs[0].Font), "Courier New");
         }},
        {"mark of a header ending in a link", "{\\rtf1{\\header a{\\field{\\*\\fldinst { HYPERLINK \"3\"}}{\\fldrslt{\\sub 3}}}\\par} b}",
         [](TRtRTFText& T) { T.FindHeaderFooter(rtraOnAllPages, rtIsHeader)->Paragraphs()->ParAttr.Style.Include(afsSub); },
         [](TRtRTFText& T, const std::string& Written) {
             // afsSub was set on the mark of the header's paragraph, which ends in a link field.
             // The mark must still carry it after the field group.
             EXPECT_TRUE(T.FindHeaderFooter(rtraOnAllPages, rtIsHeader)->Paragraphs()->ParAttr.Style.Has(afsSub)) << Written;
         }},
        {"a list after one that no paragraph uses, its second level showing the first's number",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7;}}\\listid5}"
         "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}{\\listlevel\\levelnfc0{\\leveltext\\'04\\'00.\\'01.;}}"
         "\\listid8}}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}{\\listoverride\\listid8\\ls2}}"
         "\\pard\\ls2 one\\par\\pard\\ls2\\ilvl1 sub\\par}",
         [](TRtRTFText&) {},
         [](TRtRTFText& T, const std::string& Written) {
             // List 5 comes first in the table but is unused. \ls2 must still lead to list 8,
             // whose second level uses the previous level's number.
             const TRtRTFNumberingStyle* sub = T.NumberingStyles()->FindForPar(ParAt(T, 1));
             ASSERT_NE(sub, nullptr) << Written;
             EXPECT_TRUE(sub->UsePrev) << Written;
             AnsiString number;
             TRtRTFNumberingStyle* style = nullptr;
             T.UpdateNumbering();
             // After UpdateNumbering, the second paragraph's number is "1.1.": the first level's 1
             // followed by its own 1.
             T.GetParNumberText(const_cast<TParagraph*>(ParAt(T, 1)), style, number);
             EXPECT_EQ(number, "1.1.");
         }},
        {"a link whose target is in two sizes", "{\\rtf1 a {\\field{\\*\\fldinst HYPERLINK \"mailto:x@y.org\"}{\\fldrslt link}} b}",
         [](TRtRTFText& T) {
             // Stepping back from the line end to the last hidden character finds the end of the
             // link's target. The last three characters of the target get size 20, so the target
             // has two sizes.
             TLine* line = T.FirstPar->Lines;
             int32_t last = line->Length;
             while (last > 0 && !line->Attrs[last - 1].Style.Has(afsHidden))
                 --last;
             ASSERT_GT(last, 3);
             // Both checks follow: the target must be written whole in the HYPERLINK field, and no
             // \v hidden text may be written.
             for (int32_t i = last - 3; i < last; ++i)
                 line->Attrs[i].Size = 20;
         },
         [](TRtRTFText& T, const std::string& Written) {
             EXPECT_NE(Written.find("HYPERLINK \"mailto:x@y.org\""), std::string::npos) << Written;
             EXPECT_EQ(Written.find("\\v"), std::string::npos) << Written;
         }},
        {"a link whose text is hidden as well as its target", "{\\rtf1 a {\\field{\\*\\fldinst HYPERLINK \"http://x.org\"}{\\fldrslt link}} b}",
         [](TRtRTFText& T) {
             // Every link character, text and target alike, is also made hidden.
             TLine* line = T.FirstPar->Lines;
             for (int32_t i = 0; i < line->Length; ++i)
                 if (line->Attrs[i].Style.Has(afsHyperLink))
                     line->Attrs[i].Style.Include(afsHidden);
         },
         [](TRtRTFText& T, const std::string& Written) {
             // The field's result must still hold the link text rather than an empty group.
             EXPECT_EQ(Written.find("{\\fldrslt{}}"), std::string::npos) << Written;
             EXPECT_NE(Written.find("link"), std::string::npos) << Written;
         }},
        {"raw code on an empty mark", "{\\rtf1 a\\par}",
         [&](TRtRTFText& T) { lastPar(T)->ParAttr.Style.Include(afsIsRTFCode); },
         [](TRtRTFText&, const std::string& Written) {
             // The mark of the last paragraph has no characters, so its raw-code style must not
             // produce a \rtrtf1 switch.
             EXPECT_EQ(Written.find("\\rtrtf1"), std::string::npos) << Written;
         }},
    };
    // SCOPED_TRACE names the case in every failure reported inside the loop.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtRTFText first;
        ReadRtf(first, c.Rtf);
        c.Edit(first);
        const std::string written = WriteRtf(first);
        TRtRTFText second;
        ReadRtf(second, written);
        c.Check(second, written);
        // Writing the reread store must reproduce the first save byte for byte.
        EXPECT_EQ(WriteRtf(second), written);
    }
}

// Number texts are written as the paragraphs show them: a header's from 1 of its own, an empty
// paragraph's the number it would take.
TEST(RtfRoundTrip, NumberTextsAreThoseShown)
{
    const std::string numbered = "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}";
    TRtRTFText t;
    // The header and the body both use the same numbering. The body holds b1, b2, an empty
    // paragraph and b3.
    ReadRtf(t, "{\\rtf1{\\header" + numbered + "h1\\par h2\\par}" + numbered + "b1\\par b2\\par\\par b3\\par}");
    // Numbers left from edits.
    const_cast<TParagraph*>(ParAt(t, 2))->RunNumber = 77;
    // Every header paragraph carries the stale number as well. The writer must count the header
    // from 1 instead of using these numbers.
    for (TParagraph* p = t.FindHeaderFooter(rtraOnAllPages, rtIsHeader)->Paragraphs(); p; p = p->Next)
        p->RunNumber = 77;
    const std::string written = WriteRtf(t);
    // Everything written before b1's text is taken as the header part.
    const size_t body = written.find("b1\\par");
    ASSERT_NE(body, std::string::npos) << written;
    const std::string header = written.substr(0, body);
    EXPECT_NE(header.find("1.\\tab}\\plain\\f0\\cf0 h1"), std::string::npos) << header;
    EXPECT_NE(header.find("2.\\tab}\\plain\\f0\\cf0 h2"), std::string::npos) << header;
    // The empty third paragraph writes 3. before its \par but does not use up the number, so b3 is
    // numbered 3 as well.
    EXPECT_NE(written.find("3.\\tab}\\plain\\f0\\cf0 \\par"), std::string::npos) << written;
    EXPECT_NE(written.find("3.\\tab}\\plain\\f0\\cf0 b3"), std::string::npos) << written;
    // No stale 77 may reach the written numbers.
    EXPECT_EQ(written.find("77."), std::string::npos) << written;
}

// Text in the RTF-Code style is written as raw code, which the reader takes as characters up to
// its end mark: whatever else the text holds stays what it is through a save and a reload, and a
// second save writes what the first did. The style stays on every character; objects, references,
// footnote marks and line breaks are no code and come back without it.
TEST(RtfRoundTrip, RawCodeKeepsWhatItsTextHolds)
{
    TPictureClasses classes{".PNG"};
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 100, 200));
    image.setPixelColor(3, 4, QColor(1, 2, 3));
    // The hex text of this 40 by 30 picture is written as raw code in the picture case.
    const std::string png = ImageBytes(image).toHex().toStdString();
    const struct {
        const char* Name;
        std::string Body;
        // Bodies use the shared tables unless a case gives its own; the first case uses two fonts
        // of different charsets.
        const char* Fonts = Tables;
    } cases[] = {
        {"double-byte characters of two charsets", "a \\f1 \\'83\\'65\\f2 \\'b0\\'65 b",
         "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 Arial;}{\\f2\\fcharset134 Arial;}}"},
        {"a picture", "a {\\pict\\pngblip\\picwgoal200\\pichgoal135 " + png + "} b"},
        {"a link and text after it", "a {\\field{\\*\\fldinst HYPERLINK \"http://x.org/a\"}{\\fldrslt link}} after\\par next"},
        {"a link with its target as hidden text", "a {\\uldb link}{\\v http://y.org}b"},
        {"a footnote of its own mark", "x{\\super *}{\\*\\footnote{\\super *} Note}y"},
        {"a numbered footnote", "x{\\super\\chftn}{\\*\\footnote{\\super\\chftn} Note}y"},
        {"a bookmark and a page reference", "a{\\*\\bkmkstart m}b{\\*\\bkmkend m}c {\\field{\\*\\fldinst{PAGEREF m \\\\h}}{\\fldrslt{7}}} d"},
        {"a field", "p {\\field{\\*\\fldinst PAGE}{\\fldrslt 2}} q"},
        {"insert points and automatic text",
         "x {\\field{\\*\\fldinst MERGEFIELD Name}{\\fldrslt \\'abName\\'bb}} y\\par\\inspnt7 P\\inaut1 auto\\inaut0  z"},
        {"line breaks and tabs", "a\\line b\\tab c\\line"},
        {"braces, backslashes and the code's own end mark", "\\{x\\} \\\\rtrtf0 \\\\rtrtf\\\\rtrtf0 \\\\rtrtf1 y"},
        {"a table", "\\trowd\\cellx2000\\cellx4000\\intbl a\\line b\\cell c\\cell\\row\\pard d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRtRTFText first;
        ReadRtf(first, std::string("{\\rtf1") + c.Fonts + c.Body + "}");
        // The expected store is read from the same RTF. It gets the raw-code style on every
        // character except objects, footnote marks and line breaks (character 10), while first
        // gets it on all characters.
        TRtRTFText expected;
        ReadRtf(expected, std::string("{\\rtf1") + c.Fonts + c.Body + "}");
        for (TRtRTFText* t : {&first, &expected})
            for (TParagraph* p = t->FirstPar; p; p = p->Next)
                for (TLine* l = p->Lines; l; l = l->Next)
                    for (int32_t i = 0; i < l->Length; ++i) {
                        TAttr& a = l->Attrs[i];
                        // The check reads: first always, otherwise only where neither object nor
                        // footnote bit is set and the character is not 10.
                        if (t == &first || ((a.Style & WrtStyle{afsIsObject, afsIsFootnote}).Empty() && l->Chars[i] != 10))
                            a.Style.Include(afsIsRTFCode);
                    }
        const std::string written = WriteRtf(first);
        TRtRTFText second;
        ReadRtf(second, written);
        EXPECT_EQ(DumpStore(second), DumpStore(expected)) << written;
        // The charset each byte was read in, which gives its double-byte characters their meaning.
        auto charsets = [](TRtRTFText& T) {
            std::vector<int32_t> r;
            for (TParagraph* p = T.FirstPar; p; p = p->Next)
                for (TLine* l = p->Lines; l; l = l->Next)
                    for (int32_t i = 0; i < l->Length; ++i)
                        r.push_back(T.Header()->FontCharset(l->Attrs[i].Font));
            return r;
        };
        EXPECT_EQ(charsets(second), charsets(expected)) << written;
        // A second save of the reread store must write what the first save wrote.
        EXPECT_EQ(WriteRtf(second), written);
    }
}

// A link's target (the hidden text after its text, or the text itself) is written in the link's
// field and nowhere else: whatever formats its parts have, a save reloads as itself; a picture in the
// link's text stays in the link and is no character of its target; an object in the target is kept;
// and hidden text after the paragraph a link ends is written.
TEST(RtfRoundTrip, ALinkIsWrittenAsItsFieldAlone)
{
    TPictureClasses classes{".PNG"};
    const std::string pict = "{\\pict\\pngblip\\picwgoal200\\pichgoal135 " + PictureHex("PNG") + "}";
    const struct {
        const char* Name;
        std::string Body;
        const char* Target;
        const char* Kept;  // also written
    } cases[] = {
        {"a picture in a link's text", "a {\\uldb x" + pict + "y} b", "HYPERLINK \"xy\"", "\\pngblip"},
        {"a picture in a link field's result",
         "a {\\field{\\*\\fldinst HYPERLINK \"xy\"}{\\fldrslt x" + pict + "y}} b", "HYPERLINK \"xy\"", "\\pngblip"},
        {"a target in two sizes", "a {\\uldb write}{\\v mailto:}{\\v\\fs40 a@b.org} b",
         "HYPERLINK \"mailto:a@b.org\"", "write"},
        {"a target in another colour than the text's end",
         "a {\\uldb\\cf1 writ}{\\uldb\\cf2 e}{\\v\\cf1 mailto:a@b.org} b", "HYPERLINK \"mailto:a@b.org\"", "writ"},
        {"a field in the target", "a {\\uldb link}{\\v http://y.org/{\\field{\\*\\fldinst PAGE}{\\fldrslt 2}}p} b",
         "HYPERLINK \"http://y.org/p\"", "{\\field{\\*\\fldinst{PAGE}}"},
        {"a header's mark after an underlined link",
         "{\\header a{\\field{\\*\\fldinst { HYPERLINK \"mailto:a@b.org\"}}{\\fldrslt{\\ul write}}}\\par} b",
         "HYPERLINK \"mailto:a@b.org\"", "write"},
        {"hidden text opening the paragraph after a link's target",
         "a {\\uldb link}{\\v http://y.org}\\par{\\v hid}den", "HYPERLINK \"http://y.org\"", "hid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string rtf = std::string("{\\rtf1") + Tables + c.Body + "}";
        ExpectSaveIsAFixedPoint(rtf, c.Name);
        TRtRTFText first;
        ReadRtf(first, rtf);
        const std::string written = WriteRtf(first);
        // Target must appear as the field's instruction. Kept is a part that must also be written,
        // such as the picture's \pngblip, the link text, or the field in the target.
        EXPECT_NE(written.find(c.Target), std::string::npos) << written;
        EXPECT_NE(written.find(c.Kept), std::string::npos) << written;
        // A picture read in a link is the link's.
        TRtRTFText second;
        ReadRtf(second, written);
        // In both stores, an object right after a link character must itself carry the link flag,
        // so the picture stays part of the link.
        for (const TRtRTFText* t : {&first, &second})
            for (const TParagraph* p = t->FirstPar; p; p = p->Next)
                for (int32_t i = 0; i < p->Lines->Length; ++i)
                    if (AttrAt(p, i).Style.Has(afsIsObject) && i > 0 && AttrAt(p, i - 1).Style.Has(afsHyperLink)) {
                        EXPECT_TRUE(AttrAt(p, i).Style.Has(afsHyperLink)) << written;
                    }
    }
}
