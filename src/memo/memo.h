#pragma once
// The editor pane: a plain-text editor whose text uses CR LF line breaks, with
// the line operations the rest of the program relies on.

#include "editortext.h"
#include "textlines.h"
#include "memostrings.h"
#include "textview.h"
#include "userinput.h"

#include <algorithm>

namespace tess {

// The rules the pane applies to what the user enters.
struct TMemoInput
{
    CharCase charCase = CharCase::Normal;
    qsizetype maxLength = 0;
    // Enter (alone or with Shift) breaks the line; Ctrl+Enter always does.
    bool wantReturns = true;
};

// A place in the editor text: line and column from 0, the column in UTF-16 units of the line.
struct TextPlace
{
    int line = 0;
    qsizetype column = 0;
    friend bool operator==(const TextPlace &, const TextPlace &) = default;
};

class TMemo : public editor::TextView
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    TMemoStrings &lines() { return m_lines; }
    const TMemoStrings &lines() const { return m_lines; }

    // The most editor-text units the pane takes (memoCapacity unless set lower); more is
    // refused by the lines and cut off from what the user enters.
    qsizetype capacity() const { return m_capacity; }
    void setCapacity(qsizetype units) { m_capacity = std::min(units, memoCapacity); }

    const TMemoInput &input() const { return m_input; }
    void setInput(const TMemoInput &input) { m_input = input; }

    // Puts text at the cursor, over the selection, as the user's input (userInput()).
    // False when none of it fitted; the pane is then unchanged.
    bool insertUserText(QStringView text);
    using TextView::insertUserText;

    TextPlace caretPlace() const;
    TextPlace anchorPlace() const;
    // Selects from anchor to caret (just the caret when they are equal), each clamped to the
    // text, and scrolls the caret into view.
    void select(TextPlace anchor, TextPlace caret);
    // Replaces [from, to) with text, its line breaks normalised, as one undo step; the caret
    // ends after it. Raises EInvalidOperation when the pane could not hold the result.
    void replaceRange(TextPlace from, TextPlace to, QStringView text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // Editor-text length of the view's positions [from, to): a line break is two units there.
    qsizetype editorLengthOf(int from, int to) const;
    int positionOf(TextPlace place) const;
    TextPlace placeOf(int position) const;

    TMemoStrings m_lines;
    TMemoInput m_input;
    qsizetype m_capacity = memoCapacity;
};

} // namespace tess
