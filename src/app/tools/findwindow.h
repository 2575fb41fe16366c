#pragma once

#include "textsearch.h"

#include <QBrush>
#include <QDialog>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tess {

class EditorSearch;
class TMemo;

// Where a tool window of outer size `wanted` goes: beside the main window's outer frame (right,
// else left) or below it, where the screen's available area takes it whole; else over the part
// of the main window right of `editor` (the browser pane), so it never hides the editor.
QRect placeToolWindow(const QRect &screen, const QRect &main, const QRect &editor, const QSize &wanted);

// Find (Ctrl+F) and replace (Ctrl+H) in the editor pane: a small window of its own beside the
// main window, so the main window's layout stays as it is; nothing of it is stored. While it
// is open, every match in the pane's view is marked, and while it has the focus the current
// match is drawn in the pane's active selection colours.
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
    QCheckBox *wholeWord() const { return m_wholeWord; }
    QCheckBox *regularExpression() const { return m_regex; }
    QCheckBox *wrapAround() const { return m_wrap; }
    QLabel *status() const { return m_status; }
    // "3 of 41": the current match among all of them.
    QLabel *count() const { return m_count; }

public Q_SLOTS:
    void findNext();
    void findPrevious();
    void replaceOne();
    void replaceAll();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Marks;

    SearchPattern pattern(bool backward) const;
    bool patternUsable(const SearchPattern &p);
    void find(bool backward);
    void report(const std::optional<SearchMatch> &match);
    void showCount(const SearchPattern &p, const SearchMatch &match);
    void optionsChanged();
    void activeColours(bool on);
    void place();

    TMemo &m_memo;
    EditorSearch *m_search;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QLabel *m_replaceLabel;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeWord;
    QCheckBox *m_regex;
    QCheckBox *m_wrap;
    QPushButton *m_next;
    QPushButton *m_previous;
    QPushButton *m_replaceOne;
    QPushButton *m_replaceAll;
    QLabel *m_status;
    QLabel *m_count;
    Marks *m_marks = nullptr;
    bool m_placed = false;
    bool m_activeColours = false;
    QBrush m_inactiveHighlight;
    QBrush m_inactiveHighlightedText;
    void counted(quint64 generation, std::vector<SearchPlace> starts, bool cut);
    void showIndex();
    void clearCount();

    // Every match's start, for the count, while the text and the pattern stay as they were;
    // counted on a thread of its own over a snapshot of the text.
    quint64 m_revision = 0;
    quint64 m_countedRevision = ~quint64(0);
    QString m_countedKey;
    std::vector<SearchPlace> m_starts;
    bool m_countCut = false;
    bool m_counting = false;
    quint64 m_generation = 0;
    SearchPlace m_current;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::vector<std::future<void>> m_jobs;
};

} // namespace tess
