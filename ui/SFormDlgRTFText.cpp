/*
 * Builds the side panel that edits a text box's rich text: a toolbar of tool buttons, a font
 * combo, a size combo and a colour button above a rich-text editor. SetElement binds a text
 * element and loads its RTF into the editor through LoadElementText. From then on, every editor
 * change, undo step or attribute command saves the whole editor text back into the element's
 * drawer through WriteBack and announces it through the multicaster. When the caret's attributes
 * change, the editor's callback copies the font, size, colour and style into the controls with
 * FUpdating set, and the control handlers return while that flag is set, so the values are not
 * applied back to the text. Each attribute command also updates the default font and shadow that a
 * new, empty text box starts with.
 */
#include "SFormDlgRTFText.h"
#include "Application.h"

#include "Canvas.h"
#include "QwColorPopupButton.h"
#include "RichText.h"
#include "RtFont.h"
#include "RtUndo.h"
#include "SysUtils.h"
#include "WVLTBComboBox.h"
#include "uDefaultwerte.h"
#include "uFotobuchDocument.h"
#include "uFotobuchPageTemplate.h"
#include "uHSLUtil.h"
#include "uMulticaster.h"
#include "uRTFDrawer.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every tool button has this size. Within a group the X positions passed to SpeedButton step by
// the width of 24, and groups are separated by a further 6 pixels (326 + 24 = 350, then 350 + 30 =
// 380).
constexpr int ButtonWidth = 24, ButtonHeight = 22;

// Creates a flat tool button at column X on the toolbar's fixed row y = 5. The button never takes
// keyboard focus, so clicking it leaves the focus in the editor. Checkable defaults to true; only
// the hidden delete button passes false.
QToolButton* SpeedButton(QWidget* Parent, const char* Name, const QString& Hint, int X, bool Checkable = true)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(Hint);
    b->setCheckable(Checkable);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(X, 5, ButtonWidth, ButtonHeight);
    b->setIconSize(QSize(16, 16));
    return b;
}

// The glyphs of the shadow and alignment buttons, 16 x 16.
QIcon DrawnGlyph(const std::function<void(QPainter&)>& Draw)
{
    // The transparent fill lets only the drawn strokes show over the button face.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Draw(p);
    return QIcon(pm);
}

QIcon ShadowGlyph()
{
    // Draws the letter twice: first a grey copy offset two pixels right and down, then a black
    // copy on top, so the grey one shows as the shadow.
    return DrawnGlyph([](QPainter& p) {
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(150, 150, 150));
        p.drawText(QRect(3, 2, 14, 14), Qt::AlignCenter, QStringLiteral("S"));
        p.setPen(Qt::black);
        p.drawText(QRect(1, 0, 14, 14), Qt::AlignCenter, QStringLiteral("S"));
    });
}

// Horizontal: 0 left, 1 centre, 2 right, 3 justified lines.
QIcon HorzGlyph(int Align)
{
    return DrawnGlyph([Align](QPainter& p) {
        // Line lengths for the ragged alignments; justified uses 12 for every line.
        const int widths[5] = {12, 8, 12, 6, 10};
        for (int i = 0; i < 5; ++i) {
            const int w = Align == 3 ? 12 : widths[i];
            // Left and justified lines start at x = 2. Centred lines are centred on x = 8, so a
            // width of 6 starts at 5. Right-aligned lines end at x = 14, so a width of 8 starts at
            // 6.
            const int x = Align == 0 || Align == 3 ? 2 : Align == 1 ? 8 - w / 2 : 14 - w;
            // Five one-pixel lines, three pixels apart, at y = 2, 5, 8, 11 and 14.
            p.fillRect(x, 2 + i * 3, w, 1, Qt::black);
        }
    });
}

