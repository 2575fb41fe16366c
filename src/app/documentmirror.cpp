#include "documentmirror.h"

#include "documenttext.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace tess {

DocumentMirror::DocumentMirror(QTextDocument &document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    rebuild();
    connect(&m_document, &QTextDocument::contentsChange, this, &DocumentMirror::changed);
}

namespace {

// The characters fromDocumentText maps; a text without them is its own editor text.
bool needsMapping(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() == 0x2029 || (c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF);
    });
}

} // namespace

QStringList DocumentMirror::lines(const Blocks &blocks)
{
    qsizetype count = 0;
    for (const QList<QString> &chunk : blocks)
        count += chunk.size();
    QStringList out;
    out.reserve(count);
    for (const QList<QString> &chunk : blocks) {
        // Shared, not copied: nearly every line is its own editor text.
        for (const QString &text : chunk)
            out.append(needsMapping(text) ? fromDocumentText(text, 0) : text);
    }
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

void DocumentMirror::rebuild()
{
    m_chunks.clear();
    QList<QString> chunk;
    chunk.reserve(ChunkSize);
    for (QTextBlock b = m_document.begin(); b.isValid(); b = b.next()) {
        if (chunk.size() == ChunkSize) {
            m_chunks.append(std::move(chunk));
            chunk = {};
            chunk.reserve(ChunkSize);
        }
        chunk.append(b.text());
    }
    m_chunks.append(std::move(chunk));
    m_count = m_document.blockCount();
}

void DocumentMirror::changed(int position, int charsRemoved, int charsAdded)
{
    // Every change lies within [position, position + charsAdded] of the new text, so the
    // blocks from first to last replace as many old ones as the count says went.
    const QTextBlock lastBlock = m_document.lastBlock();
    QTextBlock firstBlock = m_document.findBlock(position);
    if (!firstBlock.isValid())
        firstBlock = lastBlock;
    QTextBlock endBlock = m_document.findBlock(position + charsAdded);
    if (!endBlock.isValid())
        endBlock = lastBlock;
    const qsizetype first = firstBlock.blockNumber();
    const qsizetype last = endBlock.blockNumber();
    const qsizetype newCount = m_document.blockCount();
    const qsizetype removed = (last - first + 1) - (newCount - m_count);
    if (last < first || removed < 0 || first + removed > m_count) {
        rebuild();
        return;
    }
    if (first == last && removed == 1 && patch(firstBlock, position, charsRemoved, charsAdded))
        return;
    QList<QString> texts;
    texts.reserve(last - first + 1);
    for (QTextBlock b = firstBlock; b.isValid() && texts.size() < last - first + 1; b = b.next())
        texts.append(b.text());
    splice(first, removed, texts);
    m_count = newCount;
}

bool DocumentMirror::patch(const QTextBlock &block, int position, int charsRemoved, int charsAdded)
{
    // Copying a whole megabyte-long line for every key would cost more than the key itself.
    constexpr int MaxPatch = 4096;
    if (charsAdded > MaxPatch)
        return false;
    const qsizetype index = block.blockNumber();
    qsizetype chunk = 0;
    qsizetype base = 0;
    while (chunk < m_chunks.size() && base + m_chunks[chunk].size() <= index) {
        base += m_chunks[chunk].size();
        ++chunk;
    }
    if (chunk == m_chunks.size())
        return false;
    QString &text = m_chunks[chunk][index - base];
    const qsizetype offset = position - block.position();
    if (offset < 0 || offset + charsRemoved > text.size()
        || text.size() - charsRemoved + charsAdded != block.length() - 1)
        return false;
    QString added(charsAdded, Qt::Uninitialized);
    for (int i = 0; i < charsAdded; ++i)
        added[i] = m_document.characterAt(position + i);
    text.replace(offset, charsRemoved, added);
    return true;
}

void DocumentMirror::splice(qsizetype first, qsizetype removed, const QList<QString> &texts)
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

    QList<QString> merged;
    for (qsizetype c = begin; c < end; ++c)
        merged.append(m_chunks[c]);
    merged.remove(first - base, removed);
    merged.insert(first - base, texts.size(), QString());
    for (qsizetype i = 0; i < texts.size(); ++i)
        merged[first - base + i] = texts[i];

    Blocks replacement;
    for (qsizetype at = 0; at < merged.size(); at += ChunkSize)
        replacement.append(merged.mid(at, ChunkSize));
    m_chunks.remove(begin, end - begin);
    for (qsizetype i = 0; i < replacement.size(); ++i)
        m_chunks.insert(begin + i, replacement[i]);
    if (m_chunks.isEmpty())
        m_chunks.append(QList<QString>());
}

} // namespace tess
