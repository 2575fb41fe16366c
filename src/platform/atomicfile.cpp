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
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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
        struct stat st
        {
        };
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
    if (entry.size() != prefix.size() + randomLength + suffixLength || !entry.startsWith(prefix) ||
        !entry.endsWith(tempSuffix))
        return false;
    const QByteArray random = entry.mid(prefix.size(), randomLength);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// The names and values of a file's extended attributes, ACLs among them; those it may not
// read are left out.
std::vector<std::pair<QByteArray, QByteArray>> attributesOf(const QByteArray &path)
{
    QByteArray names;
    for (ssize_t size = 256;; size *= 2) {
        names.resize(size);
        const ssize_t n = ::listxattr(path.constData(), names.data(), size_t(names.size()));
        if (n >= 0) {
            names.truncate(n);
            break;
        }
        if (errno != ERANGE)
            return {};
    }
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (ssize_t size = 256;; size *= 2) {
            value.resize(size);
            const ssize_t n = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
            if (n >= 0) {
                value.truncate(n);
                attributes.emplace_back(name, value);
                break;
            }
            if (errno != ERANGE || size > (ssize_t{1} << 24))
                break;
        }
    }
    return attributes;
}

constexpr char accessAcl[] = "system.posix_acl_access";

// The owning group's rights an ACL really grants: its group entry limited by its mask.
// Without the ACL the mode's group bits would otherwise hand the mask to the whole group.
mode_t groupRightsOf(const QByteArray &acl, mode_t mode)
{
    constexpr quint16 groupObj = 0x04, mask = 0x10;
    mode_t group = (mode >> 3) & 7, limit = 7;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        const auto byte = [&](qsizetype i) { return quint16(quint8(acl[at + i])); };
        const quint16 tag = quint16(byte(0) | byte(1) << 8), perm = quint16(byte(2) | byte(3) << 8) & 7;
        if (tag == groupObj)
            group = perm;
        else if (tag == mask)
            limit = perm;
    }
    return group & limit;
}

// Unnamed files need the kernel's O_TMPFILE and /proc to give them a name at the end.
bool canNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool folderForbids(int error)
{
    return error == EACCES || error == EPERM;
}

// One write's temporary file: removed unless it was renamed into place. Where the folder
// forbids a temporary or the rename but the file itself may be written, the complete bytes
// are written over the old file in place; without a temporary they wait in memory.
class Temporary
{
public:
    Temporary(const QString &fileName, const QByteArray &target, detail::TemporaryKind kind, const struct stat *old)
        : m_fileName(fileName)
        , m_folder(folderOf(target))
        , m_base(baseNameOf(target))
    {
        if (old)
            m_old = *old;
        const int error = create(kind);
        if (error == 0)
            return;
        if (!old || !folderForbids(error))
            raiseFCreateError(m_fileName, error);
        m_fd = FileDescriptor(::memfd_create("tessaline-save", MFD_CLOEXEC));
        if (m_fd.get() < 0)
            raiseFCreateError(m_fileName, error);
        m_inPlace = true;
    }
    ~Temporary()
    {
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd.get(); }

    // Owner first: changing it clears the set-id bits the mode then puts back. The mode
    // last: it sets the ACL's mask, which the ACL's own copy would otherwise change.
    void takeOver(const QByteArray &target)
    {
        if (m_inPlace)
            return;
        if (::fchown(fd(), m_old->st_uid, m_old->st_gid) != 0) {
            // Not allowed to give the file away: the group alone, which a member may set.
            [[maybe_unused]] const int groupKept = ::fchown(fd(), uid_t(-1), m_old->st_gid);
        }
        mode_t mode = m_old->st_mode & 07777;
        const auto attributes = attributesOf(target);
        // A default ACL of the folder gave the new file one the old did not have.
        if (std::none_of(attributes.begin(), attributes.end(), [](const auto &a) { return a.first == accessAcl; }))
            ::fremovexattr(fd(), accessAcl);
        for (const auto &[name, value] : attributes) {
            // File capabilities grant privileges to the old contents only, as the kernel
            // drops them on any write.
            if (name == "security.capability")
                continue;
            const bool kept = ::fsetxattr(fd(), name.constData(), value.constData(), size_t(value.size()), 0) == 0;
            if (!kept && name == accessAcl)
                mode = (mode & ~mode_t(070)) | groupRightsOf(value, mode) << 3;
        }
        [[maybe_unused]] const int modeKept = ::fchmod(fd(), mode);
        m_mode = mode;
    }

