// The calendar property sheet and the calendar side panel: settings shown and
// written back, the three apply buttons with their undo items and notices,
// and the year buttons of the panel.
#include "Application.h"
#include "FBPictureElement.h"
#include "FDlgFeiertagGeburtstag.h"
#include "FMainform.h"
#include "FKalenderPropDlg.h"
#include "FSFormKalender.h"
#include "PageViewFixture.h"
#include "QwColorPopupButton.h"
#include "WVLTBComboBox.h"
#include "WVLValidateEdit.h"
#include "uFotobuchMainview.h"
#include "uModalDialog.h"
#include "uMulticaster.h"
#include "uUndo.h"
#include "uUndoItems.h"
#include "../common/ShownMessages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pvtest;

namespace {

// A calendar product of three pages, a calendar on each of the first two.
struct CalendarDoc {
    // The document is a member, so it outlives nothing the test holds. Jan and Feb point into its
    // first two pages and stay valid only while the fixture exists.
    TFBDocument Doc;
    TFBKalenderElement* Jan;
    TFBKalenderElement* Feb;
    // Each content notice as sender, page and element, in arrival order. The tests count these to
    // check that one apply sends exactly one notice and that a cancel sends none.
    std::vector<std::tuple<TObject*, TFBPage*, TFBElement*>> Notices;

    CalendarDoc()
    {
        MakeDocument(Doc, 0, 3);
        // Both calendars get the same position and size, on pages 0 and 1. Page 2 stays free, so a
        // test can put a non-calendar element there.
        Jan = AddCalendar(Doc.Pages.GetPage(0), 100, 110, 160, 60);
        Feb = AddCalendar(Doc.Pages.GetPage(1), 100, 110, 160, 60);
        // January and February of one year. The "for all" test uses this to show that the year is
        // shared while each calendar keeps its own month.
        Jan->KalenderData->SetMonat(1);
        Jan->KalenderData->SetJahr(2026);
        Feb->KalenderData->SetMonat(2);
        Feb->KalenderData->SetJahr(2026);
        // Cleared after setup, so the undo list starts empty and a test can count exactly the
        // items that the sheet or the panel adds.
        GetUndoManager().Clear();
        // Installed last, so nothing the setup above may send is recorded. The handler captures
        // this, which ties it to the fixture's lifetime.
        GetMulticaster().OnContentChanged = [this](TMulticaster*, TObject* S, TFBPage* P, TFBElement* E) {
            Notices.emplace_back(S, P, E);
        };
    }
    ~CalendarDoc()
    {
        // The multicaster and its handler are global, while the lambda points at this fixture. It
        // is removed first so a later notice cannot write into a destroyed vector.
        GetMulticaster().OnContentChanged = nullptr;
        GetUndoManager().Clear();
        // ShowModalHook is global too. Resetting it here covers a test that fails between setting
        // a hook and clearing it, which would otherwise leave behind a hook whose captured locals
        // have gone out of scope.
        ShowModalHook = nullptr;
    }
};

// Serialises the element's calendar data into memory and returns the bytes. Comparing two results
// compares every saved setting at once, for example before a change and after its undo.
std::vector<uint8_t> Saved(TFBKalenderElement* Element)
{
    TMemoryStream s;
    {
        // The data file lives only in this inner block, so it is gone before the stream's bytes
        // are copied out below.
        TMemoryDataFile f(s);
        Element->KalenderData->SaveToDataFile(f, "K");
    }
    return {s.Bytes().begin(), s.Bytes().end()};
}

// Creates the property sheet without showing it and binds it to Element. The caller owns it
// through the unique_ptr. Tests read its controls directly or call ControlsToProperties on it.
std::unique_ptr<TKalenderPropDlg> Sheet(TFBKalenderElement* Element)
{
    std::unique_ptr<TKalenderPropDlg> dlg(TLocalizerForm::create<TKalenderPropDlg>(nullptr));
    dlg->SetElement(Element);
    return dlg;
}

// Runs TKalenderPropDlg::Execute with a stand-in user.
int ExecuteSheet(TFBKalenderElement* Element, const std::function<void(TKalenderPropDlg&)>& User)
{
    // The hook stands in for the modal loop. Instead of waiting, it runs User on the dialog and
    // returns whatever result the dialog then holds. It captures Element and User by reference, so
    // it is cleared before this function returns.
    ShowModalHook = [&](QDialog& D) {
        auto& dlg = dynamic_cast<TKalenderPropDlg&>(D);
        EXPECT_EQ(dlg.Element(), Element);
        User(dlg);
        return dlg.result();
    };
    // Results seen in the tests below: 1 after OK or OK for all, 2 after a plain cancel, 3 after a
    // cancel that followed Apply, and 0 while the sheet is still open.
    const int result = TKalenderPropDlg::Execute(Element);
    ShowModalHook = nullptr;
    return result;
}

// The message that the range check shows in language 0. The tests reject 150, 250, -1, empty and
// malformed text with it and accept 40, which fits its bounds.
const QString RangeMessage = QString::fromUtf8("Wert muß zwischen 0,00 und 100,00 liegen.");

// The first name in the list that the sheet's font combo boxes are built from. It is empty only
// when there are no screen fonts, which the callers treat as a failed precondition.
QString FirstFont()
{
    const QStringList fonts = TWVLTBFontComboBox::BuildFontList(TWVLTBFontComboBox::ScreenFontFamilies());
    return fonts.isEmpty() ? QString() : fonts.front();
}

}  // namespace

