// Paragraph numbers and the text's header and footer texts.
#include "RtHeaderFooter.h"
#include "RtNumbering.h"
#include "RtRtfTxt.h"

#include "SysUtils.h"

#include <algorithm>
#include <map>

// ---- numbering ------------------------------------------------------------------------------

bool TRtRTFText::UpdateNumbering()
{
    // An installed handler replaces the built-in numbering entirely, so none of the chains below
    // are numbered here.
    if (OnNumbering) {
        OnNumbering(this);
        return true;  // what the owner changed is not known
    }
    // The text in its place and every header and footer count from 1 each, as each is shown
    // and written on its own.
    bool changed = NumberChain(FirstPar);
    // The body chain and each header or footer chain are numbered separately, each starting from
    // 1. A header or footer whose chain is the one now in FirstPar is skipped, so that chain is
    // not numbered twice.
    for (int32_t i = 0; i < HeaderFooterCount(); ++i)
        if (TParagraph* chain = GetHeaderFooter(i)->Paragraphs(); chain && chain != FirstPar)
            changed = NumberChain(chain) || changed;
    return changed;
}

// Numbers one paragraph chain and writes each result into RunNumber. It returns whether any
// RunNumber differed from its earlier value. All style counters start again at 0, so the last
// chain numbered leaves its own counts behind.
bool TRtRTFText::NumberChain(TParagraph* First)
{
    TRtRTFNumberingStyleCollection& styles = *NumberingStyles();
    // The first style of every group and level.
    std::map<int32_t, std::array<TRtRTFNumberingStyle*, 10>> levels;
    for (int32_t i = 0; i < styles.Count(); ++i) {
        TRtRTFNumberingStyle* st = styles.GetItem(i);
        st->Counter = 0;
        // Only grouped styles with a level from 1 to 9 enter the table. Group 0 holds the plain
        // styles, which are handled by resetPlain.
        if (st->Group >= 1 && st->LevelInGroup >= 1 && st->LevelInGroup <= 9) {
            auto& groupLevels = levels[st->Group];
            if (!groupLevels[size_t(st->LevelInGroup)])
                groupLevels[size_t(st->LevelInGroup)] = st;
        }
    }
    // Zeroes the counter of every plain style except one. A numbered (not bullet, not none) plain
    // list that counts a paragraph therefore restarts every other plain list.
    auto resetPlain = [&styles](const TRtRTFNumberingStyle* except) {
        for (int32_t i = 0; i < styles.Count(); ++i) {
            TRtRTFNumberingStyle* st = styles.GetItem(i);
            if (st->Group == 0 && st != except)
                st->Counter = 0;
        }
    };
    bool changed = false;
    // RunNumber is 16 bits wide, so a count above 65535 wraps. The change test compares against
    // the value after that truncation.
    auto number = [&changed](TParagraph* P, int32_t N) {
        changed = changed || P->RunNumber != uint16_t(N);
        P->RunNumber = uint16_t(N);
    };
    // Set after a counted plain paragraph. When an unnumbered paragraph ends the run, the plain
    // counters reset unless bit 0 of NumberingOptions is set. Example: items 1 and 2, a plain
    // paragraph, then the next list item shows 1 again.
    bool runActive = false;
    int32_t unknown = 0;
    for (TParagraph* p = First; p; p = p->Next) {
        if (p->Number == 0) {
            if (runActive && (NumberingOptions & 1) == 0)
                resetPlain(nullptr);
            runActive = false;
            continue;
        }
        // Numbered paragraphs without a style share one count across the whole chain, and nothing
        // ever resets it.
        TRtRTFNumberingStyle* st = styles.FindForPar(p);
        if (!st) {
            number(p, ++unknown);
            continue;
        }
        // A grouped paragraph resets every deeper level of its group. The lower bound of 1 keeps
        // the index valid when the level is 0 or less. Example: after 1, 1.1, 1.2, a level-1
        // paragraph zeroes level 2, so the next level-2 paragraph counts 1 again. Grouped styles
        // ignore NumberExtra and empty paragraphs.
        if (st->Group >= 1) {
            auto it = levels.find(st->Group);
            if (it != levels.end())
                for (int32_t l = std::max(st->LevelInGroup + 1, 1); l <= 9; ++l)
                    if (it->second[size_t(l)])
                        it->second[size_t(l)]->Counter = 0;
            number(p, ++st->Counter);
            continue;
        }
        // Only a paragraph with text counts, or the one now receiving input (PendingInputPar).
        const bool counts = (p->Lines && p->Lines->Length > 0) || p == PendingInputPar;
        if (!counts) {
            // An empty paragraph shows the number it would take, and takes none.
            number(p, p->NumberExtra >= 1 ? p->NumberExtra : st->Counter + 1);
            continue;
        }
        // Bullets and unnumbered styles never restart the other plain lists.
        if (st->Style != rt_none && st->Style != rt_bullet)
            resetPlain(st);
        // A NumberExtra of 1 or more restarts the list at that value. Example: NumberExtra 5 gives
        // 5, and the next paragraphs of that style give 6, 7 and so on.
        st->Counter = p->NumberExtra >= 1 ? p->NumberExtra : st->Counter + 1;
        number(p, st->Counter);
        runActive = true;
    }
    return changed;
}

