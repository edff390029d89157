/*
 * Ties a rich-text edit control to its tool bar, rulers, gutter, action lists, find dialogs and
 * external scroll bars, and turns commands given by group and id into edits on the text engine.
 * Commands come in through Execute (from actions and other callers) or ExecuteValue (font, size,
 * colour and style values). RunCommand splits them by group into the Run… methods, which mostly
 * wrap their edit in RunChange so it sits between BeginChange and EndChange. After a command the
 * engine's change flags drive UpdateState, which reloads the attribute control setMode_, resets
 * the tracked button states and updates rulers, gutter and scroll bars. Only the rich text made
 * current by Activate drives the shared components, and Deactivate and the destructor let go of
 * them; embedded objects are registered on load and paste, and their controls' mouse events are
 * passed on through eventFilter.
 */
#include "RichText.h"

#include "Dialogs.h"
#include "RtActionTexts.h"
#include "RtDialogTexts.h"
#include "RtExtraData.h"
#include "RtFindDialog.h"
#include "RtGutter.h"
#include "RtNumbering.h"
#include "RtObject.h"
#include "RtRuler.h"
#include "RtTableSelect.h"
#include "RtToolBar.h"
#include "SysUtils.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

// Callbacks set from outside: RichTextCreated is called at the end of each constructor, and Print,
// when set and returning true, takes over the print command.
TRtEditorRegistry RtEditorRegistry;

