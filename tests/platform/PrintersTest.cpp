// The printer object: the device settings block byte for byte and its refusal
// of foreign or damaged blocks, the PDF printer's list entry and its job.
#include "Consts.h"
#include "Dialogs.h"
#include "Printers.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TDeviceMode SampleMode()
{
    TDeviceMode m;
    m.PrinterName = QStringLiteral("PDF-Datei");
    m.Model = QStringLiteral("PDF");
    m.PageSizeId = QPageSize::A5;
    m.PageSizeKey = QStringLiteral("A5");
    m.PaperWidth = 148.0;
    m.PaperHeight = 210.0;
    m.Orientation = 1;
    m.Duplex = 0;
    m.ColorMode = 1;
    m.Resolution = 1200;
    m.Copies = 3;
    m.FullPage = true;
    return m;
}

void AppendI32(std::vector<uint8_t>& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void AppendText(std::vector<uint8_t>& b, const char* s)
{
    AppendI32(b, int32_t(std::strlen(s)));
    b.insert(b.end(), s, s + std::strlen(s));
}

void AppendDouble(std::vector<uint8_t>& b, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(u >> (8 * i)));
}

} // namespace

TEST(DeviceMode, BlockBytesFieldByField)
{
    std::vector<uint8_t> expected;
    const char* marker = "QwDEVMODE0001";
    expected.insert(expected.end(), marker, marker + 13);
    AppendText(expected, "PDF-Datei");
    AppendText(expected, "PDF");
    AppendI32(expected, QPageSize::A5);
    AppendText(expected, "A5");
    AppendDouble(expected, 148.0);
    AppendDouble(expected, 210.0);
    AppendI32(expected, 1);     // landscape
    AppendI32(expected, 0);     // simplex
    AppendI32(expected, 1);     // colour
    AppendI32(expected, 1200);  // dpi
    AppendI32(expected, 3);     // copies
    expected.push_back(1);      // full page
    const std::vector<uint8_t> bytes = SampleMode().ToBytes();
    EXPECT_EQ(bytes, expected);

    TDeviceMode back;
    ASSERT_TRUE(back.FromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(back, SampleMode());
}

TEST(DeviceMode, RefusesForeignAndDamagedBlocks)
{
    const std::vector<uint8_t> good = SampleMode().ToBytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"another version", patched(12, '2')});
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 2)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"trailing bytes", longer});
    std::vector<uint8_t> hugeName(good.begin(), good.begin() + 13);
    AppendI32(hugeName, 0x7FFFFFF0);
    cases.push_back({"name longer than the block", hugeName});
    cases.push_back({"full page flag 2", patched(good.size() - 1, 2)});
    // orientation sits after marker, two texts, id, key and two doubles
    const size_t orientation = 13 + 4 + 9 + 4 + 3 + 4 + 4 + 2 + 16;
    cases.push_back({"orientation 7", patched(orientation, 7)});
    const size_t copies = orientation + 16;
    cases.push_back({"copies 0", patched(copies, 0)});
    std::vector<uint8_t> nanWidth = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&nanWidth[orientation - 16], &nan, 8);
    cases.push_back({"width not a number", nanWidth});
    cases.push_back({"empty", {}});

    for (const Case& c : cases) {
        TDeviceMode m;
        m.Copies = 42;
        EXPECT_FALSE(m.FromBytes(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(m.Copies, 42) << c.what << ": a refused block leaves the settings alone";
    }
}

TEST(Printer, ListsThePdfPrinterWithItsDefaults)
{
    TPrinter& p = Printer();
    ASSERT_TRUE(p.Printers().contains(QStringLiteral("PDF-Datei")));
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    EXPECT_TRUE(p.IsPdfPrinter());
    EXPECT_EQ(p.Model(), QStringLiteral("PDF"));
    const TDeviceMode& m = p.DevMode();
    EXPECT_EQ(m.PageSizeId, QPageSize::A4);
    EXPECT_EQ(m.Resolution, 1200);
    EXPECT_EQ(m.Copies, 1);
    EXPECT_FALSE(m.FullPage);
    EXPECT_TRUE(p.Fits(m));
    TDeviceMode other = m;
    other.Model = QStringLiteral("Other Model");
    EXPECT_FALSE(p.Fits(other));
    EXPECT_EQ(p.LogPixelsY(), 1200);
    // A4 is 595 points wide in the PDF: 209.9 mm
    EXPECT_NEAR(p.PageWidth(), 210.0 / 25.4 * 1200, 6);
    EXPECT_EQ(p.MaxCopies(), 1);
}

TEST(Printer, CustomPaperNamedInMillimetres)
{
    TDeviceMode m = SampleMode();
    m.PageSizeId = QPageSize::Custom;
    m.PaperWidth = 101.6;
    m.PaperHeight = 152.4;
    const QPageSize size = TPrinter::PageSizeOf(m);
    EXPECT_EQ(size.name(), QStringLiteral("QN 101,60 x 152,40"));
    EXPECT_NEAR(size.size(QPageSize::Millimeter).width(), 101.6, 0.01);
    EXPECT_NEAR(size.size(QPageSize::Millimeter).height(), 152.4, 0.01);
}

TEST(Printer, PdfJobWritesTheFileOnlyWhenItEnds)
{
    QTemporaryDir dir;
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    const QString done = dir.filePath(QStringLiteral("done.pdf"));
    p.OutputFileName = done;
    p.BeginDoc();
    EXPECT_TRUE(p.Printing());
    EXPECT_THROW(p.SetPrinterIndex(0), EPrinter);
    p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
    p.NewPage();
    EXPECT_EQ(p.PageNumber(), 2);
    EXPECT_FALSE(QFile::exists(done));
    p.EndDoc();
    EXPECT_FALSE(p.Printing());
    QFile f(done);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    const QString aborted = dir.filePath(QStringLiteral("aborted.pdf"));
    p.OutputFileName = aborted;
    p.BeginDoc();
    p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
    p.Abort();
    EXPECT_FALSE(p.Printing());
    EXPECT_TRUE(p.Aborted());
    EXPECT_TRUE(dir.isValid());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("done.pdf")});

    // No file name given: the job does not start.
    p.OutputFileName.clear();
    p.AskPdfFileName = [](const QString&) { return QString(); };
    EXPECT_THROW(p.BeginDoc(), EAbort);
    EXPECT_FALSE(p.Printing());
    p.AskPdfFileName = nullptr;
    EXPECT_THROW(p.NewPage(), EPrinter);
}

