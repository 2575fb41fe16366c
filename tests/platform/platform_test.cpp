#include "exceptions.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tess;

struct ExtCase
{
    const char *name;
    const char *expected;
};

class ChangeFileExt : public testing::TestWithParam<ExtCase>
{
};

TEST_P(ChangeFileExt, ReplacesOnlyTheLastExtensionOfTheLastPathElement)
{
    EXPECT_EQ(changeFileExt(QString::fromUtf8(GetParam().name), QStringLiteral(".txt")),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ChangeFileExt,
                         testing::Values(ExtCase{"/docs/page.html", "/docs/page.txt"},
                                         ExtCase{"/docs/notes", "/docs/notes.txt"},
                                         ExtCase{"/docs/notes.txt", "/docs/notes.txt"},
                                         ExtCase{"/docs/NOTES.TXT", "/docs/NOTES.txt"},
                                         ExtCase{"/docs/c.tar.gz", "/docs/c.tar.txt"},
                                         ExtCase{"/docs/name.", "/docs/name.txt"},
                                         ExtCase{"/a.b/c", "/a.b/c.txt"},
                                         ExtCase{"/docs/.profile", "/docs/.txt"},
                                         ExtCase{"name.", "name.txt"},
                                         ExtCase{"", ".txt"},
                                         ExtCase{"C:\\x.y\\z", "C:\\x.txt"}));

TEST(Exceptions, InheritanceIsWalkedByName)
{
    const EReadError e(QStringLiteral("x"));
    EXPECT_TRUE(e.inheritsFrom("EReadError"));
    EXPECT_TRUE(e.inheritsFrom("EFilerError"));
    EXPECT_TRUE(e.inheritsFrom("EStreamError"));
    EXPECT_TRUE(e.inheritsFrom("Exception"));
    EXPECT_FALSE(e.inheritsFrom("EAbort"));
    EXPECT_STREQ(e.className(), "EReadError");

    const EOleException ole(QStringLiteral("d"), -2147352567);
    EXPECT_TRUE(ole.inheritsFrom("EOleSysError"));
    EXPECT_TRUE(ole.inheritsFrom("EOleError"));
    EXPECT_EQ(ole.errorCode(), -2147352567);
}

TEST(Exceptions, InnermostFollowsTheChain)
{
    EReadError outer(QStringLiteral("outer"));
    auto middle = std::make_shared<EReadError>(QStringLiteral("middle"));
    middle->setInner(std::make_shared<EWriteError>(QStringLiteral("inner")));
    outer.setInner(middle);
    EXPECT_EQ(outer.innermost().message(), QStringLiteral("inner"));
    const EAbort alone(QStringLiteral("a"));
    EXPECT_EQ(&alone.innermost(), &alone);
}

TEST(Format, FillsPlaceholdersWithoutReexpandingValues)
{
    EXPECT_EQ(format(msg::ErrorReading, {QStringLiteral("Memo1"), QStringLiteral("."),
                                         QStringLiteral("Lines.Strings"), QStringLiteral("Stream read error")}),
              QStringLiteral("Error reading Memo1.Lines.Strings: Stream read error"));
    EXPECT_EQ(format(msg::FOpenError, {QStringLiteral("/tmp/%2"), QStringLiteral("No such file")}),
              QStringLiteral("Cannot open file \"/tmp/%2\". No such file"));
    EXPECT_EQ(format(msg::InvalidName, {QStringLiteral("1x")}),
              QStringLiteral("''1x'' is not a valid component name"));
}

TEST(ErrorText, TrailingSpacesControlsAndFullStopsAreTrimmed)
{
    EXPECT_EQ(trimErrorText(QStringLiteral("Access denied. \r\n")), QStringLiteral("Access denied"));
    EXPECT_EQ(trimErrorText(QStringLiteral("...")), QString());
    EXPECT_EQ(trimErrorText(QStringLiteral("a.b")), QStringLiteral("a.b"));
    EXPECT_EQ(sysErrorMessage(ENOENT), QStringLiteral("No such file or directory"));
}

TEST(ErrorText, FileErrorsCarryTheAbsolutePath)
{
    try {
        raiseFOpenError(QStringLiteral("/nonexistent/x.txt"), ENOENT);
        FAIL();
    } catch (const EFOpenError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file \"/nonexistent/x.txt\". No such file or directory"));
    }
}
