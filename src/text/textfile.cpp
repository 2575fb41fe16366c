#include "textfile.h"

#include "codepage.h"
#include "exceptions.h"
#include "readablefile.h"
#include "textbytes.h"

#include <unistd.h>

#include <algorithm>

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

} // namespace

QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits)
{
    const ReadableFile file(fileName);
    if (file.isEndless())
        raiseTooLarge();

    // Judge the size before reading: a file of gigabytes must not be pulled into memory.
    char lead[3] = {};
    const ssize_t leadSize = ::pread(file.fd(), lead, sizeof lead, 0);
    if (leadSize < 0)
        raiseReadError();
    const QByteArrayView leadBytes(lead, leadSize);
    const qsizetype limit =
        detectEncoding(leadBytes).markSize + maxUnits * maxBytesPerUnit(leadBytes, codePage);
    if (file.size() > limit)
        raiseTooLarge();
    const QByteArray bytes = file.readAll(limit);
    if (bytes.size() > limit)
        raiseTooLarge();
    return bytesToText(bytes, codePage);
}

} // namespace tess
