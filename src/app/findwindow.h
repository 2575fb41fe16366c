#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tess {

class EditorSearch;
class TMemo;

// Find (Ctrl+F) and replace (Ctrl+H) in the editor pane: a small window of its own over the
// main window, so the main window's layout stays as it is; nothing of it is stored.
class FindWindow : public QDialog
{
    Q_OBJECT
public:
    FindWindow(TMemo &memo, QWidget *parent);
    ~FindWindow() override;

    // Shows the window with the replace row or without, the pane's selection (within one line)
    // as the text to find.
    void start(bool replacing);

    QLineEdit *findField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }
    QCheckBox *matchCase() const { return m_matchCase; }
    QCheckBox *wrapAround() const { return m_wrap; }
    QLabel *status() const { return m_status; }

public Q_SLOTS:
    void findNext();
    void findPrevious();
    void replaceOne();
    void replaceAll();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void find(bool backward);
    void report(bool found, bool wrapped);

    TMemo &m_memo;
    EditorSearch *m_search;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QLabel *m_replaceLabel;
    QCheckBox *m_matchCase;
    QCheckBox *m_wrap;
    QPushButton *m_next;
    QPushButton *m_previous;
    QPushButton *m_replaceOne;
    QPushButton *m_replaceAll;
    QLabel *m_status;
};

} // namespace tess
