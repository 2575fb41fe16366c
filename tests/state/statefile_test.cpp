/*
 * Tries the state file on a real file system: where it lies, how it is saved and loaded, and which
 * error each failure gives. Each test gets its own temporary directory from the fixture, puts a
 * file, directory or pipe at `path()`, and then calls the save or load under test. After a failed
 * save the tests look for the old content and for leftover temporaries; after a failed load they
 * compare the record with a default one, as it must not be half filled.
 */
#include "componentres.h"
#include "exceptions.h"
#include "filesizelimit.h"
#include "statefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tess;

namespace {

class StateFile : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("tessaline.dat")); }

    QByteArray contents() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QByteArray &bytes) const
    {
        QFile f(path());
        // A fatal check inside a helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList leftovers() const
    {
        // Temporaries start with a dot, so without QDir::Hidden they would go unseen. Directories
        // are not listed.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(StateFile, LiesBesideTheExecutableOrInTheUsersDataFolder)
{
    EXPECT_EQ(stateFilePathFor(dir.filePath(QStringLiteral("tessaline"))), path());
    EXPECT_EQ(stateFilePathFor(dir.filePath(QStringLiteral("tessaline.bin"))), path());
    // A folder that does not exist cannot hold the file, so the path falls back to the user's data
    // folder.
    EXPECT_EQ(stateFilePathFor(QStringLiteral("/nonexistent-folder/tessaline")),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/tessaline/tessaline.dat"));
}

TEST_F(StateFile, ExistsOnlyAsSomethingOtherThanADirectory)
{
    EXPECT_FALSE(stateFileExists(path()));
    put("x");
    EXPECT_TRUE(stateFileExists(path()));
    QFile::remove(path());
    QDir().mkdir(path());
    EXPECT_FALSE(stateFileExists(path()));
}

TEST_F(StateFile, SavedRecordLoadsBackAndLeavesNoTemporaryFile)
{
    MemoRecord r;
    r.lines = {QStringLiteral("one"), QStringLiteral("two")};
    r.width = 500;
    put("old content that is longer than nothing");
    saveStateFile(path(), r);
    QByteArray expected;
    writeComponentRes(expected, QStringLiteral("TMemo"), r);
    EXPECT_EQ(contents(), expected);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("tessaline.dat")});

    MemoRecord back;
    loadStateFile(path(), back);
    EXPECT_EQ(back, r);
}

TEST_F(StateFile, ReadOnlyFileOrDirectoryFailsEveryCloseWithTheCreateError)
{
    const auto createError = [this] {
        try {
            saveStateFile(path(), MemoRecord{});
        } catch (const EFCreateError &e) {
            return e.message();
        }
        // A save without an error gives a text that equals none of the messages, so the comparison
        // fails and shows it.
        return QStringLiteral("saved");
    };
    put("old");
    ::chmod(QFile::encodeName(path()).constData(), 0444);
    // The folder stays writable, and replacing a file by a rename needs rights on the folder only,
    // so the save has to respect the file's own permission as well. The second attempt shows that
    // a failed one changes nothing for the next.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(createError(), QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path()));
    EXPECT_EQ(contents(), QByteArray("old"));
    MemoRecord loaded;
    // EInvalidImage and not EFOpenError: the file can be opened, but "old" is no record.
    EXPECT_THROW(loadStateFile(path(), loaded), EInvalidImage) << "it still loads (and fails later)";

    ::chmod(QFile::encodeName(path()).constData(), 0644);
    saveStateFile(path(), MemoRecord{});
    EXPECT_TRUE(contents().startsWith("\xFF\x0A\x00"));

    QFile::remove(path());
    QDir().mkdir(path());
    EXPECT_EQ(createError(), QStringLiteral("Cannot create file \"%1\". Is a directory").arg(path()));
    // The directory at the path is not a file, so an empty list means that no temporary remained.
    EXPECT_EQ(leftovers(), QStringList{});
}

TEST_F(StateFile, ShortWriteIsAWriteErrorAndKeepsTheOldFile)
{
    put("old");
    MemoRecord big;
    // A line takes 16 bytes (tag, length and 14 characters), so the lines alone need 32000, well
    // over the 10000 allowed below.
    big.lines = QStringList(2000, QStringLiteral("a line of text"));

    {
        const FileSizeLimit limit(10000);
        try {
            saveStateFile(path(), big);
            ADD_FAILURE() << "no error";
        } catch (const EWriteError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stream write error"));
        }
    }

    EXPECT_EQ(contents(), QByteArray("old"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("tessaline.dat")});
}

TEST_F(StateFile, LoadFailuresLeaveTheFormValues)
{
    MemoRecord r;
    try {
        loadStateFile(path(), r);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path()));
    }
    put({});
    try {
        loadStateFile(path(), r);
        FAIL() << "loaded an empty file";
    } catch (const EInvalidImage &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid stream format"));
    }
    // The same record went through both failures, the missing file and the empty one, and still
    // equals a new one.
    EXPECT_EQ(r, MemoRecord{});
}

