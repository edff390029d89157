/*
 * Shows the contents of one shell folder as rows in a Qt widget, with an optional linked tree view
 * and a folder combo box. A flat model turns the list's rows into cells for two stacked views, an
 * icon/list view and a report tree view, which share one selection model. Rows come from the full
 * item list or a filtered subset of it, and are read from the end when sorting descending.
 * SetFolder enumerates the folder through a controller that may be shared with the tree view and
 * combo box, then sorts, filters, resets the model and re-arms a change notification whose notices
 * reload or refresh rows. Drags and drops from the inner views go to the list, which builds the
 * drag data itself and passes drops to the drop targets of shell items. The combo box keeps fixed
 * desktop entries and inserts temporary entries for the ancestors of the shown folder.
 */
#include "SsShellListView.h"
#include "Application.h"

#include "SsContextMenu.h"
#include "SsDataObject.h"
#include "SsShellTreeView.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeView>

#include <algorithm>

// Static, so every list view instance shares the sort column and direction. SetFolder sets
// SortColumn back to 0 but leaves SortAscending as it is.
int TSsCustomShellListView::SortColumn = 0;
bool TSsCustomShellListView::SortAscending = true;

// ---- texts -----------------------------------------------------------------------------------

AnsiString SsDragCaption(int files, int folders, int rows)
{
    // Builds the caption for a multi-item drag image. Two files and one folder give "2" +
    // SsFilesText + ", " + "1" + SsFolderText. When no files or folders were counted, the row
    // count is used with SsObjectsText.
    AnsiString s;
    if (files > 0)
        s = IntToStr(files) + (files == 1 ? SsFileText : SsFilesText);
    if (folders > 0) {
        if (files > 0)
            s += ", ";
        s += IntToStr(folders) + (folders == 1 ? SsFolderText : SsFoldersText);
    }
    if (files == 0 && folders == 0)
        s = IntToStr(rows) + SsObjectsText;
    return s;
}

QString SsSizeText(int64_t bytes)
{
    // Sizes are whole kilobytes rounded down, except that any nonzero size under 1024 shows as 1.
    // For example, 500 bytes gives "1KB", 0 gives "0KB" and 2047 gives "1KB". Digits are grouped
    // as the current locale does.
    int64_t kb = bytes / 1024;
    if (bytes > 0 && kb == 0)
        kb = 1;
    return QLocale().toString(qlonglong(kb)) + QStringLiteral("KB");
}

QString SsShownName(const QString& name)
{
    // Shows each name on one line. Codes below 0x20 other than newline map into the Unicode
    // control-pictures block, so a tab (0x09) becomes U+2409, and DEL becomes U+2421. Editing uses
    // the raw name instead.
    QString shown = name;
    for (QChar& c : shown)
        if (c == QLatin1Char('\n'))
            c = QChar(0x21B5);  // the return arrow, in more fonts than the picture of a line feed
        else if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
    return shown;
}

using namespace Ole;

namespace {
// Captions and type names in the program's language.
QString Message(int32_t id)
{
    return SsLocalizedMessage(id);
}

// The two views over the list's rows hand drags, drops and editing to it.
template <class View>
class TSsInnerView : public View {
public:
    // The list is both the Qt parent of the view and the object that all of its drag, drop and
    // edit hooks forward to.
    explicit TSsInnerView(TSsCustomShellListView& owner) : View(&owner), owner_(owner) {}

protected:
    // Replaces Qt's own drag start so the list builds the drag data. When there is no current
    // index, -1 is passed, and BeginDrag rejects it because RowItem returns null.
    void startDrag(Qt::DropActions) override
    {
        const QModelIndex i = this->currentIndex();
        owner_.BeginDrag(i.isValid() ? i.row() : -1);
    }
    void dragEnterEvent(QDragEnterEvent* e) override { owner_.DragEnter(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { owner_.DragMove(e); }
    void dragLeaveEvent(QDragLeaveEvent* e) override { owner_.DragLeave(e); }
    void dropEvent(QDropEvent* e) override { owner_.Drop(e); }
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override
    {
        // Only edits that have a trigger are checked against CanEditRow. A call with
        // NoEditTriggers goes straight to the base view and does not mark the list as editing.
        if (trigger != QAbstractItemView::NoEditTriggers && index.isValid() && !owner_.CanEditRow(index.row()))
            return false;
        const bool started = View::edit(index, trigger, event);
        // editing_ makes change notices and lost-notice reloads skip their model resets while an
        // editor is open.
        if (started && trigger != QAbstractItemView::NoEditTriggers)
            owner_.SetEditing(true);
        return started;
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Cleared before the base view closes the editor. ItemRenamed also clears it when a commit
        // reaches setData.
        owner_.SetEditing(false);
        View::closeEditor(editor, hint);
    }

private:
    TSsCustomShellListView& owner_;
};
}  // namespace

// ---- model -------------------------------------------------------------------------------------

int TSsShellListModel::rowCount(const QModelIndex& parent) const
{
    // The model is flat: only the invisible root has rows, so the report view never shows
    // children.
    return parent.isValid() ? 0 : list_.RowCount();
}

int TSsShellListModel::columnCount(const QModelIndex& parent) const
{
    // Reports at least one column even while captions_ is empty.
    return parent.isValid() ? 0 : std::max<int>(1, int(list_.captions_.size()));
}

QVariant TSsShellListModel::data(const QModelIndex& index, int role) const
{
    // RowItem returns null for rows out of range, so a stale index yields an empty QVariant for
    // every role.
    TSsShellItem* item = list_.RowItem(index.row());
    if (!item)
        return QVariant();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        // The name column shows the display-safe form and tooltip, but EditRole hands the editor
        // the raw name so a rename starts from the real text.
        if (col == 0)
            return role == Qt::EditRole ? item->DisplayName : SsShownName(item->DisplayName);
        // Detail texts are built on the first request for any detail column and then cached in
        // ColumnTexts. Column c reads ColumnTexts[c - 1], so column 1 (size) reads index 0.
        if (item->ColumnTexts.isEmpty())
            list_.LoadItemDetails(item);
        return col - 1 < item->ColumnTexts.size() ? item->ColumnTexts[col - 1] : QString();
    case Qt::DecorationRole:
        if (col != 0)
            return QVariant();
        return TSsSystemImageList::Instance().Pixmap(
            item->GetImageIndex(), list_.viewStyle_ == vsIcon ? SsLargeIconSize : SsSmallIconSize,
            item->GetOverlayIndex());
    case Qt::TextAlignmentRole:
        // Only the size column is right-aligned, and only inside file-system folders.
        if (col == 1 && list_.currentFolder_ && list_.currentFolder_->IsFileSystem)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:
        // The row under an ongoing drag (dropRow_, set by DragMove) is painted in the palette's
        // highlight colours.
        return list_.IsDropHighlighted(index.row()) ? QVariant(list_.palette().highlight()) : QVariant();
    case Qt::ForegroundRole:
        return list_.IsDropHighlighted(index.row()) ? QVariant(list_.palette().highlightedText())
                                                    : QVariant();
    default:
        return QVariant();
    }
}

QVariant TSsShellListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // Sections beyond the captions get no text.
    return section < list_.captions_.size() ? list_.captions_[section] : QVariant();
}

