// Formatting passes: the update after a change, the whole layout, breaking
// every paragraph that needs it (with progress), the header and footer texts,
// the page layout with its height bookkeeping, and the length limits.
#include "RtRtfTxtPaint.h"

#include "RtHeaderFooter.h"
#include "RtList.h"
#include "RtObject.h"
#include "SysUtils.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <vector>

namespace {

// Sums the heights of the paragraph's lines; a paragraph without lines gives 0.
int32_t ParHeight(const TParagraph* P)
{
    int32_t h = 0;
    for (const TLine* l = P->Lines; l; l = l->Next)
        h += l->Height;
    return h;
}

// Callers leave the running y unchanged after such a cell, so the next cell of the row starts at
// the same top.
bool CellFollowedByCell(const TParagraph* P) { return (P->Flags & parfTableCell) && (P->Flags & parfNotLastCell); }

// Counts decimal digits, with 1 for any value below 10: 1234 gives 4.
int32_t DigitCount(int32_t N)
{
    int32_t n = 1;
    for (; N >= 10; N /= 10)
        ++n;
    return n;
}

// Whether a field measured for the page count is among the text's objects.
bool HoldsPageDependentFields(TRtObjReferenceList* Refs)
{
    std::vector<TTextObj*> flowing;
    // Only objects of mode 0 are searched for a page-dependent field.
    Refs->GetObjectsOfMode(flowing, 0);
    return std::any_of(flowing.begin(), flowing.end(), [](const TTextObj* Ref) {
        const auto* field = dynamic_cast<const TRtObjectField*>(Ref->Object);
        return field && field->PageDependent;
    });
}

}  // namespace

int32_t TRtRTFTextPaint::ScreenHeightOf(int32_t Height) const
{
    // Fixed-resolution heights are twips.
    return FixedResMode ? MulDiv(Height, ScreenResolution, 1440) : Height;
}

void TRtRTFTextPaint::UpdateAfterChange(bool Remeasure)
{
    EditBoxCheckRequested = true;
    // The cursor is placed at the start of the first paragraph even when formatting is blocked
    // below.
    if (!CursorPar && FirstPar) {
        CursorPar = FirstPar;
        CursorLine = FirstPar->Lines;
        CursorPos = 0;
    }
    if (FormatLock || !referenceCanvas_ || Suspended() || PaintLocked)
        return;
    UpdateCharWidths(&CurrentAttr);
    if (!PassRunning) {
        // Painting waits while the paragraphs are broken and laid out again.
        const QScopedValueRollback<bool> busy(LayoutBusy, true);
        const int32_t zoom = Zooming;
        // In fixed resolution mode the lines can be broken at 100% zoom, so line breaks do not
        // depend on the zoom; the zoom is restored afterwards.
        const bool atZoom100 = FixedResMode && FormatAtZoom100 && Zooming != 100;
        if (atZoom100) {
            Zooming = 100;
            UpdateResolution();
        }
        PassRunning = true;
        if (WrapAtWindow && !(EngineOptions & eoKeepHorzOffset))
            LeftX = 0;
        UpdatePageMetrics(false);
        Header()->SortTabs();
        FormatHeadersFooters();
        FormatAll(Remeasure);
        UpdateNumbering();
        if (atZoom100) {
            Zooming = zoom;
            UpdateResolution();
        }
        PassRunning = false;
        // This runs after PassRunning is cleared, because MatchFieldPageCount returns at once
        // while a pass runs.
        MatchFieldPageCount();
    }
    if (!EditBoxModes.Empty()) {
        EditBoxCheckRequested = true;
        ReformatAll();
        // The edit box is checked only if the request is still pending after the reformat.
        if (EditBoxCheckRequested)
            CheckEditBox();
    }
    if (OnTextChange)
        OnTextChange(this);
    if (OnVertScrolled)
        OnVertScrolled(this);
    Refresh();
}

void TRtRTFTextPaint::UpdateLayout()
{
    if (FormatLock || FormatLock2)
        return;
    // In deferred mode only DeferPending is recorded, unless margins are changing.
    if (DeferLayout && !MarginsChanging) {
        DeferPending = true;
        return;
    }
    // The outer flag is restored afterwards, so only the outermost call refreshes.
    const bool wasUpdating = LayoutUpdating;
    LayoutUpdating = true;
    UpdateLayoutUnlocked();
    LayoutUpdating = wasUpdating;
    // The window painted from another text (the body, or a header or footer edited in its place)
    // shows the one laid out now.
    if (!wasUpdating && Displays() && PaintedTextId != EditedHeaderFooterId())
        Refresh();
}

