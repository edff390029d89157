/*
 * Records and replays undo steps for a rich text, its body and its header and footer texts.
 * TRtRTFText::SaveUndo and AddObjectUndo build a TRtStoreUndoObject for one step and push it on an
 * undo stack, either the text's own or one shared through SetUndoStack. A step keeps the paragraph
 * index, a copy or the properties of the paragraph, a cell, page setup, attribute, object
 * reference or a stream snapshot of the whole text, plus the cursor and selection. Apply puts that
 * state back, first recording the opposite step when redo is on, and the stack link's BeforeApply
 * and AfterApply hooks carry the text's live positions across the change. Undo and Redo step the
 * stack and then reformat once through UndoFinish.
 */
#include "RtStoreUndo.h"

#include "RtHeaderFooter.h"
#include "RtObject.h"
#include "RtPlatform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Steps merge into an earlier whole-text snapshot within this time.
constexpr uint32_t SnapshotMergeMs = 500;

// Steps, manager links and stack disabling are keyed by this source, so several texts can share
// one stack and still be told apart.
TObject* UndoSourceOf(TRtRTFText* Text) { return Text->OwnerComponent ? Text->OwnerComponent : Text; }

// A chain of the text with what makes it the same text after a step: the body, or a header or
// footer item by its id or, where the step made the items anew (a whole-text snapshot read
// back), by its kind, range and name and how many items alike come before it.
struct TTextChain {
    TParagraph* Head = nullptr;
    uint32_t Id = 0;  // 0 for the body
    TRtPagePropertyKind Kind = rtIsHeader;
    TRtPagePropertyRange Range = rtraIgnored;
    AnsiString Name;
    int32_t Alike = 0;
    // Alike counts only earlier items that match on kind, range and name, so SameItemAs tells
    // apart two items that are alike by their order.
    bool AlikeTo(const TTextChain& Other) const
    {
        return Kind == Other.Kind && Range == Other.Range && Name == Other.Name;
    }
    bool SameItemAs(const TTextChain& Other) const { return AlikeTo(Other) && Alike == Other.Alike; }
};

// The text's chains: the body's, then each header and footer text's.
std::vector<TTextChain> TextChains(TRtRTFText& Text)
{
    // Zero means the body is edited. While an item is edited, FirstPar holds that item's text, so
    // the body's head comes from the saved first paragraph of the in-place text or from
    // BodyFirstPar.
    const uint32_t edited = Text.EditedHeaderFooterId();
    std::vector<TTextChain> chains(1);
    chains[0].Head = edited == 0 ? Text.FirstPar
        : Text.EditedSpecialText ? Text.EditedSpecialText->SavedFirstPar()
                                 : Text.BodyFirstPar;
    for (int32_t i = 0; i < Text.HeaderFooterCount(); ++i) {
        const TRtSpecialTextProperty* item = Text.GetHeaderFooter(i);
        // The edited item's live paragraphs hang from FirstPar, not from the item.
        TTextChain chain{item->Id() == edited ? Text.FirstPar : item->Paragraphs(), item->Id(), item->Kind,
                         item->Range, item->Name, 0};
        // Only the chains already pushed are counted. Example: a second header with the same kind,
        // range and name as the first gets Alike 1, the first gets 0.
        for (size_t c = 1; c < chains.size(); ++c)
            chain.Alike += chains[c].AlikeTo(chain);
        chains.push_back(std::move(chain));
    }
    return chains;
}

std::vector<TParagraph*> Heads(const std::vector<TTextChain>& Chains)
{
    std::vector<TParagraph*> heads;
    for (const TTextChain& c : Chains)
        heads.push_back(c.Head);
    return heads;
}

// For each chain Was, the index of the chain Now that continues it (the body the body, an item
// itself, else one made anew in its place); -1 for one that went.
std::vector<int32_t> ContinuedChains(const std::vector<TTextChain>& Was, const std::vector<TTextChain>& Now)
{
    std::vector<int32_t> to(Was.size(), -1);
    std::vector<bool> taken(Now.size(), false);
    auto match = [&](const auto& Same) {
        for (size_t c = 1; c < Was.size(); ++c)
            for (size_t n = 1; n < Now.size() && to[c] < 0; ++n)
                if (!taken[n] && Same(Was[c], Now[n])) {
                    to[c] = int32_t(n);
                    taken[n] = true;
                }
    };
    // The body always continues the body when both lists have one.
    if (!Was.empty() && !Now.empty())
        to[0] = 0;
    // Ids are matched first, then kind, range, name and Alike for the items left over. The taken
    // flags let each item in Now continue at most one in Was. Example: after a snapshot load, old
    // ids 5 and 7 may reappear under new ids 9 and 10; the second pass then maps 1 to 1 and 2 to
    // 2.
    match([](const TTextChain& A, const TTextChain& B) { return A.Id == B.Id; });
    match([](const TTextChain& A, const TTextChain& B) { return A.SameItemAs(B); });
    return to;
}

