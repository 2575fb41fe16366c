// Times F5 in the main window, from the key to the end of loading (the editor's text
// turned into bytes, handed over, parsed and laid out), against the same view loading
// the same bytes from a file:// address in the same run.
// Run under a display (e.g. xvfb-run), as root with QTWEBENGINE_DISABLE_SANDBOX=1.
// Arguments: optional --rounds=N (the number of rounds for every size), --default-scene-graph
// (Qt's own choice, not the program's) and a list of sizes in KB instead of the default set;
// --busy times F5 away from pages that keep their process busy instead.
//
// Two pictures, each as rounds that put both kinds of load side by side, so a change in
// the machine's load falls on both; every round gives one ratio, F5 over file://:
// - in a row: a block of file:// loads and a block of F5s, their order turning each round,
//   the first load of each block left out. Every load follows a page of its own kind, as
//   when the user presses F5 again and again: what a user sees.
// - after another site: file:// and F5 strictly in turn, so every load follows a page of
//   the other site and the engine starts a new render process for it (as after following
//   a link off the page). The process start, not the document, sets these times.
// Mixing the two (a load after a page of the same site in some rounds and of the other in
// others) gives medians that jump between two clusters from run to run.

#include "form1.h"
#include "memo.h"
#include "scenegraph.h"
#include "webbrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <vector>