TEST(KalenderPropDlg, ShowsEverySettingOfTheElement)
{
    CalendarDoc c;
    TKalenderData& d = *c.Jan->KalenderData;
    d.WochentagFontHeight = 2.5f;
    d.WochentagSize = 12;
    d.WochentagRowPadding.SetValues(1, 2.25f, 3.5f, 0);
    d.WochentagTextAlign = kaRight | kaBottom;
    d.WochentagFont.SetStyle(fsBold | fsUnderline);
    d.WochentagFont.SetColor(0x123456);
    d.ColorZellen = KalenderNoColor;
    d.Color = 0x00FF00;
    d.TextColorSonntag = 0x0000FF;
    d.ShowMonatJahr = false;
    d.MonatJahrZweizeilig = true;
    d.MonatJahrTextAlign = kaCenterHorz | kaCenterVert;

    auto dlg = Sheet(c.Jan);
    // Four areas. The tests use index 0 for the day grid, 1 for the weekday row and 2 for month
    // and year, and all four carry a font list.
    ASSERT_EQ(dlg->Bereiche.size(), 4u);
    const auto& kal = dlg->Bereiche[0];
    const auto& woche = dlg->Bereiche[1];
    const auto& monat = dlg->Bereiche[2];
    EXPECT_EQ(kal.EdSize, nullptr);  // the day grid has no size of its own
    // Float fields show the value with the language's decimal comma and without trailing zeros:
    // 2.5f shows as "2,5" and 12 as "12".
    EXPECT_EQ(woche.EdFontHeight->text(), QStringLiteral("2,5"));
    EXPECT_EQ(woche.EdSize->text(), QStringLiteral("12"));
    const QStringList padding{"1", "2,25", "3,5", "0"};
    // Insets[1] is the row padding. Its four edits show the values in the order they were given to
    // SetValues.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(woche.Insets[1].Edits[i]->text(), padding[i]);  // row padding
    // By the pairs checked here, buttons 0 to 2 carry the horizontal alignment and 3 to 5 the
    // vertical one. kaRight | kaBottom checks buttons 2 and 5, and kaCenterHorz | kaCenterVert
    // checks buttons 1 and 4.
    EXPECT_TRUE(woche.Align[2]->isChecked());
    EXPECT_TRUE(woche.Align[5]->isChecked());
    EXPECT_FALSE(woche.Align[0]->isChecked());
    EXPECT_TRUE(woche.BtnBold->isChecked());
    EXPECT_FALSE(woche.BtnItalic->isChecked());
    EXPECT_TRUE(woche.BtnUnderline->isChecked());
    EXPECT_EQ(woche.FontColor->Color(), 0x123456);
    EXPECT_TRUE(monat.Align[1]->isChecked());
    EXPECT_TRUE(monat.Align[4]->isChecked());
    // Switch 0 of the month area mirrors ShowMonatJahr, which is false here. Switch 2 mirrors
    // MonatJahrZweizeilig.
    EXPECT_FALSE(monat.Switches[0].Box->isChecked());
    EXPECT_TRUE(monat.Switches[2].Box->isChecked());
    EXPECT_EQ(monat.Switches[2].Box->text(), QStringLiteral("Monat und Jahr zweizeilig"));

    // Background, row, cell, Saturday, Sunday; no colour shows as the button's no-colour value.
    ASSERT_EQ(kal.Colors.size(), 5u);
    // In the data, KalenderNoColor marks a missing colour; the button shows it as clNoColor. The
    // OK test checks the way back.
    EXPECT_EQ(kal.Colors[0].Button->Color(), 0x00FF00);
    EXPECT_EQ(kal.Colors[2].Button->Color(), clNoColor);
    EXPECT_EQ(kal.Colors[4].Button->Color(), 0x0000FF);
    // Only fill colours offer the no-colour choice. Text colours such as Sunday's, and the font
    // colour, must always be a real colour.
    EXPECT_TRUE(kal.Colors[2].Button->ColorPopupOptions() & cpNoColor);
    EXPECT_FALSE(kal.Colors[4].Button->ColorPopupOptions() & cpNoColor);  // a font colour
    EXPECT_FALSE(kal.FontColor->ColorPopupOptions() & cpNoColor);
    EXPECT_EQ(kal.Colors[2].Button->ColorButtonStyle(), cbsColor);

    // The special-day tab exists but is not shown.
    EXPECT_FALSE(dlg->pcKalender->isTabVisible(dlg->pcKalender->indexOf(dlg->tsFeiertage)));
    // tsFeiertage has a page in the tab widget but is hidden, while the month-and-year tab is
    // visible.
    EXPECT_TRUE(dlg->pcKalender->isTabVisible(dlg->pcKalender->indexOf(dlg->tsMonatJahr)));
    EXPECT_EQ(woche.BtnUnderline->toolTip(), QStringLiteral("Unterstrichen"));
    EXPECT_FALSE(woche.BtnBold->icon().isNull());
}

