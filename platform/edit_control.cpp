// The multi-line edit control ("edit") on a QPlainTextEdit.
//
// The document holds one block per line. The program sees the text with its
// lines joined by CR LF, and every position it reads or gives counts a line
// break as those two characters; the helpers below translate between the
// two countings. User edits (keys, the input method, pastes and drops) are
// reported to the parent as EN_CHANGE through the loop; text the program
// sets with WM_SETTEXT raises no report.

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "platform/commctrl.h"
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

// The widget reports the user's edits and refuses what the user would type,
// paste or commit beyond the limit, whole. Shift+Return makes a line break
// like Return, so that the document holds no line separators inside a block.
class EditWidget : public QPlainTextEdit {
public:
    explicit EditWidget(std::function<void()> onUserEdit) : onUserEdit_(std::move(onUserEdit))
    {
        QObject::connect(this, &QPlainTextEdit::textChanged, [this] {
            if (!quiet_)
                onUserEdit_();
        });
    }

    void setLimit(int limit) { limit_ = limit; }

    void setTextQuietly(const QString& text)
    {
        const QScopedValueRollback quiet(quiet_, true);
        setPlainText(text);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!fits(insertedLength(typedText(*event)))) {
            event->accept();
            return;
        }
        if (isReturn(*event) && event->modifiers().testFlag(Qt::ShiftModifier)) {
            QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                            event->isAutoRepeat(), static_cast<ushort>(event->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            event->setAccepted(plain.isAccepted());
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    // The text being composed is not yet the control's: only a commit edits.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const bool composing = event->commitString().isEmpty() && event->replacementLength() == 0;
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

    std::function<void()> onUserEdit_;
    bool quiet_ = false;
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
