#pragma once

#include <QByteArray>
#include <QIODevice>

namespace tess {

// A read-only device over bytes it shares, so they live as long as the device does.
// The engine reads it on its own I/O thread in large blocks; nothing here is buffered
// or signalled, so those reads are plain copies.
class ByteDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit ByteDevice(QByteArray bytes, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    const QByteArray m_bytes;
};

} // namespace tess
