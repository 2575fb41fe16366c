// The buffer against a plain model: a vector of std::u16string lines driven by the same
// edits, compared on every way the text leaves (whole text, lines, count, length, positions,
// bytes, snapshots, the reported edit range, undo and redo), with lines around every size
// the buffer cuts at.

#include "codepage.h"
#include "linebreaks.h"
#include "plainlines.h"
#include "textbuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tess {
namespace {

using Lines = test::PlainLines;
using test::joined;
using test::q;
using test::u;

// The reference: set text's rule read plainly (each CR LF, CR and LF a break, stop at U+0000).
Lines referenceLines(const std::u16string &text)
{
    // Without a U+0000, find returns npos and substr keeps the whole text, so one expression
    // serves both cases. With u"ab\0cd" only "ab" reaches the splitter.
    return test::splitPlainly(std::u16string_view(text).substr(0, text.find(u'\0')));
}

// The sizes the buffer cuts at, and their neighbours.
std::vector<qsizetype> boundaryLengths()
{
    // Five sizes with three neighbours each give 15 lengths, for example 4095, 4096 and 4097.
    // Should pieceSize equal one of the other sizes, its lengths come twice, which does no harm.
    // startingText and randomLength index into this list, so its order is part of what a seed
    // produces.
    std::vector<qsizetype> out;
    for (const qsizetype b :
         {qsizetype(TextLines::pieceSize), qsizetype(4096), qsizetype(8192), qsizetype(16384), qsizetype(65536)}) {
        for (const qsizetype d : {-1, 0, 1})
            out.push_back(b + d);
    }
    return out;
}

// Units that matter: ASCII, a two-byte and a CJK character, surrogate halves, characters
// other containers reserve (paragraph separator, frame markers, noncharacters), a tab.
constexpr char16_t alphabet[] = {u'a',   u'b',   u'z',   u' ',   u'\t',  0xE9, 0x4E2D, 0xD83D, 0xDE00,
                                 0x2029, 0xFDD0, 0xFDD1, 0xFDEC, 0xFDEF, 0x85, 0x2028, 0xFFFD};

// The alphabet holds no CR, LF or U+0000, so the result is one line of exactly n units; callers
// rely on this when they count breaks. Surrogate halves are drawn one at a time, so unpaired ones
// are common and the buffer has to carry them unchanged.
std::u16string randomUnits(std::mt19937 &rng, qsizetype n)
{
    std::u16string s(size_t(n), u'a');
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    for (auto &c : s)
        c = alphabet[pick(rng)];
    return s;
}

// Draws mostly small lengths so that thousands of steps stay quick: 60 in 100 are 1 to 3 units, 30
// are up to 60, 8 reach one past a piece, and 2 are taken from the boundary list, up to 65537.
// Callers needing less take a remainder, which can then be zero.
qsizetype randomLength(std::mt19937 &rng)
{
    static const std::vector<qsizetype> boundaries = boundaryLengths();
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    if (kind < 60)
        return std::uniform_int_distribution<qsizetype>(1, 3)(rng);
    if (kind < 90)
        return std::uniform_int_distribution<qsizetype>(1, 60)(rng);
    if (kind < 98)
        return std::uniform_int_distribution<qsizetype>(1, TextLines::pieceSize + 1)(rng);
    return boundaries[std::uniform_int_distribution<size_t>(0, boundaries.size() - 1)(rng)];
}

// A starting text: short lines spread over several blocks, and lines of every boundary length.
std::u16string startingText(std::mt19937 &rng, const char16_t *lineBreak)
{
    std::u16string text;
    const auto lengths = boundaryLengths();
    const int shortLines = std::uniform_int_distribution<int>(60, 300)(rng);
    for (int i = 0; i < shortLines; ++i) {
        text += randomUnits(rng, std::uniform_int_distribution<qsizetype>(0, 40)(rng));
        text += lineBreak;
        if (i % 37 == 5)
            text += randomUnits(rng, lengths[size_t(i / 37) % lengths.size()]) + lineBreak;
    }
    return text;
}

// Compares a TextLines with the model through its reading calls. It holds the code page by
// reference, so the CodePage must outlive it.
class Checker
{
public:
    explicit Checker(const CodePage &cp)
        : m_cp(cp)
    {
    }

