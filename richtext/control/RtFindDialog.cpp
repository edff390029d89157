/*
 * Keeps one find dialog and one replace dialog for the whole program and passes their button
 * clicks to whichever rich-text control was bound last. Shared creates each one on first use, and
 * FreeShared destroys both. The constructor builds the grid. The replace variant adds a replace
 * field and two buttons and hides the direction box, so its searches always go down. RefreshTexts
 * takes every caption from the dialog string table. The handlers do nothing until Bind has been
 * called.
 */
#include "RtFindDialog.h"

#include "RichText.h"
#include "RtDialogTexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

// Parentless, so that no form takes them along.
std::unique_ptr<TRtFindDialog> SharedFind, SharedReplace;

}  // namespace

// Replace picks the slot; the replace slot holds a TRtReplaceDialog. Every later call returns the
// same object until FreeShared runs.
TRtFindDialog* TRtFindDialog::Shared(bool Replace)
{
    std::unique_ptr<TRtFindDialog>& d = Replace ? SharedReplace : SharedFind;
    if (!d)
        d.reset(Replace ? new TRtReplaceDialog : new TRtFindDialog(false));
    return d.get();
}

// Unlike Shared, this never creates a dialog, so it gives null for one that has not been made yet.
TRtFindDialog* TRtFindDialog::Existing(bool Replace) { return (Replace ? SharedReplace : SharedFind).get(); }

// Pointers handed out by Shared or Existing refer to destroyed dialogs after this call; the next
// Shared builds fresh ones.
void TRtFindDialog::FreeShared()
{
    SharedFind.reset();
    SharedReplace.reset();
}

// Labels sit in column 0 and edits in column 1, and the check boxes span both. The replace row and
// its widgets are created only when Replace is set, and RefreshTexts touches them only then.
TRtFindDialog::TRtFindDialog(bool Replace) : replace_(Replace)
{
    setModal(false);
    auto* grid = new QGridLayout(this);
    findLabel_ = new QLabel;
    grid->addWidget(findLabel_, 0, 0);
    FindText = new QLineEdit;
    grid->addWidget(FindText, 0, 1);
    int row = 1;
    if (Replace) {
        replaceLabel_ = new QLabel;
        grid->addWidget(replaceLabel_, row, 0);
        ReplaceText = new QLineEdit;
        grid->addWidget(ReplaceText, row++, 1);
    }
    WholeWord = new QCheckBox;
    MatchCase = new QCheckBox;
    grid->addWidget(WholeWord, row++, 0, 1, 2);
    grid->addWidget(MatchCase, row++, 0, 1, 2);
    // The replace dialog always searches downwards.
    direction_ = new QGroupBox(this);
    auto* dirLayout = new QHBoxLayout(direction_);
    up_ = new QRadioButton;
    Down = new QRadioButton;
    // Down starts checked, so the hidden box of the replace dialog still reads as downward.
    Down->setChecked(true);
    dirLayout->addWidget(up_);
    dirLayout->addWidget(Down);
    if (!Replace)
        grid->addWidget(direction_, row++, 0, 1, 2);
    else
        direction_->hide();
    auto* buttons = new QVBoxLayout;
    findNext_ = new QPushButton;
    // As the default button, find next is the one that Enter presses.
    findNext_->setDefault(true);
    buttons->addWidget(findNext_);
    connect(findNext_, &QPushButton::clicked, this, &TRtFindDialog::FindNextClicked);
    if (Replace) {
        replaceOne_ = new QPushButton;
        replaceAll_ = new QPushButton;
        buttons->addWidget(replaceOne_);
        buttons->addWidget(replaceAll_);
        connect(replaceOne_, &QPushButton::clicked, this, &TRtFindDialog::ReplaceClicked);
        connect(replaceAll_, &QPushButton::clicked, this, &TRtFindDialog::ReplaceAllClicked);
    }
    cancel_ = new QPushButton;
    // Cancel only hides the dialog, so the shared object and its entries survive for the next Show
    // call.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::hide);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    // At this point row counts every row added above, so the button column spans the whole height.
    grid->addLayout(buttons, 0, 2, row, 1);
    RefreshTexts();
}

// Applies the current strings of the dialog string table, so a language switch is shown once this
// runs again.
void TRtFindDialog::RefreshTexts()
{
    setWindowTitle(RtDialogString(replace_ ? dtReplace : dtFind));
    findLabel_->setText(RtDialogString(dtFindWhat));
    WholeWord->setText(RtDialogString(dtWholeWord));
    MatchCase->setText(RtDialogString(dtMatchCase));
    direction_->setTitle(RtDialogString(dtDirection));
    up_->setText(RtDialogString(dtUp));
    Down->setText(RtDialogString(dtDown));
    findNext_->setText(RtDialogString(dtFindNext));
    cancel_->setText(RtDialogString(dtCancel));
    if (replace_) {
        replaceLabel_->setText(RtDialogString(dtReplaceWith));
        replaceOne_->setText(RtDialogString(dtReplaceOne));
        replaceAll_->setText(RtDialogString(dtReplaceAll));
    }
}

// Only dialogs that already exist are updated; one created later gets its texts from its
// constructor.
void TRtFindDialog::RefreshSharedTexts()
{
    for (TRtFindDialog* d : {SharedFind.get(), SharedReplace.get()})
        if (d)
            d->RefreshTexts();
}

void TRtFindDialog::Bind(TRtCustomRichText* RichText) { richText_ = RichText; }

// A miss is reported here. Replace reports its own misses.
void TRtFindDialog::FindNextClicked()
{
    if (!richText_)
        return;
    if (!richText_->Find(FindText->text(), Down->isChecked(), WholeWord->isChecked(), MatchCase->isChecked()))
        RtCommandDialogs().Message(this, fromAnsi(GetRtUIString(meTextNotFound)));
}

void TRtFindDialog::ReplaceClicked()
{
    // The direction is always down. Replace searches first when no hit of this text is selected,
    // so the first click selects a hit and the next one replaces it.
    if (richText_ && ReplaceText)
        richText_->Replace(FindText->text(), ReplaceText->text(), true, WholeWord->isChecked(),
                           MatchCase->isChecked());
}

void TRtFindDialog::ReplaceAllClicked()
{
    // The number of replacements that ReplaceAll returns is not shown.
    if (richText_ && ReplaceText)
        richText_->ReplaceAll(FindText->text(), ReplaceText->text(), WholeWord->isChecked(),
                              MatchCase->isChecked());
}
