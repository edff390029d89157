#pragma once
// The file dialog of the folder browsing library: the places, the chain of
// folders above the one shown, its entries in details, a name and the file
// types. It lists every entry whatever bytes its name holds, shows names as
// the folder tree does and hands back the entry's own bytes (the path as
// DecodeFileName gives it). A name typed means the entry the list shows
// under that name.
#include "Dialogs.h"

#include <QDialog>
#include <QRegularExpression>
#include <QStringList>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QTimer;
class QToolButton;
class TSsIdList;
class TSsShellFolderComboBox;
class TSsShellItem;
class TSsShellListView;

class TSsFileDialog : public QDialog {
    Q_OBJECT
public:
    // Request is read now and, when a file is chosen, answered.
    TSsFileDialog(QWidget* Parent, TFileDialogRequest& Request);
    ~TSsFileDialog() override;

    TSsShellFolderComboBox* FolderBox() const { return folders_; }
    TSsShellListView* FileList() const { return list_; }
    QLineEdit* NameEdit() const { return name_; }
    QComboBox* TypeBox() const { return types_; }
    QPushButton* AcceptButton() const { return accept_; }
    QToolButton* UpButton() const { return up_; }
    // The folder shown, as DecodeFileName gives its path (empty for the desktop).
    QString Folder() const;
    // Shows the folder of Path's entries.
    void ShowFolder(const QString& Path);
    // True once the details of every entry shown are read and the columns fitted to them.
    bool DetailsIn() const;
    // Opens the folder the name or the focused row names, or chooses the
    // file: one to open must exist, one to save is replaced only when the
    // user says so.
    void accept() override;

    // Runs the dialog for ExecuteFileDialog: modally, through Show when given.
    static bool Execute(QWidget* Parent, TFileDialogRequest& Request,
                        const std::function<int(QDialog&)>& Show = nullptr);

protected:
    // BackSpace in the list and Alt+Up go up, Ctrl+H shows or hides the hidden
    // entries, Enter in the list opens or takes its focused row.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Shows the folder; going up chooses the folder the user came from.
    void Navigate(const TSsIdList* List);
    // Steps back (-1) or forward (1) over the folders shown.
    void GoInHistory(int Step);
    void UpOneLevel();
    // Enter in the list: the focused folder opens, the focused file is taken.
    void ListEnter();
    void TypeChosen(int Index);
    // Shows the entries of the folder shown whose names match Mask (with
    // "*" and "?"), and every folder.
    void FilterByTyped(const QString& Mask);
    void ItemSelected(TSsShellItem* Item);
    void FolderLoaded();
    // Loads the details of the next rows, a few at a time while the dialog
    // is idle, so that a large folder shows at once; the columns then widen
    // to show them whole.
    // The rows shown changed (a folder shown or read again, another type of
    // file): the name completion offers them, and their details are read anew.
    void ListChanged();
    void FillDetails();
    void AddPlaces();
    void NewFolder();
    void ShowHidden(bool Show);
    // The list's context menu: new folder, rename, delete, hidden entries.
    void ShowListMenu(const QPoint& At);
    void RemoveSelected();
    // The columns after the names show whole (measured anew when Measure),
    // the names take what is left.
    void FitColumns(bool Measure);
    // A folder removed while shown gives way to the nearest one that is there.
    void KeepToExistingFolder();
    // The path a name typed means (see TypedPath in the source).
    QString TypedPath(const QString& Typed) const;
    // False with the reason shown when the file cannot be taken.
    bool MayTake(const QString& Path);
    void FitToColumns();

    TFileDialogRequest& request_;
    QStringList masks_;     // of each file type, ";" between patterns
    QString entryName_;     // the name the edit shows for the selected entry
    QString entryPath_;     // and that entry's path
    QRegularExpression typedMask_;  // of a wildcard typed, while it filters
    QLabel* foldersLabel_ = nullptr;
    TSsShellFolderComboBox* folders_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* newFolder_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QListWidget* places_ = nullptr;
    QStackedWidget* listArea_ = nullptr;
    TSsShellListView* list_ = nullptr;
    QLabel* message_ = nullptr;  // in place of the list when the folder cannot be read
    QLineEdit* name_ = nullptr;
    QStringListModel* names_ = nullptr;  // the names shown, for completion
    QComboBox* types_ = nullptr;
    QPushButton* accept_ = nullptr;
    QTimer* folderCheck_ = nullptr;
    QTimer* detailsFill_ = nullptr;
    int filledRows_ = 0;
    bool fittingColumns_ = false;
    QWidget* reportViewport_ = nullptr;
    QStringList history_;  // the folders shown, for back and forward
    qsizetype historyAt_ = 0;
    bool movingInHistory_ = false;
};