    // ref must have at least one line, as its size less one is the top of several draws. The
    // ASSERT macros return from this function only; a caller that must stop on a mismatch has to
    // ask HasFatalFailure itself. The draws come from the caller's generator, so a draw added here
    // changes every later random step of that seed.
    void compare(const TextLines &t, const Lines &ref, bool everything, std::mt19937 &rng) const
    {
        // The buffer's own structure check comes first, so that a broken structure is reported by
        // its own message and not as a puzzling text difference further down.
        const QString fault = t.check();
        ASSERT_TRUE(fault.isEmpty()) << qPrintable(fault);
        const std::u16string whole = joined(ref);
        ASSERT_EQ(t.lineCount(), qsizetype(ref.size()));
        ASSERT_EQ(t.length(), qsizetype(whole.size()));
        ASSERT_EQ(u(t.text()), whole);
        // A few lines, positions and ranges each step; all of them, and the bytes, now and then.
        std::vector<size_t> lines;
        if (everything) {
            for (size_t i = 0; i < ref.size(); ++i)
                lines.push_back(i);
        } else {
            // The four draws may hit the same line twice. The last line is added each time because
            // it is the one with no break after it.
            for (int k = 0; k < 4; ++k)
                lines.push_back(std::uniform_int_distribution<size_t>(0, ref.size() - 1)(rng));
            lines.push_back(ref.size() - 1);
        }
        // Offsets into the joined text, where each break counts two units whatever form it had on
        // input. For the lines "ab" and "cd" the starts are 0 and 4, and the whole is 6 units
        // long.
        std::vector<qsizetype> starts(ref.size());
        qsizetype pos = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            starts[i] = pos;
            pos += qsizetype(ref[i].size()) + 2;
        }
        for (const size_t i : lines) {
            const qsizetype line = qsizetype(i);
            ASSERT_EQ(t.lineLength(line), qsizetype(ref[i].size())) << "line " << i;
            ASSERT_EQ(u(t.line(line)), ref[i]) << "line " << i;
            // The column may equal the line's length: that is a valid cursor position, tested both
            // ways through position and cursor, but there is no unit to read there, so at is asked
            // only for smaller columns.
            const qsizetype col = std::uniform_int_distribution<qsizetype>(0, qsizetype(ref[i].size()))(rng);
            ASSERT_EQ(t.position({line, col}), starts[i] + col);
            ASSERT_EQ(t.cursor(starts[i] + col), (TextCursor{line, col}));
            if (col < qsizetype(ref[i].size())) {
                ASSERT_EQ(t.at({line, col}), ref[i][size_t(col)]);
            }
            // The views may cut the line anywhere, but joined in the order they arrive they must
            // give the line with nothing missing or repeated.
            std::u16string pieces;
            t.forEachPiece(line, [&](QStringView v) {
                pieces.append(reinterpret_cast<const char16_t *>(v.utf16()), size_t(v.size()));
            });
            ASSERT_EQ(pieces, ref[i]);
        }
        // A position inside a line break maps to the end of its line.
        if (ref.size() > 1) {
            const size_t i = std::uniform_int_distribution<size_t>(0, ref.size() - 2)(rng);
            ASSERT_EQ(t.cursor(starts[i] + qsizetype(ref[i].size()) + 1),
                      (TextCursor{qsizetype(i), qsizetype(ref[i].size())}));
        }
        // b is drawn from a upwards, and on a shared line cb from ca upwards, so the range is
        // never reversed and the substr length below can't go negative. Empty ranges do occur.
        const size_t a = std::uniform_int_distribution<size_t>(0, ref.size() - 1)(rng);
        const size_t b = std::uniform_int_distribution<size_t>(a, ref.size() - 1)(rng);
        const qsizetype ca = std::uniform_int_distribution<qsizetype>(0, qsizetype(ref[a].size()))(rng);
        const qsizetype cb = std::uniform_int_distribution<qsizetype>(a == b ? ca : 0, qsizetype(ref[b].size()))(rng);
        const std::u16string range = whole.substr(size_t(starts[a] + ca), size_t(starts[b] + cb - starts[a] - ca));
        ASSERT_EQ(u(t.text({qsizetype(a), ca}, {qsizetype(b), cb})), range);
        // The string starts with a character of its own to show that appendText adds to what is
        // there instead of replacing it.
        QString appended = QStringLiteral("<");
        t.appendText(appended, {qsizetype(a), ca}, {qsizetype(b), cb});
        ASSERT_EQ(u(appended), u"<" + range);
        // Encoding the whole text is the dearest comparison, so it is left to the full checks. The
        // expected bytes come from encoding the joined text in one call, so a character split
        // between two pieces must encode as it would unsplit.
        if (everything) {
            ASSERT_EQ(t.toBytes(m_cp), m_cp.encode(q(whole)));
        }
    }

private:
    const CodePage &m_cp;
};

// One draw in ten takes the line's start, one its end and one a place within a unit of a piece
// boundary; the rest are uniform. Boundary 0 with offset -1 gives -1, which the clamp brings back
// to 0. An empty line skips the boundary branch and gets column 0 from the uniform draw.
TextCursor randomCursor(std::mt19937 &rng, const Lines &ref)
{
    const size_t line = std::uniform_int_distribution<size_t>(0, ref.size() - 1)(rng);
    const qsizetype len = qsizetype(ref[line].size());
    qsizetype col;
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind == 0)
        col = 0;
    else if (kind == 1)
        col = len;
    else if (kind == 2 && len > 0)
        // Next to a piece boundary.
        col = std::clamp<qsizetype>((std::uniform_int_distribution<qsizetype>(0, len / TextLines::pieceSize)(rng)) *
                                            TextLines::pieceSize +
                                        std::uniform_int_distribution<qsizetype>(-1, 1)(rng),
                                    0, len);
    else
        col = std::uniform_int_distribution<qsizetype>(0, len)(rng);
    return {qsizetype(line), col};
}

// Lines taken at some step, with the text they had then. The text is split again at each
// comparison, so it may hold any form of break: the bulk edit stores its raw input here, the
// snapshot step the joined text.
struct Snapshot
{
    TextLines lines;
    std::u16string text;
};

// One run: the seed fixes the start text and the edits, lineBreak is used for the start text only,
// and the code page for comparing bytes.
struct RandomCase
{
    unsigned seed;
    const char16_t *lineBreak;
    int codePage;
};

// GoogleTest finds this function by the parameter's type and uses it in failure messages, so a
// failing run names the seed needed to repeat it.
void PrintTo(const RandomCase &c, std::ostream *os)
{
    *os << "seed " << c.seed << ", code page " << c.codePage;
}

class BufferDifferential : public ::testing::TestWithParam<RandomCase>
{
};

