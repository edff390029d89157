/*
 * Walks a range of a text paragraph by paragraph, line by line and run by run, calling virtual
 * hooks that derived writers override, and its own hooks put each run's raw 8-bit bytes to the
 * stream with CR LF and tab separators. Setup must run before WriteDocument to fix the text, the
 * range and the options. WriteLine splits each line into runs with SameRun and sends object
 * markers, footnote marks and skipped text their own way. Every byte goes through Put, which
 * counts BytesPut and sets State to 5 on a short write. TRtUtf8TextWriter changes only WriteChars,
 * turning each run into UTF-8 by its font's charset.
 */
#include "RtTextWriter.h"

#include "Charsets.h"
#include "RtList.h"

#include <algorithm>

namespace {

// Style bits that do not split a run: spelling and double-byte layout marks, the link or object
// under the mouse, and the marks of what was set on a character rather than taken from its
// paragraph's style, which no writer writes.
const WrtStyle RunNeutral{afsMisSpelled,        afsWasChecked,         afsDBCSOne,      afsDBCSTwo,      afsHotStyle,
                          afsParStyleBold,      afsParStyleItalic,     afsParStyleUnderline,
                          afsParStyleFont,      afsParStyleSize,       afsParStyleColor,
                          afsParStyleBGColor};

} // namespace

// Only the attributes a writer emits are compared. The style sets are compared after the
// RunNeutral bits are removed, so a misspelled character next to an unmarked one of the same font,
// size and colours stays in one run.
bool TRtTextWriter::SameRun(const TAttr& a, const TAttr& b)
{
    return a.Font == b.Font && a.Size == b.Size && a.TextColor == b.TextColor && a.BGColor == b.BGColor
        && (a.Style - RunNeutral) == (b.Style - RunNeutral);
}

// Without a selection LastPar and EndLine stay null, so WriteDocument's par == LastPar test never
// matches and the walk ends at the end of the paragraph chain.
void TRtTextWriter::Setup(const TRtWriterSetup& S)
{
    Text = S.Text;
    FirstPar = S.FirstPar;
    StartLine = S.FirstLine;
    StartPos = S.FirstPos;
    if (S.Selection) {
        LastPar = S.LastPar;
        EndLine = S.LastLine;
        EndPos = S.LastPos;
    } else {
        LastPar = nullptr;
        EndLine = nullptr;
        EndPos = 0;
    }
    NoTerminator = S.StoreOptions.Has(soNoNULLChar);
    RangeWithHeaderFooter = S.HeaderFooter;
}

TStoreOptions TRtTextWriter::Options() const { return Text->Header()->StoreOptions; }

// An empty write succeeds without touching Stream, so it works even with no stream set. BytesPut
// grows only by writes that completed in full.
int32_t TRtTextWriter::Put(const void* Data, size_t Count)
{
    if (Count == 0)
        return 0;
    if (!Stream || Stream->Write(Data, int32_t(Count)) != int32_t(Count)) {
        State = 5;
        return 5;
    }
    BytesPut += Count;
    return 0;
}

int32_t TRtTextWriter::SetStream(TStream* S)
{
    Stream = S;
    return 0;
}

// A single NUL byte ends the output unless the store asked for soNoNULLChar.
int32_t TRtTextWriter::WriteTrailer()
{
    if (NoTerminator)
        return 0;
    const char zero = 0;
    return Put(&zero, 1);
}

