// The text store's protection test, positions, copying out, whole paragraphs
// by index, the memory-format switch, page counting and the merging of a
// detached paragraph chain.
#include "RtRtfTxt.h"

#include <algorithm>
#include <cstring>

// ---- protection --------------------------------------------------------------------------------------

bool TRtRTFText::EntryProtected(TParagraph* Par, TLine* Line, int32_t Pos, bool FireEvent)
{
    // A line without an attribute array holds plain text, which carries no character protection.
    if (!Line->Attrs)
        return false;
    // The position is clamped to the allocated slots, so a position at or past the line's end
    // reads the last slot, Capacity - 1.
    const TAttr& a = Line->Attrs[std::clamp<int32_t>(Pos, 0, Line->Capacity - 1)];
    const TProtectProp& pp = ProtectOptions;
    // Each option in ProtectOptions enables one attribute test. An insert point protects except
    // while InsertMode is on and InputInsertPointFlag is off. Zero-width characters count as
    // invisible. Objects are always protected unless rtObjectDeletion is set.
    const bool prot = (pp.Has(ppProtected) && a.Style.Has(afsProtected)) ||
                      (pp.Has(ppIsInsertpoint) && a.Style.Has(afsIsInsertpoint) &&
                       !(InsertMode && !InputInsertPointFlag)) ||
                      (pp.Has(ppAutomatic) && a.Style.Has(afsAutomatic)) ||
                      (pp.Has(ppHidden) && a.Style.Has(afsHidden)) ||
                      (pp.Has(ppIsInvisible) && a.Width <= 0) ||
                      (a.Style.Has(afsIsObject) && !EditOptions.Has(rtObjectDeletion));
    // OnProtectedChange is told the protected run's text only when the caller asks for it and
    // events are not suppressed; the result is the same either way.
    if (prot && FireEvent && !SuppressProtectEvents)
        GetAttrRunText(Par, Line, Pos, false);
    return prot;
}

bool TRtRTFText::IsProtected(TParagraph* Par, TLine* Line, int32_t Pos)
{
    // An OnIsProtected handler replaces all of the built-in rules.
    if (OnIsProtected)
        return OnIsProtected(this, Par, Line, Pos);
    if (!Par || !Line)
        return false;
    const TProtectProp& pp = ProtectOptions;
    const bool noEditAfter = pp.Has(ppNoEditAfterProtection);
    // The very end of the text (the last line of the last paragraph, at or past its length) stays
    // editable. The exception is when ppNoEditAfterProtection is set without ppAllowEditAtTextEnd;
    // the remaining tests then decide.
    if (!Line->Next && !Par->Next && Pos >= Line->Length && !(noEditAfter && !pp.Has(ppAllowEditAtTextEnd)))
        return false;
    if (ProtectionOff)
        return false;
    // After this clamp, Pos == Length means the gap behind the line's last character.
    Pos = std::clamp<int32_t>(Pos, 0, Line->Length);
    const bool lineEnd = Pos == Line->Length;
    // With ppInsertBetweenProtectedPar, the end of a paragraph's last line is always free, so text
    // can go between two protected paragraphs.
    if (pp.Has(ppInsertBetweenProtectedPar) && lineEnd && !Line->Next)
        return false;
    // These are paragraph-level rules. parfSkip1 protects unless EditingSkipPars is set, and
    // parfSkip2 always protects. The whole paragraph is reported rather than a run.
    if (((Par->Flags & parfProtected) && pp.Has(ppParProtected) && !ParProtectionSuspended) ||
        ((Par->Flags & parfSkip1) && !EditingSkipPars) || (Par->Flags & parfSkip2)) {
        GetAttrRunText(Par, Line, Pos, true);
        return true;
    }
    if (!Line->Attrs || ProtectionSuspended)
        return false;
    // Inside a line, the character at Pos decides.
    if (!lineEnd)
        return EntryProtected(Par, Line, Pos, true);
    // At a line end with ppNoEditAfterProtection, the character before the gap decides, so text
    // cannot be added behind a protected run.
    if (noEditAfter)
        return EntryProtected(Par, Line, std::max(Pos - 1, 0), true);
    // Otherwise the character following the gap decides: the first one of the next line, or of the
    // next paragraph.
    if (Line->Next)
        return EntryProtected(Par, Line->Next, 0, true);
    if (Par->Next && Par->Next->Lines)
        return EntryProtected(Par->Next, Par->Next->Lines, 0, true);
    // This is the end of the last paragraph. EntryProtected clamps Pos to the last slot.
    return EntryProtected(Par, Line, Pos, true);
}

