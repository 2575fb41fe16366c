#pragma once
// Waits on the web engine the way the program runs: in an event loop. QTest's polling waits
// sleep between their rounds, and the engine's work queues up behind every sleep; a small
// page took 1.9 s to load under them, against 20 ms in an event loop.

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

namespace tess::test {

// Runs the event loop until done() holds or the time is up; done() is asked every few
// milliseconds. Returns done()'s last answer.
template <typename Done>
bool waitUntil(Done &&done, int timeoutMs = 5000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs a script in the page and waits for its result. A page that never answers yields an
// invalid value, which no comparison accepts.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    struct Answer
    {
        QVariant value;
        bool done = false;
        QPointer<QEventLoop> loop;
    };
    // Held by the callback too: an answer may come after the wait has given up.
    const auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
        if (answer->loop)
            answer->loop->quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!answer->done)
        loop.exec();
    if (!answer->done)
        qWarning("no answer from the page to: %s", qPrintable(script));
    return answer->value;
}

// A page just loaded takes keys a moment later; until then they go past it. Presses Shift in
// target, where real input arrives, until the page's own listener hears one.
inline bool waitUntilPageHearsKeys(QWebEnginePage *page, QWidget *target)
{
    evaluate(page,
             QStringLiteral("window.keysHeard = 0; addEventListener('keydown', () => ++window.keysHeard, true);"));
    return waitUntil(
        [&] {
            QTest::keyClick(target, Qt::Key_Shift);
            return evaluate(page, QStringLiteral("window.keysHeard")).toInt() > 0;
        },
        10000);
}

} // namespace tess::test
