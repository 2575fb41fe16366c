#include "readablefile.h"

#include "exceptions.h"
#include "paths.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tess {

namespace {

struct Kind
{
    mode_t type;
    const char *reason;
};
constexpr std::array<Kind, 4> kinds{{
    {S_IFIFO, "Is a named pipe"},
    {S_IFSOCK, "Is a socket"},
    {S_IFCHR, "Is a character device"},
    {S_IFBLK, "Is a block device"},
}};

// Linux's memory devices that never reach an end: zero, full, random, urandom.
constexpr unsigned memoryDeviceMajor = 1;
constexpr std::array<unsigned, 4> endlessMinors{5, 7, 8, 9};

bool isEndlessDevice(const struct stat &st)
{
    if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != memoryDeviceMajor)
        return false;
    for (unsigned minorNumber : endlessMinors) {
        if (minor(st.st_rdev) == minorNumber)
            return true;
    }
    return false;
}

// Refuses what cannot be read as a file; true for an endless device.
bool judge(const QString &fileName, const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return false;
    if (S_ISDIR(st.st_mode))
        raiseFOpenError(fileName, EISDIR);
    if (isEndlessDevice(st))
        return true;
    raiseFOpenError(fileName, fileKindReason(st.st_mode));
}

} // namespace

QString fileKindReason(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return sysErrorMessage(EISDIR);
    for (const Kind &k : kinds) {
        if ((mode & S_IFMT) == k.type)
            return QString::fromLatin1(k.reason);
    }
    return QStringLiteral("Not a regular file");
}

ReadableFile::ReadableFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Looked at before opening: opening some devices already does something (a serial line
    // raises its control lines, a tape rewinds).
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        raiseFOpenError(fileName, errno);
    judge(fileName, st);

    m_fd = FileDescriptor(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (m_fd.get() < 0)
        raiseFOpenError(fileName, errno);
    // What was opened counts, should the name have been swapped in between.
    if (::fstat(m_fd.get(), &st) != 0)
        raiseFOpenError(fileName, errno);
    m_endless = judge(fileName, st);
    m_size = m_endless ? 0 : qint64(st.st_size);
    const int flags = ::fcntl(m_fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd.get(), F_SETFL, flags & ~O_NONBLOCK);
}

QByteArray ReadableFile::readAll(qsizetype limit) const
{
    QByteArray bytes(qsizetype(std::min<qint64>(m_size, limit)) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                break;
            bytes.resize(std::min(used * 2, limit + 1));
        }
        const ssize_t n = ::pread(fd(), bytes.data() + used, size_t(bytes.size() - used), used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(QString::fromUtf16(msg::ReadError));
        }
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    return bytes;
}

} // namespace tess