// Gives the style and the shown number text of a paragraph. An unnumbered paragraph or a null Par
// yields a null style and empty text.
void TRtRTFText::GetParNumberText(TParagraph* Par, TRtRTFNumberingStyle*& Style, AnsiString& Text)
{
    Style = nullptr;
    Text.clear();
    if (!Par || Par->Number == 0)
        return;
    TRtRTFNumberingStyleCollection& styles = *NumberingStyles();
    Style = styles.FindForPar(Par);
    // Without a style the text is the run number plus a dot, for example "3.".
    if (!Style) {
        Text = IntToStr(Par->RunNumber) + ".";
        return;
    }
    Text = Style->NumberText(Par->RunNumber);
    const int32_t level = Par->NumLevel;
    // Only grouped styles with UsePrev, at levels 2 to 9, prefix the number texts of their parent
    // levels.
    if (Style->Group < 1 || !Style->UsePrev || level < 2 || level > 9)
        return;
    styles.SelectGroup(Style->Group);
    int32_t seek = level - 1;
    // The walk goes backward and skips unnumbered and deeper paragraphs. At a paragraph of level
    // seek or shallower, a match with that level's slot prepends its text, and seek steps up
    // either way. A shallower paragraph is not passed, so it is tested against the next level up.
    // Example: a level-3 paragraph whose nearest parents are level 1 (no level 2) gets only the
    // level-1 text in front.
    for (TParagraph* p = Par->Prior; p && seek >= 1;) {
        if (p->Number == 0 || p->NumLevel > seek) {
            p = p->Prior;
            continue;
        }
        TRtRTFNumberingStyle* slot = styles.LevelSlot(seek);
        if (slot && styles.FindForPar(p) == slot) {
            Text = slot->NumberText(p->RunNumber) + Text;
            p = p->Prior;
        }
        // A shallower paragraph ends the search for this level.
        --seek;
    }
}

