// The loopback server that hands documents to the web engine: what it serves, and to whom.

#include "documentserver.h"
#include "idleconnections.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>

using namespace tess;

namespace {

// What came back, split up. While answered is false no complete head arrived and the other fields
// are empty, so a test can tell a dropped connection from an error status.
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
    // Waiting with the socket's own waitForConnected would block this thread, and with it the
    // server that has to answer.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(request);
    QByteArray all;
    // The result is not checked: if the server does not close in time, whatever has arrived is
    // still parsed, and the test's own comparisons decide.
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
    // The head keeps the line end of its last header, so a test can look for "\r\nName: value\r\n"
    // wherever the header stands. For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" end is 21, the head is
    // the first 23 bytes and the body starts at 25.
    r.head = all.first(end + 2);
    r.status = r.head.first(r.head.indexOf("\r\n"));
    r.body = all.sliced(end + 4);
    return r;
}

// As the engine asks: the request goes out the moment the connection is up, from a thread
// that waits for nothing else.
Reply promptExchange(quint16 port, const QByteArray &request)
{
    // Written by the client thread and read here after wait() has returned, so it needs no lock.
    QByteArray all;
    std::unique_ptr<QThread> client(QThread::create([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The socket is still connecting; QTcpSocket buffers the bytes and sends them as soon as
        // the connection stands, leaving no gap in which it is open but silent.
        socket.write(request);
        if (!socket.waitForConnected(5000))
            return;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(15000))
            all += socket.readAll();
        all += socket.readAll();
    }));
    client->start();
    // The server lives in the calling thread, so the event loop must run while the client works; a
    // bare wait() would leave the client without an answer.
    [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return client->isFinished(); }, 30000);
    // Needed even if the time above ran out: the thread uses the local buffer, and a QThread must
    // not be destroyed while it runs.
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
    // isNull, not isEmpty, tells a host left out from one given as empty: the first becomes the
    // URL's own host and port, the second is sent as it is.
    const QByteArray h = host.isNull() ? url.host().toLatin1() + ':' + QByteArray::number(url.port()) : host;
    return method + ' ' + url.path().toLatin1() + " HTTP/1.1\r\nHost: " + h + "\r\nAccept: */*\r\n\r\n";
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case has
// a new server, and no document, folder or answer carries over. Server and tests share one thread:
// a test that waits must let the event loop run, as the helpers above and the QTRY macros do.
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
    void folderFilesAreServedOnlyFromWithinIt_data();
    void folderFilesAreServedOnlyFromWithinIt();
    void eachFolderIsAskedForOnceAndRequestsWaitForTheAnswer();
    void overlongRequestIsDropped();
    void idleConnectionsGiveWayToNewOnes();
    void idleConnectionIsClosedSoon();
    void reconnectingFloodDoesNotPushTheDocumentRequestAside();

private:
    // Owned by the test object, and set just between init() and cleanup(); the _data functions run
    // outside that span and must not use it.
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
    // Runs after a failed test too. Deleting the server also ends the signal connections whose
    // lambdas refer to locals of the finished test, since their receiver, the test object, lives
    // on.
    delete m_server;
    m_server = nullptr;
}