// Each step draws one operation, makes it on the buffer and by plain string and vector calls on
// ref, then compares the two. The undo and redo stacks are modelled as whole texts, so an undo is
// checked against the text that was there and not against a second undo algorithm. All draws share
// one generator, so changing any of them changes the rest of the run.
TEST_P(BufferDifferential, RandomEditsUndoAndSnapshotsMatchThePlainModel)
{
    const RandomCase c = GetParam();
    std::mt19937 rng(c.seed);
    const CodePage cp = CodePage::fromNumber(c.codePage);
    const Checker check(cp);

    const std::u16string start = startingText(rng, c.lineBreak);
    TextBuffer buffer;
    buffer.setText(q(start));
    Lines ref = referenceLines(start);
    check.compare(buffer.lines(), ref, true, rng);

    std::vector<std::u16string> undoTexts; // the text before each step that can be undone
    std::vector<std::u16string> redoTexts;
    std::vector<Snapshot> snapshots;
    EditRange reported;
    // Keeps only the latest report. It is reset to an empty range before each step, so after the
    // step an empty range means that no change was announced.
    QObject::connect(&buffer, &TextBuffer::edited, [&](const EditRange &r) { reported = r; });

    constexpr int steps = 2500;
    for (int step = 0; step < steps; ++step) {
        // The old lines are needed after the edit, to check that those outside the reported range
        // were left alone.
        const Lines before = ref;
        const std::u16string beforeText = joined(ref);
        reported = {};
        // Shares in 100: 25 insert in a line, 15 remove in a line, 10 wrap, 12 unwrap, 8 insert
        // with breaks, 6 replace, 4 remove a range, 8 undo, 5 redo, 4 take a snapshot and 3 check
        // the snapshots held.
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        // Stays true only where the step may have to appear in the undo log. Undo and redo clear
        // it because they move the model's stacks themselves.
        bool edit = true;
        bool joinStep = false;
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        if (op < 25) {
            const TextCursor at = randomCursor(rng, ref);
            const std::u16string s = randomUnits(rng, randomLength(rng));
            joinStep = op < 10;
            buffer.startEdit(joinStep ? TextBuffer::Step::JoinPrevious : TextBuffer::Step::New);
            buffer.insertText(at, QStringView(s.data(), qsizetype(s.size())));
            buffer.finishEdit();
            ref[size_t(at.line)].insert(size_t(at.column), s);
        } else if (op < 40) {
            const TextCursor at = randomCursor(rng, ref);
            const qsizetype left = qsizetype(ref[size_t(at.line)].size()) - at.column;
            // At the end of a line left is 0 and so is n. The call is still made, and must then
            // leave no undo step.
            const qsizetype n = std::min(left, randomLength(rng));
            buffer.removeText(at, n);
            ref[size_t(at.line)].erase(size_t(at.column), size_t(n));
            edit = n > 0;
        } else if (op < 50) {
            const TextCursor at = randomCursor(rng, ref);
            buffer.wrapLine(at);
            std::u16string &line = ref[size_t(at.line)];
            // The rest is copied before the line is cut, and the cut comes before the insert,
            // because inserting into the vector can move its strings and leave the reference line
            // dangling.
            const std::u16string rest = line.substr(size_t(at.column));
            line.resize(size_t(at.column));
            ref.insert(ref.begin() + at.line + 1, rest);
        } else if (op < 62) {
            if (ref.size() < 2) {
                edit = false;
            } else {
                const size_t line = std::uniform_int_distribution<size_t>(1, ref.size() - 1)(rng);
                buffer.unwrapLine(qsizetype(line));
                ref[line - 1] += ref[line];
                ref.erase(ref.begin() + qsizetype(line));
            }
        } else if (op < 70) {
            // Text with every form of line break, and now and then a U+0000 that ends it.
            const TextCursor at = randomCursor(rng, ref);
            // The parts are put together before the model splits them, so breaks can meet: a part
            // of no units between u"\r" and u"\n" makes one CR LF, not two breaks. Within the
            // table u"\n\r" and u"\r\r\n" are two breaks each.
            std::u16string s;
            const int parts = std::uniform_int_distribution<int>(1, 6)(rng);
            static const char16_t *breaks[] = {u"\r\n", u"\r", u"\n", u"\n\r", u"\r\r\n"};
            for (int k = 0; k < parts; ++k) {
                s += randomUnits(rng, randomLength(rng) % 200);
                s += breaks[std::uniform_int_distribution<size_t>(0, std::size(breaks) - 1)(rng)];
            }
            // s ends in a break here, so it is not empty. When it is one unit long the U+0000 goes
            // first and the insertion adds nothing; the comparison with beforeText after the
            // branches keeps such a step out of the model's undo stack.
            if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
                s.insert(s.size() / 2, 1, u'\0');
            const TextCursor end = buffer.insert(at, QStringView(s.data(), qsizetype(s.size())));
            const Lines in = referenceLines(s);
            // Splices by hand: inserting "x" and "y" on two lines into "abcd" at column 2 gives
            // "abx" and "ycd". The tail is saved first and put on last, and the last line is
            // looked up in ref again because the insert may have moved the strings. With a single
            // inserted line the tail returns to the same line.
            std::u16string &line = ref[size_t(at.line)];
            const std::u16string tail = line.substr(size_t(at.column));
            line.resize(size_t(at.column));
            line += in[0];
            ref.insert(ref.begin() + at.line + 1, in.begin() + 1, in.end());
            ref[size_t(at.line) + in.size() - 1] += tail;
            // The cursor returned stands right after the inserted text. With one line that is the
            // old column plus its length; with more, the length of the last inserted line, as
            // nothing stands before it there.
            EXPECT_EQ(end, (TextCursor{at.line + qsizetype(in.size()) - 1,
                                       qsizetype(in.size() == 1 ? at.column + in[0].size() : in.back().size())}));
        } else if (op < 76) {
            // The bulk primitive: spans and new texts around the sizes of blocks and groups.
            TextCursor a = randomCursor(rng, ref);
            TextCursor b = randomCursor(rng, ref);
            if (b < a)
                std::swap(a, b);
            // A span of more than 300 lines is turned into an empty one at a, which makes the step
            // a pure insertion and keeps the model from losing most of its text.
            if (b.line - a.line > 300)
                b = a;
            static const int counts[] = {1, 2, 5, 63, 64, 65, 127, 128, 129, 200};
            const int n = counts[std::uniform_int_distribution<size_t>(0, std::size(counts) - 1)(rng)];
            std::u16string s;
            for (int k = 0; k < n; ++k) {
                if (k > 0)
                    s += k % 3 == 0 ? u"\n" : u"\r\n";
                s += randomUnits(rng, randomLength(rng) % (k % 17 == 0 ? 9000 : 40));
            }
            const TextLines with = TextLines::fromText(q(s));
            const TextCursor end = buffer.replace(a, b, with);
            const Lines in = referenceLines(s);
            // The tail is taken before the first line is cut, since a and b may be on one line.
            // The old lines go before the new ones come in; on one line the erase range is empty.
            const std::u16string tail = ref[size_t(b.line)].substr(size_t(b.column));
            ref[size_t(a.line)].resize(size_t(a.column));
            ref[size_t(a.line)] += in[0];
            ref.erase(ref.begin() + a.line + 1, ref.begin() + b.line + 1);
            ref.insert(ref.begin() + a.line + 1, in.begin() + 1, in.end());
            ref[size_t(a.line) + in.size() - 1] += tail;
            EXPECT_EQ(end, (TextCursor{a.line + qsizetype(in.size()) - 1,
                                       qsizetype(in.size() == 1 ? a.column + in[0].size() : in.back().size())}));
            // The lines handed in stay as they were through later edits of the buffer.
            snapshots.push_back({with, s});
            if (snapshots.size() > 4)
                snapshots.erase(snapshots.begin());
            edit = a != b || !s.empty();
        } else if (op < 80) {
            // Half of the draws keep b equal to a, so the empty removal, which must leave no undo
            // step, is tested often.
            TextCursor a = randomCursor(rng, ref);
            TextCursor b = a;
            if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
                b = randomCursor(rng, ref);
                if (std::abs(b.line - a.line) > 80) // keep the span modest
                    b = a;
            }
            if (b < a)
                std::swap(a, b);
            buffer.remove(a, b);
            // first stays valid through its own changes and is not used after the erase, which
            // moves only the lines below it.
            std::u16string &first = ref[size_t(a.line)];
            const std::u16string tail = ref[size_t(b.line)].substr(size_t(b.column));
            first.resize(size_t(a.column));
            first += tail;
            ref.erase(ref.begin() + a.line + 1, ref.begin() + b.line + 1);
            edit = a != b;
        } else if (op < 88) {
            edit = false;
            // With an empty stack undo isn't called. Otherwise the text before this step becomes
            // the one redo must bring back, and the model's lines are rebuilt from the saved text.
            // The redo branch below is its mirror.
            if (!undoTexts.empty()) {
                buffer.undo();
                redoTexts.push_back(beforeText);
                ref = referenceLines(undoTexts.back());
                undoTexts.pop_back();
            }
        } else if (op < 93) {
            edit = false;
            if (!redoTexts.empty()) {
                buffer.redo();
                undoTexts.push_back(beforeText);
                ref = referenceLines(redoTexts.back());
                redoTexts.pop_back();
            }
        } else if (op < 97) {
            edit = false;
            snapshots.push_back({buffer.snapshot(), beforeText});
            if (snapshots.size() > 4)
                snapshots.erase(snapshots.begin());
        } else {
            edit = false;
            for (const Snapshot &s : snapshots)
                check.compare(s.lines, referenceLines(s.text), true, rng);
        }

        // A joined edit keeps the text saved for the step it joined, so nothing is pushed: with 5
        // steps before and 5 after, that text still stands. If the buffer now counts 6, it began a
        // step of its own, as after an undo, and the model follows. Any real change empties the
        // redo stack.
        if (edit && joined(ref) != beforeText) {
            if (!joinStep || undoTexts.empty() || buffer.undoSteps() != qsizetype(undoTexts.size()))
                undoTexts.push_back(beforeText);
            redoTexts.clear();
        }
        ASSERT_EQ(buffer.undoSteps(), qsizetype(undoTexts.size()));
        ASSERT_EQ(buffer.redoSteps(), qsizetype(redoTexts.size()));
        // Steps 0, 97, 194 and so on up to 2425 get the full comparison, 26 of the 2500; the rest
        // get the sampled one.
        check.compare(buffer.lines(), ref, step % 97 == 0, rng);
        // A failed ASSERT in compare only left compare. Without this return the run would go on
        // from a wrong state and bury the first mismatch under later ones.
        if (HasFatalFailure())
            return;

        // Lines outside the reported range are the old lines, shifted below it.
        if (!reported.isEmpty()) {
            ASSERT_EQ(qsizetype(ref.size()), qsizetype(before.size()) + reported.lineDelta);
            for (qsizetype i = 0; i < reported.firstLine; ++i)
                ASSERT_EQ(ref[size_t(i)], before[size_t(i)]) << "line " << i;
            for (qsizetype i = reported.lastLine + 1; i < qsizetype(ref.size()); ++i)
                ASSERT_EQ(ref[size_t(i)], before[size_t(i - reported.lineDelta)]) << "line " << i;
        } else {
            ASSERT_EQ(joined(ref), beforeText);
        }

        // Undo histories are kept short so that the model's copies of the text stay small.
        if (undoTexts.size() > 40) {
            // All three are cleared together, as the next step again expects the buffer's undo and
            // redo counts to equal the model's; clearUndo must therefore drop the redo steps too.
            buffer.clearUndo();
            undoTexts.clear();
            redoTexts.clear();
        }
    }
    // The snapshots still held have lived through later edits, and some may not have been compared
    // since they were taken.
    for (const Snapshot &s : snapshots)
        check.compare(s.lines, referenceLines(s.text), true, rng);
}

