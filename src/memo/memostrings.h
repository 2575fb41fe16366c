#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tess {

class CodePage;
class TMemo;
class TextLines;

// The editor pane's lines: a view over the pane's text, holding no state of its own.
class TMemoStrings
{
public:
    explicit TMemoStrings(TMemo &memo)
        : m_memo(memo)
    {
    }

    // The editor text exactly as the pane holds it, CR LF between lines.
    QString text() const;
    // text() in codePage, no byte-order mark: what Save writes and Render hands over.
    QByteArray toBytes(const CodePage &codePage) const;
    // Normalises line breaks and replaces the whole content, unless that leaves the text
    // as it is (then caret, selection, scroll position and modified state stay alone).
    // Raises EInvalidOperation when the text exceeds the pane's capacity; the pane keeps its content.
    void setText(const QString &text);
    // setText as one edit of the user's, which one undo takes back whole.
    void replaceText(const QString &text);
    // Length of text() in UTF-16 units, without building it.
    qsizetype length() const;
    int count() const;
    // Line index, whole, without its break; empty for an index outside the lines.
    QString strings(int index) const;
    void insert(int index, const QString &line);
    int add(const QString &line);
    // As clear() and add() of each line, in one pass.
    void assign(const QStringList &lines);
    // The same for lines the state reader joined (JoinedLines); tooLarge raises as assign
    // does after setting what fitted.
    void assignJoined(QString text, bool tooLarge);
    void clear();
    // The lines themselves, for reading without a copy.
    const TextLines &buffer() const;

private:
    friend class TMemoUpdate;
    TMemo &m_memo;
};

} // namespace tess
