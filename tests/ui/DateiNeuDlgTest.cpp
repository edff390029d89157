/*
 * Tests the new-project wizard: the tree of format and layout steps it offers, moving forward and
 * back through that tree, the documents it builds, and the previews it shows. RunWizard replaces
 * the modal loop with ShowModalHook, so each test drives the dialog from a callback and reads back
 * the result that Execute returns; the hook is cleared after each run. Built documents are
 * compared byte for byte, through the project file that Bytes saves, with documents made by the
 * catalogue's Setup routines. Recursive walks visit every step of the tree, and LargestWhiteArea
 * judges each preview by its largest white rectangle.
 */
#include <gtest/gtest.h>

#include "Canvas.h"
#include "Classes.h"
#include "FDateiNeuDlg.h"
#include "FSFormKalender.h"
#include "uDataFile.h"
#include "uFotobuchDocument.h"
#include "uFotobuchSetup.h"
#include "uBitmapDrawContext.h"
#include "uDocDrawer.h"
#include "uModalDialog.h"
#include "ulocalize.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QDate>
#include <QSpinBox>

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The bytes of the document's project file.
std::string Bytes(TFBDocument& Doc)
{
    // Leaving the inner block destroys the data file before the stream's memory is read, so the
    // bytes include whatever it writes when it is closed; two documents compare equal only when
    // they save identical bytes.
    TMemoryStream stream;
    {
        TMemoryDataFile file(stream);
        Doc.SaveToDataFile(file);
    }
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Runs the wizard on Doc with Drive standing in for the user.
int RunWizard(TFBDocument& Doc, const std::function<void(TDateiNeuDlg&)>& Drive)
{
    std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
    // The result is set to 0 before Drive runs, so a callback that neither builds, cancels nor
    // opens leaves 0, as the test of codes without a product expects.
    ShowModalHook = [&](QDialog& D) {
        D.setResult(0);
        Drive(static_cast<TDateiNeuDlg&>(D));
        return D.result();
    };
    // Execute returns the dialog's result, which the tests below expect as 1 after a build, 2
    // after a cancel, and mrDateiOeffnen after the open button.
    const int result = dlg->Execute(&Doc);
    ShowModalHook = nullptr;
    return result;
}

void Select(TDateiNeuDlg& Dlg, int Row)
{
    Dlg.lbSteps->setCurrentRow(Row);
}

void Key(QWidget* W, int K)
{
    // Only a key press is sent, with no release; the Backspace tests rely on the list reacting to
    // the press alone.
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
}

QStringList Items(const QListWidget* List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items.append(List->item(i)->text());
    return items;
}

}  // namespace

TEST(DateiNeuDlg, FirstPageListsTheFormatsWithTheFirstChosen)
{
    std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Neues Projekt anlegen"));
    EXPECT_EQ(dlg->size(), QSize(580, 386));
    EXPECT_EQ(dlg->lblCaption->text(), QString::fromUtf8("Wählen Sie Ihr Format"));
    EXPECT_EQ(Items(dlg->lbSteps), (QStringList{QStringLiteral("PocketBooklet"), QStringLiteral("Photobook 4:6"),
                                                QStringLiteral("10x15 Singles"), dlg->Root()->Child(3)->Name,
                                                dlg->Root()->Child(3)->Name + QStringLiteral(" Randlos"),
                                                QString::fromUtf8("Weitere Fotobücher"),
                                                QString::fromUtf8("Einzelbilder und Bögen"), QStringLiteral("Kalender")}));
    // The fourth format's name, and the borderless variant built from it, are read from the tree;
    // only its lower-case form is fixed here.
    EXPECT_EQ(dlg->Root()->Child(3)->Name.toLower(), QStringLiteral("photobook 8:5"));
    EXPECT_EQ(dlg->lbSteps->currentRow(), 0);
    EXPECT_EQ(dlg->ChosenStep(), dlg->Root()->Child(0));
    EXPECT_FALSE(dlg->BtnZurueck->isEnabled());
    EXPECT_EQ(dlg->BtnWeiter->text(), QStringLiteral("Weiter >>"));
    // The booklet's preview is decoded from its JPEG resource.
    ASSERT_FALSE(dlg->imgWizzard->pixmap().isNull());
    // Every preview is 400 by 300 pixels.
    EXPECT_EQ(dlg->imgWizzard->pixmap().size(), QSize(400, 300));
}

