// Times F5 in the main window, from the key to the end of loading (the editor's text
// turned into bytes, handed over, parsed and laid out), against the same engine
// loading the same bytes from a file:// address in the same run.
// Run under a display (e.g. xvfb-run), as root with QTWEBENGINE_DISABLE_SANDBOX=1.
// Arguments: optional list of sizes in KB to run instead of the default set.

#include "form1.h"
#include "memo.h"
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
            doc += "<p id=\"p" + n + "\">Paragraph " + n
                 + ": the quick brown fox jumps over the lazy dog, <b>again</b> and "
                   "<i>again</i>, while the <a href=\"#p" + n + "\">reader</a> keeps "
                   "count of every line that passes by.</p>\r\n";
        else
            doc += "<tr><td>" + n + "</td><td>Item " + n
                 + "</td><td class=\"num\">" + QByteArray::number(i * 37 % 1000)
                 + ".00</td><td>in stock</td></tr>\r\n";
    }
    if (kind == Kind::Table)
        doc += "</table>\r\n";
    doc += "</body></html>\r\n";
    return doc;
}

// Runs start() and waits for the page's next loadFinished; milliseconds, or -1.
double timeLoad(tess::TWebBrowser &browser, const std::function<void()> &start)
{
    QEventLoop loop;
    bool ok = false;
    const auto conn = QObject::connect(&browser, &tess::TWebBrowser::loadFinished,
                                       &loop, [&](bool success) {
                                           ok = success;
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    std::vector<qsizetype> sizesKb{10, 1024, 5 * 1024, 20 * 1024};
    if (argc > 1) {
        sizesKb.clear();
        for (int i = 1; i < argc; ++i)
            sizesKb.push_back(QByteArray(argv[i]).toLongLong());
    }

    QTemporaryDir dir;
    tess::TForm1 form(dir.filePath(QStringLiteral("bench.dat")));
    form.resize(1400, 800);
    form.show();
    tess::TWebBrowser *browser = form.WebBrowser1;
    timeLoad(*browser, [&] { browser->Navigate(QStringLiteral("about:blank")); });

    // Two pictures: loads alternating between file:// and F5, each one a switch of site
    // and so of render process; and loads of one kind in a row, as when a user presses
    // F5 again and again (or reloads the same file).
    std::printf("%-11s %9s %12s %12s %7s   %12s %12s %7s\n", "", "", "alternating", "", "", "in a row", "", "");
    std::printf("%-11s %9s %12s %12s %7s   %12s %12s %7s\n", "kind", "size KB", "file:// ms", "F5 ms", "ratio",
                "file:// ms", "F5 ms", "ratio");
    for (const Kind kind : {Kind::Paragraphs, Kind::Table}) {
        for (const qsizetype kb : sizesKb) {
            if (kind == Kind::Table && kb > 5 * 1024)
                continue; // a larger table needs gigabytes in the render process
            const QByteArray doc = makeDocument(kind, kb * 1024);
            const QString path = dir.filePath(QStringLiteral("doc%1.html").arg(kb));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size())
                return 1;
            file.close();
            const QUrl fileUrl = QUrl::fromLocalFile(path);
            form.Memo1->lines().setText(QString::fromUtf8(doc));
            form.Memo1->setFocus();
            QApplication::processEvents();
            const int runs = kb <= 1024 ? 7 : (kb <= 5 * 1024 ? 3 : 1);
            std::vector<double> viaFile, viaRender;
            const auto fileRun = [&] {
                viaFile.push_back(timeLoad(*browser, [&] { browser->view()->load(fileUrl); }));
            };
            const auto renderRun = [&] {
                viaRender.push_back(timeLoad(*browser, [&] {
                    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
                    QApplication::sendEvent(form.Memo1, &f5);
                }));
            };
            for (int r = 0; r < runs; ++r) {
                // Alternate the order so neither path always runs on a warm process.
                if (r % 2 == 0) {
                    fileRun();
                    renderRun();
                } else {
                    renderRun();
                    fileRun();
                }
            }
            const double f = median(viaFile);
            const double s = median(viaRender);
            std::printf("%-11s %9lld %12.1f %12.1f %7.2f",
                        kind == Kind::Paragraphs ? "paragraphs" : "table",
                        static_cast<long long>(kb), f, s, f > 0 ? s / f : 0.0);
            if (kb <= 5 * 1024) {
                // Blocks of each kind in turn, so that a change in the machine's load falls on
                // both; the first load of a block switches process and is left out.
                viaFile.clear();
                viaRender.clear();
                const int perBlock = kb <= 1024 ? 3 : runs;
                const int rounds = kb <= 1024 ? 4 : 1;
                const auto block = [&](const auto &run, std::vector<double> &times) {
                    const auto first = static_cast<std::ptrdiff_t>(times.size());
                    for (int r = 0; r <= perBlock; ++r)
                        run();
                    times.erase(times.begin() + first);
                };
                for (int round = 0; round < rounds; ++round) {
                    block(fileRun, viaFile);
                    block(renderRun, viaRender);
                }
                const double fr = median(viaFile);
                const double sr = median(viaRender);
                std::printf("   %12.1f %12.1f %7.2f", fr, sr, fr > 0 ? sr / fr : 0.0);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
