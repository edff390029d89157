// The printer adjustment: its steps, its number field and result, and the
// two test sheets printed to PDF.
#include "PrintTestUtil.h"
#include "../common/Waits.h"

#include "Classes.h"
#include "uKalibrierung.h"
#include "uPrinterSupport.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace printtest;

namespace {

// While an instance lives, ShowModalHook counts each dialog handed to it and rejects it at once,
// so a step that opens a dialog goes on without a user. The destructor clears the hook so that
// later tests show their dialogs as usual.
struct TNoPageSetup {
    int Shown = 0;
    TNoPageSetup()
    {
        ShowModalHook = [this](QDialog&) {
            ++Shown;
            return int(QDialog::Rejected);
        };
    }
    ~TNoPageSetup() { ShowModalHook = nullptr; }
};

// Whether any pixel in the rectangle (mm) satisfies Test.
bool AnyPixel(const QImage& Img, int Dpi, double L, double T, double R, double B,
              const std::function<bool(QColor)>& Test)
{
    // Millimetres become pixels as mm / 25.4 * Dpi, truncated, and both ends are inclusive. At 300
    // dpi, 148.3 mm gives row 1751 and 148.8 mm gives row 1757, so seven rows are tested.
    for (int y = int(T / 25.4 * Dpi); y <= int(B / 25.4 * Dpi); ++y)
        for (int x = int(L / 25.4 * Dpi); x <= int(R / 25.4 * Dpi); ++x)
            if (Test(QColor(Img.pixel(x, y))))
                return true;
    // This is also the result for an empty rectangle, where T lies below B.
    return false;
}

} // namespace

TEST(Kalibrierung, NumberFieldAndResult)
{
    std::unique_ptr<TKalibrierung> dlg(TLocalizerForm::create<TKalibrierung>(nullptr));
    // This is the step that holds edKalibrierung and BtnFertig, the same one the second test
    // reaches after the borderless sheet.
    dlg->ShowPanel(3);
    // The cases show the rule: only 1 to 50 enable BtnFertig, and the result is (n - 1) / 10 mm.
    // For example 13 gives 1.2 and 50 gives 4.9. Out-of-range numbers still give a value (0 gives
    // -0.1, 51 gives 5.0), while text that is not a number gives 0.
    struct Case {
        const char* text;
        bool enabled;
        float result;
    } cases[] = {{"0", false, -0.1f}, {"51", false, 5.0f}, {"abc", false, 0}, {"", false, 0},
                 {"1", true, 0},      {"13", true, 1.2f}, {"50", true, 4.9f}};
    for (const Case& c : cases) {
        // setText is enough for the button state and the result to follow, with no further event
        // needed.
        dlg->edKalibrierung->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dlg->BtnFertig->isEnabled(), c.enabled) << c.text;
        EXPECT_NEAR(dlg->GetResult(), c.result, 1e-5) << c.text;
    }
    // The field still holds "50" from the last case, so the button is enabled and the click
    // accepts the dialog.
    dlg->BtnFertig->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST(Kalibrierung, StepsLeadThroughBothSheets)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir);
    TNoPageSetup setup;
    std::unique_ptr<TKalibrierung> dlg(TLocalizerForm::create<TKalibrierung>(nullptr));
    // The dialog opens sized to the first panel. The bold group box marks the current step, and
    // printing stays disabled until the printer setting step has run.
    EXPECT_EQ(dlg->size(), dlg->Panel1->size());
    EXPECT_FALSE(dlg->Panel1->isHidden());
    EXPECT_TRUE(dlg->Panel2->isHidden());
    EXPECT_FALSE(dlg->BtnDruckenNormal->isEnabled());
    EXPECT_TRUE(dlg->GroupBox1->font().bold());

    // Copies are set to 4 beforehand, so the check below shows that the setting step puts them
    // back to 1.
    PrinterSupport().SetCopies(4);
    dlg->BtnDruckerEinstellungNormalClick();
    // The page setup is rejected by TNoPageSetup, yet the step still applies A4 with margins and
    // one copy and moves on to GroupBox2.
    EXPECT_EQ(setup.Shown, 1) << "the page setup dialog stands in for the driver's";
    EXPECT_EQ(Printer().DevMode().Copies, 1);
    EXPECT_EQ(Printer().DevMode().PageSizeId, QPageSize::A4);
    EXPECT_FALSE(Printer().DevMode().FullPage);
    EXPECT_FALSE(dlg->GroupBox1->font().bold());
    EXPECT_TRUE(dlg->GroupBox2->font().bold());
    EXPECT_TRUE(dlg->BtnDruckenNormal->isEnabled());

    // Each sheet is given its own output file before its print, so both PDFs can be checked at the
    // end.
    Printer().OutputFileName = dir.filePath(QStringLiteral("sheet1.pdf"));
    dlg->BtnDruckenNormal->click();
    EXPECT_TRUE(dlg->Panel1->isHidden());
    EXPECT_FALSE(dlg->Panel2->isHidden());
    EXPECT_TRUE(dlg->GroupBox3->font().bold());
    EXPECT_FALSE(dlg->BtnDruckenRandlos->isEnabled());

    // The borderless setting turns FullPage on and starts a 2000 ms timer. The timer no longer
    // runs once it has moved the bold mark from GroupBox4 to GroupBox5, and WaitFor relies on
    // that.
    dlg->BtnDruckerEinstellungRandlosClick();
    EXPECT_TRUE(Printer().DevMode().FullPage);
    EXPECT_TRUE(dlg->GroupBox4->font().bold());
    EXPECT_TRUE(dlg->Timer1->isActive());
    EXPECT_EQ(dlg->Timer1->interval(), 2000);
    WaitFor([&] { return !dlg->Timer1->isActive(); }, "the dialog's timer to pass on to the next step");
    EXPECT_FALSE(dlg->GroupBox4->font().bold());
    EXPECT_TRUE(dlg->GroupBox5->font().bold());

    Printer().OutputFileName = dir.filePath(QStringLiteral("sheet2.pdf"));
    dlg->BtnDruckenRandlos->click();
    EXPECT_FALSE(dlg->Panel3->isHidden());
    EXPECT_TRUE(dlg->GroupBox6->font().bold());
    // After the second sheet the number field is empty, which keeps BtnFertig disabled, as in the
    // "" case above.
    EXPECT_FALSE(dlg->BtnFertig->isEnabled());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sheet1.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sheet2.pdf"))));
}

