#pragma once
// The bar between the editor pane and the browser pane. A drag shows a patterned
// bar and resizes nothing until the button is released; Esc cancels it.

#include <QPointer>
#include <QWidget>

namespace tess {

class TSplitter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 3;

    explicit TSplitter(QWidget *parent = nullptr);

    // The control on the left whose width the splitter sets.
    void setControl(QWidget *control) { m_control = control; }
    int minSize() const { return m_minSize; }
    void setMinSize(int minSize) { m_minSize = minSize; }
    // The controls on which a drag watches for Esc while one of them has the focus.
    void setKeyControls(QList<QWidget *> controls) { m_keyControls = std::move(controls); }

    bool isDragging() const { return m_bar != nullptr; }
    void cancelDrag();

Q_SIGNALS:
    // The new width of the control, once a drag has been released.
    void moved(int width);

protected:
    // A modal box over the window (an error shown, for one) ends a drag.
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int widthFor(int mouseX) const;
    void placeBar(int width);
    void endDrag();

    QWidget *m_control = nullptr;
    int m_minSize = 1;
    QList<QWidget *> m_keyControls;
    QPointer<QWidget> m_keyWatched;
    QWidget *m_bar = nullptr;
    int m_pressX = 0;
    int m_startWidth = 0;
    int m_maxWidth = 0;
    int m_newWidth = 0;
};

} // namespace tess
