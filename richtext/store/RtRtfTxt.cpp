// The text object's lifecycle: construction, clearing and destruction, nested
// progress, status texts, zoom conversions, the name list and the
// selection-change test.
#include "RtRtfTxt.h"

#include "RtExtraData.h"
#include "RtHeaderFooter.h"
#include "RtNumbering.h"
#include "RtObjBase.h"
#include "RtPlatform.h"
#include "RtUndo.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <climits>
#include <cmath>

// Builds the owned collections first, so every accessor returns a live object from construction
// on. It then sets up the seven marker attributes and registers the cursor, selection, body-cursor
// and object pointers as live positions. It ends with one paragraph under the cursor, so CursorPar
// and CursorLine are never null after construction.
TRtRTFText::TRtRTFText()
    : header_(std::make_unique<TTextHeader>()),
      tables_(std::make_unique<TRtTableList>()),
      footnotes_(std::make_unique<TRtFootnoteList>()),
      objRefs_(std::make_unique<TRtObjReferenceList>(this)),
      insertpoints_(std::make_unique<TRtInsertpointList>()),
      numbering_(std::make_unique<TRtRTFNumberingStyleCollection>(this)),
      headerFooters_(std::make_unique<TRtHeaderFooterCollection>(this)),
      extraData_(std::make_unique<TRtRTFExtraDataCollection>(this)),
      names_(std::make_unique<TStringList>())
{
    Zooming = 100;
    ScreenResolution = RtPlatform().ScreenPixelsPerInch();
    // The order must match the CharAttr accessors: index 0 is the insert point and 6 the object
    // attribute. The table has exactly as many entries as charAttrs_.
    static constexpr TOneWrtStyle decorated[7] = {afsIsInsertpoint, afsHidden, afsAutomatic, afsHyperLink,
                                                  afsProtected, afsBookmark, afsIsObject};
    for (size_t i = 0; i < charAttrs_.size(); ++i)
        charAttrs_[i] = std::make_unique<TCharacterAttr>(decorated[i]);
    InsertPointAttr()->SetTextColor(0x0000FF);
    HiddenTextAttr()->SetHidden(true);
    HyperlinkTextAttr()->SetUnderlineColor(0xFF0000);
    HyperlinkTextAttr()->SetUnderline(tsTRUE);
    BookmarkTextAttr()->SetUnderlineColor(0x008000);
    BookmarkTextAttr()->SetUnderline(tsTRUE);
    ConstructionFlag = true;
    // Static: the printer question is asked once per process and shared by every text made
    // afterwards.
    static const bool noPrinter = RtPlatform().NoPrinters();
    RtRefPrinter.NoPrinter = noPrinter;

    // Registered positions are moved or cleared by the code that frees or moves paragraphs and
    // lines, so these pointers never dangle into freed records.
    positions_.Add(CursorPar, CursorLine, CursorPos, true);
    positions_.Add(SelStartPar, SelStartLine, SelStartPos);
    positions_.Add(SelEndPar, SelEndLine, SelEndPos);
    positions_.Add(BodyCursorPar, BodyCursorLine, BodyCursorPos);
    positions_.Add(PendingInputPar);
    positions_.Add(SelectedObj);
    positions_.Add(SelectedObject);
    positions_.Add(FrameEntry);
    positions_.Add(FrameObject);
    // The anchors of positioned objects.
    positions_.ForEachExtra = [this](const TRtLivePositions::TVisitor& Visit) {
        // Visits the anchor of every object reference that has an anchor paragraph, whichever line
        // holds it.
        for (TRtListItem* it = objRefs_ ? objRefs_->FirstItem() : nullptr; it; it = it->Next) {
            TTextObj& o = static_cast<TRtObjRefItem*>(it)->Obj;
            if (o.AnchorPar)
                Visit(o.AnchorPar, o.AnchorLine, o.AnchorPos);
        }
    };
    // An anchor stands on its object's character: those on a line are found through its characters.
    positions_.ForEachExtraOn = [this](const TLine* Line, const TRtLivePositions::TVisitor& Visit) {
        // A plain-format line has no attribute array, and with no references no character can be
        // an object; neither case has anchors to visit.
        if (!Line->Attrs || !objRefs_ || !objRefs_->FirstItem())
            return;
        // Several characters of a line may carry the same reference tag; seen makes each anchor
        // visited once per line.
        std::vector<const TTextObj*> seen;
        for (int32_t i = 0; i < Line->Length; ++i) {
            const TAttr& a = Line->Attrs[i];
            if (!a.Style.Has(afsIsObject))
                continue;
            TTextObj* o = objRefs_->GetTextObj(int32_t(a.Tag));
            // Only anchors that stand on this very line count; a reference whose anchor lies
            // elsewhere is skipped.
            if (!o || o->AnchorLine != Line || std::find(seen.begin(), seen.end(), o) != seen.end())
                continue;
            seen.push_back(o);
            Visit(o->AnchorPar, o->AnchorLine, o->AnchorPos);
        }
    };
    header_->RichText = 1;
    header_->Owner = this;
    // A full tab table frees the stops no paragraph uses; those the caller is
    // collecting for a paragraph (the current tabs) stay.
    header_->OnTabsFull = [this](TTextHeader* H) { PurgeUnusedTabsKeeping(H->CurrentTabs); };
    CurrentAttr.Size = uint16_t(RtDefaultFontSize);
    memoryFormat_ = fmRichText;
    DefaultLineHeight = 16;
    SetWidthCacheCount(RtDefaultWidthCacheCount);
    InsertMode = true;
    TParagraph* p = nullptr;
    // The first paragraph gets room for 40 characters; Clear and ClearParagraphs later use 100.
    InsertPar(p, 40);
    CursorPar = p;
    CursorLine = p->Lines;
    numbering_->InitDefaults(true);
}

