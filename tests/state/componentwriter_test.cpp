/*
 * Checks, byte by byte, what ComponentWriter and the resource header functions put on a device.
 * `written` runs a lambda against a writer over memory and returns the bytes for comparison with
 * hex literals; the integer and string tables also read them back through a ComponentReader. The
 * header test writes header, data and fix-up in that order, since the data size is known only at
 * the end. LimitedDevice shows how output is split and what happens when a device fills up.
 */
#include "componentreader.h"
#include "componentwriter.h"
#include "exceptions.h"
#include "statetestutil.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tess;
using tess::test::hex;

namespace {

QByteArray written(const std::function<void(ComponentWriter &)> &write)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    ComponentWriter w(buffer);
    write(w);
    // The writer holds bytes back until its buffer is full, so a short output reaches `out` before
    // the return only through this flush.
    w.flush();
    return out;
}

// Accepts at most `capacity` bytes in all and records the size of every write.
class LimitedDevice : public QIODevice
{
public:
    explicit LimitedDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        open(WriteOnly);
    }
    QByteArray data;
    std::vector<qint64> writes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *p, qint64 n) override
    {
        writes.push_back(n);
        // A write that crosses the capacity is taken in part; once the device is full this is 0.
        const qint64 take = std::min(n, m_capacity - qint64(data.size()));
        data.append(p, take);
        return take;
    }

private:
    qint64 m_capacity;
};

struct IntCase
{
    std::int32_t value;
    const char *bytes;
};

std::ostream &operator<<(std::ostream &os, const IntCase &c)
{
    return os << c.value;
}

class IntegerRule : public testing::TestWithParam<IntCase>
{
};

TEST_P(IntegerRule, UsesTheSmallestTagThatHoldsTheValueAndReadsBack)
{
    const QByteArray bytes = written([](ComponentWriter &w) { w.writeInteger(GetParam().value); });
    EXPECT_EQ(bytes.toHex(' '), hex(GetParam().bytes).toHex(' '));
    ComponentReader r(bytes);
    EXPECT_EQ(r.readInteger(), GetParam().value);
}

// The bytes after the tag are little-endian two's complement: 02 has one, 03 two, 04 four. The
// rows sit at the limits: 127 fits a signed byte, while 80 alone would read back as -128, so 128
// takes two bytes, 80 00.
INSTANTIATE_TEST_SUITE_P(Table, IntegerRule,
                         testing::Values(IntCase{0, "02 00"}, IntCase{127, "02 7F"}, IntCase{128, "03 80 00"},
                                         IntCase{-128, "02 80"}, IntCase{-129, "03 7F FF"}, IntCase{32767, "03 FF 7F"},
                                         IntCase{32768, "04 00 80 00 00"}, IntCase{-32768, "03 00 80"},
                                         IntCase{-32769, "04 FF 7F FF FF"},
                                         IntCase{std::numeric_limits<std::int32_t>::min(), "04 00 00 00 80"}));

struct StringCase
{
    const char16_t *text;
    const char *bytes;
};

std::ostream &operator<<(std::ostream &os, const StringCase &c)
{
    return os << c.bytes;
}

class StringRule : public testing::TestWithParam<StringCase>
{
};