void TRtRTFText::GetAttrRunText(TParagraph* Par, TLine* Line, int32_t Pos, bool WholePar)
{
    // Without a handler nothing is computed.
    if (!OnProtectedChange || !Par || !Line)
        return;
    // For whole-paragraph protection, or plain text, only the paragraph's first line is reported,
    // with tag 0.
    if (WholePar || !Line->Attrs) {
        const TLine* first = Par->Lines;
        OnProtectedChange(this, first ? AnsiString(reinterpret_cast<const char*>(first->Chars), first->Length) : AnsiString(), 0);
        return;
    }
    // Runs are split by style flags other than these character formats. For example, bold and
    // non-bold protected text still form one run.
    const WrtStyle ignored{afsBold, afsItalic, afsHyperLink, afsSuper, afsSub, afsUnderline, afsStrikeOut};
    auto key = [&](int32_t i) { return (Line->Attrs[i].Style - ignored).Bits; };
    const int32_t length = Line->Length;
    if (length == 0)
        return;
    int32_t start = std::clamp(Pos, 0, length - 1);
    // This walks back to the first character of the run holding Pos.
    while (start > 0 && key(start - 1) == key(start))
        --start;
    // Automatic text right after an insert point belongs to the insert point's run.
    if (start > 0 && Line->Attrs[start].Style.Has(afsAutomatic) &&
        Line->Attrs[start - 1].Style.Has(afsIsInsertpoint)) {
        // The start moves onto the insert point and then to the start of that run.
        --start;
        while (start > 0 && key(start - 1) == key(start))
            --start;
    }
    const TAttr& first = Line->Attrs[start];
    const bool insertPoint = first.Style.Has(afsIsInsertpoint);
    // Only insert points and automatic text carry a tag, taken from the low 16 bits of Tag.
    const int32_t tag = insertPoint || first.Style.Has(afsAutomatic) ? int32_t(first.Tag & 0xFFFF) : 0;
    AnsiString text;
    // At most 254 characters are collected; the loop stops once the text reaches that size.
    for (int32_t i = start; i < length && text.size() < 254; ++i) {
        const bool same = key(i) == key(start);
        // An insert point's run also takes in the automatic characters that follow it, even though
        // their key differs.
        const bool automaticAfter = insertPoint && Line->Attrs[i].Style.Has(afsAutomatic);
        if (!same && !automaticAfter)
            break;
        text += char(Line->Chars[i]);
    }
    OnProtectedChange(this, text, tag);
}

// ---- counting and reading ------------------------------------------------------------------------------

bool TRtRTFText::IsEmpty() const
{
    // Empty means one of three cases: no paragraph, a single paragraph with one zero-length line,
    // or a single paragraph with no lines.
    return !FirstPar || (!FirstPar->Next && FirstPar->Lines && !FirstPar->Lines->Next && FirstPar->Lines->Length == 0) ||
           (!FirstPar->Next && !FirstPar->Lines);
}

int32_t TRtRTFText::CountPars() const
{
    // A text holding one empty paragraph counts as zero paragraphs.
    if (IsEmpty())
        return 0;
    int32_t n = 0;
    for (const TParagraph* p = FirstPar; p; p = p->Next)
        ++n;
    return n;
}

int32_t TRtRTFText::CountParsTo(const TParagraph* First, const TParagraph* Par)
{
    int32_t n = 0;
    // The result is Par's 1-based place counting from First. For example, Par as the third
    // paragraph gives 3. If Par is not in the chain, the whole chain length is returned.
    for (const TParagraph* p = First; p; p = p->Next) {
        ++n;
        if (p == Par)
            break;
    }
    return n;
}

int32_t TRtRTFText::GetParLength(const TParagraph* Par)
{
    int32_t n = 0;
    // A null paragraph has length 0. Line lengths are summed with nothing counted for the
    // paragraph break.
    for (const TLine* l = Par ? Par->Lines : nullptr; l; l = l->Next)
        n += l->Length;
    return n;
}

bool TRtRTFText::IsDBCSTwo(const TLine* Line, int32_t Pos) const
{
    // This is true only for the second byte of a double-byte character, and only when DBCS mode is
    // on and the line has attributes.
    return DBCSMode.Has(rtdb_Enabled) && Line && Line->Attrs && Pos >= 0 && Pos < Line->Length &&
           Line->Attrs[Pos].Style.Has(afsDBCSTwo);
}

