#pragma once
// Drives the modal windows an action opens (file dialogs, message boxes) from a timer, one
// step each, in order, as a user would.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace tess::test {

// What a step saw of the modal window it handled.
struct Seen
{
    QString directory;
    QString fileNameText;
    QStringList nameFilters;
    bool qtDialog = false;
    bool asksBeforeOverwrite = true;
    QString boxText;
};

// Handles the modal windows that come up while an action runs, one step each, in order,
// from a timer, as a user would. A modal window a step does not expect, or one beyond the
// steps, is rejected and counted, so a wrong dialog fails the test instead of hanging it.
class ModalDriver : public QObject
{
public:
    using Step = std::function<bool(QWidget *)>;

    explicit ModalDriver(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start(20);
    }
    qsizetype handled() const { return m_next; }
    int unexpected() const { return m_unexpected; }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_last)
            return;
        m_last = w;
        if (m_next < qsizetype(m_steps.size()) && m_steps[size_t(m_next)](w)) {
            ++m_next;
            return;
        }
        ++m_unexpected;
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    }

    std::vector<Step> m_steps;
    qsizetype m_next = 0;
    int m_unexpected = 0;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// A step for a file dialog: notes what it shows, then acts on it.
inline ModalDriver::Step onFileDialog(Seen *seen, std::function<void(QFileDialog *)> act)
{
    return [seen, act = std::move(act)](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        if (!d)
            return false;
        if (seen) {
            seen->directory = d->directory().absolutePath();
            seen->fileNameText = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            seen->nameFilters = d->nameFilters();
            seen->qtDialog = d->testOption(QFileDialog::DontUseNativeDialog);
            seen->asksBeforeOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
        }
        act(d);
        return true;
    };
}

inline void click(QFileDialog *d, QDialogButtonBox::StandardButton button)
{
    QTest::mouseClick(d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(button), Qt::LeftButton);
}

// Open or Save, whichever the dialog offers.
inline void accept(QFileDialog *d)
{
    click(d, d->acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
}

inline ModalDriver::Step choose(const QString &name, Seen *seen = nullptr)
{
    return onFileDialog(seen, [name](QFileDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
        accept(d);
    });
}

inline ModalDriver::Step acceptOffered(Seen *seen = nullptr)
{
    return onFileDialog(seen, accept);
}

inline ModalDriver::Step cancel(Seen *seen = nullptr)
{
    return onFileDialog(seen, [](QFileDialog *d) { click(d, QDialogButtonBox::Cancel); });
}

inline ModalDriver::Step answer(QMessageBox::StandardButton button, Seen *seen = nullptr)
{
    return [button, seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        if (seen)
            seen->boxText = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
        return true;
    };
}

} // namespace tess::test
