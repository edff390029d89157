/*
 * Prints a photobook document on the chosen printer, either one page per sheet or two pages side
 * by side on a folded sheet. Print() sets up the paper, may switch the document to borderless,
 * loads stored printer settings and shows the print dialog. It then stores FirstPage, LastPage,
 * PageSelection, Copies and RandlosverschiebungY, saves the settings and calls RunJob. RunJob
 * draws through PrintNormal or PrintFolded; the first StartPage begins the printer document and
 * sets FDC and FDivisor, and RunJob ends or aborts it. Elements that need blending are drawn into
 * a bitmap at reduced resolution by PrintAsBitmap; everything else is drawn straight to the
 * printer.
 */
#include "uFotobuchPrinter.h"

#include "SystemMemory.h"

#include "Application.h"
#include "FBPictureElement.h"
#include "MainFormStatusBar.h"
#include "Printers.h"
#include "SysUtils.h"
#include "uBitmapDrawContext.h"
#include "uDlgDruckAbbrechen.h"
#include "uFotobuchDocument.h"
#include "uPrinterSupport.h"
#include "uQwDruckDlg.h"
#include "uQwRegistry.h"
#include "ulocalize.h"

#include <QPushButton>
#include <cmath>
#include <memory>

namespace {

// Page colours are masked to their low 24 bits before they are compared with this, so bits above
// the RGB part never make a page count as coloured.
constexpr TColor White = 0xFFFFFF;

const char* const TextNoElements = "Es sind keine Elemente zum Drucken vorhanden.";
const char* const TextPreparing = "Drucken wird vorbereitet";
const char* const TextPrintingPage = "Drucke Seite %d von %d";
const char* const TextTwoSided = "Beidseitiges Drucken ist noch nicht implementiert";
const char* const TextSettings = "Bitte stellen Sie folgende Eigenschaften für den ausgewählten Drucker ein:";

// Runs once during static initialisation and registers each text as its own default under
// "TFotobuchPrinter", so Text() can look it up later; the bool itself is never read.
[[maybe_unused]] const bool TextsRegistered = [] {
    for (const char* text : {TextNoElements, TextPreparing, TextPrintingPage, TextTwoSided,
                             TextSettings, "Papierformat", "Papierart", "Randlosdruck",
                             "kein Randlosdruck"})
        Localizer().RegisterDefault(QStringLiteral("TFotobuchPrinter"), QString::fromUtf8(text),
                                    QString::fromUtf8(text));
    return true;
}();

QString Text(const TObject* Obj, const char* Key) { return LocalizedString(Obj, QString::fromUtf8(Key)); }

} // namespace

// An empty setting name gives an empty key, and LoadPrintSettings and SavePrintSettings then do
// nothing.
AnsiString PrintSettingsKey(int PrintSetting)
{
    const AnsiString name = GetPrintSettingName(PrintSetting);
    return name.empty() ? AnsiString() : "Druckeinstellung\\" + name;
}

TFotobuchPrinter::TFotobuchPrinter(TFBDocument* ADocument) : Document(ADocument) {}

TFotobuchPrinter::~TFotobuchPrinter() = default;

// Counts up to and including the last page with content, so trailing empty pages are dropped but
// empty pages before it count; for example, 5 pages with content only on pages 0 and 2 give 3.
int TFotobuchPrinter::GetPrintablePageCount() const
{
    for (int i = Document->Pages.Count() - 1; i >= 0; --i)
        if (Document->Pages.GetPage(i)->HasContent())
            return i + 1;
    return 0;
}