TRtRTFText::~TRtRTFText()
{
    // Detaching the owner's stack first makes UndoStack the text's own again, or null, so only the
    // own stack is cleared. It is cleared before any object, collection or paragraph is freed.
    SetUndoStack(nullptr);
    if (UndoStack)
        UndoStack->Clear();
    // objects_ holds raw pointers, so this only drops them; it frees nothing.
    objects_.clear();
    headerFooters_.reset();
    helperObjects_.clear();
    tables_.reset();
    footnotes_.reset();
    objRefs_.reset();
    insertpoints_.reset();
    extraData_.reset();
    FreeParChain(FirstPar);
    FirstPar = nullptr;
}

// The base text cannot read or append characters; a derived class must override both before they
// are called.
int32_t TRtRTFText::ReadChar(uint8_t&, TAttr&) { throw EAbstractError("Abstract Error"); }

bool TRtRTFText::AppendChar(uint8_t, const TAttr*) { throw EAbstractError("Abstract Error"); }

void TRtRTFText::Clear()
{
    // A whole-text operation is already running, so clearing now would pull the chain out from
    // under it.
    if (Busy)
        return;
    Layer = 0;
    tables_->Clear();
    footnotes_->Clear();
    numbering_->InitDefaults(true);
    // With KeepHeaders the header and footer items and the font names survive. Otherwise each font
    // entry is blanked, with charset -1, but stays in the table, so font indices keep their
    // places.
    if (!KeepHeaders) {
        headerFooters_->Clear();
        for (TRtFontEntry& f : header_->Fonts) {
            f.Name.clear();
            f.Charset = -1;
        }
    }
    extraData_->ClearForText();
    insertpoints_->Clear();
    objRefs_->Clear();
    if (!KeepSettings) {
        if (UndoStack)
            UndoStack->Clear();
        if (OnChangeUndoStack)
            OnChangeUndoStack(this);
    }
    ClearParagraphs(false);
    // A width cache shared with another text is left alone.
    if (!SharedWidthCache)
        ResetWidthCache();
    DefaultFont = CurrentAttr.Font;
    DefaultSize = RtDefaultFontSize;
    ParCounter = 0;
    if (!KeepSettings)
        header_->Init();
    header_->RichText = memoryFormat_ == fmRichText ? 1 : 0;
    TParagraph* p = nullptr;
    // Clear always ends with one paragraph under the cursor, marked for reformatting, then a full
    // update.
    InsertPar(p, 100);
    MarkChanged(p);
    CursorPar = p;
    CursorLine = p->Lines;
    CursorPos = 0;
    UpdateAfterChange(true);
}

