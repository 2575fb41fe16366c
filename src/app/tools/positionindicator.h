#pragma once

#include <QPushButton>
#include <QTimer>

namespace tess {

class EditorTools;
class TMemo;

// The caret's line and column ("Ln 12, Col 5", the column in characters) at the right end of
// the button bar's free space, beside the Render button. Counted only while shown, and from
// what the last count left, a slice at a time: a key in a line of sixteen million units costs no
// more with it, and where a long stretch is not counted yet ("Col …") the rest is counted
// between events and the column shown once known.
// A click asks for a line to go to. It takes no keyboard focus.
class PositionIndicator : public QPushButton
{
    Q_OBJECT
public:
    PositionIndicator(TMemo &memo, EditorTools &tools, QWidget &buttonBar);

    // Places it left of before, ending a gap short of it, and no further left than after.
    void place(const QRect &after, const QRect &before);
    // Counts the caret's place again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TMemo &m_memo;
    EditorTools &m_tools;
    QRect m_after;
    QRect m_before;
    QTimer m_counting;
};

} // namespace tess
