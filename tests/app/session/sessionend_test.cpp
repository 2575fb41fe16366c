// The program as a process losing nothing typed: killed after typing paused, or ended by
// the session or the terminal at once. Each run uses its own copy of the program, so the
// state file beside it is the test's own.

#include "statefile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QString waitForWindow(const QProcess &program, int timeoutMs)
{
    QString id;
    [[maybe_unused]] const bool found = QTest::qWaitFor(
        [&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(program.processId()), QStringLiteral("--name"),
                          QStringLiteral("^Tessaline$")})
                     .split(u'\n', Qt::SkipEmptyParts)
                     .value(0);
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void textTypedBeforeAPauseSurvivesAKill();
    void killAfterAGivenTimeLosesOnlyWhatWasNotYetWritten_data();
    void killAfterAGivenTimeLosesOnlyWhatWasNotYetWritten();
    void sessionEndWritesWhatWasJustTyped_data();
    void sessionEndWritesWhatWasJustTyped();
    void splitterDragSurvivesTheSessionEnd();
    void terminalSignalsIgnoredAtStartStayIgnored();

private:
    QString statePath() const { return m_dir->filePath(QStringLiteral("tessaline.dat")); }
    bool start(QProcess &program);
    QString startWithWindow(QProcess &program);
    void typeIntoEditor(const QString &window, const QString &text);
    int storedWidth() const;
    QStringList temporaries() const
    {
        return QDir(m_dir->path()).entryList({QStringLiteral(".tessaline.dat.*.tmp")}, QDir::Files | QDir::Hidden);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    bool m_terminalSignalsIgnored = false;
};

void TestSessionEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_program = m_dir->filePath(QStringLiteral("tessaline"));
    // A link when the folders share a file system; the state file lies beside the name used.
    if (::link(TESSALINE_EXE, QFile::encodeName(m_program).constData()) != 0)
        QVERIFY(QFile::copy(QStringLiteral(TESSALINE_EXE), m_program));
}

void TestSessionEnd::cleanup()
{
    m_dir.reset();
    m_terminalSignalsIgnored = false;
}

bool TestSessionEnd::start(QProcess &program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    // As a terminal starts it, or a shell in the background: the test runner's own state
    // is not handed on.
    program.setChildProcessModifier([ignored = m_terminalSignalsIgnored] {
        std::signal(SIGINT, ignored ? SIG_IGN : SIG_DFL);
        std::signal(SIGQUIT, ignored ? SIG_IGN : SIG_DFL);
    });
    // The shared display now and then refuses a connection right after other window tests.
    for (int attempt = 0; attempt < 3; ++attempt) {
        program.start(m_program, {});
        if (!program.waitForStarted())
            return false;
        program.setReadChannel(QProcess::StandardError);
        if (!program.waitForFinished(1000) || !program.peek(65536).contains("could not connect to display"))
            return true;
        QTest::qWait(1000);
    }
    return false;
}

QString TestSessionEnd::startWithWindow(QProcess &program)
{
    if (!start(program))
        return {};
    return waitForWindow(program, 30000);
}

void TestSessionEnd::typeIntoEditor(const QString &window, const QString &text)
{
    // There is no window manager: the window is given the focus, then the editor a click.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("100"),
             QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("--delay"),
             QStringLiteral("30"), text});
}

void TestSessionEnd::textTypedBeforeAPauseSurvivesAKill()
{
    QProcess first;
    const QString window = startWithWindow(first);
    QVERIFY2(!window.isEmpty(), "the main window did not appear");
    typeIntoEditor(window, QStringLiteral("typed then killed"));
    QTest::qWait(200);
    QVERIFY2(!QFileInfo::exists(statePath()), "written before typing paused");
    QTRY_VERIFY_WITH_TIMEOUT(readAll(statePath()).contains("typed then killed"), 15000);
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(10000));

    // The next run shows it: a key typed at its end, and the session's end writes the pane.
    QProcess second;
    const QString again = startWithWindow(second);
    QVERIFY2(!again.isEmpty(), "the main window did not appear the second time");
    QCOMPARE(temporaries(), QStringList());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), again});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), again, QStringLiteral("100"),
             QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), again, QStringLiteral("ctrl+End"),
             QStringLiteral("exclam")});
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    const QByteArray state = readAll(statePath());
    // The loaded lines end in a break: the key lands on a line of its own after them.
    QVERIFY(state.contains("typed then killed"));
    QVERIFY(state.indexOf('!') > state.indexOf("typed then killed"));
    QVERIFY2(!state.contains("<!doctype html>"), "the starter document came back");
}

void TestSessionEnd::killAfterAGivenTimeLosesOnlyWhatWasNotYetWritten_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<int>("delayMs");
    // Typed once before, and that written: the pause then follows the time that write took.
    QTest::addColumn<bool>("writtenBefore");
    for (const int megabytes : {0, 1, 20}) {
        for (const int delayMs : {1000, 2200, 3500})
            QTest::addRow("%d MB, kill after %d ms", megabytes, delayMs) << megabytes << delayMs << false;
        QTest::addRow("%d MB, written before, kill after 2200 ms", megabytes) << megabytes << 2200 << true;
    }
}