TParagraph* TRtRTFText::GetParByIndex(int32_t Index) const
{
    if (Index < 0)
        return nullptr;
    TParagraph* p = FirstPar;
    // The index is 0-based; an index past the last paragraph gives null.
    for (int32_t i = 0; p && i < Index; ++i)
        p = p->Next;
    return p;
}

int32_t TRtRTFText::GetParLengthByIndex(int32_t Index) const { return GetParLength(GetParByIndex(Index)); }

int32_t TRtRTFText::GetParText(int32_t Index, char* Buffer, int32_t Size) const
{
    if (!Buffer || Size < 1)
        return 0;
    int32_t n = 0;
    const TParagraph* p = GetParByIndex(Index);
    // At most Size - 2 characters are copied. For example, Size 10 copies up to 8 characters and
    // writes the terminator at Buffer[8].
    for (const TLine* l = p ? p->Lines : nullptr; l && n < Size - 2; l = l->Next) {
        const int32_t c = std::min<int32_t>(l->Length, Size - 2 - n);
        std::memcpy(Buffer + n, l->Chars, size_t(c));
        n += c;
    }
    Buffer[n] = 0;
    return n;
}

int32_t TRtRTFText::CopyParText(TParagraph* Par, int32_t Pos, char* Buffer, int32_t Count) const
{
    if (!Buffer)
        return 0;
    int32_t n = 0;
    TLine* l = LineAtParPos(Par, Pos);
    // Copying starts at offset Pos of the line LineAtParPos returns; later lines are copied from
    // their start. The terminator is written at Buffer[n] with n up to Count, so Buffer needs
    // Count + 1 bytes.
    for (; l && n < Count; l = l->Next, Pos = 0) {
        const int32_t c = std::min<int32_t>(l->Length - Pos, Count - n);
        std::memcpy(Buffer + n, l->Chars + Pos, size_t(c));
        n += c;
    }
    Buffer[n] = 0;
    return n;
}

int32_t TRtRTFText::CopyTextAndAttrs(char* Buffer, TAttr* Attrs, int32_t Count)
{
    // Paragraphs awaiting reformatting are brought up to date before reading, but only when the
    // owner control has a window.
    if (OwnerControl && OwnerControl->HasWindow())
        for (const TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Flags & parfReformat) {
                UpdateAfterChange(true);
                break;
            }
    // With both buffers null the call only counts: Count is ignored and the full length is
    // returned.
    const bool unbounded = !Buffer && !Attrs;
    int32_t n = 0;
    // put refuses any character beyond Count in bounded mode, and that stops both loops.
    auto put = [&](char ch, const TAttr& a) {
        if (!unbounded && n >= Count)
            return false;
        if (Buffer)
            Buffer[n] = ch;
        if (Attrs)
            Attrs[n] = a;
        ++n;
        return true;
    };
    for (const TParagraph* p = FirstPar; p; p = p->Next) {
        const TAttr* last = nullptr;
        for (const TLine* l = p->Lines; l; l = l->Next)
            for (int32_t i = 0; i < l->Length; ++i) {
                // Plain-text lines have no attributes, so every character gets CurrentAttr.
                const TAttr& a = l->Attrs ? l->Attrs[i] : CurrentAttr;
                if (!put(char(l->Chars[i]), a))
                    goto done;
                last = &a;
            }
        // A break follows each paragraph except the last and those flagged parfSkip1.
        if (p->Next && !(p->Flags & parfSkip1)) {
            // In plain text the break gets CurrentAttr. Otherwise it gets the paragraph's last
            // character's attribute, or ParAttr when the paragraph is empty.
            const TAttr& a = !RichText() ? CurrentAttr : last ? *last : p->ParAttr;
            if (!put(13, a))
                goto done;
            // The LF is added only when no attribute array is filled. A break therefore takes one
            // slot (CR) alongside attributes and two (CR LF) otherwise.
            if (!Attrs && !put(10, a))
                goto done;
        }
    }
done:
    // A terminator is written only when room is left under Count.
    if (Buffer && n < Count)
        Buffer[n] = 0;
    return n;
}

