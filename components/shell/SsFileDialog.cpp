#include "SsFileDialog.h"

#include "Application.h"
#include "SsContextMenu.h"
#include "SsFileOperations.h"
#include "SsNamespace.h"
#include "SsShellListView.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The patterns of a name filter "Text files (*.txt *.text)" as file masks
// "*.txt;*.text"; a filter without parentheses is its own pattern list.
QString MasksOf(const QString& Filter)
{
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = inParentheses.match(Filter);
    const QString patterns = m.hasMatch() ? m.captured(1) : Filter;
    return patterns.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts).join(QLatin1Char(';'));
}

// The narrowest the name column becomes to let the other columns show whole.
constexpr int NameColumnMinimum = 150;

// The hidden-entries button's picture: an eye, drawn in Color.
QIcon HiddenEntriesIcon(const QColor& Color)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QPen(Color, 1.3));
        QPainterPath lid;
        lid.moveTo(1, 8);
        lid.quadTo(8, 0.5, 15, 8);
        lid.quadTo(8, 15.5, 1, 8);
        p.drawPath(lid);
        p.setBrush(Color);
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QByteArray JoinPath(const QByteArray& Folder, const QByteArray& Name)
{
    return Folder.endsWith('/') ? Folder + Name : Folder + '/' + Name;
}

QByteArray ParentPath(const QByteArray& Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : Path.left(slash);
}

