/*
 * Translates the program's forms and the framework's own texts at run time through one shared
 * TLocalizer. A text is looked up first in the language file of the current index, then among
 * defaults registered in code, then in the caller's fallback. Forms register in Loaded, and
 * LocalizeForm walks each form's object tree, setting captions, hints, texts, titles and string
 * lists from keys '<objectName>.<Property>' in the form's class section. Started with /RESWRITE,
 * the same walk instead collects the designed texts, and the destructor writes them with the
 * defaults to a text file beside the executable. Changing language also updates number formats,
 * glyph images and a Qt translator.
 */
#include "ulocalize.h"

#include "Consts.h"

#include "Charsets.h"
#include "Dialogs.h"
#include "ParamStr.h"
#include "SysUtils.h"
#include "WVLValidateEdit.h"
#include "WaitCursor.h"
#include "uQwRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTranslator>

#include <algorithm>
#include <vector>

namespace {

// Functions, not objects: other units register texts from their static
// initialisers, which may run before this unit's.
QString Sentinel() { return QStringLiteral("Qw2001 kein String"); }
// GetString returns this text when a key is neither in the language file nor registered and the
// caller gives no default of its own.
QString NoDefault() { return QStringLiteral("kein Defaultwert definiert"); }
// The section for texts registered without a class. RegisterDefaultText, GetDefaultString and the
// framework texts all use it.
QString DefaultSection() { return QStringLiteral("Default"); }

// ---- language table ------------------------------------------------------------------

struct TLanguageEntry {
    // The three-letter code returned by LanguageCode. An entry's position in cLanguages is the
    // language index used throughout.
    const char* Code;
    int PrimaryLanguage;  // the operating system's primary language identifier
    // Letters of the bold, italic and underline glyphs.
    const char16_t* Glyphs;
    QLocale::Language Language;  // gives the number separators
};

// An entry's position is its language index. It selects the resource :/lang/(100+index).lng, the
// bit in the supported-languages mask and the row in the glyph strip. Croatian and Serbian share
// 0x1A, so ChooseStartLanguage, which takes the first match, picks index 11 for either.
const TLanguageEntry cLanguages[TLocalizer::LanguageCount] = {
    {"deu", 0x07, u"FKU", QLocale::German},     {"eng", 0x09, u"BIU", QLocale::English},
    {"fra", 0x0C, u"GIS", QLocale::French},     {"ita", 0x10, u"GCS", QLocale::Italian},
    {"spa", 0x0A, u"NKS", QLocale::Spanish},    {"por", 0x16, u"NIS", QLocale::Portuguese},
    {"pol", 0x15, u"BIU", QLocale::Polish},     {"ung", 0x0E, u"FDA", QLocale::Hungarian},
    {"cze", 0x05, u"BIU", QLocale::Czech},      {"ned", 0x13, u"VCO", QLocale::Dutch},
    {"fin", 0x0B, u"LKA", QLocale::Finnish},    {"cro", 0x1A, u"BIU", QLocale::Croatian},
    {"ser", 0x1A, u"BIU", QLocale::Serbian},    {"rum", 0x18, u"BIU", QLocale::Romanian},
    {"gre", 0x08, u"BIU", QLocale::Greek},      {"rus", 0x19, u"\u0416\u041A\u0427", QLocale::Russian},
};

// The primary language identifier of a locale, 0 when the table knows none.
int PrimaryLanguageOf(const QLocale& locale)
{
    // Returns the same identifiers as the table's PrimaryLanguage column. Bosnian also maps to
    // 0x1A, so like Serbian it starts with the Croatian entry.
    switch (locale.language()) {
    case QLocale::German: return 0x07;
    case QLocale::English: return 0x09;
    case QLocale::French: return 0x0C;
    case QLocale::Italian: return 0x10;
    case QLocale::Spanish: return 0x0A;
    case QLocale::Portuguese: return 0x16;
    case QLocale::Polish: return 0x15;
    case QLocale::Hungarian: return 0x0E;
    case QLocale::Czech: return 0x05;
    case QLocale::Dutch: return 0x13;
    case QLocale::Finnish: return 0x0B;
    case QLocale::Croatian:
    case QLocale::Serbian:
    case QLocale::Bosnian: return 0x1A;
    case QLocale::Romanian: return 0x18;
    case QLocale::Greek: return 0x08;
    case QLocale::Russian: return 0x19;
    default: return 0;
    }
}

// Tests bit index of the mask, and an index outside the table never counts. For example, mask
// 0x0003 admits only indices 0 and 1, deu and eng.
bool InMask(uint16_t mask, int index)
{
    return index >= 0 && index < TLocalizer::LanguageCount && (mask & (1u << index));
}

// ---- framework texts -----------------------------------------------------------------

struct TLibraryText {
    const char* Key;
    const char* Default;  // nullptr: no registered default
    const char* Context;  // where Qt (or our own dialogs) asks for the text
    // The text Qt passes to translate() together with Context. The translator answers it with the
    // text read under Key.
    const char* Source;
    const char* Source2;  // a second Qt text with the same meaning
};

// Each Key is read from the Default section, so a language file translates these like any
// registered default. Only entries with a Default register one at startup; the others depend on
// the language file.
const TLibraryText cLibraryTexts[] = {
    {"XSmkcBkSp", "Rück", "QShortcut", "Backspace", nullptr},
    {"XSmkcTab", "Tab", "QShortcut", "Tab", nullptr},
    {"XSmkcEsc", "Esc", "QShortcut", "Esc", nullptr},
    {"XSmkcEnter", "Enter", "QShortcut", "Return", "Enter"},
    {"XSmkcSpace", "Leertaste", "QShortcut", "Space", nullptr},
    {"XSmkcPgUp", "BildAuf", "QShortcut", "PgUp", nullptr},
    {"XSmkcPgDn", "BildAb", "QShortcut", "PgDown", nullptr},
    {"XSmkcEnd", "Ende", "QShortcut", "End", nullptr},
    {"XSmkcHome", "Pos1", "QShortcut", "Home", nullptr},
    {"XSmkcLeft", "Links", "QShortcut", "Left", nullptr},
    {"XSmkcUp", "Nach oben", "QShortcut", "Up", nullptr},
    {"XSmkcRight", "Rechts", "QShortcut", "Right", nullptr},
    {"XSmkcDown", "Nach unten", "QShortcut", "Down", nullptr},
    {"XSmkcIns", "Einfg", "QShortcut", "Ins", nullptr},
    {"XSmkcDel", "Entf", "QShortcut", "Del", nullptr},
    {"XSmkcShift", "Umsch+", "QShortcut", "Shift", nullptr},
    {"XSmkcCtrl", "Strg+", "QShortcut", "Ctrl", nullptr},
    {"XSmkcAlt", "Alt+", "QShortcut", "Alt", nullptr},
    {"XSModuleAccessViolation", "Zugriffsverletzung bei Adresse %p in Modul '%s'. %s von Adresse %p",
     "SysConst", "SAccessViolation", nullptr},
    {"IDS_mtWarning", nullptr, "MsgDlg", "Warning", nullptr},
    {"IDS_mtError", nullptr, "MsgDlg", "Error", nullptr},
    {"IDS_mtInformation", nullptr, "MsgDlg", "Information", nullptr},
    {"IDS_mtConfimation", nullptr, "MsgDlg", "Confirm", nullptr},
    {"IDS_mbYes", nullptr, "QPlatformTheme", "&Yes", nullptr},
    {"IDS_mbNo", nullptr, "QPlatformTheme", "&No", nullptr},
    {"IDS_mbOK", nullptr, "QPlatformTheme", "OK", nullptr},
    {"IDS_mbCancel", nullptr, "QPlatformTheme", "Cancel", nullptr},
    {"IDS_mbHelp", nullptr, "QPlatformTheme", "Help", nullptr},
    {"IDS_mbAbort", nullptr, "QPlatformTheme", "Abort", nullptr},
    {"IDS_mbRetry", nullptr, "QPlatformTheme", "Retry", nullptr},
    {"IDS_mbIgnore", nullptr, "QPlatformTheme", "Ignore", nullptr},
    {"IDS_mbAll", nullptr, "MsgDlg", "All", nullptr},
    {"IDS_mbNoToAll", nullptr, "QPlatformTheme", "N&o to All", nullptr},
    {"IDS_mbYesToAll", nullptr, "QPlatformTheme", "Yes to &All", nullptr},
    // The folder browser's context menu, its dialog and its messages.
    {"XSsOpen", nullptr, "TSsContextMenu", "&Open", nullptr},
    {"XSsCut", nullptr, "TSsContextMenu", "Cu&t", nullptr},
    {"XSsCopy", nullptr, "TSsContextMenu", "&Copy", nullptr},
    {"XSsCopyAsPath", nullptr, "TSsContextMenu", "Copy as &Path", nullptr},
    {"XSsPaste", nullptr, "TSsContextMenu", "&Paste", nullptr},
    {"XSsNewFolder", nullptr, "TSsContextMenu", "New &Folder", nullptr},
    {"XSsDelete", nullptr, "TSsContextMenu", "&Delete", nullptr},
    {"XSsRename", nullptr, "TSsContextMenu", "Rena&me", nullptr},
    {"XSsProperties", nullptr, "TSsContextMenu", "P&roperties", nullptr},
    {"XSsNewFolderName", nullptr, "TSsContextMenu", "New Folder", nullptr},
    {"XSsPropertiesTitle", nullptr, "TSsContextMenu", "Properties", nullptr},
    {"XSsLocation", nullptr, "TSsContextMenu", "Location:", nullptr},
    {"XSsLookIn", nullptr, "TSsContextMenu", "Look in:", nullptr},
    {"XSsSaveIn", nullptr, "TSsContextMenu", "Save in:", nullptr},
    {"XSsFileName", nullptr, "TSsContextMenu", "File name:", nullptr},
    {"XSsFilesOfType", nullptr, "TSsContextMenu", "Files of type:", nullptr},
    {"XSsOpenTitle", nullptr, "TSsContextMenu", "Open", nullptr},
    {"XSsSaveAsTitle", nullptr, "TSsContextMenu", "Save As", nullptr},
    {"XSsSave", nullptr, "TSsContextMenu", "&Save", nullptr},
    {"XSsUpOneLevel", nullptr, "TSsContextMenu", "Up One Level", nullptr},
    {"XSsBack", nullptr, "TSsContextMenu", "Back", nullptr},
    {"XSsForward", nullptr, "TSsContextMenu", "Forward", nullptr},
    {"XSsReplaceFile", nullptr, "TSsContextMenu", "This file already exists. Do you want to replace it?", nullptr},
    {"XSsName", nullptr, "TSsContextMenu", "Name", nullptr},
    {"XSsSize", nullptr, "TSsContextMenu", "Size", nullptr},
    {"XSsType", nullptr, "TSsContextMenu", "Type", nullptr},
    {"XSsModified", nullptr, "TSsContextMenu", "Modified", nullptr},
    {"XSsAttributes", nullptr, "TSsContextMenu", "Attributes", nullptr},
    {"XSsFileFolder", nullptr, "TSsContextMenu", "File Folder", nullptr},
    {"XSsObjects", nullptr, "TSsContextMenu", " objects", nullptr},
    {"XSsNoProgram", nullptr, "TSsContextMenu", "No program could open:", nullptr},
    {"XSsCannotPaste", nullptr, "TSsContextMenu", "Cannot paste:", nullptr},
    {"XSsCannotCreateFolder", nullptr, "TSsContextMenu", "Cannot create a folder in:", nullptr},
    {"XSsCannotTrash", nullptr, "TSsContextMenu", "Cannot move to the trash:", nullptr},
    {"XSsConfirmTrash", nullptr, "TSsContextMenu", "Move to the trash?", nullptr},
    {"XSsFilesInAll", nullptr, "TSsContextMenu", "Files in all: %1", nullptr},
    {"XSsIntoItself", nullptr, "TSsContextMenu", "A folder cannot be pasted into itself or into a folder inside it:", nullptr},
    {"XSsNameTaken", nullptr, "TSsContextMenu", "This name is already taken:", nullptr},
    {"XSsBadName", nullptr, "TSsContextMenu", "A name cannot contain \"/\" and cannot be \".\" or \"..\":", nullptr},
    {"XSsNameRefused", nullptr, "TSsContextMenu", "The file system does not accept this name:", nullptr},
    {"XSsCannotRename", nullptr, "TSsContextMenu", "Cannot rename:", nullptr},
    {"XSsSkipped", nullptr, "TSsContextMenu", "Not copied, as pipes, sockets and devices cannot be copied:", nullptr},
    {"XSsLeftInPlace", nullptr, "TSsContextMenu", "Copied, but these stay at their old place:", nullptr},
    {"XSsRenamedForUnicode", nullptr, "TSsContextMenu", "The target takes only Unicode names, so these were written under the names shown here:", nullptr},
    {"XSsWriteProtected", nullptr, "TSsContextMenu", "the folder is write-protected", nullptr},
    {"XSsAddedDuringMove", nullptr, "TSsContextMenu", "entries were added to it during the move", nullptr},
    {"XSsChangedDuringMove", nullptr, "TSsContextMenu", "it changed during the move", nullptr},
    {"XSsTrashNotOwn", nullptr, "TSsContextMenu", "the trash of this drive is a link or another user's folder, so it is not used", nullptr},
    {"XSsInvalidFolder", nullptr, "TSsContextMenu", "Invalid folder", nullptr},
    {"XSsDesktop", nullptr, "TSsContextMenu", "Desktop", nullptr},
    // The type column of Qt's file dialog; the catalogues of several languages lack them.
    {"XSsFolder", nullptr, "QAbstractFileIconProvider", "Folder", nullptr},
    {"XSsDrive", nullptr, "QAbstractFileIconProvider", "Drive", nullptr},
    {"XSsRepeatedFolder", nullptr, "TSsContextMenu", "Not copied, as each leads back to a folder above it (a loop):", nullptr},
    {"XSsMountKept", nullptr, "TSsContextMenu", "Not removed, as another drive is mounted there:", nullptr},
    {"XSsNoUsableTrash", nullptr, "TSsContextMenu", "this drive has no trash that you may use, so it stays where it is", nullptr},
    {"XSsDriveKeepsModes", nullptr, "TSsContextMenu", "The target lets no one set permissions and times, so these keep the drive's own:", nullptr},
    // The file dialog's tools, places and folder message.
    {"XSsCreateNewFolder", nullptr, "TSsContextMenu", "Create New Folder", nullptr},
    {"XSsShowHiddenFiles", nullptr, "TSsContextMenu", "Show Hidden Files", nullptr},
    {"XSsHomePlace", nullptr, "TSsContextMenu", "Home", nullptr},
    {"XSsDocumentsPlace", nullptr, "TSsContextMenu", "Documents", nullptr},
    {"XSsPicturesPlace", nullptr, "TSsContextMenu", "Pictures", nullptr},
    {"XSsFileSystemPlace", nullptr, "TSsContextMenu", "File System", nullptr},
    {"XSsCannotReadFolder", nullptr, "TSsContextMenu", "This folder cannot be read:", nullptr},
    {"XSsFileType", nullptr, "TSsContextMenu", "File", nullptr},
    // The causes of failed file operations (SysErrorMessage).
    {"XSysErrNameTooLong", nullptr, "SysConst", "The file name is too long.", nullptr},
    {"XSysErrNotFound", nullptr, "SysConst", "The file or folder does not exist.", nullptr},
    {"XSysErrTooManyLinks", nullptr, "SysConst", "Too many links lead from one to the next.", nullptr},
    {"XSysErrReadOnly", nullptr, "SysConst", "The disk is write-protected.", nullptr},
    {"XSysErrIO", nullptr, "SysConst", "The disk could not be read or written.", nullptr},
    {"XSysErrDiskFull", nullptr, "SysConst", "There is not enough free space on the disk.", nullptr},
    {"XSysErrNoPermission", nullptr, "SysConst", "You do not have permission for this.", nullptr},
    {"XSysErrBusy", nullptr, "SysConst", "The file or folder is in use by the system (a mounted drive, for example).", nullptr},
    {"XSysErrCrossDevice", nullptr, "SysConst", "The file or folder lies on another drive and cannot be moved there in one step.", nullptr},
    {"XSysErrBadChar", nullptr, "SysConst", "The disk cannot store a character of this name.", nullptr},
    {"XSysErrInvalid", nullptr, "SysConst", "The disk does not accept this name or request (names with : ? * \" < > on a FAT disk, for example).", nullptr},
    {"XSysErrFileTooLarge", nullptr, "SysConst", "The file is too large for the disk (a FAT32 disk holds files of up to 4 GB).", nullptr},
    {"XSysErrTooLargeHere", nullptr, "SysConst", "The file is too large to be handled.", nullptr},
    {"XSysErrNotAFolder", nullptr, "SysConst", "A part of the path is not a folder.", nullptr},
    {"XSysErrIsAFolder", nullptr, "SysConst", "This is a folder, not a file.", nullptr},
    {"XSysErrExists", nullptr, "SysConst", "A file or folder of this name already exists.", nullptr},
    {"XSysErrNotEmpty", nullptr, "SysConst", "The folder is not empty.", nullptr},
    {"XSysErrLinkCount", nullptr, "SysConst", "The file or folder has too many links.", nullptr},
    {"XSysErrRunning", nullptr, "SysConst", "The file is a running program and cannot be changed now.", nullptr},
    {"XSysErrTooManyOpen", nullptr, "SysConst", "Too many files are open.", nullptr},
    {"XSysErrNoMemory", nullptr, "SysConst", "There is not enough memory.", nullptr},
    {"XSysErrStale", nullptr, "SysConst", "The file or folder was changed or removed elsewhere (on a network drive, for example).", nullptr},
    {"XSysErrNoDevice", nullptr, "SysConst", "The drive or device is not available.", nullptr},
    {"XSysErrTryAgain", nullptr, "SysConst", "The file is busy at the moment. Please try again later.", nullptr},
    {"XSysErrLock", nullptr, "SysConst", "The file could not be locked.", nullptr},
    {"XSysErrInterrupted", nullptr, "SysConst", "The operation was interrupted.", nullptr},
    {"XSysErrCancelled", nullptr, "SysConst", "The operation was cancelled.", nullptr},
    {"XSysErrNotSupported", nullptr, "SysConst", "The disk or the system does not support this operation.", nullptr},
    {"XSysErrInternal", nullptr, "SysConst", "An internal error occurred while accessing the file.", nullptr},
    {"XSysErrNetwork", nullptr, "SysConst", "The network drive cannot be reached.", nullptr},
    {"XSysErrDamaged", nullptr, "SysConst", "The file system of the disk is damaged. Please have it checked.", nullptr},
    {"XSysErrEncrypted", nullptr, "SysConst", "The folder is encrypted and not unlocked.", nullptr},
    {"XSysErrOther", nullptr, "SysConst", "The operation failed (system error %d).", nullptr},
};

// Answers Qt's requests for its own texts with the current language's.
class TLibraryTranslator : public QTranslator {
public:
    QHash<QString, QString> Texts;  // context + '\n' + source -> text