// The order matters: PromoteBorderless may change PrintSetting, which selects the settings key, so
// it runs before LoadPrintSettings. PreparePaper runs first so that stored settings can replace
// the paper.
void TFotobuchPrinter::Print()
{
    const int n = GetPrintablePageCount();
    if (n == 0) {
        PrintMessage(QMessageBox::Information, Text(this, TextNoElements));
        return;
    }
    // Only single pages and folded sheets can be printed; no job for anything else.
    if (Document->DocType != 0 && Document->DocType != 1) {
        // Any other document type returns without a message.
        if (Document->DocType == 2)
            PrintMessage(QMessageBox::Information, Text(this, TextTwoSided));
        return;
    }
    PreparePaper();
    PromoteBorderless();
    LoadPrintSettings();
    PrinterSupport().SetBorderless(Document->PrintBorderless);
    // PageSelection covers every page, not just the first n; the dialog gets a pointer to it and
    // may fill it for its own range choice.
    PageSelection.assign(size_t(Document->Pages.Count()), false);

    std::unique_ptr<TQwDruckDlg> dlg(
        TLocalizerForm::create<TQwDruckDlg>(ApplicationMainWidget()));
    dlg->SetFromPage(1);
    dlg->SetToPage(n);
    dlg->PageSelection = &PageSelection;
    dlg->SetInfoText(GetRequiredSettingsText());
    dlg->RandlosverschiebungY = RandlosverschiebungY;
    dlg->SettingsKey = PrintSettingsKey(Document->PrintSetting);
    dlg->Document = Document;
    // Only documents of type 1 reach this point besides type 0, so the print-position button
    // appears only for borderless folded sheets.
    dlg->BtnDruckposition->setVisible(Document->PrintBorderless && Document->DocType != 0);
    if (dlg->Execute() != QDialog::Accepted)
        return;

    switch (dlg->RangeChoice()) {
    case 0:
        FirstPage = 0;
        LastPage = n - 1;
        std::fill(PageSelection.begin(), PageSelection.end(), true);
        break;
    case 1:
        // Dialog numbers are 1-based and are clamped into 0..n-1; with n = 5, From 0 and To 9 give
        // pages 0..4. If From is greater than To, no page is marked.
        FirstPage = std::clamp(dlg->FromPage() - 1, 0, n - 1);
        LastPage = std::clamp(dlg->ToPage() - 1, 0, n - 1);
        std::fill(PageSelection.begin(), PageSelection.end(), false);
        for (int i = FirstPage; i <= LastPage; ++i)
            PageSelection[size_t(i)] = true;
        break;
    // For any other choice, PageSelection keeps whatever the dialog wrote into it, and the whole
    // range 0..n-1 is scanned.
    default:
        FirstPage = 0;
        LastPage = n - 1;
        break;
    }

    Copies = dlg->Copies();
    // The printer makes the copies when it can; otherwise the job repeats the
    // pages and the printer makes one.
    if (PrinterSupport().GetMaxCopies() >= Copies) {
        PrinterSupport().SetCopies(Copies);
        // With Copies reset to 1, PrintNormal and PrintFolded make a single pass.
        Copies = 1;
    } else {
        PrinterSupport().SetCopies(1);
    }
    RandlosverschiebungY = dlg->RandlosverschiebungY;
    SavePrintSettings();
    // The dialog is destroyed before the job starts.
    dlg.reset();
    RunJob();
}

// The first case that applies wins: an explicit paper code, then explicit paper dimensions, then a
// size taken from the page. A folded sheet is the page height by twice the page width, so a 210 x
// 297 page gives 297 x 420. A4 is the fallback.
void TFotobuchPrinter::PreparePaper()
{
    TPrinterSupport& ps = PrinterSupport();
    TFBDocument& d = *Document;
    if (d.PrintPaperSize >= 1)
        ps.SetPaperCode(d.PrintPaperSize);
    else if (d.PrintPaperWidth > 0 && d.PrintPaperHeight > 0)
        ps.SetCustomPaper(d.PrintPaperWidth, d.PrintPaperHeight);
    else if (d.DocType == 0)
        ps.SetCustomPaper(d.PageWidth, d.PageHeight);
    else if (d.DocType == 1)
        ps.SetCustomPaper(d.PageHeight, 2 * d.PageWidth);
    else
        ps.SetPaperCode(DMPAPER_A4);
}

