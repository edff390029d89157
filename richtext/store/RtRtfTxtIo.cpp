/*
 * Loads and saves a rich text through reader and writer classes that are looked up by class name,
 * and copies paragraph chains between texts. A load either replaces this text or reads into a
 * temporary text; in the second case the temporary paragraphs are duplicated, with fonts, colours,
 * tabs, list items, tables and numbering styles remapped, and pasted at the cursor. Saving builds
 * a TRtWriterSetup and runs the writer's start, body and end steps over the whole text, a range,
 * the selection or the marked paragraphs. Filters move the cursor fields through ReadChar and
 * AppendChar. PrepareCopyMaps must run before DuplicateChain, because every copied attribute is
 * mapped through the tables it fills.
 */
#include "RtRtfTxtIo.h"

#include "RtHeaderFooter.h"
#include "RtNumbering.h"
#include "RtObject.h"
#include "RtTextIo.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Frees a filter the text created for one call.
template <class T>
struct TOwnedFilter {
    // The filter pointer, which may be borrowed from the caller or created for this call.
    T* Filter = nullptr;
    // Only a filter built here is deleted, so a caller's reader or writer outlives the call.
    bool Owned = false;
    ~TOwnedFilter()
    {
        if (Owned)
            delete Filter;
    }
};

bool IsCell(const TParagraph* Par) { return Par && (Par->Flags & parfTableCell); }

// Runs a cleanup when leaving the scope, also on exceptions.
template <class F>
struct TScopeExit {
    F Fn;
    // OnExit returns a prvalue that is built in place in the caller (C++17 copy elision), so Fn
    // runs exactly once, when the caller's variable goes out of scope.
    ~TScopeExit() { Fn(); }
};
template <class F>
TScopeExit<F> OnExit(F Fn)
{
    return TScopeExit<F>{std::move(Fn)};
}

// Hands a reader its target through the shared reader fields and its own Setup.
void SetupReader(TRtCustomTextReader* Reader, const TRtReaderSetup& Setup)
{
    // The shared fields are set before the reader's own Setup runs.
    Reader->Text = Setup.Text;
    Reader->Header = Setup.Header;
    Reader->Attr = Setup.CurrentAttr;
    Reader->Par = Setup.StartPar;
    Reader->Setup(Setup);
}

} // namespace

TRtRTFTextIo::TRtRTFTextIo()
{
    CursorPar = FirstPar;
    CursorLine = FirstPar ? FirstPar->Lines : nullptr;
    CursorPos = 0;
    Inserting = 0;
    CellPadding = 25;
    Positions().Add(lastParHint_);
}

TRtRTFTextIo::~TRtRTFTextIo()
{
    // A header or footer being edited goes back to its item, the body to the text.
    SetLayer(0);
}

void TRtRTFTextIo::Clear()
{
    // A text that is busy is not reset.
    if (Busy)
        return;
    SetLayer(0);
    const bool wasLocked = SelectionLocked;
    // The selection stays locked while it and the cursor are reset, and the previous lock state is
    // restored afterwards.
    SelectionLocked = true;
    Printing = false;
    // The cursor and selection are nulled before the base Clear replaces the paragraph chain. They
    // are then pointed at the new first paragraph.
    CursorPar = nullptr;
    CursorLine = nullptr;
    CursorPos = 0;
    SelStartPar = SelEndPar = nullptr;
    SelStartLine = SelEndLine = nullptr;
    SelStartPos = SelEndPos = 0;
    TRtRTFText::Clear();
    SelectionLocked = wasLocked;
    CursorPar = FirstPar;
    CursorLine = FirstPar ? FirstPar->Lines : nullptr;
    CursorPos = 0;
    CurrentAttr = TAttr();
    // The new first paragraph starts with no spacing and is flagged to be formatted again.
    if (FirstPar) {
        FirstPar->SpaceBefore = 0;
        FirstPar->SpaceAfter = 0;
        FirstPar->Flags |= parfReformat;
    }
}

// ---- filters by class name -------------------------------------------------------------------

TRtCustomTextReader* TRtRTFTextIo::CreateReader(const AnsiString& Name)
{
    // An unknown class name throws ERtIOClassError with the name appended to the message.
    const TRtClassFactory* factory = FindRtClass(Name);
    if (!factory)
        throw ERtIOClassError(GetRtUIString(meReaderClassNotFound) + Name);
    // The unique_ptr frees the new object if the cast fails and the function throws. It is
    // released only once the object is known to be a reader, and the caller then owns it.
    std::unique_ptr<TObject> obj((*factory)());
    auto* reader = dynamic_cast<TRtCustomTextReader*>(obj.get());
    if (!reader)
        throw ERtIOClassError(GetRtUIString(meIOClassError) + Name);
    // The caller owns the returned reader.
    obj.release();
    return reader;
}

TRtCustomTextWriter* TRtRTFTextIo::CreateWriter(const AnsiString& Name)
{
    const TRtClassFactory* factory = FindRtClass(Name);
    if (!factory)
        throw ERtIOClassError(GetRtUIString(meWriterClassNotFound) + Name);
    std::unique_ptr<TObject> obj((*factory)());
    auto* writer = dynamic_cast<TRtCustomTextWriter*>(obj.get());
    if (!writer)
        throw ERtIOClassError(GetRtUIString(meIOClassError) + Name);
    obj.release();
    return writer;
}

// ---- loading -------------------------------------------------------------------------------------

AnsiString TRtRTFTextIo::LoadFromStream(TStream* Stream, const AnsiString& Format)
{
    IOResult = 5;
    // A custom reader is used for every format except a plain-text memory format. Its class name
    // is returned in place of a chosen one.
    if (CustomReader && MemoryFormat() != fmPlainText) {
        LoadWithReader(Stream, CustomReader);
        return CustomReader->ClassName();
    }
    // The reader class is chosen from the file extension, the requested format and the stream
    // itself. The reader is freed when this function returns.
    const AnsiString name = RtChooseReaderClass(FileExt, Format, *Stream);
    std::unique_ptr<TRtCustomTextReader> reader(CreateReader(name));
    LoadWithReader(Stream, reader.get());
    return name;
}

void TRtRTFTextIo::LoadWithReader(TStream* Stream, TRtCustomTextReader* Reader)
{
    TRtReaderSetup setup;
    setup.Header = Header();
    setup.DocName = toAnsi(FileName);
    setup.StoreOptions = Header()->StoreOptions;
    setup.CurrentAttr = CurrentAttr;
    setup.ParTemplate = CursorPar;
    IOResult = 6;
    ResetProgress();
    // The load counts as 100 progress units. The reader's share is set to 50, and the step after
    // the read adds the other 50.
    BeginProgress(100);
    SetProgressShare(50);
    // EndProgress runs on every exit, including a reader exception.
    auto progressEnd = OnExit([this] { EndProgress(); });

    const int32_t oldCursor = GetCursorCharPos();
    // A non-empty text, or an explicit insert request, takes the loaded text in at the cursor. An
    // empty text is replaced outright.
    const bool insert = !IsEmpty() || InsertRequested;
    if (insert)
        InsertLoadedText(Stream, Reader, setup);
    else
        ReplaceByLoadedText(Stream, Reader, setup);
    // The cursor goes back to the character offset it had before the load, not to a paragraph
    // pointer that the load may have freed.
    if (KeepCursorOnLoad)
        SetCursorCharPos(oldCursor);
    StepProgress(50);
    PrepareObjects();
    UpdateNumbering();
    // An insert reports a change to the text, while a replacement only needs a new layout. Both
    // are then reformatted in full.
    if (insert)
        UpdateAfterChange(true);
    else
        UpdateLayout();
    ReformatText(nullptr);
}