void TRtRTFText::ClearParagraphs(bool CreateFirst)
{
    // Cursor and selection are nulled because they pointed into the freed chain. With CreateFirst
    // false the text has no paragraph and a null cursor until the caller inserts one.
    FreeParChain(FirstPar);
    FirstPar = nullptr;
    ParChainChanged();
    CursorPar = SelStartPar = SelEndPar = nullptr;
    CursorLine = SelStartLine = SelEndLine = nullptr;
    CursorPos = SelStartPos = SelEndPos = 0;
    MarkedCells = 0;
    pageCountValid_ = false;
    if (CreateFirst) {
        TParagraph* p = nullptr;
        InsertPar(p, 100);
        CursorPar = p;
        CursorLine = p->Lines;
    }
}

// ---- progress -------------------------------------------------------------------------------------------

bool TRtRTFText::OwnerLoading() const { return OwnerControl && OwnerControl->IsLoading(); }

void TRtRTFText::FirePercent(int32_t Percent)
{
    // No gauge updates while the owner control is loading.
    if (OnSetGaugeValue && !OwnerLoading())
        OnSetGaugeValue(this, Percent);
}

int32_t TRtRTFText::BeginProgress(int32_t Total)
{
    // With progress suppressed or no handler, no level is pushed, so StepProgress and EndProgress
    // do nothing. The returned step of 1 is harmless.
    if (SuppressProgress || !OnSetGaugeValue)
        return 1;
    TRtProgressLevel level;
    // A nested level covers Share percent of what remains of its parent's range. Example: parent
    // at 20 with End 80 and Share 50 gives a child range of 20 to 50.
    if (!progress_.empty()) {
        const TRtProgressLevel& parent = progress_.back();
        level.Start = parent.Current;
        if (parent.Share < 1)
            level.End = level.Start;
        else if (parent.Share < 100)
            level.End = level.Start + (parent.End - parent.Current) * parent.Share / 100;
        else
            level.End = parent.End;
    } else {
        level.Start = 0;
        level.End = 100;
    }
    level.Current = level.Start;
    // Example: range 20 to 50 with Total 1000 gives Factor 0.03 and Step Round(1/0.03) = 33, the
    // number of position units per percent.
    if (Total > 0) {
        level.Factor = double(level.End - level.Start) / Total;
        // A zero-width range (Factor 0) steps only once the whole Total has passed. Total 0 or
        // less gives Step -1 and Factor 0, so no step can move the percentage.
        level.Step = level.Factor > 0 ? int32_t(std::clamp<int64_t>(Round(1 / level.Factor), 1, INT_MAX)) : Total;
    } else {
        level.Factor = 0;
        level.Step = -1;
    }
    progress_.push_back(level);
    return level.Step;
}

void TRtRTFText::StepProgress(int32_t Position)
{
    if (progress_.empty())
        return;
    TRtProgressLevel& level = progress_.back();
    // Example: Step 33, LastPos 0, Position 40 moves Current from 20 to 20 + Round(40 * 0.03) = 21
    // and fires 21. The result never passes End.
    if (Position - level.LastPos < level.Step || level.Current >= level.End)
        return;
    const int32_t current =
        std::min(level.End, level.Current + int32_t(Round((Position - level.LastPos) * level.Factor)));
    level.LastPos = Position;
    if (current != level.Current) {
        level.Current = current;
        FirePercent(current);
    }
}

void TRtRTFText::EndProgress()
{
    if (progress_.empty())
        return;
    // The ending level reports its End, so the gauge reaches the end of its range. Once the
    // outermost level ends, the gauge is reset to 0.
    FirePercent(progress_.back().End);
    progress_.pop_back();
    if (progress_.empty())
        FirePercent(0);
}

void TRtRTFText::SetProgressShare(int32_t Percent)
{
    // Takes effect at the next BeginProgress, which reads the innermost level's Share.
    if (!progress_.empty())
        progress_.back().Share = Percent;
}

void TRtRTFText::ResetProgress()
{
    progress_.clear();
    FirePercent(0);
}

// ---- status texts ---------------------------------------------------------------------------------------------

