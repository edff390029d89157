/*
 * The main window of an album editor. The constructor builds the menus, the toolbar, a left tool
 * panel of tabbed lists, the page view with its header and the bottom side panels, then runs
 * FormCreate. FormCreate makes the document (FDoc), builds the lists, the view and the panels, and
 * hooks the multicaster callbacks. Through those callbacks, a change made in the view or in any
 * panel is passed on to all the others and marks the album modified. The album commands (new,
 * open, save, close, print) ask about unsaved changes through QuerySaveAlbum before replacing
 * FDoc's content. Edit commands go to a focused rich-text editor when there is one, and to the
 * page view otherwise.
 */
#include "FMainform.h"

#include "Application.h"
#include "DropSource.h"
#include "DropTarget.h"
#include "DragDropFormats.h"
#include "FDateiNeuDlg.h"
#include "FDlgInfo.h"
#include "Printers.h"
#include "QwColorPopupButton.h"
#include "RichText.h"
#include "SFormBild.h"
#include "SFormDlgRTFText.h"
#include "SFormFarbFlaeche.h"
#include "FSFormKalender.h"
#include "SFormSeiten.h"
#include "ShellExec.h"
#include "SplitterGrip.h"
#include "SysUtils.h"
#include "SystemMemory.h"
#include "WaitCursor.h"
#include "uCursors.h"
#include "uDataFile.h"
#include "uEditorTexts.h"
#include "uFotobuchDocument.h"
#include "uFotobuchPageTemplate.h"
#include "uFotobuchPresets.h"
#include "uFotobuchPrinter.h"
#include "uFotobuchSetup.h"
#include "uFotobuchMainview.h"
#include "uLeftPanelLists.h"
#include "uShellTreeViewEx.h"
#include "uThumbnailListview.h"
#include "SsFileDialog.h"
#include "SsNamespace.h"
#include "DragDrop.h"
#include "uInfoAusgabe.h"
#include "uModalDialog.h"
#include "uMulticaster.h"
#include "uPrinterSupport.h"
#include "uQwRegistry.h"
#include "uQwUtils.h"
#include "uUndo.h"
#include "Dialogs.h"

#include <optional>
#include <QAbstractEventDispatcher>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one window that Master() returns. The constructor sets it, and the destructor clears it only
// if it still points at the window being destroyed.
TMaster* theMaster = nullptr;

// These German texts are also the keys under which Text() finds their translations. BeforeLocalize
// registers each of them, so a new message must be added to its list as well.
const char* const sNichtGespeichert = "Das aktuelle Album ist noch nicht gespeichert.";
const char* const sJetztSpeichern = "Soll es jetzt gespeichert werden?";
const char* const sUnbenannt = "Unbenannt";
const char* const sFertig = "Fertig";
const char* const sSeiteWirdGeladen = "Seite wird geladen";
const char* const sProjektDateien = "ZPB-Dateien (*.zpb)";  // the project files' filter, whole
const char* const sNichtGeschrieben = "Das Album konnte nicht gespeichert werden:";
const char* const sKeineBerechtigung = "Sie haben keine Berechtigung, hier zu speichern.";
const char* const sDateiSchreibgeschuetzt = "Die Datei ist schreibgeschützt.";
const char* const sBrowserFehler = "Der Internet-Browser konnte nicht geöffnet werden";
const char* const sKeinProjekt = "Die Datei ist keine Projektdatei:";
const char* const sNichtGeoeffnet = "Die Datei konnte nicht geöffnet werden:";
const char* const sUnvollstaendig = "Die Datei ist beschädigt und unvollständig. Geöffnet wurde, was sich lesen "
                                    "ließ; zum Speichern wählen Sie einen neuen Dateinamen:";

// OpenDocument compares a file's first sizeof(ProjectSignature) - 1 bytes (the text without its
// terminating zero) with this before it builds a TDataFile.
const char ProjectSignature[] = "Qw DataFile";

const char* const ProductTitle = "Brenmoor Vantoria";
const char* const ProjectExtension = "zpb";
const char* const ShopAddress = "https://shop.brenmoor.example/vantoria";
const char* const RetailAddress = "https://www.orvane.example";
const char* const LeafletFileName = "KreativerPhotospass.pdf";

// The toolbar's height and the buttons' positions come from these sizes. CreateToolbar spaces
// buttons ToolButtonWidth + 2 apart: with 74, the first group starts at x = 4, 80, 156 and 232,
// and after a 12-pixel gap the second group starts at 320.
constexpr int ToolButtonWidth = 74;
constexpr int ToolButtonHeight = 52;

// The original texts of the colour button's captions: the defaults of their keys.
struct TColorCaption {
    // Key is the localisation key. Caption points at the global caption that AfterLocalize
    // overwrites with the translation. Default holds the value the global had when the array was
    // built.
    const char* Key;
    AnsiString* Caption;
    AnsiString Default;
};
// The static array is built on the first call, so each Default captures its global caption's value
// at that moment. BeforeLocalize's use of it must therefore come before AfterLocalize first writes
// translations into those globals, or the defaults would be translated texts.
std::array<TColorCaption, 4>& ColorCaptions()
{
    static std::array<TColorCaption, 4> captions{{
        {"cCaptionNoColor", &cCaptionNoColor, cCaptionNoColor},
        {"cCaptionMoreColor", &cCaptionMoreColor, cCaptionMoreColor},
        {"cCaptionGradient", &cCaptionGradient, cCaptionGradient},
        {"cCaptionStruktur", &cCaptionStruktur, cCaptionStruktur},
    }};
    return captions;
}

QIcon Glyph(const char* Name)
{
    // Icons are resolved under the ":/images/" resource prefix, for example "TB_NEU" becomes
    // ":/images/TB_NEU".
    return QIcon(QStringLiteral(":/images/") + QString::fromLatin1(Name));
}

QWidget* Panel(QWidget* Parent, const char* Name)
{
    // A plain child widget owned by Parent, with an object name and nothing else set. Layout and
    // sizes are left to the caller.
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QWidget* TabSheet(QTabWidget* Control, const char* Name, const QString& Caption)
{
    // The sheet is appended as the last tab of Control, so the order of the calls sets the order
    // of the tabs.
    auto* sheet = new QWidget(Control);
    sheet->setObjectName(QString::fromLatin1(Name));
    Control->addTab(sheet, Caption);
    return sheet;
}

// A folder's path in the settings: as text, or, for a name that is no UTF-8
// (which the text of the settings store cannot keep), as its bytes.
void WriteFolderSetting(const char* Key, const QString& Path)
{
    // Both functions use the empty section of the shared settings store. The key alone tells the
    // two folder settings apart.
    TQwRegIniFile& settings = TQwRegIniFile::Instance();
    const QByteArray bytes = EncodeFileName(Path);
    // The path goes in as text only when its encoded bytes decode the same way as UTF-8. A name
    // containing bytes that are invalid UTF-8 fails this comparison and is written as binary data.
    if (DecodeFileName(bytes) == QString::fromUtf8(bytes))
        settings.WriteWideString("", Key, Path);
    else
        settings.WriteBinaryData("", Key, bytes.constData(), int32_t(bytes.size()));
}

// The stored folder's path; empty when none is stored.
QString ReadFolderSetting(const char* Key)
{
    TQwRegIniFile& settings = TQwRegIniFile::Instance();
    // A sentinel default. ReadWideString returns it only when no text value is stored, which sends
    // the code on to look for the binary form.
    const QString none = QStringLiteral("xyxy");
    const QString text = settings.ReadWideString("", Key, none);
    if (text != none)
        return text;
    // A size of zero or less means there is no binary value either. The empty result is what
    // StartFolderBrowser treats as nothing stored.
    const int32_t size = settings.GetDataSize("", Key);
    if (size <= 0)
        return QString();
    QByteArray bytes(size, '\0');
    settings.ReadBinaryData("", Key, bytes.data(), size);
    return DecodeFileName(bytes);
}

}  // namespace

// Null before the main window is built and after it is destroyed.
TMaster* Master()
{
    return theMaster;
}

