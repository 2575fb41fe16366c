// Writes and reads a 100 000-line editor pane and compares each step with a raw
// write or read of the same number of bytes, measured in the same run.

#include "componentres.h"
#include "statefile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace tess;

namespace {

// Sorts the times and takes the one at index runs / 2: with 9 runs that is index 4, the true
// middle, so one slow run doesn't move the figure. An even count gives the upper of the two middle
// times, and runs must be at least 1.
double medianMs(int runs, const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Writes to a .tmp name beside path and renames it over path, so path gets its new bytes in one
// step. The temporary file and the rename are part of the time even when sync is false.
void rawWrite(const QString &path, const QByteArray &bytes, bool sync)
{
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".tmp"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write aborts like a failed one: a baseline that wrote fewer bytes would be too cheap
    // to compare with.
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::abort();
    // Has to come before the rename, so that the bytes are on disk before the final name points at
    // them; this wait is what sets the two uses of rawWrite apart.
    if (sync)
        ::fsync(fd);
    ::close(fd);
    ::rename(temp.constData(), QFile::encodeName(path).constData());
}

// Aborts if the file can't be opened, since an empty result would pass for a very fast read.
QByteArray rawRead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

// A ratio above 1 means slower than the baseline: 3 ms against 2 ms prints 1.50.
void report(const char *what, double ms, double baselineMs)
{
    std::printf("%-44s %8.2f ms  baseline %8.2f ms  ratio %.2f\n", what, ms, baselineMs, ms / baselineMs);
}

} // namespace

int main()
{
    constexpr int lineCount = 100000;
    constexpr int runs = 9;
    MemoRecord record;
    // Drops whatever lines a new record starts with, so that the count is exactly lineCount, which
    // the load step checks.
    record.lines.clear();
    record.lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i)
        record.lines.append(QStringLiteral("    <div class=\"row\">line %1 of the document</div>").arg(i));

    QTemporaryDir dir;
    const QString statePath = dir.filePath(QStringLiteral("bench.dat"));
    const QString rawPath = dir.filePath(QStringLiteral("raw.dat"));

    // Encoded once, outside the timings; its bytes are what every copy and raw write below
    // handles, so both sides of a ratio move the same amount.
    QByteArray encoded;
    writeComponentRes(encoded, QStringLiteral("TMemo"), record);
    std::printf("%d lines, %lld bytes, median of %d runs\n", lineCount, static_cast<long long>(encoded.size()), runs);

    const double encodeMs = medianMs(runs, [&] {
        QByteArray out;
        writeComponentRes(out, QStringLiteral("TMemo"), record);
    });
    const double copyMs = medianMs(runs, [&] {
        QByteArray out;
        out.append(encoded);
        // Appending to an empty QByteArray only shares the other's buffer; detach forces the real
        // copy that is to be timed.
        out.detach();
    });
    report("write record to memory vs copy of its bytes", encodeMs, copyMs);
    const double decodeMs = medianMs(runs, [&] {
        MemoRecord r;
        readComponentRes(encoded, r);
    });
    report("read record from memory vs copy of its bytes", decodeMs, copyMs);

    const double writeMs = medianMs(runs, [&] {
        QFile f(statePath);
        // Unbuffered, so each write the encoder makes goes straight to the system and its cost
        // shows in the time.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        writeComponentRes(f, QStringLiteral("TMemo"), record);
    });
    const double rawWriteMs = medianMs(runs, [&] { rawWrite(rawPath, encoded, false); });
    report("write record to file vs raw write", writeMs, rawWriteMs);

    // The order matters from here on: this leaves the state file that the load step reads, and the
    // raw save after it leaves the file for rawRead.
    const double saveMs = medianMs(runs, [&] { saveStateFile(statePath, record); });
    const double rawSaveMs = medianMs(runs, [&] { rawWrite(rawPath, encoded, true); });
    report("saveStateFile vs raw write+fsync+rename", saveMs, rawSaveMs);

    const double loadMs = medianMs(runs, [&] {
        MemoRecord r;
        loadStateFile(statePath, r);
        if (r.lines.size() != lineCount)
            std::abort();
    });
    const double rawReadMs = medianMs(runs, [&] {
        if (rawRead(rawPath).size() != encoded.size())
            std::abort();
    });
    report("loadStateFile vs raw read", loadMs, rawReadMs);

    // The same lines as a plain text file, one string per line: what any format
    // that hands the pane its lines one by one has to pay.
    const QString textPath = dir.filePath(QStringLiteral("lines.txt"));
    const double textWriteMs = medianMs(runs, [&] {
        QByteArray text;
        for (const QString &line : record.lines) {
            text += line.toLatin1();
            text += '\n';
        }
        rawWrite(textPath, text, false);
    });
    report("write record to file vs text file of lines", writeMs, textWriteMs);
    const double textReadMs = medianMs(runs, [&] {
        const QByteArray text = rawRead(textPath);
        QStringList lines;
        // Each newline ends a line: "ab\ncd\n" gives 0 to 2, then 3 to 5, then indexOf returns -1
        // and the loop stops. Text after the last newline would be lost, so the writer above ends
        // every line with one.
        for (qsizetype from = 0, to; (to = text.indexOf('\n', from)) >= 0; from = to + 1)
            lines.append(QString::fromLatin1(text.constData() + from, to - from));
        if (lines.size() != lineCount)
            std::abort();
    });
    report("loadStateFile vs text file into lines", loadMs, textReadMs);
    return 0;
}
