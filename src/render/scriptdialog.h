#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace tess {

// A page's alert, confirm or prompt box over the window. While it is up, the window takes
// no input, as under a modal box, but its close button still works: a modal box would
// swallow the close request, and a page that opens box after box would hold the user.
class ScriptDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Alert, Confirm, Prompt };

    // offerStop adds the check box that stops the page's further dialogs.
    ScriptDialog(Kind kind, const QString &message, const QString &defaultValue, bool offerStop, QWidget *owner);

    static QString title();
    static QString stopText();

    // Shows the box and waits for the user; true when accepted.
    bool run();

    QString message() const;
    // Null unless the box has them.
    QLineEdit *input() const { return m_input; }
    QCheckBox *stopBox() const { return m_stop; }
    bool stopRequested() const;

private:
    QWidget *m_owner;
    QString m_message;
    QLineEdit *m_input = nullptr;
    QCheckBox *m_stop = nullptr;
};

} // namespace tess