TEST(KalenderPropDlg, ControlsWrittenBackGiveTheSameSettings)
{
    CalendarDoc c;
    TKalenderData& d = *c.Jan->KalenderData;
    const QString font = FirstFont();
    ASSERT_FALSE(font.isEmpty());
    // A font that is installed, because an unknown name leaves the combo box unselected, as
    // FontThatIsNotInstalledIsKept shows, and then nothing would be written.
    d.Font.SetName(toAnsi(font));
    d.Font.SetStyle(fsItalic);
    d.SondertagSize = 7.75f;
    d.CellSpacing.SetValues(0.5f, 1, 1.5f, 2);
    d.TextColorFeiertag = 0x0102FF;
    d.ShowSondertage = true;
    d.WochentagColorZelle = KalenderNoColor;
    // Zero, each single flag, and mixed horizontal and vertical flags, so every alignment the six
    // buttons can express must survive the trip through the controls.
    const int32_t aligns[] = {0, kaCenterHorz, kaRight, kaCenterVert, kaBottom, kaCenterHorz | kaBottom,
                              kaRight | kaCenterVert};
    for (int32_t align : aligns) {
        d.FTextAlign = align;
        d.SonderTagTextAlign = align;
        // Taken before the sheet exists, so it holds the settings the sheet will read.
        const auto before = Saved(c.Jan);
        auto dlg = Sheet(c.Jan);
        // Resetting to defaults after the sheet has read the data means any setting that
        // ControlsToProperties fails to write keeps its default, and the bytes differ. Month and
        // year are set back by hand, as the sheet is not expected to write them.
        d.SetDefaults();
        d.SetMonat(1);
        d.SetJahr(2026);
        dlg->ControlsToProperties();
        EXPECT_EQ(Saved(c.Jan), before) << align;
    }
}

TEST(KalenderPropDlg, OkWritesTheControlsWithOneUndoItem)
{
    CalendarDoc c;
    c.Jan->KalenderData->WochentagSize = 10;
    const auto before = Saved(c.Jan);
    const auto feb = Saved(c.Feb);
    const int result = ExecuteSheet(c.Jan, [](TKalenderPropDlg& dlg) {
        auto& woche = dlg.Bereiche[1];
        // Typed with the language's comma. It arrives in the data as 15.5, so a non-integer size
        // is accepted.
        woche.EdSize->setText(QStringLiteral("15,5"));
        woche.Align[1]->setChecked(true);
        woche.BtnItalic->setChecked(true);
        // Colour 1 of the weekday area is its cell colour. Choosing clNoColor must arrive in the
        // data as KalenderNoColor.
        woche.Colors[1].Button->SetColor(clNoColor);  // cell colour: no colour
        // Colour 1 of the day grid is the row colour, ColorZeilen, following the order background,
        // row, cell, Saturday, Sunday.
        dlg.Bereiche[0].Colors[1].Button->SetColor(0x00ABCDEF);
        // Switch 1 of the month area is ShowMonatJahrOnBottom.
        dlg.Bereiche[2].Switches[1].Box->setChecked(true);
        dlg.BtnOK->click();
    });
    EXPECT_EQ(result, 1);
    const TKalenderData& d = *c.Jan->KalenderData;
    EXPECT_FLOAT_EQ(d.WochentagSize, 15.5f);
    // Only the horizontal bits are compared, masked with kaCenterHorz | kaRight. The vertical bits
    // are left to whatever the data held.
    EXPECT_EQ(d.WochentagTextAlign & (kaCenterHorz | kaRight), kaCenterHorz);
    EXPECT_TRUE(d.WochentagFont.Style() & fsItalic);
    EXPECT_EQ(d.WochentagColorZelle, KalenderNoColor);
    EXPECT_EQ(d.ColorZeilen, 0x00ABCDEF);
    EXPECT_TRUE(d.ShowMonatJahrOnBottom);
    EXPECT_EQ(Saved(c.Feb), feb);  // other calendars keep theirs
    EXPECT_TRUE(c.Doc.Modified);
    // One notice for the whole apply. It has a sender and names the edited calendar.
    ASSERT_EQ(c.Notices.size(), 1u);
    EXPECT_NE(std::get<0>(c.Notices[0]), nullptr);
    EXPECT_EQ(std::get<2>(c.Notices[0]), c.Jan);

    // All the changes share one undo item. Undoing it brings the saved bytes back exactly.
    ASSERT_EQ(GetUndoManager().Count(), 1);
    EXPECT_STREQ(GetUndoManager().Last()->ClassName(), "TUndoKalenderEigenschaften");
    GetUndoManager().Undo(c.Doc);
    EXPECT_EQ(Saved(c.Jan), before);
}