void TRtRTFTextPaint::UpdateLayoutUnlocked()
{
    {
        // Painting waits while the paragraphs are measured and broken again; the page layout
        // below then tells the owner of the new height.
        const QScopedValueRollback<bool> busy(LayoutBusy, true);
        ComputeHiddenStyleMask();
        DeferPending = false;
        if (!MarginsChanging)
            ObjRefList()->ResetPlaced();
        FormatHeadersFooters();
        // Headers and footers are formatted before this guard, so they are formatted even when the
        // body cannot be.
        if (Suspended() || PaintLocked || InFormatting || PassRunning || !referenceCanvas_)
            return;
        UpdateCharWidths(&CurrentAttr);
        LastLayoutWidth = WrapWidth;
        PassRunning = true;
        Header()->RescaleTabs();
        Header()->UpdatePixelSizes();
        if (WrapAtWindow)
            Header()->PixTextWidth = Header()->LayoutTextWidth = std::max(1, WrapWidth);
        int32_t y = 0;
        // Every paragraph is flagged, but in screen layout the loop stops once y passes four
        // visible heights (2000 for 500), leaving the rest flagged for later.
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            p->Flags |= parfReformat;
            MeasureParagraph(p);
            BreakParagraph(p, false);
            if (ScreenLayout) {
                int32_t ly = y;
                for (TLine* l = p->Lines; l; l = l->Next) {
                    l->Top = ly;
                    ly += l->Height;
                }
                if (!CellFollowedByCell(p)) {
                    y = ly;
                    if (y > 4 * VisibleHeight)
                        break;
                }
            }
        }
    }
    ReformatText(nullptr);
    if (OnTextChange)
        OnTextChange(this);
    // The caret follows its line to where the new layout put it.
    UpdateCaretMetrics();
    if (OnCaretMoved)
        OnCaretMoved(this);
    NotifyChange(rtchCharAttr);
    PassRunning = false;
    MatchFieldPageCount();
}

// The layout is redone only when the page count changes its number of digits, as from 9 to 10; a
// count of 0 counts as 1. The stored count is updated even when no page-dependent field exists.
void TRtRTFTextPaint::MatchFieldPageCount()
{
    if (MatchingPageCount || PassRunning || InFormatting || FormatAllRunning || Printing || Loading || LayoutLocked ||
        FormatLock || Suspended() || PaintLocked || !referenceCanvas_)
        return;
    const int32_t count = std::max(1, CountPages());
    if (FieldPageCount > 0 && DigitCount(count) == DigitCount(FieldPageCount))
        return;
    FieldPageCount = count;
    if (!HoldsPageDependentFields(ObjRefList()))
        return;
    // MatchingPageCount stops the re-entry that UpdateLayoutUnlocked would otherwise cause through
    // its own call here.
    const QScopedValueRollback<bool> matching(MatchingPageCount, true);
    UpdateLayoutUnlocked();
    // The numbers' new width may take the count back over the digits: the larger count stays, so
    // that this ends.
    const int32_t again = std::max(1, CountPages());
    if (DigitCount(again) > DigitCount(count)) {
        FieldPageCount = again;
        UpdateLayoutUnlocked();
    }
}

void TRtRTFTextPaint::FormatAll(bool Remeasure)
{
    if (FormatAllRunning || Suspended() || PaintLocked)
        return;
    FormatAllRunning = true;
    ComputeHiddenStyleMask();
    const int32_t n = CountPars();
    int32_t rx = 0, li = 0;
    // The flag is true when objects exist and the first paragraph has object wrap space.
    const bool floating = ObjRefList()->Count() > 0 && FirstPar &&
                          GetObjectWrapSpace(FirstPar, 0, rx, li, FirstPar->Lines ? FirstPar->Lines->Height : 0);
    InFormatting = true;
    const bool wasLocked = UpdatesLocked;
    UpdatesLocked = true;
    // Progress is shown only above 100 paragraphs.
    const bool progress = n > 100;
    if (progress)
        BeginProgress(n);
    bool second = false;
    // A second pass runs only when the vertical-scroll hook returns true during the first; in it
    // every paragraph is broken again.
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !second)
            break;
        int32_t y = 0, number = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            ++number;
            if (progress)
                StepProgress(number);
            if (floating && p->Lines)
                p->Lines->Top = y;
            // In screen layout, any paragraph whose bottom reaches TopY is broken as well, not
            // just the flagged ones.
            const bool below = ScreenLayout && y + ParHeight(p) >= TopY;
            if ((p->Flags & parfReformat) || pass == 1 || below) {
                if (Remeasure)
                    MeasureParagraph(p);
                BreakParagraph(p, false);
            }
            if (!SpellCheckPaused)
                SpellCheckParagraph(p, true);
            if (WrapAtWindow || ScreenLayout || floating) {
                int32_t ly = y;
                for (TLine* l = p->Lines; l; l = l->Next) {
                    CalcLineHeight(p, l);
                    l->Top = ly;
                    ly += l->Height;
                }
                if (!CellFollowedByCell(p))
                    y = ly;
            }
            // Screen layout stops a third of a screen below the visible height: past 800 for 600.
            if (ScreenLayout && y > VisibleHeight + VisibleHeight / 3)
                break;
            if (pass == 0 && WrapAtWindow && OnVertScrolled) {
                // The height so far is published so the hook can see it before deciding on the
                // second pass.
                TextHeight = y;
                ScreenTextHeight = ScreenHeightOf(y);
                if (OnVertScrolled(this)) {
                    second = true;
                    break;
                }
            }
        }
    }
    // With floating objects, the text is placed once, every paragraph is flagged, and FormatAll
    // runs once more without remeasuring; the Remeasure argument of false ends the recursion.
    if (Remeasure && floating) {
        InFormatting = false;
        ReformatText(nullptr);
        InFormatting = true;
        for (TParagraph* p = FirstPar; p; p = p->Next)
            p->Flags |= parfReformat;
        FormatAllRunning = false;
        FormatAll(false);
        FormatAllRunning = true;
    }
    if (progress)
        EndProgress();
    InFormatting = false;
    ReformatText(nullptr);
    UpdatesLocked = wasLocked;
    FormatAllRunning = false;
    MatchFieldPageCount();
    if (!wasLocked) {
        ShowCursor();
        if (OnCaretMoved)
            OnCaretMoved(this);
        NotifyChange(rtchCharAttr | rtchParAttr);
        Refresh();
    }
    if (!EditBoxModes.Empty()) {
        EditBoxCheckRequested = true;
        ReformatAll();
        CheckEditBox();
    }
}

