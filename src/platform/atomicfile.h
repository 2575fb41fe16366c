#pragma once
// The one way a file of the user's is written: replaced as a whole, so that at every moment,
// a crash or a full disk included, its name holds the old file or the new one, never part
// of either.

#include <QByteArrayView>
#include <QString>

#include <memory>

class QIODevice;

namespace tess {

namespace detail {
enum class TemporaryKind { Unnamed, Named };
} // namespace detail

// Writes bytes to a temporary file in the same folder, flushes it to disk, renames it over
// fileName and flushes the folder.
// - A symbolic link, dangling or not, is followed: the file it names is replaced or created
//   and the link stays.
// - The old file's mode is kept, set-id bits included, and its owner and group where the user may; when the
//   owner cannot be kept, the group alone is. Its ACL and extended attributes are kept
//   where the user may set them, file capabilities never.
// - A file the user may write in a folder that forbids the temporary or the rename (a
//   read-only folder, another user's file in a sticky one) is written over in place once
//   the new bytes are complete (in memory where no temporary may be made): a full disk
//   then leaves the old contents, a crash while writing the new bytes up to that point
//   and the old ones after them.
// - A file with other hard links is replaced by a new one under this name; the other names
//   keep the old contents.
// - Where the file system allows, the temporary file has no name until it is complete, so a
//   crash while writing leaves nothing behind; otherwise it is ".<name>.XXXXXX.tmp".
// Raises EFCreateError naming fileName when the file cannot be replaced or created (a
// folder, something that is not a regular file, a read-only file, a new file in a folder
// that cannot be written), EWriteError "Stream write error" when fewer bytes could be stored than given.
// The old file is then as it was.
void writeFileAtomically(const QString &fileName, QByteArrayView bytes);

// The same, written in pieces: what goes to device() lands in the temporary file, and
// commit() puts it in place. Without a commit the old file stays and the temporary goes.
class AtomicFile
{
public:
    // Raises EFCreateError as writeFileAtomically does when the file cannot be replaced.
    explicit AtomicFile(const QString &fileName, detail::TemporaryKind kind = detail::TemporaryKind::Unnamed);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Unbuffered and seekable; a write that stores fewer bytes than asked returns -1.
    QIODevice &device();
    // Puts what was written on disk; EWriteError "Stream write error" when that fails.
    void flush();
    // flush(), then the rename; EFCreateError when renaming fails.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Removes the temporary files that writes of fileName left when the process died between
// naming one and renaming it. Only for a file the program owns: another writer of the same
// file may be using one at this moment.
void removeStaleTemporaries(const QString &fileName);

namespace detail {
// Unnamed falls back to Named where the file system has no unnamed files.
void writeFileAtomically(const QString &fileName, QByteArrayView bytes, TemporaryKind kind);
} // namespace detail

} // namespace tess
