// Console lines on stderr: long messages are cut at a fixed length, never inside a character.

#include "consoleline.h"

#include <gtest/gtest.h>

using tess::ConsoleLevel;
using tess::consoleLine;
using tess::maxConsoleMessageChars;

namespace {

struct Case
{
    const char *name;
    qsizetype length;
    bool pairAtCut; // a character outside the BMP straddles the cut
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class ConsoleLineCut : public testing::TestWithParam<Case>
{
};

TEST_P(ConsoleLineCut, KeepsWholeCharactersUpToTheLimitAndSaysHowMuchWasCut)
{
    const Case c = GetParam();
    QString message(c.length, u'a');
    // The emoji takes two UTF-16 units, so its high half lands on the last index within the limit
    // and its low half just past it. Two units replace two, so the length stays the same.
    if (c.pairAtCut && c.length > maxConsoleMessageChars)
        message.replace(maxConsoleMessageChars - 1, 2, QStringLiteral(u"\U0001F600"));
    // The reference: the first characters that fit whole, then the note.
    qsizetype keep = std::min(c.length, maxConsoleMessageChars);
    // With the pair at the cut and limit + 1 units in all, keep falls to limit - 1 and the note
    // counts 2 more. The first condition also keeps at(-1) from being reached for the empty
    // message.
    if (keep < message.size() && message.at(keep - 1).isHighSurrogate())
        --keep;
    // The call below passes an empty source, which is expected to print as "page".
    QByteArray expected = "js: error page:7: " + message.first(keep).toUtf8();
    if (keep < message.size())
        expected += " [... " + QByteArray::number(message.size() - keep) + " more characters]";
    expected += '\n';
    EXPECT_EQ(consoleLine(ConsoleLevel::Error, {}, 7, message), expected);
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimit, ConsoleLineCut,
                         testing::Values(Case{"empty", 0, false}, Case{"one", 1, false},
                                         Case{"justBelow", maxConsoleMessageChars - 1, false},
                                         Case{"atTheLimit", maxConsoleMessageChars, false},
                                         Case{"justAbove", maxConsoleMessageChars + 1, false},
                                         Case{"pairAtTheCut", maxConsoleMessageChars + 1, true},
                                         Case{"fiftyMegabytes", 50 * 1024 * 1024, false}),
                         [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

} // namespace

TEST(ConsoleLine, LongSourceIsCutAsAMessageIs)
{
    // The prefix has 21 characters, so the source has 1,000,021. The note counts those past the
    // source's own limit, and the line number and message must still follow it uncut.
    const QString source = QStringLiteral("data:text/javascript,") + QString(1000 * 1000, u's');
    const qsizetype more = source.size() - tess::maxConsoleSourceChars;
    EXPECT_EQ(consoleLine(ConsoleLevel::Info, source, 1, QStringLiteral("m")),
              "js: info " + source.first(tess::maxConsoleSourceChars).toUtf8() + " [... " + QByteArray::number(more) +
                  " more characters]:1: m\n");
}
