// The background state write: the snapshot it writes from, when it writes, and that the
// close-time write stays the last one.

#include "autosave.h"
#include "componentres.h"
#include "memo.h"
#include "memobinding.h"
#include "memoupdate.h"
#include "statefile.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>
#include <optional>
#include <set>

using namespace tess;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A window whose close writes the state file as the main window's does.
class Window : public QWidget
{
public:
    explicit Window(QString path)
        : m_path(std::move(path))
    {
        memo = new TMemo(this);
        state = new MemoBinding(*memo, *this);
    }
    // What the close writes: the record with the pane's lines.
    QByteArray closeBytes()
    {
        state->captureLines();
        QByteArray bytes;
        writeComponentRes(bytes, QStringLiteral("TMemo"), state->record());
        return bytes;
    }
    TMemo *memo;
    MemoBinding *state;

protected:
    void closeEvent(QCloseEvent *) override
    {
        state->captureLines();
        saveStateFile(m_path, state->record());
    }

private:
    QString m_path;
};

// The pause as the test tells it.
class ManualClock : public PauseClock
{
public:
    void restart(int ms) override
    {
        running = true;
        ++restarts;
        lastPauseMs = ms;
    }
    void stop() override { running = false; }
    void fire()
    {
        running = false;
        Q_EMIT elapsed();
    }
    bool running = false;
    int restarts = 0;
    int lastPauseMs = 0;
};

// Sees each stage of the background writes, and holds a write at one stage until let go.
class Stages
{
public:
    explicit Stages(std::optional<AutoSave::Stage> holdAt = std::nullopt)
        : m_holdAt(holdAt)
    {
    }

    AutoSave::Step step()
    {
        return [this](AutoSave::Stage stage) {
            {
                const std::lock_guard lock(m_mutex);
                m_threads[int(stage)].insert(QThread::currentThread());
            }
            m_seen[int(stage)].release();
            // Not for ever: a test that failed before letting go still ends.
            if (stage == m_holdAt)
                m_go.tryAcquire(1, 30000);
        };
    }
    // Waits, handling events, until a write has reached stage (once more than the times before).
    bool reached(AutoSave::Stage stage)
    {
        return QTest::qWaitFor([&] { return m_seen[int(stage)].tryAcquire(); }, 10000);
    }
    int count(AutoSave::Stage stage) { return m_seen[int(stage)].available(); }
    void letGo() { m_go.release(); }
    // Every thread that has seen stage.
    std::set<QThread *> threads(AutoSave::Stage stage)
    {
        const std::lock_guard lock(m_mutex);
        return m_threads[int(stage)];
    }

private:
    std::optional<AutoSave::Stage> m_holdAt;
    QSemaphore m_seen[4];
    QSemaphore m_go;
    std::mutex m_mutex;
    std::set<QThread *> m_threads[4];
};

} // namespace

class TestAutoSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotsStayAsTakenWhileThePaneIsEdited();
    void writesOnceEditingPausesWhatTheCloseWouldWrite();
    void pauseDuringAWriteWritesAgainAfterIt();
    void closeDropsAWriteInFlightAndStaysTheLastWrite_data();
    void closeDropsAWriteInFlightAndStaysTheLastWrite();
    void writeAfterADropWaitsForTheDroppedOneAndIsTheLast();
    void slowWriteShortensThePauseBeforeTheNext();
    void failedWriteShowsNothingAndIsTriedAgain();

private:
    // A background writer, a child of window, paused by m_clock and seen by stages.
    std::unique_ptr<AutoSave> makeAutoSave(Window &window, const QString &path, Stages &stages);
    ManualClock *m_clock = nullptr;
    QString statePath() const { return m_dir.filePath(QStringLiteral("tessaline.dat")); }
    QTemporaryDir m_dir;
};

