/*
 * Builds component resource files byte by byte, reads them into a MemoRecord, and checks either
 * the resulting fields or the exact exception class and message. The parameterised suites carry
 * one malformed input or one component name per case, and the plain tests cover tolerated
 * oddities, partial reads, stored fuzz inputs and write-then-read round trips. Most inputs are a
 * resource header, a TPF0 signature, a class name and a component name, then property entries
 * closed by a zero byte and a child list closed by another. The last test leaves whole files aside
 * and runs two ComponentReader calls over the same tagged strings.
 */
#include "componentreader.h"
#include "componentres.h"
#include "exceptions.h"
#include "statetestutil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tess;
using namespace tess::test;

namespace {

// One malformed file and the error it must raise. The class name is compared as well as the text,
// because the same message can come from different classes: "Invalid stream format" is
// EInvalidImage for a bad resource header but EReadError for a bad signature.
struct Failure
{
    const char *what;
    QByteArray file;
    const char *className;
    std::u16string message;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its short
// description instead of a dump of the struct's bytes. It has to stay in the namespace of Failure
// to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Failure &f)
{
    return os << f.what;
}

class ReaderFailure : public testing::TestWithParam<Failure>
{
};

TEST_P(ReaderFailure, RaisesTheExactClassAndMessage)
{
    MemoRecord r;
    try {
        readComponentRes(GetParam().file, r, windowContext());
        // FAIL records the failure and returns from the test, so a read that wrongly succeeds does
        // not go on to the handler below.
        FAIL() << "read succeeded";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.className(), GetParam().className);
        // The whole message is compared, so the property path and the component name in front of
        // the reason are part of what is tested.
        EXPECT_EQ(e.message(), QString::fromStdU16String(GetParam().message));
    }
}

// A complete entry that sets Left to 5: tag 02 is a one-byte integer and 05 its value. Tests use
// it as a sign that entries were applied.
const QByteArray left5 = entry("Left", hex("02 05"));
// The start of a record up to its first entry, with no terminator. Cases that append to it must
// add the closing zero bytes themselves, or leave them out to make the data end early.
const QByteArray body = "TPF0" + shortStr("TMemo") + shortStr("Memo1");

// A start that is not a recognised resource type is an invalid image, while a recognised or cut
// marker that runs out of bytes is a read error. In the 32-bit case the first 32 bytes are an
// empty leading entry, and the next header carries type 05 where the reader accepts 0A. In the
// last case the length byte promises five characters and only "TM" follows.
INSTANTIATE_TEST_SUITE_P(
    Header, ReaderFailure,
    testing::Values(
        Failure{"empty file", {}, "EInvalidImage", u"Invalid stream format"},
        Failure{"text file", "<html>", "EInvalidImage", u"Invalid stream format"},
        Failure{"wrong resource type", hex("FF 0B 00 41 00") + body, "EInvalidImage", u"Invalid stream format"},
        Failure{"32-bit form of another type",
                hex("00 00 00 00 20 00 00 00 FF FF 00 00 FF FF 00 00") + QByteArray(16, 0) +
                    hex("00 00 00 00 20 00 00 00 FF FF 05 00") + QByteArray(20, 0),
                "EInvalidImage", u"Invalid stream format"},
        Failure{"only FF 0A 00", hex("FF 0A 00"), "EReadError", u"Stream read error"},
        Failure{"only FF 0A", hex("FF 0A"), "EReadError", u"Stream read error"},
        Failure{"bad signature", header() + "TPF1" + shortStr("TMemo"), "EReadError", u"Invalid stream format"},
        Failure{"ends in the class name", header() + "TPF0" + hex("05 54 4D"), "EReadError", u"Stream read error"}));

// The "Error reading Memo1.Width:" prefix appears only once an entry's name has been read; data
// that ends between entries or inside a name gives the bare message. With an empty component name
// the prefix falls back to the class, as in TMemo.Foo. Lengths are little-endian, so 00 00 00 40
// claims 0x40000000 bytes, and FF FF FF FF is -1. In the child case the first 00 closes the
// property list, so TButton is looked up as a child's class.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReaderFailure,
    testing::Values(
        Failure{"ends between entries", header() + body + left5, "EReadError", u"Stream read error"},
        Failure{"ends inside an entry name", header() + body + hex("05 57 69"), "EReadError", u"Stream read error"},
        Failure{"ends inside a value", header() + body + entry("Width", hex("03 89")), "EReadError",
                u"Error reading Memo1.Width: Stream read error"},
        Failure{"ends inside the lines", header() + body + entry("Lines.Strings", hex("01 06 01 61 06 05 62")),
                "EReadError", u"Error reading Memo1.Lines.Strings: Stream read error"},
        Failure{"unknown property", record(entry("Foo", hex("02 00"))), "EReadError",
                u"Error reading Memo1.Foo: Property Foo does not exist"},
        Failure{"unknown nested property", record(entry("Font.Foo", hex("02 00"))), "EReadError",
                u"Error reading Memo1.Font.Foo: Property Foo does not exist"},
        Failure{"unknown object", record(entry("Foo.Bar", hex("02 00"))), "EReadError",
                u"Error reading Memo1.Foo.Bar: Property Foo.Bar does not exist"},
        Failure{"path through an integer", record(entry("Left.X", hex("02 00"))), "EReadError",
                u"Error reading Memo1.Left.X: Invalid property path"},
        Failure{"path through an empty reference", record(entry("PopupMenu.X", hex("02 00"))), "EReadError",
                u"Error reading Memo1.PopupMenu.X: Invalid property path"},
        Failure{"renamed to a taken name", record(entry("Name", hex("06 06") + "Panel1")), "EReadError",
                u"Error reading Memo1.Name: A component named Panel1 already exists"},
        Failure{"empty component name", record(entry("Foo", hex("02 00")), ""), "EReadError",
                u"Error reading TMemo.Foo: Property Foo does not exist"},
        Failure{"negative text length", record(entry("Hint", hex("0C FF FF FF FF"))), "EReadError",
                u"Error reading Memo1.Hint: Stream read error"},
        Failure{"text longer than the file", record(entry("Hint", hex("12 00 00 00 40"))), "EReadError",
                u"Error reading Memo1.Hint: Stream read error"},
        Failure{"child record", header() + body + hex("00") + shortStr("TButton") + shortStr("B") + hex("00 00 00"),
                "EClassNotFound", u"Class TButton not found"}));