// The first page whose colour is not white switches the document to borderless and maps print
// setting 6 to 5 and 9 to 10. A document that is already borderless, or has only white pages, is
// left unchanged.
void TFotobuchPrinter::PromoteBorderless()
{
    TFBDocument& d = *Document;
    if (d.PrintBorderless)
        return;
    for (int i = 0; i < d.Pages.Count(); ++i)
        if ((d.Pages.GetPage(i)->PageColor & 0xFFFFFF) != White) {
            d.PrintBorderless = true;
            if (d.PrintSetting == 6)
                d.PrintSetting = 5;
            else if (d.PrintSetting == 9)
                d.PrintSetting = 10;
            return;
        }
}

void TFotobuchPrinter::LoadPrintSettings()
{
    const AnsiString key = PrintSettingsKey(Document->PrintSetting);
    if (key.empty())
        return;
    TQwRegIniFile& reg = TQwRegIniFile::Instance();
    TPrinter& p = Printer();
    const QString name = reg.ReadWideString(key, "Drucker", QString());
    // A stored printer name that is missing or no longer listed gives -1, and the current printer
    // and paper stay as they are.
    const int index = name.isEmpty() ? -1 : int(p.Printers().indexOf(name));
    if (index < 0)
        return;
    // The paper prepared for the document stays unless fitting stored settings
    // replace it.
    PrinterSupport().SelectPrinterKeepingChoices(index);
    const int32_t size = reg.GetDataSize(key, "DeviceMode");
    if (size > 0) {
        // Settings that do not fit this printer, or damaged ones, leave its defaults.
        std::vector<uint8_t> block(size_t(size), 0);
        TDeviceMode mode;
        try {
            // The number of bytes actually read, which may be fewer than size, is what FromBytes
            // gets to parse.
            const int32_t read = reg.ReadBinaryData(key, "DeviceMode", block.data(), size);
            if (mode.FromBytes(block.data(), size_t(read)) && p.Fits(mode))
                p.SetDevMode(mode);
        } catch (const Exception&) {
        }
    }
    if (Document->PrintBorderless) {
        RandlosverschiebungY = -1.2f;
        // The borderless offset is stored per printer in a subkey named after the printer, with
        // -1.2 when nothing is stored.
        RandlosverschiebungY = float(reg.ReadFloat(key + "\\" + toAnsi(p.PrinterName()),
                                                   "RandlosverschiebungY", -1.2));
    }
    // Copies start at 1 whatever the loaded mode held; Print sets the dialog's count afterwards.
    PrinterSupport().SetCopies(1);
}

// Writes under the same key that LoadPrintSettings reads: the printer name, the whole device mode
// as bytes and, for borderless documents, the offset per printer.
void TFotobuchPrinter::SavePrintSettings()
{
    const AnsiString key = PrintSettingsKey(Document->PrintSetting);
    if (key.empty())
        return;
    TQwRegIniFile& reg = TQwRegIniFile::Instance();
    TPrinter& p = Printer();
    reg.WriteWideString(key, "Drucker", p.PrinterName());
    const std::vector<uint8_t> block = p.DevMode().ToBytes();
    reg.WriteBinaryData(key, "DeviceMode", block.data(), int32_t(block.size()));
    if (Document->PrintBorderless)
        reg.WriteFloat(key + "\\" + toAnsi(p.PrinterName()), "RandlosverschiebungY",
                       RandlosverschiebungY);
}

