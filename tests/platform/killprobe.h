#pragma once
// The two contents the kill probe saves in turn, of different sizes, so that any mix of
// them is neither.

#include "memorecord.h"

#include <QString>
#include <QStringList>

namespace tess::probe {

// Who writes in place when the test runs as root: an id no account is likely to have.
constexpr unsigned otherUser = 64011;

inline QString text(bool first)
{
    const QString line = first ? QStringLiteral("first version of the text, line %1\r\n")
                               : QStringLiteral("second, longer version of the same text, line %1\r\n");
    QString all;
    for (int i = 0; i < (first ? 60000 : 90000); ++i)
        all += line.arg(i);
    return all;
}

inline MemoRecord record(bool first)
{
    MemoRecord r;
    r.width = first ? 300 : 500;
    for (int i = 0; i < (first ? 60000 : 90000); ++i)
        r.lines.append(first ? QStringLiteral("first state, line %1").arg(i)
                             : QStringLiteral("second, longer state of the pane, line %1").arg(i));
    return r;
}

} // namespace tess::probe
