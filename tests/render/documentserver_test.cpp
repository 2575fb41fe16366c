// The loopback server that hands documents to the web engine: what it serves, and to whom.

#include "documentserver.h"
#include "idleconnections.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>

using namespace tess;

namespace {

struct Reply
{
    QByteArray status;
    QByteArray head;
    QByteArray body;
    bool answered = false;
};

// Sends raw request bytes and reads until the server closes the connection. The server
// runs in this thread, so only the event loop may wait.
Reply exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(request);
    QByteArray all;
    [[maybe_unused]] const bool closed = QTest::qWaitFor(
        [&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        15000);
    all += socket.readAll();
    Reply r;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    r.answered = true;
    r.head = all.first(end + 2);
    r.status = r.head.first(r.head.indexOf("\r\n"));
    r.body = all.sliced(end + 4);
    return r;
}

// As the engine asks: the request goes out the moment the connection is up, from a thread
// that waits for nothing else.
Reply promptExchange(quint16 port, const QByteArray &request)
{
    QByteArray all;
    std::unique_ptr<QThread> client(QThread::create([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
        if (!socket.waitForConnected(5000))
            return;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(15000))
            all += socket.readAll();
        all += socket.readAll();
    }));
    client->start();
    [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return client->isFinished(); }, 30000);
    client->wait();
    Reply r;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    r.answered = true;
    r.head = all.first(end + 2);
    r.status = r.head.first(r.head.indexOf("\r\n"));
    r.body = all.sliced(end + 4);
    return r;
}

QByteArray get(const QUrl &url, const QByteArray &method = "GET", const QByteArray &host = {})
{
    const QByteArray h = host.isNull() ? url.host().toLatin1() + ':' + QByteArray::number(url.port()) : host;
    return method + ' ' + url.path().toLatin1() + " HTTP/1.1\r\nHost: " + h + "\r\nAccept: */*\r\n\r\n";
}

} // namespace

class DocumentServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void servesTheDocumentWithItsCharsetInASandbox();
    void refusesEverythingElse_data();
    void refusesEverythingElse();
    void responseUnderWayKeepsItsBytes();
    void theAddressStaysAndServesOnlyTheCurrentDocument();
    void overlongRequestIsDropped();
    void idleConnectionsGiveWayToNewOnes();
    void idleConnectionIsClosedSoon();
    void reconnectingFloodDoesNotPushTheDocumentRequestAside();

private:
    DocumentServer *m_server = nullptr;
};

void DocumentServerTest::init()
{
    m_server = new DocumentServer;
    m_server->listen();
    QVERIFY(m_server->isListening());
}

void DocumentServerTest::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

void DocumentServerTest::servesTheDocumentWithItsCharsetInASandbox()
{
    const QByteArray bytes("<p>\xC4\xE3\xBA\xC3</p>\0tail\r\n", 18);
    m_server->setDocument(bytes, "gbk");
    const QUrl url = m_server->documentUrl();
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QVERIFY2(url.path().size() > 30, "the address must carry an unguessable token");

    const Reply r = exchange(quint16(url.port()), get(url));
    QCOMPARE(r.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(r.body, bytes);
    QVERIFY2(r.head.contains("\r\nContent-Type: text/html; charset=gbk\r\n"), r.head);
    QVERIFY2(r.head.contains("\r\nContent-Length: 18\r\n"), r.head);
    // Kept in the engine's memory cache, where the developer tools find the document's source
    // when they are opened after it has loaded; never in a shared cache.
    // The address stays while its text changes: always asked again.
    QVERIFY2(r.head.contains("\r\nCache-Control: private, no-cache\r\n"), r.head);
    // The server's own origin: storage works.
    QVERIFY2(r.head.contains("\r\nContent-Security-Policy: sandbox allow-same-origin allow-scripts"), r.head);

    const Reply head = exchange(quint16(url.port()), get(url, "HEAD"));
    QCOMPARE(head.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(head.body, QByteArray());

    // A second server has a token of its own.
    DocumentServer other;
    other.listen();
    QVERIFY(other.documentUrl().path() != url.path());
}

void DocumentServerTest::refusesEverythingElse_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("status");
    const QByteArray ok = "\x01"; // stands for the right path or host; "\x02" for the path without its slash
    QTest::newRow("root") << QByteArray("/") << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("other token") << QByteArray("/0123456789abcdef0123456789abcdef") << QByteArray("GET") << ok
                                 << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("below the token") << ok + "secret.txt" << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("token without the slash") << QByteArray("\x02") << QByteArray("GET") << ok
                                             << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("token, two slashes") << ok + "/" << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("with a query") << ok + "?x" << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("foreign host name") << ok << QByteArray("GET") << QByteArray("evil.example:80")
                                       << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("no host") << ok << QByteArray("GET") << QByteArray() << QByteArray("HTTP/1.1 404 Not Found");
    // The engine's icon request gets no content, and so logs no failed load.
    QTest::newRow("icon") << QByteArray("/favicon.ico") << QByteArray("GET") << ok
                          << QByteArray("HTTP/1.1 204 No Content");
    QTest::newRow("icon, foreign host") << QByteArray("/favicon.ico") << QByteArray("GET")
                                        << QByteArray("evil.example:80") << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("post") << ok << QByteArray("POST") << ok << QByteArray("HTTP/1.1 405 Method Not Allowed");
}

void DocumentServerTest::refusesEverythingElse()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, status);
    m_server->setDocument("<p>private</p>", "utf-8");
    const QUrl url = m_server->documentUrl();
    const QByteArray ours = url.path().toLatin1();
    if (path.startsWith('\x01'))
        path = ours + path.sliced(1);
    if (path == "\x02")
        path = ours.chopped(1);
    const QByteArray hostLine = host == "\x01" ? "Host: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n"
                              : host.isEmpty()  ? QByteArray()
                                                : "Host: " + host + "\r\n";
    const Reply r = exchange(quint16(url.port()), method + ' ' + path + " HTTP/1.1\r\n" + hostLine + "\r\n");
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.contains("private"));
}