// Types at the end of a stored text, waits, kills -9 and reads the file as the next start
// would. Whether the text is back depends on the machine's speed; that it is back exactly
// when the file was replaced before the kill does not. The time from the last key to the
// replacement (the window a kill loses) is printed.
void TestSessionEnd::killAfterAGivenTimeLosesOnlyWhatWasNotYetWritten()
{
    QFETCH(int, megabytes);
    QFETCH(int, delayMs);
    QFETCH(bool, writtenBefore);
    tess::MemoRecord stored;
    const QString line = QStringLiteral("<p>a stored line of the page, with some text in it</p>");
    for (qint64 units = 0; units < qint64(megabytes) * 1000000; units += line.size() + 2)
        stored.lines.append(line);
    stored.lines.append(QStringLiteral("end"));
    tess::saveStateFile(statePath(), stored);

    QProcess program;
    const QString window = startWithWindow(program);
    QVERIFY2(!window.isEmpty(), "the main window did not appear");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("100"),
             QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+End")});
    const auto changedAt = [this] {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(statePath()).constData(), &st);
        return qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
    };
    if (writtenBefore) {
        const qint64 storedAt = changedAt();
        xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("before ")});
        QTRY_VERIFY_WITH_TIMEOUT(changedAt() != storedAt, 30000);
        stored.lines.last() += QStringLiteral("before ");
    }
    const QByteArray marker = "typed" + QByteArray::number(delayMs) + 'x';
    xdotool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("--delay"),
             QStringLiteral("30"), QString::fromLatin1(marker.chopped(1))});
    // Timed from before the last key is sent: the window found is, if anything, too long.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    const qint64 lastKey = QDateTime::currentMSecsSinceEpoch();
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("x")});
    // Not a polling wait: events of this process do not matter here.
    ::usleep(useconds_t(std::max<qint64>(0, delayMs - sinceLastKey.elapsed())) * 1000);
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    ::kill(pid_t(program.processId()), SIGKILL);
    QVERIFY(program.waitForFinished(10000));

    // The rename that put the file in place set its change time.
    const qint64 replacedAt = changedAt();
    tess::MemoRecord back;
    tess::loadStateFile(statePath(), back);
    const bool typedIsBack = back.lines.value(back.lines.size() - 1).endsWith(QString::fromLatin1(marker));
    const bool replacedBeforeKill = replacedAt > lastKey && replacedAt <= killedAt;
    qInfo("%d MB%s, killed %lld ms after the last key: %s; file replaced %lld ms after the last key", megabytes,
          writtenBefore ? " written before" : "", killedAt - lastKey, typedIsBack ? "back" : "lost",
          replacedAt - lastKey);
    QCOMPARE(typedIsBack, replacedBeforeKill);
    if (!typedIsBack)
        QCOMPARE(back.lines, stored.lines);
    QCOMPARE(temporaries(), QStringList());
}

void TestSessionEnd::sessionEndWritesWhatWasJustTyped_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

void TestSessionEnd::sessionEndWritesWhatWasJustTyped()
{
    QFETCH(int, signal);
    QProcess program;
    const QString window = startWithWindow(program);
    QVERIFY2(!window.isEmpty(), "the main window did not appear");
    typeIntoEditor(window, QStringLiteral("ended by the session"));
    QVERIFY(!QFileInfo::exists(statePath()));
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(readAll(statePath()).contains("ended by the session"));
    QCOMPARE(temporaries(), QStringList());
}

int TestSessionEnd::storedWidth() const
{
    tess::MemoRecord record;
    try {
        tess::loadStateFile(statePath(), record);
    } catch (...) {
        return -1;
    }
    return record.width;
}

void TestSessionEnd::splitterDragSurvivesTheSessionEnd()
{
    // No text is typed: the width alone must reach the file. The second run's drag starts where
    // the first one left the splitter, so it moves only if that width came back.
    int splitterX = 393 + 1;
    for (const int by : {60, 40}) {
        QProcess program;
        const QString window = startWithWindow(program);
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        const int before = storedWidth();
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(splitterX),
                 QStringLiteral("200"), QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 4; ++step)
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                     QString::number(splitterX + by * step / 4), QStringLiteral("200")});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        const int width = storedWidth();
        QVERIFY2(width >= splitterX - 1 + by - 2 && width <= splitterX - 1 + by + 2,
                 qPrintable(QStringLiteral("stored width %1 (before %2), dragged from %3 by %4")
                                .arg(width)
                                .arg(before)
                                .arg(splitterX)
                                .arg(by)));
        splitterX = width + 1;
    }
}

// A program started in the background by a shell script must outlive a Ctrl+C meant for
// the script's terminal.
void TestSessionEnd::terminalSignalsIgnoredAtStartStayIgnored()
{
    m_terminalSignalsIgnored = true;
    QProcess program;
    const QString window = startWithWindow(program);
    QVERIFY2(!window.isEmpty(), "the main window did not appear");
    typeIntoEditor(window, QStringLiteral("still here"));
    ::kill(pid_t(program.processId()), SIGINT);
    ::kill(pid_t(program.processId()), SIGQUIT);
    QVERIFY2(!program.waitForFinished(1000), "ended by an ignored signal");
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(readAll(statePath()).contains("still here"));
}

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "sessionend_test.moc"