// Values a property's type does not take: each read fails naming the property.
struct BadValue
{
    const char *what;
    // Goes into the entry and again into the expected message, so it must be spelled exactly as
    // the reader reports it, dotted path included.
    const char *property;
    // The tag byte followed by its payload.
    QByteArray value;
};

// Wraps each value as the single entry of an otherwise complete record and derives the expected
// message from the property. For "Anchors" that gives "Error reading Memo1.Anchors: Invalid
// property value". The copied description pointers stay valid because the callers pass string
// literals.
std::vector<Failure> invalidValues(std::initializer_list<BadValue> values)
{
    std::vector<Failure> failures;
    for (const BadValue &v : values)
        failures.push_back(
            {v.what, record(entry(v.property, v.value)), "EReadError",
             u"Error reading Memo1." + QString::fromLatin1(v.property).toStdU16String() + u": Invalid property value"});
    return failures;
}

// The payloads are complete for their tags, so the reads fail on the kind of value and not on
// missing bytes. An Int64 holding zero is still refused for Left, although the number itself would
// fit. In the Anchors list akLeft is valid and only akMid is wrong, so one bad member fails the
// whole set.
INSTANTIATE_TEST_SUITE_P(InvalidValues, ReaderFailure,
                         testing::ValuesIn(invalidValues({
                             {"font name given a number", "Font.Name", hex("02 00")},
                             {"integer given vaInt64", "Left", hex("13 00 00 00 00 00 00 00 00")},
                             {"integer given vaExtended", "Tag", hex("05") + QByteArray(10, 0)},
                             {"integer given a string", "Tag", hex("06 01 31")},
                             {"integer without a map given a name", "Tag", hex("07 01 41")},
                             {"colour name not in the map", "Color", hex("07 04") + "clXY"},
                             {"enumeration name not in the list", "Align", hex("07 06") + "alSide"},
                             {"enumeration given an integer", "Align", hex("02 03")},
                             {"set member not in the list", "Anchors",
                              hex("0B 06") + "akLeft" + hex("05") + "akMid" + hex("00")},
                             {"set given an identifier", "Anchors", hex("07 06") + "akLeft"},
                             {"event naming a handler", "OnChange", hex("07 03") + "Foo"},
                             {"string given a float", "Hint", hex("15") + QByteArray(8, 0)},
                             {"string given a collection", "Hint", hex("0E 00")},
                             {"string given binary data", "Hint", hex("0A 00 00 00 00")},
                             {"lines holding a number", "Lines.Strings", hex("01 06 01 61 02 05 00")},
                             {"nested object given a value", "Font", hex("0D")},
                             {"design size that is no list", "DesignSize", hex("02 01")},
                         })));