TEST(Printer, AskedPdfNameStartsInDocumentsAndGetsItsExtension)
{
    QTemporaryDir dir;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    p.OutputFileName.clear();
    p.Title = QStringLiteral("Urlaub");
    QStringList suggested;
    QString typed = dir.filePath(QStringLiteral("ohne Endung"));
    p.AskPdfFileName = [&](const QString& Suggested) {
        suggested << Suggested;
        return typed;
    };
    for (int run = 0; run < 2; ++run) {
        p.BeginDoc();
        p.EndDoc();
    }
    p.AskPdfFileName = nullptr;
    ASSERT_EQ(suggested.size(), 2);
    EXPECT_EQ(suggested[0], documents + QStringLiteral("/Urlaub.pdf"));  // not the working folder
    EXPECT_EQ(suggested[1], dir.filePath(QStringLiteral("Urlaub.pdf")));  // the last one chosen
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral(".pdf")));
    EXPECT_FALSE(QFile::exists(typed));
}

// A PDF job goes into a folder and a name that are no UTF-8, by their bytes,
// whether the name is given or chosen in the file dialog.
TEST(Printer, PdfJobIsWrittenUnderANameThatIsNoUtf8)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/101_Cumplea\xf1os Mar\xed" "a";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    const auto print = [&p] {
        p.BeginDoc();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        p.EndDoc();
    };
    p.OutputFileName = DecodeFileName(folder + "/Tarta.pdf");
    print();
    p.OutputFileName.clear();

    std::vector<TFileDialogRequest> asked;
    FileDialogHandler = [&](QWidget*, TFileDialogRequest& Request) {
        asked.push_back(Request);
        Request.FileName = DecodeFileName(folder + "/Ni\xf1os");
        return true;
    };
    p.Title = QStringLiteral("Urlaub");
    print();
    FileDialogHandler = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].Save);
    EXPECT_EQ(asked[0].Filter, QStringLiteral("PDF (*.pdf)"));
    EXPECT_EQ(asked[0].DefaultExt, QStringLiteral("pdf"));
    EXPECT_TRUE(asked[0].FileName.endsWith(QStringLiteral("/Urlaub.pdf")));

    for (const QByteArray& name : {QByteArray("/Tarta.pdf"), QByteArray("/Ni\xf1os.pdf")}) {
        SCOPED_TRACE(name.constData());
        const int fd = ::open((folder + name).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char head[5] = {};
        EXPECT_EQ(::read(fd, head, 5), 5);
        ::close(fd);
        EXPECT_EQ(QByteArray(head, 5), "%PDF-");
    }
    ::unlink((folder + "/Tarta.pdf").constData());
    ::unlink((folder + "/Ni\xf1os.pdf").constData());
    EXPECT_EQ(::rmdir(folder.constData()), 0) << "nothing else left in the folder";
}

