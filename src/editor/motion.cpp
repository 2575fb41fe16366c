#include "motion.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tess::editor {

namespace {
constexpr int window = 256;

struct Window
{
    int start;
    QString text;
};

// Text of position's block within reach either side.
Window around(const QTextDocument &doc, int position, int before, int after)
{
    const QTextBlock block = doc.findBlock(position);
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length() - 1;
    const int from = std::max(blockStart, position - before);
    const int to = std::min(blockEnd, position + after);
    return {from, documentText(doc, from, to)};
}

bool isWordStart(QTextBoundaryFinder &finder)
{
    return finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
}
} // namespace

QString documentText(const QTextDocument &doc, int from, int to)
{
    if (to <= from)
        return QString();
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    const QuietCursorScope quiet(c.document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c.selectedText();
}

int nextCharacter(const QTextDocument &doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int blockEnd = block.position() + block.length() - 1;
    if (position >= blockEnd)
        return std::min(position + 1, doc.characterCount() - 1);
    const Window w = around(doc, position, 0, 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, w.text);
    finder.setPosition(position - w.start);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? blockEnd : w.start + int(next);
}

int previousCharacter(const QTextDocument &doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    if (position <= block.position())
        return std::max(0, position - 1);
    const Window w = around(doc, position, 64, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, w.text);
    finder.setPosition(position - w.start);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? w.start : w.start + int(previous);
}

int nextWord(const QTextDocument &doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    const int blockEnd = block.position() + block.length() - 1;
    if (position >= blockEnd)
        return std::min(position + 1, doc.characterCount() - 1);
    const Window w = around(doc, position, 0, window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, w.text);
    finder.setPosition(position - w.start);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
        if (p == w.text.size() || (isWordStart(finder) && p > position - w.start))
            return w.start + int(p);
    }
    return w.start + int(w.text.size());
}

int previousWord(const QTextDocument &doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    if (position <= block.position())
        return std::max(0, position - 1);
    const Window w = around(doc, position, window, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, w.text);
    finder.setPosition(position - w.start);
    for (qsizetype p = finder.toPreviousBoundary(); p >= 0; p = finder.toPreviousBoundary()) {
        if (p == 0 || isWordStart(finder))
            return w.start + int(p);
    }
    return w.start;
}

std::pair<int, int> wordAround(const QTextDocument &doc, int position)
{
    const Window w = around(doc, position, window, window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, w.text);
    const qsizetype local = position - w.start;
    finder.setPosition(local);
    qsizetype start = finder.isAtBoundary() && isWordStart(finder) ? local : finder.toPreviousBoundary();
    finder.setPosition(local);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = w.text.size();
    return {w.start + int(start), w.start + int(end)};
}

} // namespace tess::editor
