/*
 * Builds a popup menu of file verbs for paths given as raw bytes with their SFGAO bits, and
 * carries out the chosen verb on those files. QueryContextMenu must run first: it stores the flags
 * and marks the menu as queried, and InvokeCommand refuses any verb before that. InvokeCommand
 * then checks again, through Offers and Enabled, that the verb fits the paths, the attributes, the
 * flags and the current clipboard. Each verb is done by a private helper that works through POSIX
 * calls, the clipboard or the library's drop target, and collects the names that failed for
 * SsShowError. Free functions word errors and reports, put files on the clipboard in two formats,
 * and count files on a detached thread for the delete question.
 */
#include "SsContextMenu.h"

#include "SsBase.h"
#include "SsNamespace.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Ole;

const char* const SsNewFolderName = "New Folder";
namespace {
// One entry of the menu: its verb offset, its text with & before the accelerator, and whether a
// separator goes above it once some entry came before. The menu follows the array's order, not the
// order of the offsets.
struct TVerbEntry {
    int32_t Verb;
    const char* Text;
    bool SeparatorBefore;
};
// The menu's entries in their order.
constexpr TVerbEntry Verbs[] = {
    {cvOpen, "&Open", false},        {cvCut, "Cu&t", true},
    {cvCopy, "&Copy", false},        {cvCopyAsPath, "Copy as &Path", false},
    {cvPaste, "&Paste", false},      {cvNewFolder, "New &Folder", true},
    {cvDelete, "&Delete", true},     {cvRename, "Rena&me", false},
    {cvProperties, "P&roperties", true},
};

// "Preferred DropEffect" tells a paste whether the files were cut or copied;
// file managers of the desktop read the second format.
const char* const PreferredDropEffect = "Preferred DropEffect";
// Under this format the data is "cut" or "copy" and then one encoded URL per line, as
// SsPutFilesOnClipboard writes it and ClipboardCut reads its first line.
const char* const CopiedFilesMime = "x-special/gnome-copied-files";

// A text of the library's table, in the user's language.
QString Message(int32_t id)
{
    AnsiString text;
    SsMessageText(id, text);
    return SsMenuText(text.c_str());
}

QString PreferredDropEffectMime()
{
    // Writer and reader both take the MIME type from this one function, so they agree on the
    // format.
    return MimeTypeOfFormat(RegisterClipboardFormatA(PreferredDropEffect));
}

// Whether the clipboard's files were cut.
bool ClipboardCut(const QMimeData& data)
{
    const QByteArray effect = data.data(PreferredDropEffectMime());
    // The effect is four bytes, lowest first, as SsPutFilesOnClipboard writes them, and only the
    // lowest byte is tested for the move bit. When the effect is missing or shorter, the other
    // format decides instead.
    if (effect.size() >= 4)
        return (uint8_t(effect[0]) & DROPEFFECT_MOVE) != 0;
    return data.data(CopiedFilesMime).startsWith("cut\n");
}

// What the user may do with path: read, write, run.
QString PermissionText(const QByteArray& path)
{
    QString s;
    // AT_EACCESS checks with the effective user and group. Each check gives its letter or '-', so
    // a file that may be read and written but not run shows "rw-".
    for (const auto& [mode, letter] : {std::pair{R_OK, 'r'}, {W_OK, 'w'}, {X_OK, 'x'}})
        s += ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0 ? QChar(letter) : QChar('-');
    return s;
}
// The type of the file at path, told by its name and first bytes.
QString FileTypeText(const QByteArray& path, const QString& shownName)
{
    QByteArray head(4096, '\0');
    // O_NONBLOCK keeps the open of a pipe or device from waiting, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, head.data(), head.size()) : -1;
    if (fd >= 0)
        ::close(fd);
    // A failed open or read leaves head empty, so the type is then told by the name alone.
    head.resize(std::max<ssize_t>(n, 0));
    return QMimeDatabase().mimeTypeForFileNameAndData(shownName, head).comment();
}
QString NameOfPath(const QByteArray& path)
{
    return QDir::toNativeSeparators(DisplayFileName(DecodeFileName(path)));
}
}  // namespace


