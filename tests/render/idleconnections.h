#pragma once
// What any local program can do to a loopback server without knowing its address: open
// connections and send nothing.

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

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
                return s->state() != QAbstractSocket::ConnectingState
                       && s->state() != QAbstractSocket::HostLookupState;
            });
        });
        QTest::qWait(100);
        return settled;
    }

private:
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

} // namespace tess::test