    void flush()
    {
        if (!m_flushed && !m_inPlace && ::fsync(fd()) != 0)
            raiseWriteError();
        m_flushed = true;
    }

    void renameOver(const QByteArray &target)
    {
        restoreSetIdBits();
        flush();
        if (m_inPlace) {
            writeInPlace(target);
            return;
        }
        if (m_name.isEmpty())
            giveName();
        if (::rename(m_name.constData(), target.constData()) != 0) {
            // A sticky folder lets only the file's owner replace it.
            if (!m_old || !folderForbids(errno))
                raiseFCreateError(m_fileName, errno);
            writeInPlace(target);
            return;
        }
        m_name.clear();
        // The rename itself made durable; failing here leaves a whole file either way.
        const FileDescriptor folder(::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0)
            ::fsync(folder.get());
    }

private:
    // Each write by a process without CAP_FSETID cleared the set-id bits takeOver gave.
    void restoreSetIdBits()
    {
        struct stat now = {};
        if (!m_mode || (*m_mode & 06000) == 0 || ::fstat(fd(), &now) != 0 || (now.st_mode & 07777) == *m_mode)
            return;
        if (::fchmod(fd(), *m_mode) == 0)
            m_flushed = false;
    }

    // 0 or the reason no temporary could be made in the folder.
    int create(detail::TemporaryKind kind)
    {
        // 0666 lets the umask decide a new file's mode, as creating it in place would.
        if (kind == detail::TemporaryKind::Unnamed && canNameUnnamedFiles()) {
            m_fd = FileDescriptor(::open(m_folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
            if (m_fd.get() >= 0)
                return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        for (int attempt = 0; attempt < nameAttempts; ++attempt) {
            QByteArray name = randomName(m_folder, m_base);
            m_fd = FileDescriptor(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            if (m_fd.get() >= 0) {
                m_name = std::move(name);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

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

    // The old file's own name, mode, owner, ACLs and links stay. Room for the new bytes is
    // taken first, so a full disk leaves the old contents; a crash while writing leaves the
    // new bytes up to that point and the old ones after them.
    void writeInPlace(const QByteArray &target)
    {
        const FileDescriptor file(::open(target.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0)
            raiseFCreateError(m_fileName, errno);
        struct stat now = {};
        if (::fstat(file.get(), &now) != 0 || now.st_dev != m_old->st_dev || now.st_ino != m_old->st_ino)
            raiseFCreateError(m_fileName, EBUSY); // replaced meanwhile by something else
        struct stat staged = {};
        if (::fstat(fd(), &staged) != 0)
            raiseWriteError();
        const off_t size = staged.st_size;
        if (size > 0 && ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
            (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
            raiseWriteError();
        QByteArray buffer(qsizetype{1} << 20, Qt::Uninitialized);
        for (off_t done = 0; done < size;) {
            const ssize_t n = ::pread(fd(), buffer.data(), size_t(std::min<off_t>(buffer.size(), size - done)), done);
            if (n <= 0)
                raiseWriteError();
            for (ssize_t put = 0; put < n;) {
                const ssize_t w = ::pwrite(file.get(), buffer.constData() + put, size_t(n - put), done + put);
                if (w <= 0)
                    raiseWriteError();
                put += w;
            }
            done += n;
        }
        if (::ftruncate(file.get(), size) != 0 || ::fsync(file.get()) != 0)
            raiseWriteError();
        // Writing clears the set-id bits; the owner may put them back.
        if (::fstat(file.get(), &now) == 0 && now.st_mode != m_old->st_mode)
            ::fchmod(file.get(), m_old->st_mode & 07777);
    }

    const QString &m_fileName;
    QByteArray m_folder;
    QByteArray m_base;
    QByteArray m_name;
    std::optional<struct stat> m_old;
    std::optional<mode_t> m_mode; // the old file's, as takeOver gave it
    FileDescriptor m_fd;
    bool m_flushed = false;
    bool m_inPlace = false;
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
    Private(const QString &name, QByteArray resolved, detail::TemporaryKind kind, const struct stat *old)
        : fileName(name)
        , target(std::move(resolved))
        , temporary(fileName, target, kind, old)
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
    struct stat old
    {
    };
    const bool exists = checkReplaceable(fileName, target, old);
    d = std::make_unique<Private>(fileName, std::move(target), kind, exists ? &old : nullptr);
    if (exists)
        d->temporary.takeOver(d->target);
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
        const qint64 n =
            file.device().write(bytes.data() + done, std::min<qsizetype>(bytes.size() - done, qsizetype{1} << 30));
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