namespace {
void ShowWarning(QWidget* window, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("MsgDlg", "Error"), text,
                                QMessageBox::Ok, window);
    // The box is opened without a modal loop and deletes itself when closed, so the caller goes on
    // at once and keeps no pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A heading and one line for each entry, at most a screenful.
template <class T, class F>
QString Section(const char* heading, const QList<T>& entries, F line)
{
    constexpr int MaxLines = 20;
    QStringList lines(SsMenuText(heading));
    for (const T& e : entries) {
        // The heading is the first line, so up to 20 entries are shown. With 25 entries the list
        // holds the heading and 20 names, the 21st entry finds 21 lines, and "..." ends it.
        if (lines.size() > MaxLines) {
            lines << QStringLiteral("...");
            break;
        }
        lines << line(e);
    }
    return lines.join('\n');
}

// Why a move left an entry at its old place.
QString LeftCause(int error)
{
    // The error comes from removing the source after its copy was made. Codes not named here fall
    // back to the system's text.
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return SsMenuText("the folder is write-protected");
    case ENOTEMPTY:
    case EEXIST: return SsMenuText("entries were added to it during the move");
    case ESTALE: return SsMenuText("it changed during the move");
    default: return SysErrorMessage(error);
    }
}

// Why Path did not go to the trash: a folder is moved only where it may be
// written, as its link to the folder above changes.
QString TrashCause(const QByteArray& path, int error)
{
    struct stat st;
    // The trash is blamed on write protection only for an access error on a directory the
    // effective user cannot write. lstat does not follow a link, so a link to a folder does not
    // count as a folder.
    if ((error == EACCES || error == EPERM) && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return SsMenuText("the folder is write-protected");
    if (error == SsTrashNotOwn)
        return SsMenuText("the trash of this drive is a link or another user's folder, so it is not used");
    if (error == SsTrashNoUsable)
        return SsMenuText("this drive has no trash that you may use, so it stays where it is");
    return SysErrorMessage(error);
}

// The files (all but folders) at some paths and below them, each on its own
// file system, counted by a thread of its own; links are counted, not
// followed. Stop ends the count early.
struct TFileCount {
    std::atomic<qint64> Files{0};
    std::atomic<bool> Done{false};
    std::atomic<bool> Stop{false};
};

void CountFiles(const QList<QByteArray>& paths, const std::shared_ptr<TFileCount>& count)
{
    // Left to run on its own: a drive that does not answer holds only it.
    std::thread([paths, count] {
        // nftw takes a plain function pointer, so the callback cannot capture anything. It reaches
        // this count through a thread_local pointer that is set before the walk, and a second
        // count on another thread keeps its own pointer.
        static thread_local TFileCount* counting;
        counting = count.get();
        const auto note = [](const char*, const struct stat*, int type, FTW*) -> int {
            // Directories, whether read, unreadable or visited after their contents, are not
            // counted. Every other kind is counted, links included.
            if (type != FTW_D && type != FTW_DNR && type != FTW_DP)
                counting->Files.fetch_add(1, std::memory_order_relaxed);
            return counting->Stop.load(std::memory_order_relaxed) ? FTW_STOP : FTW_CONTINUE;
        };
        for (const QByteArray& p : paths)
            if (::nftw(p.constData(), note, 32, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL) == FTW_STOP)
                return;
        // The release store pairs with the timer's acquire load, so once Done reads true the final
        // number of files is seen too.
        count->Done.store(true, std::memory_order_release);
    }).detach();
}
}  // namespace

std::function<int(QMessageBox& Box)> SsQuestionHook;

namespace {
int Ask(QMessageBox& box)
{
    // With the hook set the box is never shown, and the hook's answer stands in for exec's.
    return SsQuestionHook ? SsQuestionHook(box) : box.exec();
}
}  // namespace

void SsShowError(QWidget* window, const QString& what, const QStringList& names)
{
    ShowWarning(window, what + '\n' + names.join('\n'));
}

QString SsReportText(const TSsOperationReport& report)
{
    using TEntry = QPair<QByteArray, int>;
    QStringList sections;
    // Each list that is not empty gives one section, in this fixed order, and sections are split
    // by a blank line. Failed and Left carry an errno next to each path.
    if (!report.Failed.isEmpty())
        sections << Section("Cannot paste:", report.Failed, [](const TEntry& e) {
            return NameOfPath(e.first) + QStringLiteral(": ") + SysErrorMessage(e.second);
        });
    if (!report.Skipped.isEmpty())
        sections << Section("Not copied, as pipes, sockets and devices cannot be copied:", report.Skipped,
                            [](const QByteArray& path) { return NameOfPath(path); });
    if (!report.Repeated.isEmpty())
        sections << Section("Not copied, as each leads back to a folder above it (a loop):", report.Repeated,
                            [](const QByteArray& path) { return NameOfPath(path); });
    if (!report.Mounted.isEmpty())
        sections << Section("Not removed, as another drive is mounted there:", report.Mounted,
                            [](const QByteArray& path) { return NameOfPath(path); });
    if (!report.Left.isEmpty())
        sections << Section("Copied, but these stay at their old place:", report.Left, [](const TEntry& e) {
            return NameOfPath(e.first) + QStringLiteral(": ") + LeftCause(e.second);
        });
    if (!report.Renamed.isEmpty())
        sections << Section("The target takes only Unicode names, so these were written under the names shown here:",
                            report.Renamed, [](const QByteArray& path) { return NameOfPath(path); });
    if (!report.Unkept.isEmpty())
        sections << Section("The target lets no one set permissions and times, so these keep the drive's own:",
                            report.Unkept, [](const QByteArray& path) { return NameOfPath(path); });
    // A report with no entries in any list still gives a text: the heading alone.
    return sections.isEmpty() ? SsMenuText("Cannot paste:") : sections.join(QStringLiteral("\n\n"));
}

