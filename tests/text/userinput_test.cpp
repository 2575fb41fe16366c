// The rule for text the user enters: line breaks, case, and the length cut.

#include "editortext.h"
#include "userinput.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace tess;
using namespace std::literals;

namespace {

// Checks userInput against a table of inserted texts and expected results, then against
// memoCapacity. Each row holds the arguments of one call, and a single loop runs them all, so a
// new case needs only a new row. Lengths count UTF-16 units, with a line break as two.
struct InputCase
{
    const char *name;
    // The sv literals carry their length, so the U+0000 row really passes the "cd" behind the
    // null.
    std::u16string_view inserted;
    // Includes the units about to be replaced: pane 7, replaced 2 and limit 10 leave room for 5.
    qsizetype paneLength;
    qsizetype replacedLength;
    CharCase charCase;
    // Zero or less sets no limit here; memoCapacity still applies.
    qsizetype maxLength;
    std::u16string_view expected;
};

// The cut comes after conversion and stops at the first unit that does not fit whole: with room
// for 3, "ab\ncd" gives "ab", as CR LF would need 4, and "c" does not fill the gap.
const InputCase inputCases[] = {
    {"plain text passes", u"a<b>c"sv, 10, 0, CharCase::Normal, 0, u"a<b>c"sv},
    {"typed line break is CR LF", u"\r\n"sv, 0, 0, CharCase::Normal, 0, u"\r\n"sv},
    {"lone LF and lone CR", u"a\nb\rc"sv, 0, 0, CharCase::Normal, 0, u"a\r\nb\r\nc"sv},
    {"LF CR is two breaks", u"\n\r"sv, 0, 0, CharCase::Normal, 0, u"\r\n\r\n"sv},
    {"line separator (Shift+Enter, input method)", u"a\u2028b"sv, 0, 0, CharCase::Normal, 0, u"a\r\nb"sv},
    {"paragraph separator", u"a\u2029b"sv, 0, 0, CharCase::Normal, 0, u"a\r\nb"sv},
    {"stops at U+0000", u"ab\0cd"sv, 0, 0, CharCase::Normal, 0, u"ab"sv},
    {"other controls stay", u"a\tb\u000bc\u0085"sv, 0, 0, CharCase::Normal, 0, u"a\tb\u000bc\u0085"sv},
    {"upper case", u"Straße déjà \U00010428"sv, 0, 0, CharCase::Upper, 0, u"STRAßE DÉJÀ \U00010400"sv},
    {"lower case", u"ÀB\U00010400 Ω"sv, 0, 0, CharCase::Lower, 0, u"àb\U00010428 ω"sv},
    {"fits exactly", u"abc"sv, 7, 0, CharCase::Normal, 10, u"abc"sv},
    {"paste over MaxLength is cut", u"abcdef"sv, 7, 0, CharCase::Normal, 10, u"abc"sv},
    {"a selection makes room", u"abcdef"sv, 7, 2, CharCase::Normal, 10, u"abcde"sv},
    {"full pane takes nothing", u"a"sv, 10, 0, CharCase::Normal, 10, u""sv},
    {"pane already over the limit", u"a"sv, 12, 1, CharCase::Normal, 10, u""sv},
    {"a break counts two units", u"a\nb"sv, 7, 0, CharCase::Normal, 10, u"a\r\n"sv},
    {"a break is never cut in two", u"ab\ncd"sv, 7, 0, CharCase::Normal, 10, u"ab"sv},
    {"a typed break without room for two", u"\r\n"sv, 9, 0, CharCase::Normal, 10, u""sv},
    {"a surrogate pair is never cut in two", u"a\U0001F600"sv, 8, 0, CharCase::Normal, 10, u"a"sv},
    {"case applies before the cut", u"xyz"sv, 0, 0, CharCase::Upper, 2, u"XY"sv},
    {"negative MaxLength is no limit", u"abc"sv, 100, 0, CharCase::Normal, -1, u"abc"sv},
};

} // namespace

TEST(UserInput, FollowsTheTable)
{
    for (const InputCase &c : inputCases) {
        // A failed EXPECT_EQ does not end the loop, so the name tells which rows broke.
        EXPECT_EQ(userInput(QStringView(c.inserted.data(), qsizetype(c.inserted.size())), c.paneLength,
                            c.replacedLength, c.charCase, c.maxLength),
                  QStringView(c.expected.data(), qsizetype(c.expected.size())).toString())
            << c.name;
    }
}

TEST(UserInput, TheCapacityBoundsAPasteWithoutMaxLength)
{
    const QString big(1000, u'x');
    EXPECT_EQ(userInput(big, memoCapacity - 10, 0, CharCase::Normal, 0).size(), 10);
    // The 5 replaced units add to the 10 free ones.
    EXPECT_EQ(userInput(big, memoCapacity - 10, 5, CharCase::Normal, 0).size(), 15);
    // A maxLength above the capacity does not raise it.
    EXPECT_EQ(userInput(big, memoCapacity - 10, 0, CharCase::Normal, memoCapacity + 100).size(), 10);
    EXPECT_TRUE(userInput(big, memoCapacity, 0, CharCase::Normal, 0).isEmpty());
}