    // Joins context and source with a newline. This is the form LocalizeLibraryTexts uses when
    // filling Texts.
    static QString KeyOf(const char* context, const char* source)
    {
        return QString::fromLatin1(context) + QLatin1Char('\n') + QString::fromUtf8(source);
    }
    // An unknown pair yields a null string, which lets Qt try its other translators and finally
    // show the source text unchanged.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (!context || !sourceText)
            return QString();
        return Texts.value(KeyOf(context, sourceText));
    }
    bool isEmpty() const override { return Texts.isEmpty(); }
};

// ---- forms ------------------------------------------------------------------------------

// Every loaded form, in the order of creation.
std::vector<TLocalizerForm*>& LoadedForms()
{
    // A function-local static, so the list exists even when a form loads during another unit's
    // static initialisation. Loaded appends to it and the form destructor removes from it.
    static std::vector<TLocalizerForm*> forms;
    return forms;
}

// Names the language-file section of a form: a TLocalizerForm's ClassName(), or otherwise Qt's
// meta class name.
QString SectionOf(const QObject* form)
{
    if (const auto* f = dynamic_cast<const TLocalizerForm*>(form))
        return QString::fromLatin1(f->ClassName());
    return QString::fromLatin1(form->metaObject()->className());
}

// Unnamed objects and Qt's internal children, whose names start with qt_, get no keys.
bool IsComponentName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Lets SetLanguage localize only outermost forms. Nested forms are reached through ApplyChildren,
// which switches to their own section.
bool HasFormAncestor(const QObject* o)
{
    for (const QObject* p = o->parent(); p; p = p->parent())
        if (dynamic_cast<const TLocalizerForm*>(p))
            return true;
    return false;
}