// The heads of the chains Now in the order of the chains Was that they continue; nil for one that went.
std::vector<TParagraph*> HeadsAsBefore(const std::vector<TTextChain>& Was, const std::vector<TTextChain>& Now)
{
    std::vector<TParagraph*> heads;
    for (const int32_t n : ContinuedChains(Was, Now))
        heads.push_back(n >= 0 ? Now[size_t(n)].Head : nullptr);
    return heads;
}

// Header and footer items read back in the place of those Was (a whole-text snapshot) keep their ids.
void KeepItemIds(TRtRTFText& Text, const std::vector<TTextChain>& Was)
{
    // Index 0 is the body, so chain n in Now is header or footer item n-1.
    const std::vector<int32_t> to = ContinuedChains(Was, TextChains(Text));
    for (size_t c = 1; c < Was.size(); ++c)
        if (to[c] > 0)
            Text.GetHeaderFooter(to[c] - 1)->TakeIdOf(Was[c].Id);
}

// The property fields that the single-group kinds save and restore.
uint32_t RestoredProps(uint8_t Kind)
{
    // The mask has one bit per TParPropIndex, and CopyParProps copies only the fields whose bits
    // are set.
    constexpr auto bit = [](TParPropIndex I) { return 1u << I; };
    switch (Kind) {
    case ukIndents: return bit(ppiIndentLeft) | bit(ppiIndentRight) | bit(ppiIndentFirst);
    case ukSpacing: return bit(ppiSpaceBefore) | bit(ppiSpaceBetween) | bit(ppiSpaceAfter);
    case ukAlign: return bit(ppiAlign);
    case ukBorders: return bit(ppiBrdLines) | bit(ppiBrdWidth) | bit(ppiBrdColor) | bit(ppiBrdSpace);
    case ukTabs: return bit(ppiTabs);
    default: return 0;
    }
}

} // namespace

// ---- TRtStoreUndoObject ---------------------------------------------------------------------------

TRtStoreUndoObject::TRtStoreUndoObject(TRtRTFText* Text) : Text(Text)
{
    Source = UndoSourceOf(Text);
    // Used by SaveUndo to merge changes into a snapshot taken shortly before.
    Created = RtPlatform().TickCount();
}

TRtStoreUndoObject::~TRtStoreUndoObject() { FreeSavedPar(); }

void TRtStoreUndoObject::GetKindName(AnsiString& Name) { Name = GetUndoKindText(Level); }

void TRtStoreUndoObject::FreeSavedPar()
{
    if (!SavedPar)
        return;
    // The saved lines hold object references, which are released before the chain is freed.
    Text->ReleaseChainObjects(SavedPar->Lines);
    Text->FreeParChain(SavedPar);
    SavedPar = nullptr;
}

TParagraph* TRtStoreUndoObject::CopyPar(TParagraph* Par)
{
    // Every character in one line; a paragraph longer than a line can hold
    // goes on in further lines.
    constexpr int32_t chunk = RtMaxLineCapacity - 1;
    // Zero characters are not counted and not copied. rich is set if any source line has
    // attributes, and then every copied line gets an attribute array.
    int32_t total = 0;
    bool rich = false;
    for (const TLine* l = Par->Lines; l; l = l->Next) {
        for (int32_t i = 0; i < l->Length; ++i)
            total += l->Chars[i] != 0;
        rich = rich || l->Attrs;
    }
    auto* copy = new TParagraph(*Par);
    copy->Next = copy->Prior = nullptr;
    copy->Lines = nullptr;
    copy->Objects = nullptr;
    // The cell is copied in depth, so the copy stays valid when the live paragraph's cell changes
    // or is freed.
    copy->Cell = Par->Cell ? new TRtCell(*Par->Cell) : nullptr;
    TLine* line = nullptr;
    // For an empty paragraph, the terminator's attribute falls back to the paragraph attribute.
    TAttr last = Par->ParAttr;
    auto newLine = [&](int32_t count) {
        TLine* l = TRtRTFText::NewLineRecord();
        // One extra slot holds the terminating zero and its attribute. An empty paragraph gets a
        // single line of one slot.
        Text->AllocLineText(l, count + 1);
        if (rich)
            Text->AllocLineAttrs(l, count + 1);
        if (line) {
            line->Next = l;
            l->Prior = line;
        } else {
            copy->Lines = l;
        }
        line = l;
    };
    // Each new line is sized for what is left, capped at chunk. Example: with a chunk of 100 and
    // 250 characters, the lines are sized 100, 100 and 50, each with one extra slot.
    newLine(std::min(total, chunk));
    int32_t left = total;
    for (const TLine* l = Par->Lines; l; l = l->Next)
        for (int32_t i = 0; i < l->Length; ++i) {
            if (l->Chars[i] == 0)
                continue;
            if (line->Length >= chunk) {
                left -= line->Length;
                newLine(std::min(left, chunk));
            }
            const int32_t n = line->Length;
            line->Chars[n] = l->Chars[i];
            if (line->Attrs) {
                // A source line without attributes takes the text's current attribute. The delete
                // mark is dropped so the restored characters are not marked deleted.
                TAttr a = l->Attrs ? l->Attrs[i] : Text->CurrentAttr;
                a.Style.Exclude(afsDelete);
                line->Attrs[n] = a;
                last = a;
            }
            line->Length = uint16_t(n + 1);
        }
    for (TLine* l = copy->Lines; l; l = l->Next) {
        l->Chars[l->Length] = 0;
        if (l->Attrs)
            l->Attrs[l->Length] = l->Length > 0 ? l->Attrs[l->Length - 1] : last;
    }
    // The copy now holds its own references. FreeSavedPar releases them, or RestoreLines hands
    // them to the live paragraph.
    Text->AddRefChainObjects(copy->Lines);
    return copy;
}