// A system printer's job is written to a file of its own and handed to the
// spooler only when it ends: an aborted job sends nothing and leaves no file.
TEST(Printer, SystemPrinterSpoolsOnlyAFinishedJob)
{
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    SystemPrintersHook = [] { return QStringList{QStringLiteral("Testdrucker")}; };
    std::vector<TSpoolJob> jobs;
    std::vector<QByteArray> heads;
    bool refuse = false;
    SpoolJobHook = [&](const TSpoolJob& Job) {
        QFile f(Job.FileName);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "the file is there while it is spooled";
        heads.push_back(f.read(5));
        jobs.push_back(Job);
        if (refuse)
            throw EPrinter("refused");
    };
    TPrinter& p = Printer();
    p.Refresh();
    ASSERT_EQ(p.Printers(), QStringList({QStringLiteral("Testdrucker"), QStringLiteral("PDF-Datei")}));
    p.SetPrinterIndex(0);
    EXPECT_FALSE(p.IsPdfPrinter());
    TDeviceMode m = p.DevMode();
    m.PageSizeId = QPageSize::A5;
    m.PageSizeKey = QStringLiteral("A5");
    m.PaperWidth = 148;
    m.PaperHeight = 210;
    m.Copies = 3;
    p.SetDevMode(m);
    p.Title = QStringLiteral("Album");
    auto job = [&](void (TPrinter::*Finish)()) {
        p.BeginDoc();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        p.NewPage();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        (p.*Finish)();
    };

    job(&TPrinter::Abort);
    EXPECT_TRUE(jobs.empty()) << "an aborted job is not spooled";
    EXPECT_FALSE(p.Printing());

    job(&TPrinter::EndDoc);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(heads[0], QByteArray("%PDF-"));
    EXPECT_EQ(jobs[0].PrinterName, QStringLiteral("Testdrucker"));
    EXPECT_EQ(jobs[0].Title, QStringLiteral("Album"));
    auto option = [&](const char* Name) -> QByteArray {
        for (const auto& o : jobs[0].Options)
            if (o.first == Name)
                return o.second;
        return "(none)";
    };
    EXPECT_EQ(option("media"), QByteArray("A5"));
    EXPECT_EQ(option("copies"), QByteArray("3"));
    EXPECT_EQ(option("sides"), QByteArray("one-sided"));
    EXPECT_EQ(option("landscape"), QByteArray("(none)"));

    refuse = true;
    EXPECT_THROW(job(&TPrinter::EndDoc), EPrinter);
    EXPECT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(p.Printing());
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty()) << "no job file is left behind";

    SpoolJobHook = nullptr;
    SystemPrintersHook = nullptr;
    qputenv("TMPDIR", oldTemp);
    p.Refresh();
}

