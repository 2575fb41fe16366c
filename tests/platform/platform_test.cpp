/*
 * Checks by exact results how a file name's extension is replaced, which handlers catch which
 * exception classes, and how error messages are worded. The extension cases run as a table, one
 * test per row, while class relations are tried by really throwing through a small template. The
 * message tests build or provoke an error and read back its text, and for OLE errors its code too.
 * No test leaves state for another, so their order is free.
 */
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

// A dot counts after the last slash: /a.b/c has no extension and gains one. A leading dot counts
// too, so .profile becomes .txt. The backslash is an ordinary character here, so in C:\x.y\z the
// extension is .y\z and all of it goes.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeFileExt,
    testing::Values(ExtCase{"/docs/page.html", "/docs/page.txt"}, ExtCase{"/docs/notes", "/docs/notes.txt"},
                    ExtCase{"/docs/notes.txt", "/docs/notes.txt"}, ExtCase{"/docs/NOTES.TXT", "/docs/NOTES.txt"},
                    ExtCase{"/docs/c.tar.gz", "/docs/c.tar.txt"}, ExtCase{"/docs/name.", "/docs/name.txt"},
                    ExtCase{"/a.b/c", "/a.b/c.txt"}, ExtCase{"/docs/.profile", "/docs/.txt"},
                    ExtCase{"name.", "name.txt"}, ExtCase{"", ".txt"}, ExtCase{"C:\\x.y\\z", "C:\\x.txt"}));

template <typename Raised, typename Handler>
bool caughtAs()
{
    // The first handler matches Raised itself or a base of it; the second keeps everything else
    // from escaping into the test.
    try {
        throw Raised(QStringLiteral("x"));
    } catch (const Handler &) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(Exceptions, AHandlerOfAClassCatchesItsDescendantsOnly)
{
    // The inner parentheses keep the macro from splitting its argument at the template's comma.
    EXPECT_TRUE((caughtAs<EReadError, EFilerError>()));
    EXPECT_TRUE((caughtAs<EInvalidImage, EStreamError>()));
    EXPECT_TRUE((caughtAs<EFOpenError, EFileStreamError>()));
    EXPECT_TRUE((caughtAs<EFCreateError, EStreamError>()));
    EXPECT_TRUE((caughtAs<EOutOfMemory, EHeapException>()));
    EXPECT_TRUE((caughtAs<EComponentError, Exception>()));
    EXPECT_FALSE((caughtAs<EReadError, EFileStreamError>()));
    EXPECT_FALSE((caughtAs<EFOpenError, EFilerError>()));
    EXPECT_FALSE((caughtAs<EComponentError, EStreamError>()));
    EXPECT_FALSE((caughtAs<EReadError, EAbort>()));
    EXPECT_STREQ(EClassNotFound(QString()).className(), "EClassNotFound");
}

TEST(Exceptions, OleErrorsTrimTheDescriptionOrNameTheCode)
{
    // A description that trims to nothing gives way to the code, as eight upper-case hex digits of
    // its unsigned value: 10 becomes 0000000A and -1 becomes FFFFFFFF.
    const struct
    {
        const char16_t *description;
        std::int32_t code;
        const char16_t *message;
    } cases[] = {
        {u"The address is already in use. \r\n", 5, u"The address is already in use"},
        {u"a.b", 5, u"a.b"},
        {u"", std::int32_t(0x80004005), u"OLE error 80004005"},
        {u" .\t.", 10, u"OLE error 0000000A"},
        {u"", -1, u"OLE error FFFFFFFF"},
    };
    for (const auto &c : cases) {
        const EOleSysError sys(QString::fromUtf16(c.description), c.code);
        EXPECT_EQ(sys.message(), QString::fromUtf16(c.message));
        EXPECT_EQ(sys.errorCode(), c.code);
        EXPECT_EQ(EOleException(QString::fromUtf16(c.description), c.code).message(), QString::fromUtf16(c.message));
    }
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
    // A placeholder in the file name stays as it is.
    try {
        raiseFCreateError(QStringLiteral("/nonexistent/%2%1.txt"), EACCES);
        FAIL();
    } catch (const EFCreateError &e) {
        // Filling a pattern by chained arg() calls could replace the %1 or %2 inside the path;
        // this name would show it.
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create file \"/nonexistent/%2%1.txt\". Permission denied"));
    }
}