bool TRtRTFText::GetWordAt(TLine* Line, int32_t Pos, AnsiString& Word) const
{
    Word.clear();
    // Every byte up to 32 (space), and every byte marked in RtWordDelimiter, separates words.
    auto boundary = [](uint8_t c) { return c <= 32 || RtWordDelimiter[c]; };
    TLine* l = Line;
    int32_t i = std::max(Pos, 0);
    // Skip to the word.
    while (l) {
        // Separators are skipped from Pos onward, across the following lines.
        while (i < l->Length && boundary(l->Chars[i]))
            ++i;
        if (i < l->Length)
            break;
        l = l->Next;
        i = 0;
    }
    for (; l; l = l->Next, i = 0) {
        // The word may continue across lines, since lines are followed through Next. It ends at
        // the first separator or when the lines run out.
        while (i < l->Length && !boundary(l->Chars[i]))
            Word += char(l->Chars[i++]);
        if (i < l->Length)
            break;
    }
    return !Word.empty();
}

// ---- positions -------------------------------------------------------------------------------------------

int32_t TRtRTFText::CharPosOf(const TParagraph* Par, const TLine* Line, int32_t Pos) const
{
    int32_t n = 0;
    const TParagraph* p = FirstPar;
    // Each earlier paragraph counts its length plus one for its break. For example, with
    // paragraphs of length 3 and 5, offset 2 in the second paragraph's first line gives 3 + 1 + 2
    // = 6. If Par is not found, the total is returned.
    for (; p && p != Par; p = p->Next)
        n += GetParLength(p) + 1;
    if (!p)
        return n;
    for (const TLine* l = p->Lines; l && l != Line; l = l->Next)
        n += l->Length;
    return n + Pos;
}

int32_t TRtRTFText::GetCursorCharPos() const
{
    return CursorPar ? CharPosOf(CursorPar, CursorLine, CursorPos) : 0;
}

void TRtRTFText::SetCursorCharPos(int32_t Pos)
{
    TParagraph* p = FirstPar;
    if (!p)
        return;
    Pos = std::max(Pos, 0);
    for (;;) {
        const int32_t len = GetParLength(p);
        // An offset equal to a paragraph's length stays in that paragraph, at its end. The last
        // paragraph takes any excess. For example, with lengths 3 and 5, offset 6 passes the first
        // (6 > 3) and becomes 6 - 4 = 2 in the second, the inverse of CharPosOf.
        if (Pos <= len || !p->Next) {
            TLine* l = LineAtParPos(p, Pos);
            CursorPar = p;
            CursorLine = l;
            // Never between the bytes of a double-byte character.
            CursorPos = Pos > 0 && IsDBCSTwo(l, Pos) ? Pos - 1 : Pos;
            // A position at the end of a line that has a successor is shown at the start of the
            // next line instead.
            if (l && Pos >= l->Length && l->Next) {
                CursorLine = l->Next;
                CursorPos = 0;
            }
            return;
        }
        Pos -= len + 1;
        p = p->Next;
    }
}

int32_t TRtRTFText::CountPages()
{
    // An empty text counts as having 0 pages.
    if (IsEmpty())
        return 0;
    int32_t n = 1;
    // The count starts at one page. Each paragraph with parfNewPage and each line with
    // linfPageStart adds one.
    for (const TParagraph* p = FirstPar; p; p = p->Next) {
        if (p->Flags & parfNewPage)
            ++n;
        for (const TLine* l = p->Lines; l; l = l->Next)
            if (l->Flags & linfPageStart)
                ++n;
    }
    return n;
}

bool TRtRTFText::IsLastPage(int32_t PageIndex)
{
    // The page count is computed once and cached until pageCountValid_ is cleared, as
    // SetMemoryFormat does.
    if (!pageCountValid_) {
        pageCount_ = CountPages();
        pageCountValid_ = true;
    }
    return PageIndex == pageCount_ - 1;
}

// ---- whole paragraphs by index --------------------------------------------------------------------------------

void TRtRTFText::AddParText(int32_t N, const uint8_t* Chars, const TAttr* Attr, int32_t Count)
{
    TParagraph* p = FirstPar;
    // An N past the end selects the last paragraph, and a negative N selects the first.
    for (int32_t i = 0; p && p->Next && i < N; ++i)
        p = p->Next;
    // A paragraph without lines is left unchanged.
    if (!p || !p->Lines)
        return;
    SetParChars(p, Chars, std::max(Count, 0), Attr);
    UpdateAfterChange(true);
}

