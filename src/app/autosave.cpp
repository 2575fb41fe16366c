#include "autosave.h"

#include "memo.h"
#include "memobinding.h"
#include "statefile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

namespace tess {

namespace {

class TimerClock : public PauseClock
{
public:
    explicit TimerClock(int pauseMs)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(pauseMs);
        connect(&m_timer, &QTimer::timeout, this, &PauseClock::elapsed);
    }
    void restart() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

struct AutoSave::Job
{
    QString path;
    MemoRecord record;
    TextLines lines;
    quint64 generation = 0;
    Step step; // empty for a write on the GUI thread

    std::mutex mutex;
    bool dropped = false; // guarded by mutex
    bool ok = false;      // guarded by mutex

    // Only the GUI thread lets go of the lines, here: the pane shares them, and Qt tells
    // whether a piece is still shared by a relaxed load, which orders nothing. The lock pairs
    // with the one that ends run(), so all the writer read is behind us.
    ~Job() { const std::lock_guard lock(mutex); }

    void run() noexcept
    {
        try {
            record.lines = paneLines(lines);
            saveStateFile(path, record, [this](const std::function<void()> &replaceNow) {
                if (step)
                    step(Stage::Replacing);
                const std::lock_guard lock(mutex);
                if (dropped)
                    return;
                replaceNow();
                ok = true;
            });
        } catch (...) {
            // Silent: the next pause and the close write again.
        }
        const std::lock_guard lock(mutex);
    }

    // From now on this job never replaces the state file; returns whether it already did.
    bool drop()
    {
        const std::lock_guard lock(mutex);
        dropped = true;
        return ok;
    }

    bool succeeded()
    {
        const std::lock_guard lock(mutex);
        return ok;
    }
};

AutoSave::AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path, int pauseMs)
    : AutoSave(window, memo, state, std::move(path), std::make_unique<TimerClock>(pauseMs))
{
}

AutoSave::AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path,
    std::unique_ptr<PauseClock> clock, Step step)
    : QObject(&window)
    , m_window(window)
    , m_memo(memo)
    , m_state(state)
    , m_path(std::move(path))
    , m_pause(std::move(clock))
    , m_step(std::move(step))
{
    connect(m_pause.get(), &PauseClock::elapsed, this, &AutoSave::paused);
    connect(m_memo.document(), &editor::Document::contentsChanged, this, &AutoSave::edited);
    m_window.installEventFilter(this);
    // The session manager's quit, and any other end without the close.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_window.isVisible())
            saveNow();
    });
}

AutoSave::~AutoSave()
{
    m_pause->stop();
    dropWriter();
    // A dropped writer still running must end before the program does: its code uses
    // tables that the end of the program destroys.
    for (QThread *writer : findChildren<QThread *>(Qt::FindDirectChildrenOnly))
        writer->wait();
}

void AutoSave::edited()
{
    ++m_generation;
    m_pause->restart();
}

std::shared_ptr<AutoSave::Job> AutoSave::snapshot() const
{
    // Shared copies only, in constant time: reading and encoding the lines happen on the
    // writer's thread.
    auto job = std::make_shared<Job>();
    job->path = m_path();
    job->record = m_state.record();
    job->lines = m_memo.document()->buffer().snapshot();
    job->generation = m_generation;
    return job;
}

void AutoSave::paused()
{
    if (m_writer) {
        m_writeAgain = true;
        return;
    }
    if (changedSinceSaved())
        startInBackground(snapshot());
}

void AutoSave::startInBackground(std::shared_ptr<Job> job)
{
    m_writing = job;
    job->step = m_step;
    m_writer = QThread::create([job] {
        // The writer yields the processor to typing (Linux gives each thread its own nice
        // value); only the end of the program waits for it, once the window is gone.
        [[maybe_unused]] const int niced = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
        if (job->step)
            job->step(Stage::Started);
        job->run();
        if (job->step)
            job->step(Stage::Ended);
    });
    m_writer->setParent(this);
    connect(m_writer, &QThread::finished, m_writer, &QObject::deleteLater);
    connect(m_writer, &QThread::finished, this, [this, job] {
        if (m_writing == job)
            ended(job);
    });
    m_writer->start();
}

void AutoSave::dropWriter()
{
    m_writeAgain = false;
    if (!m_writing)
        return;
    if (m_writing->drop())
        m_savedGeneration = std::max(m_savedGeneration, m_writing->generation);
    m_writing.reset();
    m_writer = nullptr;
}

void AutoSave::ended(std::shared_ptr<Job> job)
{
    m_writer = nullptr;
    m_writing.reset();
    const bool ok = job->succeeded();
    if (ok)
        m_savedGeneration = std::max(m_savedGeneration, job->generation);
    Q_EMIT written(ok);
    if (std::exchange(m_writeAgain, false) && changedSinceSaved())
        startInBackground(snapshot());
}

void AutoSave::saveNow()
{
    m_pause->stop();
    dropWriter();
    if (!changedSinceSaved())
        return;
    const std::shared_ptr<Job> job = snapshot();
    job->run();
    const bool ok = job->succeeded();
    if (ok)
        m_savedGeneration = std::max(m_savedGeneration, job->generation);
    Q_EMIT written(ok);
}

bool AutoSave::eventFilter(QObject *watched, QEvent *event)
{
    // The close-time write comes next and must be the last: a background write in flight
    // is dropped before it could replace the file after that.
    if (watched == &m_window && event->type() == QEvent::Close) {
        m_pause->stop();
        dropWriter();
    }
    return false;
}

} // namespace tess