void TRtStoreUndoObject::SaveParData(TParagraph* Par)
{
    // Props keeps the paragraph's fields without its links, lines, objects or cell, so it can be
    // copied back later without aliasing the live chain.
    Props = *Par;
    Props.Next = Props.Prior = nullptr;
    Props.Lines = nullptr;
    Props.Objects = nullptr;
    Props.Cell = nullptr;
    if (Par->Cell)
        SavedCell = *Par->Cell;
    switch (UndoKind) {
    case ukParagraph:
    case ukLines:
        SavedPar = CopyPar(Par);
        break;
    case ukDeleted:
        // Holds the predecessor's index, -1 if the paragraph is first. InsertDeletedPar puts the
        // saved copy back after that paragraph.
        PrevIndex = Par->Prior ? ParIndex - 1 : -1;
        SavedPar = CopyPar(Par);
        break;
    case ukTableCell:
        // The extent is saved only for a cell that belongs to a table, meaning its TableId is
        // above zero.
        if (SavedCell && SavedCell->TableId > 0) {
            TRtTableList* tables = Text->TableList();
            TableLeft = tables->GetTableLeft(SavedCell->TableId);
            TableRight = tables->GetTableRight(SavedCell->TableId);
            TableValue3 = tables->GetTableValue3(SavedCell->TableId);
        }
        break;
    case ukSnapshot:
        // The whole text goes to the stream, so this kind ignores Par except for Props.
        Text->SaveSnapshot(GetStream());
        break;
    case ukPage: {
        TTextHeader* h = Text->Header();
        SavedPage = {h->PageWidth(), h->PageHeight(), h->LeftMargin(), h->RightMargin(),   h->TopMargin(),
                     h->BottomMargin(), h->MarginHeader(), h->MarginFooter(), h->Landscape(), h->MarginMirror()};
        break;
    }
    case ukAttr:
        SavedAttr = Text->CurrentAttr;
        break;
    default:
        break;
    }
}

void TRtStoreUndoObject::SaveObjectData(TTextObj* Ref)
{
    // The reference's size and placement are copied by value for RestoreObjectRef.
    if (Ref)
        SavedRef = *Ref;
    if (UndoKind == ukObjectData)
        if (auto* obj = dynamic_cast<TRtObject*>(Object))
            obj->WriteToStream(GetStream());
}

void TRtStoreUndoObject::RestoreLines(TParagraph* Par, bool WithProps)
{
    if (!SavedPar)
        return;
    // The paragraph's current lines and their object references are dropped before the saved lines
    // replace them.
    Text->ReleaseChainObjects(Par->Lines);
    TRtRTFText::FreeLines(Par->Lines);
    Par->Lines = nullptr;
    if (WithProps) {
        // With WithProps, the saved fields replace the live ones. Links, objects, serial, index,
        // cell pointer and owner stay those of the live paragraph so the chain remains intact.
        TParagraph keep = *Par;
        *Par = *SavedPar;
        Par->Next = keep.Next;
        Par->Prior = keep.Prior;
        Par->Objects = keep.Objects;
        Par->Serial = keep.Serial;
        Par->Index = keep.Index;
        Par->Cell = keep.Cell;
        Par->Owner = keep.Owner;
        if (SavedPar->Cell) {
            if (!Par->Cell)
                Par->Cell = new TRtCell;
            *Par->Cell = *SavedPar->Cell;
        } else if (Par->Cell) {
            // The saved paragraph had no cell, so the live one loses its cell.
            Text->FreeParCell(Par);
        }
    }
    // The copy's lines and the object references they hold move into the paragraph.
    Par->Lines = SavedPar->Lines;
    SavedPar->Lines = nullptr;
    // A saved copy without lines still leaves the paragraph with a line.
    if (!Par->Lines) {
        TLine* line = nullptr;
        Text->InsertLine(line, 8);
        Par->Lines = line;
    }
    // Kept at the paragraph's start until the step is done and puts each on its character.
    Text->Positions().ParagraphGoes(Par, Par);
    Par->Flags |= parfReformat;
    // Only the empty copy is left to free, because its lines have moved.
    FreeSavedPar();
}