void DocumentServerTest::responseUnderWayKeepsItsBytes()
{
    const QByteArray first(8 * 1024 * 1024, 'a');
    m_server->setDocument(first, "utf-8");
    const QUrl url = m_server->documentUrl();
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    QTRY_COMPARE(slow.state(), QAbstractSocket::ConnectedState);
    slow.write(get(url));
    QByteArray received;
    // The server has answered once the first bytes are here; then the document changes.
    QTRY_VERIFY((received += slow.readAll()).size() > 0);
    m_server->setDocument("second", "utf-8");
    QTRY_VERIFY_WITH_TIMEOUT((received += slow.readAll()).endsWith(first.last(100)) &&
                                 received.size() - received.indexOf("\r\n\r\n") - 4 == first.size(),
                             15000);
    QCOMPARE(exchange(quint16(url.port()), get(m_server->documentUrl())).body, QByteArray("second"));
}

void DocumentServerTest::theAddressStaysAndServesOnlyTheCurrentDocument()
{
    const QUrl before = m_server->documentUrl();
    m_server->setDocument("<p>first</p>", "utf-8");
    const QUrl url = m_server->documentUrl();
    QCOMPARE(url, before);
    QVERIFY(url.path().endsWith(u'/'));
    QCOMPARE(exchange(quint16(url.port()), get(url)).body, QByteArray("<p>first</p>"));
    m_server->setDocument("<p>second</p>", "windows-1252");
    QCOMPARE(m_server->documentUrl(), url);
    const Reply r = exchange(quint16(url.port()), get(url));
    QCOMPARE(r.body, QByteArray("<p>second</p>"));
    QVERIFY2(r.head.contains("charset=windows-1252\r\n"), r.head);
    QVERIFY(!r.head.contains("utf-8"));
    m_server->setDocument({}, "utf-8");
    const Reply empty = exchange(quint16(url.port()), get(url));
    QCOMPARE(empty.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(empty.body, QByteArray());
}

void DocumentServerTest::overlongRequestIsDropped()
{
    m_server->setDocument("<p>x</p>", "utf-8");
    const QUrl url = m_server->documentUrl();
    const QByteArray huge = "GET " + url.path().toLatin1() + " HTTP/1.1\r\nX-Pad: "
                          + QByteArray(DocumentServer::maxHeadBytes, 'p') + "\r\n\r\n";
    const Reply r = exchange(quint16(url.port()), huge);
    QVERIFY(!r.answered);
    // The server goes on serving others.
    QCOMPARE(exchange(quint16(url.port()), get(url)).body, QByteArray("<p>x</p>"));
}

void DocumentServerTest::idleConnectionsGiveWayToNewOnes()
{
    // A download under way when the idle connections pile up is never the one that goes.
    const QByteArray big(4 * 1024 * 1024, 'b');
    m_server->setDocument(big, "utf-8");
    const QUrl url = m_server->documentUrl();
    const quint16 port = quint16(url.port());
    QTcpSocket download;
    download.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE(download.state(), QAbstractSocket::ConnectedState);
    download.write(get(url));
    QByteArray received;
    QTRY_VERIFY((received += download.readAll()).size() > 0);

    test::IdleConnections idle(port, DocumentServer::maxConnections + 64);
    QVERIFY(idle.settle());

    QElapsedTimer clock;
    clock.start();
    const Reply r = exchange(port, get(url));
    QCOMPARE(r.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(r.body.size(), big.size());
    // Served at once, not when the idle ones timed out.
    QVERIFY2(clock.elapsed() < DocumentServer::requestTimeoutMs, QByteArray::number(clock.elapsed()));
    QTRY_VERIFY_WITH_TIMEOUT((received += download.readAll()).size() - received.indexOf("\r\n\r\n") - 4 == big.size(),
                             15000);
    QVERIFY(received.endsWith(big.last(100)));
}

void DocumentServerTest::idleConnectionIsClosedSoon()
{
    const QUrl url = m_server->documentUrl();
    QTcpSocket silent, partial;
    silent.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    partial.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    QTRY_COMPARE(silent.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(partial.state(), QAbstractSocket::ConnectedState);
    partial.write("GET " + url.path().toLatin1() + " HTTP/1.1\r\n");
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, DocumentServer::requestTimeoutMs + 3000);
    QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QAbstractSocket::UnconnectedState, 1000);
    QVERIFY(clock.elapsed() >= DocumentServer::requestTimeoutMs - 500);
    QCOMPARE(partial.readAll(), QByteArray());
}

void DocumentServerTest::reconnectingFloodDoesNotPushTheDocumentRequestAside()
{
    m_server->setDocument("<p>0</p>", "utf-8");
    const quint16 port = quint16(m_server->documentUrl().port());
    test::ReconnectingFlood flood(port, 500);
    QTRY_VERIFY(flood.reconnects() > 2000);
    QStringList failed;
    for (int i = 1; i <= 20; ++i) {
        const QByteArray body = "<p>" + QByteArray::number(i) + "</p>";
        m_server->setDocument(body, "utf-8");
        const Reply r = promptExchange(port, get(m_server->documentUrl()));
        if (r.body != body)
            failed += QStringLiteral("%1: %2").arg(i).arg(QString::fromLatin1(r.status));
    }
    qInfo("%d reconnects", flood.reconnects());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(DocumentServerTest)
#include "documentserver_test.moc"
