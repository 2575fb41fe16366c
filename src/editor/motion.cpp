/*
 * Works out where the caret goes when it moves by a character or a word, which range a word covers
 * at a position, and which way a line reads. Everything is computed from the document on each
 * call, and nothing is changed or kept. The character and word moves stay within one line, except
 * that from its edge they cross just the break, clamped to the text. Text is fetched in bounded
 * pieces, as a line can be huge. wordAround builds on startOfWord and endOfWord, and startOfWord
 * on previousWord.
 */
#include "motion.h"

#include "document.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tess::editor {

namespace {
constexpr int window = 256;

struct Window
{
    // Document position of text's first unit; finder offsets are relative to it.
    int start;
    QString text;
};

// Text of position's block within reach either side.
Window around(const Document &doc, int position, int before, int after)
{
    const Block block = doc.findBlock(position);
    const int blockStart = block.position();
    // length() counts the line break, so this is the position just before it and the text read
    // never includes a break.
    const int blockEnd = blockStart + block.length() - 1;
    const int from = std::max(blockStart, position - before);
    const int to = std::min(blockEnd, position + after);
    return {from, doc.text(from, to)};
}

// Word moves as a plain text edit makes them: a run of letters (or of punctuation) and the
// blanks after it.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar::Nbsp || c == QChar::LineSeparator;
}

bool isSeparator(QChar c)
{
    // The underscore is absent, so foo_bar is one word; the apostrophe is present, so don't is
    // three runs.
    static constexpr QStringView separators = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    return separators.contains(c);
}

// One block's text, read a window at a time where it is looked at: a word can run for
// megabytes.
class BlockText
{
public:
    BlockText(const Document &doc, int position)
        : m_doc(doc)
    {
        const Block block = doc.findBlock(position);
        start = block.position();
        end = start + block.length() - 1;
    }
    // p must lie in [start, end), so callers test the bound first. A miss reloads up to 256 units
    // either side: in a line from 0 to 1000, p = 300 loads [44, 556), and walking on reloads at
    // 556.
    QChar at(int p)
    {
        if (p < m_from || p >= m_to) {
            m_from = std::max(start, p - window);
            m_to = std::min(end, p + window);
            m_text = m_doc.text(m_from, m_to);
        }
        return m_text.at(p - m_from);
    }
    int start = 0;
    int end = 0;

private:
    const Document &m_doc;
    int m_from = 0;
    int m_to = 0;
    QString m_text;
};
} // namespace

int nextCharacter(const Document &doc, int position)
{
    const Block block = doc.findBlock(position);
    const int blockEnd = block.position() + block.length() - 1;
    if (position >= blockEnd)
        return std::min(position + 1, doc.characterCount() - 1);
    // A grapheme cluster reaching beyond these 64 units is crossed in more than one step.
    const Window w = around(doc, position, 0, 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, w.text);
    finder.setPosition(position - w.start);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? blockEnd : w.start + int(next);
}

int previousCharacter(const Document &doc, int position)
{
    const Block block = doc.findBlock(position);
    if (position <= block.position())
        return std::max(0, position - 1);
    const Window w = around(doc, position, 64, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, w.text);
    finder.setPosition(position - w.start);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? w.start : w.start + int(previous);
}

// In "foo, bar" the stops from 0 are 3, 5 and 8: the comma is a run of its own and takes the blank
// after it. Starting on a blank, only the blanks are skipped.
int nextWord(const Document &doc, int position)
{
    BlockText t(doc, position);
    if (position >= t.end)
        return std::min(position + 1, doc.characterCount() - 1);
    int p = position;
    if (isSeparator(t.at(p))) {
        while (p < t.end && isSeparator(t.at(p)))
            ++p;
    } else {
        while (p < t.end && !isSpace(t.at(p)) && !isSeparator(t.at(p)))
            ++p;
    }
    while (p < t.end && isSpace(t.at(p)))
        ++p;
    return p;
}

// Mirrors nextWord by dropping blanks first, then one run: "foo, bar" gives 5, 3 and 0 from 8.
int previousWord(const Document &doc, int position)
{
    BlockText t(doc, position);
    if (position <= t.start)
        return std::max(0, position - 1);
    int p = position;
    while (p > t.start && isSpace(t.at(p - 1)))
        --p;
    if (p > t.start && isSeparator(t.at(p - 1))) {
        while (p > t.start && isSeparator(t.at(p - 1)))
            --p;
    } else {
        while (p > t.start && !isSpace(t.at(p - 1)) && !isSeparator(t.at(p - 1)))
            --p;
    }
    return p;
}

int startOfWord(const Document &doc, int position)
{
    BlockText t(doc, position);
    if (position == t.start)
        return position;
    // At the end of a line after a space or punctuation there is no word to start.
    if (position == t.end && (t.at(position - 1).isSpace() || isSeparator(t.at(position - 1))))
        return -1;
    // One unit further makes the character at position count, so the start of a word yields
    // itself; a blank yields the start of the run before it.
    return previousWord(doc, position < t.end ? position + 1 : position);
}

int endOfWord(const Document &doc, int position)
{
    BlockText t(doc, position);
    if (position >= t.end)
        return -1;
    int p = position;
    if (isSeparator(t.at(p))) {
        while (p < t.end && isSeparator(t.at(p)))
            ++p;
    } else {
        while (p < t.end && !t.at(p).isSpace() && !isSeparator(t.at(p)))
            ++p;
    }
    return p;
}

// The first strongly directional character decides; digits, blanks and punctuation are passed
// over, and a line without a strong one reads left to right.
bool readsRightToLeft(const Document &doc, int position)
{
    const Block block = doc.findBlock(position);
    const int end = block.position() + block.length() - 1;
    for (int from = block.position(), to = from; from < end; from = to) {
        to = std::min(end, from + 4096);
        if (to < end && doc.characterAt(to - 1).isHighSurrogate())
            --to; // a pair is read whole
        const QString text = doc.text(from, to);
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            switch (QChar::direction(c)) {
            case QChar::DirL: return false;
            case QChar::DirR:
            case QChar::DirAL: return true;
            default: break;
            }
        }
    }
    return false;
}

std::pair<int, int> wordAround(const Document &doc, int position)
{
    const int first = startOfWord(doc, position);
    if (first < 0)
        return {position, position};
    const int end = endOfWord(doc, first);
    // endOfWord gives -1 on an empty line, which becomes an empty range.
    return {first, end < 0 ? first : end};
}

} // namespace tess::editor