void TestAutoSave::snapshotsStayAsTakenWhileThePaneIsEdited()
{
    // The writer's copy of the lines is a snapshot of the pane's buffer: it must read as the
    // close would have captured the lines when it was taken, whatever edits follow.
    QWidget parent;
    TMemo memo(&parent);
    MemoBinding binding(memo, parent);
    memo.lines().setText(QStringLiteral("first\r\nsecond\r\n\r\nfourth"));
    QRandomGenerator random(20261216);
    const QStringList pieces{QStringLiteral("a"),    QStringLiteral("\n"),     QStringLiteral("xy\nz"),
                             QStringLiteral("\n\n"), QStringLiteral("tail\n"), QString(5000, u'q') + u'\n'};
    std::vector<std::pair<tess::TextLines, QStringList>> taken;
    for (int step = 0; step < 400; ++step) {
        tess::editor::Cursor cursor(memo.document());
        const int length = memo.document()->characterCount() - 1;
        const int op = random.bounded(10);
        if (op < 4) {
            cursor.setPosition(random.bounded(length + 1));
            cursor.insertText(pieces.at(random.bounded(pieces.size())));
        } else if (op < 6 && length > 0) {
            const int from = random.bounded(length);
            cursor.setPosition(from);
            cursor.setPosition(std::min(length, from + random.bounded(1, 40)), tess::editor::Cursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (op == 6) {
            memo.undo();
        } else if (op == 7) {
            memo.redo();
        } else if (op == 8) {
            // The program's own line operations, special characters included.
            const TMemoUpdate update(memo.lines());
            memo.lines().add(QStringLiteral("added \u2029 \uFDD0 \uFDEC line"));
            memo.lines().insert(random.bounded(memo.lines().count() + 1), QStringLiteral("inserted"));
        } else if (op == 9 && random.bounded(4) == 0) {
            memo.lines().setText(random.bounded(2) ? QString() : QStringLiteral("new\r\ntext\r\n"));
        } else {
            memo.setFocus();
            QTest::keyClick(&memo, random.bounded(2) ? Qt::Key_Return : Qt::Key_Backspace);
        }
        binding.captureLines();
        if (step % 20 == 0)
            taken.emplace_back(memo.document()->buffer().snapshot(), binding.record().lines);
    }
    for (const auto &[snapshot, lines] : taken)
        QCOMPARE(tess::paneLines(snapshot), lines);
}

std::unique_ptr<AutoSave> TestAutoSave::makeAutoSave(Window &window, const QString &path, Stages &stages)
{
    m_clock = new ManualClock;
    return std::make_unique<AutoSave>(
        window, *window.memo, *window.state, [path] { return path; }, std::unique_ptr<PauseClock>(m_clock),
        stages.step());
}

void TestAutoSave::writesOnceEditingPausesWhatTheCloseWouldWrite()
{
    QFile::remove(statePath());
    Window window(statePath());
    Stages stages;
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, statePath(), stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    window.memo->setFocus();
    for (const char *word : {"one", "two", "three"}) {
        const int restarts = m_clock->restarts;
        QTest::keyClicks(window.memo, QString::fromLatin1(word));
        QTest::keyClick(window.memo, Qt::Key_Return);
        // Every edit starts the pause again, and none writes.
        QVERIFY(m_clock->restarts > restarts);
        QVERIFY(m_clock->running);
    }
    QCoreApplication::processEvents();
    QCOMPARE(stages.count(AutoSave::Stage::Started), 0);
    QVERIFY(!QFileInfo::exists(statePath()));

    m_clock->fire();
    QVERIFY(stages.reached(AutoSave::Stage::Started));
    // The write may end while the wait above runs events: count, not wait for one more.
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QVERIFY(stages.reached(AutoSave::Stage::Ended));
    QCOMPARE(readAll(statePath()), window.closeBytes());

    // Nothing changed: a pause or the session's end writes nothing; after an edit the end writes at once.
    QFile::remove(statePath());
    m_clock->fire();
    autoSave->saveNow();
    QCoreApplication::processEvents();
    QCOMPARE(stages.count(AutoSave::Stage::Started), 0);
    QVERIFY(!QFileInfo::exists(statePath()));
    QTest::keyClicks(window.memo, QStringLiteral("four"));
    autoSave->saveNow();
    QVERIFY(!m_clock->running);
    QCOMPARE(readAll(statePath()), window.closeBytes());
    QCOMPARE(written.size(), 2);
}

void TestAutoSave::pauseDuringAWriteWritesAgainAfterIt()
{
    QFile::remove(statePath());
    Window window(statePath());
    Stages stages(AutoSave::Stage::Started);
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, statePath(), stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    tess::editor::Cursor cursor(window.memo->document());
    cursor.insertText(QStringLiteral("one "));
    m_clock->fire();
    QVERIFY(stages.reached(AutoSave::Stage::Started));
    // The next pause comes while the first write runs: no second writer beside it.
    cursor.insertText(QStringLiteral("two "));
    m_clock->fire();
    QCoreApplication::processEvents();
    QCOMPARE(stages.count(AutoSave::Stage::Started), 0);
    stages.letGo();
    // Once it has ended the next one starts, with the text as it is now.
    QVERIFY(stages.reached(AutoSave::Stage::Started));
    QCOMPARE(written.size(), 1);
    stages.letGo();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.size(), 2);
    QCOMPARE(readAll(statePath()), window.closeBytes());
    // One writer thread for both writes, and neither let go of its copy of the pane there.
    QCOMPARE(stages.threads(AutoSave::Stage::Started).size(), size_t(1));
    QVERIFY(*stages.threads(AutoSave::Stage::Started).begin() != QThread::currentThread());
    QVERIFY(stages.reached(AutoSave::Stage::Released));
    QVERIFY(stages.reached(AutoSave::Stage::Released));
    QCOMPARE(stages.threads(AutoSave::Stage::Released), std::set<QThread *>{QThread::currentThread()});
}

void TestAutoSave::closeDropsAWriteInFlightAndStaysTheLastWrite_data()
{
    QTest::addColumn<int>("holdAt");
    QTest::newRow("before it writes") << int(AutoSave::Stage::Started);
    // Its file written in full beside the state file, just before it would replace it.
    QTest::newRow("before it replaces") << int(AutoSave::Stage::Replacing);
}

void TestAutoSave::closeDropsAWriteInFlightAndStaysTheLastWrite()
{
    QFETCH(int, holdAt);
    const auto stage = AutoSave::Stage(holdAt);
    QFile::remove(statePath());
    Window window(statePath());
    window.memo->lines().setText(QStringLiteral("before\r\n"));
    window.show();
    Stages stages(stage);
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, statePath(), stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    tess::editor::Cursor cursor(window.memo->document());
    cursor.insertText(QStringLiteral("first edit "));
    m_clock->fire();
    QVERIFY(stages.reached(stage));
    cursor.insertText(QStringLiteral("last edit "));
    QVERIFY(window.close());
    const QByteArray closeBytes = window.closeBytes();
    QCOMPARE(readAll(statePath()), closeBytes);

    stages.letGo();
    QVERIFY(stages.reached(AutoSave::Stage::Ended));
    // The dropped write's copy of the pane is let go on this thread once its end is handled.
    QVERIFY(stages.reached(AutoSave::Stage::Released));
    QCOMPARE(stages.threads(AutoSave::Stage::Released), std::set<QThread *>{QThread::currentThread()});
    QCOMPARE(written.size(), 0);
    QCOMPARE(readAll(statePath()), closeBytes);
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList{QStringLiteral("tessaline.dat")});
}