// Vertical: 0 top, 1 centre, 2 bottom: three lines in a frame.
QIcon VertGlyph(int Align)
{
    return DrawnGlyph([Align](QPainter& p) {
        p.setPen(QColor(120, 120, 120));
        p.drawRect(1, 1, 13, 13);
        // The two lines sit at top and top + 3: at 3 and 6 for top, 6 and 9 for centre, 9 and 12
        // for bottom, all inside the frame drawn from 1 to 14.
        const int top = Align == 0 ? 3 : Align == 1 ? 6 : 9;
        for (int i = 0; i < 2; ++i)
            p.fillRect(4, top + i * 3, 8, 1, Qt::black);
    });
}

QIcon ImageIcon(const QImage& Glyph)
{
    return QIcon(QPixmap::fromImage(Glyph));
}

}  // namespace

// The list is built once, on the first call. The combo offers these sizes, but its editable field
// also accepts any size that SizeComboChange lets through.
const QStringList& TSFormDlgRTFText::FontSizes()
{
    static const QStringList sizes = {"8",  "9",  "10", "11", "12", "14", "16", "18", "20",
                                      "22", "24", "26", "28", "36", "48", "72", "96"};
    return sizes;
}

// FLightness starts on white; rtfGetAttrColor sets its colour before each use.
TSFormDlgRTFText::TSFormDlgRTFText(TCreateKey Key, QWidget* Parent)
    : TSubForm(Key, Parent), FLightness(std::make_unique<TRGBHSL>(0xFFFFFF))
{
    setObjectName(QStringLiteral("SFormDlgRTFText"));
    setWindowTitle(QStringLiteral("Text bearbeiten"));
    resize(685, 191);

    panToolbar = new QWidget(this);
    panToolbar->setObjectName(QStringLiteral("panToolbar"));
    // The toolbar has a fixed height, and its children are placed by absolute geometry rather than
    // by a layout.
    panToolbar->setFixedHeight(32);

    BtnFett = SpeedButton(panToolbar, "BtnFett", QStringLiteral("Fett"), 302);
    BtnKursiv = SpeedButton(panToolbar, "BtnKursiv", QStringLiteral("Kursiv"), 326);
    BtnUnderline = SpeedButton(panToolbar, "BtnUnderline", QStringLiteral("Unterstrichen"), 350);
    BtnSchatten = SpeedButton(panToolbar, "BtnSchatten", QStringLiteral("Schatten"), 380);
    BtnSchatten->setIcon(ShadowGlyph());
    tbBtnLeft = SpeedButton(panToolbar, "tbBtnLeft", QString::fromUtf8("linksbündig"), 410);
    tbBtnCenter = SpeedButton(panToolbar, "tbBtnCenter", QStringLiteral("zentriert"), 434);
    tbBtnRight = SpeedButton(panToolbar, "tbBtnRight", QString::fromUtf8("rechtsbündig"), 458);
    tbBtnHFull = SpeedButton(panToolbar, "tbBtnHFull", QStringLiteral("Blocksatz"), 482);
    tbBtnVTop = SpeedButton(panToolbar, "tbBtnVTop", QStringLiteral("vertikal oben"), 512);
    tbBtnVCenter = SpeedButton(panToolbar, "tbBtnVCenter", QStringLiteral("vertikal zentriert"), 536);
    tbBtnVBottom = SpeedButton(panToolbar, "tbBtnVBottom", QStringLiteral("vertikal unten"), 560);
    BtnTextLoeschen = SpeedButton(panToolbar, "BtnTextLoeschen", QString::fromUtf8("Text löschen"), 590, false);
    // Created like the other buttons, but hidden and given no handler here.
    BtnTextLoeschen->hide();
    // align counts up in the order the buttons are listed, so each glyph matches the value its
    // click handler passes: left 0, centre 1, right 2, justified 3, and vertically top 0, centre
    // 1, bottom 2.
    int align = 0;
    for (QToolButton* b : {tbBtnLeft, tbBtnCenter, tbBtnRight, tbBtnHFull})
        b->setIcon(HorzGlyph(align++));
    align = 0;
    for (QToolButton* b : {tbBtnVTop, tbBtnVCenter, tbBtnVBottom})
        b->setIcon(VertGlyph(align++));
    // Button groups are exclusive by default, so checking one alignment button unchecks the others
    // in its group. SetElement relies on this when it checks only the element's alignment.
    auto* horz = new QButtonGroup(this);
    for (QToolButton* b : {tbBtnLeft, tbBtnCenter, tbBtnRight, tbBtnHFull})
        horz->addButton(b);
    auto* vert = new QButtonGroup(this);
    for (QToolButton* b : {tbBtnVTop, tbBtnVCenter, tbBtnVBottom})
        vert->addButton(b);

    FFontCombo = new TWVLTBFontComboBox(panToolbar);
    FFontCombo->setObjectName(QStringLiteral("FontCombo"));
    FFontCombo->setGeometry(6, 6, 193, 21);
    FSizeCombo = new TWVLTBComboBox(panToolbar);
    FSizeCombo->setObjectName(QStringLiteral("SizeCombo"));
    // Editable with NoInsert: typed sizes are applied but never added to the list.
    FSizeCombo->setEditable(true);
    FSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    FSizeCombo->addItems(FontSizes());
    FSizeCombo->setGeometry(205, 6, 49, 21);
    FColorButton = new TQwColorPopupButton(panToolbar);
    FColorButton->setObjectName(QStringLiteral("ColorButton"));
    FColorButton->SetColorButtonStyle(cbsFont);
    // The menu button's "more colours" entry reaches ColorButtonMenuClick, which opens the colour
    // dialog.
    FColorButton->SetColorPopupOptions(cpDefColor | cpCustColor | cpMoreColor);
    FColorButton->setGeometry(259, 5, 36, 22);

    panRTF = new QFrame(this);
    panRTF->setObjectName(QStringLiteral("panRTF"));
    static_cast<QFrame*>(panRTF)->setFrameStyle(QFrame::Box | QFrame::Plain);
    rtf = new TRtRichText(panRTF);
    rtf->setObjectName(QStringLiteral("rtf"));
    auto* rtfLayout = new QVBoxLayout(panRTF);
    // The one-pixel margin keeps the panel's box frame visible around the editor.
    rtfLayout->setContentsMargins(1, 1, 1, 1);
    rtfLayout->addWidget(rtf);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panToolbar);
    // Stretch factor 1: the editor takes all the height the fixed toolbar leaves.
    layout->addWidget(panRTF, 1);
    // Needs rtf to exist. It installs the editor hooks through which changes are written back to
    // the element.
    SetupEditor();

    // Each slot is wrapped by Guarded. A checkable button emits clicked after its checked state
    // has toggled, so the handlers read isChecked() as the new state.
    connect(BtnFett, &QToolButton::clicked, this, Guarded([this] { BtnFettClick(); }));
    connect(BtnKursiv, &QToolButton::clicked, this, Guarded([this] { BtnKursivClick(); }));
    connect(BtnUnderline, &QToolButton::clicked, this, Guarded([this] { BtnUnderlineClick(); }));
    connect(BtnSchatten, &QToolButton::clicked, this, Guarded([this] { BtnSchattenClick(); }));
    connect(tbBtnLeft, &QToolButton::clicked, this, Guarded([this] { tbBtnLeftClick(); }));
    connect(tbBtnCenter, &QToolButton::clicked, this, Guarded([this] { tbBtnCenterClick(); }));
    connect(tbBtnRight, &QToolButton::clicked, this, Guarded([this] { tbBtnRightClick(); }));
    connect(tbBtnHFull, &QToolButton::clicked, this, Guarded([this] { tbBtnHFullClick(); }));
    connect(tbBtnVTop, &QToolButton::clicked, this, Guarded([this] { tbBtnVTopClick(); }));
    connect(tbBtnVCenter, &QToolButton::clicked, this, Guarded([this] { tbBtnVCenterClick(); }));
    connect(tbBtnVBottom, &QToolButton::clicked, this, Guarded([this] { tbBtnVBottomClick(); }));
    // The combos and the colour button take plain callback members rather than Qt signals, which
    // is why the destructor resets each of them.
    FFontCombo->OnChange = [this](QObject*) { FontComboChange(); };
    FSizeCombo->OnChange = [this](QObject*) { SizeComboChange(); };
    // Typed sizes apply as they are typed.
    connect(FSizeCombo->lineEdit(), &QLineEdit::textEdited, this, Guarded([this] { SizeComboChange(); }));
    // Key arrives by reference; the handler swallows the keystroke by setting it to 0.
    FSizeCombo->OnKeyPress = [this](QObject*, char16_t& Key) { SizeComboKeyPress(Key); };
    FSizeCombo->OnCloseUp = [this](QObject*) { SizeComboCloseUp(); };
    FColorButton->OnColorChange = [this](QObject*, TColor Color) { ColorButtonColorChange(Color); };
    FColorButton->OnMenuButtonClick = [this](QObject*, int Index) { ColorButtonMenuClick(Index); };
}

