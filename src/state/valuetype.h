#pragma once
// The tag byte in front of every value of a component stream.

#include <cstddef>
#include <cstdint>

namespace tess {

enum class ValueType : std::uint8_t {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
    vaInt64, vaUTF8String, vaDouble
};
inline constexpr int valueTypeCount = 22;

// A short string (class and component names, property names, identifiers) holds at
// most this many bytes after its length byte.
inline constexpr std::size_t shortStringMaxBytes = 255;

// Filer flags of a record prefix (one byte 0xF0 | flags).
inline constexpr std::uint8_t ffInherited = 1;
inline constexpr std::uint8_t ffChildPos = 2;
inline constexpr std::uint8_t ffInline = 4;

} // namespace tess