Qt::ItemFlags TSsShellListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // The drag and edit flags follow Options, and editing is offered only on the name column.
    // Whether a given row may be renamed is decided later by CanEditRow in the inner views.
    if (list_.Options & loAllowDrag)
        f |= Qt::ItemIsDragEnabled;
    if ((list_.Options & loAllowRename) && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TSsShellListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only name edits are taken. The method returns true whatever ItemRenamed then does;
    // ItemRenamed reports rename errors itself.
    if (role != Qt::EditRole || index.column() != 0)
        return false;
    list_.ItemRenamed(index.row(), value.toString());
    return true;
}

void TSsShellListModel::RowChanged(int row)
{
    // Ignores -1, which DragMove and DragLeave pass when no row was highlighted before.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---- construction ------------------------------------------------------------------------------

TSsCustomShellListView::TSsCustomShellListView(QWidget* parent)
    : QWidget(parent), shellVersion_(SsShellVersion())
{
    resize(270, 180);
    // Parented to the list so that Qt deletes the model with the widget.
    model_ = new TSsShellListModel(*this);
    model_->setParent(this);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    listView_ = new TSsInnerView<QListView>(*this);
    reportView_ = new TSsInnerView<QTreeView>(*this);
    listView_->setModel(model_);
    reportView_->setModel(model_);
    // Both views share the model and one selection model, so the selection and current row carry
    // over when the view style switches. FocusedRow and the other selection code always read
    // listView_'s selection model, even while the report view is shown.
    reportView_->setSelectionModel(listView_->selectionModel());
    reportView_->setRootIsDecorated(false);
    reportView_->setItemsExpandable(false);
    reportView_->setUniformRowHeights(true);
    reportView_->header()->setSectionsClickable(true);
    reportView_->header()->setSortIndicatorShown(true);
    // Header clicks sort through ColumnClick; the tree view's own sorting is left off.
    connect(reportView_->header(), &QHeaderView::sectionClicked, this, Guarded([this](int c) { ColumnClick(c); }));
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(reportView_)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A rename starts from the edit key or a click on an item that is already selected.
        v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        v->setDragDropMode(QAbstractItemView::DragDrop);
        stack_->addWidget(v);
        connect(v, &QAbstractItemView::doubleClicked, this, Guarded([this](const QModelIndex& i) { RowDoubleClicked(i.row()); }));
        // A click rebuilds selection_ and reports the focused item even when the selection itself
        // did not change.
        connect(v, &QAbstractItemView::clicked, this, Guarded([this](const QModelIndex&) {
            RebuildSelection();
            if (OnItemSelected)
                DoItemSelected(RowItem(FocusedRow()));
        }));
    }
    // Selection changes from either view arrive here because the selection model is shared. The
    // focused item is reported only while its own row is selected.
    connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, Guarded([this] {
        RebuildSelection();
        const int row = FocusedRow();
        if (row >= 0 && listView_->selectionModel()->isRowSelected(row, QModelIndex()) && OnItemSelected)
            DoItemSelected(RowItem(row));
    }));

    // The view-style menu is an exclusive group of checkable actions. texts[style] and
    // ConfigureView's actions[viewStyle_] both assume that vsIcon through vsReport run from 0 in
    // menu order.
    menu_ = new QMenu(this);
    auto* group = new QActionGroup(menu_);
    const char* const texts[] = {SsLargeIconsText, SsSmallIconsText, SsListText, SsDetailsText};
    for (int style = vsIcon; style <= vsReport; ++style) {
        QAction* a = menu_->addAction(fromAnsi(texts[style]));
        a->setCheckable(true);
        a->setChecked(style == vsIcon);
        group->addAction(a);
        connect(a, &QAction::triggered, this, Guarded([this, style] { SetViewStyle(TViewStyle(style)); }));
    }
    // Until BuildColumns runs, only the name caption exists.
    captions_ << Message(SsscName);
    FillTypeDictionary();

    // Change notices cover the shown folder but not its subfolders.
    notification_ = std::make_unique<TSsShellNotification>();
    notification_->SetWatchSubFolders(false);
    notification_->QueueLimit = queueLimit_;
    notification_->OnShellChangeNotify = [this](TObject* s, TSsShellItem* o, TSsShellItem* n,
                                                TSsNotifyEventsSet e) { ShellChangeNotify(s, o, n, e); };
    // Notices were dropped, or a folder came again at the shown path: read it again.
    notification_->OnNoticesLost = [this](TObject*, const QList<QByteArray>&) {
        // While an editor is open, the re-read is skipped so that a model reset does not end the
        // edit.
        if (!editing_)
            Reload(true);
    };
    // Applies the default style and the drag and drop options to both views.
    ConfigureView();
}

TSsCustomShellListView::~TSsCustomShellListView()
{
    // Detaches from a controller shared with the tree view or combo box, so those holders no
    // longer reach this list.
    if (controller_ && controller_->ListView == this)
        controller_->ListView = nullptr;
    // Notifications stop first, so no change notice calls into the list while it is being torn
    // down.
    notification_.reset();
    // The views (the report header above all) ask this list for captions and
    // rows while they go: they go while it is whole.
    delete reportView_;
    delete listView_;
    reportView_ = nullptr;
    listView_ = nullptr;
}

TSsCustomShellTreeView* TSsCustomShellListView::TreeView() const { return treeView_; }
TSsShellFolderComboBox* TSsCustomShellListView::ComboBox() const { return comboBox_; }

void TSsCustomShellListView::FillTypeDictionary()
{
    // Extension -> description, from the MIME database.
    fileTypes_.DisposeData = nullptr;
    // Keys are "." plus the suffix, so "txt" becomes ".txt". The first MIME type seen for a suffix
    // keeps it. typeTexts_ owns the description strings while the dictionary holds raw pointers to
    // them, which is why DisposeData is cleared.
    const QMimeDatabase db;
    for (const QMimeType& mime : db.allMimeTypes()) {
        const QString comment = mime.comment();
        if (comment.isEmpty())
            continue;
        for (const QString& suffix : mime.suffixes()) {
            void* existing = nullptr;
            const AnsiString key = toAnsi('.' + suffix);
            if (fileTypes_.Find(key, existing))
                continue;
            typeTexts_.push_back(std::make_unique<QString>(comment));
            fileTypes_.Add(key, typeTexts_.back().get());
        }
    }
}

void TSsCustomShellListView::HandleNeeded()
{
    // Runs its body once. Property setters called before this only store values, and the folder is
    // first shown here.
    if (created_)
        return;
    created_ = true;
    // Prefers the tree view's controller, then the combo box's, so that linked widgets enumerate
    // through one object. Otherwise it makes a new controller.
    if (!controller_) {
        if (treeView_ && treeView_->SharedController())
            controller_ = treeView_->SharedController();
        else if (comboBox_ && comboBox_->SharedController())
            controller_ = comboBox_->SharedController();
        else
            controller_ = std::make_shared<TSsCustomShellController>();
    }
    controller_->ListView = this;
    // Shows the tree's selected folder, else the tree's first root, else whatever rootFolder_ or
    // specialRoot_ names.
    if (treeView_ && treeView_->SelectedFolder())
        SetFolder(treeView_->SelectedFolder());
    else if (treeView_ && treeView_->FolderList().GetItem(0))
        SetFolder(treeView_->FolderList().GetItem(0));
    else
        SetFolder(nullptr);
}