// The entry of Folder (the system's bytes) that Name means: the one whose
// bytes are Name's, else the one the list shows as Name; empty when none is.
QByteArray EntryNamed(const QByteArray& Folder, const QString& Name)
{
    const QByteArray direct = JoinPath(Folder, EncodeFileName(Name));
    if (SsEntryExists(direct))
        return direct;
    const int fd = SsOpenPath(Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return QByteArray();
    }
    QByteArray found;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry != "." && entry != ".." && SsShownName(DisplayFileName(DecodeFileName(entry))) == Name) {
            found = JoinPath(Folder, entry);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// 0 when the folder's entries may be read, else the reason.
int FolderReadError(const QByteArray& Folder)
{
    // Opening "." inside needs the right to search the folder as well as to read it.
    const int fd = SsOpenPath(JoinPath(Folder, "."), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

}  // namespace

TSsFileDialog::TSsFileDialog(QWidget* Parent, TFileDialogRequest& Request) : QDialog(Parent), request_(Request)
{
    const bool save = Request.Save;
    setWindowTitle(SsMenuText(save ? "Save As" : "Open"));
    setSizeGripEnabled(true);

    foldersLabel_ = new QLabel(SsMenuText(save ? "Save in:" : "Look in:"), this);
    folders_ = new TSsShellFolderComboBox(this);
    folders_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    foldersLabel_->setBuddy(folders_);
    auto toolButton = [this](const QIcon& Icon, const char* Name, const QString& Tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(Name));
        b->setIcon(Icon);
        b->setToolTip(Tip);
        return b;
    };
    // The tooltips name the keys as the language names them.
    auto withKeys = [](const char* Text, QKeyCombination Keys) {
        return SsMenuText(Text) + QStringLiteral(" (") + QKeySequence(Keys).toString(QKeySequence::NativeText)
               + QLatin1Char(')');
    };
    QStyle* s = style();
    back_ = toolButton(s->standardIcon(QStyle::SP_ArrowBack), "Back", withKeys("Back", Qt::ALT | Qt::Key_Left));
    forward_ = toolButton(s->standardIcon(QStyle::SP_ArrowForward), "Forward",
                          withKeys("Forward", Qt::ALT | Qt::Key_Right));
    up_ = toolButton(s->standardIcon(QStyle::SP_FileDialogToParent), "UpOneLevel",
                     withKeys("Up One Level", Qt::ALT | Qt::Key_Up));
    if (save)
        newFolder_ = toolButton(s->standardIcon(QStyle::SP_FileDialogNewFolder), "NewFolder",
                                SsMenuText("Create New Folder"));
    hidden_ = toolButton(HiddenEntriesIcon(palette().color(QPalette::ButtonText)), "ShowHidden",
                         withKeys("Show Hidden Files", Qt::CTRL | Qt::Key_H));
    hidden_->setCheckable(true);
    places_ = new QListWidget(this);
    places_->setObjectName(QStringLiteral("Places"));
    places_->setIconSize(QSize(SsSmallIconSize, SsSmallIconSize));
    list_ = new TSsShellListView(this);
    list_->Options = 0;
    list_->SetViewStyle(vsReport);
    list_->SetComboBox(folders_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("FolderMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    listArea_ = new QStackedWidget(this);
    listArea_->addWidget(list_);
    listArea_->addWidget(message_);
    auto* nameLabel = new QLabel(SsMenuText("File name:"), this);
    name_ = new QLineEdit(this);
    nameLabel->setBuddy(name_);
    names_ = new QStringListModel(this);
    auto* completer = new QCompleter(names_, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    name_->setCompleter(completer);
    completer->popup()->installEventFilter(this);
    auto* typeLabel = new QLabel(SsMenuText("Files of type:"), this);
    types_ = new QComboBox(this);
    typeLabel->setBuddy(types_);
    accept_ = new QPushButton(SsMenuText(save ? "&Save" : "&Open"), this);
    accept_->setDefault(true);
    auto* cancel = new QPushButton(QCoreApplication::translate("QPlatformTheme", "Cancel"), this);

    auto* tools = new QHBoxLayout;
    tools->addWidget(back_);
    tools->addWidget(forward_);
    tools->addWidget(up_);
    if (newFolder_)
        tools->addWidget(newFolder_);
    tools->addWidget(hidden_);
    tools->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(foldersLabel_, 0, 0);
    grid->addWidget(folders_, 0, 1);
    grid->addLayout(tools, 0, 2);
    grid->addWidget(places_, 1, 0);
    grid->addWidget(listArea_, 1, 1, 1, 2);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(name_, 2, 1);
    grid->addWidget(accept_, 2, 2);
    grid->addWidget(typeLabel, 3, 0);
    grid->addWidget(types_, 3, 1);
    grid->addWidget(cancel, 3, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    for (const QString& filter : Request.Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        types_->addItem(filter);
        masks_ << MasksOf(filter);
    }
    AddPlaces();

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, Guarded([this] { accept(); }));
    connect(back_, &QToolButton::clicked, this, Guarded([this] { GoInHistory(-1); }));
    connect(forward_, &QToolButton::clicked, this, Guarded([this] { GoInHistory(1); }));
    connect(up_, &QToolButton::clicked, this, Guarded([this] { UpOneLevel(); }));
    if (newFolder_)
        connect(newFolder_, &QToolButton::clicked, this, Guarded([this] { NewFolder(); }));
    connect(hidden_, &QToolButton::toggled, this, Guarded([this](bool Show) { ShowHidden(Show); }));
    connect(places_, &QListWidget::itemActivated, this, Guarded([this](QListWidgetItem* Item) {
        ShowFolder(Item->data(Qt::UserRole).toString());
    }));
    connect(places_, &QListWidget::itemClicked, this, Guarded([this](QListWidgetItem* Item) {
        ShowFolder(Item->data(Qt::UserRole).toString());
    }));
    connect(folders_, &QComboBox::activated, this, Guarded([this](int Index) {
        if (const TSsShellFolder* f = folders_->FolderList().GetItem(Index))
            Navigate(PSsIdList(SsILClone(f->AbsoluteList.get())).get());
    }));
    connect(types_, &QComboBox::currentIndexChanged, this, Guarded([this](int Index) { TypeChosen(Index); }));
    list_->OnItemSelected = [this](TObject*, TSsShellItem* Item) { ItemSelected(Item); };
    list_->OnItemDblClick = [this](TObject*, TSsShellItem* Item, bool& UseDefault) {
        // A folder opens in the list; a file is chosen.
        if (Item->IsFolder())
            return;
        UseDefault = false;
        ItemSelected(Item);
        accept();
    };
    list_->OnFolderLoaded = [this](TObject*) { FolderLoaded(); };
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& At) { ShowListMenu(At); }));
    // Long names are cut in the middle; their tooltips hold them whole.
    for (QAbstractItemView* v : list_->findChildren<QAbstractItemView*>())
        v->setTextElideMode(Qt::ElideMiddle);
    if (auto* view = list_->findChild<QTreeView*>()) {
        reportViewport_ = view->viewport();
        reportViewport_->installEventFilter(this);
    }
    for (QWidget* w : list_->findChildren<QAbstractItemView*>())
        w->installEventFilter(this);
    name_->installEventFilter(this);
    places_->installEventFilter(this);
    // The folder shown is looked at now and then: no notice tells of its own removal.
    folderCheck_ = new QTimer(this);
    folderCheck_->setInterval(1000);
    connect(folderCheck_, &QTimer::timeout, this, Guarded([this] { KeepToExistingFolder(); }));
    folderCheck_->start();
    detailsFill_ = new QTimer(this);
    detailsFill_->setInterval(0);
    connect(detailsFill_, &QTimer::timeout, this, Guarded([this] { FillDetails(); }));
    connect(list_->ActiveView()->model(), &QAbstractItemModel::modelReset, this, Guarded([this] { ListChanged(); }));
    list_->HandleNeeded();

    // The name offered may carry the folder to start in.
    QString folder = Request.Folder;
    QString offered = Request.FileName;
    if (offered.contains(QLatin1Char('/'))) {
        const qsizetype slash = offered.lastIndexOf(QLatin1Char('/'));
        folder = slash == 0 ? QStringLiteral("/") : offered.left(slash);
        offered = offered.mid(slash + 1);
    }
    if (folder.isEmpty() || !SsIsFolderPath(EncodeFileName(folder)))
        folder = UserDocumentsFolder();
    types_->setCurrentIndex(std::clamp(Request.FilterIndex, 1, std::max<int>(1, types_->count())) - 1);
    TypeChosen(types_->currentIndex());
    ShowFolder(folder);
    if (!offered.isEmpty()) {
        entryName_ = SsShownName(DisplayFileName(offered));
        entryPath_ = Folder() + QLatin1Char('/') + offered;
        name_->setText(entryName_);
    }
    // The way back starts at the folder the dialog opens in.
    history_ = QStringList{Folder()};
    historyAt_ = 0;
    back_->setEnabled(false);
    forward_->setEnabled(false);
    name_->setFocus();
    FitToColumns();
}

TSsFileDialog::~TSsFileDialog() = default;

bool TSsFileDialog::Execute(QWidget* Parent, TFileDialogRequest& Request, const std::function<int(QDialog&)>& Show)
{
    TSsFileDialog dialog(Parent, Request);
    return (Show ? Show(dialog) : dialog.exec()) == QDialog::Accepted;
}

QString TSsFileDialog::Folder() const
{
    const TSsShellFolder* f = list_->CurrentFolder();
    return f ? f->Path : QString();
}

void TSsFileDialog::ShowFolder(const QString& Path)
{
    const PSsIdList list = SsPathToIdList(Path);
    if (list)
        Navigate(list.get());
}

void TSsFileDialog::Navigate(const TSsIdList* List)
{
    const QString from = Folder();
    // The combo box's own entry may go as it shows the new chain.
    TSsShellFolder folder(List, list_->Controller());
    folders_->ShowFolder(&folder);
    list_->SetFolder(&folder);
    // Going up shows the folder the user came from chosen.
    const QByteArray left = EncodeFileName(from);
    if (!left.isEmpty() && !Folder().isEmpty() && ParentPath(left) == EncodeFileName(Folder()))
        for (int r = 0; r < list_->RowCount(); ++r)
            if (list_->RowItem(r)->NativePath() == left) {
                list_->SetFocusedRow(r);
                QAbstractItemView* view = list_->ActiveView();
                view->selectionModel()->select(view->currentIndex(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                view->scrollTo(view->currentIndex());
                break;
            }
}

void TSsFileDialog::GoInHistory(int Step)
{
    // Folders gone since they were shown are passed over, and so is a step
    // that would show the folder shown again.
    for (qsizetype i = history_.size() - 1; i >= 0; --i)
        if (i != historyAt_
            && ((!history_[i].isEmpty() && !SsIsFolderPath(EncodeFileName(history_[i])))
                || (i > 0 && history_[i] == history_[i - 1]) || (i + 1 < history_.size() && history_[i] == history_[i + 1]))) {
            history_.removeAt(i);
            if (i < historyAt_)
                --historyAt_;
        }
    back_->setEnabled(historyAt_ > 0);
    forward_->setEnabled(historyAt_ + 1 < history_.size());
    const qsizetype to = historyAt_ + Step;
    if (to < 0 || to >= history_.size())
        return;
    historyAt_ = to;
    movingInHistory_ = true;
    try {
        ShowFolder(history_[to]);
    } catch (...) {
        movingInHistory_ = false;
        throw;
    }
    movingInHistory_ = false;
}

void TSsFileDialog::UpOneLevel()
{
    const TSsShellFolder* f = list_->CurrentFolder();
    if (!f || f->IsDesktop)
        return;
    const PSsIdList parent = SsILClone(f->AbsoluteList.get());
    SsILRemoveLastID(parent.get());
    Navigate(parent.get());
}

void TSsFileDialog::AddPlaces()
{
    auto add = [this](QStyle::StandardPixmap Icon, const QString& Text, const QString& Path) {
        auto* item = new QListWidgetItem(style()->standardIcon(Icon), Text, places_);
        item->setData(Qt::UserRole, Path);
        item->setToolTip(DisplayFileName(Path));
    };
    const QString home = QDir::cleanPath(QDir::homePath());
    add(QStyle::SP_DirHomeIcon, SsMenuText("Home"), home);
    const std::pair<QStandardPaths::StandardLocation, const char*> folders[] = {
        {QStandardPaths::DesktopLocation, "Desktop"},
        {QStandardPaths::DocumentsLocation, "Documents"},
        {QStandardPaths::PicturesLocation, "Pictures"}};
    for (const auto& [location, text] : folders) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        if (!path.isEmpty() && path != home && SsIsFolderPath(EncodeFileName(path)))
            add(location == QStandardPaths::DesktopLocation ? QStyle::SP_DesktopIcon : QStyle::SP_DirIcon,
                SsMenuText(text), path);
    }
    // The drives: the root and the mounted volumes.
    for (const TSsDesktopRoot& r : SsDesktopRoots()) {
        const QString path = DecodeFileName(r.Path);
        if (path != home && r.Path != EncodeFileName(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)))
            add(QStyle::SP_DriveHDIcon,
                r.Path == "/" ? SsMenuText("File System") : DisplayFileName(QFileInfo(r.Name).fileName()), path);
    }
    // Long names of drives are cut in the middle; their tooltips hold them whole.
    places_->setTextElideMode(Qt::ElideMiddle);
    places_->setFixedWidth(std::clamp(places_->sizeHintForColumn(0) + 2 * places_->frameWidth() + 4, 100, 180));
}

void TSsFileDialog::FolderLoaded()
{
    // Each folder the user goes to is a step back and forward go over.
    if (!movingInHistory_ && (history_.isEmpty() || history_[historyAt_] != Folder())) {
        history_.resize(history_.isEmpty() ? 0 : historyAt_ + 1);
        history_ << Folder();
        historyAt_ = history_.size() - 1;
    }
    back_->setEnabled(historyAt_ > 0);
    forward_->setEnabled(historyAt_ + 1 < history_.size());
    up_->setEnabled(list_->CurrentFolder() && !list_->CurrentFolder()->IsDesktop);
    if (newFolder_)
        newFolder_->setEnabled(list_->CurrentFolder() && !list_->CurrentFolder()->IsDesktop);
    // A folder that may not be read says so in place of an empty list.
    const QByteArray native = EncodeFileName(Folder());
    const int error = native.isEmpty() ? 0 : FolderReadError(native);
    message_->setText(error ? SsMenuText("This folder cannot be read:") + QLatin1Char('\n')
                                  + SsShownName(DisplayFileName(Folder())) + QLatin1Char('\n') + SysErrorMessage(error)
                            : QString());
    listArea_->setCurrentWidget(error ? static_cast<QWidget*>(message_) : list_);
    // The name stays while the user browses; it now means the entry of that
    // name in the folder shown.
    entryName_.clear();
    entryPath_.clear();
}

void TSsFileDialog::ListChanged()
{
    QStringList shown;
    shown.reserve(list_->RowCount());
    for (int r = 0; r < list_->RowCount(); ++r)
        shown << SsShownName(list_->RowItem(r)->DisplayName);
    names_->setStringList(shown);
    filledRows_ = 0;
    FitColumns(true);
    detailsFill_->start();
}

void TSsFileDialog::FillDetails()
{
    constexpr int rowsAtATime = 200;
    const int rows = list_->RowCount();
    for (const int end = std::min(rows, filledRows_ + rowsAtATime); filledRows_ < end; ++filledRows_)
        if (TSsShellItem* item = list_->RowItem(filledRows_); item->ColumnTexts.isEmpty())
            list_->LoadItemDetails(item);
    if (filledRows_ < rows)
        return;
    detailsFill_->stop();
    FitColumns(true);
}

bool TSsFileDialog::DetailsIn() const
{
    return filledRows_ >= list_->RowCount() && !detailsFill_->isActive();
}

void TSsFileDialog::FitColumns(bool Measure)
{
    auto* view = list_->findChild<QTreeView*>();
    if (!view || fittingColumns_)
        return;
    fittingColumns_ = true;
    // The columns after the names show their captions and texts whole; the
    // names take the room that is left, cut in the middle where they must.
    QHeaderView* header = view->header();
    const bool detailsIn = filledRows_ >= list_->RowCount();
    int others = 0;
    for (int c = 1; c < header->count(); ++c) {
        if (Measure) {
            const int texts = detailsIn ? static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c) : 0;
            header->resizeSection(c, std::max(header->sectionSizeHint(c), texts));
        }
        others += header->sectionSize(c);
    }
    const int names = std::max(NameColumnMinimum, header->sectionSizeHint(0));
    const int room = view->viewport()->width();
    if (header->count() > 0)
        header->resizeSection(0, std::max(names, room - others));
    fittingColumns_ = false;
    // Where even the narrowest names leave no room, the dialog widens as far as the screen allows.
    if (header->count() > 1 && names + others > room && isVisible())
        if (const QScreen* s = screen())
            resize(std::min(width() + names + others - room, s->availableGeometry().width()), height());
}

