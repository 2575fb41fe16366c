// Bytes to editor text and back, under explicit code pages and through the environment.

#include "codepage.h"
#include "editortext.h"
#include "linebreaks.h"
#include "exceptions.h"
#include "textbytes.h"
#include "textlines.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>

using namespace tess;
using namespace tess::test;

namespace {

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(QByteArray(h));
}

// What loading gives the pane: decoded, cut at U+0000, line breaks normalised.
QString load(const QByteArray &bytes, const CodePage &cp)
{
    // The expected text comes from the test helper normalizeLineBreaks, not from TextLines, so the
    // loading half does not rest on the buffer that save goes through.
    return normalizeLineBreaks(cutAtNul(bytesToText(bytes, cp)));
}

// What saving writes for a pane that holds text.
QByteArray save(const QString &text, const CodePage &cp)
{
    // fromText normalises breaks and stops at U+0000, so a test that compares this result with
    // cp.encode(text) must pass text whose breaks are already CR LF and that holds no U+0000.
    return TextLines::fromText(text).toBytes(cp);
}

// One file's bytes, the text they load as under three code pages, and the bytes that text saves as
// under the same page. All byte strings are hex digits.
struct FileRoundTripCase
{
    const char *name;
    const char *fileBytes;
    // The texts are read up to their terminating zero, so a row here cannot expect a U+0000;
    // MarkCase carries a size for that.
    const char16_t *text1252; // editor text after loading, per code page
    const char16_t *text936;
    const char16_t *textUtf8;
    // Upper-case hex without spaces, because the test compares it as a string with
    // toHex().toUpper().
    const char *saved1252;
    const char *saved936;
    const char *savedUtf8;
};

// In the first row the mark EF BB BF picks UTF-8 under every code page, and saving does not write
// it back. Code page 1252 has no 中, so it saves as 3F, while 936 writes D6D0. In the last row no
// mark is present, so C3 A9 is two characters under 1252 and one under 936 or UTF-8, yet each page
// saves the same two bytes. The odd-length row drops its final 62, which has no second byte.
const FileRoundTripCase fileRoundTrips[] = {
    {"UTF-8 with mark", "EFBBBFC3A9E4B8AD0A", u"é中\r\n", u"é中\r\n", u"é中\r\n", "E93F0D0A", "A8A6D6D00D0A",
     "C3A9E4B8AD0D0A"},
    {"empty file", "", u"", u"", u"", "", "", ""},
    {"lone LF", "610A620A", u"a\r\nb\r\n", u"a\r\nb\r\n", u"a\r\nb\r\n", "610D0A620D0A", "610D0A620D0A",
     "610D0A620D0A"},
    {"lone CR", "610D62", u"a\r\nb", u"a\r\nb", u"a\r\nb", "610D0A62", "610D0A62", "610D0A62"},
    {"UTF-16 LE", "FFFE61000A00", u"a\r\n", u"a\r\n", u"a\r\n", "610D0A", "610D0A", "610D0A"},
    {"UTF-16 BE", "FEFF00610062", u"ab", u"ab", u"ab", "6162", "6162", "6162"},
    {"UTF-16 odd length", "FFFE610062", u"a", u"a", u"a", "61", "61", "61"},
    {"UTF-8 without mark", "C3A9", u"Ã©", u"茅", u"é", "C3A9", "C3A9", "C3A9"},
};

class FileRoundTrip : public testing::TestWithParam<FileRoundTripCase>
{
};