// The marks of footnotes numbered by the text ("\\chftn") are their numbers in text order, as a
// reload gives them. A mark the line wrap split goes on in the next line.
bool TRtRTFText::NumberFootnotes()
{
    // Only the body chain from FirstPar is scanned, so marks inside header or footer chains get no
    // numbers here.
    TRtFootnoteList* notes = FootnoteList();
    if (!notes->FirstItem())
        return false;
    int32_t number = 0;
    bool changed = false;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        // A mark that runs off the end of a line continues at the start of the next line. goesOn
        // counts those continuation characters, so the scan of the next line starts after them.
        int32_t goesOn = 0;  // characters of the last mark at the start of the next line
        for (TLine* l = p->Lines; l; l = l->Next) {
            if (!l->Attrs) {
                goesOn = 0;
                continue;
            }
            // min keeps the start inside a next line shorter than the continuation.
            int32_t i = std::min<int32_t>(goesOn, l->Length);
            goesOn = 0;
            while (i < l->Length) {
                const TAttr a = l->Attrs[i];
                int32_t end = i + 1;
                // Adjacent footnote characters with the same tag form one mark, for example the
                // two characters of "12".
                if (a.Style.Has(afsIsFootnote))
                    while (end < l->Length && l->Attrs[end].Style.Has(afsIsFootnote) && l->Attrs[end].Tag == a.Tag)
                        ++end;
                const auto* note =
                    a.Style.Has(afsIsFootnote) ? static_cast<TRtFootnoteItem*>(notes->FindItem(int32_t(a.Tag))) : nullptr;
                // Only footnotes of Kind 1 are renumbered. Every other character, and every other
                // kind of footnote, is stepped over.
                if (!note || note->Kind != 1) {
                    i = end;
                    continue;
                }
                std::string mark(reinterpret_cast<const char*>(l->Chars + i), size_t(end - i));
                // The mark can continue into the next line only when its run reaches the end of
                // this line.
                TLine* next = end == l->Length ? l->Next : nullptr;
                while (next && next->Attrs && goesOn < next->Length && next->Attrs[goesOn].Style.Has(afsIsFootnote)
                       && next->Attrs[goesOn].Tag == a.Tag)
                    mark += char(next->Chars[goesOn++]);
                // Every Kind 1 mark takes the next number in text order, whether or not its text
                // already matches.
                const std::string wanted = std::to_string(++number);
                if (mark != wanted) {
                    // Example: a mark "12" split as "1" | "2" that should read "3". The "2" is
                    // deleted from the next line and "1" is replaced by "3", so the whole number
                    // now sits in one line. ReplaceChars returns the change in length, which moves
                    // end past the new text.
                    if (goesOn > 0)
                        DeleteLineChars(next, 0, goesOn);
                    goesOn = 0;
                    end += ReplaceChars(p, l, &a, int32_t(wanted.size()),
                                        reinterpret_cast<const uint8_t*>(wanted.data()), end - i, i);
                    changed = true;
                }
                i = end;
            }
        }
    }
    return changed;
}

// ---- headers and footers ----------------------------------------------------------------------

TRtSpecialTextProperty* TRtRTFText::GetHeaderFooter(int32_t Index) const
{
    return HeaderFooters()->GetItem(Index);
}

int32_t TRtRTFText::HeaderFooterCount() const
{
    return HeaderFooters()->Count();
}

// Returns the first item with this range and kind. A later duplicate is never found here, and so
// never edited as a layer.
TRtSpecialTextProperty* TRtRTFText::FindHeaderFooter(TRtPagePropertyRange Range, TRtPagePropertyKind Kind) const
{
    for (int32_t i = 0; i < HeaderFooterCount(); ++i) {
        TRtSpecialTextProperty* item = GetHeaderFooter(i);
        if (item->Range == Range && item->Kind == Kind)
            return item;
    }
    return nullptr;
}

TRtSpecialTextProperty* TRtRTFText::GetOrAddHeaderFooter(TRtPagePropertyRange Range, TRtPagePropertyKind Kind)
{
    if (TRtSpecialTextProperty* item = FindHeaderFooter(Range, Kind))
        return item;
    TRtSpecialTextProperty* item = HeaderFooters()->Add();
    item->Range = Range;
    item->Kind = Kind;
    return item;
}