void TRtStoreUndoObject::Apply()
{
    TRtRTFText* text = Text;
    const bool wasApplying = text->UndoApplying;
    // The guard restores the flag on every return. While the flag is set, SaveUndo merges no new
    // step into the last one.
    text->UndoApplying = true;
    struct TRestore {
        TRtRTFText* T;
        bool Old;
        ~TRestore() { T->UndoApplying = Old; }
    } restore{text, wasApplying};

    // A step of a header or footer text that is no more changes nothing (not the text in its place).
    // An item edited in place is edited so again: as a layer its text would stand in the body's place.
    if (HeaderFooterId != text->EditedHeaderFooterId() && !text->SelectHeaderFooterById(HeaderFooterId, InPlace))
        return;
    // The cursor and the selection may point into paragraphs that go away.
    text->SelStartPar = text->SelEndPar = nullptr;
    text->SelStartLine = text->SelEndLine = nullptr;
    // The cursor is parked at the text's start until RestoreCursorAndSelection places it.
    text->CursorPar = text->FirstPar;
    text->CursorLine = text->FirstPar ? text->FirstPar->Lines : nullptr;
    text->CursorPos = 0;

    TParagraph* par = text->GetParByIndex(ParIndex);
    // These kinds, except ukDeleted, act on the paragraph at ParIndex and do nothing if it is
    // gone. ukDeleted instead needs its predecessor, if it had one.
    const bool needsPar = UndoKind >= ukParagraph && UndoKind <= ukTableCell && UndoKind != ukDeleted;
    if (needsPar && !par)
        return;
    if (UndoKind == ukDeleted && PrevIndex >= 0 && !text->GetParByIndex(PrevIndex))
        return;
    if (Stack && text->EditOptions.Has(rtActivateRedo))
        RecordOppositeStep(par);

    switch (UndoKind) {
    case ukParagraph:
        RestoreLines(par, true);
        break;
    case ukLines:
        RestoreLines(par, false);
        break;
    case ukIndents:
    case ukSpacing:
    case ukAlign:
    case ukBorders:
    case ukTabs: {
        // Borders change the layout only through their distance to the text.
        const bool reformat = UndoKind != ukBorders || par->BrdSpace != Props.BrdSpace;
        // Only the fields of this kind's group are copied back.
        CopyParProps(*par, 0, Props, false, RestoredProps(UndoKind));
        if (reformat)
            par->Flags |= parfReformat;
        break;
    }
    case ukStyle:
        par->StyleFields = Props.StyleFields;
        break;
    case ukInserted:
        RemoveInsertedPar(par);
        break;
    case ukDeleted:
        InsertDeletedPar();
        break;
    case ukProperties:
    case ukCell:
    case ukTableCell:
        RestoreParAndCell(par);
        break;
    case ukSnapshot:
        if (HasStream()) {
            const std::vector<TTextChain> was = TextChains(*text);
            GetStream()->SetPosition(0);
            text->LoadSnapshot(GetStream());
            // The items read back get the ids of the items they replace, so later steps that name
            // those ids still find them.
            KeepItemIds(*text, was);
        }
        break;
    case ukObjectSize:
    case ukObjectRef:
        RestoreObjectRef();
        break;
    case ukObjectData:
        if (auto* obj = dynamic_cast<TRtObject*>(Object); obj && HasStream()) {
            GetStream()->SetPosition(0);
            obj->ReadFromStream(GetStream());
            // The object is told that its data changed after being read back from the stream.
            obj->Changed();
        }
        break;
    case ukPage:
        RestorePageSetup();
        break;
    case ukAttr:
        text->CurrentAttr = SavedAttr;
        break;
    default:
        break;
    }
    // One reformat is left pending for UndoFinish instead of reformatting per step.
    text->InvalidatePageCount();
    text->PendingReformat = true;
    RestoreCursorAndSelection();
}