// ---- component properties ----------------------------------------------------------------

// A string property of a component as the language file names it.
struct TStringAccess {
    // Get and Set stay empty when the component has no property of that name, and callers test
    // them before use.
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
};

// A string list property: Set(i, s) replaces line i, or appends s when i is
// the number of lines.
struct TListAccess {
    // The list's name. Line i is stored under '<objectName>.<Name><i>', for example
    // '<objectName>.Items0' for the first item.
    QString Name;
    std::function<QStringList()> Get;
    std::function<void(int, const QString&)> Set;
};

template <class T>
T* As(QObject* o)
{
    // Gives null when o is not a T, so the chains below can try one widget type after another.
    return dynamic_cast<T*>(o);
}

bool IsForm(const QObject* o)
{
    return dynamic_cast<const TLocalizerForm*>(o) != nullptr;
}

// A plain dialog object such as a file dialog: its caption is its "Title".
bool IsDialogObject(const QObject* o)
{
    // True for any QDialog other than a TLocalizerForm. Such objects get a Title, but their child
    // controls are left alone.
    return dynamic_cast<const QDialog*>(o) && !IsForm(o);
}

// Uses a Qt property of exactly this name, but only when its type is QString. Otherwise both
// functions stay empty.
TStringAccess QtStringProperty(QObject* c, const QString& name)
{
    const QMetaObject* mo = c->metaObject();
    const int index = mo->indexOfProperty(name.toLatin1().constData());
    if (index < 0 || mo->property(index).metaType().id() != QMetaType::QString)
        return {};
    const QMetaProperty p = mo->property(index);
    return {[c, p] { return p.read(c).toString(); }, [c, p](const QString& v) { p.write(c, v); }};
}