void TRtRTFText::GetStatusText(TRtStatusItemCont Index)
{
    // Only indexes below 22 are served. An index no case handles sends an empty text.
    if (!OnSetStatusString || Index >= 22)
        return;
    AnsiString text;
    switch (Index) {
    case stGauge:
        // The innermost level's percentage.
        text = IntToStr(progress_.empty() ? 0 : progress_.back().Current) + "%";
        break;
    case stInsert:
        text = InsertMode ? "INS" : "";
        break;
    case stXPos:
        text = IntToStr(DocToScreen(XPos));
        break;
    case stYPos:
        text = IntToStr(DocToScreen(YPos));
        break;
    case stDate:
        text = toAnsi(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        break;
    case stTime:
        text = toAnsi(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
        break;
    case stPage:
        if (CursorLine)
            text = IntToStr(CursorLine->PageNr + 1);
        break;
    case stLine:
        if (CursorPar)
            text = IntToStr(CursorPar->Index + 1);
        break;
    case stFont:
        text = header_->GetFontName(CurrentAttr.Font);
        break;
    case stFileName:
        text = toAnsi(FileName);
        break;
    case stPathName:
        text = toAnsi(ExtractFileDir(FileName));
        break;
    default:
        break;
    }
    OnSetStatusString(this, Index, text);
}

// ---- zoom -------------------------------------------------------------------------------------------------------

void TRtRTFText::SetZooming(int32_t Value)
{
    // Values below 1 are ignored, so the MulDiv divisions by Zooming never divide by zero.
    // Example: fixed resolution 1440 at zoom 200 gives a scaled resolution of 720.
    if (Value < 1)
        return;
    Zooming = Value;
    if (FixedResMode)
        ScaledFixedResolution = MulDiv(FixedResolution, 100, Zooming);
}

void TRtRTFText::SetScreenResMode(TRtScreenResMode Mode)
{
    static constexpr int32_t resolutions[2] = {0, 1440};
    ScreenResMode = Mode;
    // Only rm1440 turns the fixed mode on. FixedResolution comes from the two-entry table, indexed
    // by the mode.
    FixedResMode = Mode == rm1440;
    FixedResolution = resolutions[Mode];
    ScaledFixedResolution = MulDiv(FixedResolution, 100, Zooming);
}

int32_t TRtRTFText::ScreenToDoc(int32_t Value) const
{
    // Fixed mode maps screen pixels to fixed units. Example: 96 pixels at 96 dpi and zoom 100 give
    // 1440; at zoom 200 they give 720. Otherwise 100 pixels at zoom 200 give 50.
    if (FixedResMode)
        return MulDiv(Value, ScaledFixedResolution, ScreenResolution);
    if (Zooming == 100 || ZoomByResolution)
        return Value;
    return MulDiv(Value, 100, Zooming);
}

int32_t TRtRTFText::DocToScreen(int32_t Value) const
{
    // Exact inverse of ScreenToDoc; with ZoomByResolution both return the value unchanged.
    if (FixedResMode)
        return MulDiv(Value, ScreenResolution, ScaledFixedResolution);
    if (Zooming == 100 || ZoomByResolution)
        return Value;
    return MulDiv(Value, Zooming, 100);
}

// ---- names, selection, helpers -------------------------------------------------------------------------------------

int32_t TRtRTFText::NameToIndex(const AnsiString& Name)
{
    // 0 stands for no name. Names are stored lowercased, so lookups ignore case. A name gets a
    // 1-based index on first use and keeps it, because nothing here removes names. Example: "Foo"
    // gives 1, and a later "FOO" also gives 1.
    if (Name.empty())
        return 0;
    const AnsiString lower = LowerCase(Name);
    int32_t i = names_->IndexOf(lower);
    if (i < 0)
        i = names_->Add(lower);
    return i + 1;
}

void TRtRTFText::IndexToName(int32_t Index, AnsiString& Name) const
{
    // Index 0 or one past the list gives an empty name.
    Name = Index >= 1 && Index <= names_->Count() ? names_->Strings(Index - 1) : AnsiString();
}

void TRtRTFText::SetSelectionEnds(const TRtSelectionEnds& Ends)
{
    // Sets only the six ends; the cursor and SelReversed are left as they are.
    SelStartPar = Ends.StartPar;
    SelStartLine = Ends.StartLine;
    SelStartPos = Ends.StartPos;
    SelEndPar = Ends.EndPar;
    SelEndLine = Ends.EndLine;
    SelEndPos = Ends.EndPos;
}

void TRtRTFText::CheckSelectionChanged()
{
    const TRtSelectionEnds now = GetSelectionEnds();
    // Only sets SelectionChanged, never clears it; the caller resets the flag after handling the
    // change.
    if (now == savedSel_)
        return;
    savedSel_ = now;
    SelectionChanged = true;
}

void TRtRTFText::FreeHelperObjects() { helperObjects_.clear(); }

void TRtRTFText::ClearHeaderFooters() { headerFooters_->Clear(); }