TEST(DateiNeuDlg, TreeOfProductsAndLayouts)
{
    std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
    const TWizzardStep* root = dlg->Root();
    struct Row {
        int Code;
        const char* Picture;
        int Children;
    };
    // For each format, in list order: its product code, which is 0 for every format that opens a
    // further list, its preview resource, and the number of layouts under it.
    const Row rows[] = {{0, "WIZ_PHOTOBOOKLET", 2}, {11, "WIZ_PHOTOBOOK_4_6", 0}, {21, "WIZ_10X15_SINGLES", 0},
                        {0, "WIZ_PHOTOBOOK_8_5_TRADITION", 3}, {0, "WIZ_PHOTOBOOK_8_5_FULLSIZE_R", 4},
                        {0, "WIZ_PHOTOBOOK_8_6_M", 3},          {0, "WIZ_DINA4", 7},
                        {0, "WIZ_KALENDER_A4_1", 2}};
    ASSERT_EQ(root->ChildCount(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(root->Child(i)->ProductCode, rows[i].Code);
        EXPECT_EQ(root->Child(i)->PictureName, QString::fromLatin1(rows[i].Picture));
        EXPECT_EQ(root->Child(i)->ChildCount(), rows[i].Children);
        EXPECT_EQ(root->Child(i)->Parent, root);
        EXPECT_EQ(root->IndexOfChild(root->Child(i)), i);
    }
    // IndexOfChild looks only at direct children, so a grandchild of the root gives -1.
    EXPECT_EQ(root->IndexOfChild(root->Child(0)->Child(0)), -1);
    // Row 4 is the borderless variant of the fourth format; its four layouts come in the order of
    // the codes 44, 41, 42 and 43.
    const TWizzardStep* randlos = root->Child(4);
    EXPECT_EQ(randlos->Caption, root->Child(3)->Name + QString::fromUtf8(" Randlos - Wählen Sie Ihr Grundlayout"));
    const int codes[] = {44, 41, 42, 43};
    const char* names[] = {"Fullsize", "Tradition", "Horizon", "Verticon"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(randlos->Child(i)->ProductCode, codes[i]);
        EXPECT_EQ(randlos->Child(i)->Name, QString::fromLatin1(names[i]));
    }
    EXPECT_EQ(root->Child(5)->Caption, QString::fromUtf8("Weitere Fotobücher - Wählen Sie Ihr Format"));
    EXPECT_EQ(root->Child(7)->Child(1)->Caption, QString::fromUtf8("Kalender A5 - Wählen Sie Ihr Grundlayout"));
    EXPECT_EQ(root->Child(0)->Child(1)->Name, QStringLiteral("Border"));
    EXPECT_EQ(root->Child(0)->Child(1)->PictureName, QStringLiteral("WIZ_PHOTOBOOKLETBORDER"));
    // Every preview the tree names is carried and decodes.
    std::function<void(const TWizzardStep*)> check = [&](const TWizzardStep* S) {
        for (const auto& c : S->Children) {
            dlg->ShowChoice(c.get());
            EXPECT_EQ(dlg->imgWizzard->pixmap().size(), QSize(400, 300)) << c->PictureName.toStdString();
            check(c.get());
        }
    };
    check(root);
}

TEST(DateiNeuDlg, ForwardBackAndBackspace)
{
    std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
    // Backspace on the first page does nothing.
    Key(dlg->lbSteps, Qt::Key_Backspace);
    // On the root there is no step to return to, so the current step stays the root.
    EXPECT_EQ(dlg->CurrentStep(), dlg->Root());

    Select(*dlg, 3);
    EXPECT_EQ(dlg->ChosenStep(), dlg->Root()->Child(3));
    EXPECT_EQ(dlg->BtnWeiter->text(), QStringLiteral("Weiter >>"));
    // Weiter on a format that has layouts opens its layout list. The caption then names the
    // format, Zurueck is enabled, and Weiter reads "OK" because the selected layout is a leaf.
    dlg->BtnWeiter->click();
    EXPECT_EQ(dlg->CurrentStep(), dlg->Root()->Child(3));
    EXPECT_EQ(dlg->lblCaption->text(), dlg->Root()->Child(3)->Name + QString::fromUtf8(" - Wählen Sie Ihr Grundlayout"));
    EXPECT_EQ(Items(dlg->lbSteps), (QStringList{"Tradition", "Horizon", "Verticon"}));
    EXPECT_TRUE(dlg->BtnZurueck->isEnabled());
    EXPECT_EQ(dlg->BtnWeiter->text(), QStringLiteral("OK"));

    // Back returns to the formats with the format just left selected.
    Key(dlg->lbSteps, Qt::Key_Backspace);
    EXPECT_EQ(dlg->CurrentStep(), dlg->Root());
    EXPECT_EQ(dlg->lbSteps->currentRow(), 3);
    EXPECT_EQ(dlg->ChosenStep(), dlg->Root()->Child(3));
    EXPECT_FALSE(dlg->BtnZurueck->isEnabled());

    dlg->BtnWeiter->click();
    // Zurueck restores row 3 in the same way as Backspace.
    dlg->BtnZurueck->click();
    EXPECT_EQ(dlg->lbSteps->currentRow(), 3);

    // A leaf reads "OK".
    Select(*dlg, 1);
    // Row 1 has no layouts, so Weiter already reads "OK" on the first page.
    EXPECT_EQ(dlg->BtnWeiter->text(), QStringLiteral("OK"));
}

// For every product of the tree, the document the wizard builds is the
// catalogue's own, with the wizard's name.
TEST(DateiNeuDlg, BuildsEveryProductOfTheTree)
{
    // Each case gives the format row, the layout row under it (or -1 when the format is itself a
    // leaf), the catalogue routine and page count that build the same product, and the start and
    // tail of the name the wizard gives it.
    struct Case {
        int Row, Child;
        void (*Setup)(TFBDocument*, int);
        int Pages;
        const char* Key;     // Default text the name starts with; null: the catalogue's name stays
        const char* Suffix;
    };
    const Case cases[] = {
        {0, 0, SetupPocketBookletFullsize, 32, "PocketBooklet", ""},
        {0, 1, SetupPocketBookletBorder, 32, "PocketBooklet", ""},
        {1, -1, SetupPhotobook46, 32, nullptr, ""},
        {2, -1, SetupSingles10x15, 50, "10x15 singles", ""},
        {3, 0, SetupPhotobook85Tradition, 24, "Photobook 8:5", " - Tradition"},
        {3, 1, SetupPhotobook85Horizon, 24, "Photobook 8:5", " - Horizon"},
        {3, 2, SetupPhotobook85Verticon, 24, "Photobook 8:5", " - Verticon"},
        {4, 0, SetupPhotobook85RandlosFullpage, 24, "Photobook 8:5", " \x96 Fullsize"},
        {4, 1, SetupPhotobook85RandlosTradition, 24, "Photobook 8:5", " - Tradition"},
        {4, 2, SetupPhotobook85RandlosHorizon, 24, "Photobook 8:5", " - Horizon"},
        {4, 3, SetupPhotobook85RandlosVerticon, 24, "Photobook 8:5", " - Verticon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "/" << c.Child);
        TFBDocument built;
        // The document starts from the default setup, so the wizard must replace all of it for the
        // bytes to match a document built from empty.
        SetupDefaultDocument(&built);
        const int result = RunWizard(built, [&](TDateiNeuDlg& D) {
            Select(D, c.Row);
            D.BtnWeiter->click();
            if (c.Child >= 0) {
                Select(D, c.Child);
                D.BtnWeiter->click();
            }
        });
        EXPECT_EQ(result, 1);
        TFBDocument expected;
        c.Setup(&expected, c.Pages);
        if (c.Key)
            expected.Dokumentname = toAnsi(LocalizedDefaultString(QString::fromLatin1(c.Key))) + c.Suffix;
        EXPECT_EQ(built.Pages.Count(), expected.Pages.Count());
        EXPECT_EQ(built.Dokumentname, expected.Dokumentname);
        // Comparing the saved bytes covers every page and setting, not only the count and the name
        // checked above.
        EXPECT_TRUE(Bytes(built) == Bytes(expected));
    }
}

TEST(DateiNeuDlg, DoubleClickOnALeafBuildsAtOnce)
{
    TFBDocument doc;
    const int result = RunWizard(doc, [](TDateiNeuDlg& D) {
        Select(D, 1);
        // A double click on a leaf builds at once, without Weiter; row 1 builds 32 pages.
        emit D.lbSteps->itemDoubleClicked(D.lbSteps->item(1));
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(doc.Pages.Count(), 32);
}

TEST(DateiNeuDlg, CancelAndOpenLeaveTheDocument)
{
    TFBDocument doc;
    SetupDefaultDocument(&doc);
    const std::string before = Bytes(doc);
    // Cancel and reject both give 2, and the open button gives mrDateiOeffnen; none of them builds
    // anything.
    EXPECT_EQ(RunWizard(doc, [](TDateiNeuDlg& D) { D.BtnAbbrechen->click(); }), 2);
    EXPECT_EQ(RunWizard(doc, [](TDateiNeuDlg& D) { static_cast<QDialog&>(D).reject(); }), 2);
    EXPECT_EQ(RunWizard(doc, [](TDateiNeuDlg& D) { D.BtnDateiOeffnen->click(); }), TDateiNeuDlg::mrDateiOeffnen);
    // Codes without a product build nothing and leave the dialog open.
    EXPECT_EQ(RunWizard(doc,
                        [](TDateiNeuDlg& D) {
                            // None of these codes names a product, so Build changes nothing and
                            // the result stays at the 0 that RunWizard set.
                            for (int code : {0, -1, 5, 122, 1000})
                                D.Build(code);
                        }),
              0);
    // After all four runs the document must still save exactly the bytes it had before.
    EXPECT_TRUE(Bytes(doc) == before);
}

TEST(DateiNeuDlg, BuildsProductsOutsideTheTreeByCode)
{
    struct Case {
        int Code;
        void (*Setup)(TFBDocument*, int);
        int Arg;
    };
    const Case cases[] = {{22, SetupSingles13x18, 50},       {52, SetupPhotobook86Horizon, 24},
                          {81, SetupDINA4, 30},              {104, SetupOrvaneFlaschenetikett, 20},
                          {121, SetupPhotobookProRandlosHorizon, 40}, {71, SetupKalenderA5PictureLeft, 2027}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        TFBDocument doc;
        EXPECT_EQ(RunWizard(doc,
                            [&](TDateiNeuDlg& D) {
                                // A step outside the catalogue tree is added under the root and
                                // shown before building. Its Value "2027" matches the year
                                // expected for calendar code 71, the only case here that takes a
                                // year.
                                TWizzardStep* step = D.Root()->AddChild();
                                step->ProductCode = c.Code;
                                step->Value = QStringLiteral("2027");
                                D.ShowChoice(step);
                                D.Build(c.Code);
                            }),
                  1);
        TFBDocument expected;
        c.Setup(&expected, c.Arg);
        EXPECT_TRUE(Bytes(doc) == Bytes(expected));
    }
}

namespace {

// The catalogue routine and the count (or year) the wizard builds each code with.
struct TProduct {
    int Code;
    void (*Setup)(TFBDocument*, int);
    int Arg;  // 0: the calendar's year
};
// Listed in ascending code order, because the sorted codes of the tree's leaves are compared with
// this order below.
const TProduct Products[] = {
    {1, SetupPocketBookletFullsize, 32},        {2, SetupPocketBookletBorder, 32},
    {11, SetupPhotobook46, 32},                 {21, SetupSingles10x15, 50},
    {22, SetupSingles13x18, 50},                {31, SetupPhotobook85Tradition, 24},
    {32, SetupPhotobook85Horizon, 24},          {33, SetupPhotobook85Verticon, 24},
    {41, SetupPhotobook85RandlosTradition, 24}, {42, SetupPhotobook85RandlosHorizon, 24},
    {43, SetupPhotobook85RandlosVerticon, 24},  {44, SetupPhotobook85RandlosFullpage, 24},
    {51, SetupPhotobook86Tradition, 24},        {52, SetupPhotobook86Horizon, 24},
    {53, SetupPhotobook86Verticon, 24},         {61, SetupKalenderA4PictureBottom, 0},
    {62, SetupKalenderA4PictureTop, 0},         {63, SetupKalenderA4StripBottom, 0},
    {64, SetupKalenderA4StripRight, 0},         {71, SetupKalenderA5PictureLeft, 0},
    {72, SetupKalenderA5SevenPictures, 0},      {73, SetupKalenderA5StripBottom, 0},
    {81, SetupDINA4, 30},                       {82, SetupDINA4Randlos, 30},
    {101, SetupPhotobinding10x15, 30},          {102, SetupLabels3C10x15, 20},
    {103, SetupLabels3C9x13, 20},               {104, SetupOrvaneFlaschenetikett, 20},
    {120, SetupPhotobookProHorizon, 40},        {121, SetupPhotobookProRandlosHorizon, 40},
};

// The rows that lead from the root to every leaf, with the leaf's code.
void CollectLeaves(const TWizzardStep* Step, std::vector<int>& Path, std::vector<std::pair<std::vector<int>, int>>& Leaves)
{
    // Path holds the row chosen at each level; a row is pushed before a child is visited and
    // popped after it, so each leaf is stored with its full route, e.g. {3, 1} for the second
    // layout of the fourth format.
    for (int i = 0; i < Step->ChildCount(); ++i) {
        Path.push_back(i);
        const TWizzardStep* c = Step->Child(i);
        if (c->ChildCount() > 0)
            CollectLeaves(c, Path, Leaves);
        else
            Leaves.emplace_back(Path, c->ProductCode);
        Path.pop_back();
    }
}

}  // namespace

// Every product of the catalogue is one leaf of the tree, reached by the
// wizard's own steps; a calendar takes the year entered for it.
TEST(DateiNeuDlg, EveryLeafBuildsItsProduct)
{
    std::vector<std::pair<std::vector<int>, int>> leaves;
    {
        // The dialog lives only while the tree is walked; the leaves keep just rows and codes.
        std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
        std::vector<int> path;
        CollectLeaves(dlg->Root(), path, leaves);
    }
    std::vector<int> codes;
    for (const auto& leaf : leaves)
        codes.push_back(leaf.second);
    std::vector<int> expectedCodes;
    for (const TProduct& p : Products)
        expectedCodes.push_back(p.Code);
    std::sort(codes.begin(), codes.end());
    // Products is sorted and has no repeated codes, so equality means every product is reached by
    // exactly one leaf and no leaf carries any other code.
    EXPECT_EQ(codes, expectedCodes);

    const int nextYear = QDate::currentDate().year() + 1;
    for (const auto& [path, code] : leaves) {
        SCOPED_TRACE(code);
        // The result of find_if is used without a check; this relies on the comparison above
        // having matched every code.
        const TProduct& product = *std::find_if(std::begin(Products), std::end(Products),
                                                [code = code](const TProduct& P) { return P.Code == code; });
        const bool calendar = product.Arg == 0;
        // Calendars: the first of each layout list keeps next year, the others get one entered.
        const int year = calendar && path.back() > 0 ? 2031 + path.back() : nextYear;
        TFBDocument built;
        SetupDefaultDocument(&built);
        const int result = RunWizard(built, [&, &path = path](TDateiNeuDlg& D) {
            for (size_t i = 0; i < path.size(); ++i) {
                Select(D, path[i]);
                // The year panel is visible only on the last step of a calendar's route, once its
                // layout is selected.
                EXPECT_EQ(D.panJahr->isVisibleTo(&D), calendar && i + 1 == path.size());
                if (i + 1 == path.size() && calendar) {
                    // The spin box starts at next year, and changing it writes the new year into
                    // the chosen step's Value.
                    EXPECT_EQ(D.edJahr->value(), nextYear);
                    D.edJahr->setValue(year);
                    EXPECT_EQ(D.ChosenStep()->Value, QString::number(year));
                }
                D.BtnWeiter->click();
            }
        });
        ASSERT_EQ(result, 1);
        TFBDocument expected;
        product.Setup(&expected, calendar ? year : product.Arg);
        // Names are copied over, so only the product itself is compared here.
        expected.Dokumentname = built.Dokumentname;  // the wizard's own names are tested above
        EXPECT_GT(built.Pages.Count(), 0);
        EXPECT_TRUE(Bytes(built) == Bytes(expected));

        if (!calendar)
            continue;
        // The calendar panel and both calendar dialogs open on the result.
        auto* element = dynamic_cast<TFBKalenderElement*>(built.Pages.GetPage(0)->Calendars.GetItem(0));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->KalenderData->Jahr(), year);
        QWidget tab;
        // The panel is created on a plain widget, and its year label must show the built year.
        TSFormKalender* panel = TSubForm::CreateOn<TSFormKalender>(&tab);
        panel->SetElement(element);
        EXPECT_EQ(panel->lblJahr->text(), QString::number(year));
        QStringList opened;
        // The hook records each dialog's class and object name and returns 2 without running it;
        // the two buttons must open two dialogs in all.
        ShowModalHook = [&](QDialog& D) {
            opened.append(QString::fromLatin1(D.metaObject()->className()) + QLatin1Char(':') + D.objectName());
            return 2;
        };
        panel->BtnBearbeitenClick();
        panel->BtnFeiertageGeburtstageClick();
        ShowModalHook = nullptr;
        EXPECT_EQ(opened.size(), 2) << opened.join(' ').toStdString();
    }
}

// A calendar code built without a year of its own takes next year.
TEST(DateiNeuDlg, CalendarWithoutAYearTakesNextYear)
{
    TFBDocument doc;
    EXPECT_EQ(RunWizard(doc, [](TDateiNeuDlg& D) { D.Build(62); }), 1);
    TFBDocument expected;
    // The expected year is worked out from today's date, as the wizard's default is.
    SetupKalenderA4PictureTop(&expected, QDate::currentDate().year() + 1);
    EXPECT_TRUE(Bytes(doc) == Bytes(expected));
}

namespace {

// The area of the largest rectangle of the picture that is white throughout:
// a page of a product shown empty, or a part of it.
// The white a layout leaves between and around its pictures stays below this
// (about 7,000 of the 120,000 pixels of a preview); an empty page, or the
// empty half of a calendar page, is three times as much and more.
constexpr int MaxWhiteArea = 12000;

int LargestWhiteArea(const QImage& Picture)
{
    const QImage img = Picture.convertToFormat(QImage::Format_RGB32);
    // height[x] counts the white pixels in column x that run unbroken up to and including row y;
    // any other pixel resets it to 0.
    std::vector<int> height(size_t(img.width()), 0);
    int best = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Near-white counts as white: each channel must be 253 or more.
            const bool white = qRed(c) >= 253 && qGreen(c) >= 253 && qBlue(c) >= 253;
            height[size_t(x)] = white ? height[size_t(x)] + 1 : 0;
        }
        // The largest rectangle under the histogram of white runs ending here.
        std::vector<int> stack;
        // The stack keeps columns of rising height. Popping a column at x gives a rectangle of
        // that height, spanning from just after the new top of the stack to x - 1. For heights
        // {2,3,1}, at x = 2 the 3 is popped with width 1 (area 3), then the 2 with width 2 (area
        // 4). The extra step at x equal to the width, with height 0, empties the stack.
        for (int x = 0; x <= img.width(); ++x) {
            const int h = x < img.width() ? height[size_t(x)] : 0;
            while (!stack.empty() && height[size_t(stack.back())] >= h) {
                const int top = height[size_t(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? -1 : stack.back();
                best = std::max(best, top * (x - left - 1));
            }
            if (x < img.width())
                stack.push_back(x);
        }
    }
    return best;
}

} // namespace

// Every step's preview shows its product whole, in every language: no page
// or part of a page stands empty where the picture or the calendar belongs
// (the calendar steps, a group of books, the bound strip of a booklet).
TEST(DateiNeuDlg, EveryPreviewShowsItsProductWhole)
{
    // The supported languages are saved and restored around the loop by hand; the loop has no
    // ASSERT, so the restore at the end is always reached.
    const uint16_t offered = Localizer().SupportedLanguages();
    Localizer().SetSupportedLanguages(TLocalizer::DefaultSupportedLanguages);
    for (int language : {0, 1, 2, 3, 4, 9}) {
        Localizer().SetLanguage(language);
        // The dialog is made after the language is set, so its steps and previews are built in
        // that language.
        std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
        std::function<void(const TWizzardStep*)> check = [&](const TWizzardStep* S) {
            for (const auto& c : S->Children) {
                SCOPED_TRACE(std::to_string(language) + " " + c->Name.toStdString() + " " + c->PictureName.toStdString());
                dlg->ShowChoice(c.get());
                const int white = LargestWhiteArea(dlg->imgWizzard->pixmap().toImage());
                EXPECT_LT(white, MaxWhiteArea);
                check(c.get());
            }
        };
        check(dlg->Root());
    }
    Localizer().SetLanguage(0);
    Localizer().SetSupportedLanguages(offered);
}

// The booklet bound along a strip of its pages shows that strip as its
// binding, not as a white band beside the picture.
TEST(DateiNeuDlg, BoundBookletShowsItsBinding)
{
    std::unique_ptr<TDateiNeuDlg> dlg(TLocalizerForm::create<TDateiNeuDlg>(nullptr));
    const TWizzardStep* root = dlg->Root();
    // The product is found by its code 11, not by its position in the list.
    const TWizzardStep* booklet = nullptr;
    for (const auto& c : root->Children)
        if (c->ProductCode == 11)
            booklet = c.get();
    ASSERT_TRUE(booklet);
    dlg->ShowChoice(const_cast<TWizzardStep*>(booklet));
    const QImage preview = dlg->imgWizzard->pixmap().toImage().convertToFormat(QImage::Format_RGB32);

    // Where the strip lies in the preview: the page as the previews place it.
    TFBDocument doc;
    SetupPhotobook46(&doc, 32);
    // Left page 1 of the 32-page book is the page the previews are taken to show.
    const TFBPage* page = doc.GetLeftPage(1);
    ASSERT_TRUE(page && page->Pictures.Count() > 0);
    // top ends as the highest top edge of any picture on the page (its centre minus half its
    // height), so the band from 0 down to top is the strip above the pictures.
    float top = doc.PageHeight;
    for (int i = 0; i < page->Pictures.Count(); ++i)
        top = std::min(top, page->Pictures.GetItem(i)->CenterY - page->Pictures.GetItem(i)->Height / 2);
    // The strip must be more than 5 units high to hold enough pixels to judge.
    ASSERT_GT(top, 5.0f);
    TBitmap bitmap;
    bitmap.SetSize(preview.width(), preview.height());
    TBitmapDrawContext dc(bitmap);
    // The same fit the previews use maps the strip's bounds on the page onto the preview's pixels.
    FitScreenIntoPicture(doc, 1, dc, preview.width(), preview.height());
    const TRect strip = dc.Transformation->TransformBounds(0, 0, doc.PageWidth, top);
    int white = 0, all = 0;
    // A 2-pixel margin on each side keeps the strip's edge pixels out of the count.
    for (int y = strip.Top + 2; y < strip.Bottom - 2; ++y)
        for (int x = strip.Left + 2; x < strip.Right - 2; ++x) {
            const QRgb c = preview.pixel(x, y);
            // Here a pixel counts as white when each channel is 240 or more, a looser test than
            // the 253 used by LargestWhiteArea.
            white += qRed(c) >= 240 && qGreen(c) >= 240 && qBlue(c) >= 240;
            ++all;
        }
    // The strip must hold more than 500 pixels, and fewer than one in five of them may be white.
    ASSERT_GT(all, 500);
    EXPECT_LT(white, all / 5) << white << " of " << all << " pixels of the strip are white";
}
