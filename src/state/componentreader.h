#pragma once
// Reads the values of a component stream from bytes in memory. Every length and
// count is checked against what remains before anything is allocated; running
// out of bytes raises EReadError "Stream read error".

#include "valuetype.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace tess {

// How vaString and vaLString bytes become text (the system ANSI code page).
using AnsiDecoder = QString (*)(QByteArrayView);
QString decodeLatin1(QByteArrayView bytes);

// Offset of the component stream behind a resource header of either form, or
// EInvalidImage "Invalid stream format".
qsizetype readResHeader(QByteArrayView file);

class ComponentReader
{
public:
    explicit ComponentReader(QByteArrayView data, qsizetype pos = 0, AnsiDecoder decodeAnsi = decodeLatin1);
    // The reader keeps a view: the bytes must outlive it.
    explicit ComponentReader(QByteArray &&, qsizetype = 0, AnsiDecoder = decodeLatin1) = delete;

    qsizetype position() const { return m_pos; }

    void readSignature();
    // Reads a prefix if there is one; returns its flags (0 without) and the child position.
    std::uint8_t readPrefix(std::int32_t *childPos = nullptr);
    ValueType readValue();
    ValueType nextValue() const;
    bool endOfList() const;
    void readListBegin();
    void readListEnd();
    std::int32_t readInteger();
    bool readBoolean();
    QString readStr();
    QString readIdent();
    // The text of a string value; any tag but the four text tags is "Invalid property value".
    QString readString();
    // The rest of a text value whose tag has been read already.
    QString readStringAfter(ValueType type);

    // Appends what readString() would return to out. A string of ASCII bytes in the system's
    // 8-bit form, when decodeAnsi keeps every ASCII byte as it is, is widened in place with no
    // string of its own.
    void appendString(QString &out);
    // Bytes after the position.
    qsizetype remaining() const { return m_pos < 0 || m_pos > m_data.size() ? 0 : m_data.size() - m_pos; }

    std::uint8_t readByte();
    QByteArrayView readBytes(qsizetype count);

private:
    std::int32_t readLength();
    [[noreturn]] static void invalidValue();

    QByteArrayView m_data;
    qsizetype m_pos;
    AnsiDecoder m_decodeAnsi;
    // Whether m_decodeAnsi keeps ASCII bytes as they are: -1 until first asked.
    int m_ansiKeepsAscii = -1;
};

} // namespace tess