// The seed makes each test name unique, which GoogleTest requires within a suite. A case added
// with a seed already in the list would clash.
INSTANTIATE_TEST_SUITE_P(Seeds, BufferDifferential,
                         ::testing::Values(RandomCase{1, u"\r\n", 1252}, RandomCase{2, u"\n", 936},
                                           RandomCase{3, u"\r", 65001}, RandomCase{4, u"\r\n", 936},
                                           RandomCase{5, u"\n\r", 1252}, RandomCase{6, u"\r\n", 65001}),
                         [](const auto &p) { return "Seed" + std::to_string(p.param.seed); });

// Building: lines of every boundary length and count, each break form, a U+0000 that ends the text.
struct BuildCase
{
    const char *name;
    std::u16string text;
};

std::vector<BuildCase> buildCases()
{
    // The breaks in LoneCrAndLf are CR, LF, LF, CR, CR and CR LF, so it has seven lines, two of
    // them empty. The U+0000 is added as a character because a string built from a literal pointer
    // ends at the first one.
    std::vector<BuildCase> cases = {
        {"Empty", u""},
        {"OneBreak", u"\r\n"},
        {"TrailingBreak", u"a\r\n"},
        {"LoneCrAndLf", u"a\rb\nc\n\rd\r\r\ne"},
        {"NulEndsTheText", std::u16string(u"ab\r\ncd") + u'\0' + u"ef\r\ngh"},
        {"NulFirst", std::u16string(1, u'\0') + u"x"},
        {"ReservedCharacters", u"\u2029\uFDD0\uFDD1\uFDEC\uFDEF\r\n\u2028\u0085"},
    };
    std::mt19937 rng(7);
    for (const qsizetype len : boundaryLengths()) {
        cases.push_back({"Line", randomUnits(rng, len)});
        cases.push_back({"LineAfterShort", u"x\r\n" + randomUnits(rng, len) + u"\r\ny"});
    }
    // Counts on each side of 64 and 128, then larger ones just past a power of two, such as 4097.
    // Each line ends in a break, so 64 gives 65 lines, the last one empty; with i % 7 units every
    // seventh line is empty too.
    for (const int count : {63, 64, 65, 127, 128, 129, 4097, 8193, 16385, 40000}) {
        std::u16string text;
        for (int i = 0; i < count; ++i)
            text += randomUnits(rng, i % 7) + u"\n";
        cases.push_back({"Lines", text});
    }
    return cases;
}