// PageIndex counts from 0. The order of tries is the first-page item (for index 0), then the
// last-page item or the item for pages that are neither first nor last, then odd or even by index.
// An odd index is an even page number.
TRtSpecialTextProperty* TRtRTFText::GetHeaderFooterForPage(int32_t PageIndex, TRtPagePropertyKind Kind,
                                                           bool IsLastPage)
{
    // The first page takes its first-page item, also when it is the last page; without one the
    // items of odd pages or of all pages follow.
    TRtSpecialTextProperty* item = nullptr;
    if (PageIndex == 0)
        item = FindHeaderFooter(rtraOnFirstPage, Kind);
    else
        item = FindHeaderFooter(IsLastPage ? rtraOnLastPage : rtraNotOnFirstAndLastPages, Kind);
    if (!item)
        item = FindHeaderFooter(PageIndex % 2 ? rtraOnEvenPages : rtraOnOddPages, Kind);
    if (item)
        return item;
    // oddNumber uses the page number counted from 1. The first item of the kind, in list order,
    // whose range fits wins, including the all-pages item. Example: PageIndex 2 is page 3, which
    // is odd.
    const bool oddNumber = (PageIndex + 1) % 2 == 1;
    for (int32_t i = 0; i < HeaderFooterCount(); ++i) {
        TRtSpecialTextProperty* it = GetHeaderFooter(i);
        if (it->Kind != Kind)
            continue;
        if (it->Range == rtraOnAllPages || (it->Range == rtraOnOddPages && oddNumber)
            || (it->Range == rtraOnEvenPages && !oddNumber) || (it->Range == rtraOnFirstPage && PageIndex == 0))
            return it;
    }
    return nullptr;
}

bool TRtRTFText::HasHeaderFooter() const
{
    for (int32_t i = 0; i < HeaderFooterCount(); ++i) {
        TRtSpecialTextProperty* it = GetHeaderFooter(i);
        // Items with range rtraIgnored, and empty items, do not count.
        if (it->Range != rtraIgnored && !it->IsEmpty())
            return true;
    }
    return false;
}

void TRtRTFText::SetLayer(int32_t NewLayer)
{
    // Works only while ConstructionFlag is set, and only for layers 0 to 2: 0 is the body, 1 the
    // header, 2 the footer.
    if (!ConstructionFlag || NewLayer == Layer || NewLayer < 0 || NewLayer > 2)
        return;
    // A text edited through its own item gives the body back first: the body's
    // chain is what this layer saves.
    if (EditedSpecialText)
        EditedSpecialText->SetEditing(false);
    // Every object reference has its Placed reset before the layer changes.
    for (TRtListItem* it = ObjRefList()->FirstItem(); it; it = it->Next)
        static_cast<TRtObjRefItem*>(it)->Obj.Placed = 0;
    MoveLayer(NewLayer);
    // A header or footer chain is reformatted in full on entry.
    if (NewLayer != 0)
        for (TParagraph* p = FirstPar; p; p = p->Next)
            p->Flags |= parfReformat;
    if (OnLayerChange)
        OnLayerChange(this);
    CheckSelectionChanged();
}

void TRtRTFText::MoveLayer(int32_t NewLayer)
{
    if (NewLayer == Layer)
        return;
    // Leaving the body saves its chain and cursor. Leaving a header or footer gives its chain back
    // to the item for the current HeaderFooterRange.
    if (Layer == 0) {
        BodyFirstPar = FirstPar;
        BodyCursorPar = CursorPar;
        BodyCursorLine = CursorLine;
        BodyCursorPos = CursorPos;
    } else {
        GetOrAddHeaderFooter(HeaderFooterRange, Layer == 1 ? rtIsHeader : rtIsFooter)->SetParagraphs(FirstPar);
    }
    if (NewLayer == 0) {
        FirstPar = BodyFirstPar;
        CursorPar = BodyCursorPar;
        CursorLine = BodyCursorLine;
        CursorPos = BodyCursorPos;
    } else {
        // The selection is cleared: it would point into the body chain.
        SelStartPar = SelEndPar = nullptr;
        SelStartLine = SelEndLine = nullptr;
        SelStartPos = SelEndPos = 0;
        TRtSpecialTextProperty* item = GetOrAddHeaderFooter(HeaderFooterRange, NewLayer == 1 ? rtIsHeader : rtIsFooter);
        TParagraph* chain = item->TakeParagraphs();
        // An item with no paragraphs gets one new empty paragraph, owned by the item. Because Par
        // is null and FirstPar is already set, InsertPar leaves that paragraph unlinked.
        if (!chain) {
            InsertPar(chain, 0);
            chain->Owner = item;
        }
        FirstPar = chain;
        CursorPar = chain;
        CursorLine = chain->Lines;
        CursorPos = 0;
    }
    ParChainChanged();
    Layer = NewLayer;
}