// Records the opposite step for redo: an inserted paragraph is undone by deleting
// it, so its redo step is a deletion, and the other way round.
void TRtStoreUndoObject::RecordOppositeStep(TParagraph* Par)
{
    TRtRTFText* text = Text;
    // As in SaveUndo, the stack's Undoing state chooses which list AddUndoObject fills.
    const bool toRedo = Stack->Undoing();
    auto redo = std::make_unique<TRtStoreUndoObject>(text);
    redo->HeaderFooterId = HeaderFooterId;
    redo->InPlace = InPlace;
    redo->Level = Level;
    redo->CursorParIndex = CursorParIndex;
    redo->CursorOffset = CursorOffset;
    redo->SelStartParIndex = SelStartParIndex;
    redo->SelStartOffset = SelStartOffset;
    redo->SelEndParIndex = SelEndParIndex;
    redo->SelEndOffset = SelEndOffset;
    redo->Object = Object;
    if (UndoKind == ukInserted) {
        redo->UndoKind = ukDeleted;
        redo->ParIndex = ParIndex;
        // The paragraph is saved before this step removes it, so the redo can delete it again and
        // the following undo can restore it.
        redo->SaveParData(Par);
    } else if (UndoKind == ukDeleted) {
        redo->UndoKind = ukInserted;
        // The restored paragraph will sit right after PrevIndex; with no predecessor it sits at
        // index 0.
        redo->ParIndex = PrevIndex + 1;
    } else if (UndoKind >= ukObjectSize && UndoKind <= ukObjectData) {
        redo->UndoKind = UndoKind;
        TRtObjReferenceList* refs = text->ObjRefList();
        redo->SaveObjectData(refs->FindObject(Object));
    } else {
        redo->UndoKind = UndoKind;
        redo->ParIndex = ParIndex;
        // Whole-text and page-level kinds need no paragraph and take the first one. Another kind
        // without a paragraph saves no data.
        if (Par || UndoKind == ukSnapshot || UndoKind >= ukPage)
            redo->SaveParData(Par ? Par : text->FirstPar);
    }
    Stack->AddUndoObject(toRedo, std::move(redo));
}

// Undoes an insertion; the text's only paragraph is emptied instead.
void TRtStoreUndoObject::RemoveInsertedPar(TParagraph* Par)
{
    TRtRTFText* text = Text;
    if (!Par->Prior && !Par->Next) {
        text->EmptyParLines(Par);
        // All other flags are reset and the border lines cleared, so the emptied paragraph looks
        // new.
        Par->Flags = parfReformat;
        Par->BrdLines = 0;
    } else {
        // The paragraph's object references are released before it is deleted, and the indexes are
        // renumbered from the start.
        text->ReleaseParRefs(Par);
        TParagraph* p = Par;
        text->DeletePar(p);
        text->RenumberFrom(text->FirstPar);
    }
}

// Undoes a deletion: the saved paragraph goes back after the one at PrevIndex.
void TRtStoreUndoObject::InsertDeletedPar()
{
    TRtRTFText* text = Text;
    TParagraph* prev = PrevIndex >= 0 ? text->GetParByIndex(PrevIndex) : nullptr;
    TParagraph* p = prev;
    text->InsertPar(p, 8);
    if (!prev) {
        // InsertPar leaves a paragraph without predecessor unlinked: it becomes the first.
        if (p != text->FirstPar) {
            p->Next = text->FirstPar;
            if (p->Next)
                p->Next->Prior = p;
            text->FirstPar = p;
            text->ParChainChanged();
        }
    }
    // Renumbering comes first because RestoreLines keeps the live paragraph's Index.
    text->RenumberFrom(text->FirstPar);
    RestoreLines(p, true);
}

// The paragraph's saved properties (ukProperties), its cell and its table's extent.
void TRtStoreUndoObject::RestoreParAndCell(TParagraph* Par)
{
    TRtRTFText* text = Text;
    if (UndoKind == ukProperties) {
        const TParagraph keep = *Par;
        // Props has no lines, so keep.Lines is put back after the copy to leave the paragraph's
        // text in place.
        CopyParProps(*Par, 0, Props, true, 0xFFFFF);
        // Numbering as saved: the property copy drops a number without a level.
        Par->Number = Props.Number;
        Par->NumLevel = Props.NumLevel;
        Par->StyleFields = Props.StyleFields;
        Par->NumberExtra = Props.NumberExtra;
        Par->Flags = Props.Flags;
        Par->Lines = keep.Lines;
    }
    if (SavedCell) {
        if (!Par->Cell)
            Par->Cell = new TRtCell;
        *Par->Cell = *SavedCell;
    } else if (UndoKind == ukProperties && Par->Cell) {
        text->FreeParCell(Par);
    }
    if (UndoKind == ukTableCell && SavedCell && SavedCell->TableId > 0) {
        TRtTableList* tables = text->TableList();
        tables->SetTableLeft(SavedCell->TableId, TableLeft);
        tables->SetTableRight(SavedCell->TableId, TableRight);
        tables->SetTableValue3(SavedCell->TableId, TableValue3);
    }
    // Restored properties, and a cell of another width, break the lines anew.
    Par->Flags |= parfReformat;
}

// The object reference's saved size (ukObjectSize) or its whole placement (ukObjectRef).
void TRtStoreUndoObject::RestoreObjectRef()
{
    TRtRTFText* text = Text;
    TTextObj* ref = text->ObjRefList()->FindObject(Object);
    // A reference that has gone leaves the step doing nothing.
    if (!ref)
        return;
    if (UndoKind == ukObjectRef) {
        ref->Kind = SavedRef.Kind;
        ref->Tag = SavedRef.Tag;
        ref->LayoutByte = SavedRef.LayoutByte;
        ref->WrapMode = SavedRef.WrapMode;
        ref->X = SavedRef.X;
        ref->Y = SavedRef.Y;
    }
    // Both kinds restore the size through ResizeObject.
    text->ResizeObject(ref, SavedRef.Width, SavedRef.Height);
}

