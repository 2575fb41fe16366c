#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tess {

// The largest file served from the document's folder.
inline constexpr qint64 maxServedFileBytes = 256 * 1024 * 1024;

// The path below the folder that a request asks for (the part of its target after the folder's
// address, query included): its names, decoded, or nothing when it could lead anywhere but into
// the folder: an empty name (an absolute path or "//"), a name starting with "." (hidden files,
// "." and ".." in any encoding), a "/", "\" or NUL hidden in an encoding.
std::optional<QStringList> servedPath(QByteArrayView target);

// The bytes of the regular file at path (names from servedPath) below root, a canonical folder,
// or nothing when it is not one: missing, a directory or other special file, a link that leads
// out of root or to a hidden name, or larger than maxServedFileBytes. Checked on the file as
// opened, so a link swapped in meanwhile leads nowhere.
std::optional<QByteArray> readServedFile(const QString &root, const QStringList &path);

// The canonical form of a folder, or empty when it does not exist.
QString canonicalFolder(const QString &folder);

// The Content-Type for a file's name.
QByteArray servedContentType(const QString &name);

} // namespace tess
