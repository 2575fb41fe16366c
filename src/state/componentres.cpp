/*
 * Saves a MemoRecord as a component resource and loads it back, driven in both directions by the
 * property tables behind memoDescriptor. Writing walks the tables and emits a name and a value for
 * each property that differs from what a reader would assume, with nested objects flattened into
 * dotted names. Reading goes the other way: it takes a name from the stream, finds its descriptor
 * and hands the value to that descriptor's setter. The record counts as loading from just before
 * its name is applied until the closing step has taken over the parent's values. Entries take
 * effect one by one, so an error part way leaves the earlier ones in place.
 */
#include "componentres.h"

#include "componentreader.h"
#include "componentwriter.h"
#include "exceptions.h"
#include "memoproperties.h"

#include <QBuffer>

namespace tess {

namespace {

const QString memoClassName = QStringLiteral("TMemo");

[[noreturn]] void invalidValue()
{
    throw EReadError(QString::fromUtf16(msg::InvalidPropertyValue));
}

// ---- writing ----

bool atDefault(const PropDesc &p, const MemoRecord &r)
{
    switch (p.kind) {
    case PropKind::Integer:
    case PropKind::Enumeration:
    // An ordinal property without a declared default is written whatever its value.
    case PropKind::Set: return p.hasDefault && p.getOrd(r) == p.defaultValue;
    case PropKind::String: return p.getStr(r).isEmpty();
    // The object itself is not compared; writeEntries descends into it and tests its members one
    // by one.
    case PropKind::Object: return false;
    case PropKind::Reference: // the pane refers to no other component
    case PropKind::Event: // and has no handlers
        return true;
    }
    return true;
}

void writeName(ComponentWriter &w, const QString &prefix, std::string_view name)
{
    if (prefix.isEmpty()) {
        w.writeUtf8Str(name);
        return;
    }
    // The prefix already ends in a dot, so joining the two gives the full path.
    w.writeUtf8Str(prefix + QLatin1StringView(name.data(), qsizetype(name.size())));
}

void writeEntries(ComponentWriter &w, const ObjectDesc &o, const MemoRecord &r, const QString &prefix)
{
    for (const PropDesc &p : o.props) {
        // Besides defaults, this leaves out a property whose parent flag is set: its value belongs
        // to the parent, and storing it would make propertySet clear that flag on loading if the
        // setter reports a change.
        if (p.neverStored || (p.stored && !p.stored(r)) || (p.inherited && r.*(p.inherited->parentFlag)) ||
            atDefault(p, r))
            continue;
        switch (p.kind) {
        case PropKind::Integer: {
            const std::int32_t v = p.getOrd(r);
            // A number with a name in identMap is stored as that identifier, others as plain
            // integers; readOrdinal accepts both forms.
            const auto ident =
                std::find_if(p.identMap.begin(), p.identMap.end(), [v](const IdentPair &i) { return i.value == v; });
            writeName(w, prefix, p.name);
            if (ident != p.identMap.end())
                w.writeIdent(ident->name);
            else
                w.writeInteger(v);
            break;
        }
        case PropKind::Enumeration:
            writeName(w, prefix, p.name);
            // The ordinal is used directly as an index, so it must lie within names.
            w.writeIdent(p.names[static_cast<std::size_t>(p.getOrd(r))]);
            break;
        case PropKind::Set:
            writeName(w, prefix, p.name);
            w.writeSet(p.names, static_cast<SetBits>(p.getOrd(r)));
            break;
        case PropKind::String:
            writeName(w, prefix, p.name);
            w.writeString(p.getStr(r));
            break;
        case PropKind::Object:
            // A nested object gets no entry of its own. With an outer property "A" and a member
            // "B", the recursion writes the single name "A.B", which applyEntry splits again.
            writeEntries(w, *p.nested, r, prefix + QLatin1StringView(p.name.data(), qsizetype(p.name.size())) + u'.');
            break;
        case PropKind::Reference:
        case PropKind::Event: break;
        }
    }
    for (const DefinedEntry &e : o.defined) {
        if (e.hasData(r)) {
            writeName(w, prefix, e.name);
            e.write(w, r);
        }
    }
}

// ---- reading ----

template <typename Range>
auto findByName(const Range &range, const QString &name)
{
    return std::find_if(std::begin(range), std::end(range),
                        [&name](const auto &item) { return sameName(item.name, name); });
}

std::int32_t readOrdinal(ComponentReader &rd, const PropDesc &p)
{
    switch (p.kind) {
    case PropKind::Integer: {
        // The tag is only peeked at, because readInteger has to read it itself and rejects
        // vaIdent.
        if (rd.nextValue() != ValueType::vaIdent)
            return rd.readInteger();
        rd.readValue();
        const QString ident = rd.readStr();
        const auto it = findByName(p.identMap, ident);
        if (it == p.identMap.end())
            invalidValue();
        return it->value;
    }
    case PropKind::Enumeration: {
        const QString ident = rd.readIdent();
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (sameName(p.names[i], ident))
                return static_cast<std::int32_t>(i);
        }
        // Out-of-range ordinals are never stored.
        invalidValue();
    }
    case PropKind::Set: {
        if (rd.readValue() != ValueType::vaSet)
            invalidValue();
        SetBits bits = 0;
        // The set ends at an empty name, which is the single zero byte that writeSet puts after
        // the members.
        for (QString member = rd.readStr(); !member.isEmpty(); member = rd.readStr()) {
            std::size_t i = 0;
            while (i < p.names.size() && !sameName(p.names[i], member))
                ++i;
            if (i == p.names.size())
                invalidValue();
            // Bit i stands for names[i], so members 0 and 2 give 1 | 4 = 5. A repeated member
            // changes nothing.
            bits |= SetBits{1} << i;
        }
        return static_cast<std::int32_t>(bits);
    }
    default: invalidValue();
    }
}

void propertySet(const PropDesc &p, MemoRecord &r, const ReadContext &c, bool changed)
{
    // A value of its own detaches the pane from its parent's value.
    if (changed && p.inherited)
        r.*(p.inherited->parentFlag) = false;
    // The hook also runs when the value stayed the same; changed tells it which case it has.
    if (p.onSet)
        p.onSet(r, c, changed);
}

void readProperty(ComponentReader &rd, const PropDesc &p, MemoRecord &r, const ReadContext &c)
{
    switch (p.kind) {
    case PropKind::Integer:
    case PropKind::Enumeration:
    case PropKind::Set: {
        // The value is decoded in full before the setter runs, so a malformed one raises with the
        // property still untouched.
        const std::int32_t v = readOrdinal(rd, p);
        propertySet(p, r, c, p.setOrd(r, c, v));
        return;
    }
    case PropKind::String: propertySet(p, r, c, p.setStr(r, c, rd.readString())); return;
    case PropKind::Reference: {
        // No component of the main window is of a class these can refer to, so a
        // named one stays unresolved, as an unknown reference does.
        const ValueType t = rd.readValue();
        if (t == ValueType::vaNil)
            return;
        if (t == ValueType::vaIdent) {
            rd.readStr();
            return;
        }
        invalidValue();
    }
    case PropKind::Event:
        if (rd.readValue() != ValueType::vaNil)
            invalidValue(); // the pane has no handler methods to name
        return;
    case PropKind::Object:
        // A nested object takes entries for its members, not a value of its own.
        invalidValue();
    }
}

[[noreturn]] void unknownProperty(const QString &name)
{
    throw EReadError(QString::fromUtf16(msg::UnknownProperty).arg(name));
}

void applyEntry(ComponentReader &rd, MemoRecord &r, const ReadContext &c, const QString &path)
{
    const QStringList parts = path.split(u'.');
    const ObjectDesc *current = &memoDescriptor();
    // Walks down through all parts but the last. A path without a dot skips the loop, and split
    // returns at least one part, so parts.back() below is valid.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto p = findByName(current->props, parts[i]);
        if (p == current->props.end()) {
            // A part that is no property may still belong to a defined entry with a dot in its
            // name, so the whole path is looked up.
            const auto e = findByName(current->defined, path);
            if (e == current->defined.end())
                unknownProperty(path);
            e->read(rd, r);
            return;
        }
        if (p->kind != PropKind::Object)
            throw EReadError(QString::fromUtf16(msg::InvalidPropertyPath));
        current = p->nested;
    }
    const QString &last = parts.back();
    const auto p = findByName(current->props, last);
    if (p != current->props.end()) {
        readProperty(rd, *p, r, c);
        return;
    }
    const auto e = findByName(current->defined, last);
    if (e == current->defined.end())
        unknownProperty(last);
    e->read(rd, r);
}