TEST(KalenderPropDlg, OkForAllGivesEveryCalendarTheSettingsAndUndoesInOneStep)
{
    CalendarDoc c;
    const auto jan = Saved(c.Jan);
    const auto feb = Saved(c.Feb);
    const int result = ExecuteSheet(c.Jan, [](TKalenderPropDlg& dlg) {
        dlg.Bereiche[0].EdFontHeight->setText(QStringLiteral("33"));
        dlg.Bereiche[1].Switches[0].Box->setChecked(false);
        dlg.Bereiche[0].Colors[2].Button->SetColor(clNoColor);
        dlg.BtnOKfuerAlle->click();
    });
    EXPECT_EQ(result, 1);
    // Every calendar of the document takes the settings, and the year stays the shared 2026.
    for (TFBKalenderElement* e : {c.Jan, c.Feb}) {
        EXPECT_FLOAT_EQ(e->KalenderData->FontHeight, 33);
        EXPECT_FALSE(e->KalenderData->ShowWochentage);
        EXPECT_EQ(e->KalenderData->ColorZellen, KalenderNoColor);
        EXPECT_EQ(e->KalenderData->Jahr(), 2026);
    }
    EXPECT_EQ(c.Jan->KalenderData->Monat(), 1);
    EXPECT_EQ(c.Feb->KalenderData->Monat(), 2);  // keeps its own month
    EXPECT_TRUE(c.Doc.Modified);
    // One notice and one undo item for all calendars together, so a single undo restores both, as
    // checked below.
    EXPECT_EQ(c.Notices.size(), 1u);

    ASSERT_EQ(GetUndoManager().Count(), 1);
    EXPECT_STREQ(GetUndoManager().Last()->ClassName(), "TUndoKalenderEigenschaftenFuerAlle");
    GetUndoManager().Undo(c.Doc);
    EXPECT_EQ(Saved(c.Jan), jan);
    EXPECT_EQ(Saved(c.Feb), feb);
}

TEST(KalenderPropDlg, CancelAfterApplyReturnsThreeAndKeepsTheChange)
{
    CalendarDoc c;
    const int result = ExecuteSheet(c.Jan, [](TKalenderPropDlg& dlg) {
        dlg.Bereiche[2].EdSize->setText(QStringLiteral("20"));
        dlg.BtnUebernehmen->click();
        // Apply writes the values and keeps the sheet open with result 0. Only the 20 typed before
        // it is applied.
        EXPECT_EQ(dlg.result(), 0);  // still open
        dlg.Bereiche[2].EdSize->setText(QStringLiteral("40"));  // not applied
        dlg.BtnAbbrechen->click();
    });
    // Result 3 tells the caller that something was applied even though the sheet ended with
    // cancel. The 40 typed afterwards is dropped.
    EXPECT_EQ(result, 3);
    EXPECT_FLOAT_EQ(c.Jan->KalenderData->MonatJahrSize, 20);
    EXPECT_EQ(GetUndoManager().Count(), 1);
    EXPECT_EQ(c.Notices.size(), 1u);

    // Cancel with nothing applied returns 2 and adds no undo item.
    const int plain = ExecuteSheet(c.Jan, [](TKalenderPropDlg& dlg) { dlg.BtnAbbrechen->click(); });
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(GetUndoManager().Count(), 1);
}

TEST(KalenderPropDlg, BadNumberAppliesNothing)
{
    CalendarDoc c;
    const auto before = Saved(c.Jan);
    // Above the range, not a number, negative, empty, and with two separators. Each is rejected
    // with the same range message.
    for (const char* text : {"150", "abc", "-1", "", "1,2,3"}) {
        ShownMessages shown;
        const int result = ExecuteSheet(c.Jan, [&](TKalenderPropDlg& dlg) {
            // A valid value goes into another field first, so the test shows that one bad field
            // blocks the whole apply, not only its own value.
            dlg.Bereiche[0].EdFontHeight->setText(QStringLiteral("40"));
            dlg.Bereiche[1].Insets[0].Edits[3]->setText(QString::fromLatin1(text));
            dlg.BtnOK->click();
            EXPECT_EQ(dlg.result(), 0) << text;  // stays open
            // The sheet shows the weekday tab, which holds the bad field, so the user sees what
            // the message is about.
            EXPECT_EQ(dlg.pcKalender->currentWidget(), dlg.tsWochentage);
            dlg.BtnAbbrechen->click();
        });
        EXPECT_EQ(result, 2);
        // Exactly one message per failed OK.
        EXPECT_EQ(shown.Texts, QStringList{RangeMessage}) << text;
    }
    EXPECT_EQ(Saved(c.Jan), before);
    EXPECT_EQ(GetUndoManager().Count(), 0);
    EXPECT_TRUE(c.Notices.empty());
}