// The order matters: the layout built at the end needs MainMenu and panToolbar from CreateMenus
// and CreateToolbar. FormCreate runs last because it puts the page view into panMain's layout and
// uses every widget made here.
TMaster::TMaster(TCreateKey Key, QWidget* Parent) : TLocalizerForm(Key, Parent, Qt::Window)
{
    setObjectName(QStringLiteral("Master"));
    setMinimumSize(700, 500);
    setSizeGripEnabled(false);
    // Set before any widget is built, so Master() already returns this window for the rest of
    // construction.
    theMaster = this;
    RegisterMainForm(this);
    // Every file dialog, the editor's and the printer's too, is the folder browser's own.
    FileDialogHandler = [](QWidget* Parent, TFileDialogRequest& Request) {
        return TSsFileDialog::Execute(Parent, Request, ShowModalDialog);
    };

    CreateMenus();
    CreateToolbar();

    // Left tool panel.
    panWerkzeug = Panel(this, "panWerkzeug");
    // The left panel sits in the horizontal body layout outside Splitter2, so its fixed width
    // never shares space with the page view.
    panWerkzeug->setFixedWidth(310);
    PageControlLeft = new QTabWidget(panWerkzeug);
    PageControlLeft->setObjectName(QStringLiteral("PageControlLeft"));
    tsBilder = TabSheet(PageControlLeft, "tsBilder", QStringLiteral("Bilder"));
    tsLayouts = TabSheet(PageControlLeft, "tsLayouts", QStringLiteral("Layouts"));
    tsFarben = TabSheet(PageControlLeft, "tsFarben", QStringLiteral("Farben"));
    tsClipart = TabSheet(PageControlLeft, "tsClipart", QStringLiteral("Clipart"));
    // The shop panel starts hidden. Its image and label are filtered by this window so that a
    // left-button release opens the shop page, and the panel itself is filtered so that its
    // contents are re-centred on each resize.
    panMarlowen = Panel(panWerkzeug, "panMarlowen");
    panMarlowen->setFixedHeight(60);
    imgMarlowen = new QLabel(panMarlowen);
    imgMarlowen->setObjectName(QStringLiteral("imgMarlowen"));
    imgMarlowen->setPixmap(QPixmap(QStringLiteral(":/images/MARLOWEN")));
    imgMarlowen->adjustSize();
    lblMarlowen = new QLabel(QStringLiteral("Jetzt online bestellen"), panMarlowen);
    lblMarlowen->setObjectName(QStringLiteral("lblMarlowen"));
    lblMarlowen->setCursor(Qt::PointingHandCursor);
    imgMarlowen->setCursor(Qt::PointingHandCursor);
    for (QWidget* w : {static_cast<QWidget*>(imgMarlowen), static_cast<QWidget*>(lblMarlowen), panMarlowen})
        w->installEventFilter(this);
    panMarlowen->hide();
    auto* leftLayout = new QVBoxLayout(panWerkzeug);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    leftLayout->addWidget(PageControlLeft, 1);
    leftLayout->addWidget(panMarlowen);

    // Centre: title, page-view header, page view; below it the side panels.
    panMain = Panel(this, "panMain");
    panTitel = new QLabel(panMain);
    panTitel->setObjectName(QStringLiteral("panTitel"));
    panTitel->setAlignment(Qt::AlignCenter);
    QFont titleFont = panTitel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    panTitel->setFont(titleFont);
    panTitel->setFixedHeight(24);
    panMainviewTop = Panel(panMain, "panMainviewTop");
    panMainviewTop->setFixedHeight(30);
    // The header has no layout. Its buttons, label, icon and slider are placed by hand in
    // panMainviewTopResize, which this filter calls on each resize.
    panMainviewTop->installEventFilter(this);
    BtnSeiteZurueck = new QToolButton(panMainviewTop);
    BtnSeiteZurueck->setObjectName(QStringLiteral("BtnSeiteZurueck"));
    BtnSeiteZurueck->setIcon(Glyph("TB_ZURUECK"));
    BtnSeiteZurueck->setToolTip(QString::fromUtf8("Vorherige Seite"));
    BtnSeiteZurueck->setAutoRaise(true);
    BtnSeiteZurueck->setFixedSize(26, 24);
    lblSeitenzahl = new QLabel(panMainviewTop);
    lblSeitenzahl->setObjectName(QStringLiteral("lblSeitenzahl"));
    lblSeitenzahl->setAlignment(Qt::AlignCenter);
    lblSeitenzahl->setFixedSize(142, 24);
    BtnSeiteVor = new QToolButton(panMainviewTop);
    BtnSeiteVor->setObjectName(QStringLiteral("BtnSeiteVor"));
    BtnSeiteVor->setIcon(Glyph("TB_VOR"));
    BtnSeiteVor->setToolTip(QString::fromUtf8("Nächste Seite"));
    BtnSeiteVor->setAutoRaise(true);
    BtnSeiteVor->setFixedSize(26, 24);
    imgZoom = new QLabel(panMainviewTop);
    imgZoom->setObjectName(QStringLiteral("imgZoom"));
    imgZoom->setPixmap(QPixmap(QStringLiteral(":/images/ZOOM")));
    imgZoom->setFixedSize(16, 16);
    tbMainViewZoom = new QSlider(Qt::Horizontal, panMainviewTop);
    tbMainViewZoom->setObjectName(QStringLiteral("tbMainViewZoom"));
    // The slider works in percent. tbMainViewZoomChange divides by 100, so 250 sets zoom 2.5, and
    // ViewZoomChanged maps a zoom of 1.5 back to 150.
    tbMainViewZoom->setRange(100, 800);
    tbMainViewZoom->setValue(100);
    tbMainViewZoom->setFixedSize(100, 20);
    tbMainViewZoom->setToolTip(QStringLiteral("Zoom"));
    // Each handler runs through Guarded. With this window as the connection's context, the
    // connection ends when the window is destroyed.
    connect(BtnSeiteZurueck, &QToolButton::clicked, this, Guarded([this] { BtnSeiteZurueckClick(); }));
    connect(BtnSeiteVor, &QToolButton::clicked, this, Guarded([this] { BtnSeiteVorClick(); }));
    connect(tbMainViewZoom, &QSlider::valueChanged, this, Guarded([this] { tbMainViewZoomChange(); }));
    auto* mainLayout = new QVBoxLayout(panMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(panTitel);
    mainLayout->addWidget(panMainviewTop);

    panSeitenliste = Panel(this, "panSeitenliste");
    panSeitenliste->setMinimumHeight(168);
    pagecontrolBottom = new QTabWidget(panSeitenliste);
    pagecontrolBottom->setObjectName(QStringLiteral("pagecontrolBottom"));
    tsSeiten = TabSheet(pagecontrolBottom, "tsSeiten", QStringLiteral("Seiten"));
    tsText = TabSheet(pagecontrolBottom, "tsText", QStringLiteral("Text"));
    tsBild = TabSheet(pagecontrolBottom, "tsBild", QStringLiteral("Bild"));
    tsFarbflaeche = TabSheet(pagecontrolBottom, "tsFarbflaeche", QString::fromUtf8("Farbfläche"));
    tsKalender = TabSheet(pagecontrolBottom, "tsKalender", QStringLiteral("Kalender"));
    auto* bottomLayout = new QVBoxLayout(panSeitenliste);
    bottomLayout->setContentsMargins(0, 0, 4, 0);
    bottomLayout->addWidget(pagecontrolBottom);

    // Splitter2 stacks the page area above the side panels. The stretch factors give all extra
    // height to the page area, and because children cannot collapse, the side panels keep at least
    // their 168-pixel minimum.
    Splitter2 = new TGripSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->addWidget(panMain);
    Splitter2->addWidget(panSeitenliste);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setSizes({600, 200});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    body->addWidget(panWerkzeug);
    body->addWidget(Splitter2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setMenuBar places the menu bar above every other item of the layout, so the toolbar comes
    // right under it.
    layout->setMenuBar(MainMenu);
    layout->addWidget(panToolbar);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);

    // Runs after all widgets exist. It creates the document, the page view and the side panels
    // that many handlers above rely on.
    FormCreate();
}

TMaster::~TMaster()
{
    // Stores each tree's selected folder, under BaseDir and ClipartBaseDir, for StartFolderBrowser
    // at the next start. A tree without a selected folder leaves its stored value as it was.
    for (auto [tree, key] : {std::pair{ShellTreeBilder, "BaseDir"}, std::pair{ShellTreeClipart, "ClipartBaseDir"}})
        if (tree && tree->SelectedFolder())
            WriteFolderSetting(key, tree->SelectedPath());
    // Leaves the document for no one: the multicaster, the undo stack and the
    // status bar forget this window first.
    TMulticaster& mc = GetMulticaster();
    // These callbacks capture this, so they are cleared before the window goes. A notice arriving
    // later would otherwise call into a destroyed window.
    mc.OnContentChanged = nullptr;
    mc.OnCurrentPageChanged = nullptr;
    mc.OnPageListChanged = nullptr;
    // The idle and focus handlers use FMainView. They are cut off here because the view is deleted
    // below, while these signal sources outlive the window.
    QObject::disconnect(FIdleConnection);
    QObject::disconnect(FFocusConnection);
    SaveFormPosition(this, "Master");
    GetUndoManager().Clear();
    UnregisterMainForm(this);
    // Cleared only when it still points here, so that a different window registered meanwhile is
    // not lost.
    if (theMaster == this)
        theMaster = nullptr;
    // The view is deleted here, while FDoc (a member, destroyed after this body) still exists. As
    // a child widget it would otherwise be destroyed only in the base class destructor, after the
    // document it points at.
    delete FMainView;
    FMainView = nullptr;
}

void TMaster::CreateMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Adds a named top-level menu to MainMenu, in the order of the calls.
    auto menu = [this](const char* Name, const QString& Title) {
        QMenu* m = MainMenu->addMenu(Title);
        m->setObjectName(QString::fromLatin1(Name));
        return m;
    };
    // Builds a named action in Menu. The shortcut is set only when one is given, and the handler
    // runs through Guarded on triggered.
    auto item = [this](QMenu* Menu, const char* Name, const QString& Caption, const QKeySequence& Shortcut,
                       std::function<void()> Handler) {
        QAction* a = Menu->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        a->setParent(Menu);
        if (!Shortcut.isEmpty())
            a->setShortcut(Shortcut);
        connect(a, &QAction::triggered, this, Guarded(Handler));
        return a;
    };

    mnuDatei = menu("mnuDatei", QStringLiteral("&Datei"));
    mnuDateiNeu = item(mnuDatei, "mnuDateiNeu", QStringLiteral("&Neu..."), QKeySequence(Qt::CTRL | Qt::Key_N),
                       [this] { BtnAlbumNeuClick(); });
    mnuDateiOeffnen = item(mnuDatei, "mnuDateiOeffnen", QString::fromUtf8("Ö&ffnen..."),
                           QKeySequence(Qt::CTRL | Qt::Key_O), [this] { BtnAlbumOeffnenClick(); });
    mnuDateiSpeichern = item(mnuDatei, "mnuDateiSpeichern", QStringLiteral("&Speichern"),
                             QKeySequence(Qt::CTRL | Qt::Key_S), [this] { BtnAlbumSpeichernClick(); });
    mnuDateiSpeichernUnter = item(mnuDatei, "mnuDateiSpeichernUnter", QStringLiteral("Speichern &unter..."),
                                  QKeySequence(), [this] { mnuDateiSpeichernUnterClick(); });
    mnuDatei->addSeparator();
    mnuDrucken = item(mnuDatei, "mnuDrucken", QStringLiteral("&Drucken..."), QKeySequence(Qt::CTRL | Qt::Key_P),
                      [this] { BtnAlbumDruckenClick(); });
    mnuDruckereinrichtung = item(mnuDatei, "mnuDruckereinrichtung", QStringLiteral("Drucker&einrichtung..."),
                                 QKeySequence(), [this] { mnuDruckereinrichtungClick(); });
    mnuDatei->addSeparator();
    mnuBeenden = item(mnuDatei, "mnuBeenden", QStringLiteral("&Beenden"), QKeySequence(Qt::ALT | Qt::Key_F4),
                      [this] { mnuBeendenClick(); });

    mnuBearbeiten = menu("mnuBearbeiten", QStringLiteral("&Bearbeiten"));
    mnuRueckgaengig = item(mnuBearbeiten, "mnuRueckgaengig", QString::fromUtf8("&Rückgängig"),
                           QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { mnuRueckgaengigClick(); });
    mnuBearbeiten->addSeparator();
    mnuBearbeitenAusschneiden = item(mnuBearbeiten, "mnuBearbeitenAusschneiden", QStringLiteral("&Ausschneiden"),
                                     QKeySequence(Qt::CTRL | Qt::Key_X), [this] { mnuBearbeitenAusschneidenClick(); });
    mnuBearbeitenKopieren = item(mnuBearbeiten, "mnuBearbeitenKopieren", QStringLiteral("&Kopieren"),
                                 QKeySequence(Qt::CTRL | Qt::Key_C), [this] { mnuBearbeitenKopierenClick(); });
    mnuBearbeitenEinfuegen = item(mnuBearbeiten, "mnuBearbeitenEinfuegen", QString::fromUtf8("&Einfügen"),
                                  QKeySequence(Qt::CTRL | Qt::Key_V), [this] { mnuBearbeitenEinfuegenClick(); });
    mnuBearbeitenDuplizieren = item(mnuBearbeiten, "mnuBearbeitenDuplizieren", QStringLiteral("&Duplizieren"),
                                    QKeySequence(Qt::CTRL | Qt::Key_D), [this] { mnuBearbeitenDuplizierenClick(); });
    // Refreshing the enabled state each time the menu opens keeps the entries in step with the
    // undo stack and the clipboard.
    connect(mnuBearbeiten, &QMenu::aboutToShow, this, Guarded([this] { mnuBearbeitenClick(); }));
    // Outside the open menu the shortcut stays live, so undo with nothing to
    // undo still beeps.
    connect(mnuBearbeiten, &QMenu::aboutToHide, this, Guarded([this] { mnuRueckgaengig->setEnabled(true); }));

    mnuSprache = menu("mnuSprache", QStringLiteral("&Sprache"));
    SpracheGroup = new QActionGroup(mnuSprache);
    SpracheGroup->setExclusive(true);
    // Each language entry keeps its language index as the action's data. mnuSpracheClick and
    // LoadFrameworkTranslation read these indices, which is why Dutch is 9 and not 5.
    auto language = [this](const char* Name, const QString& Caption, int Index) {
        QAction* a = mnuSprache->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        a->setParent(mnuSprache);
        a->setCheckable(true);
        a->setData(Index);
        SpracheGroup->addAction(a);
        connect(a, &QAction::triggered, this, Guarded([this, a] { mnuSpracheClick(a); }));
        return a;
    };
    mnuSpracheDeutsch = language("mnuSpracheDeutsch", QStringLiteral("Deutsch"), 0);
    mnuSpracheEnglisch = language("mnuSpracheEnglisch", QStringLiteral("English"), 1);
    mnuSpracheFranzoesisch = language("mnuSpracheFranzoesisch", QString::fromUtf8("Français"), 2);
    mnuSpracheItalienisch = language("mnuSpracheItalienisch", QStringLiteral("Italiano"), 3);
    mnuSpracheSpanisch = language("mnuSpracheSpanisch", QString::fromUtf8("Español"), 4);
    mnuSpracheHollaendisch = language("mnuSpracheHollaendisch", QStringLiteral("Nederlands"), 9);
    // The same handler serves the menu's opening. The menu itself is passed as sender, which
    // mnuSpracheClick tells apart from an entry.
    connect(mnuSprache, &QMenu::aboutToShow, this, Guarded([this] { mnuSpracheClick(mnuSprache); }));

    mnuFenster = menu("mnuFenster", QString::fromUtf8("&Fenstergröße"));
    N800x6001 = item(mnuFenster, "N800x6001", QStringLiteral("800 x 600"), QKeySequence(),
                     [this] { resize(800, 600); });
    N1024x7681 = item(mnuFenster, "N1024x7681", QStringLiteral("1024 x 768"), QKeySequence(),
                      [this] { resize(1024, 768); });
    // The window-size menu is hidden; its two entries only resize the window.
    mnuFenster->menuAction()->setVisible(false);

    mnuHilfe = menu("mnuHilfe", QStringLiteral("&Hilfe"));
    mnuOrvaneHomepage = item(mnuHilfe, "mnuOrvaneHomepage", QStringLiteral("Orvane im Internet"), QKeySequence(),
                             [this] { mnuOrvaneHomepageClick(); });
    mnuOrvaneHomepage->setVisible(false);
    mnuOrvaneKreativerPhotospass =
        item(mnuHilfe, "mnuOrvaneKreativerPhotospass", QString::fromUtf8("Kreativer Photospaß"), QKeySequence(),
             [this] { mnuOrvaneKreativerPhotospassClick(); });
    mnuOrvaneKreativerPhotospass->setVisible(false);
    mnuHilfeUeber = item(mnuHilfe, "mnuHilfeUeber", QString::fromUtf8("&Info über Brenmoor Vantoria..."),
                         QKeySequence(), [this] { mnuHilfeUeberClick(); });
}

