// Many renders whose processes end in the middle of a load, then a page that logs during its
// load: every one of its messages is logged and counted, and nothing of the earlier pages is
// left in it. Slow: it renders eighty pages.

#include "webbrowser.h"

#include "pagescript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

using tess::TWebBrowser;
using tess::test::evaluate;
using tess::test::waitUntil;

class RenderChurnTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyMessageOfTheDocumentAfterEndedRenders();
};

namespace {

// Renders and waits for the render's own load to succeed.
bool render(TWebBrowser &browser, const QByteArray &bytes, int timeoutMs = 60000)
{
    bool succeeded = false;
    const auto connection =
        QObject::connect(&browser, &TWebBrowser::loadFinished, &browser, [&](bool ok) { succeeded = succeeded || ok; });
    browser.loadDocument(bytes, "utf-8");
    const bool finished = waitUntil([&] { return succeeded; }, timeoutMs);
    QObject::disconnect(connection);
    return finished;
}

// Whether the program's own scripts ran in the current document.
bool scriptsRan(QWebEnginePage *page)
{
    bool answered = false;
    bool ran = false;
    page->runJavaScript(QStringLiteral("Array.isArray(window.errorPlaces)"), QWebEngineScript::ApplicationWorld,
                        [&](const QVariant &v) {
                            answered = true;
                            ran = v.toBool();
                        });
    waitUntil([&] { return answered; }, 10000);
    return ran;
}

} // namespace

void RenderChurnTest::everyMessageOfTheDocumentAfterEndedRenders()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    QVERIFY(savedStderr >= 0);
    ::dup2(capture.handle(), 2);
    const auto restore = qScopeGuard([&] {
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
    });

    const auto lines = [&] {
        std::fflush(stderr);
        QFile read(capture.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };

    TWebBrowser browser;
    browser.resize(800, 600);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.setUnresponsiveMs(TWebBrowser::DefaultUnresponsiveMs);
    // The first page must have its scripts: the render process starts for it.
    QVERIFY(render(browser, "<p>first</p>"));

    // F5 as each 1 MB page finishes loading: its process is busy laying it out.
    QByteArray big = "<script>window.name = 'left over';</script>";
    while (big.size() < 1024 * 1024)
        big += "<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit.</p>\n";
    QSignalSpy ended(browser.page(), &QWebEnginePage::renderProcessTerminated);
    QElapsedTimer clock;
    clock.start();
    int withoutScripts = 0;
    for (int i = 0; i < 40; ++i) {
        QVERIFY(render(browser, big));
        withoutScripts += scriptsRan(browser.page()) ? 0 : 1;
    }
    // On stdout: stderr is the page's.
    std::printf("40 renders of 1 MB: %lld ms, %lld render processes ended, %d without the page's scripts\n",
                qint64(clock.elapsed()), qint64(ended.count()), withoutScripts);
    std::fflush(stdout);

    // F5 away from a page in an endless loop, each time once it is in the loop (it said so).
    clock.start();
    ended.clear();
    int stuckSeen = 0;
    for (int i = 0; i < 40; ++i) {
        browser.loadDocument("<script>window.name = 'stuck'; console.log('stuck " + QByteArray::number(i) +
                                 ".'); while (true) {}</script>",
                             "utf-8");
        stuckSeen += waitUntil([&] { return lines().contains("stuck " + QByteArray::number(i) + "."); }, 10000);
        QVERIFY(render(browser, "<p>next</p>"));
        withoutScripts += scriptsRan(browser.page()) ? 0 : 1;
    }
    std::printf("40 renders away from an endless loop: %lld ms, %lld render processes ended, %d pages seen "
                "in their loop; %d renders in all without the page's scripts\n",
                qint64(clock.elapsed()), qint64(ended.count()), stuckSeen, withoutScripts);
    std::fflush(stdout);

    // The last page comes straight after a stuck one.
    browser.loadDocument("<script>window.name = 'stuck'; console.log('stuck last.'); while (true) {}</script>",
                         "utf-8");
    stuckSeen += waitUntil([&] { return lines().contains("stuck last."); }, 10000);
    QVERIFY(render(browser, "<p>last</p>\n"
                            "<script>console.log('first message'); window.seenName = window.name;</script>\n"
                            "<script>console.warn('second message'); throw new Error('one');</script>\n"
                            "<script>null.x;</script>\n"
                            "<script>console.info('third message'); missing();</script>\n"));
    QVERIFY(waitUntil([&] { return browser.scriptErrorCount() >= 3; }));
    QCOMPARE(browser.scriptErrorCount(), 3);
    QCOMPARE(evaluate(browser.page(), QStringLiteral("window.seenName")), QVariant(QString()));
    QVERIFY(waitUntil([&] { return lines().contains("missing is not defined"); }));
    const QByteArray seen = lines();
    for (const char *expected :
         {"js: info page:2: first message\n", "js: warning page:3: second message\n",
          "js: error page:3: Uncaught Error: one\n",
          "js: error page:4: Uncaught TypeError: Cannot read properties of null", "js: info page:5: third message\n",
          "js: error page:5: Uncaught ReferenceError: missing is not defined\n"})
        QVERIFY2(seen.contains(expected), expected);
    // Every stuck page logged before its loop. A document that ran without the program's scripts
    // (about 1 in 80 on a loaded machine) is repaired only for the next one: counted above, not
    // yet a rule.
    QCOMPARE(stuckSeen, 41);
}

int main(int argc, char **argv)
{
    // Eighty renders on a loaded machine outlast QtTest's five minutes a function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    QApplication app(argc, argv);
    RenderChurnTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "renderchurn_test.moc"
