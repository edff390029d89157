/*
 * Holds the paper size lists, a process-wide printer wrapper, and the engine's printing layer.
 * TRtPaperDefinitionCollection is filled from the printer's papers or from built-in sizes.
 * TRtPrinterWrapper, reached through RtPrinter, turns device-mode and tray settings into TPrinter
 * calls. PrintText picks Print or PrintAtPrinterResolution; both go through RunJob, which lays out
 * the whole text, selects the pages, and brackets them with the nested BeginJob and EndJob.
 * ForEachSelectedPage handles copies and tray changes, and PaintPageContent paints one page with
 * its header and footer. PaintToRect paints text into rectangles, either alone or as a series
 * opened with rpBegin and closed with rpEnd.
 */
#include "RtPrint.h"

#include "RtHeaderFooter.h"
#include "SysUtils.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstring>
#include <optional>

// ---- paper sizes -------------------------------------------------------------------------------------

AnsiString TRtPaperDefinition::DisplayText() const
{
    // Gives "Name=DisplayName: Width X Height" with the sizes as stored.
    return Format("%s=%s: %d X %d", {Name, DisplayName, Width, Height});
}

namespace {

// Key names of the built-in sizes, by TRtPageSettings.
const char* const PageSettingNames[] = {"Custom", "Letter", "Legal", "Executive", "DinA3", "DinA4", "DinA5", "DinA6"};

// The text's page in portrait: (short side, long side) as the paper lies in the printer.
void PortraitSize(int32_t& W, int32_t& H, bool Landscape)
{
    // For example, W 16838 and H 11906 with Landscape set become W 11906 and H 16838; without
    // Landscape they stay as given.
    if (Landscape)
        std::swap(W, H);
}

} // namespace

// Each item lives in its own heap object, so a reference returned here stays valid while later Add
// calls grow the vector. It stays valid until that item is deleted.
TRtPaperDefinition& TRtPaperDefinitionCollection::Add()
{
    items_.push_back(std::make_unique<TRtPaperDefinition>());
    return *items_.back();
}

void TRtPaperDefinitionCollection::Delete(int32_t Index)
{
    // An index out of range is ignored.
    if (Index >= 0 && Index < Count())
        items_.erase(items_.begin() + Index);
}

int32_t TRtPaperDefinitionCollection::IndexOfCode(int32_t Code) const
{
    // The search runs from the end, so among entries with the same code the last one wins; -1
    // means no entry has it.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (items_[size_t(i)]->DEFCode == Code)
            return i;
    return -1;
}

int32_t TRtPaperDefinitionCollection::IndexOfSize(int32_t W, int32_t H) const
{
    // Matches within Compare's tolerance, and the last match wins.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (Compare(*items_[size_t(i)], W, H) == 0)
            return i;
    return -1;
}

int32_t TRtPaperDefinitionCollection::Compare(const TRtPaperDefinition& Item, int32_t W, int32_t H)
{
    // Gives 0 when both sides differ by less than 7 units. It gives 1 when W by H fits inside the
    // item, and -1 otherwise. For example, an item of 11906 by 16838 gives 0 for 11900 by 16840, 1
    // for 10000 by 15000, and -1 for 12000 by 15000.
    if (std::abs(Item.Width - W) < 7 && std::abs(Item.Height - H) < 7)
        return 0;
    if (W <= Item.Width && H <= Item.Height)
        return 1;
    return -1;
}

bool TRtPaperDefinitionCollection::Stored() const
{
    // True when any item is locked.
    return std::any_of(items_.begin(), items_.end(), [](const auto& I) { return I->Locked; });
}

// Unlocked entries are deleted from the end so that the indices still to be visited stay valid.
// Locked entries survive every refill.
void TRtPaperDefinitionCollection::FillFromPrinter(bool ReadPrinter)
{
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!items_[size_t(i)]->Locked)
            Delete(i);
    bool read = false;
    if (ReadPrinter && owner_ && !owner_->RtfText().PrintOptions.Has(rtDontReadPapernamesFromPrinter)) {
        QString device, driver, port;
        TDeviceMode mode;
        RtPrinter().GetPrinter(device, driver, port, mode);
        // With no printer selected, nothing is read and the built-in sizes may follow.
        if (!device.isEmpty()) {
            // A paper without a known code gets the next number after DMPAPER_USER, so the first
            // one is DMPAPER_USER + 1 and the second DMPAPER_USER + 2.
            int32_t ownCode = DMPAPER_USER;
            for (const TPrinterPaper& paper : RtPrinter().Papers()) {
                const QSizeF mm = paper.Size.size(QPageSize::Millimeter);
                TRtPaperDefinition& d = Add();
                d.Name = toAnsi(paper.Size.key());
                d.DisplayName = toAnsi(paper.Size.name());
                // Tenths of a millimetre, as the driver reports them, then centimetres to twips.
                d.Width = CentimetersToTwips(Round(mm.width() * 10.0) / 100.0);
                d.Height = CentimetersToTwips(Round(mm.height() * 10.0) / 100.0);
                // Papers without a Windows code get driver codes above the user-defined one.
                const int32_t code = PaperCodeOf(paper.Size.id());
                d.DEFCode = code > 0 ? code : ++ownCode;
                read = true;
            }
        }
    }
    // The built-in sizes come in only when nothing was read and no locked entry is left. A locked
    // entry therefore keeps them all out.
    if (!read && items_.empty())
        for (int row = rt_Letter; row <= rt_DinA6; ++row) {
            const auto r = TRtPageSettings(row);
            const int32_t w = PageDefWidthTwips(r), h = PageDefHeightTwips(r);
            // A built-in size already present within Compare's tolerance is not added a second
            // time.
            if (IndexOfSize(w, h) >= 0)
                continue;
            TRtPaperDefinition& d = Add();
            d.Name = PageSettingNames[row];
            d.DisplayName = RtPageDefs[r].Name;
            d.Width = w;
            d.Height = h;
            d.DEFCode = RtPageDefs[r].PaperCode;
        }
}

// ---- printer wrapper ---------------------------------------------------------------------------------

void TRtPrinterWrapper::SetTitle(const QString& Title) { Printer().Title = Title; }

QString TRtPrinterWrapper::GetTitle() { return Printer().Title; }

// Null while no document is open, so callers must begin the document before painting.
TCanvas* TRtPrinterWrapper::GetCanvas() { return Printer().Printing() ? &Printer().Canvas() : nullptr; }

QPaintDevice* TRtPrinterWrapper::GetHandle() { return &Printer().Device(); }

int32_t TRtPrinterWrapper::GetCopies() { return Printer().DevMode().Copies; }

// When N equals the current count, the mode is first written with one copy and then with N. N is
// clamped to 1 to 9999, so 0 becomes 1.
void TRtPrinterWrapper::SetCopies(int32_t N)
{
    TDeviceMode mode = Printer().DevMode();
    if (N == mode.Copies) {
        mode.Copies = 1;
        Printer().SetDevMode(mode);
    }
    mode.Copies = std::clamp(N, 1, 9999);
    Printer().SetDevMode(mode);
}

QString TRtPrinterWrapper::GetPrinterName()
{
    // With no printer selected, the name is empty.
    if (Printer().PrinterIndex() < 0)
        return QString();
    // A name "<printer> an <port>" loses its port part.
    const QString name = Printer().PrinterName();
    const qsizetype port = name.indexOf(QStringLiteral(" an "));
    return port >= 0 ? name.left(port) : name;
}

void TRtPrinterWrapper::SetPrinterName(const QString& Name)
{
    // The name is compared without case. An unknown name leaves the current printer selected.
    const QStringList& list = Printer().Printers();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(Name, Qt::CaseInsensitive) == 0) {
            Printer().SetPrinterIndex(int(i));
            return;
        }
}

int32_t TRtPrinterWrapper::GetOrientation() { return Printer().DevMode().Orientation; }

void TRtPrinterWrapper::SetOrientation(int32_t O)
{
    TDeviceMode mode = Printer().DevMode();
    // Any value other than 1 is stored as 0.
    mode.Orientation = O == 1 ? 1 : 0;
    Printer().SetDevMode(mode);
}

