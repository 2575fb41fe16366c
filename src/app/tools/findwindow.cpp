/*
 * Runs the find and replace window: its fields become a SearchPattern, EditorSearch applies that
 * to the pane, and the outcome is reported with a count such as "3 of 41". The count is made on a
 * worker thread from a snapshot of the text and comes back as a queued call, which is dropped if
 * m_generation has moved on since. A count is reused while m_revision, the needle and the options
 * that decide what matches stay the same. Marks, a transparent child of the pane's viewport,
 * paints the other matches from the same fields.
 */
#include "findwindow.h"

#include "application.h"
#include "editorsearch.h"
#include "exceptions.h"
#include "frameextents.h"
#include "memo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <limits>

namespace tess {

namespace {
// Matches counted for "3 of 41", at most; past it the count says so.
constexpr size_t countLimit = 200000;
// Matches marked in the view in one paint, at most.
constexpr int markLimit = 2000;
} // namespace

// Tries the right of the main window, then its left, then below it, and takes the first with room
// for the whole window. The sizes include the window frame.
QRect placeToolWindow(const QRect &screen, const QRect &main, const QRect &editor, const QSize &wanted)
{
    const int w = wanted.width();
    const int h = wanted.height();
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // taller than the screen, which std::clamp does not allow. On a screen from 0 to 1079, a
    // window 300 high starts at 780 at the lowest.
    const int top = std::clamp(main.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - h));
    // QRect's right() is the last pixel inside, so the difference is the free width: 1919 - 1499
    // leaves 420 pixels, and a window 400 wide goes to x 1500.
    if (screen.right() - main.right() >= w)
        return {main.right() + 1, top, w, h};
    if (main.left() - screen.left() >= w)
        return {main.left() - w, top, w, h};
    const int left = std::clamp(main.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - w));
    if (screen.bottom() - main.bottom() >= h)
        return {left, main.bottom() + 1, w, h};
    // Over the browser pane, at its top right; the editor stays in sight.
    const int x = std::max(editor.right() + 1, std::min(main.right() + 1, screen.right() + 1) - w);
    const int y = std::clamp(editor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - h));
    return {x, y, w, h};
}

// Marks every match in the pane's view, over the text, the current one left to the pane.
class FindWindow::Marks : public QWidget
{
public:
    Marks(TMemo &memo, FindWindow &window)
        : QWidget(memo.viewport())
        , m_memo(memo)
        , m_window(window)
    {
        // The widget covers the whole viewport, so without this it would take the clicks meant for
        // the text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(memo.viewport()->rect());
        // The find window filters the viewport's events to keep this widget at the viewport's
        // size, as no layout does so.
        memo.viewport()->installEventFilter(&window);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read from the fields at each paint, so a repaint is enough to bring the marks in line
        // with a changed needle or option.
        const SearchPattern p = m_window.pattern(false);
        if (p.isEmpty())
            return;
        const LinesOf lines(m_memo.lines().buffer());
        const editor::Document &doc = *m_memo.document();
        const int w = width();
        const int rowHeight = std::max(1, m_memo.positionRect(0).height());
        // What a match starting before a row's first visible unit may reach into it.
        qsizetype reach = 0;
        // Segments of 3 and 5 units give a reach of 4 + 6 = 10. A regular expression has no length
        // to go by, so its reach stays 0.
        if (!p.isRegularExpression()) {
            for (const QString &s : p.segments())
                reach += s.size() + 1;
        }
        const int selStart = m_memo.textCursor().selectionStart();
        const int selEnd = m_memo.textCursor().selectionEnd();
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Active, QPalette::Highlight);
        fill.setAlpha(70);
        QColor edge = fill;
        edge.setAlpha(200);
        painter.setPen(edge);
        int marked = 0;
        int covered = -1; // the last position searched
        // Goes down the view row by row and searches the positions between its left and right
        // edges, so the cost follows what is visible and not the length of the text.
        for (int y = 0; y < height() && marked < markLimit; y += rowHeight) {
            int a = m_memo.positionAt(QPoint(0, y));
            int b = m_memo.positionAt(QPoint(w, y));
            if (b < a)
                std::swap(a, b);
            // A row that ends no further than the last one searched has nothing new, as when
            // several steps give the same position.
            if (b <= covered)
                continue;
            // Steps back by reach but not into what was searched already, or matches would be
            // marked twice. With a reach of 10 and a row starting at 500, the search starts at
            // 490, or at 496 if 495 was covered.
            const int from = std::max(covered + 1, int(std::max<qsizetype>(0, a - reach)));
            covered = b;
            const TextCursor start = doc.cursorAt(from);
            const TextCursor until = doc.cursorAt(b);
            SearchPlace at{start.line, start.column};
            while (marked < markLimit) {
                const auto m = findMatch(lines, p, at, false, SearchPlace{until.line, until.column});
                if (!m)
                    break;
                const int s = doc.positionOf({m->start.line, m->start.column});
                const int e = doc.positionOf({m->end.line, m->end.column});
                // The pane draws its own selection, so that match is left out here, though it
                // still counts towards the limit.
                if (s != selStart || e != selEnd)
                    mark(painter, s, e, w);
                ++marked;
                // An empty match, such as that of "^", ends where it starts; without the extra
                // column the same one would be found again until markLimit.
                at = m->end == m->start ? SearchPlace{m->end.line, m->end.column + 1} : m->end;
            }
        }
    }

