#include "Printers.h"

#include "Application.h"
#include "Consts.h"
#include "Dialogs.h"
#include "FileChecks.h"
#include "Removal.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const PdfPrinterName = "PDF-Datei";
const char* const PdfPrinterModel = "PDF";

std::function<void(const TSpoolJob& Job)> SpoolJobHook;
std::function<QStringList()> SystemPrintersHook;

// ---- device settings block ------------------------------------------------------------

namespace {

bool ReadInt(TMemoryStream& S, int32_t& V, int32_t Min, int32_t Max)
{
    if (S.Remaining() < 4)
        return false;
    V = S.ReadI32();
    return V >= Min && V <= Max;
}

bool ReadMillimetres(TMemoryStream& S, double& V)
{
    if (S.Remaining() < 8)
        return false;
    V = S.ReadDouble();
    return V >= 1.0 && V <= 5000.0;  // also false for NaN
}

bool ContainsBorderlessWord(const QString& Text)
{
    for (const char* word : {"borderless", "fullbleed", "randlos"})
        if (Text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void WriteSizedText(TStream& Stream, const QString& Text)
{
    const QByteArray b = Text.toUtf8();
    Stream.WriteI32(int32_t(b.size()));
    if (!b.isEmpty())
        Stream.WriteBuffer(b.constData(), int32_t(b.size()));
}

bool ReadSizedText(TStream& Stream, QString& Text, int32_t MaxBytes)
{
    if (Stream.Remaining() < 4)
        return false;
    const int32_t n = Stream.ReadI32();
    if (n < 0 || n > MaxBytes || n > Stream.Remaining())
        return false;
    QByteArray b(n, '\0');
    if (n > 0)
        Stream.ReadBuffer(b.data(), n);
    Text = QString::fromUtf8(b);
    return true;
}

std::vector<uint8_t> TDeviceMode::ToBytes() const
{
    TMemoryStream s;
    s.WriteBuffer(Marker, MarkerLength);
    WriteSizedText(s, PrinterName);
    WriteSizedText(s, Model);
    s.WriteI32(PageSizeId);
    WriteSizedText(s, PageSizeKey);
    s.WriteDouble(PaperWidth);
    s.WriteDouble(PaperHeight);
    s.WriteI32(Orientation);
    s.WriteI32(Duplex);
    s.WriteI32(ColorMode);
    s.WriteI32(Resolution);
    s.WriteI32(Copies);
    s.WriteU8(FullPage ? 1 : 0);
    return {s.Bytes().begin(), s.Bytes().end()};
}

bool TDeviceMode::FromBytes(const uint8_t* Data, size_t Size)
{
    if (!Data || Size < size_t(MarkerLength) || Size > 64 * 1024)
        return false;
    TMemoryStream s;
    s.WriteBuffer(Data, int32_t(Size));
    s.SetPosition(0);
    char marker[MarkerLength];
    s.ReadBuffer(marker, MarkerLength);
    if (std::memcmp(marker, Marker, MarkerLength) != 0)
        return false;
    TDeviceMode m;
    int32_t fullPage = 0;
    const bool ok = ReadSizedText(s, m.PrinterName) && ReadSizedText(s, m.Model) &&
                    ReadInt(s, m.PageSizeId, 0, QPageSize::LastPageSize) &&
                    ReadSizedText(s, m.PageSizeKey) && ReadMillimetres(s, m.PaperWidth) &&
                    ReadMillimetres(s, m.PaperHeight) && ReadInt(s, m.Orientation, 0, 1) &&
                    ReadInt(s, m.Duplex, QPrinter::DuplexNone, QPrinter::DuplexShortSide) &&
                    ReadInt(s, m.ColorMode, 0, 1) && ReadInt(s, m.Resolution, 1, 9600) &&
                    ReadInt(s, m.Copies, 1, 9999) && s.Remaining() == 1;
    if (!ok || m.PrinterName.isEmpty())
        return false;
    fullPage = s.ReadU8();
    if (fullPage > 1)
        return false;
    m.FullPage = fullPage == 1;
    *this = m;
    return true;
}

// ---- paper codes ---------------------------------------------------------------------------

namespace {

struct TPaperCodeEntry {
    int32_t Code;
    QPageSize::PageSizeId Id;
};

constexpr TPaperCodeEntry PaperCodes[] = {
    {1, QPageSize::Letter},     {3, QPageSize::Tabloid}, {5, QPageSize::Legal},
    {7, QPageSize::Executive},  {8, QPageSize::A3},      {9, QPageSize::A4},
    {11, QPageSize::A5},        {12, QPageSize::B4},     {13, QPageSize::B5},
    {20, QPageSize::Envelope10}, {27, QPageSize::EnvelopeDL}, {70, QPageSize::A6},
};

} // namespace

int32_t PaperCodeOf(int PageSizeId)
{
    for (const TPaperCodeEntry& e : PaperCodes)
        if (e.Id == PageSizeId)
            return e.Code;
    return 0;
}

int PageSizeIdOf(int32_t PaperCode)
{
    for (const TPaperCodeEntry& e : PaperCodes)
        if (e.Code == PaperCode)
            return e.Id;
    return -1;
}

// ---- spooler ----------------------------------------------------------------------

namespace {

// Qt's CUPS support keeps the options chosen in its print dialog (name, value,
// name, value, ...) under this engine property.
constexpr auto PPK_CupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The options Qt's CUPS engine would send with the job of Device.
std::vector<std::pair<QByteArray, QByteArray>> SpoolOptions(QPrinter& Device)
{
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = Device.pageLayout();
    options.push_back({"media", layout.pageSize().key().toUtf8()});
    const int copies = Device.copyCount();
    if (copies > 1) {
        options.push_back({"copies", QByteArray::number(copies)});
        if (Device.collateCopies())
            options.push_back({"Collate", "True"});
    }
    switch (Device.duplex()) {
    case QPrinter::DuplexNone:
        options.push_back({"sides", "one-sided"});
        break;
    case QPrinter::DuplexAuto:
        options.push_back({"sides", layout.orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                               : "two-sided-short-edge"});
        break;
    case QPrinter::DuplexLongSide:
        options.push_back({"sides", "two-sided-long-edge"});
        break;
    case QPrinter::DuplexShortSide:
        options.push_back({"sides", "two-sided-short-edge"});
        break;
    }
    if (layout.orientation() == QPageLayout::Landscape)
        options.push_back({"landscape", ""});
    if (QPrintEngine* engine = Device.printEngine()) {
        const QStringList chosen = engine->property(PPK_CupsOptions).toStringList();
        for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
            options.push_back({chosen[i].toUtf8(), chosen[i + 1].toUtf8()});
    }
    return options;
}

// cupsPrintFile of the CUPS library, which Qt's print support loads anyway.
void SpoolWithCups(const TSpoolJob& Job)
{
    struct TCupsOption {
        char* Name;
        char* Value;
    };
    using TPrintFile = int (*)(const char*, const char*, const char*, int, TCupsOption*);
    using TLastErrorString = const char* (*)();
    static QLibrary cups(QStringLiteral("cups"), 2);
    auto printFile = reinterpret_cast<TPrintFile>(cups.resolve("cupsPrintFile"));
    auto lastError = reinterpret_cast<TLastErrorString>(cups.resolve("cupsLastErrorString"));
    if (!printFile)
        throw EPrinter(SNoPrintingSystem, {});
    std::vector<std::pair<QByteArray, QByteArray>> options = Job.Options;  // held while cups reads them
    std::vector<TCupsOption> list;
    for (auto& o : options)
        list.push_back({o.first.data(), o.second.data()});
    // The queue without its instance ("printer/instance").
    const QByteArray queue = Job.PrinterName.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int id = printFile(queue.constData(), QFile::encodeName(Job.FileName).constData(),
                             Job.Title.toUtf8().constData(), int(list.size()),
                             list.empty() ? nullptr : list.data());
    if (id == 0) {
        if (lastError && lastError())
            throw EPrinter(SJobNotSpooledEx, {QString::fromUtf8(lastError())});
        throw EPrinter(SJobNotSpooled, {});
    }
}

} // namespace

// ---- printer ----------------------------------------------------------------------

TPrinter::TPrinter() { Refresh(); }

TPrinter::~TPrinter()
{
    if (FPrinting)
        Abort();
}

void TPrinter::Refresh()
{
    if (FPrinting)
        throw EPrinter(SPrinting, {});
    FPrinters = SystemPrintersHook ? SystemPrintersHook() : QPrinterInfo::availablePrinterNames();
    FPrinters.removeAll(QString::fromLatin1(PdfPrinterName));
    FPrinters.append(QString::fromLatin1(PdfPrinterName));
    FDefaultName = QPrinterInfo::defaultPrinterName();
    if (FDefaultName.isEmpty() || !FPrinters.contains(FDefaultName))
        FDefaultName = QString::fromLatin1(PdfPrinterName);
    FIndex = -2;
    SetPrinterIndex(-1);
}

int TPrinter::DefaultPrinterIndex() const { return int(FPrinters.indexOf(FDefaultName)); }

void TPrinter::SetPrinterIndex(int Index)
{
    if (FPrinting)
        throw EPrinter(SPrinting, {});
    if (Index < 0 || Index >= FPrinters.size())
        Index = DefaultPrinterIndex();
    FIndex = Index;
    FDevice.reset();
    FDevMode = DefaultDevMode();
    FDeviceDirty = true;
}

QString TPrinter::PrinterName() const { return FPrinters.value(FIndex); }

bool TPrinter::IsPdfPrinter() const { return PrinterName() == QLatin1String(PdfPrinterName); }

bool TPrinter::IsDefaultPrinter() const { return PrinterName() == FDefaultName; }

QString TPrinter::Model() const
{
    if (IsPdfPrinter())
        return QString::fromLatin1(PdfPrinterModel);
    return QPrinterInfo::printerInfo(PrinterName()).makeAndModel();
}

QString TPrinter::Description() const
{
    return IsPdfPrinter() ? QString() : QPrinterInfo::printerInfo(PrinterName()).description();
}

QString TPrinter::Location() const
{
    return IsPdfPrinter() ? QString() : QPrinterInfo::printerInfo(PrinterName()).location();
}

std::vector<TPrinterPaper> TPrinter::Papers() const
{
    std::vector<TPrinterPaper> result;
    if (IsPdfPrinter()) {
        for (QPageSize::PageSizeId id :
             {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::A6, QPageSize::B5,
              QPageSize::Letter, QPageSize::Legal, QPageSize::Executive})
            result.push_back({QPageSize(id), false});
        return result;
    }
    for (const QPageSize& size : QPrinterInfo::printerInfo(PrinterName()).supportedPageSizes())
        result.push_back({size, ContainsBorderlessWord(size.key()) || ContainsBorderlessWord(size.name())});
    return result;
}

bool TPrinter::SupportsCustomPaper() const
{
    return IsPdfPrinter() || QPrinterInfo::printerInfo(PrinterName()).supportsCustomPageSizes();
}

bool TPrinter::SupportsColorMode(int32_t ColorMode) const
{
    if (IsPdfPrinter())
        return ColorMode == 0 || ColorMode == 1;
    const auto modes = QPrinterInfo::printerInfo(PrinterName()).supportedColorModes();
    return modes.contains(ColorMode == 0 ? QPrinter::GrayScale : QPrinter::Color);
}

bool TPrinter::SupportsDuplex(int32_t Duplex) const
{
    if (IsPdfPrinter())
        return Duplex == QPrinter::DuplexNone;
    return QPrinterInfo::printerInfo(PrinterName())
        .supportedDuplexModes()
        .contains(QPrinter::DuplexMode(Duplex));
}

bool TPrinter::SupportsResolution(int32_t Resolution) const
{
    if (IsPdfPrinter())
        return Resolution == PdfPrinterResolution;
    return QPrinterInfo::printerInfo(PrinterName()).supportedResolutions().contains(Resolution);
}

int TPrinter::MaxCopies() const
{
    if (IsPdfPrinter())
        return 1;
    return const_cast<TPrinter*>(this)->Device().supportsMultipleCopies() ? 9999 : 1;
}

TDeviceMode TPrinter::DefaultDevMode() const
{
    TDeviceMode m;
    m.PrinterName = PrinterName();
    m.Model = Model();
    QPageSize size(QPageSize::A4);
    if (IsPdfPrinter()) {
        m.Resolution = PdfPrinterResolution;
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterName());
        if (info.defaultPageSize().isValid())
            size = info.defaultPageSize();
        m.Duplex = int32_t(info.defaultDuplexMode());
        m.ColorMode = info.defaultColorMode() == QPrinter::GrayScale ? 0 : 1;
        QPrinter probe(info, QPrinter::HighResolution);
        m.Resolution = probe.resolution() > 0 ? probe.resolution() : 300;
    }
    m.PageSizeId = int32_t(size.id());
    m.PageSizeKey = size.key();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    m.PaperWidth = mm.width();
    m.PaperHeight = mm.height();
    return m;
}

void TPrinter::SetDevMode(const TDeviceMode& Mode)
{
    FDevMode = Mode;
    FDeviceDirty = true;
}

bool TPrinter::Fits(const TDeviceMode& Mode) const
{
    return Mode.PrinterName == PrinterName() && Mode.Model == Model();
}

QPageSize TPrinter::PageSizeOf(const TDeviceMode& Mode)
{
    if (Mode.PageSizeId != QPageSize::Custom) {
        const QPageSize size{QPageSize::PageSizeId(Mode.PageSizeId)};
        if (size.isValid())
            return size;
    }
    const AnsiString name = Format("QN %.2f x %.2f", {Mode.PaperWidth, Mode.PaperHeight});
    return QPageSize(QSizeF(Mode.PaperWidth, Mode.PaperHeight), QPageSize::Millimeter,
                     fromAnsi(name), QPageSize::ExactMatch);
}

void TPrinter::CreateDevice()
{
    if (IsPdfPrinter()) {
        FDevice = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FDevice->setOutputFormat(QPrinter::PdfFormat);
    } else {
        FDevice = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(PrinterName()),
                                             QPrinter::HighResolution);
    }
    FDeviceDirty = true;
}

void TPrinter::ApplyDevMode()
{
    QPrinter& p = *FDevice;
    QPageSize size = PageSizeOf(FDevMode);
    for (const TPrinterPaper& paper : Papers())
        if (!FDevMode.PageSizeKey.isEmpty() && paper.Size.key() == FDevMode.PageSizeKey) {
            size = paper.Size;
            break;
        }
    if (!FPrinting)
        p.setResolution(FDevMode.Resolution);
    p.setDuplex(QPrinter::DuplexMode(FDevMode.Duplex));
    p.setColorMode(FDevMode.ColorMode == 0 ? QPrinter::GrayScale : QPrinter::Color);
    p.setCopyCount(FDevMode.Copies);

    // The size first gives the printer's least margins for it; then the whole
    // layout goes in one call, as the system loses the orientation otherwise.
    p.setPageSize(size);
    const QPageLayout current = p.pageLayout();
    const QMarginsF margins = FDevMode.FullPage ? QMarginsF() : current.minimumMargins();
    QPageLayout layout(size,
                       FDevMode.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       margins, current.units(), margins);
    layout.setMode(FDevMode.FullPage ? QPageLayout::FullPageMode : QPageLayout::StandardMode);
    if (!p.setPageLayout(layout))
        p.setPageOrientation(layout.orientation());
    p.setFullPage(FDevMode.FullPage);
    FDeviceDirty = false;
}

QPrinter& TPrinter::Device()
{
    if (!FDevice)
        CreateDevice();
    if (FDeviceDirty)
        ApplyDevMode();
    return *FDevice;
}

QString TPrinter::SuggestedPdfName() const
{
    const QString folder = FLastPdfFolder.isEmpty() ? UserDocumentsFolder() : FLastPdfFolder;
    QString name = (DocumentName.isEmpty() ? Title : DocumentName).trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    if (name.isEmpty())
        name = QStringLiteral("Druck");
    return folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

namespace {

bool FolderOthersMayRename(int Fd)
{
    struct stat st {};
    return ::fstat(Fd, &st) != 0 || OthersMayRename(st);
}

// The folder of the file named Name (bytes), and its last part.
QByteArray FolderPart(const QByteArray& Name)
{
    const qsizetype slash = Name.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : Name.left(slash);
}

QByteArray NamePart(const QByteArray& Name) { return Name.mid(Name.lastIndexOf('/') + 1); }

} // namespace

void TPrinter::BeginDoc()
{
    if (FPrinting)
        throw EPrinter(SPrinting, {});
    FAborted = false;
    FPageNumber = 0;
    if (!FDevice)
        CreateDevice();
    FDeviceDirty = true;  // the whole layout again, after any dialog
    QPrinter& p = Device();
    if (IsPdfPrinter()) {
        FPdfTarget = OutputFileName;
        if (FPdfTarget.isEmpty()) {
            const QString suggested = SuggestedPdfName();
            if (AskPdfFileName) {
                FPdfTarget = AskPdfFileName(suggested);
            } else {
                TFileDialogRequest request;
                request.Save = true;
                request.Filter = QStringLiteral("PDF (*.pdf)");
                request.FileName = suggested;
                request.DefaultExt = QStringLiteral("pdf");
                if (ExecuteFileDialog(QApplication::activeWindow(), request))
                    FPdfTarget = request.FileName;
            }
            if (FPdfTarget.isEmpty())
                ::Abort();
            if (QFileInfo(FPdfTarget).suffix().isEmpty())
                FPdfTarget += QStringLiteral(".pdf");
            FLastPdfFolder = QFileInfo(FPdfTarget).absolutePath();
        }
    }
    // A PDF job is written beside the target and renamed over it when it
    // ends. A system printer's job is written to a file of our own and spooled
    // when it ends, so that an aborted job sends nothing; it is not named
    // *.pdf: the printer keeps its own engine and metrics and only writes to
    // the file. The job file is made new (open for reading too, so that it can
    // be checked when the job ends), by its bytes (a folder or a name that is
    // no UTF-8 takes the job too), and never through a link: a file that
    // already has the name (an unfinished download "X.pdf.part") is left
    // alone and the job takes the next free name.
    // A new PDF is no more open to others than the one of the user's it
    // replaces: the job file is made private and given the older file's
    // permissions. Another user's file gives it none of its own.
    struct stat older {};
    const bool replaces = IsPdfPrinter() && ::stat(EncodeFileName(FPdfTarget).constData(), &older) == 0 &&
                          S_ISREG(older.st_mode) && older.st_uid == ::geteuid();
    // Without /proc the printer opens the job file by its name, which it
    // takes as UTF-8: a target named in other bytes gets a job file of a name
    // of our own beside it; so does one whose name leaves no room for
    // ".<n>.part".
    const QString targetName = ExtractFileName(FPdfTarget);
    const bool ownJobName =
        IsPdfPrinter() && ((!UnnamedFilesCanBeNamed() && QFile::encodeName(targetName) != EncodeFileName(targetName)) ||
                           EncodeFileName(targetName).size() + qsizetype(std::strlen(".99.part")) > NAME_MAX);
    const QString spoolFolder = QDir::tempPath();
    for (int n = 0; FJobFd < 0 && n < MaxJobFileNames; ++n) {
        FJobFile = !IsPdfPrinter() ? spoolFolder + QLatin1Char('/') + QString::fromLatin1(TemporaryName("lumiseite-spool-"))
                   : ownJobName
                       ? ExtractFilePath(FPdfTarget) + QString::fromLatin1(TemporaryName("lumiseite-print-") + ".part")
                   : n == 0        ? FPdfTarget + QStringLiteral(".part")
                                   : FPdfTarget + QStringLiteral(".%1.part").arg(n);
        // The folder is held from here on: whatever becomes of its name, the
        // job file is renamed or removed in it, and in no other.
        const QByteArray name = EncodeFileName(FJobFile);
        bool readable = false;
        if (FJobFolderFd < 0 && (FJobFolderFd = OpenFolderByOwnLinks(FolderPart(name), readable)) < 0)
            break;
        FJobFd = ::openat(FJobFolderFd, NamePart(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          IsPdfPrinter() && !replaces ? 0666 : 0600);
        if (FJobFd < 0 && errno != EEXIST)
            break;
    }
    if (FJobFd >= 0 && replaces)
        ::fchmod(FJobFd, older.st_mode & 0777);
    // A job that cannot start names its file and the cause.
    const auto cannotCreate = [this, &spoolFolder](const QString& Cause) {
        const QString name = IsPdfPrinter() ? DisplayFileName(FPdfTarget) : spoolFolder;
        DropJobFile();
        throw EFCreateError(SFCreateErrorEx, {name, Cause});
    };
    struct stat st {};
    if (FJobFd < 0 || ::fstat(FJobFd, &st) != 0)
        cannotCreate(SysErrorMessage(errno));
    FJobDevice = st.st_dev;
    FJobInode = st.st_ino;
    QString cause;
    const QString printerFile = PrinterFileName(cause);
    if (printerFile.isEmpty())
        cannotCreate(cause);
    p.setOutputFileName(printerFile);
    p.setDocName(Title);
    FCanvas = std::make_unique<TCanvas>(&p);
    QPainter* painter = FCanvas->Painter();  // the printer opens the file here
    if (!painter || !painter->isActive()) {
        FCanvas.reset();
        if (!IsPdfPrinter()) {
            DropJobFile();
            throw EPrinter(SInvalidPrinter, {});
        }
        // The printer tells no cause; the file's name may show it.
        const int file = ::open(EncodeFileName(printerFile).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const int error = file < 0 ? errno : 0;
        if (file >= 0)
            ::close(file);
        cannotCreate(error ? SysErrorMessage(error) : LocalizedLibraryMessage(SPdfWriterNotStarted));
    }
    FPrinting = true;
    FPageNumber = 1;
}

void TPrinter::NewPage()
{
    if (!FPrinting)
        throw EPrinter(SNotPrinting, {});
    FDevice->newPage();
    ++FPageNumber;
}

QString TPrinter::PrinterFileName(QString& Cause) const
{
    // Where /proc is mounted, the descriptor's link leads to the job's own
    // file whatever becomes of its name.
    if (UnnamedFilesCanBeNamed())
        return QStringLiteral("/proc/self/fd/%1").arg(FJobFd);
    // Elsewhere the file's name, which keeps leading there only while no other
    // user may rename an entry of any folder on its way: the folder is taken
    // without links and checked from the root down, and must still hold the
    // job's own file.
    const QByteArray name = EncodeFileName(FJobFile);
    char* resolved = ::realpath(FolderPart(name).constData(), nullptr);
    if (!resolved) {
        Cause = SysErrorMessage(errno);
        return QString();
    }
    const QByteArray path(resolved);
    ::free(resolved);
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool shared = false;
    for (const QByteArray& part : path.split('/')) {
        if (fd < 0 || (shared = FolderOthersMayRename(fd)))
            break;
        if (part.isEmpty())
            continue;
        const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    const int error = fd < 0 ? errno : 0;
    shared = shared || (fd >= 0 && FolderOthersMayRename(fd));
    struct stat st {};
    const bool own = fd >= 0 && !shared && ::fstatat(fd, NamePart(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     st.st_dev == FJobDevice && st.st_ino == FJobInode;
    if (fd >= 0)
        ::close(fd);
    if (error)
        Cause = SysErrorMessage(error);
    else if (shared)
        Cause = LocalizedLibraryMessage(SJobFileUnsafe);
    else if (!own)
        Cause = SysErrorMessage(ESTALE);
    else {
        const QByteArray bytes = path + (path.endsWith('/') ? "" : "/") + NamePart(name);
        const QString named = DecodeFileName(bytes);
        if (QFile::encodeName(named) == bytes)
            return named;
        Cause = SysErrorMessage(EILSEQ);  // a folder on the way named in bytes that are no UTF-8
    }
    return QString();
}

bool TPrinter::JobFileHasItsName() const
{
    struct stat st {};
    return FJobFd >= 0 &&
           ::fstatat(FJobFolderFd, NamePart(EncodeFileName(FJobFile)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == FJobDevice && st.st_ino == FJobInode;
}

void TPrinter::CloseJobFile()
{
    for (int* fd : {&FJobFd, &FJobFolderFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    FJobFile.clear();
}

void TPrinter::DropJobFile()
{
    // Only the file the job made is removed, never one that took its name meanwhile.
    if (JobFileHasItsName())
        ::unlinkat(FJobFolderFd, NamePart(EncodeFileName(FJobFile)).constData(), 0);
    CloseJobFile();
    if (FDevice && !IsPdfPrinter())
        FDevice->setOutputFileName(QString());  // back to the spooler
}

namespace {

// True when the file holds a whole PDF as the printer writes it: it ends with
// "%%EOF", and the cross-reference table stands where "startxref" says. A
// write that failed on the way (a full disk) leaves the file shorter than
// the printer counted, so the table is not where the trailer points.
bool PdfWrittenWhole(int Fd)
{
    struct stat st {};
    if (::fstat(Fd, &st) != 0 || st.st_size < 32)
        return false;
    const off_t tailSize = std::min<off_t>(st.st_size, 1024);
    QByteArray tail(qsizetype(tailSize), '\0');
    if (::pread(Fd, tail.data(), size_t(tailSize), st.st_size - tailSize) != ssize_t(tailSize))
        return false;
    if (!tail.trimmed().endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    const qlonglong xref = tail.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref < 0 || xref + 4 > st.st_size)
        return false;
    char keyword[4];
    return ::pread(Fd, keyword, 4, off_t(xref)) == 4 && std::memcmp(keyword, "xref", 4) == 0;
}

// 0 when the job file is written whole and on disk, else the errno of the cause.
int CheckJobFile(int Fd)
{
    if (::fsync(Fd) != 0)
        return errno;
    if (PdfWrittenWhole(Fd))
        return 0;
    // The writes failed silently: a disk that takes no more bytes tells why.
    struct stat st {};
    const char probe[4096] = {};
    if (::fstat(Fd, &st) == 0 && ::pwrite(Fd, probe, sizeof(probe), st.st_size) < 0)
        return errno;
    return EIO;
}

} // namespace

void TPrinter::EndDoc()
{
    if (!FPrinting)
        throw EPrinter(SNotPrinting, {});
    FCanvas.reset();  // ends the painter and with it the job file
    FPrinting = false;
    // A job that was not written whole is dropped: no broken file under the
    // user's name (an older one stays), and nothing cut goes to a printer.
    if (const int error = CheckJobFile(FJobFd)) {
        DropJobFile();
        // The printer keeps its failed output open; the next job gets a new one.
        FDevice.reset();
        FDeviceDirty = true;
        if (IsPdfPrinter())
            throw EFCreateError(SFCreateErrorEx, {DisplayFileName(FPdfTarget), SysErrorMessage(error)});
        throw EPrinter(SJobNotSpooledEx, {SysErrorMessage(error)});
    }
    if (IsPdfPrinter()) {
        const int error = !JobFileHasItsName() ? ESTALE
                          : ::renameat(FJobFolderFd, NamePart(EncodeFileName(FJobFile)).constData(), FJobFolderFd,
                                       NamePart(EncodeFileName(FPdfTarget)).constData()) != 0
                              ? errno
                              : 0;
        if (error) {
            DropJobFile();
            throw EFCreateError(SFCreateErrorEx, {DisplayFileName(FPdfTarget), SysErrorMessage(error)});
        }
        ::fsync(FJobFolderFd);  // the new name lasts (best effort)
        CloseJobFile();
        return;
    }
    TSpoolJob job{PrinterName(), FJobFile, Title, SpoolOptions(*FDevice)};
    job.Options.insert(job.Options.end(), JobOptions.begin(), JobOptions.end());
    try {
        if (SpoolJobHook)
            SpoolJobHook(job);
        else
            SpoolWithCups(job);
    } catch (...) {
        DropJobFile();
        throw;
    }
    DropJobFile();
}

void TPrinter::Abort()
{
    if (FPrinting) {
        FDevice->abort();
        FCanvas.reset();
        FPrinting = false;
        DropJobFile();
    }
    FAborted = true;
}

TCanvas& TPrinter::Canvas()
{
    if (!FCanvas)
        throw EPrinter(SNotPrinting, {});
    return *FCanvas;
}

int TPrinter::PageWidth() { return Device().width(); }

int TPrinter::PageHeight() { return Device().height(); }

int TPrinter::PhysicalOffsetX()
{
    return int(Round(Device().pageRect(QPrinter::DevicePixel).left()));
}

int TPrinter::PhysicalOffsetY()
{
    return int(Round(Device().pageRect(QPrinter::DevicePixel).top()));
}

int TPrinter::LogPixelsX() { return Device().logicalDpiX(); }

int TPrinter::LogPixelsY() { return Device().logicalDpiY(); }

void TPrinter::ReleaseDevice()
{
    if (FPrinting)
        Abort();
    FDevice.reset();
    FDeviceDirty = true;
}

TPrinter& Printer()
{
    static TPrinter instance;
    static const TStaticCleanup cleanup([] { instance.ReleaseDevice(); });
    return instance;
}
