/*
 * Handles the editor pane's extra shortcuts by opening the find window or a line prompt, both
 * children of the main window. The find window is created once and reused, while the prompt lives
 * only until it is closed. An accepted prompt value is parsed and ends in goTo(), which moves the
 * caret.
 */
#include "editortools.h"

#include "actions.h"
#include "findwindow.h"
#include "memo.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpression>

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
{
}

EditorTools::~EditorTools() = default;

bool EditorTools::handleKey(const QKeyEvent &event)
{
    // Keys pressed while another widget of the window has the focus are left to that widget.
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

void EditorTools::askForLine()
{
    if (m_prompt) {
        m_prompt->raise();
        m_prompt->activateWindow();
        return;
    }
    auto *prompt = new QInputDialog(&m_window);
    prompt->setObjectName(QStringLiteral("GoToLine"));
    // Closing deletes the prompt, which resets the QPointer m_prompt to null, so the next call
    // builds a new one with the current line count.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("Go to Line - Tessaline"));
    prompt->setLabelText(
        QStringLiteral("Line (1-%1), and column after a colon if wanted:").arg(m_memo.lines().count()));
    prompt->setTextValue(QString::number(m_memo.caretPlace().line + 1));
    connect(prompt, &QInputDialog::textValueSelected, this, [this](const QString &value) {
        // "120:7" gives 120 and 7; "120" leaves the second capture empty, which toInt() turns into
        // 0, the line's start. Other input is ignored.
        static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*(?:[:,]\\s*(\\d+)\\s*)?$"));
        const QRegularExpressionMatch m = form.match(value);
        if (m.hasMatch())
            goTo(m.captured(1).toInt(), m.captured(2).toInt());
    });
    m_prompt = prompt;
    prompt->open();
}

void EditorTools::goTo(int line, int column)
{
    const TextPlace place{std::max(0, line - 1), std::max(0, column - 1)};
    m_memo.select(place, place);
    m_window.activateWindow();
    m_memo.setFocus(Qt::OtherFocusReason);
}

} // namespace tess