// Prints the size instead of the text, which can run to tens of thousands of units.
void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.name << " of " << c.text.size() << " units";
}

class BufferBuild : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P(BufferBuild, ReadsBackAsTheNormalisedText)
{
    const BuildCase &c = GetParam();
    const TextLines t = TextLines::fromText(q(c.text));
    std::mt19937 rng(1);
    const CodePage cp = CodePage::fromNumber(1252);
    Checker(cp).compare(t, referenceLines(c.text), true, rng);
}

// Many cases share the names Line, LineAfterShort and Lines, so the index is added to keep the
// test names distinct.
INSTANTIATE_TEST_SUITE_P(Texts, BufferBuild, ::testing::ValuesIn(buildCases()),
                         [](const auto &p) { return std::string(p.param.name) + std::to_string(p.index); });

TEST(BufferBuild, DoesNotDependOnTheCallersString)
{
    // The lines are slices of the string handed over; the caller's later changes must not show.
    QString text = QStringLiteral("first\r\nsecond\r\nthird");
    QString kept = text;
    // fromRawData wraps characters without copying or owning them, so the lines built from it
    // can't count on that memory staying as it is.
    const TextLines fromRaw = TextLines::fromText(QString::fromRawData(kept.constData(), kept.size()));
    const TextLines t = TextLines::fromText(text);
    text[0] = u'X';
    kept[0] = u'Y';
    EXPECT_EQ(t.text(), QStringLiteral("first\r\nsecond\r\nthird"));
    EXPECT_EQ(fromRaw.line(0), QStringLiteral("first"));
}

// Each round takes a snapshot, lets a second thread read it whole while this thread edits the
// buffer, then compares what was read with the text saved beforehand. Run under a thread checker,
// it also shows whether the two touch shared data without care.
TEST(BufferSnapshot, IsReadOnAnotherThreadWhileTheBufferIsEdited)
{
    std::mt19937 rng(11);
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += randomUnits(rng, i % 50) + u"\r\n";
    // One last line of 70000 units, longer than the largest boundary size, so that edits also land
    // in a line made of many pieces.
    text += randomUnits(rng, 70000);
    TextBuffer buffer;
    buffer.setText(q(text));
    const CodePage cp = CodePage::fromNumber(936);
    const QByteArray expected = cp.encode(q(text));
    for (int round = 0; round < 5; ++round) {
        const TextLines snapshot = buffer.snapshot();
        // Read before the thread starts and before the edits, so it can't be affected by either.
        const QString expectedText = snapshot.text();
        QString readText;
        QByteArray readBytes;
        // The lambda captures by reference, so snapshot, readText and readBytes must stay in scope
        // until the join. Leaving the scope without the join would end the program, as a joinable
        // std::thread does when destroyed.
        std::thread reader([&] {
            TextLines mine = snapshot; // each thread edits or reads its own copy
            readText = mine.text();
            readBytes = mine.toBytes(cp);
        });
        // Edits all over the text, the long last line's pieces among them.
        for (int k = 0; k < 300; ++k) {
            // The line and column are drawn from the text as it is now. The insertion makes the
            // line one unit longer, so the column is still good for the wrap that may follow. A
            // third of the rounds wrap and a third unwrap, so the number of lines stays about the
            // same.
            const TextLines &now = buffer.lines();
            const qsizetype line = std::uniform_int_distribution<qsizetype>(0, now.lineCount() - 1)(rng);
            const qsizetype col = std::uniform_int_distribution<qsizetype>(0, now.lineLength(line))(rng);
            buffer.insertText({line, col}, u"k");
            if (k % 3 == 0)
                buffer.wrapLine({line, col});
            else if (k % 3 == 1 && line > 0)
                buffer.unwrapLine(line);
        }
        // readText and readBytes may be read only after the join, which orders the reader's writes
        // before the comparisons.
        reader.join();
        EXPECT_EQ(readText, expectedText);
        // Only the first round's snapshot is still the starting text; later ones hold the edits of
        // earlier rounds, so they are measured against their own text.
        if (round == 0) {
            EXPECT_EQ(readBytes, expected);
        }
        EXPECT_EQ(readBytes, cp.encode(expectedText));
    }
}

