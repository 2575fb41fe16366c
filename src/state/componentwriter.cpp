#include "componentwriter.h"

#include "exceptions.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace tess {

namespace {

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QByteArray le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

bool sameIgnoringAsciiCase(std::string_view a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

QByteArray resourceNameBytes(const QString &name)
{
    QString upper = name;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return upper.toUtf8().left(64);
}

void writeAll(QIODevice &device, QByteArrayView data)
{
    if (data.isEmpty())
        return;
    if (device.write(data.data(), data.size()) != data.size())
        throw EWriteError(QString::fromUtf16(msg::WriteError));
}

ResourceHeaderMark writeResourceHeader(QIODevice &device, const QString &resourceName)
{
    ResourceHeaderMark mark;
    QByteArray h;
    if (isAscii(resourceName)) {
        h.append("\xFF\x0A\x00", 3);
        h.append(resourceNameBytes(resourceName));
        h.append('\0');
        h.append("\x30\x10", 2);
        mark.sizeFieldPos = device.pos() + h.size();
        h.append(le32(0));
    } else {
        QString upper = resourceName.left(63);
        for (QChar &c : upper) {
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        }
        const auto m = static_cast<std::uint32_t>(upper.size() * 2);
        h.append("\x00\x00\x00\x00\x20\x00\x00\x00\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 16);
        h.append(16, '\0');
        mark.sizeFieldPos = device.pos() + h.size();
        h.append(le32(0));
        h.append(le32(m + 30));
        h.append("\xFF\xFF\x0A\x00", 4);
        for (QChar c : upper) {
            h.append(static_cast<char>(c.unicode() & 0xFF));
            h.append(static_cast<char>(c.unicode() >> 8));
        }
        h.append(2, '\0');
        h.append(le32(0));                 // data version
        h.append("\x00\x00\x09\x04", 4);   // memory flags, language 0x0409
        h.append(le32(0));                 // version
        h.append(le32(0));                 // characteristics
    }
    writeAll(device, h);
    mark.streamStart = device.pos();
    return mark;
}

void fixupResourceHeader(QIODevice &device, const ResourceHeaderMark &mark)
{
    const qint64 end = device.pos();
    const auto size = static_cast<std::uint32_t>(end - mark.streamStart);
    if (!device.seek(mark.sizeFieldPos))
        throw EWriteError(QString::fromUtf16(msg::WriteError));
    writeAll(device, le32(size));
    if (!device.seek(end))
        throw EWriteError(QString::fromUtf16(msg::WriteError));
}

ComponentWriter::ComponentWriter(QIODevice &device)
    : m_device(device)
{
}

void ComponentWriter::flush()
{
    writeAll(m_device, QByteArrayView(m_buffer.data(), m_used));
    m_used = 0;
}

void ComponentWriter::write(const void *data, qsizetype size)
{
    auto p = static_cast<const char *>(data);
    while (size > 0) {
        if (m_used == qsizetype(m_buffer.size()))
            flush();
        const qsizetype n = std::min(size, qsizetype(m_buffer.size()) - m_used);
        std::memcpy(m_buffer.data() + m_used, p, static_cast<std::size_t>(n));
        m_used += n;
        p += n;
        size -= n;
    }
}

void ComponentWriter::writeByte(std::uint8_t b)
{
    if (m_used == qsizetype(m_buffer.size()))
        flush();
    m_buffer[static_cast<std::size_t>(m_used++)] = static_cast<char>(b);
}

void ComponentWriter::writeSignature()
{
    write("TPF0", 4);
}

void ComponentWriter::writeInteger(std::int32_t value)
{
    if (value >= -128 && value <= 127) {
        writeValue(ValueType::vaInt8);
        writeByte(static_cast<std::uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        writeValue(ValueType::vaInt16);
        const auto v = qToLittleEndian(static_cast<std::int16_t>(value));
        write(&v, 2);
    } else {
        writeValue(ValueType::vaInt32);
        const auto v = qToLittleEndian(value);
        write(&v, 4);
    }
}

void ComponentWriter::writeInt64(std::int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX) {
        writeInteger(static_cast<std::int32_t>(value));
        return;
    }
    writeValue(ValueType::vaInt64);
    const auto v = qToLittleEndian(value);
    write(&v, 8);
}

void ComponentWriter::writeString(const QString &text)
{
    // One pass for the UTF-8 length; pure ASCII (the common case) is copied down directly.
    // A text with an unpaired surrogate has no UTF-8 form and keeps its code units.
    const qsizetype n = text.size();
    const bool ascii = QtPrivate::isAscii(QStringView(text));
    qsizetype b = ascii ? n : 0;
    bool unpaired = false;
    const auto *u = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; !ascii && i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            b += 1;
        } else {
            if (c < 0x800) {
                b += 2;
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
                b += 4;
                ++i;
            } else {
                unpaired = unpaired || QChar::isSurrogate(c);
                b += 3;
            }
        }
    }
    if (b < 2 * n && !unpaired) {
        if (!ascii) {
            const QByteArray utf8 = text.toUtf8();
            writeValue(ValueType::vaUTF8String);
            const auto len = qToLittleEndian(static_cast<std::int32_t>(utf8.size()));
            write(&len, 4);
            write(utf8.constData(), utf8.size());
            return;
        }
        if (b <= 255) {
            writeValue(ValueType::vaString);
            writeByte(static_cast<std::uint8_t>(b));
        } else {
            writeValue(ValueType::vaLString);
            const auto len = qToLittleEndian(static_cast<std::int32_t>(b));
            write(&len, 4);
        }
        for (qsizetype done = 0; done < n;) {
            if (m_used == qsizetype(m_buffer.size()))
                flush();
            const qsizetype k = std::min(n - done, qsizetype(m_buffer.size()) - m_used);
            char *out = m_buffer.data() + m_used;
            for (qsizetype i = 0; i < k; ++i)
                out[i] = static_cast<char>(u[done + i]);
            m_used += k;
            done += k;
        }
        return;
    }
    writeValue(ValueType::vaWString);
    const auto count = qToLittleEndian(static_cast<std::int32_t>(n));
    write(&count, 4);
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = qToLittleEndian(static_cast<std::uint16_t>(u[i]));
        write(&c, 2);
    }
}

