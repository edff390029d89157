// Printer support: the printer choice as a stream and its refusals, paper by
// code, size and custom size, borderless paper, copies, and the draw context
// on the printer.
#include "PrintTestUtil.h"

#include "SysUtils.h"
#include "uModalDialog.h"
#include "uPrinterSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QPrinter>
#include <gtest/gtest.h>

#include <cstring>

using namespace printtest;

namespace {

// While an instance lives, PrintMessageHook records each message's icon and text instead of
// showing it. The destructor clears the hook.
struct TMessages {
    std::vector<std::pair<QMessageBox::Icon, QString>> List;
    TMessages()
    {
        PrintMessageHook = [this](QMessageBox::Icon Icon, const QString& Text) { List.emplace_back(Icon, Text); };
    }
    ~TMessages() { PrintMessageHook = nullptr; }
};

// A name is written as its 32-bit length followed by its bytes with no terminator, so "PDF" takes
// 4 + 3 bytes.
void WriteName(TMemoryStream& S, const char* Name)
{
    S.WriteI32(int32_t(std::strlen(Name)));
    S.WriteBuffer(Name, int32_t(std::strlen(Name)));
}

// A printer choice stream as it is written, naming Printer and holding Block.
TMemoryStream ChoiceStream(const char* PrinterName, const std::vector<uint8_t>& Block)
{
    // The layout is a 13-byte marker, the name four times (printer, device, driver and port, as
    // the expected stream below spells out), the block length, then the block. The stream is
    // rewound so that LoadFromStream reads it from the start.
    TMemoryStream s;
    s.WriteBuffer("QwDEVMODE0001", 13);
    for (int i = 0; i < 4; ++i)
        WriteName(s, PrinterName);
    s.WriteI32(int32_t(Block.size()));
    // An empty block is written as its length 0 alone.
    if (!Block.empty())
        s.WriteBuffer(Block.data(), int32_t(Block.size()));
    s.SetPosition(0);
    return s;
}

} // namespace

TEST(PrinterSupport, StreamHoldsNamesAndSettingsBlock)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TPrinterSupport& ps = PrinterSupport();
    // Paper code 11 is A5. Together with two copies, this gives settings that differ from what the
    // reload starts from.
    ps.SetPaperCode(11);  // A5
    ps.SetCopies(2);
    TMemoryStream s;
    ps.SaveToStream(s);

    // The expected bytes take the block from the printer's current DevMode, so the comparison
    // checks the framing and the names byte for byte.
    const std::vector<uint8_t> block = Printer().DevMode().ToBytes();
    TMemoryStream expected;
    expected.WriteBuffer("QwDEVMODE0001", 13);
    WriteName(expected, "PDF-Datei");  // printer
    WriteName(expected, "PDF-Datei");  // device
    WriteName(expected, "PDF");        // driver
    WriteName(expected, "FILE:");      // port
    expected.WriteI32(int32_t(block.size()));
    expected.WriteBuffer(block.data(), int32_t(block.size()));
    EXPECT_EQ(s.Bytes(), expected.Bytes());

    // Back after changes: the saved choice returns.
    ps.SetPaperCode(9);
    ps.SetCopies(1);
    TMessages messages;
    // SaveToStream left the position at the end, and loading has to start at the marker.
    s.SetPosition(0);
    EXPECT_TRUE(ps.LoadFromStream(s));
    EXPECT_EQ(Printer().DevMode().PageSizeId, QPageSize::A5);
    EXPECT_EQ(Printer().DevMode().Copies, 2);
    EXPECT_TRUE(messages.List.empty());
}

