// The edit control's keys, characters, input method, mouse, clipboard, drag
// and drop and dropped files.
#include "RtfEdit.h"

#include "Charsets.h"
#include "RtObject.h"
#include "RtPlatform.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QFileInfo>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>

#include <cstring>

// MIME names used both when copying and when pasting or dropping. Copied RTF is offered under both
// RTF names. On paste, "application/rtf" is also tried after these two.
const char* const RtMimeRtf = "text/rtf";
const char* const RtMimeRichText = "text/richtext";
const char* const RtMimeText = "text/plain;charset=utf-8";

namespace {

// The five blanks that keep pasted text apart from the following word.
bool IsBlank(uint8_t Ch) { return Ch == 9 || Ch == 10 || Ch == 13 || Ch == 32 || Ch == 0xA0; }

// Text data ends at its first zero byte. RTF may carry binary object data
// (\bin) with zero bytes inside: only the zeros at its end are dropped.
QByteArray DataEnd(QByteArray Bytes, bool Rtf)
{
    // Example: the bytes "ab\0c\0\0" become "ab\0c" as RTF but "ab" as plain text.
    if (Rtf) {
        while (Bytes.endsWith('\0'))
            Bytes.chop(1);
    } else if (const qsizetype zero = Bytes.indexOf('\0'); zero >= 0)
        Bytes.truncate(zero);
    // The array is taken by value, so the caller's bytes are left as they were.
    return Bytes;
}

// The character Offset away from the cursor in its paragraph, a line's end being the next line's
// start; 13 (a paragraph end) beyond the paragraph.
uint8_t CharAtCursor(const TRtRTFTextInput* E, int32_t Offset)
{
    // Example with lines of length 5 and 3: CursorPos 4 with Offset 2 gives 6, which steps to the
    // next line at 1. Offset -1 at position 0 of the second line steps back to position 4 of the
    // first.
    const TLine* l = E->CursorLine;
    int32_t pos = E->CursorPos + Offset;
    // Each loop stops at the first or last line of the chain. A position still outside that line
    // then yields 13.
    while (l && pos >= l->Length && l->Next) {
        pos -= l->Length;
        l = l->Next;
    }
    while (l && pos < 0 && l->Prior) {
        l = l->Prior;
        pos += l->Length;
    }
    if (!l || pos < 0 || pos >= l->Length)
        return 13;
    return l->Chars[pos];
}

// The character position of the text's end, paragraph marks counted as one character each.
int32_t TextEnd(const TRtRTFTextInput* E)
{
    // Starting at -1 means the last paragraph's mark is not counted. Example: paragraphs of 3 and
    // 4 characters give -1 + 4 + 5 = 8. That is the position after the last character, with the
    // mark between them at 3.
    int32_t end = -1;
    for (const TParagraph* p = E->FirstPar; p; p = p->Next)
        end += TRtRTFText::GetParLength(p) + 1;
    return end;
}

// From and To widened to whole characters: a word's bytes are told apart by the code page's
// delimiters, and a lead or trail byte of a double-byte character may look like one.
void WholeCharacters(const TRtRTFText& E, const TLine* Line, int32_t& From, int32_t& To)
{
    // From moves back onto the lead byte when it sits on a trail byte. To is an exclusive end, so
    // it moves past a trail byte it would otherwise cut off. Example: lead at 6 and trail at 7
    // with To 7 gives To 8.
    if (From > 0 && E.IsDBCSTwo(Line, From))
        --From;
    if (E.IsDBCSTwo(Line, To))
        ++To;
}

// Insert mode for the scope: what a paste, drop, move or input method brings goes in whole and
// overwrites nothing.
class TInsertModeOn {
public:
    // The previous mode is kept in was_ and restored by the destructor. The mode therefore comes
    // back even when the caller returns early from the middle of the scope. Copying is deleted so
    // the restore happens exactly once.
    explicit TInsertModeOn(TRtRTFTextInput& E) : e_(E), was_(E.InsertMode) { e_.InsertMode = true; }
    ~TInsertModeOn() { e_.InsertMode = was_; }
    TInsertModeOn(const TInsertModeOn&) = delete;
    TInsertModeOn& operator=(const TInsertModeOn&) = delete;

private:
    TRtRTFTextInput& e_;
    const bool was_;
};

// The charset of the input method's language, -1 when it has none of its own.
int32_t InputMethodCharset()
{
    // The locale's language and territory are passed to LanguageCharset as plain integers.
    const QLocale l = QGuiApplication::inputMethod()->locale();
    return LanguageCharset(int(l.language()), int(l.territory()));
}

// Attr with what a handler changed from Before to Now: the rest stays the character's own, and
// always its charset's lead and trail marks, which belong to its bytes.
TAttr WithChanges(TAttr Attr, const TAttr& Before, const TAttr& Now)
{
    // changed holds the style bits the handler flipped, never the double-byte lead and trail bits.
    // Only those bits take Now's value. Example: Before bold, Now bold and italic gives italic as
    // the only changed bit. Each character then gains italic and keeps its own bold and underline.
    const WrtStyle pair{afsDBCSOne, afsDBCSTwo};
    const auto changed = (Before.Style.Bits ^ Now.Style.Bits) & ~pair.Bits;
    Attr.Style.Bits = (Attr.Style.Bits & ~changed) | (Now.Style.Bits & changed);
    // A field is copied only when the handler changed it. Example: the handler sets Font from 2 to
    // 5, so every character gets font 5. An unchanged Font leaves each character's own font in
    // place.
    const auto take = [](auto& Field, const auto& From, const auto& To) {
        if (From != To)
            Field = To;
    };
    take(Attr.Tag, Before.Tag, Now.Tag);
    take(Attr.TextColor, Before.TextColor, Now.TextColor);
    take(Attr.BGColor, Before.BGColor, Now.BGColor);
    take(Attr.Font, Before.Font, Now.Font);
    take(Attr.Size, Before.Size, Now.Size);
    take(Attr.Charset, Before.Charset, Now.Charset);
    take(Attr.StyleNr, Before.StyleNr, Now.StyleNr);
    return Attr;
}

}  // namespace

bool TRtCustomRtfEdit::CanType() const
{
    // Typing is refused only when rtNoEditOutsideTable is set and the cursor paragraph is missing
    // or not a table cell.
    return !(engine_->EditOptions.Has(rtNoEditOutsideTable) && !(engine_->CursorPar && (engine_->CursorPar->Flags & parfTableCell)));
}

// ---- keys ----------------------------------------------------------------------------------------------

void TRtCustomRtfEdit::keyPressEvent(QKeyEvent* Event)
{
    // Key is a variable because KeyDown and the OnKeyDown handler may change it or set it to 0.
    int32_t key = Event->key();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // Any key but typed text first inserts the text typed ahead of it.
    const bool ctrl = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    // Buffered characters must go in before a non-text key acts on the cursor or selection.
    // Otherwise the key would act on text that is not yet in the document.
    if (Event->text().isEmpty() || Event->text().front().unicode() < 32 || ctrl)
        FlushTypeAhead();
    // Backtab becomes Tab while the Shift modifier stays in mods. TabKeyDown therefore sees it as
    // Shift+Tab.
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    // KeyDown sets Key to 0 when it handled the key, which ends processing here without typing
    // anything.
    KeyDown(key, mods);
    if (key == 0) {
        Event->accept();
        return;
    }
    // Ctrl with a letter gives its control character; AltGr (Ctrl+Alt) types text.
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Example: Ctrl+C gives Key_C - Key_A + 1 = 3, which ControlKeyPress turns into a copy.
        KeyPress(char32_t(key - Qt::Key_A + 1), mods);
        Event->accept();
        return;
    }
    const QString text = Event->text();
    // Keys without text, and unhandled Ctrl chords, go to the scroll area's own handling.
    if (text.isEmpty() || ctrl) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    TypeText(text, mods);
    Event->accept();
}

void TRtCustomRtfEdit::keyReleaseEvent(QKeyEvent* Event)
{
    int32_t key = Event->key();
    // Auto-repeated releases are not reported, so OnKeyUp fires once per physical release.
    if (OnKeyUp && !Event->isAutoRepeat())
        OnKeyUp(this, key, Event->modifiers());
    QAbstractScrollArea::keyReleaseEvent(Event);
}