TStringAccess StringProperty(QObject* c, const QString& name)
{
    // A declared Qt property wins over the type-based mapping below, so a component can take over
    // a name such as Caption.
    if (TStringAccess qt = QtStringProperty(c, name); qt.Get)
        return qt;

    if (name == QLatin1String("Caption")) {
        if (auto* b = As<QAbstractButton>(c))
            return {[b] { return b->text(); }, [b](const QString& v) { b->setText(v); }};
        if (auto* l = As<QLabel>(c))
            return {[l] { return l->text(); }, [l](const QString& v) { l->setText(v); }};
        if (auto* g = As<QGroupBox>(c))
            return {[g] { return g->title(); }, [g](const QString& v) { g->setTitle(v); }};
        if (auto* a = As<QAction>(c))
            return {[a] { return a->text(); }, [a](const QString& v) { a->setText(v); }};
        if (auto* m = As<QMenu>(c))
            return {[m] { return m->title(); }, [m](const QString& v) { m->setTitle(v); }};
        // A page inside a QTabWidget sits in the tab widget's internal QStackedWidget, and its
        // Caption is its tab's text. The tab is found by index on every call, so the accessors
        // keep working after tabs move.
        if (auto* w = As<QWidget>(c)) {
            auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
            auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
            if (tabs && tabs->indexOf(w) >= 0)
                return {[tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                        [tabs, w](const QString& v) { tabs->setTabText(tabs->indexOf(w), v); }};
            // Forms, dock widgets and other top-level windows use the window title. Plain dialogs
            // are left to Title, and other widgets have no Caption.
            if (IsForm(w) || As<QDockWidget>(w) || (w->isWindow() && !IsDialogObject(w)))
                return {[w] { return w->windowTitle(); },
                        [w](const QString& v) { w->setWindowTitle(v); }};
        }
    } else if (name == QLatin1String("Hint")) {
        // Setting a hint on an action fills both its tooltip and its status tip, and reading it
        // returns the status tip.
        if (auto* a = As<QAction>(c))
            return {[a] { return a->statusTip(); },
                    [a](const QString& v) {
                        a->setToolTip(v);
                        a->setStatusTip(v);
                    }};
        if (auto* w = As<QWidget>(c))
            return {[w] { return w->toolTip(); }, [w](const QString& v) { w->setToolTip(v); }};
    } else if (name == QLatin1String("Text")) {
        if (auto* e = As<QLineEdit>(c))
            return {[e] { return e->text(); }, [e](const QString& v) { e->setText(v); }};
        // Only an editable combo box has a Text. A read-only one is reached through its Items
        // list.
        if (auto* cb = As<QComboBox>(c); cb && cb->isEditable())
            return {[cb] { return cb->currentText(); },
                    [cb](const QString& v) { cb->setEditText(v); }};
    } else if (name == QLatin1String("Title")) {
        if (IsDialogObject(c)) {
            auto* w = static_cast<QWidget*>(c);
            return {[w] { return w->windowTitle(); },
                    [w](const QString& v) { w->setWindowTitle(v); }};
        }
    }
    return {};
}

QStringList SplitLines(const QString& text)
{
    // Empty text gives no lines rather than one empty line, so an empty editor collects no keys.
    // Text 'a\nb' gives two lines.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

std::vector<TListAccess> ListProperties(QObject* c)
{
    std::vector<TListAccess> lists;
    const QMetaObject* mo = c->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString name = QString::fromLatin1(p.name());
        // Only QStringList properties whose names begin with a capital letter count, since
        // language files use capitalised names.
        if (p.metaType().id() != QMetaType::QStringList || name.isEmpty() || !name[0].isUpper())
            continue;
        lists.push_back({name, [c, p] { return p.read(c).toStringList(); },
                         [c, p](int line, const QString& v) {
                             QStringList l = p.read(c).toStringList();
                             // Line i is replaced, or the value is appended when i is at or past
                             // the end. Callers therefore set lines in order from 0.
                             if (line < l.size())
                                 l[line] = v;
                             else
                                 l.append(v);
                             p.write(c, l);
                         }});
    }
    // Declared list properties take precedence. The item lists of the standard widgets below are
    // used only when a component has none.
    if (!lists.empty())
        return lists;

    const QString items = QStringLiteral("Items");
    if (auto* cb = As<QComboBox>(c)) {
        lists.push_back({items,
                         [cb] {
                             QStringList l;
                             for (int i = 0; i < cb->count(); ++i)
                                 l.append(cb->itemText(i));
                             return l;
                         },
                         [cb](int i, const QString& v) {
                             if (i < cb->count())
                                 cb->setItemText(i, v);
                             else
                                 cb->addItem(v);
                         }});
    } else if (auto* lw = As<QListWidget>(c)) {
        lists.push_back({items,
                         [lw] {
                             QStringList l;
                             for (int i = 0; i < lw->count(); ++i)
                                 l.append(lw->item(i)->text());
                             return l;
                         },
                         [lw](int i, const QString& v) {
                             if (i < lw->count())
                                 lw->item(i)->setText(v);
                             else
                                 lw->addItem(v);
                         }});
    } else if (auto* tb = As<QTabBar>(c)) {
        lists.push_back({QStringLiteral("Tabs"),
                         [tb] {
                             QStringList l;
                             for (int i = 0; i < tb->count(); ++i)
                                 l.append(tb->tabText(i));
                             return l;
                         },
                         [tb](int i, const QString& v) {
                             if (i < tb->count())
                                 tb->setTabText(i, v);
                             else
                                 tb->addTab(v);
                         }});
    } else if (As<QPlainTextEdit>(c) || As<QTextEdit>(c)) {
        auto* pe = As<QPlainTextEdit>(c);
        auto* te = As<QTextEdit>(c);
        // Exactly one of pe and te is non-null here, and the content is treated as lines split at
        // newlines.
        auto get = [pe, te] { return SplitLines(pe ? pe->toPlainText() : te->toPlainText()); };
        lists.push_back({QStringLiteral("Lines"), get, [pe, te, get](int i, const QString& v) {
                             QStringList l = get();
                             if (i < l.size())
                                 l[i] = v;
                             else
                                 l.append(v);
                             // The lines are joined again and written back as plain text, so every
                             // line set replaces the whole content.
                             const QString text = l.join(u'\n');
                             if (pe)
                                 pe->setPlainText(text);
                             else
                                 te->setPlainText(text);
                         }});
    }
    return lists;
}

// ---- glyphs ---------------------------------------------------------------------------------

QImage DrawGlyphStrip()
{
    // 18 rows as the strip has always had; the last two are unused.
    QImage strip(48, 16 * 18, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    // Row n holds language n's three glyphs at x 0, 16 and 32, drawn bold, italic and underlined.
    // CutGlyphs cuts them out again at the same offsets.
    for (int n = 0; n < TLocalizer::LanguageCount; ++n)
        for (int k = 0; k < 3; ++k) {
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(13);
            font.setBold(k == 0);
            font.setItalic(k == 1);
            font.setUnderline(k == 2);
            p.setFont(font);
            p.drawText(QRect(16 * k, 16 * n, 16, 16), Qt::AlignCenter,
                       QString(QChar(cLanguages[n].Glyphs[k])));
        }
    return strip;
}

}  // namespace

// ---- TLocalizer -------------------------------------------------------------------------------

TLocalizer::TLocalizer()
{
    // Passes the program path and the first command-line argument, which is the only argument Init
    // examines.
    Init({ParamStr(0), ParamStr(1)}, ParamStr(0));
}

TLocalizer::TLocalizer(const QStringList& Arguments, const QString& ExeFileName)
{
    Init(Arguments, ExeFileName);
}

// Both constructors share this. It starts a localizer on language index 0 with no current section.
void TLocalizer::Init(const QStringList& Arguments, const QString& ExeFileName)
{
    FLanguageIndex = 0;
    FCurrentSection.clear();
    // '/RESWRITE' as the first argument, in any letter case, switches to collecting texts instead
    // of applying them.
    FResWriteMode =
        Arguments.size() > 1 && Arguments[1].compare(QLatin1String("/RESWRITE"), Qt::CaseInsensitive) == 0;
    // The collected texts go beside the executable, under its name with the extension changed to
    // .txt.
    FCollectedFileName = ChangeFileExt(ExeFileName, QStringLiteral(".txt"));
    // The string properties through which each component is read and written, in this order.
    FPropertyNames = {QStringLiteral("Caption"), QStringLiteral("Hint"), QStringLiteral("Text"),
                      QStringLiteral("Title")};
    // Framework defaults are registered first, so the library translator and the NoLanguageFile
    // message find them.
    RegisterLibraryDefaults();
    RegisterDefault(QStringLiteral("Localizer"), QStringLiteral("NoLanguageFile"),
                    QStringLiteral("Die Sprache wird nicht unterstützt"));
    // Glyphs are cut only when a GUI application exists. Otherwise the getters cut them on first
    // use.
    LoadGlyphs();
    // Starts with the default mask, which SetSupportedLanguages can later replace.
    FSupportedLanguages = DefaultSupportedLanguages;
}

TLocalizer::~TLocalizer()
{
    // Only a collecting run writes anything. A std::exception from writing is reported and
    // swallowed, so it does not leave the destructor.
    if (!FResWriteMode)
        return;
    try {
        SaveCollectedTexts();
    } catch (const std::exception& e) {
        qWarning("Collected texts not written: %s", e.what());
    }
}

void TLocalizer::RegisterDefault(const QString& Section, const QString& Key, const QString& Text)
{
    // Stored with line breaks escaped, the same form the language files use.
    FDefaultsIni.WriteString(Section, Key, EscapeLineBreaks(Text));
}

void TLocalizer::RegisterDefaultText(const QString& Key, const QString& Text)
{
    RegisterDefault(DefaultSection(), Key, Text);
}

QString TLocalizer::GetString(const QString& Section, const QString& Key, const QString& Default) const
{
    // Sentinel tells a missing key from a present one. Lookup goes language file, then registered
    // defaults, then Default, and every result is unescaped; for example, a default 'a#10#b'
    // returns 'a', a newline, 'b'.
    QString s = FLanguageIni.ReadString(Section, Key, Sentinel());
    if (s == Sentinel()) {
        s = FDefaultsIni.ReadString(Section, Key, Sentinel());
        if (s == Sentinel())
            s = Default;
    }
    return UnescapeLineBreaks(s);
}

QString TLocalizer::GetDefaultString(const QString& Key) const
{
    return GetString(DefaultSection(), Key, NoDefault());
}

QString TLocalizer::EscapeLineBreaks(const QString& Text)
{
    // Carriage return is replaced first, then line feed. So '\r\n' becomes '#13##10#', which
    // UnescapeLineBreaks turns back into '\r\n'.
    QString s = Text;
    s.replace(QLatin1Char('\r'), QLatin1String("#13#"));
    s.replace(QLatin1Char('\n'), QLatin1String("#10#"));
    return s;
}

QString TLocalizer::UnescapeLineBreaks(const QString& Text)
{
    QString s = Text;
    s.replace(QLatin1String("#10#"), QLatin1String("\n"));
    s.replace(QLatin1String("#13#"), QLatin1String("\r"));
    return s;
}

QString TLocalizer::LanguageResourceName(int Index)
{
    // Index 3 gives ':/lang/103.lng'. The index is not range-checked here.
    return QStringLiteral(":/lang/%1.lng").arg(100 + Index);
}

QString TLocalizer::LanguageCode(int Index)
{
    // An index outside the table gives an empty code.
    if (Index < 0 || Index >= LanguageCount)
        return QString();
    return QString::fromLatin1(cLanguages[Index].Code);
}

QString TLocalizer::LanguageTag(int Index)
{
    if (Index < 0 || Index >= LanguageCount)
        return QString();
    // The ISO code Qt gives for the entry's language. An index outside the table gives an empty
    // string.
    return QLocale::languageToCode(cLanguages[Index].Language);
}

int32_t TLocalizer::LanguageCodePage(int Index)
{
    // Falls back to code page 1252 for an index outside the table and when LanguageCharset returns
    // a negative value.
    if (Index < 0 || Index >= LanguageCount)
        return 1252;
    const int32_t charset = LanguageCharset(cLanguages[Index].Language, QLocale::AnyTerritory);
    return charset < 0 ? 1252 : CharsetCodePage(charset);
}

bool TLocalizer::IsLanguageAvailable(int Index) const
{
    // A language counts only when its bit is set in the mask and its resource exists.
    return InMask(FSupportedLanguages, Index) && QFile::exists(LanguageResourceName(Index));
}

bool TLocalizer::ReadLanguage(int Index, TMyMemIniFile& Ini)
{
    try {
        QFile file(LanguageResourceName(Index));
        // When the resource cannot be opened, this returns false before Ini is cleared, so its
        // contents stay as they were.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        TMemoryStream stream;
        // The bytes are copied into a memory stream for LoadFromStream. Any exception while
        // loading counts as failure.
        stream.WriteBuffer(bytes.constData(), int32_t(bytes.size()));
        stream.SetPosition(0);
        Ini.Clear();
        Ini.LoadFromStream(stream);
        return true;
    } catch (...) {
        return false;
    }
}

bool TLocalizer::LoadLanguage(int Index)
{
    return ReadLanguage(Index, FLanguageIni);
}

void TLocalizer::SetLanguage(int Index)
{
    TWaitCursor wait;
    // In collect mode FLanguageIni holds the collected texts, so switching language is refused.
    if (FResWriteMode) {
        ShowMessage(QStringLiteral("Sprachumschaltung nicht möglich, da Resourcenschreibmodus aktiviert ist"));
        return;
    }
    if (!IsLanguageAvailable(Index)) {
        ShowMessage(QStringLiteral("Ausgewählte Sprache steht nicht zur Verfügung"));
        return;
    }
    FLanguageIndex = Index;
    // The ini is emptied before loading. If loading fails, the message therefore comes from the
    // NoLanguageFile default registered in Init.
    FLanguageIni.Clear();
    if (!LoadLanguage(Index))
        throw Exception(GetString(QStringLiteral("Localizer"), QStringLiteral("NoLanguageFile"), NoDefault())
                        + QStringLiteral(": ") + LanguageCode(Index));
    // Formats, glyphs and the framework translator follow the new language before any form is
    // redone.
    ApplyLanguageFormats();
    LoadGlyphs();
    LocalizeLibraryTexts();
    // The loop runs over a copy, so forms added or removed while localizing cannot invalidate it.
    const std::vector<TLocalizerForm*> forms = LoadedForms();
    for (TLocalizerForm* form : forms)
        if (!HasFormAncestor(form))
            LocalizeForm(form);
}

void TLocalizer::ChooseStartLanguage()
{
    // -99 means no choice is stored. A stored index is used as it is, and SetLanguage reports it
    // if unavailable.
    int index = TQwRegIniFile::Instance().ReadInteger("", "Sprache", -99);
    if (index == -99) {
        // Without a stored choice, the first entry matching the system locale's primary language
        // is taken, but only if it is available. For example, a Serbian locale gives 0x1A and so
        // index 11.
        const int primary = PrimaryLanguageOf(QLocale());
        for (int i = 0; i < LanguageCount; ++i)
            if (primary != 0 && cLanguages[i].PrimaryLanguage == primary) {
                index = i;
                break;
            }
        if (index != -99 && !IsLanguageAvailable(index))
            index = -99;
    }
    if (index != -99) {
        // An index outside the supported mask falls back to index 0.
        if (!InMask(FSupportedLanguages, index))
            index = 0;
        try {
            SetLanguage(index);
        } catch (...) {
            // A language that cannot be read leaves the designed texts.
        }
    }
    // Runs even when no language was set, so the number formats and default locale always follow
    // FLanguageIndex.
    ApplyLanguageFormats();
}

void TLocalizer::ApplyLanguageFormats() const
{
    // Test localizers of their own leave the process's settings alone.
    if (this != &Localizer())
        return;
    // An index outside the table is clamped here. Only the decimal and thousand separators are
    // copied into the global format settings.
    const QLocale locale(cLanguages[std::clamp(FLanguageIndex, 0, LanguageCount - 1)].Language);
    const TFormatSettings language = FormatSettingsFor(locale);
    TFormatSettings& numbers = FormatSettings();
    numbers.DecimalSeparator = language.DecimalSeparator;
    numbers.ThousandSeparator = language.ThousandSeparator;
    // The file-name code page follows the language's charset, or 1252 when none is known.
    SetFileNameCodePage(LanguageCodePage(FLanguageIndex));
    // Qt's own widgets and dialogs write dates, numbers and file types in it too.
    QLocale::setDefault(locale);
}

void TLocalizer::SetSupportedLanguages(uint16_t Mask)
{
    FSupportedLanguages = Mask;
    // When the current language is dropped from the mask, a start language is chosen again as at
    // program start.
    if (!InMask(FSupportedLanguages, FLanguageIndex))
        ChooseStartLanguage();
}

// ---- forms ------------------------------------------------------------------------------------

void TLocalizer::LocalizeForm(QWidget* Form)
{
    if (FResWriteMode) {
        CollectForm(Form);
        return;
    }
    // The previous section is saved and restored, also when an exception escapes. After a nested
    // form, the outer form's remaining components read their own section again.
    const QString saved = FCurrentSection;
    FCurrentSection = SectionOf(Form);
    try {
        ApplyChildren(Form);
        if (auto* f = dynamic_cast<TLocalizerForm*>(Form))
            f->AfterLocalize();
    } catch (...) {
        FCurrentSection = saved;
        throw;
    }
    FCurrentSection = saved;
}

void TLocalizer::ApplyChildren(QObject* Component)
{
    ApplyComponent(Component);
    if (IsDialogObject(Component))
        return;  // a framework dialog's own controls carry Qt's texts
    const QObjectList children = Component->children();
    // Children are visited depth-first. A nested TLocalizerForm goes through LocalizeForm, which
    // uses its own section and runs its AfterLocalize.
    for (QObject* child : children) {
        if (auto* form = dynamic_cast<TLocalizerForm*>(child))
            LocalizeForm(form);
        else
            ApplyChildren(child);
    }
}

QString TLocalizer::LanguageText(const QString& Key) const
{
    // Reads only the language file, not the registered defaults, and returns the text still
    // escaped. A missing key gives a null string, which leaves the designed text in place.
    const QString s = FLanguageIni.ReadString(FCurrentSection, Key, Sentinel());
    return s == Sentinel() ? QString() : s;
}

void TLocalizer::ApplyComponent(QObject* Component)
{
    const QString name = Component->objectName();
    if (!IsComponentName(name))
        return;
    for (const QString& property : std::as_const(FPropertyNames)) {
        const QString text = LanguageText(name + QLatin1Char('.') + property);
        if (text.isNull())
            continue;
        if (const TStringAccess access = StringProperty(Component, property); access.Set)
            access.Set(UnescapeLineBreaks(text));
    }
    for (const TListAccess& list : ListProperties(Component)) {
        const QString key = name + QLatin1Char('.') + list.Name;
        // Lines are read from index 0 up to the first missing key. For example, with Items0 and
        // Items1 present, two items are set and any third keeps its designed text.
        for (int i = 0;; ++i) {
            const QString text = LanguageText(key + QString::number(i));
            if (text.isNull())
                break;
            list.Set(i, UnescapeLineBreaks(text));
        }
    }
}

void TLocalizer::CollectForm(QWidget* Form)
{
    // Texts are written into FLanguageIni under the form's section, and the section is cleared
    // again afterwards.
    FCurrentSection = SectionOf(Form);
    CollectChildren(Form);
    FCurrentSection.clear();
}

void TLocalizer::CollectChildren(QObject* Component)
{
    // Walks the tree like ApplyChildren and also stops below plain dialog objects, so the keys
    // collected are the keys later applied.
    CollectComponent(Component);
    if (IsDialogObject(Component))
        return;
    const QObjectList children = Component->children();
    for (QObject* child : children)
        CollectChildren(child);
}

void TLocalizer::CollectComponent(QObject* Component)
{
    const QString name = Component->objectName();
    if (!IsComponentName(name))
        return;
    for (const QString& property : std::as_const(FPropertyNames)) {
        const TStringAccess access = StringProperty(Component, property);
        if (!access.Get)
            continue;
        const QString value = access.Get();
        // Blank strings are not collected. List lines below are written even when empty, so their
        // numbers stay consecutive.
        if (!value.trimmed().isEmpty())
            FLanguageIni.WriteString(FCurrentSection, name + QLatin1Char('.') + property,
                                     EscapeLineBreaks(value));
    }
    for (const TListAccess& list : ListProperties(Component)) {
        const QStringList lines = list.Get();
        for (int i = 0; i < lines.size(); ++i)
            FLanguageIni.WriteString(FCurrentSection,
                                     name + QLatin1Char('.') + list.Name + QString::number(i),
                                     EscapeLineBreaks(lines[i]));
    }
}

void TLocalizer::SaveCollectedTexts()
{
    TMemoryStream defaults;
    // The registered defaults are merged into the collected texts first, so the written file holds
    // both.
    FDefaultsIni.SaveToStream(defaults);
    defaults.SetPosition(0);
    FLanguageIni.MergeFromAnsiStream(defaults);

    TMyMemIniFile collected;
    // The existing file's keys are loaded and overwritten key by key, so entries from earlier runs
    // that this run did not see are kept.
    collected.LoadFromFile(FCollectedFileName);
    QStringList sections, keys;
    FLanguageIni.ReadSections(sections);
    for (const QString& section : std::as_const(sections)) {
        FLanguageIni.ReadSection(section, keys);
        for (const QString& key : std::as_const(keys))
            collected.WriteString(section, key, FLanguageIni.ReadString(section, key, QString()));
    }

    TMemoryStream out;
    collected.SaveToStream(out);
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place. Any failure throws EFCreateError.
    QSaveFile file(FCollectedFileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(out.Memory()), qint64(out.Size())) != out.Size()
        || !file.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(FCollectedFileName, file.errorString()));
}

