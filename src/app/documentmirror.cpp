#include "documentmirror.h"

#include "documenttext.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace tess {

namespace {

constexpr QChar blockSeparator(0x2029);

// The characters fromDocumentText maps; a text without them is its own editor text.
bool needsMapping(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() == 0x2029 || (c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF);
    });
}

qsizetype lengthOf(const DocumentMirror::Line &line)
{
    qsizetype n = 0;
    for (const QString &piece : line)
        n += piece.size();
    return n;
}

// The pieces of line within units [from, to); only a piece an end falls inside is cut.
DocumentMirror::Line slice(const DocumentMirror::Line &line, qsizetype from, qsizetype to)
{
    DocumentMirror::Line out;
    qsizetype at = 0;
    for (const QString &piece : line) {
        if (at >= to)
            break;
        const qsizetype end = at + piece.size();
        if (end > from) {
            const qsizetype start = std::max(from, at);
            out.append(at >= from && end <= to ? piece : piece.mid(start - at, std::min(end, to) - start));
        }
        at = end;
    }
    return out;
}

// Units [from, to) of the document, raw, read without a cursor: this runs while the
// document reports its change, and a small edit must not copy the megabyte line it lies in.
QString documentRange(const QTextDocument &doc, int from, int to)
{
    QString out;
    out.reserve(to - from);
    if (to - from <= 4096) {
        for (int p = from; p < to; ++p)
            out.append(doc.characterAt(p));
        return out;
    }
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from)
            out.append(blockSeparator);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int start = std::max(from, f.position());
            const int end = std::min(to, f.position() + f.length());
            if (start < end)
                out.append(QStringView(f.text()).mid(start - f.position(), end - start));
        }
    }
    out.truncate(to - from);
    return out;
}

} // namespace

DocumentMirror::DocumentMirror(QTextDocument &document, QObject *parent, qsizetype pieceLength)
    : QObject(parent)
    , m_document(document)
    , m_pieceLength(std::max<qsizetype>(1, pieceLength))
{
    rebuild();
    connect(&m_document, &QTextDocument::contentsChange, this, &DocumentMirror::changed);
}