namespace {

// Whether the calling thread has a mount namespace of its own, made on first
// use, so that what a test mounts there no one else sees (root only).
bool OwnMountNamespace()
{
    static const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

// A folder on a tmpfs of Size bytes: a disk that fills up. The tmpfs is
// mounted in a mount namespace of the calling thread's own, so no one else
// sees it; only root can make one (Skipped says why not).
struct TSmallDisk {
    explicit TSmallDisk(int Size)
    {
        if (::geteuid() != 0) {
            Skipped = "only root mounts a tmpfs here";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(Size);
        Mounted = OwnMountNamespace() && Top.isValid() &&
                  ::mount("lumi-test", QFile::encodeName(Top.path()).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!Mounted)
            Skipped = "cannot mount a tmpfs here";
    }
    ~TSmallDisk()
    {
        if (Mounted)
            ::umount2(QFile::encodeName(Top.path()).constData(), MNT_DETACH);
    }
    QString Path(const char* Name) const { return Top.filePath(QString::fromLatin1(Name)); }
    QStringList Files() const { return QDir(Top.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }

    QTemporaryDir Top;
    bool Mounted = false;
    std::string Skipped;
};

QByteArray FileBytes(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A job of one page that holds a picture of Side x Side pixels of noise,
// which no compression makes smaller.
void PrintNoise(TPrinter& P, int Side)
{
    QImage noise(Side, Side, QImage::Format_RGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    P.BeginDoc();
    P.Canvas().Painter()->drawImage(QRect(0, 0, 2000, 2000), noise);
}

} // namespace

// A PDF job on a disk that fills up fails with the cause and leaves the
// older file of its name as it was, and nothing else; a system printer's
// job on a full temporary folder is not spooled.
TEST(Printer, JobOnAFullDiskFailsWithTheCauseAndKeepsTheOlderFile)
{
    TSmallDisk disk(256 * 1024);
    if (!disk.Mounted)
        GTEST_SKIP() << disk.Skipped;
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    const QString target = disk.Path("Kalender.pdf");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("%PDF- the older file");
    }
    p.OutputFileName = target;
    PrintNoise(p, 700);
    try {
        p.EndDoc();
        ADD_FAILURE() << "the job ended as if it were written";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.text().contains(target)) << e.what();
        EXPECT_TRUE(e.text().contains(SysErrorMessage(ENOSPC))) << e.what();
    }
    EXPECT_FALSE(p.Printing());
    EXPECT_EQ(FileBytes(target), QByteArray("%PDF- the older file"));
    EXPECT_EQ(disk.Files(), QStringList{QStringLiteral("Kalender.pdf")});

    // The same job on a disk with room is written whole.
    p.OutputFileName = disk.Path("klein.pdf");
    PrintNoise(p, 20);
    p.EndDoc();
    EXPECT_TRUE(FileBytes(disk.Path("klein.pdf")).startsWith("%PDF-"));
    p.OutputFileName.clear();

    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(disk.Top.path()));
    SystemPrintersHook = [] { return QStringList{QStringLiteral("Testdrucker")}; };
    int spooled = 0;
    SpoolJobHook = [&](const TSpoolJob&) { ++spooled; };
    p.Refresh();
    p.SetPrinterIndex(0);
    PrintNoise(p, 700);
    try {
        p.EndDoc();
        ADD_FAILURE() << "the job ended as if it were written";
    } catch (const EPrinter& e) {
        EXPECT_TRUE(e.text().contains(SysErrorMessage(ENOSPC))) << e.what();
    }
    EXPECT_EQ(spooled, 0) << "a cut job goes to no printer";
    EXPECT_EQ(disk.Files().size(), 2) << "no job file is left: " << disk.Files().join(u' ').toStdString();
    SpoolJobHook = nullptr;
    SystemPrintersHook = nullptr;
    qputenv("TMPDIR", oldTemp);
    p.Refresh();
}

namespace {

// While it lives, the calling thread sees an empty /proc, as in a chroot or a
// small sandbox (root only; Skipped says why not).
struct THiddenProc {
    THiddenProc()
    {
        if (::geteuid() != 0)
            Skipped = "only root hides /proc here";
        else if (!OwnMountNamespace() || ::mount("lumi-test", "/proc", "tmpfs", 0, "size=16k") != 0)
            Skipped = "cannot hide /proc here";
        else
            Hidden = true;
    }
    ~THiddenProc()
    {
        if (Hidden)
            ::umount2("/proc", MNT_DETACH);
    }
    bool Hidden = false;
    std::string Skipped;
};

// Prints a page to Album.pdf and Urlaub.pdf in Folder. A file that already
// has the job file's name (an unfinished download) is neither emptied nor
// renamed over the target, and a link planted under that name leads the job
// nowhere; an older Urlaub.pdf stays until the new one is whole.
void PrintBesideTakenJobFileNames(const QString& Folder)
{
    const QDir dir(Folder);
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    const auto write = [](const QString& Name, const QByteArray& Bytes) {
        QFile f(Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    };
    write(dir.filePath(QStringLiteral("Album.pdf.part")), "half a download");
    write(dir.filePath(QStringLiteral("fremd")), "someone else's file");
    write(dir.filePath(QStringLiteral("Urlaub.pdf")), "the older file");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("Urlaub.pdf"))).constData(), 0600), 0);
    const auto mode = [&dir](const char* Name) {
        struct stat st {};
        return ::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(Name))).constData(), &st) == 0 ? st.st_mode & 0777
                                                                                                        : 07777;
    };
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("fremd")), dir.filePath(QStringLiteral("Urlaub.pdf.part"))));
    for (const char* name : {"Album.pdf", "Urlaub.pdf"}) {
        SCOPED_TRACE(name);
        p.OutputFileName = dir.filePath(QString::fromLatin1(name));
        p.BeginDoc();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        if (p.OutputFileName.endsWith(QStringLiteral("Urlaub.pdf"))) {
            EXPECT_EQ(FileBytes(p.OutputFileName), QByteArray("the older file"));
            EXPECT_EQ(mode("Urlaub.pdf.1.part"), 0600u)
                << "others read the new file of a private one while it is written";
        }
        p.EndDoc();
        EXPECT_TRUE(FileBytes(p.OutputFileName).startsWith("%PDF-"));
    }
    EXPECT_EQ(mode("Urlaub.pdf"), 0600u);
    p.OutputFileName.clear();
    EXPECT_EQ(FileBytes(dir.filePath(QStringLiteral("Album.pdf.part"))), QByteArray("half a download"));
    EXPECT_EQ(FileBytes(dir.filePath(QStringLiteral("fremd"))), QByteArray("someone else's file"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Urlaub.pdf.part"))).isSymLink());
    QStringList files = dir.entryList(QDir::Files | QDir::System);
    files.sort();
    EXPECT_EQ(files, QStringList({QStringLiteral("Album.pdf"), QStringLiteral("Album.pdf.part"), QStringLiteral("Urlaub.pdf"),
                                  QStringLiteral("Urlaub.pdf.part"), QStringLiteral("fremd")}));
}

} // namespace