namespace {

// The print dialog: the program's printer, all pages or a range, and the copies.
bool ShowPrintDialog(QWidget* Parent, int32_t MaxPage, int32_t& From, int32_t& To, int32_t& Copies)
{
    // From and To come in as the range to propose (0 for all pages) and go out the same way: a
    // range entered as 5 to 2 returns From 2 and To 5, and all pages returns 0 and 0. With MaxPage
    // 0 both spin boxes still allow page 1. A cancelled dialog changes nothing, the printer
    // included.
    QDialog dialog(Parent);
    dialog.setWindowTitle(RtDialogString(dtPrint));
    auto* form = new QFormLayout(&dialog);
    auto* printers = new QComboBox;
    TPrinter& printer = Printer();
    printers->addItems(printer.Printers());
    printers->setCurrentIndex(printer.PrinterIndex());
    form->addRow(RtDialogString(dtPrinter), printers);
    auto* all = new QRadioButton(RtDialogString(dtAllPages));
    auto* range = new QRadioButton(RtDialogString(dtPagesFrom));
    auto* first = new QSpinBox;
    auto* last = new QSpinBox;
    for (QSpinBox* box : {first, last})
        box->setRange(1, std::max(1, MaxPage));
    first->setValue(From > 0 ? From : 1);
    last->setValue(To > 0 ? To : std::max(1, MaxPage));
    (From > 0 ? range : all)->setChecked(true);
    form->addRow(all);
    auto* pages = new QHBoxLayout;
    pages->addWidget(first);
    pages->addWidget(new QLabel(RtDialogString(dtPagesTo)));
    pages->addWidget(last);
    form->addRow(range, pages);
    auto* copies = new QSpinBox;
    copies->setRange(1, 999);
    // Copies of 0 or less are shown as 1.
    copies->setValue(std::max(1, Copies));
    form->addRow(RtDialogString(dtCopies), copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The program's printer changes only when another entry was picked; an index of -1, as an
    // empty list gives, leaves it alone.
    if (printers->currentIndex() >= 0 && printers->currentIndex() != printer.PrinterIndex())
        printer.SetPrinterIndex(printers->currentIndex());
    From = range->isChecked() ? std::min(first->value(), last->value()) : 0;
    To = range->isChecked() ? std::max(first->value(), last->value()) : 0;
    Copies = copies->value();
    return true;
}

// The rich text activated last; read through Current and by the list actions' connections, and
// cleared when that control is destroyed.
TRtCustomRichText* CurrentRichText = nullptr;

// Bit of an id in a group's button state set.
uint32_t IdBit(int32_t Id) { return Id >= 0 && Id < 32 ? RtBitMask[size_t(Id)] : 0; }
// Group codes carry their group in multiples of 256: 768 gives slot 3, a negative code gives 0,
// and 5000 (which divides to 19) is held to 11. IdBit above yields 0 for ids outside 0 to 31, so
// such ids never set or test a bit.
size_t GroupIndex(int32_t Group) { return size_t(std::clamp(Group / 256, 0, 11)); }

// The style bit of each character-style command from rtcStyleBold on.
constexpr TOneWrtStyle StyleCommandBits[] = {afsBold,  afsItalic, afsUnderline, afsHyperLink, afsStrikeOut,
                                             afsSuper, afsSub,    afsHidden,    afsIsRTFCode, afsProtected};
// StyleCommandBits is indexed by Id minus FirstStyleCommand, so the style command ids must run
// consecutively in the order of that table.
constexpr int32_t FirstStyleCommand = rtcStyleBold;

}  // namespace

// Built once, on the first call, and shared by every caller: the stock dialogs for yes/no/cancel
// questions, messages, two file dialogs, text input, printer and paper, printing and the table
// picker.
TRtCommandDialogs& RtCommandDialogs()
{
    static TRtCommandDialogs dialogs{
        [](QWidget* Parent, const QString& Text) {
            // Returns the pressed standard button as an int.
            return int(QMessageBox::question(Parent, QGuiApplication::applicationDisplayName(), Text,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
        },
        [](QWidget* Parent, const QString& Text) {
            QMessageBox::information(Parent, QGuiApplication::applicationDisplayName(), Text);
        },
        [](QWidget* Parent, const QString& Filter, const QString& Dir, const QString& Name, int& FilterIndex) {
            // The first file dialog, which proposes a Name, passes true; the chosen filter comes
            // back only when a file was chosen, and an empty string stands for cancel.
            TFileDialogRequest request{true, Filter, FilterIndex, Dir, Name, QString()};
            if (!ExecuteFileDialog(Parent, request))
                return QString();
            FilterIndex = request.FilterIndex;
            return request.FileName;
        },
        [](QWidget* Parent, const QString& Filter, const QString& Dir, int& FilterIndex) {
            // The second file dialog passes false and no name; FilterIndex goes in but is not
            // written back.
            TFileDialogRequest request{false, Filter, FilterIndex, Dir, QString(), QString()};
            return ExecuteFileDialog(Parent, request) ? request.FileName : QString();
        },
        [](QWidget* Parent, const QString& Caption, const QString& Prompt, QString& Value) {
            // Value keeps its old text when the input is cancelled.
            bool ok = false;
            const QString s = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Value, &ok);
            if (ok)
                Value = s;
            return ok;
        },
        [](QWidget* Parent, QString& PrinterName, int32_t& PaperCode, int32_t& Width, int32_t& Height,
           bool& Landscape) {
            // The system's print dialog chooses the printer, its paper and the orientation.
            QPrinter printer(QPrinterInfo::printerInfo(PrinterName));
            // Width and Height are in twips, 20 to the point: 12240 by 15840 twips give a 612 by
            // 792 point page.
            printer.setPageSize(QPageSize(QSizeF(Width / 20.0, Height / 20.0), QPageSize::Point));
            printer.setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            QPrintDialog dialog(&printer, Parent);
            // Clearing the options leaves out the dialog's print-to-file, page-range and collate
            // choices.
            dialog.setOptions({});
            if (dialog.exec() != QDialog::Accepted)
                return false;
            // An empty printer name from the dialog keeps the name passed in.
            if (!printer.printerName().isEmpty())
                PrinterName = printer.printerName();
            const QPageSize size = printer.pageLayout().pageSize();
            PaperCode = PaperCodeOf(size.id());
            // A page size that has no known paper code is reported as DMPAPER_USER, with its own
            // twip size below.
            if (PaperCode == 0)
                PaperCode = DMPAPER_USER;
            const QSizeF pt = size.size(QPageSize::Point);
            // Back to twips: 612 points become 12240.
            Width = Round32(pt.width() * 20);
            Height = Round32(pt.height() * 20);
            Landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
            return true;
        },
        [](QWidget* Parent, int32_t MaxPage, int32_t& From, int32_t& To, int32_t& Copies) {
            return ShowPrintDialog(Parent, MaxPage, From, To, Copies);
        },
        [](QWidget* Parent, QWidget* Anchor, int32_t& Columns, int32_t& Rows, bool& Borders) {
            return ShowTableSelect(Parent, Anchor, Columns, Rows, Borders);
        },
    };
    return dialogs;
}

// setMode_ works on this control's engine; its OnApplied passes each applied attribute change to
// both the character and the paragraph handlers.
TRtCustomRichText::TRtCustomRichText(QWidget* Parent) : TRtCustomRtfEdit(Parent), setMode_(RtfText())
{
    RtfText()->Inserting = 1;
    setMode_.OnApplied = [this](TObject*) {
        if (OnCharacterAttrChange)
            OnCharacterAttrChange(this, &setMode_);
        if (OnParagraphAttrChange)
            OnParagraphAttrChange(this, &setMode_);
    };
    TRtRTFTextInput* e = RtfText();
    // Page-size changes reach the rulers and OnChangePageSize (once a load has ended).
    headerChange_ = e->Header()->OnChange;
    // headerChange_ holds the header's previous handler; it runs first here, and the destructor
    // puts it back.
    e->Header()->OnChange = [this](bool Repaint) {
        if (headerChange_)
            headerChange_(Repaint);
        // Both the control's own load flag and the engine's Loading flag hold the check back.
        if (!loadingText_ && !RtfText()->Loading)
            PageMaybeChanged();
    };
    // The cached page size and orientation let PageMaybeChanged tell a real page change from any
    // other header change.
    pageWidth_ = e->Header()->PageWidth();
    pageHeight_ = e->Header()->PageHeight();
    landscape_ = e->Header()->Landscape();
    e->OnLayerChange = [this](TObject*) {
        if (OnWorkOnTextChanged)
            OnWorkOnTextChanged(this, RtfText()->Layer);
    };
    // A paragraph pointer means a hot style became active at Index; a null one means it ended.
    e->OnHotStyle = [this](TObject*, TParagraph* Par, int32_t Index) {
        if (Par && OnActivateHotStyle)
            OnActivateHotStyle(this, Par, Index);
        else if (!Par && OnDeactivateHotStyle)
            OnDeactivateHotStyle(this);
    };
    e->OnChangeUndoStack = [this](TObject*) {
        if (OnUndoChange)
            OnUndoChange(this, RtfText()->UndoStack);
    };
    e->OnReferenceGetText = [this](TObject*, const AnsiString& Name, const AnsiString& Format, TTextObj* Ref,
                                   AnsiString& Text, bool& Done) {
        if (OnReferenceGetText)
            OnReferenceGetText(this, Name, Format, Ref, Text, Done);
    };
    e->OnGetFieldText = [this](TObject*, TRtObjectBase* Field, bool& Done) {
        // Without a handler the field text is empty and Done stays as the engine set it.
        return OnTextFieldGetText ? OnTextFieldGetText(this, Field, Done) : AnsiString();
    };
    e->OnGetFieldBounds = [this](TObject*, TRtObjectBase* Field, int32_t& Width, int32_t& Height, int32_t& Base) {
        if (OnTextFieldGetBounds)
            OnTextFieldGetBounds(this, Field, Width, Height, Base);
    };
    // A loaded object whose data is linked is registered before anything
    // paints it; it stays unloaded unless the registration fetched its picture.
    e->OnObjectLoadQuery = [this](TObject*, TRtObjectBase*& Obj, bool& Answer) {
        if (!Obj)
            return;
        RegisterObject(Obj);
        auto* image = dynamic_cast<TRtOImageObject*>(Obj);
        Answer = !(image && image->GetPicture());
    };
    // Announced last, once every engine handler is in place.
    if (RtEditorRegistry.RichTextCreated)
        RtEditorRegistry.RichTextCreated(this);
}

TRtCustomRichText::~TRtCustomRichText()
{
    // Releases gutter, rulers, tool bar and find dialogs while they may still point here.
    Deactivate();
    // A gutter inside the control goes after the engine: it lets go of its positions now.
    for (TRtCustomGutter* g : findChildren<TRtCustomGutter*>())
        if (g->RichText() == this)
            g->SetRichText(nullptr);
    // Balances the increment made in SetRtToolBar.
    if (toolBar_)
        --toolBar_->EditorCount;
    TRtRTFTextInput* e = RtfText();
    // The header gets its earlier handler back and the engine's other handlers are cleared, so
    // nothing the engine does afterwards calls into this object.
    e->Header()->OnChange = headerChange_;
    e->OnLayerChange = nullptr;
    e->OnHotStyle = nullptr;
    e->OnChangeUndoStack = nullptr;
    e->OnReferenceGetText = nullptr;
    e->OnGetFieldText = nullptr;
    e->OnGetFieldBounds = nullptr;
    e->OnObjectLoadQuery = nullptr;
    // Detaches the undo stack from the engine as well.
    SetRtUndoStack(nullptr);
    if (CurrentRichText == this)
        CurrentRichText = nullptr;
    // The shared find and replace dialogs go with the last rich text.
    const auto& controls = Controls();
    // The check skips this control, which Controls() may still list, and frees the dialogs only
    // when no other rich text is among the controls.
    if (std::none_of(controls.begin(), controls.end(),
                     [this](TRtCustomRtfEdit* C) { return C != this && dynamic_cast<TRtCustomRichText*>(C); }))
        TRtFindDialog::FreeShared();
}

// Null before any rich text was activated and after the current one was destroyed.
TRtCustomRichText* TRtCustomRichText::Current() { return CurrentRichText; }

namespace {

// The sizes a font offers (the usual list for a scalable font).
std::vector<int32_t> FontSizesOf(const AnsiString& Name)
{
    QList<int> sizes = QFontDatabase::pointSizes(fromAnsi(Name));
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    return {sizes.begin(), sizes.end()};
}

} // namespace

void TRtCustomRichText::Activate()
{
    // Being current first lets the components and list actions bound below find this control
    // through Current.
    CurrentRichText = this;
    // Both reload flags force a full reload of the attribute control, whatever the engine reports.
    setMode_.ReloadChar = setMode_.ReloadPar = true;
    setMode_.Reload();
    BindListActions();
    if (gutter_)
        gutter_->SetRichText(this);
    if (ruler_)
        ruler_->SetRichText(this);
    if (vertRuler_)
        vertRuler_->SetRichText(this);
    if (toolBar_) {
        toolBar_->SetRichText(this);
        // Font sizes and button states are pushed only with a tool bar; both methods also check
        // that the tool bar shows this control.
        ShowFontSizes();
        PushButtonStates();
    }
    UpdateRulers();
    // The find and replace dialogs work on the rich text activated last.
    for (bool replace : {false, true})
        if (TRtFindDialog* d = TRtFindDialog::Existing(replace))
            d->Bind(this);
}

void TRtCustomRichText::ShowFontSizes()
{
    // Only a tool bar bound to this control is updated.
    if (!toolBar_ || toolBar_->RichText() != this)
        return;
    const AnsiString name = setMode_.FontName();
    // The size list is cached by font name and built again only when the font changes or the cache
    // is empty.
    if (fontSizes_.empty() || name != sizesFont_) {
        fontSizes_ = FontSizesOf(name);
        sizesFont_ = name;
    }
    toolBar_->SetFontSizes(fontSizes_, setMode_.Size());
}

void TRtCustomRichText::Deactivate()
{
    // Each component is released only when bound to this control, so one already taken over by
    // another rich text is left alone.
    if (gutter_ && gutter_->RichText() == this)
        gutter_->SetRichText(nullptr);
    if (ruler_ && ruler_->RichText() == this)
        ruler_->SetRichText(nullptr);
    if (vertRuler_ && vertRuler_->RichText() == this)
        vertRuler_->SetRichText(nullptr);
    if (toolBar_ && toolBar_->RichText() == this)
        toolBar_->SetRichText(nullptr);
    for (bool replace : {false, true})
        if (TRtFindDialog* d = TRtFindDialog::Existing(replace); d && d->Bound() == this)
            d->Bind(nullptr);
}

void TRtCustomRichText::moveEvent(QMoveEvent* Event)
{
    // A focused control activates again so the rulers are refreshed from its new position and
    // size.
    TRtCustomRtfEdit::moveEvent(Event);
    if (hasFocus())
        Activate();
}

void TRtCustomRichText::resizeEvent(QResizeEvent* Event)
{
    TRtCustomRtfEdit::resizeEvent(Event);
    if (hasFocus())
        Activate();
}

// ---- linked components ---------------------------------------------------------------------------------

void TRtCustomRichText::SetRtToolBar(TRtToolBar* ToolBar)
{
    // Setting the same tool bar again is ignored, so EditorCount is not raised twice.
    if (ToolBar == toolBar_)
        return;
    if (toolBar_) {
        // EditorCount counts the rich texts linked to a tool bar; the old one loses this control
        // and is released if it was showing it.
        --toolBar_->EditorCount;
        if (toolBar_->RichText() == this)
            toolBar_->SetRichText(nullptr);
    }
    toolBar_ = ToolBar;
    if (toolBar_) {
        ++toolBar_->EditorCount;
        // A newly linked tool bar takes this control at once, even when another rich text is
        // current.
        toolBar_->SetRichText(this);
        PushButtonStates();
    }
}

void TRtCustomRichText::PushButtonStates()
{
    if (!toolBar_ || toolBar_->RichText() != this)
        return;
    // Slots from 1 and ids 1 to 31 are sent, slot 0 is skipped; slot 3 goes out as group code 768,
    // the form SetButtonState and ButtonDown take.
    for (int32_t group = 1; group < int32_t(buttonsDown_.size()); ++group)
        for (int32_t id = 1; id < 32; ++id)
            toolBar_->SetButtonDown(group * 256, id, ButtonDown(group * 256, id));
}

void TRtCustomRichText::SetRtRuler(TRtBasicRulerType* Ruler)
{
    // The old ruler is released only if it showed this control; the new one is bound at once only
    // when this control is current, otherwise the next Activate binds it.
    if (ruler_ && ruler_->RichText() == this)
        ruler_->SetRichText(nullptr);
    ruler_ = Ruler;
    if (ruler_ && CurrentRichText == this) {
        ruler_->SetRichText(this);
        UpdateRulers();
    }
}

void TRtCustomRichText::SetRtVertRuler(TRtBasicRulerType* Ruler)
{
    if (vertRuler_ && vertRuler_->RichText() == this)
        vertRuler_->SetRichText(nullptr);
    vertRuler_ = Ruler;
    if (vertRuler_ && CurrentRichText == this) {
        vertRuler_->SetRichText(this);
        UpdateRulers();
    }
}

void TRtCustomRichText::SetRtGutter(TRtCustomGutter* Gutter)
{
    if (gutter_ && gutter_->RichText() == this)
        gutter_->SetRichText(nullptr);
    gutter_ = Gutter;
    if (gutter_ && CurrentRichText == this)
        gutter_->SetRichText(this);
}

void TRtCustomRichText::SetActionList(QObject* List)
{
    // The list's actions get their shared connection below, and listActions_ holds them for the
    // checked states SetButtonState sets.
    actionList_ = List;
    listActions_.SetList(List);
    BindListActions();
}

void TRtCustomRichText::BindListActions()
{
    if (!actionList_)
        return;
    // Only the list's direct children count.
    for (TRtAction* a : actionList_->findChildren<TRtAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        // One connection per action: it works on the current rich text of its list.
        if (a->property("rtListBound").toBool())
            continue;
        // The marker stays on the action, so a later SetActionList on another control with the
        // same list adds no second connection.
        a->setProperty("rtListBound", true);
        connect(a, &QAction::triggered, a, [a](bool Checked) {
            TRtCustomRichText* rt = TRtCustomRichText::Current();
            // A trigger reaches the current rich text only when that control uses this action's
            // list; otherwise it is dropped.
            if (!rt || rt->ActionList() != a->parent())
                return;
            // A checkable action being unchecked is sent as a release, anything else as a click.
            uint8_t state = !a->isCheckable() || Checked ? rtcmdClick : rtcmdRelease;
            rt->Execute(a->Group, a->Id, state);
        });
    }
}

void TRtCustomRichText::SetExternVerScrollBar(QScrollBar* Bar)
{
    // Only the old bar's connections to this control are cut; its other connections stay.
    if (externVer_)
        disconnect(externVer_, nullptr, this, nullptr);
    externVer_ = Bar;
    // Moving the outside bar scrolls the control; the control's own scrolling reaches the outside
    // bar through SyncExternScrollBars.
    if (Bar)
        connect(Bar, &QScrollBar::valueChanged, this, [this](int Value) { verticalScrollBar()->setValue(Value); });
    SyncExternScrollBars();
}

void TRtCustomRichText::SetExternHorScrollBar(QScrollBar* Bar)
{
    if (externHor_)
        disconnect(externHor_, nullptr, this, nullptr);
    externHor_ = Bar;
    if (Bar)
        connect(Bar, &QScrollBar::valueChanged, this, [this](int Value) { horizontalScrollBar()->setValue(Value); });
    SyncExternScrollBars();
}

void TRtCustomRichText::SyncExternScrollBars()
{
    for (auto [outside, own] : {std::pair{externVer_.data(), verticalScrollBar()},
                                std::pair{externHor_.data(), horizontalScrollBar()}}) {
        if (!outside)
            continue;
        // Signals are blocked while range and value are copied, so setting the outside bar does
        // not scroll the control again through its connection.
        const QSignalBlocker block(outside);
        outside->setRange(own->minimum(), own->maximum());
        outside->setPageStep(own->pageStep());
        outside->setSingleStep(own->singleStep());
        outside->setValue(own->value());
    }
}

void TRtCustomRichText::scrollContentsBy(int Dx, int Dy)
{
    // After each scroll the outside bars, rulers and gutter follow the new position.
    TRtCustomRtfEdit::scrollContentsBy(Dx, Dy);
    SyncExternScrollBars();
    UpdateRulers();
    if (gutter_ && gutter_->RichText() == this)
        gutter_->update();
}

void TRtCustomRichText::UpdateRulers()
{
    TRtRTFTextInput* e = RtfText();
    const TTextHeader* h = e->Header();
    // Twips to pixels at the current zoom.
    auto px = [e](int32_t Twips) { return int32_t(MulDiv(Twips, e->ScreenResolution * e->Zooming, 144000)); };
    const bool pageView = (e->LayoutFlags & lfPageLayoutView) != 0;
    // The horizontal ruler's zero is the screen position of the text's left edge, plus XOffset.
    const int32_t offset = e->DocToScreen(e->LeftX) + XOffset;
    if (ruler_ && ruler_->RichText() == this) {
        // Wrapped at the window the text area is the window; on a page it lies within the margins.
        const int32_t extent = pageView ? px(h->PageWidth()) : viewport()->width();
        const int32_t leftMargin = pageView ? px(h->LeftMargin()) : 0;
        const int32_t rightMargin = pageView ? px(h->RightMargin()) : 0;
        ruler_->SetPage(offset, extent, leftMargin, rightMargin);
        int32_t left = 0, first = 0, right = 0;
        std::vector<TRtRulerTab> tabs;
        // Without a cursor paragraph the ruler shows zero indents and no tabs.
        if (const TParagraph* p = e->CursorPar) {
            left = px(p->IndentLeft);
            // The first-line indent is relative to the left indent, so its marker stands at their
            // sum: left 720 and first -360 put it at 360 twips.
            first = px(p->IndentLeft + p->IndentFirst);
            right = px(p->IndentRight);
            // Each set bit i of the paragraph's tab mask selects header tab i: a mask of binary
            // 101 shows tabs 0 and 2.
            for (size_t i = 0; i < h->Tabs.size(); ++i)
                if ((p->Tabs >> i) & 1)
                    tabs.push_back({px(h->Tabs[i].Pos), h->Tabs[i].Kind});
        }
        ruler_->SetIndents(left, first, right, tabs);
    }
    // The vertical ruler counts from the text's top, so its offset is the negated screen position
    // of TopY plus YOffset.
    if (vertRuler_ && vertRuler_->RichText() == this)
        vertRuler_->SetPage(-e->DocToScreen(e->TopY) + YOffset, pageView ? px(h->PageHeight()) : viewport()->height(),
                            pageView ? px(h->TopMargin()) : 0, pageView ? px(h->BottomMargin()) : 0);
}

void TRtCustomRichText::SetWYSIWYG(bool Value)
{
    if (Value == wysiwyg_)
        return;
    wysiwyg_ = Value;
    // On, the text is laid out at the printer's resolution; off, it returns to normal screen
    // resolution; either way the view is rebuilt.
    if (Value)
        MeasureForPrinter();
    else
        RtfText()->SetScreenResMode(rmNormal);
    RefreshView();
    UpdateRulers();
}

void TRtCustomRichText::MeasureForPrinter(bool Force)
{
    TRtRTFTextInput* e = RtfText();
    // The fixed-resolution layout, at the printer's resolution, painted scaled
    // to the screen; the page-scaling print loop prints it as it stands.
    e->SetScreenResMode(rm1440);
    const int32_t dpi = RtPrinter().LogPixelsY();
    // A dpi of 0 or less leaves the layout alone; otherwise it is rebuilt only when the resolution
    // differs from the last one or Force asks for it.
    if (dpi > 0 && (Force || dpi != e->FixedResolution)) {
        e->FixedResolution = dpi;
        e->UpdateResolution();
        // Width tables measured at the old resolution are dropped before the layout is redone.
        e->InvalidateWidthTables();
        e->UpdateLayout();
        e->Refresh();
    }
}

void TRtCustomRichText::PageMaybeChanged()
{
    const TTextHeader* h = RtfText()->Header();
    // Every header change updates the rulers; OnChangePageSize fires only when width, height or
    // orientation really changed, such as turning a portrait page to landscape.
    if (h->PageWidth() == pageWidth_ && h->PageHeight() == pageHeight_ && h->Landscape() == landscape_) {
        UpdateRulers();
        return;
    }
    pageWidth_ = h->PageWidth();
    pageHeight_ = h->PageHeight();
    landscape_ = h->Landscape();
    UpdateRulers();
    if (OnChangePageSize)
        OnChangePageSize(this);
}


void TRtCustomRichText::Clear()
{
    DropTypeAhead();
    RtfText()->Clear();
    ApplyDefaultFont();
    // Reset so the next hidden-style command starts by hiding text again.
    hiddenText_ = false;
    SetModified(false);
    setMode_.Reload();
    RefreshView();
}

void TRtCustomRichText::LoadFromStream(TStream* Stream, const AnsiString& FormatName)
{
    // The text's page counts once the whole text is in.
    loadingText_ = true;
    try {
        TRtCustomRtfEdit::LoadFromStream(Stream, FormatName);
    } catch (...) {
        // The flag is reset before rethrowing, so later header changes are handled again.
        loadingText_ = false;
        throw;
    }
    loadingText_ = false;
    // Once loaded, objects get their handlers, the page is compared once, the control is activated
    // and the change is closed.
    RegisterObjects();
    PageMaybeChanged();
    Activate();
    EndChange();
}

void TRtCustomRichText::PasteFromClipboard()
{
    TRtCustomRtfEdit::PasteFromClipboard();
    // Pasted objects get their handlers like loaded ones; objects registered before are registered
    // again.
    RegisterObjects();
}

void TRtCustomRichText::RegisterObjects()
{
    // Walks the engine's object reference list, taking each item as a TRtObjRefItem; entries
    // without an object are skipped.
    for (TRtListItem* it = RtfText()->ObjRefList()->FirstItem(); it; it = it->Next)
        if (TRtObjectBase* obj = static_cast<TRtObjRefItem*>(it)->Obj.Object)
            RegisterObject(obj);
}

// ---- state --------------------------------------------------------------------------------------------------

void TRtCustomRichText::SetButtonState(int32_t Group, int32_t Id, bool Down)
{
    // The state is stored first, then sent on to the directly bound actions, the current list's
    // actions, the tool bar and OnButtonState.
    uint32_t& set = buttonsDown_[GroupIndex(Group)];
    set = Down ? set | IdBit(Id) : set & ~IdBit(Id);
    // setChecked on an action emits toggled, not triggered, so no command runs from here.
    for (TRtAction* a : actions_)
        if (a->Group == Group && a->Id == Id && a->isCheckable())
            a->setChecked(Down);
    if (CurrentRichText == this)
        listActions_.ForEach(Group, Id, [Down](TRtAction* A) {
            if (A->isCheckable()) {
                const QSignalBlocker block(A);
                A->setChecked(Down);
            }
        });
    if (toolBar_ && toolBar_->RichText() == this)
        toolBar_->SetButtonDown(Group, Id, Down);
    if (OnButtonState)
        OnButtonState(this, Group, Id, Down);
}

bool TRtCustomRichText::ButtonDown(int32_t Group, int32_t Id) const
{
    // Reads the bit SetButtonState stores; an out-of-range group reads its clamped slot, and an
    // out-of-range id tests no bit and reads false.
    return (buttonsDown_[GroupIndex(Group)] & IdBit(Id)) != 0;
}

void TRtCustomRichText::EngineChanged() { UpdateState(); }

void TRtCustomRichText::UpdateState()
{
    TRtRTFTextInput* e = RtfText();
    // The flags are taken and cleared at once, so a change reported during this update waits for
    // the next one.
    const uint32_t mask = e->ChangeFlags;
    e->ChangeFlags = 0;
    // While the lock is up, Execute and ExecuteValue return at once, so nothing set off by the
    // state changes below runs a command.
    ++CommandLock;
    // The fit buttons follow the zoom mode on every update, whatever changed.
    SetButtonState(rtgView, rtcViewFitWidth, AutoZoom() == rtAutoZoomWidth);
    SetButtonState(rtgView, rtcViewFitPage, AutoZoom() == rtAutoZoomFullPage);
    // The attribute control reloads on a change or when it was told to.
    if ((mask & (rtchCharAttr | rtchParAttr | rtchCursor)) || setMode_.ReloadChar || setMode_.ReloadPar)
        setMode_.Reload();
    if (mask & (rtchCharAttr | rtchCursor)) {
        const WrtStyle s = e->CurrentAttr.Style;
        // Style buttons from rtcStyleBold on get the bits of StyleCommandBits in order: bold,
        // italic, underline and so on.
        int32_t id = FirstStyleCommand;
        for (TOneWrtStyle bit : StyleCommandBits)
            SetButtonState(rtgStyle, id++, s.Has(bit));
        if (OnCharacterAttrChange)
            OnCharacterAttrChange(this, &setMode_);
        ShowFontSizes();
    }
    if (mask & (rtchParAttr | rtchCursor)) {
        const TParAlign align = setMode_.Alignment();
        SetButtonState(rtgAlign, rtcAlignLeft, align == paralLeft);
        SetButtonState(rtgAlign, rtcAlignRight, align == paralRight);
        // Justified alignment is paralBlock.
        SetButtonState(rtgAlign, rtcAlignJustified, align == paralBlock);
        SetButtonState(rtgAlign, rtcAlignCenter, align == paralCenter);
        SetButtonState(rtgParagraph, rtcParagraphProtect, setMode_.ParProtect());
        SetButtonState(rtgParagraph, rtcParagraphKeep, setMode_.ParKeep());
        const TRtNumberStyle n = setMode_.OutlineStyle();
        SetButtonState(rtgNumbering, rtcNumberingBullets, n == rt_bullet);
        // Any numbering style other than none and bullets counts as numbers.
        SetButtonState(rtgNumbering, rtcNumberingNumbers, n != rt_none && n != rt_bullet);
        if (OnParagraphAttrChange)
            OnParagraphAttrChange(this, &setMode_);
        if (OnUpdateParAttr)
            OnUpdateParAttr(this);
    }
    // The rulers also follow horizontal scrolling.
    if (mask & (rtchParAttr | rtchCursor | rtchHorzScroll))
        UpdateRulers();
    if (mask & rtchCursor)
        SendEditState();
    // Scroll ranges and outside bars are synced after the lock drops, on every call.
    --CommandLock;
    UpdateScrollRanges();
    SyncExternScrollBars();
    if (gutter_ && gutter_->RichText() == this)
        gutter_->update();
}

// ---- the dispatcher -------------------------------------------------------------------------------------------

void TRtCustomRichText::Execute(int32_t Group, int32_t Id, uint8_t& State, const AnsiString& Text)
{
    // A state of 0 marks a command already handled; calls under CommandLock are dropped.
    if (CommandLock > 0 || State == 0)
        return;
    bool click = State == rtcmdClick;
    // A click flips the stored down state before the command runs; once the command is handled,
    // UpdateState sets the buttons it tracks to what the text shows.
    if (click)
        buttonsDown_[GroupIndex(Group)] ^= IdBit(Id);
    if (Group == rtgTable) {
        // Table commands always run as clicks.
        click = true;
        // State is written back so the caller sees the table command as a click.
        State = rtcmdClick;
    }
    // Each command opens a new undo level, so it can be undone on its own.
    RtfText()->NewUndoLevel();
    if (RunCommand(Group, Id, click, Text)) {
        // A handled command sets State to 0 and reports both attribute kinds as changed, so
        // UpdateState reloads everything and resets the tracked buttons.
        State = 0;
        RepaintAll();
        RtfText()->NotifyChange(rtchCharAttr | rtchParAttr);
        UpdateState();
    }
}

void TRtCustomRichText::AttributeChange(WrtStyle Style, bool On)
{
    TAttr a;
    a.Style = Style;
    // An empty style set uses cmStyle, which rtcStyleNormal relies on; otherwise On adds the style
    // and off uses the other mode.
    RtfText()->ChangeSelCharAttr(a, Style.Empty() ? cmStyle : On ? cmAddStyle : 0x400);
    RtfText()->ReformatText(nullptr);
    RtfText()->Refresh();
}

void TRtCustomRichText::SetBorders(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Inner)
{
    TRtRTFTextInput* e = RtfText();
    if (!e->CursorPar || !(e->CursorPar->Flags & parfTableCell))
        return;
    // Without marked cells the cursor's cell is marked for the command alone: a mark left behind
    // would make the next deletion empty a cell the user never marked.
    const bool cursorCellOnly = e->MarkedCells == 0;
    if (cursorCellOnly)
        e->MarkCellBlock(e->CursorPar, e->CursorPar);
    e->SetMarkedCellBorders(Left, Top, Right, Bottom, Inner);
    // Cells are painted by their cell record's edges: they follow the paragraph's.
    for (TParagraph* p = e->FirstPar; p; p = p->Next)
        if ((p->Flags & parfMarked) && (p->Flags & parfTableCell))
            SyncCellBorders(p);
    // Only the mark made here is cleared; cells the user had marked stay marked.
    if (cursorCellOnly)
        e->ClearCellMarks();
    e->ReformatText(nullptr);
    e->Refresh();
}

void TRtCustomRichText::StartSpellCheck(int32_t Mode)
{
    TRtRTFTextInput* e = RtfText();
    // Mode 3 clears the misspelled and checked marks from every character of every line before the
    // handler runs, so the handler sees a text with nothing checked.
    if (Mode == 3) {
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                if (l->Attrs)
                    for (int32_t i = 0; i < l->Length; ++i) {
                        l->Attrs[i].Style.Exclude(afsMisSpelled);
                        l->Attrs[i].Style.Exclude(afsWasChecked);
                    }
        e->Refresh();
    }
    if (OnStartSpellCheck)
        OnStartSpellCheck(this, Mode);
    // Mode 2 checks every paragraph after the handler has run; modes 0 and 1 only call the
    // handler.
    if (Mode == 2)
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            e->SpellCheckParagraph(p, true);
}

void TRtCustomRichText::Renumber()
{
    // Numbers are recounted before the text is laid out again, so the new layout shows them.
    RtfText()->UpdateNumbering();
    RtfText()->ReformatText(nullptr);
    RtfText()->Refresh();
}

bool TRtCustomRichText::RunChange(const std::function<void()>& Fn)
{
    // If BeginChange refuses, Fn does not run, and false tells Execute the command was not
    // handled.
    if (!BeginChange())
        return false;
    Fn();
    EndChange();
    // Whatever the change did to the layout, the caret stands where it now puts the cursor.
    UpdateCaret();
    return true;
}

bool TRtCustomRichText::RunCommand(int32_t Group, int32_t Id, bool Click, const AnsiString& Text)
{
    // The low byte of a group code carries nothing.
    const int32_t group = Group / 256 * 256;
    // A release, such as a checkable action being unchecked, goes to RunRelease with the cleaned
    // group.
    if (!Click)
        return RunRelease(group, Id);
    switch (group) {
    case rtgStyle: return RunStyleCommand(Id);
    case rtgAlign: {
        static const TParAlign aligns[] = {paralLeft, paralRight, paralBlock, paralCenter};
        // aligns follows the ids rtcAlignLeft to rtcAlignCenter, which must stay consecutive in
        // this order.
        if (Id < rtcAlignLeft || Id > rtcAlignCenter)
            return false;
        return RunChange([&] { setMode_.SetAlignment(aligns[Id - rtcAlignLeft]); });
    }
    case rtgEdit: return RunEditCommand(Id);
    case rtgFile: return RunFileCommand(Id);
    case rtgView: return RunViewCommand(Id);
    case rtgParagraph: return RunChange([&] { ToggleParagraphFlag(Id); });
    case rtgTable: return RunTableCommand(Id);
    case rtgNumbering: return RunNumberingCommand(Id);
    case rtgInsert:
        switch (Id) {
        case rtcInsertNumber: return RunChange([&] { InsertNumberField("PAGE"); });
        case rtcInsertField: return RunChange([&] { InsertField(Text, Text); });
        case rtcInsertHyperlink: EditHyperlink(); return true;
        default: return false;
        }
    default: return false;
    }
}

bool TRtCustomRichText::RunRelease(int32_t Group, int32_t Id)
{
    switch (Group) {
    case rtgStyle:
        // Letting go of a style button removes that style from the selection; hidden text instead
        // gets the hiddenText_ state as it stands.
        if (Id >= FirstStyleCommand && Id <= rtcStyleProtected) {
            return RunChange([&] {
                if (Id == rtcStyleHidden)
                    AttributeChange({afsHidden}, hiddenText_);
                else
                    AttributeChange({StyleCommandBits[Id - FirstStyleCommand]}, false);
            });
        }
        return false;
    case rtgEdit:
        // Releasing select all or hide selection just drops the selection.
        if (Id == rtcEditSelectAll || Id == rtcEditHideSelection) {
            DropSelection();
            viewport()->update();
            return true;
        }
        if (Id == rtcEditSpellAsYouGo) {
            // Releasing spell-as-you-go clears every spelling mark through mode 3.
            StartSpellCheck(3);
            return true;
        }
        return false;
    case rtgView:
        if (Id == rtcViewFitWidth || Id == rtcViewFitPage) {
            // Releasing either fit button turns automatic zoom off.
            SetAutoZoom(rtAutoZoomOff);
            return true;
        }
        return false;
    // Paragraph flags toggle on release as on click, so either state flips them.
    case rtgParagraph: return RunChange([&] { ToggleParagraphFlag(Id); });
    case rtgNumbering:
        if (Id >= rtcNumberingBullets && Id <= rtcNumberingPriorLevel)
            return RunChange([&] { setMode_.SetNumberStyle(0); });
        if (Id == rtcNumberingOutline) {
            setMode_.SetOutlineMode(false);
            return true;
        }
        return false;
    default: return false;
    }
}

void TRtCustomRichText::ToggleParagraphFlag(int32_t Id)
{
    // Any id but rtcParagraphProtect toggles keep.
    if (Id == rtcParagraphProtect)
        setMode_.SetParProtect(!setMode_.ParProtect());
    else
        setMode_.SetParKeep(!setMode_.ParKeep());
}

bool TRtCustomRichText::RunStyleCommand(int32_t Id)
{
    // Ids outside rtcStyleNormal to rtcStyleProtected are not handled.
    if (Id < rtcStyleNormal || Id > rtcStyleProtected)
        return false;
    return RunChange([&] {
        if (Id == rtcStyleNormal)
            AttributeChange({}, true);
        else if (Id == rtcStyleSuper) {
            // Superscript and subscript exclude each other: the other one is removed first.
            AttributeChange({afsSub}, false);
            AttributeChange({afsSuper}, true);
        } else if (Id == rtcStyleSub) {
            AttributeChange({afsSuper}, false);
            AttributeChange({afsSub}, true);
        } else if (Id == rtcStyleHidden) {
            // Hidden flips with hiddenText_, which tracks what the last command set, not what the
            // selection holds.
            AttributeChange({afsHidden}, !hiddenText_);
            hiddenText_ = !hiddenText_;
        } else
            AttributeChange({StyleCommandBits[Id - FirstStyleCommand]}, true);
    });
}

bool TRtCustomRichText::RunEditCommand(int32_t Id)
{
    switch (Id) {
    case rtcEditCopy: CopyToClipboard(); return true;
    // Cut and paste change the text and go through RunChange; copy, find, undo and redo do not.
    case rtcEditCut: return RunChange([&] { CutToClipboard(); });
    case rtcEditPaste: return RunChange([&] { PasteFromClipboard(); });
    case rtcEditSelectAll: SelectAll(); return true;
    case rtcEditHideSelection:
        DropSelection();
        viewport()->update();
        return true;
    case rtcEditFind: ShowFindDialog(); return true;
    case rtcEditReplace:
        if (!ReadOnly)
            ShowReplaceDialog();
        return true;
    case rtcEditSpellcheck: StartSpellCheck(0); return true;
    case rtcEditUndo: Undo(); return true;
    case rtcEditFindNext: return true;
    case rtcEditDeleteText:
        // Deletion runs only with a complete selection; without one the command still counts as
        // handled.
        if (RtfText()->HasCompleteSelection())
            return RunChange([&] { ClearSelection(); });
        return true;
    case rtcEditRedo: Redo(); return true;
    case rtcEditSpellAsYouGo: StartSpellCheck(1); return true;
    case rtcEditThesaurus: StartSpellCheck(2); return true;
    default: return false;
    }
}

bool TRtCustomRichText::RunFileCommand(int32_t Id)
{
    switch (Id) {
    case rtcFileNew:
        // The text is cleared only when AskForSave agrees.
        if (AskForSave())
            Clear();
        return true;
    case rtcFileOpen: Open(); return true;
    case rtcFileSave: Save(); return true;
    case rtcFileClose: Close(); return true;
    default: return false;   // rtcFileExit belongs to the application
    }
}

bool TRtCustomRichText::RunViewCommand(int32_t Id)
{
    switch (Id) {
    case rtcViewPrint:
        // A registry Print hook that returns true has printed; otherwise the text goes to
        // PrintText with 0 and 0.
        if (!RtEditorRegistry.Print || !RtEditorRegistry.Print(this))
            PrintText(0, 0);
        return true;
    case rtcViewPrintDialog: PrintDialog(); return true;
    case rtcViewPrinterSetup: PrinterSetup(); return true;
    case rtcViewFitWidth:
        SetAutoZoom(AutoZoom() == rtAutoZoomWidth ? rtAutoZoomOff : rtAutoZoomWidth);
        return true;
    case rtcViewFitPage:
        SetAutoZoom(AutoZoom() == rtAutoZoomFullPage ? rtAutoZoomOff : rtAutoZoomFullPage);
        return true;
    case rtcViewZoomIn: ZoomIn(); return true;
    case rtcViewZoomOut: ZoomOut(); return true;
    case rtcViewNextPage:
    // The target page is the cursor's page plus or minus one; GoToPage ignores a negative one.
    case rtcViewPriorPage: GoToPage(RtfText()->GetCursorPageNr() + (Id == rtcViewNextPage ? 1 : -1)); return true;
    default: return false;
    }
}

void TRtCustomRichText::GoToPage(int32_t Page)
{
    TRtRTFTextInput* e = RtfText();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int32_t pos = 0;
    if (Page < 0)
        return;
    e->FindPageStart(Page, par, pos, line);
    // Nothing moves when the page has no start.
    if (par && line) {
        DropSelection();
        e->CursorPar = par;
        e->CursorLine = line;
        e->CursorPos = 0;
        // Set only around this ShowCursor call, so the page's first line goes to the top without
        // affecting later cursor moves.
        e->CursorLineToTop = true;
        e->ShowCursor();
        e->CursorLineToTop = false;
        e->Refresh();
        UpdateCaret();
    }
}

bool TRtCustomRichText::RunTableCommand(int32_t Id)
{
    TRtRTFTextInput* e = RtfText();
    switch (Id) {
    case rtcTableCreate: {
        int32_t columns = 0, rows = 0;
        bool borders = true;
        // The picker opens at the command's tool-bar button.
        QWidget* anchor = toolBar_ && toolBar_->RichText() == this ? toolBar_->Button(rtgTable, Id) : nullptr;
        // A cancelled picker inserts nothing; the command still counts as handled and the view is
        // repainted either way.
        if (RtCommandDialogs().PickTable && RtCommandDialogs().PickTable(this, anchor, columns, rows, borders))
            RunChange([&] { InsertTable(columns, rows, borders); });
        viewport()->update();
        return true;
    }
    case rtcTableBordersOff: return RunChange([&] { SetBorders(2, 2, 2, 2, 2); });
    case rtcTableLeftBorders: return RunChange([&] { SetBorders(1, 0, 0, 0, 0); });
    case rtcTableTopBorders: return RunChange([&] { SetBorders(0, 1, 0, 0, 0); });
    case rtcTableBottomBorders: return RunChange([&] { SetBorders(0, 0, 0, 1, 0); });
    case rtcTableRightBorders: return RunChange([&] { SetBorders(0, 0, 1, 0, 0); });
    case rtcTableSelectRow: SelectCurrentRow(); return true;
    case rtcTableInsertRow: return RunChange([&] { InsertRow(); });
    case rtcTableDeleteRow: return RunChange([&] { DeleteRow(); });
    case rtcTableDeleteColumn:
    case rtcTableInsertColumn:
    case rtcTableSelectColumn:
        // Outside a table cell the column commands do nothing but count as handled.
        if (!e->CursorPar || !(e->CursorPar->Flags & parfTableCell))
            return true;
        // Selecting a column changes no text, so it runs outside RunChange.
        if (Id == rtcTableSelectColumn) {
            e->SelectTableColumn(e->CursorPar);
            e->Refresh();
            return true;
        }
        return RunChange([&] {
            e->SelectTableColumn(e->CursorPar);
            Id == rtcTableDeleteColumn ? e->DeleteMarkedCells() : e->SplitMarkedCells();
            // The column's selection ran from its top cell to its bottom one, over the cells of the
            // other columns between them: it goes with the column's marks.
            e->ClearSelection(false);
            e->ReformatText(nullptr);
            e->Refresh();
        });
    case rtcTableSplitCell:
    case rtcTableCombineCells:
        if (!e->CursorPar || !(e->CursorPar->Flags & parfTableCell))
            return true;
        return RunChange([&] {
            // With no marked cells the cursor's cell is marked and acted on alone.
            if (e->MarkedCells == 0)
                e->MarkCellBlock(e->CursorPar, e->CursorPar);
            Id == rtcTableSplitCell ? e->SplitMarkedCells() : e->CombineMarkedCells();
            e->ReformatText(nullptr);
            e->Refresh();
        });
    case rtcTableBordersOn: return RunChange([&] { SetBorders(1, 1, 1, 1, 1); });
    case rtcTableInnerBorders: return RunChange([&] { SetBorders(0, 0, 0, 0, 1); });
    case rtcTableOuterBorders: return RunChange([&] { SetBorders(1, 1, 1, 1, 0); });
    default: return false;
    }
}

bool TRtCustomRichText::RunNumberingCommand(int32_t Id)
{
    TRtRTFTextInput* e = RtfText();
    switch (Id) {
    case rtcNumberingBullets: return RunChange([&] { setMode_.SetOutlineStyle(rt_bullet); });
    case rtcNumberingNumbers:
        return RunChange([&] {
            // Continue the nearest numbering before (or after) the cursor.
            auto numbered = [&](TParagraph* p) {
                // A paragraph counts when its list and level have a style other than bullets or
                // none; it then yields the list's number, else 0.
                const TRtRTFNumberingStyle* s = p->Number ? e->NumberingStyles()->FindStyle(p->Number, p->NumLevel) : nullptr;
                return s && s->Style != rt_bullet && s->Style != rt_none ? p->Number : 0;
            };
            int32_t number = 0;
            // The search goes backward first, then forward: with list 7 three paragraphs up, the
            // cursor's paragraph joins list 7; with no numbered paragraph anywhere a new rt_1
            // style starts.
            for (TParagraph* p = e->CursorPar ? e->CursorPar->Prior : nullptr; p && !number; p = p->Prior)
                number = numbered(p);
            for (TParagraph* p = e->CursorPar ? e->CursorPar->Next : nullptr; p && !number; p = p->Next)
                number = numbered(p);
            if (number)
                setMode_.SetNumberStyle(number);
            else
                setMode_.SetOutlineStyle(rt_1);
        });
    case rtcNumberingNextLevel: return RunChange([&] { setMode_.IncLevel(); });
    case rtcNumberingPriorLevel: return RunChange([&] { setMode_.DecLevel(); });
    // Outline mode is switched on outside RunChange, and the numbers are recounted.
    case rtcNumberingOutline: setMode_.SetOutlineMode(true); Renumber(); return true;
    case rtcNumberingOutlineUp: return RunChange([&] { e->IncOutlineLevel(); Renumber(); });
    case rtcNumberingOutlineDown: return RunChange([&] { e->DecOutlineLevel(); Renumber(); });
    default: return false;
    }
}

void TRtCustomRichText::ExecuteValue(int32_t Group, int32_t Id, int32_t Number, const AnsiString& Text)
{
    // Only rtgValue commands run, never under the lock and only if BeginChange agrees; EndChange
    // closes every case, unknown ids included.
    if (CommandLock > 0 || Group != rtgValue || !BeginChange())
        return;
    TRtRTFTextInput* e = RtfText();
    switch (Id) {
    case rtcValueFontName: {
        // The current font's charset is used for the lookup by name; the font index read is capped
        // at 255.
        int32_t charset = e->Header()->Fonts[size_t(std::min<int32_t>(e->CurrentAttr.Font, 255))].Charset;
        if (charset == 2)
            charset = 0;
        setMode_.SetFontNr(e->Header()->GetTextFontIndex(Text, charset));
        break;
    }
    case rtcValueFontSize: setMode_.SetSize(Number); break;
    case rtcValueFontColor: setMode_.SetColor(Number); break;
    case rtcValueBackColor: setMode_.SetBKColor(Number); break;
    case rtcValueParColor:
        // Only a new colour changes anything; a paragraph without shading gets shading 100 with
        // it, both applied in one update.
        if (Number != setMode_.ParColor()) {
            setMode_.BeginUpdate();
            setMode_.SetParColor(Number);
            if (setMode_.ParShading() == 0)
                setMode_.SetParShading(100);
            setMode_.EndUpdate();
        }
        break;
    case rtcValueParStyle: setMode_.SetStyleName(Text); break;
    default: break;
    }
    EndChange();
}

// ---- zoom --------------------------------------------------------------------------------------------------

void TRtCustomRichText::SetZooming(int32_t Value)
{
    const int32_t before = Zooming();
    TRtCustomRtfEdit::SetZooming(Value);
    // Activate refreshes the rulers for the new scale; OnChangeZooming fires only when the value
    // really changed.
    Activate();
    for (TRtBasicRulerType* ruler : {ruler_.data(), vertRuler_.data()})
        if (ruler)
            ruler->update();
    if (Zooming() != before && OnChangeZooming)
        OnChangeZooming(this);
}

void TRtCustomRichText::SetResizing(int32_t Value)
{
    TRtCustomRtfEdit::SetResizing(Value);
    Activate();
}

void TRtCustomRichText::ZoomIn()
{
    const int32_t z = Zooming();
    // Steps are 10 below 100, 20 from 100 to 200 and 50 above; the zoom goes to the next multiple:
    // 95 gives 100, 100 gives 120, 250 gives 300, and 999 or more gives 1000.
    const int32_t step = z > 200 ? 50 : z >= 100 ? 20 : 10;
    SetZooming(z < 999 ? (z + step + 1) / step * step : 1000);
}

void TRtCustomRichText::ZoomOut()
{
    const int32_t z = Zooming();
    // The zoom goes down to the previous multiple of the step: 100 gives 80, 90 gives 80, 250
    // gives 200, and 10 or less gives 10.
    const int32_t step = z > 200 ? 50 : z >= 100 ? 20 : 10;
    SetZooming(z > 10 ? (z - step) / step * step : 10);
}

// ---- actions, tabs, keys --------------------------------------------------------------------------------------

void TRtCustomRichText::BindAction(TRtAction* Action)
{
    // Null is ignored; the action leaves actions_ when destroyed, so SetButtonState never reaches
    // a destroyed action.
    if (!Action)
        return;
    actions_.push_back(Action);
    connect(Action, &QObject::destroyed, this, [this, Action] { std::erase(actions_, Action); });
    connect(Action, &QAction::triggered, this, [this, Action](bool Checked) {
        uint8_t state = !Action->isCheckable() || Checked ? rtcmdClick : rtcmdRelease;
        Execute(Action->Group, Action->Id, state);
    });
}

void TRtCustomRichText::ChangeParTabMask(bool ClearTabs, uint64_t Mask)
{
    // A visible control without focus takes it first; the change runs only if it then has focus
    // and BeginChange agrees.
    if (!hasFocus() && isVisible())
        TakeFocus();
    if (!hasFocus() || !BeginChange())
        return;
    RtfText()->ChangeParTabMask(Mask, ClearTabs);
    RtfText()->ShowCursor();
    EndChange();
}

bool TRtCustomRichText::KeyDownFirst(int32_t& Key, Qt::KeyboardModifiers Shift)
{
    TRtRTFTextInput* e = RtfText();
    // Only a plain Tab with rtAutoInsertRow on, in a row's last cell, qualifies.
    if (Key != Qt::Key_Tab || Shift != Qt::NoModifier || !e->EditOptions.Has(rtAutoInsertRow) || !e->CursorPar ||
        !(e->CursorPar->Flags & parfTableCell) || (e->CursorPar->Flags & parfNotLastCell))
        return false;
    // It must also be the table's last row: a cell after this one means another row follows.
    if (e->CursorPar->Next && (e->CursorPar->Next->Flags & parfTableCell))
        return false;
    if (BeginChange()) {
        InsertRow();
        EndChange();
    }
    // The Tab is consumed even when BeginChange refused, so no tab character is typed.
    Key = 0;
    return true;
}

// ---- tables ---------------------------------------------------------------------------------------------------

void TRtCustomRichText::InsertTable(int32_t Columns, int32_t Rows, bool Borders)
{
    TRtRTFTextInput* e = RtfText();
    // 80 columns become 63 and 0 rows become 1.
    Columns = std::clamp(Columns, 1, 63);
    Rows = std::clamp(Rows, 1, 1000);
    // Tables do not nest: in a cell the paragraph before the cursor is a cell of the table itself.
    if (!e->CursorPar || (e->CursorPar->Flags & parfTableCell))
        return;
    e->NewUndoLevel();
    e->BeginUndoGroup();
    DropSelection();
    // A cursor line with text, or one that is not its paragraph's first line, is split off first,
    // so the table starts on a paragraph of its own.
    if (e->CursorLine && (e->CursorLine->Length > 0 || e->CursorPar->Lines != e->CursorLine))
        e->InsertTextAndPaint("\r", false);
    // Copy of the cursor paragraph taken before the break; its alignment passes to the table's
    // paragraph.
    const TParagraph state = *e->CursorPar;
    e->InsertTextAndPaint("\r", false);
    // The table goes into the empty paragraph before the cursor.
    TParagraph* par = e->CursorPar->Prior;
    if (!par)
        return;
    par->Align = state.Align;
    e->AddTable("", "", 0, 0, 0);
    std::vector<TRtCellDescriptor> cells;
    cells.resize(size_t(Columns));
    for (TRtCellDescriptor& c : cells) {
        // Every cell gets mask bit 0; with borders also bit 8 and all four border lines.
        c.Props.Mask = 1;
        if (Borders) {
            c.Props.Mask |= 1u << 8;
            c.Props.BrdLines = brdPresent | brdTop | brdBottom | brdLeft | brdRight;
        }
    }
    TParagraph* first = nullptr;
    for (int32_t r = 0; r < Rows; ++r) {
        e->ApplyParProps(par, Columns, cells.data());
        TParagraph* cell = par;
        // Walks back Columns cells from par; in the first pass the last cell reached becomes the
        // cursor's cell.
        for (int32_t i = 0; i < Columns && cell; ++i, cell = cell->Prior) {
            SyncCellBorders(cell);
            if (r == 0 && i == Columns - 1)
                first = cell;
        }
    }
    e->EndUndoGroup();
    // Without such a cell the cursor stays on par.
    e->CursorPar = first ? first : par;
    e->CursorLine = e->CursorPar->Lines;
    e->CursorPos = 0;
    // The new cells count in the list they were made in; the layout pass counts nothing.
    e->UpdateNumbering();
    e->UpdateLayout();
    e->ShowCursor();
    e->Refresh();
    UpdateScrollRanges();
    UpdateCaret();
}

void TRtCustomRichText::SyncCellBorders(TParagraph* Cell)
{
    if (TRtCell* c = RtfText()->GetParCell(Cell))
        c->BrdFlags = uint8_t((c->BrdFlags & (celbHairline | celbDotted)) | (Cell->BrdLines & 0xFC));
}

void TRtCustomRichText::InsertRow()
{
    TRtRTFTextInput* e = RtfText();
    if (!e->CursorPar || !(e->CursorPar->Flags & parfTableCell))
        return;
    TParagraph* cell = e->CursorPar;
    // Moves to the last cell of the cursor's row, which InsertRowCopy copies.
    while (cell->Next && (cell->Flags & parfNotLastCell))
        cell = cell->Next;
    e->InsertRowCopy(cell);
    // When a cell follows, the cursor moves to its start.
    if (cell->Next && (cell->Next->Flags & parfTableCell)) {
        e->CursorPar = cell->Next;
        e->CursorLine = e->CursorPar->Lines;
        e->CursorPos = 0;
    }
    e->ReformatText(nullptr);
    e->Refresh();
    UpdateCaret();
}

void TRtCustomRichText::DeleteRow()
{
    TRtRTFTextInput* e = RtfText();
    if (!e->CursorPar || !(e->CursorPar->Flags & parfTableCell))
        return;
    TParagraph* first = e->CursorPar;
    // Back to the row's first cell, then forward collecting each cell up to the last: a row of
    // three cells gives three entries.
    while ((first->Flags & parfNotFirstCell) && first->Prior && (first->Prior->Flags & parfTableCell))
        first = first->Prior;
    std::vector<TParagraph*> row{first};
    while ((row.back()->Flags & parfNotLastCell) && row.back()->Next && (row.back()->Next->Flags & parfTableCell))
        row.push_back(row.back()->Next);
    // The cursor goes to the paragraph after the row, or the one before when the row ends the
    // text, before any cell is deleted, so it never rests on a deleted paragraph.
    TParagraph* after = row.back()->Next ? row.back()->Next : first->Prior;
    if (!after)
        return;   // the row is the whole text
    e->ClearSelection(false);
    e->CursorPar = after;
    e->CursorLine = after->Lines;
    e->CursorPos = 0;
    e->BeginUndoGroup();
    // Each cell is saved to the undo stack as deleted before it goes, all within one undo group.
    for (TParagraph* p : row) {
        e->SaveUndo(p, ukDeleted, ulTable);
        e->DeletePar(p);
    }
    e->EndUndoGroup();
    e->ReformatAll();
    e->ShowCursor();
    e->Refresh();
    UpdateCaret();
}

void TRtCustomRichText::SelectCurrentRow()
{
    TRtRTFTextInput* e = RtfText();
    if (e->CursorPar && (e->CursorPar->Flags & parfTableCell)) {
        e->SelectTableRows(e->CursorPar, 1);
        e->Refresh();
    }
}

// ---- published properties ----------------------------------------------------------------------------------

void TRtCustomRichText::SetHighLightColor(TColor Value)
{
    RtfText()->HighlightColor = Value;
    RepaintAll();
}

void TRtCustomRichText::SetHighLightTextColor(TColor Value)
{
    RtfText()->HighlightTextColor = Value;
    RepaintAll();
}

void TRtCustomRichText::SetColorDesktop(TColor Value)
{
    RtfText()->GapColor = Value;
    RepaintAll();
}

void TRtCustomRichText::SetRTFVariables(const TRtRTFExtraDataCollection& Value)
{
    TRtRTFExtraDataCollection* own = RtfText()->ExtraData();
    // Assigning the collection to itself does nothing; otherwise emptying it first would empty the
    // source too.
    if (&Value == own)
        return;
    // Items are deleted from the end, then the source's items are copied one by one.
    while (own->Count() > 0)
        own->Delete(own->Count() - 1);
    for (int32_t i = 0; i < Value.Count(); ++i)
        own->Add()->Assign(*Value.GetItem(i));
}

void TRtCustomRichText::SetNumberStyles(const TRtRTFNumberingStyleCollection& Value)
{
    TRtRTFNumberingStyleCollection* own = RtfText()->NumberingStyles();
    if (&Value == own)
        return;
    own->Clear();
    for (int32_t i = 0; i < Value.Count(); ++i)
        own->Add()->Assign(*Value.GetItem(i));
    // Numbering is recounted with the new styles.
    Renumber();
}

void TRtCustomRichText::SetRtUndoStack(TRtUndoStack* Stack)
{
    // Null detaches the stack, as the destructor does.
    undoStack_ = Stack;
    RtfText()->SetUndoStack(Stack);
}

void TRtCustomRichText::SetDefaultFont(const TRtFont& Value)
{
    defaultFont_.Assign(Value);
    defaultFontSet_ = true;
    // The default font reaches an empty text at once; a text with content keeps its fonts, and
    // Clear applies the default later.
    if (RtfText()->IsEmpty())
        ApplyDefaultFont();
}

void TRtCustomRichText::ApplyDefaultFont()
{
    if (!defaultFontSet_)
        return;
    TRtRTFTextInput* e = RtfText();
    e->DefaultFont = e->Header()->GetFontIndex(defaultFont_.Name());
    e->DefaultSize = defaultFont_.Size();
    e->CurrentAttr.Font = uint16_t(e->DefaultFont);
    e->CurrentAttr.Size = uint16_t(e->DefaultSize);
    // An empty text's first paragraph takes the font too, so typing starts in it.
    if (e->FirstPar && e->IsEmpty()) {
        e->FirstPar->ParAttr.Font = e->CurrentAttr.Font;
        e->FirstPar->ParAttr.Size = e->CurrentAttr.Size;
    }
    setMode_.Reload();
}

// ---- embedded objects -------------------------------------------------------------------------------------

void TRtCustomRichText::RegisterObject(TRtObjectBase* Obj)
{
    // Only TRtObject instances are handled; other objects are ignored.
    auto* o = dynamic_cast<TRtObject*>(Obj);
    if (!o)
        return;
    // The handlers are assigned, not added, so registering the object again replaces them.
    o->OnLoadStream = [this](TObject* Sender, const AnsiString& Name, TRtOCurrState State, bool& Done) {
        if (OnTextObjectLoadStreamEvent)
            OnTextObjectLoadStreamEvent(Sender, Name, State, Done);
    };
    o->OnCheckProperties = [this](TRtObject* Sender) {
        if (OnTextObjectCheckProperties)
            OnTextObjectCheckProperties(this, Sender);
    };
    // Installed once however often the object is registered.
    if (QWidget* control = o->GetControl())
        control->installEventFilter(this);
    auto* image = dynamic_cast<TRtOImageObject*>(o);
    // A picture is requested only for an image that has a stream name and no picture yet, and only
    // with a handler set.
    if (!image || image->StreamName.empty() || image->GetPicture() || !OnHTMLBitmapRequest)
        return;
    QByteArray bytes;
    AnsiString type;
    OnHTMLBitmapRequest(this, image->StreamName, bytes, type);
    // Without bytes the image stays without a picture.
    if (bytes.isEmpty())
        return;
    // The type is compared in upper case: bmp passes as BMP, while png throws.
    type = UpperCase(type);
    if (type != "BMP" && type != "WMF" && type != "EMF")
        throw Exception(GetRtUIString(meUseOnlyBitmaps));
    image->SetPicture(bytes, type);
}

bool TRtCustomRichText::ObjectOfControl(QObject* Sender, TTextObj*& Entry, TRtObjectBase*& Obj)
{
    auto* control = qobject_cast<QWidget*>(Sender);
    // The control's Tag property holds the object's address; a sender that is no widget, or has no
    // tag, yields false.
    const quintptr tag = control ? control->property("Tag").value<quintptr>() : 0;
    if (!tag)
        return false;
    // The point (1,1) inside the control, in viewport coordinates, finds the text entry the
    // control sits on.
    const QPoint at = viewport()->mapFromGlobal(control->mapToGlobal(QPoint(1, 1)));
    Entry = FindTextObjectAt(at.x(), at.y());
    Obj = reinterpret_cast<TRtObjectBase*>(tag);
    // Obj is set even when no entry is found; callers use it only on true.
    return Entry != nullptr;
}

void TRtCustomRichText::ForwardObjectMouse(const TTextObjectMouseEvent& Event, QObject* Sender,
                                           Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    TTextObj* entry = nullptr;
    TRtObjectBase* obj = nullptr;
    // Nothing a handler raises leaves the object's control.
    try {
        // Without a handler the lookup is skipped.
        if (Event && ObjectOfControl(Sender, entry, obj))
            Event(this, entry, obj, Button, Shift, X, Y);
    } catch (...) {
    }
}

void TRtCustomRichText::DoTextObjectMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    // Moves are reported as left-button events, whatever buttons are held.
    ForwardObjectMouse(OnTextObjectMouseMove, Sender, Qt::LeftButton, Shift, X, Y);
}

void TRtCustomRichText::DoTextObjectMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                              int32_t X, int32_t Y)
{
    ForwardObjectMouse(OnTextObjectMouseDown, Sender, Button, Shift, X, Y);
}