void TMaster::CreateToolbar()
{
    panToolbar = Panel(this, "panToolbar");
    // The panel is 6 pixels taller than the buttons, leaving 3 pixels above and below them, which
    // matches the y of 3 used to place them.
    panToolbar->setFixedHeight(ToolButtonHeight + 6);
    panToolbar->installEventFilter(this);
    auto button = [this](const char* Name, const char* Glyph_, const QString& Caption, const QString& Hint,
                         std::function<void()> Handler) {
        auto* b = new QToolButton(panToolbar);
        b->setObjectName(QString::fromLatin1(Name));
        b->setIcon(Glyph(Glyph_));
        b->setIconSize(QSize(24, 24));
        b->setText(Caption);
        b->setToolTip(Hint);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedSize(ToolButtonWidth, ToolButtonHeight);
        connect(b, &QToolButton::clicked, this, Guarded(Handler));
        return b;
    };
    BtnAlbumNeu = button("BtnAlbumNeu", "TB_NEU", QStringLiteral("Neu"), QStringLiteral("Neues Album anlegen"),
                         [this] { BtnAlbumNeuClick(); });
    BtnAlbumOeffnen = button("BtnAlbumOeffnen", "TB_OEFFNEN", QString::fromUtf8("Öffnen"),
                             QString::fromUtf8("Album öffnen"), [this] { BtnAlbumOeffnenClick(); });
    BtnAlbumSpeichern = button("BtnAlbumSpeichern", "TB_SPEICHERN", QStringLiteral("Speichern"),
                               QStringLiteral("Album speichern"), [this] { BtnAlbumSpeichernClick(); });
    BtnAlbumDrucken = button("BtnAlbumDrucken", "TB_DRUCKEN", QStringLiteral("Drucken"),
                             QStringLiteral("Album drucken"), [this] { BtnAlbumDruckenClick(); });
    BtnRueckgaengig = button("BtnRueckgaengig", "TB_RUECKGAENGIG", QString::fromUtf8("Rückgängig"),
                             QString::fromUtf8("Letzte Änderung rückgängig machen"),
                             [this] { mnuRueckgaengigClick(); });
    BtnEntfernen = button("BtnEntfernen", "TB_ENTFERNEN", QStringLiteral("Entfernen"),
                          QStringLiteral("Markiertes Element entfernen"), [this] { BtnEntfernenClick(); });
    BtnBlattausrichtung = button("BtnBlattausrichtung", "TB_AUSRICHTUNG", QStringLiteral("Ausrichtung"),
                                 QStringLiteral("Ausrichtung der Seite wechseln"), [this] { BtnBlattausrichtungClick(); });
    BtnTextEinfuegen = button("BtnTextEinfuegen", "TB_TEXT", QStringLiteral("Text"),
                              QString::fromUtf8("Textfeld einfügen"), [this] { BtnTextEinfuegenClick(); });
    BtnBilderschatten = button("BtnBilderschatten", "TB_SCHATTEN", QStringLiteral("Schatten"),
                               QStringLiteral("Bilder mit Schatten"), [this] { BtnBilderschattenClick(); });
    // Checkable. Its checked state mirrors FDoc->PicturesHaveShadows, and FocusChanged,
    // OpenDocument and BtnBilderschattenClick set it.
    BtnBilderschatten->setCheckable(true);
    BtnSchliessen = button("BtnSchliessen", "TB_SCHLIESSEN", QString::fromUtf8("Schließen"),
                           QString::fromUtf8("Album schließen"), [this] { BtnSchliessenClick(); });
    // Placed by hand in two groups; BtnSchliessen is left out here and kept at the right edge by
    // panToolbarResize. Traced with 74-pixel buttons, the second group ends at 624 + 74 = 698.
    int x = 4;
    for (QToolButton* b : {BtnAlbumNeu, BtnAlbumOeffnen, BtnAlbumSpeichern, BtnAlbumDrucken}) {
        b->move(x, 3);
        x += ToolButtonWidth + 2;
    }
    x += 12;
    for (QToolButton* b : {BtnRueckgaengig, BtnEntfernen, BtnBlattausrichtung, BtnTextEinfuegen, BtnBilderschatten}) {
        b->move(x, 3);
        x += ToolButtonWidth + 2;
    }
}

