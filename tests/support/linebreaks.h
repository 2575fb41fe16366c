#pragma once
// The editor text's line-break rule written out plainly, as the expected value for the
// pane's own mapping: CR LF, a lone CR and a lone LF each become CR LF.

#include <QString>
#include <QStringView>

namespace tess::test {

inline QString normalizeLineBreaks(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\r\n");
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace tess::test
