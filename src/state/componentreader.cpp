/*
 * Decodes a component stream held in memory by moving one position through a byte view it does not
 * own. Numbers and text values begin with a tag byte, which readValue takes and nextValue only
 * looks at; the tag then decides the width or encoding of what follows. Bytes are consumed through
 * readByte and readBytes, whose bounds checks turn truncated input into EReadError. For a whole
 * resource, readResHeader first finds the offset at which a reader has to start. Callers must read
 * in the order of the format, since the reader knows its position but not its place in the
 * structure.
 */
#include "componentreader.h"

#include "exceptions.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace tess {

namespace {

[[noreturn]] void readError()
{
    throw EReadError(QString::fromUtf16(msg::ReadError));
}

// QString::fromUtf8 takes a leading U+FEFF for a byte-order mark and drops it; here it is
// the user's character.
QString decodeUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)(bytes);
}

} // namespace

QString decodeLatin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

qsizetype readResHeader(QByteArrayView file)
{
    // The window is one byte longer than what is copied into it, so its last byte stays 0 whatever
    // the file holds. That zero stops the name scan below, and a short file is compared as if
    // padded with zeros.
    std::array<std::uint8_t, 256> window{};
    const qsizetype got = std::min<qsizetype>(file.size(), 255);
    if (got > 0)
        std::memcpy(window.data(), file.data(), static_cast<std::size_t>(got));
    // The longer form opens with an empty 32-byte entry; the header size then stands at 36 and the
    // type at 40.
    if (got > 32 && std::memcmp(window.data(), emptyResourceEntry, 32) == 0) {
        if (window[40] == 0xFF && window[41] == 0xFF && window[42] == 0x0A && window[43] == 0x00) {
            const auto headerSize = qFromLittleEndian<std::uint32_t>(window.data() + 36);
            // The stored size counts from byte 32. Adding in 64 bits keeps a size near 2^32 from
            // wrapping.
            return static_cast<qsizetype>(32 + qint64(headerSize));
        }
    } else if (window[0] == 0xFF && window[1] == 0x0A && window[2] == 0x00) {
        qsizetype l = 0;
        while (window[static_cast<std::size_t>(3 + l)] != 0)
            ++l;
        // Three type bytes, the name, its zero, two more bytes and a four-byte size: a name of 3
        // bytes puts the stream at 13.
        return 10 + l;
    }
    throw EInvalidImage(QString::fromUtf16(msg::InvalidStreamFormat));
}

ComponentReader::ComponentReader(QByteArrayView data, qsizetype pos, AnsiDecoder decodeAnsi)
    : m_data(data)
    , m_pos(pos)
    , m_decodeAnsi(decodeAnsi)
{
}

void ComponentReader::invalidValue()
{
    throw EReadError(QString::fromUtf16(msg::InvalidPropertyValue));
}

std::uint8_t ComponentReader::readByte()
{
    if (m_pos < 0 || m_pos >= m_data.size())
        readError();
    return static_cast<std::uint8_t>(m_data[m_pos++]);
}

QByteArrayView ComponentReader::readBytes(qsizetype count)
{
    // Comparing count with the bytes left, instead of adding it to m_pos, cannot overflow however
    // large count is.
    if (count < 0 || m_pos < 0 || m_pos > m_data.size() || count > m_data.size() - m_pos)
        readError();
    const QByteArrayView v = m_data.sliced(m_pos, count);
    m_pos += count;
    return v;
}

void ComponentReader::readSignature()
{
    if (readBytes(4) != QByteArrayView("TPF0", 4))
        throw EReadError(QString::fromUtf16(msg::InvalidStreamFormat));
}

std::uint8_t ComponentReader::readPrefix(std::int32_t *childPos)
{
    // Without a prefix nothing is consumed. At the end of the bytes this returns 0 too and leaves
    // the error to the next read.
    if (m_pos < 0 || m_pos >= m_data.size() || static_cast<std::uint8_t>(m_data[m_pos]) < 0xF0)
        return 0;
    const std::uint8_t flags = readByte() & 0x0F;
    if (flags & ffChildPos) {
        const std::int32_t pos = readInteger();
        if (childPos)
            *childPos = pos;
    }
    return flags;
}

ValueType ComponentReader::readValue()
{
    return static_cast<ValueType>(readByte());
}

