// Opening and saving a 50 MB HTML-like file in three code pages, each step timed against
// a floor measured in the same run: the raw read, ICU's conversion alone, the widget's own
// set text, the document's own text, and a raw write of the same bytes.
//
// Then typing into a 50 MB text with the background state write off and on, each key timed
// after the same pause, long enough for a background write to start.
//
// Run under a display: xvfb-run -a -s '-screen 0 1280x800x24' build/bench/text/text_bench [repeats] [typing]
// ("typing" runs only the typing comparison, "files" leaves it out).

#include "atomicfile.h"
#include "autosave.h"
#include "bestof.h"
#include "htmllike.h"
#include "codepage.h"
#include "memo.h"
#include "memobinding.h"
#include "memoupdate.h"
#include "textfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/ucnv.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tess;

namespace {

int repeats = 3;

double timeIt(const std::function<void()> &body, const std::function<void()> &prepare = {})
{
    return tess::bench::bestOf(repeats, body, prepare);
}

using tess::bench::htmlLike;
using tess::bench::rawRead;

void rawWrite(const QString &name, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        qFatal("cannot write %s", qPrintable(name));
    ::close(fd);
}

// ICU alone: one converter, one call, into a buffer allocated beforehand.
tess::ConverterPtr converter(const QString &name)
{
    UErrorCode err = U_ZERO_ERROR;
    return tess::ConverterPtr(ucnv_open(name.toUtf8().constData(), &err));
}

void report(const char *step, double ms, double floorMs, const char *floorName)
{
    std::printf("  %-34s %9.1f ms   floor %9.1f ms (%s)   ratio %.2f\n", step, ms, floorMs, floorName, ms / floorMs);
}

void benchCodePage(int number, const QString &dir)
{
    const CodePage cp = CodePage::fromNumber(number);
    const QString text = htmlLike(number, 50'000'000, cp);
    const QByteArray bytes = cp.encode(text);
    const QString file = dir + QStringLiteral("/page%1.html").arg(number);
    rawWrite(file, bytes);
    std::printf("code page %d (%s): %.1f MB, %lld units, %lld lines\n", number, qPrintable(cp.name()),
                double(bytes.size()) / 1e6, qlonglong(text.size()), qlonglong(text.count(u'\n')));

    // Floors.
    QByteArray readBack;
    const double tRead = timeIt([&] { readBack = rawRead(file); });
    auto cnv = converter(cp.name());
    ucnv_setFallback(cnv.get(), true);
    std::vector<UChar> units(size_t(bytes.size()) + 16);
    const double tIcuDecode = timeIt([&] {
        UErrorCode err = U_ZERO_ERROR;
        UChar *target = units.data();
        const char *source = bytes.constData();
        ucnv_toUnicode(cnv.get(), &target, units.data() + units.size(), &source, source + bytes.size(), nullptr, true,
                       &err);
    });
    std::vector<char> out(size_t(text.size()) * size_t(ucnv_getMaxCharSize(cnv.get())) + 16);
    const double tIcuEncode = timeIt([&] {
        UErrorCode err = U_ZERO_ERROR;
        char *target = out.data();
        const UChar *source = reinterpret_cast<const UChar *>(text.utf16());
        ucnv_fromUnicode(cnv.get(), &target, out.data() + out.size(), &source, source + text.size(), nullptr, true,
                         &err);
    });
    QString lfText = text;
    lfText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::unique_ptr<TMemo> memo;
    auto freshMemo = [&] {
        memo.reset(); // the old document is freed outside the timing
        memo = std::make_unique<TMemo>();
        memo->resize(800, 600);
        memo->show();
        QApplication::processEvents();
    };
    const double tWidgetSet = timeIt(
        [&] {
            memo->setPlainText(lfText);
            QApplication::processEvents();
        },
        freshMemo);
    QString docText;
    const double tWidgetGet = timeIt([&] { docText = memo->toPlainText(); });
    const QString outFile = dir + QStringLiteral("/out%1.txt").arg(number);
    const double tRawWrite = timeIt([&] { rawWrite(outFile, bytes); });

    // The program's own steps.
    QString loaded;
    const double tReadFile = timeIt([&] { loaded = readTextFile(file, cp); });
    const double tSetText = timeIt(
        [&] {
            memo->lines().setText(loaded);
            QApplication::processEvents();
        },
        freshMemo);
    const double tOpen = timeIt(
        [&] {
            memo->lines().setText(readTextFile(file, cp));
            QApplication::processEvents();
        },
        freshMemo);
    QString got;
    const double tGetText = timeIt([&] { got = memo->lines().text(); });
    if (got != text)
        qFatal("text read back differs");
    QByteArray encoded;
    const double tEncode = timeIt([&] { encoded = cp.encode(got); });
    const double tWrite = timeIt([&] { writeFileAtomically(outFile, encoded); });
    QByteArray direct;
    const double tToBytes = timeIt([&] { direct = memo->lines().toBytes(cp); });
    if (direct != encoded)
        qFatal("bytes from the document differ");
    const double tSave = timeIt([&] { writeFileAtomically(outFile, memo->lines().toBytes(cp)); });
    if (rawRead(outFile) != bytes)
        qFatal("saved bytes differ");

    report("read file (read + decode)", tReadFile, tRead + tIcuDecode, "raw read + ICU decode");
    report("set text (normalise + map + set)", tSetText, tWidgetSet, "widget's set text");
    report("open (read, decode, set)", tOpen, tRead + tIcuDecode, "raw read + ICU decode");
    report("get text", tGetText, tWidgetGet, "document's plain text");
    report("encode", tEncode, tIcuEncode, "ICU encode");
    report("write (temp, fsync, rename)", tWrite, tRawWrite, "raw write + fsync");
    report("text to bytes (from the document)", tToBytes, tWidgetGet + tIcuEncode, "plain text + ICU encode");
    report("save (to bytes, write)", tSave, tWidgetGet + tIcuEncode + tRawWrite, "sum of the three");
    report("save, as F4 does it", tSave, tIcuEncode + tRawWrite, "ICU encode + raw write");

    // Typing at the end of the 50 MB document, each key painted before the next.
    memo->setFocus();
    memo->moveCursor(editor::TextView::End);
    QApplication::processEvents();
    std::vector<double> keys;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(memo.get(), i % 20 == 19 ? Qt::Key_Return : Qt::Key_A);
        memo->viewport()->repaint();
        QApplication::processEvents();
        keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(keys.begin(), keys.end());
    std::printf("  typing at the end: median %.2f ms, worst %.2f ms a keystroke (60 keys)\n", keys[keys.size() / 2],
                keys.back());
    memo.reset();
}

void benchAdd()
{
    TMemo memo;
    memo.resize(800, 600);
    memo.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 100000; ++i)
        memo.lines().add(QStringLiteral("line %1 of a long state file").arg(i));
    const double add = double(t.nsecsElapsed()) / 1e6;
    TMemo batched;
    batched.resize(800, 600);
    batched.show();
    QApplication::processEvents();
    t.restart();
    {
        const TMemoUpdate update(batched.lines());
        for (int i = 0; i < 100000; ++i)
            batched.lines().add(QStringLiteral("line %1 of a long state file").arg(i));
    }
    QApplication::processEvents();
    const double addBatched = double(t.nsecsElapsed()) / 1e6;
    QString all;
    for (int i = 0; i < 100000; ++i)
        all += QStringLiteral("line %1 of a long state file\r\n").arg(i);
    TMemo other;
    other.resize(800, 600);
    other.show();
    QApplication::processEvents();
    t.restart();
    other.lines().setText(all);
    QApplication::processEvents();
    const double set = double(t.nsecsElapsed()) / 1e6;
    std::printf("100 000 lines: set text at once %.1f ms; add one by one %.1f ms (ratio %.2f), "
                "in one update %.1f ms (ratio %.2f)\n",
                set, add, add / set, addBatched, addBatched / set);
}