TSFormDlgRTFText::~TSFormDlgRTFText()
{
    // Resets every callback member that captures this, both those set in the constructor and those
    // set in SetupEditor. The Qt connections use this panel as their context object and are not
    // touched here.
    RtUndoStack1->AfterApply = nullptr;
    rtf->RtfText()->OnGetAttrColor = nullptr;
    rtf->OnChange = nullptr;
    rtf->OnCharacterAttrChange = nullptr;
    rtf->OnBeforePasteEvent = nullptr;
    // The tool bar's controls outlive this part of the panel.
    FFontCombo->OnChange = nullptr;
    FSizeCombo->OnChange = nullptr;
    FSizeCombo->OnKeyPress = nullptr;
    FSizeCombo->OnCloseUp = nullptr;
    FColorButton->OnColorChange = nullptr;
    FColorButton->OnMenuButtonClick = nullptr;
}

// Static, so another editor can be given the same setup. It limits wrapping to the text width,
// turns on undo and redo with their hotkeys, refuses graphics on paste, sets the load and save
// format to "AUTO", and fixes the page size and margins in the text header.
void TSFormDlgRTFText::SetUpRichText(TRtRichText* Rtf)
{
    TRtRTFTextInput* e = Rtf->RtfText();
    e->EditBoxModes.Include(rtemLimitTextWidth);
    Rtf->SetWordWrap(true);
    Rtf->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Rtf->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Rtf->SetZooming(100);
    // Copies the current options, adds the four undo and redo flags and writes the set back, so
    // options that were already on stay on.
    TRtEditOptions options = e->EditOptions;
    options.Include(rtActivateUndo);
    options.Include(rtActivateUndoHotkey);
    options.Include(rtActivateRedo);
    options.Include(rtActivateRedoHotkey);
    Rtf->SetEditOptions(options);
    Rtf->ClipboardOptions.Include(rtcoDontPasteGraphics);
    e->TextLoadFormat = "AUTO";
    e->TextSaveFormat = "AUTO";
    TTextHeader* h = e->Header();
    h->SetPageWidth(11906);
    h->SetPageHeight(16838);
    h->SetLeftMargin(1880);
    h->SetRightMargin(1880);
    h->SetTopMargin(1440);
    h->SetBottomMargin(1440);
}