// The paper type line is left out when its caption is empty; lines are joined with CRLF.
QString TFotobuchPrinter::GetRequiredSettingsText() const
{
    QStringList lines;
    lines << Text(this, TextSettings) << QString();
    lines << QStringLiteral("- ") + Text(this, "Papierformat") + QStringLiteral(": ") +
                 fromAnsi(Document->GetPrintPaperCaption());
    const QString type = fromAnsi(Document->GetPrintPaperTypeCaption());
    if (!type.isEmpty())
        lines << QStringLiteral("- ") + Text(this, "Papierart") + QStringLiteral(": ") + type;
    lines << QStringLiteral("- ") +
                 Text(this, Document->PrintBorderless ? "Randlosdruck" : "kein Randlosdruck");
    return lines.join(QStringLiteral("\r\n"));
}

QString TFotobuchPrinter::MakeJobTitle(const QString& Title)
{
    QString t = Title;
    for (QChar c : {QLatin1Char('+'), QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char('&')})
        t.replace(c, QLatin1Char(' '));
    t.remove(QLatin1Char('\''));
    t.remove(QLatin1Char('"'));
    return t;
}

// Returns the smallest divisor that brings the resolution to 365 dpi or below: 300 dpi gives 1,
// 600 gives 2 (300) and 1200 gives 4 (300).
int TFotobuchPrinter::ResolutionDivisor(int LogPixelsY)
{
    int d = 1;
    while (double(LogPixelsY) / d > 365.0)
        ++d;
    return d;
}

// The flag latches: once a cancel is seen it stays set until RunJob clears it, so later checks
// stop immediately.
bool TFotobuchPrinter::Cancelled()
{
    if (!FCancelled && IsPrintCancelled())
        FCancelled = true;
    return FCancelled;
}

// The first call begins the document and creates the context and divisor; later calls only start a
// new page. A job in which no page is drawn therefore never begins a document.
TPrinterDrawContext& TFotobuchPrinter::StartPage()
{
    TPrinter& p = Printer();
    if (FDC) {
        p.NewPage();
    } else {
        p.BeginDoc();  // a job that cannot start names the file and the cause
        FDC = std::make_unique<TPrinterDrawContext>();
        FDivisor = ResolutionDivisor(p.LogPixelsY());
    }
    return *FDC;
}

void TFotobuchPrinter::RunJob()
{
    TPrinter& p = Printer();
    p.Title = MakeJobTitle(ApplicationTitle());
    TDeviceMode mode = p.DevMode();
    // The orientation is fixed before any page begins the document.
    mode.Orientation = 0;
    p.SetDevMode(mode);
    FCancelled = false;
    ShowPrintProgress(Text(this, TextPreparing));
    try {
        if (Document->DocType == 0)
            PrintNormal();
        else if (Document->DocType == 1)
            PrintFolded();
        // FDC is cleared before the job ends or aborts, so the next job's first StartPage begins a
        // fresh document. On an exception the same cleanup runs before the exception is rethrown.
        FDC.reset();
        if (FCancelled)
            p.Abort();
        else if (p.Printing())
            p.EndDoc();  // its failure names the file and the cause
    } catch (...) {
        FDC.reset();
        if (p.Printing())
            p.Abort();
        ClosePrintProgress();
        throw;
    }
    ClosePrintProgress();
    // The pages' bitmaps are freed; their memory goes back to the system.
    ReleaseFreeMemory();
}

