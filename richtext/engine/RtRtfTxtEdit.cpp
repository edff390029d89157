// Editing at the cursor: typing, control characters, deleting the selection
// and the attribute changes of the selection. Every edit is recorded on the
// text's undo stack inside an undo group, so that one key undoes as one step.
#include "RtRtfTxtInput.h"

#include "RtFont.h"
#include "RtHeaderFooter.h"
#include "RtNumbering.h"
#include "RtObjectEnv.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// True only for an existing paragraph made of exactly one line that holds no characters. A null
// paragraph, a paragraph without lines, or one whose single line has text gives false.
bool ParEmpty(const TParagraph* Par)
{
    return Par && Par->Lines && !Par->Lines->Next && Par->Lines->Length == 0;
}

// Par must not be null. A paragraph counts as numbered when either its numbering style or its
// level is nonzero, so a level set without a style still counts.
bool Numbered(const TParagraph* Par) { return Par->Number != 0 || Par->NumLevel != 0; }

} // namespace

// ---- helpers --------------------------------------------------------------------------------------------

int32_t TRtRTFTextInput::ParHeight(const TParagraph* Par) const
{
    // Adds up the heights of all lines of Par. Each line's SpaceAbove and SpaceBelow are left out.
    // A null paragraph, or one without lines, gives 0.
    int32_t h = 0;
    for (const TLine* l = Par ? Par->Lines : nullptr; l; l = l->Next)
        h += l->Height;
    return h;
}

// The cursor's line while its paragraph stands as its last break left it, else null.
TLine* TRtRTFTextInput::CursorLineAsBroken() const
{
    // The result is only a hint for Rebreak's Changed argument. It is taken before an edit and is
    // dropped whenever the paragraph is already flagged parfReformat.
    return CursorPar && !(CursorPar->Flags & parfReformat) ? CursorLine : nullptr;
}

// Measures and re-breaks Par; with Reformat the page layout follows. So it does when the
// paragraph's lines changed in number, height or the room their line spacing lets them reach past
// a page's end, or when a header or footer edited in the body's place was emptied or filled again:
// its copies in the page gaps take room only while it has text. Otherwise the page layout would
// place the lines where they stood, gaps between pages included.
TRtEditResult TRtRTFTextInput::Rebreak(TParagraph* Par, bool Reformat, TLine* Changed)
{
    if (!Par)
        return erNothing;
    // Snapshot of each line before re-breaking. The top is kept so it can be restored, and the
    // height and allowance are kept to compare against the new break.
    struct TWas {
        int32_t Top, Height, Allowance;
    };
    std::vector<TWas> before;
    for (const TLine* l = Par->Lines; l; l = l->Next)
        before.push_back({l->Top, l->Height, LineSpacingAllowance(Par, l)});
    MeasureParagraph(Par);
    // BreakParagraph's result picks the repaint: 2 gives erParagraph, 3 or more forces a full
    // layout, and anything else gives erLines.
    const int32_t r = BreakParagraph(Par, true, Changed);
    size_t n = 0;
    bool same = true;
    // Line-by-line comparison. A longer new break fails on the index test: with 3 lines before and
    // 4 after, n reaches 3 and 3 < 3 is false. A shorter one ends the loop early and fails the
    // count check below.
    for (const TLine* l = Par->Lines; l && same; l = l->Next, ++n)
        same = n < before.size() && l->Height == before[n].Height &&
               LineSpacingAllowance(Par, l) == before[n].Allowance;
    same = same && n == before.size();
    // The flag stored as EditedSpecialTextWasEmpty is compared with the special text's emptiness
    // now. A change in either direction counts.
    const bool roomChanged = EditedSpecialText && EditedSpecialText->IsEmpty() != EditedSpecialTextWasEmpty;
    if (Reformat || r >= 3 || !same || roomChanged) {
        // The whole text is laid out again from its start.
        ReformatText(nullptr);
        return erLayout;
    }
    n = 0;
    // This is only reached when the line count is unchanged, so each index into before is valid.
    // The old tops come back because the page layout is left untouched.
    for (TLine* l = Par->Lines; l; l = l->Next)
        l->Top = before[n++].Top;
    return r == 2 ? erParagraph : erLines;
}

void TRtRTFTextInput::RemoveNumbering(TParagraph* Par)
{
    // The undo record is taken before numbering and indents change, so undo restores both.
    SaveUndo(Par, ukParagraph, ulIndent);
    Par->Number = 0;
    Par->NumLevel = 0;
    // The hanging indent is folded back into the left indent, never below 0. For example, left 360
    // and first -360 become 0 and 0, and left 100 and first -360 also become 0 and 0.
    if (!EditOptions.Has(rtNoAutomaticHangingBulletsAndNumbers) && Par->IndentFirst < 0) {
        Par->IndentLeft = int16_t(std::max(0, Par->IndentLeft + Par->IndentFirst));
        Par->IndentFirst = 0;
    }
    Par->Flags |= parfReformat;
    // The flag makes the next FinishCharsAtCursor run UpdateNumbering once for the whole edit.
    RenumberPending = true;
    if (OnParagraphChanged)
        OnParagraphChanged(OwnerControl, Par);
}

bool TRtRTFTextInput::FieldAllowsChar()
{
    // Any nonzero marker state at the cursor counts as a place where a field accepts typing.
    return GetMarkerStateAt(CursorPar, CursorLine, CursorPos) != 0;
}

void TRtRTFTextInput::RepaintCursorLines(TRtEditResult Result)
{
    // Nothing is painted while painting is suspended or while there is no cursor paragraph.
    if (Suspended() || !CursorPar)
        return;
    // The window painted from another text is painted anew as a whole.
    if (Result == erLayout || FullRepaintRequested || PaintedTextId != EditedHeaderFooterId()) {
        // The request is cleared before Refresh, so it is served only once.
        FullRepaintRequested = false;
        Refresh();
        return;
    }
    if (Result == erNothing)
        return;
    // Changed lines that touch one another are painted as one band.
    TLine* first = nullptr;
    TLine* last = nullptr;
    // The loop makes one extra pass with l null, so the last open band is flushed before the
    // break.
    for (TLine* l = CursorPar->Lines;; l = l->Next) {
        // With erParagraph, every line of the paragraph is painted. Otherwise only lines flagged
        // linfChanged are painted.
        const bool changed = l && (Result == erParagraph || (l->Flags & linfChanged));
        // A band ends at an unchanged line or at a gap. A line joins the band only if its top
        // minus its space above equals the band's bottom. For example, a last line with Top 100,
        // Height 20 and SpaceBelow 0 is followed only by a line at Top - SpaceAbove = 120.
        if (first && (!changed || l->Top - l->SpaceAbove != last->Top + last->Height + last->SpaceBelow)) {
            RepaintLine(CursorPar, first, last);
            first = nullptr;
        }
        if (!l)
            break;
        if (changed) {
            if (!first)
                first = l;
            last = l;
            // The changed mark is cleared as the line is taken into a band, so a later repaint
            // skips it.
            l->Flags &= uint16_t(~linfChanged);
        }
    }
    // A header or footer edited in the body's place shows in the page gaps too.
    RepaintEditedSpecialCopies();
}

// ---- inserting -------------------------------------------------------------------------------------------

void TRtRTFTextInput::InsertText(const AnsiString& Text)
{
    // Only text of at most one character is painted at once. Longer strings still notify the
    // cursor move but are not repainted here.
    InsertTextAndPaint(Text, Text.size() < 2);
}

void TRtRTFTextInput::InsertTextAndPaint(const AnsiString& Text, bool Repaint)
{
    // InsertBusy stays set while OnBeforeChange and OnAfterChange run, so an insert started from
    // those handlers returns at once.
    if (FormatLock || InsertBusy)
        return;
    InsertBusy = true;
    if (OnBeforeChange)
        OnBeforeChange(OwnerControl);
    TRtEditResult r = erNothing;
    // Without a first paragraph or cursor paragraph nothing is inserted, but both change events
    // still fire.
    if (FirstPar && CursorPar)
        r = InsertCharsAtCursor(Text);
    if (Repaint && !Suspended()) {
        RepaintCursorLines(r);
        ShowCursor();
    }
    NotifyCursorMove();
    if (OnAfterChange)
        OnAfterChange(OwnerControl);
    InsertBusy = false;
}

