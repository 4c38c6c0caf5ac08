// The multi-line edit control ("edit") on a QPlainTextEdit.
//
// The document holds one block per line. The program sees the text with its
// lines joined by CR LF, and every position it reads or gives counts a line
// break as those two characters; the helpers below translate between the
// two countings. User edits (keys, the input method, pastes and drops) are
// reported to the parent as EN_CHANGE through the loop; text the program
// sets with WM_SETTEXT or EM_REPLACESEL, and its EM_UNDO and EM_REDO, raise
// no report.
//
// Undo has many levels here: the control keeps a history of the changes
// made since its text was last set (WM_SETTEXT empties it), bounded as
// EditHistory says. A run of typed characters is one step; every other
// change (Delete, Backspace, a cut, a paste, one EM_REPLACESEL) is one step
// of its own. EM_UNDO takes back the newest step and EM_REDO (the rich edit
// control's message) does it again; any new change forgets what could be
// redone. EM_CANUNDO and EM_CANREDO tell whether there is a step to take;
// EM_EMPTYUNDOBUFFER forgets them all. EM_REPLACESEL with wParam FALSE makes
// a change that cannot be undone, and so empties the history too. The user
// undoes with Ctrl+Z and redoes with Ctrl+Y or Ctrl+Shift+Z.

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "platform/commctrl.h"
#include "platform/edit_history.h"
#include "platform/window_object.h"

namespace {

constexpr int kNoLimit = std::numeric_limits<int>::max();

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator;
}

// The length a text will have once inserted: every line break the document
// makes of it (CR LF, a lone CR or LF) counts as two.
int insertedLength(QStringView text)
{
    int length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        length += isLineBreak(text[i]) ? 2 : 1;
    }
    return length;
}

// The program's text with its line breaks (CR LF, lone CR or LF) as the
// document's.
QString documentFormOf(const char16_t* text)
{
    QString out;
    for (const char16_t* c = text; *c != 0; ++c) {
        if (*c == u'\r' && c[1] == u'\n')
            ++c;
        out.append(*c == u'\r' ? QChar(u'\n') : QChar(*c));
    }
    return out;
}

// Block texts, not toPlainText(): that turns non-breaking spaces into spaces.
std::u16string programTextOf(const QTextDocument& document)
{
    std::u16string text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += u"\r\n";
        text += block.text().toStdU16String();
    }
    return text;
}

int programLengthOf(const QTextDocument& document)
{
    return document.characterCount() - 1 + document.blockCount() - 1;
}

int programPositionOf(const QTextDocument& document, int position)
{
    return position + document.findBlock(position).blockNumber();
}

// A position between the CR and the LF of a break goes to the line's end;
// one beyond the text to its end.
int documentPositionOf(const QTextDocument& document, int programPosition)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int lineStart = block.position() + block.blockNumber();
        const int lineLength = block.length() - 1;
        if (programPosition <= lineStart + lineLength + 1 || !block.next().isValid())
            return block.position() + std::min(programPosition - lineStart, lineLength);
    }
    return 0;
}

// WPARAM and LPARAM carry positions as 32-bit values; -1 has its meaning.
LONG positionArgument(UINT_PTR value)
{
    return static_cast<LONG>(static_cast<DWORD>(value));
}

bool isUndoKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Z && event.modifiers() == Qt::ControlModifier;
}

bool isRedoKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return (event.key() == Qt::Key_Y && modifiers == Qt::ControlModifier) ||
           (event.key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier));
}

