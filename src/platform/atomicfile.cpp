#include "atomicfile.h"

#include "exceptions.h"
#include "filedescriptor.h"
#include "paths.h"
#include "readablefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

constexpr int maxLinkDepth = 40;
constexpr int nameAttempts = 100;
constexpr char tempSuffix[] = ".tmp";
constexpr qsizetype randomLength = 6;

[[noreturn]] void raiseWriteError()
{
    throw EWriteError(QString::fromUtf16(msg::WriteError));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return path.left(std::max<qsizetype>(slash, 1));
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The name the data lives under: links followed one by one, so that a dangling one still
// names the file to create.
QByteArray followLinks(const QString &fileName)
{
    QByteArray path = QFile::encodeName(fileName);
    for (int depth = 0; depth < maxLinkDepth; ++depth) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(std::max<qsizetype>(qsizetype(st.st_size), 255) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return path; // changed under us; the steps below report what is there now
        target.truncate(n);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    raiseFCreateError(fileName, ELOOP);
}

QByteArray randomName(const QByteArray &folder, const QByteArray &base)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + "/." + base + '.';
    for (qsizetype i = 0; i < randomLength; ++i)
        name += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return name + tempSuffix;
}

bool isTemporaryOf(const QByteArray &entry, const QByteArray &base)
{
    const QByteArray prefix = '.' + base + '.';
    const qsizetype suffixLength = qsizetype(sizeof tempSuffix - 1);
    if (entry.size() != prefix.size() + randomLength + suffixLength || !entry.startsWith(prefix)
        || !entry.endsWith(tempSuffix))
        return false;
    const QByteArray random = entry.mid(prefix.size(), randomLength);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Unnamed files need the kernel's O_TMPFILE and /proc to give them a name at the end.
bool canNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// One write's temporary file: removed unless it was renamed into place.
class Temporary
{
public:
    Temporary(const QString &fileName, const QByteArray &target, detail::TemporaryKind kind)
        : m_fileName(fileName)
        , m_folder(folderOf(target))
        , m_base(baseNameOf(target))
    {
        // 0666 lets the umask decide a new file's mode, as creating it in place would.
        if (kind == detail::TemporaryKind::Unnamed && canNameUnnamedFiles()) {
            m_fd = FileDescriptor(::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (m_fd.get() >= 0)
                return;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                raiseFCreateError(m_fileName, errno);
        }
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            QByteArray name = randomName(m_folder, m_base);
            m_fd = FileDescriptor(
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            if (m_fd.get() >= 0) {
                m_name = std::move(name);
                return;
            }
            if (errno != EEXIST)
                raiseFCreateError(m_fileName, errno);
        }
        raiseFCreateError(m_fileName, EEXIST);
    }
    ~Temporary()
    {
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd.get(); }

    // Owner first: changing it clears the set-id bits the mode then puts back.
    void takeOver(const struct stat &old) const
    {
        if (::fchown(fd(), old.st_uid, old.st_gid) != 0) {
            // Not allowed to give the file away: the group alone, which a member may set.
            [[maybe_unused]] const int groupKept = ::fchown(fd(), uid_t(-1), old.st_gid);
        }
        [[maybe_unused]] const int modeKept = ::fchmod(fd(), old.st_mode & 07777);
    }

    void flush()
    {
        if (!m_flushed && ::fsync(fd()) != 0)
            raiseWriteError();
        m_flushed = true;
    }

    void renameOver(const QByteArray &target)
    {
        flush();
        if (m_name.isEmpty())
            giveName();
        if (::rename(m_name.constData(), target.constData()) != 0)
            raiseFCreateError(m_fileName, errno);
        m_name.clear();
        // The rename itself made durable; failing here leaves a whole file either way.
        const FileDescriptor folder(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
    }

private:
    // The complete file gets its name only now, just before the rename.
    void giveName()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd());
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            QByteArray name = randomName(m_folder, m_base);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = std::move(name);
                return;
            }
            if (errno != EEXIST)
                raiseFCreateError(m_fileName, errno);
        }
        raiseFCreateError(m_fileName, EEXIST);
    }

    const QString &m_fileName;
    QByteArray m_folder;
    QByteArray m_base;
    QByteArray m_name;
    FileDescriptor m_fd;
    bool m_flushed = false;
};

// Only a regular file that could be written over in place is replaced: renaming would
// silently replace a read-only file, a pipe or a device. Returns whether one exists.
bool checkReplaceable(const QString &fileName, const QByteArray &target, struct stat &old)
{
    if (::stat(target.constData(), &old) != 0) {
        if (errno != ENOENT)
            raiseFCreateError(fileName, errno);
        return false;
    }
    if (!S_ISREG(old.st_mode)) {
        if (S_ISDIR(old.st_mode))
            raiseFCreateError(fileName, EISDIR);
        raiseFCreateError(fileName, fileKindReason(old.st_mode));
    }
    if ((old.st_mode & 0222) == 0)
        raiseFCreateError(fileName, EACCES);
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        raiseFCreateError(fileName, errno);
    return true;
}

} // namespace

struct AtomicFile::Private
{
    Private(const QString &name, QByteArray resolved, detail::TemporaryKind kind)
        : fileName(name)
        , target(std::move(resolved))
        , temporary(fileName, target, kind)
    {
    }
    QString fileName;
    QByteArray target;
    Temporary temporary;
    QFile device;
};

AtomicFile::AtomicFile(const QString &fileName, detail::TemporaryKind kind)
{
    QByteArray target = followLinks(fileName);
    struct stat old {};
    const bool exists = checkReplaceable(fileName, target, old);
    d = std::make_unique<Private>(fileName, std::move(target), kind);
    if (exists)
        d->temporary.takeOver(old);
    if (!d->device.open(d->temporary.fd(), QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        raiseFCreateError(fileName, EBADF);
}

AtomicFile::~AtomicFile() = default;

QIODevice &AtomicFile::device()
{
    return d->device;
}

void AtomicFile::flush()
{
    d->temporary.flush();
}

void AtomicFile::commit()
{
    d->device.close();
    d->temporary.renameOver(d->target);
}

namespace detail {

void writeFileAtomically(const QString &fileName, QByteArrayView bytes, TemporaryKind kind)
{
    AtomicFile file(fileName, kind);
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.device().write(bytes.data() + done, std::min<qsizetype>(bytes.size() - done, qsizetype{1} << 30));
        if (n <= 0)
            raiseWriteError();
        done += qsizetype(n);
    }
    file.commit();
}

} // namespace detail

void writeFileAtomically(const QString &fileName, QByteArrayView bytes)
{
    detail::writeFileAtomically(fileName, bytes, detail::TemporaryKind::Unnamed);
}

void removeStaleTemporaries(const QString &fileName)
{
    const QByteArray target = followLinks(fileName);
    const QByteArray folder = folderOf(target);
    const QByteArray base = baseNameOf(target);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (isTemporaryOf(entry, base))
            ::unlinkat(::dirfd(dir), entry.constData(), 0);
    }
    ::closedir(dir);
}

} // namespace tess
