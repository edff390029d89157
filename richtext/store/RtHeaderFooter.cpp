/*
 * Keeps the paragraph chain of one header or footer apart from the body of a TRtRTFText and lets
 * that text edit the chain in place. SetEditing(true) saves the body's selection, cursor, marked
 * cells and first paragraph in saved_ and points the owner's FirstPar at the item's chain.
 * SetEditing(false) puts them back, and only one item may be edited at a time. While editing, the
 * owner's FirstPar, not pars_, is the live chain. TRtSpecialTextPropertyContents moves the chain
 * in and out as RTF through a temporary TRtRTFTextIo, and TRtHeaderFooterCollection owns the
 * items.
 */
#include "RtHeaderFooter.h"

#include "RtRtfTxtIo.h"

namespace {
// Pre-incremented in the constructor, so the first item gets id 1.
uint32_t NextSpecialTextId = 0;
}

TRtSpecialTextProperty::TRtSpecialTextProperty(TRtRTFText* Owner)
    : owner_(Owner), id_(++NextSpecialTextId)
{
    // The body's cursor and selection, kept aside while this text is edited.
    if (owner_) {
        // The destructor removes these by this object's address and size.
        TRtLivePositions& kept = owner_->Positions();
        kept.Add(saved_.CursorPar, saved_.CursorLine, saved_.CursorPos);
        kept.Add(saved_.Selection.StartPar, saved_.Selection.StartLine, saved_.Selection.StartPos);
        kept.Add(saved_.Selection.EndPar, saved_.Selection.EndLine, saved_.Selection.EndPos);
    }
}

TRtSpecialTextProperty::~TRtSpecialTextProperty()
{
    // Leaving edit mode first gives the body back to the owner before the chain is freed.
    if (editing_)
        SetEditing(false);
    ClearText();
    if (owner_)
        owner_->Positions().Remove(this, sizeof(*this));
}

void TRtSpecialTextProperty::ClearText() { SetParagraphs(nullptr); }

void TRtSpecialTextProperty::SetParagraphs(TParagraph* Chain)
{
    // While edited, the chain is the text's own, whose first paragraph may have changed.
    TParagraph* old = Paragraphs();
    // Setting the current chain again does nothing, so it is not freed under the caller.
    if (Chain == old)
        return;
    // Cleared before freeing so pars_ never points at a freed chain.
    pars_ = nullptr;
    if (old && owner_)
        owner_->FreeParChain(old);
    pars_ = Chain;
    // Re-points the owner at the new chain, or at a fresh paragraph when Chain is null.
    if (editing_)
        EditChain();
}

// Ownership of the chain passes to the caller, and nothing is freed.
TParagraph* TRtSpecialTextProperty::TakeParagraphs()
{
    TParagraph* chain = Paragraphs();
    pars_ = nullptr;
    // The text, still editing this item, goes on with an empty text of it.
    if (editing_)
        EditChain();
    return chain;
}

TParagraph* TRtSpecialTextProperty::Paragraphs() const { return editing_ && owner_ ? owner_->FirstPar : pars_; }

bool TRtSpecialTextProperty::IsEmpty() const
{
    const TParagraph* p = Paragraphs();
    // Empty means no chain, or one paragraph with no lines or with a single zero-length line, so
    // one blank paragraph counts as empty.
    return !p || (!p->Next && (!p->Lines || (!p->Lines->Next && p->Lines->Length == 0)));
}

int32_t TRtSpecialTextProperty::CalcHeight()
{
    // The result is kept in Height as well as returned, and an empty text gives 0.
    Height = 0;
    if (IsEmpty())
        return 0;
    for (TParagraph* p = Paragraphs(); p; p = p->Next) {
        // Only paragraphs without parfNotFirstCell add their line heights.
        if (p->Flags & parfNotFirstCell)
            continue;
        for (TLine* l = p->Lines; l; l = l->Next)
            Height += l->Height;
    }
    return Height;
}

// Gives the item an owned paragraph when it has none, so EditChain always has a chain to hand to
// the owner.
void TRtSpecialTextProperty::EnsureParagraph()
{
    if (pars_ || !owner_)
        return;
    owner_->InsertPar(pars_, 0);
    pars_->Owner = this;
}

// Makes the owner show this chain with the cursor at the start of its first line and no selection
// or marked cells.
void TRtSpecialTextProperty::EditChain()
{
    EnsureParagraph();
    TRtRTFText& t = *owner_;
    t.FirstPar = pars_;
    t.ParChainChanged();
    t.CursorPar = pars_;
    t.CursorLine = pars_->Lines;
    t.CursorPos = 0;
    t.SetSelectionEnds({});
    t.MarkedCells = 0;
}