// The change between two texts. The caret stands after what the change
// put in, so that of equal characters beside it (a letter typed next to the
// same letter) the change is the one the user made.
EditStep stepBetween(const QString& before, const QString& after, int caret)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype suffix = 0;
    while (suffix < shorter && suffix < after.size() - caret &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    qsizetype prefix = 0;
    while (prefix < shorter - suffix && before[prefix] == after[prefix])
        ++prefix;
    return {static_cast<int>(prefix), before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

// The widget reports the user's edits, keeps the undo history, and refuses
// what the user would type, paste or commit beyond the limit, whole.
// Shift+Return makes a line break like Return, so that the document holds
// no line separators inside a block. The document's own undo is off: the
// history here replaces it, with a bound on what it keeps.
class EditWidget : public QPlainTextEdit {
public:
    explicit EditWidget(std::function<void()> onUserEdit) : onUserEdit_(std::move(onUserEdit))
    {
        document()->setUndoRedoEnabled(false);
        QObject::connect(this, &QPlainTextEdit::textChanged, [this] {
            if (!quiet_)
                onUserEdit_();
        });
        QObject::connect(document(), &QTextDocument::contentsChange, [this] { recordChange(); });
    }

    void setLimit(int limit) { limit_ = limit; }

    void setTextQuietly(const QString& text)
    {
        const QScopedValueRollback quiet(quiet_, true);
        setPlainText(text);
        forgetHistory();
    }

    void replaceSelectionQuietly(const QString& text, bool canUndo)
    {
        const QScopedValueRollback quiet(quiet_, true);
        history_.endRun();
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        setTextCursor(cursor);
        history_.endRun();
        if (!canUndo)
            history_.clear();
    }

    void forgetHistory()
    {
        history_.clear();
        shadow_ = document()->toRawText();
    }

    void endTypingRun() { history_.endRun(); }
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // The user's undo and redo report a change; the program's do not.
    bool undo(bool report)
    {
        const std::optional<EditStep> step = history_.takeUndo();
        if (step)
            replay(step->position, static_cast<int>(step->inserted.size()), step->removed, report);
        return step.has_value();
    }

    bool redo(bool report)
    {
        const std::optional<EditStep> step = history_.takeRedo();
        if (step)
            replay(step->position, static_cast<int>(step->removed.size()), step->inserted, report);
        return step.has_value();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isUndoKey(*key) || isRedoKey(*key)) {
                key->accept();
                return true;
            }
        }
        return QPlainTextEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (isUndoKey(*event) || isRedoKey(*event)) {
            isUndoKey(*event) ? undo(true) : redo(true);
            event->accept();
            return;
        }
        const QString typed = typedText(*event);
        if (!fits(insertedLength(typed))) {
            event->accept();
            return;
        }
        if (typed.isEmpty())
            history_.endRun();
        const QScopedValueRollback typing(typing_, !typed.isEmpty());
        if (isReturn(*event) && event->modifiers().testFlag(Qt::ShiftModifier)) {
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                            event->isAutoRepeat(), static_cast<ushort>(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            event->setAccepted(plain.isAccepted());
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        history_.endRun();
        QPlainTextEdit::mousePressEvent(event);
    }

    // The text being composed is not yet the control's: only a commit edits.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const bool composing = event->commitString().isEmpty() && event->replacementLength() == 0;
        const QScopedValueRollback typing(typing_, !composing);
        if (composing) {
            const QScopedValueRollback quiet(quiet_, true);
            QPlainTextEdit::inputMethodEvent(event);
        } else if (fits(insertedLength(event->commitString()))) {
            QPlainTextEdit::inputMethodEvent(event);
        } else {
            QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
            const QScopedValueRollback quiet(quiet_, true);
            QPlainTextEdit::inputMethodEvent(&withoutCommit);
        }
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source->hasText() && fits(insertedLength(source->text())))
            QPlainTextEdit::insertFromMimeData(source);
    }

private:
    static bool isReturn(const QKeyEvent& event)
    {
        return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    }

    // What the text editing of QPlainTextEdit inserts for a key press.
    static QString typedText(const QKeyEvent& event)
    {
        if (isReturn(event))
            return QStringLiteral("\n");
        const QString text = event.text();
        if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t'))
            return text;
        return {};
    }

    bool fits(int inserted) const
    {
        if (inserted == 0 || limit_ == kNoLimit)
            return true;
        const QTextDocument& text = *document();
        const QTextCursor cursor = textCursor();
        const int selected = programPositionOf(text, cursor.selectionEnd()) -
                             programPositionOf(text, cursor.selectionStart());
        return static_cast<long long>(programLengthOf(text)) - selected + inserted <= limit_;
    }

    // Pre-edit text is shown in the layout, not in the document, so only
    // real changes arrive here; a change of formatting alone is no step.
    void recordChange()
    {
        const QString now = document()->toRawText();
        if (!replaying_) {
            EditStep step = stepBetween(shadow_, now, textCursor().position());
            if (!step.removed.isEmpty() || !step.inserted.isEmpty())
                history_.record(std::move(step), typing_);
        }
        shadow_ = now;
    }

    // Replaces `length` characters at `position` with `text`; the caret
    // goes after it.
    void replay(int position, int length, const QString& text, bool report)
    {
        const QScopedValueRollback replaying(replaying_, true);
        const QScopedValueRollback quiet(quiet_, !report);
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
    }

    std::function<void()> onUserEdit_;
    EditHistory history_;
    QString shadow_;  // the document's text as the history last saw it
    bool quiet_ = false;
    bool typing_ = false;
    bool replaying_ = false;
    int limit_ = kNoLimit;
};