// A PDF of a name as long as the file system allows (255 bytes) is written
// too, though its job file cannot take the name with ".part"; nothing else
// is left beside it.
TEST(Printer, PdfJobIsWrittenUnderTheLongestNames)
{
    QByteArray umlauts;
    for (int i = 0; i < 125; ++i)
        umlauts += "\xc3\xbc";
    const QByteArray names[] = {QByteArray(251, 'x') + ".pdf", umlauts + "x.pdf", QByteArray(247, 'y') + ".pdf"};
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.size());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        p.OutputFileName = DecodeFileName(QFile::encodeName(dir.path()) + '/' + name);
        EXPECT_NO_THROW({
            p.BeginDoc();
            p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
            p.EndDoc();
        });
        EXPECT_TRUE(FileBytes(p.OutputFileName).startsWith("%PDF-"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFile::decodeName(name)});
    }
    p.OutputFileName.clear();
}

// A job's file is renamed or removed in the folder it was made in, also when
// that folder is renamed meanwhile and another takes its name: the PDF ends
// there under its name (or goes with an abort), and a file of the new
// folder under the job file's name is left alone.
TEST(Printer, PdfJobEndsInItsFolderWhenTheFolderIsRenamedMeanwhile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TPrinter& p = Printer();
    p.SetPrinterIndex(int(p.Printers().indexOf(QStringLiteral("PDF-Datei"))));
    const QString folder = dir.filePath(QStringLiteral("Eigen"));
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "ended");
        const QString moved = dir.filePath(abort ? QStringLiteral("Weg2") : QStringLiteral("Weg1"));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Eigen")));
        p.OutputFileName = folder + QStringLiteral("/album.pdf");
        p.BeginDoc();
        p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
        ASSERT_TRUE(QDir().rename(folder, moved));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Eigen")));
        QFile other(folder + QStringLiteral("/album.pdf.part"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("fremd") == 5);
        other.close();
        if (abort) {
            p.Abort();
        }
        else {
            EXPECT_NO_THROW(p.EndDoc());
        }
        EXPECT_EQ(QDir(moved).entryList(QDir::Files), abort ? QStringList() : QStringList{QStringLiteral("album.pdf")});
        if (!abort) {
            EXPECT_TRUE(FileBytes(moved + QStringLiteral("/album.pdf")).startsWith("%PDF-"));
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("album.pdf.part")});
        EXPECT_EQ(FileBytes(folder + QStringLiteral("/album.pdf.part")), QByteArray("fremd"));
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    p.OutputFileName.clear();
}