void TestAutoSave::writeAfterADropWaitsForTheDroppedOneAndIsTheLast()
{
    QFile::remove(statePath());
    Window window(statePath());
    Stages stages(AutoSave::Stage::Started);
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, statePath(), stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    tess::editor::Cursor cursor(window.memo->document());
    cursor.insertText(QStringLiteral("first "));
    m_clock->fire();
    QVERIFY(stages.reached(AutoSave::Stage::Started));
    // The session's end drops the write in flight and writes at once.
    cursor.insertText(QStringLiteral("second "));
    autoSave->saveNow();
    QCOMPARE(written.size(), 1);
    const QByteArray saved = readAll(statePath());
    QCOMPARE(saved, window.closeBytes());
    // A later pause's write queues behind the dropped one, which replaces nothing when let go.
    cursor.insertText(QStringLiteral("third"));
    m_clock->fire();
    QCoreApplication::processEvents();
    QCOMPARE(stages.count(AutoSave::Stage::Started), 0);
    stages.letGo();
    QVERIFY(stages.reached(AutoSave::Stage::Ended));
    QVERIFY(stages.reached(AutoSave::Stage::Started));
    QCOMPARE(readAll(statePath()), saved);
    stages.letGo();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.last().at(0).toBool(), true);
    QCOMPARE(readAll(statePath()), window.closeBytes());
    QVERIFY(readAll(statePath()).contains("first second third"));
}