TEST_P(FileRoundTrip, LoadedTextAndSavedBytesFollowTheMarkAndTheCodePage)
{
    const FileRoundTripCase &e = GetParam();
    const struct
    {
        int codePage;
        const char16_t *text;
        const char *saved;
    } columns[] = {{1252, e.text1252, e.saved1252}, {936, e.text936, e.saved936}, {65001, e.textUtf8, e.savedUtf8}};
    // EXPECT rather than ASSERT, so a mismatch under one code page still lets the others run; the
    // streamed number tells which one failed.
    for (const auto &col : columns) {
        const CodePage cp = CodePage::fromNumber(col.codePage);
        const QString text = load(hex(e.fileBytes), cp);
        EXPECT_EQ(text, QString::fromUtf16(col.text)) << col.codePage;
        // Saves the text just loaded, not the expected one, so a wrong decoding can fail this
        // check as well.
        EXPECT_EQ(save(text, cp).toHex().toUpper(), QByteArray(col.saved)) << col.codePage;
    }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type; without it a failure would print the struct's raw bytes.
void PrintTo(const FileRoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite: "lone LF" becomes lone_LF, and two names that differ only in punctuation would
// clash.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case> &param)
{
    std::string n = param.param.name;
    for (char &c : n)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Table, FileRoundTrip, testing::ValuesIn(fileRoundTrips), caseName<FileRoundTripCase>);

struct MarkCase
{
    const char *name;
    const char *bytes;
    const char16_t *text; // decoded under 1252, before the pane's cut at U+0000
    // Counted in UTF-16 units, so a surrogate pair is 2. It is needed because a text may hold
    // U+0000, where a zero-terminated read would stop.
    qsizetype textSize;
};

// Only the first mark is consumed: FE FF FE FF leaves one U+FEFF in the text. A mark that is cut
// short is plain data, so EF BB decodes under 1252 as two characters. In 61 FF 62 C3 both the
// stray FF and the unfinished C3 turn into U+FFFD, giving 4 units. The literal after \xD800 is
// split because the hex escape would otherwise take in the letter a.
const MarkCase markCases[] = {
    {"only FF FE", "FFFE", u"", 0},
    {"only FE FF", "FEFF", u"", 0},
    {"only EF BB BF", "EFBBBF", u"", 0},
    {"EF BB is too short for the UTF-8 mark", "EFBB", u"ï»", 2},
    {"one byte FF", "FF", u"ÿ", 1},
    {"FF FE 00 00 is UTF-16 LE starting with U+0000", "FFFE0000", u"\0", 1},
    {"FE FF FE FF is UTF-16 BE", "FEFFFEFF", u"\uFEFF", 1},
    {"unpaired surrogate kept", "FFFE00D86100",
     u"\xD800"
     u"a",
     2},
    {"BE odd byte dropped", "FEFF006100", u"a", 1},
    {"invalid UTF-8 after the mark becomes U+FFFD", "EFBBBF61FF62C3", u"a\uFFFDb\uFFFD", 4},
    {"UTF-8 supplementary character", "EFBBBFF09F9880", u"\U0001F600", 2},
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.name;
}

class ByteOrderMarks : public testing::TestWithParam<MarkCase>
{
};

TEST_P(ByteOrderMarks, SelectTheDecodingInTheirOrder)
{
    const MarkCase &c = GetParam();
    EXPECT_EQ(bytesToText(hex(c.bytes), CodePage::fromNumber(1252)), QStringView(c.text, c.textSize).toString());
}

INSTANTIATE_TEST_SUITE_P(Table, ByteOrderMarks, testing::ValuesIn(markCases), caseName<MarkCase>);

// The encoder stages short runs and takes long ones straight: a run of any length after any
// amount staged keeps its place. Lines of 8 193-16 357 units once moved to the front.
TEST(SavedBytes, KeepTheTextsOrderWhereverTheEncoderCutsIt)
{
    const CodePage cp = CodePage::fromNumber(1252);
    for (const int before : {0, 1, 15, 8000, 16380, 20000}) {
        // The lengths sit just below, at and just above 8192 and 16384, and each follows every
        // amount in the outer loop plus the two units of the CR LF.
        for (const int length : {1, 8191, 8192, 8193, 9000, 16357, 16383, 16384, 16385, 40000}) {
            QString text = QString(before, u'a') + QStringLiteral("\r\n");
            // Cycling digits, unlike the a's before and the z's after, make a moved or repeated
            // stretch show up in the comparison.
            for (int i = 0; i < length; ++i)
                text += QChar(u'0' + i % 10);
            text += QStringLiteral("\r\nafter\u2029\r\n") + QString(length, u'z');
            EXPECT_EQ(save(text, cp), cp.encode(text)) << before << " then " << length;
        }
    }
}

// Pieces of every size against ICU on the whole text: UTF-8 takes two ways by piece (with and
// without surrogates), and a pair, or a lone surrogate, cut at any edge stays as ICU writes it.
TEST(SavedBytes, EncodedInPiecesAsICUEncodesTheWhole)
{
    const QString mixed = QStringLiteral("ab\u00e9\u4e2d\U0001F600c") + QChar(0xD800) + QStringLiteral("d") +
                          QChar(0xDC00) + QStringLiteral("\uFFFE\uFFFFe") + QChar(0xD83D);
    const QString texts[] = {mixed, QString(40, u'x') + mixed + QString(40, u'y') + mixed, QStringLiteral("\U0001F600"),
                             QString(1, QChar(0xDBFF))};
    for (const int number : {65001, 1252, 936, 54936}) {
        const CodePage cp = CodePage::fromNumber(number);
        for (const QString &text : texts) {
            // Pieces of 5 split the first text's pair, which lies at units 4 and 5; the longer
            // text shifts the same characters by 40 units, so other sizes cut there too.
            for (qsizetype piece = 1; piece <= 9; ++piece) {
                CodePage::Encoder encoder(cp, text.size());
                for (qsizetype at = 0; at < text.size(); at += piece)
                    encoder.add(QStringView(text).sliced(at, std::min(piece, text.size() - at)));
                EXPECT_EQ(encoder.finish().toHex(), cp.encode(text).toHex()) << number << " pieces of " << piece;
            }
        }
    }
    // Without surrogates UTF-8 goes through Qt: against ICU, which a lone surrogate at the end
    // (written as EF BF BD) makes take the whole text.
    const CodePage utf8 = CodePage::utf8();
    // The second text holds the first and last two-byte characters, the first three-byte one, both
    // neighbours of the surrogate range and two noncharacters.
    const QString plain[] = {QString(100, u'a'), QStringLiteral("\u0080\u07ff\u0800\ud7ff\ue000\ufffd\ufffe\uffff"),
                             QString(33, u'b') + QStringLiteral("\u00e9\u4e2d") + QString(47, u'c') + QChar(0x7F)};
    for (const QString &text : plain)
        EXPECT_EQ(utf8.encode(text).toHex(), utf8.encode(text + QChar(0xD800)).chopped(3).toHex());
}

// The cut comes after decoding, so in UTF-16 the zero half of 61 00 ends nothing; only a whole
// zero unit does.
TEST(CodePageConversion, ZeroByteOrUnitEndsWhatThePaneGets)
{
    const CodePage cp = CodePage::fromNumber(1252);
    EXPECT_EQ(load(hex("61006263"), cp), QStringLiteral("a"));
    EXPECT_EQ(load(hex("FFFE6100000062000A00"), cp), QStringLiteral("a"));
    EXPECT_EQ(load(hex("FFFE0000610000"), cp), QString());
}

TEST(CodePageConversion, UnmappableCharactersTakeTheBestFitElseQuestionMark)
{
    struct
    {
        int codePage;
        const char16_t *text;
        const char *bytes;
    } const cases[] = {
        {1252, u"\uFF21", "41"}, // fullwidth A: best fit
        {1252, u"\u0101\u4E2D", "3F3F"}, // no fit in ICU's table
        {1252, u"\u20AC\u2014", "8097"},
        {1252, u"\xD800", "3F"}, // unpaired surrogate
        {936, u"\u0100", "A8A1"}, // best fit to the small letter
        {936, u"\u00C5\u20AC", "3F80"},
        {65001,
         u"\xDC00"
         u"a",
         "EFBFBD61"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodePage::fromNumber(c.codePage).encode(QString::fromUtf16(c.text)).toHex().toUpper(),
                  QByteArray(c.bytes))
            << c.codePage << " " << QString::fromUtf16(c.text).toStdString();
}

TEST(CodePageSettings, NumbersAndNamesGiveTheWebEngineLabel)
{
    const struct
    {
        const char *setting;
        const char *label;
    } cases[] = {
        {"1252", "windows-1252"},
        {" 936 ", "gbk"},
        {"932", "shift_jis"},
        {"949", "euc-kr"},
        {"950", "big5"},
        {"874", "windows-874"},
        {"1250", "windows-1250"},
        {"1258", "windows-1258"},
        {"65001", "utf-8"},
        {"GBK", "gbk"},
        {"cp1252", "windows-1252"},
        {"UTF-8", "utf-8"},
        {"ISO-8859-15", "iso-8859-15"},
        {"Shift_JIS", "shift_jis"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodePage::fromSetting(QString::fromUtf8(c.setting)).webCharset(), QByteArray(c.label)) << c.setting;
}

TEST(CodePageSettings, UnknownValueRaisesAClearMessage)
{
    // "1252x" shows that a valid number followed by other characters is refused rather than read
    // as 1252.
    for (const char *bad : {"123456", "0", "-1", "klingon", "1252x"}) {
        try {
            CodePage::fromSetting(QString::fromUtf8(bad));
            ADD_FAILURE() << bad << " accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Unknown code page \"%1\" in TESSALINE_CODEPAGE: give a Windows code page "
                                     "number such as 1252 or a character-set name such as windows-1252")
                          .arg(QString::fromUtf8(bad)));
        }
    }
}

// Restores the variables a test changes.
class Environment : public testing::Test
{
protected:
    // A null saved value means the variable did not exist, so it is removed again instead of being
    // left set to an empty string.
    void TearDown() override
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    void set(const char *name, const char *value)
    {
        // Only the first call for a name saves its value. The test sets TESSALINE_CODEPAGE four
        // times, and saving again would overwrite the outer value with the test's own.
        if (!m_saved.contains(name))
            m_saved.insert(name, qgetenv(name));
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private:
    QMap<QByteArray, QByteArray> m_saved;
};

// LC_ALL takes precedence over the other locale variables, so the machine's own locale does not
// affect the result. An unset and an empty TESSALINE_CODEPAGE both fall back to the locale.
TEST_F(Environment, VariableOverridesTheLocaleAndTheCLocaleMeansUtf8)
{
    set("LC_ALL", "C");
    set("TESSALINE_CODEPAGE", nullptr);
    EXPECT_EQ(CodePage::fromEnvironment().webCharset(), QByteArray("utf-8"));
    set("TESSALINE_CODEPAGE", "");
    EXPECT_EQ(CodePage::fromEnvironment().webCharset(), QByteArray("utf-8"));
    set("TESSALINE_CODEPAGE", "936");
    EXPECT_EQ(CodePage::fromEnvironment().encode(u"中"), hex("D6D0"));
    set("TESSALINE_CODEPAGE", "no-such-charset");
    EXPECT_THROW(CodePage::fromEnvironment(), Exception);
}

} // namespace
