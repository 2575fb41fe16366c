#pragma once

#include "scriptdialog.h"
#include "scripterror.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include <optional>

namespace tess {

// The page the browser pane shows documents in. Its script dialogs are boxes over the
// window, titled like a browser's rather than with the page's loopback address; from the
// second one of a document on, the user can stop the rest. Every console message goes to
// stderr, and the errors of the current document are counted. It reaches only the schemes
// a web page normally uses.
class DocumentPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit DocumentPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~DocumentPage() override;

    static QString dialogTitle();

    // Closes an open script dialog as if cancelled, e.g. when the window closes.
    void dismissDialogs();

    // Uncaught errors and console errors since the current document started loading.
    int scriptErrorCount() const { return m_scriptErrors; }
    void resetScriptErrors();
    // A new document is on its way: what the current one still logs is dropped.
    void replaceDocument();
    // Sources of this address's origin show by their path; those below it (the files beside the
    // document) by their path from it, so the address's secret stays out of lists and logs.
    void setDocumentAddress(const QUrl &document);
    // The page's process was ended: what it still logs, queued before its end, is dropped.
    void endDocument(const QString &why);

    // The count is passed on at most this often while errors pour in.
    static constexpr int countIntervalMs = 250;
    // The last of them, oldest first; a flood keeps only its newest.
    const QList<ScriptError> &scriptErrors() const { return m_errorList; }
    static constexpr int keptErrors = 100;
    // Of each message the list keeps this many characters: a page's error can be megabytes long.
    static constexpr qsizetype keptMessageChars = 300;
    // At this many console messages within a second the window may fall behind the page.
    static constexpr int floodMessages = 5000;
    // Every console message the window has taken, dropped ones too.
    quint64 consoleMessagesTaken() const { return m_messagesTaken; }

Q_SIGNALS:
    void scriptErrorCountChanged(int count);
    // Console messages pour in faster than floodMessages a second.
    void consoleFlooded();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QWidget *dialogParent() const;
    // The user's answer, or nothing when no box was shown (the user stopped this
    // document's dialogs, or the window is gone).
    std::optional<bool> runDialog(ScriptDialog::Kind kind, const QString &msg, const QString &defaultValue,
                                  QString *value);
    void newDocument();
    bool isOwnSource(const QString &sourceID) const;
    QString shownSource(const QString &sourceID) const;
    void writeStderr();
    void watchErrorPlaces();
    void fetchErrorPlaces();
    void placeErrors(const QVariantList &places);
    void reinstallScripts();
    // Drops the second report of a worker's error, or waits for it.
    void dropWorkerEcho(const ScriptError &error, ScriptError *first);

    int m_scriptErrors = 0;
    QList<ScriptError> m_errorList;
    QList<ScriptError> m_workerEchoes;
    quint64 m_document = 0; // counts documents, so an answer about an earlier one is dropped
    bool m_fetchingPlaces = false;
    bool m_placesWanted = false;
    int m_dialogsShown = 0;
    bool m_dialogsStopped = false;
    // A render process of the page ended: the next one may lack the page's scripts.
    bool m_scriptsLost = false;
    // Between a render and the new document's start: the old document's messages still
    // arriving are dropped.
    bool m_replacing = false;
    QElapsedTimer m_floodSecond;
    int m_messagesThisSecond = 0;
    quint64 m_messagesTaken = 0;
    QString m_documentStart;
    QString m_documentOrigin; // with the slash after it
    QString m_documentFolder; // the document's address, ending in a slash
    qint64 m_lastPid = 0; // the render process the page last had
    // The addresses the page's documents had lately, without fragments: their scripts' own.
    QList<QUrl> m_addresses;
    QByteArray m_stderr;
    QTimer m_countTimer;
    QTimer m_stderrTimer;
    // Hands the heap back after long messages: see javaScriptConsoleMessage.
    QTimer m_heapTimer;
    QPointer<QDialog> m_openDialog;
};

} // namespace tess