void TRtRTFText::InsertParText(int32_t N, const uint8_t* Chars, const TAttr* Attr, int32_t Count)
{
    Count = std::max(Count, 0);
    TParagraph* target;
    // With N at or below 0, FirstPar is cleared so that InsertPar builds p as a lone paragraph.
    // The old chain is then hung behind it and renumbered from p.
    if (N <= 0 && !IsEmpty()) {
        TParagraph* p = nullptr;
        TParagraph* oldFirst = FirstPar;
        FirstPar = nullptr;
        InsertPar(p, Count + 4);
        p->Next = oldFirst;
        if (oldFirst)
            oldFirst->Prior = p;
        ParChainChanged();
        RenumberFrom(p);
        target = p;
    } else if (IsEmpty()) {
        target = FirstPar;
        if (!target) {
            InsertPar(target, Count + 4);
        }
    } else {
        // The new paragraph becomes paragraph N, after the one before it.
        TParagraph* p = FirstPar;
        // p stops at paragraph N - 1, or at the last one. For example, N = 2 advances once to
        // paragraph 1, and the new paragraph gets index 2. The capacity requested is Count + 4.
        for (int32_t i = 1; p->Next && i < N; ++i)
            p = p->Next;
        target = p;
        InsertPar(target, Count + 4);
    }
    SetParChars(target, Chars, Count, Attr);
    UpdateAfterChange(true);
}

void TRtRTFText::DeleteParIndex(int32_t N)
{
    TParagraph* p = GetParByIndex(N);
    if (!p)
        return;
    // The cursor must not stay in a paragraph being removed.
    if (p == CursorPar) {
        // The only paragraph is kept and emptied instead of deleted.
        if (!p->Prior && !p->Next) {
            for (TLine* l = p->Lines; l; l = l->Next)
                if (l->Chars)
                    DeleteLineChars(l, 0, l->Length);
            MarkChanged(p);
            return;
        }
        // The cursor moves to the next paragraph, or to the previous one when p is last.
        MoveCursorOff(p, p->Next ? p->Next : p->Prior);
    }
    // Lines go from the last one, so that the first line's deletion removes the paragraph.
    for (;;) {
        TLine* last = GetLastLine(p);
        if (!last)
            break;
        const bool firstLine = last == p->Lines;
        // Deleting the first line removes p itself, so p must not be touched after that.
        DeleteLine(p, last);
        if (firstLine)
            break;
    }
}

// ---- the memory format ----------------------------------------------------------------------------------------

void TRtRTFText::SetMemoryFormat(int32_t Value)
{
    // The value 0 selects rich text and 1 selects plain text; any other value is ignored.
    if (Value != 0 && Value != 1)
        return;
    const TRtMemoryFormat format = Value == 0 ? fmRichText : fmPlainText;
    // When the format is unchanged, the text is empty or the store is Busy, only the format flag
    // is recorded and no lines are converted.
    if (format == memoryFormat_ || !FirstPar || Busy) {
        memoryFormat_ = format;
        header_->RichText = format == fmRichText ? 1 : 0;
        return;
    }
    if (format == fmRichText) {
        // A zero font size is replaced by RtDefaultFontSize before it is copied into every
        // character.
        if (CurrentAttr.Size <= 0)
            CurrentAttr.Size = uint16_t(RtDefaultFontSize);
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            for (TLine* l = p->Lines; l; l = l->Next) {
                if (!l->Chars)
                    continue;
                // Every allocated slot gets CurrentAttr, including those beyond Length. Widths
                // come from the current width block, and a tab is measured as a space.
                AllocLineAttrs(l, l->Capacity);
                if (!l->Attrs)
                    throw std::bad_alloc();
                for (int32_t i = 0; i < l->Capacity; ++i) {
                    TAttr& a = l->Attrs[i];
                    a = CurrentAttr;
                    uint8_t ch = l->Chars[i];
                    if (ch == 9)
                        ch = 32;
                    a.Width = CurrentWidthBlock ? CurrentWidthBlock->Widths[ch].Width : 0;
                }
                l->Height = CurrentAttr.Height;
                l->Base = CurrentAttr.Base;
            }
            // Each paragraph is flagged for reformatting, and UpdateAfterChange below lays it out
            // again.
            p->Flags |= parfReformat;
        }
    } else {
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            for (TLine* l = p->Lines; l; l = l->Next) {
                // Going to plain text drops all attributes. Line metrics fall back to the cache
                // defaults.
                std::free(l->Attrs);
                l->Attrs = nullptr;
                l->Height = uint16_t(CacheDefaultHeight);
                l->Base = uint16_t(CacheDefaultBase);
            }
            p->Flags |= parfReformat;
        }
    }
    memoryFormat_ = format;
    header_->RichText = format == fmRichText ? 1 : 0;
    // Page breaks depend on the layout, so the cached page count is dropped.
    pageCountValid_ = false;
    UpdateAfterChange(true);
}