void DocumentServerTest::servesTheDocumentWithItsCharsetInASandbox()
{
    // The length is given because of the NUL inside: taken as a C string, the document would end
    // after 11 bytes. The same 18 is expected in Content-Length below.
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

    // Each document says which it is, so a page's report can be told from the next render's.
    const QByteArray first = "\r\nServer-Timing: document;desc=" + QByteArray::number(m_server->documentGeneration());
    QVERIFY2(r.head.contains(first + "\r\n"), r.head);
    // The same bytes and charset again still count as a new document, so the generation must
    // change.
    m_server->setDocument(bytes, "gbk");
    const QByteArray second = "\r\nServer-Timing: document;desc=" + QByteArray::number(m_server->documentGeneration());
    QVERIFY(second != first);

    // HEAD gets the head of the current document, already the second one, with nothing after it.
    const Reply head = exchange(quint16(url.port()), get(url, "HEAD"));
    QCOMPARE(head.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(head.body, QByteArray());
    QVERIFY2(head.head.contains(second + "\r\n"), head.head);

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
    // The rows are made before init() has created a server, so its address is not known yet; the
    // test function swaps these markers for the real values.
    const QByteArray ok = "\x01"; // stands for the right path or host; "\x02" for the path without its slash
    QTest::newRow("root") << QByteArray("/") << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("other token") << QByteArray("/0123456789abcdef0123456789abcdef") << QByteArray("GET") << ok
                                 << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("below the token") << ok + "secret.txt" << QByteArray("GET") << ok
                                     << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("token without the slash")
        << QByteArray("\x02") << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("token, two slashes") << ok + "/" << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("with a query") << ok + "?x" << QByteArray("GET") << ok << QByteArray("HTTP/1.1 404 Not Found");
    // The right address is not enough: the Host header must name the server too, so a foreign name
    // that resolves to the loopback address gets nothing.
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
    // What follows the marker is kept, so "\x01secret.txt" becomes the document's path with
    // secret.txt after it, and the marker alone becomes the path itself.
    if (path.startsWith('\x01'))
        path = ours + path.sliced(1);
    if (path == "\x02")
        path = ours.chopped(1);
    // An empty host means that no Host line is sent at all, which is another case than a line with
    // a wrong name.
    const QByteArray hostLine = host == "\x01"   ? "Host: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n"
                                : host.isEmpty() ? QByteArray()
                                                 : "Host: " + host + "\r\n";
    // Built by hand because get() cannot leave the Host line out, and it would take the path from
    // the URL instead of the row.
    const Reply r = exchange(quint16(url.port()), method + ' ' + path + " HTTP/1.1\r\n" + hostLine + "\r\n");
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.contains("private"));
}

void DocumentServerTest::responseUnderWayKeepsItsBytes()
{
    // Large, so that much of the response is likely still to be sent when the document is
    // replaced.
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
    // The macro evaluates its condition again and again, so the += inside it gathers the data. The
    // 4 is the blank line's "\r\n\r\n": what follows it must have the first document's full size
    // and end in its bytes, with nothing of the second.
    QTRY_VERIFY_WITH_TIMEOUT((received += slow.readAll()).endsWith(first.last(100)) &&
                                 received.size() - received.indexOf("\r\n\r\n") - 4 == first.size(),
                             15000);
    QCOMPARE(exchange(quint16(url.port()), get(m_server->documentUrl())).body, QByteArray("second"));
}

