// Find and replace in the editor pane, timed beside a plain QString search over the same text in
// the same run: in one 16 MiB line and in 50 MB of 80-character lines, the one match at the end,
// each find right after an edit. Then the GUI thread's longest silence (the longest gap between
// ticks of a 0 ms timer) around Replace at 50 MB and Replace all of 28 000 matches in 200 000
// lines, and its undo.
//
// Run under a display: xvfb-run -a -s '-screen 0 1280x800x24' build/bench/text/find_bench [repeats] [--silences]

#include "bestof.h"
#include "editorsearch.h"
#include "findwindow.h"
#include "memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

using namespace tess;

namespace {

int repeats = 5;

void row(const char *step, double ms, double baselineMs)
{
    std::printf("  %-44s %9.2f ms   QString %9.2f ms   ratio %6.2f\n", step, ms, baselineMs, ms / baselineMs);
}

SearchPattern patternOf(const QString &needle, bool matchCase)
{
    SearchOptions o;
    o.matchCase = matchCase;
    return SearchPattern(needle, o);
}

void run(const char *name, const QString &text, const QString &needle, const QString &upper)
{
    std::printf("%s: %lld units, \"%s\" at the end\n", name, static_cast<long long>(text.size()), qPrintable(needle));
    TMemo memo;
    memo.resize(600, 400);
    memo.show();
    memo.lines().setText(text);
    QApplication::processEvents();
    EditorSearch search(memo);
    // An edit at the start, then the caret back there: the find that follows sees a changed text.
    const auto edit = [&] {
        memo.select({0, 0}, {0, 0});
        memo.insertUserText(u"y");
        memo.select({0, 0}, {0, 0});
    };
    qsizetype sink = 0;
    for (const bool matchCase : {true, false}) {
        const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString &what = matchCase ? needle : upper;
        const SearchPattern pattern = patternOf(what, matchCase);
        const double plain = bench::bestOf(repeats, [&] { sink += text.indexOf(what, 0, cs); });
        const double afterEdit = bench::bestOf(
            repeats, [&] { sink += search.find(pattern)->start.column; }, edit);
        const double unchanged = bench::bestOf(
            repeats, [&] { sink += search.find(pattern)->start.column; },
            [&] {
                memo.select({0, 0}, {0, 0});
            });
        std::printf(" match case %s:\n", matchCase ? "on" : "off");
        row("find right after an edit", afterEdit, plain);
        row("find again (text unchanged)", unchanged, plain);
    }
    std::printf("  (%lld)\n", static_cast<long long>(sink % 7));
}

// The longest gap between ticks of a 0 ms timer while step runs on the GUI thread, with the
// events and the repaint that follow it.
double longestSilence(const std::function<void()> &step)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    QTimer::singleShot(100, [&] {
        step();
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return double(longest) / 1e6;
}

void silences()
{
    QWidget window;
    window.resize(900, 500);
    TMemo memo(&window);
    memo.setGeometry(0, 0, 450, 500);
    window.show();
    FindWindow find(memo, &window);
    // 50 MB of 80-character lines, a match in every 1000th.
    {
        QString text;
        text.reserve(50'000'000 + 100);
        const QString plainRow = QString(78, u'a') + u"\r\n"_qs;
        const QString matchRow = QString(40, u'a') + u"needle"_qs + QString(32, u'a') + u"\r\n"_qs;
        for (int i = 0; text.size() < 50'000'000; ++i)
            text += i % 1000 == 999 ? matchRow : plainRow;
        memo.lines().setText(text);
    }
    QApplication::processEvents();
    find.start(true);
    find.findField()->setText(u"needle"_qs);
    find.replaceField()->setText(u"pin"_qs);
    find.findNext();
    QApplication::processEvents();
    std::printf("GUI thread's longest silence (0 ms timer), best of %d:\n", repeats);
    double one = 1e300;
    double oneSearch = 1e300;
    for (int i = 0; i < repeats; ++i) {
        one = std::min(one, longestSilence([&] { find.replaceOne(); }));
        EditorSearch search(memo);
        oneSearch =
            std::min(oneSearch, longestSilence([&] { search.replace(patternOf(u"needle"_qs, false), u"pin"_qs); }));
    }
    std::printf("  Replace at 50 MB, the find window (with its count)  %9.2f ms\n", one);
    std::printf("  Replace at 50 MB, the search alone                  %9.2f ms\n", oneSearch);
    // 200 000 lines, one in seven with a match: 28 572 matches.
    {
        QStringList lines;
        for (int i = 0; i < 200'000; ++i)
            lines << (i % 7 == 3 ? u"  let needle = value + %1;"_qs.arg(i) : u"  const other = %1; // text"_qs.arg(i));
        memo.lines().setText(lines.join(u"\r\n"_qs));
    }
    QApplication::processEvents();
    double all = 1e300;
    double undo = 1e300;
    double plainAll = 1e300;
    const QString whole = memo.lines().text();
    for (int i = 0; i < repeats; ++i) {
        memo.select({100, 0}, {100, 0});
        all = std::min(all, longestSilence([&] { find.replaceAll(); }));
        if (i == 0)
            std::printf("  (%s)\n", qPrintable(find.status()->text()));
        undo = std::min(undo, longestSilence([&] { memo.undo(); }));
        plainAll = std::min(plainAll, bench::bestOf(1, [&] {
                                (void)QString(whole).replace(u"needle"_qs, u"pin"_qs, Qt::CaseInsensitive);
                            }));
    }
    std::printf("  Replace all, 200 000 lines, 28 572 matches          %9.2f ms (a plain QString::replace: %.2f ms)\n",
                all, plainAll);
    std::printf("  its undo                                            %9.2f ms\n", undo);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool silencesOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--silences")
            silencesOnly = true;
        else
            repeats = std::max(1, atoi(argv[i]));
    }
    if (silencesOnly) {
        silences();
        return 0;
    }
    const QString needle = u"needle"_qs;
    QString line(16 * 1024 * 1024 - needle.size(), u'x');
    run("16 MiB line", line + needle, needle, u"NEEDLE"_qs);
    line.clear();
    const QString row80 = QString(78, u'a') + u"\r\n"_qs;
    QString text;
    text.reserve(50'000'000 + 100);
    while (text.size() < 50'000'000)
        text += row80;
    run("50 MB text", text + needle, needle, u"NEEDLE"_qs);
    text.clear();
    silences();
    return 0;
}