// Switches the current font to the font-table entry of the same font with the input method's
// charset. Nothing changes when charset switching is disabled, when the language has no charset,
// or when the font already has that charset. Nothing changes either when no such font entry exists
// (index below 0).
void TRtCustomRtfEdit::InputLanguageChanged()
{
    TRtRTFTextInput* e = engine_.get();
    const int32_t charset = InputMethodCharset();
    if (e->EditOptions.Has(rtDeactivateCharsetSwitching) || charset < 0 ||
        charset == e->Header()->FontCharset(e->CurrentAttr.Font))
        return;
    const int32_t font = e->Header()->GetFontIndexForCharset(e->CurrentAttr.Font, charset);
    if (font >= 0) {
        e->CurrentAttr.Font = uint16_t(font);
        e->CurrentAttr.Charset = uint8_t(charset);
    }
}

void TRtCustomRtfEdit::TypeText(const QString& Text, Qt::KeyboardModifiers Shift)
{
    // toUcs4 joins surrogate pairs, so each character outside the basic plane reaches KeyPress as
    // one char32_t.
    const QList<uint> units = Text.toUcs4();
    const std::u32string chars(units.begin(), units.end());
    // Each call gets the character and, as Typed, the text from that character to the end.
    for (size_t i = 0; i < chars.size(); ++i)
        KeyPress(chars[i], Shift, std::u32string_view(chars).substr(i));
}

void TRtCustomRtfEdit::KeyDown(int32_t& Key, Qt::KeyboardModifiers Shift)
{
    // The handler runs before any check and can replace or clear Key. The caller sees the result
    // through the reference.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    if (RtEditorBusy || !isVisible() || Key == 0)
        return;
    // KeyDownFirst runs before the moving and editing keys. A nonzero result, or a Key it cleared,
    // ends the handling here.
    if (KeyDownFirst(Key, Shift) || Key == 0)
        return;
    // Moving keys are tried first. Editing keys are only tried when the key is not a moving key.
    const bool handled = MovingKeyDown(Key, Shift) || EditingKeyDown(Key, Shift);
    if (handled) {
        // Home and End also refresh the scroll ranges before the caret and the changed lines are
        // updated.
        if (Key == Qt::Key_Home || Key == Qt::Key_End)
            UpdateScrollRanges();
        // Setting Key to 0 tells keyPressEvent the key was handled, so it is accepted and not
        // typed.
        Key = 0;
        UpdateCaret();
        RepaintChanged();
    }
}

// The keys that move the cursor or scroll; True when Key was one of them.
bool TRtCustomRtfEdit::MovingKeyDown(int32_t Key, Qt::KeyboardModifiers Shift)
{
    TRtRTFTextInput* e = engine_.get();
    const bool shift = Shift & Qt::ShiftModifier, ctrl = Shift & Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Ctrl+PageUp and Ctrl+PageDown scroll the view by a page without moving the cursor.
        // Without Ctrl the cursor moves by page, codes 2 and 3.
        if (ctrl)
            e->VScroll(Key == Qt::Key_PageUp ? SB_PAGEUP : SB_PAGEDOWN, 0);
        else
            MoveByKey(shift, [&] { e->MoveCursor(Key == Qt::Key_PageUp ? 2 : 3, shift); });
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The move code is 0 for Home and 1 for End, plus 4 with Ctrl. Example: Ctrl+End gives 4 +
        // 1 = 5.
        MoveByKey(shift, [&] { e->MoveCursor(uint8_t((ctrl ? 4 : 0) + (Key == Qt::Key_End ? 1 : 0)), shift); });
        return true;
    case Qt::Key_Left:
        MoveByKey(shift, [&] { ctrl ? e->MoveWordLeft(1, shift, true) : e->MoveLeft(1, shift, true); });
        return true;
    case Qt::Key_Right:
        MoveByKey(shift, [&] { ctrl ? e->MoveWordRight(1, shift, true) : e->MoveRight(1, shift, true); });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        MoveByKey(shift, [&] {
            const bool up = Key == Qt::Key_Up;
            // edge is true on the first line of the first paragraph for Up, and on the last line
            // of the last paragraph for Down.
            const bool edge = up ? e->CursorPar == e->FirstPar && e->CursorLine == e->FirstPar->Lines
                                 : !e->CursorPar->Next && !e->CursorLine->Next;
            // Shift+Up on the first line makes the same move as Ctrl+Home (code 4), and Shift+Down
            // on the last line the same as Ctrl+End (5). Both extend the selection.
            if (shift && edge)
                e->MoveCursor(up ? 4 : 5, true);
            else if (up)
                e->MoveUp(1, shift, true, false);
            else
                e->MoveDown(1, shift, true, false);
        });
        return true;
    default:
        return false;
    }
}

// The keys that edit the text or switch modes; True when the key was handled.
bool TRtCustomRtfEdit::EditingKeyDown(int32_t Key, Qt::KeyboardModifiers Shift)
{
    TRtRTFTextInput* e = engine_.get();
    const bool shift = Shift & Qt::ShiftModifier, ctrl = Shift & Qt::ControlModifier, alt = Shift & Qt::AltModifier;
    bool handled = true;
    switch (Key) {
    case Qt::Key_Backspace:
        // The branches are tried in order. Alt+Shift+Backspace without the redo option but with
        // the undo option falls through to Undo. Ctrl+Backspace deletes the word before the
        // cursor. Otherwise a complete selection is deleted, or a backspace character goes to the
        // engine.
        if (alt && shift && e->EditOptions.Has(rtActivateRedoHotkey))
            Redo();
        else if (alt && e->EditOptions.Has(rtActivateUndoHotkey))
            Undo();
        else if (ctrl && !shift)
            DeleteWordByKey(false);
        else if (e->HasCompleteSelection())
            DeleteSelectionByKey();
        else
            TypeByKey("\b");
        break;
    case Qt::Key_Tab:
        TabKeyDown(shift, ctrl);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter types a form feed. A plain Enter is left unhandled, so keyPressEvent types
        // its text and KeyPress inserts a paragraph break.
        if (ctrl)
            TypeByKey("\x0c");
        else
            handled = false;
        break;
    case Qt::Key_Insert:
        if (shift)
            PasteFromClipboard();
        else if (ctrl)
            CopyToClipboard();
        else {
            // With rtAlwaysInsert the mode stays on, so the Insert key cannot switch to overwrite.
            e->InsertMode = e->EditOptions.Has(rtAlwaysInsert) || !e->InsertMode;
            e->Inserting = e->InsertMode ? 1 : 0;
            e->UpdateCaretMetrics();
        }
        break;
    case Qt::Key_Delete:
        // A selected object is deleted as its own undo step only when rtObjectDeletion is set.
        // Otherwise Delete acts on the text.
        if (e->SelectedObject && e->EditOptions.Has(rtObjectDeletion)) {
            if (BeginChange()) {
                e->NewUndoLevel();
                objectEnv_->DeleteSelectedObject();
                EndChange();
            }
        } else if (ctrl && !shift)
            DeleteWordByKey(true);
        else if (shift)
            CutToClipboard();
        else if (e->HasCompleteSelection())
            DeleteSelectionByKey();
        else
            TypeByKey("\x7f");
        break;
    case Qt::Key_Menu:
        if (e->CursorLine) {
            // CaretX is given LeftX and CaretY loses TopY, which RightButtonWord undoes. The word
            // is looked up at CaretX and at the middle of the caret's height.
            const int32_t cx = e->CaretX + e->LeftX, cy = e->CaretY - e->TopY + e->CaretHeight / 2;
            // The menu key counts as handled only when RightButtonWord found a word and a
            // right-button handler.
            handled = RightButtonWord(Qt::RightButton, Shift, cx, cy);
        } else
            handled = false;
        break;
    case Qt::Key_Minus:
        // Ctrl+Minus toggles the hyphenation mark on the character at the cursor. This happens
        // only when hyphenation is enabled, the line has attributes and that character is not a
        // word delimiter. The paragraph is then laid out again.
        if (ctrl && !shift && !alt && e->EditOptions.Has(rtUseHyphenation) && e->CursorLine && e->CursorLine->Attrs &&
            e->CursorPos < e->CursorLine->Length && !RtWordDelimiter[e->CursorLine->Chars[e->CursorPos]]) {
            TAttr& a = e->CursorLine->Attrs[e->CursorPos];
            a.Style.Set(afsHyphen, !a.Style.Has(afsHyphen));
            e->MarkChanged(e->CursorPar);
            e->ReformatText(nullptr);
            e->Refresh();
        } else
            handled = false;
        break;
    default:
        handled = false;
    }
    return handled;
}