// The sheets are drawn landscape on A4 portrait paper: landscape (x, y)
// lies at paper (210 - y, x).
TEST(Kalibrierung, TestSheets)
{
    QTemporaryDir dir;
    UsePdfPrinter(dir, QStringLiteral("normal.pdf"));
    std::unique_ptr<TKalibrierung> dlg(TLocalizerForm::create<TKalibrierung>(nullptr));
    // Paper code 9 is A4, so the page is 210 x 297 mm, within 0.4 mm.
    PrinterSupport().SetPaperCode(9);
    PrinterSupport().SetBorderless(false);
    dlg->PrintNormalSheet();
    const QString normal = dir.filePath(QStringLiteral("normal.pdf"));
    const TPdfInfo info = PdfInfo(normal);
    EXPECT_EQ(info.Pages, 1);
    EXPECT_NEAR(info.PageSize.width(), 210, 0.4);
    EXPECT_NEAR(info.PageSize.height(), 297, 0.4);
    const int dpi = 300;
    const QImage sheet = RenderPdfPage(normal, 1, dpi);
    ASSERT_FALSE(sheet.isNull());
    // A pixel counts as dark when all three channels are below 100. Grey means within 20 of 0x80
    // in each channel.
    auto dark = [](QColor c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
    auto grey = [](QColor c) { return Near(c, QColor(0x80, 0x80, 0x80), 20); };
    // arrow marks: the edge from (28, 20) to (59, 20) of the one at (12, 12)
    EXPECT_TRUE(Near(PixelAtMm(sheet, dpi, 190, 45), QColor(0x80, 0x80, 0x80), 20));
    // Through the landscape-to-paper rule, landscape y 166 lies at paper x 210 - 166 = 44, inside
    // the x range 35..45.
    EXPECT_TRUE(AnyPixel(sheet, dpi, 35, 40, 45, 50, grey)) << "mark at (12, 166)";
    // bar 1 at landscape y 5.5..8.5, x 148.5 with its number left of x 142
    EXPECT_TRUE(AnyPixel(sheet, dpi, 201.3, 148.3, 204.7, 148.8, dark));
    // Landscape y 5.5..8.5 maps to paper x 201.5..204.5, and landscape x 136..142 is the paper y
    // range here.
    EXPECT_TRUE(AnyPixel(sheet, dpi, 200, 136, 206, 142, dark)) << "number 1";
    // bar 50 sits 4.9 mm further right than bar 1, its tick ends there
    EXPECT_TRUE(AnyPixel(sheet, dpi, 5.3, 153.2, 8.7, 153.7, dark));
    // With bars 0.1 mm apart, bar 50 ends at 148.5 + 49 * 0.1 = 153.4 mm. This is the 4.9 mm that
    // GetResult gives for 50, so nothing dark may follow from 153.9 mm on.
    EXPECT_FALSE(AnyPixel(sheet, dpi, 5.3, 153.9, 8.7, 155, dark));
    EXPECT_FALSE(AnyPixel(sheet, dpi, 201.3, 149.1, 204.7, 150, dark)) << "bar 1 ends at 148.5";
    // title area
    EXPECT_TRUE(AnyPixel(sheet, dpi, 175, 68, 189, 100, dark));
    // The render is kept beside the PDFs, inside the temporary directory. Only when
    // LUMI_SCREENSHOT_DIR is set is a copy stored outside it.
    sheet.save(dir.filePath(QStringLiteral("normal.png")));
    if (!qEnvironmentVariableIsEmpty("LUMI_SCREENSHOT_DIR"))
        sheet.save(qEnvironmentVariable("LUMI_SCREENSHOT_DIR") + QStringLiteral("/KalibrierBlatt1.png"));

    // The second sheet needs its own PDF file and borderless A4 before it is printed.
    UsePdfPrinter(dir, QStringLiteral("borderless.pdf"));
    PrinterSupport().SetPaperCode(9);
    PrinterSupport().SetBorderless(true);
    dlg->PrintBorderlessSheet();
    const QImage second = RenderPdfPage(dir.filePath(QStringLiteral("borderless.pdf")), 1, dpi);
    ASSERT_FALSE(second.isNull());
    // Red means a strong red channel with green and blue both below 120.
    auto red = [](QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; };
    // the red fold line across the paper at landscape x 148.5
    for (double x : {5.0, 105.0, 205.0})
        EXPECT_TRUE(AnyPixel(second, dpi, x, 148.2, x + 1, 148.8, red)) << x;
    // The fold line is thin: at x 100 nothing red lies between 140 and 147 mm, just above the
    // line.
    EXPECT_FALSE(AnyPixel(second, dpi, 100, 140, 101, 147, red));
    // Landscape (205, 54) lies at paper (156, 205), at the edge of this rectangle.
    EXPECT_TRUE(AnyPixel(second, dpi, 140, 200, 155, 210, dark)) << "\"2.\" at (205, 54)";
    if (!qEnvironmentVariableIsEmpty("LUMI_SCREENSHOT_DIR"))
        second.save(qEnvironmentVariable("LUMI_SCREENSHOT_DIR") + QStringLiteral("/KalibrierBlatt2.png"));
}

TEST(Kalibrierung, WordWrapOfTheHints)
{
    // The cases show the rule: a break keeps the trailing space on its line, a hyphen is a break
    // point, CR LF forces a break and is dropped, and a word longer than cols ("Einstellung", 11
    // of 10) stays whole on a line of its own.
    struct Case {
        const char* text;
        int cols;
        std::vector<const char*> lines;
    } cases[] = {
        {"eins zwei drei vier", 10, {"eins zwei ", "drei vier"}},
        {"eins\r\nzwei drei", 6, {"eins", "zwei ", "drei"}},
        {"Randlos-Einstellung gedruckt", 10, {"Randlos-", "Einstellung ", "gedruckt"}},
        {"kurz", 10, {"kurz"}},
    };
    for (const Case& c : cases) {
        TStringList lines;
        WrapTextToLines(c.text, c.cols, lines);
        // ASSERT stops the test on a wrong count, so lines[i] is never read past its end.
        ASSERT_EQ(lines.Count(), int(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(lines[int(i)], c.lines[i]) << c.text;
    }
}