void TSFormDlgRTFText::SetupEditor()
{
    SetUpRichText(rtf);
    TRtRTFTextInput* e = rtf->RtfText();
    // Kept so the destructor can detach AfterApply. AfterApply also calls WriteBack, so an undo or
    // redo step reaches the element as well.
    RtUndoStack1 = e->GetUndoStack();
    // HandleExceptions keeps an exception thrown by the write-back from escaping into the undo
    // stack's code.
    RtUndoStack1->AfterApply = [this](TRtUndoStack*, TObject*) { HandleExceptions([this] { RtUndoStack1AfterApply(); }); };
    rtf->OnChange = [this](TObject*) { rtfChange(); };
    rtf->OnCharacterAttrChange = [this](TObject*, TRtSetModeControl* Attributes) { rtfCharacterAttrChange(Attributes); };
    // Of all the arguments only the canvas is used: the handler adjusts the font colour the editor
    // is about to paint with.
    e->OnGetAttrColor = [this](TObject*, WrtStyle, TCanvas* Canvas, bool&, bool&, bool&, bool, TParagraph*, TLine*,
                               int32_t) { rtfGetAttrColor(Canvas); };
    rtf->OnBeforePasteEvent = [this](TObject*, bool& DoIt, TParagraph* Par) { rtfBeforePasteEvent(DoIt, Par); };
}

