/*
 * Turns a request's target into checked names, those names into a regular file's bytes, and a file
 * name into its Content-Type. The checks run in layers: servedPath refuses suspicious names as
 * text, then readServedFile resolves links and tests where the path really ends, and last it tests
 * the opened descriptor. Only after that is anything read. Each refusal gives an empty optional,
 * with no reason attached.
 */
#include "servedfile.h"

#include <QFile>
#include <QUrl>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {
struct FileType
{
    const char *extension;
    const char *type;
};
// The types a page's own files come in; anything else goes as bytes, never sniffed.
constexpr std::array fileTypes = {
    FileType{"html", "text/html"},        FileType{"htm", "text/html"},         FileType{"js", "text/javascript"},
    FileType{"mjs", "text/javascript"},   FileType{"cjs", "text/javascript"},   FileType{"css", "text/css"},
    FileType{"json", "application/json"}, FileType{"map", "application/json"},  FileType{"wasm", "application/wasm"},
    FileType{"svg", "image/svg+xml"},     FileType{"png", "image/png"},         FileType{"jpg", "image/jpeg"},
    FileType{"jpeg", "image/jpeg"},       FileType{"gif", "image/gif"},         FileType{"webp", "image/webp"},
    FileType{"avif", "image/avif"},       FileType{"ico", "image/x-icon"},      FileType{"bmp", "image/bmp"},
    FileType{"woff", "font/woff"},        FileType{"woff2", "font/woff2"},      FileType{"ttf", "font/ttf"},
    FileType{"otf", "font/otf"},          FileType{"txt", "text/plain"},        FileType{"md", "text/markdown"},
    FileType{"csv", "text/csv"},          FileType{"xml", "application/xml"},   FileType{"mp3", "audio/mpeg"},
    FileType{"wav", "audio/wav"},         FileType{"ogg", "audio/ogg"},         FileType{"mp4", "video/mp4"},
    FileType{"webm", "video/webm"},       FileType{"glb", "model/gltf-binary"}, FileType{"gltf", "model/gltf+json"},
};

// Owns a descriptor, so each early return in readServedFile closes it. Copying is deleted because
// two owners would close the same number twice. A negative value from a failed open is held but
// not closed.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QByteArray realPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}
} // namespace

std::optional<QStringList> servedPath(QByteArrayView target)
{
    // Cut before decoding, so an encoded question mark (%3F) stays part of a name.
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target = target.first(query);
    QStringList names;
    // Split first, decode second: "a%2Fb" is one piece whose decoded slash gets it refused, not
    // two names. An empty target splits into one empty name and is refused too.
    for (const QByteArray &raw : QByteArray::fromRawData(target.data(), target.size()).split('/')) {
        const QString name = QUrl::fromPercentEncoding(raw);
        if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\') ||
            name.contains(QChar(0)))
            return std::nullopt;
        names.append(name);
    }
    return names;
}

QString canonicalFolder(const QString &folder)
{
    const QByteArray resolved = realPath(QFile::encodeName(folder));
    struct stat st;
    if (resolved.isEmpty() || ::stat(resolved.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QFile::decodeName(resolved);
}

std::optional<QByteArray> readServedFile(const QString &root, const QStringList &path)
{
    QByteArray inside = QFile::encodeName(root);
    // The closing slash makes the prefix test below stop at a whole name: without it, root
    // "/srv/doc" would also accept "/srv/docs/x". A root of "/" already has it.
    if (!inside.endsWith('/'))
        inside += '/';
    QByteArray asked = inside;
    for (const QString &name : path)
        asked += QFile::encodeName(name) + '/';
    // With a slash left at the end, realpath would fail on a regular file.
    asked.chop(1);
    // Links inside the folder may lead anywhere else inside it, but not out, nor to a hidden name.
    const QByteArray resolved = realPath(asked);
    // A path that could not be resolved is empty and fails this test as well.
    if (!resolved.startsWith(inside))
        return std::nullopt;
    // The names asked for were checked before, but a link "notes" may resolve to ".git/config", so
    // the resolved names are checked again.
    for (const QByteArray &name : resolved.sliced(inside.size()).split('/')) {
        if (name.isEmpty() || name.startsWith('.'))
            return std::nullopt;
    }
    // Non-blocking: a named pipe must not hold the server up before it is found not to be a file.
    const Fd fd(::open(resolved.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // O_NOFOLLOW makes the open fail when the last name has become a link since it was resolved.
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st;
    // Type and size come from the descriptor, not the path, so they describe the very file that is
    // read below.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxServedFileBytes)
        return std::nullopt;
    // A folder on the way swapped for a link after it was resolved would lead elsewhere.
    if (realPath("/proc/self/fd/" + QByteArray::number(fd.get())) != resolved)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // One read may return fewer bytes than asked for, so it repeats up to the size fstat gave.
    // Bytes appended to the file since then are left out.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got); // a file that shrank meanwhile
    return bytes;
}

QByteArray servedContentType(const QString &name)
{
    // Only the part after the last dot counts, in any case: "lib.min.JS" is looked up as "js". A
    // name without a dot gives an empty extension, which matches no entry.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.sliced(dot + 1).toLower();
    for (const FileType &t : fileTypes) {
        if (extension == QLatin1String(t.extension))
            return t.type;
    }
    return "application/octet-stream";
}

} // namespace tess
