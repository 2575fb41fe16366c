#pragma once
// The editor text as lines (the text split at each CR LF), kept in blocks of lines that are
// shared copy-on-write: copying a TextLines is a snapshot that costs one reference count,
// and later edits to either copy leave the other as it was. Each copy belongs to one thread
// at a time; copies may be read and edited on different threads.
//
// A line that came in with the text and was never edited is a slice of that text, so building
// the lines copies no unit and makes one allocation per block, not per line. An edited line,
// and a line longer than a piece, is a list of pieces of at most pieceSize units, each shared
// on its own: an edit anywhere in a long line copies the pieces it touches, not the line.

#include <QByteArray>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace tess {

class CodePage;

struct TextCursor
{
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const TextCursor &, const TextCursor &) = default;
    friend auto operator<=>(const TextCursor &, const TextCursor &) = default;
};

class TextLines
{
public:
    static constexpr qsizetype blockLines = 64;
    static constexpr qsizetype pieceSize = 4096;

    // One empty line.
    TextLines();
    // The text with each CR LF, lone CR and lone LF as a line break, up to its first U+0000.
    // The lines are slices of text itself (no copy); hand it over with std::move.
    static TextLines fromText(QString text);

    TextLines(const TextLines &other);
    TextLines &operator=(const TextLines &other);
    TextLines(TextLines &&other) noexcept;
    TextLines &operator=(TextLines &&other) noexcept;
    ~TextLines();

    // Lines, counting an empty last one: never less than one.
    qsizetype lineCount() const { return m_lineCount; }
    qsizetype lineLength(qsizetype line) const;
    // The text's length in units, each line break counting breakLength.
    qsizetype length(int breakLength = 2) const { return m_units + breakLength * (m_lineCount - 1); }

    QString line(qsizetype line) const;
    // Units [from, from + count) of a line, clamped to it.
    QString lineSlice(qsizetype line, qsizetype from, qsizetype count) const;
    char16_t at(TextCursor c) const;
    // The whole text, lines joined by CR LF.
    QString text() const;
    QString text(TextCursor from, TextCursor to) const;
    // The same text appended to out, with no string of its own in between.
    void appendText(QString &out, TextCursor from, TextCursor to) const;
    // The whole text in codePage, converted in one pass without holding the text whole.
    QByteArray toBytes(const CodePage &codePage) const;

    // Calls f(QStringView) with a line's units in order, in pieces, without copying them.
    template <typename F>
    void forEachPiece(qsizetype line, F &&f) const;
    // Calls visit(line, pieces) for each line from first on (down to line 0 when backward),
    // until it returns false: one walk over the lines, no lookup per line, no unit copied.
    using LineVisit = std::function<bool(qsizetype line, const std::vector<QStringView> &pieces)>;
    void forEachLine(qsizetype first, bool backward, const LineVisit &visit) const;
    // As forEachLine forward, but count lines at a time where they lie one after another, each
    // but the last followed by one line break, in the string they were read from: pieces is then
    // one view of them all, breaks included. A line held in pieces comes alone (count 1).
    using StretchVisit = std::function<bool(qsizetype line, qsizetype count, const std::vector<QStringView> &pieces)>;
    void forEachStretch(qsizetype first, const StretchVisit &visit) const;

    // A position counts units from the start of the text, each line break counting
    // breakLength (two for CR LF; the editor's view counts one); one inside a line break maps
    // to the end of its line.
    qsizetype position(TextCursor c, int breakLength = 2) const;
    TextCursor cursor(qsizetype position, int breakLength = 2) const;
    // The nearest cursor in the text.
    TextCursor clamp(TextCursor c) const;

    // The structure's invariants (see ARCHITECTURE.md), checked in full: a description of the
    // first that does not hold, or an empty string. For tests and the fuzzer; linear in the text.
    QString check() const;

    // The four edit primitives. Cursors must lie in the text; inserted text holds no CR,
    // LF or U+0000. Each either happens or, when it throws (an allocation that fails), leaves
    // the lines as they were.
    void insertText(TextCursor at, QStringView text);
    void removeText(TextCursor at, qsizetype count); // within one line
    void wrapLine(TextCursor at); // the rest of the line becomes the next line
    void unwrapLine(qsizetype line); // joins line to the one before it
    // The fifth, for edits of many lines: the text [from, to) becomes with's text, in one splice
    // that shares every block lying wholly outside the two boundary lines (of this and of
    // with) and rebuilds the index once. Linear in the blocks, not the lines or units.
    void replace(TextCursor from, TextCursor to, const TextLines &with);
    // The text [from, to) as lines of its own, sharing the blocks that lie wholly inside.
    TextLines slice(TextCursor from, TextCursor to) const;

private:
    struct Block;
    struct BlockList;
    struct Builder;
    struct Found
    {
        qsizetype block;
        qsizetype index; // in the block
    };

    Found find(qsizetype line) const;
    void views(qsizetype line, std::vector<QStringView> &out) const;
    Block &editBlock(qsizetype block);
    void wrapInPlace(TextCursor at);
    void unwrapInPlace(qsizetype line);
    void balance(qsizetype block);

    QSharedDataPointer<BlockList> m_blocks;
    qsizetype m_lineCount = 1;
    qsizetype m_units = 0;
};

// The lines as the editor pane's lines object counts them (an empty last line left out), as
// the state file stores them.
QStringList paneLines(const TextLines &lines);

template <typename F>
void TextLines::forEachPiece(qsizetype line, F &&f) const
{
    std::vector<QStringView> parts;
    views(line, parts);
    for (QStringView v : parts)
        f(v);
}

} // namespace tess