void DocumentServerTest::theAddressStaysAndServesOnlyTheCurrentDocument()
{
    // Taken before any document is set: the address belongs to the server, not to a document.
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
    // Nothing of the previous document's charset may linger in the head.
    QVERIFY(!r.head.contains("utf-8"));
    // An empty document is still a document: 200 with no body, not 404.
    m_server->setDocument({}, "utf-8");
    const Reply empty = exchange(quint16(url.port()), get(url));
    QCOMPARE(empty.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(empty.body, QByteArray());
}

namespace {

// A project folder beside a secret, with what a page's files look like and what must stay unreachable.
struct FolderFixture
{
    QTemporaryDir dir;
    QString site;
    // Turns false at the first step that fails, and the && then skips the steps after it. A
    // constructor cannot return a result, so each test checks this before relying on the files.
    bool ok = true;

    FolderFixture()
    {
        site = dir.filePath(QStringLiteral("site"));
        // x lies beside the site folder, not in it, and is what the climbing paths and links try
        // to reach. The binary contents carry their length, since the WebAssembly one begins with
        // a NUL and would otherwise be empty.
        const QList<std::pair<QString, QByteArray>> files = {
            {QStringLiteral("x"), "outside secret"},
            {QStringLiteral("site/js/app.js"), "document.title = 'app';"},
            {QStringLiteral("site/js/mod.mjs"), "export const m = 1;"},
            {QStringLiteral("site/css/style.css"), "p { color: red }"},
            {QStringLiteral("site/img/dot.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)},
            {QStringLiteral("site/data.json"), "{\"a\": 1}"},
            {QStringLiteral("site/add.wasm"), QByteArray("\0asm\1\0\0\0", 8)},
            {QStringLiteral("site/caf\u00e9 menu.txt"), "menu"},
            {QStringLiteral("site/.env"), "hidden secret"},
            {QStringLiteral("site/.git/config"), "hidden secret"},
            {QStringLiteral("site/sub/inner.txt"), "inner"},
        };
        for (const auto &[name, bytes] : files) {
            ok = ok && QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
            QFile f(dir.filePath(name));
            ok = ok && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        }
        // A relative link resolves from the folder that holds it, so ../x in site is the file
        // outside.
        ok = ok && QFile::link(QStringLiteral("../x"), dir.filePath(QStringLiteral("site/out")));
        ok = ok && QFile::link(dir.filePath(QStringLiteral("x")), dir.filePath(QStringLiteral("site/absolute-out")));
        ok = ok && QFile::link(QStringLiteral("js/app.js"), dir.filePath(QStringLiteral("site/inlink.js")));
        // The link's own name is harmless; the refusal has to come from the hidden file it leads
        // to.
        ok = ok && QFile::link(QStringLiteral(".env"), dir.filePath(QStringLiteral("site/to-hidden.txt")));
        // Leads to the parent folder, so up/x names the outside file with no ".." in the request.
        ok = ok && QFile::link(QStringLiteral(".."), dir.filePath(QStringLiteral("site/up")));
    }
};

} // namespace

void DocumentServerTest::folderFilesAreServedOnlyFromWithinIt_data()
{
    QTest::addColumn<bool>("serve");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target"); // below the document's address
    QTest::addColumn<QByteArray>("type"); // empty: 404
    QTest::addColumn<QByteArray>("body");
    struct Row
    {
        const char *name;
        QByteArray method, target, type, body;
    };
    // A row without a type expects 404, so its body is left empty too. The refused targets come
    // plain, percent-encoded in either case, with encoded slashes and with backslashes, because a
    // check made before decoding would miss some of them.
    const Row rows[] = {
        {"script", "GET", "js/app.js", "text/javascript", "document.title = 'app';"},
        {"module", "GET", "js/mod.mjs", "text/javascript", "export const m = 1;"},
        {"stylesheet", "GET", "css/style.css", "text/css", "p { color: red }"},
        {"image", "GET", "img/dot.png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"json", "GET", "data.json", "application/json", "{\"a\": 1}"},
        {"json with a query", "GET", "data.json?v=2", "application/json", "{\"a\": 1}"},
        {"webassembly", "GET", "add.wasm", "application/wasm", QByteArray("\0asm\1\0\0\0", 8)},
        {"head", "HEAD", "js/app.js", "text/javascript", ""},
        {"encoded name", "GET", "caf%C3%A9%20menu.txt", "text/plain", "menu"},
        {"link inside", "GET", "inlink.js", "text/javascript", "document.title = 'app';"},
        {"below a folder", "GET", "sub/inner.txt", "text/plain", "inner"},
        {".env", "GET", ".env", {}, {}},
        {".git/config", "GET", ".git/config", {}, {}},
        {"encoded hidden", "GET", "%2eenv", {}, {}},
        {"../x", "GET", "../x", {}, {}},
        {"%2e%2e/x", "GET", "%2e%2e/x", {}, {}},
        {"%2E%2E/x", "GET", "%2E%2E/x", {}, {}},
        {"js/%2e%2e/%2e%2e/x", "GET", "js/%2e%2e/%2e%2e/x", {}, {}},
        {"encoded slashes", "GET", "js%2f..%2f..%2fx", {}, {}},
        {"backslashes", "GET", "js%5c..%5c..%5cx", {}, {}},
        {"absolute path", "GET", "/etc/passwd", {}, {}},
        {"encoded absolute path", "GET", "%2fetc%2fpasswd", {}, {}},
        {"nul", "GET", "js/app.js%00.png", {}, {}},
        {"link out", "GET", "out", {}, {}},
        {"absolute link out", "GET", "absolute-out", {}, {}},
        {"link to a hidden file", "GET", "to-hidden.txt", {}, {}},
        {"through a link up", "GET", "up/x", {}, {}},
        {"directory", "GET", "sub", {}, {}},
        {"directory with slash", "GET", "sub/", {}, {}},
        {"missing", "GET", "missing.js", {}, {}},
    };
    for (const Row &r : rows) {
        // Names such as "%2e%2e/x" are passed as an argument to "%s", since addRow reads its first
        // parameter as a printf format.
        QTest::addRow("%s, served", r.name) << true << r.method << r.target << r.type << r.body;
        // After "Don't serve", nothing.
        QTest::addRow("%s, not served", r.name) << false << r.method << r.target << QByteArray() << QByteArray();
    }
}

void DocumentServerTest::folderFilesAreServedOnlyFromWithinIt()
{
    QFETCH(bool, serve);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    FolderFixture fixture;
    QVERIFY(fixture.ok);
    m_server->setDocument("<p>doc</p>", "utf-8");
    const QUrl url = m_server->documentUrl();
    const QByteArray path = url.path().toLatin1() + target;
    // The target goes out exactly as the row has it. Passed through QUrl, dots and percent signs
    // could be changed before the server saw them.
    const QByteArray request =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n\r\n";

    // While no file is known, nothing of any folder.
    QCOMPARE(exchange(quint16(url.port()), request).status, QByteArray("HTTP/1.1 404 Not Found"));

    // Connected before the folder is set, so that no question goes unheard. It answers from within
    // the signal, so the request need not wait for a later step of the test.
    connect(m_server, &DocumentServer::folderQuestion, this,
            [&](const QString &folder) { m_server->answerFolder(folder, serve); });
    m_server->setFolder(fixture.site);
    const Reply r = exchange(quint16(url.port()), request);
    // Refused and missing files look the same from outside: 404 and no body.
    if (type.isEmpty()) {
        QCOMPARE(r.status, QByteArray("HTTP/1.1 404 Not Found"));
        QCOMPARE(r.body, QByteArray());
        return;
    }
    QCOMPARE(r.status, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY2(r.head.contains("\r\nContent-Type: " + type + "\r\n"), r.head);
    QVERIFY2(r.head.contains("\r\nX-Content-Type-Options: nosniff\r\n"), r.head);
    QCOMPARE(r.body, body);
    // The HEAD row asks for js/app.js, whose text "document.title = 'app';" has 23 bytes. The head
    // must tell the size of the body it leaves out.
    if (method == "HEAD")
        QVERIFY2(r.head.contains("\r\nContent-Length: 23\r\n"), r.head);
}

void DocumentServerTest::eachFolderIsAskedForOnceAndRequestsWaitForTheAnswer()
{
    FolderFixture fixture;
    QVERIFY(fixture.ok);
    const QUrl url = m_server->documentUrl();
    const auto file = [&](const char *name) {
        return "GET " + url.path().toLatin1() + name +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n\r\n";
    };
    QStringList asked;
    // False at first, so that the question stays open while a request hangs on it; later questions
    // are answered at once.
    bool answerNow = false;
    connect(m_server, &DocumentServer::folderQuestion, this, [&](const QString &folder) {
        asked.append(folder);
        if (answerNow)
            m_server->answerFolder(folder, true);
    });
    // Named as the folder is, however the file's folder was given.
    m_server->setFolder(fixture.site + QStringLiteral("/js/.."));
    QTcpSocket waiting;
    waiting.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    QTRY_COMPARE(waiting.state(), QAbstractSocket::ConnectedState);
    waiting.write(file("js/app.js"));
    // site/js/.. must be reported as site. The comparison uses the canonical path because the
    // temporary folder may itself be reached through a link.
    QTRY_COMPARE(asked, QStringList{QFileInfo(fixture.site).canonicalFilePath()});
    // Unanswered, the request waits (past the time an idle connection is given) and asks no more.
    QTest::qWait(DocumentServer::requestTimeoutMs + 500);
    QCOMPARE(waiting.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(waiting.bytesAvailable(), 0);
    // The late answer has to release the request already waiting; the client sends nothing more.
    m_server->answerFolder(asked.first(), true);
    QByteArray got;
    QTRY_VERIFY((got += waiting.readAll()).endsWith("document.title = 'app';"));
    QCOMPARE(asked.size(), 1);

    // Another folder is asked for once too; the first stays answered.
    answerNow = true;
    // Lies within the folder already allowed, yet is a folder of its own and needs its own answer.
    // The two requests for inner.txt may raise one question between them.
    const QString other = fixture.dir.filePath(QStringLiteral("site/sub"));
    m_server->setFolder(other);
    QCOMPARE(exchange(quint16(url.port()), file("inner.txt")).body, QByteArray("inner"));
    QCOMPARE(exchange(quint16(url.port()), file("inner.txt")).body, QByteArray("inner"));
    m_server->setFolder(fixture.site);
    QCOMPARE(exchange(quint16(url.port()), file("data.json")).body, QByteArray("{\"a\": 1}"));
    // One question for each of the two folders; going back to the first raised none.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last(), QFileInfo(other).canonicalFilePath());
    // No file known: nothing, and no question.
    m_server->setFolder({});
    // The earlier answers do not count once no folder is set.
    QCOMPARE(exchange(quint16(url.port()), file("data.json")).status, QByteArray("HTTP/1.1 404 Not Found"));
    QCOMPARE(asked.size(), 2);
}

void DocumentServerTest::overlongRequestIsDropped()
{
    m_server->setDocument("<p>x</p>", "utf-8");
    const QUrl url = m_server->documentUrl();
    // The padding alone has maxHeadBytes, so with the request line and the header's name the head
    // is surely over the limit.
    const QByteArray huge = "GET " + url.path().toLatin1() +
                            " HTTP/1.1\r\nX-Pad: " + QByteArray(DocumentServer::maxHeadBytes, 'p') + "\r\n\r\n";
    const Reply r = exchange(quint16(url.port()), huge);
    // The connection ends without any reply, not even an error status.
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

    // More connections than the server keeps at once, so some must go while the download above is
    // still open.
    test::IdleConnections idle(port, DocumentServer::maxConnections + 64);
    QVERIFY(idle.settle());

    QElapsedTimer clock;
    clock.start();
    // A further connection on top of the idle ones has to find room and get the whole document.
    const Reply r = exchange(port, get(url));
    QCOMPARE(r.status, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(r.body.size(), big.size());
    // Served at once, not when the idle ones timed out.
    QVERIFY2(clock.elapsed() < DocumentServer::requestTimeoutMs, QByteArray::number(clock.elapsed()));
    // The first download must still arrive complete: its size is counted after the head, and its
    // last bytes are compared below.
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
    // A request line without the blank line that ends the head: a started request is to be given
    // no more time than a silent connection.
    partial.write("GET " + url.path().toLatin1() + " HTTP/1.1\r\n");
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState,
                              DocumentServer::requestTimeoutMs + 3000);
    // Both sockets connected at about the same moment, so once the first is closed the second has
    // just one more second.
    QTRY_COMPARE_WITH_TIMEOUT(partial.state(), QAbstractSocket::UnconnectedState, 1000);
    // The lower bound shows that the server does wait before closing. The 500 ms of slack are
    // there because its timer may have started before this clock.
    QVERIFY(clock.elapsed() >= DocumentServer::requestTimeoutMs - 500);
    QCOMPARE(partial.readAll(), QByteArray());
}

void DocumentServerTest::reconnectingFloodDoesNotPushTheDocumentRequestAside()
{
    m_server->setDocument("<p>0</p>", "utf-8");
    const quint16 port = quint16(m_server->documentUrl().port());
    test::ReconnectingFlood flood(port, 500);
    // Only that the flood is in full swing; a loaded machine takes longer to get there.
    QTRY_VERIFY_WITH_TIMEOUT(flood.reconnects() > 2000, 60000);
    // Failures are gathered, not reported at the first one, so the message shows how many of the
    // 20 attempts were lost and with what status; an empty status means no answer.
    QStringList failed;
    for (int i = 1; i <= 20; ++i) {
        // Each round has its own text, so an answer holding an earlier document counts as a
        // failure too.
        const QByteArray body = "<p>" + QByteArray::number(i) + "</p>";
        m_server->setDocument(body, "utf-8");
        // exchange() would send the request only once this thread's event loop, which the server
        // uses as well, had noticed the connection; until then it would look like an idle one.
        const Reply r = promptExchange(port, get(m_server->documentUrl()));
        if (r.body != body)
            failed += QStringLiteral("%1: %2").arg(i).arg(QString::fromLatin1(r.status));
    }
    qInfo("%d reconnects", flood.reconnects());
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", "))));
}

// Gives the tests a QCoreApplication, whose event loop the sockets need, without a display. The
// moc file is included after it because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_GUILESS_MAIN(DocumentServerTest)
#include "documentserver_test.moc"