void TRtCustomRichText::DoTextObjectMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                            int32_t X, int32_t Y)
{
    ForwardObjectMouse(OnTextObjectMouseUp, Sender, Button, Shift, X, Y);
}

bool TRtCustomRichText::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    // Anything but mouse press, move and release on a widget goes to the base filter.
    if (!Watched->isWidgetType() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return TRtCustomRtfEdit::eventFilter(Watched, Event);
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    const QPoint at = mouse->position().toPoint();
    if (type == QEvent::MouseMove) {
        DoTextObjectMouseMove(Watched, mouse->modifiers(), at.x(), at.y());
    } else if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton)
            objectControlPressed_ = Watched;
        DoTextObjectMouseDown(Watched, mouse->button(), mouse->modifiers(), at.x(), at.y());
    } else {
        // A left button released over the control it went down on clicks it, before its mouse up.
        if (mouse->button() == Qt::LeftButton && objectControlPressed_ == Watched) {
            objectControlPressed_ = nullptr;
            // The release point is in the control's own coordinates, so rect() tells whether it is
            // still over the control.
            if (static_cast<QWidget*>(Watched)->rect().contains(at))
                DoTextObjectClick(Watched);
        }
        DoTextObjectMouseUp(Watched, mouse->button(), mouse->modifiers(), at.x(), at.y());
    }
    // Always false, so the object's control still gets its mouse events.
    return false;
}

void TRtCustomRichText::DoTextObjectClick(QObject* Sender)
{
    TTextObj* entry = nullptr;
    TRtObjectBase* obj = nullptr;
    try {
        bool ignore = true;
        // A click needs a handler and a control that has an entry in the text; exceptions from
        // either are dropped.
        if (OnTextObjectClick && ObjectOfControl(Sender, entry, obj))
            OnTextObjectClick(this, entry, obj, ignore);
    } catch (...) {
    }
}
