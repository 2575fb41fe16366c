// Reading text files: errors and limits. Saving is the atomic writer's (tests/platform) and
// the Save action's (tests/app).

#include "codepage.h"
#include "exceptions.h"
#include "textbytes.h"
#include "textfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tess;

namespace {

class TextFile : public testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const CodePage cp1252 = CodePage::fromNumber(1252);

    template <typename E, typename F>
    static QString messageOf(F &&f)
    {
        try {
            f();
        } catch (const E &e) {
            return e.message();
        } catch (const Exception &e) {
            return QStringLiteral("wrong class %1: %2").arg(QString::fromUtf8(e.className()), e.message());
        }
        return QStringLiteral("no error");
    }

    QTemporaryDir m_dir;
};

TEST_F(TextFile, ReadsAndDecodesTheWholeFile)
{
    put(QStringLiteral("a.txt"), QByteArray("\xEF\xBB\xBF"
                                            "caf\xC3\xA9\n",
                                            9));
    EXPECT_EQ(readTextFile(path(QStringLiteral("a.txt")), cp1252), QStringLiteral("caf\u00e9\n"));
    put(QStringLiteral("b.txt"), QByteArray("caf\xE9", 4));
    EXPECT_EQ(readTextFile(path(QStringLiteral("b.txt")), cp1252), QStringLiteral("caf\u00e9"));
}

TEST_F(TextFile, OpenErrorsNameTheAbsolutePathAndTheSystemText)
{
    put(QStringLiteral("file"), "x");
    QDir().mkdir(path(QStringLiteral("folder")));
    const QDir::Filters none;
    Q_UNUSED(none);
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"missing.txt", "No such file or directory"},
        {"file/x.txt", "Not a directory"}, // unreadable even for root
        {"folder", "Is a directory"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(messageOf<EFOpenError>([&] { readTextFile(name, cp1252); }),
                  QStringLiteral("Cannot open file \"%1\". %2").arg(path(name), QString::fromUtf8(c.reason)));
    }
    QDir::setCurrent(oldCwd);
}