void TSsCustomShellListView::showEvent(QShowEvent* e)
{
    // Initialisation is deferred until the widget is first shown.
    HandleNeeded();
    QWidget::showEvent(e);
}

void TSsCustomShellListView::contextMenuEvent(QContextMenuEvent* e)
{
    // The view menu shows where no item menu does: one menu at a time.
    const int focused = FocusedRow();
    // The shell item menu needs loShellMenu and an item in the focused row. Otherwise the
    // view-style menu opens instead.
    if ((Options & loShellMenu) && RowItem(focused))
        ShowShellMenu(focused, e);
    else
        menu_->popup(e->globalPos());
}

void TSsCustomShellListView::ShowShellMenu(int focused, QContextMenuEvent* e)
{
    // Uses the selected rows sorted by row number. A single or empty selection uses the focused
    // row alone. Items without a RelativeList are left out of the list handed to the menu.
    std::vector<int> rows;
    for (const QModelIndex& i : listView_->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    if (rows.size() < 2)
        rows = {focused};
    std::vector<const TSsIdList*> lists;
    for (int row : rows)
        if (TSsShellItem* item = RowItem(row); item && item->RelativeList)
            lists.push_back(item->RelativeList.get());
    TSsShellItem* item = RowItem(focused);
    QAbstractItemView* view = ActiveView();
    // A menu opened from the keyboard appears at the centre of the focused item's name cell
    // instead of at the pointer position.
    const QPoint at = e->reason() == QContextMenuEvent::Mouse
                          ? e->globalPos()
                          : view->viewport()->mapToGlobal(view->visualRect(model_->index(focused, 0)).center());
    // item is non-null here because contextMenuEvent checked RowItem(focused) before calling.
    const int command = ShowShellContextMenu(controller_.get(), this, item->ParentFolder.get(), this, at.x(),
                                             at.y(), int(lists.size()), lists.data());
    // Choosing the rename command starts an in-place edit of the row that is focused after the
    // menu closes.
    if (command == cvRename + 1 && FocusedRow() >= 0)
        view->edit(model_->index(FocusedRow(), 0));
}

// ---- properties ------------------------------------------------------------------------------------

void TSsCustomShellListView::ConfigureView()
{
    // The three list styles share listView_ and differ in view mode, flow, grid and icon size.
    // Report style only sets the tree view's icon size.
    switch (viewStyle_) {
    case vsIcon:
        listView_->setViewMode(QListView::IconMode);
        listView_->setIconSize(QSize(SsLargeIconSize, SsLargeIconSize));
        listView_->setGridSize(QSize(80, 64));
        // Static movement keeps icons on their grid positions.
        listView_->setMovement(QListView::Static);
        break;
    case vsSmallIcon:
        listView_->setViewMode(QListView::ListMode);
        listView_->setFlow(QListView::LeftToRight);
        listView_->setGridSize(QSize());
        listView_->setIconSize(QSize(SsSmallIconSize, SsSmallIconSize));
        break;
    case vsList:
        listView_->setViewMode(QListView::ListMode);
        listView_->setFlow(QListView::TopToBottom);
        listView_->setGridSize(QSize());
        listView_->setIconSize(QSize(SsSmallIconSize, SsSmallIconSize));
        break;
    case vsReport:
        reportView_->setIconSize(QSize(SsSmallIconSize, SsSmallIconSize));
        break;
    }
    // Wrapping is turned on for every style that uses listView_.
    listView_->setWrapping(viewStyle_ != vsReport);
    listView_->setResizeMode(QListView::Adjust);
    // After the modes: a static icon view switches dragging off.
    const bool drag = Options & loAllowDrag;
    const bool drop = Options & loAllowDrop;
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(reportView_)}) {
        v->setDragEnabled(drag);
        v->setAcceptDrops(drop);
        v->viewport()->setAcceptDrops(drop);
    }
    // The stacked layout shows the report view only for vsReport.
    stack_->setCurrentWidget(viewStyle_ == vsReport ? static_cast<QWidget*>(reportView_) : listView_);
    const QList<QAction*> actions = menu_->actions();
    // Checks the menu action matching the style, which also covers style changes that did not come
    // from the menu.
    if (viewStyle_ < actions.size())
        actions[viewStyle_]->setChecked(true);
}

QAbstractItemView* TSsCustomShellListView::ActiveView() const
{
    return viewStyle_ == vsReport ? static_cast<QAbstractItemView*>(reportView_) : listView_;
}

void TSsCustomShellListView::SetViewStyle(TViewStyle value)
{
    // Entering report style builds the columns once for the current folder. Leaving report style
    // keeps captions_ as they are.
    if (value == vsReport && viewStyle_ != vsReport && currentFolder_) {
        if (!columnsBuilt_)
            BuildColumns(currentFolder_.get());
        detailsLoaded_ = true;
    }
    viewStyle_ = value;
    // Reset so that the column count and cell data are fetched again for the new style.
    model_->Reset();
    ConfigureView();
}

void TSsCustomShellListView::SetFilterText(const AnsiString& masks)
{
    // Both filter setters re-read only when a folder is shown. Reload(false) re-sorts and
    // re-filters the items already held, without enumerating again.
    filterText_ = masks;
    if (currentFolder_)
        Reload(false);
}

void TSsCustomShellListView::SetFiltered(bool value)
{
    filtered_ = value;
    if (currentFolder_)
        Reload(false);
}

void TSsCustomShellListView::SetRootFolder(const QString& value)
{
    // An empty root clears the rows but leaves currentFolder_ and the change notification as they
    // are.
    rootFolder_ = SsFolderWithDriveRoot(value);
    if (rootFolder_.isEmpty()) {
        full_.Clear();
        filteredItems_.clear();
        model_->Reset();
        return;
    }
    // rootFolder_ and specialRoot_ exclude each other: setting one clears the other.
    specialRoot_ = sfNone;
    // Before the first show only the value is stored; HandleNeeded shows it later.
    if (!created_)
        return;
    SetFolder(nullptr);
    if (treeView_ && currentFolder_)
        treeView_->SelectFolder(currentFolder_.get(), false);
    if (comboBox_ && currentFolder_)
        comboBox_->ShowFolder(currentFolder_.get());
}

void TSsCustomShellListView::SetSpecialRootFolder(TSsSpecialRootFolder value)
{
    SsCheckSpecialFolder(value, shellVersion_);
    if (value == specialRoot_)
        return;
    specialRoot_ = value;
    // Setting sfNone only records the value, and the shown folder stays.
    if (value == sfNone || !created_)
        return;
    rootFolder_.clear();
    SetFolder(nullptr);
    if (treeView_ && currentFolder_)
        treeView_->SelectFolder(currentFolder_.get(), false);
    if (comboBox_ && currentFolder_)
        comboBox_->ShowFolder(currentFolder_.get());
}

