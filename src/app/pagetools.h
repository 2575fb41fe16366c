#pragma once

#include <QObject>

#include <memory>

class QKeyEvent;
class QRect;
class QWidget;

namespace tess {

class DevToolsWindow;
class ErrorIndicator;
class TWebBrowser;

// What lets the user see into the rendered page: the developer tools window (F12 or
// Ctrl+Shift+I when the page leaves them unused, "Inspect" in the page's menu) and the
// error count in the button bar.
class PageTools : public QObject
{
    Q_OBJECT
public:
    PageTools(TWebBrowser &browser, QWidget &buttonBar, QObject *parent);
    ~PageTools() override;

    // Opens the tools for a key that asks for them; true when it did.
    bool handleKey(const QKeyEvent &event);
    void openTools();
    void closeTools();
    void placeIndicator(const QRect &after, const QRect &before);
    // The list of the current document's errors, as a menu at a global point.
    void showErrorList(const QPoint &at);

    ErrorIndicator *indicator() const { return m_indicator; }
    // Null until the tools are first opened.
    DevToolsWindow *toolsWindow() const { return m_tools.get(); }

Q_SIGNALS:
    // An error of the document was chosen from the list: its line and column, from 1 (0: not known).
    void errorChosen(int line, int column);

private:
    TWebBrowser &m_browser;
    ErrorIndicator *m_indicator;
    std::unique_ptr<DevToolsWindow> m_tools;
};

} // namespace tess