void TestAutoSave::slowWriteShortensThePauseBeforeTheNext()
{
    QFile::remove(statePath());
    Window window(statePath());
    Stages stages(AutoSave::Stage::Replacing);
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, statePath(), stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    tess::editor::Cursor cursor(window.memo->document());
    cursor.insertText(QStringLiteral("one "));
    // No write yet tells how long one takes.
    QCOMPARE(m_clock->lastPauseMs, AutoSave::MinPauseMs);
    m_clock->fire();
    QVERIFY(stages.reached(AutoSave::Stage::Replacing));
    // Held for longer than the pause less its least: the write takes at least that long.
    QTest::qWait(AutoSave::DefaultPauseMs - AutoSave::MinPauseMs + 100);
    stages.letGo();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.last().at(0).toBool(), true);
    cursor.insertText(QStringLiteral("two"));
    QCOMPARE(m_clock->lastPauseMs, AutoSave::MinPauseMs);

    // A quick write gives the pause back, all of it but the write's time.
    stages.letGo();
    m_clock->fire();
    QVERIFY(written.wait(10000));
    cursor.insertText(QStringLiteral("three"));
    QVERIFY(m_clock->lastPauseMs > AutoSave::MinPauseMs);
    QVERIFY(m_clock->lastPauseMs <= AutoSave::DefaultPauseMs);
}

void TestAutoSave::failedWriteShowsNothingAndIsTriedAgain()
{
    // A file where the state file's folder should be: every write fails.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile obstacle(blocked);
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    const QString path = blocked + QStringLiteral("/tessaline.dat");
    Window window(path);
    window.show();
    Stages stages;
    const std::unique_ptr<AutoSave> autoSave = makeAutoSave(window, path, stages);
    QSignalSpy written(autoSave.get(), &AutoSave::written);
    window.memo->setFocus();
    QTest::keyClicks(window.memo, QStringLiteral("kept in the pane"));
    m_clock->fire();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.at(0).at(0).toBool(), false);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QMessageBox *>(w), "a box was shown");

    // The next pause tries again, and so does the session's end, with no edit needed.
    QVERIFY(QFile::remove(blocked));
    autoSave->saveNow();
    QVERIFY(readAll(path).contains("kept in the pane"));
    QCOMPARE(written.last().at(0).toBool(), true);
    QVERIFY(QDir(blocked).removeRecursively());
    QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
    QTest::keyClicks(window.memo, QStringLiteral(" and more"));
    m_clock->fire();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.last().at(0).toBool(), false);
    QVERIFY(QFile::remove(blocked));
    QTest::keyClicks(window.memo, QStringLiteral("!"));
    m_clock->fire();
    QVERIFY(written.wait(10000));
    QCOMPARE(written.last().at(0).toBool(), true);
    QVERIFY(readAll(path).contains("kept in the pane and more!"));
}

QTEST_MAIN(TestAutoSave)
#include "autosave_test.moc"