TEST(PrinterSupport, LoadFromStreamRefusals)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TPrinterSupport& ps = PrinterSupport();
    // foreign keeps the PDF printer's name but names another model. gone names a printer that does
    // not exist. Both carry 7 copies, so any use of them would show.
    TDeviceMode foreign = Printer().DefaultDevMode();
    foreign.Model = QStringLiteral("Laser 3000");  // another driver
    foreign.Copies = 7;
    TDeviceMode gone = foreign;
    gone.PrinterName = QStringLiteral("Buero Laser");
    gone.Model = QStringLiteral("PDF");

    struct Case {
        const char* what;
        TMemoryStream stream;
        QString message;
        int copies;  // 3 before; the default printer comes with its defaults
    };
    // Only the marker is written, with its last digit changed, so the stream is refused before any
    // name is read.
    TMemoryStream badMarker;
    badMarker.WriteBuffer("QwDEVMODE0002", 13);
    badMarker.SetPosition(0);
    TMemoryStream cut = ChoiceStream("PDF-Datei", foreign.ToBytes());
    // Cutting 10 bytes makes the block shorter than the length stored in front of it.
    cut.SetSize(cut.Size() - 10);  // the block is shorter than its stated size
    Case cases[] = {
        {"another marker", std::move(badMarker), QStringLiteral("Stream ist nicht richtig"), 3},
        {"block cut short", std::move(cut), QStringLiteral("Stream ist nicht richtig"), 3},
        {"removed printer", ChoiceStream("Buero Laser", gone.ToBytes()),
         QStringLiteral("Der gespeicherte Drucker \"Buero Laser\" wurde nicht gefunden. Der Standarddrucker wird geladen"),
         1},
        {"another model", ChoiceStream("PDF-Datei", foreign.ToBytes()),
         QStringLiteral("Die gespeicherte Druckereinstellung passt nicht zum Drucker: PDF-Datei. Die "
                        "Standardeinstellungen werden geladen."),
         3},
    };
    for (Case& c : cases) {
        TMessages messages;
        // Copies are set to 3 before each case: 3 afterwards means the settings were kept, 1 means
        // the default printer's defaults were loaded, and 7 would mean the refused block was
        // applied.
        ps.SetCopies(3);
        EXPECT_FALSE(ps.LoadFromStream(c.stream)) << c.what;
        // ASSERT keeps List[0] from being read when no message came.
        ASSERT_EQ(messages.List.size(), 1u) << c.what;
        EXPECT_EQ(messages.List[0].first, QMessageBox::Warning) << c.what;
        EXPECT_EQ(messages.List[0].second, c.message) << c.what;
        EXPECT_EQ(Printer().DevMode().Copies, c.copies) << c.what << ": the refused settings are not used";
    }

    // No settings in the stream: nothing changes.
    TMessages messages;
    // A stated block length of 0 counts as a successful load that changes nothing and shows no
    // message.
    TMemoryStream empty = ChoiceStream("PDF-Datei", {});
    ps.SetCopies(4);
    EXPECT_TRUE(ps.LoadFromStream(empty));
    EXPECT_EQ(Printer().DevMode().Copies, 4);
    EXPECT_TRUE(messages.List.empty());
}

TEST(PrinterSupport, PaperByCodeSizeAndCustomSize)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TPrinterSupport& ps = PrinterSupport();
    EXPECT_TRUE(ps.SetPaperCode(8));
    EXPECT_EQ(Printer().DevMode().PageSizeId, QPageSize::A3);
    // An unknown code returns false and leaves A3 in place.
    EXPECT_FALSE(ps.SetPaperCode(4711));
    EXPECT_EQ(Printer().DevMode().PageSizeId, QPageSize::A3);

    // Within 2 mm: the printer's own paper; else a custom paper named in millimetres.
    struct Case {
        // Worked cases: 209 x 298.5 is off A4 by 1 and 1.5 mm and becomes A4, while 207.9 is off
        // by 2.1 mm and becomes a custom paper. The custom name uses comma decimals to two places.
        // Sizes that are impossible or negative fall back to A4, and SetCustomPaper still returns
        // true for them.
        float w, h;
        int id;
        QString name;
    } cases[] = {
        {148.0f, 210.0f, QPageSize::A5, QString()},
        {1e9f, 1e9f, QPageSize::A4, QString()},  // impossible sizes: A4
        {101.6f, 152.4f, QPageSize::Custom, QStringLiteral("QN 101,60 x 152,40")},
        {-5.0f, 297.0f, QPageSize::A4, QString()},
        {209.0f, 298.5f, QPageSize::A4, QString()},
        {207.9f, 297.0f, QPageSize::Custom, QStringLiteral("QN 207,90 x 297,00")},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ps.SetCustomPaper(c.w, c.h));
        const TDeviceMode& m = Printer().DevMode();
        EXPECT_EQ(m.PageSizeId, c.id) << c.w << " x " << c.h;
        // Only a custom paper is checked for its name and its exact width and height.
        if (c.id == QPageSize::Custom) {
            EXPECT_EQ(TPrinter::PageSizeOf(m).name(), c.name);
            EXPECT_NEAR(m.PaperWidth, c.w, 0.001);
            EXPECT_NEAR(m.PaperHeight, c.h, 0.001);
        }
    }

    // A printer listing a 4 x 6 inch paper serves 101.6 x 152.4 mm with it.
    ps.Papers = {{"A4", 2100, 2970, 9}, {"4x6", 1016, 1524, 257}};
    // Sizes are in tenths of millimetres. A difference of 19 in both sides still finds the 4 x 6
    // paper, while 20 does not. Swapped width and height are not matched either, so A4 given as
    // 2970 x 2100 is not found.
    EXPECT_EQ(ps.FindPaperBySize(1016, 1524), 1);
    EXPECT_EQ(ps.FindPaperBySize(1035, 1543), 1);
    EXPECT_EQ(ps.FindPaperBySize(1036, 1524), -1);
    EXPECT_EQ(ps.FindPaperBySize(2970, 2100), -1);
}

