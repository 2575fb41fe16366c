/*
 * Lets the mouse set the width of the control on the left. A press lays a pattern bar over the
 * parent, moves shift only that bar, and the release removes it and emits moved for a receiver to
 * act on. m_bar is also the drag's state: it is non-null from the press until endDrag.
 */
#include "splitter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tess {

namespace {

// A black-and-white checkerboard the size of the splitter, drawn over whatever lies below.
class PatternBar : public QWidget
{
public:
    explicit PatternBar(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("SplitterBar"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The pattern paints only its black dots and leaves the gaps as they were, hence the white
        // first.
        p.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

} // namespace

TSplitter::TSplitter(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

int TSplitter::widthFor(int mouseX) const
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a start width of 393, a press at 395 and the mouse at 295 the width is 293;
    // with a minimum of 1, the far left clamps to 1 and snaps to 0.
    int width = std::clamp(m_startWidth + (mouseX - m_pressX), m_minSize, std::max(m_minSize, m_maxWidth));
    if (width <= 1)
        width = 0; // snap
    return width;
}

void TSplitter::placeBar(int width)
{
    m_newWidth = width;
    const int left = m_control ? m_control->x() + width : x();
    m_bar->setGeometry(left, y(), this->width(), height());
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_control || m_control->isHidden() || isDragging())
        return;
    QWidget *host = parentWidget();
    m_pressX = qRound(event->scenePosition().x());
    m_startWidth = m_control->width();
    // Everything but the splitter and MinSize pixels for the pane on the right.
    m_maxWidth = host->width() - m_minSize - width() - m_control->width() + m_startWidth;
    m_bar = new PatternBar(host);
    placeBar(m_startWidth);
    m_bar->show();
    m_bar->raise();
    // Esc reaches the drag only through the focused control, and only through one of ours:
    // inside the browser pane the page has the keys.
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_keyControls.contains(focus)) {
        m_keyWatched = focus;
        focus->installEventFilter(this);
    }
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (isDragging())
        placeBar(widthFor(qRound(event->scenePosition().x())));
}

void TSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isDragging() || event->button() != Qt::LeftButton)
        return;
    const int width = widthFor(qRound(event->scenePosition().x()));
    // Ended first, so that a slot laying out the window finds no drag under way.
    endDrag();
    Q_EMIT moved(width);
}

bool TSplitter::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        cancelDrag();
    return QWidget::event(event);
}

bool TSplitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_keyWatched && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    return false;
}

// Emits nothing, so the width stays; moves and the release that still follow are ignored.
void TSplitter::cancelDrag()
{
    endDrag();
}

void TSplitter::endDrag()
{
    if (!m_bar)
        return;
    // Null as well when the watched control was destroyed during the drag.
    if (m_keyWatched)
        m_keyWatched->removeEventFilter(this);
    m_keyWatched = nullptr;
    delete m_bar;
    m_bar = nullptr;
}

} // namespace tess