void TSsCustomShellListView::SetTreeView(TSsCustomShellTreeView* tree)
{
    // Linking a tree view clears both root settings, since the tree then decides the folder. The
    // list adopts the tree's controller when the tree has one and registers itself back with the
    // tree.
    treeView_ = tree;
    if (!tree)
        return;
    rootFolder_.clear();
    specialRoot_ = sfNone;
    if (tree->SharedController()) {
        controller_ = tree->SharedController();
        controller_->ListView = this;
    }
    tree->SetListView(this);
    if (!created_)
        return;
    if (TSsShellFolder* f = tree->SelectedFolder())
        SetFolder(f);
    else if (TSsShellFolder* root = tree->FolderList().GetItem(0))
        SetFolder(root);
}

void TSsCustomShellListView::SetComboBox(TSsShellFolderComboBox* combo)
{
    comboBox_ = combo;
}

// ---- rows -----------------------------------------------------------------------------------------

bool TSsCustomShellListView::FullListUsed() const
{
    return !useFiltered_;
}

TSsShellItemList& TSsCustomShellListView::FullList()
{
    return full_;
}

int TSsCustomShellListView::RowCount() const
{
    // Row counts come from the filtered subset only while ApplyFilter has made it active.
    return useFiltered_ ? int(filteredItems_.size()) : full_.GetCount();
}

TSsShellItem* TSsCustomShellListView::RowItem(int row) const
{
    const int n = RowCount();
    if (row < 0 || row >= n)
        return nullptr;
    // Descending order is produced here and not by sorting. With 5 items, row 0 reads index 4 and
    // row 4 reads index 0, which lets ColumnClick reverse the order without re-sorting.
    const int i = SortAscending ? row : n - 1 - row;
    return useFiltered_ ? filteredItems_[size_t(i)] : full_.GetItem(i);
}