TEST(PrinterSupport, CopiesAndBorderless)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TPrinterSupport& ps = PrinterSupport();
    // The PDF printer makes no copies itself: the driver repeats the pages.
    EXPECT_LE(ps.GetMaxCopies(), 1);
    ps.SetCopies(5);
    EXPECT_EQ(Printer().DevMode().Copies, 5);

    ps.SetPaperCode(9);
    ps.SetBorderless(true);
    EXPECT_TRUE(Printer().DevMode().FullPage);
    // On borderless A4 the printable area starts at the paper edge, which is why the offset is 0.
    EXPECT_EQ(Printer().PhysicalOffsetX(), 0);
    EXPECT_TRUE(Printer().Device().fullPage());
    ps.SetBorderless(false);
    EXPECT_FALSE(Printer().DevMode().FullPage);

    // While a job is open, SetCopies throws. The second call only reads the text, since
    // EXPECT_THROW already ensures the throw. After Abort, the 5 copies from before are unchanged.
    Printer().BeginDoc();
    EXPECT_THROW(ps.SetCopies(2), Exception);
    try {
        ps.SetCopies(2);
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Kopien können nicht während eines Druckauftrags gesetzt werden"));
    }
    Printer().Abort();
    EXPECT_EQ(Printer().DevMode().Copies, 5);
}

TEST(PrinterSupport, PrinterInfoOfThePdfPrinter)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TPrinterInfo info;
    PrinterSupport().GetPrinterInfo(info);
    EXPECT_EQ(info.PrinterName, QStringLiteral("PDF-Datei"));
    EXPECT_EQ(info.DriverName, QStringLiteral("PDF"));
    EXPECT_EQ(info.PortName, QStringLiteral("FILE:"));
    // Without system printers the PDF printer is the default one.
    EXPECT_EQ(info.Status, Printer().IsDefaultPrinter() ? QStringLiteral(" Standarddrucker") : QString());
}

TEST(PrinterSupport, ResetKeepsChoicesTheNewPrinterOffers)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TDeviceMode m = Printer().DevMode();
    m.Orientation = 1;
    m.Copies = 3;
    // Duplex and 600 dpi are not offered by the PDF printer, so the reset puts them back to its
    // own values, DuplexNone and 1200 dpi. Orientation, copies and paper are offered and are kept.
    m.Duplex = QPrinter::DuplexLongSide;  // not offered by the PDF printer
    m.Resolution = 600;                   // neither
    m.PageSizeId = QPageSize::A5;
    m.PageSizeKey = QStringLiteral("A5");
    m.PaperWidth = 148;
    m.PaperHeight = 210;
    Printer().SetDevMode(m);
    PrinterSupport().ResetDevModeKeepingChoices();
    const TDeviceMode& r = Printer().DevMode();
    EXPECT_EQ(r.Orientation, 1);
    EXPECT_EQ(r.Copies, 3);
    EXPECT_EQ(r.PageSizeId, QPageSize::A5);
    EXPECT_EQ(r.Duplex, QPrinter::DuplexNone);
    EXPECT_EQ(r.Resolution, 1200);
}