void TMaster::FormCreate()
{
    RegisterFileExtension(QString::fromLatin1(ProjectExtension));
    // The default size is centred on the primary screen first. RestoreFormPosition may then
    // replace both with the stored position.
    resize(1100, 780);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreFormPosition(this, "Master");
    PageControlLeft->setCurrentIndex(0);

    // The document must exist before BuildLeftPanel, which gives FDoc.get() to the page view and
    // the page list. The file name is cleared so that the default album counts as untitled.
    FDoc = std::make_unique<TFBDocument>();
    SetupDefaultDocument(FDoc.get());
    FDoc->FileName.clear();
    UpdateCaption();

    TMulticaster& mc = GetMulticaster();
    // Every change, page switch or page-list change that goes through the multicaster reaches
    // these three handlers. They forward it to all views and panels except the sender.
    mc.OnContentChanged = [this](TMulticaster* M, TObject* S, TFBPage* P, TFBElement* E) {
        OnContentChanged(M, S, P, E);
    };
    mc.OnCurrentPageChanged = [this](TMulticaster* M, TObject* S, int I) { OnPageChanged(M, S, I); };
    mc.OnPageListChanged = [this](TMulticaster* M, TObject* S) { OnPageListChanged(M, S); };

    BuildLeftPanel();
    SetupDragSources();
    LoadViewCursors();

    // Screen 0 is set in both the view and the page list, so the label updated below and the list
    // agree.
    FMainView->SetScreen(0);
    SFormSeiten->SetCurrentScreen(0);
    pagecontrolBottom->setCurrentWidget(tsSeiten);

    // The panels are filled with the button colour of the palette.
    for (QWidget* w : {panToolbar, panMain, panWerkzeug}) {
        w->setAutoFillBackground(true);
        w->setBackgroundRole(QPalette::Button);
    }
    panTitel->clear();

    FocusChanged();
    UpdatePageLabel();
    RefreshPageTemplates();

    // Fills the custom colours from the settings key "CustomColors".
    LoadColorListFromRegistry("CustomColors");
    mnuBearbeitenDuplizieren->setVisible(false);
    BtnSchliessen->hide();

    Localizer().SetSupportedLanguages(0x217);
    // Focus moves re-evaluate cut, copy and paste. The idle connection fires each time the event
    // loop is about to wait, and is what keeps the undo button current.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, Guarded([this] { UpdateEditCommands(); }));
    FIdleConnection = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                              this, Guarded([this] { AppIdle(); }));
    Localizer().ChooseStartLanguage();
    // Neither a stored language nor an offered one of the user's: the
    // designed German stays, and its file names the framework's buttons and keys.
    QStringList loaded;
    // No section read from the language file means no language file has been loaded.
    Localizer().LanguageIni().ReadSections(loaded);
    if (loaded.isEmpty() && !Localizer().ResWriteMode()) {
        // An exception here is swallowed so that a broken language file cannot stop the window
        // from being built.
        try {
            Localizer().SetLanguage(Localizer().LanguageIndex());
        } catch (const Exception&) {
            // An unreadable language file leaves the designed texts.
        }
    }
}

void TMaster::BuildLeftPanel()
{
    // The lists come first. FMainView must exist before the side panels' callbacks use it, and
    // SetDocument comes last, once the page list has a view to talk to.
    BuildLeftLists();
    FMainView = new TFBMainView(panMain, FDoc.get());
    FMainView->setObjectName(QStringLiteral("MainView"));
    panMain->layout()->addWidget(FMainView);
    FMainView->SetScreen(0);
    FMainView->OnFocusChanged = [this](TObject*) { FocusChanged(); };
    FMainView->OnZoomChanged = [this](TObject*) { ViewZoomChanged(); };
    SFormBild = TSubForm::CreateOn<TSFormBild>(tsBild);
    SFormDlgRTFText = TSubForm::CreateOn<TSFormDlgRTFText>(tsText);
    SFormFarbFlaeche = TSubForm::CreateOn<TSFormFarbFlaeche>(tsFarbflaeche);
    SFormKalender = TSubForm::CreateOn<TSFormKalender>(tsKalender);
    SFormSeiten = TSubForm::CreateOn<TSFormSeiten>(tsSeiten);
    // The page list calls this before it works on a page. The view drops its focus only when the
    // focused element lies on that page, and keeps a focus elsewhere.
    SFormSeiten->OnReleaseFocusOnPage = [this](TFBPage* Page) {
        if (FMainView->FocusedElement() && FMainView->FocusedElement()->Page == Page)
            FMainView->SetFocusedElement(nullptr);
    };
    SFormSeiten->SetDocument(FDoc.get());
}

void TMaster::BuildLeftLists()
{
    // Pictures and clip-art: each a folder tree above the thumbnails of the chosen folder.
    BuildFolderBrowser(tsBilder, QStringLiteral("Bilder"), ShellTreeBilder, ThumbnailsBilder);
    // Each call fills its Tree and List members through the reference parameters.
    BuildFolderBrowser(tsClipart, QStringLiteral("Clipart"), ShellTreeClipart, ThumbnailsClipart);

    PageTemplateList = new TPageTemplateListview(tsLayouts);
    ColorList = new TColorListView(tsFarben);
    for (auto [sheet, list] : {std::pair<QWidget*, TQwListview*>{tsLayouts, PageTemplateList},
                               std::pair<QWidget*, TQwListview*>{tsFarben, ColorList}}) {
        auto* l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(list);
    }
    // pressed fires for any mouse button, so only a left press goes on. The position is taken from
    // the cursor, mapped into the list's viewport.
    for (TQwListview* list :
         std::initializer_list<TQwListview*>{ThumbnailsBilder, ThumbnailsClipart, PageTemplateList, ColorList})
        connect(list, &QAbstractItemView::pressed, this, Guarded([this, list] {
            if (QApplication::mouseButtons() & Qt::LeftButton)
                LeftListMouseDown(list, list->viewport()->mapFromGlobal(QCursor::pos()));
        }));

    // Only the picture browser starts now. The clip-art browser waits until its tree is first
    // shown.
    StartFolderBrowser(ShellTreeBilder, ThumbnailsBilder, "BaseDir");
    // The clip-art tree starts when its tab is first shown (see eventFilter).
    ShellTreeClipart->installEventFilter(this);
}

void TMaster::BuildFolderBrowser(QWidget* Sheet, const QString& Name, TShellTreeViewEx*& Tree,
                                 TThumbnailListview*& List)
{
    auto* splitter = new TGripSplitter(Qt::Vertical, Sheet);
    splitter->setObjectName(QStringLiteral("Splitter") + Name);
    splitter->setHandleWidth(5);
    // Tree and List are references to members, so these assignments set
    // ShellTreeBilder/ThumbnailsBilder or ShellTreeClipart/ThumbnailsClipart.
    Tree = new TShellTreeViewEx(splitter);
    Tree->setObjectName(QStringLiteral("ShellTree") + Name);
    Tree->ChangeDelay = 500;
    Tree->SetFiltered(true);
    // Only folders of the file system and their ancestors.
    Tree->OnFilterItem = [](TObject*, TSsShellItem* Item, bool& Accept) {
        Accept = Item->IsFileSystemAncestor() || Item->IsLink() || Item->IsDesktop || Item->IsFileSystem
                 || Item->IsFileFolder;
    };
    // The lambdas below capture this plain pointer copy rather than the reference parameter, which
    // does not outlive the call.
    TThumbnailListview* list = List = new TThumbnailListview(splitter);
    List->setObjectName(QStringLiteral("Thumbnails") + Name);
    splitter->addWidget(Tree);
    splitter->addWidget(List);
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 400});
    auto* layout = new QVBoxLayout(Sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    // An error while listing the folder goes to HandleExceptions and does not escape into the
    // tree's own code.
    Tree->OnFolderSelected = [list](TObject*, TSsShellFolder* Folder) {
        // The tree's first paint reports the folder that is shown already.
        if (SsILIsEqual(list->Enumerator().RootPidl(), Folder->AbsoluteList.get()))
            return;
        HandleExceptions([&] { list->ShowFolder(Folder->AbsoluteList.get()); });
    };
    // The tree shows the folder the list went to on its own, once the tree
    // has taken in the notices that made it go.
    QPointer<TShellTreeViewEx> tree(Tree);
    list->OnFolderChanged = [tree, list] {
        // Deferred by one turn of the event loop, with the list as context, so the call is dropped
        // if the list is gone. The tree is not changed when it already selects the shown folder,
        // which keeps OnFolderSelected from sending the list back to where it is.
        QTimer::singleShot(0, list, [tree, list] {
            const TSsIdList* shown = list->Enumerator().RootPidl();
            if (!tree || !shown || (tree->SelectedFolder() && SsILIsEqual(tree->SelectedFolder()->AbsoluteList.get(), shown)))
                return;
            TSsShellFolder folder(shown, tree->Controller());
            HandleExceptions([&] { tree->SelectFolder(&folder, false); });
        });
    };
    // The folder shown, renamed or moved by another program: its pictures are
    // shown from its new place, until a folder is made at the path it had.
    Tree->OnShellChangeNotify = [list](TObject*, TSsShellItem* Old, TSsShellItem* New, TSsNotifyEventsSet Events) {
        if ((Events & NE(neFolderCreate)) && Old)
            HandleExceptions([&] { list->FolderMade(Old->NativePath()); });
        if (!(Events & NE(neFolderRename)) || !Old || !New || !list->Enumerator().RootPidl())
            return;
        HandleExceptions([&] { list->FolderMade(New->NativePath()); });
        const QByteArray shown = SsIdListToNativePath(list->Enumerator().RootPidl());
        const QByteArray from = Old->NativePath();
        if (from.isEmpty() || (shown != from && !shown.startsWith(from + '/')))
            return;
        if (PSsIdList moved = SsNativePathToIdList(New->NativePath() + shown.mid(from.size())))
            HandleExceptions([&] { list->FolderMoved(moved.get()); });
    };
}

