// The main window's first show centres its outer size on the desktop, with no window
// manager (no frame) and under a real one, which draws a frame the window does not know
// until it is mapped. TESSALINE_TEST_WM names the window manager to start for the run.

#include "centring.h"
#include "form1.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tess;

class TestCentring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstShowCentresTheOuterWindowWithoutASecondMove();

private:
    bool m_framed = false;
    QProcess m_windowManager;
};

void TestCentring::initTestCase()
{
    const QString wm = qEnvironmentVariable("TESSALINE_TEST_WM");
    if (wm.isEmpty())
        return;
    if (QStandardPaths::findExecutable(wm).isEmpty())
        QSKIP("the window manager is not installed");
    m_windowManager.start(wm, {});
    QVERIFY(m_windowManager.waitForStarted());
    // It manages windows once a window shown now gets a frame.
    QTRY_VERIFY_WITH_TIMEOUT(([] {
                                 QWidget probe;
                                 probe.resize(100, 100);
                                 probe.show();
                                 if (!QTest::qWaitForWindowExposed(&probe))
                                     return false;
                                 QTest::qWait(200);
                                 return probe.frameGeometry() != probe.geometry();
                             }()),
                             10000);
    m_framed = true;
}

void TestCentring::cleanupTestCase()
{
    if (m_windowManager.state() == QProcess::NotRunning)
        return;
    m_windowManager.terminate();
    if (!m_windowManager.waitForFinished(5000))
        m_windowManager.kill();
}

void TestCentring::firstShowCentresTheOuterWindowWithoutASecondMove()
{
    QTemporaryDir dir;
    TForm1 form(dir.filePath(QStringLiteral("state.dat")));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (m_framed)
        QTRY_VERIFY(form.frameGeometry() != form.geometry());
    const QPoint first = form.geometry().topLeft();
    QTest::qWait(300);
    QCOMPARE(form.geometry().topLeft(), first);

    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(form.frameGeometry().topLeft(), centredPosition(desktop, form.frameGeometry().size()));
    QCOMPARE(form.size(), QSize(737, 411));
    if (!m_framed)
        QCOMPARE(form.frameGeometry(), form.geometry());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCentring test;
    return QTest::qExec(&test, argc, argv);
}

#include "centring_test.moc"
