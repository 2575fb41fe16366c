/*
 * Builds the tables that describe how a MemoRecord travels to and from a component stream. Small
 * helper templates turn pointers to members into property descriptors with accessors, and wrapper
 * functions add one further rule each, such as an identifier map, a storage test or a link to a
 * parent value. The descriptors are gathered into nested tables, with custom entries for values
 * that need their own read and write code, and memoDescriptor() hands out the root.
 * takeInheritedValues() walks the same root table to copy values from the parent, so a property's
 * inheritance is declared once. The remaining functions compare names, scale numbers and check a
 * new component name before it is stored.
 */
#include "memoproperties.h"

#include "componentreader.h"
#include "componentwriter.h"
#include "editortext.h"
#include "exceptions.h"
#include "readcontext.h"

#include <array>
#include <optional>
#include <type_traits>

namespace tess {

namespace {

// Follows a path of member pointers from left to right by a fold: field<&MemoRecord::font,
// &FontRecord::height>(r) is (r.*font).*height, that is r.font.height. The constness of r carries
// over to the result, so the same helper serves getters and setters.
template <auto... Members, typename R>
constexpr auto &field(R &r)
{
    return (r.*....*Members);
}

// Integers, enumerations, booleans and sets all share this one accessor pair and cross it as a
// 32-bit integer. The member path is a template argument, so the lambdas capture nothing and the
// descriptor can be built at compile time.
template <auto... Members>
constexpr PropDesc ordinal(std::string_view name, PropKind kind, std::optional<std::int32_t> def = std::nullopt,
                           std::span<const std::string_view> names = {})
{
    PropDesc d{.name = name, .kind = kind, .names = names};
    // Zero is a real default for many properties, so a missing default is told by the empty
    // optional and not by a special number.
    if (def) {
        d.hasDefault = true;
        d.defaultValue = *def;
    }
    d.getOrd = [](const MemoRecord &r) { return static_cast<std::int32_t>(field<Members...>(r)); };
    d.setOrd = [](MemoRecord &r, const ReadContext &, std::int32_t v) {
        auto &f = field<Members...>(r);
        using T = std::remove_cvref_t<decltype(f)>;
        // The conversion to the field's own type comes before the comparison, so that both sides
        // are compared as they would be stored. For a bool field holding true, an incoming 2
        // becomes true and counts as no change.
        const T nv = static_cast<T>(v);
        // The result tells whether the field changed; an equal value leaves the record untouched.
        if (f == nv)
            return false;
        f = nv;
        return true;
    };
    return d;
}

template <auto... Members>
constexpr PropDesc integer(std::string_view name, std::optional<std::int32_t> def = std::nullopt)
{
    return ordinal<Members...>(name, PropKind::Integer, def);
}

template <auto... Members>
constexpr PropDesc enumeration(std::string_view name, std::span<const std::string_view> names,
                               std::optional<std::int32_t> def = std::nullopt)
{
    return ordinal<Members...>(name, PropKind::Enumeration, def, names);
}

// Declared ahead of its definition, which needs booleanNames from further down. The default
// argument belongs here alone, because C++ does not allow the definition to repeat it.
template <auto... Members>
constexpr PropDesc boolean(std::string_view name, std::optional<bool> def = std::nullopt);

// The set's bits pass through the integer accessors as one mask, so a default set is converted to
// the same 32-bit form.
template <auto... Members>
constexpr PropDesc set(std::string_view name, std::span<const std::string_view> members,
                       std::optional<SetBits> def = std::nullopt)
{
    return ordinal<Members...>(name, PropKind::Set,
                               def ? std::optional<std::int32_t>(static_cast<std::int32_t>(*def)) : std::nullopt,
                               members);
}

template <auto... Members>
constexpr PropDesc string(std::string_view name)
{
    PropDesc d{.name = name, .kind = PropKind::String};
    // The written-out return type matters: without it the lambda would return a QString by value.
    // The reference points into the record and must not outlive it.
    d.getStr = [](const MemoRecord &r) -> const QString & { return field<Members...>(r); };
    d.setStr = [](MemoRecord &r, const ReadContext &, const QString &v) {
        QString &f = field<Members...>(r);
        if (f == v)
            return false;
        f = v;
        return true;
    };
    return d;
}

// Only the address of the nested table is kept, so it has to live as long as the descriptor; the
// tables passed here are at namespace scope.
constexpr PropDesc object(std::string_view name, const ObjectDesc &nested)
{
    return PropDesc{.name = name, .kind = PropKind::Object, .nested = &nested};
}

// Carries a name and a kind but no accessors: the record holds no value for such a property. The
// same goes for event().
constexpr PropDesc reference(std::string_view name)
{
    return PropDesc{.name = name, .kind = PropKind::Reference};
}

constexpr PropDesc event(std::string_view name)
{
    return PropDesc{.name = name, .kind = PropKind::Event};
}

// Like the wrappers after it, this takes the descriptor by value and returns the altered copy, so
// calls can be nested around one another and the innermost builds the descriptor.
constexpr PropDesc mapped(PropDesc d, std::span<const IdentPair> map)
{
    d.identMap = map;
    return d;
}

constexpr PropDesc stored(PropDesc d, bool (*rule)(const MemoRecord &))
{
    d.stored = rule;
    return d;
}

// Only marks the property; its accessors stay in place, so a value can still be set through the
// descriptor.
constexpr PropDesc never(PropDesc d)
{
    d.neverStored = true;
    return d;
}

constexpr PropDesc hooked(PropDesc d, SetHook hook)
{
    d.onSet = hook;
    return d;
}

// Keeps a pointer to the rule, so several descriptors can share one InheritedProperty, as the font
// properties do.
constexpr PropDesc inherits(PropDesc d, const InheritedProperty &from)
{
    d.inherited = &from;
    return d;
}

// The order is fixed by the conversion of bool to an integer: false gives 0 and true gives 1.
constexpr std::string_view booleanNames[] = {"False", "True"};

template <auto... Members>
constexpr PropDesc boolean(std::string_view name, std::optional<bool> def)
{
    return ordinal<Members...>(name, PropKind::Enumeration,
                               def ? std::optional<std::int32_t>(*def ? 1 : 0) : std::nullopt, booleanNames);
}

// These name lists hold no numbers of their own, so a name's place, counted from 0, has to match
// its ordinal. A name put in the middle would shift those behind it.
constexpr std::string_view helpTypeNames[] = {"htKeyword", "htContext"};
constexpr std::string_view alignNames[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
constexpr std::string_view alignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr std::string_view bevelCutNames[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
constexpr std::string_view bevelKindNames[] = {"bkNone", "bkTile", "bkSoft", "bkFlat"};
constexpr std::string_view biDiModeNames[] = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                              "bdRightToLeftReadingOnly"};
constexpr std::string_view borderStyleNames[] = {"bsNone", "bsSingle"};
constexpr std::string_view charCaseNames[] = {"ecNormal", "ecUpperCase", "ecLowerCase"};
constexpr std::string_view dragKindNames[] = {"dkDrag", "dkDock"};
constexpr std::string_view dragModeNames[] = {"dmManual", "dmAutomatic"};
constexpr std::string_view imeModeNames[] = {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha",   "imAlpha",
                                             "imHira",    "imSKata", "imKata", "imChinese",  "imSHanguel", "imHanguel"};
constexpr std::string_view scrollStyleNames[] = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
constexpr std::string_view fontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};

constexpr std::string_view anchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};
constexpr std::string_view bevelEdgeNames[] = {"beLeft", "beTop", "beRight", "beBottom"};
constexpr std::string_view fontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::string_view gestureNames[] = {"igZoom", "igPan", "igRotate", "igTwoFingerTap", "igPressAndTap"};
constexpr std::string_view gestureOptionNames[] = {"igoPanSingleFingerHorizontal", "igoPanSingleFingerVertical",
                                                   "igoPanInertia", "igoPanGutter", "igoParentPassthrough"};
constexpr std::string_view tabletOptionNames[] = {"toPressAndHold",   "toPenTapFeedback",  "toPenBarrelFeedback",
                                                  "toTouchUIForceOn", "toTouchUIForceOff", "toTouchSwitch",
                                                  "toFlicks",         "toSmoothScrolling", "toFlickFallbackKeys"};

// Sets the top byte to 0xFF, which keeps these values apart from plain colours, whose top byte is
// 0. sys(5) is 0xFF000005, or -16777211 as a signed integer, so code that handles colours must
// expect negative numbers.
constexpr std::int32_t sys(std::uint32_t index)
{
    return static_cast<std::int32_t>(0xFF000000u | index);
}

// Plain colours have red in the lowest byte and blue in the third: 0x0000FF is clRed and 0xFF0000
// is clBlue. The system indexes go from 24 to 26, so sys(25) has no name here.
constexpr IdentPair colorMap[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {sys(0), "clScrollBar"},
    {sys(1), "clBackground"},
    {sys(2), "clActiveCaption"},
    {sys(3), "clInactiveCaption"},
    {sys(4), "clMenu"},
    {sys(5), "clWindow"},
    {sys(6), "clWindowFrame"},
    {sys(7), "clMenuText"},
    {sys(8), "clWindowText"},
    {sys(9), "clCaptionText"},
    {sys(10), "clActiveBorder"},
    {sys(11), "clInactiveBorder"},
    {sys(12), "clAppWorkSpace"},
    {sys(13), "clHighlight"},
    {sys(14), "clHighlightText"},
    {sys(15), "clBtnFace"},
    {sys(16), "clBtnShadow"},
    {sys(17), "clGrayText"},
    {sys(18), "clBtnText"},
    {sys(19), "clInactiveCaptionText"},
    {sys(20), "clBtnHighlight"},
    {sys(21), "cl3DDkShadow"},
    {sys(22), "cl3DLight"},
    {sys(23), "clInfoText"},
    {sys(24), "clInfoBk"},
    {sys(26), "clHotLight"},
    {sys(27), "clGradientActiveCaption"},
    {sys(28), "clGradientInactiveCaption"},
    {sys(29), "clMenuHighlight"},
    {sys(30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table has to
// change the count too.
static_assert(std::size(colorMap) == 52);

// The numbers have wide gaps, so a charset such as 3 has no identifier in this table.
constexpr IdentPair charsetMap[] = {
    {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},   {2, "SYMBOL_CHARSET"},    {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"},    {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},
    {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"}, {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"},      {186, "BALTIC_CHARSET"},  {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},
    {238, "EASTEUROPE_CHARSET"},  {255, "OEM_CHARSET"},
};
static_assert(std::size(charsetMap) == 18);

// The value -22 is listed twice, so both names lead to the same cursor. A search by value from the
// front meets crSizeAll first, which makes the order of these two rows matter.
constexpr IdentPair cursorMap[] = {
    {0, "crDefault"},   {-2, "crArrow"},    {-3, "crCross"},     {-4, "crIBeam"},    {-6, "crSizeNESW"},
    {-7, "crSizeNS"},   {-8, "crSizeNWSE"}, {-9, "crSizeWE"},    {-10, "crUpArrow"}, {-11, "crHourGlass"},
    {-12, "crDrag"},    {-13, "crNoDrop"},  {-14, "crHSplit"},   {-15, "crVSplit"},  {-16, "crMultiDrag"},
    {-17, "crSQLWait"}, {-18, "crNo"},      {-19, "crAppStart"}, {-20, "crHelp"},    {-21, "crHandPoint"},
    {-22, "crSizeAll"}, {-22, "crSize"},
};
static_assert(std::size(cursorMap) == 22);

// Pairs a flag of the record with a function that copies one value from the parent. Both members
// are template arguments, so the copying lambda needs no captured state and the rule can be a
// constant.
template <auto Value, auto ParentValue>
constexpr InheritedProperty inheritedFrom(bool MemoRecord::*flag)
{
    return {flag, [](MemoRecord &r, const ParentValues &p) { r.*Value = p.*ParentValue; }};
}

// The Parent... properties and what each of them takes from the parent.
constexpr InheritedProperty parentBiDiMode =
    inheritedFrom<&MemoRecord::biDiMode, &ParentValues::biDiMode>(&MemoRecord::parentBiDiMode);
constexpr InheritedProperty parentColor =
    inheritedFrom<&MemoRecord::color, &ParentValues::color>(&MemoRecord::parentColor);
constexpr InheritedProperty parentCtl3D =
    inheritedFrom<&MemoRecord::ctl3D, &ParentValues::ctl3D>(&MemoRecord::parentCtl3D);
constexpr InheritedProperty parentDoubleBuffered =
    inheritedFrom<&MemoRecord::doubleBuffered, &ParentValues::doubleBuffered>(&MemoRecord::parentDoubleBuffered);
// The font is copied as one whole record, so a single rule covers its name, height, style and the
// rest.
constexpr InheritedProperty parentFont = inheritedFrom<&MemoRecord::font, &ParentValues::font>(&MemoRecord::parentFont);
constexpr InheritedProperty parentShowHint =
    inheritedFrom<&MemoRecord::showHint, &ParentValues::showHint>(&MemoRecord::parentShowHint);

// The accessors of a nested table still take the whole MemoRecord, which is why each path starts
// at the outer record and then steps into the part.
constexpr PropDesc marginsProps[] = {
    integer<&MemoRecord::margins, &MarginsRecord::left>("Left", 3),
    integer<&MemoRecord::margins, &MarginsRecord::top>("Top", 3),
    integer<&MemoRecord::margins, &MarginsRecord::right>("Right", 3),
    integer<&MemoRecord::margins, &MarginsRecord::bottom>("Bottom", 3),
};
constexpr ObjectDesc marginsDesc{marginsProps, {}};

constexpr PropDesc constraintsProps[] = {
    integer<&MemoRecord::constraints, &ConstraintsRecord::maxHeight>("MaxHeight", 0),
    integer<&MemoRecord::constraints, &ConstraintsRecord::maxWidth>("MaxWidth", 0),
    integer<&MemoRecord::constraints, &ConstraintsRecord::minHeight>("MinHeight", 0),
    integer<&MemoRecord::constraints, &ConstraintsRecord::minWidth>("MinWidth", 0),
};
constexpr ObjectDesc constraintsDesc{constraintsProps, {}};

// An alternative way to set the font height. It has no getter and is never stored, since Height
// already holds the same information.
PropDesc fontSize()
{
    PropDesc d{.name = "Size", .kind = PropKind::Integer, .neverStored = true};
    d.setOrd = [](MemoRecord &r, const ReadContext &c, std::int32_t size) {
        // Converts points to pixels at 72 points to the inch and stores the height as a negative
        // number. Size 10 at 96 pixels per inch gives 960 / 72, rounded to 13, so the height
        // becomes -13.
        const std::int32_t h = -mulDiv(size, c.pixelsPerInch, 72);
        if (h == r.font.height)
            return false;
        r.font.height = h;
        return true;
    };
    // Size writes into the same font record as the other font properties, so it hangs on the same
    // parent flag.
    d.inherited = &parentFont;
    return d;
}

// Const and not constexpr, because fontSize() is an ordinary function. Every row is tied to
// parentFont, since taking the parent's font replaces all of these values together.
const PropDesc fontProps[] = {
    inherits(mapped(integer<&MemoRecord::font, &FontRecord::charset>("Charset"), charsetMap), parentFont),
    inherits(mapped(integer<&MemoRecord::font, &FontRecord::color>("Color"), colorMap), parentFont),
    inherits(integer<&MemoRecord::font, &FontRecord::height>("Height"), parentFont),
    inherits(string<&MemoRecord::font, &FontRecord::name>("Name"), parentFont),
    inherits(integer<&MemoRecord::font, &FontRecord::orientation>("Orientation", 0), parentFont),
    inherits(enumeration<&MemoRecord::font, &FontRecord::pitch>("Pitch", fontPitchNames, 0), parentFont),
    fontSize(),
    inherits(set<&MemoRecord::font, &FontRecord::style>("Style", fontStyleNames), parentFont),
};
const ObjectDesc fontDesc{fontProps, {}};

// One rule serves both ParentTabletOptions and TabletOptions, so the flag and the options it
// governs pass or fail the storage test together: both pass once the flag is false.
bool tabletOptionsStored(const MemoRecord &r)
{
    return !r.touch.parentTabletOptions;
}

constexpr PropDesc touchProps[] = {
    reference("GestureManager"),
    set<&MemoRecord::touch, &TouchRecord::interactiveGestures>(
        "InteractiveGestures", gestureNames, setOf(TInteractiveGesture::igPan, TInteractiveGesture::igPressAndTap)),
    set<&MemoRecord::touch, &TouchRecord::interactiveGestureOptions>(
        "InteractiveGestureOptions", gestureOptionNames,
        setOf(TInteractiveGestureOption::igoPanSingleFingerVertical, TInteractiveGestureOption::igoPanInertia,
              TInteractiveGestureOption::igoPanGutter, TInteractiveGestureOption::igoParentPassthrough)),
    stored(boolean<&MemoRecord::touch, &TouchRecord::parentTabletOptions>("ParentTabletOptions", true),
           tabletOptionsStored),
    stored(set<&MemoRecord::touch, &TouchRecord::tabletOptions>("TabletOptions", tabletOptionNames),
           tabletOptionsStored),
};
constexpr ObjectDesc touchDesc{touchProps, {}};

// The lines up to the list's end as TMemoStrings::assign would join them, each decoded straight
// into the joined text.
void readJoinedLines(ComponentReader &rd, JoinedLines &joined)
{
    // Starting from a clean state makes a second list replace the first instead of adding to it.
    joined.read = true;
    joined.tooLarge = false;
    joined.text = QString();
    // No line gives more units than its bytes in the stream, tag and length included; pages of
    // the reserve that stay unused are never touched.
    joined.text.reserve(std::min(rd.remaining(), joined.capacity + 2));
    // Counted apart from the size of the text, because the limit applies to what editorLength()
    // reports for each line plus 2 for its line break.
    qsizetype length = 0;
    // The loop stops at the end of the list and leaves closing it to the caller, which calls
    // readListEnd() next.
    while (!rd.endOfList()) {
        // Once the limit is passed, the remaining strings are read and dropped. Stopping early
        // would leave the reader in the middle of the list, and readListEnd() would not find its
        // end.
        if (joined.tooLarge) {
            rd.readString(); // read on for the errors it raises, as the list read does
            continue;
        }
        // Remembers where this line begins, so that it can be cut or taken back after it has been
        // decoded in place.
        const qsizetype start = joined.text.size();
        rd.appendString(joined.text);
        // This view points into joined.text, so it may be used only until the text is changed; the
        // code below needs just its size by then.
        const QStringView line = cutAtNul(QStringView(joined.text).sliced(start));
        length += editorLength(line) + 2;
        // Reaching the capacity exactly is allowed. With a capacity of 10, lines of editor length
        // 4 and 2 add up to 6 + 4 = 10 and fit; one more empty line makes 12 and is refused.
        if (length > joined.capacity) {
            // Takes back only the line that did not fit. The text keeps the whole lines before it,
            // and no later line is added, however short.
            joined.text.truncate(start);
            joined.tooLarge = true;
            continue;
        }
        // Removes whatever cutAtNul() left out of the line before the break is added. Each line
        // gets a break, the last one included.
        joined.text.truncate(start + line.size());
        joined.text += QStringLiteral("\r\n");
    }
}

// Each entry holds a name, a test for whether there is something to write, a writer and a reader.
// Writer and reader must agree on the order and types of the values, because nothing else
// describes their layout.
const DefinedEntry linesEntries[] = {
    {"Strings", [](const MemoRecord &r) { return !r.lines.isEmpty(); },
     [](ComponentWriter &w, const MemoRecord &r) {
         w.writeListBegin();
         for (const QString &line : r.lines)
             w.writeString(line);
         w.writeListEnd();
     },
     [](ComponentReader &rd, MemoRecord &r) {
         rd.readListBegin();
         // Cleared in both branches below, so old lines never survive a read.
         r.lines.clear();
         // When the joined form is wanted, r.lines stays empty and the text is found only in
         // r.joinedLines. The test above looks at r.lines alone, so after such a read it reports
         // nothing to write.
         if (r.joinedLines.wanted) {
             readJoinedLines(rd, r.joinedLines);
         } else {
             while (!rd.endOfList())
                 r.lines.append(rd.readString());
         }
         rd.readListEnd();
     }},
};
const ObjectDesc linesDesc{{}, linesEntries};

// An explicit bound is kept apart only where nothing pins that side.
bool explicitSideFree(const MemoRecord &r, bool free)
{
    // Nothing is kept while the record is loading. After that, any alignment other than alNone is
    // enough by itself, and without one the caller's anchor test decides.
    return !r.loading && (r.align != TAlign::alNone || free);
}

const DefinedEntry memoEntries[] = {
    {"IsControl", [](const MemoRecord &r) { return r.isControl; },
     [](ComponentWriter &w, const MemoRecord &r) { w.writeBoolean(r.isControl); },
     [](ComponentReader &rd, MemoRecord &r) { r.isControl = rd.readBoolean(); }},
    {"ExplicitLeft",
     [](const MemoRecord &r) {
         // Left counts as free when the left anchor is missing. With alNone, left 10 and
         // explicitLeft 20, the value is stored if only akRight is set and left out if akLeft is
         // set.
         return r.explicitLeft != r.left && explicitSideFree(r, !hasMember(r.anchors, TAnchorKind::akLeft));
     },
     [](ComponentWriter &w, const MemoRecord &r) { w.writeInteger(r.explicitLeft); },
     [](ComponentReader &rd, MemoRecord &r) { r.explicitLeft = rd.readInteger(); }},
    {"ExplicitTop",
     [](const MemoRecord &r) {
         return r.explicitTop != r.top && explicitSideFree(r, !hasMember(r.anchors, TAnchorKind::akTop));
     },
     [](ComponentWriter &w, const MemoRecord &r) { w.writeInteger(r.explicitTop); },
     [](ComponentReader &rd, MemoRecord &r) { r.explicitTop = rd.readInteger(); }},
    {"ExplicitWidth",
     [](const MemoRecord &r) {
         // The test runs the other way from the one for a position: the width is free only when
         // both sides are anchored. With alNone and the usual left and top anchors, a differing
         // explicitWidth is not stored.
         return r.explicitWidth != r.width && explicitSideFree(r, hasMember(r.anchors, TAnchorKind::akLeft) &&
                                                                      hasMember(r.anchors, TAnchorKind::akRight));
     },
     [](ComponentWriter &w, const MemoRecord &r) { w.writeInteger(r.explicitWidth); },
     [](ComponentReader &rd, MemoRecord &r) { r.explicitWidth = rd.readInteger(); }},
    {"ExplicitHeight",
     [](const MemoRecord &r) {
         // The same rule as for the width, applied to the top and bottom anchors.
         return r.explicitHeight != r.height && explicitSideFree(r, hasMember(r.anchors, TAnchorKind::akTop) &&
                                                                        hasMember(r.anchors, TAnchorKind::akBottom));
     },
     [](ComponentWriter &w, const MemoRecord &r) { w.writeInteger(r.explicitHeight); },
     [](ComponentReader &rd, MemoRecord &r) { r.explicitHeight = rd.readInteger(); }},
    // Only a pane with child controls has a design size; this one never has any.
    {"DesignSize", [](const MemoRecord &) { return false; },
     [](ComponentWriter &w, const MemoRecord &r) {
         w.writeListBegin();
         w.writeInteger(r.designWidth);
         w.writeInteger(r.designHeight);
         w.writeListEnd();
     },
     [](ComponentReader &rd, MemoRecord &r) {
         // A stream may still carry this entry although the test above never asks for it to be
         // written. The pair is read in the order of the writer, width first, and the flag is set
         // only after the list has been closed.
         rd.readListBegin();
         r.designWidth = rd.readInteger();
         r.designHeight = rd.readInteger();
         rd.readListEnd();
         r.hasDesignSize = true;
     }},
};

// Ignores whether the bound changed, because the explicit value may differ even then. If left is
// already 8 and explicitLeft is 20, setting Left to 8 still brings explicitLeft to 8.
template <auto Bound, auto Explicit>
void explicitFollows(MemoRecord &r, const ReadContext &, bool)
{
    r.*Explicit = r.*Bound;
}

// The check comes first and throws for a name it refuses, so the record then keeps its old name.
// The comparison is case-sensitive: going from Memo1 to memo1 counts as a change.
bool nameSet(MemoRecord &r, const ReadContext &c, const QString &name)
{
    validateRename(r, c, name);
    const bool changed = r.name != name;
    r.name = name;
    return changed;
}

// Keeps the getter that string() built and replaces the setter, so that setting the name through
// the table cannot bypass validateRename().
PropDesc nameProp()
{
    PropDesc d = never(string<&MemoRecord::name>("Name"));
    d.setStr = nameSet;
    return d;
}

// The order of the rows matters where one property affects another: Anchors has to come after
// Align, because the hook of Align overwrites the anchors.
const PropDesc memoProps[] = {
    nameProp(),
    integer<&MemoRecord::tag>("Tag", 0),
    boolean<&MemoRecord::alignWithMargins>("AlignWithMargins", false),
    hooked(integer<&MemoRecord::left>("Left"), explicitFollows<&MemoRecord::left, &MemoRecord::explicitLeft>),
    hooked(integer<&MemoRecord::top>("Top"), explicitFollows<&MemoRecord::top, &MemoRecord::explicitTop>),
    hooked(integer<&MemoRecord::width>("Width"), explicitFollows<&MemoRecord::width, &MemoRecord::explicitWidth>),
    hooked(integer<&MemoRecord::height>("Height"), explicitFollows<&MemoRecord::height, &MemoRecord::explicitHeight>),
    mapped(integer<&MemoRecord::cursor>("Cursor", crDefault), cursorMap),
    string<&MemoRecord::hint>("Hint"),
    enumeration<&MemoRecord::helpType>("HelpType", helpTypeNames, static_cast<std::int32_t>(THelpType::htContext)),
    string<&MemoRecord::helpKeyword>("HelpKeyword"),
    integer<&MemoRecord::helpContext>("HelpContext", 0),
    object("Margins", marginsDesc),
    reference("CustomHint"),
    boolean<&MemoRecord::parentCustomHint>("ParentCustomHint", true),
    boolean<&MemoRecord::tabStop>("TabStop", true),
    hooked(enumeration<&MemoRecord::align>("Align", alignNames, 0),
           [](MemoRecord &r, const ReadContext &, bool changed) {
               // Setting the same alignment again leaves custom anchors alone. After a real change
               // the anchors return to those of the new alignment, and the rule on the Anchors row
               // treats just these as not worth storing.
               if (changed)
                   r.anchors = anchorsForAlign(r.align);
           }),
    enumeration<&MemoRecord::alignment>("Alignment", alignmentNames, 0),
    stored(set<&MemoRecord::anchors>("Anchors", anchorNames, setOf(TAnchorKind::akLeft, TAnchorKind::akTop)),
           [](const MemoRecord &r) { return r.anchors != anchorsForAlign(r.align); }),
    set<&MemoRecord::bevelEdges>(
        "BevelEdges", bevelEdgeNames,
        setOf(TBevelEdge::beLeft, TBevelEdge::beTop, TBevelEdge::beRight, TBevelEdge::beBottom)),
    enumeration<&MemoRecord::bevelInner>("BevelInner", bevelCutNames, static_cast<std::int32_t>(TBevelCut::bvRaised)),
    enumeration<&MemoRecord::bevelKind>("BevelKind", bevelKindNames, 0),
    enumeration<&MemoRecord::bevelOuter>("BevelOuter", bevelCutNames, static_cast<std::int32_t>(TBevelCut::bvLowered)),
    inherits(enumeration<&MemoRecord::biDiMode>("BiDiMode", biDiModeNames), parentBiDiMode),
    enumeration<&MemoRecord::borderStyle>("BorderStyle", borderStyleNames,
                                          static_cast<std::int32_t>(TBorderStyle::bsSingle)),
    enumeration<&MemoRecord::charCase>("CharCase", charCaseNames, 0),
    inherits(mapped(integer<&MemoRecord::color>("Color", clWindow), colorMap), parentColor),
    object("Constraints", constraintsDesc),
    inherits(boolean<&MemoRecord::ctl3D>("Ctl3D"), parentCtl3D),
    inherits(boolean<&MemoRecord::doubleBuffered>("DoubleBuffered"), parentDoubleBuffered),
    mapped(integer<&MemoRecord::dragCursor>("DragCursor", crDrag), cursorMap),
    enumeration<&MemoRecord::dragKind>("DragKind", dragKindNames, 0),
    enumeration<&MemoRecord::dragMode>("DragMode", dragModeNames, 0),
    boolean<&MemoRecord::enabled>("Enabled", true),
    inherits(object("Font", fontDesc), parentFont),
    boolean<&MemoRecord::hideSelection>("HideSelection", true),
    enumeration<&MemoRecord::imeMode>("ImeMode", imeModeNames, static_cast<std::int32_t>(TImeMode::imDontCare)),
    string<&MemoRecord::imeName>("ImeName"),
    object("Lines", linesDesc),
    integer<&MemoRecord::maxLength>("MaxLength", 0),
    boolean<&MemoRecord::oemConvert>("OEMConvert", false),
    boolean<&MemoRecord::parentBiDiMode>("ParentBiDiMode", true),
    boolean<&MemoRecord::parentColor>("ParentColor", false),
    boolean<&MemoRecord::parentCtl3D>("ParentCtl3D", true),
    boolean<&MemoRecord::parentDoubleBuffered>("ParentDoubleBuffered", true),
    boolean<&MemoRecord::parentFont>("ParentFont", true),
    boolean<&MemoRecord::parentShowHint>("ParentShowHint", true),
    reference("PopupMenu"),
    boolean<&MemoRecord::readOnly>("ReadOnly", false),
    enumeration<&MemoRecord::scrollBars>("ScrollBars", scrollStyleNames, 0),
    inherits(boolean<&MemoRecord::showHint>("ShowHint"), parentShowHint),
    integer<&MemoRecord::tabOrder>("TabOrder", -1),
    object("Touch", touchDesc),
    boolean<&MemoRecord::visible>("Visible", true),
    boolean<&MemoRecord::wantReturns>("WantReturns", true),
    boolean<&MemoRecord::wantTabs>("WantTabs", false),
    boolean<&MemoRecord::wordWrap>("WordWrap", true),
    event("OnChange"),
    event("OnClick"),
    event("OnContextPopup"),
    event("OnDblClick"),
    event("OnDragDrop"),
    event("OnDragOver"),
    event("OnEndDock"),
    event("OnEndDrag"),
    event("OnEnter"),
    event("OnExit"),
    event("OnGesture"),
    event("OnKeyDown"),
    event("OnKeyPress"),
    event("OnKeyUp"),
    event("OnMouseActivate"),
    event("OnMouseDown"),
    event("OnMouseEnter"),
    event("OnMouseLeave"),
    event("OnMouseMove"),
    event("OnMouseUp"),
    event("OnStartDock"),
    event("OnStartDrag"),
};
static_assert(std::size(memoProps) == 79);

const ObjectDesc memoDesc{memoProps, memoEntries};

// Accepts a letter or underscore, followed by letters, digits or underscores. Memo1 and _x pass,
// while 1Memo and the empty name fail.
bool isValidIdent(const QString &name)
{
    bool first = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // Joins a surrogate pair into one code point, so that a letter outside the basic plane is
        // tested as a letter. A surrogate without its partner is tested alone and fails, as it is
        // no letter.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        const bool ok = c == U'_' || QChar::isLetter(c) || (!first && QChar::isDigit(c));
        if (!ok)
            return false;
        first = false;
    }
    // The flag is still set only if the loop never ran, so this line is what rejects the empty
    // name.
    return !first;
}

} // namespace

const ObjectDesc &memoDescriptor()
{
    return memoDesc;
}

// Call this once the record's Parent... flags are settled, since they decide what is copied; the
// flags themselves are not changed.
void takeInheritedValues(MemoRecord &record, const ParentValues &parent)
{
    for (const PropDesc &p : memoProps) {
        // Only the rows of the root table are visited. That is enough for the font, because the
        // Font row carries the rule that copies the whole font record. With parentFont true and
        // parentColor false, the font is replaced and the colour stays.
        if (p.inherited && record.*(p.inherited->parentFlag))
            p.inherited->takeFromParent(record, parent);
    }
}

// The span refers to a constant table, so it stays valid for the whole run and may be kept.
std::span<const IdentPair> colourIdentifiers()
{
    return colorMap;
}

bool sameName(std::string_view ascii, const QString &name)
{
    // The length is passed on because a string_view need not end in a null character. Its bytes
    // are read as Latin-1, so the first argument has to be plain ASCII.
    return QString::compare(QLatin1StringView(ascii.data(), qsizetype(ascii.size())), name, Qt::CaseInsensitive) == 0;
}

// Computes a * b / c rounded to the nearest integer, with halves going away from zero. A result of
// -1 stands for division by zero or overflow but can also be a genuine result, so callers cannot
// tell them apart.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0)
        return -1;
    // Widened before the multiplication: the product of two 32-bit values is at most 2^62 in size
    // and fits in 64 bits.
    const std::int64_t p = std::int64_t{a} * b;
    const std::int64_t q = c < 0 ? -c : c;
    const std::int64_t ap = p < 0 ? -p : p;
    // Rounds on magnitudes and restores the sign afterwards, so positive and negative values round
    // alike. 3 * 1 / 2 gives (3 + 1) / 2 = 2, and -3 * 1 / 2 gives -2.
    std::int64_t r = (ap + q / 2) / q;
    if ((p < 0) != (c < 0))
        r = -r;
    if (r > INT32_MAX || r < INT32_MIN)
        return -1;
    return static_cast<std::int32_t>(r);
}

void validateRename(const MemoRecord &record, const ReadContext &context, const QString &name)
{
    // Setting the present name again passes without any test, even if that name would be refused
    // as a new one.
    if (name == record.name)
        return;
    // A name longer than a short string holds would come back cut, perhaps in the middle
    // of a character, and the next load would fail on it: refuse it now.
    if (!name.isEmpty() && (!isValidIdent(name) || std::size_t(name.toUtf8().size()) > shortStringMaxBytes))
        throw EComponentError(QString::fromUtf16(msg::InvalidName).arg(name));
    // Letter case is ignored here, so memo1 clashes with an existing Memo1.
    for (const QString &other : context.componentNames) {
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            throw EComponentError(QString::fromUtf16(msg::DuplicateName).arg(name));
    }
}

} // namespace tess