// ---- glyphs and framework texts -------------------------------------------------------------

const QImage& TLocalizer::GlyphStrip()
{
    // Drawn once on first use and shared by every localizer.
    static const QImage strip = DrawGlyphStrip();
    return strip;
}

void TLocalizer::LoadGlyphs()
{
    // -1 marks the glyphs as stale, so a getter cuts them when none were cut here.
    FGlyphLanguage = -1;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        CutGlyphs();
}

void TLocalizer::CutGlyphs() const
{
    const QImage& strip = GlyphStrip();
    const int n = std::clamp(FLanguageIndex, 0, LanguageCount - 1);
    // Row n of the strip belongs to language n. For example, index 2 gives the 16x16 cells at y 32
    // and x 0, 16 and 32.
    FBoldGlyph = strip.copy(0, 16 * n, 16, 16);
    FItalicGlyph = strip.copy(16, 16 * n, 16, 16);
    FUnderlineGlyph = strip.copy(32, 16 * n, 16, 16);
    FGlyphLanguage = FLanguageIndex;
}

const QImage& TLocalizer::GetBoldGlyph() const
{
    // Cuts again whenever the language changed since the last cut. CutGlyphs is const, so this
    // also works on a const localizer.
    if (FGlyphLanguage != FLanguageIndex)
        CutGlyphs();
    return FBoldGlyph;
}

