/*
 * Wraps the global Printer() for the rest of the program. It lists printers, runs a printer setup
 * dialog, selects paper, and saves or restores the chosen printer and its settings through a
 * stream. Most TPrinterSupport methods read and write Printer().DevMode(). The methods that change
 * printer or paper rebuild that device mode so earlier choices carry over where the new printer
 * supports them. Paper codes live in the Papers list rebuilt by RefreshPaperList, and messages
 * pass through PrintMessage, which a hook can take over. TPrinterDrawContext draws on the printer
 * canvas within the page bounds.
 */
#include "uPrinterSupport.h"

#include "Application.h"
#include "Consts.h"
#include "Printers.h"
#include "SysUtils.h"
#include "ulocalize.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

// When set, receives every PrintMessage call in place of the modal box.
std::function<void(QMessageBox::Icon Icon, const QString& Text)> PrintMessageHook;

// Shows Text in a modal box titled ApplicationTitle() over the active window, unless
// PrintMessageHook takes the call.
void PrintMessage(QMessageBox::Icon Icon, const QString& Text)
{
    if (PrintMessageHook) {
        PrintMessageHook(Icon, Text);
        return;
    }
    QMessageBox box(Icon, ApplicationTitle(), Text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// ---- paper codes -----------------------------------------------------------------------

namespace {

// Converts millimetres to rounded tenths, so 210.0 gives 2100.
int32_t Tenths(double Millimetres) { return int32_t(Round(Millimetres * 10.0)); }

// Sets id, key and millimetre size together, so these fields of the device mode describe one
// paper.
void SetPaperSize(TDeviceMode& Mode, const QPageSize& Size)
{
    Mode.PageSizeId = int32_t(Size.id());
    Mode.PageSizeKey = Size.key();
    const QSizeF mm = Size.size(QPageSize::Millimeter);
    Mode.PaperWidth = mm.width();
    Mode.PaperHeight = mm.height();
}

bool SameSize(const QPageSize& A, const QPageSize& B)
{
    const QSizeF a = A.size(QPageSize::Millimeter);
    const QSizeF b = B.size(QPageSize::Millimeter);
    return std::abs(a.width() - b.width()) < 2.0 && std::abs(a.height() - b.height()) < 2.0;
}

// These texts are the keys that the constructor registers for localization; %s is filled with the
// printer name by FillPlaceholders.
const char* const CopiesWhilePrinting = "Kopien können nicht während eines Druckauftrags gesetzt werden";
const char* const StreamNotRight = "Stream ist nicht richtig";
const char* const PrinterNotFound =
    "Der gespeicherte Drucker \"%s\" wurde nicht gefunden. Der Standarddrucker wird geladen";
const char* const SettingNotFitting =
    "Die gespeicherte Druckereinstellung passt nicht zum Drucker: %s. Die Standardeinstellungen werden geladen.";

} // namespace

// ---- printer support --------------------------------------------------------------------

TPrinterSupport::TPrinterSupport()
{
    // Registers every text this class shows, so that LocalizedString(this, ...) can find a
    // translation later.
    RegisterLocalizedString(this, QStringLiteral("Standarddrucker"));
    for (const char* text : {CopiesWhilePrinting, StreamNotRight, PrinterNotFound, SettingNotFitting})
        RegisterLocalizedString(this, QString::fromUtf8(text));
    RegisterLocalizedString(this, QString::fromLatin1(PdfPrinterName));
}

void TPrinterSupport::GetPrinterInfo(TPrinterInfo& Info)
{
    // With no printer selected, Info is left as it was. Otherwise it is reset first, so a printer
    // that is not the default ends with an empty Status.
    TPrinter& p = Printer();
    if (p.PrinterIndex() < 0)
        return;
    Info = TPrinterInfo();
    Info.PrinterName = p.PrinterName();
    Info.PortName = GetPortName();
    Info.DriverName = p.Model();
    Info.Comment = p.Description();
    Info.Location = p.Location();
    if (p.IsDefaultPrinter())
        Info.Status = QStringLiteral(" ") + LocalizedString(this, QStringLiteral("Standarddrucker"));
}

QStringList TPrinterSupport::PrinterNames()
{
    // Keeps the order of Printer().Printers() and only renames the PDF printer to its localized
    // name, so a list index is still a printer index.
    QStringList names = Printer().Printers();
    const qsizetype pdf = names.indexOf(QString::fromLatin1(PdfPrinterName));
    if (pdf >= 0)
        names[pdf] = LocalizedString(this, QString::fromLatin1(PdfPrinterName));
    return names;
}

// Cut to 80 characters, the same limit GetPortName uses.
QString TPrinterSupport::GetDeviceName() { return Printer().PrinterName().left(80); }

QString TPrinterSupport::GetPortName()
{
    // Builds the port from the printer name rather than querying the system: "FILE:" for the PDF
    // printer, otherwise an IPP address on localhost.
    TPrinter& p = Printer();
    const QString port = p.IsPdfPrinter() ? QStringLiteral("FILE:")
                                          : QStringLiteral("ipp://localhost/printers/") + p.PrinterName();
    return port.left(80);
}

bool TPrinterSupport::ShowPrinterProperties(QWidget* ParentWindow)
{
    // Edits the device's page setup. On accept, only the page size and the orientation (1 for
    // landscape, 0 otherwise) are copied back into the device mode. Cancel changes nothing and
    // returns false.
    QPrinter& device = Printer().Device();
    QPageSetupDialog dialog(&device, ParentWindow);
    if (ShowModalDialog(dialog) != QDialog::Accepted)
        return false;
    TDeviceMode mode = Printer().DevMode();
    const QPageLayout layout = device.pageLayout();
    SetPaperSize(mode, layout.pageSize());
    mode.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    Printer().SetDevMode(mode);
    return true;
}

bool TPrinterSupport::ExecutePrinterSetup(QWidget* ParentWindow, const QString& Title)
{
    // Choosing a printer in the list switches Printer() at once, and the properties button changes
    // its device mode. On cancel, the printer index and device mode saved here are therefore put
    // back.
    TPrinter& p = Printer();
    const int keptPrinter = p.PrinterIndex();
    const TDeviceMode keptMode = p.DevMode();

    QDialog dialog(ParentWindow);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(Title);
    const TLocalizer& texts = Localizer();
    const QString section = QStringLiteral("TQwDruckDlg");
    auto* printers = new QComboBox(&dialog);
    printers->setObjectName(QStringLiteral("cbDrucker"));
    printers->addItems(PrinterNames());
    // Works because PrinterNames keeps the order of the printer list.
    printers->setCurrentIndex(p.PrinterIndex());
    printers->setMinimumWidth(260);
    auto* label = new QLabel(texts.GetString(section, QStringLiteral("gbDrucker.Caption"), QStringLiteral("Drucker"))
                                 + QLatin1Char(':'),
                             &dialog);
    label->setBuddy(printers);
    auto* properties = new QPushButton(
        texts.GetString(section, QStringLiteral("BtnEigenschaften.Caption"), QStringLiteral("&Eigenschaften")), &dialog);
    properties->setObjectName(QStringLiteral("BtnEigenschaften"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(printers, 1);
    row->addWidget(properties);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    QObject::connect(printers, &QComboBox::activated, &dialog,
                     Guarded([this](int Index) { SelectPrinterKeepingChoices(Index); }));
    QObject::connect(properties, &QPushButton::clicked, &dialog,
                     Guarded([this, &dialog] { ShowPrinterProperties(&dialog); }));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // On accept, the changes made while the dialog was open simply stay.
    if (ShowModalDialog(dialog) == QDialog::Accepted)
        return true;
    if (p.PrinterIndex() != keptPrinter)
        p.SetPrinterIndex(keptPrinter);
    p.SetDevMode(keptMode);
    return false;
}

void TPrinterSupport::ResetDevModeKeepingChoices()
{
    // Starts from the current printer's default device mode. Orientation, copies and full page are
    // always carried over; colour mode, duplex and resolution are carried over only where the
    // printer supports the kept value.
    TPrinter& p = Printer();
    const TDeviceMode kept = p.DevMode();
    TDeviceMode mode = p.DefaultDevMode();
    mode.Orientation = kept.Orientation;
    mode.Copies = kept.Copies;
    mode.FullPage = kept.FullPage;
    if (p.SupportsColorMode(kept.ColorMode))
        mode.ColorMode = kept.ColorMode;
    if (p.SupportsDuplex(kept.Duplex))
        mode.Duplex = kept.Duplex;
    if (p.SupportsResolution(kept.Resolution))
        mode.Resolution = kept.Resolution;

    // The same paper: by its key, else one of the same size, else a custom one.
    const QPageSize keptSize = TPrinter::PageSizeOf(kept);
    const std::vector<TPrinterPaper> papers = p.Papers();
    const TPrinterPaper* found = nullptr;
    for (const TPrinterPaper& paper : papers)
        if (paper.Size.key() == kept.PageSizeKey) {
            found = &paper;
            break;
        }
    // Second search: the first paper of the same size whose borderless flag equals the kept
    // FullPage.
    for (size_t i = 0; !found && i < papers.size(); ++i)
        if (papers[i].Borderless == kept.FullPage && SameSize(papers[i].Size, keptSize))
            found = &papers[i];
    // With no match and no custom paper support, the default paper of the mode stays.
    if (found)
        SetPaperSize(mode, found->Size);
    else if (p.SupportsCustomPaper())
        SetPaperSize(mode, keptSize);
    p.SetDevMode(mode);
}

void TPrinterSupport::SelectPrinterKeepingChoices(int Index)
{
    // The old mode, renamed to the new printer, is stored before ResetDevModeKeepingChoices runs,
    // because that method reads the choices to keep from the current device mode.
    TPrinter& p = Printer();
    const TDeviceMode kept = p.DevMode();
    p.SetPrinterIndex(Index);
    TDeviceMode mode = kept;
    mode.PrinterName = p.PrinterName();
    mode.Model = p.Model();
    p.SetDevMode(mode);
    ResetDevModeKeepingChoices();
}

void TPrinterSupport::SaveToStream(TStream& Stream)
{
    // Writes the marker, four length-prefixed texts (printer, device, model, port), a 32-bit block
    // length and the device mode bytes; LoadFromStream reads them back in this order.
    TPrinter& p = Printer();
    Stream.WriteBuffer(TDeviceMode::Marker, TDeviceMode::MarkerLength);
    WriteSizedText(Stream, p.PrinterName());
    WriteSizedText(Stream, GetDeviceName());
    WriteSizedText(Stream, p.Model());
    WriteSizedText(Stream, GetPortName());
    const std::vector<uint8_t> block = p.DevMode().ToBytes();
    Stream.WriteI32(int32_t(block.size()));
    Stream.WriteBuffer(block.data(), int32_t(block.size()));
}

bool TPrinterSupport::LoadFromStream(TStream& Stream)
{
    // Every truncated or mismatched part ends in a warning and false. A zero-length block returns
    // true without touching the printer. An unknown printer name warns, selects index -1 and
    // rebuilds the device mode keeping choices. A block that does not decode or does not fit the
    // printer warns and keeps the printer's current settings.
    auto notRight = [this] {
        PrintMessage(QMessageBox::Warning, LocalizedString(this, QString::fromUtf8(StreamNotRight)));
        return false;
    };
    char marker[TDeviceMode::MarkerLength];
    if (Stream.Remaining() < TDeviceMode::MarkerLength)
        return notRight();
    Stream.ReadBuffer(marker, TDeviceMode::MarkerLength);
    if (std::memcmp(marker, TDeviceMode::Marker, TDeviceMode::MarkerLength) != 0)
        return notRight();
    // Every count is bounded by the bytes left.
    const int32_t limit = int32_t(std::min<int64_t>(Stream.Remaining(), INT32_MAX));
    QString printerName, deviceName, driverName, portName;
    if (!ReadSizedText(Stream, printerName, limit) || !ReadSizedText(Stream, deviceName, limit) ||
        !ReadSizedText(Stream, driverName, limit) || !ReadSizedText(Stream, portName, limit) ||
        Stream.Remaining() < 4)
        return notRight();
    const int32_t size = Stream.ReadI32();
    // The length is checked against the bytes left before the buffer is allocated, so a damaged
    // length cannot request more memory than the stream holds.
    if (size < 0 || size > Stream.Remaining())
        return notRight();
    if (size == 0)
        return true;
    std::vector<uint8_t> block(size_t(size), 0);
    Stream.ReadBuffer(block.data(), size);

    TPrinter& p = Printer();
    // indexOf needs an exact, case-sensitive match with a current system printer name.
    const int index = int(p.Printers().indexOf(printerName));
    if (index < 0) {
        PrintMessage(QMessageBox::Warning,
                     FillPlaceholders(LocalizedString(this, QString::fromUtf8(PrinterNotFound)), {printerName}));
        p.SetPrinterIndex(-1);
        ResetDevModeKeepingChoices();
        return false;
    }
    // A refused block leaves the found printer with the settings it had.
    if (index != p.PrinterIndex())
        p.SetPrinterIndex(index);
    TDeviceMode mode;
    if (!mode.FromBytes(block.data(), block.size()) || !p.Fits(mode)) {
        PrintMessage(QMessageBox::Warning,
                     FillPlaceholders(LocalizedString(this, QString::fromUtf8(SettingNotFitting)), {printerName}));
        return false;
    }
    p.SetDevMode(mode);
    return true;
}

int TPrinterSupport::GetMaxCopies() { return Printer().MaxCopies(); }

void TPrinterSupport::SetCopies(int Count)
{
    TPrinter& p = Printer();
    // Throws while a job is printing. Otherwise the count is clamped to 1..9999, so 0 becomes 1.
    if (p.Printing())
        throw Exception(LocalizedString(this, QString::fromUtf8(CopiesWhilePrinting)));
    TDeviceMode mode = p.DevMode();
    mode.Copies = std::clamp(Count, 1, 9999);
    p.SetDevMode(mode);
}

void TPrinterSupport::RefreshPaperList()
{
    // Rebuilds Papers in the order of Printer().Papers(), so Papers[i] and the printer's paper i
    // are the same paper; SelectPaper relies on this. Names are cut to 64 characters and sizes
    // stored in tenths of a millimetre. Codes handed out here count up from DMPAPER_USER + 1, so
    // they depend on list order and hold only until the next rebuild.
    Papers.clear();
    int next = DMPAPER_USER;
    for (const TPrinterPaper& paper : Printer().Papers()) {
        TPaperInfo info;
        info.Name = toAnsi(paper.Size.name()).substr(0, 64);
        const QSizeF mm = paper.Size.size(QPageSize::Millimeter);
        info.Width = Tenths(mm.width());
        info.Height = Tenths(mm.height());
        // Borderless variants and sizes without a standard code get codes of their own.
        info.PaperCode = paper.Borderless ? 0 : PaperCodeOf(paper.Size.id());
        if (info.PaperCode == 0)
            info.PaperCode = ++next;
        Papers.push_back(info);
    }
}

int TPrinterSupport::FindPaperBySize(int32_t Width, int32_t Height) const
{
    // Sizes are in tenths of a millimetre. The first paper within 19 tenths on both sides wins, so
    // 2100 x 2970 matches 2104 x 2968.
    for (size_t i = 0; i < Papers.size(); ++i)
        if (std::abs(Papers[i].Width - Width) < 20 && std::abs(Papers[i].Height - Height) < 20)
            return int(i);
    return -1;
}

void TPrinterSupport::SelectPaper(int Index)
{
    TPrinter& p = Printer();
    // Index counts in Printer().Papers(); an index outside that list is ignored.
    const std::vector<TPrinterPaper> papers = p.Papers();
    if (Index < 0 || size_t(Index) >= papers.size())
        return;
    TDeviceMode mode = p.DevMode();
    SetPaperSize(mode, papers[size_t(Index)].Size);
    p.SetDevMode(mode);
}

bool TPrinterSupport::SetPaperCode(int32_t Code)
{
    // Refreshes the list first so the codes match the current printer; returns false when no paper
    // has Code.
    RefreshPaperList();
    for (size_t i = 0; i < Papers.size(); ++i)
        if (Papers[i].PaperCode == Code) {
            SelectPaper(int(i));
            return true;
        }
    return false;
}

bool TPrinterSupport::SetCustomPaper(float Width, float Height)
{
    SetCustomPaperOnce(Width, Height, true);
    return true;
}

bool TPrinterSupport::SetCustomPaperOnce(float Width, float Height, bool FallBack)
{
    // Sizes no paper can have (from a damaged document) go the way of a paper
    // the printer cannot take.
    const bool possible = Width >= 1 && Width <= 5000 && Height >= 1 && Height <= 5000;
    if (!possible)
        return FallBack && SetCustomPaperOnce(210.0f, 297.0f, false);
    RefreshPaperList();
    const int i = FindPaperBySize(int32_t(Round(Width * 10.0)), int32_t(Round(Height * 10.0)));
    if (i >= 0) {
        SelectPaper(i);
        return true;
    }
    TPrinter& p = Printer();
    if (p.SupportsCustomPaper()) {
        TDeviceMode mode = p.DevMode();
        mode.PageSizeId = QPageSize::Custom;
        mode.PaperWidth = Width;
        mode.PaperHeight = Height;
        mode.PageSizeKey = TPrinter::PageSizeOf(mode).key();
        p.SetDevMode(mode);
        return true;
    }
    // A4 once; when even that cannot be met, the paper stays as it is.
    return FallBack && SetCustomPaperOnce(210.0f, 297.0f, false);
}

void TPrinterSupport::SetBorderless(bool Value)
{
    TPrinter& p = Printer();
    TDeviceMode mode = p.DevMode();
    const QPageSize current = TPrinter::PageSizeOf(mode);
    const std::vector<TPrinterPaper> papers = p.Papers();
    // Whether the current paper key is a borderless variant is decided by the last matching entry.
    // When that differs from Value, the mode moves to the first paper of the same size with the
    // wanted flag. FullPage is set to Value even when no such paper exists.
    bool currentIsBorderless = false;
    for (const TPrinterPaper& paper : papers)
        if (paper.Size.key() == mode.PageSizeKey)
            currentIsBorderless = paper.Borderless;
    if (currentIsBorderless != Value)
        for (const TPrinterPaper& paper : papers)
            if (paper.Borderless == Value && SameSize(paper.Size, current)) {
                SetPaperSize(mode, paper.Size);
                break;
            }
    mode.FullPage = Value;
    p.SetDevMode(mode);
}

TPrinterSupport& PrinterSupport()
{
    // Created on the first call, which also runs the constructor's string registration; every
    // caller shares this one instance.
    static TPrinterSupport instance;
    return instance;
}

// ---- printer draw context --------------------------------------------------------------

TPrinterDrawContext::TPrinterDrawContext() : TDrawContext(&Printer().Canvas())
{
    // Bounds are taken once, at construction, from the printer's page size.
    DeviceBounds = TRect{0, 0, Printer().PageWidth(), Printer().PageHeight()};
}

void TPrinterDrawContext::DrawBitmap(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right,
                                     int32_t Bottom)
{
    // Converts the caller's bitmap to 32 bits per pixel in place before stretching it into the
    // rectangle, so the bitmap passed in is changed.
    if (Bitmap.PixelFormat() != pf32bit)
        Bitmap.SetPixelFormat(pf32bit);
    Canvas->StretchDIBits(TRect{Left, Top, Right, Bottom}, Bitmap.Image());
}
