#include "pagetools.h"

#include "actions.h"
#include "devtoolswindow.h"
#include "errorindicator.h"
#include "webbrowser.h"

#include <QKeyEvent>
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
        openTools();
        m_tools->showConsole();
    });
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
    m_tools->inspect(m_browser.page());
}

void PageTools::closeTools()
{
    if (m_tools)
        m_tools->close();
}

void PageTools::placeIndicator(const QRect &after, const QRect &before)
{
    m_indicator->place(after, before);
}

} // namespace tess