TRtEditResult TRtRTFTextInput::InsertCharsAtCursor(const AnsiString& Text)
{
    if (!CursorPar || !CursorLine)
        return erNothing;
    // A leading byte of 1 marks the reference character of an object. PrepareCharsAtCursor then
    // keeps its object bits and leaves the object frame shown.
    const char* s = Text.c_str();
    PrepareCharsAtCursor(uint8_t(s[0]) == 1);
    const bool fieldMode = ProtectOptions.Has(ppAllExceptForEditFields);
    TRtEditResult result = erNothing;
    bool pageBreak = false;
    uint8_t prev = 0;
    // In double-byte mode a lead byte forces insert mode for the byte after it.
    const bool dbcs = DBCSMode.Has(rtdb_Enabled);
    bool afterLead = false;
    const bool startedEmpty = ParEmpty(CursorPar);
    // The text is read up to its first zero byte. An empty string inserts nothing, but still runs
    // FinishCharsAtCursor and closes the undo group.
    for (size_t i = 0; s[i]; ++i) {
        const uint8_t ch = uint8_t(s[i]);
        // Line feeds are dropped either always or only right after a carriage return. In "a\r\nb"
        // with SkipLineFeedAfterCR, the 10 is skipped and prev becomes 10.
        if (ch == 10 && (SkipLineFeeds || (SkipLineFeedAfterCR && prev == 13))) {
            prev = ch;
            continue;
        }
        prev = ch;
        // Reading one past i is in range because the string ends with a zero byte.
        const uint8_t next = uint8_t(s[i + 1]);
        // A character ends its run when the text ends or a break or delete code follows. Only such
        // a character re-breaks the paragraph; the others defer it through PendingReformat. In
        // "ab\r", 'a' defers and 'b' re-breaks.
        const bool lastOfRun = next == 0 || next == 13 || next == 12 || next == 8 || next == 127;
        // The caller's insert mode is saved and restored around each character. Only the forced
        // insert for a trail byte is undone this way.
        const bool insertMode = InsertMode;
        if (afterLead)
            InsertMode = true;
        const TRtEditResult r = fieldMode && ch != 8 && ch != 127 ? InsertFieldChar(ch, lastOfRun)
                                                                  : InsertCharOrControl(ch, lastOfRun, pageBreak);
        InsertMode = insertMode;
        // The byte after a lead byte is its trail. The !afterLead test keeps a trail byte from
        // being read as the lead of a new pair.
        afterLead = dbcs && !afterLead && IsLeadByte(ch, &CurrentAttr);
        // The strongest repaint need of any single character becomes the result.
        result = std::max(result, r);
    }
    // A numbered paragraph counts once it holds a character: its first one, or the loss of its
    // last one, moves the numbers after it.
    if (CursorPar && Numbered(CursorPar) && (startedEmpty || ParEmpty(CursorPar)))
        RenumberPending = true;
    // Page breaks, renumbering and edit-box checks are handled once for the whole string, after
    // every character is in.
    result = std::max(result, FinishCharsAtCursor(pageBreak));
    // Closes the group BeginUndoGroup opened in PrepareCharsAtCursor, so the whole string undoes
    // as one step.
    EndUndoGroup();
    return result;
}

void TRtRTFTextInput::PrepareCharsAtCursor(bool ObjectChar)
{
    // Any object frame is hidden before ordinary typing. An object's own character leaves it
    // shown.
    if (!ObjectChar && ObjectEnv)
        ObjectEnv->HideFrame();
    // The edit-box state is saved before the edit, so CheckEditBox in FinishCharsAtCursor can
    // compare against it.
    SaveEditBoxState();
    BeginUndoGroup();
    // An object's reference character keeps the object bits it is inserted with.
    if (!Loading && !ObjectChar) {
        // During loading, attributes are taken as they come. Otherwise typed text never carries
        // the insertpoint or object bits.
        CurrentAttr.Style.Exclude(afsIsInsertpoint);
        CurrentAttr.Style.Exclude(afsIsObject);
    }
    // The afsWasChecked mark is removed from the characters on both sides of the cursor. Each
    // index is bounds-checked: with Length 5 and CursorPos 5, only index 4 is cleared.
    if (CursorLine->Attrs) {
        if (CursorPos > 0 && CursorPos - 1 < CursorLine->Length)
            CursorLine->Attrs[CursorPos - 1].Style.Exclude(afsWasChecked);
        if (CursorPos < CursorLine->Length)
            CursorLine->Attrs[CursorPos].Style.Exclude(afsWasChecked);
    }
}

TRtEditResult TRtRTFTextInput::InsertFieldChar(uint8_t Ch, bool LastOfRun)
{
    // Only text inside a field can be typed, never its markers.
    if (Ch == RtFieldStart || Ch == RtFieldEnd || !FieldAllowsChar())
        return LastOfRun ? EndRefusedRun() : erNothing;
    // The field bits apply only to this one character. CurrentAttr is restored, so text typed
    // after the field is unmarked.
    const TAttr saved = CurrentAttr;
    CurrentAttr.Style.Include(afsAutomatic);
    CurrentAttr.Tag = CurrentFieldTag;
    const TRtEditResult r = InsertOneChar(Ch, LastOfRun);
    CurrentAttr = saved;
    return r;
}

TRtEditResult TRtRTFTextInput::InsertCharOrControl(uint8_t Ch, bool LastOfRun, bool& PageBreakMade)
{
    switch (Ch) {
    // Backspace (8) and delete (127) act like their keys, and any selection goes first.
    case 8: return Backspace();
    case 127: return DeleteAtCursor();
    case 12:
    case 13: {
        // A break takes the selection's place first: the paragraph the deletion leaves the cursor
        // in decides whether the break falls in a table cell.
        const TRtEditResult deleted = HasCompleteSelection() && DeleteSelection(false) ? erLayout : erNothing;
        if (Ch == 12) {
            PageBreakMade = true;
            return std::max(deleted, PageBreak());
        }
        // Inside a table cell, a carriage return is stored as a character, so the cell is never
        // split into two paragraphs here.
        if (CursorPar->Flags & parfTableCell)
            return std::max(deleted, InsertOneChar(Ch, LastOfRun));
        // A carriage return outside a cell splits the paragraph at the cursor without starting a
        // new page.
        return std::max(deleted, BreakParagraphAt(false));
    }
    default: return InsertOneChar(Ch, LastOfRun);
    }
}

TRtEditResult TRtRTFTextInput::FinishCharsAtCursor(bool PageBreakMade)
{
    // Even a plain insert reports erLines, so the cursor line is always repainted.
    TRtEditResult result = erLines;
    if (PageBreakMade) {
        // A page break moves every later line, so the whole text is laid out and the cursor is
        // brought into view.
        ReformatText(nullptr);
        ShowCursor();
        if (OnPageBreak)
            OnPageBreak(OwnerControl);
        result = erLayout;
    }
    // The lines whose numbers changed are painted anew.
    if (RenumberPending) {
        RenumberPending = false;
        // UpdateNumbering reports whether any number changed. If one did, the whole layout is
        // repainted.
        if (UpdateNumbering())
            result = erLayout;
    }
    // In an edit-box mode, a cursor-paragraph line marked linfPageStart forces a full reformat of
    // the text.
    if (!EditBoxModes.Empty() && CursorPar)
        for (TLine* l = CursorPar->Lines; l; l = l->Next)
            if (l->Flags & linfPageStart) {
                ReformatText(nullptr);
                break;
            }
    if (CursorLine)
        CursorLine->Flags |= linfChanged;
    // Bookmark ranges are marked again from the first paragraph, but not while loading. The flag
    // is cleared first.
    if (ObjRefList()->BookmarksChanged && !Loading) {
        ObjRefList()->BookmarksChanged = false;
        MarkBookmarkRanges(FirstPar, 0);
    }
    PendingScroll = false;
    // The edit-box modes check the text as it is now (and may take the edit back).
    if (EditBoxStoreActive) {
        EditBoxCheckRequested = true;
        CheckEditBox();
    }
    return result;
}

TRtEditResult TRtRTFTextInput::InsertOneChar(uint8_t Ch, bool LastOfRun)
{
    TRtEditResult result = erNothing;
    // OnCursorParagraph fires when a selection is about to be replaced or typing has moved into
    // another paragraph since the last character. Plain typing in the same paragraph does not
    // repeat it.
    if (OnCursorParagraph && (HasCompleteSelection() || CursorPar != LastCursorParagraph))
        OnCursorParagraph(OwnerControl, CursorPar);
    LastCursorParagraph = CursorPar;
    // The undo record for the cursor paragraph comes before any deletion of the selection, inside
    // the group opened by PrepareCharsAtCursor.
    SaveUndo(CursorPar, ukLines, ulInput);
    // A character typed over a selection takes its place, in overwrite mode too: never the one after it.
    const bool overSelection = HasCompleteSelection() && DeleteSelection(false);
    if (overSelection)
        result = erLayout;
    // The cursor is kept within 0 and the line's length. Deleting a selection can leave it past
    // the end.
    CursorPos = std::clamp<int32_t>(CursorPos, 0, CursorLine->Length);
    // A refused character ends the run like an inserted one, so deferred re-breaking is flushed
    // when it is the last.
    auto refused = [&] { return LastOfRun ? std::max(result, EndRefusedRun()) : result; };
    if (CurrentAttrRefused())
        return refused();
    // A full line is broken first, so that its characters go on in a new line.
    if (CursorLine->Length >= RtMaxLineCapacity - 2)
        Rebreak(CursorPar, false);
    // The hint is taken after any capacity re-break and before the paragraph is marked and the
    // character goes in.
    TLine* const changed = CursorLineAsBroken();
    MarkChanged(CursorPar);
    // In overwrite mode, a footnote mark at the cursor is deleted whole first. The new character
    // is then inserted in its place rather than overwriting one more.
    const bool overMark = !InsertMode && !overSelection && TakeFootnoteMarkAtCursor();
    const bool insertMode = InsertMode;
    // After a selection or a mark has been removed, the character is inserted, never written over
    // the one after it.
    InsertMode = InsertMode || overSelection || overMark;
    // Overwriting takes the whole character at the cursor: a double-byte one loses its trail byte too.
    const bool overPair = !InsertMode && IsDBCSTwo(CursorLine, CursorPos + 1);
    const bool inserted = InsertChar(CursorPar, CursorLine, &CurrentAttr, Ch, CursorPos);
    InsertMode = insertMode;
    // The marks after one typed over take their numbers at once, as after one deleted.
    if (overMark && RenumberFootnotesNow())
        result = erLayout;
    if (!inserted)
        return refused();  // the cursor stays
    // The trail byte that followed the overwritten lead byte is still at CursorPos + 1 and goes
    // now.
    if (overPair)
        DeleteChar(CursorPar, CursorLine, CursorPos + 1);
    // Any printable character that is not a word delimiter sets SkipWordAtCursor.
    if (Ch > 32 && !RtWordDelimiter[Ch])
        SkipWordAtCursor = true;
    // In the middle of a run, the cursor advances and the re-break waits for the run's last
    // character.
    if (!LastOfRun) {
        ++CursorPos;
        PendingReformat = true;
        return std::max(result, erLines);
    }
    PendingReformat = false;
    ++CursorPos;
    // A line feed (10) or a removed footnote mark lays out the whole text. The changed-line hint
    // is dropped whenever a selection or mark was deleted, because the lines it referred to moved.
    return std::max(result, Rebreak(CursorPar, Ch == 10 || overMark, overSelection || overMark ? nullptr : changed));
}