namespace {

enum class Kind { Paragraphs, Table };

QByteArray makeDocument(Kind kind, qsizetype size)
{
    QByteArray doc;
    doc.reserve(size + 512);
    doc += "<!DOCTYPE html>\r\n<html><head><title>Bench</title>\r\n"
           "<style>p{margin:.4em 0} td{border:1px solid #ccc;padding:2px}</style>\r\n"
           "</head><body>\r\n<h1>Report</h1>\r\n";
    if (kind == Kind::Table)
        doc += "<table>\r\n";
    for (int i = 0; doc.size() < size; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (kind == Kind::Paragraphs)
            doc += "<p id=\"p" + n + "\">Paragraph " + n +
                   ": the quick brown fox jumps over the lazy dog, <b>again</b> and "
                   "<i>again</i>, while the <a href=\"#p" +
                   n +
                   "\">reader</a> keeps "
                   "count of every line that passes by.</p>\r\n";
        else
            doc += "<tr><td>" + n + "</td><td>Item " + n + "</td><td class=\"num\">" +
                   QByteArray::number(i * 37 % 1000) + ".00</td><td>in stock</td></tr>\r\n";
    }
    if (kind == Kind::Table)
        doc += "</table>\r\n";
    doc += "</body></html>\r\n";
    return doc;
}

// Runs start() and waits for the page's next loadFinished; milliseconds, or -1. With
// pastFailures, a failed load (the old page's, cut short) is not the end.
double timeLoad(tess::TWebBrowser &browser, const std::function<void()> &start, bool pastFailures = false)
{
    QEventLoop loop;
    bool ok = false;
    const auto conn = QObject::connect(&browser, &tess::TWebBrowser::loadFinished, &loop, [&](bool success) {
        ok = success;
        if (ok || !pastFailures)
            loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    start();
    loop.exec();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(conn);
    return ok ? ms : -1.0;
}

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

double median(const std::vector<double> &v)
{
    return quantile(v, 0.5);
}

struct Picture
{
    std::vector<double> file, render, ratio;

    void addRound(const std::vector<double> &files, const std::vector<double> &renders)
    {
        const double f = median(files);
        const double s = median(renders);
        file.insert(file.end(), files.begin(), files.end());
        render.insert(render.end(), renders.begin(), renders.end());
        ratio.push_back(f > 0 && s > 0 ? s / f : 0.0);
    }

    void print() const
    {
        std::printf(" %9.1f %9.1f %6.2f %5.2f-%-5.2f %5.2f-%-5.2f %3zu", median(file), median(render), median(ratio),
                    quantile(ratio, 0.25), quantile(ratio, 0.75), quantile(ratio, 0.0), quantile(ratio, 1.0),
                    ratio.size());
    }
};

void pressF5(tess::TForm1 &form)
{
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(form.Memo1, &f5);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// F5 of a small page away from a page that keeps its render process busy, against F5 of the
// same page away from a quiet one, in rounds; each busy page runs for a second first.
void busyPages(tess::TForm1 &form, int rounds)
{
    struct Busy
    {
        const char *name;
        const char *script;
    };
    const Busy kinds[] = {
        {"quiet page", ""},
        {"endless loop", "while (true) {}"},
        {"endless console.log", "for (let i = 0;; ++i) console.log(i);"},
        {"10^6 console.error", "for (let i = 0; i < 1e6; ++i) console.error(i);"},
        {"errors from timers", "const t = () => { for (let i = 0; i < 100; ++i) setTimeout(() => { throw i; }); "
                               "setTimeout(t, 1); }; t();"},
    };
    // The floods' console lines would bury the figures.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
    std::vector<std::vector<double>> times(std::size(kinds));
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            form.Memo1->lines().setText(
                QStringLiteral("<p>busy</p><script>%1</script>").arg(QLatin1String(kinds[k].script)));
            pressF5(form);
            runFor(1000);
            form.Memo1->lines().setText(QStringLiteral("<p>next %1</p>").arg(round));
            times[k].push_back(timeLoad(
                *form.WebBrowser1, [&] { pressF5(form); }, true));
        }
    }
    runFor(500); // the last page's lines still on their way
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    std::printf("F5 away from a busy page: medians in ms (range), ratio to away from a quiet page, %d rounds\n",
                rounds);
    const double quiet = median(times[0]);
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        std::printf("%-22s %9.1f (%.1f-%.1f) %6.2f\n", kinds[k].name, median(times[k]), quantile(times[k], 0.0),
                    quantile(times[k], 1.0), quiet > 0 ? median(times[k]) / quiet : 0.0);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // As the program does, unless --default-scene-graph asks for Qt's own choice.
    if (!app.arguments().contains(QStringLiteral("--default-scene-graph")))
        tess::chooseSceneGraphBackend();

    std::vector<qsizetype> sizesKb;
    int fixedRounds = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--rounds="))
            fixedRounds = arg.mid(9).toInt();
        else if (!arg.startsWith("--"))
            sizesKb.push_back(arg.toLongLong());
    }
    if (sizesKb.empty())
        sizesKb = {10, 1024, 5 * 1024, 20 * 1024};

    QTemporaryDir dir;
    tess::TForm1 form(dir.filePath(QStringLiteral("bench.dat")));
    form.resize(1400, 800);
    form.show();
    tess::TWebBrowser *browser = form.WebBrowser1;
    timeLoad(*browser, [&] { browser->Navigate(QStringLiteral("about:blank")); });

    if (app.arguments().contains(QStringLiteral("--busy"))) {
        busyPages(form, fixedRounds > 0 ? fixedRounds : 5);
        return 0;
    }

    std::printf("scene graph: %s\n",
                qEnvironmentVariable("QT_QUICK_BACKEND", QStringLiteral("default")).toUtf8().constData());
    std::printf("F5 against file://: medians in ms, ratio F5/file:// per round: median, quartiles, range, rounds\n");
    std::printf("%-10s %7s | %-49s | %-49s\n", "", "", "in a row", "after another site");
    for (int i = 0; i < 2; ++i)
        std::printf("%s%9s %9s %6s %11s %11s %3s", i == 0 ? "kind       size KB |" : " |", "file://", "F5", "ratio",
                    "quartiles", "range", "n");
    std::printf("\n");
    for (const Kind kind : {Kind::Paragraphs, Kind::Table}) {
        for (const qsizetype kb : sizesKb) {
            if (kind == Kind::Table && kb > 5 * 1024)
                continue; // a larger table needs gigabytes in the render process
            const QByteArray doc = makeDocument(kind, kb * 1024);
            // Two names for the same bytes, taken in turn: loading the address already shown
            // would be a reload, which F5, with its fresh address each time, never is.
            QList<QUrl> fileUrls;
            for (const char name : {'a', 'b'}) {
                const QString path = dir.filePath(QStringLiteral("doc%1%2.html").arg(kb).arg(QLatin1Char(name)));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size())
                    return 1;
                fileUrls.append(QUrl::fromLocalFile(path));
            }
            int fileLoads = 0;
            form.Memo1->lines().setText(QString::fromUtf8(doc));
            form.Memo1->setFocus();
            QApplication::processEvents();
            const int rounds = fixedRounds > 0 ? fixedRounds : kb <= 64 ? 20 : kb <= 1024 ? 6 : kb <= 5 * 1024 ? 3 : 1;
            const auto fileLoad = [&] {
                return timeLoad(*browser, [&] { browser->view()->load(fileUrls.at(++fileLoads % 2)); });
            };
            const auto renderLoad = [&] {
                return timeLoad(*browser, [&] {
                    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                    QApplication::sendEvent(form.Memo1, &f5);
                });
            };

            Picture inARow;
            if (kb <= 5 * 1024) {
                const int perBlock = kb <= 1024 ? 3 : 1;
                const auto block = [&](const auto &load) {
                    load(); // follows a page of the other site
                    std::vector<double> times;
                    for (int r = 0; r < perBlock; ++r)
                        times.push_back(load());
                    return times;
                };
                for (int round = 0; round < rounds; ++round) {
                    std::vector<double> files, renders;
                    if (round % 2 == 0) {
                        files = block(fileLoad);
                        renders = block(renderLoad);
                    } else {
                        renders = block(renderLoad);
                        files = block(fileLoad);
                    }
                    inARow.addRound(files, renders);
                }
            }

            Picture afterOtherSite;
            renderLoad(); // so that the first file:// load, too, follows the other site
            for (int round = 0; round < rounds; ++round) {
                const double f = fileLoad();
                afterOtherSite.addRound({f}, {renderLoad()});
            }

            std::printf("%-10s %7lld |", kind == Kind::Paragraphs ? "paragraphs" : "table", static_cast<long long>(kb));
            if (inARow.ratio.empty())
                std::printf(" %-49s", "-");
            else
                inARow.print();
            std::printf(" |");
            afterOtherSite.print();
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
