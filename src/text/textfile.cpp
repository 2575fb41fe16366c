#include "textfile.h"

#include "codepage.h"
#include "exceptions.h"
#include "filedescriptor.h"
#include "paths.h"
#include "textbytes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tess {

namespace {

[[noreturn]] void raiseTooLarge()
{
    throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
}

[[noreturn]] void raiseReadError()
{
    throw EReadError(QString::fromUtf16(msg::ReadError));
}

[[noreturn]] void raiseWriteError()
{
    throw EWriteError(QString::fromUtf16(msg::WriteError));
}

// The most bytes one unit of text can take in the encoding the leading bytes select.
qsizetype maxBytesPerUnit(QByteArrayView lead, const CodePage &codePage)
{
    switch (detectEncoding(lead).encoding) {
    case TextEncoding::Utf16LittleEndian:
    case TextEncoding::Utf16BigEndian:
        return 2;
    case TextEncoding::Utf8:
        return 3; // a 3-byte character, or an invalid sequence of at most 3 bytes, per unit
    case TextEncoding::CodePage:
        break;
    }
    return std::max(codePage.maxCharSize(), 1);
}

// Reads from fd to its end, refusing to hold more than limit bytes.
QByteArray readAll(int fd, qsizetype sizeHint, qsizetype limit)
{
    QByteArray bytes(std::min(sizeHint, limit) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                raiseTooLarge();
            bytes.resize(std::min(used * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseReadError();
        }
        if (n == 0)
            break;
        used += n;
    }
    if (used > limit)
        raiseTooLarge();
    bytes.truncate(used);
    return bytes;
}

} // namespace

QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits)
{
    const QByteArray path = QFile::encodeName(fileName);
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        raiseFOpenError(fileName, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        raiseFOpenError(fileName, errno);
    if (S_ISDIR(st.st_mode))
        raiseFOpenError(fileName, EISDIR);

    // Judge the size before reading: a file of gigabytes must not be pulled into memory.
    char lead[3] = {};
    qsizetype leadSize = 0;
    if (S_ISREG(st.st_mode)) {
        const ssize_t n = ::pread(fd.get(), lead, sizeof lead, 0);
        if (n < 0)
            raiseReadError();
        leadSize = n;
    }
    const QByteArrayView leadBytes(lead, leadSize);
    const qsizetype limit =
        detectEncoding(leadBytes).markSize + maxUnits * maxBytesPerUnit(leadBytes, codePage);
    if (S_ISREG(st.st_mode) && st.st_size > limit)
        raiseTooLarge();
    const QByteArray bytes = readAll(fd.get(), S_ISREG(st.st_mode) ? qsizetype(st.st_size) : 65536, limit);
    return bytesToText(bytes, codePage);
}

namespace {

// The temporary file of one save; removed unless it was renamed into place.
class TemporaryFile
{
public:
    TemporaryFile(QByteArray path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~TemporaryFile()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return m_fd.get(); }
    const QByteArray &path() const { return m_path; }
    int close() { return ::close(m_fd.release()); }
    void renamed() { m_path.clear(); }

private:
    QByteArray m_path;
    FileDescriptor m_fd;
};

TemporaryFile createTemporaryBeside(const QString &fileName, const QByteArray &target, const struct stat *old)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    const QByteArray base = target.mid(slash + 1);
    const mode_t mode = old ? (old->st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray tmp = dir + "/." + base + '.'
                               + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            if (old) {
                // Keep the old file's owner and mode where we may; a plain user cannot give a file away.
                const bool ownerKept = ::fchown(fd, old->st_uid, old->st_gid) == 0;
                Q_UNUSED(ownerKept);
                ::fchmod(fd, old->st_mode & 07777);
            }
            return TemporaryFile(tmp, fd);
        }
        if (errno != EEXIST)
            raiseFCreateError(fileName, errno);
    }
    raiseFCreateError(fileName, EEXIST);
}

void writeAll(int fd, QByteArrayView bytes)
{
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, qsizetype{1} << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            raiseWriteError();
        p += n;
        left -= n;
    }
}

} // namespace

void writeFileAtomically(const QString &fileName, QByteArrayView bytes)
{
    QString targetName = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        targetName = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(targetName);

    // The old file must be one we could have written over: a folder, a read-only or
    // immutable file, or one on a read-only file system is refused as creating it would be.
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            raiseFCreateError(fileName, EISDIR);
        if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            raiseFCreateError(fileName, errno);
    }

    TemporaryFile tmp = createTemporaryBeside(fileName, target, exists ? &old : nullptr);
    writeAll(tmp.fd(), bytes);
    if (::fsync(tmp.fd()) != 0 || tmp.close() != 0)
        raiseWriteError();
    if (::rename(tmp.path().constData(), target.constData()) != 0)
        raiseFCreateError(fileName, errno);
    tmp.renamed();

    // Make the rename itself durable; a failure here leaves a complete file either way.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
    const FileDescriptor dirFd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
}

void writeTextFile(const QString &fileName, QStringView text, const CodePage &codePage)
{
    writeFileAtomically(fileName, textToBytes(text, codePage));
}

} // namespace tess