void TRtCustomRtfEdit::TabKeyDown(bool Shift, bool Ctrl)
{
    TRtRTFTextInput* e = engine_.get();
    const bool inCell = e->CursorPar && (e->CursorPar->Flags & parfTableCell);
    // In spreadsheet movement inside a cell, Ctrl+Tab types a tab. Tab and Shift+Tab jump to the
    // start of the next or previous paragraph, but only if that paragraph is a table cell.
    if (inCell && e->EditOptions.Has(rtSpreadsheetCursorMovement)) {
        if (Ctrl)
            TypeByKey("\t");
        else {
            // To the start of the next or previous cell.
            TParagraph* cell = Shift ? e->CursorPar->Prior : e->CursorPar->Next;
            if (cell && (cell->Flags & parfTableCell)) {
                DropSelection();
                e->CursorPar = cell;
                e->CursorLine = cell->Lines;
                e->CursorPos = 0;
                e->ShowCursor();
                e->NotifyChange(rtchCursor);
            }
        }
    } else if (Ctrl && CtrlTabPressed)
        CtrlTabPressed(this);
    else if (Shift && ShiftTabPressed)
        ShiftTabPressed(this);
    else if (!Ctrl && !Shift)
        TypeByKey("\t");
}

void TRtCustomRtfEdit::TypeByKey(const char* Chars)
{
    if (!CanType() || !BeginChange())
        return;
    {
        // The deferral ends when this scope closes, so the scroll ranges are settled before
        // EndChange.
        TDeferScrollRanges defer(*this);
        engine_->InsertTextAndPaint(Chars, true);
    }
    EndChange();
}

void TRtCustomRtfEdit::DeleteSelectionByKey()
{
    TRtRTFTextInput* e = engine_.get();
    if (!CanType() || !BeginChange())
        return;
    // Extra spaces around the deleted text go too, unless rtDontDeleteExtraSpace is set.
    e->DeleteSelection(!e->EditOptions.Has(rtDontDeleteExtraSpace));
    e->ReformatText(nullptr);
    e->Refresh();
    EndChange();
}

// Deleting marked cells empties them, as one undo step: the table keeps its cells and rows. The
// cursor goes to the start of the first of them, where typed or pasted text goes in.
void TRtCustomRtfEdit::EmptyMarkedCells()
{
    TRtRTFTextInput* e = engine_.get();
    // The first marked paragraph is found before the marks are cleared, while they can still be
    // seen.
    TParagraph* first = e->FirstPar;
    while (first && !(first->Flags & parfMarked))
        first = first->Next;
    // Clearing the paragraphs, dropping the marks and renumbering footnotes all fall in one undo
    // group.
    e->BeginUndoGroup();
    e->ClearMarkedParagraphs();
    e->ClearCellMarks();
    e->ClearSelection(false);
    if (first) {
        e->CursorPar = first;
        e->CursorLine = first->Lines;
        e->CursorPos = 0;
        e->MarkChanged(first);
    }
    e->NumberFootnotes();
    e->FormatAll(false);
    e->EndUndoGroup();
    e->NotifySelectionChange();
}

// Marks the word before or after the cursor and deletes it.
void TRtCustomRtfEdit::DeleteWordByKey(bool After)
{
    TRtRTFTextInput* e = engine_.get();
    if (!CanType() || !BeginChange())
        return;
    // The word is the one at the cursor, not at an anchor left without a selection.
    if (!e->HasCompleteSelection())
        DropSelection();
    // The marked word goes at once and the whole view is painted after: no line is painted meanwhile.
    e->SkipLinePaint = true;
    // The move runs with shift set, so it marks from the cursor to the word boundary instead of
    // only moving.
    After ? e->MoveWordRight(1, true, false) : e->MoveWordLeft(1, true, false);
    e->DeleteSelection(false);
    e->SkipLinePaint = false;
    e->Refresh();
    EndChange();
}

// Runs a cursor move; without Shift the selection and an object's frame go first.
void TRtCustomRtfEdit::MoveByKey(bool Shift, const std::function<void()>& Fn)
{
    // Without Shift the cursor move drops the selection and hides any object frame first. With
    // Shift the existing selection is extended instead.
    if (!Shift) {
        DropSelection();
        objectEnv_->HideFrame();
    }
    Fn();
}

void TRtCustomRtfEdit::WordCompleted(char32_t Ch)
{
    if (AfterCompleteWordEvent)
        AfterCompleteWordEvent(this, Ch);
}

bool TRtCustomRtfEdit::ControlKeyPress(char32_t Key, bool Shift)
{
    TRtRTFTextInput* e = engine_.get();
    switch (Key) {
    // The codes come from Ctrl+letter in keyPressEvent: A 1, C 3, V 22, X 24, Y 25, Z 26, and
    // Escape 27. Each returns true even when Shift or a missing option means it did nothing, so
    // these codes are never typed as text.
    case 1:
        if (!Shift)
            SelectAll();
        return true;
    case 3:
        if (!Shift)
            CopyToClipboard();
        return true;
    case 22:
        // Paste and cut each run inside their own BeginChange and EndChange.
        if (!Shift && BeginChange()) {
            PasteFromClipboard();
            EndChange();
        }
        return true;
    case 24:
        if (!Shift && BeginChange()) {
            CutToClipboard();
            e->Refresh();
            EndChange();
        }
        return true;
    case 25:
        if (e->EditOptions.Has(rtActivateRedoHotkey))
            Redo();
        return true;
    case 26:
        if (e->EditOptions.Has(rtActivateUndoHotkey))
            Undo();
        return true;
    case 27:
        objectEnv_->HideFrame();
        DropSelection();
        viewport()->update();
        return true;
    default: return false;
    }
}

void TRtCustomRtfEdit::KeyPress(char32_t Key, Qt::KeyboardModifiers Shift, std::u32string_view Typed)
{
    // The handler is told of every key, even ones refused below for a busy or hidden editor or a
    // blocked cursor.
    if (OnKeyPress)
        OnKeyPress(this, Key);
    if (RtEditorBusy || !isVisible() || Key == 0 || !CanType())
        return;
    const bool shift = Shift & Qt::ShiftModifier;
    // Control codes other than 13 are dropped after ControlKeyPress, and so is 127. Backspace and
    // Delete reach the engine through TypeByKey instead.
    if (ControlKeyPress(Key, shift) || (Key != 13 && (Key < 32 || Key == 127)))
        return;
    TRtRTFTextInput* e = engine_.get();
    // A character the current font's charset cannot hold switches to the
    // font-table entry of the font's name with a charset that can.
    std::string chars;
    uint16_t font = e->CurrentAttr.Font;
    // The typed text starts with the key the hook may have replaced.
    std::u32string replaced;
    // Typed is kept only when it still begins with Key. When a handler replaced Key, replaced
    // holds the new key followed by the rest of Typed, so the view does not point at a temporary.
    if (Typed.empty())
        Typed = std::u32string_view(&Key, 1);
    else if (Typed[0] != Key)
        Typed = replaced = Key + std::u32string(Typed.substr(1));
    // Shift+Enter inserts "\n" and Enter inserts "\r", which is the one case that can start a new
    // paragraph.
    if (Key == 13)
        chars = shift ? "\n" : "\r";
    else if (!e->Header()->UnicodeToFontChars(Typed, font, chars,
                                              !e->EditOptions.Has(rtDeactivateCharsetSwitching),
                                              InputMethodCharset())) {
        RtPlatform().Beep();
        return;
    }
    // Protected text at the cursor blocks typing unless a selection is there to be replaced.
    if (e->IsProtected(e->CursorPar, e->CursorLine, e->CursorPos) && !e->HasCompleteSelection())
        return;
    // The length limit is checked with the first byte and the byte count. A replaced selection
    // skips this check.
    if (!e->HasCompleteSelection() && !e->CheckMaxLength(uint8_t(chars[0]), int32_t(chars.size())))
        return;
    // A word's end goes the typed way: hyperlink detection reads the text before it in place.
    const bool endsWord = chars.size() == 1 && RtWordDelimiter[uint8_t(chars[0])];
    // Only plain characters go to the buffer, and only when they keep the current font. Enter,
    // word ends and font switches are inserted directly, after the buffer is flushed.
    if (TypeAhead && Key != 13 && !endsWord && font == e->CurrentAttr.Font) {
        BufferTypeAhead(chars);
        return;
    }
    FlushTypeAhead();
    // typing_ is set only for this one BeginChange call, and only when the key adds text instead
    // of replacing a selection.
    typing_ = !e->HasCompleteSelection();
    const bool allowed = BeginChange();
    typing_ = false;
    if (!allowed)
        return;
    // The new font is applied before insertion, so the character goes in with the charset it was
    // converted for.
    if (font != e->CurrentAttr.Font) {
        e->CurrentAttr.Font = font;
        e->CurrentAttr.Charset = uint8_t(e->Header()->FontCharset(font));
    }
    // The handler runs before the delimiter goes in, so it sees the word as it was typed.
    if (endsWord)
        WordCompleted(uint8_t(chars[0]));
    TParagraph* before = e->CursorPar;
    {
        TDeferScrollRanges defer(*this);
        e->InsertTextAndPaint(chars, true);
        if (Key == 13)
            e->ShowCursor();
    }
    // OnNewParCreatedEvent fires only for a paragraph break that moved the cursor into another
    // paragraph.
    if (chars == "\r" && e->CursorPar != before && OnNewParCreatedEvent)
        OnNewParCreatedEvent(this, e->CursorPar);
    // The cursor place after typing is remembered in typedTo_.
    typedTo_ = CursorPlace();
    EndChange();
    UpdateCaret();
}