void SsShowReport(QWidget* window, const TSsOperationReport& report)
{
    ShowWarning(window, SsReportText(report));
}

void SsShowRenameError(QWidget* window, int error, const QString& newName)
{
    const char* what;
    switch (error) {
    case EEXIST:
    // ENOTEMPTY comes when the new name is a folder that holds entries, so it is worded as a taken
    // name too.
    case ENOTEMPTY: what = "This name is already taken:"; break;
    case EINVAL: what = "A name cannot contain \"/\" and cannot be \".\" or \"..\":"; break;
    case ENAMETOOLONG:
    case EILSEQ: what = "The file system does not accept this name:"; break;
    default: what = "Cannot rename:"; break;
    }
    SsShowError(window, SsMenuText(what), {newName});
}

TSsContextMenu::TSsContextMenu(QList<QByteArray> paths, std::vector<uint32_t> attributes)
    : paths_(std::move(paths)), attributes_(std::move(attributes))
{
    // Pads the attributes with zeros, or cuts them, to one per path, so indexes agree with paths_.
    // An item without bits offers no verb that needs an attribute.
    attributes_.resize(size_t(paths_.size()), 0);
}

bool TSsContextMenu::AllHave(uint32_t attribute) const
{
    // With no items this answers false, unlike all_of on an empty range, so verbs that need an
    // attribute are never offered for nothing.
    return !attributes_.empty() &&
           std::all_of(attributes_.begin(), attributes_.end(), [&](uint32_t a) { return (a & attribute) != 0; });
}

bool TSsContextMenu::SingleFolder() const
{
    // attributes_[0] is read only after the size test has shown there is one path.
    return paths_.size() == 1 && (attributes_[0] & SFGAO_FOLDER);
}

bool TSsContextMenu::Offers(int32_t verb) const
{
    switch (verb) {
    case cvOpen:
    case cvProperties: return !paths_.isEmpty();
    case cvCut: return AllHave(SFGAO_CANMOVE);
    case cvCopy: return AllHave(SFGAO_CANCOPY);
    // Copy as Path is offered only when the caller asked for extended verbs in QueryContextMenu's
    // flags.
    case cvCopyAsPath: return (flags_ & CMF_EXTENDEDVERBS) && !paths_.isEmpty();
    case cvPaste:
    case cvNewFolder: return SingleFolder();
    case cvDelete: return AllHave(SFGAO_CANDELETE);
    // Rename needs the caller's CMF_CANRENAME, exactly one item, and that item's rename bit.
    case cvRename: return (flags_ & CMF_CANRENAME) && paths_.size() == 1 && AllHave(SFGAO_CANRENAME);
    default: return false;
    }
}

bool TSsContextMenu::Enabled(int32_t verb) const
{
    if (verb == cvPaste) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // Paste is offered for one folder but enabled only when it takes drops and the clipboard
        // now holds native paths. InvokeCommand checks this again, so a clipboard that changed
        // after the menu was built is caught.
        return AllHave(SFGAO_DROPTARGET) && !SsNativePathsOf(data).isEmpty();
    }
    if (verb == cvNewFolder)
        return AllHave(SFGAO_DROPTARGET);
    return true;
}

HRESULT TSsContextMenu::QueryContextMenu(QMenu& menu, uint32_t idCmdFirst, uint32_t idCmdLast,
                                         uint32_t flags)
{
    flags_ = flags;
    queried_ = true;
    int32_t used = 0;
    bool any = false;
    for (const TVerbEntry& e : Verbs) {
        // Command ids are First plus the verb's offset, so they are not consecutive, and any verb
        // whose id passes idCmdLast is left out.
        const uint32_t id = idCmdFirst + uint32_t(e.Verb);
        if (!Offers(e.Verb) || id > idCmdLast)
            continue;
        // The separator comes only after an entry that was added, so the menu never starts with
        // one.
        if (e.SeparatorBefore && any)
            menu.addSeparator();
        QAction* a = menu.addAction(SsMenuText(e.Text));
        a->setData(int(id));
        a->setEnabled(Enabled(e.Verb));
        if (e.Verb == cvOpen) {
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
            menu.setDefaultAction(a);
        }
        any = true;
        // used is the highest offset plus one. With only Open and Properties offered, used is 20.
        used = std::max(used, e.Verb + 1);
    }
    return used;
}

