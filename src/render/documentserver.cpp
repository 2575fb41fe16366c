#include "documentserver.h"

#include "exceptions.h"
#include "servedfile.h"
#include "socketpeek.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tess {

namespace {
// The page may run scripts, show dialogs, submit forms and open windows. It keeps the
// server's origin, so that storage works; the server answers only the current address.
constexpr char sandboxPolicy[] = "sandbox allow-same-origin allow-scripts allow-modals allow-forms allow-popups "
                                 "allow-pointer-lock allow-downloads";
constexpr std::int32_t failedToListen = static_cast<std::int32_t>(0x80004005); // E_FAIL

QByteArray headerValue(QByteArrayView head, QByteArrayView name)
{
    for (QByteArrayView line : QByteArray::fromRawData(head.data(), head.size()).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().toByteArray();
    }
    return {};
}

QByteArray statusOnly(QByteArrayView status)
{
    return "HTTP/1.1 " + status.toByteArray() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}
} // namespace

DocumentServer::DocumentServer(QObject *parent)
    : QObject(parent)
    , m_token(newToken())
    , m_server(new QTcpServer)
{
    m_thread.setObjectName(QStringLiteral("document server"));
    m_server->moveToThread(&m_thread);
    connect(m_server, &QTcpServer::newConnection, m_server, [this] { acceptConnections(); });
}

DocumentServer::~DocumentServer()
{
    if (!m_thread.isRunning()) {
        delete m_server;
        return;
    }
    // The thread deletes it, and the connections it owns, as it finishes.
    m_server->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

void DocumentServer::listen()
{
    if (m_port != 0)
        return;
    m_thread.start();
    QString error;
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            if (m_server->listen(QHostAddress::LocalHost, 0))
                m_port = m_server->serverPort();
            else
                error = m_server->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (m_port == 0)
        throw EOleSysError(error, failedToListen);
}

void DocumentServer::setDocument(QByteArray bytes, QByteArray charset)
{
    const QMutexLocker lock(&m_mutex);
    m_bytes = std::move(bytes);
    m_charset = std::move(charset);
    ++m_generation;
}

quint64 DocumentServer::documentGeneration() const
{
    const QMutexLocker lock(&m_mutex);
    return m_generation;
}

QUrl DocumentServer::documentUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/").arg(m_port).arg(QLatin1String(m_token)));
}

void DocumentServer::setFolder(const QString &folder)
{
    const QString canonical = folder.isEmpty() ? QString() : canonicalFolder(folder);
    const QMutexLocker lock(&m_mutex);
    m_folder = canonical;
}

void DocumentServer::answerFolder(const QString &folder, bool serve)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_answers.insert(folder, serve ? Answer::Serve : Answer::Refuse);
    }
    QMetaObject::invokeMethod(
        m_server, [this, folder] { releaseParked(folder); }, Qt::QueuedConnection);
}

void DocumentServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= maxConnections) {
            QTcpSocket *old = evictable();
            if (!old) {
                // Every connection is being answered: the newcomer waits for none of them.
                socket->abort();
                delete socket;
                continue;
            }
            delete old;
        }
        watch(socket);
    }
}

QTcpSocket *DocumentServer::evictable() const
{
    // Only the engine knows the token: what it asks for below it is safe too.
    const QByteArray asks = " /" + m_token + '/';
    // The engine sends its whole request at once; what has arrived of it, read or not,
    // shows whose connection it is.
    const auto asksForDocument = [&](QTcpSocket *socket) {
        QByteArray seen = socket->peek(maxHeadBytes);
        if (seen.isEmpty())
            seen = peekSocket(socket->socketDescriptor(), 8 + asks.size());
        const qsizetype method = seen.indexOf(' ');
        return method > 0 && seen.sliced(method).startsWith(asks);
    };
    for (QTcpSocket *socket : m_waiting) {
        if (!asksForDocument(socket))
            return socket;
    }
    return nullptr;
}

