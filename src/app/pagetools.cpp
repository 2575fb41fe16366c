/*
 * Connects the browser pane to the developer tools window and the script error indicator. The
 * keys, the page's inspect request and a click on the indicator all go through openTools, which
 * creates the window on first use and points it at the browser's page. The error list is built
 * anew from the browser's errors at each request, and a chosen entry leaves as errorChosen.
 */
#include "pagetools.h"

#include "actions.h"
#include "devtoolswindow.h"
#include "errorindicator.h"
#include "webbrowser.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>
#include <QWebEnginePage>

namespace tess {

namespace {
constexpr TShortCut f12 = 0x7B;
constexpr TShortCut ctrlShiftI = 'I' | scCtrl | scShift;
} // namespace

PageTools::PageTools(TWebBrowser &browser, QWidget &buttonBar, QObject *parent)
    : QObject(parent)
    , m_browser(browser)
    , m_indicator(new ErrorIndicator(&buttonBar))
{
    connect(&browser, &TWebBrowser::scriptErrorCountChanged, m_indicator, &ErrorIndicator::setCount);
    connect(m_indicator, &QPushButton::clicked, this, [this] {
        // Must come first: m_tools is null until openTools has run once.
        openTools();
        m_tools->showConsole();
    });
    connect(m_indicator, &ErrorIndicator::listRequested, this, &PageTools::showErrorList);
    connect(&browser, &TWebBrowser::inspectRequested, this, [this] {
        openTools();
        m_browser.page()->triggerAction(QWebEnginePage::InspectElement);
    });
}

PageTools::~PageTools() = default;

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
    // popup() returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<ScriptError> errors = m_browser.scriptErrors();
    for (const ScriptError &e : errors) {
        // Line breaks and runs of spaces become single spaces, then the text is cut to 600 pixels,
        // so each error stays one short row.
        const QString message = menu->fontMetrics().elidedText(e.message.simplified(), Qt::ElideRight, 600);
        if (!e.source.isEmpty()) {
            // A line of another file than the editor's: shown, but nowhere to go.
            const QString file = QFileInfo(QUrl(e.source).path()).fileName();
            menu->addAction(QStringLiteral("%1:%2 %3").arg(file.isEmpty() ? e.source : file).arg(e.line).arg(message))
                ->setEnabled(false);
            continue;
        }
        const QString place =
            e.column > 0 ? QStringLiteral("%1:%2").arg(e.line).arg(e.column) : QString::number(e.line);
        QAction *entry = menu->addAction(place + u' ' + message);
        entry->setEnabled(e.line > 0);
        // Line and column are captured by value, since the loop's error is gone when the user
        // chooses.
        connect(entry, &QAction::triggered, this,
            [this, line = e.line, column = e.column] { Q_EMIT errorChosen(line, column); });
    }
    if (errors.isEmpty())
        menu->addAction(QStringLiteral("No errors"))->setEnabled(false);
    menu->popup(at);
}

void PageTools::placeIndicator(const QRect &after, const QRect &before)
{
    m_indicator->place(after, before);
}

} // namespace tess