const QImage& TLocalizer::GetItalicGlyph() const
{
    if (FGlyphLanguage != FLanguageIndex)
        CutGlyphs();
    return FItalicGlyph;
}

const QImage& TLocalizer::GetUnderlineGlyph() const
{
    if (FGlyphLanguage != FLanguageIndex)
        CutGlyphs();
    return FUnderlineGlyph;
}

void TLocalizer::RegisterLibraryDefaults()
{
    // Only entries with a Default are registered. The others rely on the language file.
    for (const TLibraryText& t : cLibraryTexts)
        if (t.Default)
            RegisterDefaultText(QString::fromLatin1(t.Key), QString::fromUtf8(t.Default));
}

void TLocalizer::LocalizeLibraryTexts()
{
    // The translator is created once and refilled on every language change.
    if (!FLibraryTexts)
        FLibraryTexts = std::make_unique<TLibraryTranslator>();
    auto* translator = static_cast<TLibraryTranslator*>(FLibraryTexts.get());
    translator->Texts.clear();
    for (const TLibraryText& t : cLibraryTexts) {
        // Each framework text is read under its key from the Default section, where the language
        // file may translate it. A modifier text such as 'Strg+' loses its trailing '+' so that it
        // is not doubled.
        QString text = GetDefaultString(QString::fromLatin1(t.Key));
        // The shortcut texts of the modifiers carry the "+" that Qt adds itself.
        if (qstrcmp(t.Context, "QShortcut") == 0 && QByteArray(t.Default).endsWith('+')
            && text.endsWith(u'+'))
            text.chop(1);
        translator->Texts.insert(TLibraryTranslator::KeyOf(t.Context, t.Source), text);
        // A second source text, such as Enter beside Return, gets the same translation.
        if (t.Source2)
            translator->Texts.insert(TLibraryTranslator::KeyOf(t.Context, t.Source2), text);
    }
    // The class library's messages; one the language lacks stays as it is.
    for (const TLibraryMessage& m : LibraryMessages)
        if (const QString text = GetString(DefaultSection(), QString::fromLatin1(m.Key), QString()); !text.isEmpty())
            translator->Texts.insert(TLibraryTranslator::KeyOf("SysConst", m.Text), text);
    // Removing before installing avoids a duplicate entry and puts the refilled translator first
    // in Qt's search order. Installing also makes Qt send a LanguageChange event.
    if (QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(translator);
        QCoreApplication::installTranslator(translator);
    }
}

