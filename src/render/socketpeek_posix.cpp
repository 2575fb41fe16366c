/*
 * Peeks without blocking: an idle socket, a closed one or a failed call gives an empty array.
 */
#include "socketpeek.h"

#include <sys/socket.h>
#include <sys/types.h>

namespace tess {

QByteArray peekSocket(qintptr descriptor, qsizetype maxBytes)
{
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    const ssize_t got = ::recv(int(descriptor), bytes.data(), size_t(maxBytes), MSG_PEEK | MSG_DONTWAIT);
    bytes.truncate(got > 0 ? qsizetype(got) : 0);
    return bytes;
}

} // namespace tess