// ---- type-ahead ---------------------------------------------------------------------------------------

void TRtCustomRtfEdit::BufferTypeAhead(const std::string& Chars)
{
    // Buffered bytes are inserted at once when the buffer reaches MaxTypeAhead.
    typeAhead_ += Chars;
    if (typeAhead_.size() >= MaxTypeAhead)
        FlushTypeAhead();
    else if (!typeAheadPosted_) {
        // Keys already waiting arrive before this and join the buffer.
        typeAheadPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + RtEventTypeAhead)));
    }
}

void TRtCustomRtfEdit::FlushTypeAhead()
{
    if (typeAhead_.empty())
        return;
    AnsiString text;
    // The buffer is emptied before any insertion, so a flush started from within this one finds
    // nothing to insert.
    std::swap(text, typeAhead_);
    TRtRTFTextInput* e = engine_.get();
    // Bytes are dropped from the end until the length limit accepts the rest. Example: 5 buffered
    // bytes with room for 3 drop the last 2. A selection to replace skips this.
    if (!e->HasCompleteSelection())
        while (!text.empty() && !e->CheckMaxLength(uint8_t(text[0]), int32_t(text.size())))
            text.pop_back();
    if (text.empty() || !CanType())
        return;
    // As in KeyPress, typing_ marks the BeginChange call as typing only when no selection is
    // replaced.
    typing_ = !e->HasCompleteSelection();
    const bool allowed = BeginChange();
    typing_ = false;
    if (!allowed)
        return;
    {
        TDeferScrollRanges defer(*this);
        e->InsertTextAndPaint(text, true);
    }
    typedTo_ = CursorPlace();
    EndChange();
    UpdateCaret();
}

void TRtCustomRtfEdit::inputMethodEvent(QInputMethodEvent* Event)
{
    // Dead keys, composed characters and the input method's words arrive as committed text,
    // inserted in overwrite mode too: keys typed before it go in first, the way they were typed.
    FlushTypeAhead();
    {
        // Insert mode is forced for the committed text and for the flush of what it buffered. The
        // second flush runs inside the scope, so those characters are also inserted, not
        // overwritten.
        TInsertModeOn insert(*engine_);
        // Only the commit string is used. An event with none adds no text.
        TypeText(Event->commitString(), Qt::NoModifier);
        FlushTypeAhead();
    }
    Event->accept();
}

QVariant TRtCustomRtfEdit::inputMethodQuery(Qt::InputMethodQuery Query) const
{
    switch (Query) {
    // The caret rectangle is moved from viewport coordinates into the widget's coordinates for the
    // input method.
    case Qt::ImCursorRectangle: return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImEnabled: return !ReadOnly;
    // Always reports multi-line input.
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QAbstractScrollArea::inputMethodQuery(Query);
    }
}

// ---- clipboard -----------------------------------------------------------------------------------------

QMimeData* TRtCustomRtfEdit::CreateMimeData(bool WholeText)
{
    TRtRTFTextInput* e = engine_.get();
    // The save format is swapped only for this write and then put back, so the engine's own
    // setting is unchanged afterwards.
    auto write = [&](const char* Format) {
        TMemoryStream stream;
        const AnsiString saved = e->TextSaveFormat;
        e->TextSaveFormat = Format;
        if (WholeText)
            e->SaveToStream(&stream);
        else
            e->SaveSelectionToStream(&stream);
        e->TextSaveFormat = saved;
        // The stream's bytes are cut at the text end DataEnd finds, keeping zeros inside RTF
        // binary data.
        return DataEnd(QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.Size())),
                       std::strcmp(Format, "RTF") == 0);
    };
    // The caller takes ownership of the returned data.
    auto* data = new QMimeData;
    // Copying the whole text always writes RTF. Copying a selection writes RTF unless
    // rtcoDontCopyRTF is set.
    if (WholeText || !ClipboardOptions.Has(rtcoDontCopyRTF)) {
        const QByteArray rtf = write("RTF");
        if (!rtf.isEmpty()) {
            data->setData(RtMimeRtf, rtf);
            data->setData(RtMimeRichText, rtf);
        }
    }
    // The UTF-8 text is set twice: as Qt's text and under the explicit UTF-8 MIME name.
    if (!ClipboardOptions.Has(rtcoDontCopyANSI)) {
        // Plain text by each font's charset.
        const QByteArray utf8 = write("UTF8");
        if (!utf8.isEmpty()) {
            data->setText(QString::fromUtf8(utf8));
            data->setData(RtMimeText, utf8);
        }
    }
    return data;
}