TEST(KalenderPropDlg, NumbersUseTheLanguagesDecimalSeparator)
{
    CalendarDoc c;
    c.Jan->KalenderData->FontHeight = 12.5f;
    {
        auto dlg = Sheet(c.Jan);
        TWVLFloatEdit* height = dlg->Bereiche[0].EdFontHeight;
        EXPECT_EQ(height->text(), QStringLiteral("12,5"));
        height->setText(QStringLiteral("33,25"));
        dlg->ControlsToProperties();
        EXPECT_FLOAT_EQ(c.Jan->KalenderData->FontHeight, 33.25f);
    }
    // Language 1 uses a decimal point. The same stored 33.25 shows as "33.25", and "7.5" is read
    // back with that separator.
    Localizer().SetLanguage(1);
    {
        auto dlg = Sheet(c.Jan);
        EXPECT_EQ(dlg->Bereiche[0].EdFontHeight->text(), QStringLiteral("33.25"));
        dlg->Bereiche[0].EdFontHeight->setText(QStringLiteral("7.5"));
        dlg->ControlsToProperties();
        EXPECT_FLOAT_EQ(c.Jan->KalenderData->FontHeight, 7.5f);
    }
    // The localizer is global, so language 0 is restored before other tests run.
    Localizer().SetLanguage(0);

    // Leaving a field out of range keeps the focus and says why.
    auto dlg = Sheet(c.Jan);
    // Shown and made active so that focus moves produce real focus-out events. processEvents
    // delivers them before each check.
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    TWVLFloatEdit* height = dlg->Bereiche[0].EdFontHeight;
    height->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(height->hasFocus());
    height->setText(QStringLiteral("250"));
    ShownMessages shown;
    // Tabbing away with 250 in the field leaves the focus where it was and shows the range message
    // once.
    dlg->Bereiche[0].Insets[0].Edits[0]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(height->hasFocus());
    EXPECT_EQ(shown.Texts, QStringList{RangeMessage});
}

TEST(KalenderPropDlg, FontThatIsNotInstalledIsKept)
{
    CalendarDoc c;
    c.Jan->KalenderData->MonatJahrFont.SetName("Nirgends Installiert");
    auto dlg = Sheet(c.Jan);
    // -1 means no entry is selected, because the name is not in the list.
    EXPECT_EQ(dlg->Bereiche[2].FontName->currentIndex(), -1);
    dlg->ControlsToProperties();
    // With nothing selected, ControlsToProperties keeps the stored name instead of writing one
    // from the list.
    EXPECT_EQ(c.Jan->KalenderData->MonatJahrFont.Name(), "Nirgends Installiert");

    const QString font = FirstFont();
    // Once the user picks an entry, that font's name is written.
    dlg->Bereiche[2].FontName->setCurrentIndex(0);
    dlg->ControlsToProperties();
    EXPECT_EQ(fromAnsi(c.Jan->KalenderData->MonatJahrFont.Name()), font);
}

TEST(KalenderPropDlg, TextsFollowTheLanguage)
{
    CalendarDoc c;
    Localizer().SetLanguage(1);
    {
        auto dlg = Sheet(c.Jan);
        // The side panel is created as well, because its button text also follows the language.
        std::unique_ptr<TSFormKalender> panel(TLocalizerForm::create<TSFormKalender>(nullptr));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Calendar properties"));
        EXPECT_EQ(dlg->pcKalender->tabText(1), QStringLiteral("Weekdays"));
        EXPECT_EQ(dlg->Bereiche[2].Switches[2].Box->text(), QStringLiteral("Month and year on two lines"));
        EXPECT_EQ(dlg->Bereiche[0].Colors[4].Button->objectName(), QStringLiteral("BtnFarbe4Kalender"));
        EXPECT_EQ(dlg->Bereiche[3].BtnItalic->toolTip(), QStringLiteral("Italic"));
        EXPECT_EQ(dlg->BtnUebernehmen->text(), QStringLiteral("Apply"));
        EXPECT_EQ(dlg->findChild<QLabel*>("lbledGroesseWochentage")->text(), QStringLiteral("Size of the area"));
        EXPECT_EQ(dlg->findChild<QLabel*>("lbled3Kalender")->text(), QStringLiteral("Padding"));
        EXPECT_EQ(dlg->findChild<QGroupBox*>("gb1Kalender")->title(), QStringLiteral("Cell spacing"));
        EXPECT_EQ(panel->BtnBearbeiten->text(), QStringLiteral("Edit calendar settings"));
    }
    Localizer().SetLanguage(0);
}

