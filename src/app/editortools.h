#pragma once

#include <QInputDialog>
#include <QObject>
#include <QPointer>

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
    // Asks for a line and an optional column ("120" or "120:7").
    void askForLine();
    // Puts the caret at line and column, both from 1 (a column of 0 or less: the line's start),
    // scrolls it into view and gives the pane the focus.
    void goTo(int line, int column);

    // Null until first shown.
    FindWindow *findWindow() const { return m_find; }
    QInputDialog *linePrompt() const { return m_prompt; }

private:
    TMemo &m_memo;
    QWidget &m_window;
    FindWindow *m_find = nullptr;
    QPointer<QInputDialog> m_prompt;
};

} // namespace tess
