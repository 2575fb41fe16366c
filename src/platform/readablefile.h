#pragma once
// Opening a file the user names for reading, without ever blocking: only a regular file is
// opened (a named pipe with no writer, a terminal or a device that waits would hang the
// window), and anything else is refused at once with the kind of thing it is.

#include "filedescriptor.h"

#include <QString>

#include <sys/types.h>

namespace tess {

class ReadableFile
{
public:
    // Raises EFOpenError naming fileName when it is missing, cannot be opened, or is not a
    // regular file. The kernel's endless devices (zero, full, random, urandom) are let
    // through as endless, without their contents being looked at: no size limit fits them.
    explicit ReadableFile(const QString &fileName);

    int fd() const { return m_fd.get(); }
    bool isEndless() const { return m_endless; }
    // The size when it was opened; 0 for an endless device.
    qint64 size() const { return m_size; }
    // Reads from the start to the end, but never more than limit + 1 bytes: more than limit
    // means too large, whatever the size said. EReadError "Stream read error" when reading fails.
    QByteArray readAll(qsizetype limit) const;

private:
    FileDescriptor m_fd;
    qint64 m_size = 0;
    bool m_endless = false;
};

// Why something of this mode is not a file to read or replace ("Is a named pipe"), in the
// words of the system's own texts; empty for a regular file.
QString fileKindReason(mode_t mode);

} // namespace tess
