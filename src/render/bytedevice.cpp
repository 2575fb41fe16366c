/*
 * Serves bytes held in memory through QIODevice, which keeps the position; the device opens itself
 * on construction.
 */
#include "bytedevice.h"

#include <algorithm>
#include <cstring>

namespace tess {

ByteDevice::ByteDevice(QByteArray bytes, QObject *parent)
    : QIODevice(parent)
    , m_bytes(std::move(bytes))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 ByteDevice::bytesAvailable() const
{
    return std::max<qint64>(m_bytes.size() - pos(), 0);
}

qint64 ByteDevice::readData(char *data, qint64 maxSize)
{
    const qint64 from = pos();
    // With 10 bytes, position 8 and maxSize 4, this gives 2; a position past the end gives 0.
    const qint64 count = std::clamp<qint64>(m_bytes.size() - from, 0, maxSize);
    if (count > 0)
        std::memcpy(data, m_bytes.constData() + from, static_cast<size_t>(count));
    return count;
}

qint64 ByteDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace tess
