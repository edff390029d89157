#pragma once
// Runs of every input the rich-text component takes, each drawn from a source of numbers: every action
// of its command list, keys, typing, pastes of RTF with tables, pictures and fields and of the RTF
// LibreOffice Writer writes, character and paragraph formats, undo and redo, zoom, scrolling both
// ways and resizing, entering and leaving every header and footer item, save, load and print; the mouse
// (clicks, Shift+click, double clicks, drags that select, hovering and leaving, drags of the
// selection, table column borders), drops from a second control and from the control itself, the Insert key, the find and
// replace dialogs' buttons and the input method's pre-edit and commit strings; embedded objects
// sized and moved by their frame, deleted and cut when selected, and inserted, moved and deleted
// through the object environment; the right button's word replaced or formatted by its handler.
// After each step the
// checks compare the window with a fresh layout and repaint, the text the window and a print draw with
// that of a fresh layout numbering lists and footnotes anew, a second layout with the first, a save
// with a save after reloading it, the text's letters with what the step may change of them and the
// paragraphs' Index values with a walk of the chain; at the end undo must take the text back to
// where its history starts.
// Shared by the seeded test and the libFuzzer target; needs a QApplication on the offscreen platform.
#include "Charsets.h"
#include "RichText.h"
#include "RtActionTexts.h"
#include "RtCommands.h"
#include "RtDialogTexts.h"
#include "RtFindDialog.h"
#include "RtFrameObject.h"
#include "RtHeaderFooter.h"
#include "RtObjectEnv.h"
#include "RtParIndexCheck.h"
#include "RtPrint.h"
#include "RtUndo.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// What the window shows: its pixels, every line's top and the caret's rectangle.
struct TRtShownView {
    QImage Pixels;
    std::vector<int32_t> Tops;
    QRect Caret;
};

// The window as the screen shows it once the pending paints are done.
inline QImage RtWindowPixels(TRtCustomRichText& Rtf)
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QPoint origin = Rtf.viewport()->mapTo(Rtf.window(), QPoint(0, 0));
    return Rtf.screen()
        ->grabWindow(Rtf.window()->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(origin, Rtf.viewport()->size()));
}

inline TRtShownView RtShownView(TRtCustomRichText& Rtf)
{
    TRtShownView v;
    v.Pixels = RtWindowPixels(Rtf);
    for (TParagraph* p = Rtf.RtfText()->FirstPar; p; p = p->Next)
        for (TLine* l = p->Lines; l; l = l->Next)
            v.Tops.push_back(l->Top);
    v.Caret = Rtf.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return v;
}

// Empty when what the window shows equals a whole repaint and a fresh layout with one, and a second
// fresh layout equals the first; else what differs.
inline std::string RtViewDifferences(TRtCustomRichText& Rtf)
{
    const TRtShownView shown = RtShownView(Rtf);
    Rtf.RefreshView();
    const TRtShownView repainted = RtShownView(Rtf);
    auto layAnew = [&] {
        Rtf.RtfText()->UpdateLayout();
        Rtf.RefreshView();
        return RtShownView(Rtf);
    };
    const TRtShownView fresh = layAnew();
    const TRtShownView second = layAnew();
    std::string d;
    auto compare = [&](const TRtShownView& A, const char* Name) {
        if (A.Pixels != fresh.Pixels)
            d += std::string(" pixels (") + Name + ")";
        if (A.Tops != fresh.Tops)
            d += std::string(" line tops (") + Name + ")";
        if (A.Caret != fresh.Caret)
            d += std::string(" caret (") + Name + ")";
    };
    compare(shown, "after the step");
    compare(repainted, "whole repaint");
    compare(second, "second layout");
    return d;
}

// The text a whole repaint of the window and a print of every page draw: each run's place and
// characters, list numbers, footnote marks and field results among them, in the order of their places
// (a run painted twice in one place counts once).
struct TRtDrawnText {
    std::string Window, Print;
};

inline TRtDrawnText RtDrawnText(TRtCustomRichText& Rtf)
{
    TRtDrawnText t;
    TRtRTFTextInput* e = Rtf.RtfText();
    auto drawn = [e](std::string& Text, const std::function<void()>& Paint) {
        std::string runs;
        e->TextDrawn = &runs;
        Paint();
        e->TextDrawn = nullptr;
        QStringList lines = QString::fromLatin1(runs.data(), qsizetype(runs.size())).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        lines.removeDuplicates();
        Text = lines.join('\n').toStdString();
    };
    // The print first: the window is compared as a print leaves it.
    drawn(t.Print, [&] { Rtf.PrintText(0, 0); });
    drawn(t.Window, [&] { Rtf.RefreshView(); });
    return t;
}

// Empty when the window and a print draw the text a fresh layout of the text as a load makes it
// draws, with its lists and footnotes numbered anew (numbers no save holds); else what differs.
inline std::string RtDrawnTextDifferences(TRtCustomRichText& Rtf)
{
    const TRtDrawnText drawn = RtDrawnText(Rtf);
    TRtRTFTextInput* e = Rtf.RtfText();
    e->UpdateNumbering();
    e->NumberFootnotes();
    e->UpdateLayout();
    const TRtDrawnText fresh = RtDrawnText(Rtf);
    std::string d;
    if (drawn.Window != fresh.Window)
        d += " drawn text (window)";
    if (drawn.Print != fresh.Print)
        d += " drawn text (print)";
    if (!d.empty() && std::getenv("LUMI_RT_COMMAND_TRACE"))
        std::fprintf(stderr, "drawn:\n%s\nfresh:\n%s\nprinted:\n%s\nfresh:\n%s\n", drawn.Window.c_str(),
                     fresh.Window.c_str(), drawn.Print.c_str(), fresh.Print.c_str());
    return d;
}