// A stored component name with either the name it must end up as or the error it must raise;
// exactly one of the two is set in each row.
struct NameCase
{
    const char16_t *stored;
    const char16_t *result; // nullptr when the read fails
    const char16_t *error;
};

// The quotes keep the empty name visible in test output.
std::ostream &operator<<(std::ostream &os, const NameCase &c)
{
    return os << '"' << QString::fromUtf16(c.stored).toStdString() << '"';
}

class NamingRules : public testing::TestWithParam<NameCase>
{
};

TEST_P(NamingRules, GiveThePaneItsStoredNameOrFail)
{
    const QString stored = QString::fromUtf16(GetParam().stored);
    MemoRecord r;
    try {
        // The name goes in as the record's own name, ahead of the Left entry. Left therefore tells
        // whether reading went on after the name was accepted or stopped before the first entry.
        readComponentRes(record(left5, stored.toUtf8()), r, windowContext());
        ASSERT_NE(GetParam().result, nullptr) << "read succeeded";
        EXPECT_EQ(r.name, QString::fromUtf16(GetParam().result));
        EXPECT_EQ(r.left, 5);
    } catch (const EComponentError &e) {
        ASSERT_EQ(GetParam().result, nullptr) << e.what();
        EXPECT_EQ(e.message(), QString::fromUtf16(GetParam().error));
        EXPECT_EQ(r.name, QStringLiteral("Memo1"));
        EXPECT_EQ(r.left, MemoRecord{}.left) << "no entry is applied";
        // The loading state is entered before the name is checked, so a refused name leaves it
        // set.
        EXPECT_TRUE(r.loading);
    }
}

// A clash with a window name is settled by a suffix that keeps the stored spelling, so FORM1
// becomes FORM1_1. A clash with a component name is refused. An empty name is accepted as it is,
// and letters outside ASCII are valid, but a leading digit, a space or a dot is not.
INSTANTIATE_TEST_SUITE_P(Table, NamingRules,
                         testing::Values(NameCase{u"Memo1", u"Memo1", nullptr}, NameCase{u"Editor", u"Editor", nullptr},
                                         NameCase{u"Form1", u"Form1_1", nullptr},
                                         NameCase{u"FORM1", u"FORM1_1", nullptr}, NameCase{u"", u"", nullptr},
                                         NameCase{u"_\u00c9diteur2", u"_\u00c9diteur2", nullptr},
                                         NameCase{u"\u7f16\u8f91", u"\u7f16\u8f91", nullptr},
                                         NameCase{u"Panel1", nullptr, u"A component named Panel1 already exists"},
                                         NameCase{u"button3", nullptr, u"A component named button3 already exists"},
                                         NameCase{u"1st", nullptr, u"''1st'' is not a valid component name"},
                                         NameCase{u"my memo", nullptr, u"''my memo'' is not a valid component name"},
                                         NameCase{u"a.b", nullptr, u"''a.b'' is not a valid component name"}));