void ComponentWriter::writeUtf8Str(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    writeUtf8Str(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void ComponentWriter::writeUtf8Str(std::string_view utf8)
{
    const std::size_t n = std::min(utf8.size(), shortStringMaxBytes);
    writeByte(static_cast<std::uint8_t>(n));
    write(utf8.data(), static_cast<qsizetype>(n));
}

void ComponentWriter::writeIdent(std::string_view ident)
{
    if (sameIgnoringAsciiCase(ident, "False"))
        writeValue(ValueType::vaFalse);
    else if (sameIgnoringAsciiCase(ident, "True"))
        writeValue(ValueType::vaTrue);
    else if (sameIgnoringAsciiCase(ident, "Null"))
        writeValue(ValueType::vaNull);
    else if (sameIgnoringAsciiCase(ident, "nil"))
        writeValue(ValueType::vaNil);
    else {
        writeValue(ValueType::vaIdent);
        writeUtf8Str(ident);
    }
}

void ComponentWriter::writeBoolean(bool value)
{
    writeValue(value ? ValueType::vaTrue : ValueType::vaFalse);
}

void ComponentWriter::writeFloat(double value)
{
    writeValue(ValueType::vaExtended);
    const auto bytes = encodeExtended(value);
    write(bytes.data(), 10);
}

void ComponentWriter::writeBinary(QByteArrayView data)
{
    writeValue(ValueType::vaBinary);
    const auto len = qToLittleEndian(static_cast<std::int32_t>(data.size()));
    write(&len, 4);
    write(data.data(), data.size());
}

void ComponentWriter::writeSet(std::span<const std::string_view> members, std::uint32_t bits)
{
    writeValue(ValueType::vaSet);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if ((bits >> i) & 1u)
            writeUtf8Str(members[i]);
    }
    writeByte(0);
}

std::array<std::uint8_t, 10> encodeExtended(double value)
{
    std::array<std::uint8_t, 10> out{};
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const bool negative = bits >> 63;
    const int exp = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint16_t e = 0;
    std::uint64_t mantissa = 0;
    if (exp == 0x7FF) {
        e = 0x7FFF;
        mantissa = (std::uint64_t{1} << 63) | (frac << 11);
    } else if (exp != 0) {
        e = static_cast<std::uint16_t>(exp - 1023 + 16383);
        mantissa = (std::uint64_t{1} << 63) | (frac << 11);
    } else if (frac != 0) {
        // A subnormal double is a normal extended number.
        int shift = 0;
        while (!(frac & (std::uint64_t{1} << 52))) {
            frac <<= 1;
            ++shift;
        }
        e = static_cast<std::uint16_t>(1 - 1023 - shift + 16383);
        mantissa = frac << 11;
    }
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    const std::uint16_t se = static_cast<std::uint16_t>(e | (negative ? 0x8000 : 0));
    out[8] = static_cast<std::uint8_t>(se & 0xFF);
    out[9] = static_cast<std::uint8_t>(se >> 8);
    return out;
}

double decodeExtended(std::span<const std::uint8_t, 10> bytes)
{
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[static_cast<std::size_t>(i)];
    const int se = bytes[8] | (bytes[9] << 8);
    const bool negative = se & 0x8000;
    const int e = se & 0x7FFF;
    double v;
    if (e == 0x7FFF) {
        v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else {
        v = std::ldexp(static_cast<double>(mantissa), e - 16383 - 63);
    }
    return negative ? -v : v;
}

} // namespace tess