bool TRtRTFTextInput::TakeFootnoteMarkAtCursor()
{
    // A protected mark stays, and the caller then overwrites in the normal way.
    if (IsProtected(CursorPar, CursorLine, CursorPos))
        return false;
    // FootnoteMarkAtCursor moves CursorPos to the mark's first character, so DeleteChars removes
    // the whole mark from there.
    const int32_t mark = FootnoteMarkAtCursor();
    if (mark == 0)
        return false;
    DeleteChars(mark);
    return true;
}

TRtEditResult TRtRTFTextInput::EndRefusedRun()
{
    // Only characters inserted earlier in the run set PendingReformat. Without them there is
    // nothing to re-break.
    if (!PendingReformat)
        return erNothing;
    PendingReformat = false;
    return Rebreak(CursorPar, false);
}

// ---- control characters ------------------------------------------------------------------------------------

TRtEditResult TRtRTFTextInput::PageBreak()
{
    // At the very start of the first paragraph, or of one that already starts a page, a space is
    // inserted first. The cursor then stands after it, so the split below leaves that space
    // behind.
    if (CursorPos == 0 && CursorLine == CursorPar->Lines &&
        ((CursorPar->Flags & parfNewPage) || CursorPar == FirstPar)) {
        TAttr blank = CurrentAttr;
        // The space gets the default writing style and colour indexes 0, whatever the current
        // attributes are.
        blank.Style = WrtStyle();
        blank.TextColor = 0;
        blank.BGColor = 0;
        SaveUndo(CursorPar, ukLines, ulInput);
        if (InsertChar(CursorPar, CursorLine, &blank, ' ', 0)) {
            CursorPos = 1;
            // Measured like a typed character, so that the caret stands after it.
            Rebreak(CursorPar, false);
        }
    }
    if (CursorPar->Flags & parfTableCell) {
        TParagraph* p = CursorPar;
        // A page break in a table belongs to the row. The walk goes back to the paragraph without
        // parfNotFirstCell, or to the text's first paragraph.
        while (p->Prior && (p->Flags & parfNotFirstCell))
            p = p->Prior;
        SaveUndo(p, ukProperties, ulInput);
        // The flag is toggled, so a second page break in the same row removes it again.
        p->Flags ^= parfNewPage;
        MarkChanged(p);
        Refresh();
        return erLayout;
    }
    return BreakParagraphAt(true);
}

TRtEditResult TRtRTFTextInput::BreakParagraphAt(bool PageBreak)
{
    if (OnCursorParagraph)
        OnCursorParagraph(OwnerControl, CursorPar);
    // Enter at the very start of the text adds an empty paragraph in front instead of splitting
    // the first one. A page break at the same place takes the split path.
    if (CursorPar == FirstPar && CursorLine == FirstPar->Lines && CursorPos == 0 && !PageBreak) {
        // A new empty paragraph before the first one.
        if (IsProtected(CursorPar, CursorLine, 0))
            return erNothing;
        TParagraph* old = FirstPar;
        TParagraph* n = nullptr;
        InsertPar(n, 8);
        // If InsertPar did not already put the new paragraph first, it is linked in front of the
        // old first paragraph by hand.
        if (n != FirstPar) {
            n->Next = FirstPar;
            FirstPar->Prior = n;
            FirstPar = n;
            ParChainChanged();
        }
        // The new paragraph copies the old first paragraph's indents, spacing and alignment. Its
        // numbering and style index are not copied.
        n->IndentFirst = old->IndentFirst;
        n->IndentLeft = old->IndentLeft;
        n->IndentRight = old->IndentRight;
        n->SpaceBefore = old->SpaceBefore;
        n->SpaceAfter = old->SpaceAfter;
        n->SpaceBetween = old->SpaceBetween;
        n->Align = old->Align;
        n->ParAttr = CurrentAttr;
        if (n->Lines && n->Lines->Attrs)
            n->Lines->Attrs[0] = CurrentAttr;
        RenumberFrom(FirstPar);
        // Recorded as inserted, so undo removes the paragraph again.
        SaveUndo(n, ukInserted, ulInput);
        Rebreak(n, false);
        // Every paragraph moves down, so the whole text is laid out.
        ReformatText(nullptr);
        return erLayout;
    }
    TParagraph* par = CursorPar;
    SaveUndo(par, ukParagraph, ulInput);
    if (!SplitPar(par, CursorLine, CursorPos))
        return erNothing;
    TParagraph* n = par->Next;
    // Renumbering starts at the split paragraph, so the new one after it gets its place.
    RenumberFrom(par);
    // Undoing the split removes the new paragraph again.
    SaveUndo(n, ukInserted, ulInput);
    CursorPar = n;
    CursorLine = n->Lines;
    CursorPos = 0;
    // The new half starts a page only when the split is a page break, whatever flag it brought
    // from the split.
    n->Flags &= ~parfNewPage;
    if (PageBreak)
        n->Flags |= parfNewPage;
    // An empty new paragraph takes the current character attributes, so the next character typed
    // keeps them.
    if (ParEmpty(n)) {
        n->ParAttr = CurrentAttr;
        if (n->Lines->Attrs)
            n->Lines->Attrs[0] = CurrentAttr;
    }
    if (Numbered(n))
        RenumberPending = true;
    // The first half is only re-broken. The second half then lays out the whole text once for
    // both.
    Rebreak(par, false);
    Rebreak(n, true);
    return erLayout;
}

TRtEditResult TRtRTFTextInput::Backspace()
{
    // A selection is deleted instead of a character. The result is erLayout only when something
    // was actually deleted.
    if (HasCompleteSelection() && DeleteSelection(false))
        return erLayout;
    // In edit-field protection, the start marker of a field insertpoint cannot be deleted from
    // behind.
    if (ProtectOptions.Has(ppAllExceptForEditFields) && CursorPos > 0 && CursorLine->Attrs &&
        CursorLine->Chars[CursorPos - 1] == RtFieldStart &&
        CursorLine->Attrs[CursorPos - 1].Style.Has(afsIsInsertpoint))
        return erNothing;
    // The cursor steps back one character, or two when it lands on a trail byte. For example, a
    // lead byte at 3 and its trail at 4 with CursorPos 5 give CursorPos 3, and DeleteChars then
    // removes both bytes.
    if (CursorPos > 0) {
        --CursorPos;
        if (IsDBCSTwo(CursorLine, CursorPos) && CursorPos > 0)
            --CursorPos;
        return DeleteAtCursor();
    }
    TRtEditResult result = erNothing;
    // At a line start, a hyphen mark on the line's first character is removed before anything
    // else, and the paragraph is re-broken.
    if (CursorLine->Attrs && CursorLine->Length > 0 && CursorLine->Attrs[0].Style.Has(afsHyphen)) {
        CursorLine->Attrs[0].Style.Exclude(afsHyphen);
        result = Rebreak(CursorPar, false);
    }
    // At the start of the text, AskNextBox may take the key to another box. If it does, nothing
    // more happens here.
    if (AtTextStart() && AskNextBox(true, 8))
        return result;
    const bool emptyLast = CursorLine->Length == 0 && !CursorLine->Next;
    // Backspace on an empty last line of a numbered paragraph first removes the numbering instead
    // of joining. This is skipped when the paragraph before exists and its first line is empty.
    if (emptyLast && Numbered(CursorPar) &&
        (!CursorPar->Prior || !CursorPar->Prior->Lines || CursorPar->Prior->Lines->Length != 0)) {
        RemoveNumbering(CursorPar);
        return std::max(result, Rebreak(CursorPar, true));
    }
    if (CursorLine == CursorPar->Lines) {
        // Backspace never joins the first paragraph or a table cell with what precedes it. At most
        // it clears the page break of a paragraph that has no paragraph before it.
        if (CursorPar == FirstPar || (CursorPar->Flags & parfTableCell)) {
            if (!CursorPar->Prior && (CursorPar->Flags & parfNewPage)) {
                SaveUndo(CursorPar, ukProperties, ulDeletion);
                CursorPar->Flags &= ~parfNewPage;
                CursorLine->Flags |= linfChanged;
                return std::max(result, Rebreak(CursorPar, true));
            }
            return result;
        }
        // Join with the previous visible paragraph.
        TParagraph* p = CursorPar->Prior;
        // The walk stops at a paragraph without a predecessor, even a hidden one, so the join
        // target always exists.
        while (p && ParHidden(p) && p->Prior)
            p = p->Prior;
        if (!p)
            return result;
        CursorPar = p;
        CursorLine = GetLastLine(p);
        // The cursor goes to the end of the previous paragraph. DeleteAtCursor then joins the two
        // paragraphs from there.
        CursorPos = CursorLine->Length;
        return std::max(result, DeleteAtCursor());
    }
    // A wrapped line: the last character of the previous line goes.
    TLine* prevLine = CursorLine->Prior;
    // The previous line's last character must exist and be unprotected. Otherwise only the hyphen
    // change made above, if any, is reported.
    if (prevLine->Length == 0 || IsProtected(CursorPar, prevLine, prevLine->Length - 1))
        return result;
    SaveUndo(CursorPar, ukLines, ulDeletion);
    int32_t pos = prevLine->Length - 1;
    if (IsDBCSTwo(prevLine, pos) && pos > 0)
        --pos;
    CursorLine = prevLine;
    CursorPos = pos;
    // A footnote mark goes whole, and the marks after it are numbered again at once.
    if (const int32_t mark = FootnoteMarkAtCursor(); mark > 0) {
        DeleteChars(mark);
        RenumberFootnotesNow();
    } else
        DeleteChar(CursorPar, prevLine, pos);
    // The cursor line itself changed, so the whole layout follows.
    Rebreak(CursorPar, true);
    return erLayout;
}