// Every font list of the sheet previews its fonts with the language's sample
// sentence, as the text panel's list does.
TEST(KalenderPropDlg, FontListsShowTheLanguagesSample)
{
    CalendarDoc c;
    // Each language paired with the sample sentence its font lists must preview.
    const struct {
        int Language;
        const char* Sample;
    } cases[] = {{0, "Franz jagt im komplett ..."},
                 {4, "El veloz murciélago hindú ..."},
                 {9, "Pa's wijze lynx bezag ..."}};
    for (const auto& l : cases) {
        SCOPED_TRACE(l.Language);
        Localizer().SetLanguage(l.Language);
        auto dlg = Sheet(c.Jan);
        for (const TKalenderPropDlg::TBereich& b : dlg->Bereiche) {
            EXPECT_EQ(b.FontName->PreviewText, QString::fromUtf8(l.Sample));
            // Previewing item 0 fills the font window with the first font's name, followed by " -
            // " and the sample sentence.
            b.FontName->PreviewItem(0);
            EXPECT_TRUE(b.FontName->FontWindow->Text().endsWith(QStringLiteral(" - ") + QString::fromUtf8(l.Sample)))
                << b.FontName->FontWindow->Text().toStdString();
        }
    }
    Localizer().SetLanguage(0);
}

// ---- side panel ---------------------------------------------------------------------------------

TEST(SFormKalender, YearButtonsStopAtTheLimitsAndSetEveryCalendar)
{
    // Each case gives the start year, the button, the expected year and whether plus and minus are
    // enabled afterwards. 2100 disables plus and 1900 disables minus.
    const struct {
        int Year;
        bool Plus;
        int Expected;
        bool PlusEnabled, MinusEnabled;
    } cases[] = {
        {2099, true, 2100, false, true},
        {1901, false, 1900, true, false},
        {2026, true, 2027, true, true},
        {2026, false, 2025, true, true},
    };
    for (const auto& t : cases) {
        CalendarDoc c;
        // The year is set on the document, so both calendars start in the same year.
        c.Doc.SetKalenderJahr(t.Year);
        // Bytes of the whole document, so the undo check below covers every calendar.
        const auto before = SavedBytes(c.Doc);
        std::unique_ptr<TSFormKalender> panel(TLocalizerForm::create<TSFormKalender>(nullptr));
        // Bound to February only, yet the click sets the year of every calendar. The one notice
        // names the panel as sender and February as the element.
        panel->SetElement(c.Feb);
        EXPECT_EQ(panel->lblJahr->text(), QString::number(t.Year));
        (t.Plus ? panel->BtnPlus : panel->BtnMinus)->click();
        EXPECT_EQ(panel->lblJahr->text(), QString::number(t.Expected));
        EXPECT_EQ(c.Jan->KalenderData->Jahr(), t.Expected);
        EXPECT_EQ(c.Feb->KalenderData->Jahr(), t.Expected);
        EXPECT_EQ(panel->BtnPlus->isEnabled(), t.PlusEnabled) << t.Year;
        EXPECT_EQ(panel->BtnMinus->isEnabled(), t.MinusEnabled) << t.Year;
        ASSERT_EQ(c.Notices.size(), 1u);
        EXPECT_EQ(std::get<0>(c.Notices[0]), panel.get());
        EXPECT_EQ(std::get<2>(c.Notices[0]), c.Feb);

        ASSERT_EQ(GetUndoManager().Count(), 1);
        EXPECT_STREQ(GetUndoManager().Last()->ClassName(), "TUndoKalenderJahrSetzen");
        GetUndoManager().Undo(c.Doc);
        // Undoing the one item restores the document byte for byte, including the year of both
        // calendars.
        EXPECT_EQ(SavedBytes(c.Doc), before);
    }
}

TEST(SFormKalender, PanelShowsItsTextsAndIgnoresOtherElements)
{
    CalendarDoc c;
    std::unique_ptr<TSFormKalender> panel(TLocalizerForm::create<TSFormKalender>(nullptr));
    EXPECT_EQ(panel->Label1->text(), QStringLiteral("Kalenderjahr:"));
    EXPECT_TRUE(panel->lblJahr->font().bold());
    TFBPictureElement* frame = AddFrame(c.Doc.Pages.GetPage(2), 50, 50, 40, 40);
    // A picture frame is not a calendar, so the panel stays unbound.
    panel->SetElement(frame);
    EXPECT_EQ(panel->Element(), nullptr);
    // Each handler, called directly with nothing bound, returns without an undo item, a notice or
    // a year change.
    panel->BtnPlusClick();  // nothing bound: nothing happens
    panel->BtnBearbeitenClick();
    panel->BtnFeiertageGeburtstageClick();
    EXPECT_EQ(GetUndoManager().Count(), 0);
    EXPECT_TRUE(c.Notices.empty());
    EXPECT_EQ(c.Jan->KalenderData->Jahr(), 2026);
}