void TSFormDlgRTFText::AfterLocalize()
{
    const TLocalizer& l = Localizer();
    // The bold, italic and underline icons come from the localizer and follow the language; the
    // shadow and alignment glyphs are drawn in code and do not.
    BtnFett->setIcon(ImageIcon(l.GetBoldGlyph()));
    BtnKursiv->setIcon(ImageIcon(l.GetItalicGlyph()));
    BtnUnderline->setIcon(ImageIcon(l.GetUnderlineGlyph()));
    FFontCombo->LocalizePreviewText();
}

// ---- element and editor --------------------------------------------------------------------------

void TSFormDlgRTFText::SetElement(TFBElement* Element)
{
    // For a non-text element or null, FElement becomes null and the method returns. The editor
    // keeps showing the previous text, but WriteBack no longer writes anything.
    FElement = dynamic_cast<TFBTextElement*>(Element);
    if (!FElement)
        return;
    // The text loads with FLoading set, so change callbacks fired during the load do not write it
    // straight back.
    LoadElementText();
    BtnSchatten->setChecked(FElement->HasShadow());
    const std::array<QToolButton*, 4> horz{tbBtnLeft, tbBtnCenter, tbBtnRight, tbBtnHFull};
    // An alignment value out of range checks no button, and the exclusive group keeps its previous
    // choice.
    if (FElement->HorzAlign < horz.size())
        horz[FElement->HorzAlign]->setChecked(true);
    const std::array<QToolButton*, 3> vert{tbBtnVTop, tbBtnVCenter, tbBtnVBottom};
    if (FElement->VertAlign < vert.size())
        vert[FElement->VertAlign]->setChecked(true);

    // Only a freshly created box whose text is still empty takes the default font. Either way
    // NewText is cleared, so binding the same box again keeps the formatting it has by then.
    if (FElement->NewText && rtf->RtfText()->IsEmpty()) {
        FElement->NewText = false;
        const TFont& font = *DefaultWerte().Font;
        TRtFont* current = rtf->GetCurrentFont();
        current->SetName(font.Name());
        current->SetSize(font.Size());
        WrtStyle style;
        // The TFont style bits are carried over one by one into the editor's WrtStyle; only bold,
        // italic and underline are copied.
        if (font.Style() & fsBold)
            style.Include(afsBold);
        if (font.Style() & fsItalic)
            style.Include(afsItalic);
        if (font.Style() & fsUnderline)
            style.Include(afsUnderline);
        current->SetStyle(style);
        current->SetColor(font.Color());
        // The shadow default is stored in the element first, because ShowDefaultAttributes reads
        // it back from the element for the shadow button.
        FElement->SetHasShadow(DefaultWerte().HasShadow);
        ShowDefaultAttributes();
    } else
        FElement->NewText = false;
}

