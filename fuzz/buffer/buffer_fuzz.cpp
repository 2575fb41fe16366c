// One step of the buffer's differential test per input byte run: the input is a starting text
// and a list of edits, undos, redos and snapshots, done to the buffer and to a plain model (a
// vector of lines). After every step the buffer's structure holds (TextLines::check) and its
// text, lines and positions are the model's; a snapshot keeps the text it was taken with.

#include "plainlines.h"
#include "textbuffer.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tess;

namespace {

using Lines = test::PlainLines;
using test::joined;
using test::q;

// Reads the fuzz input front to back as numbers, lengths and text. Past the end byte() gives 0, so
// a step begun on the last bytes still completes; the caller's loop looks at empty() before it
// starts another.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_at >= m_size; }
    unsigned byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    unsigned word() { return byte() | byte() << 8; }
    // A length that often lands next to a piece's size or its multiples.
    qsizetype length()
    {
        // Kinds 0 to 159 give 0 to 7 units, 160 to 223 take the next byte as the length, and the
        // rest give one to three pieces, two units more or less. Kind 225 followed by byte 4 gives
        // pieceSize + 2, as 225 % 3 is 0 and 4 % 5 - 2 is 2.
        const unsigned kind = byte();
        if (kind < 160)
            return qsizetype(kind % 8);
        if (kind < 224)
            return qsizetype(byte());
        const qsizetype base = TextLines::pieceSize * qsizetype(1 + kind % 3);
        return base + qsizetype(byte() % 5) - 2;
    }
    char16_t unit()
    {
        // The two surrogate halves are separate entries, so unpaired ones occur as well as pairs.
        // U+2029 is ordinary text here, not one of the breaks that text() puts in.
        static constexpr char16_t units[] = {u'a', u'b', u' ', u'\t', 0xE9, 0x4E2D, 0xD83D, 0xDE00, 0x2029, 0xFDD0};
        return units[byte() % std::size(units)];
    }
    // Makes exactly n units even when the input runs out. The zeros then read choose 'a' each
    // time, and with breaks allowed they turn every remaining unit into '\r'.
    std::u16string text(qsizetype n, bool breaks)
    {
        std::u16string s(size_t(n), u'a');
        char16_t c = unit();
        for (auto &x : s) {
            // Runs of one unit keep long texts cheap to describe.
            if (byte() % 8 == 0)
                c = unit();
            x = c;
            // The break replaces x and not c, so the run of the current unit goes on after it.
            if (breaks && byte() % 16 == 0)
                x = byte() % 2 ? u'\n' : u'\r';
        }
        return s;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Aborting is what makes the fuzzer record the input as a crash.
[[noreturn]] void failed(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "buffer fuzz: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Checks the structure first, then the whole text, then one place chosen by the input. It uses up
// input bytes itself, so changing how many it reads changes what existing inputs mean. The model
// must hold at least one line, or the modulus divides by zero.
void compare(const TextLines &t, const Lines &ref, Input &in)
{
    const QString fault = t.check();
    if (!fault.isEmpty())
        failed("structure:", fault);
    if (t.lineCount() != qsizetype(ref.size()) || t.text() != q(joined(ref)))
        failed("text differs");
    const size_t i = in.word() % ref.size();
    const qsizetype col = qsizetype(in.word() % (ref[i].size() + 1));
    qsizetype start = 0;
    for (size_t k = 0; k < i; ++k)
        start += qsizetype(ref[k].size()) + 1;
    const TextCursor c{qsizetype(i), col};
    if (t.position(c, 1) != start + col || t.cursor(start + col, 1) != c)
        failed("position");
    // Near the end of a line substr() returns fewer than seven units, and lineSlice() is held to
    // the same result.
    if (t.lineSlice(c.line, col, 7) != q(ref[i].substr(size_t(col), 7)))
        failed("slice");
}

// The column may equal the line's length, so the end of a line is a valid place. The result fits
// the model as it is now, so it has to be taken before the step changes the model.
TextCursor place(Input &in, const Lines &ref)
{
    const size_t line = in.word() % ref.size();
    return {qsizetype(line), qsizetype(in.word() % (ref[line].size() + 1))};
}

} // namespace

// Each step makes the same edit in the buffer and in ref, then compares the two. Undo is modelled
// by whole texts: undoTexts and redoTexts hold what the buffer must return to, independently of
// how it records its own steps. The first mismatch aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const std::u16string start = in.text(qsizetype(in.word() % 2048), true);
    TextBuffer buffer;
    buffer.setText(q(start));
    Lines ref = test::splitPlainly(start);
    std::vector<std::u16string> undoTexts;
    std::vector<std::u16string> redoTexts;
    std::vector<std::pair<TextLines, std::u16string>> snapshots;
    for (int step = 0; step < 200 && !in.empty(); ++step) {
        const std::u16string before = joined(ref);
        const unsigned op = in.byte() % 10;
        if (op == 0) {
            const TextCursor at = place(in, ref);
            const std::u16string s = in.text(in.length(), false);
            buffer.insertText(at, QStringView(s.data(), qsizetype(s.size())));
            ref[size_t(at.line)].insert(size_t(at.column), s);
        } else if (op == 1) {
            const TextCursor at = place(in, ref);
            // Cut to what is left of the line, as removeText() here works within one line. At the
            // end of a line this is 0, a removal that must leave no undo step.
            const qsizetype n = std::min(in.length(), qsizetype(ref[size_t(at.line)].size()) - at.column);
            buffer.removeText(at, n);
            ref[size_t(at.line)].erase(size_t(at.column), size_t(n));
        } else if (op == 2) {
            // Runs of breaks reach block splits and merges.
            const TextCursor at = place(in, ref);
            const unsigned n = 1 + in.byte() % 80;
            // Groups up to 80 calls into one undo step, since the model pushes a single text for
            // them. It goes out of scope at the end of this branch, before the step counts are
            // compared.
            TextBuffer::Transaction edit(buffer);
            for (unsigned k = 0; k < n; ++k) {
                // The place stays the same, so the first wrap moves the tail down and each later
                // one adds an empty line before it. Three wraps of "abcd" at column 2 give "ab",
                // "", "", "cd".
                buffer.wrapLine(at);
                std::u16string &line = ref[size_t(at.line)];
                const std::u16string rest = line.substr(size_t(at.column));
                line.resize(size_t(at.column));
                ref.insert(ref.begin() + at.line + 1, rest);
            }
        } else if (op == 3) {
            const unsigned n = 1 + in.byte() % 80;
            const size_t line = 1 + in.word() % ref.size();
            TextBuffer::Transaction edit(buffer);
            for (unsigned k = 0; k < n && line < ref.size(); ++k) {
                buffer.unwrapLine(qsizetype(line));
                ref[line - 1] += ref[line];
                ref.erase(ref.begin() + qsizetype(line));
            }
        } else if (op == 4) {
            const TextCursor at = place(in, ref);
            const std::u16string s = in.text(in.length() + in.byte(), true);
            buffer.insert(at, QStringView(s.data(), qsizetype(s.size())));
            const Lines add = test::splitPlainly(s);
            std::u16string &line = ref[size_t(at.line)];
            const std::u16string tail = line.substr(size_t(at.column));
            line.resize(size_t(at.column));
            line += add[0];
            ref.insert(ref.begin() + at.line + 1, add.begin() + 1, add.end());
            // Indexes ref again because the insert may have moved the strings and left the
            // reference dangling. Inserting "x\ny" into "abcd" at column 2 gives "abx" and "ycd";
            // with no break in s, the tail goes back on the same line.
            ref[size_t(at.line) + add.size() - 1] += tail;
        } else if (op == 5) {
            TextCursor a = place(in, ref);
            TextCursor b = place(in, ref);
            if (b < a)
                std::swap(a, b);
            buffer.remove(a, b);
            std::u16string &first = ref[size_t(a.line)];
            // Copied before the resize, as both ends may lie on one line: removing columns 1 to 4
            // of "abcdef" keeps "a" and the tail "ef".
            const std::u16string tail = ref[size_t(b.line)].substr(size_t(b.column));
            first.resize(size_t(a.column));
            first += tail;
            ref.erase(ref.begin() + a.line + 1, ref.begin() + b.line + 1);
        } else if (op == 6) {
            // The model's own stack decides whether a step exists. The text being left moves to
            // the other stack, so a later redo can be checked against it.
            if (!undoTexts.empty()) {
                buffer.undo();
                redoTexts.push_back(before);
                ref = test::splitPlainly(undoTexts.back());
                undoTexts.pop_back();
            }
        } else if (op == 7) {
            if (!redoTexts.empty()) {
                buffer.redo();
                undoTexts.push_back(before);
                ref = test::splitPlainly(redoTexts.back());
                redoTexts.pop_back();
            }
        } else if (op == 8) {
            TextCursor a = place(in, ref);
            TextCursor b = place(in, ref);
            if (b < a)
                std::swap(a, b);
            const std::u16string s = in.text(in.length() + in.byte() * 4, true);
            const TextLines with = TextLines::fromText(q(s));
            buffer.replace(a, b, with);
            const Lines add = test::splitPlainly(s);
            const std::u16string tail = ref[size_t(b.line)].substr(size_t(b.column));
            ref[size_t(a.line)].resize(size_t(a.column));
            ref[size_t(a.line)] += add[0];
            // Erased before the new lines go in, because b.line counts lines in the old numbering.
            ref.erase(ref.begin() + a.line + 1, ref.begin() + b.line + 1);
            ref.insert(ref.begin() + a.line + 1, add.begin() + 1, add.end());
            ref[size_t(a.line) + add.size() - 1] += tail;
            snapshots.emplace_back(with, joined(add)); // the lines handed in stay as they were
        } else {
            snapshots.emplace_back(buffer.snapshot(), before);
        }
        // A step is expected only where the text changed. An edit with no effect, such as
        // replacing a range by the same text, must add no undo step and must leave the redo steps
        // in place.
        if ((op <= 5 || op == 8) && joined(ref) != before) {
            undoTexts.push_back(before);
            redoTexts.clear();
        }
        if (buffer.undoSteps() != qsizetype(undoTexts.size()) || buffer.redoSteps() != qsizetype(redoTexts.size()))
            failed("undo steps");
        compare(buffer.lines(), ref, in);
    }
    // Checked after all the edits, so a later change that leaked into storage shared with a
    // snapshot shows up here.
    for (const auto &[lines, text] : snapshots) {
        if (!lines.check().isEmpty() || lines.text() != q(text))
            failed("snapshot changed");
    }
    return 0;
}
