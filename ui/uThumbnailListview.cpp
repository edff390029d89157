/*
 * Shows the pictures of one folder as a thumbnail list and keeps the list current as the folder
 * changes. Each list item holds the address of a TPicData record kept at the same row in TPicList.
 * A TThumbLoadThread decodes thumbnails for these records on worker threads and posts a done event
 * for each one, so the view repaints just that item. Folder notices collect names in FChanged, and
 * a single-shot timer batches them into Refresh. Refresh either patches the changed rows (Update)
 * or rereads the folder while keeping finished thumbnails, selection and scroll position (Reread).
 * Every refill first stops the loader, because its workers hold pointers into the records.
 */
#include "uThumbnailListview.h"

#include "Canvas.h"
#include "DateTime.h"
#include "Graphics.h"
#include "SsContextMenu.h"
#include "SsShellItem.h"
#include "SysUtils.h"
#include "WaitCursor.h"
#include "ulocalize.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <qdrawutil.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

const char* const sKeinBild = "Kein Bild im ausgewählten Verzeichnis";

namespace {

[[maybe_unused]] const bool TextsRegistered = [] {
    RegisterDefaultString(QString::fromUtf8(sKeinBild));
    return true;
}();

// The boxes up to this size get the quick thumbnail read; larger ones the
// high-quality one.
constexpr int SmallBoxLimit = 128;
// Height of the mouse cursor: a hint is shown this far below the pointer.
constexpr int CursorHeight = 32;

QRgb QRgbOf(TColor Color)
{
    return toQColor(Color).rgb();
}

// The name of an item in its folder, as the system's bytes.
QByteArray NameInFolder(const TSsShellItem& Item)
{
    // The last id of the relative list is the item's own name. An item with no list gives an empty
    // name, so all such items share one key.
    return Item.RelativeList && Item.RelativeList->Count() > 0
               ? Item.RelativeList->Id(Item.RelativeList->Count() - 1)
               : QByteArray();
}

}  // namespace

// ---- picture records ---------------------------------------------------------------------

void TPicData::SetThumbnail(std::unique_ptr<QImage> Thumbnail)
{
    // The first result wins: once a record is done, later calls are ignored, so a thumbnail
    // carried over by FillFrom is never replaced. The flag is stored after the image with release
    // order, so a thread that sees the flag with an acquire load also sees the image.
    if (ThumbnailDone())
        return;
    FThumbnail = std::move(Thumbnail);
    FDone.store(true, std::memory_order_release);
}

TPicData* TPicList::Add()
{
    return Insert(Count());
}

TPicData* TPicList::Insert(int Index)
{
    // Each record lives on the heap behind a unique_ptr. Its address therefore stays valid while
    // rows around it are inserted or deleted, and only the deletion of its own row ends it.
    return FItems.insert(FItems.begin() + Index, std::make_unique<TPicData>())->get();
}

void TPicList::Delete(int Index)
{
    FItems.erase(FItems.begin() + Index);
}

int32_t PixelFormatOf(QImage::Format Format)
{
    switch (Format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 0x30101;         // 1bpp indexed
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return 0x30803;      // 8bpp indexed
    case QImage::Format_Grayscale16: return 0x101004;    // 16bpp grey scale
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 0x21808;          // 24bpp RGB
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888: return PixelFormat32bppARGB;
    case QImage::Format_RGBX64: return 0x10300C;         // 48bpp RGB
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return 0x34400D;  // 64bpp ARGB
    default: return 0;
    }
}

// A picture that fits the box is left as it is. Otherwise it is scaled to the box width, or to the
// box height if the height would still overflow. Example in a 160x160 box: 4000x3000 gives h =
// 3000*160/4000 = 120, so 160x120. 3000x4000 gives h = 213, which is more than 160, so h = 160 and
// w = 3000*160/4000 = 120.
void FitSize(int32_t& Width, int32_t& Height, int32_t BoxWidth, int32_t BoxHeight)
{
    if (Width <= BoxWidth && Height <= BoxHeight)
        return;
    int32_t w = BoxWidth;
    int32_t h = MulDiv(Height, BoxWidth, Width);
    if (h > BoxHeight) {
        h = BoxHeight;
        w = MulDiv(Width, BoxHeight, Height);
    }
    Width = w;
    Height = h;
}

// ---- worker ------------------------------------------------------------------------------