void TSFormDlgRTFText::ShowDefaultAttributes()
{
    const TFont& font = *DefaultWerte().Font;
    // With FUpdating set, the control handlers ignore these programmatic changes and do not apply
    // them again to the text or the defaults.
    FUpdating = true;
    FFontCombo->SelectFontName(fromAnsi(font.Name()));
    FSizeCombo->setEditText(QString::number(font.Size()));
    FColorButton->SetColor(font.Color());
    BtnFett->setChecked(font.Style() & fsBold);
    BtnKursiv->setChecked(font.Style() & fsItalic);
    BtnUnderline->setChecked(font.Style() & fsUnderline);
    BtnSchatten->setChecked(FElement->HasShadow());
    FUpdating = false;
}

void TSFormDlgRTFText::LoadElementText()
{
    // The drawer's RTF string is copied into a memory stream and rewound, because the editor loads
    // from a stream.
    const AnsiString& text = FElement->Drawer->RTFText();
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int32_t(text.size()));
    stream.SetPosition(0);
    // FLoading blocks WriteBack while Clear and LoadFromStream fire change callbacks. The catch
    // resets the flag before rethrowing, so a failed load does not leave write-back switched off.
    FLoading = true;
    try {
        rtf->Clear();
        rtf->LoadFromStream(&stream, "AUTO");
        if (rtf->RtfText()->IsEmpty()) {
            // An empty text writes in the editor's default font, Arial 12.
            TRtFont* current = rtf->GetCurrentFont();
            current->SetName("Arial");
            current->SetSize(12);
        }
        // Everything is selected, so the toolbar commands act on the whole text until the user
        // moves the caret.
        rtf->SelectAll();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
}

void TSFormDlgRTFText::ContentChanged(TFBPage*, TFBElement*) {}

void TSFormDlgRTFText::WriteBack()
{
    // Returns without a bound element or while a load is running. Otherwise the whole text is
    // saved, not only the part that changed.
    if (!FElement || FLoading)
        return;
    TMemoryStream stream;
    rtf->SaveToStream(&stream);
    // The stream's bytes become the drawer's RTF text unchanged, with the size taken from the
    // stream.
    FElement->Drawer->SetRTFText(AnsiString(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())));
    Notify();
}

void TSFormDlgRTFText::Notify()
{
    GetMulticaster().ElementChanged(this, FElement);
}

void TSFormDlgRTFText::rtfChange()
{
    WriteBack();
}

void TSFormDlgRTFText::RtUndoStack1AfterApply()
{
    WriteBack();
}

void TSFormDlgRTFText::rtfCharacterAttrChange(TRtSetModeControl* Attributes)
{
    // Copies the attributes at the caret into the controls. FUpdating keeps the control handlers
    // from applying them back. The shadow button is left alone, because shadow belongs to the
    // element and not to the text.
    FUpdating = true;
    FFontCombo->SelectFontName(fromAnsi(Attributes->FontName()));
    FSizeCombo->setEditText(QString::number(Attributes->Size()));
    // The attributes hold a colour-table index, which IndexToColor turns into the colour the
    // button shows.
    FColorButton->SetColor(Attributes->IndexToColor(Attributes->Color()));
    const WrtStyle style = Attributes->Style();
    BtnFett->setChecked(style.Has(afsBold));
    BtnKursiv->setChecked(style.Has(afsItalic));
    BtnUnderline->setChecked(style.Has(afsUnderline));
    FUpdating = false;
}

void TSFormDlgRTFText::rtfGetAttrColor(TCanvas* Canvas)
{
    TFont& font = Canvas->Font();
    // The run colour is converted to HSL. Only a colour whose lightness is above
    // MaxDisplayLightness (0.86) is changed: its lightness is lowered to exactly that value. Only
    // the canvas font used for this paint changes, and the colour stored in the text stays as it
    // is.
    FLightness->SetColor(ColorToRGB(font.Color()));
    if (FLightness->GetLightness() > MaxDisplayLightness) {
        FLightness->SetLightness(MaxDisplayLightness);
        font.SetColor(FLightness->GetColor());
    }
}