void TRtPrinterWrapper::GetPrinter(QString& Device, QString& Driver, QString& Port, TDeviceMode& DevMode)
{
    TPrinter& p = Printer();
    // An empty device name means no printer is selected. The port is "FILE:" only for the PDF
    // printer.
    Device = p.PrinterIndex() < 0 ? QString() : p.PrinterName();
    Driver = p.Model();
    Port = p.IsPdfPrinter() ? QStringLiteral("FILE:") : QString();
    DevMode = p.DevMode();
}

// The driver and port are ignored. The device mode is applied only when the printer reports that
// it fits.
void TRtPrinterWrapper::SetPrinter(const QString& Device, const QString&, const QString&, const TDeviceMode& DevMode)
{
    SetPrinterName(Device);
    if (Printer().Fits(DevMode))
        Printer().SetDevMode(DevMode);
}

bool TRtPrinterWrapper::GetPrinting() { return Printer().Printing(); }
int32_t TRtPrinterWrapper::GetPageWidth() { return Printer().PageWidth(); }
int32_t TRtPrinterWrapper::GetPageHeight() { return Printer().PageHeight(); }
bool TRtPrinterWrapper::GetAborted() { return Printer().Aborted(); }
void TRtPrinterWrapper::NewPage() { Printer().NewPage(); }
void TRtPrinterWrapper::BeginDoc() { Printer().BeginDoc(); }

bool TRtPrinterWrapper::SupportsPaperSource() { return !Printer().IsPdfPrinter(); }

// Existing tray options are removed first, so a job never carries two. Bin 0 and unlisted bins
// below 256 leave no tray option, which EndJob uses to go back to the printer's tray. For a driver
// bin such as 256, the keyword is tray-1, and 300 gives tray-45.
void TRtPrinterWrapper::SetPaperSource(int32_t Bin)
{
    // The Windows bins as the printing system names its trays: the IPP
    // media-source keyword and the PPD InputSlot choice most drivers use.
    static const struct {
        int32_t Bin;
        const char* MediaSource;
        const char* InputSlot;
    } trays[] = {
        {1, "top", "Upper"},          {2, "bottom", "Lower"},     {3, "middle", "Middle"},
        {4, "manual", "Manual"},      {5, "envelope", "Envelope"}, {6, "envelope", "EnvManual"},
        {7, "auto", "Auto"},          {8, "main-roll", "Tractor"}, {9, "alternate", "SmallFormat"},
        {10, "large-capacity", "LargeFormat"}, {11, "large-capacity", "LargeCapacity"},
        {14, "main", "Cassette"},     {15, "main", "FormSource"},
    };
    auto& options = Printer().JobOptions;
    std::erase_if(options, [](const auto& O) { return O.first == "media-source" || O.first == "InputSlot"; });
    for (const auto& t : trays)
        if (t.Bin == Bin) {
            options.push_back({"media-source", t.MediaSource});
            options.push_back({"InputSlot", t.InputSlot});
            return;
        }
    // A driver's own bins (256 and above) are known to it by number only.
    if (Bin >= 256)
        options.push_back({"media-source", "tray-" + QByteArray::number(Bin - 255)});
}
void TRtPrinterWrapper::EndDoc() { Printer().EndDoc(); }

int32_t TRtPrinterWrapper::LogPixelsX() { return GetHandle()->logicalDpiX(); }
int32_t TRtPrinterWrapper::LogPixelsY() { return GetHandle()->logicalDpiY(); }

// The offset is the left edge of the printable page rectangle in device pixels, rounded. Any other
// device gives 0.
int32_t TRtPrinterWrapper::PhysicalOffsetX()
{
    auto* printer = dynamic_cast<QPrinter*>(GetHandle());
    return printer ? int32_t(Round(printer->pageRect(QPrinter::DevicePixel).left())) : 0;
}

int32_t TRtPrinterWrapper::PhysicalOffsetY()
{
    auto* printer = dynamic_cast<QPrinter*>(GetHandle());
    return printer ? int32_t(Round(printer->pageRect(QPrinter::DevicePixel).top())) : 0;
}

// Copies are left to the driver only when it reports more than one copy as possible.
bool TRtPrinterWrapper::DriverHandlesCopies() { return Printer().MaxCopies() > 1; }

// A device that is not a QPrinter counts as collating.
bool TRtPrinterWrapper::GetCollate()
{
    auto* printer = dynamic_cast<QPrinter*>(GetHandle());
    return !printer || printer->collateCopies();
}

void TRtPrinterWrapper::SetCollate(bool On)
{
    if (auto* printer = dynamic_cast<QPrinter*>(GetHandle()))
        printer->setCollateCopies(On);
}
bool TRtPrinterWrapper::SupportsDuplex(int32_t Duplex) { return Printer().SupportsDuplex(Duplex); }
TDeviceMode TRtPrinterWrapper::DevMode() { return Printer().DevMode(); }
void TRtPrinterWrapper::SetDevMode(const TDeviceMode& Mode) { Printer().SetDevMode(Mode); }
std::vector<TPrinterPaper> TRtPrinterWrapper::Papers() { return Printer().Papers(); }

namespace {
// A function-local static, so the wrapper is created on first use rather than during static
// initialisation.
std::unique_ptr<TRtPrinterWrapper>& WrapperInstance()
{
    static std::unique_ptr<TRtPrinterWrapper> instance;
    return instance;
}
} // namespace

// Made lazily. SetRtPrinter may replace it, and then references taken from an earlier call refer
// to the old wrapper.
TRtPrinterWrapper& RtPrinter()
{
    auto& w = WrapperInstance();
    if (!w)
        w = std::make_unique<TRtPrinterWrapper>();
    return *w;
}

// The previous wrapper is destroyed. Passing null makes the next RtPrinter call create a default
// one.
void SetRtPrinter(std::unique_ptr<TRtPrinterWrapper> Wrapper) { WrapperInstance() = std::move(Wrapper); }

// ---- print settings ----------------------------------------------------------------------------------

TRtPrintHeaderFooter TRtPrinterEngine::PrintHeaderFooter() const { return owner_->RtfText().PrintHeaderFooter; }

// An unchanged value returns at once. A new one reformats the whole text, because the page body
// changes where headers and footers are shown.
void TRtPrinterEngine::SetPrintHeaderFooter(TRtPrintHeaderFooter Value)
{
    TRtRTFTextInput& e = owner_->RtfText();
    if (e.PrintHeaderFooter == Value)
        return;
    e.PrintHeaderFooter = Value;
    e.ReformatAll();
    e.NotifyChange(rtchAll);
}

TRtPrintOptions TRtPrinterEngine::PrintOptions() const { return owner_->RtfText().PrintOptions; }

// Unlike SetPrintHeaderFooter, this triggers no reformatting.
void TRtPrinterEngine::SetPrintOptions(TRtPrintOptions Value) { owner_->RtfText().PrintOptions = Value; }

// Only these choices of the job are copied. State set while printing, such as DriverCopies,
// LastPaperSource, the offsets and Ranges, stays as it was.
void TRtPrinterEngine::Assign(const TRtPrinterEngine& Source)
{
    NumberOfCopies = Source.NumberOfCopies;
    Collate = Source.Collate;
    PageRange = Source.PageRange;
    PageList = Source.PageList;
    PageSides = Source.PageSides;
    PageMirror = Source.PageMirror;
    PrintTitle = Source.PrintTitle;
}

// For all pages, one range from First to Last is built. Otherwise the list is parsed, and on a
// parse failure the method returns false with Error set. Entries of 0 and 0 are skipped, and a
// single page outside First to Last is dropped. Reversed ranges are swapped and then clipped. For
// example, with First 1 and Last 10, From 12 and To 5 becomes 5 to 10, and a range from 11 to 14
// clips to nothing and is dropped.
bool TRtPrinterEngine::BuildRanges(int32_t First, int32_t Last, AnsiString& Error)
{
    Ranges.clear();
    if (PageRange == rtrAllPages) {
        Ranges.push_back({First, Last});
        return true;
    }
    std::vector<TRtPageRange> list;
    if (!ParsePageRanges(PageList, list, RtMaxPageRanges, Error))
        return false;
    for (TRtPageRange r : list) {
        if (r.From == 0 && r.To == 0)
            continue;
        if (r.To == 0) {
            if (r.From < First || r.From > Last)
                continue;
            r.To = r.From;
        }
        if (r.From > r.To)
            std::swap(r.From, r.To);
        r.From = std::max(r.From, First);
        r.To = std::min(r.To, Last);
        if (r.From <= r.To)
            Ranges.push_back(r);
    }
    return true;
}