TEST(PrinterSupport, PrinterSetupListsThePrintersOfThePrintDialog)
{
    // With one system printer reported, Refresh lists "Testdrucker" at index 0 and the PDF printer
    // after it.
    SystemPrintersHook = [] { return QStringList{QStringLiteral("Testdrucker")}; };
    TPrinter& p = Printer();
    p.Refresh();
    p.SetPrinterIndex(0);
    const TDeviceMode before = p.DevMode();
    QStringList listed;
    bool accept = false;
    // Inside the dialog, the hook picks entry 1 the way a user would, through activated. The
    // printer already switches while the dialog is open, and the return value decides whether that
    // switch stays.
    ShowModalHook = [&](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Druckereinrichtung"));
        auto* printers = D.findChild<QComboBox*>(QStringLiteral("cbDrucker"));
        EXPECT_NE(printers, nullptr);
        // Returning here keeps a missing combo box from being dereferenced.
        if (!printers)
            return int(QDialog::Rejected);
        listed.clear();
        for (int i = 0; i < printers->count(); ++i)
            listed << printers->itemText(i);
        EXPECT_EQ(printers->currentIndex(), 0);
        printers->setCurrentIndex(1);
        emit printers->activated(1);  // the user picks "PDF-Datei"
        EXPECT_TRUE(p.IsPdfPrinter());
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
    EXPECT_FALSE(PrinterSupport().ExecutePrinterSetup(nullptr, QStringLiteral("Druckereinrichtung")));
    EXPECT_EQ(listed, QStringList({QStringLiteral("Testdrucker"), QStringLiteral("PDF-Datei")}));
    // A rejected setup puts back both the printer index and the full DevMode.
    EXPECT_EQ(p.PrinterIndex(), 0);  // cancelled: as before
    EXPECT_EQ(p.DevMode(), before);
    accept = true;
    EXPECT_TRUE(PrinterSupport().ExecutePrinterSetup(nullptr, QStringLiteral("Druckereinrichtung")));
    EXPECT_TRUE(p.IsPdfPrinter());
    // The hooks are cleared and the list is rebuilt, so later tests no longer see "Testdrucker".
    ShowModalHook = nullptr;
    SystemPrintersHook = nullptr;
    p.Refresh();
}

TEST(PrinterDrawContext, BitmapStretchedToPrinterPixels)
{
    QTemporaryDir dir;
    const QString file = UsePdfPrinter(dir);
    PrinterSupport().SetPaperCode(9);
    // The draw context is made inside an open document, and its DeviceBounds are then the page
    // size in printer pixels.
    Printer().BeginDoc();
    {
        TPrinterDrawContext dc;
        EXPECT_EQ(dc.DeviceBounds.Right, Printer().PageWidth());
        EXPECT_EQ(dc.DeviceBounds.Bottom, Printer().PageHeight());
        TBitmap bmp;
        // DrawBitmap turns the 24-bit bitmap into a 32-bit one, as checked after the call.
        bmp.SetPixelFormat(pf24bit);  // made 32-bit on the way
        bmp.SetSize(20, 8);  // left half red, right half blue
        bmp.Image().fill(Qt::red);
        for (int y = 0; y < 8; ++y)
            for (int x = 10; x < 20; ++x)
                bmp.Image().setPixelColor(x, y, Qt::blue);
        // 50 x 20 mm at (20, 30) mm
        const int dpmm100 = 1200 * 100;
        // At 1200 dpi, mm * 120000 / 2540 gives pixels. The left edge is 20 mm, giving 944; the
        // top is 30 mm, giving 1417; the right is 70 mm, giving 3307; and the bottom is 50 mm,
        // giving 2362. The 20 x 8 bitmap is stretched over 50 x 20 mm.
        dc.DrawBitmap(bmp, 20 * dpmm100 / 2540, 30 * dpmm100 / 2540, 70 * dpmm100 / 2540, 50 * dpmm100 / 2540);
        EXPECT_EQ(bmp.PixelFormat(), pf32bit);
    }
    // The inner block ends the draw context before EndDoc finishes the PDF.
    Printer().EndDoc();
    const QImage img = RenderPdfPage(file, 1, 100);
    ASSERT_FALSE(img.isNull());
    // At 30 mm the point lies in the red half (20..45 mm) and at 60 mm in the blue half (45..70
    // mm). At 15 mm it lies left of the image and at 55 mm below it, so both stay white.
    EXPECT_TRUE(Near(PixelAtMm(img, 100, 30, 40), Qt::red));
    EXPECT_TRUE(Near(PixelAtMm(img, 100, 60, 40), Qt::blue));
    EXPECT_TRUE(Near(PixelAtMm(img, 100, 15, 40), Qt::white));
    EXPECT_TRUE(Near(PixelAtMm(img, 100, 30, 55), Qt::white));
}

TEST(PrinterSupport, PlaceholdersOfLanguageTextsFilledWithoutFormat)
{
    // Each % specifier is replaced, in order, by the next value as it stands, whatever its format,
    // so "%.1f" simply takes "0,6". Specifiers left over once the values run out stay as written.
    struct Case {
        QString text;
        QStringList values;
        QString result;
    } cases[] = {
        {QStringLiteral("Drucke Seite %d von %d"), {QStringLiteral("2"), QStringLiteral("5")},
         QStringLiteral("Drucke Seite 2 von 5")},
        {QStringLiteral("%.1f mm nach links"), {QStringLiteral("0,6")}, QStringLiteral("0,6 mm nach links")},
        {QStringLiteral("Seite %d"), {}, QStringLiteral("Seite %d")},
        {QStringLiteral("%s und %d und %x"), {QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("a und b und %x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaceholders(c.text, c.values), c.result) << qPrintable(c.text);
}