TEST(SFormKalender, OpensTheSheetAndTheHolidaysDialogOfItsElement)
{
    CalendarDoc c;
    std::unique_ptr<TSFormKalender> panel(TLocalizerForm::create<TSFormKalender>(nullptr));
    panel->SetElement(c.Feb);

    QStringList shown;
    // Both dialogs pass through the same hook, told apart by their types. Each is cancelled.
    ShowModalHook = [&](QDialog& D) {
        if (auto* sheet = dynamic_cast<TKalenderPropDlg*>(&D)) {
            shown << QStringLiteral("sheet");
            EXPECT_EQ(sheet->Element(), c.Feb);
            sheet->BtnAbbrechen->click();
        } else if (auto* days = dynamic_cast<TDlgFeiertagGeburtstag*>(&D)) {
            shown << QStringLiteral("days");
            EXPECT_EQ(days->Month, 2);
            EXPECT_EQ(days->Year, 2026);
            EXPECT_EQ(days->Holidays, &c.Doc.Holidays);
            EXPECT_EQ(days->Birthdays, &c.Doc.Birthdays);
            // The grid opens at the day where the element's month begins: 1 February for this
            // calendar.
            EXPECT_EQ(days->sg->currentRow(), 31);  // 1 February
            days->BtnAbbrechen->click();
        }
        return D.result();
    };
    panel->BtnBearbeiten->click();
    EXPECT_TRUE(c.Notices.empty());  // the sheet was cancelled
    panel->BtnFeiertageGeburtstage->click();
    ShowModalHook = nullptr;
    // Each button opened exactly its own dialog, in the order clicked.
    EXPECT_EQ(shown, (QStringList{"sheet", "days"}));
    EXPECT_TRUE(c.Notices.empty());  // the holidays dialog was cancelled
}

// Only OK in the holidays dialog changes the document, from the panel and from
// the sheet alike: a content notice (which marks the project changed) follows
// OK, nothing follows cancel.
TEST(SFormKalender, OnlyOkInTheHolidaysDialogChangesTheDocument)
{
    CalendarDoc c;
    std::unique_ptr<TSFormKalender> panel(TLocalizerForm::create<TSFormKalender>(nullptr));
    panel->SetElement(c.Feb);
    std::unique_ptr<TKalenderPropDlg> sheet = Sheet(c.Feb);
    // The panel's button and the sheet's button run through the same two rounds, cancel and OK.
    const std::function<void()> openers[] = {[&] { panel->BtnFeiertageGeburtstage->click(); },
                                             [&] { sheet->BtnFeiertageGeburtstage->click(); }};
    for (const auto& open : openers) {
        for (bool ok : {false, true}) {
            c.Notices.clear();
            ShowModalHook = [&](QDialog& D) {
                auto& days = dynamic_cast<TDlgFeiertagGeburtstag&>(D);
                days.sg->item(40, 2)->setText(QStringLiteral("Anna"));
                (ok ? days.BtnOK : days.BtnAbbrechen)->click();
                return D.result();
            };
            open();
            ShowModalHook = nullptr;
            // The birthday typed into the grid is stored only after OK.
            EXPECT_EQ(c.Doc.Birthdays.GetCount(), ok ? 1 : 0);
            ASSERT_EQ(c.Notices.size(), ok ? 1u : 0u) << ok;
            if (ok) {
                EXPECT_EQ(std::get<2>(c.Notices[0]), c.Feb);
            }
            // Emptied so the next round starts from no birthdays.
            c.Doc.Birthdays.Clear();
        }
    }
}

// ---- in the main window ---------------------------------------------------------------------------

TEST(Master, CalendarPanelFollowsTheFocusedCalendar)
{
    // Any dialog the main window shows while starting or working is rejected at once instead of
    // waiting.
    ShowModalHook = [](QDialog& D) {
        D.setResult(QDialog::Rejected);
        return D.result();
    };
    std::unique_ptr<TMaster> m(TLocalizerForm::create<TMaster>(nullptr));
    m->resize(1000, 700);
    m->show();
    TFBKalenderElement* cal = AddCalendar(m->Document()->Pages.GetPage(0), 80, 60, 100, 40);
    cal->KalenderData->SetJahr(2026);

    // Focusing a calendar binds the panel to it, creates it under the calendar tab and brings that
    // tab to the front of the bottom page control.
    m->MainView()->SetFocusedElement(cal);
    ASSERT_TRUE(m->SFormKalender);
    EXPECT_EQ(m->SFormKalender->Element(), cal);
    EXPECT_EQ(m->pagecontrolBottom->currentWidget(), m->tsKalender);
    EXPECT_EQ(m->SFormKalender->parentWidget(), m->tsKalender);
    EXPECT_EQ(m->SFormKalender->lblJahr->text(), QStringLiteral("2026"));

    // Reset so the check below shows that the click itself marks the document changed.
    m->Document()->Modified = false;
    m->SFormKalender->BtnPlus->click();
    EXPECT_EQ(cal->KalenderData->Jahr(), 2027);
    EXPECT_TRUE(m->Document()->Modified);

    // Losing the focus unbinds the panel, hides the calendar tab and returns the bottom control to
    // the pages tab.
    m->MainView()->SetFocusedElement(nullptr);
    EXPECT_EQ(m->pagecontrolBottom->currentWidget(), m->tsSeiten);
    EXPECT_EQ(m->SFormKalender->Element(), nullptr);  // no calendar left bound
    EXPECT_FALSE(m->pagecontrolBottom->isTabVisible(m->pagecontrolBottom->indexOf(m->tsKalender)));
    // The main window is destroyed before the global undo list is cleared and the hook reset.
    m.reset();
    GetUndoManager().Clear();
    ShowModalHook = nullptr;
}

