/*
 * Shows a script's message in a box with its own event loop, so the caller waits for the answer as
 * it would with a modal dialog. The constructor builds the widgets from the kind of box, passing
 * the message through shownText to bound its size. run() then shows the box, blocks input to the
 * owner's window with an InputBlocker and returns once the dialog finishes. The blocker lives only
 * as long as that call.
 */
#include "scriptdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tess {

namespace {

// Swallows the user's input to one window while it lives.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

    // Installed on the application, so it sees events before the widgets they are meant for.
    // Returning true drops the event. Types not listed pass, among them paint, timer and close
    // events, so the window keeps drawing and can still be closed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The box is a window of its own, so window() gives the box itself for its widgets and
        // they keep their input. Once the blocked window is destroyed the QPointer is null and
        // nothing is filtered.
        if (!m_window || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: return true;
        default: return false;
        }
    }

private:
    QPointer<QWidget> m_window;
};

// A box must fit on the screen whatever the page passes: long texts are cut, and runs
// without a space get places to wrap.
constexpr qsizetype maxShownChars = 2000;
constexpr int maxShownLines = 25;
constexpr qsizetype maxUnbrokenRun = 60;

QString shownText(const QString &message)
{
    QString out;
    // Room for the cut text, one break per 60 characters and the ellipsis: 2000 + 33 + 1.
    out.reserve(std::min(message.size(), maxShownChars) + maxShownChars / maxUnbrokenRun + 1);
    qsizetype run = 0;
    int lines = 1;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message.at(i);
        // The count starts at 1, so the 25th line break is the one replaced by the ellipsis, and
        // 25 lines remain.
        if (i >= maxShownChars || (c == u'\n' && lines == maxShownLines)) {
            out += u'\u2026';
            break;
        }
        if (c == u'\n')
            ++lines;
        if (c.isSpace()) {
            // A word of 65 characters gets its break before the 61st, which then counts as the
            // first of the next run. A low surrogate never gets one before it, since that would
            // split a pair; the break falls before the next character instead.
            run = 0;
        } else if (++run > maxUnbrokenRun && !c.isLowSurrogate()) {
            out += u'\u200B'; // zero-width space: a line may break here
            run = 1;
        }
        out += c;
    }
    return out;
}

} // namespace

ScriptDialog::ScriptDialog(Kind kind, const QString &message, const QString &defaultValue, bool offerStop,
                           QWidget *owner)
    : QDialog(owner)
    , m_owner(owner)
    , m_message(message)
{
    setWindowTitle(title());
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(shownText(message), this);
    // What a script shows is text, never markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    if (kind == Kind::Prompt) {
        m_input = new QLineEdit(defaultValue, this);
        layout->addWidget(m_input);
    }
    if (offerStop) {
        m_stop = new QCheckBox(stopText(), this);
        layout->addWidget(m_stop);
    }
    auto *buttons = new QDialogButtonBox(
        kind == Kind::Alert ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    if (m_input)
        m_input->setFocus();
    else
        buttons->button(QDialogButtonBox::Ok)->setFocus();
}

QString ScriptDialog::title()
{
    return QStringLiteral("This page says");
}

QString ScriptDialog::stopText()
{
    return QStringLiteral("Don't let this page create more dialogs");
}

bool ScriptDialog::run()
{
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // The owner may be a widget deep in a window, but the whole top-level window is blocked.
    InputBlocker blocker(m_owner ? m_owner->window() : nullptr);
    show();
    raise();
    activateWindow();
    // Returns at once when the program is quitting: the box then counts as dismissed.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    hide();
    return result() == QDialog::Accepted;
}

QString ScriptDialog::message() const
{
    return m_message;
}

bool ScriptDialog::stopRequested() const
{
    return m_stop && m_stop->isChecked();
}

} // namespace tess