private:
    // s and e are document positions and w is the view's width. A match on one row gets one box; a
    // longer one is painted as its first row to the edge, the full rows between, and the last row
    // up to its end.
    void mark(QPainter &painter, int s, int e, int w)
    {
        const QRect a = m_memo.positionRect(s);
        const QRect b = m_memo.positionRect(e);
        QRect r;
        if (a.top() == b.top()) {
            // An empty match still gets a box 2 pixels wide: with both ends at 40, it covers
            // pixels 40 and 41.
            r = QRect(QPoint(a.left(), a.top()), QPoint(std::max(a.left() + 2, b.left()) - 1, a.bottom()));
        } else {
            r = QRect(QPoint(a.left(), a.top()), QPoint(w - 1, a.bottom()));
            // When the two rows are adjacent this rectangle has no height, and nothing is painted.
            painter.fillRect(QRect(QPoint(0, a.bottom() + 1), QPoint(w - 1, b.top() - 1)),
                             painter.pen().color().lighter(150));
            painter.fillRect(QRect(QPoint(0, b.top()), QPoint(b.left(), b.bottom())),
                             painter.pen().color().lighter(150));
        }
        QColor fill = painter.pen().color();
        fill.setAlpha(70);
        painter.fillRect(r, fill);
        // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is
        // shrunk by one to keep the outline within the fill.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }

    TMemo &m_memo;
    FindWindow &m_window;
};

FindWindow::FindWindow(TMemo &memo, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_memo(memo)
    , m_search(new EditorSearch(memo, this))
    , m_find(new QLineEdit(this))
    , m_replace(new QLineEdit(this))
    , m_replaceLabel(new QLabel(QStringLiteral("Replace &with:"), this))
    , m_matchCase(new QCheckBox(QStringLiteral("Match &case"), this))
    , m_wholeWord(new QCheckBox(QStringLiteral("Whole w&ord"), this))
    , m_regex(new QCheckBox(QStringLiteral("Regular e&xpression"), this))
    , m_wrap(new QCheckBox(QStringLiteral("Wra&p around"), this))
    , m_next(new QPushButton(QStringLiteral("&Next"), this))
    , m_previous(new QPushButton(QStringLiteral("Pre&vious"), this))
    , m_replaceOne(new QPushButton(QStringLiteral("&Replace"), this))
    , m_replaceAll(new QPushButton(QStringLiteral("Replace &all"), this))
    , m_status(new QLabel(this))
    , m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("FindWindow"));
    setModal(false);
    // A needle or a replacement of any length: a pasted block is taken whole.
    m_find->setMaxLength(std::numeric_limits<int>::max());
    m_replace->setMaxLength(std::numeric_limits<int>::max());
    m_wrap->setChecked(true);
    // Makes Enter in a field press Next; Shift+Enter is handled in keyPressEvent.
    m_next->setDefault(true);
    auto *findLabel = new QLabel(QStringLiteral("&Find:"), this);
    findLabel->setBuddy(m_find);
    m_replaceLabel->setBuddy(m_replace);

    auto *grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_next, 0, 2);
    grid->addWidget(m_previous, 0, 3);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_replaceOne, 1, 2);
    grid->addWidget(m_replaceAll, 1, 3);
    auto *options = new QHBoxLayout;
    options->addWidget(m_matchCase);
    options->addWidget(m_wholeWord);
    options->addWidget(m_regex);
    options->addWidget(m_wrap);
    options->addStretch();
    grid->addLayout(options, 2, 0, 1, 4);
    auto *report = new QHBoxLayout;
    report->addWidget(m_status, 1);
    report->addWidget(m_count);
    grid->addLayout(report, 3, 0, 1, 4);
    m_status->setWordWrap(true);
    m_find->setMinimumWidth(220);

    connect(m_next, &QPushButton::clicked, this, &FindWindow::findNext);
    connect(m_previous, &QPushButton::clicked, this, &FindWindow::findPrevious);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindWindow::replaceOne);
    connect(m_replaceAll, &QPushButton::clicked, this, &FindWindow::replaceAll);
    connect(m_find, &QLineEdit::textChanged, this, &FindWindow::optionsChanged);
    // The wrap box is left out, because it changes where a search goes on and not which matches
    // there are, so count and marks stay valid.
    for (QCheckBox *box : {m_matchCase, m_wholeWord, m_regex})
        connect(box, &QCheckBox::toggled, this, &FindWindow::optionsChanged);
    // Makes showCount see that its last count belongs to an older text.
    connect(&memo, &TMemo::textChanged, this, [this] { ++m_revision; });
}