// ---- the printing layer ------------------------------------------------------------------------------

int32_t TRtCustomRtfEditPrint::jobNesting_ = 0;
// jobNesting_ counts open BeginJob calls across every instance. jobCounter_ numbers the jobs for
// titles and goes up once for each document begun.
int32_t TRtCustomRtfEditPrint::jobCounter_ = 1;
// newPageNeeded_ is set once a page has been output in the open document, so the next page calls
// NewPage first.
bool TRtCustomRtfEditPrint::newPageNeeded_ = false;

// The print settings and the paper list get this layer as their owner, through which they reach
// the engine.
TRtCustomRtfEditPrint::TRtCustomRtfEditPrint(TRtRTFTextInput& Engine)
    : engine_(Engine), print_(this), paperDefs_(this)
{
}

TRtCustomRtfEditPrint::~TRtCustomRtfEditPrint() = default;

// PrintTitle wins when set. Otherwise the control's title is used, prefixed with the counter when
// Numbered, as in "3 Report". Without a title, the text is "Printing 3".
QString TRtCustomRtfEditPrint::JobTitle(bool Numbered) const
{
    if (!print_.PrintTitle.isEmpty())
        return print_.PrintTitle;
    const QString own = ControlTitle();
    if (!own.isEmpty())
        return Numbered ? QString::number(jobCounter_) + QLatin1Char(' ') + own : own;
    return QStringLiteral("Printing ") + QString::number(jobCounter_);
}

// Only the outermost call does the work; nested calls only raise the count. The tray of the first
// page (at least page 1) is chosen before the document opens. Copies are left to the driver or
// made by the page loop, as PrinterMakesCopies decides. If BeginDoc throws, the nesting drops to 0
// and the saved copies and collation go back before rethrowing.
void TRtCustomRtfEditPrint::BeginJob(int32_t FirstPage)
{
    if (jobNesting_++ > 0)
        return;
    TRtPrinterWrapper& p = RtPrinter();
    const int32_t source = SourceOfPage(std::max(1, FirstPage));
    jobSource_ = source;
    const TTextHeader* h = engine_.Header();
    if (!engine_.PrintOptions.Has(rtDoNotChangePrinterDefaults))
        SetupPrinterPaper(h->PageWidth(), h->PageHeight(), h->Landscape(), source, 0);
    if (!p.GetPrinting()) {
        p.SetTitle(JobTitle(false));
        ++jobCounter_;
        savedCopies_ = p.GetCopies();
        savedCollate_ = p.GetCollate();
        print_.DriverCopies = PrinterMakesCopies();
        p.SetCopies(print_.DriverCopies ? std::max(1, print_.NumberOfCopies) : 1);
        if (print_.DriverCopies)
            p.SetCollate(print_.Collate);
        try {
            p.BeginDoc();
        } catch (...) {
            jobNesting_ = 0;
            p.SetCopies(savedCopies_);
            p.SetCollate(savedCollate_);
            throw;
        }
    }
    // The first page of a job never starts with NewPage.
    newPageNeeded_ = false;
}