int32_t TRtRTFTextInput::FootnoteMarkAtCursor()
{
    const TAttr* a = CursorLine->Attrs;
    // The result is 0 without attributes, outside the line, or when the character is not a
    // footnote mark. In that case the cursor does not move.
    if (!a || CursorPos < 0 || CursorPos >= CursorLine->Length || !a[CursorPos].Style.Has(afsIsFootnote))
        return 0;
    auto sameMark = [&](int32_t I) { return a[I].Style.Has(afsIsFootnote) && a[I].Tag == a[CursorPos].Tag; };
    int32_t end = CursorPos + 1;
    // The run of characters with the same footnote tag around the cursor is the mark. For example,
    // a mark over 4 to 6 with the cursor at 5 moves the cursor to 4, ends at 7 and returns 3.
    while (CursorPos > 0 && sameMark(CursorPos - 1))
        --CursorPos;
    while (end < CursorLine->Length && sameMark(end))
        ++end;
    return end - CursorPos;
}

bool TRtRTFTextInput::RenumberFootnotesNow()
{
    // The text is formatted anew only when NumberFootnotes reports a change.
    if (!NumberFootnotes())
        return false;
    FormatAll(false);
    return true;
}

void TRtRTFTextInput::ResetLastParagraph()
{
    TParagraph* p = CursorPar;
    SaveUndo(p, ukParagraph, ulDeletion);
    // Every line after the first is deleted. The first line stays so the paragraph keeps a place
    // for the cursor.
    for (TLine* l = p->Lines ? p->Lines->Next : nullptr; l;) {
        TLine* n = l->Next;
        DeleteLine(p, l);
        l = n;
    }
    ReleaseParRefs(p);
    // Only the table-cell flags survive. Every other flag, including parfNewPage, is cleared.
    p->Flags &= parfTableCell | parfNotFirstCell | parfNotLastCell;
    p->Flags |= parfReformat;
    CursorLine = p->Lines;
    CursorPos = 0;
    // Removing the numbering raises OnParagraphChanged itself, so the event fires exactly once on
    // either branch.
    if (Numbered(p))
        RemoveNumbering(p);
    else if (OnParagraphChanged)
        OnParagraphChanged(OwnerControl, p);
}

TRtEditResult TRtRTFTextInput::DeleteAtCursor()
{
    if (HasCompleteSelection() && DeleteSelection(false))
        return erLayout;
    // In edit-field protection, the end marker of a field insertpoint cannot be deleted from in
    // front.
    if (ProtectOptions.Has(ppAllExceptForEditFields) && CursorPos < CursorLine->Length && CursorLine->Attrs &&
        CursorLine->Chars[CursorPos] == RtFieldEnd && CursorLine->Attrs[CursorPos].Style.Has(afsIsInsertpoint))
        return erNothing;
    CursorPos = std::clamp<int32_t>(CursorPos, 0, CursorLine->Length);
    // The cursor is at the paragraph's end when it stands at or past the end of its last line.
    // Delete then acts on the paragraph boundary.
    const bool parEnd = CursorPos >= CursorLine->Length && !CursorLine->Next;
    if (parEnd) {
        if (!CursorPar->Next) {
            // Delete in an empty last paragraph resets it, but only when it is numbered or has a
            // paragraph before it. A lone unnumbered empty paragraph is left as it is.
            if (CursorLine->Length == 0 && CursorLine == CursorPar->Lines &&
                (Numbered(CursorPar) || CursorPar->Prior)) {
                ResetLastParagraph();
                return Rebreak(CursorPar, true);
            }
            return erNothing;
        }
        TParagraph* next = CursorPar->Next;
        while (next && ParHidden(next) && next->Next)
            next = next->Next;
        if (next != CursorPar->Next)
            return erNothing;  // hidden paragraphs are never joined through
        if (!next->Lines || IsProtected(next, next->Lines, 0))
            return erNothing;
        // With rtDontJoinParsWithDifferentStyles, paragraphs of different style indexes stay
        // apart.
        if (EditOptions.Has(rtDontJoinParsWithDifferentStyles) && next->StyleIndex != CursorPar->StyleIndex)
            return erNothing;
        // From body text into a table, delete goes into the first cell and deletes there instead
        // of joining across the table's edge.
        if ((next->Flags & parfTableCell) && !(CursorPar->Flags & parfTableCell)) {
            CursorPar = next;
            CursorLine = next->Lines;
            CursorPos = 0;
            return DeleteAtCursor();
        }
        if (CursorPar->Flags & parfTableCell)
            return erNothing;  // a cell is never joined with what follows
        const bool pageBreakNext = (next->Flags & parfNewPage) != 0;
        // The joined paragraph keeps its own numbering: the list either one was in counts anew.
        const bool numbered = Numbered(CursorPar) || Numbered(next);
        // The surviving paragraph is recorded before the next one is recorded as deleted, so undo
        // can split them again.
        SaveUndo(CursorPar, ukParagraph, ulDeletion);
        SaveUndo(next, ukDeleted, ulDeletion);
        // A delete at the paragraph's end takes the boundary, and the next paragraph's text joins
        // this one.
        DeleteChars(1);
        RenumberFrom(CursorPar);
        // A join that leaves no characters gives the paragraph the current attributes, so typing
        // continues in them.
        if (ParEmpty(CursorPar))
            CursorPar->ParAttr = CurrentAttr;
        RenumberPending = RenumberPending || numbered;
        Rebreak(CursorPar, true);
        // A page break that started the joined paragraph is gone, and OnPageBreak reports this.
        if (pageBreakNext) {
            ShowCursor();
            if (OnPageBreak)
                OnPageBreak(OwnerControl);
        }
        return erLayout;
    }
    if (IsProtected(CursorPar, CursorLine, CursorPos))
        return erNothing;
    const int32_t mark = FootnoteMarkAtCursor();
    // The line height is kept, so a delete that changes the line's height repaints the whole
    // layout below.
    const uint16_t height = CursorLine->Height;
    // The line hint is given only when a character stands at the cursor to be deleted.
    TLine* const changed = CursorPos < CursorLine->Length ? CursorLineAsBroken() : nullptr;
    SaveUndo(CursorPar, ukLines, ulDeletion);
    // A footnote mark is deleted whole. Anything else loses one character, including a trail byte
    // when there is one.
    DeleteChars(std::max(mark, 1));
    if (ParEmpty(CursorPar))
        CursorPar->ParAttr = CurrentAttr;
    // A footnote mark goes whole and may renumber the marks after it: the
    // paragraph is then broken anew from its start.
    const bool renumbered = mark > 0 && RenumberFootnotesNow();
    TRtEditResult r = Rebreak(CursorPar, renumbered, mark > 0 ? nullptr : changed);
    if (CursorLine && CursorLine->Height != height)
        r = erLayout;
    return r;
}

bool TRtRTFTextInput::DeleteChars(int32_t Count)
{
    bool first = true;
    bool result = false;
    // Each step removes the character at the cursor and, for a double-byte character, its trail
    // byte too. Only the first DeleteChar's result is returned, and a Count of 0 returns false.
    for (int32_t i = 0; i < Count; ++i) {
        const bool two = IsDBCSTwo(CursorLine, CursorPos + 1);
        const bool r = DeleteChar(CursorPar, CursorLine, CursorPos);
        if (two)
            DeleteChar(CursorPar, CursorLine, CursorPos);
        if (first)
            result = r;
        first = false;
    }
    return result;
}

// ---- deleting the selection --------------------------------------------------------------------------------