void TSsFileDialog::KeepToExistingFolder()
{
    QByteArray native = EncodeFileName(Folder());
    if (native.isEmpty() || SsIsFolderPath(native))
        return;
    while (native != "/" && !SsIsFolderPath(native))
        native = ParentPath(native);
    ShowFolder(DecodeFileName(native));
}

void TSsFileDialog::NewFolder()
{
    const QByteArray folder = EncodeFileName(Folder());
    if (folder.isEmpty())
        return;
    const QByteArray made = JoinPath(folder, SsFreeFileName(folder, EncodeFileName(SsMenuText("New Folder"))));
    if (::mkdir(made.constData(), 0777) != 0) {
        const int error = errno;
        QMessageBox::warning(this, windowTitle(), SsMenuText("Cannot create a folder in:") + QLatin1Char('\n')
                                                      + DisplayFileName(Folder()) + QLatin1Char('\n') + SysErrorMessage(error));
        return;
    }
    // Shown at once, its name ready to be typed over.
    ShowFolder(Folder());
    const QString shown = SsShownName(DisplayFileName(DecodeFileName(made.mid(made.lastIndexOf('/') + 1))));
    for (int r = 0; r < list_->RowCount(); ++r)
        if (list_->RowItem(r)->DisplayName == shown) {
            list_->Options |= loAllowRename;
            list_->SetFocusedRow(r);
            QAbstractItemView* view = list_->ActiveView();
            view->scrollTo(view->currentIndex());
            view->edit(view->currentIndex());
            break;
        }
}