void TRtStoreUndoObject::RestorePageSetup()
{
    TTextHeader* h = Text->Header();
    // The setters are bracketed by BeginUpdate and EndUpdate so they act as one change.
    h->BeginUpdate();
    h->SetLandscape(SavedPage.Landscape);
    h->SetPageWidth(SavedPage.Width);
    h->SetPageHeight(SavedPage.Height);
    h->SetLeftMargin(SavedPage.Left);
    h->SetRightMargin(SavedPage.Right);
    h->SetTopMargin(SavedPage.Top);
    h->SetBottomMargin(SavedPage.Bottom);
    h->SetMarginHeader(SavedPage.Header);
    h->SetMarginFooter(SavedPage.Footer);
    h->SetMarginMirror(SavedPage.Mirror);
    h->EndUpdate();
}

// The cursor and the selection return to where they were when the step was recorded.
void TRtStoreUndoObject::RestoreCursorAndSelection()
{
    TRtRTFText* text = Text;
    TParagraph* cur = text->GetParByIndex(CursorParIndex);
    if (!cur) {
        // If the saved paragraph has gone, the cursor goes to the last paragraph.
        cur = text->FirstPar;
        while (cur && cur->Next)
            cur = cur->Next;
    }
    if (cur) {
        // The offset is clamped to the paragraph's current length. Example: a saved offset of 40
        // in a paragraph now 25 long gives 25.
        int32_t pos = std::clamp(CursorOffset, 0, TRtRTFText::GetParLength(cur));
        text->CursorLine = TRtRTFText::LineAtParPos(cur, pos);
        text->CursorPar = cur;
        text->CursorPos = pos;
    }
    TParagraph* selStart = SelStartParIndex >= 0 ? text->GetParByIndex(SelStartParIndex) : nullptr;
    TParagraph* selEnd = SelEndParIndex >= 0 ? text->GetParByIndex(SelEndParIndex) : nullptr;
    // If either end is gone, the selection stays as Apply cleared it.
    if (selStart && selEnd) {
        int32_t from = std::clamp(SelStartOffset, 0, TRtRTFText::GetParLength(selStart));
        int32_t to = std::clamp(SelEndOffset, 0, TRtRTFText::GetParLength(selEnd));
        text->SelStartLine = TRtRTFText::LineAtParPos(selStart, from);
        text->SelEndLine = TRtRTFText::LineAtParPos(selEnd, to);
        text->SelStartPar = selStart;
        text->SelStartPos = from;
        text->SelEndPar = selEnd;
        text->SelEndPos = to;
        // SaveSelection stored the ends in order, so the selection is never reversed here.
        text->SelReversed = false;
    }
}

void TRtStoreUndoObject::SaveSelection()
{
    TRtRTFText& t = *Text;
    // The selection is saved only when all four of its pointers are set.
    if (!t.SelStartPar || !t.SelEndPar || !t.SelStartLine || !t.SelEndLine)
        return;
    int32_t startPar = t.ParIndexOf(t.SelStartPar);
    int32_t endPar = t.ParIndexOf(t.SelEndPar);
    int32_t start = TRtRTFText::OffsetInPar(t.SelStartPar, t.SelStartLine, t.SelStartPos);
    int32_t end = TRtRTFText::OffsetInPar(t.SelEndPar, t.SelEndLine, t.SelEndPos);
    // The ends are put in document order, so a backward selection is saved as a forward one.
    if (endPar < startPar || (endPar == startPar && end < start)) {
        std::swap(startPar, endPar);
        std::swap(start, end);
    }
    // An empty selection is not saved, and the indexes keep their values.
    if (startPar == endPar && start == end)
        return;
    SelStartParIndex = startPar;
    SelStartOffset = start;
    SelEndParIndex = endPar;
    SelEndOffset = end;
}

// ---- recording -------------------------------------------------------------------------------

TRtUndoStack* TRtRTFText::GetUndoStack()
{
    if (UndoStack)
        return UndoStack;
    // Created on first use. Its OnChange is forwarded to OnChangeUndoStack.
    OwnUndoStack = std::make_unique<TRtUndoStack>();
    UndoStack = OwnUndoStack.get();
    UndoStack->SetMaxCount(UndoMaxCount);
    LinkUndoStack(UndoStack);
    UndoStack->OnChange = [this](TObject*) {
        if (OnChangeUndoStack)
            OnChangeUndoStack(this);
    };
    return UndoStack;
}

