#pragma once
// The editor pane's property descriptors: one table per object, read by both the
// writer and the reader of its record.

#include "memorecord.h"

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

namespace tess {

class ComponentReader;
class ComponentWriter;
struct ParentValues;
struct ReadContext;

enum class PropKind : std::uint8_t { Integer, Enumeration, Set, String, Object, Reference, Event };

struct IdentPair
{
    std::int32_t value;
    std::string_view name;
};

struct ObjectDesc;

// A property that takes its parent's value while its Parent... flag is set: the flag keeps
// it out of the record, setting it clears the flag, and once a record has been read every
// such property whose flag is still set takes the parent's value.
struct InheritedProperty
{
    bool MemoRecord::*parentFlag;
    void (*takeFromParent)(MemoRecord &, const ParentValues &);
};

// Called after a property was set by a read; changed tells whether its value moved.
using SetHook = void (*)(MemoRecord &, const ReadContext &, bool changed);

struct PropDesc
{
    std::string_view name;
    PropKind kind;
    std::span<const std::string_view> names{}; // enumeration values or set members
    std::span<const IdentPair> identMap{};
    bool hasDefault = false;
    std::int32_t defaultValue = 0;
    bool neverStored = false;
    bool (*stored)(const MemoRecord &) = nullptr; // nullptr: always considered
    std::int32_t (*getOrd)(const MemoRecord &) = nullptr;
    bool (*setOrd)(MemoRecord &, const ReadContext &, std::int32_t) = nullptr; // true if it changed
    const QString &(*getStr)(const MemoRecord &) = nullptr;
    bool (*setStr)(MemoRecord &, const ReadContext &, const QString &) = nullptr;
    SetHook onSet = nullptr;
    const ObjectDesc *nested = nullptr;
    const InheritedProperty *inherited = nullptr;
};

struct DefinedEntry
{
    std::string_view name;
    bool (*hasData)(const MemoRecord &);
    void (*write)(ComponentWriter &, const MemoRecord &);
    void (*read)(ComponentReader &, MemoRecord &);
};

struct ObjectDesc
{
    std::span<const PropDesc> props;
    std::span<const DefinedEntry> defined;
};

const ObjectDesc &memoDescriptor();

// Every inherited property whose Parent... flag is set takes the parent's value.
void takeInheritedValues(MemoRecord &record, const ParentValues &parent);

// The identifier map of colours (Color, Font.Color).
std::span<const IdentPair> colourIdentifiers();

// Names compared as the reader compares them: ignoring case.
bool sameName(std::string_view ascii, const QString &name);

// Windows' MulDiv: a * b / c rounded to nearest, halves away from zero.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The component name rules shared by the record head and the Name property:
// exact match keeps it, else it must be empty or an identifier and not taken.
void validateRename(const MemoRecord &record, const ReadContext &context, const QString &name);

} // namespace tess