QStringList TSsContextMenu::Names() const
{
    QStringList names;
    for (const QByteArray& p : paths_)
        names << NameOfPath(p);
    return names;
}

HRESULT TSsContextMenu::InvokeCommand(const TSsCMInvokeCommandInfo& info)
{
    // flags_ was set by the last QueryContextMenu. Enabled is asked again because the clipboard
    // may have changed since then.
    if (!queried_ || !Offers(info.Verb) || !Enabled(info.Verb))
        return E_FAIL;
    QStringList failed;
    bool done = true;
    switch (info.Verb) {
    case cvOpen:
        done = Open();
        if (!done)
            SsShowError(info.Window, SsMenuText("No program could open:"), Names());
        break;
    case cvCut:
    case cvCopy: PutOnClipboard(info.Verb == cvCut); break;
    case cvCopyAsPath: {
        QStringList quoted;
        for (const QString& p : Names())
            quoted << '"' + p + '"';
        QApplication::clipboard()->setText(quoted.join('\n'));
        break;
    }
    case cvPaste: done = Paste(info.Window); break;
    case cvNewFolder:
        done = NewFolder(failed);
        if (!done)
            SsShowError(info.Window, SsMenuText("Cannot create a folder in:"), failed);
        break;
    case cvDelete:
        if (!ConfirmDelete(info.Window))
            return E_ABORT;
        done = Delete(failed);
        if (!done)
            SsShowError(info.Window, SsMenuText("Cannot move to the trash:"), failed);
        break;
    // Nothing is done here, and the answer is S_OK.
    case cvRename: break;  // the control edits the item's label
    case cvProperties: ShowProperties(info.Window); break;
    default: return E_FAIL;
    }
    return done ? S_OK : E_FAIL;
}

bool TSsContextMenu::Open()
{
    bool ok = true;
    for (const QByteArray& p : paths_)
        ok = QDesktopServices::openUrl(SsNativePathToUrl(p)) && ok;
    return ok;
}

bool TSsContextMenu::ConfirmDelete(QWidget* window) const
{
    // The question comes at once; the files are counted beside it, and the
    // count shows as it grows, with "..." until it is whole.
    const QString question = Section("Move to the trash?", paths_, NameOfPath) + QStringLiteral("\n\n");
    const QString files = SsMenuText("Files in all: %1");
    const auto count = std::make_shared<TFileCount>();
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("MsgDlg", "Confirm"),
                    question + files.arg(QStringLiteral("\u2026")), QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::Yes);
    QTimer shown;
    // Every 50 ms the text is rewritten with the number so far and the ellipsis, and the timer
    // stops once Done reads true. The timer fires only while Ask runs an event loop, so a hook
    // that answers at once sees the first text.
    QObject::connect(&shown, &QTimer::timeout, &box, [&] {
        const bool done = count->Done.load(std::memory_order_acquire);
        const QString number = QLocale().toString(count->Files.load(std::memory_order_relaxed));
        box.setText(question + files.arg(done ? number : number + QStringLiteral("\u2026")));
        if (done)
            shown.stop();
    });
    shown.start(50);
    CountFiles(paths_, count);
    const bool yes = Ask(box) == QMessageBox::Yes;
    // The question is answered, so the walk is told to end. The thread keeps its own shared_ptr,
    // so count lives on until the thread is done.
    count->Stop.store(true, std::memory_order_relaxed);
    return yes;
}

bool TSsContextMenu::Delete(QStringList& failed)
{
    for (const QByteArray& p : paths_)
        if (const int error = SsMoveToTrash(p))
            failed << NameOfPath(p) + QStringLiteral(": ") + TrashCause(p, error);
    return failed.isEmpty();
}

void TSsContextMenu::PutOnClipboard(bool cut)
{
    SsPutFilesOnClipboard(paths_, cut);
}

