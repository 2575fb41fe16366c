#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace tess {

// The engine's developer tools for the browser pane, in a window of their own so the main
// window's layout stays as it is. Closing only hides it: it comes back where the user
// left it, with what its console had gathered.
class DevToolsWindow : public QWidget
{
    Q_OBJECT
public:
    DevToolsWindow();
    ~DevToolsWindow() override;

    static QString title();

    // Attaches the tools to the page, shows the window and brings it up. The first time, it
    // opens beside the main window where the screen has room, else over `pane` (the browser
    // pane), never over the editor.
    void inspect(QWebEnginePage *page, const QWidget &pane);
    // Switches the tools to their console, once they have loaded.
    void showConsole();

    QWebEngineView *view() const { return m_view; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    void placeBesideMainWindow(const QWidget &pane);
    void follow(QWebEnginePage *page);
    void announceNewProcess();

    // The page the tools are attached to, followed through the ends of its render processes.
    QPointer<QWebEnginePage> m_inspected;
    bool m_inspectedEnded = false;
    QByteArray m_geometry;
    bool m_consoleWanted = false;
};

} // namespace tess
