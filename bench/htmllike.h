#pragma once
// Text like a real page in a code page's script, about targetBytes long once encoded: what the
// text benchmarks open, save and search; and the plain read they measure opening against.

#include "codepage.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tess::bench {

inline QString htmlLike(int codePage, qsizetype targetBytes, const CodePage &cp)
{
    const QString latin = QStringLiteral("<p class=\"note\">Caf\u00e9 cr\u00e8me, na\u00efve fa\u00e7ade &amp; "
                                         "r\u00e9sum\u00e9 \u2014 <a href=\"/x?id=42\">link</a></p>\r\n");
    const QString chinese = QStringLiteral("<p class=\"note\">\u4e2d\u6587\u7f51\u9875\u5185\u5bb9\u793a\u4f8b "
                                           "<b>\u6d4b\u8bd5</b> <a href=\"/x?id=42\">\u94fe\u63a5</a></p>\r\n");
    const QString script = QStringLiteral("<script>for (var i = 0; i < 10; ++i) { total += i * 2; }</script>\r\n");
    QString block;
    if (codePage == 1252)
        block = latin + script;
    else if (codePage == 936)
        block = chinese + script;
    else
        block = latin + chinese + script;
    const qsizetype blockBytes = cp.encode(block).size();
    QString text;
    text.reserve((targetBytes / blockBytes + 1) * block.size());
    for (qsizetype n = 0; n < targetBytes; n += blockBytes)
        text += block;
    return text;
}

// A file's bytes, as plainly as Qt reads them: the floor a text file's open is measured against.
inline QByteArray rawRead(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(name));
    return f.readAll();
}

} // namespace tess::bench
