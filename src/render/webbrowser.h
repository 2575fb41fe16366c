#pragma once

#include "scripterror.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace tess {

class DocumentPage;
class DocumentServer;

// The browser pane: a web view filling the widget, showing documents handed over as
// bytes. Keys the page leaves unused travel on to this widget's parents.
class TWebBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    // Starts loading the address and returns at once.
    void Navigate(const QString &url);

    // Shows the bytes, decoded in the charset (a WHATWG label such as "windows-1252"),
    // as a new document in place of the current one. Returns at once; loadFinished
    // tells when the engine is done. Raises EOleSysError when the document can't be served.
    void loadDocument(QByteArray bytes, QByteArray charset);

    // The folder of the file the editor's text came from (empty: none): the document's relative
    // addresses lead into it, once folderQuestion has been answered for it with answerFolder.
    void setDocumentFolder(const QString &folder);
    void answerFolder(const QString &folder, bool serve);

    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const;
    QWebEngineProfile *profile() const { return m_profile; }

    // Closes a script dialog the page has open, as if cancelled.
    void dismissScriptDialogs();

    // Uncaught errors and console errors of the current document; 0 again at each render.
    int scriptErrorCount() const;
    // The last of them, oldest first, with their places as far as known.
    QList<ScriptError> scriptErrors() const;

    // How long a page may take to answer before its render process is ended.
    static constexpr int DefaultUnresponsiveMs = 500;
    int unresponsiveMs() const { return m_unresponsiveMs; }
    void setUnresponsiveMs(int ms) { m_unresponsiveMs = ms; }
    // How long a page that floods the console may take to answer. Its messages queue up in
    // the window meanwhile, and the answer comes after them: a page that ends its flood by
    // itself answers once the window has caught up.
    static constexpr int FloodPatienceMs = 3000;

Q_SIGNALS:
    void loadFinished(bool ok);
    void scriptErrorCountChanged(int count);
    // "Inspect" was chosen in the page's context menu.
    void inspectRequested();
    // The page asked for a file of this folder, which has not been answered yet.
    void folderQuestion(const QString &folder);

private:
    void probeThenLoad();
    void probeFloodingPage();
    void startProbe(qint64 pid, bool documentOnItsWay);
    void endProbe();
    void loadPending();
    void loadAfterEnd();
    void loadDocumentUrl();
    void endRenderProcess();
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void startServer();
    void showContextMenu(const QPoint &pos);

    // Whether the pane is waiting on the current page's render process; a text that comes
    // meanwhile waits as the pending document.
    enum class State {
        Idle,
        Probing, // the page was asked to answer; m_probeTimeout runs
        AwaitingEnd, // its process was ended for not answering; the engine has not noticed yet
    };

    QWebEngineProfile *m_profile = nullptr;
    DocumentServer *m_server = nullptr;
    QWebEngineView *m_view = nullptr;
    DocumentPage *m_page = nullptr;
    QTimer m_probeTimeout;
    // The address of the page the render under way replaces.
    QUrl m_leftUrl;
    QByteArray m_pendingBytes;
    QByteArray m_pendingCharset;
    int m_unresponsiveMs = DefaultUnresponsiveMs;
    quint64 m_probe = 0;
    qint64 m_rendererPid = 0;
    bool m_hasPending = false;
    // A render's load was started and has not ended yet.
    bool m_rendering = false;
    // The probe went alongside a load into the page's process, which goes again if it is ended.
    bool m_documentOnItsWay = false;
    State m_state = State::Idle;
};

} // namespace tess
