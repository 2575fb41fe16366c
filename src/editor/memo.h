#pragma once
// The editor pane: a plain-text editor whose text uses CR LF line breaks, with
// the line operations the rest of the program relies on.

#include "textview.h"
#include "userinput.h"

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
    // setText as one edit of the user's, which one undo takes back whole.
    void replaceText(const QString &text);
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

// The rules the pane applies to what the user enters.
struct TMemoInput
{
    CharCase charCase = CharCase::Normal;
    qsizetype maxLength = 0;
    // Enter (alone or with Shift) breaks the line; Ctrl+Enter always does.
    bool wantReturns = true;
};

class TMemo : public editor::TextView
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    TMemoStrings &lines() { return m_lines; }
    const TMemoStrings &lines() const { return m_lines; }

    const TMemoInput &input() const { return m_input; }
    void setInput(const TMemoInput &input) { m_input = input; }

    // Puts text at the cursor, over the selection, as the user's input (userInput()).
    // False when none of it fitted; the pane is then unchanged.
    bool insertUserText(QStringView text);
    using TextView::insertUserText;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // Editor-text length of the document range from position, length positions long.
    qsizetype editorLengthOf(int position, int length) const;

    TMemoStrings m_lines;
    TMemoInput m_input;
};

} // namespace tess