void TRtRTFText::LinkUndoStack(TRtUndoStack* Stack)
{
    // Only the first text linked to a stack supplies its snapshots. SnapshotStack remembers which
    // stack this text did that for, so SetUndoStack can undo it.
    if (!Stack->OnTakeSnapshot) {
        Stack->OnTakeSnapshot = [this](TRtUndoStack*, TObject*, TRtUndoObject*& Obj) { Obj = CreateUndoObject(); };
        SnapshotStack = Stack;
    }
    TRtUndoManagerLink* link = Stack->AddManagerLink(UndoSourceOf(this));
    // The positions kept with the text leave a step's records alone: they go back to their
    // characters once the whole step is applied, as after an edit.
    struct TKept {
        std::vector<TTextChain> Chains;
        TRtLivePositions::TChainOffsets Offsets;
    };
    // Both hooks share kept. BeforeApply fills it and AfterApply uses it and then empties it.
    auto kept = std::make_shared<TKept>();
    link->BeforeApply = [this, kept](TRtUndoStack*, TObject*) {
        UndoClearSelection();
        kept->Chains = TextChains(*this);
        // Live positions are stored as offsets per chain, since the paragraphs they point to may
        // be freed.
        kept->Offsets = Positions().ChainOffsetsIn(Heads(kept->Chains));
    };
    link->AfterApply = [this, kept](TRtUndoStack*, TObject*) {
        // Positions in a chain that went get a null head. Cursor and selection paragraph pointers
        // are placed along with the rest.
        Positions().PlaceInChains(HeadsAsBefore(kept->Chains, TextChains(*this)), kept->Offsets,
                                  {&CursorPar, &SelStartPar, &SelEndPar});
        *kept = {};
        UndoFinish();
    };
}

void TRtRTFText::SetUndoStack(TRtUndoStack* Stack)
{
    if (Stack == UndoStack)
        return;
    // A stack of another's keeps no step that points into this text.
    if (UndoStack && UndoStack != OwnUndoStack.get()) {
        // The text's steps and link are removed from another's stack, and the snapshot hook if
        // this text set it.
        UndoStack->RemoveObjectsOf(UndoSourceOf(this));
        UndoStack->RemoveManagerLink(UndoSourceOf(this));
        if (SnapshotStack == UndoStack) {
            UndoStack->OnTakeSnapshot = nullptr;
            SnapshotStack = nullptr;
        }
    }
    UndoStack = Stack;
    // A null stack falls back to the own stack, which was linked when GetUndoStack made it, so it
    // is not linked again.
    if (Stack && Stack != OwnUndoStack.get())
        LinkUndoStack(Stack);
    else if (!Stack)
        UndoStack = OwnUndoStack.get();
}

TRtUndoObject* TRtRTFText::CreateUndoObject()
{
    // Builds a whole-text snapshot step with the cursor, for the stack's OnTakeSnapshot.
    auto* obj = new TRtStoreUndoObject(this);
    obj->UndoKind = ukSnapshot;
    obj->HeaderFooterId = EditedHeaderFooterId();
    obj->InPlace = EditedSpecialText != nullptr;
    obj->CursorParIndex = CursorPar ? ParIndexOf(CursorPar) : 0;
    obj->CursorOffset = CursorPar ? OffsetInPar(CursorPar, CursorLine, CursorPos) : 0;
    obj->SaveParData(FirstPar);
    return obj;
}

void TRtRTFText::UndoClearSelection()
{
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        // The marked flag and the selection flags of lines are cleared, so no stale highlight
        // remains after the step.
        p->Flags &= ~parfMarked;
        for (TLine* l = p->Lines; l; l = l->Next)
            l->Flags &= uint16_t(~(linfSelected | linfSelBoundary));
    }
    SelStartPar = SelEndPar = nullptr;
    SelStartLine = SelEndLine = nullptr;
    SelStartPos = SelEndPos = 0;
}

void TRtRTFText::UndoFinish()
{
    // Reformats at most once per batch of applied steps.
    if (PendingReformat) {
        PendingReformat = false;
        UpdateAfterChange(true);
    }
}

