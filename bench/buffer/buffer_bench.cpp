// The text buffer on its own, each step against a floor measured in the same run:
// building from a 50 MB file's decoded text against reading and decoding it, the bytes out
// against encoding the whole text, the snapshot for the background writer, the memory the
// lines take per unit, and keys in a 16 MiB line and at the end of 50 MB, with and without a
// snapshot held (the first key after a snapshot pays for the copy-on-write); and the whole
// text replaced by a key (select all, then a key), its undo and redo, against the same edit
// made of the line primitives one line at a time, as it was made before the bulk primitive.
//
// Run: build/bench/buffer/buffer_bench [repeats]

#include "bestof.h"
#include "htmllike.h"
#include "codepage.h"
#include "textbuffer.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace tess;

namespace {

int repeats = 3;

// The proportional set size of this process, from the kernel's summary.
double pssMb()
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long long kb = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> kb;
            break;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return double(kb) / 1024.0;
}

using tess::bench::htmlLike;
using tess::bench::rawRead;

void report(const char *step, double ms, double floorMs, const char *floorName)
{
    std::printf("  %-36s %9.3f ms   floor %9.3f ms (%s)   ratio %.2f\n", step, ms, floorMs, floorName, ms / floorMs);
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Each key timed alone: insertText at a place, optionally after taking a snapshot (kept
// until the next key, as the background writer keeps it while it writes).
void keys(const char *name, TextBuffer &buffer, TextCursor at, bool withSnapshot)
{
    std::vector<double> ms;
    TextLines held;
    for (int i = 0; i < 200; ++i) {
        if (withSnapshot)
            held = buffer.snapshot();
        QElapsedTimer t;
        t.start();
        buffer.startEdit(TextBuffer::Step::JoinPrevious);
        buffer.insertText(at, u"k");
        buffer.finishEdit();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        ++at.column;
    }
    std::printf("  %-52s p50 %8.4f ms  p95 %8.4f ms  max %8.4f ms\n", name, percentile(ms, 0.5), percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
}

void benchCodePage(int number, const QString &dir)
{
    const CodePage cp = CodePage::fromNumber(number);
    QByteArray bytes;
    qsizetype units = 0;
    {
        const QString text = htmlLike(number, 50'000'000, cp);
        bytes = cp.encode(text);
        units = text.size();
    }
    const QString file = dir + QStringLiteral("/page%1.html").arg(number);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    std::printf("code page %d (%s): %.1f MB, %lld units\n", number, qPrintable(cp.name()), double(bytes.size()) / 1e6,
                qlonglong(units));

    // Floors: the raw read, and ICU's conversion alone into a buffer allocated beforehand.
    const double tRead = bench::bestOf(repeats, [&] { rawRead(file); });
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open(cp.name().toUtf8().constData(), &err));
    ucnv_setFallback(cnv.get(), true);
    std::vector<UChar> decoded(size_t(bytes.size()) + 16);
    const double tIcuDecode = bench::bestOf(repeats, [&] {
        UErrorCode e = U_ZERO_ERROR;
        UChar *target = decoded.data();
        const char *source = bytes.constData();
        ucnv_toUnicode(cnv.get(), &target, decoded.data() + decoded.size(), &source, source + bytes.size(), nullptr,
                       true, &e);
    });
    QString text;
    const double tReadFile = bench::bestOf(repeats, [&] { text = readTextFile(file, cp); });
    std::vector<char> out(size_t(units) * size_t(ucnv_getMaxCharSize(cnv.get())) + 16);
    const double tIcuEncode = bench::bestOf(repeats, [&] {
        UErrorCode e = U_ZERO_ERROR;
        char *target = out.data();
        const UChar *source = reinterpret_cast<const UChar *>(text.utf16());
        ucnv_fromUnicode(cnv.get(), &target, out.data() + out.size(), &source, source + text.size(), nullptr, true, &e);
    });

    // The buffer's steps.
    // Built as open builds it: from a decoded text handed over whole.
    QString handed;
    const double tBuild = bench::bestOf(
        repeats, [&] { TextLines::fromText(std::move(handed)); },
        [&] { handed = QString(text.constData(), text.size()); });
    TextBuffer buffer;
    const double tOpen = bench::bestOf(
        repeats, [&] { buffer.setText(readTextFile(file, cp)); }, [&] { buffer.setText(QString()); });
    if (buffer.lines().text() != text)
        qFatal("text read back differs");
    QString got;
    const double tText = bench::bestOf(repeats, [&] { got = buffer.lines().text(); });
    const double tCopy = bench::bestOf(repeats, [&] { got = QString(text.constData(), text.size()); });
    QByteArray encoded;
    const double tToBytes = bench::bestOf(repeats, [&] { encoded = buffer.lines().toBytes(cp); });
    if (encoded != bytes)
        qFatal("bytes out differ");
    const double tEncode = bench::bestOf(repeats, [&] { cp.encode(text); });

    report("read file (read + decode)", tReadFile, tRead + tIcuDecode, "raw read + ICU decode");
    report("build lines from the decoded text", tBuild, tReadFile, "read file");
    report("open (read, decode, build)", tOpen, tRead + tIcuDecode, "raw read + ICU decode");
    report("open (read, decode, build)", tOpen, tReadFile, "read file");
    report("whole text", tText, tCopy, "one copy of the decoded text");
    report("to bytes", tToBytes, tIcuEncode, "ICU encode of the whole text");
    report("to bytes", tToBytes, tEncode, "code page encode of the whole text");

    // The snapshot: a copy of the block list's handle. Timed as a batch, the timer's own
    // cost being larger than the copy.
    constexpr int copies = 10000;
    std::vector<TextLines> snaps(copies);
    const double tSnap = bench::bestOf(repeats,
                                       [&] {
                                           for (int i = 0; i < copies; ++i)
                                               snaps[size_t(i)] = buffer.snapshot();
                                       }) /
                         copies;
    snaps.clear();
    std::printf("  %-36s %9.6f ms  (%.0f ns)\n", "snapshot", tSnap, tSnap * 1e6);

    const TextCursor end{buffer.lines().lineCount() - 1, buffer.lines().lineLength(buffer.lines().lineCount() - 1)};
    keys("key at the end of 50 MB", buffer, end, false);
    keys("key at the end of 50 MB, snapshot taken before each", buffer, end, true);
    keys("key at the start of 50 MB, snapshot taken before each", buffer, {0, 0}, true);
}

void benchMemory(const QString &dir)
{
    const CodePage cp = CodePage::fromNumber(1252);
    const QString file = dir + QStringLiteral("/page1252.html");
    const double before = pssMb();
    TextBuffer buffer;
    buffer.setText(readTextFile(file, cp));
    const double after = pssMb();
    const double textMb = double(buffer.lines().length()) * 2 / 1048576.0;
    std::printf("memory: %lld units in %lld lines, UTF-16 %.1f MB; PSS grew %.1f MB, %.2f times the text\n",
                qlonglong(buffer.lines().length()), qlonglong(buffer.lines().lineCount()), textMb, after - before,
                (after - before) / textMb);
}

void benchLongLine()
{
    constexpr qsizetype size = qsizetype(16) * 1024 * 1024;
    QString line(size, u'x');
    for (qsizetype i = 0; i < size; i += 97)
        line[i] = u' ';
    TextBuffer buffer;
    buffer.setText(line);
    std::printf("one line of %lld units:\n", qlonglong(size));
    keys("key in the middle", buffer, {0, size / 2}, false);
    keys("key in the middle, snapshot taken before each", buffer, {0, size / 3}, true);
    const double tWrap = bench::bestOf(repeats, [&] {
        buffer.wrapLine({0, size / 4});
        buffer.unwrapLine(1);
    });
    const double tCopy = bench::bestOf(repeats, [&] {
        QString copy = line;
        copy.detach();
    });
    report("break and join again in the middle", tWrap, tCopy, "one copy of the line");
}

void benchBulk(const QString &dir)
{
    const CodePage cp = CodePage::fromNumber(1252);
    const QString text = readTextFile(dir + QStringLiteral("/page1252.html"), cp);
    TextBuffer buffer;
    const auto whole = [&] {
        const TextLines &l = buffer.lines();
        return TextCursor{l.lineCount() - 1, l.lineLength(l.lineCount() - 1)};
    };
    std::printf("the whole text (%lld lines) replaced by a key:\n", qlonglong(TextLines::fromText(text).lineCount()));
    QElapsedTimer t;
    const auto ms = [&] { return double(t.nsecsElapsed()) / 1e6; };
    // Before: one record a line (each line's text removed, then its break).
    buffer.setText(text);
    t.start();
    {
        TextBuffer::Transaction edit(buffer);
        const TextCursor end = whole();
        buffer.removeText({0, 0}, buffer.lines().lineLength(0));
        for (qsizetype line = 1; line <= end.line; ++line) {
            buffer.removeText({1, 0}, buffer.lines().lineLength(1));
            buffer.unwrapLine(1);
        }
        buffer.insertText({0, 0}, u"x");
    }
    const double tLines = ms();
    t.start();
    buffer.undo();
    const double tLinesUndo = ms();
    t.start();
    buffer.redo();
    const double tLinesRedo = ms();
    // Now: one splice and one record.
    buffer.setText(text);
    t.start();
    {
        TextBuffer::Transaction edit(buffer);
        buffer.remove({0, 0}, whole());
        buffer.insertText({0, 0}, u"x");
    }
    const double tBulk = ms();
    t.start();
    buffer.undo();
    const double tBulkUndo = ms();
    if (buffer.lines().text() != text)
        qFatal("undone text differs");
    t.start();
    buffer.redo();
    const double tBulkRedo = ms();
    report("select all, then a key", tBulk, tLines, "line by line");
    report("its undo", tBulkUndo, tLinesUndo, "line by line");
    report("its redo", tBulkRedo, tLinesRedo, "line by line");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        repeats = std::max(1, std::atoi(argv[1]));
    QTemporaryDir dir;
    for (const int number : {1252, 936, 65001})
        benchCodePage(number, dir.path());
    benchMemory(dir.path());
    benchBulk(dir.path());
    benchLongLine();
    return 0;
}