TEST(Printer, PdfJobFileIsMadeNewAndFollowsNoLink)
{
    QTemporaryDir dir;
    PrintBesideTakenJobFileNames(dir.path());
}

// Without /proc the printer opens the job file by its name: PDF files are
// written as with it, and a system printer's job is spooled. In a folder
// where other users may rename files, one could put a link in the job
// file's place before the printer opens it: there the job does not start,
// and says why.
TEST(Printer, JobsWithoutProc)
{
    QTemporaryDir dir, shared, temp;
    const THiddenProc noProc;
    if (!noProc.Hidden)
        GTEST_SKIP() << noProc.Skipped;
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/proc/self/fd")));
    PrintBesideTakenJobFileNames(dir.path());

    TPrinter& p = Printer();
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    p.OutputFileName = shared.filePath(QStringLiteral("Album.pdf"));
    try {
        p.BeginDoc();
        ADD_FAILURE() << "the job started in a folder that others may change";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.text().contains(p.OutputFileName)) << e.what();
        EXPECT_TRUE(e.text().contains(LocalizedLibraryMessage(SJobFileUnsafe))) << e.what();
    }
    EXPECT_FALSE(p.Printing());
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::Files | QDir::System), QStringList());
    // A folder of one's own inside a shared one can be renamed away and
    // another put in its place, with a link under the job file's name.
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("mine")));
    p.OutputFileName = shared.filePath(QStringLiteral("mine/Album.pdf"));
    try {
        p.BeginDoc();
        ADD_FAILURE() << "the job started in a folder inside one that others may change";
        p.Abort();
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.text().contains(LocalizedLibraryMessage(SJobFileUnsafe))) << e.what();
    }
    EXPECT_EQ(QDir(shared.filePath(QStringLiteral("mine"))).entryList(QDir::Files | QDir::System), QStringList());
    // A name in Latin-1 bytes gets the PDF under those bytes; the file whose
    // name is that name read as UTF-8 stays as it was.
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/Mar\xed" "a.pdf";
    const QByteArray mangled = QFile::encodeName(dir.path()) + "/Mar\xef\xbf\xbd" "a.pdf.part";
    {
        QFile other(QString::fromUtf8(mangled));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's file");
    }
    p.OutputFileName = DecodeFileName(latin1);
    p.BeginDoc();
    p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
    p.EndDoc();
    std::ifstream written(latin1.constData(), std::ios::binary);
    std::string head(5, '\0');
    written.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    EXPECT_EQ(FileBytes(QString::fromUtf8(mangled)), QByteArray("the user's file"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*lumiseite*")}, QDir::Files | QDir::Hidden), QStringList());
    p.OutputFileName.clear();

    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    SystemPrintersHook = [] { return QStringList{QStringLiteral("Testdrucker")}; };
    QByteArray spooled;
    SpoolJobHook = [&](const TSpoolJob& Job) { spooled = FileBytes(Job.FileName); };
    p.Refresh();
    p.SetPrinterIndex(0);
    p.BeginDoc();
    p.Canvas().Painter()->fillRect(0, 0, 100, 100, Qt::black);
    p.EndDoc();
    EXPECT_TRUE(spooled.startsWith("%PDF-")) << spooled.left(20).toStdString();
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList()) << "no job file is left behind";
    SpoolJobHook = nullptr;
    SystemPrintersHook = nullptr;
    qputenv("TMPDIR", oldTemp);
    p.Refresh();
}
