#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace tess {

// Serves the one document a browser pane shows, over HTTP on the loopback interface.
// The engine's own network loader is far quicker with large documents than a custom
// URL scheme (1.8-2.5x slower at 5 MB here). Each document gets an address with a
// fresh random token and every other request is refused, so no other local program
// can read it, and a leaked address reads nothing once the next document is set. Pages
// get the server's origin (http://127.0.0.1:<port>), the same for the whole run, so their
// storage works; like any web page they can't read local files.
class DocumentServer : public QObject
{
    Q_OBJECT
public:
    explicit DocumentServer(QObject *parent = nullptr);

    // Raises EOleSysError when no loopback port can be had.
    void listen();
    bool isListening() const { return m_server.isListening(); }

    // Replaces the document under a new address; the old one is answered with 404 from now
    // on, but responses already under way keep the bytes they started with.
    void setDocument(QByteArray bytes, QByteArray charset);
    QUrl documentUrl() const;

    // The most a request head may take before its connection is dropped.
    static constexpr qsizetype maxHeadBytes = 16 * 1024;
    // How long a connection may take to send its request head; the engine sends it at once.
    static constexpr int requestTimeoutMs = 2000;
    // At this many open connections a new one takes the place of the oldest that has not
    // sent its request yet, so idle connections of other programs can't lock the engine out.
    static constexpr int maxConnections = 64;

private:
    void acceptConnections();
    void watch(QTcpSocket *socket);
    void answer(QTcpSocket *socket, QByteArrayView head);

    QByteArray m_token;
    QByteArray m_bytes;
    QByteArray m_charset;
    int m_connections = 0;
    // Connections still waiting for their request head, oldest first.
    QList<QTcpSocket *> m_waiting;
    // Last, so that the connections it owns go while the counts above still exist.
    QTcpServer m_server;
};

} // namespace tess