TEST(BufferBulk, ManyLinesPastedAndRemovedAtOnePlace)
{
    // Tens of thousands of lines arriving at one place fill one group of blocks past its
    // size; removing them empties blocks and groups again.
    std::mt19937 rng(21);
    const CodePage cp = CodePage::fromNumber(1252);
    const Checker check(cp);
    std::u16string start;
    for (int i = 0; i < 3000; ++i)
        start += randomUnits(rng, i % 9) + u"\r\n";
    std::u16string paste;
    for (int i = 0; i < 40000; ++i)
        paste += randomUnits(rng, i % 5) + (i % 3 == 0 ? u"\n" : u"\r\n");
    TextBuffer buffer;
    buffer.setText(q(start));
    const TextLines before = buffer.snapshot();
    const TextCursor at{1500, 2};
    const TextCursor end = buffer.insert(at, QStringView(paste.data(), qsizetype(paste.size())));

    Lines ref = referenceLines(start);
    const Lines in = referenceLines(paste);
    const std::u16string tail = ref[1500].substr(2);
    ref[1500].resize(2);
    ref[1500] += in[0];
    ref.insert(ref.begin() + 1501, in.begin() + 1, in.end());
    ref[1500 + in.size() - 1] += tail;
    check.compare(buffer.lines(), ref, true, rng);
    // The snapshot was taken before the paste and must not show it, though the buffer has since
    // been changed heavily.
    check.compare(before, referenceLines(start), true, rng);

    buffer.undo();
    check.compare(buffer.lines(), referenceLines(start), true, rng);
    buffer.redo();
    check.compare(buffer.lines(), ref, true, rng);

    buffer.remove({10, 1}, {end.line + 700, 0});
    ref[10].resize(1);
    ref[10] += ref[size_t(end.line) + 700];
    ref.erase(ref.begin() + 11, ref.begin() + end.line + 701);
    check.compare(buffer.lines(), ref, true, rng);
}