namespace {

// A file whose reads fail once Stop is set, so that a decoder reading it
// gives up in the middle of a large picture. It is opened by the system's
// bytes of its path, so that a name that is no UTF-8 or a path longer than
// the system takes in one call opens as well.
class TStoppableFile : public QFile {
public:
    explicit TStoppableFile(const std::atomic<bool>* Stop) : FStop(Stop) {}
    bool OpenPath(const QByteArray& Path)
    {
        const int fd = SsOpenPath(Path, O_RDONLY);
        // QFile owns the descriptor only if open succeeds. On failure the descriptor is closed
        // here so that it does not leak.
        if (fd >= 0 && open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        if (fd >= 0)
            ::close(fd);
        return false;
    }

protected:
    // The -1 makes the read an error for the image reader, so decoding ends early instead of
    // running through the rest of the file.
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        if (FStop && FStop->load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(Data, MaxSize);
    }

private:
    const std::atomic<bool>* FStop;
};

// A null Stop pointer means the work cannot be stopped.
bool Stopped(const std::atomic<bool>* Stop)
{
    return Stop && Stop->load(std::memory_order_relaxed);
}

}  // namespace

// A Workers value of zero or less uses Qt's ideal thread count, with a minimum of 1.
TThumbLoadThread::TThumbLoadThread(TPicList& PicList, int BoxWidth, int BoxHeight, QObject* Window,
                                   int Workers)
    : Window(Window), BoxWidth(BoxWidth), BoxHeight(BoxHeight),
      FWorkers(Workers > 0 ? Workers : std::max(1, QThread::idealThreadCount()))
{
    FWaiting.reserve(size_t(PicList.Count()));
    // Records are pushed from the last row to the first, so the back of FStack, where Pop takes
    // from, holds the lowest row and thumbnails come top to bottom. FWaiting maps each waiting
    // record to its node in the list, so Prioritize needs no search.
    for (int i = PicList.Count() - 1; i >= 0; --i) {
        TPicData* data = PicList.Items(i);
        if (!data->ThumbnailDone())
            FWaiting.emplace(data, FStack.insert(FStack.end(), data));
    }
    // The work list is fixed here. Records added to the list later are only loaded by a new
    // thread.
    start();
}

// FStop ends the work loops and also makes open files fail their reads, so wait() returns soon
// even in the middle of a large decode. The helper jthreads join before run returns, so after
// wait() no thread touches the records.
TThumbLoadThread::~TThumbLoadThread()
{
    FStop.store(true);
    requestInterruption();
    wait();
}

// The record leaves FWaiting under the same lock, so Prioritize can no longer move a record that
// is being made.
TPicData* TThumbLoadThread::Pop()
{
    QMutexLocker lock(&FLock);
    if (FStack.empty())
        return nullptr;
    TPicData* data = FStack.back();
    FStack.pop_back();
    FWaiting.erase(data);
    return data;
}

int TThumbLoadThread::Count()
{
    QMutexLocker lock(&FLock);
    return int(FStack.size());
}

// Called from DrawItem for each painted item, so the items on screen are loaded before the rest.
// The checks before the lock skip records that need no work.
void TThumbLoadThread::Prioritize(TPicData* Data)
{
    if (!Data || !Data->ShellItem || !Data->ShellItem->IsFile || Data->ThumbnailDone())
        return;
    QMutexLocker lock(&FLock);
    // A record being made or already made is not waiting: nothing to move.
    const auto it = FWaiting.find(Data);
    // Splicing the node to the back makes the record the next one popped and keeps all other
    // iterators in FWaiting valid.
    if (it != FWaiting.end())
        FStack.splice(FStack.end(), FStack, it->second);
}

// There are never more threads than waiting records: min(FWorkers, Count()) - 1 helpers plus this
// thread. For example, 8 workers and 3 records give 2 helpers, and 0 records give none. The
// jthreads in others join when run ends.
void TThumbLoadThread::run()
{
    const int helpers = std::min(FWorkers, Count()) - 1;
    std::vector<std::jthread> others;
    for (int i = 0; i < helpers; ++i) {
        try {
            others.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // no more threads: the ones there are do the work
        }
    }
    Work();
}

void TThumbLoadThread::Work()
{
    while (!FStop.load()) {
        TPicData* data = Pop();
        if (!data)
            break;
        // A record may have been finished in the meantime, or may not be a file. Such a record is
        // skipped without an event.
        if (!data->ShellItem || !data->ShellItem->IsFile || data->ThumbnailDone())
            continue;
        try {
            MakeThumbnail(*data, BoxWidth, BoxHeight, &FStop);
        } catch (...) {
            // Out of memory for this picture: shown without thumbnail.
            data->SetThumbnail(nullptr);
        }
        // No event is posted once a stop has been requested.
        if (FStop.load())
            break;
        // The event carries the record's row as it is at this moment. The window checks that the
        // row is in range before repainting.
        if (Window)
            QCoreApplication::postEvent(Window, new TThumbnailDoneEvent(data->Index, 0));
    }
}

void TThumbLoadThread::MakeThumbnail(TPicData& Data, int BoxWidth, int BoxHeight,
                                     const std::atomic<bool>* Stop)
{
    if (Data.ThumbnailDone() || !Data.ShellItem)
        return;
    TStoppableFile file(Stop);
    if (!file.OpenPath(Data.ShellItem->NativePath())) {
        Data.SetThumbnail(nullptr);
        return;
    }
    QImageReader reader(&file);
    // Shown as a camera recorded it: the reader turns the decoded pixels, so
    // sizes are upright and the scaled size is given as stored.
    reader.setAutoTransform(true);
    // With a quarter turn the reader's size is transposed so that size holds the upright
    // dimensions. For example, a portrait photo stored as 4000x3000 becomes 3000x4000. The scaled
    // target is transposed back later because it is given as stored.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize size = turned ? reader.size().transposed() : reader.size();
    // A stop here returns without marking the record done, so a later loader tries it again.
    if (Stopped(Stop))
        return;
    if (!size.isValid() || size.isEmpty()) {
        // Not a picture (or a damaged one): done, without thumbnail, so it is
        // not tried again at every paint.
        Data.SetThumbnail(nullptr);
        return;
    }
    // These atomics are written on a worker thread and read on the UI thread by HintText and
    // Reread. They are set before the decode, so the full dimensions are known even if the decode
    // then fails.
    Data.Width.store(size.width());
    Data.Height.store(size.height());
    Data.PixelFormat.store(PixelFormatOf(reader.imageFormat()));

    int32_t w = size.width();
    int32_t h = size.height();
    FitSize(w, h, BoxWidth, BoxHeight);
    // The picture is decoded at the target size, never whole.
    const QSize scaled(std::max(1, w), std::max(1, h));
    reader.setScaledSize(turned ? scaled.transposed() : scaled);
    // When both box sides are at most 128, the reader's default quality is used. Larger boxes ask
    // for quality 100 and always get ARGB32 thumbnails.
    const bool smallBox = BoxWidth <= SmallBoxLimit && BoxHeight <= SmallBoxLimit;
    if (!smallBox)
        reader.setQuality(100);
    QImage image = reader.read();
    if (Stopped(Stop))
        return;  // cut short: neither a thumbnail nor a damaged file
    if (image.isNull()) {
        Data.SetThumbnail(nullptr);
        return;
    }
    // Pictures of 16 bits per channel (PNG) are drawn with wrong colours
    // where they are partly transparent: they are taken down to 8 bits too.
    if (!smallBox || image.depth() > 32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    Data.SetThumbnail(std::make_unique<QImage>(std::move(image)));
}

// Each input line is cut into pieces no wider than MaxWidth. n grows to the longest fitting
// prefix, then moves back to just after the last blank inside it, if there is one. Each cut piece
// is trimmed, but the final rest of the line is not. Because n starts at 1, each piece takes at
// least one character, which keeps the loop finite even when a single character is too wide.
QString WrapTextToWidth(const QString& Text, const QFontMetrics& Metrics, int MaxWidth)
{
    QStringList lines;
    for (const QString& line : Text.split(QLatin1Char('\n'))) {
        QString rest = line;
        while (Metrics.horizontalAdvance(rest) > MaxWidth && rest.size() > 1) {
            // The longest start that fits, ended at a blank when there is one.
            int n = 1;
            while (n < rest.size() && Metrics.horizontalAdvance(rest.left(n + 1)) <= MaxWidth)
                ++n;
            const int blank = rest.lastIndexOf(QLatin1Char(' '), n);
            if (blank > 0 && blank < n)
                n = blank + 1;
            lines << rest.left(n).trimmed();
            rest = rest.mid(n);
        }
        lines << rest;
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- list --------------------------------------------------------------------------------

TThumbnailListview::TThumbnailListview(QWidget* Parent)
    : TQwListview(Parent), FPicList(std::make_unique<TPicList>()),
      FEnumerator(std::make_unique<TSsShellEnumerator>())
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The items are always arranged to the width of the list.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The enumerator includes non-folders and sorts ascending. EnumItem then accepts only files
    // with a picture extension.
    FEnumerator->Options = eoIncludeNonFolders;
    FEnumerator->SetSorted(true);
    FEnumerator->SetSortDirection(sdAscending);
    FEnumerator->OnEnumItem = [this](TObject*, TSsShellItem* Item, bool& Accept) { EnumItem(Item, Accept); };

    FNotification = std::make_unique<TSsShellNotification>();
    FNotification->SetWatchSubFolders(false);
    FNotification->OnShellChangeNotify = [this](TObject*, TSsShellItem* OldItem, TSsShellItem* NewItem,
                                                TSsNotifyEventsSet Events) {
        ShellChangeNotify(OldItem, NewItem, Events);
    };
    // When notices were lost, nothing is known about what changed, so the next Refresh rereads the
    // whole folder.
    FNotification->OnNoticesLost = [this](TObject*, const QList<QByteArray>&) {
        FAllChanged = true;
        NoteChange();
    };
    // Gives steady-clock milliseconds. NoteChange measures the batching delay with it.
    Clock = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
    // NoteChange restarts the timer after each notice, so a burst of notices ends in one Refresh.
    FRefreshTimer.setSingleShot(true);
    connect(&FRefreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
}

TThumbnailListview::~TThumbnailListview()
{
    // The loader is stopped before the records it points into are destroyed along with the
    // members.
    StopThread();
}

void TThumbnailListview::EnumItem(TSsShellItem* Item, bool& Accept)
{
    // The suffix is upper-cased, so case does not matter. A file without a suffix is rejected.
    static const QStringList extensions = {"BMP", "JPG", "JPEG", "TIF", "GIF", "PNG"};
    Accept = Item->IsFile && extensions.contains(QFileInfo(Item->Path).suffix().toUpper());
}

void TThumbnailListview::StopThread()
{
    // Destroying the loader sets its stop flag and waits for all its threads. After this call no
    // worker touches FPicList.
    FThread.reset();
}

void TThumbnailListview::ShowFolder(const TSsIdList* IdList)
{
    StopThread();
    TWaitCursor wait;
    FRefreshTimer.stop();
    FFirstChange = -1;
    // The parent standing in for the shown folder gone from its path (the
    // tree selects it then) keeps the chosen path, for a folder made there
    // anew, also one made before the tree fell back.
    const QByteArray path = IdList ? SsIdListToNativePath(IdList) : QByteArray();
    // The parent of the chosen path: "/a/b" gives "/a", and "/a" gives "/" because its slash is at
    // position 0.
    const qsizetype slash = FPathChosen.lastIndexOf('/');
    const QByteArray parentChosen = slash <= 0 ? QByteArray("/") : FPathChosen.left(slash);
    const TSsIdList* before = FEnumerator->RootPidl();
    const bool standIn = !FPathChosen.isEmpty() && path == parentChosen && before &&
                         FolderAt(SsIdListToNativePath(before)) != FShownFolder;
    if (!standIn)
        FPathChosen = path;
    else if (FolderAt(FPathChosen))
        QTimer::singleShot(0, this, [this, chosen = FPathChosen] { FolderMade(chosen); });
    if (!IdList) {
        // A watch without a folder would watch everything.
        FShownFolder.reset();
        FNotification->SetActive(false);
        FNotification->SetWatchPidl(nullptr);
        FEnumerator->SetRootPidl(nullptr);
        FEnumerator->ItemList.Clear();
        Fill();
        return;
    }
    // Watched before it is read, so that no picture added meanwhile is missed.
    FShownFolder = FolderAt(SsIdListToNativePath(IdList));
    // The watch and the enumerator each get their own clone of the id list.
    FNotification->SetWatchPidl(SsILClone(IdList));
    FNotification->SetActive(true);
    FEnumerator->SetRootPidl(SsILClone(IdList));
    try {
        FEnumerator->Execute();
    } catch (...) {
        // The enumerator has dropped its items: the list must not keep them.
        Fill();
        throw;
    }
    Fill();
}

void TThumbnailListview::ShellChangeNotify(TSsShellItem* OldItem, TSsShellItem* NewItem,
                                           TSsNotifyEventsSet Events)
{
    const TSsIdList* root = FEnumerator->RootPidl();
    if (!root)
        return;
    const QByteArray rootPath = SsIdListToNativePath(root);
    // The shown folder was renamed or moved: the list goes with it at once,
    // so that no path it hands on names the old place.
    if ((Events & NE(neFolderRename)) && OldItem && NewItem && NewItem->AbsoluteList &&
        OldItem->NativePath() == rootPath) {
        FolderMoved(NewItem->AbsoluteList.get());
        return;
    }
    // Both the old and the new name are recorded, since a rename touches two names. A notice about
    // the shown folder itself is not a name inside it, so it is left out.
    for (const TSsShellItem* item : {OldItem, NewItem})
        if (item && item->NativePath() != rootPath)
            FChanged.insert(NameInFolder(*item));
    NoteChange();
}

// The timer waits RefreshDelay after each notice, but never longer than MaxRefreshWait after the
// first notice of a batch. For example, with a delay of 300 ms and a cap of 2000 ms, a notice 1900
// ms after the first sets the timer to 100 ms, and a notice at 2000 ms or later refreshes at once.
void TThumbnailListview::NoteChange()
{
    const int64_t now = Clock();
    if (FFirstChange < 0)
        FFirstChange = now;
    const int64_t waited = now - FFirstChange;
    if (waited >= MaxRefreshWait)
        Refresh();
    else
        FRefreshTimer.start(int(std::min<int64_t>(RefreshDelay, MaxRefreshWait - waited)));
}

// A folder is identified by device and inode. A folder renamed away and a new one made at the same
// path therefore compare unequal. A path that is missing or not a directory gives nullopt.
std::optional<std::pair<dev_t, ino_t>> TThumbnailListview::FolderAt(const QByteArray& Path)
{
    struct stat st {};
    if (::stat(Path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

void TThumbnailListview::FolderMoved(const TSsIdList* IdList)
{
    // A folder made anew at the shown path (as sync tools replace a folder:
    // the old one renamed away, a new one made in its place) is what the
    // list shows; else it goes with its folder.
    if (const TSsIdList* root = FEnumerator->RootPidl(); root && !SsILIsEqual(root, IdList)) {
        const auto atPath = FolderAt(SsIdListToNativePath(root));
        if (atPath && atPath != FolderAt(SsIdListToNativePath(IdList))) {
            // Told already (the tree and the list's own watch both tell).
            if (atPath == FShownFolder)
                return;
            const PSsIdList path = SsILClone(root);
            ShowFolderMadeAnew(path.get());
            return;
        }
    }
    // Otherwise the list follows the moved folder: the enumerator and the watch move to the new id
    // list, and the pending batch is dropped because Reread lists everything anew.
    FShownFolder = FolderAt(SsIdListToNativePath(IdList));
    FEnumerator->SetRootPidl(SsILClone(IdList));
    FNotification->SetWatchPidl(SsILClone(IdList));
    FRefreshTimer.stop();
    FFirstChange = -1;
    Reread();
    if (OnFolderChanged)
        OnFolderChanged();
}

// Shows a folder made at the path the user chose. It does nothing unless Path is that chosen path
// and the folder is not the one shown already.
void TThumbnailListview::FolderMade(const QByteArray& Path)
{
    const TSsIdList* root = FEnumerator->RootPidl();
    if (FPathChosen.isEmpty() || Path != FPathChosen || !root || SsIdListToNativePath(root) == Path)
        return;
    if (const PSsIdList list = SsNativePathToIdList(Path); list && FolderAt(Path))
        ShowFolderMadeAnew(list.get());
}

// Only std::exception is swallowed here. OnFolderChanged fires either way, so listeners learn that
// the root changed.
void TThumbnailListview::ShowFolderMadeAnew(const TSsIdList* IdList)
{
    try {
        ShowFolder(IdList);
    } catch (const std::exception&) {
        // Unreadable: the list shows it empty.
    }
    if (OnFolderChanged)
        OnFolderChanged();
}

// Lost notices or a missing root item lead to a full Reread. Otherwise only the named changes are
// applied.
void TThumbnailListview::Refresh()
{
    FRefreshTimer.stop();
    FFirstChange = -1;
    if (!FEnumerator->RootPidl())
        return;
    if (FAllChanged || !FEnumerator->RootItem())
        Reread();
    else
        Update();
}

void TThumbnailListview::Update()
{
    StopThread();
    // The pending names are taken and cleared in one step, so notices that arrive during the
    // update start a new batch.
    const QSet<QByteArray> changed = std::exchange(FChanged, {});
    TSsShellItemList& items = FEnumerator->ItemList;
    QHash<QByteArray, int> rows;  // of the named entries that are listed
    // The scan stops once every changed name has been found. Names that are not listed get no
    // entry.
    for (int i = 0; i < items.GetCount() && rows.size() < changed.size(); ++i)
        if (const QByteArray name = NameInFolder(*items.GetItem(i)); changed.contains(name))
            rows.insert(name, i);
    const QFontMetrics metrics(font());
    std::vector<int> gone;
    std::vector<std::unique_ptr<TSsShellItem>> added;
    for (const QByteArray& name : changed) {
        // ItemOf looks the name up in the folder as it is now. A row and an item mean the file was
        // rewritten, a row alone means it is gone, and an item alone means it is new. With
        // neither, the file came and went between notices and nothing is done.
        std::unique_ptr<TSsShellItem> now = FEnumerator->ItemOf(name);
        const int at = rows.value(name, -1);
        if (at >= 0 && now) {
            // Rewritten: a new record behind the same list item, which keeps its selection.
            items.Delete(at);
            FPicList->Delete(at);
            TSsShellItem* shellItem = items.Insert(at, std::move(now));
            TPicData* data = FPicList->Insert(at);
            data->ShellItem = shellItem;
            data->Index = at;
            item(at)->setData(Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(data)));
            InvalidateItem(at);
        } else if (at >= 0)
            gone.push_back(at);
        else if (now)
            added.push_back(std::move(now));
    }
    if (!gone.empty() || !added.empty()) {
        const int scrolled = verticalScrollBar()->value();
        // Rows are deleted from the highest down, so the lower rows still to be deleted keep their
        // numbers. For example, rows 2 and 5 are taken as 5, then 2.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        int first = count();
        for (const int at : gone) {
            delete takeItem(at);
            items.Delete(at);
            FPicList->Delete(at);
            first = std::min(first, at);
        }
        for (std::unique_ptr<TSsShellItem>& shellItem : added) {
            // The enumerator places each new item at its sorted row, and the list item and the
            // record are inserted at that same row.
            const int at = FEnumerator->Insert(std::move(shellItem));
            InsertItem(at, items.GetItem(at), metrics);
            first = std::min(first, at);
        }
        // Every record from the first changed row on gets its row again, because deletes and
        // inserts shifted them. Done events rely on Index.
        for (int i = first; i < FPicList->Count(); ++i)
            FPicList->Items(i)->Index = i;
        if (count() > 0)
            UpdateIconSpacing();
        ArrangeItems(true);
        doItemsLayout();
        verticalScrollBar()->setValue(scrolled);
        viewport()->update();
    }
    // A new loader starts even when only rewritten rows changed, because the old loader was
    // stopped at the start. The new one takes only records that are not done.
    FThread = std::make_unique<TThumbLoadThread>(*FPicList, ThumbSize(), ThumbSize(), this, ThumbnailWorkers);
}

void TThumbnailListview::Reread()
{
    StopThread();
    TMadeThumbnails made;
    QSet<QByteArray> selected;
    QByteArray current;
    // Before the folder is read anew, the selection, the current item and each finished thumbnail
    // are saved under the item's name.
    for (int i = 0; i < count(); ++i) {
        const TPicData* data = PicDataOf(item(i));
        if (!data || !data->ShellItem)
            continue;
        const QByteArray name = NameInFolder(*data->ShellItem);
        if (item(i)->isSelected())
            selected.insert(name);
        if (item(i) == currentItem())
            current = name;
        // Names that changed, or all names after lost notices, are not kept, so their pictures are
        // decoded again. Records that are not done yet have nothing to keep.
        if (FAllChanged || FChanged.contains(name) || !data->ThumbnailDone())
            continue;
        const QImage* thumbnail = data->Thumbnail();
        made.insert(name, {data->Width.load(), data->Height.load(), data->PixelFormat.load(),
                           thumbnail ? std::optional<QImage>(*thumbnail) : std::nullopt});
    }
    const int scrolled = verticalScrollBar()->value();
    try {
        FEnumerator->Execute();
    } catch (const std::exception&) {
        // The folder went or can no longer be read: the list shows it empty.
    }
    FillFrom(made);
    for (int i = 0; i < count(); ++i) {
        const TPicData* data = PicDataOf(item(i));
        const QByteArray name = data && data->ShellItem ? NameInFolder(*data->ShellItem) : QByteArray();
        // Selection and the current item are restored by name. NoUpdate leaves the selection to
        // the restore that follows.
        if (!current.isEmpty() && name == current)
            setCurrentItem(item(i), QItemSelectionModel::NoUpdate);
        if (selected.contains(name))
            item(i)->setSelected(true);
    }
    doItemsLayout();
    verticalScrollBar()->setValue(scrolled);
}

void TThumbnailListview::Fill()
{
    FillFrom({});
}

void TThumbnailListview::FillFrom(const TMadeThumbnails& Made)
{
    TWaitCursor wait;
    // The loader is stopped before the records are cleared, because its workers hold pointers to
    // them.
    StopThread();
    FChanged.clear();
    FAllChanged = false;
    setUpdatesEnabled(false);
    clear();
    FPicList->Clear();
    const QFontMetrics metrics(font());
    const TSsShellItemList& items = FEnumerator->ItemList;
    for (int i = 0; i < items.GetCount(); ++i) {
        TSsShellItem* shellItem = items.GetItem(i);
        TPicData* data = InsertItem(i, shellItem, metrics);
        // A record whose name is in Made gets back its size, format and thumbnail and is marked
        // done, so the new loader skips it. A saved null thumbnail also counts as done.
        if (const auto made = Made.constFind(NameInFolder(*shellItem)); made != Made.constEnd()) {
            data->Width.store(made->Width);
            data->Height.store(made->Height);
            data->PixelFormat.store(made->PixelFormat);
            data->SetThumbnail(made->Thumbnail ? std::make_unique<QImage>(*made->Thumbnail) : nullptr);
        }
    }
    if (count() > 0)
        UpdateIconSpacing();
    ArrangeItems(true);
    setUpdatesEnabled(true);
    viewport()->update();
    FThread = std::make_unique<TThumbLoadThread>(*FPicList, ThumbSize(), ThumbSize(), this, ThumbnailWorkers);
}

// The caption is elided to the thumbnail width. The record's address is stored as an integer under
// UserRole and cast back by PicDataOf, so a record and its item are always inserted and removed
// together.
TPicData* TThumbnailListview::InsertItem(int Row, TSsShellItem* ShellItem, const QFontMetrics& Metrics)
{
    auto* item = new QListWidgetItem(
        Metrics.elidedText(ShellItem->DisplayName, Qt::ElideRight, ThumbSize(), Qt::TextSingleLine));
    insertItem(Row, item);
    TPicData* data = FPicList->Insert(Row);
    data->ShellItem = ShellItem;
    data->Index = Row;
    item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(data)));
    return data;
}

TPicData* TThumbnailListview::PicDataOf(const QListWidgetItem* Item) const
{
    return Item ? reinterpret_cast<TPicData*>(Item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

// Decodes the system's path bytes to QString. SelectedNativePaths keeps the raw bytes.
void TThumbnailListview::GetSelectedPaths(QStringList& Paths) const
{
    for (const QByteArray& path : SelectedNativePaths())
        Paths.append(DecodeFileName(path));
}

QList<QByteArray> TThumbnailListview::SelectedNativePaths() const
{
    QList<QByteArray> paths;
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        if (!it->isSelected())
            continue;
        if (TPicData* data = PicDataOf(it); data && data->ShellItem)
            paths.append(data->ShellItem->NativePath());
    }
    return paths;
}

void TThumbnailListview::keyPressEvent(QKeyEvent* e)
{
    // The copy shortcut is handled here and not passed on, even when nothing is selected.
    if (e == QKeySequence::Copy) {
        const QList<QByteArray> paths = SelectedNativePaths();
        if (!paths.isEmpty())
            SsPutFilesOnClipboard(paths, false);
        e->accept();
        return;
    }
    TQwListview::keyPressEvent(e);
}

// For a file, the hint has four lines: name, size with no decimals, date in the locale's short
// format, and width x height as the loader stored them.
QString TThumbnailListview::HintText(int Index) const
{
    TPicData* data = PicDataOf(item(Index));
    if (!data || !data->ShellItem)
        return QString();
    TSsShellItem* shellItem = data->ShellItem;
    if (!shellItem->IsFile)
        return shellItem->DisplayName;
    const QDateTime date = DateTimeToQDateTime(shellItem->GetDate());
    return shellItem->DisplayName + QLatin1Char('\n')
           + fromAnsi(Format("%.0n", {double(shellItem->GetSize())})) + QStringLiteral(" Bytes")
           + QLatin1Char('\n') + QLocale().toString(date, QLocale::ShortFormat) + QLatin1Char('\n')
           + fromAnsi(Format("%dx%d", {int(data->Width.load()), int(data->Height.load())}));
}

void TThumbnailListview::DrawItem(QListWidgetItem* Item, QImage& Bitmap, TCustomDrawState State)
{
    TPicData* data = PicDataOf(Item);
    // Painting an item moves its record to the front of the loader's queue, so visible items are
    // loaded first.
    if (FThread && data)
        FThread->Prioritize(data);

    const bool selected = State & cdsSelected;
    Bitmap.fill(Qt::white);
    QPainter p(&Bitmap);
    const QRect icon = IconRect();
    p.fillRect(icon, selected ? QColor(QRgbOf(clHighlight)) : QColor(Qt::white));
    // The thumbnail square is centred in the icon rectangle. The thumbnail is centred in that
    // square and framed one pixel outside in the button shadow colour.
    const QRect square(icon.left() + (icon.width() - ThumbSize()) / 2,
                       icon.top() + (icon.height() - ThumbSize()) / 2, ThumbSize(), ThumbSize());
    if (const QImage* thumb = data ? data->Thumbnail() : nullptr) {
        const QPoint at(square.left() + (square.width() - thumb->width()) / 2,
                        square.top() + (square.height() - thumb->height()) / 2);
        p.drawImage(at, *thumb);
        p.setPen(QColor(QRgbOf(clBtnShadow)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(at.x() - 1, at.y() - 1, thumb->width() + 1, thumb->height() + 1);
    } else if (data && data->ShellItem) {
        const QPixmap icon32 = data->ShellItem->GetLargeIcon().pixmap(32, 32);
        p.drawPixmap(square.left() + (square.width() - icon32.width()) / 2,
                     square.top() + (square.height() - icon32.height()) / 2, icon32);
    } else {
        qDrawShadePanel(&p, square, palette(), true, 2);
    }

    const QRect label = LabelRect();
    p.setFont(font());
    const QString caption = Item->text();
    if (selected) {
        QRect text = p.fontMetrics().boundingRect(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
        // The highlight is the caption's bounding box widened by 2 pixels on each side and clipped
        // to the label rectangle. A dotted frame is drawn around it.
        text = text.adjusted(-2, 0, 2, 0).intersected(label);
        p.fillRect(text, QColor(QRgbOf(clHighlight)));
        p.setPen(QColor(QRgbOf(clHighlightText)));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
        p.setPen(QPen(QColor(QRgbOf(clHighlightText)), 1, Qt::DotLine));
        p.drawRect(text.adjusted(0, 0, -1, -1));
    } else {
        p.setPen(QColor(QRgbOf(clWindowText)));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption);
    }
}

void TThumbnailListview::paintEvent(QPaintEvent* e)
{
    TQwListview::paintEvent(e);
    // An empty list shows a localized message over the viewport.
    if (count() == 0) {
        QPainter p(viewport());
        p.setFont(font());
        p.setPen(QColor(QRgbOf(clWindowText)));
        // Wrapped at the list's right edge so that a narrow panel shows all of it.
        const QRect box(10, 10, std::max(1, viewport()->width() - 20), std::max(1, viewport()->height() - 20));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, LocalizedDefaultString(QString::fromUtf8(sKeinBild)));
    }
}

bool TThumbnailListview::event(QEvent* e)
{
    if (e->type() == ThumbnailDoneEventType) {
        const int index = static_cast<TThumbnailDoneEvent*>(e)->WParam;
        // The row was taken when the event was posted. A row that is out of range after a refill
        // is ignored, and the event is consumed either way.
        if (index >= 0 && index < count())
            InvalidateItem(index);
        return true;
    }
    return TQwListview::event(e);
}

bool TThumbnailListview::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QListWidgetItem* it = itemAt(help->pos());
        // Away from any item, the tip is hidden and the event is ignored.
        if (!it) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        const QRect bounds = visualItemRect(it);
        // At most as wide as the list, shown while the mouse stays on the item.
        const QString text = WrapTextToWidth(HintText(row(it)), QFontMetrics(QToolTip::font()),
                                             std::max(1, viewport()->width() - 10));
        // The text was wrapped 10 pixels narrower than the viewport, with a minimum width of 1.
        QToolTip::showText(help->globalPos() + QPoint(0, CursorHeight), text, viewport(), bounds);
        return true;
    }
    return TQwListview::viewportEvent(e);
}
