#pragma once
// The fixed parts of a component stream: the tag byte in front of every value, the
// identifiers that are tags of their own, and the bytes that open a 32-bit resource header.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tess {

enum class ValueType : std::uint8_t {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble
};

// Identifiers written as a tag alone, matched ignoring case.
struct SpecialIdent
{
    ValueType type;
    std::string_view name;
};
inline constexpr SpecialIdent specialIdents[] = {
    {ValueType::vaFalse, "False"},
    {ValueType::vaTrue, "True"},
    {ValueType::vaNull, "Null"},
    {ValueType::vaNil, "nil"},
};

// The empty resource entry in front of a 32-bit resource header.
inline constexpr std::uint8_t emptyResourceEntry[32] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
                                                        0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// A short string (class and component names, property names, identifiers) holds at
// most this many bytes after its length byte.
inline constexpr std::size_t shortStringMaxBytes = 255;

// The filer flag of a record prefix (one byte 0xF0 | flags) that a child position follows.
inline constexpr std::uint8_t ffChildPos = 2;

} // namespace tess
