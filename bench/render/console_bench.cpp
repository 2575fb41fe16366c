// The GUI thread's longest silence while a page logs ten huge console messages, against the
// same page logging ten short ones, in the same run. Under a display (xvfb-run), as root with
// QTWEBENGINE_DISABLE_SANDBOX=1: build/bench/render/console_bench [--chars=N] [--rounds=N]

#include "webbrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Renders the page and returns the longest gap between 5 ms ticks of the GUI thread from the
// render until two seconds after the page's title says it is done.
qint64 longestSilence(tess::TWebBrowser &browser, qint64 chars)
{
    const QByteArray page = "<script>const s = 'y'.repeat(" + QByteArray::number(chars) +
                            "); for (let i = 0; i < 10; ++i) console.log(i + s);"
                            " document.title = 'done' + Math.random();</script>";
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    const auto done = QObject::connect(browser.page(), &QWebEnginePage::titleChanged, &loop, [&](const QString &t) {
        if (t.startsWith(QLatin1String("done")))
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start(5);
    browser.loadDocument(page, "utf-8");
    loop.exec();
    QObject::disconnect(done);
    return longest;
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qint64 chars = 50'000'000;
    int rounds = 3;
    for (const QString &arg : app.arguments()) {
        if (arg.startsWith(QLatin1String("--chars=")))
            chars = arg.sliced(8).toLongLong();
        if (arg.startsWith(QLatin1String("--rounds=")))
            rounds = std::max(1, arg.sliced(9).toInt());
    }
    // The page's lines would bury the figures.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, 2);
        ::close(devNull);
    }
    tess::TWebBrowser browser;
    browser.resize(800, 600);
    browser.show();
    std::vector<qint64> huge, small;
    for (int r = 0; r < rounds; ++r) {
        small.push_back(longestSilence(browser, 50));
        huge.push_back(longestSilence(browser, chars));
    }
    std::printf("GUI thread's longest silence, median of %d rounds (max): ten messages of %lld characters %lld ms "
                "(%lld), of 50 characters %lld ms (%lld); ratio %.1f\n",
                rounds, chars, median(huge), *std::max_element(huge.begin(), huge.end()), median(small),
                *std::max_element(small.begin(), small.end()),
                double(median(huge)) / double(std::max<qint64>(1, median(small))));
    return 0;
}
