/*
 * Turns entered text into what the pane can take, in one pass over UTF-16 units. It works out the
 * room left once the selection is gone, cuts the input at a U+0000, then converts breaks and case
 * until the input ends or the room is overrun. A last step trims the overrun.
 */
#include "userinput.h"

#include "editortext.h"

#include <algorithm>

namespace tess {

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

// Simple (one to one) case mapping, as the original control converts: ß stays ß, so a
// letter never turns into two.
char32_t withCase(char32_t c, CharCase charCase)
{
    switch (charCase) {
    case CharCase::Upper: return QChar::toUpper(c);
    case CharCase::Lower: return QChar::toLower(c);
    case CharCase::Normal: break;
    }
    return c;
}

} // namespace

QString userInput(QStringView inserted, qsizetype paneLength, qsizetype replacedLength, CharCase charCase,
                  qsizetype maxLength)
{
    const qsizetype limit = maxLength > 0 ? std::min(maxLength, memoCapacity) : memoCapacity;
    // A selection longer than the pane counts as the whole pane, so room never exceeds limit.
    const qsizetype room = limit - std::max<qsizetype>(0, paneLength - replacedLength);
    if (room <= 0)
        return {};
    const QStringView text = cutAtNul(inserted);
    // Nothing beyond room + 1 units can survive the cut (the + 1 finds a pair cut in two).
    const qsizetype wanted = room + 1;
    QString out;
    // A lone break grows from one unit to two; the extra eighth allows for some of that.
    out.reserve(std::min(text.size() + text.size() / 8, wanted) + 2);
    for (qsizetype i = 0; i < text.size() && out.size() < wanted; ++i) {
        const char16_t c = text[i].unicode();
        if (isLineBreak(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u"\r\n";
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t mapped = withCase(QChar::surrogateToUcs4(c, text[i + 1].unicode()), charCase);
            out += QChar::fromUcs4(mapped);
            ++i;
            continue;
        }
        out += QChar::fromUcs4(withCase(c, charCase));
    }
    if (out.size() > room) {
        // Here room is at least 1 and out is longer, so both reads are in range. With room 3, "ab"
        // and a line feed make four units; a cut at 3 would split the CR LF, so "ab" is left.
        qsizetype cut = room;
        const char16_t last = out[cut - 1].unicode();
        const char16_t next = out[cut].unicode();
        if ((last == u'\r' && next == u'\n') || (QChar::isHighSurrogate(last) && QChar::isLowSurrogate(next)))
            --cut;
        out.truncate(cut);
    }
    return out;
}

} // namespace tess