void applyRootName(MemoRecord &r, const ReadContext &c, const QString &stored)
{
    QString name = stored;
    auto takenByWindow = [&c](const QString &n) {
        return std::any_of(c.windowNames.begin(), c.windowNames.end(),
                           [&n](const QString &w) { return w.compare(n, Qt::CaseInsensitive) == 0; });
    };
    // The number is added to the stored name, not to the previous try: if "Memo" and "Memo_1" are
    // taken, the result is "Memo_2".
    for (int i = 1; takenByWindow(name); ++i)
        name = stored + u'_' + QString::number(i);
    // Validation comes before the assignment, so a refused name leaves the old one in the record.
    validateRename(r, c, name);
    r.name = name;
}

// The loaded notification.
void loaded(MemoRecord &r, const ReadContext &c)
{
    // The parent's values are taken while the record still counts as loading; the flag is cleared
    // afterwards.
    takeInheritedValues(r, c.parent);
    r.loading = false;
}

} // namespace

void writeComponentRes(QIODevice &device, const QString &resourceName, const MemoRecord &record)
{
    const ResourceHeaderMark mark = writeResourceHeader(device, resourceName);
    ComponentWriter w(device);
    w.writeSignature();
    w.writeUtf8Str(memoClassName);
    w.writeUtf8Str(record.name);
    writeEntries(w, memoDescriptor(), record, QString());
    // The first zero ends the property list, the second the list of child components, which is
    // empty here.
    w.writeByte(0);
    w.writeByte(0);
    // The size is worked out from the device position, so buffered bytes must reach the device
    // before the header is patched.
    w.flush();
    fixupResourceHeader(device, mark);
}