TEST(NamingRules, NameLongerThanAShortStringIsRefused)
{
    // The name goes back into the file as a short string of at most 255 UTF-8 bytes: 127
    // two-byte letters fit, 128 would come back cut in the middle of a character.
    for (const int letters : {127, 128}) {
        // Each E9 byte is one character in the file but takes two bytes in UTF-8, so 127 letters
        // need 254 bytes and 128 need 256. The limit thus applies to the encoded size and not to
        // the 128 bytes read.
        const QByteArray latin1(letters, '\xE9');
        MemoRecord r;
        try {
            readComponentRes(record(entry("Name", hex("06") + char(letters) + latin1)), r);
            // Reaching this line is right only for the shorter name; the check in the handler is
            // its counterpart for the longer one.
            EXPECT_EQ(letters, 127);
            EXPECT_EQ(r.name, QString(letters, u'\u00e9'));
            QByteArray out;
            writeComponentRes(out, QStringLiteral("TMemo"), r);
            MemoRecord again;
            readComponentRes(out, again);
            EXPECT_EQ(again.name, r.name);
        } catch (const EReadError &e) {
            EXPECT_EQ(letters, 128);
            EXPECT_EQ(e.message(), QStringLiteral("Error reading Memo1.Name: ''") + QString(letters, u'\u00e9') +
                                       QStringLiteral("'' is not a valid component name"));
            // The refused name is not assigned, and the message above is still built with the old
            // one.
            EXPECT_EQ(r.name, QStringLiteral("Memo1"));
        }
    }
}

TEST(NamingRules, NumbersUpUntilNoWindowHasTheName)
{
    ReadContext c = windowContext();
    // Lower case on purpose: the generated candidate Form1_1 must count as taken even though the
    // case differs, which moves the number on to 2.
    c.windowNames.append(QStringLiteral("form1_1"));
    MemoRecord r;
    readComponentRes(record({}, "Form1"), r, c);
    EXPECT_EQ(r.name, QStringLiteral("Form1_2"));
}

TEST(ReaderLeniency, NamesIgnoreCaseAndTheHeaderIsNotCheckedBeyondItsMarker)
{
    // Wrong stream size, flags and resource name; a root prefix with a child position;
    // capitalised identifiers; trailing bytes after the record.
    const QByteArray file = hex("FF 0A 00") + "OTHER" + hex("00 99 99 FF FF FF FF") + "TPF0" + hex("F2 02 05") +
                            shortStr("TButton") + shortStr("Memo1") + entry("ALIGN", hex("07 05") + "ALTOP") +
                            entry("font.style", hex("0B 06") + "FSBOLD" + hex("00")) +
                            entry("readonly", hex("07 04") + "true") + entry("Color", hex("07 05") + "CLRED") +
                            entry("OnChange", hex("0D")) + entry("PopupMenu", hex("07 02") + "PM") + hex("00 00") +
                            "trailing garbage";
    MemoRecord r;
    // The root's class name TButton is accepted here, while the same name on a child record raises
    // EClassNotFound. A nil event and a menu reference given by identifier also load without
    // error.
    readComponentRes(file, r);
    EXPECT_EQ(r.align, TAlign::alTop);
    EXPECT_EQ(r.anchors, anchorsForAlign(TAlign::alTop)) << "setting Align moves the anchors";
    EXPECT_EQ(r.font.style, setOf(TFontStyle::fsBold));
    EXPECT_TRUE(r.readOnly);
    // The colour keeps red in its lowest byte, so clRed is 0x0000FF.
    EXPECT_EQ(r.color, 0x0000FF);
    EXPECT_FALSE(r.loading);
}

TEST(ReaderLeniency, ThirtyTwoBitHeaderIsSkippedByItsStoredSize)
{
    // The first header is 16 + 16 = 32 bytes, its stored size 0x20. The second stores 0x22 = 34,
    // which is 12 fixed bytes plus 22 filler bytes, so the record starts at offset 66. The filler
    // 'z' bytes show that the rest of the header is not interpreted.
    const QByteArray file = hex("00 00 00 00 20 00 00 00 FF FF 00 00 FF FF 00 00") + QByteArray(16, 0) +
                            hex("00 00 00 00 22 00 00 00 FF FF 0A 00") + QByteArray(22, 'z') + body + left5 +
                            hex("00 00");
    MemoRecord r;
    readComponentRes(file, r);
    EXPECT_EQ(r.left, 5);
}

TEST(ReaderLeniency, ResourceNameLengthIsTakenWithinTheFirst255Bytes)
{
    // No zero byte in the window: the name is counted as 252 bytes long.
    EXPECT_EQ(readResHeader(hex("FF 0A 00") + QByteArray(300, 'A')), 262);
    // Three marker bytes, ten name bytes and seven for the terminator, flags and size make 20,
    // though only 13 bytes were passed in. The returned offset can lie past the end of the data,
    // so a caller must not index with it unchecked.
    EXPECT_EQ(readResHeader(hex("FF 0A 00") + QByteArray(10, 'A')), 20);
}

