#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace tess {

// Serves the one document a browser pane shows, over HTTP on the loopback interface.
// The engine's own network loader is far quicker with large documents than a custom
// URL scheme (1.8-2.5x slower at 5 MB here). The document has one address for the run,
// under a random token, and every other request is refused, so no other local program
// can read it; the address answers with the current document only. One address keeps the
// developer tools' breakpoints and sources from one document to the next, and lets the
// engine keep the page's render process. Pages get the server's origin
// (http://127.0.0.1:<port>), so their storage works; like any web page they can't read
// local files. Connections are taken and answered on a thread of the server's own, so a
// flood of them costs the window nothing.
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
    // The same for the server's life.
    QUrl documentUrl() const;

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

private:
    // These run on the server's thread.
    void acceptConnections();
    QTcpSocket *evictable() const;
    void watch(QTcpSocket *socket);
    void answer(QTcpSocket *socket, QByteArrayView head);

    // Set by the owner's thread, read by the server's.
    mutable QMutex m_mutex;
    const QByteArray m_token;
    QByteArray m_bytes;
    QByteArray m_charset;
    quint16 m_port = 0;
    // Only the server's thread touches these.
    int m_connections = 0;
    // Connections still waiting for their request head, oldest first.
    QList<QTcpSocket *> m_waiting;
    QThread m_thread;
    // Lives on m_thread, with its connections.
    QTcpServer *m_server;
};

} // namespace tess
