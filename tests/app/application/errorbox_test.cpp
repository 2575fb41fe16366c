// The error box as the user sees it, and the catch points that lead to it.

#include "actions.h"
#include "application.h"
#include "boxwatcher.h"
#include "exceptions.h"
#include "form1.h"
#include "memo.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tess;
using namespace tess::test;

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxShowsMessageWithFullStopAndTitle();
    void abortShowsNothing();
    void outOfMemoryIsReported();
    void failingActionIsReportedAndWindowStaysUsable();
};

void TestErrorBox::boxShowsMessageWithFullStopAndTitle()
{
    SeenBox seen;
    closeNextBox(seen);
    Application::handleException(nullptr,
                                 std::make_exception_ptr(EIntfCastError(QStringLiteral("Interface not supported"))));
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("Interface not supported."));
    QCOMPARE(seen.caption, QStringLiteral("errorbox_test")); // the executable's name up to its first full stop
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(seen.okOnly);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.modality, Qt::ApplicationModal);

    SeenBox empty;
    closeNextBox(empty);
    Application::handleException(nullptr, std::make_exception_ptr(EReadError(QString())));
    QVERIFY(empty.shown);
    QCOMPARE(empty.text, QString());
}

void TestErrorBox::abortShowsNothing()
{
    SeenBox seen;
    closeNextBox(seen);
    Application::handleException(nullptr, std::make_exception_ptr(EAbort(QStringLiteral("quiet"))));
    QTest::qWait(200);
    QVERIFY(!seen.shown);
    // The timer still waits for a box; give it one so it goes away.
    Application::handleException(nullptr, std::make_exception_ptr(Exception(QStringLiteral("x"))));
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, QStringLiteral("x."));
}

void TestErrorBox::outOfMemoryIsReported()
{
    SeenBox seen;
    closeNextBox(seen);
    Application::handleException(nullptr, std::make_exception_ptr(std::bad_alloc()));
    QCOMPARE(seen.text, QStringLiteral("Out of memory."));
}

void TestErrorBox::failingActionIsReportedAndWindowStaysUsable()
{
    QTemporaryDir dir;
    TForm1 form(dir.filePath(QStringLiteral("state.dat")));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    int runs = 0;
    form.Action3->setOnExecute([&runs] {
        ++runs;
        throw EFOpenError(QStringLiteral("Cannot open file \"/x\". No such file or directory"));
    });
    for (int i = 1; i <= 2; ++i) {
        SeenBox seen;
        closeNextBox(seen);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCOMPARE(runs, i);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Cannot open file \"/x\". No such file or directory."));
        QCOMPARE(seen.owner, &form);
        QVERIFY(form.isVisible());
    }
    // The key path reports the same way. (Without a window manager nobody gives the window
    // its activation back after a box; a desktop's window manager does.)
    QTest::qWait(300);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    SeenBox seen;
    closeNextBox(seen);
    form.Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.Memo1);
    QTest::keyClick(form.Memo1, Qt::Key_F5);
    QCOMPARE(runs, 3);
    QVERIFY(seen.shown);

    // Whoever executes an action, the failure ends in the box, never in the caller.
    SeenBox direct;
    closeNextBox(direct);
    bool executed = false;
    try {
        executed = form.Action3->execute();
    } catch (...) {
        QFAIL("the handler's error escaped execute()");
    }
    QVERIFY(executed);
    QCOMPARE(runs, 4);
    QVERIFY(direct.shown);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestErrorBox test;
    return QTest::qExec(&test, argc, argv);
}
#include "errorbox_test.moc"