// The reader fills a separate text; its paragraphs are then copied with their fonts, colours,
// tabs and list items mapped into this text and pasted at the cursor.
void TRtRTFTextIo::InsertLoadedText(TStream* Stream, TRtCustomTextReader* Reader, TRtReaderSetup& Setup)
{
    // The selection is removed before reading, so a veto or empty result below still leaves it
    // deleted.
    if (!NoDeleteSelection)
        DeleteSelection();
    // The temporary text starts with this text's header, so the reader's font, colour and tab
    // indices begin from the same tables.
    TRtRTFTextIo temp;
    temp.Header()->Assign(*Header());
    temp.Use256Colors = Use256Colors;
    temp.NoPictures = NoPictures;
    // A header or footer holds no footnotes: what is pasted into one reads as its reload would.
    temp.NoFootnotes = EditedSpecialText || Layer != 0;
    Setup.Text = &temp;
    Setup.Header = temp.Header();
    Setup.StartPar = temp.FirstPar;
    SetupReader(Reader, Setup);
    // The reader's result is narrowed to the byte that IOResult holds.
    IOResult = uint8_t(temp.ReadIntoText(Reader, Stream));
    // The copy maps translate the temporary text's table indices into this text's indices before
    // any paragraph is duplicated.
    PrepareCopyMaps(&temp);
    // An empty read pastes nothing. The temporary text and its paragraphs are destroyed on return.
    TParagraph* chain = temp.IsEmpty() ? nullptr : DuplicateChain(temp.FirstPar, nullptr, &temp);
    if (!chain)
        return;
    // A protected cursor position refuses the paste, and so can OnBeforePaste. Either way the
    // duplicated chain is dropped.
    bool doIt = !IsProtected(CursorPar, CursorLine, CursorPos);
    if (doIt && OnBeforePaste)
        OnBeforePaste(this, doIt, chain);
    // Objects referenced from each line are released before the chain itself is freed.
    if (!doIt) {
        for (TParagraph* p = chain; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                ReleaseChainObjects(l);
        FreeParChain(chain);
        return;
    }
    PasteLoadedChain(chain);
}

// Pastes Chain at the cursor with the cursor paragraph's borders, shading and indents where
// asked, recording undo.
void TRtRTFTextIo::PasteLoadedChain(TParagraph* Chain)
{
    // Each pasted paragraph takes the cursor paragraph's borders, shading or indents, one option
    // group at a time.
    for (TParagraph* p = Chain; p; p = p->Next) {
        if (PasteBorders) {
            p->BrdLines = CursorPar->BrdLines;
            p->BrdWidth = CursorPar->BrdWidth;
            p->BrdColor = CursorPar->BrdColor;
            p->BrdSpace = CursorPar->BrdSpace;
        }
        if (PasteShading) {
            p->Color = CursorPar->Color;
            p->Shading = CursorPar->Shading;
            p->PatColor = CursorPar->PatColor;
        }
        if (PasteIndents) {
            p->IndentLeft = CursorPar->IndentLeft;
            p->IndentRight = CursorPar->IndentRight;
            p->IndentFirst = CursorPar->IndentFirst;
        }
    }
    // Cells pasted into cells record each target cell themselves.
    const bool cellsIntoCells = IsCell(CursorPar) && IsCell(Chain) && !InsertingDrop;
    // Undo is recorded only when it is enabled and not suspended. A snapshot reload suspends it.
    const bool recordUndo = EditOptions.Has(rtActivateUndo) && !cellsIntoCells && UndoSuspended == 0;
    TParagraph* before = CursorPar;
    // The paragraph after the cursor paragraph is captured before the insert, so the walk below
    // stops exactly where the inserted paragraphs end.
    TParagraph* after = CursorPar ? CursorPar->Next : nullptr;
    // The cursor paragraph is saved before the insert, because the insert may split it.
    if (recordUndo)
        SaveUndo(CursorPar, ukParagraph, ulPaste);
    InsertParagraphs(CursorPar, CursorLine, CursorPos, Chain);
    NumberFootnotes();
    // Indices are renumbered first, so each inserted paragraph is recorded with its final index.
    if (recordUndo) {
        RenumberFrom(FirstPar);
        for (TParagraph* p = before ? before->Next : nullptr; p && p != after; p = p->Next)
            SaveUndo(p, ukInserted, ulPaste);
    }
}

// The reader writes into this text, cleared unless it keeps the text; the cursor goes to the
// end unless the reader keeps it.
void TRtRTFTextIo::ReplaceByLoadedText(TStream* Stream, TRtCustomTextReader* Reader, TRtReaderSetup& Setup)
{
    // Without 256 colours, the Used flag of colour entries 1 to 15 is cleared before the read;
    // entry 0 keeps its flag.
    if (!Use256Colors)
        for (int i = 1; i <= 15; ++i)
            Header()->Colors[size_t(i)].Used = 0;
    // A reader whose load flags include rtlfKeepText writes into the existing text, so the text is
    // not cleared.
    if (!(Reader->LoadFlags() & rtlfKeepText))
        Clear();
    Setup.Text = this;
    Setup.StartPar = FirstPar;
    Setup.ParTemplate = FirstPar;
    SetupReader(Reader, Setup);
    IOResult = uint8_t(ReadIntoText(Reader, Stream));
    bool doIt = true;
    if (OnBeforePaste)
        OnBeforePaste(this, doIt, FirstPar);
    // A veto from OnBeforePaste empties the text through the base Clear, which leaves the cursor
    // fields to the step below.
    if (!doIt)
        TRtRTFText::Clear();
    Header()->UpdatePixelSizes();
    // The cursor goes to the end of the last line of the last paragraph unless the reader keeps
    // it. It also goes there when there is no cursor paragraph.
    if (!(Reader->LoadFlags() & rtlfKeepCursor) || !CursorPar) {
        TParagraph* last = FirstPar;
        while (last && last->Next)
            last = last->Next;
        CursorPar = last;
        CursorLine = last ? GetLastLine(last) : nullptr;
        CursorPos = CursorLine ? CursorLine->Length : 0;
    }
    Header()->Changed();
}

int32_t TRtRTFTextIo::ReadIntoText(TRtCustomTextReader* Reader, TStream* Stream)
{
    // The reader writes into this text's lines: no layout may free or move them
    // (a header change notice lays out) until it has ended; the caller lays out then.
    // Paragraphs only gain tab stops meanwhile.
    const bool locked = FormatLock, reading = ReadingTabs;
    // The previous values are saved so that a nested read restores the outer read's lock rather
    // than clearing it.
    FormatLock = ReadingTabs = true;
    // TabsAllUsed starts and ends each read as false, and the exit guard resets it even after an
    // exception.
    TabsAllUsed = false;
    auto unlock = OnExit([&] {
        FormatLock = locked;
        ReadingTabs = reading;
        TabsAllUsed = false;
    });
    return Reader->ReadStream(Stream);
}

int32_t TRtRTFTextIo::ReadRTFWithReader(TStream* Stream, TRtCustomTextReader* Reader)
{
    // With no reader given, the default RTF reader class is built and owned here. If that class is
    // missing or is not a reader, the call returns 6 without reading.
    TOwnedFilter<TRtCustomTextReader> r{Reader, false};
    if (!r.Filter) {
        const TRtClassFactory* factory = FindRtClass(RtDefaultReaderWriter.RTFReader);
        if (!factory)
            return 6;
        std::unique_ptr<TObject> obj((*factory)());
        r.Filter = dynamic_cast<TRtCustomTextReader*>(obj.get());
        if (!r.Filter)
            return 6;
        obj.release();
        r.Owned = true;
    }
    TRtReaderSetup setup;
    setup.Text = this;
    setup.Header = Header();
    setup.DocName = toAnsi(FileName);
    setup.StoreOptions = Header()->StoreOptions;
    setup.CurrentAttr = CurrentAttr;
    setup.ParTemplate = FirstPar;
    // A start paragraph is handed over only for an empty text; a non-empty text gets nullptr.
    setup.StartPar = IsEmpty() ? FirstPar : nullptr;
    SetupReader(r.Filter, setup);
    const int32_t result = ReadIntoText(r.Filter, Stream);
    // Unlike LoadWithReader, this path has no progress and no undo, only the change update.
    UpdateAfterChange(true);
    return result;
}

void TRtRTFTextIo::LoadFromStreamWithName(TStream* Stream, const QString& Name)
{
    // The base path comes from the file's folder only when none is set, and only then is it
    // cleared again afterwards.
    const bool ownBase = BasePath.isEmpty();
    if (ownBase)
        BasePath = QFileInfo(Name).absolutePath();
    // The upper-case extension steers the choice of reader class for this load only, and the exit
    // guard clears it.
    FileExt = toAnsi(ExtractFileExt(Name).toUpper());
    auto reset = OnExit([&] {
        FileExt.clear();
        if (ownBase)
            BasePath.clear();
    });
    // The name of the reader class that was used is kept as the header's format name.
    Header()->FormatName = LoadFromStream(Stream, TextLoadFormat);
    ShowCursor();
}

void TRtRTFTextIo::LoadFromFile(const QString& Name)
{
    // The file is opened for reading while other writers are denied. The stream closes when this
    // call returns.
    TFileStream stream(Name, fmOpenRead | fmShareDenyWrite);
    LoadFromStreamWithName(&stream, Name);
}

void TRtRTFTextIo::ReadData(TStream* Stream)
{
    // Without the default RTF reader class the call returns before the text is cleared.
    const TRtClassFactory* factory = FindRtClass(RtDefaultReaderWriter.RTFReader);
    if (!factory)
        return;
    // Loading stays true through the clear and the read, and is reset on any exit.
    Loading = true;
    auto reset = OnExit([this] { Loading = false; });
    Clear();
    std::unique_ptr<TObject> obj((*factory)());
    // If the created object is not a reader, the text is left empty and the object is freed.
    if (auto* reader = dynamic_cast<TRtCustomTextReader*>(obj.get()))
        LoadWithReader(Stream, reader);
}

void TRtRTFTextIo::InsertFromStream(int32_t Pos, bool Flag, TStream* Stream)
{
    // The stream is loaded into an empty temporary text, which copies this header and load format
    // and therefore takes the replace path.
    TRtRTFTextIo temp;
    temp.Header()->Assign(*Header());
    temp.TextLoadFormat = TextLoadFormat;
    temp.LoadFromStream(Stream, TextLoadFormat);
    IOResult = temp.IOResult;
    // An empty load inserts nothing unless Flag forces it.
    if (temp.IsEmpty() && !Flag)
        return;
    // A negative Pos pastes at the cursor. Otherwise the paragraphs go in before paragraph Pos,
    // and a null result of the lookup makes CopyParagraphsFrom append them at the end.
    TParagraph* at = Pos >= 0 ? GetParByIndex(Pos) : nullptr;
    if (Pos < 0) {
        PrepareCopyMaps(&temp);
        TParagraph* chain = DuplicateChain(temp.FirstPar, nullptr, &temp);
        InsertParagraphs(CursorPar, CursorLine, CursorPos, chain);
    } else {
        CopyParagraphsFrom(temp.FirstPar, at, &temp);
    }
    RenumberFrom(FirstPar);
    NumberFootnotes();
    UpdateAfterChange(true);
}

// ---- saving ------------------------------------------------------------------------------------

AnsiString TRtRTFTextIo::ChooseWriterName(const AnsiString& Format, bool UseExt, bool UseStyles)
{
    // Headers and footers count as content, so a text with an empty body but a header still gets a
    // writer chosen for content.
    const bool hasContent = !IsEmpty() || HasHeaderFooter();
    bool keepsStyles = false;
    if (UseStyles) {
        const TStoreOptions o = Header()->StoreOptions;
        // Styles count as kept only when all styles go into the collection, the style table is not
        // suppressed and the owner control has a style collection.
        keepsStyles = o.Has(soAllStylesInCollection) && !o.Has(soNoStyleTable) && OwnerControl
            && OwnerControl->RtStyleCollection();
    }
    // With UseExt false the extension plays no part in the choice.
    return RtChooseWriterClass(UseExt ? FileExt : AnsiString(), Format, hasContent, keepsStyles);
}

void TRtRTFTextIo::SaveToStream(TStream* Stream)
{
    IOResult = 5;
    // The custom writer is used on the same terms as the custom reader when loading.
    if (CustomWriter && MemoryFormat() != fmPlainText) {
        IOResult = uint8_t(WriteWithWriter(Stream, CustomWriter));
        return;
    }
    // The writer is freed on return, and CreateWriter throws for an unknown class.
    std::unique_ptr<TRtCustomTextWriter> writer(CreateWriter(ChooseWriterName(TextSaveFormat, true, true)));
    writer->Reset();
    IOResult = uint8_t(WriteWithWriter(Stream, writer.get()));
}

void TRtRTFTextIo::SaveSelectionToStream(TStream* Stream)
{
    IOResult = 5;
    // A selected object alone is written as its character.
    bool objectBlock = false;
    // When no text is selected but an object is, the selection is set to the single character of
    // that object's marker, from pos to pos + 1.
    if (!SelStartPar && SelectedObj && SelectedObjId > 0) {
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        int32_t pos = 0;
        if (FindNextObjectMarker(par, line, pos, {SelectedObjId}) > 0 && par && line) {
            SelStartPar = SelEndPar = par;
            SelStartLine = SelEndLine = line;
            SelStartPos = pos;
            SelEndPos = pos + 1;
            objectBlock = true;
        }
    }
    // The temporary selection is removed on any exit. Its positions are left as they are.
    auto reset = OnExit([&] {
        if (objectBlock) {
            SelStartPar = SelEndPar = nullptr;
            SelStartLine = SelEndLine = nullptr;
        }
    });
    if (CustomWriter && MemoryFormat() != fmPlainText) {
        IOResult = uint8_t(WriteSelection(Stream, CustomWriter));
        return;
    }
    std::unique_ptr<TRtCustomTextWriter> writer(CreateWriter(ChooseWriterName(TextSaveFormat, true, true)));
    writer->Reset();
    IOResult = uint8_t(WriteSelection(Stream, writer.get()));
}

int32_t TRtRTFTextIo::WriteWithFormat(const AnsiString& FormatName, TParagraph* First, TParagraph* Last,
                                      TStream* Stream, TLine* FirstLine, int32_t FirstPos, TLine* LastLine,
                                      int32_t LastPos)
{
    // The format name picks the writer without the file extension and without style handling.
    std::unique_ptr<TRtCustomTextWriter> writer(CreateWriter(ChooseWriterName(FormatName, false, false)));
    writer->Reset();
    return WriteRange(First, Last, writer.get(), Stream, FirstLine, FirstPos, LastLine, LastPos);
}

TRtWriterSetup TRtRTFTextIo::MakeWriterSetup(TRtCustomTextWriter* Writer)
{
    TRtWriterSetup s;
    s.Text = this;
    s.StoreOptions = Header()->StoreOptions;
    s.DocName = toAnsi(FileName);
    s.BasePath = toAnsi(BasePath);
    s.Saving = Saving != 0;
    s.HeaderFooter = SelectionWithHeaderFooter;
    s.TextEmpty = IsEmpty();
    s.FirstPar = FirstPar;
    s.FirstLine = FirstPar ? FirstPar->Lines : nullptr;
    // The default font, size and colour are counted only for writers that want them, or when 256
    // colours are used.
    if (Writer->WantsUsedAttributes() || Use256Colors) {
        s.HasDefaults = true;
        CountUsedAttributes(s.DefaultFont, s.DefaultSize, s.DefaultColor);
    }
    return s;
}

int32_t TRtRTFTextIo::RunWriter(TStream* Stream, TRtCustomTextWriter* Writer, const TRtWriterSetup& Setup)
{
    Writer->Setup(Setup);
    // The writer receives its setup before its stream.
    Writer->Stream = Stream;
    auto* memory = dynamic_cast<TMemoryStream*>(Stream);
    // A memory stream is grown ahead of the write, with its position kept. Its size is later cut
    // to the position where writing stopped.
    if (memory) {
        const int64_t pos = memory->Position();
        memory->SetSize(memory->Size() + 10000);
        memory->SetPosition(pos);
    }
    // The body and end steps run only while every earlier step has returned 0. The first non-zero
    // result is returned.
    int32_t result = Writer->WriteStart();
    if (result == 0)
        result = Writer->WriteBody();
    if (result == 0)
        result = Writer->WriteEnd();
    if (memory)
        memory->SetSize(memory->Position());
    return result;
}

int32_t TRtRTFTextIo::WriteWithWriter(TStream* Stream, TRtCustomTextWriter* Writer)
{
    // A null writer returns 5 without writing.
    if (!Writer)
        return 5;
    Writer->Reset();
    // The scope object is held until the write has finished.
    const TRtWholeTextScope whole(*this);
    return RunWriter(Stream, Writer, MakeWriterSetup(Writer));
}

int32_t TRtRTFTextIo::WriteRange(TParagraph* First, TParagraph* Last, TRtCustomTextWriter* Writer, TStream* Stream,
                                 TLine* FirstLine, int32_t FirstPos, TLine* LastLine, int32_t LastPos)
{
    // A null writer is replaced by the default RTF writer, owned and freed here. It returns 6 when
    // that class is unavailable.
    TOwnedFilter<TRtCustomTextWriter> w{Writer, false};
    if (!w.Filter) {
        const TRtClassFactory* factory = FindRtClass(RtDefaultReaderWriter.RTFWriter);
        if (!factory)
            return 6;
        std::unique_ptr<TObject> obj((*factory)());
        w.Filter = dynamic_cast<TRtCustomTextWriter*>(obj.get());
        if (!w.Filter)
            return 6;
        obj.release();
        w.Owned = true;
        w.Filter->Reset();
    }
    TRtWriterSetup s = MakeWriterSetup(w.Filter);
    s.Selection = true;
    // A null first paragraph starts at the text's first paragraph, and a null first line starts at
    // that paragraph's first line.
    s.FirstPar = First ? First : FirstPar;
    s.FirstLine = FirstLine ? FirstLine : (s.FirstPar ? s.FirstPar->Lines : nullptr);
    s.FirstPos = FirstPos;
    // With a last line given, LastPos is used as it is. Without one, the range ends after the last
    // character of Last's last line.
    if (Last) {
        s.LastPar = Last;
        s.LastLine = LastLine ? LastLine : GetLastLine(Last);
        s.LastPos = LastLine ? LastPos : (s.LastLine ? s.LastLine->Length : 0);
    } else {
        TParagraph* last = s.FirstPar;
        while (last && last->Next)
            last = last->Next;
        s.LastPar = last;
        s.LastLine = last ? GetLastLine(last) : nullptr;
        s.LastPos = s.LastLine ? s.LastLine->Length : 0;
    }
    return RunWriter(Stream, w.Filter, s);
}

int32_t TRtRTFTextIo::WriteSelection(TStream* Stream, TRtCustomTextWriter* Writer)
{
    bool anyMarked = false;
    // Marked paragraphs take precedence over the cursor selection.
    for (TParagraph* p = FirstPar; p && !anyMarked; p = p->Next)
        anyMarked = (p->Flags & parfMarked) != 0;
    if (!anyMarked) {
        // With nothing marked and nothing selected, nothing is written and 0 is returned.
        if (!SelStartPar || !SelEndPar)
            return 0;
        TParagraph *a = SelStartPar, *b = SelEndPar;
        TLine *la = SelStartLine, *lb = SelEndLine;
        int32_t pa = SelStartPos, pb = SelEndPos;
        // The ends are ordered by character position, so a selection made backwards is written
        // from its earlier end.
        if (CharPosOf(a, la, pa) > CharPosOf(b, lb, pb)) {
            std::swap(a, b);
            std::swap(la, lb);
            std::swap(pa, pb);
        }
        return WriteRange(a, b, Writer, Stream, la, pa, lb, pb);
    }
    // The marked paragraphs as a chain of record copies sharing lines and cells.
    std::vector<std::unique_ptr<TParagraph>> copies;
    // The originals are kept beside the copies so that gaps between marked paragraphs can be
    // found.
    std::vector<TParagraph*> originals;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        if (p->Flags & parfMarked) {
            // Each copy is a memberwise copy of its paragraph, so it points at the same lines and
            // cell as the original.
            copies.push_back(std::make_unique<TParagraph>(*p));
            originals.push_back(p);
        }
    for (size_t i = 0; i < copies.size(); ++i) {
        TParagraph* c = copies[i].get();
        c->Prior = i > 0 ? copies[i - 1].get() : nullptr;
        c->Next = i + 1 < copies.size() ? copies[i + 1].get() : nullptr;
        // A copy continues a table row only if its original directly follows the previous marked
        // original.
        const bool continuesRow = i > 0 && originals[i - 1]->Next == originals[i];
        if ((c->Flags & parfNotFirstCell) && !continuesRow)
            c->Flags &= ~parfNotFirstCell;
        // A copy ends its row when it is the last one, or when the next marked paragraph does not
        // directly follow its original.
        const bool seamAfter = i + 1 == copies.size() || originals[i]->Next != originals[i + 1];
        if (seamAfter && (c->Flags & parfNotLastCell)) {
            c->Flags &= ~parfNotLastCell;
            // The right border is closed when the paragraph that was cut off after this cell has
            // borders.
            if (originals[i]->Next && originals[i]->Next->BrdLines)
                c->BrdLines |= brdRight;
        }
    }
    TParagraph* last = copies.back().get();
    // A last copy with a top border gets bottom borders back along its row, up to and including
    // the row's first cell.
    if (last->BrdLines & brdTop) {
        for (TParagraph* c = last; c; c = c->Prior) {
            c->BrdLines |= brdBottom;
            if (!(c->Flags & parfNotFirstCell))
                break;
        }
    }
    // Renumber the copied cells' left positions to the running sum of their widths.
    std::vector<std::pair<TRtCell*, uint8_t>> savedLeft;
    // For example, cells of widths 40, 60 and 30 in one row get Left values 0, 40 and 100. The sum
    // restarts at each row's first cell, and a value is clamped to 255 before it is stored.
    int32_t left = 0;
    for (auto& c : copies) {
        if (!c->Cell)
            continue;
        // A cell without parfNotFirstCell starts a new row, so the running sum starts again at 0.
        if (!(c->Flags & parfNotFirstCell))
            left = 0;
        savedLeft.emplace_back(c->Cell, c->Cell->Left);
        // The cells are shared with the originals, so their old Left values are saved first.
        c->Cell->Left = uint8_t(std::min(left, 255));
        left += c->Cell->Width;
    }
    // Restoring in reverse order means a cell listed twice ends with the value saved first, which
    // is its original one.
    auto restore = OnExit([&] {
        for (auto it = savedLeft.rbegin(); it != savedLeft.rend(); ++it)
            it->first->Left = it->second;
    });
    TParagraph* first = copies.front().get();
    // The whole marked chain is written, from the start of its first line to the end of its last
    // line.
    return WriteRange(first, last, Writer, Stream, first->Lines, 0, GetLastLine(last),
                      GetLastLine(last) ? GetLastLine(last)->Length : 0);
}

void TRtRTFTextIo::SaveRTFToStream(TStream* Stream)
{
    std::unique_ptr<TRtCustomTextWriter> writer(CreateWriter(RtDefaultReaderWriter.RTFWriter));
    WriteWithWriter(Stream, writer.get());
    // Four zero bytes follow the written RTF.
    const uint32_t zero = 0;
    Stream->WriteBuffer(&zero, 4);
}

void TRtRTFTextIo::SaveSnapshot(TStream* Stream)
{
    // Without the default RTF writer class no snapshot is written.
    if (!FindRtClass(RtDefaultReaderWriter.RTFWriter))
        return;
    std::unique_ptr<TRtCustomTextWriter> writer(CreateWriter(RtDefaultReaderWriter.RTFWriter));
    WriteWithWriter(Stream, writer.get());
}

void TRtRTFTextIo::LoadSnapshot(TStream* Stream)
{
    // An empty stream, or a missing RTF reader class, leaves the text unchanged.
    if (Stream->Size() == 0 || !FindRtClass(RtDefaultReaderWriter.RTFReader))
        return;
    std::unique_ptr<TRtCustomTextReader> reader(CreateReader(RtDefaultReaderWriter.RTFReader));
    // Reloading keeps the undo stack that is applying the snapshot.
    const bool keep = KeepSettings;
    // Settings are kept and undo is suspended for the reload; both are restored on any exit.
    KeepSettings = true;
    ++UndoSuspended;
    auto reset = OnExit([&] {
        KeepSettings = keep;
        --UndoSuspended;
    });
    // Clearing first means the load replaces the text rather than inserting into it, unless an
    // insert was requested.
    Clear();
    LoadWithReader(Stream, reader.get());
}

void TRtRTFTextIo::SaveRangeToStream(int32_t From, int32_t To, TStream* Stream)
{
    // From must name a paragraph. If To does not, the copy runs to the end of the text.
    TParagraph* first = GetParByIndex(From);
    TParagraph* last = GetParByIndex(To);
    if (!first)
        return;
    TRtRTFTextIo temp;
    temp.Header()->Assign(*Header());
    temp.TextSaveFormat = TextSaveFormat;
    // The maps go from this text to temp, whose header is a copy of this one.
    temp.PrepareCopyMaps(this);
    // The duplicated range replaces temp's initial paragraphs, which are then freed.
    TParagraph* chain = temp.DuplicateChain(first, last, this);
    TParagraph* old = temp.FirstPar;
    temp.FirstPar = chain;
    temp.FreeParChain(old);
    temp.RenumberFrom(temp.FirstPar);
    temp.CursorPar = temp.FirstPar;
    temp.CursorLine = temp.FirstPar->Lines;
    temp.CursorPos = 0;
    temp.SaveToStream(Stream);
    IOResult = temp.IOResult;
}

void TRtRTFTextIo::SaveToFile(const QString& Name)
{
    const bool ownBase = BasePath.isEmpty();
    if (ownBase)
        BasePath = QFileInfo(Name).absolutePath();
    // Saving, the upper-case extension and the target name apply for this write only, and the exit
    // guard clears them, even after an exception.
    Saving = 1;
    FileExt = toAnsi(ExtractFileExt(Name).toUpper());
    SaveFileName = Name;
    auto reset = OnExit([&] {
        Saving = 0;
        FileExt.clear();
        SaveFileName.clear();
        if (ownBase)
            BasePath.clear();
    });
    // The helper is given the store options and a callback that writes the stream and reports
    // IOResult.
    RtSaveFileWithBackup(Name, Header()->StoreOptions, [this](TStream& S) {
        SaveToStream(&S);
        return int32_t(IOResult);
    });
}

// ---- the filters' character interface ---------------------------------------------------------

int32_t TRtRTFTextIo::ReadChar(uint8_t& Ch, TAttr& Attr)
{
    // Paragraph properties are read into a local and dropped. The result is 1 when a character was
    // read and 0 at the end of the text.
    TParagraph props;
    return ReadChar(Attr, Ch, props) ? 1 : 0;
}

bool TRtRTFTextIo::ReadChar(TAttr& Attr, uint8_t& Ch, TParagraph& ParProps)
{
    // With no cursor paragraph, the read reports the end of the text with Ch 0.
    if (!CursorPar) {
        Ch = 0;
        return false;
    }
    if (!CursorLine)
        CursorLine = CursorPar->Lines;
    // Paragraph properties are handed out once at the very start of the text. After that, each
    // paragraph change hands them out again.
    if (CursorPar == FirstPar && CursorLine == FirstPar->Lines && CursorPos == 0)
        ParProps = *CursorPar;
    // Exhausted lines are skipped. A paragraph's last line stays current so that its end is seen
    // below.
    while (CursorLine && CursorPos >= CursorLine->Length && CursorLine->Next) {
        CursorLine = CursorLine->Next;
        CursorPos = 0;
    }
    // Lines without per-character attributes report CurrentAttr.
    if (CursorLine && CursorPos < CursorLine->Length) {
        Ch = CursorLine->Chars[CursorPos];
        Attr = CursorLine->Attrs ? CursorLine->Attrs[CursorPos] : CurrentAttr;
        ++CursorPos;
        return true;
    }
    // At the end of a paragraph the read moves to the next paragraph and returns a separator. For
    // paragraphs "ab" and "c" the reads give a, b, 13, c, then false with Ch 0.
    TParagraph* next = CursorPar->Next;
    // A paragraph linked to itself is cut off from itself and reported by an exception instead of
    // looping.
    if (next == CursorPar) {
        CursorPar->Next = nullptr;
        ParChainChanged();
        throw ERtEngineError("Next paragraph error");
    }
    if (!next) {
        Ch = 0;
        return false;
    }
    CursorPar = next;
    CursorLine = next->Lines;
    CursorPos = 0;
    ParProps = *next;
    // The separator is 12 (form feed) for a paragraph that starts a new page and 13 otherwise. It
    // carries that paragraph's own attribute.
    Ch = (next->Flags & parfNewPage) ? 12 : 13;
    Attr = next->ParAttr;
    return true;
}

TParagraph* TRtRTFTextIo::LastParFromCursor() const
{
    // Appending keeps the cursor at the end, so a reader's appends walk no paragraph twice.
    TParagraph* last = CursorPar ? CursorPar : FirstPar;
    while (last && last->Next)
        last = last->Next;
    return last;
}

bool TRtRTFTextIo::AppendChar(uint8_t Ch, const TAttr* Attr)
{
    // A null Attr appends with CurrentAttr. The last paragraph's properties are used for a
    // paragraph break, and the call always returns true.
    TParagraph* last = LastParFromCursor();
    AppendChar(Attr ? *Attr : CurrentAttr, Ch, last ? *last : TParagraph());
    return true;
}

void TRtRTFTextIo::AppendChar(const TAttr& Attr, uint8_t Ch, const TParagraph& ParProps)
{
    // Appending always takes place at the end of the last line of the last paragraph, whatever the
    // cursor held before.
    TParagraph* last = LastParFromCursor();
    CursorPar = last;
    CursorLine = last ? GetLastLine(last) : nullptr;
    CursorPos = CursorLine ? CursorLine->Length : 0;
    // A zero character only moves the cursor, and so does an empty chain.
    if (Ch == 0 || !last)
        return;
    if (Ch == 13 || Ch == 12) {
        // The properties are copied before InsertPar, because ParProps may be the last paragraph
        // itself, which the insert can change.
        const TParagraph props = ParProps;
        TParagraph* par = last;
        InsertPar(par, 30);
        CopyParProps(*par, 0, props, true, 0xFFFFF);
        // The marked flag and the page flag are not carried over. A page break is set only for 12.
        par->Flags = (props.Flags & ~(parfNewPage | parfMarked)) | parfReformat;
        if (Ch == 12)
            par->Flags |= parfNewPage;
        par->ParAttr = Attr;
        CursorPar = par;
        CursorLine = par->Lines;
        CursorPos = 0;
        return;
    }
    TLine* line = CursorLine;
    // The line grows once it is within three slots of its capacity. If growing would pass
    // RtMaxLineCapacity or the resize fails, InsertLine is called and the cursor takes line's
    // value.
    if (line->Length + 3 >= line->Capacity) {
        if (line->Length + 30 > RtMaxLineCapacity || !ResizeLine(line, line->Length + 30)) {
            InsertLine(line, 30);
            CursorLine = line;
        }
    }
    const bool rich = Header()->RichText != 0;
    // The first attribute that differs from CurrentAttr gives a plain line per-character
    // attributes. The characters already in it, and the terminator slot, keep CurrentAttr.
    if (rich && !line->Attrs && !(Attr == CurrentAttr)) {
        AllocLineAttrs(line, line->Capacity);
        for (int32_t i = 0; i <= line->Length && line->Attrs; ++i)
            line->Attrs[i] = CurrentAttr;
    }
    // The character is written followed by a zero, and its attribute goes into both slots, so the
    // terminator slot always has an attribute.
    const int32_t n = line->Length;
    line->Chars[n] = Ch;
    line->Chars[n + 1] = 0;
    if (line->Attrs) {
        line->Attrs[n] = Attr;
        line->Attrs[n + 1] = Attr;
    }
    line->Length = uint16_t(n + 1);
    CursorPos = n + 1;
    last->Flags |= parfReformat;
}

// ---- copying paragraphs between texts --------------------------------------------------------

void TRtRTFTextIo::PrepareCopyMaps(TRtRTFText* Source)
{
    // All maps start as identity, which is their state for a null source or a copy within this
    // text.
    for (int i = 0; i < 256; ++i) {
        fontMap_[size_t(i)] = i;
        colorMap_[size_t(i)] = i;
    }
    for (int i = 0; i < 64; ++i)
        tabMap_[size_t(i)] = i;
    if (!Source || Source == this)
        return;
    TTextHeader* src = Source->Header();
    TTextHeader* dst = Header();
    // Fonts are matched by name and charset. Entries with an empty name keep their own index.
    for (int i = 0; i < 256; ++i) {
        const TRtFontEntry& f = src->Fonts[size_t(i)];
        if (!f.Name.empty())
            fontMap_[size_t(i)] = dst->GetFontIndexCharset(f.Name, f.Charset);
    }
    // Each tab at a positive position is added here. When the add fails, the tab keeps its index.
    for (int i = 0; i < 64; ++i) {
        const TRtTabEntry& t = src->Tabs[size_t(i)];
        if (t.Pos > 0) {
            const int32_t index = dst->AddTab(t.Pos, t.Kind);
            tabMap_[size_t(i)] = index >= 0 ? index : i;
        }
    }
    // The current tab set is reset to 0 after the tabs have been added.
    dst->CurrentTabs = 0;
    for (int i = 0; i < 256; ++i) {
        const TRtColorEntry& c = src->Colors[size_t(i)];
        const TRtColorEntry& d = dst->Colors[size_t(i)];
        const bool differs = c.Red != d.Red || c.Green != d.Green || c.Blue != d.Blue;
        // A colour is remapped only if the source uses it and it differs in red, green or blue
        // from this text's colour at the same index. A failed lookup keeps the identity mapping.
        if (c.Used && differs) {
            int32_t index = i;
            if (dst->GetColorIndex(src->GetColor(i), Use256Colors, index) && index >= 0)
                colorMap_[size_t(i)] = index;
        }
    }
}

// What one DuplicateChain call keeps: the source text and the tables, numbering styles and
// numbering groups copied so far (their id, number or group here by theirs).
struct TRtRTFTextIo::TChainCopy {
    TRtRTFText* Source = nullptr;
    // True when the source is another text; then list items, tables and numbering styles must be
    // copied rather than shared.
    bool Foreign = false;
    // Source table id to id here, including 0 for a table the source lacks, so each table is
    // copied once per chain.
    std::map<int32_t, int32_t> TableIds;
    // Source numbering style number to its number here.
    std::map<int32_t, int32_t> Numbers;
    // Groups already brought over; a group met again is skipped.
    std::set<int32_t> Groups;
};

// The id in Own of the item Id of Theirs; a foreign item is copied once, an own one gains a reference.
int32_t TRtRTFTextIo::CopyListItem(TRtCustomList* Own, TRtCustomList* Theirs, int32_t Id, bool Foreign)
{
    // Within one text the same item is shared and gains a reference.
    if (!Foreign) {
        Own->AddRef(Id);
        return Id;
    }
    // An id the source does not know maps to 0.
    TRtListItem* item = Theirs->FindItem(Id);
    if (!item)
        return 0;
    // An item already copied here earlier is shared again instead of being added twice.
    const int32_t existing = Own->FindCopyId(item);
    if (existing > 0) {
        Own->AddRef(existing);
        return existing;
    }
    const int32_t copyId = Own->AddCopy(item);
    // A copied object reference gets its own copy of the object: each text frees its own.
    if (Own == ObjRefList())
        if (TTextObj* ref = ObjRefList()->GetTextObj(copyId); ref && ref->Object) {
            auto* obj = dynamic_cast<TRtObject*>(ref->Object);
            ref->Object = obj ? obj->Clone(nullptr).release() : nullptr;
            if (ref->Object)
                ref->Object->Owner = this;
        }
    return copyId;
}

// Fonts and colours through the copy maps; objects, footnotes and insert points to their items here.
void TRtRTFTextIo::MapCopiedAttr(TAttr& Attr, TChainCopy& Copy)
{
    // Only the low byte of the font index is mapped.
    Attr.Font = uint16_t(fontMap_[Attr.Font & 0xFF]);
    // In 16-colour mode one byte packs the text colour in its low half and the background in its
    // high half, and each half is mapped on its own. For example, 0x21 becomes map[1] in the low
    // half and map[2] in the high half.
    if (Header()->Colors16 && !Use256Colors) {
        Attr.TextColor = uint8_t((colorMap_[Attr.TextColor & 0x0F] & 0x0F) | ((colorMap_[Attr.TextColor >> 4] & 0x0F) << 4));
    } else {
        Attr.TextColor = uint8_t(colorMap_[Attr.TextColor]);
        Attr.BGColor = uint8_t(colorMap_[Attr.BGColor]);
    }
    TRtRTFText* source = Copy.Source;
    if (!source)
        return;
    // A tag of 0 refers to no item and is left as it is.
    if (Attr.Style.Has(afsIsObject) && Attr.Tag)
        Attr.Tag = uint32_t(CopyListItem(ObjRefList(), source->ObjRefList(), int32_t(Attr.Tag), Copy.Foreign));
    else if (Attr.Style.Has(afsIsFootnote) && Attr.Tag)
        Attr.Tag = uint32_t(CopyListItem(FootnoteList(), source->FootnoteList(), int32_t(Attr.Tag), Copy.Foreign));
    else if ((Attr.Style.Has(afsIsInsertpoint) || Attr.Style.Has(afsAutomatic)) && (Attr.Tag & 0xFFFF)) {
        // For insert points and automatic fields only the low 16 bits of the tag hold the item id.
        // The high 16 bits are kept.
        const int32_t id =
            CopyListItem(InsertpointList(), source->InsertpointList(), int32_t(Attr.Tag & 0xFFFF), Copy.Foreign);
        Attr.Tag = (Attr.Tag & 0xFFFF0000u) | uint32_t(id & 0xFFFF);
    }
}

// Every property of From into the new record Par, which keeps its own links and store fields; tabs,
// attributes and the cell's table mapped.
void TRtRTFTextIo::TakeParProperties(TParagraph* Par, const TParagraph* From, TChainCopy& Copy)
{
    // Links, lines, serial and index belong to the new record and survive the whole-record
    // assignment.
    TParagraph* next = Par->Next;
    TParagraph* prior = Par->Prior;
    TLine* lines = Par->Lines;
    const uint32_t serial = Par->Serial;
    const int32_t index = Par->Index;
    // The record's own extras are freed before the assignment overwrites the pointers to them.
    FreeParExtras(Par);
    *Par = *From;
    Par->Next = next;
    Par->Prior = prior;
    Par->Lines = lines;
    Par->Serial = serial;
    Par->Index = index;
    // Objects, owner and cell would otherwise still point at From's, so they are cleared before a
    // cell is copied on its own.
    Par->Objects = nullptr;
    Par->Owner = nullptr;
    Par->Cell = nullptr;
    Par->Flags &= ~parfMarked;
    // Tab bit i becomes bit tabMap_[i]. For example, bit 3 with tabMap_[3] = 7 becomes bit 7.
    uint64_t tabs = 0;
    for (int i = 0; i < 64; ++i)
        if (From->Tabs & (uint64_t(1) << i))
            tabs |= uint64_t(1) << tabMap_[size_t(i)];
    Par->Tabs = tabs;
    // A mapped style number above INT16_MAX becomes 0 in the 16-bit field.
    if (Copy.Foreign && Par->Number != 0) {
        const int32_t number = CopyNumberingStyle(Par->Number, Copy);
        Par->Number = int16_t(number <= INT16_MAX ? number : 0);
    }
    MapCopiedAttr(Par->ParAttr, Copy);
    if (!From->Cell)
        return;
    // The cell is copied so that each paragraph owns its own cell.
    Par->Cell = new TRtCell(*From->Cell);
    if (Copy.Foreign && Par->Cell->TableId > 0)
        Par->Cell->TableId = CopyTable(Par->Cell->TableId, Copy);
}

namespace {

// The width between the left and right margins of the text's page.
int32_t TextWidthTw(TRtRTFText* Text)
{
    const TTextHeader* h = Text->Header();
    return h->PageWidth() - h->LeftMargin() - h->RightMargin();
}

// True when Own has a style equal to Theirs under the same number.
bool HasSameNumbering(TRtRTFNumberingStyleCollection* Own, const TRtRTFNumberingStyle& Theirs)
{
    const TRtRTFNumberingStyle* own = Own->FindStyle(Theirs.Number, 0);
    return own && own->Number == Theirs.Number
           && own->Matches(Theirs.Style, Theirs.TextB, Theirs.LevelInGroup, Theirs.Group, Theirs.UsePrev, Theirs.Size,
                           Theirs.Indent, Theirs.Font, Theirs.TextA);
}

}  // namespace

// The id here of the table Id of the copy's source. The table keeps its width and left offset in
// twips within this text's width: its margins are measured from the source's page, whose text
// width may differ (a pasted document's page).
int32_t TRtRTFTextIo::CopyTable(int32_t Id, TChainCopy& Copy)
{
    // A table is copied once per chain, and every later cell of it gets the same id.
    if (auto it = Copy.TableIds.find(Id); it != Copy.TableIds.end())
        return it->second;
    auto* item = static_cast<TRtTableItem*>(Copy.Source->TableList()->FindItem(Id));
    const int32_t id = item ? TableList()->AddCopy(item) : 0;
    // The result is cached even when it is 0, so a missing table is looked up only once.
    Copy.TableIds.emplace(Id, id);
    TRtTableItem* table = id ? TableList()->GetTable(id) : nullptr;
    if (!table)
        return id;
    // The table keeps its source width in twips. Only its offsets change to fit this text's width.
    const int32_t theirs = TextWidthTw(Copy.Source), own = TextWidthTw(this);
    int32_t width = theirs - item->Left - item->Right;
    // Equal text widths, a table with no width left, or no width here leave the copied margins as
    // they are.
    if (theirs == own || width <= 0 || own <= 0)
        return id;
    // For example, a table of width 8000 in a 6000-wide text gets width 6000 and offset 0. A table
    // of width 5000 at offset 6000 in a 9000-wide text moves to offset 4000, with a right margin
    // of 0.
    int32_t left = std::max(0, item->Left);
    if (width >= own) {
        width = own;
        left = 0;
    } else if (left + width > own)
        left = own - width;
    table->Left = left;
    table->Right = own - left - width;
    return id;
}

// The number here of the numbering style Number of the copy's source: the same number where this
// text has an equal style under it; else an equal plain style, found or added; a style of a
// list group brings its whole group along as a group of its own, so that each list keeps
// counting on its own.
int32_t TRtRTFTextIo::CopyNumberingStyle(int32_t Number, TChainCopy& Copy)
{
    if (auto it = Copy.Numbers.find(Number); it != Copy.Numbers.end())
        return it->second;
    TRtRTFNumberingStyleCollection* own = NumberingStyles();
    // Number 0, or a number the source lacks, maps to itself.
    const TRtRTFNumberingStyle* st = Number > 0 ? Copy.Source->NumberingStyles()->FindStyle(Number, 0) : nullptr;
    int32_t mapped = Number;
    // A grouped style is mapped through its whole group, which fills Numbers for every style of
    // that group.
    if (st && st->Group >= 1) {
        CopyNumberingGroup(st->Group, Copy);
        mapped = Copy.Numbers[Number];
    } else if (st && !HasSameNumbering(own, *st)) {
        const int32_t count = own->Count();
        mapped = own->FindOrAddStyle(st->Style, st->TextB, st->LevelInGroup, 0, st->UsePrev, st->Size, st->Indent,
                                     st->Font, st->TextA);
        // Only a style that FindOrAddStyle appended, found as the count grows, takes the source
        // indents.
        if (own->Count() > count) {
            TRtRTFNumberingStyle* added = own->GetItem(count);
            added->IndentLeft = st->IndentLeft;
            added->IndentFirst = st->IndentFirst;
        }
    }
    Copy.Numbers[Number] = mapped;
    return mapped;
}

void TRtRTFTextIo::CopyNumberingGroup(int32_t Group, TChainCopy& Copy)
{
    // Each group is brought over at most once per chain.
    if (!Copy.Groups.insert(Group).second)
        return;
    TRtRTFNumberingStyleCollection* theirs = Copy.Source->NumberingStyles();
    TRtRTFNumberingStyleCollection* own = NumberingStyles();
    // The group is reused as it is only if every one of its styles exists here with the same
    // number.
    bool same = true;
    int32_t newGroup = 1;
    for (int32_t i = 0; i < theirs->Count(); ++i)
        if (theirs->GetItem(i)->Group == Group)
            same = same && HasSameNumbering(own, *theirs->GetItem(i));
    // A new group takes the number after the highest group here, and is at least 1. For example,
    // groups 1 and 2 here give group 3.
    for (int32_t i = 0; i < own->Count(); ++i)
        newGroup = std::max(newGroup, own->GetItem(i)->Group + 1);
    for (int32_t i = 0; i < theirs->Count(); ++i) {
        const TRtRTFNumberingStyle* from = theirs->GetItem(i);
        if (from->Group != Group)
            continue;
        int32_t number = from->Number;
        // Otherwise each style is added under a new number in the new group, so the pasted list
        // counts apart from existing lists.
        if (!same) {
            TRtRTFNumberingStyle* to = own->Add();
            number = to->Number;
            to->Assign(*from);
            to->Number = number;
            to->Group = newGroup;
            to->IndentLeft = from->IndentLeft;
            to->IndentFirst = from->IndentFirst;
        }
        // Every style of the group is recorded, so CopyNumberingStyle finds its number.
        Copy.Numbers[from->Number] = number;
    }
}

// The lines of From into Par; the first reuses Par's own line.
void TRtRTFTextIo::CopyParLines(TParagraph* Par, const TParagraph* From, TChainCopy& Copy)
{
    TLine* dst = Par->Lines;
    bool firstLine = true;
    for (TLine* l = From->Lines; l; l = l->Next) {
        // Later lines are inserted through InsertLine with the length of the source line. The
        // first line is resized only when it cannot hold the text plus its terminator.
        if (!firstLine)
            InsertLine(dst, l->Length);
        else if (dst->Capacity <= l->Length)
            ResizeLine(dst, l->Length + 1);
        firstLine = false;
        std::memcpy(dst->Chars, l->Chars, l->Length);
        dst->Chars[l->Length] = 0;
        dst->Length = l->Length;
        // Selection flags are not carried into the copy.
        dst->Flags = uint16_t(l->Flags & ~(linfSelected | linfSelBoundary));
        // Attributes are copied only when the source line has them, and their slots are allocated
        // when missing or too small.
        if (l->Attrs) {
            if (!dst->Attrs || dst->Capacity < l->Length + 1)
                AllocLineAttrs(dst, dst->Capacity);
            if (dst->Attrs)
                for (int32_t i = 0; i <= l->Length; ++i) {
                    dst->Attrs[i] = l->Attrs[i];
                    MapCopiedAttr(dst->Attrs[i], Copy);
                }
        }
    }
}

TParagraph* TRtRTFTextIo::DuplicateChain(TParagraph* First, TParagraph* Last, TRtRTFText* Source)
{
    // The chain is detached: it is linked to no paragraph of this text until the caller inserts
    // it.
    TChainCopy copy;
    copy.Source = Source;
    copy.Foreign = Source && Source != this;
    TParagraph* head = nullptr;
    TParagraph* tail = nullptr;
    // Copying stops after Last, or at the end of the source when Last is null. A null First gives
    // nullptr.
    for (TParagraph* p = First; p; p = p->Next) {
        TParagraph* q = tail;
        // q starts at the previous copy, or at nullptr for the first one, and the new paragraph is
        // made after it.
        InsertPar(q, 8);
        // The head's Prior is set to nullptr, so the chain has no link into any other text.
        if (!head) {
            head = q;
            q->Prior = nullptr;
        }
        TakeParProperties(q, p, copy);
        CopyParLines(q, p, copy);
        tail = q;
        // Last is still copied before the loop stops.
        if (p == Last)
            break;
    }
    return head;
}

void TRtRTFTextIo::CopyParagraphsFrom(TParagraph* SourceFirstPar, TParagraph* Start, TRtRTFText* Source)
{
    if (!SourceFirstPar)
        return;
    // A copy within this text uses identity maps.
    if (Source && Source != this)
        PrepareCopyMaps(Source);
    else
        PrepareCopyMaps(nullptr);
    // The whole source chain from SourceFirstPar is copied.
    TParagraph* chain = DuplicateChain(SourceFirstPar, nullptr, Source ? Source : this);
    if (!chain)
        return;
    TParagraph* chainLast = chain;
    while (chainLast->Next)
        chainLast = chainLast->Next;
    // The chain goes in before Start. With no Start, it follows the last paragraph, or becomes the
    // first paragraph of an empty chain.
    TParagraph* before = Start ? Start->Prior : nullptr;
    if (!Start) {
        before = FirstPar;
        while (before && before->Next)
            before = before->Next;
    }
    // Both ends of the chain are linked to their neighbours before the chain is announced and
    // renumbered.
    chain->Prior = before;
    chainLast->Next = Start;
    if (before)
        before->Next = chain;
    else
        FirstPar = chain;
    if (Start)
        Start->Prior = chainLast;
    // The chain change is announced before renumbering.
    ParChainChanged();
    RenumberFrom(FirstPar);
}

void TRtRTFTextIo::TakeChainCopy(TParagraph* First, TRtRTFText* Source)
{
    TParagraph* old = FirstPar;
    // If nothing is duplicated, the old paragraphs stay in place; the old chain is freed only once
    // a new one exists.
    FirstPar = First ? DuplicateChain(First, nullptr, Source) : nullptr;
    if (FirstPar)
        FreeParChain(old);
    else
        FirstPar = old;
    ParChainChanged();
    // The copied paragraphs belong to the body, not to a header or footer.
    for (TParagraph* p = FirstPar; p; p = p->Next)
        p->Owner = nullptr;
    RenumberFrom(FirstPar);
    CursorPar = FirstPar;
    CursorLine = FirstPar->Lines;
    CursorPos = 0;
    UpdateAfterChange(true);
}

void TRtRTFTextIo::Assign(TRtRTFTextIo& Source)
{
    Clear();
    ClearHeaderFooters();
    Header()->Assign(*Source.Header());
    // Identity maps are used because the header was just copied from the source.
    PrepareCopyMaps(nullptr);
    TRtRTFNumberingStyleCollection* styles = NumberingStyles();
    styles->Clear();
    // The numbering styles are copied one for one, with their indents, so they match the source's
    // numbering.
    for (int32_t i = 0; i < Source.NumberingStyles()->Count(); ++i) {
        const TRtRTFNumberingStyle* from = Source.NumberingStyles()->GetItem(i);
        TRtRTFNumberingStyle* to = styles->Add();
        to->Assign(*from);
        to->IndentLeft = from->IndentLeft;
        to->IndentFirst = from->IndentFirst;
    }
    // Each header and footer gets a copy of its paragraphs, owned by the new item.
    for (int32_t i = 0; i < Source.HeaderFooterCount(); ++i) {
        TRtSpecialTextProperty* from = Source.GetHeaderFooter(i);
        TRtSpecialTextProperty* to = HeaderFooters()->Add();
        to->Name = from->Name;
        to->Kind = from->Kind;
        to->Range = from->Range;
        if (from->Paragraphs()) {
            TParagraph* chain = DuplicateChain(from->Paragraphs(), nullptr, &Source);
            for (TParagraph* p = chain; p; p = p->Next)
                p->Owner = to;
            to->SetParagraphs(chain);
        }
    }
    // The body is copied last, and TakeChainCopy leaves the cursor at its start and updates the
    // text.
    TakeChainCopy(Source.FirstPar, &Source);
}

void TRtRTFTextIo::Assign(TRtSpecialTextProperty& Item)
{
    Clear();
    TRtRTFText* source = Item.Owner();
    // An item without an owner text leaves the header as Clear left it.
    if (source)
        Header()->Assign(*source->Header());
    PrepareCopyMaps(nullptr);
    TakeChainCopy(Item.Paragraphs(), source);
}

// ---- header and footer texts as RTF ------------------------------------------------------------

// ---- TRtRtfStrings ------------------------------------------------------------------------------

int32_t TRtRtfStrings::Count() const { return Text->CountPars(); }

AnsiString TRtRtfStrings::Get(int32_t Index) const
{
    // A paragraph of length 0 or less gives an empty string.
    const int32_t n = Text->GetParLengthByIndex(Index);
    if (n <= 0)
        return AnsiString();
    // The buffer allows two bytes more than the paragraph. The count returned is clamped to 0 to n
    // before the string is built from it.
    std::vector<char> buf(size_t(n) + 2);
    const int32_t got = Text->GetParText(Index, buf.data(), n + 2);
    return AnsiString(buf.data(), size_t(std::clamp(got, 0, n)));
}

void TRtRtfStrings::Put(int32_t Index, const AnsiString& S)
{
    // Put inserts S as a new paragraph at Index and then deletes the old one, which the insert
    // moved to Index + 1.
    Text->InsertParText(Index, reinterpret_cast<const uint8_t*>(S.data()), &Text->CurrentAttr, int32_t(S.size()));
    // The old paragraph is deleted only after the new one is in place.
    Text->DeleteParIndex(Index + 1);
}

void TRtRtfStrings::Insert(int32_t Index, const AnsiString& S)
{
    const auto* chars = reinterpret_cast<const uint8_t*>(S.data());
    const int32_t count = Count();
    // An index inside the list inserts before the paragraph there.
    if (Index < count) {
        Text->InsertParText(Index, chars, &Text->CurrentAttr, int32_t(S.size()));
        return;
    }
    // At the end: a new last paragraph, or the first one of an empty text.
    if (!Text->IsEmpty()) {
        // A non-empty text gets a new paragraph after its last one, which is then filled at index
        // count. An empty text fills its existing paragraph 0.
        TParagraph* last = Text->GetParByIndex(count - 1);
        Text->InsertPar(last, int32_t(S.size()) + 4);
    }
    Text->AddParText(Text->IsEmpty() ? 0 : count, chars, &Text->CurrentAttr, int32_t(S.size()));
}

void TRtRtfStrings::Delete(int32_t Index) { Text->DeleteParIndex(Index); }

void TRtRtfStrings::Clear() { Text->Clear(); }

void TRtRtfStrings::SetUpdateState(bool Updating)
{
    // Finishing an update refreshes the text.
    if (!Updating)
        Text->Refresh();
}

void TRtRtfStrings::LoadFromStream(TStream* Stream)
{
    const AnsiString old = Text->TextLoadFormat;
    // Format detection is automatic for this load, and the previous load format is restored on any
    // exit.
    Text->TextLoadFormat = "AUTO";
    auto restore = OnExit([&] { Text->TextLoadFormat = old; });
    // The text is cleared first, so the load replaces it.
    Text->Clear();
    Text->LoadFromStream(Stream, "AUTO");
}

void TRtRtfStrings::SaveToStream(TStream* Stream)
{
    // The whole text, from its first paragraph to its end, is written with the default plain text
    // writer.
    Text->WriteWithFormat(RtDefaultReaderWriter.TextWriter, Text->FirstPar, nullptr, Stream);
}