void TRtSpecialTextProperty::SetEditing(bool Value)
{
    if (Value == editing_ || !owner_)
        return;
    TRtRTFText& t = *owner_;
    if (Value) {
        // Throws ERtEngineModeError when a different item is already being edited.
        if (t.EditedSpecialText && t.EditedSpecialText != this)
            throw ERtEngineModeError("Editor is already locked!");
        // Saved before EditChain overwrites the body's state.
        saved_ = {t.GetSelectionEnds(), t.CursorPar, t.CursorLine, t.CursorPos, t.MarkedCells, t.FirstPar};
        EditChain();
        t.EditedSpecialText = this;
        editing_ = true;
    } else {
        // The chain may have a new first paragraph after editing.
        pars_ = t.FirstPar;
        t.FirstPar = saved_.FirstPar;
        t.ParChainChanged();
        t.SetSelectionEnds(saved_.Selection);
        t.CursorPar = saved_.CursorPar;
        t.CursorLine = saved_.CursorLine;
        t.CursorPos = saved_.CursorPos;
        t.MarkedCells = saved_.MarkedCells;
        t.EditedSpecialText = nullptr;
        editing_ = false;
    }
}

void TRtSpecialTextProperty::SetRtfText(const TRtSpecialTextPropertyContents* Value)
{
    // A null source clears the text, and assigning an item's own contents is skipped.
    if (!Value)
        ClearText();
    else if (Value != &contents_)
        contents_.Assign(*Value);
}

void TRtSpecialTextProperty::SetRtfText(TRtRTFTextIo* Value)
{
    if (Value)
        contents_.Assign(*Value);
    else
        ClearText();
}

// ---- TRtSpecialTextPropertyContents ------------------------------------------------------------

bool TRtSpecialTextPropertyContents::HasData() const { return !Item->IsEmpty(); }

void TRtSpecialTextPropertyContents::WriteData(TStream* Stream) const
{
    auto* owner = dynamic_cast<TRtRTFTextIo*>(Item->Owner());
    // Without a TRtRTFTextIo owner nothing is written.
    if (!owner)
        return;
    TRtRTFTextIo temp;
    temp.Header()->Assign(*owner->Header());
    temp.PrepareCopyMaps(owner);
    TParagraph* first = Item->Editing() ? owner->FirstPar : Item->Paragraphs();
    // With no chain to copy, the temporary text is saved as it was created.
    if (TParagraph* chain = first ? temp.DuplicateChain(first, nullptr, owner) : nullptr) {
        TParagraph* old = temp.FirstPar;
        temp.FirstPar = chain;
        // The temporary text's original chain is freed once replaced.
        temp.FreeParChain(old);
        temp.RenumberFrom(chain);
        temp.CursorPar = chain;
        temp.CursorLine = chain->Lines;
        temp.CursorPos = 0;
    }
    temp.SaveRTFToStream(Stream);
}

void TRtSpecialTextPropertyContents::ReadData(TStream* Stream)
{
    auto* owner = dynamic_cast<TRtRTFTextIo*>(Item->Owner());
    if (!owner)
        return;
    TRtRTFTextIo temp;
    temp.Header()->Assign(*owner->Header());
    temp.ReadData(Stream);
    // The chain is replaced, so the text leaves it first when it edits it.
    Item->SetEditing(false);
    owner->PrepareCopyMaps(&temp);
    TParagraph* chain = owner->DuplicateChain(temp.FirstPar, nullptr, &temp);
    // Each copied paragraph is tagged with the item as its owner.
    for (TParagraph* p = chain; p; p = p->Next)
        p->Owner = Item;
    Item->SetParagraphs(chain);
}

void TRtSpecialTextPropertyContents::Assign(const TRtSpecialTextPropertyContents& Source)
{
    TMemoryStream rtf;
    Source.WriteData(&rtf);
    // Rewinding is needed, because WriteData leaves the position at the end.
    rtf.SetPosition(0);
    ReadData(&rtf);
}

void TRtSpecialTextPropertyContents::Assign(TRtRTFTextIo& Source)
{
    TMemoryStream rtf;
    Source.SaveRTFToStream(&rtf);
    rtf.SetPosition(0);
    ReadData(&rtf);
}

// ---- TRtHeaderFooterCollection -----------------------------------------------------------------

TRtSpecialTextProperty* TRtHeaderFooterCollection::GetItem(int32_t Index) const
{
    // Out-of-range indexes give nullptr.
    return Index >= 0 && Index < Count() ? items_[size_t(Index)].get() : nullptr;
}

TRtSpecialTextProperty* TRtHeaderFooterCollection::Add()
{
    // The unique_ptr owns the item, so Delete runs its destructor, which leaves edit mode and
    // frees the chain.
    items_.push_back(std::make_unique<TRtSpecialTextProperty>(Owner));
    return items_.back().get();
}

void TRtHeaderFooterCollection::Delete(int32_t Index)
{
    // Out-of-range indexes are ignored.
    if (Index >= 0 && Index < Count())
        items_.erase(items_.begin() + Index);
}