bool TRtRTFTextInput::DeleteSelection(bool DeleteExtraSpace)
{
    // A deletion already in progress refuses a nested one started by its own events.
    if (DeletionRunning)
        return false;
    // Marked table cells are left to OnMarkedCellsDelete. The call counts as a deletion even when
    // no handler is set.
    if (MarkedCells > 0 && !SuppressCellEvent) {
        NewUndoLevel();
        if (OnMarkedCellsDelete)
            OnMarkedCellsDelete(OwnerControl);
        return true;
    }
    if (!HasCompleteSelection() || !SelStartLine || !SelEndLine)
        return false;
    // Negative positions are raised to 0. A reversed selection is turned around so the start comes
    // first in the text.
    SelStartPos = std::max(SelStartPos, 0);
    SelEndPos = std::max(SelEndPos, 0);
    if (SelReversed) {
        std::swap(SelStartPar, SelEndPar);
        std::swap(SelStartLine, SelEndLine);
        std::swap(SelStartPos, SelEndPos);
        SelReversed = false;
    }
    TParagraph* fromPar = SelStartPar;
    TLine* fromLine = SelStartLine;
    // Both ends are limited to their line's length.
    int32_t fromPos = std::min<int32_t>(SelStartPos, fromLine->Length);
    TParagraph* toPar = SelEndPar;
    TLine* toLine = SelEndLine;
    int32_t toPos = std::min<int32_t>(SelEndPos, toLine->Length);
    // An empty or inverted range deletes nothing and only clears the selection.
    if (CharPosOf(fromPar, fromLine, fromPos) >= CharPosOf(toPar, toLine, toPos)) {
        ClearSelection(true);
        return false;
    }
    TakeLinkTarget(fromPar, fromLine, fromPos, toPar, toLine, toPos);
    // With DeleteExtraSpace, one space directly after the selection goes with it, unless
    // rtDontDeleteExtraSpace is set.
    if (DeleteExtraSpace && !EditOptions.Has(rtDontDeleteExtraSpace) && toPos < toLine->Length &&
        toLine->Chars[toPos] == ' ')
        ++toPos;

    // A protected selection is left in place. SelectionProtected may already have moved the cursor
    // to the protected spot.
    if (SelectionProtected(fromPar, fromLine, fromPos, toPar, toLine, toPos))
        return false;

    DeletionRunning = true;
    // A new undo level and group make the whole deletion undo as one step.
    NewUndoLevel();
    BeginUndoGroup();
    CursorPar = fromPar;
    CursorLine = fromLine;
    CursorPos = fromPos;
    const bool wholeText = fromPar == FirstPar && fromLine == fromPar->Lines && fromPos == 0 && !toPar->Next &&
                           !toLine->Next && toPos == toLine->Length;
    // A whole cell is a single-line paragraph selected completely, flagged neither
    // parfNotFirstCell nor parfNotLastCell, with a paragraph after it. Only this case deletes the
    // paragraph itself.
    const bool wholeCell = fromPar == toPar && (fromPar->Flags & parfTableCell) && fromPar->Lines == fromLine &&
                           !fromLine->Next && fromLine == toLine && fromPos == 0 && toPos == toLine->Length &&
                           !(fromPar->Flags & (parfNotFirstCell | parfNotLastCell)) && fromPar->Next;
    if (wholeCell) {
        TParagraph* next = fromPar->Next;
        SaveUndo(fromPar, ukDeleted, ulSelection);
        ReleaseParRefs(fromPar);
        TParagraph* p = fromPar;
        DeletePar(p);
        // The cursor moves to the following paragraph, because the deleted one is gone.
        RenumberFrom(FirstPar);
        CursorPar = next;
        CursorLine = next->Lines;
        CursorPos = 0;
    } else if (fromLine == toLine) {
        SaveUndo(fromPar, ukLines, ulSelection);
        // The selection's characters are removed one at a time at the same position. For example,
        // from 2 to 5 deletes at 2 three times.
        PairedDeleteGuard = true;
        for (int32_t i = fromPos; i < toPos; ++i)
            DeleteChar(fromPar, fromLine, fromPos);
        PairedDeleteGuard = false;
    } else if (fromPar == toPar) {
        SaveUndo(fromPar, ukLines, ulSelection);
        // Within one paragraph, lines are removed in one call, and the paragraph stays.
        DeleteTextRange(fromPar, toPar, toPos, fromPos, fromLine, toLine);
    } else {
        bool cells = false;
        // The walk looks for a table cell anywhere from the start paragraph through the end
        // paragraph.
        for (TParagraph* p = fromPar; p; p = p->Next) {
            cells = cells || (p->Flags & parfTableCell);
            if (p == toPar)
                break;
        }
        // Cells of a partly selected table keep their paragraphs; the whole text goes whole.
        if (cells && !wholeText)
            DeleteTextOfCells(fromPar, fromLine, fromPos, toPar, toLine, toPos);
        else
            DeleteParagraphRange(fromPar, fromLine, fromPos, toPar, toLine, toPos);
    }
    // An empty text holds no table, nor the borders its cell drew.
    if (wholeText && (CursorPar->Flags & parfTableCell)) {
        SaveUndo(CursorPar, ukProperties, ulSelection);
        CursorPar->Flags &= ~(parfTableCell | parfNotFirstCell | parfNotLastCell);
        CursorPar->BrdLines = 0;
        FreeParCell(CursorPar);
    }
    ClearSelection(false);
    if (CursorPar)
        MarkChanged(CursorPar);
    if (OnCaretPosition)
        OnCaretPosition(OwnerControl);
    // Footnote marks may have gone with the text, so their numbers are recounted.
    NumberFootnotes();
    // Paragraphs that went may have been numbered, and a numbered one emptied counts no more: the
    // lists after them count anew.
    if (fromPar != toPar || wholeCell || Numbered(fromPar))
        UpdateNumbering();
    // The text is formatted once, and the undo group closes before the deferred reformat and the
    // selection event.
    FormatAll(false);
    EndUndoGroup();
    FlushPendingReformat();
    NotifySelectionChange();
    DeletionRunning = false;
    CheckEditBox();
    return true;
}

namespace {

// The attribute of the character at paragraph position Pos of Par (with its line and column), null
// past the paragraph's end.
const TAttr* ParAttrAt(TParagraph* Par, int32_t Pos, TLine** Line = nullptr, int32_t* In = nullptr)
{
    // The walk starts from the line LineAtParPos gives and takes each passed line's length off
    // Pos. A position past the last line's end gives null. Line and In are written only when Line
    // is given, and then In must not be null.
    TLine* l = TRtRTFText::LineAtParPos(Par, Pos);
    while (l && Pos >= l->Length && l->Next) {
        Pos -= l->Length;
        l = l->Next;
    }
    if (!l || !l->Attrs || Pos < 0 || Pos >= l->Length)
        return nullptr;
    if (Line) {
        *Line = l;
        *In = Pos;
    }
    return &l->Attrs[Pos];
}

bool Hidden(const TAttr* A) { return A && A->Style.Has(afsHidden); }
bool VisibleLink(const TAttr* A) { return A && A->Style.Has(afsHyperLink) && !A->Style.Has(afsHidden); }

}  // namespace

// A link is its visible text and the hidden text right after it, its target.
int32_t TRtRTFTextInput::LinkTargetEnd(TParagraph* Par, int32_t Pos)
{
    // Pos moves only when it is the first hidden character right after a visible link character.
    // For example, with link text at 0..3 and hidden text at 4..9, Pos 4 gives 10, while Pos 5
    // stays 5.
    if (Pos <= 0 || !Hidden(ParAttrAt(Par, Pos)) || !VisibleLink(ParAttrAt(Par, Pos - 1)))
        return Pos;
    while (Hidden(ParAttrAt(Par, Pos)))
        ++Pos;
    return Pos;
}

const TAttr* TRtRTFTextInput::LinkBeforeTarget(TParagraph* Par, int32_t Pos)
{
    // The target ends where visible text resumes, so a Pos on hidden text has no link before it
    // here.
    if (Hidden(ParAttrAt(Par, Pos)))
        return nullptr;
    int32_t start = Pos;
    // The walk goes back over the hidden run. The link attribute is returned only if that run is
    // non-empty and a visible link character stands right before it. For example, link text at
    // 0..3 and hidden text at 4..9 with Pos 10 gives the attribute at 3.
    while (start > 0 && Hidden(ParAttrAt(Par, start - 1)))
        --start;
    const TAttr* link = start > 0 && start < Pos ? ParAttrAt(Par, start - 1) : nullptr;
    return VisibleLink(link) ? link : nullptr;
}

void TRtRTFTextInput::StepPastLinkTarget()
{
    if (!CursorPar || !CursorLine)
        return;
    const int32_t at = OffsetInPar(CursorPar, CursorLine, CursorPos);
    const int32_t end = LinkTargetEnd(CursorPar, at);
    if (end == at)
        return;
    // The cursor moves to the target's end, given as the paragraph's first character position plus
    // the offset.
    SetCursorCharPos(CharPosOf(CursorPar, CursorPar->Lines, 0) + end);
}

// A selection that holds the whole visible text of the link it ends with ends after the target:
// the target goes with it.
void TRtRTFTextInput::TakeLinkTarget(TParagraph* fromPar, TLine* fromLine, int32_t fromPos, TParagraph* toPar,
                                     TLine*& toLine, int32_t& toPos)
{
    // Nothing changes unless the selection ends exactly where a link's target begins.
    const int32_t to = OffsetInPar(toPar, toLine, toPos);
    const int32_t end = LinkTargetEnd(toPar, to);
    if (end == to)
        return;
    // The walk goes back over the link's visible text to find where it starts. The character
    // before the target is already known to be a link.
    int32_t linkStart = to - 1;
    while (linkStart > 0 && VisibleLink(ParAttrAt(toPar, linkStart - 1)))
        --linkStart;
    // A selection starting inside the link's text in the same paragraph keeps the target. For
    // example, link text at 0..3 selected from 2 to 4 is not extended, while a selection from 0 is
    // extended.
    if (fromPar == toPar && linkStart < OffsetInPar(fromPar, fromLine, fromPos))
        return;
    // A protected target stays.
    const bool quiet = SuppressProtectEvents;
    // The protection test runs without raising protection events. The previous setting is restored
    // afterwards.
    SuppressProtectEvents = true;
    bool kept = false;
    for (int32_t i = to; !kept && i < end; ++i) {
        TLine* l = nullptr;
        int32_t in = 0;
        ParAttrAt(toPar, i, &l, &in);
        kept = IsProtected(toPar, l, in);
    }
    SuppressProtectEvents = quiet;
    if (kept)
        return;
    // The selection's end moves past the target, to the line that LineAtParPos gives for that
    // offset.
    toPos = end;
    toLine = TRtRTFText::LineAtParPos(toPar, toPos);
}

