#include "autosave.h"

#include "memo.h"
#include "memobinding.h"
#include "statefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tess {

namespace {

class TimerClock : public PauseClock
{
public:
    TimerClock()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &PauseClock::elapsed);
    }
    void restart(int ms) override { m_timer.start(ms); }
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
    qint64 units = 0;
    Step step; // empty for a write on the GUI thread
    QElapsedTimer sinceSnapshot;

    std::mutex mutex;
    bool dropped = false; // guarded by mutex
    bool ok = false; // guarded by mutex
    qint64 replacedAfterMs = 0; // guarded by mutex

    // Only the GUI thread lets go of a job, and with it of the lines: the pane shares them,
    // and Qt tells whether a piece is still shared by a relaxed load, which orders nothing.
    // A background job comes back to the GUI thread through the writer's lock, which orders
    // all the writer read before this.
    ~Job()
    {
        if (step)
            step(Stage::Released);
    }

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
                replacedAfterMs = sinceSnapshot.elapsed();
            });
        } catch (...) {
            // Silent: the next pause and the close write again.
        }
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

    qint64 tookMs()
    {
        const std::lock_guard lock(mutex);
        return replacedAfterMs;
    }
};

// One thread for every background write of an AutoSave, at nice 19. A job belongs to the
// writer from post() until the GUI thread takes it back with takeFinished(); the writer
// never frees one, and jobs it still holds when it ends die with it, on the thread that
// destroys it (the GUI thread).
class AutoSave::Writer
{
public:
    // finished runs on the writer's thread each time a job is done.
    explicit Writer(std::function<void()> finished)
        : m_finished(std::move(finished))
        , m_thread([this] { loop(); })
    {
    }

    // Waits for the job running, if any; those still waiting are not started.
    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void post(std::unique_ptr<Job> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    std::vector<std::unique_ptr<Job>> takeFinished()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_done, {});
    }

private:
    void loop()
    {
        // The writer yields the processor to typing (Linux gives each thread its own nice value),
        // but not so far that other programs' work starves it: at 19 a write of 20 MB took five
        // times as long on a busy machine, and a kill lost that much more of the typing.
        [[maybe_unused]] const int niced = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        for (;;) {
            Job *job = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
                if (m_stopping)
                    return;
                job = m_waiting.front().get();
            }
            if (job->step)
                job->step(Stage::Started);
            job->run();
            if (job->step)
                job->step(Stage::Ended);
            {
                const std::lock_guard lock(m_mutex);
                m_done.push_back(std::move(m_waiting.front()));
                m_waiting.pop_front();
            }
            m_finished();
        }
    }

    std::function<void()> m_finished;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_waiting; // guarded; the front one runs
    std::vector<std::unique_ptr<Job>> m_done; // guarded
    bool m_stopping = false; // guarded
    std::thread m_thread; // last: it starts once the rest is built
};

AutoSave::AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path, int pauseMs)
    : AutoSave(window, memo, state, std::move(path), std::make_unique<TimerClock>(), {}, pauseMs)
{
}

AutoSave::AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, std::function<QString()> path,
                   std::unique_ptr<PauseClock> clock, Step step, int pauseMs)
    : QObject(&window)
    , m_window(window)
    , m_memo(memo)
    , m_state(state)
    , m_path(std::move(path))
    , m_pause(std::move(clock))
    , m_pauseMs(pauseMs)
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
    // A dropped write still running must end before the program does: its code uses tables
    // that the end of the program destroys.
    m_writer.reset();
}

void AutoSave::edited()
{
    ++m_generation;
    m_pause->restart(pauseMs());
}

int AutoSave::pauseMs() const
{
    const int least = std::min(m_pauseMs, MinPauseMs);
    if (m_lastWriteMs < 0)
        return least;
    const double grown = double(m_memo.document()->characterCount()) / double(std::max<qint64>(m_lastWriteUnits, 1));
    const double expectedMs = double(m_lastWriteMs) * std::max(1.0, grown);
    return int(std::clamp(double(m_pauseMs) - expectedMs, double(least), double(m_pauseMs)));
}

std::unique_ptr<AutoSave::Job> AutoSave::snapshot() const
{
    // Shared copies only, in constant time: reading and encoding the lines happen on the
    // writer's thread.
    auto job = std::make_unique<Job>();
    job->sinceSnapshot.start();
    job->path = m_path();
    job->record = m_state.record();
    job->lines = m_memo.document()->buffer().snapshot();
    job->units = m_memo.document()->characterCount();
    job->generation = m_generation;
    return job;
}

void AutoSave::paused()
{
    if (m_writing) {
        m_writeAgain = true;
        return;
    }
    if (changedSinceSaved())
        startInBackground();
}

void AutoSave::startInBackground()
{
    std::unique_ptr<Job> job = snapshot();
    job->step = m_step;
    m_writing = job.get();
    if (!m_writer) {
        // Queued: the end is handled on this object's thread, after the writer's lock let go.
        m_writer = std::make_unique<Writer>(
            [this] { QMetaObject::invokeMethod(this, &AutoSave::collect, Qt::QueuedConnection); });
    }
    m_writer->post(std::move(job));
}

void AutoSave::collect()
{
    for (const std::unique_ptr<Job> &job : m_writer->takeFinished()) {
        if (job.get() == m_writing)
            ended(*job);
    }
}

void AutoSave::dropWriter()
{
    m_writeAgain = false;
    if (!m_writing)
        return;
    if (m_writing->drop())
        m_savedGeneration = std::max(m_savedGeneration, m_writing->generation);
    m_writing = nullptr;
}

void AutoSave::ended(Job &job)
{
    m_writing = nullptr;
    const bool ok = job.succeeded();
    if (ok) {
        m_savedGeneration = std::max(m_savedGeneration, job.generation);
        m_lastWriteMs = job.tookMs();
        m_lastWriteUnits = job.units;
    }
    Q_EMIT written(ok);
    if (std::exchange(m_writeAgain, false) && changedSinceSaved())
        startInBackground();
}

void AutoSave::saveNow()
{
    m_pause->stop();
    dropWriter();
    if (!changedSinceSaved())
        return;
    const std::unique_ptr<Job> job = snapshot();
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