QStringList DocumentMirror::lines(const Blocks &blocks)
{
    qsizetype count = 0;
    for (const QList<Line> &chunk : blocks)
        count += chunk.size();
    QStringList out;
    out.reserve(count);
    for (const QList<Line> &chunk : blocks) {
        for (const Line &line : chunk) {
            // Shared, not copied: nearly every line is one piece and its own editor text.
            QString text;
            if (line.size() == 1) {
                text = line.first();
            } else {
                text.reserve(lengthOf(line));
                for (const QString &piece : line)
                    text.append(piece);
            }
            out.append(needsMapping(text) ? fromDocumentText(text, 0) : text);
        }
    }
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

DocumentMirror::Line DocumentMirror::pieces(const QString &text) const
{
    if (text.size() <= m_pieceLength)
        return text.isEmpty() ? Line() : Line{text};
    Line line;
    for (qsizetype at = 0; at < text.size(); at += m_pieceLength)
        line.append(text.mid(at, m_pieceLength));
    return line;
}

void DocumentMirror::join(Line &line, const Line &more) const
{
    // Only at the seam: joining every short neighbour would copy the whole line.
    for (qsizetype i = 0; i < more.size(); ++i) {
        if (i == 0 && !line.isEmpty() && line.last().size() + more.first().size() <= 2 * m_pieceLength)
            line.last().append(more.first());
        else
            line.append(more.at(i));
    }
}

void DocumentMirror::rebuild()
{
    m_chunks.clear();
    QList<Line> chunk;
    chunk.reserve(ChunkSize);
    for (QTextBlock b = m_document.begin(); b.isValid(); b = b.next()) {
        if (chunk.size() == ChunkSize) {
            m_chunks.append(std::move(chunk));
            chunk = {};
            chunk.reserve(ChunkSize);
        }
        chunk.append(pieces(b.text()));
    }
    m_chunks.append(std::move(chunk));
    m_count = m_document.blockCount();
}

void DocumentMirror::changed(int position, int charsRemoved, int charsAdded)
{
    if (!follow(position, charsRemoved, charsAdded))
        rebuild();
}

bool DocumentMirror::follow(int position, int charsRemoved, int charsAdded)
{
    // The units [position, position + charsRemoved) of the old text became
    // [position, position + charsAdded) of the new; everything before position is as it
    // was, so the block that holds it has the same number and start as before.
    if (position < 0 || charsRemoved < 0 || charsAdded < 0 || position + charsAdded > m_document.characterCount() - 1)
        return false;
    const QTextBlock firstBlock = m_document.findBlock(position);
    if (!firstBlock.isValid() || firstBlock.blockNumber() >= m_count)
        return false;
    const qsizetype first = firstBlock.blockNumber();
    const qsizetype offset = position - firstBlock.position();

    // The old line in which the removed units end, and where in it.
    qsizetype chunk = 0;
    qsizetype index = first;
    while (chunk < m_chunks.size() && index >= m_chunks[chunk].size()) {
        index -= m_chunks[chunk].size();
        ++chunk;
    }
    if (chunk == m_chunks.size() || offset > lengthOf(m_chunks[chunk][index]))
        return false;
    const Line &firstLine = m_chunks[chunk][index];
    qsizetype last = first;
    qsizetype endOffset = offset + charsRemoved;
    for (;;) {
        const qsizetype length = lengthOf(m_chunks[chunk][index]);
        if (endOffset <= length)
            break;
        endOffset -= length + 1;
        if (++last >= m_count)
            return false;
        if (++index == m_chunks[chunk].size()) {
            ++chunk;
            index = 0;
        }
    }
    const Line &lastLine = m_chunks[chunk][index];

    const QString inserted = documentRange(m_document, position, position + charsAdded);
    const QList<QStringView> parts = QStringView(inserted).split(blockSeparator);
    QList<Line> lines;
    Line line = slice(firstLine, 0, offset);
    join(line, pieces(parts.first().toString()));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        lines.append(std::move(line));
        line = pieces(parts.at(i).toString());
    }
    join(line, slice(lastLine, endOffset, lengthOf(lastLine)));
    lines.append(std::move(line));

    const qsizetype removed = last - first + 1;
    const qsizetype newCount = m_document.blockCount();
    if (m_count - removed + lines.size() != newCount || lengthOf(lines.first()) != firstBlock.length() - 1)
        return false;
    if (lines.size() > 1
        && lengthOf(lines.last()) != m_document.findBlockByNumber(int(first + lines.size() - 1)).length() - 1)
        return false;
    splice(first, removed, lines);
    m_count = newCount;
    return true;
}

void DocumentMirror::splice(qsizetype first, qsizetype removed, const QList<Line> &lines)
{
    // The chunks that hold blocks first .. first + removed - 1 (or the one to insert into).
    qsizetype begin = 0;
    qsizetype base = 0;
    while (begin + 1 < m_chunks.size() && base + m_chunks[begin].size() <= first) {
        base += m_chunks[begin].size();
        ++begin;
    }
    qsizetype end = begin + 1;
    qsizetype covered = base + m_chunks[begin].size();
    while (end < m_chunks.size() && covered < first + removed) {
        covered += m_chunks[end].size();
        ++end;
    }

    QList<Line> merged;
    for (qsizetype c = begin; c < end; ++c)
        merged.append(m_chunks[c]);
    merged.remove(first - base, removed);
    merged.insert(first - base, lines.size(), Line());
    for (qsizetype i = 0; i < lines.size(); ++i)
        merged[first - base + i] = lines[i];

    Blocks replacement;
    for (qsizetype at = 0; at < merged.size(); at += ChunkSize)
        replacement.append(merged.mid(at, ChunkSize));
    m_chunks.remove(begin, end - begin);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        m_chunks.insert(begin + i, replacement[i]);
    if (m_chunks.isEmpty())
        m_chunks.append(QList<Line>());
}

} // namespace tess