TEST(BufferEdges, ReadsAndEditsOutsideTheTextStayInside)
{
    TextBuffer buffer;
    buffer.setText(QStringLiteral("ab\r\ncd"));
    // The reference is taken once and read after the edits below, so it relies on lines() giving
    // the buffer's current text and not a copy.
    const TextLines &t = buffer.lines();
    EXPECT_EQ(t.line(-1), QString());
    EXPECT_EQ(t.line(2), QString());
    EXPECT_EQ(t.lineLength(5), 0);
    EXPECT_EQ(t.at({0, 2}), 0);
    EXPECT_EQ(t.text({-3, 0}, {9, 9}), QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(t.cursor(99), (TextCursor{1, 2}));
    EXPECT_EQ(t.position({0, 7}), 2);

    buffer.unwrapLine(0);
    buffer.unwrapLine(2);
    buffer.removeText({1, 2}, 5);
    buffer.remove({1, 1}, {1, 1});
    EXPECT_EQ(t.text(), QStringLiteral("ab\r\ncd"));
    EXPECT_EQ(buffer.undoSteps(), 0);
    buffer.insertText({0, 10}, u"x");
    buffer.wrapLine({7, 7});
    buffer.insert({-1, -1}, u"y\r");
    EXPECT_EQ(t.text(), QStringLiteral("y\r\nabx\r\ncd\r\n"));
    buffer.remove({9, 9}, {0, 0});
    EXPECT_EQ(t.text(), QString());
    EXPECT_EQ(t.lineCount(), 1);
    EXPECT_EQ(buffer.undoSteps(), 4);
}

TEST(BufferUndo, JoinedStepsUndoTogetherAndKeepTheirCarets)
{
    TextBuffer buffer;
    buffer.setText(QStringLiteral("ab"));
    int edited = 0;
    QObject::connect(&buffer, &TextBuffer::edited, [&] { ++edited; });
    buffer.startEdit();
    buffer.insertText({0, 2}, u"c");
    buffer.finishEdit();
    // The "d" joins the step of the "c", so three edits are reported but only two steps are
    // logged: the typing and the wrap.
    buffer.startEdit(TextBuffer::Step::JoinPrevious);
    buffer.insertText({0, 3}, u"d");
    buffer.finishEdit();
    buffer.startEdit();
    buffer.wrapLine({0, 4});
    buffer.finishEdit();
    EXPECT_EQ(edited, 3);
    EXPECT_EQ(buffer.undoSteps(), 2);

    // Undoing the wrap joins the two lines again, so the range has a line delta of -1 and the
    // caret stands where the break was. The next undo takes "c" and "d" away at once.
    TextBuffer::Applied a = buffer.undo();
    EXPECT_EQ(buffer.lines().text(), QStringLiteral("abcd"));
    EXPECT_EQ(a.caret, (TextCursor{0, 4}));
    EXPECT_EQ(a.range.lineDelta, -1);
    a = buffer.undo();
    EXPECT_EQ(buffer.lines().text(), QStringLiteral("ab"));
    EXPECT_EQ(a.caret, (TextCursor{0, 2}));
    a = buffer.redo();
    EXPECT_EQ(buffer.lines().text(), QStringLiteral("abcd"));
    EXPECT_EQ(a.caret, (TextCursor{0, 4}));
    // A join asked for after an undo starts a step of its own: there is nothing to join.
    buffer.startEdit(TextBuffer::Step::JoinPrevious);
    buffer.insertText({0, 4}, u"e");
    buffer.finishEdit();
    // The two steps are the redone typing and the new "e". The wrap, which could still be redone
    // until now, is dropped by the new edit.
    EXPECT_EQ(buffer.undoSteps(), 2);
    EXPECT_EQ(buffer.redoSteps(), 0);
}

// The caret undo and redo leave, as a plain text edit leaves it: after all an undone removal
// of many lines put back (not after its first line), where a replayed edit ends.
TEST(BufferUndo, CaretEndsAfterTheRunOfChangesReplayedLast)
{
    struct Case
    {
        const char *name;
        std::function<void(TextBuffer &)> edit;
        // undone is where the caret must be after the undo, redone where it must be after the redo
        // that follows.
        TextCursor undone;
        TextCursor redone;
    };
    const Case cases[] = {
        {"typing over lines 2 to 4",
         [](TextBuffer &b) {
             TextBuffer::Transaction t(b);
             b.remove({1, 1}, {3, 2});
             b.insert({1, 1}, u"x");
         },
         {3, 2},
         {1, 2}},
        {"removing lines 2 to 4",
         [](TextBuffer &b) {
             b.remove({1, 0}, {4, 0});
         },
         {4, 0},
         {1, 0}},
        {"pasting lines",
         [](TextBuffer &b) {
             b.insert({2, 1}, u"p\nq\nr");
         },
         {2, 1},
         {4, 1}},
        {"replacing two places",
         [](TextBuffer &b) {
             TextBuffer::Transaction t(b);
             b.remove({0, 0}, {0, 2});
             b.insert({0, 0}, u"X");
             b.remove({4, 0}, {5, 1});
             b.insert({4, 0}, u"Y");
         },
         {0, 2},
         {4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        buffer.setText(QStringLiteral("line0\nline1\nline2\nline3\nline4\nline5"));
        const QString before = buffer.lines().text();
        c.edit(buffer);
        const QString after = buffer.lines().text();
        TextBuffer::Applied a = buffer.undo();
        EXPECT_EQ(buffer.lines().text(), before);
        EXPECT_EQ(a.caret, c.undone);
        a = buffer.redo();
        EXPECT_EQ(buffer.lines().text(), after);
        EXPECT_EQ(a.caret, c.redone);
    }
}

// Marks move with the text around them through each primitive, undo and redo; one whose text
// went says so until the undo puts it back where it was; a joined line's marks move with its text.
TEST(BufferMarks, FollowTheTextThroughEditsUndoAndRedo)
{
    using G = TextBuffer::Gravity;
    struct Case
    {
        const char *name;
        TextCursor at;
        G gravity;
        std::function<void(TextBuffer &)> edit;
        TextCursor moved;
        // A case that leaves out the member below gets this value for it. Members are initialised
        // in order of declaration, so this one has to stay first.
        bool lost;
        // Keys joined into one undo step are redone as one removal, which the mark is inside.
        bool lostRedone = lost;
    };
    const Case cases[] = {
        {"typing before it",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             b.insertText({2, 1}, u"xy");
         },
         {2, 5},
         false},
        {"typing after it",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             b.insertText({2, 4}, u"xy");
         },
         {2, 3},
         false},
        {"typing at it, stays before",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             b.insertText({2, 3}, u"xy");
         },
         {2, 3},
         false},
        {"typing at it, goes after",
         {2, 3},
         G::After,
         [](TextBuffer &b) {
             b.insertText({2, 3}, u"xy");
         },
         {2, 5},
         false},
        {"lines added above",
         {29, 0},
         G::Before,
         [](TextBuffer &b) {
             b.insert({0, 0}, u"a\nb\nc\nd\ne\n");
         },
         {34, 0},
         false},
        {"Enter before it in its line",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             b.wrapLine({2, 1});
         },
         {3, 2},
         false},
        {"Enter at it, goes after",
         {2, 3},
         G::After,
         [](TextBuffer &b) {
             b.wrapLine({2, 3});
         },
         {3, 0},
         false},
        {"Enter at it, stays before",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             b.wrapLine({2, 3});
         },
         {2, 3},
         false},
        {"text before it removed",
         {2, 4},
         G::Before,
         [](TextBuffer &b) {
             b.removeText({2, 1}, 2);
         },
         {2, 2},
         false},
        {"its text removed",
         {2, 3},
         G::Before,
         [](TextBuffer &b) {
             // Columns 1 to 5 go and the mark at 3 is strictly inside, so it is lost and rests at
             // column 1. The cases with a mark exactly at either end of the removed text expect it
             // not to be lost.
             b.removeText({2, 1}, 4);
         },
         {2, 1},
         true},
        {"its line joined to the one before",
         {2, 3},
         G::Before,
         [](TextBuffer &b) { b.unwrapLine(2); },
         {1, 11},
         false},
        {"Backspace at its line's start, goes after",
         {2, 0},
         G::After,
         [](TextBuffer &b) { b.unwrapLine(2); },
         {1, 8},
         false},
        {"Backspace at its line's start, stays before",
         {2, 0},
         G::Before,
         [](TextBuffer &b) { b.unwrapLine(2); },
         {1, 8},
         false},
        {"joined at the end of its line, goes after",
         {1, 8},
         G::After,
         [](TextBuffer &b) { b.unwrapLine(2); },
         {1, 8},
         false},
        {"its line's text deleted with its break",
         {29, 4},
         G::After,
         [](TextBuffer &b) {
             b.remove({29, 0}, {30, 0});
         },
         {29, 0},
         true},
        {"its line deleted from the end of the one before",
         {29, 4},
         G::After,
         [](TextBuffer &b) {
             b.remove({28, 8}, {29, 8});
         },
         {28, 8},
         true},
        {"at the end of removed text, goes after",
         {2, 5},
         G::After,
         [](TextBuffer &b) {
             b.removeText({2, 1}, 4);
         },
         {2, 1},
         false},
        {"at the start of removed text, stays before",
         {2, 1},
         G::Before,
         [](TextBuffer &b) {
             b.removeText({2, 1}, 4);
         },
         {2, 1},
         false},
        {"its text removed key by key with Delete",
         {2, 3},
         G::After,
         [](TextBuffer &b) {
             // Each key takes the unit at column 1, so the mark goes from 3 to 2 to 1 and then
             // stays. It is at an end of each single removal or outside it, so it isn't lost. The
             // redo removes columns 1 to 5 in one go, with the mark inside, and does lose it.
             for (int i = 0; i < 4; ++i) {
                 TextBuffer::Transaction key(b, i ? TextBuffer::Step::JoinPrevious : TextBuffer::Step::New);
                 b.removeText({2, 1}, 1);
             }
         },
         {2, 1},
         false,
         true},
        {"its text removed key by key with Backspace",
         {2, 3},
         G::After,
         [](TextBuffer &b) {
             // Takes the units at columns 4, 3, 2 and 1 in turn. The mark at 3 is first clear of
             // the removal, then at its start, then twice at its end, so it reaches column 1
             // without being lost until the redo.
             for (int i = 5; i > 1; --i) {
                 TextBuffer::Transaction key(b, i < 5 ? TextBuffer::Step::JoinPrevious : TextBuffer::Step::New);
                 b.removeText({2, i - 1}, 1);
             }
         },
         {2, 1},
         false,
         true},
        {"lines above it removed",
         {29, 2},
         G::Before,
         [](TextBuffer &b) {
             b.remove({3, 0}, {8, 0});
         },
         {24, 2},
         false},
        {"its line removed",
         {29, 2},
         G::Before,
         [](TextBuffer &b) {
             b.remove({28, 4}, {30, 4});
         },
         {28, 4},
         true},
        {"many lines around it removed",
         {29, 2},
         G::Before,
         [](TextBuffer &b) {
             b.remove({20, 4}, {30, 4});
         },
         {20, 4},
         true},
        {"its lines replaced",
         {29, 2},
         G::Before,
         [](TextBuffer &b) {
             b.replace({28, 4}, {30, 4}, TextLines::fromText(QStringLiteral("a\nb\nc")));
         },
         {28, 4},
         true},
        {"lines above it replaced",
         {35, 1},
         G::Before,
         [](TextBuffer &b) {
             // Five breaks go and one comes in, so the mark moves up four lines, from 35 to 31.
             b.replace({3, 0}, {8, 0}, TextLines::fromText(QStringLiteral("x\ny")));
         },
         {31, 1},
         false},
        {"at the end of replaced text",
         {8, 2},
         G::Before,
         [](TextBuffer &b) {
             b.replace({3, 1}, {8, 2}, TextLines::fromText(QStringLiteral("x\nyz")));
         },
         {4, 2},
         false},
        {"at the start of replaced text",
         {3, 1},
         G::Before,
         [](TextBuffer &b) {
             b.replace({3, 1}, {8, 2}, TextLines::fromText(QStringLiteral("x\nyz")));
         },
         {3, 1},
         false},
        {"after replaced text in its line",
         {8, 5},
         G::Before,
         [](TextBuffer &b) {
             b.replace({3, 1}, {8, 2}, TextLines::fromText(QStringLiteral("x\nyz")));
         },
         {4, 5},
         false},
    };
    // Forty lines with a break each make 41 lines, the last one empty; the 41 in the line count
    // below is this number.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("line %1 \n").arg(i, 2, 10, QLatin1Char('0'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        buffer.setText(text);
        const TextBuffer::Mark other = buffer.addMark({39, 1});
        const TextBuffer::Mark m = buffer.addMark(c.at, c.gravity);
        c.edit(buffer);
        EXPECT_EQ(buffer.markPlace(m), c.moved);
        EXPECT_EQ(buffer.markLost(m), c.lost);
        // The text the mark stands before is the same text after the edit, unless it was lost.
        const qsizetype lineDelta = buffer.lines().lineCount() - 41;
        EXPECT_EQ(buffer.markPlace(other), (TextCursor{39 + lineDelta, 1}));
        EXPECT_EQ(buffer.undoSteps(), 1);
        buffer.undo();
        EXPECT_EQ(buffer.markPlace(m), c.at);
        EXPECT_FALSE(buffer.markLost(m));
        EXPECT_EQ(buffer.markPlace(other), (TextCursor{39, 1}));
        buffer.redo();
        EXPECT_EQ(buffer.markPlace(m), c.moved);
        EXPECT_EQ(buffer.markLost(m), c.lostRedone);
        buffer.undo();
        EXPECT_EQ(buffer.markPlace(m), c.at);
        // Once a mark is removed, the next addMark must return the same value, so a mark kept by a
        // caller after removeMark may name another place.
        buffer.removeMark(m);
        EXPECT_EQ(buffer.addMark({0, 0}), m); // its slot is used again
    }
}