FindWindow::~FindWindow()
{
    // The jobs use this window to deliver their result, so it has to outlive them. The flag is set
    // first to shorten the wait; earlier jobs had theirs set when a newer one replaced them.
    if (m_cancel)
        *m_cancel = true;
    for (std::future<void> &job : m_jobs)
        job.wait();
}

SearchPattern FindWindow::pattern(bool backward) const
{
    SearchOptions o;
    o.matchCase = m_matchCase->isChecked();
    o.backward = backward;
    o.wrapAround = m_wrap->isChecked();
    o.wholeWord = m_wholeWord->isChecked();
    o.regularExpression = m_regex->isChecked();
    return SearchPattern(m_find->text(), o);
}

bool FindWindow::patternUsable(const SearchPattern &p)
{
    if (p.isValid())
        return true;
    m_status->setText(QStringLiteral("Regular expression: %1").arg(p.errorString()));
    clearCount();
    return false;
}

void FindWindow::optionsChanged()
{
    // Cleared before the check, since patternUsable writes the expression's error into the same
    // label.
    m_status->clear();
    clearCount();
    patternUsable(pattern(false));
    if (m_marks)
        m_marks->update();
}

void FindWindow::place()
{
    const QWidget *main = m_memo.window();
    const QScreen *screen = main->screen();
    if (!screen || main == this)
        return;
    winId(); // the frame is asked for on the native window
    const QMargins frame = expectedFrameExtents(windowHandle());
    const QRect editor(m_memo.mapToGlobal(QPoint(0, 0)), m_memo.size());
    const QRect outer =
        placeToolWindow(screen->availableGeometry(), main->frameGeometry(), editor, size().grownBy(frame));
    // setGeometry takes the area inside the frame, while the place was worked out with the frame
    // included.
    setGeometry(outer.marginsRemoved(frame));
}

void FindWindow::start(bool replacing)
{
    setWindowTitle(replacing ? QStringLiteral("Replace - Tessaline") : QStringLiteral("Find - Tessaline"));
    for (QWidget *w : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(m_replace),
                       static_cast<QWidget *>(m_replaceOne), static_cast<QWidget *>(m_replaceAll)})
        w->setVisible(replacing);
    const bool editable = !m_memo.isReadOnly();
    m_replaceOne->setEnabled(editable);
    m_replaceAll->setEnabled(editable);
    const TextPlace anchor = m_memo.anchorPlace();
    const TextPlace caret = m_memo.caretPlace();
    // A selection within one line is what the user means to find, unless it is huge.
    if (anchor.line == caret.line && anchor.column != caret.column && std::abs(anchor.column - caret.column) <= 1000)
        m_find->setText(m_memo.textCursor().selectedText());
    m_status->clear();
    clearCount();
    // place works from the window's size, so the size is settled first, after the replace row has
    // been shown or hidden.
    adjustSize();
    // A window already open stays where the user has moved it.
    if (!isVisible())
        place();
    if (!m_marks)
        m_marks = new Marks(m_memo, *this);
    m_marks->show();
    m_marks->raise();
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    m_find->selectAll();
}

