/*
 * Utilities for a program-wide custom colour list, desktop registration of a file extension,
 * opening documents through the shell, DPI scaling and file queries. TColorList keeps a fixed
 * number of colour slots, with EmptySlot marking unused ones. ColorList creates the one global
 * list on first use from a file in the user data folder, and FreeColorList writes it back and
 * frees it when the application or the program ends. The colour dialog's custom colours are stored
 * under a registry section, and loading or saving them also refills the global list.
 * RegisterFileExtension writes a MIME package and a hidden desktop entry and refreshes the desktop
 * databases only when one of them changed.
 */
#include "uQwUtils.h"
#include "Consts.h"

#include "Application.h"
#include "ColorDialog.h"
#include "ColorNames.h"
#include "MainFormStatusBar.h"
#include "ShellExec.h"
#include "SysUtils.h"
#include "uQwRegistry.h"
#include "ulocalize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <memory>

// ---- TColorList -------------------------------------------------------------------

TColorList::TColorList(int32_t Capacity) : FColors(size_t(std::max(Capacity, 0)), EmptySlot) {}

void TColorList::CheckIndex(int32_t Index) const
{
    // Valid indices are 0..GetCount()-1; any other index throws EListError carrying the index.
    if (Index < 0 || Index >= GetCount())
        throw EListError(SListIndexError, {QString::number(Index)});
}

TColor TColorList::GetColor(int32_t Index) const
{
    CheckIndex(Index);
    return FColors[size_t(Index)];
}

void TColorList::SetColor(int32_t Index, TColor Color)
{
    CheckIndex(Index);
    FColors[size_t(Index)] = Color;
}

int32_t TColorList::GetUsedCount() const
{
    // Counts filled slots wherever they lie, not only a leading run of them.
    return int32_t(std::count_if(FColors.begin(), FColors.end(),
                                 [](TColor c) { return c != EmptySlot; }));
}

void TColorList::Clear()
{
    std::fill(FColors.begin(), FColors.end(), EmptySlot);
}

int32_t TColorList::AddColor(TColor Color, int32_t DefaultIndex)
{
    // Three steps: a colour already present returns its slot unchanged; otherwise the first empty
    // slot takes it; when the list is full, DefaultIndex is overwritten, and an out-of-range
    // DefaultIndex throws through SetColor. Example: a full 32-slot list with DefaultIndex 5 loses
    // its slot-5 colour.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (FColors[size_t(i)] == Color)
            return i;
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (FColors[size_t(i)] == EmptySlot) {
            FColors[size_t(i)] = Color;
            return i;
        }
    }
    SetColor(DefaultIndex, Color);
    return DefaultIndex;
}

void TColorList::LoadFromFile(const QString& FileName)
{
    // Clearing first means a missing or empty file leaves every slot empty rather than keeping old
    // colours.
    Clear();
    if (!FileExists(FileName))
        return;
    TStringList lines;
    lines.LoadFromFile(FileName);
    int32_t stored = 0;
    // Valid colours are packed into slots 0, 1, 2 and on in file order; unparsable or negative
    // lines are skipped, and reading stops once every slot is filled.
    for (int i = 0; i < lines.Count() && stored < GetCount(); ++i) {
        TColor color = 0;
        if (!TryStringToColor(lines[i], color) || color < 0)
            continue;
        FColors[size_t(stored++)] = color;
    }
}

void TColorList::SaveToFile(const QString& FileName) const
{
    TStringList lines;
    // Each used slot is written as '$' and eight hex digits; empty slots are left out, so a later
    // load packs the colours to the front.
    for (TColor color : FColors)
        if (color != EmptySlot)
            lines.Add(Format("$%.8x", {uint32_t(color)}));
    const AnsiString text = lines.Text();
    // QSaveFile replaces the file only on a successful commit, so a failed write leaves the old
    // file in place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        // The error carries the file name both in its text and in its FileName field.
        EFCreateError error(SFCreateErrorEx, {DisplayFileName(FileName), file.errorString()});
        error.FileName = FileName;
        throw error;
    }
}