class EditControl : public Control {
public:
    EditControl(HWND window, const CREATESTRUCTW& create) : widget_([window] { reportChange(window); })
    {
        widget_.setFrameShape(QFrame::NoFrame);
        widget_.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        widget_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        widget_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        widget_.setVerticalScrollBarPolicy((static_cast<DWORD>(create.style) & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                                         : Qt::ScrollBarAlwaysOff);
        // A one-line edit scrolls its text sideways instead of wrapping it.
        if ((static_cast<DWORD>(create.style) & ES_MULTILINE) == 0)
            widget_.setLineWrapMode(QPlainTextEdit::NoWrap);
        setText(create.lpszName);
    }

    QWidget* widget() override { return &widget_; }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SETTEXT: return setText(reinterpret_cast<LPCWSTR>(lParam));
        case WM_GETTEXT: return copyText(reinterpret_cast<LPWSTR>(lParam), wParam);
        case WM_GETTEXTLENGTH: return programLengthOf(document());
        case EM_GETSEL: return selection(reinterpret_cast<DWORD*>(wParam), reinterpret_cast<DWORD*>(lParam));
        case EM_SETSEL: return select(positionArgument(wParam), positionArgument(lParam));
        case EM_LIMITTEXT: return limitText(wParam);
        case EM_REPLACESEL: return replaceSelection(reinterpret_cast<LPCWSTR>(lParam), wParam != FALSE);
        case EM_UNDO: return widget_.undo(false);
        case EM_REDO: return widget_.redo(false);
        case EM_CANUNDO: return widget_.canUndo();
        case EM_CANREDO: return widget_.canRedo();
        case EM_EMPTYUNDOBUFFER: widget_.forgetHistory(); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

private:
    const QTextDocument& document() const { return *widget_.document(); }

    // Posted, so that the parent's handling runs in the program's loop and
    // not inside Qt's key or input method handling. A window destroyed by
    // then has no parent, and the report goes nowhere.
    static void reportChange(HWND window)
    {
        platform::postCallback([window] {
            SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), EN_CHANGE),
                         reinterpret_cast<LPARAM>(window));
        });
    }

    LRESULT setText(LPCWSTR text)
    {
        widget_.setTextQuietly(documentFormOf(text ? text : u""));
        return TRUE;
    }

    // At most count - 1 characters and the terminator; a break cut by the
    // count leaves its CR.
    LRESULT copyText(LPWSTR buffer, WPARAM count) const
    {
        if (buffer == nullptr || count == 0)
            return 0;
        const std::u16string text = programTextOf(document());
        const std::size_t copied = std::min<std::size_t>(text.size(), count - 1);
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = 0;
        return static_cast<LRESULT>(copied);
    }

    LRESULT selection(DWORD* start, DWORD* end) const
    {
        const QTextCursor cursor = widget_.textCursor();
        const int first = programPositionOf(document(), cursor.selectionStart());
        const int last = programPositionOf(document(), cursor.selectionEnd());
        if (start)
            *start = static_cast<DWORD>(first);
        if (end)
            *end = static_cast<DWORD>(last);
        if (last > 0xFFFF)
            return -1;  // the positions do not fit the result's two 16-bit halves
        return MAKELPARAM(static_cast<WORD>(first), static_cast<WORD>(last));
    }

    // The caret goes to the end given, which may come before the start.
    LRESULT select(LONG start, LONG end)
    {
        QTextCursor cursor = widget_.textCursor();
        if (start < 0) {
            cursor.clearSelection();
        } else {
            cursor.setPosition(documentPositionOf(document(), start));
            cursor.setPosition(documentPositionOf(document(), end < 0 ? programLengthOf(document()) : end),
                               QTextCursor::KeepAnchor);
        }
        widget_.setTextCursor(cursor);
        widget_.endTypingRun();
        return 0;
    }

    LRESULT replaceSelection(LPCWSTR text, bool canUndo)
    {
        widget_.replaceSelectionQuietly(documentFormOf(text ? text : u""), canUndo);
        return 0;
    }

    LRESULT limitText(WPARAM limit)
    {
        const bool none = limit == 0 || limit >= static_cast<WPARAM>(kNoLimit);
        widget_.setLimit(none ? kNoLimit : static_cast<int>(limit));
        return 0;
    }

    EditWidget widget_;
};

}  // namespace

namespace platform {

std::unique_ptr<Control> makeEditControl(HWND window, const CREATESTRUCTW& create)
{
    return std::make_unique<EditControl>(window, create);
}

}  // namespace platform