int TSsCustomShellListView::FocusedRow() const
{
    // Uses the current index of the shared selection model, or -1 when there is none.
    const QModelIndex i = listView_->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TSsCustomShellListView::SetFocusedRow(int row)
{
    // Moves the focus without touching the selection. Rows out of range are ignored, so
    // SetFocusedRow(0) on an empty list does nothing.
    if (row >= 0 && row < RowCount())
        listView_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

QStringList TSsCustomShellListView::ColumnCaptions() const
{
    return captions_;
}

bool TSsCustomShellListView::CanEditRow(int row) const
{
    TSsShellItem* item = RowItem(row);
    // Both the rename option and the item's own CanRename must allow the edit.
    return (Options & loAllowRename) && item && item->CanRename();
}

void TSsCustomShellListView::RebuildSelection()
{
    // selection_ holds copies made for the controller, not pointers into the rows, so it stays
    // valid after a reload destroys the items. Rows are added in ascending row order.
    selection_.Clear();
    QModelIndexList rows = listView_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        if (TSsShellItem* item = RowItem(i.row())) {
            auto copy = TSsShellItem::CreateForController(controller_.get());
            copy->Assign(*item);
            selection_.Add(std::move(copy));
        }
}

bool TSsCustomShellListView::IsDropHighlighted(int row) const
{
    // A dropRow_ of -1 means that no row is highlighted.
    return row >= 0 && row == dropRow_;
}

// ---- showing a folder ---------------------------------------------------------------------------------

void TSsCustomShellListView::AddEnumeratedItem(std::unique_ptr<TSsShellItem> item)
{
    // An item that OnFilterItem refuses is destroyed with its unique_ptr when the method returns.
    bool accept = true;
    DoFilterItem(item.get(), accept);
    if (accept)
        full_.Add(std::move(item));
}

void TSsCustomShellListView::SetFolder(TSsShellFolder* folder)
{
    // Until the tree view has made its first selection, requests to show a folder are dropped.
    if (treeView_ && !treeView_->InitialSelectionDone())
        return;
    if (!controller_)
        HandleNeeded();
    // The folder comes from the argument, else from the parsed root path, else from the special
    // folder. When none of these applies, the list stays null and the rows end up empty.
    PSsIdList list;
    if (folder)
        list = SsILClone(folder->AbsoluteList.get());
    else if (specialRoot_ == sfNone) {
        if (!rootFolder_.isEmpty()) {
            list = TSsNamespaceFolder::Desktop()->ParseDisplayName(rootFolder_);
            if (!list) {
                // rootFolder_ is cleared before the error is raised, so a later SetFolder(nullptr)
                // does not fail on the same path again.
                rootFolder_.clear();
                RaiseSsError<ESsInvalidFolder>(SsscInvalidFolder);
            }
        }
    } else {
        list = SHGetSpecialFolderLocation(specialRoot_);
        if (!list)
            RaiseSsError<ESsShellError>(SsscShellVersionError);
    }
    // Old state is cleared before enumerating. The model reset opened here is closed on every
    // exit, including the rethrow below.
    selection_.Clear();
    columnsBuilt_ = detailsLoaded_ = false;
    SortColumn = 0;
    model_->BeginReset();
    full_.Clear();
    filteredItems_.clear();
    useFiltered_ = false;
    dropRow_ = -1;
    hovered_.reset();
    // With no folder, currentFolder_ is reset and the model shows no rows. The notification keeps
    // its previous watch.
    if (!list) {
        currentFolder_.reset();
        model_->EndReset();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // If enumeration throws, the wait cursor and the model reset are undone before rethrowing,
        // so the views are not left mid-reset.
        controller_->EnumerateFolder(list.get(), emList);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        model_->EndReset();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // currentFolder_ is built only after enumeration succeeds.
    currentFolder_ = std::make_unique<TSsShellFolder>(list.get(), controller_.get());
    if (viewStyle_ == vsReport) {
        BuildColumns(currentFolder_.get());
        detailsLoaded_ = true;
    }
    // Sorting comes before filtering because ApplyFilter copies pointers from full_ in its order,
    // so the subset comes out sorted too.
    SortItems();
    if (filtered_ && !filterText_.empty())
        ApplyFilter();
    model_->EndReset();
    ShowSortIndicator();
    SetFocusedRow(0);
    DoFolderLoaded();
    // The notification is stopped before the watched list changes, then re-armed on a clone it
    // owns, with the current queue limit.
    notification_->SetActive(false);
    notification_->SetWatchPidl(SsILClone(list.get()));
    notification_->QueueLimit = queueLimit_;
    notification_->SetActive(true);
    // The combo box shows the folder only when nothing is selected in it yet, then selects the
    // entry matching the folder's path.
    if (comboBox_) {
        if (comboBox_->currentIndex() == -1)
            comboBox_->ShowFolder(currentFolder_.get());
        comboBox_->SelectFolderByPath(currentFolder_.get());
    }
}

void TSsCustomShellListView::TreeFolderSelected(TSsShellFolder* folder)
{
    if (comboBox_)
        comboBox_->ShowFolder(folder);
    SetFolder(folder);
}

void TSsCustomShellListView::BuildColumns(TSsShellFolder* folder)
{
    captions_.clear();
    columnWidths_.clear();
    // File-system folders get five columns with default widths: name, size, type, modified date
    // and attributes. All other folders get a name column only.
    if (folder && folder->IsFileSystem) {
        for (auto [id, width] : {std::pair{SsscName, 175}, {SsscSize, 75}, {SsscType, 125},
                                 {SsscModified, 125}, {SsscAttributes, 60}}) {
            captions_ << Message(id);
            columnWidths_.push_back(width);
        }
    } else {
        // The desktop and the folders outside the file system.
        captions_ << Message(SsscName);
        columnWidths_.push_back(175);
    }
    // The reset must come first so that the header has sections when their widths are set next.
    model_->Reset();
    // At least as wide as its caption in the language.
    for (size_t c = 0; c < columnWidths_.size(); ++c)
        reportView_->setColumnWidth(int(c), std::max(columnWidths_[c], reportView_->header()->sectionSizeHint(int(c))));
    ShowSortIndicator();
    columnsBuilt_ = true;
}

QString TSsCustomShellListView::TypeName(TSsShellItem* item)
{
    // Type names are checked in order: file folders, other folders, files without a suffix, ".lnk"
    // in any case, the MIME description, and finally the upper-cased suffix plus the file message.
    // An unknown "a.xyz" becomes "XYZ " followed by that message.
    if (item->IsFileFolder)
        return Message(SsscFileFolder);
    if (item->IsFolder())
        return Message(SsscSystemFolder);
    const QString suffix = QFileInfo(item->Path).suffix();
    if (suffix.isEmpty())
        return Message(SsscFile);
    const QString ext = '.' + suffix;
    if (ext.toUpper() == QLatin1String(".LNK"))
        return QStringLiteral("Shortcut");
    void* description = nullptr;
    if (fileTypes_.Find(toAnsi(ext), description))
        return *static_cast<QString*>(description);
    return suffix.toUpper() + ' ' + Message(SsscFile);
}

void TSsCustomShellListView::LoadItemDetails(TSsShellItem* item)
{
    // ColumnTexts holds the size, type, date and attributes texts at indices 0 to 3, feeding
    // report columns 1 to 4. Folders get an empty size and items outside the file system an empty
    // date.
    item->ColumnTexts.clear();
    const bool folder = item->IsFileFolder || item->IsFolder();
    item->ColumnTexts << (folder ? QString() : SsSizeText(item->GetSize()));
    item->ColumnTexts << TypeName(item);
    item->ColumnTexts << (item->IsFileSystem
                              ? QLocale().toString(DateTimeToQDateTime(item->GetDate()), QLocale::ShortFormat)
                              : QString());
    item->ColumnTexts << item->AttributeText;
}

void TSsCustomShellListView::Reorder(const std::function<void()>& change)
{
    // Remember the focused and selected items by path (by list when they
    // have none) and find them again after the change.
    auto key = [](TSsShellItem* i) { return QString::fromLatin1(i->AbsoluteList->Bytes().toHex()); };
    QString focused;
    if (TSsShellItem* f = RowItem(FocusedRow()))
        focused = key(f);
    QSet<QString> selected;
    for (const QModelIndex& i : listView_->selectionModel()->selectedRows())
        if (TSsShellItem* s = RowItem(i.row()))
            selected.insert(key(s));
    // The model reset right after the change clears Qt's selection. The loop below selects the
    // remembered items again and moves the focus back.
    change();
    model_->Reset();
    QItemSelection sel;
    for (int r = 0; r < RowCount(); ++r) {
        const QString k = key(RowItem(r));
        if (selected.contains(k))
            sel.select(model_->index(r, 0), model_->index(r, model_->columnCount() - 1));
        if (k == focused)
            SetFocusedRow(r);
    }
    listView_->selectionModel()->select(sel, QItemSelectionModel::Select);
}

void TSsCustomShellListView::SortItems()
{
    // Fewer than two rows need no sorting.
    if (RowCount() < 2)
        return;
    std::function<int(TSsShellItem*, TSsShellItem*)> compare;
    auto details = [this](TSsShellItem* i) {
        if (i->ColumnTexts.isEmpty())
            LoadItemDetails(i);
    };
    // Maps the column to a comparator. Type and attribute comparisons read ColumnTexts, so the
    // details are loaded first. Their index arguments, 1 and 3, are the positions of the type and
    // attribute texts in LoadItemDetails' order.
    switch (SortColumn) {
    case 1: compare = SsCompareBySize; break;
    case 2: compare = [&](TSsShellItem* a, TSsShellItem* b) { details(a); details(b); return SsCompareByType(a, b, 1); }; break;
    case 3: compare = SsCompareByDate; break;
    case 4: compare = [&](TSsShellItem* a, TSsShellItem* b) { details(a); details(b); return SsCompareByAttributes(a, b, 3); }; break;
    default: compare = SsCompareByName;
    }
    // The filtered subset is sorted on its own, with stable_sort ordering by a compare result
    // below 0.
    if (useFiltered_)
        std::stable_sort(filteredItems_.begin(), filteredItems_.end(),
                         [&](TSsShellItem* a, TSsShellItem* b) { return compare(a, b) < 0; });
    else
        full_.Sort(compare);
}

void TSsCustomShellListView::ColumnClick(int column)
{
    Reorder([&] {
        // A new column resets the order to ascending and sorts. Clicking the same column only
        // flips the direction, and RowItem then reads the list backward.
        if (column != SortColumn) {
            SortColumn = column;
            SortAscending = true;
            SortItems();
        } else
            SortAscending = !SortAscending;  // the rows show the list from its end
    });
    ShowSortIndicator();
}

void TSsCustomShellListView::ShowSortIndicator()
{
    reportView_->header()->setSortIndicator(SortColumn, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TSsCustomShellListView::ApplyFilter()
{
    filteredItems_.clear();
    useFiltered_ = false;
    // Mask filtering is skipped while OnFilterItem is set, because that handler filters during
    // enumeration instead. Masks that SetFileMasks rejects leave the full list showing.
    if (!filtered_ || filterText_.empty() || OnFilterItem)
        return;
    TSsRegEx regex;
    regex.IgnoreCase = true;
    if (!regex.SetFileMasks(filterText_))
        return;
    for (int i = 0; i < full_.GetCount(); ++i) {
        TSsShellItem* item = full_.GetItem(i);
        TSsMatchPosition pos;
        // Folders always pass; only other items are matched against the masks, case-insensitively.
        if (item->IsFileFolder || item->IsFolder() || regex.CheckString(toAnsi(item->DisplayName), pos))
            filteredItems_.push_back(item);
    }
    useFiltered_ = true;
}

void TSsCustomShellListView::Reload(bool enumerate)
{
    // The focus is restored by caption after the reload, or else by the old row clamped to the
    // last row. Row 7 with 5 rows left becomes row 4. An empty list gives -1, which SetFocusedRow
    // ignores.
    const int row = FocusedRow();
    const QString caption = RowItem(row) ? RowItem(row)->DisplayName : QString();
    setUpdatesEnabled(false);
    model_->BeginReset();
    try {
        if (enumerate && currentFolder_) {
            filteredItems_.clear();
            useFiltered_ = false;
            full_.Clear();
            controller_->EnumerateFolder(currentFolder_->AbsoluteList.get(), emList);
        }
        // useFiltered_ is cleared so that SortItems sorts full_ and ApplyFilter rebuilds the
        // subset from it.
        useFiltered_ = false;
        SortItems();
        ApplyFilter();
    } catch (...) {
        model_->EndReset();
        setUpdatesEnabled(true);
        throw;
    }
    model_->EndReset();
    int focus = -1;
    for (int r = 0; r < RowCount() && focus < 0; ++r)
        if (RowItem(r)->DisplayName == caption)
            focus = r;
    SetFocusedRow(focus >= 0 ? focus : std::min(row, RowCount() - 1));
    // Rebuilt because the reload destroyed the items that selection_ was copied from.
    RebuildSelection();
    setUpdatesEnabled(true);
}

// ---- events ---------------------------------------------------------------------------------------------

void TSsCustomShellListView::DoFilterItem(TSsShellItem* item, bool& accept)
{
    if (OnFilterItem)
        OnFilterItem(this, item, accept);
}

void TSsCustomShellListView::DoItemDblClick(TSsShellItem* item, bool& useDefault)
{
    // The handler may clear useDefault to stop RowDoubleClicked from opening or entering the item.
    if (OnItemDblClick)
        OnItemDblClick(this, item, useDefault);
}

void TSsCustomShellListView::DoItemSelected(TSsShellItem* item)
{
    if (OnItemSelected)
        OnItemSelected(this, item);
}

void TSsCustomShellListView::DoFolderLoaded()
{
    if (OnFolderLoaded)
        OnFolderLoaded(this);
}

void TSsCustomShellListView::DoShellChangeNotify(TSsShellItem* oldItem, TSsShellItem* newItem,
                                                 TSsNotifyEventsSet events)
{
    if (OnShellChangeNotify)
        OnShellChangeNotify(this, oldItem, newItem, events);
}

void TSsCustomShellListView::ShellChangeNotify(TObject*, TSsShellItem* oldItem, TSsShellItem* newItem,
                                               TSsNotifyEventsSet events)
{
    // Notices that arrive while an editor is open are dropped, not queued.
    if (editing_)
        return;
    // The folder shown was renamed or moved: the list goes with it.
    if ((events & NE(neFolderRename)) && oldItem && newItem && newItem->AbsoluteList && currentFolder_ &&
        oldItem->NativePath() == currentFolder_->NativePath())
        currentFolder_ = std::make_unique<TSsShellFolder>(newItem->AbsoluteList.get(), controller_.get());
    // A set that contains the attribute-change bit takes the refresh path, whatever other bits it
    // holds. That path works only in report style, the only style that shows details.
    if (!(events & NE(neAttributesChange)))
        Reload(true);
    else if (viewStyle_ == vsReport && oldItem) {
        for (int r = 0; r < RowCount(); ++r) {
            TSsShellItem* item = RowItem(r);
            if (item->NativePath() != oldItem->NativePath())
                continue;
            // Reloads the first item whose native path matches, rebuilds its texts and repaints
            // its row.
            item->LoadFileData();
            LoadItemDetails(item);
            model_->RowChanged(r);
            break;
        }
    }
    DoShellChangeNotify(oldItem, newItem, events);
}

void TSsCustomShellListView::RowDoubleClicked(int row)
{
    // Double-clicks on an empty area give -1, which RowItem maps to null.
    TSsShellItem* item = RowItem(row);
    if (!item)
        return;
    bool useDefault = true;
    DoItemDblClick(item, useDefault);
    if (!useDefault)
        return;
    // Folders open inside the list unless loOpenFoldersThroughShell is set. Everything else, and
    // folders with that option, goes to the item's Open.
    if (item->IsFolder() && !(Options & loOpenFoldersThroughShell)) {
        // The item goes with the old rows: show a folder object of its own.
        auto folder = std::make_unique<TSsShellFolder>(item->AbsoluteList.get(), controller_.get());
        if (treeView_)
            treeView_->SelectFolder(folder.get(), false);
        if (comboBox_)
            comboBox_->ShowFolder(folder.get());
        // SetFolder clones the folder's list, so the local folder object can end with this method.
        SetFolder(folder.get());
    } else
        item->Open();
}

void TSsCustomShellListView::ItemRenamed(int row, const QString& newName)
{
    // Cleared first, because a committed editor ends the edit even when the rename is skipped.
    editing_ = false;
    TSsShellItem* item = RowItem(row);
    // Empty or unchanged names, and items without a parent folder, are ignored without any
    // message.
    if (!item || newName.isEmpty() || newName == item->DisplayName || !item->ParentFolder)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int error = 0;
    // SetNameOf returns the new relative list. Null means failure, with error set for the message.
    PSsIdList rel = item->ParentFolder->SetNameOf(*item->RelativeList, newName, &error);
    if (!rel)
        SsShowRenameError(this, error, newName);
    else {
        // The new absolute list is the old one with its last ID replaced by the new relative one.
        // Path and display name are read back from the parent folder instead of being taken from
        // newName.
        PSsIdList parent = SsILClone(item->AbsoluteList.get());
        SsILRemoveLastID(parent.get());
        item->AbsoluteList = SsILCombine(parent.get(), rel.get());
        item->RelativeList = std::move(rel);
        item->Path = item->ParentFolder->GetDisplayNameOf(*item->RelativeList, SHGDN_FORPARSING);
        item->DisplayName = item->ParentFolder->GetDisplayNameOf(*item->RelativeList, SHGDN_NORMAL);
        model_->RowChanged(row);
    }
    QApplication::restoreOverrideCursor();
}

// ---- dragging out ------------------------------------------------------------------------------------------

void TSsCustomShellListView::BeginDrag(int row)
{
    // Drags need loAllowDrag, a controller and an item in the starting row.
    if (!(Options & loAllowDrag) || !controller_ || !RowItem(row))
        return;
    // Setting DragSource lets DragMove recognise this list's own drag over its folder background.
    controller_->DragSource = this;
    QModelIndexList selected = listView_->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<TSsShellItem*> items;
    // With one selected row or none, only the row that started the drag is dragged.
    if (selected.size() <= 1)
        items.push_back(RowItem(row));
    else
        for (const QModelIndex& i : selected)
            items.push_back(RowItem(i.row()));
    int32_t effects = 0;
    int files = 0, folders = 0;
    std::vector<PSsIdList> rels;
    std::vector<const TSsIdList*> refs;
    for (TSsShellItem* item : items) {
        // Drop effects are combined over all dragged items. The file and folder counts feed the
        // drag caption.
        effects |= item->DropEffects();
        files += item->IsFile;
        folders += item->IsFileFolder;
        // rels owns the clones and refs holds raw pointers to them for TSsDataObject, so rels has
        // to outlive data.
        rels.push_back(SsILClone(item->RelativeList.get()));
        refs.push_back(rels.back().get());
    }
    TSsDataObject data(refs, items.front()->AbsoluteList.get());
    auto* drag = new QDrag(this);
    drag->setMimeData(data.CreateMimeData().release());
    QAbstractItemView* view = ActiveView();
    // A single item is shown by a grab of its name cell as the view draws it.
    if (items.size() == 1) {
        drag->setPixmap(view->viewport()->grab(view->visualRect(model_->index(row, 0))));
    } else {
        const QString caption = fromAnsi(SsDragCaption(files, folders, int(items.size())));
        const int h = viewStyle_ == vsIcon ? SsLargeIconSize : SsSmallIconSize;
        // Width is the icon height, a 4-pixel gap and the caption width. The two icons are drawn
        // as squares of h - h/6 offset by h/6, so h = 32 gives 27-pixel squares offset by 5.
        const int w = h + 4 + fontMetrics().horizontalAdvance(caption);
        QPixmap pm(w, h);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setFont(font());
        // A stack of two file icons stands for several items.
        TSsSystemImageList& images = TSsSystemImageList::Instance();
        const int fileIcon = images.IndexOf(QStringLiteral("x"), false, false, false, false);
        p.drawPixmap(QRect(h / 6, 0, h - h / 6, h - h / 6), images.Pixmap(fileIcon, h, -1));
        p.drawPixmap(QRect(0, h / 6, h - h / 6, h - h / 6), images.Pixmap(fileIcon, h, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(h, 0, w - h, h), Qt::AlignCenter | Qt::TextSingleLine, caption);
        p.end();
        drag->setPixmap(pm);
    }
    drag->setHotSpot(QPoint(0, 0));
    const TSsDropSource source;
    // controller_ is checked again before DragSource is cleared after the drag finishes.
    SsDoDragDrop(*drag, source, effects);
    if (controller_)
        controller_->DragSource = nullptr;
}

// ---- dropping in ---------------------------------------------------------------------------------------------

std::unique_ptr<TSsFolderDropTarget> TSsCustomShellListView::DropTargetOf(TSsShellItem* item) const
{
    return item ? item->DropTarget() : nullptr;
}

int TSsCustomShellListView::RowAt(const QPoint& pos) const
{
    const QModelIndex i = ActiveView()->indexAt(pos);
    return i.isValid() ? i.row() : -1;
}

void TSsCustomShellListView::DragEnter(QDragEnterEvent* e)
{
    // Only drags that carry local files are accepted. dragData_ keeps the data for the targets
    // that DragMove asks.
    dragData_ = nullptr;
    const QMimeData* data = e->mimeData();
    dragAccepted_ = !LocalFilesOf(data).isEmpty();
    if (!dragAccepted_) {
        e->ignore();
        return;
    }
    dragData_ = data;
    e->acceptProposedAction();
}

void TSsCustomShellListView::DragMove(QDragMoveEvent* e)
{
    if (!dragAccepted_) {
        e->ignore();
        return;
    }
    QAbstractItemView* view = ActiveView();
    const QPoint pos = e->position().toPoint();
    const int row = RowAt(pos);
    // Auto-scroll happens while the pointer is over an item near an edge of the viewport.
    if (row >= 0) {
        // Bring the neighbour at the edge into view, then pause.
        const QRect r = view->visualRect(model_->index(row, 0));
        const QSize area = view->viewport()->size();
        auto at = [&](QPoint p) { return view->indexAt(p); };
        QModelIndex next;
        unsigned long pause = 30;
        // List style scrolls sideways within 10 pixels of the left edge or 30 of the right edge.
        // The other styles scroll within 30 pixels of the top or bottom. Near the right or bottom
        // edge, the next model row is used when no item lies one step further.
        if (viewStyle_ == vsList) {
            pause = 400;
            if (pos.x() < 10)
                next = at(r.center() - QPoint(r.width(), 0));
            else if (pos.x() > area.width() - 30) {
                next = at(r.center() + QPoint(r.width(), 0));
                if (!next.isValid())
                    next = model_->index(row + 1, 0);
            }
        } else {
            if (viewStyle_ == vsIcon)
                pause = 100;
            if (pos.y() < 30)
                next = at(r.center() - QPoint(0, r.height()));
            else if (pos.y() > area.height() - 30) {
                next = at(r.center() + QPoint(0, r.height()));
                if (!next.isValid() && viewStyle_ == vsIcon)
                    next = model_->index(row + 1, 0);
            }
        }
        // The pause throttles scrolling, since drag-move events keep arriving while the pointer
        // rests.
        if (next.isValid()) {
            view->scrollTo(next, QAbstractItemView::EnsureVisible);
            QThread::msleep(pause);
        }
    }
    int32_t effect = DropEffectsOfActions(e->possibleActions());
    const int32_t keyState = KeyStateOf(e->modifiers(), e->buttons());
    std::unique_ptr<TSsFolderDropTarget> target;
    // The target is the item under the pointer, else the shown folder. The list's own drag over
    // its folder background gets no effect.
    if (row >= 0)
        target = DropTargetOf(RowItem(row));
    else if (controller_ && controller_->DragSource == this)
        effect = DROPEFFECT_NONE;  // back over its own folder
    else if (currentFolder_)
        target = DropTargetOf(currentFolder_.get());
    // A new target is made on each move and given DragEnter and DragOver, which may change the
    // effect. A row whose item has no target refuses the drop.
    if (target) {
        target->DragEnter(dragData_, keyState, effect);
        target->DragOver(keyState, effect);
    } else if (row >= 0)
        effect = DROPEFFECT_NONE;
    // The highlight moves only when the item under the pointer changes, compared by absolute list.
    // hovered_ is a copy, so it survives a reload.
    TSsShellItem* item = RowItem(row);
    if (item && (!hovered_ || !SsILIsEqual(hovered_->AbsoluteList.get(), item->AbsoluteList.get()))) {
        const int old = dropRow_;
        hovered_ = TSsShellItem::CreateForController(controller_.get());
        hovered_->Assign(*item);
        dropRow_ = row;
        model_->RowChanged(old);
        model_->RowChanged(row);
    }
    SsAnswerDrag(e, effect);
}

void TSsCustomShellListView::DragLeave(QDragLeaveEvent* e)
{
    // Also called from Drop with a null event, to clear the highlight.
    dragData_ = nullptr;
    dragAccepted_ = false;
    if (hovered_) {
        const int old = dropRow_;
        dropRow_ = -1;
        model_->RowChanged(old);
        hovered_.reset();
    }
    if (e)
        e->accept();
}

void TSsCustomShellListView::Drop(QDropEvent* e)
{
    if (!dragAccepted_) {
        e->ignore();  // the drop fails
        return;
    }
    // The highlight and drag state are cleared before the target runs.
    DragLeave(nullptr);
    int32_t keyState = KeyStateOf(e->modifiers(), e->buttons()) | MK_LBUTTON;
    int32_t effect = DropEffectsOfActions(e->possibleActions());
    // Holding Ctrl forces a copy, whatever effects the drag offers.
    if (keyState & MK_CONTROL)
        effect = DROPEFFECT_COPY;
    const int row = RowAt(e->position().toPoint());
    std::unique_ptr<TSsFolderDropTarget> target =
        row >= 0 ? DropTargetOf(RowItem(row)) : DropTargetOf(currentFolder_.get());
    if (!target) {
        e->ignore();
        return;
    }
    // A new target gets DragEnter and then Drop. The effect is returned to the drag only when Drop
    // returns S_OK.
    target->DragEnter(e->mimeData(), keyState, effect);
    const HRESULT result = target->Drop(e->mimeData(), keyState, effect);
    SsAnswerDrag(e, result == S_OK ? effect : DROPEFFECT_NONE);
    // What was not done, or done only in part, is told as after a paste.
    if (!target->Report().IsEmpty())
        SsShowReport(this, target->Report());
}

// ---- folder combo box ------------------------------------------------------------------------------------------

namespace {
// Draws each entry indented by its level.
class TSsLevelDelegate : public QStyledItemDelegate {
public:
    TSsLevelDelegate(TSsShellFolderComboBox& combo) : QStyledItemDelegate(&combo), combo_(combo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        // Indents 10 pixels per level, with negative levels treated as 0, so level 3 starts 30
        // pixels in.
        o.rect.adjust(10 * std::max(0, combo_.EntryLevel(index.row())), 0, 0, 0);
        QStyledItemDelegate::paint(p, o, index);
    }
private:
    TSsShellFolderComboBox& combo_;
};
}  // namespace

TSsShellFolderComboBox::TSsShellFolderComboBox(QWidget* parent)
    : QComboBox(parent), controller_(std::make_shared<TSsCustomShellController>())
{
    setItemDelegate(new TSsLevelDelegate(*this));
    // Fixed entries: the desktop and the folders on it.
    TSsIdList desktop;
    // The desktop is the empty ID list at level 0, and each desktop root is a one-ID list at level
    // 1.
    AddFixedEntry(&desktop, 0);
    for (const TSsDesktopRoot& r : SsDesktopRoots()) {
        TSsIdList list({r.Path});
        AddFixedEntry(&list, 1);
    }
    // Starting with nothing selected lets SetFolder's first call show the folder, because it
    // checks for index -1.
    setCurrentIndex(-1);
}

TSsShellFolderComboBox::~TSsShellFolderComboBox() = default;

void TSsShellFolderComboBox::AddFixedEntry(const TSsIdList* list, int level)
{
    auto folder = std::make_unique<TSsShellFolder>(list, controller_.get());
    folder->Level = level;
    const QIcon icon(TSsSystemImageList::Instance().Pixmap(folder->GetImageIndex(), SsSmallIconSize, -1));
    addItem(icon, folder->DisplayName);
    folders_.Add(std::move(folder));
}

int TSsShellFolderComboBox::EntryLevel(int index) const
{
    // A null entry counts as level 0.
    TSsShellFolder* f = folders_.GetItem(index);
    return f ? f->Level : 0;
}

void TSsShellFolderComboBox::ShowFolder(TSsShellItem* item)
{
    if (!item)
        return;
    // Keeps a copy of the item, so the caller's object may go away.
    currentFolder_ = std::make_unique<TSsShellFolder>(nullptr);
    currentFolder_->Assign(*item);
    InsertFolderChain(item);
    // Uses the current entry, else a match on the display name, which MatchFixedString compares
    // without case. With no match, GetItem(-1) decides what selectedFolder_ becomes.
    const int index = currentIndex() != -1 ? currentIndex() : findText(item->DisplayName, Qt::MatchFixedString);
    selectedFolder_ = folders_.GetItem(index);
}

namespace {
// The name of a list's last identifier in its parent folder, else of the
// whole list.
QString EntryName(const TSsIdList& list)
{
    const PSsNamespaceFolder desktop = TSsNamespaceFolder::Desktop();
    // An empty list is the desktop, named by the desktop itself.
    if (list.Count() == 0)
        return desktop->GetDisplayNameOf(list, SHGDN_NORMAL);
    PSsNamespaceFolder parent = GetParentFolder(&list);
    if (!parent)
        parent = desktop;
    PSsIdList last = SsILFindLast(&list);
    QString name = parent->GetDisplayNameOf(*last, SHGDN_NORMAL);
    // When the last ID has no name in its parent, the whole list's name is asked for instead.
    if (name.isEmpty())
        name = parent->GetDisplayNameOf(list, SHGDN_NORMAL);
    return name;
}
}  // namespace

void TSsShellFolderComboBox::InsertFolderChain(TSsShellItem* item)
{
    if (!item || !item->AbsoluteList)
        return;
    // Temporary entries go; a fixed entry of the folder itself ends here.
    for (int i = count() - 1; i >= 0; --i) {
        TSsShellFolder* f = folders_.GetItem(i);
        if (!f)
            continue;
        if (!f->Temporary && f->Path == item->Path) {
            SelectFolderByPath(item);
            return;
        }
        if (f->Temporary) {
            folders_.Delete(i);
            removeItem(i);
        }
    }
    // Levels start at the list's depth: a folder three IDs below the desktop gets level 3, and
    // each ancestor one less.
    int level = item->AbsoluteList->Count();
    // The nearest ancestor with an entry is the anchor.
    PSsIdList l = SsILClone(item->AbsoluteList.get());
    int anchor = -1;
    QString anchorText;
    // Climbs one ID at a time until some entry's text equals that ancestor's name. Entries are
    // matched by display text only.
    while (anchor < 0 && SsILRemoveLastID(l.get())) {
        const QString name = EntryName(*l);
        for (int i = 0; i < count() && anchor < 0; ++i)
            if (itemText(i) == name) {
                anchor = i;
                anchorText = name;
            }
    }
    const QString desktopName = TSsNamespaceFolder::Desktop()->GetDisplayNameOf(TSsIdList(), SHGDN_NORMAL);
    // Nothing is inserted when no ancestor has an entry, or when the nearest one is the desktop.
    if (anchor < 0 || anchorText == desktopName)
        return;
    const int insertAt = anchor + 1;
    // Each entry is inserted at the same position, deepest first, so ancestors push it down. With
    // anchor A at index 2 and chain A/B/X, X goes in at 3, then B goes in at 3, leaving B at 3 and
    // X at 4.
    l = SsILClone(item->AbsoluteList.get());
    while (true) {
        const QString name = EntryName(*l);
        // Stops at the anchor's name, or when a name comes back empty.
        if (name.isEmpty() || name == anchorText)
            break;
        auto folder = std::make_unique<TSsShellFolder>(l.get(), controller_.get());
        folder->Level = level;
        folder->Temporary = true;
        const QIcon icon(TSsSystemImageList::Instance().Pixmap(folder->GetImageIndex(), SsSmallIconSize, -1));
        folders_.Insert(insertAt, std::move(folder));
        insertItem(insertAt, icon, name);
        if (!SsILRemoveLastID(l.get()))
            break;
        --level;
    }
    SelectFolderByPath(item);
    update();
}

void TSsShellFolderComboBox::SelectFolderByPath(TSsShellItem* item)
{
    if (!item)
        return;
    // Searches linearly by Path. With no match, the selection is left as it was.
    for (int i = 0; i < count(); ++i) {
        TSsShellFolder* f = folders_.GetItem(i);
        if (f && f->Path == item->Path) {
            currentIndex_ = i;
            setCurrentIndex(i);
            selectedFolder_ = f;
            return;
        }
    }
}