void TSsFileDialog::ShowListMenu(const QPoint& At)
{
    if (Folder().isEmpty())
        return;
    QAbstractItemView* view = list_->ActiveView();
    const QModelIndex under = view->indexAt(view->viewport()->mapFrom(list_, At));
    if (under.isValid() && !view->selectionModel()->isRowSelected(under.row(), QModelIndex()))
        view->selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int row = under.isValid() ? list_->FocusedRow() : -1;
    enum { Make = 1, Rename, Remove, Hidden };
    QMenu menu(this);
    auto add = [&menu](const char* Text, int Command, bool Enabled) {
        QAction* a = menu.addAction(SsMenuText(Text));
        a->setData(Command);
        a->setEnabled(Enabled);
        return a;
    };
    add("New &Folder", Make, true);
    add("Rena&me", Rename, row >= 0 && list_->RowItem(row)->CanRename());
    add("&Delete", Remove, row >= 0);
    menu.addSeparator();
    QAction* hidden = add("Show Hidden Files", Hidden, true);
    hidden->setCheckable(true);
    hidden->setChecked(hidden_->isChecked());
    switch (SsTrackPopupMenu(menu, list_->mapToGlobal(At))) {
    case Make: NewFolder(); break;
    case Rename:
        list_->Options |= loAllowRename;
        view->edit(view->currentIndex());
        break;
    case Remove: RemoveSelected(); break;
    case Hidden: hidden_->toggle(); break;
    default: break;
    }
}