ValueType ComponentReader::nextValue() const
{
    if (m_pos < 0 || m_pos >= m_data.size())
        readError();
    return static_cast<ValueType>(m_data[m_pos]);
}

bool ComponentReader::endOfList() const
{
    return nextValue() == ValueType::vaNull;
}

void ComponentReader::readListBegin()
{
    if (readValue() != ValueType::vaList)
        invalidValue();
}

void ComponentReader::readListEnd()
{
    if (readValue() != ValueType::vaNull)
        invalidValue();
}

std::int32_t ComponentReader::readInteger()
{
    // The signed casts extend the sign: a vaInt8 byte of 0xFF gives -1, not 255.
    switch (readValue()) {
    case ValueType::vaInt8: return static_cast<std::int8_t>(readByte());
    case ValueType::vaInt16: return qFromLittleEndian<std::int16_t>(readBytes(2).data());
    case ValueType::vaInt32: return qFromLittleEndian<std::int32_t>(readBytes(4).data());
    default: invalidValue();
    }
}

bool ComponentReader::readBoolean()
{
    return readValue() == ValueType::vaTrue;
}

QString ComponentReader::readStr()
{
    const std::uint8_t n = readByte();
    return decodeUtf8(readBytes(n));
}

QString ComponentReader::readIdent()
{
    const ValueType type = readValue();
    if (type == ValueType::vaIdent)
        return readStr();
    // Some identifiers are stored as a bare tag with no text behind it, so the name comes from the
    // table.
    for (const SpecialIdent &special : specialIdents) {
        if (special.type == type)
            return QString::fromLatin1(special.name);
    }
    invalidValue();
}

std::int32_t ComponentReader::readLength()
{
    const auto n = qFromLittleEndian<std::int32_t>(readBytes(4).data());
    // Only the sign is checked here; a length beyond the data is caught by the callers before they
    // take the bytes.
    if (n < 0)
        readError();
    return n;
}

QString ComponentReader::readString()
{
    return readStringAfter(readValue());
}

QString ComponentReader::readStringAfter(ValueType type)
{
    switch (type) {
    case ValueType::vaString: return m_decodeAnsi(readBytes(readByte()));
    case ValueType::vaLString: return m_decodeAnsi(readBytes(readLength()));
    case ValueType::vaUTF8String: return decodeUtf8(readBytes(readLength()));
    case ValueType::vaWString: {
        const std::int32_t count = readLength();
        // The count is in 16-bit units. Halving the remainder avoids doubling an unchecked count,
        // which could overflow a 32-bit qsizetype.
        if (count > (m_data.size() - m_pos) / 2)
            readError();
        const QByteArrayView bytes = readBytes(qsizetype(count) * 2);
        QString s(count, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(s.data());
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = qFromLittleEndian<char16_t>(bytes.data() + 2 * i);
        return s;
    }
    default: invalidValue();
    }
}

namespace {

bool isAsciiBytes(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Every ASCII byte, alone and all in a row, decodes to itself: then a string of ASCII bytes
// does too (a converter with shift states or lead bytes below 0x80 fails on one of them).
bool keepsAscii(AnsiDecoder decode)
{
    char all[128];
    QString expected(128, Qt::Uninitialized);
    for (int b = 0; b < 128; ++b) {
        all[b] = char(b);
        expected[b] = QChar(b);
        if (decode(QByteArrayView(all + b, 1)) != QStringView(expected).sliced(b, 1))
            return false;
    }
    return decode(QByteArrayView(all, 128)) == expected;
}

} // namespace

void ComponentReader::appendString(QString &out)
{
    const qsizetype start = m_pos;
    const ValueType type = readValue();
    if (type == ValueType::vaString || type == ValueType::vaLString) {
        const QByteArrayView bytes = readBytes(type == ValueType::vaString ? readByte() : readLength());
        if (isAsciiBytes(bytes)) {
            // The probe takes up to 129 decoder calls, so its result is kept in the reader.
            if (m_ansiKeepsAscii < 0)
                m_ansiKeepsAscii = keepsAscii(m_decodeAnsi) ? 1 : 0;
            if (m_ansiKeepsAscii) {
                out.append(QLatin1StringView(bytes));
                return;
            }
        }
    }
    // The attempt above may have consumed the tag and the bytes behind it; readString needs both,
    // so it starts again from the tag.
    m_pos = start;
    out += readString();
}

} // namespace tess