// Protection: the ends, or with ppProtectSelectedTextToo every character; the cursor goes to
// the protected place.
bool TRtRTFTextInput::SelectionProtected(TParagraph* fromPar, TLine* fromLine, int32_t fromPos, TParagraph* toPar,
                                         TLine* toLine, int32_t toPos)
{
    auto protectedAt = [&](TParagraph* P, TLine* L, int32_t Pos) { return IsProtected(P, L, Pos); };
    // By default only the first selected character and the last one before toPos are tested. A
    // toPos of 0 tests only the start.
    bool blocked = protectedAt(fromPar, fromLine, fromPos) ||
                   (toPos > 0 && protectedAt(toPar, toLine, toPos - 1));
    if (!blocked && ProtectOptions.Has(ppProtectSelectedTextToo)) {
        TParagraph* p = fromPar;
        TLine* l = fromLine;
        int32_t pos = fromPos;
        // Each character up to toPos is tested. The cursor goes to the first protected one.
        while (p && !blocked) {
            if (l == toLine && pos >= toPos)
                break;
            if (pos < l->Length) {
                if (protectedAt(p, l, pos)) {
                    blocked = true;
                    CursorPar = p;
                    CursorLine = l;
                    CursorPos = pos;
                }
                ++pos;
                continue;
            }
            // At a line's end, the walk continues at the next line's start, possibly in the next
            // paragraph. It stops when no line is left.
            StepToNextLineStart(p, l, pos);
            if (!l)
                break;
        }
    } else if (blocked) {
        // A blocked end puts the cursor at the selection's start.
        CursorPar = fromPar;
        CursorLine = fromLine;
        CursorPos = fromPos;
    }
    return blocked;
}

// Cells are never joined: their text is removed, the paragraphs stay.
void TRtRTFTextInput::DeleteTextOfCells(TParagraph* fromPar, TLine* fromLine, int32_t fromPos, TParagraph* toPar,
                                        TLine* toLine, int32_t toPos)
{
    // Every affected cell is recorded for undo before any text is removed.
    for (TParagraph* p = fromPar; p; p = p->Next) {
        SaveUndo(p, ukLines, ulSelection);
        if (p == toPar)
            break;
    }
    for (TParagraph* p = fromPar; p; p = p->Next) {
        TLine* first = p == fromPar ? fromLine : p->Lines;
        const int32_t start = p == fromPar ? fromPos : 0;
        if (p == toPar) {
            // The last cell loses its text from its first line's start up to toPos.
            DeleteTextRange(p, p, toPos, 0, p->Lines, toLine);
            break;
        }
        TLine* last = GetLastLine(p);
        // Every cell before the last loses its text from the start point to its end. The first
        // cell starts at the selection's start, and the others at their own start.
        DeleteTextRange(p, p, last->Length, start, first, last);
        MarkChanged(p);
    }
    CursorPar = fromPar;
    CursorLine = fromLine;
    // The cursor is limited to the start line's length after deletion.
    CursorPos = std::min<int32_t>(fromPos, fromLine->Length);
}

// Joins the first and last paragraph of the range, the ones between go.
void TRtRTFTextInput::DeleteParagraphRange(TParagraph* fromPar, TLine* fromLine, int32_t fromPos, TParagraph* toPar,
                                           TLine* toLine, int32_t toPos)
{
    // Deleted paragraphs are recorded last first, so that undo puts them back in order.
    SaveUndo(fromPar, ukParagraph, ulSelection);
    // The list holds every paragraph after the first up to and including the last.
    std::vector<TParagraph*> gone;
    for (TParagraph* p = fromPar->Next; p; p = p->Next) {
        gone.push_back(p);
        if (p == toPar)
            break;
    }
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        SaveUndo(*it, ukDeleted, ulSelection);
    // When the range runs from the start of the first paragraph to the start of the last, only the
    // last paragraph's text remains. The first paragraph therefore takes over the last one's
    // layout, numbering and style.
    if (fromPos == 0 && fromLine == fromPar->Lines && toPos == 0 && toLine == toPar->Lines) {
        fromPar->IndentFirst = toPar->IndentFirst;
        fromPar->IndentLeft = toPar->IndentLeft;
        fromPar->IndentRight = toPar->IndentRight;
        fromPar->SpaceBefore = toPar->SpaceBefore;
        fromPar->SpaceAfter = toPar->SpaceAfter;
        fromPar->SpaceBetween = toPar->SpaceBetween;
        fromPar->Align = toPar->Align;
        fromPar->Number = toPar->Number;
        fromPar->NumberExtra = toPar->NumberExtra;
        fromPar->NumLevel = toPar->NumLevel;
        fromPar->StyleIndex = toPar->StyleIndex;
        fromPar->StyleFields = toPar->StyleFields;
        fromPar->ParAttr = toPar->ParAttr;
    }
    DeleteTextRange(fromPar, toPar, toPos, fromPos, fromLine, toLine);
    // Paragraphs went, so numbering is recounted from the text's start.
    RenumberFrom(FirstPar);
    CursorPar = fromPar;
    CursorLine = fromLine;
    CursorPos = std::min<int32_t>(fromPos, fromLine->Length);
}

// ---- attributes ---------------------------------------------------------------------------------------------

void TRtRTFTextInput::ApplyFontToAttr(const TRtFont& Font)
{
    TTextHeader* h = Header();
    // Font and size are never negative: a missing font index or a negative size becomes 0.
    CurrentAttr.Font = uint16_t(std::max(0, h->GetTextFontIndex(Font.Name(), Font.Charset)));
    CurrentAttr.Size = uint16_t(std::max(0, Font.Size()));
    CurrentAttr.Style = Font.Style();
    auto index = [&](TColor C) {
        int32_t i = 0;
        // A colour that is clNone, not found, or has a negative index becomes index 0.
        if (C == clNone || !h->GetColorIndex(C, Use256Colors, i) || i < 0)
            return 0;
        return i;
    };
    const int32_t text = index(Font.Color());
    const int32_t back = Font.UseBKColor ? index(Font.BKColor()) : 0;
    // With 256 colours, text and background each have a byte, and the background is set only when
    // the font uses one.
    if (Use256Colors) {
        CurrentAttr.TextColor = uint8_t(text);
        if (Font.UseBKColor)
            CurrentAttr.BGColor = uint8_t(back);
    } else {
        // Otherwise both colours share TextColor: the text in the low four bits and the background
        // in the high four bits. For example, text 3 and background 5 give 0x53. Without a
        // background colour, the old high four bits stay.
        CurrentAttr.TextColor = uint8_t((text & 0x0F) | (Font.UseBKColor ? (back & 0x0F) << 4 : CurrentAttr.TextColor & 0xF0));
    }
}

bool TRtRTFTextInput::ChangeSelCharAttr(const TAttr& Attr, uint32_t Mask)
{
    BeginUndoGroup();
    // Every affected paragraph is recorded before SetCurrentAttr changes the attributes under
    // Mask. The result is always true.
    ForEachSelectedPar([&](TParagraph* P) { SaveUndo(P, ukLines, ulAttributes); });
    SetCurrentAttr(Attr, Mask);
    EndUndoGroup();
    return true;
}

// Calls Fn for the marked cells, the paragraphs of the selection or the cursor paragraph.
void TRtRTFTextInput::ForEachSelectedPar(const std::function<void(TParagraph*)>& Fn)
{
    // Marked cells take precedence over a selection. The whole text is walked for parfMarked.
    if (MarkedCells > 0) {
        for (TParagraph* p = FirstPar; p; p = p->Next)
            if (p->Flags & parfMarked)
                Fn(p);
        return;
    }
    if (!HasCompleteSelection()) {
        if (CursorPar)
            Fn(CursorPar);
        return;
    }
    // A reversed selection is read end to start.
    TParagraph* from = SelReversed ? SelEndPar : SelStartPar;
    TParagraph* to = SelReversed ? SelStartPar : SelEndPar;
    TLine* toLine = SelReversed ? SelStartLine : SelEndLine;
    const int32_t toPos = SelReversed ? SelStartPos : SelEndPos;
    // If the end paragraph is never reached, the walk goes on to the last paragraph.
    for (TParagraph* p = from; p; p = p->Next) {
        // A selection that ends at the very start of a paragraph leaves it out.
        if (p == to && p != from && toPos == 0 && toLine == p->Lines)
            break;
        Fn(p);
        if (p == to)
            break;
    }
}

void TRtRTFTextInput::ApplyNumberIndent(TParagraph* Par)
{
    TRtRTFNumberingStyle* style = nullptr;
    // A style is looked up only for a numbered paragraph, and only when a numbering style
    // collection exists.
    if (Numbered(Par) && NumberingStyles())
        style = NumberingStyles()->FindStyle(Par->Number, Par->NumLevel);
    // A style with its own left or first indent sets both exactly as stored. This applies even
    // with automatic hanging indents switched off.
    if (style && (style->IndentLeft != 0 || style->IndentFirst != 0)) {
        Par->IndentLeft = int16_t(style->IndentLeft);
        Par->IndentFirst = int16_t(style->IndentFirst);
        return;
    }
    if (EditOptions.Has(rtNoAutomaticHangingBulletsAndNumbers))
        return;
    // A style indent gives a hanging indent. For example, 360 gives left 360 and first -360.
    if (style && style->Indent > 0) {
        Par->IndentLeft = int16_t(style->Indent);
        Par->IndentFirst = int16_t(-style->Indent);
    } else if (!Numbered(Par) && Par->IndentFirst < 0) {
        Par->IndentLeft = int16_t(std::max(0, Par->IndentLeft + Par->IndentFirst));
        Par->IndentFirst = 0;
    }
}