// ---- merging a detached chain ----------------------------------------------------------------------------------

namespace {

void AppendLines(TLine* After, TLine* Lines)
{
    // Lines must be a detached list. It is inserted between After and After's old successor.
    if (!Lines)
        return;
    TLine* tail = After->Next;
    After->Next = Lines;
    Lines->Prior = After;
    TLine* last = Lines;
    while (last->Next)
        last = last->Next;
    last->Next = tail;
    if (tail)
        tail->Prior = last;
}

TLine* LastOf(TLine* L)
{
    // This returns null for a null list.
    while (L && L->Next)
        L = L->Next;
    return L;
}

// Only indents, spacing, tabs and colours are copied. Flags, lines, cell and links stay as they
// are.
void CopyLayoutProps(TParagraph& Dest, const TParagraph& Src)
{
    Dest.IndentLeft = Src.IndentLeft;
    Dest.IndentRight = Src.IndentRight;
    Dest.IndentFirst = Src.IndentFirst;
    Dest.SpaceBefore = Src.SpaceBefore;
    Dest.SpaceAfter = Src.SpaceAfter;
    Dest.SpaceBetween = Src.SpaceBetween;
    Dest.Tabs = Src.Tabs;
    Dest.Color = Src.Color;
    Dest.Shading = Src.Shading;
    Dest.PatColor = Src.PatColor;
}

}  // namespace

bool TRtRTFText::InsertParagraphs(TParagraph*& Par, TLine*& Line, int32_t& Pos, TParagraph* Chain)
{
    if (!Chain)
        return false;
    if (!Par) {
        // An empty text takes the chain as its whole paragraph chain.
        if (!FirstPar) {
            FirstPar = Chain;
            Chain->Prior = nullptr;
            ParChainChanged();
            RenumberFrom(Chain);
        }
        // The position is left at the chain's start.
        Par = Chain;
        Line = Chain->Lines;
        Pos = 0;
        MarkChanged(Chain);
        return true;
    }
    if (!Line)
        Line = Par->Lines;
    if (!Line)
        return false;
    // Pos is clamped into the line before any split uses it.
    Pos = std::clamp<int32_t>(Pos, 0, Line->Length);
    TParagraph* P = Par;
    const bool pCell = (P->Flags & parfTableCell) != 0;
    const bool cCell = (Chain->Flags & parfTableCell) != 0;

    // A table pasted into a table overwrites cells in place, except while a drop is being
    // inserted. The chain is freed afterwards, and false is returned because no paragraphs were
    // added.
    if (pCell && cCell && !InsertingDrop) {
        ReplaceCellsByCells(P, Chain);
        FreeParChain(Chain);
        Line = Par->Lines;
        Pos = 0;
        return false;
    }
    // This is taken before any split, while P's last line is still the text's end.
    const bool atTextEnd = !P->Next && !Line->Next && Pos == Line->Length;
    // Into a non-table cell target, the chain becomes lines of that cell.
    if (pCell) {
        InsertChainIntoCell(P, Line, Pos, Chain);
        return false;
    }

    // A table chain goes into a paragraph of its own. A paragraph holding a single empty line is
    // used as it is; any other is split at the position.
    if (cCell && !(P->Lines == Line && !Line->Next && Line->Length == 0)) {
        if (!SplitPar(P, Line, Pos)) {
            // A protected position takes no table.
            FreeParChain(Chain);
            return false;
        }
        P = P->Next;
        Line = P->Lines;
        Pos = 0;
    }
    // true is returned only when the chain's paragraphs became paragraphs of the text.
    SpliceChain(Par, P, Line, Pos, Chain, atTextEnd);
    return true;
}