void SsPutFilesOnClipboard(const QList<QByteArray>& paths, bool cut)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList shown;
    // Written under the second format: for a cut of a and b it becomes "cut", then a's URL and b's
    // URL, each on its own line.
    QByteArray copied = cut ? "cut" : "copy";
    for (const QByteArray& p : paths) {
        urls << SsNativePathToUrl(p);
        copied += '\n' + urls.back().toEncoded();
        shown << NameOfPath(p);
    }
    data->setUrls(urls);
    // As text the paths read as the lists show them, not as URLs.
    data->setText(shown.join('\n'));
    // A copy offers link as well, while a cut offers move alone.
    const int32_t effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK;
    QByteArray bytes(4, '\0');
    // The effect is stored lowest byte first, as ClipboardCut reads it.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((effect >> (8 * i)) & 0xFF);
    data->setData(PreferredDropEffectMime(), bytes);
    data->setData(CopiedFilesMime, copied);
    // The clipboard takes ownership of the data, so the unique_ptr lets go of it.
    QApplication::clipboard()->setMimeData(data.release());
}

bool TSsContextMenu::Paste(QWidget* window)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    const QList<QByteArray> files = SsNativePathsOf(data);
    QStringList names;
    for (const QByteArray& f : files)
        names << NameOfPath(f);
    TSsFolderDropTarget target(paths_.first());
    // The drop is never tried when a pasted folder holds the target.
    if (target.HoldsOwnAncestor(files)) {
        SsShowError(window, SsMenuText("A folder cannot be pasted into itself or into a folder inside it:"), names);
        return false;
    }
    const bool cut = ClipboardCut(*data);
    int32_t effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    // The key states force the drop to move or to copy, as holding Shift or Ctrl would. effect
    // goes in and comes back out with what the drop did.
    const HRESULT result = target.Drop(data, cut ? MK_SHIFT : MK_CONTROL, effect);
    // The report is shown even when the drop answered S_OK, as parts of it may still have been
    // left undone.
    if (!target.Report().IsEmpty())
        SsShowReport(window, target.Report());
    if (result != S_OK)
        return false;
    // Cut files are where they belong now: they are no longer on the clipboard.
    if (cut && effect == DROPEFFECT_MOVE)
        QApplication::clipboard()->clear();
    return true;
}

bool TSsContextMenu::NewFolder(QStringList& failed)
{
    const QByteArray& folder = paths_.first();
    // SsFreeFileName seeks a name not yet taken in folder, starting from the translated default.
    const QByteArray name = SsFreeFileName(folder, QFile::encodeName(SsMenuText(SsNewFolderName)));
    // Adds a slash only when folder does not end in one, so the path never gets a double slash.
    const QByteArray made = folder.endsWith('/') ? folder + name : folder + '/' + name;
    // The umask reduces the mode 0777. A failure leaves created_ at its last value.
    if (::mkdir(made.constData(), 0777) == 0) {
        created_ = made;
        return true;
    }
    failed << NameOfPath(folder);
    return false;
}

void TSsContextMenu::ShowProperties(QWidget* window)
{
    auto* dialog = new QDialog(window);
    // The dialog is modeless and deletes itself when closed. Every widget is its child, so all go
    // with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(SsMenuText("Properties"));
    auto* form = new QFormLayout(dialog);
    const QLocale locale;
    auto row = [&](int32_t captionId, const QString& value) {
        auto* label = new QLabel(value, dialog);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(Message(captionId) + ':', label);
    };
    // Entries are read by their bytes, so that names that are no UTF-8 are reached too.
    qint64 size = 0;
    for (const QByteArray& p : paths_)
        if (struct stat st {}; ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode))
            size += st.st_size;
    if (paths_.size() == 1) {
        const QByteArray& path = paths_.first();
        struct stat st {};
        const bool known = ::stat(path.constData(), &st) == 0;
        const bool folder = known && S_ISDIR(st.st_mode);
        const QFileInfo shown(NameOfPath(path));
        // A path with no last part, such as "/", shows as the whole path.
        const QString name = shown.fileName().isEmpty() ? shown.filePath() : shown.fileName();
        row(SsscName, name);
        row(SsscType, folder ? Message(SsscFileFolder) : FileTypeText(path, name));
        form->addRow(SsMenuText("Location:"), new QLabel(QDir::toNativeSeparators(shown.absolutePath()), dialog));
        // A folder adds no bytes of its own, so its size row is left out.
        if (!folder)
            row(SsscSize, locale.formattedDataSize(size));
        if (known)
            row(SsscModified, locale.toString(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec), QLocale::LongFormat));
        row(SsscAttributes, PermissionText(path));
    } else {
        // For several items the name row holds their count, and the size counts only their regular
        // files, not what folders hold.
        row(SsscName, QString::number(paths_.size()) + SsMenuText(SsObjectsText));
        row(SsscSize, locale.formattedDataSize(size));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close is a reject, which closes the dialog and so deletes it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    dialog->open();
}
