// Find and replace in the editor pane, timed beside a plain QString search over the same text in
// the same run: in one 16 MiB line and in 50 MB of 80-character lines, the one match at the end.
//
// Run under a display: xvfb-run -a -s '-screen 0 1280x800x24' build/bench/text/find_bench [repeats]

#include "bestof.h"
#include "editorsearch.h"
#include "memo.h"

#include <QApplication>

#include <cstdio>

using namespace tess;

namespace {

int repeats = 5;

void row(const char *step, double ms, double baselineMs)
{
    std::printf("  %-44s %9.2f ms   QString %9.2f ms   ratio %6.2f\n", step, ms, baselineMs, ms / baselineMs);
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
    const auto toStart = [&] { memo.select({0, 0}, {0, 0}); };
    qsizetype sink = 0;
    for (const bool matchCase : {true, false}) {
        const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString &what = matchCase ? needle : upper;
        const double plain = bench::bestOf(repeats, [&] { sink += text.indexOf(what, 0, cs); });
        const SearchOptions forward{matchCase, false, true};
        const double first = bench::bestOf(
            repeats, [&] { sink += search.find(what, forward).position; },
            [&] {
                toStart();
                search.release();
            });
        const double next = bench::bestOf(
            repeats, [&] { sink += search.find(what, forward).position; }, toStart);
        std::printf(" match case %s:\n", matchCase ? "on" : "off");
        row("find, first (copies the text)", first, plain);
        row("find again (text unchanged)", next, plain);
    }
    // Replacing the one match, then all of them (one here too), each undone before the next round.
    const double plainReplace =
        bench::bestOf(repeats, [&] { sink += QString(text).replace(needle, u"pin"_qs).size(); });
    const double replaceAll = bench::bestOf(
        repeats, [&] { sink += search.replaceAll(needle, u"pin"_qs, true); },
        [&] {
            if (memo.document()->isUndoAvailable())
                memo.undo();
            toStart();
        });
    row("replace all (one undo step)", replaceAll, plainReplace);
    std::printf("  (%lld)\n", static_cast<long long>(sink % 7));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        repeats = std::max(1, atoi(argv[1]));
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
    return 0;
}