bool TRtRTFTextInput::ChangeSelParAttr(const TRtParAttrValues& V, const uint64_t* Tabs, uint32_t Mask)
{
    // Refused while formatting is locked or an insert is running, and then nothing is recorded.
    if (FormatLock || InsertBusy)
        return false;
    BeginUndoGroup();
    const uint32_t numberBits = pamNumberStyle | pamNumberLevel | pamNextLevel | pamPriorLevel;
    // Each paragraph is recorded, then its layout and its numbering change. Its indent follows the
    // numbering only when a numbering bit is in Mask.
    ForEachSelectedPar([&](TParagraph* p) {
        SaveUndo(p, ukProperties, ulAttributes);
        ApplyParLayoutValues(p, V, Tabs, Mask);
        ApplyParNumberValues(p, V, Mask);
        if (Mask & numberBits)
            ApplyNumberIndent(p);
        p->Flags |= parfReformat;
    });
    // UpdateNumbering runs once for all paragraphs, after every one has its new numbering.
    if (Mask & numberBits)
        UpdateNumbering();
    EndUndoGroup();
    UpdateAfterChange(false);
    NotifyChange(rtchParAttr);
    return true;
}

// ChangeSelParAttr's changes of one paragraph: indents, spacing, flags,
// alignment, tabs, colour, shading, id and outline level.
void TRtRTFTextInput::ApplyParLayoutValues(TParagraph* Par, const TRtParAttrValues& V, const uint64_t* Tabs,
                                           uint32_t Mask)
{
    // Values are limited to the int16 range; for example, 40000 is stored as 32767. Every field
    // set also records its bit in ChangeMask.
    auto copy16 = [&](uint32_t Bit, int16_t& Field, int32_t Value) {
        if (Mask & Bit) {
            Field = int16_t(std::clamp(Value, -32768, 32767));
            Par->ChangeMask |= Bit;
        }
    };
    copy16(pamIndentLeft, Par->IndentLeft, V.IndentLeft);
    copy16(pamIndentRight, Par->IndentRight, V.IndentRight);
    copy16(pamIndentFirst, Par->IndentFirst, V.IndentFirst);
    copy16(pamSpaceBefore, Par->SpaceBefore, V.SpaceBefore);
    copy16(pamSpaceBetween, Par->SpaceBetween, V.SpaceBetween);
    copy16(pamSpaceAfter, Par->SpaceAfter, V.SpaceAfter);
    auto flag = [&](uint32_t Bit, uint32_t Flag, bool On) {
        if (Mask & Bit) {
            // Each flag is set or cleared by its value, only when its bit is in Mask.
            Par->Flags = On ? Par->Flags | Flag : Par->Flags & ~Flag;
            Par->ChangeMask |= Bit;
        }
    };
    flag(pamMultSpaceBetween, parfMultSpaceBetween, V.MultSpaceBetween);
    flag(pamParKeep, parfKeepTogether, V.ParKeep);
    flag(pamParKeepNext, parfKeepWithNext, V.ParKeepNext);
    flag(pamParProtect, parfProtected, V.ParProtect);
    if (Mask & pamAlignment)
        Par->Align = V.Alignment;
    if (Mask & pamVertAlignment) {
        // Both vertical alignment flags are cleared first, so any value other than centre or
        // bottom means top.
        Par->Flags &= ~(parfCellVCenter | parfCellVBottom);
        if (V.VertAlignment == paralVertCenter)
            Par->Flags |= parfCellVCenter;
        else if (V.VertAlignment == paralVertBottom)
            Par->Flags |= parfCellVBottom;
    }
    if ((Mask & pamTabStops) && Tabs) {
        Par->Tabs = *Tabs;
        // The same ChangeMask bit is set by ChangeParTabMask.
        Par->ChangeMask |= 0x2000;
    }
    if (Mask & pamParColor) {
        Par->Color = V.ParColor;
        // A colour alone makes a shading of 0 into 100. A shading in the same Mask is applied
        // after it and wins.
        if (Par->Shading == 0)
            Par->Shading = 100;
    }
    if (Mask & pamParShading)
        Par->Shading = V.ParShading;
    if (Mask & pamParId)
        Par->ParId = V.ParId;
    // The outline level moves one step and stays within 0 to 8.
    if (Mask & pamOutlineUp)
        Par->OutlineLevel = uint8_t(std::max(0, Par->OutlineLevel - 1));
    if (Mask & pamOutlineDown)
        Par->OutlineLevel = uint8_t(std::min(8, Par->OutlineLevel + 1));
}

// ChangeSelParAttr's changes of one paragraph: its style and its numbering.
void TRtRTFTextInput::ApplyParNumberValues(TParagraph* Par, const TRtParAttrValues& V, uint32_t Mask)
{
    // A new paragraph style removes any numbering. A numbering style in the same Mask is applied
    // after it and sets the numbering again.
    if (Mask & pamStyleName) {
        Par->StyleIndex = int16_t(V.StyleIndex);
        if (Numbered(Par)) {
            Par->Number = 0;
            Par->NumLevel = 0;
        }
    }
    if (Mask & pamNumberStyle) {
        // A numbering style of 0 also clears the level.
        Par->Number = int16_t(V.NumberStyle);
        if (V.NumberStyle == 0)
            Par->NumLevel = 0;
    }
    if (Mask & pamNumberLevel) {
        TRtRTFNumberingStyleCollection* styles = NumberingStyles();
        // The paragraph's numbering style is looked up before the level changes.
        TRtRTFNumberingStyle* own = styles ? styles->FindForPar(Par) : nullptr;
        // The level wraps into 0 to 8. For example, -1 gives 8 and 10 gives 1.
        Par->NumLevel = uint8_t(((V.NumberLevel % 9) + 9) % 9);
        // The numbering style of the paragraph's outline group at that level.
        if (styles) {
            // Inside an outline group, the style of the new level's slot takes over. The slots are
            // counted from 1, so the slot is the level plus 1.
            if (own && own->Group > 0 && styles->SelectGroup(own->Group) > 0)
                if (TRtRTFNumberingStyle* level = styles->LevelSlot(Par->NumLevel + 1))
                    Par->Number = int16_t(level->Number);
        }
    }
    // Stepping to the next or prior level stays within 0 to 8 and does not change the style.
    if (Mask & pamNextLevel)
        Par->NumLevel = uint8_t(std::min(8, Par->NumLevel + 1));
    if (Mask & pamPriorLevel)
        Par->NumLevel = uint8_t(std::max(0, Par->NumLevel - 1));
    // A numbering outside the outline groups is a style of its own at each level, as a reader
    // pairs a level with its format: a paragraph at another level counts with that level's.
    TRtRTFNumberingStyleCollection* styles = NumberingStyles();
    // Only a numbered paragraph has a style of its own looked up.
    TRtRTFNumberingStyle* own = styles && Par->Number != 0 ? styles->FindForPar(Par) : nullptr;
    // A style outside any group whose level differs is found or added again at the paragraph's
    // level, with the same format. Its number is limited to 0 to 32767.
    if (own && own->Group == 0 && own->LevelInGroup != Par->NumLevel)
        Par->Number = int16_t(std::clamp(styles->FindOrAddStyle(own->Style, own->TextB, Par->NumLevel, 0, own->UsePrev,
                                                                own->Size, own->Indent, own->Font, own->TextA),
                                         0, 32767));
}

void TRtRTFTextInput::SetCellProperties(const TRtCellValues& Values, uint32_t Mask)
{
    BeginUndoGroup();
    // Only table-cell paragraphs with a cell are changed and recorded. Others are skipped.
    ForEachSelectedPar([&](TParagraph* p) {
        if (!(p->Flags & parfTableCell))
            return;
        TRtCell* c = GetParCell(p);
        if (!c)
            return;
        SaveUndo(p, ukProperties, ulAttributes);
        // Mask bit 1 sets the name, bit 2 the command, and bit 4 the format number.
        if (Mask & 1)
            c->Name = Values.Name;
        if (Mask & 2)
            c->Command = Values.Command;
        if (Mask & 4)
            c->FormatNr = Values.FormatNr;
    });
    EndUndoGroup();
}

