#pragma once
// Writes the values of a component stream. Output is collected in a 64 KiB
// buffer and handed to the device whenever it fills and on flush(); a 4 KiB
// buffer doubled the time to save a large pane.

#include "valuetype.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tess {

// Where the stream size of a resource header goes, for the patch afterwards.
struct ResourceHeaderMark
{
    qint64 sizeFieldPos = 0;
    qint64 streamStart = 0;
};

// The resource name bytes of a class name: a-z upper-cased, UTF-8, at most 64 bytes.
QByteArray resourceNameBytes(const QString &name);

// Writes the header directly to the device (stream size 0), in the 16-bit form
// for an ASCII name and the 32-bit form otherwise.
ResourceHeaderMark writeResourceHeader(QIODevice &device, const QString &resourceName);
// Stores the size of everything written after the header and returns to the end.
void fixupResourceHeader(QIODevice &device, const ResourceHeaderMark &mark);

// Writes all of data or raises EWriteError.
void writeAll(QIODevice &device, QByteArrayView data);

class ComponentWriter
{
public:
    explicit ComponentWriter(QIODevice &device);
    ComponentWriter(const ComponentWriter &) = delete;
    ComponentWriter &operator=(const ComponentWriter &) = delete;

    void writeSignature();
    void writeValue(ValueType type) { writeByte(static_cast<std::uint8_t>(type)); }
    void writeInteger(std::int32_t value);
    void writeString(const QString &text);
    // A short string: one length byte, then UTF-8 cut to 255 bytes.
    void writeUtf8Str(const QString &text);
    void writeUtf8Str(std::string_view utf8);
    void writeIdent(std::string_view ident);
    void writeBoolean(bool value);
    void writeListBegin() { writeValue(ValueType::vaList); }
    void writeListEnd() { writeValue(ValueType::vaNull); }
    void writeSet(std::span<const std::string_view> members, std::uint32_t bits);
    void writeByte(std::uint8_t b);
    void write(const void *data, qsizetype size);

    void flush();

private:
    QIODevice &m_device;
    std::array<char, 65536> m_buffer{};
    qsizetype m_used = 0;
};

} // namespace tess