void TSFormDlgRTFText::rtfBeforePasteEvent(bool& DoIt, TParagraph* Par)
{
    TRtRTFTextInput* e = rtf->RtfText();
    // Depending on Use256Colors, the colour table has 256 entries or 16.
    const bool use256 = e->Use256Colors;
    // Blue's index in the colour table, without adding it.
    int32_t blue = -1;
    const int count = use256 ? 256 : 16;
    // Entry 0 is skipped. The search stops at the first used entry that is exactly clBlue. If
    // there is none, blue stays -1 and the colour reset below never applies.
    for (int i = 1; i < count; ++i) {
        const TRtColorEntry& c = e->Header()->Colors[size_t(i)];
        if (c.Used && RGB(c.Red, c.Green, c.Blue) == clBlue) {
            blue = i;
            break;
        }
    }
    // Rewrites the attributes of the pasted text in Par.
    e->ChangeCharAttrs(Par, nullptr, [&](TAttr& a) {
        a.Style.Exclude(afsHyperLink);
        // Hidden runs are marked for deletion instead of being pasted as hidden text.
        if (a.Style.Has(afsHidden))
            a.Style.Include(afsDelete);
        // In 16-colour mode the colour index is the low four bits, and the reset below keeps the
        // high four. Example: with blue at index 2, TextColor 0x32 compares as 2 and becomes 0x30.
        const int colour = use256 ? a.TextColor : a.TextColor & 0x0F;
        // Only runs that are both blue and underlined lose the colour (index 0) and the underline.
        // Blue text without underline keeps its colour.
        if (blue >= 0 && colour == blue && a.Style.Has(afsUnderline)) {
            a.TextColor = use256 ? 0 : a.TextColor & 0xF0;
            a.Style.Exclude(afsUnderline);
        }
    });
    // The paste always goes ahead; the handler only rewrites attributes.
    DoIt = true;
}

// ---- attribute commands --------------------------------------------------------------------------

void TSFormDlgRTFText::ApplyStyleButton(QToolButton* Button, TOneWrtStyle Bit, TFontStyle DefaultStyle)
{
    // Returns while the controls are being synced, so copying the caret's attributes into the
    // buttons does not also change the style of the selection.
    if (FUpdating)
        return;
    TRtSetModeControl* attrs = rtf->GetSetModeControl();
    WrtStyle style = attrs->Style();
    // Sets or clears only Bit, and keeps the other style bits of the current attributes.
    style.Set(Bit, Button->isChecked());
    attrs->SetStyle(style);
    // Writes the text back at once rather than waiting for the editor's own change callback.
    rtfChange();
    TFont& font = *DefaultWerte().Font;
    // The default font follows the button, so the next new text box starts with the style chosen
    // last.
    font.SetStyle(Button->isChecked() ? font.Style() | DefaultStyle : font.Style() & ~DefaultStyle);
}

void TSFormDlgRTFText::BtnFettClick()
{
    ApplyStyleButton(BtnFett, afsBold, fsBold);
}

void TSFormDlgRTFText::BtnKursivClick()
{
    ApplyStyleButton(BtnKursiv, afsItalic, fsItalic);
}

void TSFormDlgRTFText::BtnUnderlineClick()
{
    ApplyStyleButton(BtnUnderline, afsUnderline, fsUnderline);
}

void TSFormDlgRTFText::FontComboChange()
{
    if (FUpdating)
        return;
    const QString name = FFontCombo->GetSelectedFontName();
    // An empty name changes nothing, neither in the text nor in the defaults.
    if (name.isEmpty())
        return;
    rtf->GetSetModeControl()->SetFontName(toAnsi(name));
    // Focus goes back to the editor, so typing continues in the text.
    rtf->setFocus();
    rtfChange();
    DefaultWerte().Font->SetName(toAnsi(name));
}

