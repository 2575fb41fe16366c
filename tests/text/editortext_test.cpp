// The mapping of the editor text to the pane's document text.

#include "codepage.h"
#include "documenttext.h"
#include "editortext.h"
#include "linebreaks.h"
#include "linecases.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace tess;
using namespace tess::test;

TEST(EditorText, NormalisationFollowsTheTable)
{
    for (const auto &c : testcases::normalizeCases()) {
        EXPECT_EQ(normalizeLineBreaks(cutAtNul(c.input)), c.expected) << c.name;
        const DocumentText d = toDocumentText(c.input);
        EXPECT_EQ(fromDocumentText(d.raw), c.expected) << c.name;
        EXPECT_EQ(d.editorLength, c.expected.size()) << c.name;
        EXPECT_EQ(d.cutAtNul, c.input.contains(QChar(0))) << c.name;
    }
}

TEST(DocumentText, HoldsNoBlockSeparatorOrFrameMarkerOtherThanTheLineBreaks)
{
    const DocumentText d = toDocumentText(u"a\r\n\u2029b\uFDD0\uFDD1\nc");
    EXPECT_EQ(d.raw.count(QChar(0x2029)), 2);
    EXPECT_FALSE(d.raw.contains(QChar(0xFDD0)));
    EXPECT_FALSE(d.raw.contains(QChar(0xFDD1)));
    EXPECT_FALSE(d.raw.contains(u'\r'));
    EXPECT_FALSE(d.raw.contains(u'\n'));
    EXPECT_EQ(d.raw.size(), 8);
}

TEST(DocumentText, RoundTripsRandomTextsOfTheSpecialCharacters)
{
    // Dense in the characters the mapping treats specially, so every neighbourhood occurs.
    const char16_t alphabet[] = {u'a', u'\r', u'\n', 0x2028, 0x2029, 0xFDD0, 0xFDD1, 0xFDEC,
                                 0xFDED, 0xFDEE, 0xFDEF, 0xD800, 0x00A0, u'\v', u'\f', 0x0085};
    const CodePage &utf8 = CodePage::utf8();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 1);
    std::uniform_int_distribution<int> len(0, 40);
    for (int round = 0; round < 5000; ++round) {
        QString s;
        for (int i = len(rng); i > 0; --i)
            s += QChar(alphabet[pick(rng)]);
        const QString expected = normalizeLineBreaks(s);
        const DocumentText d = toDocumentText(s);
        ASSERT_EQ(fromDocumentText(d.raw), expected) << round;
        ASSERT_EQ(documentTextToBytes(d.raw, utf8), utf8.encode(expected)) << round;
        ASSERT_EQ(d.editorLength, expected.size()) << round;
        // Each block on its own maps back to its line.
        const QStringList blocks = d.raw.split(QChar(0x2029));
        const QStringList lines = expected.split(QStringLiteral("\r\n"));
        ASSERT_EQ(blocks.size(), lines.size());
        for (int i = 0; i < blocks.size(); ++i)
            ASSERT_EQ(fromDocumentText(blocks.at(i)), lines.at(i));
    }
}

TEST(DocumentText, BytesOfALongDocumentMatchTheWholeTextEncoded)
{
    // Lines short and long, so pieces gather in the buffer and pass it by, across many fills.
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += QStringLiteral("<p>line %1 caf\u00e9 \u4e2d\U0001F600</p>\r\n").arg(i);
        if (i % 500 == 0)
            text += QString(20000 + i, u'\u00e9') + QStringLiteral("\u2029\r\n");
    }
    const DocumentText d = toDocumentText(text);
    for (int number : {1252, 936, 65001}) {
        const CodePage cp = CodePage::fromNumber(number);
        EXPECT_EQ(documentTextToBytes(d.raw, cp), cp.encode(text)) << number;
    }
}
