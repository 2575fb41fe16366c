// The state record's encoding on Google Benchmark, beside the plain work under it: writing and
// reading a pane of 1 000 lines in memory against copying its bytes, and against the same lines
// joined into, and split out of, a plain text.
//
// Run: build/bench/state/state_micro [--benchmark_repetitions=5 ...]

#include "baseline.h"
#include "componentres.h"

#include <QByteArray>
#include <QStringList>

using namespace tess;

namespace {

// Clears first, so the record holds these 1 000 lines and nothing a new record may start with; the
// joining and splitting benchmarks use the same ones.
MemoRecord record()
{
    MemoRecord r;
    r.lines.clear();
    for (int i = 0; i < 1000; ++i)
        r.lines.append(QStringLiteral("    <div class=\"row\">line %1 of the document</div>").arg(i));
    return r;
}

// Builds and encodes a new record on each call, so the benchmarks call it before their timed loop.
QByteArray encoded()
{
    QByteArray out;
    writeComponentRes(out, QStringLiteral("TMemo"), record());
    return out;
}

void copyBytes(benchmark::State &state)
{
    const QByteArray bytes = encoded();
    for (auto _ : state) {
        // Built from pointer and size to force a real copy; copying the QByteArray itself would
        // only share its buffer.
        QByteArray copy(bytes.constData(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

void writeRecord(benchmark::State &state)
{
    const MemoRecord r = record();
    for (auto _ : state) {
        // A new array on every pass, so the time includes growing the buffer from nothing, as it
        // does in joinLines.
        QByteArray out;
        writeComponentRes(out, QStringLiteral("TMemo"), r);
        benchmark::DoNotOptimize(out.data());
    }
}

void readRecord(benchmark::State &state)
{
    const QByteArray bytes = encoded();
    for (auto _ : state) {
        // Declared inside the loop, so each pass decodes into a new record and pays for building
        // and destroying it.
        MemoRecord r;
        readComponentRes(bytes, r);
        benchmark::DoNotOptimize(r.lines.data());
    }
}

void joinLines(benchmark::State &state)
{
    const MemoRecord r = record();
    for (auto _ : state) {
        QByteArray text;
        for (const QString &line : r.lines) {
            text += line.toLatin1();
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
}

void splitLines(benchmark::State &state)
{
    QByteArray text;
    // The loop's hold on the lines member keeps the temporary record alive until the loop ends.
    // Every line gets a newline, the last one too, because the split below drops any text without
    // one.
    for (const QString &line : record().lines)
        text += line.toLatin1() + '\n';
    for (auto _ : state) {
        QStringList lines;
        for (qsizetype from = 0, to; (to = text.indexOf('\n', from)) >= 0; from = to + 1)
            lines.append(QString::fromLatin1(text.constData() + from, to - from));
        benchmark::DoNotOptimize(lines.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tess::bench;
    // The names tie the table together: against and alsoAgainst repeat them letter for letter, so
    // a renamed baseline must be changed there too.
    baseline("copy of the record's bytes", copyBytes);
    baseline("lines joined into a text", joinLines);
    baseline("lines split out of a text", splitLines);
    against("record written", "copy of the record's bytes", writeRecord);
    // Gives the benchmark registered just above a second baseline, under the same name, without
    // passing its function again.
    alsoAgainst("record written", "lines joined into a text");
    against("record read", "copy of the record's bytes", readRecord);
    alsoAgainst("record read", "lines split out of a text");
    return runBenchmarks(argc, argv);
}
