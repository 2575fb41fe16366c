#pragma once

#include <QInputDialog>
#include <QObject>
#include <QPointer>

#include "charactercolumns.h"

class QKeyEvent;

namespace tess {

class FindWindow;
class TMemo;

// Keys of the editor pane beyond typing: Ctrl+F finds, Ctrl+H replaces, Ctrl+G goes to a line.
class EditorTools : public QObject
{
    Q_OBJECT
public:
    EditorTools(TMemo &memo, QWidget &window);
    ~EditorTools() override;

    // Acts on a key the pane left unused while it has the focus; true when it did.
    bool handleKey(const QKeyEvent &event);

    void showFind(bool replacing);
    // Asks for a line and an optional column in characters ("120" or "120:7"); input it
    // cannot take keeps it open with a word on what it takes.
    void askForLine();
    // Puts the caret at line and column, both from 1, the column in UTF-16 units as the web
    // engine counts an error's (0 or less: the line's start), never inside a character; the
    // line comes to the middle of the view and the pane gets the focus.
    void goTo(int line, int column);
    // The same with the column in characters (grapheme clusters), as the prompt takes it.
    // Past the last line or the line's end: there.
    void goToCharacter(qint64 line, qint64 column);

    // Characters (grapheme clusters) between the start of position's line and position, counting
    // at most `budget` units not counted before; none when more are needed (ask again).
    std::optional<qint64> characterColumn(int position, int budget) { return m_columns.column(position, budget); }

    // Null until first shown.
    FindWindow *findWindow() const { return m_find; }
    QInputDialog *linePrompt() const { return m_prompt; }

private:
    void place(int position);

    TMemo &m_memo;
    QWidget &m_window;
    editor::CharacterColumns m_columns;
    FindWindow *m_find = nullptr;
    QPointer<QInputDialog> m_prompt;
};

} // namespace tess