void TFotobuchPrinter::PrintNormal()
{
    // The progress counts the pages this pass prints ("Drucke Seite 2 von 2"),
    // never a page number against the count ("Seite 5 von 2").
    auto printed = [this](int i) {
        return PageSelection[size_t(i)] && Document->Pages.GetPage(i)->HasContent();
    };
    int total = 0;
    for (int i = FirstPage; i <= LastPage; ++i)
        if (printed(i))
            ++total;
    // Each pass prints the whole selection once and restarts the page counter. A cancel breaks
    // only the current pass, but the latched flag stops every later pass at its first page.
    for (int pass = 0; pass < Copies; ++pass) {
        int counter = 1;
        for (int i = FirstPage; i <= LastPage; ++i) {
            if (!printed(i))
                continue;
            TFBPage& page = *Document->Pages.GetPage(i);
            if (Cancelled())
                break;
            TPrinterDrawContext& DC = StartPage();
            ShowPrintProgress(FillPlaceholders(Text(this, TextPrintingPage),
                                               {QString::number(counter++), QString::number(total)}));
            DC.Transformation->Push();
            SetupPageTransform(DC);
            // Print settings 7 and 8 turn the page by 180 degrees about fixed points given in
            // millimetres, the unit set by SetupPageTransform.
            if (Document->PrintSetting == 7)
                DC.Transformation->RotateAt(105, 148.5f, 180);
            else if (Document->PrintSetting == 8)
                DC.Transformation->RotateAt(105, 74.25f, 180);
            PrintPage(DC, page);
            DC.Transformation->Pop();
        }
    }
}

// Pages are paired as 2k and 2k+1 on sheet k; with an odd page count the last page is never
// printed. A sheet is chosen if either of its pages is selected.
void TFotobuchPrinter::PrintFolded()
{
    TFBDocument& d = *Document;
    const int sheets = d.Pages.Count() / 2;
    auto chosen = [this](int k) { return PageSelection[size_t(2 * k)] || PageSelection[size_t(2 * k + 1)]; };
    int total = 0;
    for (int k = 0; k < sheets; ++k)
        if (chosen(k))
            ++total;
    for (int pass = 0; pass < Copies; ++pass) {
        int counter = 1;  // each pass counts its sheets from one
        for (int k = 0; k < sheets; ++k) {
            if (!chosen(k))
                continue;
            TFBPage& left = *d.Pages.GetPage(2 * k);
            TFBPage& right = *d.Pages.GetPage(2 * k + 1);
            if (!left.HasContent() && !right.HasContent())
                continue;
            if (Cancelled())
                break;
            TPrinterDrawContext& DC = StartPage();
            ShowPrintProgress(FillPlaceholders(Text(this, TextPrintingPage),
                                               {QString::number(counter), QString::number(total)}));
            ++counter;
            TTransformation& t = *DC.Transformation;
            t.Push();
            SetupPageTransform(DC);
            // The borderless offset moves the sheet vertically before it is rotated by -90
            // degrees.
            if (d.PrintBorderless)
                t.Translate(0, RandlosverschiebungY);
            t.RotateAt(0, 0, -90);
            // The left page is placed first. The right page is then moved by half the paper
            // height, and each page is clipped to its own page rectangle so that neither spills
            // onto the other.
            t.Translate(-d.PrintPaperHeight, 0);
            DC.ClipRect(0, 0, d.PageWidth, d.PageHeight, RGN_COPY);
            PrintPage(DC, left);
            DC.RestoreClip();
            t.Translate(d.PrintPaperHeight / 2, 0);
            DC.ClipRect(0, 0, d.PageWidth, d.PageHeight, RGN_COPY);
            PrintPage(DC, right);
            DC.RestoreClip();
            t.Pop();
        }
    }
}

// Removes the printer's unprintable offset, then scales millimetres to device pixels; at 600 dpi
// that is about 23.62 pixels per millimetre. Print setting 4 also turns the page by 180 degrees
// about its centre.
void TFotobuchPrinter::SetupPageTransform(TPrinterDrawContext& DC)
{
    TPrinter& p = Printer();
    TTransformation& t = *DC.Transformation;
    t.Translate(float(-p.PhysicalOffsetX()), float(-p.PhysicalOffsetY()));
    t.Scale(float(p.LogPixelsX() / 25.4), float(p.LogPixelsY() / 25.4));
    if (Document->PrintSetting == 4)
        t.RotateAt(Document->PageWidth / 2, Document->PageHeight / 2, 180);
}

