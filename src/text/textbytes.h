#pragma once
// Bytes of a text file to editor text; the way back is the text buffer's toBytes.

#include <QByteArrayView>
#include <QString>

namespace tess {

class CodePage;

enum class TextEncoding { Utf16LittleEndian, Utf16BigEndian, Utf8, CodePage };

struct ByteOrderMark
{
    const char *bytes;
    qsizetype size;
    TextEncoding encoding;
};

// Tested in this order; the first that matches wins, so FF FE 00 00 is UTF-16 LE.
inline constexpr ByteOrderMark byteOrderMarks[] = {
    {"\xFF\xFE", 2, TextEncoding::Utf16LittleEndian},
    {"\xFE\xFF", 2, TextEncoding::Utf16BigEndian},
    {"\xEF\xBB\xBF", 3, TextEncoding::Utf8},
};

struct DetectedEncoding
{
    TextEncoding encoding;
    qsizetype markSize;
};

// The byte-order mark bytes start with, or the code page when none matches.
DetectedEncoding detectEncoding(QByteArrayView bytes);

// Decodes after the mark: UTF-16 unit by unit (an odd last byte dropped, no validation),
// UTF-8 with U+FFFD for each invalid sequence, anything else in codePage. Line breaks are
// left as they are; setting the pane's text normalises them.
QString bytesToText(QByteArrayView bytes, const CodePage &codePage);

} // namespace tess