TEST(ReaderLeniency, EightBitTextIsDecodedWithTheAnsiCodePage)
{
    ReadContext c;
    // Upper-casing marks the text as having gone through this decoder: bytes 61 E9 become "AÉ"
    // here and "aé" with the default one.
    c.decodeAnsi = [](QByteArrayView b) { return QString::fromLatin1(b).toUpper(); };
    MemoRecord r;
    readComponentRes(record(entry("Hint", hex("06 02 61 E9"))), r, c);
    EXPECT_EQ(r.hint, QStringLiteral("A\u00c9"));
    MemoRecord latin;
    readComponentRes(record(entry("Hint", hex("06 02 61 E9"))), latin);
    EXPECT_EQ(latin.hint, QStringLiteral("a\u00e9")) << "not taken as UTF-8";
}

TEST(FailedRead, KeepsWhatWasAppliedAndStaysLoading)
{
    // The bytes 03 F4 01 are a 16-bit 0x01F4, so Width becomes 500. The string list then meets an
    // integer tag 02 where another string or the closing zero should be, and the read stops before
    // Tag. Nothing is rolled back: Width and the two lines already read stay in the record.
    MemoRecord r;
    EXPECT_THROW(
        readComponentRes(record(entry("Width", hex("03 F4 01")) +
                                entry("Lines.Strings", hex("01 06 01 61 06 01 62 02")) + entry("Tag", hex("02 05"))),
                         r),
        EReadError);
    EXPECT_EQ(r.width, 500);
    EXPECT_EQ(r.explicitWidth, 500);
    EXPECT_EQ(r.lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(r.tag, 0);
    EXPECT_TRUE(r.loading);

    MemoRecord outside;
    EXPECT_THROW(readComponentRes(QByteArray("not a state file"), outside), EInvalidImage);
    EXPECT_FALSE(outside.loading) << "a header failure comes before the loading state";
    EXPECT_EQ(outside, MemoRecord{});
}

TEST(FuzzRegressions, EveryFoundInputLoadsOrFailsWithItsOwnError)
{
    // A null className means the file must load. A className with a null message means that only
    // the ending of the message is checked, since the full text would contain the long name.
    struct Row
    {
        const char *file;
        const char *className;
        const char16_t *message;
    };
    const Row rows[] = {
        // A child whose prefix asks for a position that is not an integer: read outside any entry.
        {"child-prefix-bad-position.dat", "EReadError", u"Invalid property value"},
        // A line with an unpaired surrogate lost it on the way back through UTF-8.
        {"unpaired-surrogate-line.dat", nullptr, nullptr},
        // A 255-character name of two-byte letters loaded, then came back cut and invalid.
        {"name-too-long-for-a-short-string.dat", "EReadError", nullptr},
    };
    for (const Row &row : rows) {
        // The macro must expand to a string literal, because the slash is joined to it at compile
        // time.
        QFile f(QStringLiteral(TESSALINE_FUZZ_REGRESSIONS "/") + QString::fromLatin1(row.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << row.file;
        MemoRecord r;
        try {
            readComponentRes(f.readAll(), r);
            EXPECT_EQ(row.className, nullptr) << row.file;
            QByteArray out;
            writeComponentRes(out, QStringLiteral("TMemo"), r);
            // Starts as a copy of the first result, so a field that the written file does not
            // carry keeps its value, and the comparison shows only what the second read changes.
            MemoRecord again = r;
            readComponentRes(out, again);
            EXPECT_EQ(again, r) << row.file << " changed on its way through a write";
        } catch (const Exception &e) {
            // Also catches a file that should have loaded: a null className never equals the name
            // of a thrown class.
            EXPECT_STREQ(e.className(), row.className) << row.file;
            if (row.message)
                EXPECT_EQ(e.message(), QString::fromUtf16(row.message)) << row.file;
            else
                EXPECT_TRUE(e.message().endsWith(u"'' is not a valid component name")) << row.file;
        }
    }
    // Ties the directory to the table, so adding an input without a row, or the reverse, fails the
    // test.
    EXPECT_EQ(QDir(QStringLiteral(TESSALINE_FUZZ_REGRESSIONS)).entryList(QDir::Files).size(),
              qsizetype(std::size(rows)))
        << "every stored input has a row";
}

} // namespace

// appendString against readString on the same bytes: the same text after what was there, or
// the same error, for each tag, ASCII and not, with decoders that keep ASCII and that do not.
TEST(AppendString, AddsWhatReadStringReturns)
{
    auto le32 = [](std::int32_t n) { return QByteArray(reinterpret_cast<const char *>(&n), 4); };
    // Hides the helper of the same name used above: this one puts the string tag in front of the
    // length byte. The length is one byte, so 255 characters is the longest value it can build.
    auto shortStr = [](const QByteArray &b) { return QByteArray(1, char(ValueType::vaString)) + char(b.size()) + b; };
    auto longStr = [&](const QByteArray &b) {
        return QByteArray(1, char(ValueType::vaLString)) + le32(std::int32_t(b.size())) + b;
    };
    const QByteArray ascii = "a line\tof <b>text</b>";
    const QByteArray high = "caf\xe9 \x80\xff";
    // Built in a loop because it includes the zero byte, at which a plain literal would be cut.
    QByteArray allAscii;
    for (int b = 0; b < 128; ++b)
        allAscii += char(b);
    // The UTF-8 lengths count bytes and the wide one counts 16-bit units, so 2 stands for four
    // bytes: an unpaired surrogate D83D and the letter a. One UTF-8 value starts with a byte order
    // mark, and another has a lead byte C3 with no continuation. Adjacent literals are split so
    // that a hex escape does not swallow the letter after it.
    const std::vector<QByteArray> values = {
        shortStr(""),
        shortStr(ascii),
        shortStr(high),
        shortStr(QByteArray(255, 'x')),
        longStr(allAscii),
        longStr(QByteArray(300, 'y') + high),
        longStr(""),
        QByteArray(1, char(ValueType::vaUTF8String)) + le32(5) +
            "\xef\xbb\xbf"
            "ab",
        QByteArray(1, char(ValueType::vaUTF8String)) + le32(4) + "a\xc3(b",
        QByteArray(1, char(ValueType::vaWString)) + le32(2) +
            QByteArray("\x3d\xd8"
                       "a\0",
                       4),
        // Truncated, a negative length, and a tag that is no text.
        shortStr(ascii).chopped(1),
        longStr(ascii).chopped(3),
        QByteArray(1, char(ValueType::vaLString)) + le32(-1),
        QByteArray(1, char(ValueType::vaInt8)) + 'a',
        QByteArray(),
    };
    // The decoder that appends '!' does so once per call, so text decoded in several pieces would
    // differ from text decoded in one. The two that alter ASCII letters would expose a shortcut
    // that copies ASCII bytes without asking the decoder.
    const AnsiDecoder decoders[] = {
        decodeLatin1,
        [](QByteArrayView b) { return QString::fromLatin1(b).replace(u'a', u'\u00e4'); },
        [](QByteArrayView b) { return QString::fromLatin1(b).toUpper(); },
        [](QByteArrayView b) { return b.isEmpty() ? QString() : QString::fromLatin1(b) + u'!'; },
    };
    for (const AnsiDecoder decode : decoders) {
        for (const QByteArray &value : values) {
            const QByteArray stream = value + QByteArray(1, char(ValueType::vaNull));
            // Both strings start with the same text, so an append that overwrote or dropped what
            // was there would show in the comparison.
            QString read = QStringLiteral("before ");
            QString readError;
            ComponentReader plain(stream, 0, decode);
            try {
                read += plain.readString();
            } catch (const Exception &e) {
                readError = e.message();
            }
            QString appended = QStringLiteral("before ");
            QString appendError;
            ComponentReader reader(stream, 0, decode);
            try {
                reader.appendString(appended);
            } catch (const Exception &e) {
                appendError = e.message();
            }
            SCOPED_TRACE(value.toHex().toStdString());
            EXPECT_EQ(appendError, readError);
            // An empty message stands for success. After an error the text and position are not
            // compared, so a failed append may leave either in any state.
            if (readError.isEmpty()) {
                EXPECT_EQ(appended, read);
                EXPECT_EQ(reader.position(), plain.position());
            }
        }
    }
}
