#pragma once
// Script text of a given length, for the long lines the pane's view must handle.

#include <QString>

namespace tess::test {

inline QString script(int length)
{
    const QString piece = QStringLiteral("var a=[1,2,3];function f(x){return x*2;} if(a)f(a); ");
    QString s;
    while (s.size() < length)
        s += piece;
    s.truncate(length);
    return s;
}

} // namespace tess::test
