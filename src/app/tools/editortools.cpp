/*
 * Turns the search and go-to-line keys into their windows and moves the pane's caret. Both windows
 * are made on first use: the find window is kept for the next time, while the prompt deletes
 * itself when closed and is held by a QPointer. The prompt's text is parsed twice, first to decide
 * whether the prompt may close, then to get the numbers for goToCharacter. That method and goTo
 * differ in how a column becomes a position, and both end in place.
 */
#include "editortools.h"

#include "actions.h"
#include "findwindow.h"
#include "memo.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tess {

namespace {
constexpr TShortCut ctrlF = 'F' | scCtrl;
constexpr TShortCut ctrlH = 'H' | scCtrl;
constexpr TShortCut ctrlG = 'G' | scCtrl;
} // namespace

EditorTools::EditorTools(TMemo &memo, QWidget &window)
    : QObject(&window)
    , m_memo(memo)
    , m_window(window)
    , m_columns(*memo.document())
{
    // m_columns keeps what it has counted, so it must hear of each edit, or later columns would be
    // counted over text that has changed.
    connect(memo.document(), &editor::Document::contentsChange, this,
            [this](int from, int removed, int added) { m_columns.contentsChanged(from, removed, added); });
}

EditorTools::~EditorTools() = default;

bool EditorTools::handleKey(const QKeyEvent &event)
{
    if (m_window.focusWidget() != &m_memo)
        return false;
    switch (shortCutOf(event)) {
    case ctrlF: showFind(false); return true;
    case ctrlH: showFind(true); return true;
    case ctrlG: askForLine(); return true;
    default: return false;
    }
}

void EditorTools::showFind(bool replacing)
{
    if (!m_find)
        m_find = new FindWindow(m_memo, &m_window);
    m_find->start(replacing);
}

namespace {
// A line and an optional column: digits only, any count of them (a number past the text
// goes to its end, however long).
struct LineInput
{
    bool valid = false;
    qint64 line = 0;
    qint64 column = 0; // 0 when not given
};

qint64 saturated(const QString &digits)
{
    // The form lets through digits alone, so a failed conversion means overflow: a line of twenty
    // nines becomes the largest qint64, which is clamped later.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

LineInput parseLine(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*(?:[:,]\\s*(\\d+)\\s*)?$"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return {};
    LineInput input{true, saturated(m.captured(1)), m.captured(2).isEmpty() ? 0 : saturated(m.captured(2))};
    // Zero stands for a column not given, so the captured text is tested too: "12" is taken,
    // "12:0" is refused.
    if (input.line < 1 || (!m.captured(2).isEmpty() && input.column < 1))
        return {};
    return input;
}

// Stays open on input it cannot take, and says what it takes.
class LinePrompt : public QInputDialog
{
public:
    LinePrompt(QWidget *parent, int lines)
        : QInputDialog(parent)
        , m_takes(QStringLiteral("a line from 1 to %1, and a column after a colon").arg(lines))
    {
        setLabelText(QStringLiteral("Go to %1:").arg(m_takes));
    }
    void done(int result) override
    {
        // QInputDialog sends textValueSelected from its own done, so returning early keeps the
        // prompt open and the caret where it is. Cancelling is not checked.
        if (result == Accepted && !parseLine(textValue()).valid) {
            // One arg call fills both places at once, so a "%2" typed by the user is shown as
            // typed.
            setLabelText(
                QStringLiteral("\"%1\" is not a place in the text. Type %2:").arg(textValue().left(40), m_takes));
            return;
        }
        QInputDialog::done(result);
    }

private:
    QString m_takes;
};
} // namespace

void EditorTools::askForLine()
{
    if (m_prompt) {
        m_prompt->raise();
        m_prompt->activateWindow();
        return;
    }
    auto *prompt = new LinePrompt(&m_window, m_memo.document()->blockCount());
    prompt->setObjectName(QStringLiteral("GoToLine"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("Go to Line - Tessaline"));
    prompt->setTextValue(QString::number(m_memo.caretPlace().line + 1));
    connect(prompt, &QInputDialog::textValueSelected, this, [this](const QString &value) {
        const LineInput input = parseLine(value);
        if (input.valid)
            goToCharacter(input.line, input.column);
    });
    m_prompt = prompt;
    prompt->open();
}

void EditorTools::goTo(int line, int column)
{
    // The engine counts an error's column in UTF-16 units from 1, as the pane's lines do; a
    // place inside a character goes on to the character's end.
    editor::Document &doc = *m_memo.document();
    const editor::Block block = doc.findBlockByNumber(std::clamp(line - 1, 0, doc.blockCount() - 1));
    const int inLine = std::clamp(column - 1, 0, block.length() - 1);
    place(editor::characterBoundaryAtOrAfter(doc, block.position() + inLine));
}

void EditorTools::goToCharacter(qint64 line, qint64 column)
{
    editor::Document &doc = *m_memo.document();
    // Clamped as qint64 before the cast: a saturated line number cast to int first would lose its
    // size and could land on the wrong line.
    const editor::Block block = doc.findBlockByNumber(int(std::clamp<qint64>(line - 1, 0, doc.blockCount() - 1)));
    place(m_columns.position(block, std::max<qint64>(0, column - 1)));
}

void EditorTools::place(int position)
{
    // The caret is set before centring, which goes by the caret.
    editor::Cursor cursor(m_memo.document());
    cursor.setPosition(position);
    m_memo.setTextCursor(cursor);
    m_memo.centerCursor();
    m_window.activateWindow();
    m_memo.setFocus(Qt::OtherFocusReason);
}

} // namespace tess