TEST_F(TextFile, AnythingButARegularFileIsRefusedAtOnce)
{
    // A pipe with no writer would block open(2) for good; the others are no text either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0666), 0);
    const QString socketPath = path(QStringLiteral("sock"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const struct
    {
        QString name;
        const char *reason;
    } cases[] = {
        {path(QStringLiteral("pipe")), "Is a named pipe"},
        {socketPath, "Is a socket"},
        {QStringLiteral("/dev/null"), "Is a character device"},
        {QStringLiteral("/dev/tty"), "Is a character device"},
    };
    for (const auto &c : cases) {
        if (!QFileInfo::exists(c.name))
            continue;
        auto reading = std::async(std::launch::async,
                                  [&] { return messageOf<EFOpenError>([&] { readTextFile(c.name, cp1252); }); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let the blocked open return before failing, or the test could not end.
            const int writer = ::open(QFile::encodeName(c.name).constData(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            ::close(writer);
            ADD_FAILURE() << qPrintable(c.name) << " blocked";
            continue;
        }
        EXPECT_EQ(reading.get(),
                  QStringLiteral("Cannot open file \"%1\". %2").arg(c.name, QString::fromUtf8(c.reason)));
    }
    ::close(sock);
}

TEST_F(TextFile, EndlessDevicesExceedTheCapacityAtOnce)
{
    for (const char *device : {"/dev/zero", "/dev/urandom"}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(messageOf<EInvalidOperation>([&] { readTextFile(QString::fromLatin1(device), cp1252); }),
                  QStringLiteral("Text exceeds memo capacity"));
        EXPECT_LT(timer.elapsed(), 1000) << device << " was read";
    }
}

TEST_F(TextFile, TooLargeFileIsRefusedWithoutReadingItAll)
{
    // A sparse file of 5 GB: reading it would take minutes and all the memory.
    {
        QFile f(path(QStringLiteral("huge.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64{5} << 30));
    }
    EXPECT_EQ(messageOf<EInvalidOperation>([&] { readTextFile(path(QStringLiteral("huge.txt")), cp1252); }),
              QStringLiteral("Text exceeds memo capacity"));

    // The bound follows the encoding: 8 units take 8 bytes in 1252, 16 in UTF-16, 24 in UTF-8.
    put(QStringLiteral("ansi9.txt"), QByteArray(9, 'a'));
    put(QStringLiteral("ansi8.txt"), QByteArray(8, 'a'));
    put(QStringLiteral("utf16.txt"), QByteArray("\xFF\xFE", 2) + QByteArray(16, 'a'));
    put(QStringLiteral("utf8.txt"), QByteArray("\xEF\xBB\xBF", 3) + QByteArray(24, 'a').replace(0, 3, "\xE4\xB8\xAD"));
    EXPECT_THROW(readTextFile(path(QStringLiteral("ansi9.txt")), cp1252, 8), EInvalidOperation);
    EXPECT_EQ(readTextFile(path(QStringLiteral("ansi8.txt")), cp1252, 8).size(), 8);
    EXPECT_EQ(readTextFile(path(QStringLiteral("utf16.txt")), cp1252, 8).size(), 8);
    EXPECT_EQ(readTextFile(path(QStringLiteral("utf8.txt")), cp1252, 8).size(), 22);
}

} // namespace

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(TESSALINE_FIXTURES "/npm/") + QLatin1StringView(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray utf16(QStringView text, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8);
        const char lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

// The file read in pieces against a plain decode of all its bytes at once (ICU's converter on
// the whole input, or the whole UTF-16): every piece size cuts characters, invalid sequences
// and the byte-order mark somewhere, and the real piece size is met around its edge.
TEST_F(TextFile, ReadInPiecesDecodesAsTheWholeDoes)
{
    const QByteArray jquery = fixture("jquery.min.js");
    const QByteArray preact = fixture("preact.umd.js");
    ASSERT_FALSE(jquery.isEmpty());
    ASSERT_FALSE(preact.isEmpty());
    const QString mixed = QStringLiteral("a\u00e9\u4e2d\u6587\r\n\u20ac\U0001F600 z\u0301\r");
    const CodePage pages[] = {cp1252, CodePage::fromNumber(936), CodePage::utf8(), CodePage::fromNumber(932),
                              CodePage::fromNumber(54936)};
    std::vector<QByteArray> inputs = {
        QByteArray(), QByteArray("\xEF\xBB"), QByteArray("\xEF\xBB\xBF"),
        QByteArray("\xFF\xFE"
                   "a",
                   3),
        QByteArray("\x81\x40\x81\xFF\x80\x81", 6), // lead bytes, 1252's undefined 0x81, a lead at the end
        QByteArray("a\xC3(\xE2\x82\xF0\x9F\x98\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80\xE4\xB8", 19),
        QByteArray("\xEF\xBB\xBF") + mixed.toUtf8() + QByteArray("\xE4\xB8", 2), mixed.toUtf8(),
        CodePage::fromNumber(936).encode(mixed), CodePage::fromNumber(932).encode(mixed), utf16(mixed, false),
        utf16(mixed, true) + 'x', jquery.left(5000), QByteArray("\xEF\xBB\xBF") + preact.left(3000),
        // Valid UTF-8 at the edges of each length, noncharacters, a second mark, and ASCII runs
        // longer than a vector before and after multi-byte characters.
        QByteArray("\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBE\xEF\xBF\xBF"
                   "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFmark"), QByteArray(37, 'a') + "\xC3\xA9" + QByteArray(70, 'b') + "\xE4\xB8",
        QByteArray(33, 'c') + "\xED\xA0\x80" + QByteArray(40, 'd'), QByteArray(31, 'e') + "\xF8\x88\x80\x80\x80"};
    int file = 0;
    for (const QByteArray &bytes : inputs) {
        const QString name = QStringLiteral("pieces%1.txt").arg(file++);
        put(name, bytes);
        for (const CodePage &cp : pages) {
            const QString whole = bytesToText(bytes, cp);
            for (const qsizetype chunk : {1, 2, 3, 4, 5, 7, 64, 4096}) {
                SCOPED_TRACE(QStringLiteral("%1 in %2, pieces of %3").arg(name, cp.name()).arg(chunk).toStdString());
                EXPECT_EQ(readTextFile(path(name), cp, memoCapacity, chunk), whole);
            }
        }
    }
    // Whole files of real content, and sizes around the real piece's edge with a character
    // (3 bytes in UTF-8, 2 in 936) or an invalid sequence across it.
    for (const char *name : {"jquery.min.js", "lodash.min.js", "preact.umd.js"}) {
        put(QStringLiteral("real.js"), fixture(name));
        for (const CodePage &cp : pages)
            EXPECT_EQ(readTextFile(path(QStringLiteral("real.js")), cp), bytesToText(fixture(name), cp)) << name;
    }
    const QByteArray tails[] = {QByteArray("\xE4\xB8\xAD"), QByteArray("\xD6\xD0"), QByteArray("\xE4\xB8")};
    for (const QByteArray &tail : tails) {
        for (qsizetype size = textFileChunkBytes - 4; size <= textFileChunkBytes + 4; ++size) {
            QByteArray bytes = jquery.repeated(textFileChunkBytes / jquery.size() + 1).left(size);
            bytes.replace(size - 2, tail.size(), tail);
            bytes.truncate(size);
            put(QStringLiteral("edge.txt"), bytes);
            for (const CodePage &cp : pages) {
                EXPECT_EQ(readTextFile(path(QStringLiteral("edge.txt")), cp), bytesToText(bytes, cp))
                    << size << " " << qPrintable(cp.name());
            }
        }
    }
}
