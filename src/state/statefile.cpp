#include "statefile.h"

#include "componentres.h"
#include "exceptions.h"
#include "filedescriptor.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

// Removes the temporary file unless the save got as far as renaming it.
class TempFileGuard
{
public:
    explicit TempFileGuard(QByteArray path) : m_path(std::move(path)) {}
    ~TempFileGuard()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TempFileGuard(const TempFileGuard &) = delete;
    TempFileGuard &operator=(const TempFileGuard &) = delete;
    void dismiss() { m_path.clear(); }

private:
    QByteArray m_path;
};

[[noreturn]] void writeError()
{
    throw EWriteError(QString::fromUtf16(msg::WriteError));
}

bool listedAsNonDirectory(const QString &path)
{
    const QFileInfo info(path);
    DIR *dir = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!dir)
        return false;
    const QByteArray name = QFile::encodeName(info.fileName());
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        if (name == e->d_name) {
            found = e->d_type != DT_DIR;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

mode_t defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

QString stateFilePathFor(const QString &executable)
{
    const QString beside = changeFileExt(executable, QStringLiteral(".dat"));
    const QFileInfo info(beside);
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) == 0)
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tessaline/") + info.fileName();
}

QString stateFilePath()
{
    return stateFilePathFor(executablePath());
}

bool stateFileExists(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == EINVAL)
        return false;
    return listedAsNonDirectory(path);
}

void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context)
{
    QByteArray data;
    {
        FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            raiseFOpenError(path, errno);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0)
            raiseFOpenError(path, errno);
        if (S_ISDIR(st.st_mode))
            raiseFOpenError(path, EISDIR);
        constexpr qsizetype chunk = 1 << 16;
        for (;;) {
            const qsizetype used = data.size();
            data.resize(used + chunk);
            const ssize_t n = ::read(fd.get(), data.data() + used, chunk);
            if (n < 0 && errno == EINTR) {
                data.resize(used);
                continue;
            }
            if (n < 0)
                throw EReadError(QString::fromUtf16(msg::ReadError));
            data.resize(used + n);
            if (n == 0)
                break;
        }
    }
    readComponentRes(data, record, context);
}

void saveStateFile(const QString &path, const MemoRecord &record)
{
    const QByteArray target = QFile::encodeName(path);
    mode_t mode = defaultFileMode();
    struct stat st;
    if (::stat(target.constData(), &st) == 0) {
        // Renaming would replace these silently; creating the file in place would not.
        if (S_ISDIR(st.st_mode))
            raiseFCreateError(path, EISDIR);
        if ((st.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0)
            raiseFCreateError(path, EACCES);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        raiseFCreateError(path, errno);
    }

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QByteArray tempName =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (fd.get() < 0)
        raiseFCreateError(path, errno);
    TempFileGuard guard(tempName);
    ::fchmod(fd.get(), mode);

    {
        QFile file;
        if (!file.open(fd.get(), QIODevice::ReadWrite | QIODevice::Unbuffered,
                       QFileDevice::DontCloseHandle))
            raiseFCreateError(path, EBADF);
        writeComponentRes(file, QStringLiteral("TMemo"), record);
    }
    if (::fsync(fd.get()) != 0)
        writeError();
    if (::close(fd.release()) != 0)
        writeError();
    if (::rename(tempName.constData(), target.constData()) != 0)
        raiseFCreateError(path, errno);
    guard.dismiss();

    FileDescriptor dir(::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace tess
