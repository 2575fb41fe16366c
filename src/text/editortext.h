#pragma once
// The editor text's limits.

#include <QStringView>

namespace tess {

// The most UTF-16 units the editor pane takes. The widget needs about 60 ms and 9 MB
// for each million units it is given: at this size about 4 s and 600 MB, the longest
// wait worth making a user sit through, and room for a 50 MB page.
inline constexpr qsizetype memoCapacity = qsizetype{64} * 1024 * 1024;

// The text up to its first U+0000: what the pane can hold of it.
inline QStringView cutAtNul(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.first(nul);
}

// Length of text in the pane, where each lone CR and lone LF becomes CR LF.
inline qsizetype editorLength(QStringView text)
{
    qsizetype n = text.size();
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return n; // the common case, found by a vectorised search
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            ++n;
        else if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            ++n;
    }
    return n;
}

} // namespace tess
