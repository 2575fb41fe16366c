/*
 * Brings script errors of the rendered page back to the editor's text, and opens the developer
 * tools on that page. A render starts with no marks; edits made after it are noted, and when the
 * browser's error count changes, new errors are carried through those edits and pinned as marks in
 * the buffer. From then on the marks follow the text, so the error list can show and lead to
 * present places. documentRendered has to come before the errors of its render, or they would be
 * measured against edits made to an earlier text.
 */
#include "pagetools.h"

#include "actions.h"
#include "devtoolswindow.h"
#include "errorindicator.h"
#include "webbrowser.h"

#include <algorithm>

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>
#include <QWebEnginePage>

namespace tess {

namespace {
constexpr TShortCut f12 = 0x7B;
constexpr TShortCut ctrlShiftI = 'I' | scCtrl | scShift;
// Bounds what a flood of errors or a long session of edits after a render can hold.
constexpr size_t maxMarks = 1000;
constexpr size_t maxEditsKept = 4096;
} // namespace

PageTools::PageTools(TWebBrowser &browser, QWidget &buttonBar, QObject *parent)
    : QObject(parent)
    , m_browser(browser)
    , m_indicator(new ErrorIndicator(&buttonBar))
{
    connect(&browser, &TWebBrowser::scriptErrorCountChanged, m_indicator, &ErrorIndicator::setCount);
    connect(&browser, &TWebBrowser::scriptErrorCountChanged, this, &PageTools::markErrors);
    connect(m_indicator, &QPushButton::clicked, this, [this] {
        openTools();
        m_tools->showConsole();
    });
    connect(m_indicator, &ErrorIndicator::listRequested, this, &PageTools::showErrorList);
    connect(&browser, &TWebBrowser::inspectRequested, this, [this] {
        // Opened first, so that the tools window is already attached to the page when the element
        // is picked.
        openTools();
        m_browser.page()->triggerAction(QWebEnginePage::InspectElement);
    });
}

PageTools::~PageTools()
{
    dropMarks();
}

void PageTools::documentRendered(TextBuffer &buffer)
{
    // Before m_buffer changes hands: the marks can only be removed from the buffer that made them.
    // The test below keeps a single connection per buffer, so a second render of the same one does
    // not note each edit twice.
    dropMarks();
    if (m_buffer != &buffer) {
        disconnect(m_edits);
        m_buffer = &buffer;
        m_edits = connect(&buffer, &TextBuffer::edited, this, &PageTools::noteEdit);
    }
}

void PageTools::dropMarks()
{
    // Null once the buffer is destroyed; the marks are then only forgotten.
    if (m_buffer) {
        for (const auto &[place, mark] : m_marks)
            m_buffer->removeMark(mark);
    }
    m_marks.clear();
    m_editsSinceRender.clear();
    m_editsOverflowed = false;
}

void PageTools::noteEdit(const EditRange &range)
{
    // The whole text replaced (a file opened, the text set): the render's places are gone.
    if (range.position == 0 && range.removed > 0 && m_buffer && range.added == m_buffer->lines().length(1)) {
        dropMarks();
        // Set after dropMarks, which clears it. Until the next render it keeps errors of the
        // replaced text from being marked in the new one.
        m_editsOverflowed = true;
        return;
    }
    if (m_editsOverflowed)
        return;
    if (m_editsSinceRender.size() >= maxEditsKept) {
        // Without the full list a line can't be brought to now, so errors arriving later get no
        // mark. Marks already made stay, as they no longer need the list.
        m_editsSinceRender.clear();
        m_editsOverflowed = true;
        return;
    }
    m_editsSinceRender.push_back(range);
}

void PageTools::markErrors()
{
    if (!m_buffer)
        return;
    for (const ScriptError &e : m_browser.scriptErrors()) {
        if (!e.source.isEmpty() || e.line <= 0 || m_marks.size() >= maxMarks)
            continue;
        const std::pair<int, int> key{e.line, e.column};
        // The browser's whole list is walked each time, so a place already marked keeps its mark,
        // which has followed the edits since.
        if (m_marks.count(key) || m_editsOverflowed)
            continue;
        // The line in the rendered text, brought through the edits made since: exact outside
        // the lines an edit changed, the nearest changed line inside them.
        qsizetype line = e.line - 1;
        for (const EditRange &r : m_editsSinceRender) {
            if (line < r.firstLine)
                continue;
            if (line > r.lastLine - r.lineDelta)
                line += r.lineDelta;
            else
                line = std::min(line, r.lastLine);
        }
        // Only the line is carried through the edits; the column is the page's own, from 0 here,
        // and an unknown column 0 stays 0 instead of turning into -1.
        m_marks.emplace(key,
                        m_buffer->addMark(TextCursor{line, std::max(0, e.column - 1)}, TextBuffer::Gravity::After));
    }
}

// Looks up the place as the page reported it, not as it is now. A column the page did not give
// stays 0, though the mark itself has one.
PageTools::Place PageTools::errorPlace(int line, int column) const
{
    const auto found = m_marks.find({line, column});
    if (found == m_marks.end() || !m_buffer)
        return {};
    const TextCursor at = m_buffer->markPlace(found->second);
    return {int(at.line) + 1, column > 0 ? int(at.column) + 1 : 0, m_buffer->markLost(found->second)};
}

bool PageTools::handleKey(const QKeyEvent &event)
{
    const TShortCut key = shortCutOf(event);
    if (key != f12 && key != ctrlShiftI)
        return false;
    openTools();
    return true;
}

void PageTools::openTools()
{
    if (!m_tools)
        m_tools = std::make_unique<DevToolsWindow>();
    m_tools->inspect(m_browser.page(), m_browser);
}

void PageTools::closeTools()
{
    if (m_tools)
        m_tools->close();
}

void PageTools::showErrorList(const QPoint &at)
{
    auto *menu = new QMenu(m_indicator);
    menu->setObjectName(QStringLiteral("ErrorList"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Errors without a mark get theirs before the places are read below.
    markErrors();
    const QList<ScriptError> errors = m_browser.scriptErrors();
    for (const ScriptError &e : errors) {
        const QString message = menu->fontMetrics().elidedText(e.message.simplified(), Qt::ElideRight, 600);
        if (!e.source.isEmpty()) {
            // A line of another file than the editor's: shown, but nowhere to go.
            const QString file = QFileInfo(QUrl(e.source).path()).fileName();
            menu->addAction(QStringLiteral("%1:%2 %3").arg(file.isEmpty() ? e.source : file).arg(e.line).arg(message))
                ->setEnabled(false);
            continue;
        }
        // Where the error's text is now; the page's own place when it leads nowhere else.
        Place now = errorPlace(e.line, e.column);
        if (now.line == 0)
            now = {e.line, e.column, false};
        QString place =
            now.column > 0 ? QStringLiteral("%1:%2").arg(now.line).arg(now.column) : QString::number(now.line);
        if (now.lost)
            place += QStringLiteral(" (line deleted)");
        QAction *entry = menu->addAction(place + u' ' + message);
        entry->setEnabled(e.line > 0);
        // The page's place is captured, not the one shown, and looked up again on choosing, since
        // the mark may have moved by then.
        connect(entry, &QAction::triggered, this, [this, line = e.line, column = e.column] {
            const Place there = errorPlace(line, column);
            if (there.line > 0)
                Q_EMIT errorChosen(there.line, there.column);
            else
                Q_EMIT errorChosen(line, column);
        });
    }
    if (errors.isEmpty())
        menu->addAction(QStringLiteral("No errors"))->setEnabled(false);
    // Returns at once, so the menu outlives this call and deletes itself on closing.
    menu->popup(at);
}

void PageTools::placeIndicator(const QRect &after, const QRect &before)
{
    m_indicator->place(after, before);
}

} // namespace tess
