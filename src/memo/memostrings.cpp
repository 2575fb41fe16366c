#include "memostrings.h"

#include "editortext.h"
#include "exceptions.h"
#include "memo.h"

#include <optional>

namespace tess {

namespace {
[[noreturn]] void raiseTooLarge()
{
    throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
}

// Line operations are the program's edits, not the user's: they leave no undo steps
// behind (a state file may add 100 000 lines), and nest in a TMemoUpdate.
class ProgramEdit
{
public:
    explicit ProgramEdit(TextBuffer &buffer)
        : m_buffer(buffer)
    {
        m_buffer.startEdit(TextBuffer::Step::NoUndo);
    }
    ~ProgramEdit() { m_buffer.finishEdit(); }
    ProgramEdit(const ProgramEdit &) = delete;
    ProgramEdit &operator=(const ProgramEdit &) = delete;

private:
    TextBuffer &m_buffer;
};

// The lines text stands for, or nothing when the pane holds them already.
std::optional<TextLines> changedLines(const TextLines &now, QString text, qsizetype capacity)
{
    const bool cut = text.contains(QChar(0));
    TextLines fresh = TextLines::fromText(std::move(text));
    if (fresh.length() > capacity)
        raiseTooLarge();
    if (!cut && fresh.length() == now.length() && fresh.lineCount() == now.lineCount() && fresh.text() == now.text())
        return std::nullopt;
    return fresh;
}
} // namespace

const TextLines &TMemoStrings::buffer() const
{
    return m_memo.document()->lines();
}

QString TMemoStrings::text() const
{
    return buffer().text();
}

QByteArray TMemoStrings::toBytes(const CodePage &codePage) const
{
    return buffer().toBytes(codePage);
}

void TMemoStrings::setText(const QString &text)
{
    if (std::optional<TextLines> fresh = changedLines(buffer(), text, m_memo.capacity()))
        m_memo.setLines(std::move(*fresh));
}

void TMemoStrings::replaceText(const QString &text)
{
    std::optional<TextLines> fresh = changedLines(buffer(), text, m_memo.capacity());
    if (!fresh)
        return;
    editor::Cursor cursor(m_memo.document());
    cursor.setPosition(m_memo.document()->characterCount() - 1, editor::Cursor::KeepAnchor);
    // The caret before the step is where the replacement starts, so undo adds no caret step.
    cursor.insertText(fresh->text()); // one undo step
    // The caret and the view go to the start, as after setText.
    m_memo.setTextCursor(editor::Cursor(m_memo.document()));
}

qsizetype TMemoStrings::length() const
{
    return buffer().length();
}

int TMemoStrings::count() const
{
    const TextLines &lines = buffer();
    const qsizetype n = lines.lineCount();
    return int(lines.lineLength(n - 1) == 0 ? n - 1 : n);
}

QString TMemoStrings::strings(int index) const
{
    const TextLines &lines = buffer();
    return index >= 0 && index < lines.lineCount() ? lines.line(index) : QString();
}

void TMemoStrings::insert(int index, const QString &line)
{
    const TextLines &lines = buffer();
    const qsizetype n = lines.lineCount();
    const QStringView piece = cutAtNul(line);
    TextCursor at;
    QString text;
    if (index >= 0 && index < n) {
        at = {index, 0};
        text = piece.toString() + QStringLiteral("\r\n");
    } else if (index == n && lines.lineLength(n - 1) > 0) {
        at = {n - 1, lines.lineLength(n - 1)};
        text = QStringLiteral("\r\n") + piece.toString();
    } else {
        return;
    }
    if (lines.length() + editorLength(text) > m_memo.capacity())
        raiseTooLarge();
    TextBuffer &buffer = m_memo.document()->buffer();
    const ProgramEdit edit(buffer);
    buffer.insert(at, text);
}

int TMemoStrings::add(const QString &line)
{
    const int n = count();
    insert(n, line);
    return n;
}

void TMemoStrings::assign(const QStringList &lines)
{
    // The text as clear() and add() for each line would leave it, built in one piece: lines
    // stop at a U+0000, and the lines that no longer fit raise after those that did.
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + 2;
    QString text;
    text.reserve(std::min(total, m_memo.capacity() + 2));
    bool tooLarge = false;
    qsizetype length = 0;
    for (const QString &line : lines) {
        const QStringView piece = cutAtNul(line);
        length += editorLength(piece) + 2;
        if (length > m_memo.capacity()) {
            tooLarge = true;
            break;
        }
        text += piece;
        text += QStringLiteral("\r\n");
    }
    m_memo.setLines(TextLines::fromText(std::move(text)));
    if (tooLarge)
        raiseTooLarge();
}

void TMemoStrings::assignJoined(QString text, bool tooLarge)
{
    m_memo.setLines(TextLines::fromText(std::move(text)));
    if (tooLarge)
        raiseTooLarge();
}

void TMemoStrings::clear()
{
    m_memo.clear();
}

} // namespace tess