void TMaster::StartFolderBrowser(TShellTreeViewEx* Tree, TThumbnailListview* List, const char* Key)
{
    // The stored folder is tried first. An empty setting, a path that gives no id list, a false
    // result or an exception all fall back to the user's personal folder.
    const QString baseDir = ReadFolderSetting(Key);
    bool selected = false;
    if (!baseDir.isEmpty()) {
        if (PSsIdList list = SsPathToIdList(baseDir)) {
            try {
                selected = Tree->SelectPidl(list.get());
            } catch (const Exception&) {
            }
        }
    }
    if (!selected)
        Tree->SelectSpecialFolder(sfPersonal);
    // The start folder is only remembered when the selected folder has a file-system path.
    if (TSsShellFolder* folder = Tree->SelectedFolder()) {
        // The tree selects its start folder again when it is first shown.
        if (!folder->Path.isEmpty())
            Tree->SetStartInFolder(folder->Path);
        HandleExceptions([&] { List->ShowFolder(folder->AbsoluteList.get()); });
    }
}

// A press starts a drag only when DetectDragStart reports movement from p over an item. The
// payload depends on the list: picture and clip-art thumbnails send their selected paths as text;
// templates and colours send their object saved to a stream. The DragFormats index matches the
// order of SetupDragSources: 0 pictures, 1 templates, 2 colours, 3 clip-art.
void TMaster::LeftListMouseDown(TQwListview* List, const QPoint& p)
{
    QListWidgetItem* item = List->itemAt(p);
    if (!item || !DetectDragStart(List->viewport(), p))
        return;
    TDropEmptySource* source;
    TGenericDataFormat* format;
    if (List == ThumbnailsBilder || List == ThumbnailsClipart) {
        QStringList paths;
        static_cast<TThumbnailListview*>(List)->GetSelectedPaths(paths);
        // With nothing selected, no drag starts, even over an item.
        if (paths.isEmpty())
            return;
        // Each path ends with CRLF, the last one too: two files give "a.jpg\r\nb.jpg\r\n", with
        // the paths in their encoded byte form.
        AnsiString text;
        for (const QString& path : paths)
            text += EncodeFileName(path).toStdString() + "\r\n";
        const bool pictures = List == ThumbnailsBilder;
        source = pictures ? dropsrcPicFiles : dropsrcClipart;
        format = DragFormats[pictures ? 0 : 3];
        format->SetData(text);
    } else {
        TMemoryStream stream;
        if (List == PageTemplateList) {
            PageTemplateList->TemplateOf(item)->SaveToStream(stream);
            source = dropsrcPageTemplate;
            format = DragFormats[1];
        } else {
            ColorList->ColorOf(item)->SaveToStream(stream);
            source = dropsrcColor;
            format = DragFormats[2];
        }
        format->SetDataHere(stream.Memory(), int32_t(stream.Size()));
    }
    QPixmap image;
    QPoint hotSpot;
    // The drag image list holds at most the one image made here, so image index 0 refers to it. It
    // is emptied again after the drag.
    imglistDrag.clear();
    if (List->MakeDragImage(image, p.x(), p.y(), hotSpot)) {
        imglistDrag.append(image);
        source->SetImageIndex(0);
        source->ImageHotSpotX = hotSpot.x();
        source->ImageHotSpotY = hotSpot.y();
    }
    source->SetShowImage(true);
    const TDragResult result = source->Execute();
    imglistDrag.clear();
    // The format's data is dropped after each drag, so the next drag never sends stale content.
    format->Clear();
    // After pictures were dropped, only the first of them stays selected.
    if (List == ThumbnailsBilder && result == drDropCopy) {
        // The first item is chosen by row, not by the order of selection.
        const QList<QListWidgetItem*> chosen = ThumbnailsBilder->selectedItems();
        QListWidgetItem* first = nullptr;
        for (QListWidgetItem* it : chosen)
            if (!first || ThumbnailsBilder->row(it) < ThumbnailsBilder->row(first))
                first = it;
        for (QListWidgetItem* it : chosen)
            it->setSelected(it == first);
    }
}

void TMaster::SetupDragSources()
{
    // Four drag sources, each copy-only and sharing imglistDrag, each with one named format. The
    // loop counter gives each format its DragFormats slot in this order.
    DropDummy = new TDropDummy(this);
    DropDummy->Register(this);
    int i = 0;
    for (auto [source, name] : {std::pair{&dropsrcPicFiles, "QwFileList"}, std::pair{&dropsrcPageTemplate, "QwPageTemplate"},
                                std::pair{&dropsrcColor, "QwColor"}, std::pair{&dropsrcClipart, "QwClipart"}}) {
        *source = new TDropEmptySource(this);
        (*source)->DragTypes = DragTypeSet(dtCopy);
        (*source)->SetImages(&imglistDrag);
        (*source)->ImageHotSpotX = 16;
        (*source)->ImageHotSpotY = 16;
        DragFormats[size_t(i)] = new TGenericDataFormat(*source);
        DragFormats[size_t(i)]->AddFormat(name);
        ++i;
    }
}

// ---- status, caption, labels ----------------------------------------------------------------

void TMaster::SetStatusBarText(const QString& Text)
{
    StatusBar1->showMessage(Text);
}

// Translates one of the German message texts above; the text itself, read as UTF-8, is the lookup
// key.
QString TMaster::Text(const char* Key) const
{
    return LocalizedString(this, QString::fromUtf8(Key));
}

void TMaster::UpdateCaption()
{
    // An untitled album shows the translated "Unbenannt"; otherwise only the file's name without
    // its folder is shown. The caption is the name, " - " and the product title, and it is also
    // given to the application when it is a TApplication.
    const QString name = FDoc->FileName.isEmpty() ? Text(sUnbenannt) : DisplayFileName(QFileInfo(FDoc->FileName).fileName());
    const QString caption = name + QStringLiteral(" - ") + QString::fromLatin1(ProductTitle);
    setWindowTitle(caption);
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
        app->Title = caption;
}

void TMaster::UpdatePageLabel()
{
    // Reads the screen index from the page view, so this must not run before BuildLeftPanel has
    // made FMainView.
    lblSeitenzahl->setText(fromAnsi(FDoc->GetScreenCaption(FMainView->ScreenIndex())));
}

namespace {

// One of the editor's edit commands through its command dispatcher, which
// writes the change back like typing does.
void RunEditorCommand(TRtCustomRichText& Editor, TRtEditCommand Id)
{
    uint8_t state = rtcmdClick;
    Editor.Execute(rtgEdit, Id, state);
}

}  // namespace

TRtCustomRichText* TMaster::ActiveRichText() const
{
    // Only the window's focus widget is considered, and only when it is a rich-text editor. Null
    // sends the edit commands to the page view.
    return qobject_cast<TRtCustomRichText*>(focusWidget());
}

void TMaster::UpdateEditCommands()
{
    // With an editor focused, cut, copy and paste stay enabled and the editor decides what they
    // do. Duplicate works only on page elements, so the editor disables it.
    const bool editor = ActiveRichText() != nullptr;
    mnuBearbeitenAusschneiden->setEnabled(editor || FMainView->CanCopy());
    mnuBearbeitenKopieren->setEnabled(editor || FMainView->CanCopy());
    mnuBearbeitenEinfuegen->setEnabled(editor || FMainView->CanPaste());
    mnuBearbeitenDuplizieren->setEnabled(!editor && FMainView->CanDuplicate());
}

void TMaster::FocusChanged()
{
    TFBElement* e = FMainView->FocusedElement();
    // All panels are cleared first, so that at most one of them holds the focused element
    // afterwards.
    SFormBild->SetElement(nullptr);
    SFormFarbFlaeche->SetElement(nullptr);
    SFormKalender->SetElement(nullptr);
    // The text panel forgets a box that lost the focus, so that it never
    // writes into one that has gone meanwhile.
    SFormDlgRTFText->SetElement(nullptr);
    if (auto* pic = dynamic_cast<TFBPictureElement*>(e)) {
        // A picture element that has a picture but cannot be zoomed and moved is edited in the
        // colour-area panel. Every other picture element goes to the picture panel.
        if (pic->HasPicture() && !pic->CanZoomAndTrack) {
            SFormFarbFlaeche->SetElement(pic);
            ShowSidePanel(tsFarbflaeche);
        } else {
            SFormBild->SetElement(pic);
            ShowSidePanel(tsBild);
        }
    } else if (auto* text = dynamic_cast<TFBTextElement*>(e)) {
        SFormDlgRTFText->SetElement(text);
        ShowSidePanel(tsText);
    }
    else if (auto* cal = dynamic_cast<TFBKalenderElement*>(e)) {
        SFormKalender->SetElement(cal);
        ShowSidePanel(tsKalender);
    }
    else
        ShowSidePanel(tsSeiten);
    // The shadow button is only updated when the document allows shadows; a disabled button keeps
    // its last checked state.
    BtnBilderschatten->setEnabled(FDoc->PictureShadowsAllowed);
    if (BtnBilderschatten->isEnabled())
        BtnBilderschatten->setChecked(FDoc->PicturesHaveShadows);
    BtnEntfernen->setEnabled(FMainView->CanDelete());
    UpdateEditCommands();
}

