#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace tess {

// Serves the one document a browser pane shows, over HTTP on the loopback interface.
// The engine's own network loader is far quicker with large documents than a custom
// URL scheme (1.8-2.5x slower at 5 MB here). The document has one address for the run,
// under a random token, so no other local program can read it; the address answers with
// the current document only, and one address keeps the developer tools' breakpoints and
// sources from one document to the next. Below it are the files of the document's folder,
// when the user lets the page have them; every other request is refused. Pages get the
// server's origin (http://127.0.0.1:<port>), so their storage works. Connections are taken
// and answered on a thread of the server's own, so a flood of them costs the window nothing.
class DocumentServer : public QObject
{
    Q_OBJECT
public:
    explicit DocumentServer(QObject *parent = nullptr);
    ~DocumentServer() override;

    // Raises EOleSysError when no loopback port can be had.
    void listen();
    bool isListening() const { return m_port != 0; }

    // Replaces the document at its address; responses already under way keep the bytes
    // they started with.
    void setDocument(QByteArray bytes, QByteArray charset);
    // Counts setDocument's calls. Each response carries the count of the document it sends, as
    // `Server-Timing: document;desc=N`, so the window can tell which render a page shows.
    quint64 documentGeneration() const;
    // The same for the server's life. It ends in "/", so the document's relative addresses lead
    // below it, into the folder set with setFolder.
    QUrl documentUrl() const;

    // The folder of the file the document came from, whose files a page may ask for by relative
    // address; empty when none. Each folder is served only once the owner has been asked
    // (folderQuestion) and has answered with answerFolder; until then the page's requests wait.
    void setFolder(const QString &folder);
    // Holds for the server's life.
    void answerFolder(const QString &folder, bool serve);

    // The most a request head may take before its connection is dropped.
    static constexpr qsizetype maxHeadBytes = 16 * 1024;
    // How long a connection may take to send its request head; the engine sends it at once.
    static constexpr int requestTimeoutMs = 2000;
    // At this many open connections a new one takes the place of the oldest that has not
    // asked for the current document, so connections of other programs, idle or coming
    // again and again, can't lock the engine out nor push its own request aside. The
    // engine's connection is safe once its request has arrived: it has as many newcomers'
    // time to send it, which on a loaded machine may be tens of milliseconds.
    static constexpr int maxConnections = 256;

Q_SIGNALS:
    // A page asked for a file of a folder not answered yet; once per folder (its canonical path).
    // Sent from the server's thread.
    void folderQuestion(const QString &folder);
    // A request was answered (its target, as the request line has it), so a check can wait for the
    // engine's requests instead of guessing at their time. Sent from the server's thread.
    void answered(const QByteArray &target);

private:
    enum class Answer { Asked, Serve, Refuse };
    struct Parked
    {
        QPointer<QTcpSocket> socket;
        bool head;
        QStringList path;
        QByteArray target; // below the document's address
    };

    // These run on the server's thread.
    void acceptConnections();
    QTcpSocket *evictable() const;
    void watch(QTcpSocket *socket);
    void answer(QTcpSocket *socket, QByteArrayView head);
    // True when answered; false when the request waits for the folder's answer.
    bool answerFile(QTcpSocket *socket, bool head, QByteArrayView target);
    void serveFile(QTcpSocket *socket, bool head, const QString &folder, const QStringList &path);
    void releaseParked(const QString &folder);

    // Set by the owner's thread, read by the server's.
    mutable QMutex m_mutex;
    const QByteArray m_token;
    QByteArray m_bytes;
    QByteArray m_charset;
    quint64 m_generation = 0;
    QString m_folder; // canonical; empty while no file is known
    QHash<QString, Answer> m_answers;
    quint16 m_port = 0;
    // Only the server's thread touches these.
    int m_connections = 0;
    // Connections still waiting for their request head, oldest first.
    QList<QTcpSocket *> m_waiting;
    // Requests for a folder's files until it is answered, by folder.
    QHash<QString, QList<Parked>> m_parked;
    QThread m_thread;
    // Lives on m_thread, with its connections.
    QTcpServer *m_server;
};

} // namespace tess
