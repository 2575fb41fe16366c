#pragma once

#include <QPushButton>

class QToolButton;

namespace tess {

// The count of the current document's script errors, in the button bar's free space
// between the Save and the Render button; hidden while there are none. It takes no
// keyboard focus, so the window's tab order stays as it is. A right click, or the small arrow
// beside the count, asks for the list of errors.
class ErrorIndicator : public QPushButton
{
    Q_OBJECT
public:
    explicit ErrorIndicator(QWidget *parent);

    void setCount(int count);
    int count() const { return m_count; }
    // Places it right of one button and keeps it clear of the other.
    void place(const QRect &after, const QRect &before);
    QToolButton *arrow() const { return m_arrow; }

Q_SIGNALS:
    // Where the list should open, in global coordinates.
    void listRequested(const QPoint &at);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_arrow;
    int m_count = 0;
    QRect m_after;
    QRect m_before;
};

} // namespace tess
