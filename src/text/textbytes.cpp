/*
 * Turns a file's bytes into text: detectEncoding looks for a byte-order mark, and bytesToText
 * drops it and picks the decoder, using the caller's code page only when no mark matched.
 */
#include "textbytes.h"

#include "codepage.h"

#include <QtEndian>

#include <cstring>

namespace tess {

DetectedEncoding detectEncoding(QByteArrayView bytes)
{
    for (const auto &mark : byteOrderMarks) {
        // The size is tested first so that memcmp doesn't read past input shorter than the mark;
        // empty input matches none.
        if (bytes.size() >= mark.size && std::memcmp(bytes.data(), mark.bytes, size_t(mark.size)) == 0)
            return {mark.encoding, mark.size};
    }
    return {TextEncoding::CodePage, 0};
}

namespace {
QString fromUtf16(QByteArrayView bytes, bool bigEndian)
{
    // Rounds down, so 5 bytes give 2 units and the last byte is left out.
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    if (bigEndian)
        qFromBigEndian<char16_t>(bytes.data(), units, dst);
    else
        qFromLittleEndian<char16_t>(bytes.data(), units, dst);
    return out;
}
} // namespace

QString bytesToText(QByteArrayView bytes, const CodePage &codePage)
{
    const DetectedEncoding found = detectEncoding(bytes);
    const QByteArrayView body = bytes.sliced(found.markSize);
    switch (found.encoding) {
    case TextEncoding::Utf16LittleEndian: return fromUtf16(body, false);
    case TextEncoding::Utf16BigEndian: return fromUtf16(body, true);
    case TextEncoding::Utf8: return CodePage::utf8().decode(body);
    case TextEncoding::CodePage: break;
    }
    return codePage.decode(body);
}

} // namespace tess
