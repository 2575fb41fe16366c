#pragma once
// Cases shared by the plain-string line arithmetic and the editor pane's lines object,
// which must agree on every one of them.

#include <QString>

#include <vector>

namespace tess::testcases {

struct CountCase
{
    const char16_t *text;
    int count;
};

inline const std::vector<CountCase> &countCases()
{
    static const std::vector<CountCase> cases = {
        {u"", 0}, {u"a", 1}, {u"a\r\n", 1}, {u"a\r\n\r\n", 2}, {u"\r\n", 1}, {u"a\r\nb", 2},
    };
    return cases;
}

// Set text normalises line breaks, keeps every other character and stops at U+0000.
struct NormalizeCase
{
    const char *name;
    QString input;
    QString expected;
};

inline const std::vector<NormalizeCase> &normalizeCases()
{
    static const std::vector<NormalizeCase> cases = {
        {"lone LF", QStringLiteral("a\nb\n"), QStringLiteral("a\r\nb\r\n")},
        {"lone CR", QStringLiteral("a\rb"), QStringLiteral("a\r\nb")},
        {"LF CR is two breaks", QStringLiteral("a\n\rb"), QStringLiteral("a\r\n\r\nb")},
        {"CR CR LF is two breaks", QStringLiteral("a\r\r\nb"), QStringLiteral("a\r\n\r\nb")},
        {"trailing CR", QStringLiteral("a\r"), QStringLiteral("a\r\n")},
        {"no other breaks", QString::fromUtf16(u"a\u2028b\u2029c\u0085d\ve\ff\u00a0g\u2029\u2029"),
         QString::fromUtf16(u"a\u2028b\u2029c\u0085d\ve\ff\u00a0g\u2029\u2029")},
        {"frame markers and noncharacters",
         QString::fromUtf16(u"\uFDD0x\uFDD1\uFDEC\uFDED\uFDEE\uFDEF\uFDEF\uFDEC\uFDEFz\uFDEF"),
         QString::fromUtf16(u"\uFDD0x\uFDD1\uFDEC\uFDED\uFDEE\uFDEF\uFDEF\uFDEC\uFDEFz\uFDEF")},
        {"break next to a special", QString::fromUtf16(u"\u2029\r\n\u2029"), QString::fromUtf16(u"\u2029\r\n\u2029")},
        {"stops at NUL", QString::fromUtf16(u"ab\nc\0d\ne", 8), QStringLiteral("ab\r\nc")},
        {"NUL first", QString::fromUtf16(u"\0abc", 4), QString()},
        {"surrogates kept", QString::fromUtf16(u"\U0001F600\xD800x\xDC00"),
         QString::fromUtf16(u"\U0001F600\xD800x\xDC00")},
    };
    return cases;
}

struct LineCase
{
    const char16_t *text;
    int index;
    const char16_t *line;
};

inline const std::vector<LineCase> &lineCases()
{
    static const std::vector<LineCase> cases = {
        {u"", 0, u""},      {u"a\r\nb", 0, u"a"}, {u"a\r\nb", 1, u"b"},    {u"a\r\nb", 2, u""},
        {u"a\r\n", 1, u""}, {u"a\r\nb", -1, u""}, {u"\r\n\r\nc", 2, u"c"}, {u"x\u2029y\r\nz", 0, u"x\u2029y"},
    };
    return cases;
}

struct InsertCase
{
    const char16_t *text;
    int index;
    const char16_t *line;
    const char16_t *expected;
};

inline const std::vector<InsertCase> &insertCases()
{
    static const std::vector<InsertCase> cases = {
        {u"", 0, u"x", u"x\r\n"},
        {u"", 1, u"x", u""}, // line 0 exists but is empty
        {u"a", 0, u"x", u"x\r\na"},
        {u"a", 1, u"x", u"a\r\nx"}, // after a non-empty last line
        {u"a", 1, u"", u"a\r\n"},
        {u"a", 2, u"x", u"a"}, // more than one past the end
        {u"a", -1, u"x", u"a"},
        {u"a\r\n", 1, u"x", u"a\r\nx\r\n"}, // into the empty last line
        {u"a\r\n", 2, u"x", u"a\r\n"}, // just past an empty last line
        {u"a\r\nb", 1, u"x", u"a\r\nx\r\nb"},
        {u"a\r\nb", 2, u"x", u"a\r\nb\r\nx"},
        {u"a\r\nb", 1, u"x\u2029y", u"a\r\nx\u2029y\r\nb"},
    };
    return cases;
}

} // namespace tess::testcases