void TMaster::ShowSidePanel(QWidget* TabSheet)
{
    // Only the chosen element tab stays visible. tsSeiten is not in the loop and is never hidden,
    // so passing it hides all four element tabs.
    for (QWidget* sheet : {tsBild, tsText, tsFarbflaeche, tsKalender})
        pagecontrolBottom->setTabVisible(pagecontrolBottom->indexOf(sheet), sheet == TabSheet);
    pagecontrolBottom->setCurrentWidget(TabSheet);
}

void TMaster::RefreshPageTemplates()
{
    // The list is refilled from the templates matching the document's layout types and style. The
    // Layouts tab is hidden when none match.
    FillPageTemplateList(PageTemplateList->Templates, FDoc->Layouttypen, FDoc->LayoutStil);
    PageTemplateList->Fill();
    PageControlLeft->setTabVisible(PageControlLeft->indexOf(tsLayouts), !PageTemplateList->Templates.empty());
}

void TMaster::AppIdle()
{
    // Runs each time the event loop is about to wait. This keeps the undo button in step with the
    // undo stack, which sends no notices of its own.
    BtnRueckgaengig->setEnabled(ActiveRichText() || GetUndoManager().CanUndo());
}

// ---- multicaster ---------------------------------------------------------------------------

void TMaster::OnContentChanged(TMulticaster*, TObject* Sender, TFBPage* Page, TFBElement* Element)
{
    // Every change of the document reaches this point, so nothing is lost on close.
    FDoc->Modified = true;
    // The sender already shows its own change, so it is skipped. The panels are checked for null
    // because the callbacks are hooked before BuildLeftPanel creates them.
    if (Sender != FMainView)
        FMainView->ContentChanged(Page, Element);
    for (TSubForm* panel :
         std::initializer_list<TSubForm*>{SFormSeiten, SFormDlgRTFText, SFormBild, SFormFarbFlaeche, SFormKalender})
        if (panel && Sender != panel)
            panel->ContentChanged(Page, Element);
}

void TMaster::OnPageChanged(TMulticaster*, TObject* Sender, int ScreenIndex)
{
    // A negative index is ignored.
    if (ScreenIndex < 0)
        return;
    {
        // The wait cursor and the status text last only for this block, so the page label is
        // updated after the cursor is restored.
        TWaitCursor wait;
        InfoAusgabe().SetStatusText(Text(sSeiteWirdGeladen));
        if (Sender != FMainView) {
            FMainView->SetScreen(ScreenIndex);
            // repaint draws at once rather than queueing an update, so the new page appears while
            // the wait cursor is still shown.
            FMainView->repaint();
        }
        if (Sender != SFormSeiten)
            SFormSeiten->SetCurrentScreen(ScreenIndex);
        InfoAusgabe().SetStatusText(QString());
    }
    UpdatePageLabel();
}

void TMaster::OnPageListChanged(TMulticaster*, TObject* Sender)
{
    // A change to the page list is a change of the album, so it is marked modified here as well.
    FDoc->Modified = true;
    if (Sender != SFormSeiten)
        SFormSeiten->Refresh();
    UpdatePageLabel();
}

// ---- page-view header and tool bar layout -------------------------------------------------------

bool TMaster::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Resize) {
        if (Watched == panMainviewTop)
            panMainviewTopResize();
        else if (Watched == panToolbar)
            panToolbarResize();
        else if (Watched == panMarlowen)
            panMarlowenResize();
    } else if (Event->type() == QEvent::Show && Watched == ShellTreeClipart) {
        ShellTreeClipart->removeEventFilter(this);
        StartFolderBrowser(ShellTreeClipart, ThumbnailsClipart, "ClipartBaseDir");
    } else if (Event->type() == QEvent::MouseButtonRelease && (Watched == lblMarlowen || Watched == imgMarlowen)
               && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        lblMarlowenClick();
        return true;
    }
    return TLocalizerForm::eventFilter(Watched, Event);
}

void TMaster::panMainviewTopResize()
{
    const int w = panMainviewTop->width();
    const int h = panMainviewTop->height();
    // Worked numbers for a 600 by 30 header: the slider lands at (495, 4) and the zoom icon at
    // (476, 7). The back button lands at 300 - 97 = 203, the label at 229 and the forward button
    // at 371. The group is 26 + 142 + 26 = 194 wide, so w / 2 - 97 centres it.
    tbMainViewZoom->move(w - 5 - tbMainViewZoom->width(), (h - tbMainViewZoom->height()) / 2 - 1);
    imgZoom->move(tbMainViewZoom->x() - 3 - imgZoom->width(), (h - imgZoom->height()) / 2);
    BtnSeiteZurueck->move(w / 2 - 97, (h - BtnSeiteZurueck->height()) / 2);
    lblSeitenzahl->move(BtnSeiteZurueck->x() + BtnSeiteZurueck->width(), (h - lblSeitenzahl->height()) / 2);
    BtnSeiteVor->move(lblSeitenzahl->x() + lblSeitenzahl->width(), (h - BtnSeiteVor->height()) / 2);
}

void TMaster::panToolbarResize()
{
    const int lastEnd = BtnBilderschatten->x() + BtnBilderschatten->width();
    // The close button sits 5 pixels from the right edge, but never left of the shadow button's
    // end. At width 900 it goes to 821; at width 700 it would overlap the shadow button, so it
    // stays at 698.
    BtnSchliessen->move(std::max(lastEnd, panToolbar->width() - 5 - BtnSchliessen->width()), 3);
}

void TMaster::panMarlowenResize()
{
    // The image, a 6-pixel gap and the label are centred as one group. The label's width is taken
    // from its size hint before it is adjusted to that size.
    const int w = imgMarlowen->width() + 6 + lblMarlowen->sizeHint().width();
    const int x = (panMarlowen->width() - w) / 2;
    imgMarlowen->move(x, (panMarlowen->height() - imgMarlowen->height()) / 2);
    lblMarlowen->adjustSize();
    lblMarlowen->move(x + imgMarlowen->width() + 6, (panMarlowen->height() - lblMarlowen->height()) / 2);
}

// ---- zoom ------------------------------------------------------------------------------------

void TMaster::tbMainViewZoomChange()
{
    // The slider value is in percent, for example 300 gives zoom 3.0.
    FMainView->SetZoom(float(tbMainViewZoom->value()) / 100.0f);
}

void TMaster::ViewZoomChanged()
{
    // Blocking the slider's signals keeps this update from calling tbMainViewZoomChange and
    // setting the zoom back into the view. A zoom of 2.345 shows as 235 after Round.
    const QSignalBlocker block(tbMainViewZoom);
    tbMainViewZoom->setValue(Round(double(FMainView->Zoom()) * 100.0));
}

// ---- localisation ------------------------------------------------------------------------------

void TMaster::BeforeLocalize()
{
    // Registers each message key and each colour caption's default. Its call to ColorCaptions is
    // the one expected to build that array, capturing the untranslated captions.
    InstallEditorTexts();
    for (const char* t : {sNichtGespeichert, sJetztSpeichern, sUnbenannt, sFertig, sSeiteWirdGeladen, sProjektDateien,
                          sNichtGeschrieben, sKeineBerechtigung, sDateiSchreibgeschuetzt, sBrowserFehler,
                          sKeinProjekt, sNichtGeoeffnet, sUnvollstaendig})
        RegisterLocalizedString(this, QString::fromUtf8(t));
    for (const TColorCaption& c : ColorCaptions())
        RegisterDefaultStringKey(QString::fromLatin1(c.Key), fromAnsi(c.Default));
}