// Id 0 means the body. The result tells whether the requested text is now being edited.
bool TRtRTFText::SelectHeaderFooterById(uint32_t Id, bool InPlace)
{
    // A text edited through its own item is left through it.
    if (EditedSpecialText) {
        if (EditedSpecialText->Id() == Id)
            return true;
        EditedSpecialText->SetEditing(false);
    }
    if (Id == 0) {
        SetLayer(0);
        return Layer == 0;
    }
    for (int32_t i = 0; i < HeaderFooterCount(); ++i) {
        TRtSpecialTextProperty* it = GetHeaderFooter(i);
        if (it->Id() != Id)
            continue;
        SetLayer(0);
        // An item that FindHeaderFooter would not return, such as a later duplicate of range and
        // kind, can only be edited in place.
        if (InPlace || FindHeaderFooter(it->Range, it->Kind) != it) {
            // Asked for in place, or not the item its layer edits: edited through the item itself.
            it->SetEditing(true);
            return EditedSpecialText == it;
        }
        HeaderFooterRange = it->Range;
        const int32_t layer = it->Kind == rtIsHeader ? 1 : 2;
        SetLayer(layer);
        return Layer == layer;
    }
    return false;
}

// Returns 0 for the body, and also for a layer whose item cannot be found.
uint32_t TRtRTFText::EditedHeaderFooterId() const
{
    if (EditedSpecialText)
        return EditedSpecialText->Id();
    if (Layer == 0)
        return 0;
    TRtSpecialTextProperty* it = FindHeaderFooter(HeaderFooterRange, Layer == 1 ? rtIsHeader : rtIsFooter);
    return it ? it->Id() : 0;
}

// Switches the text to its body for the scope's lifetime and saves the layer, the item edited in
// place, the selection, the cursor and the marked cells. The cursor and selection ends are
// registered as live positions.
TRtWholeTextScope::TRtWholeTextScope(TRtRTFText& Text)
    : text_(Text), item_(Text.EditedSpecialText), layer_(Text.Layer), selection_(Text.GetSelectionEnds()),
      cursorPar_(Text.CursorPar), cursorLine_(Text.CursorLine), cursorPos_(Text.CursorPos),
      markedCells_(Text.MarkedCells)
{
    // The chain's lines may be built anew meanwhile (printing lays the whole text out).
    TRtLivePositions& kept = text_.Positions();
    kept.Add(cursorPar_, cursorLine_, cursorPos_);
    kept.Add(selection_.StartPar, selection_.StartLine, selection_.StartPos);
    kept.Add(selection_.EndPar, selection_.EndLine, selection_.EndPos);
    // An item edited in place may stand in for a layer's chain: both are left, the inner first.
    if (item_)
        item_->SetEditing(false);
    text_.MoveLayer(0);
}

TRtWholeTextScope::~TRtWholeTextScope()
{
    // Restores in reverse order of the constructor: the layer first, then the inner item edited in
    // place.
    text_.MoveLayer(layer_);
    if (item_)
        item_->SetEditing(true);
    text_.SetSelectionEnds(selection_);
    text_.CursorPar = cursorPar_;
    text_.CursorLine = cursorLine_;
    text_.CursorPos = cursorPos_;
    text_.MarkedCells = markedCells_;
    // Unregisters the positions this scope added before its members go away.
    text_.Positions().Remove(this, sizeof(*this));
}