void DocumentServer::watch(QTcpSocket *socket)
{
    ++m_connections;
    m_waiting.append(socket);
    connect(socket, &QObject::destroyed, m_server, [this, socket] {
        --m_connections;
        m_waiting.removeOne(socket);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(requestTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timeout] {
        if (!timeout->isActive())
            return; // answered already
        const QByteArray seen = socket->peek(maxHeadBytes + 1);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0) {
            if (seen.size() > maxHeadBytes) {
                timeout->stop();
                m_waiting.removeOne(socket);
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        timeout->stop();
        m_waiting.removeOne(socket);
        const QByteArray head = socket->read(end + 4);
        answer(socket, head);
    });
}

void DocumentServer::answer(QTcpSocket *socket, QByteArrayView head)
{
    const QByteArrayView requestLine = head.first(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.toByteArray().split(' ');
    const QByteArray host = "127.0.0.1:" + QByteArray::number(m_server->serverPort());
    const bool wellFormed = parts.size() == 3 && parts.at(2).startsWith("HTTP/1.") && headerValue(head, "Host") == host;
    const QByteArray documentPath = '/' + m_token + '/';
    const bool ours = wellFormed && parts.at(1).startsWith(documentPath);
    const bool readOnly = wellFormed && (parts.at(0) == "GET" || parts.at(0) == "HEAD");
    if (readOnly && parts.at(1) == "/favicon.ico") {
        // The engine asks for it after every document: a 404 would count as an error in the
        // tools' console of every clean page. No content means "no icon" without one.
        socket->write("HTTP/1.1 204 No Content\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    } else if (!ours) {
        socket->write(statusOnly("404 Not Found"));
    } else if (!readOnly) {
        socket->write(statusOnly("405 Method Not Allowed"));
    } else if (parts.at(1) != documentPath) {
        if (!answerFile(socket, parts.at(0) == "HEAD", QByteArrayView(parts.at(1)).sliced(documentPath.size())))
            return; // waits for the folder's answer
    } else {
        QByteArray bytes, charset;
        quint64 generation = 0;
        {
            const QMutexLocker lock(&m_mutex);
            bytes = m_bytes;
            charset = m_charset;
            generation = m_generation;
        }
        QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/html";
        if (!charset.isEmpty())
            response += "; charset=" + charset;
        // Stored (in memory: the profile keeps nothing on disk), because the developer tools read
        // the document's source from the cache when they are opened after it has loaded; with
        // no-store their Sources panel showed an empty document. Never used unasked: the address
        // stays and its text changes. Other programs still get only the current document: they
        // ask the server, not the engine's cache.
        response += "\r\nContent-Length: " + QByteArray::number(bytes.size()) +
                    "\r\nCache-Control: private, no-cache\r\nX-Content-Type-Options: nosniff"
                    "\r\nServer-Timing: document;desc=" +
                    QByteArray::number(generation) + "\r\nContent-Security-Policy: " + QByteArray(sandboxPolicy) +
                    "\r\nConnection: close\r\n\r\n";
        socket->write(response);
        if (parts.at(0) == "GET")
            socket->write(bytes);
    }
    socket->disconnectFromHost();
    Q_EMIT answered(parts.value(1));
}

bool DocumentServer::answerFile(QTcpSocket *socket, bool head, QByteArrayView target)
{
    // Checked before anything else: a request that could lead out of the folder asks nothing
    // and touches no file.
    const std::optional<QStringList> path = servedPath(target);
    QString folder;
    std::optional<Answer> answer;
    bool ask = false;
    {
        const QMutexLocker lock(&m_mutex);
        folder = m_folder;
        if (path && !folder.isEmpty()) {
            const auto known = m_answers.constFind(folder);
            if (known != m_answers.cend()) {
                answer = *known;
            } else {
                m_answers.insert(folder, Answer::Asked);
                answer = Answer::Asked;
                ask = true;
            }
        }
    }
    if (answer == Answer::Asked) {
        m_parked[folder].append({socket, head, *path, target.toByteArray()});
        if (ask)
            Q_EMIT folderQuestion(folder);
        return false;
    }
    if (answer == Answer::Serve)
        serveFile(socket, head, folder, *path);
    else
        socket->write(statusOnly("404 Not Found"));
    return true;
}

void DocumentServer::serveFile(QTcpSocket *socket, bool head, const QString &folder, const QStringList &path)
{
    const std::optional<QByteArray> bytes = readServedFile(folder, path);
    if (!bytes) {
        socket->write(statusOnly("404 Not Found"));
        return;
    }
    // Files change between renders: the engine asks again each time. Pages of the folder get
    // the document's sandbox.
    const QByteArray type = servedContentType(path.constLast());
    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(bytes->size()) +
                          "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
    if (type == "text/html")
        response += "Content-Security-Policy: " + QByteArray(sandboxPolicy) + "\r\n";
    socket->write(response + "Connection: close\r\n\r\n");
    if (!head)
        socket->write(*bytes);
}

void DocumentServer::releaseParked(const QString &folder)
{
    bool serve;
    {
        const QMutexLocker lock(&m_mutex);
        serve = m_answers.value(folder) == Answer::Serve;
    }
    for (const Parked &p : m_parked.take(folder)) {
        if (!p.socket)
            continue; // its peer gave up
        if (serve)
            serveFile(p.socket, p.head, folder, p.path);
        else
            p.socket->write(statusOnly("404 Not Found"));
        p.socket->disconnectFromHost();
        Q_EMIT answered('/' + m_token + '/' + p.target);
    }
}

} // namespace tess