// ---- the global colour list ---------------------------------------------------------

namespace {

std::unique_ptr<TColorList> GlobalColorList;
QString GlobalColorListFile;

// Writes the list back and frees it, at application or program end.
void FreeColorList()
{
    // The null check makes a second call do nothing, as this may run both from the application's
    // post routine and from the static finalizer.
    if (!GlobalColorList)
        return;
    // Save errors are only logged: this also runs from a destructor, where an escaping exception
    // would end the program.
    try {
        GlobalColorList->SaveToFile(GlobalColorListFile);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    GlobalColorList.reset();
}

// Its destructor runs when the program's statics are destroyed, saving the list if no application
// post routine has done so already.
struct TColorListFinalizer {
    ~TColorListFinalizer() { FreeColorList(); }
} ColorListFinalizer;

} // namespace

QString ColorListFileName()
{
    return GetUserDataFileName(QStringLiteral("custcolo.dat"));
}

TColorList& ColorList()
{
    // The list is created lazily with 32 slots and filled from the file. Cleanup is hooked to the
    // application only when one exists; otherwise only the static finalizer saves it.
    if (!GlobalColorList) {
        GlobalColorListFile = ColorListFileName();
        GlobalColorList = std::make_unique<TColorList>(32);
        GlobalColorList->LoadFromFile(GlobalColorListFile);
        if (QCoreApplication::instance())
            qAddPostRoutine(FreeColorList);
    }
    return *GlobalColorList;
}

void LoadColorListFromRegistry(const AnsiString& Section)
{
    TColorList& list = ColorList();
    // Clearing first makes the list hold only this section's colours; each line's value is read as
    // hex through the '$' prefix, and lines that fail to parse are skipped.
    list.Clear();
    TStringList lines;
    lines.SetText(TQwRegIniFile::Instance().ReadString(Section, "Colors", ""));
    for (int i = 0; i < lines.Count(); ++i) {
        int32_t color = 0;
        if (!TryStrToInt("$" + lines.ValueFromIndex(i), color))
            continue;
        // A full list puts the colour into slot i; a line beyond the list
        // has no slot of its own and is left out.
        if (i < list.GetCount() || list.GetUsedCount() < list.GetCount())
            list.AddColor(color, i);
    }
}

void LoadCustomColors(TColorDialog& ColorDialog, const AnsiString& Section)
{
    // The dialog gets the raw lines, and the global list is rebuilt from the same registry value.
    ColorDialog.CustomColors.SetText(TQwRegIniFile::Instance().ReadString(Section, "Colors", ""));
    LoadColorListFromRegistry(Section);
}

void SaveCustomColors(TColorDialog& ColorDialog, const AnsiString& Section)
{
    AnsiString text;
    // Lines are joined with CRLF between them and none after the last.
    for (int i = 0; i < ColorDialog.CustomColors.Count(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += ColorDialog.CustomColors[i];
    }
    TQwRegIniFile::Instance().WriteString(Section, "Colors", text);
    // Reloading after the write keeps the global list in step with what the dialog just stored.
    LoadColorListFromRegistry(Section);
}

// ---- file association ----------------------------------------------------------------

namespace {

// The executable as a quoted argument of a desktop entry's Exec key: the
// quoting of the Exec key, then the escaping of a string value.
QString DesktopExecArgument(const QString& path)
{
    // First layer, the Exec key's own quoting. Backslash is escaped first, so the backslashes
    // added for quote, backtick and dollar are not doubled in this pass. '%' becomes '%%' so it is
    // not read as a field code like %f.
    QString quoted = path;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('`'), QLatin1String("\\`"))
        .replace(QLatin1Char('$'), QLatin1String("\\$"))
        .replace(QLatin1Char('%'), QLatin1String("%%"));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Second layer, the string-value escaping of the whole key, doubles every backslash again.
    // Example: /opt/a$b becomes "/opt/a\$b" after the first layer and "/opt/a\\$b" in the file.
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Replaces the file when its content differs; true when it did. Throws when
// the file cannot be written.
bool WriteIfChanged(const QString& fileName, const QByteArray& content)
{
    QFile old(fileName);
    // A missing or unreadable file counts as changed and is written.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return false;
    old.close();
    // The folder is created first, since the data folders may not exist yet.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw Exception(QStringLiteral("Cannot create folder for ") + fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Exception(file.errorString());
    return true;
}

// Lets the desktop see changed MIME types and desktop entries.
void UpdateDesktopDatabases(const QString& mimeDir, const QString& applicationsDir)
{
    const std::pair<QString, QString> tools[] = {
        {QStringLiteral("update-mime-database"), mimeDir},
        {QStringLiteral("update-desktop-database"), applicationsDir},
    };
    // A tool that cannot be found is skipped; each run gets up to ten seconds and its result is
    // not checked.
    for (const auto& [tool, dir] : tools) {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            continue;
        QProcess process;
        process.start(program, {dir});
        process.waitForFinished(10000);
    }
}

// The file type's description: the application title + " Datei", and the
// same in each language the program carries, for the desktop to choose from.
QString FileTypeComments()
{
    const QString title = ApplicationTitle();
    QString comments =
        QStringLiteral("    <comment>%1</comment>\n").arg((title + QStringLiteral(" Datei")).toHtmlEscaped());
    for (int i = 0; i < TLocalizer::LanguageCount; ++i) {
        TMyMemIniFile texts;
        if (!TLocalizer::ReadLanguage(i, texts))
            continue;
        const QString description = texts.ReadString(QStringLiteral("Default"), QStringLiteral("%s Datei"), QString());
        // Only a translation containing the %s placeholder is used, with the title put in and the
        // result escaped for XML.
        if (description.contains(QLatin1String("%s")))
            comments += QStringLiteral("    <comment xml:lang=\"%1\">%2</comment>\n")
                            .arg(TLocalizer::LanguageTag(i),
                                 QString(description).replace(QLatin1String("%s"), title).toHtmlEscaped());
    }
    return comments;
}

} // namespace

bool RegisterFileExtension(const QString& Ext)
{
    try {
        // Every dot is removed and the rest lower-cased: ".PDF" gives "pdf", "tar.gz" gives
        // "targz".
        const QString x = QString(Ext).remove(QLatin1Char('.')).toLower();
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Only letters, digits, '_' and '-' pass, so the extension can go unchanged into file
        // names, the glob and the MIME type.
        const bool plain = std::all_of(x.begin(), x.end(), [](QChar c) {
            return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
        });
        if (x.isEmpty() || !plain || dataDir.isEmpty())
            return false;
        const QString mimeType = QStringLiteral("application/x-") + x;
        const QString mimeDir = dataDir + QStringLiteral("/mime");
        const QString applicationsDir = dataDir + QStringLiteral("/applications");

        const QString mimeInfo =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                           "  <mime-type type=\"%1\">\n"
                           "%2"
                           "    <glob pattern=\"*.%3\"/>\n"
                           "  </mime-type>\n"
                           "</mime-info>\n")
                .arg(mimeType, FileTypeComments(), x.toHtmlEscaped());
        const QString desktopEntry =
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=%1\n"
                           "Exec=%2 %f\n"
                           "MimeType=%3;\n"
                           "NoDisplay=true\n")
                .arg(ApplicationTitle().replace(QLatin1Char('\n'), QLatin1Char(' ')),
                     DesktopExecArgument(QCoreApplication::applicationFilePath()), mimeType);

        // The files are named after the extension, as packages/pdffile.xml and
        // applications/pdffile.desktop.
        bool changed = WriteIfChanged(mimeDir + QStringLiteral("/packages/") + x + QStringLiteral("file.xml"),
                                      mimeInfo.toUtf8());
        // |= rather than || so the desktop entry is written even when the MIME file already
        // changed.
        changed |= WriteIfChanged(applicationsDir + QLatin1Char('/') + x + QStringLiteral("file.desktop"),
                                  desktopEntry.toUtf8());
        // With nothing written, the databases are not refreshed and false is returned, as on
        // failure.
        if (!changed)
            return false;
        UpdateDesktopDatabases(mimeDir, applicationsDir);
        // After the tools ran, the main window, when there is one, is raised and activated.
        if (TMainFormStatusBar* form = ApplicationMainForm()) {
            form->MainFormWidget()->raise();
            form->MainFormWidget()->activateWindow();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- shell helpers -------------------------------------------------------------------

namespace {

void ShowError(QWidget* Wnd, const QString& text)
{
    QMessageBox::critical(Wnd, QCoreApplication::translate("MsgDlg", "Error"), text, QMessageBox::Ok);
}

} // namespace

bool ShellOpenDocument(QWidget* Wnd, const QString& FileName)
{
    // A missing file and a file that no program opens get different messages; both return false.
    if (!FileExists(FileName)) {
        ShowError(Wnd, QStringLiteral("Die Datei \"%1\" konnte nicht gefunden werden. Bitte "
                                      "installieren Sie das Programm neu.")
                           .arg(QDir::toNativeSeparators(FileName)));
        return false;
    }
    if (!ShellOpen(FileName)) {
        // The message text is registered as a default once, on the first failure; later failures
        // only look it up.
        static const bool registered = [] {
            RegisterDefaultStringKey(
                QStringLiteral("IDS_NOACROBAT"),
                QStringLiteral("Das Dokument konnte nicht geöffnet werden. Bitte prüfen Sie, ob "
                               "ein Programm zum Anzeigen dieses Dateityps installiert ist."));
            return true;
        }();
        (void)registered;
        ShowError(Wnd, LocalizedDefaultString(QStringLiteral("IDS_NOACROBAT")));
        return false;
    }
    return true;
}

// Same as ShellOpen with no message shown; the window argument is not used.
bool ShellOpenFile(QWidget*, const QString& FileName)
{
    return ShellOpen(FileName);
}

// ---- screen and files ------------------------------------------------------------------

int32_t ScaleByScreenDpi(int32_t Value)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 96 dpi is the base: at 144 dpi a value of 100 becomes 150; without a screen it stays
    // unchanged.
    const int32_t dpi = screen ? int32_t(Round(screen->logicalDotsPerInchY())) : 96;
    return MulDiv(Value, dpi, 96);
}

void SetBoundsScaled(QWidget* Control, int32_t Left, int32_t Top, int32_t Width, int32_t Height)
{
    // Each of the four values is scaled on its own; Control must not be null.
    Control->setGeometry(ScaleByScreenDpi(Left), ScaleByScreenDpi(Top), ScaleByScreenDpi(Width),
                         ScaleByScreenDpi(Height));
}

int32_t GetFileSizeByName(const QString& FileName)
{
    const QFileInfo info(FileName);
    // -1 means an empty name or no such file; a directory gives 0.
    if (FileName.isEmpty() || !info.exists())
        return -1;
    if (info.isDir())
        return 0;
    // Sizes above 2147483647 bytes are reported as that maximum.
    return int32_t(std::min<qint64>(info.size(), std::numeric_limits<int32_t>::max()));
}

TDateTime GetFileDateTime(const QString& FileName)
{
    const QFileInfo info(FileName);
    // -1.0 stands for a missing file rather than a real modification time.
    if (FileName.isEmpty() || !info.exists())
        return -1.0;
    return QDateTimeToDateTime(info.lastModified());
}