void TSsFileDialog::RemoveSelected()
{
    // The library's own delete: asked first, then into the trash. The rows
    // selected now name the entries: one renamed since keeps its selection.
    QAbstractItemView* view = list_->ActiveView();
    std::vector<const TSsIdList*> lists;
    PSsNamespaceFolder parent;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (TSsShellItem* item = list_->RowItem(index.row()); item && item->ParentFolder) {
            lists.push_back(item->RelativeList.get());
            parent = item->ParentFolder;
        }
    if (!parent)
        return;
    std::unique_ptr<TSsContextMenu> verbs = parent->GetUIObjectOf(int(lists.size()), lists.data());
    QMenu offered;
    if (!verbs || verbs->QueryContextMenu(offered, 0, 0x7FFF, CMF_NORMAL) <= 0)
        return;
    TSsCMInvokeCommandInfo info;
    info.Window = this;
    info.Verb = cvDelete;
    verbs->InvokeCommand(info);
}

void TSsFileDialog::ShowHidden(bool Show)
{
    if (Show)
        list_->Options |= loShowHidden;
    else
        list_->Options &= uint8_t(~loShowHidden);
    if (hidden_->isChecked() != Show)
        hidden_->setChecked(Show);
    else
        ShowFolder(Folder());
}

bool TSsFileDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Resize && Watched == reportViewport_)
        FitColumns(false);
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    const auto* key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    // Enter in the completion list takes the name and acts at once, once the
    // completer has put the name into the box.
    if (Watched == name_->completer()->popup()) {
        if (enter)
            QMetaObject::invokeMethod(this, Guarded([this] {
                if (isVisible())
                    accept();
            }), Qt::QueuedConnection);
        return QDialog::eventFilter(Watched, Event);
    }
    // Keys a name edited in the list leaves unused belong to that edit.
    if (const auto* w = qobject_cast<QWidget*>(Watched), *f = focusWidget();
        w && f && f != w && f->isVisible() && w->isAncestorOf(f))
        return QDialog::eventFilter(Watched, Event);
    if (key->key() == Qt::Key_Up && modifiers == Qt::AltModifier) {
        UpOneLevel();
        return true;
    }
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && modifiers == Qt::AltModifier) {
        GoInHistory(key->key() == Qt::Key_Left ? -1 : 1);
        return true;
    }
    if (key->key() == Qt::Key_H && modifiers == Qt::ControlModifier) {
        hidden_->toggle();
        return true;
    }
    // Enter on a place goes there, as a click does, and goes no further.
    if (enter && Watched == places_) {
        if (const QListWidgetItem* item = places_->currentItem())
            ShowFolder(item->data(Qt::UserRole).toString());
        return true;
    }
    // Enter in the list opens the focused folder, keeping the name, or takes the focused file.
    if (enter && Watched != name_) {
        ListEnter();
        return true;
    }
    // BackSpace edits a name; in the list and the places it goes up.
    if (key->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier && Watched != name_) {
        UpOneLevel();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TSsFileDialog::ListEnter()
{
    TSsShellItem* focused = list_->RowItem(list_->FocusedRow());
    if (!focused) {
        accept();
        return;
    }
    if (focused->IsFolder()) {
        Navigate(PSsIdList(SsILClone(focused->AbsoluteList.get())).get());
        return;
    }
    ItemSelected(focused);
    accept();
}

void TSsFileDialog::TypeChosen(int Index)
{
    if (list_->OnFilterItem) {
        list_->OnFilterItem = nullptr;
        ShowFolder(Folder());
    }
    const bool filtered = Index >= 0 && Index < masks_.size();
    list_->SetFilterText(filtered ? toAnsi(masks_[Index]) : AnsiString());
    list_->SetFiltered(filtered);
}

void TSsFileDialog::FilterByTyped(const QString& Mask)
{
    // Matched on the names as shown, whatever script they are in: the
    // list's own masks know only the 8-bit code page.
    QString pattern;
    for (const QChar c : Mask)
        pattern += c == QLatin1Char('*')   ? QStringLiteral(".*")
                   : c == QLatin1Char('?') ? QStringLiteral(".")
                                           : QRegularExpression::escape(QString(c));
    typedMask_ = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
    list_->OnFilterItem = [this](TObject*, TSsShellItem* Item, bool& Accept) {
        Accept = Item->IsFileFolder || Item->IsFolder() || typedMask_.match(SsShownName(Item->DisplayName)).hasMatch();
    };
    ShowFolder(Folder());
}

void TSsFileDialog::ItemSelected(TSsShellItem* Item)
{
    if (!Item || Item->IsFolder())
        return;
    entryName_ = SsShownName(Item->DisplayName);
    entryPath_ = Item->Path;
    name_->setText(entryName_);
}

// The path a name typed means, as DecodeFileName gives it: "~" is the home
// folder, a relative name is in the folder shown, and each part is the
// entry with that name's bytes or, where none has them, the entry the list
// shows under that name (a name that is no UTF-8, say).
QString TSsFileDialog::TypedPath(const QString& Typed) const
{
    QString rest = Typed;
    QByteArray at;
    if (rest == QLatin1String("~") || rest.startsWith(QLatin1String("~/"))) {
        at = EncodeFileName(QDir::cleanPath(QDir::homePath()));
        rest.remove(0, 1);
    } else if (rest.startsWith(QLatin1Char('/')) || Folder().isEmpty())
        at = "/";
    else
        at = EncodeFileName(Folder());
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            at = ParentPath(at);
            continue;
        }
        const QByteArray entry = EntryNamed(at, part);
        at = entry.isEmpty() ? JoinPath(at, EncodeFileName(part)) : entry;
    }
    return DecodeFileName(at);
}

