#pragma once
// The editor pane: a plain-text editor whose text uses CR LF line breaks, with
// the line operations the rest of the program relies on.

#include "textview.h"

#include <QByteArray>
#include <QString>

namespace tess {

class CodePage;
class TMemo;

// The editor pane's lines: a view over the pane's text, holding no state of its own.
class TMemoStrings
{
public:
    explicit TMemoStrings(TMemo &memo) : m_memo(memo) {}

    // The editor text exactly as the pane holds it, CR LF between lines.
    QString text() const;
    // text() in codePage, no byte-order mark: what Save writes and Render hands over.
    QByteArray toBytes(const CodePage &codePage) const;
    // Normalises line breaks and replaces the whole content, unless that leaves the text
    // as it is (then caret, selection, scroll position and modified state stay alone).
    // Raises EInvalidOperation when the text exceeds memoCapacity; the pane keeps its content.
    void setText(const QString &text);
    // Length of text() in UTF-16 units, without building it.
    qsizetype length() const;
    int count() const;
    // Line index, whole, without its break; empty for an index outside the lines.
    QString strings(int index) const;
    void insert(int index, const QString &line);
    int add(const QString &line);
    void clear();

private:
    friend class TMemoUpdate;
    TMemo &m_memo;
};

// Batches line operations: the pane lays its text out once, when the last update ends,
// instead of after every line. Nests.
class TMemoUpdate
{
public:
    explicit TMemoUpdate(TMemoStrings &lines);
    ~TMemoUpdate();
    TMemoUpdate(const TMemoUpdate &) = delete;
    TMemoUpdate &operator=(const TMemoUpdate &) = delete;

private:
    TMemo &m_memo;
    bool m_undoWas;
};

class TMemo : public editor::TextView
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    TMemoStrings &lines() { return m_lines; }
    const TMemoStrings &lines() const { return m_lines; }

private:
    TMemoStrings m_lines;
};

} // namespace tess