// The background is a 64 x 64 bitmap stretched over the page's device bounds. Pictures, calendars
// and other elements are then drawn in that order. A cancel is checked before each element and
// returns with the page only partly drawn.
void TFotobuchPrinter::PrintPage(TPrinterDrawContext& DC, TFBPage& Page)
{
    if ((Page.PageColor & 0xFFFFFF) != White) {
        TBitmap fill;
        fill.SetPixelFormat(pf32bit);
        fill.SetSize(64, 64);
        fill.Image().fill(toQColor(Page.PageColor));
        const TRect r = DC.Transformation->TransformBounds(0, 0, Document->PageWidth, Document->PageHeight);
        DC.DrawBitmap(fill, r.Left, r.Top, r.Right, r.Bottom);
    }
    for (int i = 0; i < Page.Pictures.Count(); ++i) {
        if (Cancelled())
            return;
        PrintPictureElement(DC, Page, i);
    }
    for (int i = 0; i < Page.Calendars.Count(); ++i) {
        if (Cancelled())
            return;
        Page.Calendars.GetItem(i)->Draw(DC, 0);
    }
    for (int i = 0; i < Page.Elements.Count(); ++i) {
        if (Cancelled())
            return;
        PrintOtherElement(DC, Page, i);
    }
}

// Renders Draw into an off-screen bitmap at 1/FDivisor of device resolution, over a white or
// page-coloured background, and stretches it over the device rectangle R. Angle only enlarges the
// bounds by rotating them about their centre before mapping; the drawing is not rotated here.
void TFotobuchPrinter::PrintAsBitmap(TPrinterDrawContext& DC, TFBPage& Page, const TRectF& Bounds,
                                     float Angle,
                                     const std::function<void(TBitmapDrawContext&)>& Draw)
{
    TTransformation& t = *DC.Transformation;
    const float cx = (Bounds.Left + Bounds.Right) / 2;
    const float cy = (Bounds.Top + Bounds.Bottom) / 2;
    auto mapped = [&] {
        t.Push();
        if (Angle != 0)
            t.RotateAt(cx, cy, Angle);
        const TRect r = t.TransformBounds(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
        t.Pop();
        return r;
    };
    // Where the page origin lies on the printer: scaling by 1/d in page units
    // maps a printer pixel p to (p - o) / d + o of the reduced bitmap.
    const float ox = t.Matrix()[2];
    const float oy = t.Matrix()[5];
    TRect R = mapped();
    t.Push();
    t.ScaleUniform(1.0f / float(FDivisor));
    // R is the element's rectangle in device pixels; r is the same rectangle at reduced
    // resolution, which sets the bitmap's size.
    TRect r = mapped();
    // Only the part on the paper is rendered, so that an element reaching far
    // beyond it (a damaged document) gets no bitmap of its whole size.
    const TRect& paper = DC.DeviceBounds;
    if (R.Left < paper.Left || R.Top < paper.Top || R.Right > paper.Right || R.Bottom > paper.Bottom) {
        const double d = FDivisor;
        // With d = 2 and o = 100, a device edge at 300 maps to (300 - 100) / 2 + 100 = 200, and
        // full(200) gives back 300.
        auto reduced = [d](double P, double O) { return (P - O) / d + O; };
        auto full = [d](double Q, double O) { return int32_t(Round((Q - O) * d + O)); };
        TRect visible;
        if (IntersectRect(visible, R, paper))
            r = TRect{std::max(r.Left, int32_t(std::floor(reduced(visible.Left, ox)))),
                      std::max(r.Top, int32_t(std::floor(reduced(visible.Top, oy)))),
                      std::min(r.Right, int32_t(std::ceil(reduced(visible.Right, ox)))),
                      std::min(r.Bottom, int32_t(std::ceil(reduced(visible.Bottom, oy))))};
        // An element wholly off the paper draws nothing; the scale push is undone before
        // returning.
        if (IsRectEmpty(visible) || IsRectEmpty(r)) {
            t.Pop();
            return;
        }
        // Each bitmap pixel covers d x d printer pixels.
        R = TRect{full(r.Left, ox), full(r.Top, oy), full(r.Right + 1, ox), full(r.Bottom + 1, oy)};
    }
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    // Edges are inclusive, so the bitmap is one pixel larger than the difference of its edges;
    // this is also why R is rebuilt from Right + 1 and Bottom + 1.
    bitmap.SetSize(r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    bitmap.Image().fill(Qt::white);
    {
        TBitmapDrawContext bdc(bitmap);
        bdc.Transformation->Translate(float(-r.Left), float(-r.Top));
        // Page coordinates go through the reduced printer transform, and are then shifted so that
        // r's corner becomes bitmap pixel 0,0.
        bdc.Transformation->Multiply(t);
        if ((Page.PageColor & 0xFFFFFF) != White) {
            bdc.GetBrush().SetColor(Page.PageColor);
            bdc.GetBrush().SetStyle(bsSolid);
            bdc.SetPenStyle(psClear);
            bdc.Rectangle(0, 0, Document->PageWidth, Document->PageHeight);
            bdc.SetPenStyle(psSolid);
        }
        Draw(bdc);
    }
    // Undoes the ScaleUniform push, restoring the full-resolution transform before the bitmap is
    // placed.
    t.Pop();
    DC.DrawBitmap(bitmap, R.Left, R.Top, R.Right, R.Bottom);
}

// Pictures without an image are skipped. Bounds grow by 2 for shadows and by the border width.
// Every picture up to and including Index is redrawn, so earlier pictures beneath it show
// correctly in the bitmap that covers the area.
void TFotobuchPrinter::PrintPictureElement(TPrinterDrawContext& DC, TFBPage& Page, int Index)
{
    auto* e = static_cast<TFBPictureElement*>(Page.Pictures.GetItem(Index));
    if (!e->HasPicture())
        return;
    float w = e->Width, h = e->Height;
    // For a rotated picture, w and h become the size of its rotated bounding box, which is why
    // PrintAsBitmap gets an angle of 0.
    if (e->Angle != 0)
        e->GetBoundingSize(w, h);
    TRectF b{e->CenterX - w / 2, e->CenterY - h / 2, e->CenterX + w / 2, e->CenterY + h / 2};
    float grow = Document->PicturesHaveShadows ? 2.0f : 0.0f;
    if (e->BorderWidth > 0)
        grow += e->BorderWidth;
    b = TRectF{b.Left - grow, b.Top - grow, b.Right + grow, b.Bottom + grow};
    PrintAsBitmap(DC, Page, b, 0, [&](TBitmapDrawContext& bdc) {
        for (int i = 0; i <= Index; ++i)
            Page.Pictures.GetItem(i)->Draw(bdc, 0);
    });
}

// Elements without a shadow are drawn straight to the printer. Shadowed ones are drawn into a
// bitmap over everything beneath them: all pictures, all calendars and the elements up to and
// including Index.
void TFotobuchPrinter::PrintOtherElement(TPrinterDrawContext& DC, TFBPage& Page, int Index)
{
    TFBElement* e = Page.Elements.GetItem(Index);
    if (!e->HasShadow()) {
        e->Draw(DC, 0);
        return;
    }
    const TRectF b{e->GetLeft(), e->GetTop(), e->GetRight(), e->GetBottom()};
    PrintAsBitmap(DC, Page, b, e->Angle, [&](TBitmapDrawContext& bdc) {
        for (int i = 0; i < Page.Pictures.Count(); ++i)
            Page.Pictures.GetItem(i)->Draw(bdc, 0);
        for (int i = 0; i < Page.Calendars.Count(); ++i)
            Page.Calendars.GetItem(i)->Draw(bdc, 0);
        for (int i = 0; i <= Index; ++i)
            Page.Elements.GetItem(i)->Draw(bdc, 0);
    });
}