// An undo puts back only a mark that no one placed since the edit moved it.
TEST(BufferMarks, UndoLeavesAMarkPlacedSince)
{
    TextBuffer buffer;
    buffer.setText(QStringLiteral("abcdef\nghi"));
    const TextBuffer::Mark placed = buffer.addMark({0, 3});
    const TextBuffer::Mark reused = buffer.addMark({0, 4});
    const TextBuffer::Mark kept = buffer.addMark({0, 2});
    // Columns 1 to 5 hold all three marks, so the edit moves and loses each of them. One is then
    // set elsewhere, one is removed and its value given to a new mark, and one is left as it was.
    buffer.remove({0, 1}, {0, 5});
    EXPECT_TRUE(buffer.markLost(placed));
    buffer.setMark(placed, {1, 1});
    buffer.removeMark(reused);
    EXPECT_EQ(buffer.addMark({1, 2}), reused);
    buffer.undo();
    EXPECT_EQ(buffer.markPlace(placed), (TextCursor{1, 1}));
    EXPECT_FALSE(buffer.markLost(placed));
    EXPECT_EQ(buffer.markPlace(reused), (TextCursor{1, 2}));
    EXPECT_EQ(buffer.markPlace(kept), (TextCursor{0, 2}));
    EXPECT_FALSE(buffer.markLost(kept));
}

} // namespace
} // namespace tess