namespace {

// Shows the messages as a message box would: a window of its own takes the
// focus while the message is up, and gives it back afterwards.
struct MessageBoxes {
    // Texts and Box are declared before Shown, so both exist once Shown starts taking messages,
    // and Shown is destroyed first.
    QStringList Texts;
    QWidget Box;
    ShownMessages Shown{[this](const QString& Text) {
        Texts << Text;
        // The active window is remembered, Box takes over and gives it back, and events run at
        // each step. The sheet thus loses and regains activation as with a real box, which must
        // not raise a second message.
        QWidget* before = QApplication::activeWindow();
        Box.show();
        QApplication::setActiveWindow(&Box);
        QApplication::processEvents();
        Box.hide();
        if (before)
            QApplication::setActiveWindow(before);
        QApplication::processEvents();
    }};
};

}  // namespace

// A value out of range gives one message, whether the field is left or the
// sheet confirmed; Cancel and Escape close the sheet without a message.
TEST(KalenderPropDlg, OneMessagePerWrongValueAndCancelWithout)
{
    CalendarDoc c;
    const auto before = Saved(c.Jan);
    struct Case {
        const char* What;
        int Messages;
        int Result;  // 0: stays open
    };
    // Tab and Enter show the message once and keep the sheet open with result 0. Cancel and Escape
    // close it with result 2 and no message, although the field holds 150.
    const Case cases[] = {{"tab", 1, 0}, {"enter", 1, 0}, {"cancel", 0, 2}, {"escape", 0, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        MessageBoxes boxes;
        const int result = ExecuteSheet(c.Jan, [&](TKalenderPropDlg& dlg) {
            // Made modal, visible and active by hand, because the hook replaces the real modal
            // loop and focus events need a shown, active window.
            dlg.setModal(true);
            dlg.show();
            QApplication::setActiveWindow(&dlg);
            TWVLFloatEdit* height = dlg.Bereiche[0].EdFontHeight;
            height->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(height->hasFocus());
            height->setText(QStringLiteral("150"));
            const std::string what = k.What;
            if (what == "tab") {
                dlg.Bereiche[0].Insets[0].Edits[0]->setFocus(Qt::TabFocusReason);
            } else if (what == "enter") {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(height, &enter);
            } else if (what == "cancel") {
                // Focus moves to Cancel first, as a mouse press would. This focus-out from the bad
                // field must not raise the message.
                dlg.BtnAbbrechen->setFocus(Qt::MouseFocusReason);  // the press
                dlg.BtnAbbrechen->click();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(height, &escape);
            }
            QApplication::processEvents();
            if (k.Result == 0) {
                EXPECT_TRUE(dlg.isVisible());
                EXPECT_TRUE(height->hasFocus());
            }
            // Hidden before the hook returns, so the next case starts with no window of the sheet
            // left open.
            dlg.hide();
            QApplication::processEvents();
        });
        EXPECT_EQ(result, k.Result);
        // Joined with '|', so a second message would show up as extra text rather than pass
        // unseen.
        EXPECT_EQ(boxes.Texts.join(QLatin1Char('|')).toStdString(), k.Messages ? RangeMessage.toStdString() : "");
    }
    // No case applied anything: the calendar's bytes are unchanged.
    EXPECT_EQ(Saved(c.Jan), before);
}

// The range message speaks the program's language.
TEST(KalenderPropDlg, RangeMessageFollowsTheLanguage)
{
    CalendarDoc c;
    Localizer().SetLanguage(1);
    ShownMessages shown;
    ExecuteSheet(c.Jan, [](TKalenderPropDlg& dlg) {
        dlg.Bereiche[0].EdFontHeight->setText(QStringLiteral("150"));
        dlg.BtnOK->click();
        dlg.BtnAbbrechen->click();
    });
    Localizer().SetLanguage(0);
    // The English text uses decimal points in its bounds.
    EXPECT_EQ(shown.Texts, QStringList{QStringLiteral("Value must be between 0.00 and 100.00.")});
}
