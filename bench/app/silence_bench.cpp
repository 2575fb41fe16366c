// How long the main window goes silent during the big operations on 50 MB: a timer on the GUI
// thread ticks every millisecond, and the longest gap between two ticks while an operation runs
// is the time the window could not answer. The same timer's longest gap in an idle stretch of
// the same run is the baseline. Also the memory 50 MB of text opened with F3's path takes above
// a bare window, against its size in UTF-16. --replace-all: only Replace all of 28 571 matches in
// 200 000 lines with the find window of the main window, and its undo.
//
// Run under a display, as root with QTWEBENGINE_DISABLE_SANDBOX=1:
//   xvfb-run -a -s '-screen 0 1280x800x24' build/bench/app/silence_bench [--replace-all]

#include "codepage.h"
#include "editortools.h"
#include "findwindow.h"
#include "form1.h"
#include "htmllike.h"
#include "memo.h"
#include "scenegraph.h"
#include "textfile.h"
#include "webbrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

using namespace tess;

namespace {

long long pssKb()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Ticks while the event loop runs; the longest gap since the last reset.
class Ticker
{
public:
    Ticker()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until done() holds (or timeoutMs), then settleMs more; returns the
// elapsed time and leaves the ticker's longest gap over the whole stretch.
double runUntil(const std::function<bool()> &done, int timeoutMs, int settleMs = 200)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QElapsedTimer s;
    s.start();
    while (s.elapsed() < settleMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ms;
}

// Starts op from the event loop and reports the longest silence until it is done.
void measure(Ticker &ticker, const char *name, const std::function<void()> &op, const std::function<bool()> &done,
             double idleMs)
{
    runUntil([] { return false; }, 0, 300);
    ticker.reset();
    bool started = false;
    QTimer::singleShot(0, [&] {
        op();
        started = true;
    });
    const double ms = runUntil([&] { return started && done(); }, 60000);
    std::printf("  %-44s longest silence %8.1f ms (%.0f times the idle gap; the whole took %.0f ms)\n", name,
                ticker.longestMs(), ticker.longestMs() / idleMs, ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    chooseSceneGraphBackend();
    QTemporaryDir dir;
    const CodePage &cp = CodePage::system();
    // The page's scripts add to a total of its own.
    const QString text = QStringLiteral("<script>var total = 0;</script>\r\n") + bench::htmlLike(1252, 50'000'000, cp);
    const QString file = dir.filePath(QStringLiteral("big.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    for (const auto &[name, content] : {std::pair{file, text}, std::pair{other, QStringLiteral("<!-- x -->") + text}}) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(cp.encode(content)) < 0)
            return 1;
    }
    const QString units = QString::number(text.size());
    std::printf("50 MB of HTML-like text in %s: %s units, %.1f MB in UTF-16\n", qPrintable(cp.name()),
                qPrintable(units), double(text.size()) * 2 / (1024.0 * 1024.0));

    TForm1 form(dir.filePath(QStringLiteral("none.dat")));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    Ticker ticker;
    runUntil([] { return false; }, 0, 1000);
    ticker.reset();
    runUntil([] { return false; }, 0, 1000);
    const double idle = std::max(ticker.longestMs(), 1.0);
    std::printf("idle: longest gap between ticks %.1f ms over 1 s\n", idle);

    if (QApplication::arguments().contains(QStringLiteral("--replace-all"))) {
        // 200 000 lines, one in seven with a match: 28 571 matches.
        QStringList lines;
        for (int i = 0; i < 200'000; ++i)
            lines << (i % 7 == 3 ? QStringLiteral("  let needle = value + %1;").arg(i)
                                 : QStringLiteral("  const other = %1; // text").arg(i));
        std::printf("longest silence of the GUI thread, in the main window:\n");
        for (int round = 0; round < 3; ++round) {
            form.Memo1->lines().setText(lines.join(QStringLiteral("\r\n")));
            form.Memo1->setFocus();
            form.Memo1->select({100, 0}, {100, 0});
            form.editorTools().showFind(true);
            FindWindow *find = form.editorTools().findWindow();
            find->findField()->setText(QStringLiteral("needle"));
            find->replaceField()->setText(QStringLiteral("pin"));
            runUntil([] { return false; }, 0, 300);
            measure(
                ticker, "Replace all, 200 000 lines, 28 571 matches", [&] { find->replaceAll(); }, [] { return true; },
                idle);
            measure(
                ticker, "its undo", [&] { form.Memo1->undo(); }, [] { return true; }, idle);
            find->hide();
        }
        return 0;
    }

    // Memory: F3's path into a bare window.
    const long long bare = pssKb();
    form.Memo1->lines().replaceText(readTextFile(file, cp));
    runUntil([] { return false; }, 0, 500);
    const long long opened = pssKb();
    const double extraMb = double(opened - bare) / 1024.0;
    const double textMb = double(text.size()) * 2 / (1024.0 * 1024.0);
    std::printf("memory: PSS above the bare window after F3's path %.1f MB, %.2f times the text in UTF-16\n", extraMb,
                extraMb / textMb);
    form.Memo1->lines().setText(text);
    runUntil([] { return false; }, 0, 300);

    std::printf("longest silence of the GUI thread:\n");
    bool loaded = false;
    QObject::connect(form.WebBrowser1, &TWebBrowser::loadFinished, [&] { loaded = true; });
    // The encode's part: until the bytes are handed to the browser (the encoder's thread, a
    // child of the window, is gone); then the engine's load of the page, up to a minute.
    measure(
        ticker, "F5 of 50 MB, until the bytes go to the browser",
        [&] {
            loaded = false;
            form.Action3Execute();
        },
        [&] { return form.findChildren<QThread *>(Qt::FindDirectChildrenOnly).isEmpty(); }, idle);
    measure(
        ticker, "the engine's load of that page (up to 60 s)", [] {}, [&] { return loaded; }, idle);
    QElapsedTimer t;
    t.start();
    const QByteArray bytes = form.Memo1->lines().toBytes(cp);
    std::printf("  (the encode alone, as F5 ran it on the GUI thread before: %.1f ms for %.1f MB)\n",
                double(t.nsecsElapsed()) / 1e6, double(bytes.size()) / 1e6);
    measure(
        ticker, "F3 of 50 MB over 50 MB (read, decode, set)",
        [&] { form.Memo1->lines().replaceText(readTextFile(other, cp)); }, [] { return true; }, idle);
    measure(
        ticker, "select all, then a key, at 50 MB",
        [&] {
            form.Memo1->setFocus();
            QTest::keyClick(form.Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(form.Memo1, Qt::Key_X);
        },
        [] { return true; }, idle);
    return 0;
}
