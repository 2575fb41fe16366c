/*
 * Finds, loads and saves the pane's record on disk. A load refuses an oversized file before
 * reading it, then passes the bytes to readComponentRes and adds the file's name to errors that
 * lack it. A save writes and flushes the whole record first, and only then lets the caller's step
 * commit it over the old file.
 */
#include "statefile.h"

#include "atomicfile.h"
#include "componentreader.h"
#include "componentres.h"
#include "editortext.h"
#include "exceptions.h"
#include "paths.h"
#include "readablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

constexpr qint64 maxStoredBytesPerUnit = 4;
constexpr qint64 otherEntriesAllowance = qint64{1} << 20;
// readResHeader looks at no more than this.
constexpr qsizetype headSize = 256;

// Answers from the folder's listing, for an entry that stat could not examine. A type the file
// system does not report (DT_UNKNOWN) counts as no directory; a folder that cannot be opened gives
// false.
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

// An error gives an empty array, a short read just the bytes that arrived.
QByteArray readAt(int fd, qint64 offset, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), size_t(count), offset);
    bytes.truncate(n < 0 ? 0 : n);
    return bytes;
}

// A file no pane could take is judged by its start alone, so that one which is no state
// file at all gets the reader's own error, at once.
[[noreturn]] void refuseTooLarge(int fd)
{
    const QByteArray head = readAt(fd, 0, headSize);
    const qsizetype start = readResHeader(head);
    const QByteArray signature = readAt(fd, start, 4);
    ComponentReader(QByteArrayView(signature)).readSignature();
    throw EInvalidOperation(QString::fromUtf16(msg::MemoTooLarge));
}

} // namespace

QString stateFilePathFor(const QString &executable)
{
    const QString beside = changeFileExt(executable, QStringLiteral(".dat"));
    const QFileInfo info(beside);
    // The folder alone is tested, not a .dat file already in it. A folder that does not exist
    // fails the test too.
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) == 0)
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tessaline/") +
           info.fileName();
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
    // These errors settle that nothing is there. Others, such as EACCES, leave it open, and the
    // folder's listing decides.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == EINVAL)
        return false;
    return listedAsNonDirectory(path);
}

qint64 stateFileLimit(qsizetype maxUnits)
{
    // For 1000 units this is 4000 + 1048576 = 1052576 bytes.
    return qint64(maxUnits) * maxStoredBytesPerUnit + otherEntriesAllowance;
}

void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context)
{
    loadStateFile(path, record, context, memoCapacity);
}

void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context, qsizetype maxUnits)
{
    const ReadableFile file(path);
    try {
        const qint64 limit = stateFileLimit(maxUnits);
        if (file.isEndless() || file.size() > limit)
            refuseTooLarge(file.fd());
        const QByteArray data = file.readAll(qsizetype(limit));
        // A file can grow between size() and the read, so the data is measured as well.
        if (data.size() > limit)
            refuseTooLarge(file.fd());
        readComponentRes(data, record, context);
    } catch (EFileStreamError &) {
        throw; // its message names the file
    } catch (Exception &e) {
        // The bare throw passes on this same object, so its type and the name set here both
        // survive.
        e.setFileName(expandFileName(path));
        throw;
    }
}

void saveStateFile(const QString &path, const MemoRecord &record)
{
    saveStateFile(path, record, [](const std::function<void()> &replaceNow) { replaceNow(); });
}

void saveStateFile(const QString &path, const MemoRecord &record, const ReplaceStep &replace)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written in pieces: a 50 MB pane needs no 50 MB buffer.
    AtomicFile file(path);
    writeComponentRes(file.device(), QStringLiteral("TMemo"), record);
    file.flush();
    // The step refers to the local file, so replace has to call it before returning, not keep it
    // for later.
    replace([&file] { file.commit(); });
}

void removeStaleStateTemporaries(const QString &path)
{
    removeStaleTemporaries(path);
}

} // namespace tess
