#pragma once
// The buffer's plain model, shared by its differential test and its fuzzer: the text as a vector
// of lines of UTF-16 units, with the line-break rule read plainly.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace tess::test {

using PlainLines = std::vector<std::u16string>;

inline QString q(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar *>(s.data()), qsizetype(s.size()));
}

inline std::u16string u(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

// The lines joined by CR LF, as the buffer gives its text.
inline std::u16string joined(const PlainLines &lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u"\r\n";
        out += lines[i];
    }
    return out;
}

// CR LF, a lone CR and a lone LF each break a line.
inline PlainLines splitPlainly(std::u16string_view text)
{
    PlainLines lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

} // namespace tess::test