// ---- global functions ---------------------------------------------------------------------------

TLocalizer& Localizer()
{
    // Constructed on first call, so texts registered from other units' static initialisers always
    // find it.
    static TLocalizer localizer;
    return localizer;
}

namespace {
QString ClassSection(const TObject* Obj)
{
    // A null object uses an empty section name.
    return Obj ? QString::fromLatin1(Obj->ClassName()) : QString();
}
}  // namespace

void RegisterLocalizedString(const TObject* Obj, const QString& Text)
{
    // The text serves as its own key.
    Localizer().RegisterDefault(ClassSection(Obj), Text, Text);
}

void RegisterLocalizedStringKey(const TObject* Obj, const QString& Key, const QString& Text)
{
    Localizer().RegisterDefault(ClassSection(Obj), Key, Text);
}

QString LocalizedString(const TObject* Obj, const QString& Key)
{
    // Returns the NoDefault text when the key is neither translated nor registered.
    return Localizer().GetString(ClassSection(Obj), Key, NoDefault());
}

void RegisterDefaultString(const QString& Text)
{
    Localizer().RegisterDefaultText(Text, Text);
}

void RegisterDefaultStringKey(const QString& Key, const QString& Text)
{
    Localizer().RegisterDefaultText(Key, Text);
}

QString LocalizedDefaultString(const QString& Key)
{
    return Localizer().GetDefaultString(Key);
}