int32_t TRtTextWriter::WriteDocument()
{
    if (!FirstPar)
        return 6;
    CurAttr = TAttr();
    // Number texts come from the paragraphs' counters, which only a layout
    // pass recounts: a text read and written without one would carry the
    // readers' running numbers.
    Text->UpdateNumbering();
    // When the range lies inside one table cell, no cell separator is written after it.
    SingleCell = FirstPar == LastPar && (FirstPar->Flags & parfTableCell);
    TParagraph* par = FirstPar;
    TLine* line = StartLine ? StartLine : par->Lines;
    // The sum covers only the paragraphs before LastPar (the whole chain when LastPar is null). It
    // only sizes the progress bar and is capped at INT32_MAX.
    int64_t total = 0;
    for (TParagraph* p = FirstPar; p && p != LastPar; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            total += l->Length;
    Text->BeginProgress(int32_t(std::min<int64_t>(total, INT32_MAX)));
    int32_t r = 0;
    CharsWritten = 0;
    OpenBookmarks.clear();
    MarkTag = 0;
    while (par && r == 0) {
        CurPar = par;
        CurLine = line;
        if ((r = WriteParStart()) != 0)
            break;
        for (TLine* l = line; l && r == 0; l = l->Next) {
            CurLine = l;
            // StartPos applies only to the first line of the first paragraph; every other line
            // starts at 0.
            const int32_t from = (par == FirstPar && l == line) ? StartPos : 0;
            // The range's last line is cut at EndPos, clamped to its length, and gets no line end.
            // If EndLine is not one of LastPar's lines, all of LastPar is written.
            if (par == LastPar && l == EndLine) {
                r = WriteLine(std::min<int32_t>(EndPos, l->Length), from);
                break;
            }
            if ((r = WriteLine(l->Length, from)) != 0)
                break;
            // CharsWritten counts only whole lines and drives the progress steps.
            CharsWritten += l->Length;
            r = WriteLineEnd();
        }
        if (r)
            break;
        // The range's last paragraph gets a paragraph end only when it is a table cell of a range
        // wider than one cell, so the cell and its row are closed.
        if (par == LastPar) {
            NextParFollows = false;
            if ((par->Flags & parfTableCell) && !SingleCell)
                r = WriteParEnd();
            break;
        }
        NextParFollows = par->Next != nullptr;
        r = WriteParEnd();
        par = par->Next;
        line = par ? par->Lines : nullptr;
        Text->StepProgress(int32_t(std::min<int64_t>(CharsWritten, INT32_MAX)));
    }
    // Bookmarks that end outside the range end here.
    for (auto it = OpenBookmarks.rbegin(); it != OpenBookmarks.rend() && r == 0; ++it)
        if (TTextObj* ref = Text->ObjRefList()->GetTextObj(*it))
            r = WriteReference(3, ref);
    OpenBookmarks.clear();
    Text->EndProgress();
    return r;
}

// A marker character (1 point, 2 start, 3 end) names a reference through CurAttr.Tag. Embedded
// objects are written whatever the character is. References of type 1 are tracked in OpenBookmarks
// so that their ends balance their starts.
int32_t TRtTextWriter::WriteMarker(uint8_t Ch)
{
    TTextObj* ref = Text->ObjRefList()->GetTextObj(int32_t(CurAttr.Tag));
    if (!ref)
        return 0;
    if (ref->Object)
        return WriteObject(ref);
    if (ref->Type != 1)
        return WriteReference(Ch, ref);
    const int32_t id = int32_t(CurAttr.Tag);
    if (Ch == 2)
        OpenBookmarks.push_back(id);
    else if (Ch == 3) {
        const auto it = std::find(OpenBookmarks.begin(), OpenBookmarks.end(), id);
        // For example, if the range begins inside bookmark 7, the end of bookmark 7 finds no 7 in
        // the list and writes nothing.
        if (it == OpenBookmarks.end())
            return 0; // its start lies outside the range
        OpenBookmarks.erase(it);
    }
    return WriteReference(Ch, ref);
}

int32_t TRtTextWriter::WriteLine(int32_t End, int32_t Start)
{
    TLine* l = CurLine;
    // For example, End 50 on a 20-character line becomes 20, and a Start of 25 is then clamped to
    // 20, so nothing is written.
    End = std::clamp<int32_t>(End, 0, l->Length);
    Start = std::clamp<int32_t>(Start, 0, End);
    // The line-start hook runs only when the line is written from its first character.
    if (Start == 0)
        if (int32_t r = WriteLineStart())
            return r;
    // A line without attributes is one run in whatever CurAttr holds, which WriteParStart reset to
    // the defaults.
    if (!l->Attrs) {
        CurPos = Start;
        return End > Start ? WriteChars(End - Start) : 0;
    }
    // Only the first line of an empty paragraph writes its attributes; an empty later line writes
    // nothing.
    if (l->Length == 0 && l == CurPar->Lines) {
        // The mark of an empty paragraph holds no character: no object, link or raw code.
        CurAttr = CurPar->ParAttr;
        CurAttr.Style = CurAttr.Style - WrtStyle{afsIsInsertpoint, afsIsObject, afsHyperLink, afsIsRTFCode};
        return WriteAttr();
    }
    int32_t i = Start;
    while (i < End) {
        CurAttr = l->Attrs[i];
        CurPos = i;
        if (int32_t r = WriteAttr())
            return r;
        // Clearing MarkTag on any other character makes a later mark with the same tag count as a
        // new mark.
        if (!CurAttr.Style.Has(afsIsFootnote))
            MarkTag = 0;
        const uint8_t ch = l->Chars[i];
        if (CurAttr.Style.Has(afsIsObject) && ch >= 1 && ch <= 3) {
            if (WriteMarker(ch) != 0)
                return 5;
            ++i;
            continue;
        }
        if (CurAttr.Style.Has(afsIsFootnote)) {
            // A mark is all the characters of one footnote in a row; a mark
            // that goes on from the line before was written there.
            int32_t n = 1;
            while (i + n < End && l->Attrs[i + n].Style.Has(afsIsFootnote) && l->Attrs[i + n].Tag == CurAttr.Tag)
                ++n;
            if (CurAttr.Tag != MarkTag) {
                FootnoteMarkLength = n;
                if (WriteFootnote() != 0)
                    return 5;
            }
            MarkTag = CurAttr.Tag;
            i += n;
            continue;
        }
        // Objects and insert points are always runs of one character. With attributes A A B, the
        // runs are 2 and 1.
        int32_t n = 1;
        if (!(CurAttr.Style.Has(afsIsObject) || CurAttr.Style.Has(afsIsInsertpoint)))
            while (i + n < End && SameRun(l->Attrs[i + n], CurAttr))
                ++n;
        // Skipped text still moves i forward, and WriteAttr has already been called for it.
        const bool skip = (SkipInsertPointText && CurAttr.Style.Has(afsIsInsertpoint))
                       || (SkipAutomaticText && CurAttr.Style.Has(afsAutomatic));
        if (!skip)
            if (WriteChars(n) != 0)
                return 5;
        i += n;
    }
    return 0;
}

int32_t TRtTextWriter::WriteChars(int32_t Count)
{
    if (SkipHiddenText && CurAttr.Style.Has(afsHidden))
        return 0;
    return Put(CurLine->Chars + CurPos, size_t(Count));
}

int32_t TRtUtf8TextWriter::WriteChars(int32_t Count)
{
    if (SkipHiddenText && CurAttr.Style.Has(afsHidden))
        return 0;
    // A line without attributes is read as ANSI, because CurAttr.Font may be left over from an
    // earlier run.
    const int32_t charset = CurLine->Attrs ? Text->Header()->FontCharset(CurAttr.Font) : ANSI_CHARSET;
    if (charset == SYMBOL_CHARSET) {
        // A symbol font's bytes are its own marks: give the characters they show.
        const AnsiString font = Text->Header()->GetFontName(CurAttr.Font);
        std::u32string shown;
        for (int32_t i = 0; i < Count; ++i)
            shown.push_back(RtCharToUnicode(CurLine->Chars[CurPos + i], charset, font));
        return Put(QString::fromStdU32String(shown).toStdString());
    }
    // All other charsets convert the whole run in one call, so a double-byte pair is not split.
    const std::string_view bytes(reinterpret_cast<const char*>(CurLine->Chars + CurPos), size_t(Count));
    return Put(CharsetToUnicode(charset, bytes).toStdString());
}

int32_t TRtTextWriter::WriteLineEnd()
{
    return Options().Has(soHardLineBreaks) ? Put("\r\n", 2) : 0;
}

// With hard line breaks the paragraph's last line has already had its CR LF from WriteLineEnd.
// Cells that are not last in their row get a tab, so a three-cell row gives "a\tb\tc\r\n".
int32_t TRtTextWriter::WriteParEnd()
{
    if (Options().Has(soHardLineBreaks) || !NextParFollows)
        return 0;
    if ((CurPar->Flags & parfTableCell) && (CurPar->Flags & parfNotLastCell))
        return Put("\t", 1);
    return Put("\r\n", 2);
}

int32_t TRtTextWriter::WriteParStart()
{
    int32_t r = 0;
    if ((CurPar->Flags & parfNewPage) && Options().Has(soANSIFormfeedCode))
        r = Put("\f", 1);
    // The attributes are reset so a line without attributes starts from the defaults.
    CurAttr = TAttr();
    return r;
}

// The scan starts at CurPos and runs across the following lines while they have attributes. Link
// characters are gathered until the first hidden character; after that, the first character that
// is not hidden ends the scan. A lead byte at the line's end is converted alone. For a link "Site"
// followed by a hidden address, the address is returned.
std::u32string TRtTextWriter::HyperlinkTarget() const
{
    std::u32string link, hidden;
    TLine* l = CurLine;
    int32_t i = CurPos;
    bool inHidden = false;
    for (; l && l->Attrs; l = l->Next, i = 0)
        for (; i < l->Length; ++i) {
            const TAttr& a = l->Attrs[i];
            std::u32string* into = nullptr;
            if (!inHidden && a.Style.Has(afsHyperLink) && !a.Style.Has(afsHidden))
                into = &link;
            else if (a.Style.Has(afsHidden)) {
                inHidden = true;
                into = &hidden;
            } else
                return hidden.empty() ? link : hidden;
            // A double-byte character takes its trail byte along.
            const int32_t charset = Text->Header()->FontCharset(a.Font);
            const uint8_t c = l->Chars[i];
            char32_t u;
            if (IsCharsetLeadByte(charset, c) && i + 1 < l->Length)
                u = CharsetCharToUnicode(charset, c, l->Chars[++i]);
            else
                u = CharsetCharToUnicode(charset, c);
            // Objects and reference marks are no characters of the target.
            if (u > 3)
                *into += u;
        }
    return hidden.empty() ? link : hidden;
}
