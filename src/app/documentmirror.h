#pragma once
// A copy of the editor pane's block texts, kept in step with its document edit by edit, so
// that another thread can have the pane's lines without the GUI thread walking the whole
// document (at 50 MB that walk takes most of a second). The texts lie in chunks that a
// copy shares until an edit touches them: a copy costs the chunk list, an edit one chunk.
// A line's text lies in pieces of a few thousand units, so an edit in a line of megabytes,
// a break in it or the joining of two such lines copies pieces, never the line.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextDocument;

namespace tess {

class DocumentMirror : public QObject
{
    Q_OBJECT
public:
    using Line = QList<QString>; // pieces, none empty
    using Blocks = QList<QList<Line>>;
    static constexpr qsizetype ChunkSize = 1024;
    static constexpr qsizetype DefaultPieceLength = 8192;

    // Pieces are cut pieceLength long and joined while they stay within twice that.
    explicit DocumentMirror(QTextDocument &document, QObject *parent = nullptr,
                            qsizetype pieceLength = DefaultPieceLength);

    // Every block's raw text, in order; cheap to take and safe to hand to another thread.
    Blocks blocks() const { return m_chunks; }
    // The pane's lines as MemoBinding::captureLines reads them: each block's text mapped
    // back to editor text, an empty last block left out.
    static QStringList lines(const Blocks &blocks);

private:
    void changed(int position, int charsRemoved, int charsAdded);
    // The edit from the mirrored lines and the inserted text alone; false when they do not
    // add up to the document.
    bool follow(int position, int charsRemoved, int charsAdded);
    void rebuild();
    Line pieces(const QString &text) const;
    // Adds more's pieces to line, the two at the seam joined while short enough.
    void join(Line &line, const Line &more) const;
    void splice(qsizetype first, qsizetype removed, const QList<Line> &lines);

    QTextDocument &m_document;
    qsizetype m_pieceLength;
    Blocks m_chunks;
    qsizetype m_count = 0;
};

} // namespace tess