void TSFormDlgRTFText::SizeComboChange()
{
    if (FUpdating)
        return;
    // Text that is not a size (empty while typing, letters) changes nothing.
    bool ok = false;
    // Example: " 14 " trims to 14 and is applied. "1a" fails toInt, and "0" and "2000" lie outside
    // 1..1638, so none of these changes anything.
    const int size = FSizeCombo->currentText().trimmed().toInt(&ok);
    if (!ok || size < 1 || size > 1638)
        return;
    rtf->GetSetModeControl()->SetSize(size);
    rtfChange();
    DefaultWerte().Font->SetSize(size);
}

void TSFormDlgRTFText::SizeComboKeyPress(char16_t& Key)
{
    // Key 13 (Enter) moves the focus to the editor and is consumed. Any other printable key
    // outside the digits, such as a letter, a space or a minus sign, is swallowed too.
    if (Key == 13) {
        rtf->setFocus();
        Key = 0;
    } else if (Key >= u' ' && (Key < u'0' || Key > u'9'))
        Key = 0;  // control characters (Backspace, Ctrl+A, ...) still edit the text
}

void TSFormDlgRTFText::SizeComboCloseUp()
{
    // Closing the size list returns the focus to the editor.
    rtf->setFocus();
}

void TSFormDlgRTFText::ApplyColor(TColor Color)
{
    // The editor stores colours as table indices: the colour is converted to an index, and that
    // index becomes the current attribute colour.
    TRtSetModeControl* attrs = rtf->GetSetModeControl();
    int32_t index = 0;
    attrs->ColorToIndex(Color, index, true);
    attrs->SetColor(index);
}

void TSFormDlgRTFText::ColorButtonColorChange(TColor Color)
{
    if (FUpdating)
        return;
    ApplyColor(Color);
    rtfChange();
    DefaultWerte().Font->SetColor(Color);
}

void TSFormDlgRTFText::ColorButtonMenuClick(int BtnIndex)
{
    // Only the "more colours" entry is handled here; any other menu index is ignored.
    if (FUpdating || BtnIndex != crMoreColor)
        return;
    TColor color = FColorButton->Color();
    // ColorDialogHook, when set, stands in for the dialog. Either way the dialog starts from the
    // button's current colour and writes the chosen colour back into color.
    const bool ok = ColorDialogHook ? ColorDialogHook(color) : ExecuteColorDialog(color);
    if (ok) {
        FColorButton->SetColor(color);
        ApplyColor(color);
        DefaultWerte().Font->SetColor(color);
    }
    // Runs even when the dialog was cancelled; the text is then saved unchanged.
    rtfChange();
}

void TSFormDlgRTFText::BtnSchattenClick()
{
    if (FUpdating || !FElement)
        return;
    // Shadow is a property of the element, not of the text, so no RTF is written: only the change
    // notice is sent.
    FElement->SetHasShadow(BtnSchatten->isChecked());
    Notify();
    DefaultWerte().HasShadow = BtnSchatten->isChecked();
}

// ---- alignment of the box ------------------------------------------------------------------------

void TSFormDlgRTFText::SetHorzAlign(uint8_t Value)
{
    // Alignment belongs to the box. Without a bound element, a click changes only the button.
    if (!FElement)
        return;
    FElement->SetHorzAlign(Value);
    Notify();
}

void TSFormDlgRTFText::SetVertAlign(uint8_t Value)
{
    if (!FElement)
        return;
    FElement->SetVertAlign(Value);
    Notify();
}

// These values match the glyph order set up in the constructor.
void TSFormDlgRTFText::tbBtnLeftClick() { SetHorzAlign(0); }
void TSFormDlgRTFText::tbBtnCenterClick() { SetHorzAlign(1); }
void TSFormDlgRTFText::tbBtnRightClick() { SetHorzAlign(2); }
void TSFormDlgRTFText::tbBtnHFullClick() { SetHorzAlign(3); }
void TSFormDlgRTFText::tbBtnVTopClick() { SetVertAlign(0); }
void TSFormDlgRTFText::tbBtnVCenterClick() { SetVertAlign(1); }
void TSFormDlgRTFText::tbBtnVBottomClick() { SetVertAlign(2); }