// RTF on the clipboard, pasted with Ctrl+V.
inline void RtPasteRtf(TRtCustomRichText& Rtf, const QByteArray& Text)
{
    auto* data = new QMimeData;
    data->setData(RtMimeRtf, Text);
    QGuiApplication::clipboard()->setMimeData(data);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(&Rtf, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(&Rtf, &release);
}

// A PNG file of Width x Height pixels of one colour.
inline QByteArray RtPng(int Width, int Height, QColor Colour)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// RTF of "x", a blue picture of 12 x 9 pixels and "y".
inline QByteArray RtPictureRtf()
{
    return "{\\rtf1\\ansi x{\\pict\\pngblip\\picw12\\pich9\\picwgoal180\\pichgoal135 " + RtPng(12, 9, Qt::blue).toHex()
           + "}y\\par}";
}

// A printer whose pages are painted into one image, for printing without a device.
class TRtImagePrinter : public TRtPrinterWrapper {
public:
    TCanvas* GetCanvas() override { return canvas_.get(); }
    QPaintDevice* GetHandle() override { return &page_; }
    bool GetPrinting() override { return bool(canvas_); }
    bool GetAborted() override { return false; }
    int32_t GetPageWidth() override { return page_.width(); }
    int32_t GetPageHeight() override { return page_.height(); }
    int32_t LogPixelsX() override { return 100; }
    int32_t LogPixelsY() override { return 100; }
    void NewPage() override { page_.fill(Qt::white); }
    void BeginDoc() override
    {
        page_.fill(Qt::white);
        canvas_ = std::make_unique<TCanvas>(&page_);
    }
    void EndDoc() override { canvas_.reset(); }

private:
    QImage page_{300, 200, QImage::Format_RGB32};
    std::unique_ptr<TCanvas> canvas_;
};

// The parts of a run: the inputs it draws from and the checks it adds to those of the window and the
// save. A run with rtrunCommands alone draws exactly what the command run drew before the other parts.
enum TRtRunPart : uint32_t {
    rtrunCommands = 1u << 0,     // actions, keys, typing, pastes, formats, zoom, items, save, load, print
    rtrunPictures = 1u << 1,     // the picture classes registered: pasted pictures become pictures
    rtrunMouse = 1u << 2,        // clicks, Shift+clicks, double clicks, drags that select
    rtrunBorders = 1u << 3,      // table column borders dragged, with and without Ctrl
    rtrunDragMove = 1u << 4,     // the selection dragged within the control, with and without Ctrl
    rtrunDrops = 1u << 5,        // drops from a second control
    rtrunOverwrite = 1u << 6,    // the Insert key
    rtrunFind = 1u << 7,         // the find and replace dialogs' buttons with their options
    rtrunInputMethod = 1u << 8,  // pre-edit and commit strings
    rtrunLibreOffice = 1u << 9,  // pastes of the RTF LibreOffice Writer wrote
    rtrunLetters = 1u << 10,     // check: a move keeps the letters, a paste or drop adds what it brings
    rtrunUndo = 1u << 11,        // check: undo at the end gives the text the history started with
    rtrunImages = 1u << 12,      // pastes of images (not RTF)
    rtrunItemUndo = 1u << 13,    // the undo check also after a header or footer item was edited in place
    rtrunKeys = 1u << 14,        // keys by words, Shift+Delete and the Insert clipboard keys, the mouse wheel
    rtrunObjects = 1u << 15,     // object frames' handles and moves, objects deleted, the object environment
    rtrunRightButton = 1u << 16, // the right button's word handed to a handler that replaces or formats it
    rtrunHoverScroll = 1u << 17, // the view scrolled sideways, the mouse hovering and leaving the control
    rtrunDoubleByte = 1u << 18,  // double-byte characters of every script in the text; check: they stay whole
    rtrunAll = (1u << 19) - 1,
};

struct TRtRunPartName {
    TRtRunPart Part;
    const char* Name;
};
inline constexpr TRtRunPartName RtRunPartNames[] = {
    {rtrunCommands, "commands"}, {rtrunPictures, "pictures"},       {rtrunMouse, "mouse"},
    {rtrunBorders, "borders"},   {rtrunDragMove, "dragmove"},       {rtrunDrops, "drops"},
    {rtrunOverwrite, "overwrite"}, {rtrunFind, "find"},             {rtrunInputMethod, "inputmethod"},
    {rtrunLibreOffice, "libreoffice"}, {rtrunLetters, "letters"},   {rtrunUndo, "undo"},
    {rtrunImages, "images"},     {rtrunItemUndo, "itemundo"}, {rtrunKeys, "keys"},
    {rtrunObjects, "objects"},   {rtrunRightButton, "rightbutton"},
    {rtrunHoverScroll, "hoverscroll"}, {rtrunDoubleByte, "doublebyte"},
};

// Parts from a list of their names ("mouse,drops"; "all" for every part; "-name" takes one away);
// Default when the list is empty or null.
inline uint32_t RtRunParts(const char* List, uint32_t Default)
{
    if (!List || !*List)
        return Default;
    uint32_t parts = 0;
    for (const QString& word : QString::fromLatin1(List).split(',', Qt::SkipEmptyParts)) {
        const bool off = word.startsWith('-');
        const QString name = off ? word.mid(1) : word;
        uint32_t part = name == "all" ? uint32_t(rtrunAll) : 0u;
        for (const TRtRunPartName& n : RtRunPartNames)
            if (name == n.Name)
                part = n.Part;
        if (!part)
            throw std::invalid_argument("no part of the command run is named \"" + name.toStdString() + "\"");
        parts = off ? parts & ~part : parts | part;
    }
    return parts;
}

// The RTF LibreOffice Writer wrote for the texts of tests/data/rtf/paste/src, by name.
inline const std::vector<std::pair<std::string, QByteArray>>& RtLibreOfficePastes()
{
    static const std::vector<std::pair<std::string, QByteArray>> pastes = [] {
        std::vector<std::pair<std::string, QByteArray>> p;
        const QDir dir(QStringLiteral(LUMI_TEST_DATA "/rtf/paste"));
        for (const QString& name : dir.entryList({"lo-*.rtf"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                p.emplace_back(name.chopped(4).toStdString(), f.readAll());
        }
        return p;
    }();
    return pastes;
}

class TRtCommandRun {
public:
    // Pick(N) gives a number below N.
    using TPick = std::function<uint32_t(uint32_t N)>;

    // Small pages with a header "HHHH" and a footer "FFFF" for every range and a body of a few pages:
    // short paragraphs for the page-layout view, or paragraphs that wrap in a wide window for the
    // normal view.
    static constexpr const char* Pages =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\paperw4320\\paperh2880\\margl720"
        "\\margr720\\margt720\\margb720\\f0\\fs24{\\header\\pard HHHH\\par}{\\footer\\pard FFFF\\par}"
        "{\\headerf\\pard HHHH\\par}{\\footerf\\pard FFFF\\par}";
    static constexpr const char* Body = "one two three four five six\\par seven\\par\\page eight nine\\par ten\\par"
                                        "\\page eleven\\par}";
    static constexpr const char* WrappingBody =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen"
        " seventeen eighteen nineteen twenty\\par seven\\par\\page eight nine ten eleven twelve thirteen"
        " fourteen fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three\\par"
        " ten\\par\\page eleven\\par}";

    TRtCommandRun(TRtCustomRichText& Rtf, TPick Pick, uint32_t Parts = rtrunCommands)
        : rtf_(Rtf), pick_(std::move(Pick)), parts_(Parts)
    {
        TRtCommandDialogs& d = RtCommandDialogs();
        saved_ = d;
        d.AskSave = [](QWidget*, const QString&) { return int(QMessageBox::No); };
        d.Message = [](QWidget*, const QString&) {};
        d.SaveFileName = [](QWidget*, const QString&, const QString&, const QString&, int&) { return QString(); };
        d.OpenFileName = [](QWidget*, const QString&, const QString&, int&) { return QString(); };
        d.InputQuery = [](QWidget*, const QString&, const QString&, QString& Value) {
            Value = "http://example.org";
            return true;
        };
        d.PrinterSetup = [](QWidget*, QString&, int32_t&, int32_t&, int32_t&, bool&) { return false; };
        d.Print = [](QWidget*, int32_t, int32_t& From, int32_t& To, int32_t& Copies) {
            From = To = 0;
            Copies = 1;
            return true;
        };
        d.PickTable = [](QWidget*, QWidget*, int32_t& Columns, int32_t& Rows, bool& Borders) {
            Columns = 2;
            Rows = 2;
            Borders = true;
            return true;
        };
        SetRtPrinter(std::make_unique<TRtImagePrinter>());
        QApplication::styleHints()->setCursorFlashTime(0);
        if (parts_ & rtrunPictures)
            for (const char* ext : {".PNG", ".JPG", ".BMP", ".WMF", ".EMF"})
                if (RtObjectClassesForExt.IndexOf(AnsiString(ext) + "=TRtOImageObject") < 0) {
                    RtObjectClassesForExt.Add(AnsiString(ext) + "=TRtOImageObject");
                    registered_.push_back(AnsiString(ext) + "=TRtOImageObject");
                }
        for (const TCommand& c : Commands())
            if (c.Part & parts_)
                commands_.push_back(&c);
    }
    ~TRtCommandRun()
    {
        if (TRtSpecialTextProperty* item = rtf_.RtfText()->EditedSpecialText)
            item->SetEditing(false);
        for (bool replace : {false, true})
            if (TRtFindDialog* d = TRtFindDialog::Existing(replace))
                d->hide();
        RtCommandDialogs() = saved_;
        SetRtPrinter(nullptr);
        QApplication::styleHints()->setCursorFlashTime(1000);
        for (const AnsiString& entry : registered_)
            if (const int i = RtObjectClassesForExt.IndexOf(entry); i >= 0)
                RtObjectClassesForExt.Delete(i);
    }
    TRtCommandRun(const TRtCommandRun&) = delete;
    TRtCommandRun& operator=(const TRtCommandRun&) = delete;

    // Half the runs (the first pick) start in the normal view at zoom 100 in a wide window with
    // paragraphs that wrap and the cursor in the first one, where a repaint keeps the pixels of
    // unchanged stretches of a line; most of them keep the zoom at 100. The others start in the
    // page-layout view.
    void Load()
    {
        normalView_ = Pick(2) != 0;
        keepZoom_ = normalView_ && Pick(4) != 0;
        if (normalView_) {
            rtf_.resize(std::max(rtf_.width(), 600), rtf_.height());
            rtf_.SetZooming(100);
        }
        rtf_.SetText(StartText());
        TRtRTFTextInput* e = rtf_.RtfText();
        e->TextSaveFormat = "RTF";
        rtf_.SetEditOptions(e->EditOptions | TRtEditOptions{rtActivateUndo, rtActivateUndoHotkey, rtActivateRedo,
                                                           rtActivateRedoHotkey});
        rtf_.SetLayoutMode(normalView_ ? rtlayNormal : rtlayLayout);
        QApplication::processEvents();
        // Keys and typing start inside the first paragraph's wrapped lines.
        if (const std::optional<QPoint> at = normalView_ ? PointOfPos(int32_t(Pick(100))) : std::nullopt) {
            Mouse(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            Mouse(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::processEvents();
        }
        TakeStart();
        doubleByteSeen_ = DoubleByteChars(rtf_);
    }

    // Draws one step, runs it and answers its name.
    std::string Step()
    {
        // Parts that only start the text or check the steps give no step to run.
        if (commands_.empty())
            throw std::invalid_argument("the parts chosen hold no command: add one that does, as \"commands\"");
        expected_ = TLetters::Any;
        brought_.clear();
        const bool inBody = !E()->EditedSpecialText;
        const TLetterCount before = inBody ? LettersOf(rtf_, 0, INT32_MAX, true) : TLetterCount();
        const TLetterCount shown = inBody ? LettersOf(rtf_, 0, INT32_MAX, false) : TLetterCount();
        const TLetterCount selected = inBody ? LettersSelected() : TLetterCount();
        const TCommand& c = *commands_[pick_(uint32_t(commands_.size()))];
        const std::string name = c.Run(*this);
        QApplication::processEvents();
        itemEdited_ = itemEdited_ || E()->EditedSpecialText;
        letters_.clear();
        if ((parts_ & rtrunLetters) && expected_ != TLetters::Any && inBody && !E()->EditedSpecialText) {
            // A move keeps the letters of the text without links' targets: a moved part of a link takes a
            // copy of the target along.
            TLetterCount expected = expected_ == TLetters::Kept ? shown : before;
            if (expected_ != TLetters::Kept)
                for (const auto& [ch, n] : brought_)
                    expected[ch] += n;
            // A paste takes the selection, or (a selection it may not take, as of table rows) keeps it.
            TLetterCount replaced = expected;
            for (const auto& [ch, n] : selected)
                replaced[ch] -= n;
            std::erase_if(replaced, [](const auto& L) { return L.second == 0; });
            const TLetterCount after = LettersOf(rtf_, 0, INT32_MAX, expected_ != TLetters::Kept);
            if (expected_ == TLetters::Replaced && after != expected)
                expected = replaced;
            if (after != expected)
                letters_ = " letters (" + LetterDifference(expected, after) + ")";
        }
        // A step that leaves nothing to undo in the body starts its history anew.
        if (!CanUndo() && !E()->EditedSpecialText)
            TakeStart();
        return name;
    }

    // Empty when the window, a fresh layout and repaint and a second layout agree, a save reloads as
    // itself and the step kept the letters it must keep; else what differs.
    std::string Check()
    {
        std::string d = RtViewDifferences(rtf_) + RtDrawnTextDifferences(rtf_) + letters_ + DoubleByteDifferences();
        if (const int stale = ParIndexMismatches(*E()))
            d += " paragraph indices (" + std::to_string(stale) + ")";
        const std::string saved = Save(rtf_);
        if (!reloaded_) {
            reloaded_ = std::make_unique<TRtRichText>();
            reloaded_->RtfText()->TextSaveFormat = "RTF";
        }
        reloaded_->SetText(saved);
        if (const std::string again = Save(*reloaded_); again != saved) {
            d += " save and reload";
            if (std::getenv("LUMI_RT_COMMAND_TRACE"))
                std::fprintf(stderr, "saved:\n%s\nreloaded and saved:\n%s\n", saved.c_str(), again.c_str());
        }
        return d;
    }

    // Empty when undo, as far as it goes, gives the text the history started with (and the window
    // what a fresh layout makes of it); else what differs.
    std::string CheckUndo()
    {
        if (!(parts_ & rtrunUndo) || (itemEdited_ && !(parts_ & rtrunItemUndo)))
            return std::string();
        auto leaveItem = [this] {
            if (TRtSpecialTextProperty* item = E()->EditedSpecialText) {
                item->SetEditing(false);
                E()->UpdateLayout();
            }
        };
        leaveItem();
        // A step of an item edited in place edits it in place again: the body is compared once it is left.
        for (int i = 0; i < 100000 && CanUndo(); ++i)
            rtf_.Undo();
        leaveItem();
        QApplication::processEvents();
        std::string d;
        if (const std::string text = PlainText(rtf_); text != start_)
            d = " undo to the start (\"" + Shortened(text) + "\" for \"" + Shortened(start_) + "\")";
        return d + RtViewDifferences(rtf_);
    }

    // Runs steps while More() holds and each check finds nothing, then the undo check; answers the
    // steps run and what differs (empty when nothing).
    std::pair<std::string, std::string> Run(const std::function<bool()>& More)
    {
        std::string done, d = Check();
        static const bool trace = std::getenv("LUMI_RT_COMMAND_TRACE");
        while (d.empty() && More()) {
            const int64_t kept = E()->PixelsKept;
            done += " " + Step() + ",";
            d = Check();
            if (trace) {
                int32_t start = 0, length = 0;
                if (!E()->GetSelection(start, length))
                    start = length = -1;
                std::fprintf(stderr, "%s\n  selection %d,%d marked cells %d cursor %d, %lld pixels kept: \"%s\"\n",
                             done.c_str(), start, length, E()->MarkedCells, E()->GetCursorCharPos(),
                             static_cast<long long>(E()->PixelsKept - kept), PlainText(rtf_).c_str());
            }
        }
        if (d.empty()) {
            d = CheckUndo();
            if (!d.empty())
                done += " undo to the start,";
        }
        return {done, d};
    }

    static std::string Save(TRtCustomRichText& Rtf)
    {
        TMemoryStream stream;
        Rtf.SaveToStream(&stream);
        return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
    }

private:
    struct TCommand {
        TRtRunPart Part;
        std::function<std::string(TRtCommandRun&)> Run;
    };
    // What a step must do to the letters of the body: anything, keep them, add those it brings, or
    // take the selected ones and add those it brings.
    enum class TLetters { Any, Kept, Added, Replaced };
    using TLetterCount = std::map<char16_t, int32_t>;

    TRtRTFTextInput* E() const { return rtf_.RtfText(); }
    uint32_t Pick(uint32_t N) { return pick_(N); }
    bool CanUndo() const
    {
        TRtUndoStack* s = rtf_.RtfText()->GetUndoStack();
        return s && s->CanUndo();
    }
    void TakeStart() { start_ = PlainText(rtf_); }

    // The body's text, paragraphs joined by "\n".
    static std::string PlainText(TRtCustomRichText& Rtf)
    {
        QString out;
        TRtRTFTextInput* e = Rtf.RtfText();
        for (TParagraph* p = e->FirstPar; p; p = p->Next) {
            if (p != e->FirstPar)
                out += '\n';
            for (TLine* l = p->Lines; l; l = l->Next)
                out += LineText(*e, l, 0, l->Length);
        }
        return out.toStdString();
    }
    static std::string Shortened(const std::string& S) { return S.size() > 80 ? S.substr(0, 77) + "..." : S; }
    // The characters From to To of a line, converted by each font's charset.
    static QString LineText(TRtRTFText& Text, const TLine* L, int32_t From, int32_t To)
    {
        QString out;
        for (int32_t i = From; i < To;) {
            const int32_t charset = L->Attrs ? Text.Header()->FontCharset(L->Attrs[i].Font) : 0;
            int32_t n = 1;
            while (i + n < To && L->Attrs && L->Attrs[i + n].Font == L->Attrs[i].Font)
                ++n;
            out += CharsetToUnicode(charset, std::string_view(reinterpret_cast<const char*>(L->Chars) + i, size_t(n)));
            i += n;
        }
        return out;
    }
    // The letters of the body from absolute position From to To, each with its count; without Targets
    // those of links' targets (the hidden text right after a link's visible text) left out. Hidden text
    // after anything else counts, a target left behind too.
    static TLetterCount LettersOf(TRtCustomRichText& Rtf, int32_t From, int32_t To, bool Targets)
    {
        TLetterCount count;
        const auto add = [&count](const QString& S) {
            for (QChar c : S)
                if (c.isLetter())
                    ++count[char16_t(c.unicode())];
        };
        TRtRTFTextInput* e = Rtf.RtfText();
        for (TParagraph* p = e->FirstPar; p; p = p->Next) {
            bool afterLink = false;
            for (TLine* l = p->Lines; l; l = l->Next) {
                const int32_t at = e->CharPosOf(p, l, 0);
                const int32_t length = l->Length;
                const int32_t from = std::clamp(From - at, 0, length), to = std::clamp(To - at, 0, length);
                int32_t run = from;
                for (int32_t i = 0; i < length && l->Attrs; ++i) {
                    const WrtStyle s = l->Attrs[i].Style;
                    const bool target = !Targets && afterLink && s.Has(afsHidden);
                    afterLink = target || (s.Has(afsHyperLink) && !s.Has(afsHidden));
                    if (target && i >= from && i < to) {
                        if (run < i)
                            add(LineText(*e, l, run, i));
                        run = i + 1;
                    }
                }
                if (run < to)
                    add(LineText(*e, l, run, to));
            }
        }
        return count;
    }
    // The letters a paste takes: those of the marked cells, else those between the selection's ends.
    TLetterCount LettersSelected()
    {
        TRtRTFTextInput* e = E();
        TLetterCount count;
        if (e->MarkedCells > 0) {
            for (TParagraph* p = e->FirstPar; p; p = p->Next)
                if (p->Flags & parfMarked) {
                    TLine* last = TRtRTFText::GetLastLine(p);
                    const int32_t from = e->CharPosOf(p, p->Lines, 0), to = e->CharPosOf(p, last, last->Length);
                    for (const auto& [ch, n] : LettersOf(rtf_, from, to, true))
                        count[ch] += n;
                }
            return count;
        }
        int32_t start = 0, length = 0;
        return e->GetSelection(start, length) && length > 0 ? LettersOf(rtf_, start, start + length, true) : count;
    }
    static std::string LetterDifference(const TLetterCount& Expected, const TLetterCount& Got)
    {
        QString lost, gained;
        TLetterCount all = Expected;
        for (const auto& [ch, n] : Got)
            all[ch];
        for (const auto& [ch, n] : all) {
            const auto e = Expected.find(ch);
            const auto g = Got.find(ch);
            const int32_t d = (g == Got.end() ? 0 : g->second) - (e == Expected.end() ? 0 : e->second);
            (d < 0 ? lost : gained) += QString(std::abs(d), QChar(ch));
        }
        std::string s;
        if (!lost.isEmpty())
            s += "lost \"" + lost.toStdString() + "\"";
        if (!gained.isEmpty())
            s += std::string(s.empty() ? "" : ", ") + "gained \"" + gained.toStdString() + "\"";
        return s;
    }
    // What the mime data brings into the text: its RTF read, else its plain text.
    TLetterCount LettersBrought(const QMimeData* Data)
    {
        if (!scratch_)
            scratch_ = std::make_unique<TRtRichText>();
        if (Data->hasFormat(RtMimeRtf))
            scratch_->SetText(Data->data(RtMimeRtf).toStdString());
        else
            scratch_->SetText(std::string());
        TLetterCount count = LettersOf(*scratch_, 0, INT32_MAX, true);
        if (!Data->hasFormat(RtMimeRtf))
            for (QChar c : Data->text())
                if (c.isLetter())
                    ++count[char16_t(c.unicode())];
        return count;
    }
    // A paste takes the selection; a drop leaves it (the drop point is elsewhere). Cells that come
    // into a cell (Target) replace the cells from there on, which nothing selects.
    void ExpectAdded(const QMimeData* Data, bool TakesSelection, const TParagraph* Target)
    {
        expected_ = TakesSelection ? TLetters::Replaced : TLetters::Added;
        brought_ = LettersBrought(Data);
        const TParagraph* first = scratch_->RtfText()->FirstPar;
        if (Target && (Target->Flags & parfTableCell) && first && (first->Flags & parfTableCell))
            expected_ = TLetters::Any;
        // Protected text stays where a paste or drop would take it.
        for (TParagraph* p = E()->FirstPar; p && expected_ != TLetters::Any; p = p->Next)
            for (TLine* l = p->Lines; l && l->Attrs; l = l->Next)
                for (int32_t i = 0; i < l->Length; ++i)
                    if (l->Attrs[i].Style.Has(afsProtected))
                        expected_ = TLetters::Any;
    }
    // Where a paste goes: the paragraph of the selection's start, else the cursor's.
    TParagraph* PasteTarget()
    {
        TRtRTFTextInput* e = E();
        int32_t start = 0, length = 0;
        if (e->GetSelection(start, length) && length > 0)
            for (TParagraph* p = e->FirstPar; p; p = p->Next)
                for (TLine* l = p->Lines; l; l = l->Next)
                    if (const int32_t at = e->CharPosOf(p, l, 0); start >= at && start <= at + l->Length)
                        return p;
        return e->CursorPar;
    }
    // The paragraph at a window point.
    TParagraph* ParagraphAt(QPoint At)
    {
        TRtRTFTextInput* e = E();
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        e->FindLineAtPosition(par, line, e->ScreenToDoc(At.x()) - e->LeftX, e->ScreenToDoc(At.y()) + e->TopY);
        return par;
    }
    void PasteRtf(const QByteArray& Rtf)
    {
        auto* data = new QMimeData;
        data->setData(RtMimeRtf, Rtf);
        ExpectAdded(data, true, PasteTarget());
        QGuiApplication::clipboard()->setMimeData(data);
        Key(Qt::Key_V, Qt::ControlModifier);
    }

    // ---- double-byte characters ----
    // The text a run starts from: with rtrunDoubleByte, words of Japanese, Simplified and Traditional
    // Chinese and Korean characters among the Latin ones, whose trail bytes are "e", "X", "E" and "t",
    // and "@", a word delimiter, in the first three.
    std::string StartText() const
    {
        std::string pages = Pages, body = normalView_ ? WrappingBody : Body;
        if (!(parts_ & rtrunDoubleByte))
            return pages + body;
        const std::string fonts = "{\\f0 Liberation Sans;}";
        pages.insert(pages.find(fonts) + fonts.size(),
                     "{\\f1\\fcharset128 Liberation Sans;}{\\f2\\fcharset134 Liberation Sans;}"
                     "{\\f3\\fcharset136 Liberation Sans;}{\\f4\\fcharset129 Liberation Sans;}");
        body.insert(body.find("two ") + 4, "{\\f1 \\'83\\'65\\'83\\'58\\'83\\'40\\'83\\'45\\'83\\'74} "
                                           "{\\f2 \\'b0\\'65\\'b0\\'58\\'b0\\'40\\'b0\\'45\\'b0\\'74}x ");
        body.insert(body.find("nine") + 4, " {\\f3 \\'a4\\'65\\'a4\\'58\\'a4\\'40\\'a4\\'45\\'a4\\'74}"
                                           "{\\f4 \\'b0\\'65\\'b0\\'58\\'b0\\'45\\'b0\\'74}");
        return pages + body;
    }
    // The characters of a text's runs in double-byte charsets, but those of one byte; U+FFFD stands
    // for bytes that make no character.
    static std::set<char32_t> DoubleByteChars(TRtCustomRichText& Rtf)
    {
        std::set<char32_t> chars;
        TRtRTFTextInput* e = Rtf.RtfText();
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            for (TLine* l = p->Lines; l && l->Attrs; l = l->Next)
                for (int32_t i = 0; i < l->Length;) {
                    const int32_t charset = e->Header()->FontCharset(l->Attrs[i].Font);
                    int32_t n = 1;
                    while (i + n < l->Length && l->Attrs[i + n].Font == l->Attrs[i].Font)
                        ++n;
                    if (IsDBCSCharset(charset))
                        for (uint c : CharsetToUnicode(charset, std::string_view(reinterpret_cast<const char*>(l->Chars) + i,
                                                                                   size_t(n))).toUcs4())
                            if (c >= 128)
                                chars.insert(char32_t(c));
                    i += n;
                }
        return chars;
    }
    // What a step may bring of such characters: those of the input method's strings and of the
    // LibreOffice pastes.
    static const std::set<char32_t>& DoubleByteCharsBrought()
    {
        static const std::set<char32_t> brought = [] {
            std::set<char32_t> chars;
            for (const char* s : InputMethodStrings)
                for (uint c : QString::fromUtf8(s).toUcs4())
                    chars.insert(char32_t(c));
            TRtRichText scratch;
            for (const auto& [name, rtf] : RtLibreOfficePastes()) {
                scratch.SetText(rtf.toStdString());
                chars.merge(DoubleByteChars(scratch));
            }
            return chars;
        }();
        return brought;
    }
    // With rtrunDoubleByte: empty when every double-byte character of the text was one the text held
    // before or the step brought, so none was split or joined with another byte; else those that were
    // not.
    std::string DoubleByteDifferences()
    {
        if (!(parts_ & rtrunDoubleByte))
            return std::string();
        QString broken;
        for (char32_t c : DoubleByteChars(rtf_))
            if (c == 0xFFFD || (!doubleByteSeen_.contains(c) && !DoubleByteCharsBrought().contains(c)))
                broken += QString::fromUcs4(&c, 1);
            else
                doubleByteSeen_.insert(c);
        return broken.isEmpty() ? std::string() : " double-byte characters (\"" + broken.toStdString() + "\" new)";
    }
    static constexpr const char* InputMethodStrings[] = {"\xe6\x97\xa5\xe6\x9c\xac", "\xc3\xa9", "\xea\xb0\x80",
                                                         "\xc3\x9f x", "Wort "};

    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier, const QString& Text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, K, M, Text);
        QApplication::sendEvent(&rtf_, &press);
        QKeyEvent release(QEvent::KeyRelease, K, M, Text);
        QApplication::sendEvent(&rtf_, &release);
    }
    void Type(const char* S)
    {
        for (; *S; ++S)
            Key(QChar(*S).toUpper().unicode(), Qt::NoModifier, QString(QChar(*S)));
    }

    // ---- the mouse ----
    void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers M)
    {
        QWidget* v = rtf_.viewport();
        QMouseEvent event(Type, At, v->mapToGlobal(At), Button, Buttons, M);
        QApplication::sendEvent(v, &event);
    }
    // A point of the window: a character of a line in sight (drawn), else a point of a grid over it.
    QPoint DrawPoint()
    {
        TRtRTFTextInput* e = E();
        std::vector<std::pair<TParagraph*, TLine*>> lines;
        for (TParagraph* p = e->FirstPar; p && lines.size() < 256; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                if (l->Top + l->Height > e->TopY && l->Top < e->TopY + e->VisibleHeight)
                    lines.emplace_back(p, l);
        const QSize size = rtf_.viewport()->size();
        if (lines.empty() || Pick(8) == 0)
            return QPoint(int(Pick(32)) * size.width() / 32 + 2, int(Pick(32)) * size.height() / 32 + 2);
        const auto [par, line] = lines[Pick(uint32_t(lines.size()))];
        return PointOf(par, line, int32_t(Pick(uint32_t(line->Length + 1))));
    }
    QPoint PointOf(TParagraph* Par, TLine* Line, int32_t Pos)
    {
        TRtRTFTextInput* e = E();
        const int32_t x = e->GetCharX(Par, Line, Pos) + e->LeftX;
        const int32_t y = Line->Top - e->TopY + Line->Height / 2;
        return QPoint(e->DocToScreen(x), e->DocToScreen(y));
    }
    // The window point of absolute position Pos, when its line is laid out.
    std::optional<QPoint> PointOfPos(int32_t Pos)
    {
        TRtRTFTextInput* e = E();
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next) {
                const int32_t at = e->CharPosOf(p, l, 0);
                if (Pos >= at && Pos < at + l->Length)
                    return PointOf(p, l, Pos - at);
            }
        return std::nullopt;
    }
    // A point inside an object (a picture, a field) in sight: near its left edge, or in its middle.
    std::optional<QPoint> ObjectPoint(bool Middle = false)
    {
        TRtRTFTextInput* e = E();
        std::vector<QPoint> objects;
        for (TParagraph* p = e->FirstPar; p && objects.size() < 64; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                if (l->Attrs && l->Top + l->Height > e->TopY && l->Top < e->TopY + e->VisibleHeight)
                    for (int32_t i = 0; i < l->Length; ++i)
                        if (l->Attrs[i].Style.Has(afsIsObject))
                            objects.push_back(PointOf(p, l, i) +
                                              QPoint(Middle ? e->DocToScreen(l->Attrs[i].Width) / 2 : 2, 0));
        if (objects.empty())
            return std::nullopt;
        return objects[Pick(uint32_t(objects.size()))];
    }
    // A cell border in sight that another cell follows: the point on it.
    std::optional<QPoint> BorderPoint()
    {
        TRtRTFTextInput* e = E();
        std::vector<QPoint> borders;
        for (TParagraph* p = e->FirstPar; p && borders.size() < 64; p = p->Next) {
            if (!(p->Flags & parfTableCell) || !(p->Flags & parfNotLastCell) || !p->Cell || !p->Next ||
                !p->Next->Cell || !p->Lines || p->Lines->Top + p->Lines->Height <= e->TopY ||
                p->Lines->Top >= e->TopY + e->VisibleHeight)
                continue;
            int32_t left = 0, width = 0;
            e->GetCellPosition(p, left, width);
            const int32_t y = p->Lines->Top - e->TopY + p->Lines->Height / 2;
            borders.emplace_back(e->DocToScreen(left + width + e->LeftX), e->DocToScreen(y));
        }
        if (borders.empty())
            return std::nullopt;
        return borders[Pick(uint32_t(borders.size()))];
    }

    // The objects whose reference characters the text (the body, or the item edited in place) holds.
    std::vector<TTextObj*> ObjectsOfText()
    {
        std::vector<TTextObj*> found;
        TRtRTFTextInput* e = E();
        for (TParagraph* p = e->FirstPar; p; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                for (int32_t i = 0; l->Attrs && i < l->Length; ++i)
                    if (l->Attrs[i].Style.Has(afsIsObject))
                        if (TTextObj* entry = rtf_.ObjectEnv()->ObjectByIndex(int32_t(l->Attrs[i].Tag));
                            entry && std::find(found.begin(), found.end(), entry) == found.end())
                            found.push_back(entry);
        return found;
    }
    // The top of a line that holds an object (-1: none).
    int32_t ObjectLineTop()
    {
        std::vector<int32_t> tops;
        for (TParagraph* p = E()->FirstPar; p && tops.size() < 64; p = p->Next)
            for (TLine* l = p->Lines; l; l = l->Next)
                if (l->Attrs && std::any_of(l->Attrs, l->Attrs + l->Length,
                                            [](const TAttr& A) { return A.Style.Has(afsIsObject); }))
                    tops.push_back(l->Top);
        return tops.empty() ? -1 : tops[Pick(uint32_t(tops.size()))];
    }
    // The frame of the selected object, an object in sight clicked first when none is selected; null
    // when no frame shows.
    TRtFrameObject* ShownFrame(std::string& Name)
    {
        TRtFrameObject* f = rtf_.ObjectEnv()->Frame.get();
        if (!f->Entry || f->isHidden()) {
            std::optional<QPoint> at = ObjectPoint(true);
            if (!at && ObjectLineTop() < 0) {
                // A text without objects gets a picture at the cursor first (in a selection's place).
                expected_ = TLetters::Replaced;
                auto obj = PictureObject(40, 30, Qt::darkCyan);
                obj->SetParentWindow(rtf_.viewport());
                rtf_.ObjectEnv()->InsertObject(std::move(obj), AnsiString());
                QApplication::processEvents();
                Name = "object environment: picture 40x30 inserted, ";
                at = ObjectPoint(true);
            }
            if (!at)
                if (const int32_t top = ObjectLineTop(); top >= 0) {
                    // The scroll bar brings a line with an object into sight.
                    rtf_.verticalScrollBar()->setValue(E()->DocToScreen(top) - 8);
                    QApplication::processEvents();
                    Name += "scroll to " + std::to_string(rtf_.verticalScrollBar()->value()) + ", ";
                    at = ObjectPoint(true);
                }
            if (!at)
                return nullptr;
            Mouse(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            Mouse(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::processEvents();
            Name += "click on the object at " + std::to_string(at->x()) + "," + std::to_string(at->y()) + " and ";
        }
        return f->Entry && !f->isHidden() ? f : nullptr;
    }
    // A press on Target at Local, moves by Delta in two steps and the release there.
    static void Drag(QWidget* Target, QPoint Local, QPoint Delta)
    {
        auto send = [&](QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
            QMouseEvent event(Type, At, Target->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
            QApplication::sendEvent(Target, &event);
        };
        send(QEvent::MouseButtonPress, Local, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, Local + Delta / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, Local + Delta, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Local + Delta, Qt::LeftButton, Qt::NoButton);
    }
    // A picture of W x H pixels as an image object.
    static std::unique_ptr<TRtOImageObject> PictureObject(int W, int H, Qt::GlobalColor Colour)
    {
        QImage image(W, H, QImage::Format_RGB32);
        image.fill(Colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto obj = std::make_unique<TRtOImageObject>();
        obj->SetPicture(png, "PNG");
        obj->SetWidthTW(obj->GetNaturalWidth());
        obj->SetHeightTW(obj->GetNaturalHeight());
        return obj;
    }
    // One input of the objects: a handle of the selected object's frame dragged, the frame dragged
    // to another place, the selected object deleted or cut, or an object inserted at the cursor,
    // moved to it or deleted through the object environment.
    std::string ObjectStep()
    {
        TRtObjectEnv* env = rtf_.ObjectEnv();
        expected_ = TLetters::Kept;
        std::string name;
        switch (Pick(8)) {
        case 0:
        case 1: {
            TRtFrameObject* f = ShownFrame(name);
            std::vector<TRtFrameObjectIcon*> handles;
            for (TRtFrameObjectIcon* h : f ? f->Handles : std::array<TRtFrameObjectIcon*, 8>{})
                if (h && !h->isHidden())
                    handles.push_back(h);
            if (handles.empty())
                return name + "no handle in sight";
            TRtFrameObjectIcon* h = handles[Pick(uint32_t(handles.size()))];
            static const int moves[] = {-30, -9, -1, 0, 4, 12, 40};
            const QPoint d(moves[Pick(std::size(moves))], moves[Pick(std::size(moves))]);
            Drag(h, h->rect().center(), d);
            return name + "drag of handle " + std::to_string(h->Kind) + " by " + std::to_string(d.x()) + "," +
                   std::to_string(d.y());
        }
        case 2: {
            TRtFrameObject* f = ShownFrame(name);
            if (!f)
                return name + "no frame to drag";
            const QPoint to = DrawPoint();
            const QPoint d = to - f->pos();
            Drag(f, f->rect().center(), d);
            return name + "drag of the frame to " + std::to_string(to.x()) + "," + std::to_string(to.y());
        }
        case 3: {
            if (!ShownFrame(name))
                return name + "no object to delete";
            const bool cut = Pick(2);
            Key(cut ? Qt::Key_X : Qt::Key_Delete, cut ? Qt::ControlModifier : Qt::NoModifier);
            return name + (cut ? "Ctrl+X" : "Delete") + " of the selected object";
        }
        case 4: {
            expected_ = TLetters::Replaced;  // the object takes the selection's place, as a typed character
            static const QSize sizes[] = {{12, 9}, {40, 30}, {300, 20}, {5, 160}};
            const QSize s = sizes[Pick(std::size(sizes))];
            auto obj = PictureObject(s.width(), s.height(), Pick(2) ? Qt::magenta : Qt::darkCyan);
            obj->SetParentWindow(rtf_.viewport());
            if (Pick(2)) {
                const int32_t w = int32_t(Pick(3)) * 600 - 1, h = int32_t(Pick(3)) * 400 - 1;
                env->InsertObjectSized(std::move(obj), AnsiString(), AnsiString(), 0, w, h);
                return "object environment: picture " + std::to_string(s.width()) + "x" +
                       std::to_string(s.height()) + " inserted at " + std::to_string(w) + "x" + std::to_string(h) +
                       " twips";
            }
            env->InsertObject(std::move(obj), AnsiString());
            return "object environment: picture " + std::to_string(s.width()) + "x" + std::to_string(s.height()) +
                   " inserted";
        }
        case 5: {
            expected_ = TLetters::Replaced;
            if (Pick(2)) {
                env->InsertObject(std::make_unique<TRtOHorzLine>(), AnsiString());
                return "object environment: horizontal line inserted";
            }
            TRtGraphic g;
            g.Kind = TRtGraphic::gkBitmap;
            g.Bitmap = QImage(24, 16, QImage::Format_RGB32);
            g.Bitmap.fill(Qt::darkYellow);
            env->InsertGraphic(g, AnsiString(), AnsiString(), 0);
            return "object environment: bitmap inserted";
        }
        default: {
            const std::vector<TTextObj*> objects = ObjectsOfText();
            if (objects.empty())
                return "object environment: no object in the text";
            TTextObj* entry = objects[Pick(uint32_t(objects.size()))];
            const std::string which = std::to_string(env->Engine->ObjRefList()->IndexOfObject(entry));
            if (Pick(2)) {
                env->DeleteObject(entry);
                return "object environment: object " + which + " deleted";
            }
            env->MoveObjectToCursor(entry);
            return "object environment: object " + which + " moved to the cursor";
        }
        }
    }

    static const std::vector<TCommand>& Commands()
    {
        using R = TRtCommandRun;
        static const std::vector<TCommand> commands = [] {
            std::vector<TCommand> c;
            // Every action of the command list (the value boxes below).
            c.push_back({rtrunCommands, [](R& T) {
                const TRtActionText& a = RtActionTexts[T.Pick(RtActionTextCount)];
                uint8_t state = rtcmdClick;
                if (a.Group != rtgValue)
                    T.rtf_.Execute(a.Group, a.Id, state);
                return std::string("action ") + a.Caption;
            }});
            // Keys, with and without Shift and Ctrl.
            struct TKey {
                const char* Name;
                int Key;
                Qt::KeyboardModifiers Modifiers;
            };
            static const TKey keys[] = {
                {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
                {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
                {"Return", Qt::Key_Return, Qt::NoModifier},
                {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier},
                {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
                {"Delete", Qt::Key_Delete, Qt::NoModifier},
                {"Tab", Qt::Key_Tab, Qt::NoModifier},
                {"Left", Qt::Key_Left, Qt::NoModifier},
                {"Right", Qt::Key_Right, Qt::NoModifier},
                {"Up", Qt::Key_Up, Qt::NoModifier},
                {"Down", Qt::Key_Down, Qt::NoModifier},
                {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
                {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
                {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier},
                {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier},
                {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
                {"Home", Qt::Key_Home, Qt::NoModifier},
                {"End", Qt::Key_End, Qt::NoModifier},
                {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
                {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
                {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
                {"PageUp", Qt::Key_PageUp, Qt::NoModifier},
                {"PageDown", Qt::Key_PageDown, Qt::NoModifier},
                {"Shift+PageDown", Qt::Key_PageDown, Qt::ShiftModifier},
                {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
                {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
                {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
                {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
                {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
            };
            c.push_back({rtrunCommands, [](R& T) {
                const TKey& k = keys[T.Pick(std::size(keys))];
                const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
                if (k.Key == Qt::Key_V && clip && (clip->hasFormat(RtMimeRtf) || clip->hasText()))
                    T.ExpectAdded(clip, true, T.PasteTarget());
                T.Key(k.Key, k.Modifiers);
                return std::string(k.Name);
            }});
            c.push_back({rtrunCommands, [](R& T) {
                static const char* const texts[] = {"xg", "3", "W", "  ", "\xe4"};
                const char* s = texts[T.Pick(std::size(texts))];
                T.Type(s);
                return std::string("typing \"") + s + "\"";
            }});
            // Pastes of plain text and of RTF holding a table, a picture and a field.
            c.push_back({rtrunCommands, [](R& T) {
                static const QByteArray picture = RtPictureRtf();
                static const char* const rtf[] = {
                    "{\\rtf1\\ansi one\\par two\\par three}",
                    "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000 1\\cell 2\\cell\\row}",
                    "{\\rtf1\\ansi\\trowd\\cellx800\\cellx1600\\cellx2400 a\\cell b\\cell c\\cell\\row"
                    "\\trowd\\cellx1200\\cellx2400 d\\cell e\\cell\\row}",
                    picture.constData(),
                    "{\\rtf1\\ansi p {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} q}",
                    "{\\rtf1\\ansi a\\page b}",
                };
                const uint32_t i = T.Pick(std::size(rtf));
                T.PasteRtf(rtf[i]);
                static const char* const names[] = {"three lines", "one-row table", "two-row table",
                                                    "picture", "PAGE field", "page break"};
                return std::string("paste of ") + names[i];
            }});
            // Character and paragraph formats through the value boxes.
            c.push_back({rtrunCommands, [](R& T) {
                static const int32_t sizes[] = {8, 12, 20, 40};
                const int32_t size = sizes[T.Pick(std::size(sizes))];
                T.rtf_.ExecuteValue(rtgValue, rtcValueFontSize, size, AnsiString());
                return "font size " + std::to_string(size);
            }});
            c.push_back({rtrunCommands, [](R& T) {
                static const char* const fonts[] = {"Liberation Serif", "Liberation Mono", "Liberation Sans"};
                const char* font = fonts[T.Pick(std::size(fonts))];
                T.rtf_.ExecuteValue(rtgValue, rtcValueFontName, 0, font);
                return std::string("font ") + font;
            }});
            c.push_back({rtrunCommands, [](R& T) {
                static const int32_t ids[] = {rtcValueFontColor, rtcValueBackColor, rtcValueParColor};
                const int32_t id = ids[T.Pick(std::size(ids))];
                const int32_t colour = int32_t(T.Pick(16));
                T.rtf_.ExecuteValue(rtgValue, id, colour, AnsiString());
                return "colour " + std::to_string(id) + "/" + std::to_string(colour);
            }});
            // Zoom, scrolling and resizing.
            c.push_back({rtrunCommands, [](R& T) {
                static const int32_t zooms[] = {50, 75, 100, 125, 150, 200};
                const int32_t zoom = T.keepZoom_ ? 100 : zooms[T.Pick(std::size(zooms))];
                T.rtf_.SetZooming(zoom);
                return "zoom " + std::to_string(zoom);
            }});
            c.push_back({rtrunCommands, [](R& T) {
                QScrollBar* bar = T.rtf_.verticalScrollBar();
                const int value = int(T.Pick(5)) * bar->maximum() / 4;
                bar->setValue(value);
                return "scroll to " + std::to_string(value);
            }});
            c.push_back({rtrunCommands, [](R& T) {
                static const QSize sizes[] = {{400, 320}, {300, 200}, {520, 400}};
                const QSize s = sizes[T.Pick(std::size(sizes))];
                T.rtf_.resize(s);
                return "resize to " + std::to_string(s.width()) + "x" + std::to_string(s.height());
            }});
            // Entering an item (leaving the one edited first), or leaving it.
            c.push_back({rtrunCommands, [](R& T) {
                TRtRTFTextInput* e = T.E();
                if (TRtSpecialTextProperty* edited = e->EditedSpecialText) {
                    edited->SetEditing(false);
                    e->UpdateLayout();
                    return std::string("leaving the item");
                }
                static const TRtPagePropertyRange ranges[] = {rtraOnAllPages, rtraOnFirstPage, rtraOnOddPages,
                                                              rtraOnEvenPages};
                const TRtPagePropertyRange range = ranges[T.Pick(std::size(ranges))];
                const TRtPagePropertyKind kind = T.Pick(2) ? rtIsFooter : rtIsHeader;
                TRtSpecialTextProperty* item = e->GetOrAddHeaderFooter(range, kind);
                e->SelectHeaderFooterById(0);
                item->SetEditing(true);
                e->UpdateLayout();
                return "editing the " + std::string(kind == rtIsHeader ? "header" : "footer") + " of range " +
                       std::to_string(int(range));
            }});
            // Save, load and print.
            c.push_back({rtrunCommands, [](R& T) {
                const std::string saved = Save(T.rtf_);
                if (T.Pick(2))
                    return std::string("save");
                T.rtf_.SetText(saved);
                return std::string("save and load");
            }});
            c.push_back({rtrunCommands, [](R& T) {
                T.rtf_.PrintText(0, 0);
                return std::string("print");
            }});
            // The mouse: a click, a Shift+click, a double click or a drag that selects.
            c.push_back({rtrunMouse, [](R& T) {
                const QPoint at = T.DrawPoint();
                const std::string where = " at " + std::to_string(at.x()) + "," + std::to_string(at.y());
                switch (T.Pick(4)) {
                case 0:
                    T.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    return "click" + where;
                case 1:
                    T.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
                    T.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
                    return "Shift+click" + where;
                case 2:
                    T.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    return "double click" + where;
                default: {
                    const QPoint to = T.DrawPoint();
                    T.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseMove, (at + to) / 2, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    return "drag" + where + " to " + std::to_string(to.x()) + "," + std::to_string(to.y());
                }
                }
            }});
            // A picture or other object in sight clicked (which selects it and shows its frame) or
            // double-clicked.
            c.push_back({rtrunMouse, [](R& T) {
                const std::optional<QPoint> at = T.ObjectPoint();
                if (!at)
                    return std::string("no object in sight");
                const bool twice = T.Pick(2);
                T.Mouse(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                T.Mouse(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                if (twice) {
                    T.Mouse(QEvent::MouseButtonDblClick, *at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    T.Mouse(QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                }
                return std::string(twice ? "double click" : "click") + " on the object at " + std::to_string(at->x()) +
                       "," + std::to_string(at->y());
            }});
            // A picture pasted as an image (not as RTF).
            c.push_back({rtrunImages, [](R& T) {
                QImage image(16, 10, QImage::Format_RGB32);
                image.fill(T.Pick(2) ? Qt::red : Qt::darkGreen);
                auto* data = new QMimeData;
                data->setImageData(image);
                T.ExpectAdded(data, true, T.PasteTarget());
                QGuiApplication::clipboard()->setMimeData(data);
                T.Key(Qt::Key_V, Qt::ControlModifier);
                return std::string("paste of an image");
            }});
            // A table's column border dragged by the mouse, with Ctrl in the one row only.
            c.push_back({rtrunBorders, [](R& T) {
                const std::optional<QPoint> at = T.BorderPoint();
                if (!at)
                    return std::string("no border in sight");
                static const int moves[] = {-40, -12, -3, 3, 12, 40};
                const QPoint to = *at + QPoint(moves[T.Pick(std::size(moves))], 0);
                const Qt::KeyboardModifiers m = T.Pick(2) ? Qt::ControlModifier : Qt::NoModifier;
                T.Mouse(QEvent::MouseMove, *at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                T.Mouse(QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton, m);
                T.Mouse(QEvent::MouseMove, (*at + to) / 2, Qt::NoButton, Qt::LeftButton, m);
                T.Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, m);
                T.Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, m);
                return std::string(m ? "Ctrl+" : "") + "drag of the border at " + std::to_string(at->x()) + "," +
                       std::to_string(at->y()) + " by " + std::to_string(to.x() - at->x());
            }});
            // The selection dragged within the control: the press in it, a move that starts the drag,
            // and the drop as the control takes one from itself.
            c.push_back({rtrunDragMove, [](R& T) {
                int32_t start = 0, length = 0;
                if (!T.E()->GetSelection(start, length) || length <= 0)
                    return std::string("no selection to drag");
                const std::optional<QPoint> from = T.PointOfPos(start + int32_t(T.Pick(uint32_t(length))));
                if (!from)
                    return std::string("no selection to drag");
                const QPoint to = T.DrawPoint();
                const Qt::KeyboardModifiers m = T.Pick(2) ? Qt::ControlModifier : Qt::NoModifier;
                T.expected_ = TLetters::Kept;
                T.Mouse(QEvent::MouseButtonPress, *from, Qt::LeftButton, Qt::LeftButton, m);
                T.Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, m);
                int32_t nowStart = 0, nowLength = 0;
                if (!T.E()->GetSelection(nowStart, nowLength) || nowStart != start || nowLength != length) {
                    // The press was beside the selection: the mouse selected instead.
                    T.Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, m);
                    return "drag beside the selection to " + std::to_string(to.x()) + "," + std::to_string(to.y());
                }
                // The drop of a drag from the control itself (which the offscreen platform does not run).
                QMimeData none;
                T.rtf_.DropData(&none, to, true);
                return std::string(m ? "Ctrl+" : "") + "drag of the selection (" + std::to_string(start) + "," +
                       std::to_string(length) + ") to " + std::to_string(to.x()) + "," + std::to_string(to.y());
            }});
            // A drop from a second control: a part of a paste's text, dragged in and dropped.
            c.push_back({rtrunDrops, [](R& T) {
                if (!T.other_) {
                    T.other_ = std::make_unique<TRtRichText>();
                    T.other_->resize(300, 200);
                }
                std::string what = "text";
                if ((T.parts_ & rtrunLibreOffice) && T.Pick(2) && !RtLibreOfficePastes().empty()) {
                    const auto& [name, rtf] = RtLibreOfficePastes()[T.Pick(uint32_t(RtLibreOfficePastes().size()))];
                    T.other_->SetText(rtf.toStdString());
                    what = name;
                } else
                    T.other_->SetText("{\\rtf1\\ansi Zweites Feld\\par mit Text}");
                T.other_->SelectAll();
                if (T.Pick(2)) {
                    int32_t start = 0, length = 0;
                    T.other_->RtfText()->GetSelection(start, length);
                    const int32_t from = int32_t(T.Pick(uint32_t(std::max(length, 1))));
                    T.other_->RtfText()->SetSelection(from, int32_t(T.Pick(uint32_t(std::max(length - from, 1)))) + 1);
                    what = "part of " + what;
                }
                std::unique_ptr<QMimeData> data(T.other_->CreateMimeData(false));
                const QPoint at = T.DrawPoint();
                T.ExpectAdded(data.get(), false, T.ParagraphAt(at));
                QWidget* v = T.rtf_.viewport();
                QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(v, &enter);
                QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(v, &move);
                if (!move.isAccepted()) {
                    T.expected_ = TLetters::Kept;
                    return "drop of " + what + " refused at " + std::to_string(at.x()) + "," + std::to_string(at.y());
                }
                QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(v, &drop);
                return "drop of " + what + " at " + std::to_string(at.x()) + "," + std::to_string(at.y());
            }});
            // Keys by words, the clipboard keys with Insert and Delete, and the mouse wheel.
            c.push_back({rtrunKeys, [](R& T) {
                struct TKey {
                    const char* Name;
                    int Key;
                    Qt::KeyboardModifiers Modifiers;
                };
                static const TKey keys[] = {
                    {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
                    {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
                    {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
                    {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
                    {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
                    {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier},
                    {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
                    {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
                };
                if (T.Pick(4) == 0) {
                    const int delta = T.Pick(2) ? 120 : -120;
                    const Qt::KeyboardModifiers m = T.Pick(3) == 0 ? Qt::ControlModifier : Qt::NoModifier;
                    const QPoint at = T.DrawPoint();
                    QWheelEvent wheel(at, T.rtf_.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      m, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(T.rtf_.viewport(), &wheel);
                    return std::string(m ? "Ctrl+" : "") + "wheel " + std::to_string(delta);
                }
                const TKey& k = keys[T.Pick(std::size(keys))];
                const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
                if (k.Key == Qt::Key_Insert && k.Modifiers == Qt::ShiftModifier && clip &&
                    (clip->hasFormat(RtMimeRtf) || clip->hasText()))
                    T.ExpectAdded(clip, true, T.PasteTarget());
                T.Key(k.Key, k.Modifiers);
                return std::string(k.Name);
            }});
            // The Insert key: overwrite mode on or off.
            c.push_back({rtrunOverwrite, [](R& T) {
                T.Key(Qt::Key_Insert);
                return std::string(T.E()->InsertMode ? "Insert (inserting)" : "Insert (overwriting)");
            }});
            // The find or replace dialog: a text, a replacement and options, and one of its buttons.
            c.push_back({rtrunFind, [](R& T) {
                const bool replace = T.Pick(2);
                if (replace)
                    T.rtf_.ShowReplaceDialog();
                else
                    T.rtf_.ShowFindDialog();
                TRtFindDialog* d = TRtFindDialog::Shared(replace);
                // Double-byte words of the run's start text, and replacements of letters the input
                // method brings, which Windows-1252 does not hold.
                static const char* const finds[] = {"e", "one", "E", "t", "xg", "HHHH", "ne t",
                                                    "\xe3\x83\x86\xe3\x82\xb9", "\xec\xba\xbf\xec\xba\xb8"};
                static const char* const withs[] = {"Q", "", "zwei drei", "e", "\xe6\x97\xa5\xe6\x9c\xac", "\xea\xb0\x80"};
                const char* find = finds[T.Pick(std::size(finds))];
                const char* with = withs[T.Pick(std::size(withs))];
                d->FindText->setText(find);
                if (d->ReplaceText)
                    d->ReplaceText->setText(with);
                d->WholeWord->setChecked(T.Pick(2));
                d->MatchCase->setChecked(T.Pick(2));
                if (!replace) {
                    const QList<QRadioButton*> directions = d->findChildren<QRadioButton*>();
                    directions[T.Pick(uint32_t(directions.size()))]->setChecked(true);
                }
                QList<QPushButton*> buttons = d->findChildren<QPushButton*>();
                buttons.removeIf([](QPushButton* B) { return B->text() == RtDialogString(dtCancel); });
                QPushButton* button = buttons[T.Pick(uint32_t(buttons.size()))];
                const std::string name = button->text().remove('&').toStdString() + " \"" + find + "\"" +
                                         (replace ? std::string(" by \"") + with + "\"" : std::string()) +
                                         (d->WholeWord->isChecked() ? ", whole words" : "") +
                                         (d->MatchCase->isChecked() ? ", case" : "") +
                                         (!replace && !d->Down->isChecked() ? ", up" : "");
                button->click();
                d->hide();
                return name;
            }});
            // The input method: a pre-edit string, then its commit (or a commit alone).
            c.push_back({rtrunInputMethod, [](R& T) {
                const QString s = QString::fromUtf8(InputMethodStrings[T.Pick(std::size(InputMethodStrings))]);
                const bool preedit = T.Pick(2);
                if (preedit) {
                    QInputMethodEvent pre(s, {});
                    QApplication::sendEvent(&T.rtf_, &pre);
                }
                QInputMethodEvent commit;
                commit.setCommitString(s);
                QApplication::sendEvent(&T.rtf_, &commit);
                return std::string(preedit ? "pre-edit and commit \"" : "commit \"") + s.toStdString() + "\"";
            }});
            // Pastes of the RTF LibreOffice Writer wrote.
            c.push_back({rtrunLibreOffice, [](R& T) {
                const auto& pastes = RtLibreOfficePastes();
                if (pastes.empty())
                    return std::string("no LibreOffice RTF");
                const auto& [name, rtf] = pastes[T.Pick(uint32_t(pastes.size()))];
                T.PasteRtf(rtf);
                return "paste of " + name;
            }});
            c.push_back({rtrunObjects, [](R& T) { return T.ObjectStep(); }});
            // The right button on a word whose handler replaces it (as by a spelling suggestion) or
            // gives it another size.
            c.push_back({rtrunRightButton, [](R& T) {
                static const char* const words[] = {"", "Wort", "zwei Worte", "x"};
                const char* word = words[T.Pick(std::size(words))];
                const uint16_t size = uint16_t(T.Pick(2) ? 28 : 10);
                std::string handed;
                T.rtf_.OnMouseDownRight = [&](TObject*, Qt::MouseButton, Qt::KeyboardModifiers, int32_t, int32_t,
                                              int32_t, int32_t, AnsiString& Text, TAttr& Attr) {
                    handed = Text;
                    if (*word)
                        Text = word;
                    else
                        Attr.Size = size;
                };
                const QPoint at = T.DrawPoint();
                T.expected_ = TLetters::Any;
                T.Mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
                T.Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
                T.rtf_.OnMouseDownRight = nullptr;
                return "right button at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                       (handed.empty() ? std::string(" on no word")
                                       : " on \"" + handed + "\" " +
                                             (*word ? std::string("replaced by \"") + word + "\""
                                                    : "at the size " + std::to_string(size)));
            }});
            // The view scrolled sideways (a scroll bar shows when the text is wider than the window).
            c.push_back({rtrunHoverScroll, [](R& T) {
                QScrollBar* bar = T.rtf_.horizontalScrollBar();
                const int value = int(T.Pick(3)) * bar->maximum() / 2;
                bar->setValue(value);
                return "scroll sideways to " + std::to_string(value) + " of " + std::to_string(bar->maximum());
            }});
            // The mouse over the text with no button held (a link under it is highlighted), and out of
            // the control again.
            c.push_back({rtrunHoverScroll, [](R& T) {
                const QPoint at = T.DrawPoint();
                T.Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                const bool leave = T.Pick(2);
                if (leave) {
                    QEvent event(QEvent::Leave);
                    QApplication::sendEvent(&T.rtf_, &event);
                }
                return "hover at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                       (leave ? " and leave" : "");
            }});
            return c;
        }();
        return commands;
    }

    TRtCustomRichText& rtf_;
    TPick pick_;
    uint32_t parts_;
    std::vector<const TCommand*> commands_;
    TRtCommandDialogs saved_;
    std::vector<AnsiString> registered_;
    std::unique_ptr<TRtRichText> reloaded_;
    std::unique_ptr<TRtRichText> other_;    // the second control drops come from
    std::unique_ptr<TRtRichText> scratch_;  // reads what a paste or drop brings
    TLetters expected_ = TLetters::Any;
    TLetterCount brought_;
    std::string letters_;
    std::string start_;
    std::set<char32_t> doubleByteSeen_;  // the double-byte characters the text held after a step
    bool itemEdited_ = false;
    bool normalView_ = false;
    bool keepZoom_ = false;
};
