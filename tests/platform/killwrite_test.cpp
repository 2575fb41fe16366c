// SIGKILL at many moments of a text save and a state-file write: the file holds the old
// contents or the new, whole, never a mix; the state file's temporaries go at the next start.
// A save in place (the folder forbids a temporary) leaves the new bytes up to some point and
// the old ones after it.

#include "atomicfile.h"
#include "codepage.h"
#include "componentres.h"
#include "killprobe.h"
#include "statefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace tess;

namespace {

// One kind of write. The name goes to the probe as its first argument, so it must be spelled as
// the probe compares it: a name that does not begin with "text" makes it save state.
struct Mode
{
    const char *name;
    bool state;
    bool inPlace = false;
};

// Whether bytes are the newer contents up to some point and the older ones after it.
bool isCut(const QByteArray &bytes, const QByteArray &newer, const QByteArray &older)
{
    // k runs over the common start with newer, and the rest must be older from the same offset.
    // With newer "abXY", older "abcdef" and bytes "abXdef", k stops at 3 and both tails are "def".
    // Where the two agree k may pass the real cut, which changes nothing.
    qsizetype k = 0;
    while (k < bytes.size() && k < newer.size() && bytes[k] == newer[k])
        ++k;
    return bytes.mid(k) == older.mid(k);
}

void PrintTo(const Mode &m, std::ostream *os)
{
    *os << m.name;
}

class KillWhileWriting : public testing::TestWithParam<Mode>
{
protected:
    QTemporaryDir dir;
    QString path() const
    {
        if (GetParam().inPlace)
            return dir.filePath(QStringLiteral("locked/page.txt"));
        return dir.filePath(GetParam().state ? QStringLiteral("tessaline.dat") : QStringLiteral("page.txt"));
    }

    QByteArray bytesOf(bool first) const
    {
        if (!GetParam().state)
            return CodePage::fromNumber(1252).encode(probe::text(first));
        QByteArray bytes;
        writeComponentRes(bytes, QStringLiteral("TMemo"), probe::record(first));
        return bytes;
    }
    QByteArray contents() const
    {
        QFile f(path());
        // A file that cannot be opened reads as a text equal to neither version, so it fails the
        // comparisons instead of passing as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList temporaries() const
    {
        // The names start with a dot, as in .tessaline.dat.*.tmp, so without QDir::Hidden the list
        // would be empty and the check would prove nothing.
        return QDir(dir.path())
            .entryList({QLatin1Char('.') + QFileInfo(path()).fileName() + QStringLiteral(".*.tmp")},
                       QDir::Files | QDir::Hidden);
    }
};

// Waits until a file whose name starts with prefix is created in folder, or timeoutMs pass.
bool waitForCreation(int inotifyFd, const QByteArray &prefix, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{inotifyFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            if (e->len > 0 && QByteArray(e->name).startsWith(prefix))
                return true;
            // Events vary in length: len bytes of padded name follow the fixed header, so the step
            // is the sum of both. A failed read gives n = -1 and the loop is not entered.
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

TEST_P(KillWhileWriting, LeavesTheOldOrTheNewFileWhole)
{
    const QByteArray first = bytesOf(true);
    const QByteArray second = bytesOf(false);
    ASSERT_NE(first, second);
    if (GetParam().inPlace) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // QTemporaryDir makes its folder for the owner alone; the probe may run as another user
        // and must be able to pass through it.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    }
    writeFileAtomically(path(), first);
    if (GetParam().inPlace) {
        // The first save needs a writable folder, so the locking comes after it. 0666 lets the
        // other user rewrite the file; 0555 keeps that user from creating a temporary beside it.
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path()).path()).constData(), 0555), 0);
    }

    QRandomGenerator random(20261216);
    int mixed = 0;
    int killedAtTemporary = 0;
    for (int round = 0; round < 24; ++round) {
        // Watching starts before the probe does, or its first temporary could be missed; a new
        // descriptor each round holds no events from the round before.
        const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(inotifyFd, 0);
        ::inotify_add_watch(inotifyFd, QFile::encodeName(dir.path()).constData(), IN_CREATE);
        QProcess probe;
        probe.start(QStringLiteral(TESSALINE_KILLPROBE), {QString::fromLatin1(GetParam().name), path()});
        ASSERT_TRUE(probe.waitForStarted());
        // Half the rounds the moment a temporary appears, half at a random moment.
        if (round % 2 == 0 && !GetParam().inPlace) {
            const QByteArray prefix = '.' + QFile::encodeName(QFileInfo(path()).fileName()) + '.';
            killedAtTemporary += waitForCreation(inotifyFd, prefix, 5000) ? 1 : 0;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(20, 400)));
        }
        ::kill(pid_t(probe.processId()), SIGKILL);
        ASSERT_TRUE(probe.waitForFinished(10000));
        ::close(inotifyFd);

        ASSERT_NE(probe.exitCode(), 3) << "the probe could not take another user's ids";
        const QByteArray now = contents();
        if (now != first && now != second)
            ++mixed;
        if (GetParam().inPlace) {
            // Either version may be the newer one, so both orders are tried. An unmixed file
            // passes too: the two texts differ in their first byte, so in one of the orders k
            // stays 0 and the whole file is compared with the version it equals.
            EXPECT_TRUE(isCut(now, first, second) || isCut(now, second, first)) << "round " << round;
        }
        if (GetParam().state) {
            // The next start.
            removeStaleStateTemporaries(path());
            EXPECT_EQ(temporaries(), QStringList());
            MemoRecord loaded;
            loadStateFile(path(), loaded);
            EXPECT_TRUE(loaded == probe::record(true) || loaded == probe::record(false));
        }
    }
    if (GetParam().inPlace) {
        EXPECT_EQ(QDir(QFileInfo(path()).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("page.txt")});
        ::chmod(QFile::encodeName(QFileInfo(path()).path()).constData(), 0755);
        // Mixed contents are allowed in place and no temporary is waited for, so the last two
        // checks do not apply. The folder is writable again by now, so that QTemporaryDir can
        // delete what is in it.
        return;
    }
    EXPECT_EQ(mixed, 0) << "a file that was neither the old nor the new one";
    EXPECT_GT(killedAtTemporary, 0) << "no temporary was ever seen";
}

INSTANTIATE_TEST_SUITE_P(Writers, KillWhileWriting,
                         testing::Values(Mode{"text", false}, Mode{"text-named", false}, Mode{"state", true},
                                         Mode{"state-named", true}, Mode{"text-in-place", false, true}),
                         [](const testing::TestParamInfo<Mode> &row) {
                             // GoogleTest names may hold letters, digits and underscores, so
                             // text-in-place becomes text_in_place.
                             QString name = QString::fromLatin1(row.param.name);
                             return name.replace(u'-', u'_').toStdString();
                         });

} // namespace