void TRtRTFTextInput::ApplyParStyle(const TRtParStyle& Style)
{
    if (FormatLock || InsertBusy)
        return;
    const TParagraph& s = Style.Par;
    const uint32_t m = Style.ParMask;
    // The character attributes the style sets, its own marks of difference cleared.
    auto applyAttr = [&](TAttr& A) {
        // Each character property is taken from the style only when its CharMask bit is set.
        if (Style.CharMask & TRtParStyle::scFont)
            A.Font = Style.Attr.Font;
        if (Style.CharMask & TRtParStyle::scSize)
            A.Size = Style.Attr.Size;
        if (Style.CharMask & TRtParStyle::scColor)
            A.TextColor = Style.Attr.TextColor;
        if (Style.CharMask & TRtParStyle::scBGColor)
            A.BGColor = Style.Attr.BGColor;
        // Bold, italic and underline are set or cleared only where the style's StyleBits names
        // them.
        for (TOneWrtStyle bit : {afsBold, afsItalic, afsUnderline})
            if (Style.StyleBits.Has(bit)) {
                if (Style.Attr.Style.Has(bit))
                    A.Style.Include(bit);
                else
                    A.Style.Exclude(bit);
            }
        for (TOneWrtStyle mark : {afsParStyleBold, afsParStyleItalic, afsParStyleUnderline, afsParStyleFont,
                                  afsParStyleSize, afsParStyleColor, afsParStyleBGColor})
            A.Style.Exclude(mark);
    };
    BeginUndoGroup();
    ForEachSelectedPar([&](TParagraph* p) {
        SaveUndo(p, ukParagraph, ulAttributes);
        // The given flag bits are copied from the style paragraph, and all other bits stay.
        auto flags = [&](uint32_t Flags) { p->Flags = (p->Flags & ~Flags) | (s.Flags & Flags); };
        if (m & TRtParStyle::spIndentLeft)
            p->IndentLeft = s.IndentLeft;
        if (m & TRtParStyle::spIndentRight)
            p->IndentRight = s.IndentRight;
        if (m & TRtParStyle::spIndentFirst)
            p->IndentFirst = s.IndentFirst;
        if (m & TRtParStyle::spSpaceBefore)
            p->SpaceBefore = s.SpaceBefore;
        if (m & TRtParStyle::spSpaceAfter)
            p->SpaceAfter = s.SpaceAfter;
        if (m & TRtParStyle::spSpaceBetween) {
            p->SpaceBetween = s.SpaceBetween;
            flags(parfMultSpaceBetween);
        }
        if (m & TRtParStyle::spAlign)
            p->Align = s.Align;
        if (m & TRtParStyle::spShading) {
            p->Color = s.Color;
            p->Shading = s.Shading;
        }
        if (m & TRtParStyle::spTabs)
            p->Tabs = s.Tabs;
        if (m & TRtParStyle::spKeep)
            flags(parfKeepTogether | parfKeepWithNext);
        if (m & TRtParStyle::spBorders) {
            p->BrdLines = s.BrdLines;
            p->BrdWidth = s.BrdWidth;
            p->BrdColor = s.BrdColor;
            p->BrdSpace = s.BrdSpace;
        }
        applyAttr(p->ParAttr);
        // Every character takes the style's attributes, except object characters, which keep
        // theirs.
        for (TLine* l = p->Lines; l; l = l->Next)
            for (int32_t i = 0; l->Attrs && i < l->Length; ++i)
                if (!l->Attrs[i].Style.Has(afsIsObject))
                    applyAttr(l->Attrs[i]);
        // ChangeMask records the style bit.
        p->ChangeMask |= pamStyleName;
        p->Flags |= parfReformat;
        MarkChanged(p);
    });
    EndUndoGroup();
    UpdateAfterChange(false);
    NotifyChange(rtchParAttr | rtchCharAttr);
}

void TRtRTFTextInput::SetNumberStart(int32_t Value)
{
    TParagraph* p = CursorPar;
    if (!p || FormatLock || InsertBusy)
        return;
    // The start value is limited to 0 to 65535. An unchanged value records nothing and fires no
    // event.
    const uint16_t start = uint16_t(std::clamp(Value, 0, 65535));
    if (p->NumberExtra == start)
        return;
    BeginUndoGroup();
    SaveUndo(p, ukProperties, ulAttributes);
    p->NumberExtra = start;
    MarkChanged(p);
    EndUndoGroup();
    // Numbering is recounted after the undo group has closed.
    UpdateNumbering();
    UpdateAfterChange(false);
    NotifyChange(rtchParAttr);
}

void TRtRTFTextInput::ChangeParTabMask(uint64_t Mask, bool ClearTabs)
{
    // Only entries that hold a stop are added: a bit of a free entry is no stop, and no save holds it.
    if (!ClearTabs)
        for (size_t i = 0; i < 64; ++i)
            if (Header()->Tabs[i].Pos == 0)
                Mask &= ~(uint64_t(1) << i);
    BeginUndoGroup();
    ForEachSelectedPar([&](TParagraph* p) {
        SaveUndo(p, ukTabs, ulTabs);
        // The mask's stops are cleared from or added to each paragraph's tab set.
        p->Tabs = ClearTabs ? p->Tabs & ~Mask : p->Tabs | Mask;
        p->ChangeMask |= 0x2000;
        MarkChanged(p);
        // Each paragraph is re-broken with its new tabs. The whole text is then laid out once.
        BreakParagraph(p, true);
    });
    EndUndoGroup();
    if (CursorPar)
        Header()->CurrentTabs = CursorPar->Tabs;
    ReformatText(nullptr);
    Refresh();
}

void TRtRTFTextInput::SetPageLayout(int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                                    int32_t BottomMargin, int32_t PageWidth, int32_t PageHeight)
{
    TTextHeader* h = Header();
    // An argument of -1000 leaves that value as it is. All changes sit between BeginUpdate and
    // EndUpdate.
    h->BeginUpdate();
    if (PageWidth != -1000)
        h->SetPageWidth(PageWidth);
    if (PageHeight != -1000)
        h->SetPageHeight(PageHeight);
    if (LeftMargin != -1000)
        h->SetLeftMargin(LeftMargin);
    if (RightMargin != -1000)
        h->SetRightMargin(RightMargin);
    if (TopMargin != -1000)
        h->SetTopMargin(TopMargin);
    if (BottomMargin != -1000)
        h->SetBottomMargin(BottomMargin);
    h->EndUpdate();
}

int32_t TRtRTFTextInput::InsertInsertpoint(uint8_t MarkerChar, const AnsiString& Text, const AnsiString& Name,
                                           int32_t Kind, const AnsiString& Str1, const AnsiString& Str2)
{
    // Returns -1 without a cursor paragraph or at a protected position. An empty name throws
    // instead.
    if (!CursorPar || IsProtected(CursorPar, CursorLine, CursorPos))
        return -1;
    if (Name.empty())
        throw ERtEngineError(GetRtUIString(meUndefinedInsertpoint));
    TRtInsertpointList* list = InsertpointList();
    int32_t index = -1;
    // An existing entry with the same name, kind and both strings is reused. Otherwise a new one
    // is added.
    for (TRtListItem* it = list->First(); it; it = list->Next()) {
        const auto* ip = static_cast<const TRtInsertpointItem*>(it);
        if (ip->Name == Name && ip->Value == Kind && ip->Str1 == Str1 && ip->Str2 == Str2) {
            index = ip->Id;
            break;
        }
    }
    if (index < 0)
        index = list->AddInsertpoint(Name, Str1, Kind, Str2);
    const TAttr saved = CurrentAttr;
    BeginUndoGroup();
    SaveUndo(CursorPar, ukLines, ulInput);
    // The marker carries the entry's index as its tag and is flagged as an insertpoint.
    CurrentAttr.Tag = uint32_t(index);
    CurrentAttr.Style.Include(afsIsInsertpoint);
    CurrentAttr.Style.Exclude(afsAutomatic);
    if (InsertChar(CursorPar, CursorLine, &CurrentAttr, MarkerChar, CursorPos))
        ++CursorPos;
    MarkChanged(CursorPar);
    if (!Text.empty()) {
        CurrentAttr.Style.Exclude(afsIsInsertpoint);
        CurrentAttr.Style.Include(afsAutomatic);
        // Text after the marker is flagged automatic, not as an insertpoint. Zero bytes in it are
        // skipped.
        for (char c : Text)
            if (c && InsertChar(CursorPar, CursorLine, &CurrentAttr, uint8_t(c), CursorPos))
                ++CursorPos;
        CursorLine->Flags |= linfChanged;
    }
    EndUndoGroup();
    // Only the tag and style were changed for the insert, so only they are restored.
    CurrentAttr.Tag = saved.Tag;
    CurrentAttr.Style = saved.Style;
    // The whole layout follows. The window is refreshed unless updates are locked.
    Rebreak(CursorPar, true);
    if (!UpdatesLocked)
        Refresh();
    return index;
}

// ---- the cursor at a point ---------------------------------------------------------------------------------

bool TRtRTFTextInput::MoveCursorToPoint(int32_t X, int32_t Y, bool Select, bool Repaint)
{
    // With eoNoCursorMoves, clicks never move the cursor.
    if (EngineOptions & eoNoCursorMoves)
        return false;
    SaveFieldReturn(true, false);
    // When a selection starts, its anchor is set at the current cursor, unless an anchor already
    // exists.
    if (!Select)
        Selecting = false;
    else if (!Selecting) {
        if (!SelStartPar)
            SetSelectionPoint(CursorPar, CursorLine, CursorPos, false, false);
        Selecting = true;
    }
    // The base class moves the cursor to the point. hit is returned after all checks.
    const bool hit = TRtRTFTextPaint::MoveCursorToPoint(X, Y, Repaint, false);
    // In edit-field protection, a click outside a field moves the cursor just past the first field
    // start marker of that line.
    if (ProtectOptions.Has(ppAllExceptForEditFields) && !FieldAllowsChar() && CursorLine && CursorLine->Attrs) {
        for (int32_t i = 0; i < CursorLine->Length; ++i)
            if (CursorLine->Chars[i] == RtFieldStart && CursorLine->Attrs[i].Style.Has(afsIsInsertpoint)) {
                CursorPos = i + 1;
                break;
            }
    }
    // A position CheckFieldPosition rejects returns false before any selection change or event.
    if (!CheckFieldPosition())
        return false;
    // Selecting extends the selection to the cursor. A plain click clears any selection.
    if (Select)
        SetSelectionPoint(CursorPar, CursorLine, CursorPos, true, Repaint);
    else if (HasCompleteSelection())
        ClearSelection(Repaint);
    NotifyCursorMove();
    RecheckCursorWord(false);
    UpdateCaret();
    ReportCaretPosition();
    if (OnPositionChanged)
        OnPositionChanged(OwnerControl);
    NotifyChange(rtchCursor);
    return hit;
}
