// The buffer's small steps on Google Benchmark, each beside the plain work under it: a key typed
// and taken back, with and without a snapshot held, against the same in one string per line;
// the snapshot against copying a shared pointer; the whole text and building the lines against
// copying and splitting the text.
//
// Run: build/bench/buffer/buffer_micro [--benchmark_repetitions=5 ...]

#include "baseline.h"
#include "textbuffer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

using namespace tess;

namespace {

constexpr qsizetype lineCount = 20000;
constexpr TextCursor middle{lineCount / 2, 10};

QString document()
{
    QStringList lines;
    for (qsizetype i = 0; i < lineCount; ++i)
        lines << QStringLiteral("    <div class=\"row\">line %1 of the document</div>").arg(i);
    return lines.join(u'\n');
}

std::vector<QString> plainLines()
{
    std::vector<QString> lines;
    for (const QString &line : document().split(u'\n'))
        lines.push_back(line);
    return lines;
}

void typeAndTakeBack(TextBuffer &buffer)
{
    buffer.startEdit(TextBuffer::Step::NoUndo);
    buffer.insertText(middle, u"k");
    buffer.removeText(middle, 1);
    buffer.finishEdit();
}

void typeAndTakeBackPlain(QString &line)
{
    line.insert(middle.column, u'k');
    line.remove(middle.column, 1);
    benchmark::DoNotOptimize(line.data());
}

void keyInPlainLines(benchmark::State &state)
{
    std::vector<QString> lines = plainLines();
    for (auto _ : state)
        typeAndTakeBackPlain(lines[size_t(middle.line)]);
}

void keyInBuffer(benchmark::State &state)
{
    TextBuffer buffer;
    buffer.setText(document());
    for (auto _ : state)
        typeAndTakeBack(buffer);
}

// What a held snapshot costs the next key at least: the edited block's line handles copied and
// the edited line made a copy of its own.
void keyInCopiedBlock(benchmark::State &state)
{
    const std::vector<QString> lines = plainLines();
    for (auto _ : state) {
        std::vector<QString> block(lines.begin() + middle.line, lines.begin() + middle.line + TextLines::blockLines);
        typeAndTakeBackPlain(block.front());
    }
}

void keyInBufferAfterSnapshot(benchmark::State &state)
{
    TextBuffer buffer;
    buffer.setText(document());
    for (auto _ : state) {
        const TextLines held = buffer.snapshot();
        typeAndTakeBack(buffer);
        benchmark::DoNotOptimize(held.lineCount());
    }
}

void sharedPointerCopy(benchmark::State &state)
{
    const auto lines = std::make_shared<std::vector<QString>>(plainLines());
    for (auto _ : state) {
        auto copy = lines;
        benchmark::DoNotOptimize(copy.get());
    }
}

void snapshot(benchmark::State &state)
{
    TextBuffer buffer;
    buffer.setText(document());
    for (auto _ : state) {
        TextLines copy = buffer.snapshot();
        benchmark::DoNotOptimize(copy.lineCount());
    }
}

void copyText(benchmark::State &state)
{
    const QString text = document();
    for (auto _ : state) {
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

void wholeText(benchmark::State &state)
{
    TextBuffer buffer;
    buffer.setText(document());
    for (auto _ : state) {
        QString text = buffer.lines().text();
        benchmark::DoNotOptimize(text.data());
    }
}

void splitText(benchmark::State &state)
{
    const QString text = document();
    for (auto _ : state) {
        QStringList lines = text.split(u'\n');
        benchmark::DoNotOptimize(lines.data());
    }
}

void buildLines(benchmark::State &state)
{
    const QString text = document();
    for (auto _ : state) {
        TextLines lines = TextLines::fromText(QString(text.constData(), text.size()));
        benchmark::DoNotOptimize(lines.lineCount());
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace tess::bench;
    baseline("key in one string per line", keyInPlainLines);
    against("key in the buffer", "key in one string per line", keyInBuffer);
    baseline("key in a copied block of strings", keyInCopiedBlock);
    against("key in the buffer, snapshot held", "key in a copied block of strings", keyInBufferAfterSnapshot);
    baseline("shared pointer copy", sharedPointerCopy);
    against("snapshot", "shared pointer copy", snapshot);
    baseline("copy of the text (1 M units)", copyText);
    against("whole text", "copy of the text (1 M units)", wholeText);
    baseline("split of the text into lines", splitText);
    against("lines built from the text", "split of the text into lines", buildLines);
    return runBenchmarks(argc, argv);
}
