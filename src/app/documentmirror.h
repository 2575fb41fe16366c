#pragma once
// A copy of the editor pane's block texts, kept in step with its document edit by edit, so
// that another thread can have the pane's lines without the GUI thread walking the whole
// document (at 50 MB that walk takes most of a second). The texts lie in chunks that a
// copy shares until an edit touches them: a copy costs the chunk list, an edit one chunk.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextBlock;
class QTextDocument;

namespace tess {

class DocumentMirror : public QObject
{
    Q_OBJECT
public:
    using Blocks = QList<QList<QString>>;
    static constexpr qsizetype ChunkSize = 1024;

    explicit DocumentMirror(QTextDocument &document, QObject *parent = nullptr);

    // Every block's raw text, in order; cheap to take and safe to hand to another thread.
    Blocks blocks() const { return m_chunks; }
    // The pane's lines as MemoBinding::captureLines reads them: each block's text mapped
    // back to editor text, an empty last block left out.
    static QStringList lines(const Blocks &blocks);

private:
    void changed(int position, int charsRemoved, int charsAdded);
    void rebuild();
    // Edits a block's mirrored text in place, for a change within that one block; false when
    // the change is too large for that or the mirror does not match the block.
    bool patch(const QTextBlock &block, int position, int charsRemoved, int charsAdded);
    void splice(qsizetype first, qsizetype removed, const QList<QString> &texts);

    QTextDocument &m_document;
    Blocks m_chunks;
    qsizetype m_count = 0;
};

} // namespace tess
