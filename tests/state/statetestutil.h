#pragma once
// Byte builders for state tests: hex text, short strings and whole resources.

#include "readcontext.h"

#include <QByteArray>
#include <QString>

namespace tess::test {

// "FF 0A 00" -> bytes; spaces are ignored.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray shortStr(const QByteArray &s)
{
    return char(s.size()) + s;
}

inline QByteArray entry(const QByteArray &name, const QByteArray &value)
{
    return shortStr(name) + value;
}

// A 16-bit resource header with stream size 0 (the reader does not look at it).
inline QByteArray header()
{
    return hex("FF 0A 00 54 4D 45 4D 4F 00 30 10 00 00 00 00");
}

// A whole state file whose record holds the given entries and no children.
inline QByteArray record(const QByteArray &entries, const QByteArray &name = "Memo1")
{
    return header() + "TPF0" + shortStr("TMemo") + shortStr(name) + entries + hex("00 00");
}

// A main window named Form1 that owns a few other components.
inline ReadContext windowContext()
{
    ReadContext c;
    c.windowNames = {QStringLiteral("Form1")};
    c.componentNames = {QStringLiteral("Panel1"), QStringLiteral("Splitter1"), QStringLiteral("Button3")};
    return c;
}

} // namespace tess::test
