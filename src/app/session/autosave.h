#pragma once
// Keeps the state file current while the program runs, so that a crash, a kill or the end
// of the session loses at most the last moments of typing: a while after editing pauses the
// pane is written in the background, and at once when the session ends. The close-time
// write stays the window's own; no write of this one lands after it.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tess {

class MemoBinding;
class TMemo;

// Tells when editing has paused: restarted at each edit, stopped where no write may follow.
class PauseClock : public QObject
{
    Q_OBJECT
public:
    // elapsed() once ms have passed without another restart.
    virtual void restart(int ms) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void elapsed();
};

class AutoSave : public QObject
{
    Q_OBJECT
public:
    // A kill loses what was typed in the pause before a background write and in the write
    // itself: the pause is shortened by the time a write is expected to take (the last one's,
    // grown with the text), down to MinPauseMs, which is also the pause before the first.
    static constexpr int DefaultPauseMs = 2000;
    static constexpr int MinPauseMs = 500;

    // Where a background write stands; a step sees the first three on the writer's thread,
    // and the write waits while the step runs. Released: the write's copy of the pane is let
    // go, on the GUI thread, once the write ended or was dropped.
    enum class Stage { Started, Replacing, Ended, Released };
    using Step = std::function<void(Stage)>;

    // Closing window runs the close-time write; memo and state are what is written, to the
    // file path names at each write. A child of window.
    AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path,
             int pauseMs = DefaultPauseMs);
    // The pause told by clock instead of a timer; step run at each stage of a background write.
    AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path,
             std::unique_ptr<PauseClock> clock, Step step = {}, int pauseMs = DefaultPauseMs);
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
    class Writer;

    void edited();
    int pauseMs() const;
    void paused();
    std::unique_ptr<Job> snapshot() const;
    void startInBackground();
    // Takes back, on this thread, the jobs the writer has finished, and lets them go.
    void collect();
    // A background write in flight will not replace the file any more; none follows it.
    void dropWriter();
    void ended(Job &job);
    bool changedSinceSaved() const { return m_generation != m_savedGeneration; }

    QWidget &m_window;
    TMemo &m_memo;
    const MemoBinding &m_state;
    std::function<QString()> m_path;
    std::unique_ptr<PauseClock> m_pause;
    int m_pauseMs;
    // From the snapshot to the replaced file, in the last background write that replaced it
    // (-1 before the first), and the length of the text it wrote.
    qint64 m_lastWriteMs = -1;
    qint64 m_lastWriteUnits = 0;
    Step m_step;
    quint64 m_generation = 0;
    quint64 m_savedGeneration = 0;
    // Started at the first background write, ended with this object.
    std::unique_ptr<Writer> m_writer;
    // The write in flight whose end counts, or null; the writer owns it until collect().
    Job *m_writing = nullptr;
    bool m_writeAgain = false;
};

} // namespace tess
