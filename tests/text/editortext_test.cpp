// The editor text as the buffer keeps it: normalised, cut at U+0000, and read back and
// encoded unchanged whatever characters it holds.

#include "codepage.h"
#include "editortext.h"
#include "linebreaks.h"
#include "linecases.h"
#include "textlines.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace tess;
using namespace tess::test;

TEST(EditorText, NormalisationFollowsTheTable)
{
    for (const auto &c : testcases::normalizeCases()) {
        EXPECT_EQ(normalizeLineBreaks(cutAtNul(c.input)), c.expected) << c.name;
        const TextLines lines = TextLines::fromText(c.input);
        EXPECT_EQ(lines.text(), c.expected) << c.name;
        EXPECT_EQ(lines.length(), c.expected.size()) << c.name;
    }
}

TEST(EditorText, RoundTripsRandomTextsOfTheSpecialCharacters)
{
    // Dense in characters a text container may treat specially (block separators, frame
    // markers, noncharacters), so every neighbourhood occurs.
    const char16_t alphabet[] = {u'a',   u'\r',  u'\n',  0x2028, 0x2029, 0xFDD0, 0xFDD1, 0xFDEC,
                                 0xFDED, 0xFDEE, 0xFDEF, 0xD800, 0x00A0, u'\v',  u'\f',  0x0085};
    const CodePage &utf8 = CodePage::utf8();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> len(0, 40);
    for (int round = 0; round < 5000; ++round) {
        QString s;
        for (int i = len(rng); i > 0; --i)
            s += QChar(alphabet[pick(rng)]);
        const QString expected = normalizeLineBreaks(s);
        const TextLines t = TextLines::fromText(s);
        ASSERT_EQ(t.text(), expected) << round;
        ASSERT_EQ(t.toBytes(utf8), utf8.encode(expected)) << round;
        ASSERT_EQ(t.length(), expected.size()) << round;
        const QStringList lines = expected.split(QStringLiteral("\r\n"));
        ASSERT_EQ(t.lineCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(t.line(i), lines.at(i));
    }
}

TEST(EditorText, BytesOfALongTextMatchTheWholeTextEncoded)
{
    // Lines short and long, so pieces gather in the buffer and pass it by, across many fills.
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += QStringLiteral("<p>line %1 caf\u00e9 \u4e2d\U0001F600</p>\r\n").arg(i);
        if (i % 500 == 0)
            text += QString(20000 + i, u'\u00e9') + QStringLiteral("\u2029\r\n");
    }
    const TextLines t = TextLines::fromText(text);
    for (int number : {1252, 936, 65001}) {
        const CodePage cp = CodePage::fromNumber(number);
        EXPECT_EQ(t.toBytes(cp), cp.encode(text)) << number;
    }
}
