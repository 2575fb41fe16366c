#include "autosave.h"

#include "documenttext.h"
#include "memo.h"
#include "memobinding.h"
#include "statefile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextDocument>
#include <QThread>
#include <QWidget>

namespace tess {

namespace {
constexpr QChar blockSeparator(0x2029);
} // namespace

struct AutoSave::Job
{
    QString path;
    MemoRecord record;
    QString raw;
    quint64 generation = 0;
    bool ok = false;

    void run() noexcept
    {
        try {
            record.lines = linesOfDocumentText(raw);
            raw = QString();
            saveStateFile(path, record);
            ok = true;
        } catch (...) {
            // Silent: the next pause and the close write again.
            ok = false;
        }
    }
};

QStringList linesOfDocumentText(QStringView raw)
{
    QStringList lines;
    lines.reserve(raw.count(blockSeparator) + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = raw.indexOf(blockSeparator, start);
        if (end < 0) {
            lines.append(fromDocumentText(raw.sliced(start), 0));
            break;
        }
        lines.append(fromDocumentText(raw.sliced(start, end - start), 0));
        start = end + 1;
    }
    // An empty last line is no line, as the pane counts them.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

AutoSave::AutoSave(QWidget &window, TMemo &memo, const MemoBinding &state, QString path, int pauseMs)
    : QObject(&window)
    , m_window(window)
    , m_memo(memo)
    , m_state(state)
    , m_path(std::move(path))
{
    removeStaleStateTemporaries(m_path);
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &AutoSave::paused);
    connect(m_memo.document(), &QTextDocument::contentsChanged, this, &AutoSave::edited);
    m_window.installEventFilter(this);
    // The session manager's quit, and any other end without the close.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_window.isVisible())
            saveNow();
    });
}

AutoSave::~AutoSave()
{
    m_pause.stop();
    waitForWriter();
}

void AutoSave::edited()
{
    ++m_generation;
    m_pause.start();
}

std::shared_ptr<AutoSave::Job> AutoSave::snapshot() const
{
    // The one copy made on this thread; splitting and encoding happen on the writer's.
    auto job = std::make_shared<Job>();
    job->path = m_path;
    job->record = m_state.record();
    job->raw = m_memo.document()->toRawText();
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
    m_writer = QThread::create([job] { job->run(); });
    m_writer->setParent(this);
    connect(m_writer, &QThread::finished, this, [this, job] {
        if (m_writing == job)
            ended(job);
    });
    m_writer->start(QThread::LowPriority);
}

void AutoSave::waitForWriter()
{
    m_writeAgain = false;
    if (!m_writer)
        return;
    m_writer->wait();
    ended(m_writing);
}

void AutoSave::ended(const std::shared_ptr<Job> &job)
{
    m_writer->deleteLater();
    m_writer = nullptr;
    m_writing.reset();
    if (job->ok)
        m_savedGeneration = std::max(m_savedGeneration, job->generation);
    Q_EMIT written(job->ok);
    if (std::exchange(m_writeAgain, false) && changedSinceSaved())
        startInBackground(snapshot());
}

void AutoSave::saveNow()
{
    m_pause.stop();
    waitForWriter();
    if (!changedSinceSaved())
        return;
    const std::shared_ptr<Job> job = snapshot();
    job->run();
    if (job->ok)
        m_savedGeneration = std::max(m_savedGeneration, job->generation);
    Q_EMIT written(job->ok);
}

bool AutoSave::eventFilter(QObject *watched, QEvent *event)
{
    // The close-time write comes next and must be the last: nothing of ours may follow it.
    if (watched == &m_window && event->type() == QEvent::Close) {
        m_pause.stop();
        waitForWriter();
    }
    return false;
}

} // namespace tess