TEST_P(StringRule, ChoosesTheTagByItsUtf8LengthAndReadsBack)
{
    const QString text = QString::fromUtf16(GetParam().text);
    const QByteArray bytes = written([&](ComponentWriter &w) { w.writeString(text); });
    EXPECT_EQ(bytes.toHex(' '), hex(GetParam().bytes).toHex(' '));
    ComponentReader r(bytes);
    EXPECT_EQ(r.readString(), text);
    // The reader must stop exactly behind the text, or the next value in a stream would be read
    // from the wrong place.
    EXPECT_EQ(r.position(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Table, StringRule,
                         testing::Values(StringCase{u"abc", "06 03 61 62 63"}, StringCase{u"", "12 00 00 00 00"},
                                         StringCase{u"\u00e9", "12 01 00 00 00 E9 00"},
                                         StringCase{u"a\u00e9", "14 03 00 00 00 61 C3 A9"},
                                         StringCase{u"caf\u00e9", "14 05 00 00 00 63 61 66 C3 A9"},
                                         StringCase{u"\u4e2d", "12 01 00 00 00 2D 4E"},
                                         StringCase{u"ab\u4e2d", "14 05 00 00 00 61 62 E4 B8 AD"},
                                         StringCase{u"\u4e2d\u6587ab", "12 04 00 00 00 2D 4E 87 65 61 00 62 00"},
                                         StringCase{u"\U0001F600", "12 02 00 00 00 3D D8 00 DE"},
                                         StringCase{u"abc\xD800", "12 04 00 00 00 61 00 62 00 63 00 00 D8"}));

TEST(StringRule, AsciiBeyond255BytesIsALongString)
{
    const QByteArray b255 = written([](ComponentWriter &w) { w.writeString(QString(255, u'a')); });
    EXPECT_EQ(b255.left(2), hex("06 FF"));
    EXPECT_EQ(b255.size(), 2 + 255);
    const QByteArray b256 = written([](ComponentWriter &w) { w.writeString(QString(256, u'a')); });
    EXPECT_EQ(b256.left(5), hex("0C 00 01 00 00"));
    EXPECT_EQ(b256.mid(5), QByteArray(256, 'a'));
}

TEST(IdentRule, TheFourWordsBecomeSingleTagsIgnoringCase)
{
    // The four words give one byte each and no text: 08, 09, 00, 0D. Another name gives 07, a
    // length byte and its characters with their case kept.
    EXPECT_EQ(written([](ComponentWriter &w) {
                  w.writeIdent("False");
                  w.writeIdent("TRUE");
                  w.writeIdent("null");
                  w.writeIdent("NIL");
                  w.writeIdent("alLeft");
              }),
              hex("08 09 00 0D 07 06") + "alLeft");
}

TEST(ShortString, IsCutAt255BytesEvenInsideACharacter)
{
    const QByteArray long300 = written([](ComponentWriter &w) { w.writeUtf8Str(QString(300, u'x')); });
    EXPECT_EQ(long300.size(), 256);
    EXPECT_EQ(quint8(long300[0]), 255);

    // 127 two-byte characters and one more: the cut falls inside the 128th.
    const QByteArray cut = written([](ComponentWriter &w) { w.writeUtf8Str(QString(128, QChar(0xE9))); });
    EXPECT_EQ(cut.size(), 256);
    // 128 times C3 A9 makes 256 bytes, so the cut drops the last A9 and leaves C3 alone.
    EXPECT_EQ(cut.right(1), hex("C3"));
}

// The header size 24 in the second row is 36 bytes: 8 for the two sizes, 4 for the type, 8 for the
// name with its terminator and 16 at the end. The 32 bytes in front are not counted.
TEST(ResourceHeader, SixteenBitFormForAnAsciiNameThirtyTwoBitOtherwiseWithTheSizePatched)
{
    const struct
    {
        const char16_t *name;
        QByteArray header;
    } cases[] = {
        {u"TMemo", hex("FF 0A 00 54 4D 45 4D 4F 00 30 10 07 00 00 00")},
        {u"T\u00e9a",
         hex("00 00 00 00 20 00 00 00 FF FF 00 00 FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
             "00 00 00 00"
             "07 00 00 00" // data size
             "24 00 00 00" // header size: m (6) + 30
             "FF FF 0A 00" // resource type
             "54 00 E9 00 41 00 00 00" // "TéA" and terminator, UTF-16LE
             "00 00 00 00 00 00 09 04 00 00 00 00 00 00 00 00")},
    };
    for (const auto &c : cases) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        const ResourceHeaderMark mark = writeResourceHeader(buffer, QString::fromUtf16(c.name));
        buffer.write("TPF0abc", 7);
        fixupResourceHeader(buffer, mark);
        EXPECT_EQ(out.toHex(' '), (c.header + "TPF0abc").toHex(' '));
        // The fix-up changes the size field further back, so it has to return to the end, or the
        // next write would overwrite data.
        EXPECT_EQ(buffer.pos(), out.size());
        EXPECT_EQ(readResHeader(out), c.header.size());
    }
}

TEST(ResourceHeader, LongNamesKeepTheirFirst64BytesUpperCased)
{
    const QString name = QStringLiteral("abcdefghij").repeated(7);
    EXPECT_EQ(resourceNameBytes(name), QByteArray("ABCDEFGHIJ").repeated(7).left(64));
    EXPECT_EQ(resourceNameBytes(name.left(63)).size(), 63);
    EXPECT_EQ(resourceNameBytes(QStringLiteral("T\u00e9z")), QByteArray("T\xC3\xA9Z"));
}

TEST(ComponentWriterBuffer, HandsOverFullBuffersAndFailsOnAShortWrite)
{
    LimitedDevice sink(1 << 20);
    {
        ComponentWriter w(sink);
        for (int i = 0; i < 50000; ++i)
            w.writeInteger(1000); // 3 bytes each
        w.flush();
    }
    EXPECT_EQ(sink.data.size(), 150000);
    // 150000 bytes are two full buffers and a rest of 18928. As 65536 is not a multiple of 3, a
    // value can be split between two writes.
    EXPECT_EQ(sink.writes, (std::vector<qint64>{65536, 65536, 18928}));
    EXPECT_EQ(sink.data.right(3), hex("03 E8 03"));

    // The first buffer fits; the second write gets only 4464 of its 65536 bytes, and the writer
    // must report that as an error.
    LimitedDevice full(70000);
    ComponentWriter w(full);
    try {
        for (int i = 0; i < 50000; ++i)
            w.writeInteger(1000);
        w.flush();
        FAIL() << "no error";
    } catch (const EWriteError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Stream write error"));
    }
}

} // namespace
