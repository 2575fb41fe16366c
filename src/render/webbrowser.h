#pragma once

#include "renderstate.h"
#include "scripterror.h"

#include <QByteArray>
#include <QElapsedTimer>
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
    // While a page floods the console it is asked this often. Its messages queue up on their
    // way to the window, and each answer comes after those logged before it: a page that returns
    // to its event loop between its messages answers them one after another, however far behind
    // the window is, and one stuck in a loop answers none.
    static constexpr int FloodQuestionMs = 250;
    // How long after the flood's first question, and after each answer, the next may take.
    static constexpr int FloodPatienceMs = 3000;
    // Longer while the page's messages still come, until the window has taken this many of them
    // since: the answer may be behind those the page logged in one go before it returned to its
    // event loop. (On a loaded machine the window took 15 000 a second.)
    static constexpr quint64 FloodBacklogMessages = 100000;
    // A page whose answers come this late has that much of messages waiting for the window, and
    // they take its memory: it is stopped as well.
    static constexpr int FloodMaxLagMs = 30000;

Q_SIGNALS:
    void loadFinished(bool ok);
    void scriptErrorCountChanged(int count);
    // "Inspect" was chosen in the page's context menu.
    void inspectRequested();
    // The page asked for a file of this folder, which has not been answered yet.
    void folderQuestion(const QString &folder);

private:
    // Moves to the state the input leads to and does what that takes.
    void step(RenderInput input);
    void ask(int patienceMs, bool flood = false);
    void askAgain();
    void startPatience(int ms);
    int renderPatience() const;
    void endRenderProcess();
    void onProbeTimeout();
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void loadPending();
    void loadDocumentUrl();
    // Passes a load's end on once the page has said which document it shows.
    void checkLoadEnd();
    void startServer();
    void showContextMenu(const QPoint &pos);

    QWebEngineProfile *m_profile = nullptr;
    DocumentServer *m_server = nullptr;
    QWebEngineView *m_view = nullptr;
    DocumentPage *m_page = nullptr;
    RenderState m_state;
    QTimer m_probeTimeout;
    // A load the engine started has not ended yet.
    bool m_engineLoading = false;
    // The render under way left a page whose own load had not ended: the next ends may be its.
    bool m_leftLoadMayEnd = false;
    // Whether a render's load was under way before the last step.
    bool m_wasLoading = false;
    quint64 m_loadCheck = 0;
    // How soon a render's document that is not loaded yet is asked again.
    static constexpr int loadCheckAgainMs = 50;
    // Sends a flood's further questions.
    QTimer m_floodQuestions;
    QString m_floodNote;
    QByteArray m_pendingBytes;
    QByteArray m_pendingCharset;
    int m_unresponsiveMs = DefaultUnresponsiveMs;
    quint64 m_probe = 0; // counts rounds of questions: answers of an earlier round are dropped
    quint64 m_questions = 0; // counts questions: of a flood's, only the newest one's answer shows it caught up
    // Console messages taken when the flood's patience last began, and at its last check.
    quint64 m_messagesAtPatience = 0;
    quint64 m_messagesAtCheck = 0;
    // Since the current document finished loading.
    QElapsedTimer m_loadEnded;
    // The process asked; the one being ended while the page is Ending.
    qint64 m_rendererPid = 0;
};

} // namespace tess