// Chain's first paragraph joins P at Line/Pos (taking P's place at its start), its further
// paragraphs follow P, and the lines after Pos end the last of them; Chain's record is freed.
// Par, Line and Pos end behind the inserted text.
void TRtRTFText::SpliceChain(TParagraph*& Par, TParagraph* P, TLine*& Line, int32_t& Pos, TParagraph* Chain,
                             bool AtTextEnd)
{
    // At the paragraph's start, P takes over the chain head's properties.
    const bool atParStart = Pos == 0 && Line == P->Lines;
    // P's paragraph mark is saved before TakeChainHeadProps can overwrite ParAttr.
    const TAttr mark = P->ParAttr;
    // The split-off tail of P is kept apart, to be hung behind the inserted text.
    TLine* rest = DetachLinesFrom(Line, Pos);
    TParagraph saved;
    bool replaced = false;
    if (Chain->Lines) {
        AppendLines(Line, Chain->Lines);
    }
    // The inserted text ends here, or at Line when the chain head had no lines.
    TLine* chainFirstEnd = Chain->Lines ? LastOf(Chain->Lines) : Line;
    // Chain no longer refers to the lines now in P.
    Chain->Lines = nullptr;
    if (atParStart) {
        // P's layout is saved so the paragraph that receives P's old tail can keep it.
        CopyLayoutProps(saved, *P);
        TakeChainHeadProps(P, Chain);
        replaced = true;
    }
    TLine* end = chainFirstEnd;
    TParagraph* endPar = P;
    if (Chain->Next) {
        // P's saved layout goes to the last chain paragraph only when P's properties were replaced
        // and the text did not end at the insertion point.
        endPar = LinkChainTail(P, Chain, replaced && !AtTextEnd ? &saved : nullptr);
        end = GetLastLine(endPar);
    }
    if (rest) {
        // If the last paragraph has no lines, the tail becomes its lines.
        if (end)
            AppendLines(end, rest);
        else
            endPar->Lines = rest;
    }
    // The paragraph that ends with the lines after Pos ends with P's mark: the inserted text brings none.
    endPar->ParAttr = mark;
    Chain->Next = nullptr;
    FreePar(Chain);
    // Positions held in the moved tail follow it into endPar.
    if (endPar != P)
        positions_.LinesMove(P, endPar);
    RenumberFrom(P);
    Par = endPar;
    // The result position is the end of the inserted text, which is the start of the moved tail.
    Line = end ? end : endPar->Lines;
    Pos = end ? end->Length : 0;
    MarkChanged(P);
    MarkChanged(endPar);
}

// Links the paragraphs after Chain's first behind P, the last of them with the layout
// Layout when given; returns that last paragraph.
TParagraph* TRtRTFText::LinkChainTail(TParagraph* P, TParagraph* Chain, const TParagraph* Layout)
{
    // Chain->Next must be non-null; the caller checks this.
    TParagraph* lastC = Chain;
    while (lastC->Next)
        lastC = lastC->Next;
    TParagraph* second = Chain->Next;
    // The chain's tail is spliced between P and P's old successor.
    lastC->Next = P->Next;
    if (P->Next)
        P->Next->Prior = lastC;
    P->Next = second;
    second->Prior = P;
    ParChainChangedAfter(P);
    if (Layout)
        CopyLayoutProps(*lastC, *Layout);
    // Each inserted paragraph is marked, up to and including lastC.
    for (TParagraph* q = second; q != lastC->Next; q = q->Next)
        MarkChanged(q);
    return lastC;
}

// Cell by cell into the cells of the target rows from Target on; the chain's lines move.
void TRtRTFText::ReplaceCellsByCells(TParagraph* Target, TParagraph* Chain)
{
    // before is Target's column, meaning the number of cells ahead of it in its row, counted back
    // through parfNotFirstCell. For example, Target as the third cell gives 2.
    int32_t before = 0;
    for (const TParagraph* q = Target; q->Prior && (q->Flags & parfNotFirstCell); q = q->Prior)
        ++before;
    TParagraph* t = Target;
    TParagraph* s = Chain;
    while (t && s) {
        // The target cell as it was, lines, properties and cell record, for undo.
        SaveUndo(t, ukParagraph, ulPaste);
        // The swap gives the target the chain's lines. The chain keeps the old ones and they are
        // freed with it.
        std::swap(t->Lines, s->Lines);
        MarkChanged(t);
        t->Tabs = s->Tabs;
        t->IndentLeft = s->IndentLeft;
        t->IndentRight = s->IndentRight;
        t->IndentFirst = s->IndentFirst;
        t->StyleFields[0] = s->StyleFields[0];
        t->Color = s->Color;
        t->Shading = s->Shading;
        t->PatColor = s->PatColor;
        // The cell's name, command and value are copied only when the source cell has a name or a
        // command.
        if (t->Cell && s->Cell && (!s->Cell->Name.empty() || !s->Cell->Command.empty())) {
            t->Cell->Name = s->Cell->Name;
            t->Cell->Command = s->Cell->Command;
            t->Cell->Value = s->Cell->Value;
        }
        // The cell's old lines go with the chain: every position in it goes to the cell's start.
        positions_.ParagraphGoes(t, t);
        // While both rows go on, the walk steps to the next cell of each.
        const bool sRowGoesOn = (s->Flags & parfNotLastCell) && s->Next && (s->Next->Flags & parfTableCell);
        const bool tRowGoesOn = (t->Flags & parfNotLastCell) && t->Next && (t->Next->Flags & parfTableCell);
        if (sRowGoesOn && tRowGoesOn) {
            s = s->Next;
            t = t->Next;
            continue;
        }
        // End of a row: both move on to their next rows.
        while (s && (s->Flags & parfNotLastCell) && s->Next)
            s = s->Next;
        s = s ? s->Next : nullptr;
        if (s && !(s->Flags & parfTableCell))
            s = nullptr;
        while ((t->Flags & parfNotLastCell) && t->Next)
            t = t->Next;
        t = t->Next;
        if (t && !(t->Flags & parfTableCell))
            t = nullptr;
        // The target goes to column before of its new row. It becomes null when that row is too
        // short, which stops the copy.
        for (int32_t i = 0; t && i < before; ++i)
            t = (t->Flags & parfNotLastCell) && t->Next ? t->Next : nullptr;
    }
}

