// The program as a process: the fatal report at start-up, and ending with the session.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// Waits for a top-level X window of the process with exactly this name; returns its id
// or an empty string. Other test programs may show windows of that name on the display.
QString waitForWindow(const QProcess &program, const QString &name, int timeoutMs)
{
    QString id;
    [[maybe_unused]] const bool found = QTest::qWaitFor(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(program.processId()), QStringLiteral("--name"),
                          QLatin1Char('^') + name + QLatin1Char('$')});
            search.waitForFinished(5000);
            id = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

QProcessEnvironment programEnvironment(bool sandboxDisabled)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (sandboxDisabled)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return env;
}

// Right after other window tests have ended, the display now and then refuses a new
// connection (seen under ctest only, never when run alone); a program that could not even
// connect is started again rather than failing the test on the display's account.
bool startOnDisplay(QProcess &program)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        program.start(QStringLiteral(TESSALINE_EXE), {});
        if (!program.waitForStarted())
            return false;
        program.setReadChannel(QProcess::StandardError);
        if (!program.waitForFinished(1000) || !program.peek(65536).contains("could not connect to display"))
            return true;
        qWarning("the program could not connect to the display; starting it again");
        QTest::qWait(1000);
    }
    return false;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void webEngineThatCannotStartGivesTheFatalReport();
    void sessionEndEndsWithExitCodeZero();
};

void TestStartup::webEngineThatCannotStartGivesTheFatalReport()
{
    if (::geteuid() != 0)
        QSKIP("the engine only refuses to start for root");
    QProcess program;
    program.setProcessEnvironment(programEnvironment(false));
    QVERIFY(startOnDisplay(program));
    const QString box = waitForWindow(program, QStringLiteral("Application Error"), 60000);
    QString report;
    if (box.isEmpty())
        report = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no Application Error box; the program said: ") + report));
    QVERIFY(waitForWindow(program, QStringLiteral("Tessaline"), 0).isEmpty());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    report = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(QRegularExpression(QStringLiteral("Exception EOleSysError in module tessaline at [0-9A-F]{8,}\\.\\r\\n"))
                 .match(report)
                 .hasMatch(),
             qPrintable(report));
}

void TestStartup::sessionEndEndsWithExitCodeZero()
{
    QProcess program;
    program.setProcessEnvironment(programEnvironment(true));
    QVERIFY(startOnDisplay(program));
    QVERIFY2(!waitForWindow(program, QStringLiteral("Tessaline"), 30000).isEmpty(), "the main window did not appear");
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "startup_test.moc"