void TRtRTFText::SaveUndo(TParagraph* Par, int32_t Kind, TRtUndoLevel Level)
{
    if (NoUndo)
        return;
    TRtUndoStack* stack = GetUndoStack();
    if (stack->IsDisabledFor(OwnerComponent))
        return;
    // With stream undo, every kind except ukLines, ukIndents, ukAlign and ukPage becomes a
    // snapshot. Without it, snapshot requests are dropped.
    if (EditOptions.Has(rtStreamUndoOperation)) {
        if (Kind != ukLines && Kind != ukIndents && Kind != ukAlign && Kind != ukPage)
            Kind = ukSnapshot;
    } else if (Kind == ukSnapshot) {
        return;
    }
    // Kinds outside 1 to ukAttr, a null paragraph, suspended undo or inactive undo record nothing.
    if (Kind <= 0 || Kind > ukAttr || !Par || UndoSuspended > 0 || !EditOptions.Has(rtActivateUndo))
        return;
    const int32_t index = ParIndexOf(Par);
    const uint32_t hf = EditedHeaderFooterId();
    if (auto* last = dynamic_cast<TRtStoreUndoObject*>(stack->GetLastObject(false));
        last && !UndoApplying && last->Source == UndoSourceOf(this) && last->HeaderFooterId == hf) {
        // A snapshot from the same source and header or footer, taken no more than 500 ms ago with
        // no new step requested, already covers this change. Example: a snapshot at tick 1000
        // absorbs a call at 1400, but not one at 1600.
        const bool snapshotWindow = last->UndoKind == ukSnapshot && !stack->NewStepRequested()
            && RtPlatform().TickCount() - last->Created <= SnapshotMergeMs;
        // A second change of the same kind to the same paragraph is skipped, since the first
        // step's saved state is the one to return to. Insertions and deletions always record,
        // because each changes the paragraph count.
        const bool samePar =
            last->UndoKind == Kind && last->ParIndex == index && Kind != ukInserted && Kind != ukDeleted;
        if (snapshotWindow || samePar)
            return;
    }
    auto obj = std::make_unique<TRtStoreUndoObject>(this);
    obj->HeaderFooterId = hf;
    obj->InPlace = EditedSpecialText != nullptr;
    obj->UndoKind = uint8_t(Kind);
    obj->Level = uint8_t(Level);
    obj->ParIndex = index;
    // Without a cursor, or with NoUndoCursor set, the cursor fields keep their values.
    if (!NoUndoCursor && CursorPar) {
        obj->CursorParIndex = ParIndexOf(CursorPar);
        obj->CursorOffset = OffsetInPar(CursorPar, CursorLine, CursorPos);
    }
    obj->SaveSelection();
    obj->SaveParData(Par);
    stack->AddUndoObject(stack->Undoing(), std::move(obj));
}

void TRtRTFText::AddObjectUndo(TRtObjectBase* Obj, int32_t Kind, TRtUndoLevel Level)
{
    // Object steps are never merged. Every accepted call records one.
    if (NoUndo || !Obj || Kind < ukObjectSize || Kind > ukObjectData || UndoSuspended > 0
        || !EditOptions.Has(rtActivateUndo))
        return;
    TRtUndoStack* stack = GetUndoStack();
    if (stack->IsDisabledFor(OwnerComponent))
        return;
    auto obj = std::make_unique<TRtStoreUndoObject>(this);
    obj->HeaderFooterId = EditedHeaderFooterId();
    obj->InPlace = EditedSpecialText != nullptr;
    obj->UndoKind = uint8_t(Kind);
    obj->Level = uint8_t(Level);
    obj->Object = Obj;
    if (!NoUndoCursor && CursorPar) {
        obj->CursorParIndex = ParIndexOf(CursorPar);
        obj->CursorOffset = OffsetInPar(CursorPar, CursorLine, CursorPos);
    }
    obj->SaveSelection();
    // A null reference leaves SavedRef as constructed.
    obj->SaveObjectData(ObjRefList()->FindObject(Obj));
    stack->AddUndoObject(stack->Undoing(), std::move(obj));
}

namespace {

// One step back (or forward) on Text's undo stack, then the finishing steps.
bool StepUndoStack(TRtRTFText& Text, bool Forward)
{
    TRtUndoStack* stack = Text.GetUndoStack();
    if (stack->IsDisabledFor(Text.OwnerComponent))
        return false;
    // Returns the stack's answer, which is passed on to Undo and Redo.
    const bool more = Forward ? stack->Redo() : stack->Undo();
    // The steps keep the paragraphs they changed; footnotes after them are numbered anew.
    if (Text.NumberFootnotes())
        Text.PendingReformat = true;
    // Runs after the stack step, reformatting once if a step or the footnotes asked for it.
    Text.UndoFinish();
    return more;
}

} // namespace

bool TRtRTFText::Undo()
{
    return StepUndoStack(*this, false);
}

bool TRtRTFText::Redo()
{
    return StepUndoStack(*this, true);
}

void TRtRTFText::NewUndoLevel()
{
    // Does nothing while undo is inactive or the stack is disabled for the owner; the stack is
    // created on first use.
    if (EditOptions.Has(rtActivateUndo) && !GetUndoStack()->IsDisabledFor(OwnerComponent))
        GetUndoStack()->NewStep();
}

void TRtRTFText::ForceNewUndoLevel()
{
    if (EditOptions.Has(rtActivateUndo) && !GetUndoStack()->IsDisabledFor(OwnerComponent))
        GetUndoStack()->ForceNewStep();
}

void TRtRTFText::BeginUndoGroup()
{
    if (EditOptions.Has(rtActivateUndo) && !GetUndoStack()->IsDisabledFor(OwnerComponent))
        GetUndoStack()->BeginGroup();
}

bool TRtRTFText::EndUndoGroup()
{
    // Returns false when undo is inactive or the stack is disabled for the owner.
    if (EditOptions.Has(rtActivateUndo) && !GetUndoStack()->IsDisabledFor(OwnerComponent))
        return GetUndoStack()->EndGroup();
    return false;
}