void FindWindow::find(bool backward)
{
    const SearchPattern p = pattern(backward);
    if (!patternUsable(p))
        return;
    std::optional<SearchMatch> hit;
    Application::guard(this, [&] { hit = m_search->find(p); });
    report(hit);
    if (hit)
        showCount(p, *hit);
}

void FindWindow::findNext()
{
    find(false);
}

void FindWindow::findPrevious()
{
    find(true);
}

void FindWindow::replaceOne()
{
    // start set the buttons by the pane's state at that moment, which may have changed while the
    // window stayed open.
    if (m_memo.isReadOnly())
        return;
    const SearchPattern p = pattern(false);
    if (!patternUsable(p))
        return;
    std::optional<SearchMatch> hit;
    try {
        // The selection is replaced if it is a match, and the next match is then selected. With no
        // match selected, the first press just finds one and the second replaces it. A replacement
        // that does not fit throws before the text is changed.
        hit = m_search->replace(p, m_replace->text());
    } catch (const EInvalidOperation &e) {
        m_status->setText(e.message());
        return;
    }
    report(hit);
    if (hit)
        showCount(p, *hit);
}

void FindWindow::replaceAll()
{
    if (m_memo.isReadOnly())
        return;
    const SearchPattern p = pattern(false);
    if (!patternUsable(p))
        return;
    qsizetype count = 0;
    QString fault;
    try {
        count = m_search->replaceAll(p, m_replace->text());
    } catch (const EInvalidOperation &e) {
        fault = e.message();
    }
    // The places counted before belong to the old text.
    clearCount();
    m_status->setText(!fault.isEmpty() ? fault
                      : count == 1     ? QStringLiteral("1 replaced")
                                       : QStringLiteral("%1 replaced").arg(count));
}

void FindWindow::report(const std::optional<SearchMatch> &match)
{
    m_status->setText(!match           ? QStringLiteral("Not found")
                      : match->wrapped ? QStringLiteral("Wrapped around")
                                       : QString());
    if (!match)
        clearCount();
}