void TMaster::LoadFrameworkTranslation()
{
    QLocale::Language language;
    // Only the indices offered in the language menu map to a locale. Any other index leaves
    // whatever framework translation is installed.
    switch (Localizer().LanguageIndex()) {
    case 0: language = QLocale::German; break;
    case 1: language = QLocale::English; break;
    case 2: language = QLocale::French; break;
    case 3: language = QLocale::Italian; break;
    case 4: language = QLocale::Spanish; break;
    case 9: language = QLocale::Dutch; break;
    default: return;
    }
    if (!FFrameworkTexts)
        FFrameworkTexts = std::make_unique<QTranslator>();
    // The old translation is removed before loading, so a failed load leaves the framework with no
    // translation and its built-in texts.
    QCoreApplication::removeTranslator(FFrameworkTexts.get());
    if (!FFrameworkTexts->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(FFrameworkTexts.get());
    // The language file's own framework texts are asked first.
    QStringList loaded;
    Localizer().LanguageIni().ReadSections(loaded);
    if (!loaded.isEmpty())
        Localizer().LocalizeLibraryTexts();
}

void TMaster::AfterLocalize()
{
    // The framework's own translation is loaded first; the editor texts and the window's texts
    // come after it.
    LoadFrameworkTranslation();
    LoadEditorTexts();
    // Each part is checked for null, so this can run before the list, the document, the page list
    // or the view exist.
    if (ColorList) {
        FillColorList(ColorList->Colors);
        ColorList->SyncListviewItems();
    }
    if (FDoc) {
        UpdatePageLabel();
        UpdateCaption();
        panTitel->setText(LocalizedProductName(FDoc->Dokumentname));
        if (PageTemplateList)
            RefreshPageTemplates();  // their names
    }
    if (SFormSeiten)
        SFormSeiten->pb->update();
    if (FMainView)
        FMainView->Invalidate();
    // Writes each colour caption's translation into its global caption, with the defaults
    // registered in BeforeLocalize as the fallback.
    for (const TColorCaption& c : ColorCaptions())
        *c.Caption = toAnsi(LocalizedDefaultString(QString::fromLatin1(c.Key)));
}

// ---- album commands ------------------------------------------------------------------------------

bool TMaster::QuerySaveAlbum()
{
    // True means the caller may go on: the album was unmodified, the answer was No, or Yes led to
    // a successful save. Cancel, or a save that fails or is given up, returns false.
    if (!FDoc->Modified)
        return true;
    const QString text = Text(sNichtGespeichert) + QStringLiteral("\r\n") + Text(sJetztSpeichern);
    int answer;
    if (AskSaveHook) {
        // A hook, when set, replaces the message box. Its answer is read as the same QMessageBox
        // codes.
        answer = AskSaveHook(text);
    } else {
        QString shown = text;
        // The carriage return is removed for the box only; the hook gets the text as built.
        shown.remove(QLatin1Char('\r'));
        answer = QMessageBox::question(this, windowTitle(), shown,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
    if (answer == QMessageBox::Yes)
        return BtnAlbumSpeichernClick();  // a given-up or failed save stops the command
    return answer == QMessageBox::No;
}

QString TMaster::ExecuteFileDialog(bool Save)
{
    // The hooks replace the whole dialog. An empty result means cancelled, as it does for the
    // dialog.
    if (Save && SaveDialogHook)
        return SaveDialogHook();
    if (!Save && OpenDialogHook)
        return OpenDialogHook();
    TFileDialogRequest request;
    request.Save = Save;
    request.Filter = Text(sProjektDateien);
    request.DefaultExt = QString::fromLatin1(ProjectExtension);
    // The documents folder at first, then the folder of the last file chosen.
    request.Folder = FLastFileFolder.isEmpty() ? UserDocumentsFolder() : FLastFileFolder;
    // After a failed save, the name that could not be written is proposed instead of the album's
    // own name.
    if (Save)
        request.FileName = FUnsavedName.isEmpty() ? FDoc->FileName : FUnsavedName;
    if (!::ExecuteFileDialog(this, request))
        return QString();
    // The next dialog starts in the folder of the file just chosen.
    FLastFileFolder = QFileInfo(request.FileName).absolutePath();
    return request.FileName;
}

void TMaster::BtnAlbumNeuClick()
{
    if (QuerySaveAlbum())
        NewAlbum();
}

void TMaster::NewAlbum()
{
    // The focused element is remembered and the focus released before the wizard runs, since the
    // wizard is given the document itself.
    std::unique_ptr<TDateiNeuDlg> wizard(TLocalizerForm::create<TDateiNeuDlg>(this));
    TFBElement* focused = FMainView->FocusedElement();
    FMainView->SetFocusedElement(nullptr);
    const int result = wizard->Execute(FDoc.get());
    // The wizard is destroyed before its result is acted on, in particular before OpenAlbum opens
    // another dialog.
    wizard.reset();
    // Result 1 means a new album was set up in FDoc; it is made untitled and unmodified, and every
    // view is refreshed. Any other result except mrDateiOeffnen restores the focus as it was.
    if (result == 1) {
        FDoc->FileName.clear();
        DocumentReplaced();
        FDoc->Modified = false;
    } else if (result == TDateiNeuDlg::mrDateiOeffnen) {
        OpenAlbum();
    } else {
        FMainView->SetFocusedElement(focused);
    }
}

void TMaster::BtnAlbumOeffnenClick()
{
    if (QuerySaveAlbum())
        OpenAlbum();
}

void TMaster::OpenAlbum()
{
    const QString name = ExecuteFileDialog(false);
    if (!name.isEmpty())
        OpenDocument(name);
}

void TMaster::DocumentReplaced()
{
    FUnsavedName.clear();  // it belonged to the document before
    // The old album's undo records are cleared, since they could only act on the document before
    // the replacement.
    GetUndoManager().Clear();
    // The focus is dropped before the screen changes, so that no panel or view holds an element of
    // the old content.
    FMainView->SetFocusedElement(nullptr);
    FMainView->SetScreen(0);
    FMainView->UpdateVirtualSize();
    FMainView->SetupTransformation();
    FMainView->Invalidate();
    SFormSeiten->Refresh();
    SFormSeiten->SetCurrentScreen(0);
    RefreshPageTemplates();
    UpdateCaption();
    UpdatePageLabel();
    panTitel->setText(LocalizedProductName(FDoc->Dokumentname));
    FocusChanged();
    // The old document's pictures, undo records and miniatures are freed:
    // their memory goes back to the system, as after printing.
    ReleaseFreeMemory();
}

void TMaster::OpenDocument(const QString& FileName)
{
    // The focus is released before anything else, since a successful load clears the document's
    // content.
    FMainView->SetFocusedElement(nullptr);
    TWaitCursor wait;
    {
        // Only a project file is opened; TDataFile would make a missing one.
        const int probe = ::open(EncodeFileName(FileName).constData(), O_RDONLY | O_CLOEXEC);
        if (probe < 0)
            throw Exception(Text(sNichtGeoeffnet) + QLatin1Char(' ') + DisplayFileName(FileName) + QLatin1Char('\n')
                            + SysErrorMessage(errno));
        // The buffer has no room for the terminating zero, so exactly the signature's characters
        // are compared. A shorter file fails the byte count and is rejected too.
        char signature[sizeof(ProjectSignature) - 1] = {};
        const ssize_t read = ::read(probe, signature, sizeof(signature));
        ::close(probe);
        if (read != ssize_t(sizeof(signature)) || std::memcmp(signature, ProjectSignature, sizeof(signature)) != 0)
            throw Exception(Text(sKeinProjekt) + QLatin1Char(' ') + DisplayFileName(FileName));
    }
    std::optional<TDataFile> dataFile;
    try {
        // EAbort passes through as it is; any other failure is rewrapped with the file's name.
        dataFile.emplace(FileName);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw NotOpened(FileName, e);
    }
    // The current document is kept until the new one has loaded in full.
    TMemoryStream saved;
    const bool wasModified = FDoc->Modified;
    const QString oldName = FDoc->FileName;
    {
        TMemoryDataFile savedFile(saved);
        // The current album is serialised into memory before it is cleared, so a failed load can
        // put it back exactly.
        FDoc->SaveToDataFile(savedFile);
    }
    try {
        // Each failure first rebuilds the old album and then rethrows. EAbort and unknown
        // exceptions keep their type, and the rest become NotOpened messages.
        FDoc->Clear();
        FDoc->LoadFromDataFile(*dataFile);
    } catch (const EAbort&) {
        RestoreDocument(saved, oldName, wasModified);
        throw;
    } catch (const std::exception& e) {
        RestoreDocument(saved, oldName, wasModified);
        throw NotOpened(FileName, e);
    } catch (...) {
        RestoreDocument(saved, oldName, wasModified);
        throw;
    }
    // A file that ends inside a record shows what could be read, and keeps no
    // name, so that saving never overwrites what is left of the original.
    const bool incomplete = dataFile->Incomplete;
    // A complete file gives the album its name; an incomplete one leaves the name empty, so the
    // next save asks for one.
    FDoc->FileName = incomplete ? QString() : FileName;
    DocumentReplaced();
    BtnBilderschatten->setEnabled(FDoc->PictureShadowsAllowed);
    if (BtnBilderschatten->isEnabled())
        BtnBilderschatten->setChecked(FDoc->PicturesHaveShadows);
    // The status text shows "Fertig" and is cleared right after.
    InfoAusgabe().ShowInfo(Text(sFertig));
    InfoAusgabe().ShowInfo(QString());
    // Cleared after the refresh, so the freshly opened album counts as unmodified.
    FDoc->Modified = false;
    if (incomplete)
        ShowMessage(Text(sUnvollstaendig) + QStringLiteral("\n") + DisplayFileName(FileName));
}

Exception TMaster::NotOpened(const QString& FileName, const std::exception& Error) const
{
    // The framework's own exceptions give their localized message; any other std::exception gives
    // what() read in the local 8-bit encoding.
    const auto* error = dynamic_cast<const Exception*>(&Error);
    return Exception(Text(sNichtGeoeffnet) + QLatin1Char(' ') + DisplayFileName(FileName) + QLatin1Char('\n')
                     + (error ? error->LocalizedMessage() : QString::fromLocal8Bit(Error.what())));
}

void TMaster::RestoreDocument(TMemoryStream& Saved, const QString& FileName, bool Modified)
{
    FDoc->Clear();
    // SaveToDataFile left the position at the stream's end, so it is rewound before reading.
    Saved.SetPosition(0);
    TMemoryDataFile savedFile(Saved);
    FDoc->LoadFromDataFile(savedFile);
    FDoc->FileName = FileName;
    FDoc->Modified = Modified;
    // Only the view and the page label are refreshed here. The undo stack and the page list are
    // left as they were.
    FMainView->SetScreen(0);
    FMainView->Invalidate();
    UpdatePageLabel();
}

// The result tells QuerySaveAlbum whether the album is now saved. An untitled album first asks for
// a name, and a cancelled dialog gives false.
bool TMaster::BtnAlbumSpeichernClick()
{
    QString name = FDoc->FileName;
    if (name.isEmpty()) {
        name = ExecuteFileDialog(true);
        if (name.isEmpty())
            return false;
    }
    return SaveAlbumAs(name);
}

bool TMaster::mnuDateiSpeichernUnterClick()
{
    const QString name = ExecuteFileDialog(true);
    // A cancelled dialog gives false without trying to save.
    return !name.isEmpty() && SaveAlbumAs(name);
}

QString TMaster::WriteErrorText(int Error, const QString& FileName) const
{
    // Only permission errors are told apart; any other code gives the system's text.
    if (Error != EACCES && Error != EPERM)
        return SysErrorMessage(Error);
    // Refused before the folder was asked: the file itself may not be written.
    const QByteArray name = EncodeFileName(FileName);
    struct stat st;
    // An existing file the process may not write gives the read-only message. A missing file, or a
    // writable file in a folder that refuses writing, gives the no-permission message. AT_EACCESS
    // makes the test use the effective user and group IDs.
    if (::stat(name.constData(), &st) == 0 && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return Text(sDateiSchreibgeschuetzt);
    return Text(sKeineBerechtigung);
}

bool TMaster::SaveAlbumAs(const QString& FileName)
{
    // The album goes to a temporary file that replaces the old one only when
    // it was written in full.
    QString error;
    // On failure the modified flag is put back to its value before the attempt.
    const bool wasModified = FDoc->Modified;
    {
        TWaitCursor wait;
        try {
            TMemoryStream stream;
            {
                TMemoryDataFile dataFile(stream);
                FDoc->SaveToDataFile(dataFile);
            }
            // Nothing touches the file until the whole album is in memory. A non-zero result is an
            // errno-style code, which WriteErrorText turns into a message.
            if (const int err = ReplaceFileContents(FileName, stream.Memory(), size_t(stream.Size())))
                error = WriteErrorText(err, FileName);
        } catch (const Exception& e) {
            error = e.text();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    if (!error.isEmpty()) {
        FDoc->Modified = wasModified;
        // Remembered so that the next save dialog proposes the name that could not be written.
        FUnsavedName = FileName;
        ShowErrorMessage(Text(sNichtGeschrieben) + QStringLiteral("\n") + DisplayFileName(FileName) + QStringLiteral("\n") + error);
        return false;
    }
    FDoc->FileName = FileName;
    FUnsavedName.clear();
    UpdateCaption();
    // The undo stack is cleared after each successful save.
    GetUndoManager().Clear();
    FDoc->Modified = false;
    return true;
}

void TMaster::BtnSchliessenClick()
{
    // Only after the user agreed to lose or save the changes. The default album is put in place
    // before the wizard runs, so cancelling the wizard leaves an empty untitled album.
    if (!QuerySaveAlbum())
        return;
    FMainView->SetFocusedElement(nullptr);
    SetupDefaultDocument(FDoc.get());
    FDoc->FileName.clear();
    DocumentReplaced();
    FDoc->Modified = false;
    update();
    NewAlbum();
}

void TMaster::BtnAlbumDruckenClick()
{
    // A hook, when set, replaces the printing below completely.
    if (PrintHook) {
        PrintHook(*FDoc);
        return;
    }
    // A PDF file is suggested under the project's name.
    struct TPdfName {
        // Sets the printer's document name for the time of the print and clears it on leaving the
        // scope, even on an exception. "Urlaub.zpb" gives "Urlaub", and an untitled album gives
        // the translated "Unbenannt".
        explicit TPdfName(const QString& Name) { Printer().DocumentName = Name; }
        ~TPdfName() { Printer().DocumentName.clear(); }
    } pdfName(FDoc->FileName.isEmpty() ? Text(sUnbenannt) : DisplayFileName(QFileInfo(FDoc->FileName).completeBaseName()));
    TFotobuchPrinter printer(FDoc.get());
    printer.Print();
}

void TMaster::mnuDruckereinrichtungClick()
{
    if (PrinterSetupHook) {
        PrinterSetupHook();
        return;
    }
    // The dialog title comes from the menu text without its accelerator and without a trailing
    // "...": "Drucker&einrichtung..." gives "Druckereinrichtung".
    QString title = mnuDruckereinrichtung->text().remove(QLatin1Char('&'));
    if (title.endsWith(QStringLiteral("...")))
        title.chop(3);
    PrinterSupport().ExecutePrinterSetup(this, title);
}

void TMaster::mnuBeendenClick()
{
    close();
}

void TMaster::closeEvent(QCloseEvent* Event)
{
    // Not while a job that keeps the window drawn (a large picture loading)
    // still works on the document.
    if (ServingEventsForWork()) {
        Event->ignore();
        return;
    }
    bool close = false;
    // An exception while asking or saving is reported by HandleExceptions and leaves close false,
    // so the window stays open.
    HandleExceptions([&] { close = QuerySaveAlbum(); });
    if (close)
        Event->accept();
    else
        Event->ignore();
}

// ---- edit menu ------------------------------------------------------------------------------------

void TMaster::mnuBearbeitenClick()
{
    // Undo stays enabled in an editor, which keeps its own undo. On the page view it follows the
    // undo stack.
    mnuRueckgaengig->setEnabled(ActiveRichText() || GetUndoManager().CanUndo());
    // The clipboard may have changed since the focus did.
    UpdateEditCommands();
}

void TMaster::mnuBearbeitenAusschneidenClick()
{
    // With an editor focused, the command goes to it and returns early. The page-view path
    // refreshes the command states, since cutting changes what can be copied.
    if (TRtCustomRichText* editor = ActiveRichText()) {
        RunEditorCommand(*editor, rtcEditCut);
        return;
    }
    FMainView->CutElement();
    UpdateEditCommands();
}

void TMaster::mnuBearbeitenKopierenClick()
{
    if (TRtCustomRichText* editor = ActiveRichText()) {
        RunEditorCommand(*editor, rtcEditCopy);
        return;
    }
    FMainView->CopyElement();
    UpdateEditCommands();
}

void TMaster::mnuBearbeitenEinfuegenClick()
{
    if (TRtCustomRichText* editor = ActiveRichText()) {
        RunEditorCommand(*editor, rtcEditPaste);
        return;
    }
    // Pasting goes through the page view, with no refresh of the command states here.
    FMainView->PasteElement();
}

void TMaster::mnuBearbeitenDuplizierenClick()
{
    FMainView->DuplicateElement();
}

void TMaster::mnuRueckgaengigClick()
{
    if (TRtCustomRichText* editor = ActiveRichText()) {
        RunEditorCommand(*editor, rtcEditUndo);
        return;
    }
    TUndoManager& undo = GetUndoManager();
    // Nothing to undo gives a beep, which the menu's aboutToHide handler makes reachable through
    // the shortcut.
    if (!undo.CanUndo()) {
        QApplication::beep();
        return;
    }
    // The focus is dropped before undoing, since the focused element may be removed by the undo.
    FMainView->SetFocusedElement(nullptr);
    undo.Undo(*FDoc);
    // An undo may have put back pages as well as their content: every view and
    // panel renews itself through the usual notices (which also mark the album modified).
    FMainView->SetScreen(FMainView->ScreenIndex());  // kept within the screens left
    // Both notices are sent with this window as sender, so the view, the page list and every panel
    // take them in.
    TMulticaster& mc = GetMulticaster();
    mc.FirePageListChanged(this);
    mc.ScreenContentChanged(this, FDoc.get(), FMainView->ScreenIndex());
    FMainView->Invalidate();
}

void TMaster::BtnEntfernenClick()
{
    FMainView->DeleteFocused();
}

void TMaster::BtnBlattausrichtungClick()
{
    FMainView->ToggleOrientation();
    // Sent with the view as sender, so handlers that skip their own sender leave the view out and
    // only the panels refresh.
    GetMulticaster().ScreenContentChanged(FMainView, FDoc.get(), FMainView->ScreenIndex());
}

void TMaster::BtnTextEinfuegenClick()
{
    FMainView->InsertTextElement();
}

// ---- pages and shadows ---------------------------------------------------------------------------

void TMaster::BtnSeiteZurueckClick()
{
    // Clamped at screen 0. Sent with this window as sender, so both the view and the page list
    // follow through OnPageChanged.
    GetMulticaster().FireCurrentPageChanged(this, std::max(0, FMainView->ScreenIndex() - 1));
}

void TMaster::BtnSeiteVorClick()
{
    // Clamped to the last screen. With 5 screens at index 4, min(5, 4) keeps 4; an empty document
    // gives max(0, -1) = 0.
    GetMulticaster().FireCurrentPageChanged(
        this, std::min(FMainView->ScreenIndex() + 1, std::max(0, FDoc->GetScreenCount() - 1)));
}

void TMaster::BtnBilderschattenClick()
{
    // Shadows are a document flag with no multicaster notice, so the album is marked modified
    // here.
    FDoc->PicturesHaveShadows = !FDoc->PicturesHaveShadows;
    FDoc->Modified = true;
    BtnBilderschatten->setChecked(FDoc->PicturesHaveShadows);
    FMainView->Invalidate();
}

// ---- language ------------------------------------------------------------------------------------

void TMaster::mnuSpracheClick(QObject* Sender)
{
    // Opening the menu shows only the languages that are available and checks the current one.
    if (Sender == mnuSprache) {
        for (QAction* a : SpracheGroup->actions()) {
            a->setVisible(Localizer().IsLanguageAvailable(a->data().toInt()));
            a->setChecked(a->data().toInt() == Localizer().LanguageIndex());
        }
        return;
    }
    auto* entry = qobject_cast<QAction*>(Sender);
    if (!entry)
        return;
    const int index = entry->data().toInt();
    // SetLanguage may leave the language unchanged. The entry is checked, and the index stored
    // under "Sprache", only when it became current.
    Localizer().SetLanguage(index);
    entry->setChecked(Localizer().LanguageIndex() == index);
    if (Localizer().LanguageIndex() == index)
        TQwRegIniFile::Instance().WriteInteger("", "Sprache", index);
}

// ---- help and web pages --------------------------------------------------------------------------

void TMaster::mnuHilfeUeberClick()
{
    ShowInfoDialog();
}

void TMaster::lblMarlowenClick()
{
    // A failure to open the browser is shown as a message.
    if (!ShellOpen(QString::fromLatin1(ShopAddress)))
        ShowMessage(Text(sBrowserFehler));
}

void TMaster::mnuOrvaneHomepageClick()
{
    ShellOpenFile(this, QString::fromLatin1(RetailAddress));
}

void TMaster::mnuOrvaneKreativerPhotospassClick()
{
    // The leaflet is looked for in the application's own folder.
    ShellOpenDocument(this, QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                + QString::fromLatin1(LeafletFileName));
}
