/*
 * Produces the bytes of a component resource: a header in one of two forms, then tagged values.
 * writeResourceHeader leaves the size field at zero and returns where it lies and where the stream
 * begins; once the stream is written, fixupResourceHeader fills the size in, which takes a
 * seekable device. ComponentWriter gathers output in a fixed buffer and passes it on when the
 * buffer is full, so flush has to be called before the device position is used. The value writers
 * choose the tag from the value itself, keeping numbers and text short.
 */
#include "componentwriter.h"

#include "exceptions.h"

#include <QtEndian>

#include <cstring>

namespace tess {

namespace {

QByteArray le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

bool isAscii(QStringView s)
{
    // No early exit: the loop vectorises, and most texts are ASCII to the end.
    char16_t bits = 0;
    for (QChar c : s)
        bits |= c.unicode();
    return bits < 0x80;
}

QLatin1StringView latin1(std::string_view s)
{
    return QLatin1StringView(s.data(), qsizetype(s.size()));
}

// Only a to z: the name's other letters keep their case.
QString asciiUpperCase(QString name)
{
    for (QChar &c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return name;
}

} // namespace

QByteArray resourceNameBytes(const QString &name)
{
    // The limit of 64 counts UTF-8 bytes and is applied after the conversion.
    return asciiUpperCase(name).toUtf8().left(64);
}

void writeAll(QIODevice &device, QByteArrayView data)
{
    if (data.isEmpty())
        return;
    // A partial write counts as a failure; the rest is not tried again.
    if (device.write(data.data(), data.size()) != data.size())
        throw EWriteError(QString::fromUtf16(msg::WriteError));
}

ResourceHeaderMark writeResourceHeader(QIODevice &device, const QString &resourceName)
{
    ResourceHeaderMark mark;
    QByteArray h;
    if (isAscii(resourceName)) {
        // The length is given because the bytes include a zero, at which a plain C string would
        // end.
        h.append("\xFF\x0A\x00", 3);
        h.append(resourceNameBytes(resourceName));
        h.append('\0');
        h.append("\x30\x10", 2);
        // The position is worked out before anything is written: for a name of 3 bytes at device
        // position 0 it is 9, and the stream starts at 13.
        mark.sizeFieldPos = device.pos() + h.size();
        h.append(le32(0));
    } else {
        const QString upper = asciiUpperCase(resourceName.left(63));
        const auto m = static_cast<std::uint32_t>(upper.size() * 2);
        h.append(reinterpret_cast<const char *>(emptyResourceEntry), sizeof emptyResourceEntry);
        mark.sizeFieldPos = device.pos() + h.size();
        h.append(le32(0));
        // The 30 covers the two size fields (8), the type (4), the name's terminator (2) and the
        // fixed fields after it (16). A name of 3 units gives 6 + 30 = 36, so the stream starts at
        // 32 + 36 = 68.
        h.append(le32(m + 30));
        h.append("\xFF\xFF\x0A\x00", 4);
        for (QChar c : upper) {
            // Writing the low byte first by hand gives little-endian units on every host.
            h.append(static_cast<char>(c.unicode() & 0xFF));
            h.append(static_cast<char>(c.unicode() >> 8));
        }
        h.append(2, '\0');
        h.append(le32(0)); // data version
        h.append("\x00\x00\x09\x04", 4); // memory flags, language 0x0409
        h.append(le32(0)); // version
        h.append(le32(0)); // characteristics
    }
    writeAll(device, h);
    mark.streamStart = device.pos();
    return mark;
}

void fixupResourceHeader(QIODevice &device, const ResourceHeaderMark &mark)
{
    // The device must stand at the end of the stream here, since the size is the distance from
    // streamStart to this position.
    const qint64 end = device.pos();
    const auto size = static_cast<std::uint32_t>(end - mark.streamStart);
    if (!device.seek(mark.sizeFieldPos))
        throw EWriteError(QString::fromUtf16(msg::WriteError));
    writeAll(device, le32(size));
    // Going back to the end lets the caller append more after the resource.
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
    // Reached only if the write succeeded; after an error the bytes are still counted as buffered.
    m_used = 0;
}

void ComponentWriter::write(const void *data, qsizetype size)
{
    auto p = static_cast<const char *>(data);
    // Data larger than the free space is split over several rounds. A buffer that has just become
    // full is not sent until another byte needs room or flush is called.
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
    // The narrowest tag that holds the value is used: 127 fits vaInt8, 128 takes vaInt16 and 40000
    // takes vaInt32.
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

void ComponentWriter::writeString(const QString &text)
{
    // One pass for the UTF-8 length; pure ASCII (the common case) is copied down directly.
    // A text with an unpaired surrogate has no UTF-8 form and keeps its code units.
    const qsizetype n = text.size();
    const bool ascii = isAscii(text);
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
                // A surrogate pair is two units but one character of four UTF-8 bytes, so the
                // second unit is skipped.
                b += 4;
                ++i;
            } else {
                unpaired = unpaired || QChar::isSurrogate(c);
                b += 3;
            }
        }
    }
    // UTF-8 must be strictly shorter than two bytes per unit. "aé" takes 3 bytes against 4 and
    // goes out as UTF-8; "é" alone ties at 2 and is written as vaWString, and so is an empty text,
    // at 0 against 0.
    if (b < 2 * n && !unpaired) {
        if (!ascii) {
            const QByteArray utf8 = text.toUtf8();
            writeValue(ValueType::vaUTF8String);
            const auto len = qToLittleEndian(static_cast<std::int32_t>(utf8.size()));
            write(&len, 4);
            write(utf8.constData(), utf8.size());
            return;
        }
        // vaString has a single length byte, so 255 is the longest text it can hold.
        if (b <= 255) {
            writeValue(ValueType::vaString);
            writeByte(static_cast<std::uint8_t>(b));
        } else {
            writeValue(ValueType::vaLString);
            const auto len = qToLittleEndian(static_cast<std::int32_t>(b));
            write(&len, 4);
        }
        // ASCII units are narrowed straight into the buffer, as much at a time as there is room
        // for.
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
    // The count is in 16-bit units, not bytes; readStringAfter doubles it.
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
    // A longer text is cut before its length is written, so the length byte and the bytes behind
    // it agree.
    const std::size_t n = std::min(utf8.size(), shortStringMaxBytes);
    writeByte(static_cast<std::uint8_t>(n));
    write(utf8.data(), static_cast<qsizetype>(n));
}

void ComponentWriter::writeIdent(std::string_view ident)
{
    // An identifier with a tag of its own is stored as that tag alone, whatever its case;
    // readIdent then returns the table's spelling.
    for (const SpecialIdent &special : specialIdents) {
        if (latin1(ident).compare(latin1(special.name), Qt::CaseInsensitive) == 0) {
            writeValue(special.type);
            return;
        }
    }
    writeValue(ValueType::vaIdent);
    writeUtf8Str(ident);
}

void ComponentWriter::writeBoolean(bool value)
{
    writeValue(value ? ValueType::vaTrue : ValueType::vaFalse);
}

void ComponentWriter::writeSet(std::span<const std::string_view> members, std::uint32_t bits)
{
    writeValue(ValueType::vaSet);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Bit i selects members[i]: bits of 5 write members 0 and 2. Bits beyond the last member
        // are dropped.
        if ((bits >> i) & 1u)
            writeUtf8Str(members[i]);
    }
    // This zero reads back as an empty name, which ends the set.
    writeByte(0);
}

} // namespace tess