// Keys typed at the end of the text, each after pauseMs of an idle event loop, each painted
// before the next; after every burst keys, the event loop idles for restMs. Milliseconds a key.
std::vector<double> typeAfterPauses(TMemo &memo, int keys, int pauseMs, int burst = 0, int restMs = 0)
{
    memo.setFocus();
    memo.moveCursor(editor::TextView::End);
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        QTest::qWait(burst > 0 && i > 0 && i % burst == 0 ? restMs : pauseMs);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&memo, i % 20 == 19 ? Qt::Key_Return : Qt::Key_A);
        memo.viewport()->repaint();
        QApplication::processEvents();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}

struct Figures
{
    double median;
    double p90;
    double worst;
};

Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10], v.back()};
}

void benchTypingWithBackgroundWrite(const QString &dir)
{
    const CodePage cp = CodePage::fromNumber(1252);
    const QString text = htmlLike(1252, 50'000'000, cp);
    QWidget window;
    window.resize(800, 600);
    auto *memo = new TMemo(&window);
    memo->resize(800, 600);
    auto *state = new MemoBinding(*memo, window);
    memo->lines().setText(text);
    window.show();
    QApplication::processEvents();
    const QString path = dir + QStringLiteral("/typing.dat");

    struct Rhythm
    {
        const char *name;
        int writeAfterMs;
        int keys;
        int pauseMs;
        int burst;
        int restMs;
    };
    // As people type: bursts, and a rest in which the write starts and runs into the next
    // burst. Then the worst case: a write in flight during nearly every key.
    const Rhythm rhythms[] = {
        {"bursts of 15 keys 120 ms apart, 2.5 s rests; write 2 s after an edit", AutoSave::DefaultPauseMs, 45, 120, 15,
         2500},
        {"every key 150 ms after the last; write 100 ms after an edit", 100, 30, 150, 0, 0},
    };
    std::printf("typing into 50 MB, background state write off and on, alternating rounds:\n");
    for (const Rhythm &r : rhythms) {
        constexpr int rounds = 2;
        std::vector<double> off;
        std::vector<double> on;
        int writes = 0;
        int failed = 0;
        // Rounds alternate, so that the load of other programs falls on both alike.
        for (int round = 0; round < rounds; ++round) {
            const std::vector<double> a = typeAfterPauses(*memo, r.keys, r.pauseMs, r.burst, r.restMs);
            off.insert(off.end(), a.begin(), a.end());
            AutoSave autoSave(
                window, *memo, *state, [&path] { return path; }, r.writeAfterMs);
            QObject::connect(&autoSave, &AutoSave::written, [&](bool ok) {
                ++writes;
                failed += ok ? 0 : 1;
            });
            const std::vector<double> b = typeAfterPauses(*memo, r.keys, r.pauseMs, r.burst, r.restMs);
            on.insert(on.end(), b.begin(), b.end());
        }
        const Figures f0 = figures(off);
        const Figures f1 = figures(on);
        std::printf("  %s (%zu keys each):\n", r.name, off.size());
        std::printf("    off: median %.2f ms, 90%% %.2f ms, worst %.2f ms\n", f0.median, f0.p90, f0.worst);
        std::printf("    on:  median %.2f ms, 90%% %.2f ms, worst %.2f ms   %d writes, %d failed\n", f1.median, f1.p90,
                    f1.worst, writes, failed);
        std::printf("    ratio on/off: median %.2f, 90%% %.2f, worst %.2f\n", f1.median / f0.median, f1.p90 / f0.p90,
                    f1.worst / f0.worst);
    }

    // What a background write costs the GUI thread: the snapshot of the buffer, and the
    // first edit after it, which unshares one block and the block list.
    const double tEdit = timeIt([&] { memo->textCursor().insertText(QStringLiteral("x")); });
    const double tSnapshot = timeIt([&] { const TextLines copy = memo->document()->buffer().snapshot(); });
    const double tCopyAndEdit = timeIt([&] {
        const TextLines copy = memo->document()->buffer().snapshot();
        memo->textCursor().insertText(QStringLiteral("x"));
    });
    std::printf("  GUI thread: a snapshot for a write %.4f ms; an edit %.3f ms; a snapshot and then an edit %.3f ms"
                " (%lld lines)\n",
                tSnapshot, tEdit, tCopyAndEdit, qlonglong(memo->document()->blockCount()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        repeats = std::max(1, QByteArray(argv[1]).toInt());
    QTemporaryDir dir;
    std::printf("best of %d runs each\n", repeats);
    if (argc <= 2 || QByteArray(argv[2]) != "typing") {
        for (int number : {1252, 936, 65001})
            benchCodePage(number, dir.path());
        benchAdd();
    }
    // "files" leaves out the typing.
    if (argc <= 2 || QByteArray(argv[2]) != "files")
        benchTypingWithBackgroundWrite(dir.path());
    return 0;
}