void writeComponentRes(QByteArray &out, const QString &resourceName, const MemoRecord &record)
{
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadWrite);
    // Starting at the end keeps what out already holds; the positions in the header mark then
    // count from the start of the array.
    buffer.seek(out.size());
    writeComponentRes(buffer, resourceName, record);
}

void readComponentRes(QByteArrayView in, MemoRecord &record, const ReadContext &context)
{
    ComponentReader rd(in, readResHeader(in), context.decodeAnsi);
    rd.readSignature();
    rd.readPrefix();
    rd.readStr(); // the stored class name plays no part
    record.loading = true;
    applyRootName(record, context, rd.readStr());
    while (!rd.endOfList()) {
        const QString path = rd.readStr();
        // Errors of an entry are raised again as EReadError with the component and path added,
        // whatever their own class was. The path is read outside the try, so a failure there keeps
        // its original message.
        try {
            applyEntry(rd, record, context, path);
        } catch (const Exception &e) {
            throw EReadError(
                QString::fromUtf16(msg::ErrorReading)
                    .arg(record.name.isEmpty() ? memoClassName : record.name, QStringLiteral("."), path, e.message()));
        }
    }
    rd.readByte();
    // Anything but a second zero here starts a child component. None can be created, so its class
    // name goes into the error.
    if (!rd.endOfList()) {
        rd.readPrefix();
        throw EClassNotFound(QString::fromUtf16(msg::ClassNotFound).arg(rd.readStr()));
    }
    rd.readByte();
    loaded(record, context);
}

} // namespace tess
