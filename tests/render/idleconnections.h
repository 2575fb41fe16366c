#pragma once
// What any local program can do to a loopback server without knowing its address: open
// connections and send nothing, or drop and open them again and again.

#include <QAtomicInt>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace tess::test {

class IdleConnections
{
public:
    IdleConnections(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_sockets.push_back(std::make_unique<QTcpSocket>());
            m_sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
    }

    // Whether every connection came up or was refused in time; then the server gets a
    // moment to accept them.
    bool settle()
    {
        const bool settled = QTest::qWaitFor([this] {
            return std::all_of(m_sockets.begin(), m_sockets.end(), [](const auto &s) {
                return s->state() != QAbstractSocket::ConnectingState && s->state() != QAbstractSocket::HostLookupState;
            });
        });
        QTest::qWait(100);
        return settled;
    }

private:
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

} // namespace tess::test

namespace tess::test {

// Holds connections on a thread of its own and opens each one again as soon as the
// server drops it, as fast as the machine allows.
class ReconnectingFlood
{
public:
    ReconnectingFlood(quint16 port, int count)
    {
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_owner,
            [this, port, count] {
                for (int i = 0; i < count; ++i) {
                    auto *socket = new QTcpSocket(&m_owner);
                    QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                                     [this, socket, port](QAbstractSocket::SocketState state) {
                                         if (state != QAbstractSocket::UnconnectedState)
                                             return;
                                         m_reconnects.fetchAndAddRelaxed(1);
                                         // From the socket's own signal: start over once it is done.
                                         QMetaObject::invokeMethod(
                                             socket,
                                             [socket, port] { socket->connectToHost(QHostAddress::LocalHost, port); },
                                             Qt::QueuedConnection);
                                     });
                    socket->connectToHost(QHostAddress::LocalHost, port);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~ReconnectingFlood()
    {
        QMetaObject::invokeMethod(
            &m_owner, [this] { qDeleteAll(m_owner.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    int reconnects() const { return m_reconnects.loadRelaxed(); }

private:
    struct Owner : QObject
    {
        explicit Owner(QThread *thread) { moveToThread(thread); }
    };
    QThread m_thread;
    Owner m_owner{&m_thread};
    QAtomicInt m_reconnects;
};

} // namespace tess::test