// InFormatting is cleared for the duration because ReformatText returns 0 while it is set; headers
// and footers are done before the body.
void TRtRTFTextPaint::ReformatAll()
{
    UpdateResolution();
    Header()->Changed();
    const bool was = InFormatting;
    InFormatting = false;
    for (int32_t i = 0; i < HeaderFooters()->Count(); ++i)
        if (TParagraph* first = HeaderFooters()->GetItem(i)->Paragraphs())
            ReformatText(first);
    ReformatText(nullptr);
    InFormatting = was;
}

// A null chain means the body: only then are TextHeight, the scroll events and the page count
// match updated. It returns the chain's height, the total height, or 0 when blocked.
int32_t TRtRTFTextPaint::ReformatText(TParagraph* Chain)
{
    if (FormatLock || InFormatting || Suspended() || PaintLocked)
        return 0;
    const int32_t h = TRtRTFTextIo::ReformatText(Chain);
    if (!Chain) {
        TextHeight = h;
        ScreenTextHeight = ScreenHeightOf(h);
    }
    if (!Chain && !(EngineOptions & eoNoScrolling)) {
        if (OnVertScrolled)
            OnVertScrolled(this);
        if (OnHorzScrolled)
            OnHorzScrolled(this);
    }
    if (!Chain && !InReformat)
        MatchFieldPageCount();
    return Chain ? h : TextHeight;
}

void TRtRTFTextPaint::FormatHeadersFooters()
{
    for (int32_t i = 0; i < HeaderFooters()->Count(); ++i) {
        TRtSpecialTextProperty* item = HeaderFooters()->GetItem(i);
        // HeaderFooterPass is 1 for headers and 2 for every other kind, and is reset to 0 after
        // the loop.
        HeaderFooterPass = item->Kind == rtIsHeader ? 1 : 2;
        FormatParagraphChain(item->Paragraphs());
    }
    HeaderFooterPass = 0;
}

int32_t TRtRTFTextPaint::FormatParagraphChain(TParagraph* First)
{
    if (FormatLock || !First)
        return 0;
    ChainFormatting = true;
    TParagraph* last = First;
    for (TParagraph* p = First; p; p = p->Next) {
        MeasureParagraph(p);
        BreakParagraph(p, false);
        last = p;
    }
    ReformatText(First);
    ChainFormatting = false;
    const TLine* l = GetLastLine(last);
    // It returns the bottom of the chain's last line, or 0 when the chain is empty or formatting
    // is locked.
    return l ? l->Top + l->Height : 0;
}

void TRtRTFTextPaint::InvalidateVisibleParagraphs()
{
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (!p->Lines)
            continue;
        const int32_t top = p->Lines->Top;
        const TLine* last = GetLastLine(p);
        const int32_t bottom = last->Top + last->Height;
        // Paragraphs overlapping the window from TopY to TopY + VisibleHeight are flagged; those
        // without lines are skipped.
        if (bottom >= TopY && top <= TopY + VisibleHeight)
            p->Flags |= parfReformat;
    }
    UpdateAfterChange(false);
}

bool TRtRTFTextPaint::CheckMaxLength(int32_t Key, int32_t Count)
{
    if (EngineOptions & eoNoLengthCheck)
        return true;
    const bool newPar = Key == 12 || Key == 13;
    // Key 8 is never blocked, and keys 12 and 13 skip the paragraph limit.
    if (MaxParLength > 0 && Key != 8 && !newPar && CursorPar && GetParLength(CursorPar) >= MaxParLength - Count)
        return false;
    if (MaxTextLength > 0 && Key != 8) {
        int64_t sum = 0;
        for (const TParagraph* p = FirstPar; p; p = p->Next)
            sum += GetParLength(p) + 2;
        if (newPar)
            sum += 2;
        if (sum >= int64_t(MaxTextLength) - Count)
            return false;
    }
    return true;
}