// Cuts the lines after Pos of Line off its paragraph; returns the first of them.
TLine* TRtRTFText::DetachLinesFrom(TLine* Line, int32_t Pos)
{
    // Split also at the line's end: the positions there go with the rest, behind what comes in.
    TLine* rest = SplitLineAt(Line, Pos);
    // Both links are cut, so the rest is a free list for AppendLines.
    if (rest) {
        Line->Next = nullptr;
        rest->Prior = nullptr;
    }
    return rest;
}

// Into a cell the chain goes as lines of the cell, its paragraphs joined by line feeds;
// the chain is freed. Line and Pos end behind the inserted text.
void TRtRTFText::InsertChainIntoCell(TParagraph* P, TLine*& Line, int32_t& Pos, TParagraph* Chain)
{
    // An empty cell takes the chain head's layout.
    if (Pos == 0 && P->Lines == Line && !Line->Next && Line->Length == 0)
        CopyLayoutProps(*P, *Chain);
    TLine* rest = DetachLinesFrom(Line, Pos);
    TLine* cur = Line;
    for (TParagraph* c = Chain; c; c = c->Next) {
        // A line feed goes between two paragraphs only when the new one has text and the current
        // line is not empty. Empty paragraphs add no break.
        if (c != Chain && GetParLength(c) > 0 && cur->Length > 0) {
            const TAttr* before = cur->Attrs ? &cur->Attrs[cur->Length - 1] : nullptr;
            const uint8_t lf = 10;
            ReplaceChars(P, cur, before, 1, &lf, 0, cur->Length);
        }
        if (c->Lines) {
            // The paragraph's lines move into the cell, and cur follows to their end.
            AppendLines(cur, c->Lines);
            cur = LastOf(c->Lines);
            c->Lines = nullptr;
        }
    }
    if (rest)
        AppendLines(cur, rest);
    while (Chain) {
        TParagraph* next = Chain->Next;
        FreePar(Chain);
        Chain = next;
    }
    // The position is left at the start of the old rest, or at the end of the inserted text when
    // there is no rest.
    Line = rest ? rest : cur;
    Pos = rest ? 0 : cur->Length;
    MarkChanged(P);
}

// P takes the properties and cell of the chain's first paragraph, keeping its own place,
// lines, objects and page break.
void TRtRTFText::TakeChainHeadProps(TParagraph* P, TParagraph* Chain)
{
    // These are P's identity and ownership fields, which the whole-record copy below would
    // overwrite.
    const uint32_t newPage = P->Flags & parfNewPage;
    TParagraph* next = P->Next;
    TParagraph* prior = P->Prior;
    TLine* lines = P->Lines;
    const uint32_t serial = P->Serial;
    const int32_t index = P->Index;
    TRtParObject* objects = P->Objects;
    TRtCell* cell = P->Cell;
    TRtCell* chainCell = Chain->Cell;
    // The chain's cell is taken so that Chain no longer refers to it once it moves to P.
    Chain->Cell = nullptr;
    *P = *Chain;
    P->Next = next;
    P->Prior = prior;
    P->Lines = lines;
    P->Serial = serial;
    P->Index = index;
    P->Objects = objects;
    // P keeps its own page break in addition to whatever flags the chain head brought.
    P->Flags |= newPage;
    // A cell brought by the chain replaces P's own, which is deleted; otherwise P keeps its cell.
    if (chainCell) {
        delete cell;
        P->Cell = chainCell;
    } else {
        P->Cell = cell;
    }
    Chain->Objects = nullptr;
}