// A call without a matching BeginJob returns at once, and only the last of nested calls closes the
// document.
void TRtCustomRtfEditPrint::EndJob()
{
    if (jobNesting_ == 0 || --jobNesting_ > 0)
        return;
    TRtPrinterWrapper& p = RtPrinter();
    // The trays were this job's: later jobs (also the program's own) take the printer's.
    auto finish = [&] {
        // The tray is reset whenever one was set, and the copies and collation saved by BeginJob
        // are restored even when EndDoc throws.
        if (print_.LastPaperSource != 0 || jobSource_ != 0)
            p.SetPaperSource(0);
        print_.LastPaperSource = jobSource_ = 0;
        p.SetCopies(savedCopies_);
        p.SetCollate(savedCollate_);
    };
    try {
        if (p.GetPrinting())
            p.EndDoc();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Everything the printer is given goes into one device mode that is written once at the end. With
// rtDoNotChangePrinterDefaults, nothing is touched.
bool TRtCustomRtfEditPrint::SetupPrinterPaper(int32_t Width, int32_t Height, bool Landscape, int32_t PaperSource,
                                              int32_t PaperCode)
{
    if (engine_.PrintOptions.Has(rtDoNotChangePrinterDefaults))
        return false;
    TRtPrinterWrapper& p = RtPrinter();
    TDeviceMode mode = p.DevMode();
    print_.DriverCopies = PrinterMakesCopies();
    if (print_.DriverCopies)
        mode.Copies = std::clamp(print_.NumberOfCopies, 1, 9999);
    // The tray is set only when a source is given, differs from the last one set, and the printer
    // can take trays.
    if (PaperSource != 0 && PaperSource != print_.LastPaperSource && p.SupportsPaperSource()) {
        p.SetPaperSource(PaperSource);
        print_.LastPaperSource = PaperSource;
    }
    // DuplexMode 1 means short side and 2 long side; anything else means no duplex. It is applied
    // only when supported.
    const int32_t duplex = print_.DuplexMode == 1   ? QPrinter::DuplexShortSide
                           : print_.DuplexMode == 2 ? QPrinter::DuplexLongSide
                                                    : QPrinter::DuplexNone;
    if (p.SupportsDuplex(duplex))
        mode.Duplex = duplex;
    // The paper is chosen only before a document opens, so the size of an open job stays as it is.
    if (!p.GetPrinting()) {
        int32_t w = Width, h = Height;
        PortraitSize(w, h, Landscape);
        if (paperDefs_.Count() == 0)
            paperDefs_.FillFromPrinter(true);
        int32_t code = PaperCode;
        // Without a code, the printer's current paper is kept when its size matches within
        // tolerance. Otherwise any entry of matching size is used, and failing both the paper
        // becomes user-defined.
        if (code == 0) {
            const int32_t current = paperDefs_.IndexOfCode(PaperCodeOf(mode.PageSizeId));
            if (current >= 0 && TRtPaperDefinitionCollection::Compare(paperDefs_.Items(current), w, h) == 0)
                code = paperDefs_.Items(current).DEFCode;
            else if (const int32_t i = paperDefs_.IndexOfSize(w, h); i >= 0)
                code = paperDefs_.Items(i).DEFCode;
        }
        const int32_t id = code > 0 ? PageSizeIdOf(code) : -1;
        if (id >= 0) {
            const QPageSize size{QPageSize::PageSizeId(id)};
            mode.PageSizeId = id;
            mode.PageSizeKey = size.key();
            const QSizeF mm = size.size(QPageSize::Millimeter);
            mode.PaperWidth = mm.width();
            mode.PaperHeight = mm.height();
        } else {
            // The user-defined paper, in tenths of a millimetre.
            mode.PageSizeId = QPageSize::Custom;
            mode.PageSizeKey.clear();
            // For example, 11906 twips give 2100 from MulDiv and then 210.0 after the division.
            // The result is clamped to 1 to 5000.
            mode.PaperWidth = std::clamp(MulDiv(w, 254, 1440) / 10.0, 1.0, 5000.0);
            mode.PaperHeight = std::clamp(MulDiv(h, 254, 1440) / 10.0, 1.0, 5000.0);
        }
        mode.Orientation = Landscape ? 1 : 0;
    }
    p.SetDevMode(mode);
    return false;
}

// ---- pages -------------------------------------------------------------------------------------------

namespace {

// A page starts at the first line of a paragraph marked parfNewPage, or at any line marked
// linfPageStart.
bool StartsPage(const TParagraph* Par, const TLine* Line)
{
    return (Line == Par->Lines && (Par->Flags & parfNewPage)) || (Line->Flags & linfPageStart);
}

// The line after L in the text, and its paragraph.
bool NextTextLine(TParagraph*& Par, TLine*& Line)
{
    // When no paragraph with lines follows, this returns false with Par left null and Line
    // unchanged. Callers therefore step copies, or stop on false.
    if (Line->Next) {
        Line = Line->Next;
        return true;
    }
    for (Par = Par->Next; Par; Par = Par->Next)
        if (Par->Lines) {
            Line = Par->Lines;
            return true;
        }
    return false;
}

// The vertical room a line takes on the page, with the space above and below it.
int32_t LineExtent(const TLine* L) { return L->Height + L->SpaceAbove + L->SpaceBelow; }

} // namespace

// Pages are counted by their starting lines. For example, with page starts at the fifth and ninth
// lines, index 1 begins at the fifth line. An index past the last page gives an empty start.
TRtCustomRtfEditPrint::TPageStart TRtCustomRtfEditPrint::FindPage(int32_t PageIndex) const
{
    int32_t page = 0;
    for (TParagraph* p = engine_.FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next) {
            // The text's first line begins page 0 whatever its marks.
            if (StartsPage(p, l) && (p != engine_.FirstPar || l != p->Lines))
                ++page;
            if (page == PageIndex)
                return {p, l};
            if (page > PageIndex)
                return {};
        }
    return {};
}

// Adds up the extent of the page's lines, leaving out paragraphs that continue a table row from
// the cell before them. For example, a sum of 15000 against a visible height of 14400 gives 600; a
// page that fits gives 0.
int32_t TRtCustomRtfEditPrint::PageOverflow(const TPageStart& Start) const
{
    int32_t sum = 0;
    TParagraph* p = Start.Par;
    TLine* l = Start.Line;
    do {
        if (!((p->Flags & parfNotFirstCell) && p->Prior && (p->Prior->Flags & parfNotLastCell)))
            sum += LineExtent(l);
    } while (NextTextLine(p, l) && !StartsPage(p, l));
    return std::max(0, sum - engine_.VisibleHeight);
}

// rtrNotOnFirstPage leaves out page 0, and rtrOnlyOnFirstPage keeps only page 0. An empty header
// or footer counts as none.
TRtSpecialTextProperty* TRtCustomRtfEditPrint::SpecialFor(int32_t PageIndex, bool IsHeader) const
{
    const TRtPrintHeaderFooter mode = engine_.PrintHeaderFooter;
    if (mode == rtrNever || (mode == rtrNotOnFirstPage && PageIndex == 0) ||
        (mode == rtrOnlyOnFirstPage && PageIndex != 0))
        return nullptr;
    // The last page takes its own header or footer only when asked to.
    const bool last = engine_.IsLastPage(PageIndex) &&
                      print_.PrintHeaderFooterOnLastPage.Has(IsHeader ? rtrHeader : rtrFooter);
    TRtSpecialTextProperty* item = engine_.GetHeaderFooterForPage(PageIndex, IsHeader ? rtIsHeader : rtIsFooter, last);
    return item && !item->IsEmpty() ? item : nullptr;
}

// A header starts at its margin. Inside the page margins, it is pulled up so that it ends at the
// top margin, but never above 0. For example, with a page height of 1000, a footer margin of 50, a
// height of 100 and a bottom margin of 120, the footer starts at 850, is moved to 880 inside the
// margins, and is then capped at 900.
void TRtCustomRtfEditPrint::PaintSpecial(int32_t PageIndex, bool IsHeader, int32_t OriginX, int32_t OriginY)
{
    TRtSpecialTextProperty* item = SpecialFor(PageIndex, IsHeader);
    if (!item)
        return;
    const TTextHeader* h = engine_.Header();
    const int32_t height = item->CalcHeight();
    int32_t top;
    if (IsHeader) {
        top = engine_.TwipsToLayoutY(h->MarginHeader());
        if (h->PrintHeaderFooterInPageMargins)
            top = std::max(0, std::min(top, h->PixTopMargin - height));
    } else {
        const int32_t from = engine_.TwipsToLayoutY(h->MarginFooter());
        top = h->PixPageHeight - from - height;
        if (h->PrintHeaderFooterInPageMargins)
            top = std::min(h->PixPageHeight - height, std::max(top, h->PixPageHeight - h->PixBottomMargin));
    }
    engine_.PaintSpecialText(item, OriginX, OriginY + top, PageIndex, false);
}

// The engine paints with its own view fields, so TopY, LeftX and the canvas offsets are set for
// this page and put back afterwards. The canvas is cleared again at the end, and events get
// 1-based page numbers.
void TRtCustomRtfEditPrint::PaintPageContent(TCanvas* Canvas, int32_t PageIndex, int32_t OriginX, int32_t OriginY,
                                             int32_t Flags, bool LiftOverflow)
{
    const TPageStart start = FindPage(PageIndex);
    if (!start.Line)
        return;
    TRtRTFTextInput& e = engine_;
    const TTextHeader* h = e.Header();
    const TRect pageRect{OriginX, OriginY, OriginX + h->PixPageWidth, OriginY + h->PixPageHeight};
    if (Flags & ppEvents) {
        if (!e.PrintOptions.Has(rtDontPrintWatermark) && OnPrintWatermark)
            OnPrintWatermark(nullptr, Canvas, pageRect, PageIndex + 1);
        if (OnPageBegin)
            OnPageBegin(nullptr, Canvas, PageIndex + 1);
    }
    e.PaintingCanvas = Canvas;
    e.Canvas = Canvas;
    // Line positions hold the left margin. Mirrored margins: pages 1, 3, ...
    // start at the left margin, the others at the right one.
    int32_t left = 0;
    // The shift is the right margin minus the left one. For example, a left margin of 100 and a
    // right margin of 60 move the page 40 to the left.
    if (print_.PageMirror != h->MarginMirror() && PageIndex % 2 == 1)
        left = h->PixRightMargin - h->PixLeftMargin;
    PaintSpecial(PageIndex, true, OriginX + left, OriginY);
    // The body starts below the top margin and any header that reaches past it.
    int32_t bodyTop = h->PixTopMargin;
    // For example, with a top margin of 100 and a header at 30 that is 90 high, the header needs
    // 120. Inside the margins the body starts at 120; otherwise it starts at 100 + 120 = 220.
    if (TRtSpecialTextProperty* hd = SpecialFor(PageIndex, true)) {
        const int32_t needed = engine_.TwipsToLayoutY(h->MarginHeader()) + hd->CalcHeight();
        bodyTop += h->PrintHeaderFooterInPageMargins ? std::max(needed - h->PixTopMargin, 0) : needed;
    }
    // Each painted line raises the page one more unit until the overflow is used up. For example,
    // an overflow of 3 moves the first three lines up by 1, 2 and 3 and every later line by 3.
    int32_t overflow = LiftOverflow ? PageOverflow(start) : 0;
    const int32_t savedTop = e.TopY, savedLeft = e.LeftX, savedCL = e.CanvasLeft, savedCT = e.CanvasTop;
    e.TopY = start.Line->Top;
    e.LeftX = 0;
    e.CanvasLeft = OriginX + left;
    e.CanvasTop = OriginY + bodyTop;
    TParagraph* p = start.Par;
    TLine* l = start.Line;
    do {
        if (overflow > 0) {
            ++e.TopY;
            --overflow;
        }
        e.PaintLine(l, p);
    } while (NextTextLine(p, l) && !StartsPage(p, l));
    e.TopY = savedTop;
    e.LeftX = savedLeft;
    e.CanvasLeft = savedCL;
    e.CanvasTop = savedCT;
    PaintSpecial(PageIndex, false, OriginX + left, OriginY);
    // The PrintHeader and PrintFooter callbacks run only while printing. They get the strip above
    // the body and the bottom-margin strip.
    if (e.Printing) {
        if (PrintHeader)
            PrintHeader(nullptr, Canvas, TRect{pageRect.Left, pageRect.Top, pageRect.Right, OriginY + bodyTop}, PageIndex + 1);
        if (PrintFooter)
            PrintFooter(nullptr, Canvas,
                        TRect{pageRect.Left, pageRect.Bottom - h->PixBottomMargin, pageRect.Right, pageRect.Bottom},
                        PageIndex + 1);
    }
    if ((Flags & ppEvents) && OnPageEnd)
        OnPageEnd(nullptr, Canvas, PageIndex + 1);
    e.PaintingCanvas = nullptr;
    e.Canvas = nullptr;
}

// ---- job and page loops ------------------------------------------------------------------------------

void TRtCustomRtfEditPrint::ReadPhysicalOffset()
{
    // Without RespectPhysicalMargins, the offsets stay 0. A resolution of at least 1 keeps the
    // conversion from dividing by zero. For example, 50 px at 600 dpi give 120 twips.
    print_.PhysicalOffsetX = print_.PhysicalOffsetY = 0;
    if (!print_.RespectPhysicalMargins)
        return;
    TRtPrinterWrapper& p = RtPrinter();
    print_.PhysicalOffsetX = MulDiv(p.PhysicalOffsetX(), 1440, std::max(1, p.LogPixelsX()));
    // The device reports the offsets of the oriented page already: a landscape
    // page takes them as they are.
    print_.PhysicalOffsetY = MulDiv(p.PhysicalOffsetY(), 1440, std::max(1, p.LogPixelsY()));
}

// For example, with duplex on, pages 1 and 2 take FirstPageSource and page 3 takes
// OtherPagesSource; without duplex, only page 1 takes it.
int32_t TRtCustomRtfEditPrint::SourceOfPage(int32_t Page) const
{
    // The first sheet: page 1, and in duplex its back, page 2, too.
    const int32_t firstSheet = print_.DuplexMode != 0 ? 2 : 1;
    return Page <= firstSheet ? print_.FirstPageSource : print_.OtherPagesSource;
}

// Nothing happens when the tray stays the same, printer defaults must be kept, or the printer has
// no trays. Before the first page of a document, the tray is set directly.
void TRtCustomRtfEditPrint::SwitchPaperSource(int32_t Page)
{
    TRtPrinterWrapper& p = RtPrinter();
    const int32_t source = SourceOfPage(Page);
    if (source == jobSource_ || engine_.PrintOptions.Has(rtDoNotChangePrinterDefaults) || !p.SupportsPaperSource())
        return;
    // The printing system takes one tray per job: pages from another tray go
    // in a job of their own, with the same title and copies.
    if (p.GetPrinting() && newPageNeeded_) {
        const QString title = p.GetTitle();
        p.EndDoc();
        p.SetPaperSource(source);
        p.SetTitle(title);
        p.BeginDoc();
        newPageNeeded_ = false;
    } else {
        p.SetPaperSource(source);
    }
    jobSource_ = source;
    print_.LastPaperSource = source;
}

// An invalid page list throws EConvertError with the parser's message. rtsOdd keeps odd pages and
// rtsEven keeps even ones, so a range from 1 to 5 with rtsOdd gives 1, 3 and 5. Overlapping ranges
// repeat pages.
std::vector<int32_t> TRtCustomRtfEditPrint::SelectedPages(int32_t First, int32_t Last)
{
    AnsiString error;
    if (!print_.BuildRanges(First, Last, error))
        throw EConvertError(error);
    std::vector<int32_t> pages;
    for (const TRtPageRange& r : print_.Ranges)
        for (int32_t page = r.From; page <= r.To; ++page)
            if (!(print_.PageSides == rtsEven && page % 2 == 1) && !(print_.PageSides == rtsOdd && page % 2 == 0))
                pages.push_back(page);
    return pages;
}

// True when two pages printed one after the other need different trays, which SwitchPaperSource
// will turn into separate documents.
bool TRtCustomRtfEditPrint::TraysSplitJob(const std::vector<int32_t>& Pages) const
{
    if (engine_.PrintOptions.Has(rtDoNotChangePrinterDefaults) || !RtPrinter().SupportsPaperSource())
        return false;
    for (size_t i = 1; i < Pages.size(); ++i)
        if (SourceOfPage(Pages[i]) != SourceOfPage(Pages[i - 1]))
            return true;
    return false;
}

// The driver makes the copies only when it can, and not for a collated job that the trays split.
// There the page loop repeats the run itself.
bool TRtCustomRtfEditPrint::PrinterMakesCopies() const
{
    return RtPrinter().DriverHandlesCopies() && !(print_.Collate && splitJob_);
}

// SimpleTextOutput is reset by the guard even when Fn throws. Cancel and abort are checked before
// every page. For example, with pages 1, 2 and 3 and two copies, collation prints 1, 2, 3, 1, 2,
// 3, and without it 1, 1, 2, 2, 3, 3. An empty list prints nothing.
void TRtCustomRtfEditPrint::ForEachSelectedPage(const std::vector<int32_t>& Pages,
                                                const std::function<void(int32_t Page)>& Fn)
{
    print_.Cancel = false;
    // Printed runs are written in the font's own advances while the page ranges are printed.
    struct TSimpleOutput {
        TRtRTFTextInput& E;
        ~TSimpleOutput() { E.SimpleTextOutput = false; }
    } simple{engine_};
    engine_.SimpleTextOutput = true;
    // Copies the printer does not make itself: the whole run again when
    // collated, else each page again in a row.
    const size_t copies = print_.DriverCopies ? 1 : size_t(std::clamp(print_.NumberOfCopies, 1, 9999));
    const size_t count = Pages.size() * copies;
    for (size_t i = 0; i < count; ++i) {
        if (print_.Cancel || RtPrinter().GetAborted())
            return;
        const int32_t page = Pages[print_.Collate ? i % Pages.size() : i / copies];
        engine_.PrintingPage = page - 1;
        SwitchPaperSource(page);
        Fn(page);
        newPageNeeded_ = true;
    }
}

// Printing needs the rich-text memory format, which is switched to and restored on both the normal
// and the throwing path. A first page of 0 or less means page 1.
void TRtCustomRtfEditPrint::PrintText(int32_t FromPage, int32_t ToPage)
{
    TRtRTFTextInput& e = engine_;
    const int32_t savedFormat = int32_t(e.MemoryFormat());
    if (!e.RichText())
        e.SetMemoryFormat(fmRichText);
    try {
        if (FromPage <= 0)
            FromPage = 1;
        if (e.ScreenResMode == rm1440)
            Print(FromPage, ToPage);
        else
            PrintAtPrinterResolution(FromPage, ToPage);
    } catch (...) {
        if (int32_t(e.MemoryFormat()) != savedFormat)
            e.SetMemoryFormat(savedFormat);
        throw;
    }
    if (int32_t(e.MemoryFormat()) != savedFormat)
        e.SetMemoryFormat(savedFormat);
}

namespace {

constexpr uint32_t RectPaintEngineOptions = eoNoDisplay | eoNoCursorMoves | eoNoScrolling | eoPaintAllLines;

// Gives the engine Reference and Options back; with formatting on, it
// measures and lays the text out for that canvas again.
void Resume(TRtRTFTextInput& E, TCanvas* Reference, uint32_t Options)
{
    // The suspended flag goes on before the canvas changes, so the canvas is taken without
    // measuring. A full update then runs only when Options lacks eoSuspended and a canvas is
    // given.
    E.EngineOptions |= eoSuspended;
    E.SetReferenceCanvas(Reference);
    E.EngineOptions = Options;
    if (!(Options & eoSuspended) && Reference) {
        E.UpdateDeviceMetrics();
        E.UpdatePageMetrics(false);
        E.UpdateLayout();
        E.Refresh();
    }
}

// The engine's layout and painting state, put back when printing ends.
struct TEngineState {
    // The canvas offsets are not saved, and Restore sets them to 0. Restore ends with Resume,
    // which lays the text out again for the saved canvas.
    explicit TEngineState(TRtRTFTextInput& E)
        : e(E), reference(E.ReferenceCanvas()), options(E.EngineOptions), zoom(E.Zooming), printing(E.Printing),
          wrap(E.WrapAtWindow), topY(E.TopY), leftX(E.LeftX), visW(E.VisibleWidth), visH(E.VisibleHeight),
          visWPx(E.VisibleWidthPx), visHPx(E.VisibleHeightPx)
    {
    }
    void Restore()
    {
        e.Printing = printing;
        e.Zooming = zoom;
        e.WrapAtWindow = wrap;
        e.TopY = topY;
        e.LeftX = leftX;
        e.VisibleWidth = visW;
        e.VisibleHeight = visH;
        e.VisibleWidthPx = visWPx;
        e.VisibleHeightPx = visHPx;
        e.CanvasLeft = e.CanvasTop = 0;
        Resume(e, reference, options);
    }
    TRtRTFTextInput& e;
    TCanvas* reference;
    uint32_t options;
    int32_t zoom;
    bool printing, wrap;
    int32_t topY, leftX, visW, visH, visWPx, visHPx;
};

} // namespace

// The order matters. Prepare may lay the text out for the printer, so the page count is taken
// after it. splitJob_ must be known before BeginJob, which reads it through PrinterMakesCopies.
// The physical offsets are read once the document is open. On any failure, EndJob balances
// BeginJob, and finish restores the engine before the whole-text scope ends.
void TRtCustomRtfEditPrint::RunJob(int32_t FromPage, int32_t ToPage, const std::function<void()>& Prepare,
                                   const std::function<void(const std::vector<int32_t>& Pages)>& PrintPages)
{
    TRtRTFTextInput& e = engine_;
    TEngineState state(e);
    // The whole text is printed, whatever is edited.
    std::optional<TRtWholeTextScope> whole;
    const auto finish = [&] {
        // The body and every header and footer are laid out for the screen again before the
        // edited text comes back, then that text.
        state.Restore();
        whole.reset();
        if (e.EditedHeaderFooterId() != 0) {
            // The window's place is one in the edited text's layout, which the whole text's may not reach.
            e.TopY = state.topY;
            e.LeftX = state.leftX;
            e.UpdateLayout();
        }
        print_.PhysicalOffsetX = print_.PhysicalOffsetY = 0;
        splitJob_ = false;
    };
    try {
        whole.emplace(e);
        e.Printing = true;
        // No page is printed yet: what an earlier job printed last does not measure the fields.
        e.PrintingPage = -1;
        if (Prepare)
            Prepare();
        e.InvalidatePageCount();
        const int32_t count = std::max(1, e.CountPages());
        // A ToPage of 0 or less, or one beyond the count, means the last page. For example, with 7
        // pages, 0 and 9 both give 7.
        const int32_t last = ToPage <= 0 ? count : std::min(ToPage, count);
        const std::vector<int32_t> pages = SelectedPages(FromPage, last);
        // NUMPAGES counts the pages of the print's layout, also on a print of some of them.
        e.PrintedPageCount = count;
        splitJob_ = TraysSplitJob(pages);
        BeginJob(FromPage);
        try {
            ReadPhysicalOffset();
            PrintPages(pages);
        } catch (...) {
            EndJob();
            throw;
        }
        EndJob();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TRtCustomRtfEditPrint::PrintAtPrinterResolution(int32_t FromPage, int32_t ToPage)
{
    TRtRTFTextInput& e = engine_;
    TRtPrinterWrapper& p = RtPrinter();
    // Measured at the printer's resolution without opening the printer.
    const int32_t resX = std::max(1, p.LogPixelsX()), resY = std::max(1, p.LogPixelsY());
    TCanvas measure;
    measure.SetPixelsPerInch(resX, resY);
    const auto prepare = [&] {
        e.Zooming = 100;
        e.WrapAtWindow = false;
        // The options are suspended while the canvas changes, then set with formatting on. The
        // metrics and layout that follow are thus made for the printer's resolution at 100 % zoom,
        // with the visible area set to the page's text area.
        e.EngineOptions = RectPaintEngineOptions | eoSuspended;
        e.SetReferenceCanvas(&measure);
        e.EngineOptions = RectPaintEngineOptions;
        e.UpdateDeviceMetrics();
        const TTextHeader* h = e.Header();
        e.VisibleWidth = e.VisibleWidthPx = h->PixTextWidth;
        e.VisibleHeight = e.VisibleHeightPx = h->PixTextHeight;
        e.UpdatePageMetrics(false);
        e.UpdateLayout();
    };
    RunJob(FromPage, ToPage, prepare, [&](const std::vector<int32_t>& Pages) {
        // The offsets in twips become printer pixels and move the page back. For example, 120
        // twips at 600 dpi give an origin of -50.
        const int32_t originX = -MulDiv(print_.PhysicalOffsetX, resX, 1440);
        const int32_t originY = -MulDiv(print_.PhysicalOffsetY, resY, 1440);
        ForEachSelectedPage(Pages, [&](int32_t Page) {
            if (newPageNeeded_)
                p.NewPage();
            TCanvas* c = p.GetCanvas();
            // The painter's transform is reset, so the page starts from the device's plain
            // coordinates.
            if (QPainter* painter = c ? c->Painter() : nullptr)
                painter->resetTransform();
            // Flags 0 raise no page events. Overflow lifting is on, so a page taller than the text
            // area is moved up line by line.
            PaintPageContent(c, Page - 1, originX, originY, 0, true);
        });
    });
}

void TRtCustomRtfEditPrint::Print(int32_t FromPage, int32_t ToPage)
{
    // Used in rm1440 mode. Each page is scaled onto the printer's page by PaintPageOnCanvas.
    RunJob(FromPage, ToPage, nullptr, [&](const std::vector<int32_t>& Pages) {
        ForEachSelectedPage(Pages, [&](int32_t Page) { PrintPage(Page - 1); });
    });
}

void TRtCustomRtfEditPrint::PrintPage(int32_t PageIndex)
{
    TRtPrinterWrapper& p = RtPrinter();
    // Zoom 0 with ppMargins makes PaintPageOnCanvas fit the whole page, margins included, to the
    // printer's page width.
    const int32_t w = p.GetPageWidth(), h = p.GetPageHeight();
    if (newPageNeeded_)
        p.NewPage();
    TCanvas* c = p.GetCanvas();
    PaintPageOnCanvas(PageIndex, c, 0, ppMargins, 0, 0, w, h);
    newPageNeeded_ = true;
}

// Returns the zoom it used. With ppMeasureOnly or no canvas, that is all it does.
int32_t TRtCustomRtfEditPrint::PaintPageOnCanvas(int32_t PageNo, TCanvas* Canvas, int32_t Zoom, int32_t Flags,
                                                 int32_t X, int32_t Y, int32_t TargetWidth, int32_t TargetHeight)
{
    TRtRTFTextInput& e = engine_;
    const TTextHeader* h = e.Header();
    // The page in layout units and in pixels of the screen resolution.
    const int32_t layoutX = std::max(1, h->LayoutXRes), layoutY = std::max(1, h->LayoutYRes);
    const bool margins = Flags & ppMargins;
    const int32_t pageW = h->PageWidth() - (margins ? 0 : h->LeftMargin() + h->RightMargin());
    const int32_t pageH = h->PageHeight() - (margins ? 0 : h->TopMargin() + h->BottomMargin());
    // The page size in twips becomes pixels of the canvas's resolution, or of the engine's screen
    // resolution without a canvas.
    const int32_t screen = Canvas ? Canvas->PixelsPerInchX() : e.ScreenResolution;
    const int32_t screenW = std::max(1, MulDiv(pageW, screen, 1440));
    const int32_t screenH = std::max(1, MulDiv(pageH, screen, 1440));
    // For example, a page of 14400 twips at 96 dpi is 960 px, and a target width of 1920 gives
    // zoom 200. With both fit flags, the smaller of the two zooms wins. A result below 1 falls
    // back to 100.
    if (Zoom <= 0 || (Flags & ppFitWidth))
        Zoom = MulDiv(TargetWidth, 100, screenW);
    if (Flags & ppFitHeight) {
        const int32_t zh = MulDiv(TargetHeight, 100, screenH);
        Zoom = (Flags & ppFitWidth) ? std::min(Zoom, zh) : zh;
    }
    if (Zoom < 1)
        Zoom = 100;
    if ((Flags & ppMeasureOnly) || !Canvas)
        return Zoom;
    // Layout units to canvas pixels.
    const double sx = double(screen) * Zoom / 100.0 / layoutX;
    const double sy = double(Canvas->PixelsPerInchY()) * Zoom / 100.0 / layoutY;
    QPainter* painter = Canvas->Painter();
    if (!painter)
        return Zoom;
    painter->save();
    painter->resetTransform();
    painter->translate(X, Y);
    painter->scale(sx, sy);
    // Without ppMargins, the origin moves left and up by the margins, so the text area lands at X,
    // Y. The physical offsets, converted to layout units, are taken off as well.
    const int32_t ox = -(margins ? 0 : h->PixLeftMargin) - MulDiv(print_.PhysicalOffsetX, layoutX, 1440);
    const int32_t oy = -(margins ? 0 : h->PixTopMargin) - MulDiv(print_.PhysicalOffsetY, layoutY, 1440);
    // The engine's options are saved and restored around the painting of this page.
    const uint32_t savedOptions = e.EngineOptions;
    e.EngineOptions |= eoNoDisplay | eoPaintAllLines | ((Flags & ppPaintOption1) ? eoNoBackground : 0) |
                       ((Flags & ppPaintOption2) ? eoNoShading : 0);
    PaintPageContent(Canvas, PageNo, ox, oy, Flags, false);
    e.EngineOptions = savedOptions;
    if (Flags & ppFrame) {
        Canvas->Brush().SetStyle(bsClear);
        Canvas->Pen().SetColor(clBlack);
        const int32_t w = MulDiv(pageW, layoutX, 1440), hh = MulDiv(pageH, layoutY, 1440);
        // A pen of width 0 draws one device pixel wide at any scale. The rectangle reaches one
        // canvas pixel out at the top and left.
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(-1.0 / sx, -1.0 / sy, w + 1.0 / sx, hh + 1.0 / sy));
    }
    painter->restore();
    return Zoom;
}

// ---- character cursor --------------------------------------------------------------------------------

bool TRtCustomRtfEditPrint::NextCharPos(TParagraph*& Par, TLine*& Line, int32_t& Pos) const
{
    // Walks forward one position. After the last character of the last line, the position equal to
    // Length stands for the paragraph end, before the next paragraph with lines is reached. For
    // example, on a last line of length 3, positions go 1, 2, 3 and then to position 0 of the next
    // paragraph. False means the end of the text.
    if (!Par || !Line)
        return false;
    if (Pos + 1 < Line->Length) {
        ++Pos;
        return true;
    }
    if (Line->Next) {
        Line = Line->Next;
        Pos = 0;
        return true;
    }
    if (Pos < Line->Length) {
        Pos = Line->Length;
        return true;
    }
    for (TParagraph* p = Par->Next; p; p = p->Next)
        if (p->Lines) {
            Par = p;
            Line = p->Lines;
            Pos = 0;
            return true;
        }
    return false;
}

bool TRtCustomRtfEditPrint::PrevCharPos(TParagraph*& Par, TLine*& Line, int32_t& Pos) const
{
    // Stepping back across lines of one paragraph lands on the prior line's last character (0 if
    // it is empty). Stepping across paragraphs lands on the prior paragraph's end, at position
    // Length of its last line.
    if (!Par || !Line)
        return false;
    if (Pos > 0) {
        --Pos;
        return true;
    }
    if (Line->Prior) {
        Line = Line->Prior;
        Pos = std::max(0, Line->Length - 1);
        return true;
    }
    for (TParagraph* p = Par->Prior; p; p = p->Prior)
        if (p->Lines) {
            TLine* l = p->Lines;
            while (l->Next)
                l = l->Next;
            Par = p;
            Line = l;
            Pos = l->Length;
            return true;
        }
    return false;
}

// Outside the line's characters, or with no line, the fixed value 13 is returned.
uint8_t TRtCustomRtfEditPrint::CharAt(const TLine* Line, int32_t Index)
{
    if (!Line || Index < 0 || Index >= Line->Length)
        return 13;
    return Line->Chars[Index];
}

// A default TAttr stands in for positions outside the line or for a line without attributes.
TAttr TRtCustomRtfEditPrint::AttrAt(const TLine* Line, int32_t Index)
{
    if (!Line || !Line->Attrs || Index < 0 || Index >= Line->Length)
        return TAttr{};
    return Line->Attrs[Index];
}

// ---- painting into a rectangle -----------------------------------------------------------------------

void TRtCustomRtfEditPrint::CheckRectMode()
{
    // Painting into a rectangle is refused in rm1440 mode, with the control's name added to the
    // message.
    if (engine_.ScreenResMode == rm1440)
        throw ERtEngineModeError(GetRtUIString(meWrongScreenmode) + ControlName());
}

void TRtCustomRtfEditPrint::RestoreAfterRectPaint()
{
    TRtRTFTextInput& e = engine_;
    e.TopY = savedTopY_;
    e.LeftX = savedLeftX_;
    e.CanvasLeft = e.CanvasTop = 0;
    e.VisibleHeight = savedVisH_;
    e.VisibleHeightPx = savedVisHPx_;
    e.VisibleWidth = savedVisW_;
    e.VisibleWidthPx = savedVisWPx_;
    // With lastWidth_ at -1, the next step of a series always lays the text out anew.
    lastWidth_ = -1;
}

void TRtCustomRtfEditPrint::SaveViewForRectPaint()
{
    TRtRTFTextInput& e = engine_;
    savedTopY_ = e.TopY;
    savedLeftX_ = e.LeftX;
    savedVisW_ = e.VisibleWidth;
    savedVisH_ = e.VisibleHeight;
    savedVisWPx_ = e.VisibleWidthPx;
    savedVisHPx_ = e.VisibleHeightPx;
    // The reference canvas is saved too, for Resume to bring back at the end.
    savedCanvas_ = e.ReferenceCanvas();
}

// DeferLayout is cleared. If margins changed meanwhile, the metrics and layout are updated once
// here.
void TRtCustomRtfEditPrint::LayoutAfterRectPaint()
{
    TRtRTFTextInput& e = engine_;
    e.DeferLayout = false;
    if (e.MarginsChanging) {
        e.UpdateDeviceMetrics();
        e.UpdateLayout();
    }
    e.MarginsChanging = false;
}

// rpBegin opens a series and rpEnd closes it; any other mode is one step. A step outside a series
// sets itself up and restores the engine before returning. Bit 128 of RectPaintOptions makes Start
// count characters and bit 64 paragraphs; otherwise it counts lines. The result counts in the same
// unit from the start of the text, so it can be passed back as the next Start.
int32_t TRtCustomRtfEditPrint::PaintToRect(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                           int32_t Start, uint8_t Mode)
{
    CheckRectMode();
    TRtRTFTextInput& e = engine_;
    if (Mode == rpBegin) {
        BeginRectPaint(Canvas, X, Y, Width, Height);
        return 0;
    }
    if (Mode == rpEnd) {
        // An rpEnd without an open series does nothing.
        if (!rectActive_)
            return 0;
        e.SetEngineOptions(eoSuspended | eoNoDisplay);
        SetWordWrapState(savedWordWrap_);
        RestoreAfterRectPaint();
        Resume(e, savedCanvas_, savedOptions_);
        rectActive_ = false;
        LayoutAfterRectPaint();
        return 0;
    }

    // ---- a paint or measuring step ----
    const bool single = !rectActive_;
    PrepareRectPaintStep(Canvas, X, Y, Width, Height, single);
    const uint8_t o = RectPaintOptions;
    RectPaintBottom = Y;
    TRectPlace at;
    at.Par = e.FirstPar;
    at.Line = at.Par ? at.Par->Lines : nullptr;
    bool nothing = false;
    // Character positions count one extra character for each paragraph end. A Start inside a line
    // splits that line for the painting.
    if (o & 128) {
        SeekRectStartChar(Start, at);
    } else if (o & 64) {
        // Start counts paragraphs.
        if (Start < 0) {
            nothing = true;
        } else {
            for (int32_t i = 0; i < Start && at.Par; ++i) {
                at.Par = at.Par->Next;
                ++at.Lines;
            }
            at.Line = at.Par ? at.Par->Lines : nullptr;
        }
    } else if (Start < 0) {
        nothing = true;
    } else {
        // In line mode, more lines than the text holds leave the start on its last line.
        for (int32_t i = 0; i < Start && at.Line; ++i) {
            TParagraph* p = at.Par;
            TLine* l = at.Line;
            if (!NextTextLine(p, l))
                break;   // stays on the last line
            at.Par = p;
            at.Line = l;
            ++at.Lines;
        }
    }

    int32_t result = 0;
    if (!nothing && at.Par && at.Line) {
        PaintRectLines(Canvas, Y, Height, Mode, at);
        // PaintRectLines sets the line count to 0 when the text ends, so in line mode a result of
        // 0 means nothing is left.
        result = (o & 128) ? at.Chars : at.Lines;
    } else if (o & 64 && !nothing) {
        result = at.Lines;   // past the last paragraph: the number of paragraphs
    }

    if (single) {
        e.SetEngineOptions(eoSuspended | eoNoDisplay);
        SetWordWrapState(savedWordWrap_);
        RestoreAfterRectPaint();
        Resume(e, savedCanvas_, savedOptions_);
    }
    return result;
}

// Starts a series of steps: the engine is laid out once for the rectangle's width.
void TRtCustomRtfEditPrint::BeginRectPaint(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height)
{
    // The layout happens once here, at the rectangle's width. Later steps relayout only when the
    // width changes. rectActive_ marks the series as open until rpEnd.
    TRtRTFTextInput& e = engine_;
    SaveViewForRectPaint();
    savedWordWrap_ = WordWrapState();
    savedOptions_ = e.EngineOptions;
    e.SetEngineOptions(eoSuspended);
    e.SetReferenceCanvas(Canvas);
    SetWordWrapState(true);
    e.CanvasLeft = X;   // wrapped at the rectangle, lines start at its left edge
    e.CanvasTop = Y;
    e.VisibleHeight = e.VisibleHeightPx = Height;
    e.VisibleWidth = e.VisibleWidthPx = Width;
    lastWidth_ = Width;
    e.WrapAtWindow = true;
    e.EngineOptions = RectPaintEngineOptions;   // formatting on for the one layout at this width
    e.UpdateDeviceMetrics();
    e.UpdatePageMetrics(false);
    e.UpdateLayout();
    e.LeftX = e.TopY = 0;
    rectActive_ = true;
    e.EngineOptions = RectPaintEngineOptions;
    UpdateBackgroundImage();
    LayoutAfterRectPaint();
}

// Sets the engine up for one step: the view on the rectangle, a new layout when the width
// changed, and the painting options of RectPaintOptions.
void TRtCustomRtfEditPrint::PrepareRectPaintStep(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Width,
                                                 int32_t Height, bool Single)
{
    // Bit 1 turns off the background and bit 2 the area fills. Bit 4 turns off scroll copying and
    // shading, and bit 16 zoom scaling. Without bit 8, fills are white and no background is
    // painted. For example, a series at width 500 followed by a step at 600 lays the text out
    // again and remembers 600.
    TRtRTFTextInput& e = engine_;
    if (Single) {
        savedWordWrap_ = WordWrapState();
        savedOptions_ = e.EngineOptions;
        SaveViewForRectPaint();
        e.SetEngineOptions(eoSuspended | eoNoDisplay);
        e.SetReferenceCanvas(Canvas);
        SetWordWrapState(true);
        e.LeftX = e.TopY = 0;
    } else if (Canvas && Canvas != e.ReferenceCanvas()) {
        e.EngineOptions |= eoSuspended;    // the canvas is taken as it is, without measuring again
        e.SetReferenceCanvas(Canvas);
    }
    e.CanvasLeft = X;   // wrapped at the rectangle, lines start at its left edge
    e.CanvasTop = Y;
    e.VisibleHeight = e.VisibleHeightPx = Height;
    e.VisibleWidth = e.VisibleWidthPx = Width;
    e.WrapAtWindow = true;
    const uint8_t o = RectPaintOptions;
    uint32_t extra = 0;
    if (o & 1)
        extra |= eoNoBackground;
    if (o & 2)
        extra |= eoNoAreaFills;
    if (o & 4)
        extra |= eoNoScrollDC | eoNoShading;
    if (!(o & 8))
        extra |= eoWhiteFills | eoNoBackground;
    if (o & 16)
        extra |= eoNoZoomScaling;
    if (Single || Width != lastWidth_) {
        e.EngineOptions = RectPaintEngineOptions;
        if (Single)
            e.UpdateDeviceMetrics();
        e.DeferLayout = false;
        e.UpdatePageMetrics(false);
        e.UpdateLayout();
        lastWidth_ = Width;
    }
    e.EngineOptions = RectPaintEngineOptions | extra;
}

// Moves At to the line Start characters into the text; a line Start falls inside is broken
// there for the time of the painting.
void TRtCustomRtfEditPrint::SeekRectStartChar(int32_t Start, TRectPlace& At)
{
    // For example, with lines of 10 and 8 characters and a Start of 14, the first line counts 10.
    // The second is split after 4 characters, its line feed sitting at offset 14 of the paragraph.
    // After the new layout, the line feed is found and removed, and At moves to the line that
    // begins at Start.
    TRtRTFTextInput& e = engine_;
    TParagraph*& par = At.Par;
    TLine*& line = At.Line;
    int32_t& lines = At.Lines;
    int32_t& chars = At.Chars;
    while (line) {
        const int32_t rest = Start - chars;
        if (rest <= 0)
            break;   // this line begins at Start
        if (rest < line->Length) {
            // Start falls inside this line: a line feed breaks it there for
            // the time of the painting and goes again after the new layout.
            int32_t offset = rest;   // of the break in the paragraph
            for (TLine* l = par->Lines; l && l != line; l = l->Next)
                offset += l->Length;
            e.SplitLineAt(line, rest);
            line->Chars[rest] = 10;
            if (line->Attrs)
                line->Attrs[rest] = line->Attrs[rest > 0 ? rest - 1 : rest];
            line->Length = uint16_t(rest + 1);
            line->Chars[rest + 1] = 0;
            e.WrapParagraph(par);
            e.ReformatText(nullptr);
            for (TLine* l = par->Lines; l; l = l->Next) {
                if (offset >= l->Length) {
                    offset -= l->Length;
                    continue;
                }
                // The line feed ends its line: remove it.
                std::memmove(l->Chars + offset, l->Chars + offset + 1, size_t(l->Length - offset));
                if (l->Attrs)
                    std::memmove(static_cast<void*>(l->Attrs + offset), l->Attrs + offset + 1,
                                 sizeof(TAttr) * size_t(l->Length - offset - 1));
                --l->Length;
                line = l->Next ? l->Next : l;
                break;
            }
            chars += rest;
            ++lines;
            break;
        }
        chars += line->Length;
        ++lines;
        TLine* next = line->Next;
        if (!next) {
            // Each paragraph end counts as one character, matching the counting of PaintToRect's
            // results.
            ++chars;   // the paragraph end
            TParagraph* np = par->Next;
            while (np && !np->Lines)
                np = np->Next;
            if (!np)
                break;   // past the end: the last line
            par = np;
            next = np->Lines;
        }
        line = next;
    }
}

// Paints (or only measures) the lines from At that fit the rectangle, counting them in At.
void TRtCustomRtfEditPrint::PaintRectLines(TCanvas* Canvas, int32_t Y, int32_t Height, uint8_t Mode, TRectPlace& At)
{
    // While RectPaintSkipEmptyLines bit 1 is on, leading empty lines outside table cells move TopY
    // along with them, so they take no room. With bit 32, painting stops at a page break past the
    // top instead of at the rectangle's height. Otherwise it stops at the first line that does not
    // fit, though the first line is always painted; a first line taller than the rectangle is
    // painted alone. rpMeasure only counts. RectPaintBottom ends at the bottom of the last line
    // counted, so a line at 40 with height 20 and Y 100 gives 160.
    TRtRTFTextInput& e = engine_;
    const uint8_t o = RectPaintOptions;
    TParagraph*& par = At.Par;
    TLine*& line = At.Line;
    bool first = true, skipping = RectPaintSkipEmptyLines & 1;
    TParagraph* firstPar = par;
    TCanvas* target = Canvas ? Canvas : e.ReferenceCanvas();
    if (Mode != rpMeasure) {
        e.PaintingCanvas = target;
        e.Canvas = target;
    }
    bool more = true;
    while (more) {
        if (first || skipping) {
            e.TopY = line->Top;
            if (!(skipping && line->Length == 0 && !(par->Flags & (parfNotFirstCell | parfNotLastCell))))
                skipping = false;
        }
        const int32_t y = line->Top - e.TopY;
        if (o & 32) {
            TLine* nextInPar = line->Next;
            if (y > 0 && ((par != firstPar && line == par->Lines && (par->Flags & parfNewPage)) ||
                          (!first && (line->Flags & linfPageStart)) ||
                          (nextInPar && (nextInPar->Flags & linfPageStart))))
                break;
        } else if (y + line->Height > Height && !first) {
            break;
        }
        if (Mode != rpMeasure)
            e.PaintLine(line, par);
        RectPaintBottom = y + line->Height + Y;
        ++At.Lines;
        At.Chars += line->Length;
        const bool tooTall = first && !(o & 32) && line->Height > Height;
        first = false;
        TParagraph* p = par;
        TLine* l = line;
        if (!NextTextLine(p, l)) {
            At.Lines = 0;
            break;
        }
        // Moving into the next paragraph counts its end as one character.
        if (p != par)
            ++At.Chars;
        par = p;
        line = l;
        if (tooTall)
            break;
    }
    if (Mode != rpMeasure) {
        e.PaintingCanvas = nullptr;
        e.Canvas = nullptr;
    }
}
