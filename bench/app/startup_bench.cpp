// What a big scratch text costs at every start: the main window shown with a state file of
// about 50 MB of lines, against a bare window's start plus a raw read of that file and ICU's
// decode of its text (no parse of the program's own); and the memory that text takes, against
// its size in UTF-16. Each start runs in a process of
// its own (this program, started again), in turns, so the load of other programs falls on
// both alike.

#include "form1.h"
#include "htmllike.h"
#include "memo.h"
#include "memorecord.h"
#include "scenegraph.h"
#include "statefile.h"
#include "codepage.h"
#include "editortext.h"

#include <unicode/ucnv.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Proportional set size of this process in kB.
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

// In the child: the window shown with the state file at path, then its memory.
int startWindow(const QString &path)
{
    QElapsedTimer t;
    t.start();
    tess::chooseSceneGraphBackend();
    tess::TForm1 form(path);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QApplication::processEvents();
    const double shown = ms(t);
    // Settled: the first paint's and the load's allocations are in.
    QTest::qWait(500);
    std::printf("%.3f %lld %lld\n", shown, pssKb(), qlonglong(form.Memo1->lines().length()));
    return 0;
}

// In the child: the floor the window's start adds to, a raw read of the state file and ICU's
// decode of the text's bytes (textPath) into a buffer allocated beforehand. Also the program's
// own read and parse of the file, alone, for the record.
int floorRead(const QString &path, const QString &textPath)
{
    const QByteArray text = tess::bench::rawRead(textPath);
    std::vector<UChar> units(size_t(text.size()) + 16);
    UErrorCode err = U_ZERO_ERROR;
    const tess::ConverterPtr cnv(ucnv_open("UTF-8", &err));
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray file = tess::bench::rawRead(path);
        UChar *target = units.data();
        const char *source = text.constData();
        err = U_ZERO_ERROR;
        ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source, source + text.size(), nullptr, true,
                       &err);
        best = std::min(best, ms(t));
        if (file.isEmpty() || U_FAILURE(err))
            return 1;
    }
    double parse = 1e30;
    for (int i = 0; i < 3; ++i) {
        tess::MemoRecord record;
        record.joinedLines.wanted = true;
        record.joinedLines.capacity = tess::memoCapacity;
        QElapsedTimer t;
        t.start();
        tess::loadStateFile(path, record);
        parse = std::min(parse, ms(t));
    }
    std::printf("%.3f %.3f 0\n", best, parse);
    return 0;
}

struct Run
{
    double ms = 0;
    double pssKb = 0; // for the floor: the program's own read and parse in ms
    long long units = 0;
};

Run child(const QString &mode, const QString &path, const QString &textPath = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{mode, path};
    if (!textPath.isEmpty())
        args << textPath;
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(mode));
        std::exit(1);
    }
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    return {f.value(0).toDouble(), f.value(1).toDouble(), f.value(2).toLongLong()};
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
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--window"))
        return startWindow(args[2]);
    if (args.size() == 4 && args[1] == QStringLiteral("--floor"))
        return floorRead(args[2], args[3]);
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;

    QTemporaryDir dir;
    const QString bare = dir.filePath(QStringLiteral("none.dat"));
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    const QString bigText = dir.filePath(QStringLiteral("big.txt"));
    {
        const tess::CodePage &utf8 = tess::CodePage::utf8();
        const QString text = tess::bench::htmlLike(65001, 50 * 1000 * 1000, utf8);
        tess::MemoRecord record;
        record.lines = text.split(QStringLiteral("\r\n"));
        tess::saveStateFile(big, record);
        QFile f(bigText);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            return 1;
    }
    std::vector<double> bareMs, bigMs, floorMs, parseMs, extraPss;
    long long units = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run b = child(QStringLiteral("--window"), bare);
        const Run s = child(QStringLiteral("--window"), big);
        const Run f = child(QStringLiteral("--floor"), big, bigText);
        bareMs.push_back(b.ms);
        bigMs.push_back(s.ms);
        floorMs.push_back(f.ms);
        parseMs.push_back(f.pssKb);
        extraPss.push_back(double(s.pssKb - b.pssKb) / 1024.0);
        units = s.units;
    }
    const double textMb = double(units) * 2 / (1024.0 * 1024.0);
    std::printf("state file %.1f MB on disk, %lld units (UTF-16 %.1f MB); median of %d rounds\n",
                double(QFile(big).size()) / 1e6, units, textMb, rounds);
    const double floor = median(bareMs) + median(floorMs);
    std::printf("  window shown: with the file %.0f ms; bare window %.0f ms + raw read and ICU decode %.0f ms ="
                " %.0f ms; ratio %.2f\n",
                median(bigMs), median(bareMs), median(floorMs), floor, median(bigMs) / floor);
    std::printf("  the program's own read and parse alone: %.0f ms, %.2f times the raw read and ICU decode\n",
                median(parseMs), median(parseMs) / median(floorMs));
    std::printf("  memory: PSS above a bare window's %.1f MB, %.2f times the text in UTF-16\n", median(extraPss),
                median(extraPss) / textMb);
    return 0;
}