// ---- TLocalizerForm -------------------------------------------------------------------------------

TLocalizerForm::TLocalizerForm(TCreateKey, QWidget* Parent, Qt::WindowFlags Flags)
    : QDialog(Parent, Flags)
{
}

TLocalizerForm::~TLocalizerForm()
{
    auto& forms = LoadedForms();
    // Removes the form, so SetLanguage never visits a destroyed form.
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TLocalizerForm::done(int Result)
{
    // A direct child of type TFormCloseQuery named 'TFormCloseQuery' can veto closing. Without
    // one, the dialog closes as usual.
    if (auto* query = findChild<TFormCloseQuery*>(QStringLiteral("TFormCloseQuery"), Qt::FindDirectChildrenOnly))
        if (!query->CloseQuery())
            return;
    QDialog::done(Result);
}

void TLocalizerForm::keyPressEvent(QKeyEvent* Event)
{
    // Escape without modifiers on a modeless form bypasses QDialog's handler, which would reject
    // and close it, and uses QWidget's default handling instead.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && !isModal())
        QWidget::keyPressEvent(Event);
    else
        QDialog::keyPressEvent(Event);
}

void TLocalizerForm::Loaded()
{
    // The form is registered first so that a later SetLanguage redoes it too. The hooks then run
    // around the localization.
    LoadedForms().push_back(this);
    BeforeLocalize();
    Localizer().LocalizeForm(this);
    AfterLocalize();
}
