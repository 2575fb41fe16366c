#pragma once
// Keeps the state file current while the program runs, so that a crash, a kill or the end
// of the session loses at most the last moments of typing: a while after editing pauses the
// pane is written in the background, and at once when the session ends. The close-time
// write stays the window's own; no write of this one lands after it.

#include "documentmirror.h"
#include "memorecord.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;
class QWidget;

namespace tess {

class MemoBinding;
class TMemo;

class AutoSave : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPauseMs = 2000;

    // Closing window runs the close-time write; memo and state are what is written, to the
    // file path names at each write.
    // A child of window.
    AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path,
             int pauseMs = DefaultPauseMs);
    ~AutoSave() override;

    // Writes on this thread, at once, when the pane changed since the last write that
    // succeeded; a background write in flight is dropped. A failure shows nothing.
    void saveNow();
    // Something else the state file holds changed (the pane's width, by a splitter drag):
    // written as an edit is.
    void stateChanged() { edited(); }

Q_SIGNALS:
    // A background write or one of saveNow ended.
    void written(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job;

    void edited();
    void paused();
    std::shared_ptr<Job> snapshot() const;
    void startInBackground(std::shared_ptr<Job> job);
    // A background write in flight will not replace the file any more; none follows it.
    void dropWriter();
    void ended(std::shared_ptr<Job> job);
    bool changedSinceSaved() const { return m_generation != m_savedGeneration; }

    QWidget &m_window;
    TMemo &m_memo;
    const MemoBinding &m_state;
    DocumentMirror m_mirror;
    std::function<QString()> m_path;
    QTimer m_pause;
    quint64 m_generation = 0;
    quint64 m_savedGeneration = 0;
    QThread *m_writer = nullptr;
    std::shared_ptr<Job> m_writing;
    bool m_writeAgain = false;
};

} // namespace tess