void TRtCustomRtfEdit::Copy(bool WholeText)
{
    // proceed_ is a member so CutToClipboard can read the handler's answer after Copy returns.
    proceed_ = true;
    // A cut asks OnBeforeCutEvent and a copy asks OnBeforeCopyEvent. Either handler can clear
    // proceed_ to stop the copy.
    if (cutting_ && OnBeforeCutEvent)
        OnBeforeCutEvent(this, proceed_);
    else if (!cutting_ && OnBeforeCopyEvent)
        OnBeforeCopyEvent(this, proceed_);
    if (!proceed_)
        return;
    if (!WholeText && engine_->SelectedObject) {
        // A selected embedded object goes to the clipboard as its picture.
        auto* data = new QMimeData;
        // Anything other than a TRtObject leaves the data without an image.
        if (auto* obj = dynamic_cast<TRtObject*>(engine_->SelectedObject))
            data->setImageData(obj->GetBitmapHandle());
        // The clipboard takes ownership of the data it is given.
        QGuiApplication::clipboard()->setMimeData(data);
        // When cutting, the copied object is deleted as its own undo step.
        if (cutting_ && CanType() && BeginChange()) {
            engine_->NewUndoLevel();
            objectEnv_->DeleteSelectedObject();
            EndChange();
        }
    } else if (WholeText || engine_->HasCompleteSelection()) {
        QMimeData* data = CreateMimeData(WholeText);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // The edit state is sent whenever the copy was not refused.
    SendEditState();
}

void TRtCustomRtfEdit::CutToClipboard()
{
    // cutting_ makes Copy ask the cut handler and delete a selected object itself.
    cutting_ = true;
    if (engine_->SelectedObject)
        Copy(false);
    else if (engine_->HasCompleteSelection()) {
        Copy(false);
        // The selected text is deleted only if the cut handler let the copy go ahead and the
        // control is writable.
        if (proceed_ && CanType() && !ReadOnly && BeginChange()) {
            engine_->NewUndoLevel();
            engine_->DeleteSelection(!engine_->EditOptions.Has(rtDontDeleteExtraSpace));
            engine_->ReformatText(nullptr);
            engine_->Refresh();
            UpdateScrollRanges();
            EndChange();
        }
    }
    cutting_ = false;
}

void TRtCustomRtfEdit::PasteFromClipboard()
{
    if (ReadOnly || !CanType() || !BeginChange())
        return;
    // A clipboard without data makes InsertMimeData return false without a change.
    InsertMimeData(QGuiApplication::clipboard()->mimeData());
    EndChange();
}

bool TRtCustomRtfEdit::InsertMimeData(const QMimeData* Data, TInsertKind Kind)
{
    if (!Data)
        return false;
    // Insert mode stays forced for the whole insertion, even on early returns.
    TInsertModeOn insert(*engine_);
    // Pictures pasted or dropped from elsewhere may be refused; text moved
    // inside the control keeps its own.
    const bool pictures = Kind == ikMove || !ClipboardOptions.Has(rtcoDontPasteGraphics);
    // HTML is never read: there is no HTML reader.
    QByteArray bytes;
    const char* format = nullptr;
    if (!ClipboardOptions.Has(rtcoDontPasteRTF)) {
        // The first RTF MIME type present wins, and RTF is preferred over plain text.
        for (const char* mime : {RtMimeRtf, RtMimeRichText, "application/rtf"})
            if (Data->hasFormat(mime)) {
                bytes = Data->data(mime);
                format = "RTF";
                break;
            }
    }
    if (!format && !ClipboardOptions.Has(rtcoDontPasteANSI) && (Data->hasFormat(RtMimeText) || Data->hasText())) {
        // UTF-8 with its byte-order mark: the text reader puts each character in a charset that holds it.
        const QString text = Data->hasFormat(RtMimeText) ? QString::fromUtf8(Data->data(RtMimeText)) : Data->text();
        // Text that is empty or starts with a NUL character is not used as text, and the image is
        // tried instead.
        if (!text.isEmpty() && text[0] != QChar(0)) {
            // Prefixing the UTF-8 byte-order mark marks the bytes as UTF-8 for the reader loading
            // them as "ANSI".
            bytes = "\xEF\xBB\xBF" + text.toUtf8();
            format = "ANSI";
        }
    }
    if (!format)
        return pictures && Data->hasImage() && InsertPicture(qvariant_cast<QImage>(Data->imageData()));
    bytes = DataEnd(bytes, std::strcmp(format, "RTF") == 0);
    if (bytes.isEmpty())
        return false;
    TRtRTFTextInput* e = engine_.get();
    e->NewUndoLevel();
    if (e->OnBeforeChange)
        e->OnBeforeChange(this);
    if (e->HasCompleteSelection())
        e->DeleteSelection(false);
    // Links are stepped past before loading, which affects where the loaded text lands.
    e->StepPastLinkTarget();
    // The paste handler is attached only for this load and removed after it.
    e->OnBeforePaste = OnBeforePasteEvent;
    e->SetPasteOptions(ClipboardOptions.Has(rtcoPreserveBorders), ClipboardOptions.Has(rtcoPreserveShading),
                       ClipboardOptions.Has(rtcoPreserveIndents));
    // The character at the cursor is looked at before loading. Text that goes in before a word is
    // then kept apart from it.
    const bool wordAtCursor = !ClipboardOptions.Has(rtcoDontAutoAppendSpace) && !IsBlank(CharAtCursor(e, 0));
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    // Both engine flags are set only around the load and reset at once after it.
    e->NoPictures = !pictures;
    // Drops and moves set InsertingDrop, and pastes leave it clear.
    e->InsertingDrop = Kind != ikPaste;
    e->BeginUndoGroup();
    e->LoadInserting(&stream, format);
    e->NoPictures = false;
    e->InsertingDrop = false;
    // Objects the loaded text brought are adopted by the viewport.
    AdoptObjects(viewport());
    // A space is added only when the pasted text's last character and the following character are
    // both non-blank. Example: pasting "new" before "word" gives "new word". The cursor is set
    // back to stand before the space, right after the pasted text.
    if (wordAtCursor && !IsBlank(CharAtCursor(e, -1)) && !IsBlank(CharAtCursor(e, 0))) {
        const int32_t pos = e->GetCursorCharPos();
        // The space is inserted inside the same undo group as the paste, so one undo removes both.
        e->InsertTextAndPaint(" ", false);
        e->SetCursorCharPos(pos);
    }
    e->EndUndoGroup();
    e->OnBeforePaste = nullptr;
    e->SetPasteOptions(false, false, false);
    ShowInserted();
    return true;
}

void TRtCustomRtfEdit::ShowInserted()
{
    // ShowInserted sets surfaceStale_ before the text is laid out again and shown.
    surfaceStale_ = true;
    TRtRTFTextInput* e = engine_.get();
    e->ReformatText(nullptr);
    // The cursor is scrolled into view before the refresh and the scroll range update.
    e->ShowCursor();
    e->Refresh();
    UpdateScrollRanges();
    UpdateCaret();
}

bool TRtCustomRtfEdit::InsertPicture(const QImage& Picture)
{
    if (Picture.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture is encoded as PNG into memory and handed to a new image object.
    buffer.open(QIODevice::WriteOnly);
    if (!Picture.save(&buffer, "PNG"))
        return false;
    auto obj = std::make_unique<TRtOImageObject>();
    obj->WriteRTFMode = wobOnlyRTF;
    obj->SetPicture(bytes, "PNG");
    // A picture the object cannot read back makes the insert fail.
    if (!obj->GetPicture())
        return false;
    // The object takes its picture's natural width and height.
    obj->SetWidthTW(obj->GetNaturalWidth());
    obj->SetHeightTW(obj->GetNaturalHeight());
    TRtRTFTextInput* e = engine_.get();
    e->NewUndoLevel();
    if (e->HasCompleteSelection())
        e->DeleteSelection(false);
    obj->SetParentWindow(viewport());
    // Ownership of the object passes to InsertObject. A refused insert returns false.
    if (!objectEnv_->InsertObject(std::move(obj), AnsiString()))
        return false;
    ShowInserted();
    return true;
}

// ---- dropped files ---------------------------------------------------------------------------------------

bool TRtCustomRtfEdit::InsertFile(const QString& FileName)
{
    bool proceed = true;
    // The handler can refuse the file by clearing proceed.
    if (OnDropFile)
        OnDropFile(this, FileName, proceed);
    if (!proceed)
        return false;
    // The extension is compared in upper case, so "rtf" and "Txt" count too.
    const QString ext = QFileInfo(FileName).suffix().toUpper();
    TRtRTFTextInput* e = engine_.get();
    TInsertModeOn insert(*e);
    if (ext == "RTF" || ext == "TXT") {
        // RTF and text files are loaded at the cursor with format "AUTO". Any Exception from
        // opening or loading returns false.
        try {
            TFileStream stream(FileName, fmOpenRead);
            e->LoadInserting(&stream, "AUTO");
        } catch (const Exception&) {
            return false;
        }
    } else {
        // Any other file is tried as a picture. A file that gives no picture returns false.
        auto obj = std::make_unique<TRtOImageObject>();
        obj->WriteRTFMode = wobOnlyRTF;
        obj->LoadFromFile(FileName);
        if (!obj->GetPicture())
            return false;
        obj->SetWidthTW(obj->GetNaturalWidth());
        obj->SetHeightTW(obj->GetNaturalHeight());
        if (!objectEnv_->InsertObject(std::move(obj), AnsiString()))
            return false;
    }
    AdoptObjects(viewport());
    e->ReformatText(nullptr);
    e->Refresh();
    UpdateScrollRanges();
    return true;
}

// ---- drag and drop ---------------------------------------------------------------------------------------

void TRtCustomRtfEdit::dragEnterEvent(QDragEnterEvent* Event)
{
    const QMimeData* d = Event->mimeData();
    // URLs are accepted only with AcceptFiles. Text or RTF is accepted only with
    // DragAndDropSupport.
    const bool files = AcceptFiles && d->hasUrls();
    const bool text = DragAndDropSupport && (d->hasText() || d->hasFormat(RtMimeRtf));
    // A read-only control refuses every drag.
    if (!ReadOnly && (files || text))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TRtCustomRtfEdit::dragMoveEvent(QDragMoveEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    // DragOverAt moves the cursor and gives the default answer, which the OnDragOver handler can
    // overturn.
    bool accept = DragOverAt(p, Event->source() == this);
    if (OnDragOver)
        OnDragOver(this, Event->source(), p.x(), p.y(), dsDragMove, accept);
    if (accept)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

bool TRtCustomRtfEdit::DragOverAt(QPoint Point, bool FromSelf)
{
    TRtRTFTextInput* e = engine_.get();
    // Both coordinates are converted to document units. OutsidePage below still gets the screen x.
    const int32_t x = e->ScreenToDoc(Point.x()), y = e->ScreenToDoc(Point.y());
    // A drop goes into the text: not into a read-only one, the selection it comes from or beside the page.
    if (ReadOnly || (FromSelf && PointInSelection(x, y)) || OutsidePage(Point.x()))
        return false;
    // The cursor shows where the drop goes; the selection dragged from here stays until the drop moves it.
    int32_t start = 0, length = 0;
    // A drag of this control's own selection keeps that selection while the cursor follows the
    // mouse.
    const bool keep = FromSelf && e->GetSelection(start, length) && length > 0;
    e->MoveCursorToPoint(x, y, false, false);
    if (keep)
        e->SetSelection(start, length);
    UpdateCaret();
    return true;
}

void TRtCustomRtfEdit::dropEvent(QDropEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    // Ctrl makes a drag of the selection a copy: its text goes in as a drop from elsewhere would.
    const bool move = Event->source() == this && Event->dropAction() != Qt::CopyAction;
    if (DropData(Event->mimeData(), p, move)) {
        // The drop is reported as a copy to the drag source. A move inside the control has already
        // deleted the selection in MoveSelectionTo.
        Event->setDropAction(Qt::CopyAction);
        Event->accept();
        if (OnDragDrop)
            OnDragDrop(this, Event->source(), p.x(), p.y());
    } else
        Event->ignore();
}

bool TRtCustomRtfEdit::DropData(const QMimeData* Data, QPoint Point, bool FromSelf)
{
    TRtRTFTextInput* e = engine_.get();
    const int32_t x = e->ScreenToDoc(Point.x()), y = e->ScreenToDoc(Point.y());
    // Files take priority over any text the same drop carries.
    if (AcceptFiles && Data->hasUrls()) {
        // Only the first file of a drop is taken; its path is not cut short.
        const QList<QUrl> urls = Data->urls();
        // The first URL must be a local file, and a refused BeginChange refuses the drop.
        if (urls.isEmpty() || !urls.first().isLocalFile() || !BeginChange())
            return false;
        e->ShowCursor();
        // The file goes in at the drop point.
        e->MoveCursorToPoint(x, y, false, false);
        InsertFile(urls.first().toLocalFile());
        EndChange();
        return true;
    }
    // Text drops need DragAndDropSupport.
    if (!DragAndDropSupport || !BeginChange())
        return false;
    if (FromSelf)
        MoveSelectionTo(x, y);
    else {
        e->MoveCursorToPoint(x, y, false, false);
        InsertMimeData(Data, ikDrop);
    }
    EndChange();
    return true;
}

bool TRtCustomRtfEdit::MoveSelectionTo(int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    int32_t start = 0, length = 0;
    // Without a non-empty selection, or with a target inside it, nothing moves.
    if (!e->GetSelection(start, length) || length <= 0 || PointInSelection(X, Y))
        return false;
    bool doIt = true;
    // The copy handler can refuse the move by clearing doIt.
    if (OnBeforeCopyEvent)
        OnBeforeCopyEvent(this, doIt);
    if (!doIt)
        return false;
    // The selection's ends, its direction and the cursor are saved so a drop onto the selection
    // can restore them exactly.
    const TRtSelectionEnds selection = e->GetSelectionEnds();
    const bool reversed = e->SelReversed;
    TParagraph* const cursorPar = e->CursorPar;
    TLine* const cursorLine = e->CursorLine;
    const int32_t cursorPos = e->CursorPos;
    e->MoveCursorToPoint(X, Y, false, false);
    // target is the drop point as a character position, taken before anything is deleted.
    int32_t target = e->GetCursorCharPos();
    // What moves is the selected text: cells marked by it, which a copy writes whole, are not.
    e->ClearCellMarks();
    // The selection is set again after the cursor move. The copy below is written from it.
    e->SetSelection(start, length);
    // Both ends count. Example: start 10 and length 5 reject targets 10 through 15.
    if (target >= start && target <= start + length) {
        // Dropped on the selection's own text: the selection and the cursor stay as they were.
        e->SetSelectionEnds(selection);
        e->SelReversed = reversed;
        e->CursorPar = cursorPar;
        e->CursorLine = cursorLine;
        e->CursorPos = cursorPos;
        e->UpdateCaret();
        e->Refresh();
        UpdateCaret();
        return false;
    }
    // Written from the selection as set again: the text that is deleted.
    std::unique_ptr<QMimeData> data(CreateMimeData(false));
    e->NewUndoLevel();
    // The deletion and the insertion share one undo group, so one undo reverses the move.
    e->BeginUndoGroup();
    // Cells and the paragraphs beside a table keep their marks: the target moves by what went.
    const int32_t before = TextEnd(e);
    e->DeleteSelection(false);
    // A target after the selection moves back by what the deletion removed, measured as TextEnd
    // before minus after. Example: target 20, TextEnd 100 before and 95 after gives 15. A target
    // before the start keeps its position.
    if (target > start)
        target -= before - TextEnd(e);
    e->SetCursorCharPos(target);
    // Inserting as a move keeps pictures even when pasting graphics is refused.
    InsertMimeData(data.get(), ikMove);
    e->EndUndoGroup();
    return true;
}

// ---- mouse -------------------------------------------------------------------------------------------------

bool TRtCustomRtfEdit::PointInSelection(int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    int32_t start = 0, length = 0;
    // Without DragAndDropSupport no point counts as inside the selection. The arrow cursor and
    // dragging the selection are then off.
    if (!DragAndDropSupport || !e->GetSelection(start, length) || length <= 0)
        return false;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    // Only lines flagged as selected or as a selection boundary are checked character by
    // character.
    if (!e->FindLineAtPosition(par, line, X - e->LeftX, Y - 1 + e->TopY) || !par || !line ||
        !(line->Flags & (linfSelected | linfSelBoundary)))
        return false;
    const int32_t pos = e->CharPosOf(par, line, e->GetCharIndexAtX(par, line, X - e->LeftX));
    // The selection is half-open: its end position is not inside it.
    return pos >= start && pos < start + length;
}

void TRtCustomRtfEdit::TakeFocus()
{
    // Focus is taken only when painting is not locked, the control is not being destroyed, it is
    // visible and it accepts focus.
    if (PaintLock <= 0 && !destroying_ && isVisible() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
}

bool TRtCustomRtfEdit::DoubleClickAt(int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    // Returns true only when a hyperlink was reported. The caller stops there, while a word
    // selection returns false.
    if (!e->FindLineAtPosition(par, line, X - e->LeftX, Y + e->TopY) || !par || !line)
        return false;
    const int32_t pos = e->GetCharIndexAtX(par, line, X - e->LeftX);
    // A point past the line's last character selects nothing.
    if (pos >= line->Length)
        return false;
    if (line->Attrs && line->Attrs[pos].Style.Has(afsHyperLink) && HyperLinkEvent) {
        // The link text is the run of hyperlink characters around pos, in this line only.
        int32_t from = pos, to = pos;
        while (from > 0 && line->Attrs[from - 1].Style.Has(afsHyperLink))
            --from;
        while (to < line->Length && line->Attrs[to].Style.Has(afsHyperLink))
            ++to;
        HyperLinkEvent(this, AnsiString(reinterpret_cast<const char*>(line->Chars) + from, size_t(to - from)), 0);
        return true;
    }
    if (NoBlockMarking)
        return false;
    int32_t from = pos, to = pos + 1;
    const uint8_t ch = line->Chars[pos];
    // An embedded object is selected as its one character.
    if (line->Attrs && line->Attrs[pos].Style.Has(afsIsObject)) {
    } else if (ch >= '0' && ch <= '9') {
        auto stop = [](uint8_t c) { return c == ' ' || c == 9 || c == '"' || c == ';' || c == '!' || c == '?' || c == ':'; };
        while (from > 0 && !(line->Chars[from - 1] == ' ' || line->Chars[from - 1] == 9))
            --from;
        while (to < line->Length && !stop(line->Chars[to]))
            ++to;
    } else if (!RtWordDelimiter[ch]) {
        while (from > 0 && !RtWordDelimiter[line->Chars[from - 1]])
            --from;
        while (to < line->Length && !RtWordDelimiter[line->Chars[to]])
            ++to;
    }
    WholeCharacters(*e, line, from, to);
    // Behind a line feed is the next line's start, where a layout puts the caret and the selection's end.
    TLine* toLine = line;
    // When the selection ends at the line's end and the line does not end in a wrap, the end moves
    // to the next line's start.
    if (to == line->Length && line->Next && !TRtLivePositions::EndsInWrap(line)) {
        toLine = line->Next;
        to = 0;
    }
    e->SetSelectionPoint(par, line, from, false, false);
    e->SetSelectionPoint(par, toLine, to, true, true);
    e->CursorPar = par;
    e->CursorLine = toLine;
    e->CursorPos = to;
    e->UpdateCaret();
    return false;
}

TTextObj* TRtCustomRtfEdit::FindTextObjectAt(int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    // The object is looked up by the document position of the screen point.
    TTextObj* entry = objectEnv_->FindObjectAt(e->ScreenToDoc(X) - e->LeftX, e->ScreenToDoc(Y) + e->TopY);
    // Field objects count as graphic objects only with rtFieldObjectsAsGraphicObjects. Otherwise
    // no object is found at them.
    if (entry && dynamic_cast<TRtObjectField*>(entry->Object) &&
        !e->EditOptions.Has(rtFieldObjectsAsGraphicObjects))
        return nullptr;
    return entry;
}

bool TRtCustomRtfEdit::ObjectEvent(const TTextObjectMouseEvent& Event, TTextObj* Entry, Qt::MouseButton Button,
                                   Qt::KeyboardModifiers Shift, QPoint Point)
{
    auto* obj = Entry ? dynamic_cast<TRtObject*>(Entry->Object) : nullptr;
    // Nothing is sent without a handler or when the entry holds no TRtObject. The caller then goes
    // on with its own handling.
    if (!Event || !obj)
        return false;
    // The object's screen rectangle is calculated before its corner is read from the entry.
    engine_->CalcObjectScreenRect(obj);
    const QRect r(Entry->RectLeft, Entry->RectTop, 0, 0);
    const int32_t x = engine_->DocToScreen(r.left() + engine_->LeftX);
    const int32_t y = engine_->DocToScreen(r.top() - engine_->TopY);
    // The point is passed relative to the object's top-left corner on screen. Example: an object
    // at screen x 100 clicked at 130 gets 30.
    Event(this, Entry, obj, Button, Shift, Point.x() - x, Point.y() - y);
    return true;
}

// Over the right edge of a table cell that another cell follows (within T
// layout units), the border can be dragged.
bool TRtCustomRtfEdit::HoverBorder(int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    hoveredBorder_ = nullptr;
    if (!e->EditOptions.Has(rtTableColumnResizing) && !e->EditOptions.Has(rtTableOneCellResizing))
        return false;
    // t is the tolerance in document units: one screen pixel converted, but at least 2.
    const int32_t t = std::max(e->ScreenToDoc(1), 2);
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    // The line is looked up t units to the left of the mouse. The cell to the left of the border
    // is found even when the mouse is just past its edge.
    if (!e->FindLineAtPosition(par, line, X - e->LeftX - t, Y - 1 + e->TopY) || !par)
        return false;
    TParagraph* next = par->Next;
    // Only the border between a cell and a following cell can be dragged. That needs
    // parfNotLastCell on the cell and cell data on both paragraphs.
    if (!(par->Flags & parfTableCell) || !(par->Flags & parfNotLastCell) || !par->Cell || !next || !next->Cell)
        return false;
    int32_t left = 0, width = 0, nextLeft = 0, nextWidth = 0;
    e->GetCellPosition(par, left, width);
    e->GetCellPosition(next, nextLeft, nextWidth);
    // Example: a cell at left 100 and width 200 before one at 310, with LeftX 0 and t 2. X
    // strictly between 298 and 312 is over the border.
    if (left + width + e->LeftX - t < X && X < nextLeft + e->LeftX + t) {
        hoveredBorder_ = par;
        // borderLastX_ is where the drag starts measuring from.
        borderLastX_ = X;
        viewport()->setCursor(Qt::SplitHCursor);
        return true;
    }
    return false;
}

bool TRtCustomRtfEdit::RightButtonWord(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    TRtRTFTextInput* e = engine_.get();
    // Without the right-button handler no word is looked up and false is returned.
    if (!OnMouseDownRight)
        return false;
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    if (!e->FindLineAtPosition(par, line, X - e->LeftX, Y + e->TopY) || !par || !line)
        return false;
    const int32_t pos = e->GetCharIndexAtX(par, line, X - e->LeftX);
    // Delimiters and points past the line's end give no word.
    if (pos >= line->Length || RtWordDelimiter[line->Chars[pos]])
        return false;
    int32_t from = pos, to = pos + 1;
    // Over a hyperlink the word is the whole run of hyperlink characters. Otherwise it is the run
    // of non-delimiters.
    const bool link = line->Attrs && line->Attrs[pos].Style.Has(afsHyperLink);
    auto inWord = [&](int32_t i) {
        return link ? line->Attrs[i].Style.Has(afsHyperLink) : !RtWordDelimiter[line->Chars[i]];
    };
    while (from > 0 && inWord(from - 1))
        --from;
    while (to < line->Length && inWord(to))
        ++to;
    WholeCharacters(*e, line, from, to);
    const AnsiString word(reinterpret_cast<const char*>(line->Chars) + from, size_t(to - from));
    AnsiString text = word;
    // A line without attributes uses the current attributes as the word's own.
    const TAttr before = line->Attrs ? line->Attrs[from] : e->CurrentAttr;
    TAttr attr = before;
    const int32_t absPos = e->CharPosOf(par, line, from);
    // The handler gets the word's absolute position and length. It may change text and attr.
    OnMouseDownRight(this, Button, Shift, X, Y, absPos, to - from, text, attr);
    // Changed text replaces the word in the handler's attributes, and the current attributes are
    // restored afterwards. Attribute changes are ignored then, since they go in with the new text.
    if (text != word) {
        // Returns true even when BeginChange refuses, because the handler already ran.
        if (!BeginChange())
            return true;
        e->SetSelection(absPos, to - from);
        e->DeleteSelection(false);
        e->SetCursorCharPos(absPos);
        const TAttr saved = e->CurrentAttr;
        e->CurrentAttr = attr;
        e->InsertTextAndPaint(text, true);
        e->CurrentAttr = saved;
        // The lines after the word moved with the deletion: the window is painted anew as a whole.
        e->Refresh();
        UpdateCaret();
        EndChange();
    } else if (!(attr == before) && line->Attrs) {
        // Each character takes what the handler changed; a word of several fonts or charsets keeps
        // each letter's own where the handler left it.
        for (int32_t i = from; i < to; ++i)
            line->Attrs[i] = WithChanges(line->Attrs[i], before, attr);
        // The paragraph is measured and broken into lines anew, then the text laid out.
        e->MarkChanged(par);
        e->UpdateAfterChange(true);
        RepaintAll();
    }
    // True whenever the handler was called, changed or not.
    return true;
}

void TRtCustomRtfEdit::mousePressEvent(QMouseEvent* Event)
{
    // Buffered keys go in at the old cursor before the click moves it.
    FlushTypeAhead();
    TRtRTFTextInput* e = engine_.get();
    const QPoint p = Event->position().toPoint();
    const Qt::MouseButton button = Event->button();
    const Qt::KeyboardModifiers mods = Event->modifiers();
    // SelectionPointSet is cleared, so a release at the same point drops the selection unless a
    // double-click sets it again.
    e->SelectionPointSet = false;
    downPoint_ = p;
    downButton_ = button;
    // A press on a hovered border starts a border drag. The undo group stays open until the
    // release, and the press goes no further.
    if (hoveredBorder_) {
        if (BeginChange()) {
            borderDrag_ = true;
            e->NewUndoLevel();
            // Every move of the drag records the cells it changes: the drag is one undo step.
            e->BeginUndoGroup();
            return;
        }
        // A refused BeginChange ends the hover, and the press then goes on as a normal click.
        hoveredBorder_ = nullptr;
        viewport()->setCursor(Qt::IBeamCursor);
    }
    const int32_t x = e->ScreenToDoc(p.x()), y = e->ScreenToDoc(p.y());
    // A left press inside the selection moves nothing yet. mouseMoveEvent starts a drag, or
    // mouseReleaseEvent places the cursor if none started.
    if (button == Qt::LeftButton && !ReadOnly && PointInSelection(x, y)) {
        possibleDrag_ = true;
        dragStart_ = QPoint(x, y);
        if (OnMouseDown)
            OnMouseDown(this, button, mods, x, y);
        return;
    }
    // An embedded object under the mouse takes the press itself.
    pressedObject_ = e->EditOptions.Has(rtObjectSelecting) ? FindTextObjectAt(p.x(), p.y()) : nullptr;
    // The object takes the press only when a handler received it. Otherwise the press goes on as a
    // normal click.
    if (pressedObject_ && ObjectEvent(OnTextObjectMouseDown, pressedObject_, button, mods, p))
        return;
    // Other buttons pick the word for the right-button handler when there is one. Otherwise they
    // only move the cursor.
    if (button != Qt::LeftButton) {
        if (OnMouseDown)
            OnMouseDown(this, button, mods, p.x(), p.y());
        if (OnMouseDownRight)
            RightButtonWord(button, mods, x, y);
        else {
            e->MoveCursorToPoint(x, y, false, false);
            UpdateCaret();
        }
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, button, mods, x, y);
    TakeFocus();
    // An empty document or a disabled caret leaves the cursor where it is.
    if (!e->FirstPar || CaretDisabled)
        return;
    if (mods & Qt::ShiftModifier) {
        objectEnv_->HideFrame();
        buttonDown_ = true;
        // Shift extends the selection to the point and marks the button as held for drag
        // selecting.
        e->MoveCursorToPoint(x, y, true, true);
    } else {
        // With one-click hyperlinks a click on a link reports it and does nothing else.
        if (OneClickHyperlink && DoubleClickAt(x, y))
            return;
        DropSelection();
        e->Selecting = false;
        e->MoveCursorToPoint(x, y, false, true);
        buttonDown_ = true;
    }
    e->UpdateCaret();
    // Each click starts a new undo level.
    e->NewUndoLevel();
    UpdateCaret();
    viewport()->update();
}

void TRtCustomRtfEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(Event);
        return;
    }
    TRtRTFTextInput* e = engine_.get();
    const QPoint p = Event->position().toPoint();
    // Clearing buttonDown_ stops the mouse move that follows from extending the word selection.
    buttonDown_ = false;
    if (OnDblClick)
        OnDblClick(this);
    // A double-click on an object asks for it to be edited instead of selecting a word.
    if (TTextObj* entry = e->EditOptions.Has(rtObjectSelecting) ? FindTextObjectAt(p.x(), p.y()) : nullptr) {
        if (OnTextObjectEdit)
            OnTextObjectEdit(this, entry, entry->Object, true);
        return;
    }
    DoubleClickAt(e->ScreenToDoc(p.x()), e->ScreenToDoc(p.y()));
    // SelectionPointSet keeps the following release from dropping the word selection.
    e->SelectionPointSet = true;
    UpdateCaret();
    viewport()->update();
}

void TRtCustomRtfEdit::mouseMoveEvent(QMouseEvent* Event)
{
    TRtRTFTextInput* e = engine_.get();
    const QPoint p = Event->position().toPoint();
    // Beside the page of the page-layout view: the arrow, and no text under the mouse.
    if (OutsidePage(p.x())) {
        // outsidePage_ remembers the arrow, so returning to the page sets the I-beam again once.
        outsidePage_ = true;
        viewport()->setCursor(Qt::ArrowCursor);
        if (OnMouseMove)
            OnMouseMove(this, Qt::NoButton, Event->modifiers(), p.x(), p.y());
        return;
    }
    if (outsidePage_) {
        outsidePage_ = false;
        viewport()->setCursor(Qt::IBeamCursor);
    }
    const int32_t x = e->ScreenToDoc(p.x()), y = e->ScreenToDoc(p.y());
    if (TTextObj* entry = e->EditOptions.Has(rtObjectSelecting) ? FindTextObjectAt(p.x(), p.y()) : nullptr)
        ObjectEvent(OnTextObjectMouseMove, entry, downButton_, Event->modifiers(), p);
    if (borderDrag_ && hoveredBorder_) {
        // The border follows the mouse while the cell keeps twice its spacing.
        int32_t left = 0, width = 0;
        e->GetCellPosition(hoveredBorder_, left, width);
        // Example: width 200, borderLastX_ 300 and x 310 give a new width of 210.
        const int32_t newWidth = width + x - borderLastX_;
        if (hoveredBorder_->Cell && newWidth >= 2 * hoveredBorder_->Cell->Spacing) {
            TableLayoutChanged = true;
            // Ctrl or rtTableOneCellResizing limits the move to this row. Otherwise the border
            // moves in all rows.
            const bool allRows = !(Event->modifiers() & Qt::ControlModifier) &&
                                 !e->EditOptions.Has(rtTableOneCellResizing);
            // borderLastX_ advances by what MoveCellBorder reports it moved.
            borderLastX_ += e->MoveCellBorder(hoveredBorder_, left + newWidth, allRows);
            RepaintAll();
        } else
            borderLastX_ = x;
        return;
    }
    if (possibleDrag_ && DragAndDropSupport) {
        // A drag starts once the mouse has moved more than 6 document units, counting horizontal
        // and vertical together.
        if (std::abs(dragStart_.x() - x) + std::abs(dragStart_.y() - y) > 6) {
            possibleDrag_ = false;
            auto* drag = new QDrag(this);
            drag->setMimeData(CreateMimeData(false));
            // exec blocks until the drop ends. A move onto this control is done by dropEvent.
            drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
            if (OnEndDrag) {
                // The end position is the cursor's place in widget coordinates after the drop.
                const QPoint at = mapFromGlobal(QCursor::pos());
                OnEndDrag(this, drag->target(), at.x(), at.y());
            }
        }
        return;
    }
    // Border hovering is checked only while no button selects text, and it takes the move when it
    // finds a border.
    if (!buttonDown_ && HoverBorder(x, y))
        return;
    if (OnMouseMove)
        OnMouseMove(this, Qt::NoButton, Event->modifiers(), p.x(), p.y());
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int32_t index = -1;
    if (e->FindLineAtPosition(par, line, x - e->LeftX, y - 1 + e->TopY) && par && line)
        index = e->GetCharIndexAtX(par, line, x - e->LeftX);
    // Without a line under the mouse, the hot style is updated with index -1.
    e->UpdateHotStyle(par, line, index);
    if (buttonDown_ && e->FirstPar && (Event->buttons() & Qt::LeftButton)) {
        e->MoveCursorToPoint(x, y, true, true);
        UpdateScrollRanges();
        UpdateCaret();
        viewport()->update();
    }
    TTextObj* hovered = e->EditOptions.Has(rtObjectSelecting) ? FindTextObjectAt(p.x(), p.y()) : nullptr;
    SetHotObject(hovered ? hovered->Object : nullptr);
    // The cursor shape: an arrow over the selection, the link and object cursors where they apply.
    Qt::CursorShape shape = Qt::IBeamCursor;
    // An arrow is shown over the selection first. Link and object cursors follow only where those
    // cursors are set.
    if (PointInSelection(x, y))
        shape = Qt::ArrowCursor;
    else if (HyperLinkCursor && line && line->Attrs && index >= 0 && index < line->Length &&
             line->Attrs[index].Style.Has(afsHyperLink))
        shape = *HyperLinkCursor;
    else if (TextObjectCursor && hovered)
        shape = *TextObjectCursor;
    viewport()->setCursor(shape);
}

void TRtCustomRtfEdit::leaveEvent(QEvent* Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    // Leaving the control clears the hot style and the hot object.
    engine_->UpdateHotStyle(nullptr, nullptr, -1);
    SetHotObject(nullptr);
}

void TRtCustomRtfEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    TRtRTFTextInput* e = engine_.get();
    const QPoint p = Event->position().toPoint();
    const int32_t x = e->ScreenToDoc(p.x()), y = e->ScreenToDoc(p.y());
    if (borderDrag_ || hoveredBorder_) {
        if (borderDrag_) {
            // EndUndoGroup is called until it returns false, at most 64 times. This closes the
            // group opened at the border press.
            for (int i = 0; i < 64 && e->EndUndoGroup(); ++i) {
            }
            EndChange();
        }
        hoveredBorder_ = nullptr;
        borderDrag_ = false;
        viewport()->setCursor(Qt::IBeamCursor);
        return;
    }
    if (TTextObj* entry = pressedObject_) {
        pressedObject_ = nullptr;
        ObjectEvent(OnTextObjectMouseUp, entry, Event->button(), Event->modifiers(), p);
        // A left release over the same object it was pressed on counts as a click on it.
        if (Event->button() == Qt::LeftButton && entry == FindTextObjectAt(p.x(), p.y())) {
            // A click on an embedded object selects it unless the click handler ignores it.
            bool ignore = false;
            if (OnTextObjectClick)
                OnTextObjectClick(this, entry, entry->Object, ignore);
            if (!ignore) {
                e->ShowObjectFrame(entry);
                if (OnTextObjectSelect)
                    OnTextObjectSelect(this, entry, entry->Object, true);
            }
            return;
        }
    }
    // A press inside the selection that never became a drag now places the cursor and drops the
    // selection.
    if (possibleDrag_ && Event->button() == Qt::LeftButton) {
        // No drag started: the click places the cursor after all.
        possibleDrag_ = false;
        if (OnMouseDown)
            OnMouseDown(this, Qt::LeftButton, Event->modifiers(), dragStart_.x(), dragStart_.y());
        DropSelection();
        e->MoveCursorToPoint(x, y, false, true);
    }
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
    if (e->FirstPar && Event->button() == Qt::LeftButton) {
        buttonDown_ = false;
        const bool shift = Event->modifiers() & Qt::ShiftModifier;
        // A release where the press was, without Shift and without a double-click's selection,
        // drops the selection.
        if (p == downPoint_ && !shift && !e->SelectionPointSet) {
            DropSelection();
        }
        UpdateCaret();
        if (OnClick)
            OnClick(this);
    }
    // The edit state is sent after every release that is not part of a border drag or an object
    // click.
    SendEditState();
    e->SelectionPointSet = false;
    viewport()->update();
}