void FindWindow::showCount(const SearchPattern &p, const SearchMatch &match)
{
    // The options are packed as bits 1, 2 and 4: "a" with match case and regular expression gives
    // "5:a". Direction and wrapping are left out, as they do not change the set of matches.
    const QString key = QString::number(int(p.options().matchCase) | int(p.options().wholeWord) << 1 |
                                        int(p.options().regularExpression) << 2) +
                        u':' + m_find->text();
    // Set before the early return, so that a count still running is shown for the latest match
    // when it arrives, even if Next was pressed several times meanwhile.
    m_current = match.start;
    if (m_countedRevision == m_revision && key == m_countedKey) {
        if (!m_counting)
            showIndex();
        return;
    }
    m_countedRevision = m_revision;
    m_countedKey = key;
    m_counting = true;
    m_count->setText(QStringLiteral("Counting\u2026"));
    if (m_cancel)
        *m_cancel = true;
    // Each job gets a flag of its own; setting the old one back to false could let a cancelled job
    // go on. It is shared because the job may still read it after m_cancel points to the next.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Destroying a future from std::async waits for its thread, so just the finished ones are
    // removed here; dropping a running one would freeze the window.
    std::erase_if(m_jobs, [](const std::future<void> &f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    const quint64 generation = ++m_generation;
    // The job gets copies of the needle and the options and a snapshot of the text, so it reads no
    // widget from its thread.
    m_jobs.push_back(std::async(std::launch::async,
                                [this, generation, cancel = m_cancel, lines = m_memo.document()->buffer().snapshot(),
                                 text = m_find->text(), options = p.options()] {
                                    const SearchPattern pattern(text, options);
                                    std::vector<SearchPlace> starts;
                                    bool cut = false;
                                    forEachMatch(LinesOf(lines), pattern, [&](const SearchMatch &m) {
                                        if (*cancel)
                                            return false;
                                        // Tested before adding, so exactly 200000 matches are
                                        // shown as that number, and one more makes it "more than
                                        // 200000".
                                        if (starts.size() == countLimit) {
                                            cut = true;
                                            return false;
                                        }
                                        starts.push_back(m.start);
                                        return true;
                                    });
                                    // The result is handed over as a queued call because labels
                                    // and members may be touched on the window's own thread alone.
                                    if (*cancel)
                                        return;
                                    // The window waits for this thread before it goes, so it is there to take the
                                    // count.
                                    QMetaObject::invokeMethod(
                                        this,
                                        [this, generation, starts = std::move(starts), cut]() mutable {
                                            counted(generation, std::move(starts), cut);
                                        },
                                        Qt::QueuedConnection);
                                }));
}

void FindWindow::clearCount()
{
    m_count->clear();
    // A job still running is not stopped here, but its result no longer carries the current number
    // and is dropped.
    ++m_generation;
    m_counting = false;
    // A value the revision counter does not reach in practice, so the next showCount counts
    // afresh.
    m_countedRevision = ~quint64(0);
}

void FindWindow::counted(quint64 generation, std::vector<SearchPlace> starts, bool cut)
{
    if (generation != m_generation)
        return;
    m_starts = std::move(starts);
    m_countCut = cut;
    m_counting = false;
    showIndex();
}

void FindWindow::showIndex()
{
    // The binary search relies on the starts being in text order, as they were collected. A match
    // found at index 2 of 41 is shown as "3 of 41".
    const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), m_current);
    const QString total =
        m_countCut ? QStringLiteral("more than %1").arg(countLimit) : QString::number(m_starts.size());
    if (it != m_starts.end() && *it == m_current)
        m_count->setText(QStringLiteral("%1 of %2").arg(qsizetype(it - m_starts.begin()) + 1).arg(total));
    else
        m_count->setText(QStringLiteral("%1 matches").arg(total)); // one overlapping an earlier match
}

void FindWindow::keyPressEvent(QKeyEvent *event)
{
    // Enter on the keypad carries a modifier of its own, which would make the comparison with
    // Shift alone fail.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::ShiftModifier) {
        findPrevious();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FindWindow::activeColours(bool on)
{
    // The pane draws its selection in the inactive colours when another window has the focus;
    // the match found from here is what the user is looking at.
    if (on == m_activeColours)
        return;
    // Without the check above, a second call with true would save the borrowed active brushes as
    // the original ones, and the pane's inactive colours could not be put back.
    m_activeColours = on;
    QPalette p = m_memo.palette();
    if (on) {
        m_inactiveHighlight = p.brush(QPalette::Inactive, QPalette::Highlight);
        m_inactiveHighlightedText = p.brush(QPalette::Inactive, QPalette::HighlightedText);
        p.setBrush(QPalette::Inactive, QPalette::Highlight, p.brush(QPalette::Active, QPalette::Highlight));
        p.setBrush(QPalette::Inactive, QPalette::HighlightedText, p.brush(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setBrush(QPalette::Inactive, QPalette::Highlight, m_inactiveHighlight);
        p.setBrush(QPalette::Inactive, QPalette::HighlightedText, m_inactiveHighlightedText);
    }
    m_memo.setPalette(p);
}

bool FindWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        activeColours(true);
    else if (event->type() == QEvent::WindowDeactivate)
        activeColours(false);
    return QDialog::event(event);
}

bool FindWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Marks installs this filter in its constructor, before m_marks is set, so the pointer may
    // still be null here.
    if (m_marks && watched == m_memo.viewport() && event->type() == QEvent::Resize)
        m_marks->setGeometry(m_memo.viewport()->rect());
    return QDialog::eventFilter(watched, event);
}

void FindWindow::hideEvent(QHideEvent *event)
{
    activeColours(false);
    if (m_marks)
        m_marks->hide();
    // clear alone keeps the memory, which can be that of 200000 places. The revision is reset
    // along with it, or the next find would take the emptied list for a valid count and show "0
    // matches".
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_countedRevision = ~quint64(0);
    ++m_generation;
    m_counting = false;
    QDialog::hideEvent(event);
}

} // namespace tess