void TSsFileDialog::accept()
{
    const QString typed = name_->text().trimmed();
    if (typed.isEmpty()) {
        // Without a name, the folder of the focused row opens.
        TSsShellItem* focused = list_->RowItem(list_->FocusedRow());
        if (focused && focused->IsFolder())
            Navigate(PSsIdList(SsILClone(focused->AbsoluteList.get())).get());
        return;
    }
    const bool chosen = !entryPath_.isEmpty() && name_->text() == entryName_;
    QString path = chosen ? entryPath_ : TypedPath(typed);
    const QString extension = QLatin1Char('.') + request_.DefaultExt;
    // A wildcard in the last part shows the entries of its folder that it
    // matches, unless an entry has that very name.
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    const QString mask = typed.mid(slash + 1);
    if (!chosen && (mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?')))
        && !SsEntryExists(EncodeFileName(path))
        && (request_.DefaultExt.isEmpty() || !SsEntryExists(EncodeFileName(TypedPath(typed + extension))))) {
        const QString folder = slash < 0 ? Folder() : TypedPath(slash == 0 ? QStringLiteral("/") : typed.left(slash));
        if (SsIsFolderPath(EncodeFileName(folder))) {
            if (folder != Folder())
                ShowFolder(folder);
            name_->setText(mask);
            FilterByTyped(mask);
            return;
        }
    }
    // The default extension goes to a name typed without it, whatever else it
    // ends in (when opening, unless the name is there as typed).
    if (!chosen && !request_.DefaultExt.isEmpty() && !typed.endsWith(extension, Qt::CaseInsensitive)
        && !SsIsFolderPath(EncodeFileName(path)) && (request_.Save || !SsEntryExists(EncodeFileName(path))))
        path = TypedPath(typed + extension);
    // A folder named opens, also one named like a file of the type ("Album.zpb/").
    if (SsIsFolderPath(EncodeFileName(path))) {
        name_->clear();
        ShowFolder(path);
        return;
    }
    if (!MayTake(path))
        return;
    request_.FileName = path;
    request_.FilterIndex = types_->currentIndex() + 1;
    QDialog::accept();
}

bool TSsFileDialog::MayTake(const QString& Path)
{
    const QByteArray native = EncodeFileName(Path);
    const QString shown = SsShownName(DisplayFileName(Path));
    const QByteArray folder = ParentPath(native);
    if (!SsEntryExists(native) && (!request_.Save || !SsIsFolderPath(folder))) {
        QMessageBox::warning(this, windowTitle(), shown + QLatin1Char('\n') + SysErrorMessage(ENOENT));
        return false;
    }
    if (request_.Save && SsEntryExists(native))
        return QMessageBox::question(this, windowTitle(),
                                     shown + QLatin1Char('\n') + SsMenuText("This file already exists. Do you want to replace it?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    return true;
}

void TSsFileDialog::FitToColumns()
{
    // Wide enough for the places, every column of the list and every label, so that none is cut.
    auto* view = list_->findChild<QTreeView*>();
    int columns = 0;
    if (view)
        for (int c = 0; c < view->header()->count(); ++c)
            columns += view->header()->sectionSize(c);
    const int frame = 2 * (view ? view->frameWidth() : 0) + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto* grid = static_cast<QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    const int places = std::max(places_->width(), grid->itemAtPosition(2, 0)->sizeHint().width());
    const QSize hint = sizeHint();
    resize(std::max(hint.width(), places + grid->horizontalSpacing() + columns + frame + margins.left() + margins.right()),
           std::max(hint.height(), 460));
}