TEST_F(StateFile, NamedPipeIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0666), 0);
    // A pipe counts as existing, so asking first does not keep a caller away from the load, which
    // has to refuse it itself.
    EXPECT_TRUE(stateFileExists(path()));
    MemoRecord r;
    // A pipe with no writer would block the open; with a writer, the load could wait for ever.
    try {
        loadStateFile(path(), r);
        FAIL() << "loaded a pipe";
    } catch (const EFOpenError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file \"%1\". Is a named pipe").arg(path()));
    }
    EXPECT_EQ(r, MemoRecord{});
}

TEST_F(StateFile, FileLargerThanAnyPaneIsJudgedByItsStartAlone)
{
    MemoRecord small;
    small.lines = {QStringLiteral("kept")};
    QByteArray valid;
    writeComponentRes(valid, QStringLiteral("TMemo"), small);
    // The first two loads pass the same 0, so this is the limit they apply.
    const qint64 limit = stateFileLimit(0);
    // The reader ignores what follows the record, so padding makes a file of any size.
    const auto padded = [&](qint64 size) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(valid);
        ASSERT_TRUE(f.resize(size));
    };

    padded(limit);
    MemoRecord atLimit;
    loadStateFile(path(), atLimit, {}, 0);
    EXPECT_EQ(atLimit.lines, small.lines);

    // One byte decides: a file of exactly the limit loads, one more is refused although the record
    // at its start is whole.
    padded(limit + 1);
    MemoRecord overLimit;
    try {
        loadStateFile(path(), overLimit, {}, 0);
        FAIL() << "loaded a file over the limit";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Text exceeds memo capacity"));
    }
    EXPECT_EQ(overLimit, MemoRecord{});

    // Sparse gigabytes of zeros: the reader's own error for a file that is no state file,
    // without reading (or holding) the whole.
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The 64-bit type is needed: 2 << 30 is 2^31, one more than a 32-bit int holds.
        ASSERT_TRUE(f.resize(qint64{2} << 30));
    }
    // A bad start is reported ahead of the size: these zeros must not give the capacity error that
    // the padded valid record gave.
    QElapsedTimer timer;
    timer.start();
    MemoRecord zeros;
    try {
        loadStateFile(path(), zeros);
        FAIL() << "loaded gigabytes of zeros";
    } catch (const EInvalidImage &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid stream format"));
    }
    EXPECT_LT(timer.elapsed(), 1000);

    // A good header but a wrong signature: as the reader says it.
    QByteArray badSignature = valid;
    // The message is the same as for the zeros but the type is not: a bad header gives
    // EInvalidImage, a bad signature behind a good header EReadError.
    badSignature.replace(badSignature.indexOf("TPF0"), 4, "TPF1");
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(badSignature);
        ASSERT_TRUE(f.resize(qint64{2} << 30));
    }
    try {
        loadStateFile(path(), zeros);
        FAIL() << "no error";
    } catch (const EReadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid stream format"));
    }
}

TEST_F(StateFile, StaleTemporariesOfTheStateFileGoAtStart)
{
    // The state file has to exist here, so that the test also shows that the removal spares it.
    saveStateFile(path(), MemoRecord{});
    const QString stale = dir.filePath(QStringLiteral(".tessaline.dat.k1LL3d.tmp"));
    QFile f(stale);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half a record");
    f.close();
    removeStaleStateTemporaries(path());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("tessaline.dat")});
}

TEST_F(StateFile, SaveCreatesTheDataFolderWhenNeeded)
{
    const QString nested = dir.filePath(QStringLiteral("data/tessaline/tessaline.dat"));
    // Two levels are missing, data and tessaline below it, and the save has to make both before it
    // can create the file.
    saveStateFile(nested, MemoRecord{});
    EXPECT_TRUE(stateFileExists(nested));
}

} // namespace
