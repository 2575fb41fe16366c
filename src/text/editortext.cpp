/*
 * Works on editor text held as one plain string, where a line is found by searching for CR LF from
 * the start. Apart from normalizeLineBreaks, the line functions take CR LF as the only break, so
 * text with lone CR or LF has to go through it first. Finding a line costs time in proportion to
 * its position.
 */
#include "editortext.h"

namespace tess {

namespace {
constexpr QStringView crlf = u"\r\n";
}

QString normalizeLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out += crlf;
        } else if (c == u'\n') {
            out += crlf;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QStringView cutAtNul(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.first(nul);
}

// A break at the end closes the last line and opens no new one: "a CR LF b" and "a CR LF b CR LF"
// both count 2.
qsizetype lineCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count(crlf);
    return text.endsWith(crlf) ? breaks : breaks + 1;
}

namespace {
// Start of line index, or -1 when there is no such line (an empty last line counts).
qsizetype lineStart(QStringView text, qsizetype index)
{
    if (index < 0)
        return -1;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < index; ++i) {
        const qsizetype br = text.indexOf(crlf, pos);
        if (br < 0)
            return -1;
        pos = br + 2;
    }
    return pos;
}
} // namespace

QString lineAt(QStringView text, qsizetype index)
{
    const qsizetype start = lineStart(text, index);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(crlf, start);
    return (end < 0 ? text.sliced(start) : text.sliced(start, end - start)).toString();
}

bool insertLine(QString &text, qsizetype index, QStringView line)
{
    if (index < 0)
        return false;
    const qsizetype start = lineStart(text, index);
    if (start >= 0) {
        text.insert(start, line.toString().append(crlf));
        return true;
    }
    // No such line yet: it may only follow directly after a last line that lacks its break. With
    // "a", index 1 gives "a CR LF line"; index 2 is refused.
    const qsizetype prev = lineStart(text, index - 1);
    if (prev >= 0 && prev < text.size()) {
        text += crlf;
        text += line;
        return true;
    }
    return false;
}

qsizetype addLine(QString &text, QStringView line)
{
    const qsizetype n = lineCount(text);
    insertLine(text, n, line);
    return n;
}

} // namespace tess
