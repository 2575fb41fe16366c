// Typing on long lines: key press to the end of the repaint, keys sent to the window as a
// user's would be, in the editor pane and in QPlainTextEdit in the same run; the pane inside
// the main window with its background state write against the pane alone; idle CPU with the
// caret in a long line; opening and restoring one 16 MiB line against 16 MiB of short lines;
// keys at the pane's capacity (a 64 Mi-unit line, 50 MB of lines) against keys in a short line.
//
// Run under a display, as root with QTWEBENGINE_DISABLE_SANDBOX=1 (the main window holds the
// browser pane): xvfb-run -a -s '-screen 0 1280x800x24' build/bench/editor/editor_bench [--quick]

#include "autosave.h"
#include "bestof.h"
#include "codepage.h"
#include "form1.h"
#include "htmllike.h"
#include "memo.h"
#include "memobinding.h"
#include "positionindicator.h"
#include "scenegraph.h"
#include "statefile.h"
#include "textfile.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#ifdef TESSALINE_HAVE_QSCINTILLA
// Its headers use the keywords this project builds without.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots
#endif
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <type_traits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

using namespace tess;

namespace {

bool quick = false;
qsizetype onlySize = 0; // --size=N: one line length only
bool perKey = false; // --per-key: each key's time, to find the slow ones

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Minified script: the everyday long line.
QString longLine(qsizetype length)
{
    const QString piece = QStringLiteral("function f(a,b){return a+b*2;}var x=[1,2,3],y={k:\"v\"};if(x)y.k+=x;");
    QString s;
    s.reserve(length);
    while (s.size() < length)
        s += piece;
    s.truncate(length);
    return s;
}

// Counts the paints of one widget, so a key is timed to the end of its repaint.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One widget under test, behind the calls the bench needs.
class Pane
{
public:
    virtual ~Pane() = default;
    virtual QAbstractScrollArea *widget() = 0;
    // The top-level window it is shown in.
    virtual QWidget *window() { return widget(); }
    virtual void setText(const QString &text) = 0;
    virtual void setWrap(bool wrap) = 0;
    virtual void setCaret(int position) = 0;
    virtual int length() = 0;
};

template <class W>
class WidgetPane : public Pane
{
public:
    explicit WidgetPane(W *w)
        : m_w(w)
    {
    }
    QAbstractScrollArea *widget() override { return m_w; }
    void setText(const QString &text) override { m_w->setPlainText(text); }
    void setWrap(bool wrap) override { m_w->setLineWrapMode(wrap ? W::WidgetWidth : W::NoWrap); }
    void setCaret(int position) override
    {
        auto c = m_w->textCursor();
        if constexpr (std::is_base_of_v<QPlainTextEdit, W>) {
            // Inside an edit block QTextCursor does not lay the whole line out to find its x,
            // which would leave megabytes of layout behind for the next timed key to free.
            c.beginEditBlock();
            c.setPosition(position);
            c.endEditBlock();
        } else {
            c.setPosition(position);
        }
        m_w->setTextCursor(c);
    }
    int length() override { return m_w->document()->characterCount() - 1; }

private:
    W *m_w;
};

template <class W>
class AlonePane : public WidgetPane<W>
{
public:
    AlonePane()
        : WidgetPane<W>(new W)
        , m_owner(static_cast<W *>(this->widget()))
    {
    }

private:
    std::unique_ptr<W> m_owner;
};

// The editor pane in the main window, with the background state write keeping its copy of
// the lines, as a user has it. Its text comes in through its lines, as the state file brings it.
class WindowPane : public WidgetPane<TMemo>
{
public:
    explicit WindowPane(std::unique_ptr<TForm1> form)
        : WidgetPane<TMemo>(form->Memo1)
        , m_form(std::move(form))
    {
    }
    QWidget *window() override { return m_form.get(); }
    TForm1 &form() { return *m_form; }
    void setText(const QString &text) override { widgetMemo()->lines().setText(text); }

private:
    TMemo *widgetMemo() { return static_cast<TMemo *>(widget()); }
    std::unique_ptr<TForm1> m_form;
};

#ifdef TESSALINE_HAVE_QSCINTILLA
// The other common editor widget, when its package was there at build time.
class ScintillaPane : public Pane
{
public:
    ScintillaPane()
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::TypeWriter);
        m_w.setFont(font);
    }
    QAbstractScrollArea *widget() override { return &m_w; }
    void setText(const QString &text) override { m_w.setText(text); }
    void setWrap(bool wrap) override { m_w.setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); }
    // The bench's lines are ASCII, so a byte position is a character position.
    void setCaret(int position) override { m_w.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position); }
    int length() override { return m_w.length(); }

private:
    QsciScintilla m_w;
};
#endif

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool movesAway; // the caret goes back to its place afterwards, untimed
};

// Insert, delete, Enter, arrows, Home/End, selection, paste of 1 KB and its undo.
const Key keyMix[] = {
    {Qt::Key_A, {}, false},
    {Qt::Key_B, {}, false},
    {Qt::Key_C, {}, false},
    {Qt::Key_Backspace, {}, false},
    {Qt::Key_Left, {}, false},
    {Qt::Key_Right, {}, false},
    {Qt::Key_Left, Qt::ShiftModifier, false},
    {Qt::Key_Right, Qt::ShiftModifier, false},
    {Qt::Key_Delete, {}, false},
    {Qt::Key_Return, {}, false},
    {Qt::Key_Backspace, {}, false},
    {Qt::Key_V, Qt::ControlModifier, false},
    {Qt::Key_Z, Qt::ControlModifier, false},
    {Qt::Key_D, {}, false},
    {Qt::Key_End, {}, false},
    {Qt::Key_Home, {}, true},
};

struct Stats
{
    double median = 0, p95 = 0, max = 0;
    int keys = 0;
    std::vector<double> times;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.times = v;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.keys = int(v.size());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
    s.max = v.back();
    return s;
}

std::unique_ptr<Pane> makePane(bool plain)
{
    if (plain)
        return std::make_unique<AlonePane<QPlainTextEdit>>();
    return std::make_unique<AlonePane<TMemo>>();
}

void show(Pane &pane)
{
    QWidget *window = pane.window();
    if (window == pane.widget())
        window->resize(393, 382);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("window not active");
    pane.widget()->setFocus();
    QApplication::processEvents();
}

// Times keys with the caret at caret; atLineEnd: it stands at the end of its line.
Stats typeAt(Pane &pane, int caret, bool atLineEnd, int rounds);

// Times keys at start, middle and end of one line of the given length.
Stats typeOn(Pane &pane, qsizetype length, double place, bool wrap, int rounds)
{
    Q_UNUSED(wrap);
    return typeAt(pane, int(double(length) * place), place == 1.0, rounds);
}

Stats typeAt(Pane &pane, int caret, bool atLineEnd, int rounds)
{
    QWindow *window = pane.window()->windowHandle();
    PaintCounter counter;
    pane.widget()->viewport()->installEventFilter(&counter);
    std::vector<double> times;
    pane.setCaret(caret);
    QApplication::processEvents();
    for (int r = 0; r < rounds; ++r) {
        for (Key k : keyMix) {
            // A key that changes nothing paints nothing: at the end of the line Home goes first.
            if (atLineEnd && (k.key == Qt::Key_End || k.key == Qt::Key_Home))
                k.key = k.key == Qt::Key_End ? Qt::Key_Home : Qt::Key_End;
            const int before = counter.paints;
            const auto *memo = qobject_cast<const TMemo *>(pane.widget());
            const int caretBefore = memo ? memo->textCursor().position() : -1;
            const quint64 revisionBefore = memo ? memo->document()->buffer().revision() : 0;
            QElapsedTimer t;
            t.start();
            QTest::keyClick(window, k.key, k.modifiers);
            QApplication::processEvents();
            // The repaint may come on a later pass of the loop. In the pane, a key that moved
            // nothing (Home with the caret already at its row's start) paints nothing: waiting
            // would time the caret's blink.
            const bool changed = !memo || memo->textCursor().position() != caretBefore ||
                                 memo->textCursor().anchor() != caretBefore ||
                                 memo->document()->buffer().revision() != revisionBefore;
            while (changed && counter.paints == before && t.elapsed() < 2000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            if (perKey)
                std::printf("    key %s: %.2f ms (caret %d to %d)\n",
                            qPrintable(QKeySequence(k.key | k.modifiers).toString()), times.back(), caretBefore,
                            memo ? memo->textCursor().position() : -1);
            if (k.movesAway) {
                pane.setCaret(caret);
                QApplication::processEvents();
            }
        }
    }
    pane.widget()->viewport()->removeEventFilter(&counter);
    return stats(times);
}

// The pane at its capacity's scale: a key at the start, middle and end of one line of 64 Mi
// units, and at the end of 50 MB of short lines, each against a key in a short line of the same
// text (the line after the long one; the middle of the last but one) and in a pane holding only
// that short line, all in one run.
void benchCapacity()
{
    QApplication::clipboard()->setText(longLine(1024).replace(u';', u'\n'));
    const QString shortLine = QStringLiteral("<p class=\"note\">a short line beside it</p>");
    const int rounds = quick ? 1 : 2;
    std::printf("A key at the pane's scale against a key in a short line (ms; p95, %d keys a cell)\n",
                rounds * int(std::size(keyMix)));
    std::printf("%-16s %-6s %-5s | %-9s | %-15s | %-15s | %-9s | %s\n", "text", "place", "wrap", "p95",
                "short line, same", "short line alone", "/ same", "/ alone");
    const qsizetype capacityLine = qsizetype(64) * 1024 * 1024 - 2 * shortLine.size() - 4;
    for (bool wrap : {false, true}) {
        auto alone = makePane(false);
        alone->setText(shortLine);
        alone->setWrap(wrap);
        show(*alone);
        const Stats a = typeAt(*alone, int(shortLine.size() / 2), false, rounds);
        alone->window()->hide();

        struct Text
        {
            const char *name;
            QString text;
            std::vector<std::pair<const char *, qsizetype>> places;
            qsizetype shortAt;
        };
        std::vector<Text> texts;
        {
            QString t = longLine(capacityLine);
            const qsizetype n = t.size();
            t += u'\n' + shortLine;
            texts.push_back({"64 Mi line",
                             std::move(t),
                             {{"start", 0}, {"middle", n / 2}, {"end", n}},
                             n + 1 + shortLine.size() / 2});
        }
        {
            // As the other benchmarks' 50 MB: HTML-like lines of about 50 MB in UTF-8.
            QString t = tess::bench::htmlLike(65001, 50 * 1000 * 1000, CodePage::utf8());
            t += shortLine + QStringLiteral("\r\nlast line");
            const qsizetype n = t.size() - t.count(u'\n'); // the pane's positions count a break as one
            texts.push_back({"50 MB of lines", std::move(t), {{"end", n}}, n - 10 - shortLine.size() / 2});
        }
        for (Text &t : texts) {
            auto pane = makePane(false);
            pane->setText(t.text);
            t.text = QString();
            pane->setWrap(wrap);
            show(*pane);
            const Stats same = typeAt(*pane, int(t.shortAt), false, rounds);
            for (const auto &[name, at] : t.places) {
                const Stats v = typeAt(*pane, int(at), std::string_view(name) == "end", rounds);
                std::printf("%-16s %-6s %-5s | %9.2f | %15.2f | %15.2f | %8.1fx | %.1fx\n", t.name, name,
                            wrap ? "on" : "off", v.p95, same.p95, a.p95, v.p95 / same.p95, v.p95 / a.p95);
                std::fflush(stdout);
            }
        }
    }
}

const std::pair<const char *, double> places[] = {{"start", 0.0}, {"middle", 0.5}, {"end", 1.0}};

// One line of each length (or only --size's), laid out without wrap and then with it.
void forEachLine(std::initializer_list<qsizetype> sizes,
                 const std::function<void(qsizetype size, const QString &text, bool wrap)> &body)
{
    for (qsizetype size : sizes) {
        if (onlySize && size != onlySize)
            continue;
        const QString text = longLine(size);
        for (bool wrap : {false, true})
            body(size, text, wrap);
    }
}

void benchTyping()
{
    QApplication::clipboard()->setText(longLine(1024).replace(u';', u'\n'));
    std::printf("Key press to end of repaint (ms; median / p95 / max; %s keys a cell)\n", quick ? "16" : "32");
    std::printf("%-9s %-6s %-5s | %-14s | %s\n", "line", "place", "wrap", "widget", "median / p95 / max");
    const auto sizes = {qsizetype(10 * 1024), qsizetype(100 * 1024), qsizetype(1024 * 1024),
                        qsizetype(16 * 1024 * 1024)};
    forEachLine(sizes, [](qsizetype size, const QString &text, bool wrap) {
        auto view = makePane(false);
        view->setWrap(wrap);
        view->setText(text);
        show(*view);
        // The other widgets need seconds a key at 16 MiB: they run at up to 1 MiB only, a few keys.
        std::vector<std::pair<const char *, std::unique_ptr<Pane>>> others;
        if (size <= 1024 * 1024) {
            others.emplace_back("QPlainTextEdit", makePane(true));
#ifdef TESSALINE_HAVE_QSCINTILLA
            others.emplace_back("QScintilla", std::make_unique<ScintillaPane>());
#endif
            for (auto &other : others) {
                other.second->setWrap(wrap);
                other.second->setText(text);
            }
        }
        for (auto [name, place] : places) {
            const Stats v = typeOn(*view, size, place, wrap, quick ? 1 : 2);
            std::printf("%-9lld %-6s %-5s | %-14s | %7.2f / %7.2f / %7.2f\n", qlonglong(size), name,
                        wrap ? "on" : "off", "editor pane", v.median, v.p95, v.max);
            for (auto &[otherName, other] : others) {
                show(*other);
                const Stats p = typeOn(*other, size, place, wrap, size >= 1024 * 1024 || quick ? 1 : 2);
                other->window()->hide();
                std::printf("%-9s %-6s %-5s | %-14s | %7.2f / %7.2f / %7.2f | p95 %.1fx the editor pane's\n", "", "",
                            "", otherName, p.median, p.p95, p.max, p.p95 / v.p95);
            }
            show(*view);
            std::fflush(stdout);
        }
    });
}

// The pane alone against the pane in the main window, with and without the background
// state write: what the window adds to a key, and what the write's snapshot adds.
void benchWindow(const QString &dir)
{
    QApplication::clipboard()->setText(longLine(1024).replace(u';', u'\n'));
    std::printf("In the main window, background state write off and on, against the pane alone (ms; median / p95; "
                "%s keys a cell)\n",
                quick ? "16" : "32");
    std::printf("%-9s %-6s %-5s | %-17s | %-17s | %-17s | %-9s | %s\n", "line", "place", "wrap", "pane alone",
                "window, write off", "window, write on", "p95 on/off", "p95 on/alone");
    forEachLine({1024 * 1024, 16 * 1024 * 1024}, [&dir](qsizetype size, const QString &text, bool wrap) {
        auto alone = makePane(false);
        WindowPane off(std::make_unique<TForm1>(dir + QStringLiteral("/off.dat")));
        delete off.form().autoSave();
        WindowPane on(std::make_unique<TForm1>(dir + QStringLiteral("/on.dat")));
        Pane *const panes[] = {alone.get(), &off, &on};
        for (Pane *pane : panes) {
            pane->setWrap(wrap);
            pane->setText(text);
        }
        for (auto [name, place] : places) {
            // Each order in turn, so that a drift in the machine's load falls on all three.
            std::vector<double> times[3];
            for (int round = 0; round < (quick ? 1 : 2); ++round) {
                for (int k = 0; k < 3; ++k) {
                    const int i = round % 2 ? 2 - k : k;
                    show(*panes[i]);
                    const Stats st = typeOn(*panes[i], size, place, wrap, 1);
                    times[i].insert(times[i].end(), st.times.begin(), st.times.end());
                    panes[i]->window()->hide();
                }
            }
            const Stats a = stats(times[0]), f = stats(times[1]), n = stats(times[2]);
            std::printf("%-9lld %-6s %-5s | %7.2f / %7.2f | %7.2f / %7.2f | %7.2f / %7.2f | %9.2f | %.2f\n",
                        qlonglong(size), name, wrap ? "on" : "off", a.median, a.p95, f.median, f.p95, n.median, n.p95,
                        n.p95 / f.p95, n.p95 / a.p95);
            std::fflush(stdout);
        }
    });
}

// The caret's line and column in the button bar, shown against hidden, per key in a 16 MiB line.
void benchPosition(const QString &dir)
{
    QApplication::clipboard()->setText(longLine(1024).replace(u';', u'\n'));
    const qsizetype size = 16 * 1024 * 1024;
    const QString text = longLine(size);
    std::printf("Position indicator shown against hidden, main window, %lld-unit line, wrap off (ms; median / p95; "
                "%s keys a cell)\n",
                qlonglong(size), quick ? "16" : "32");
    std::printf("%-6s | %-17s | %-17s | %s\n", "place", "shown", "hidden", "p95 shown/hidden, median");
    WindowPane pane(std::make_unique<TForm1>(dir + QStringLiteral("/position.dat")));
    delete pane.form().autoSave();
    pane.setWrap(false);
    pane.setText(text);
    show(pane);
    for (auto [name, place] : places) {
        std::vector<double> times[2];
        // Each in turn, so that a drift in the machine's load falls on both.
        for (int round = 0; round < (quick ? 2 : 4); ++round) {
            for (int k = 0; k < 2; ++k) {
                const int i = round % 2 ? 1 - k : k;
                pane.form().positionIndicator().setVisible(i == 0);
                const Stats st = typeOn(pane, size, place, false, 1);
                times[i].insert(times[i].end(), st.times.begin(), st.times.end());
            }
        }
        const Stats a = stats(times[0]), b = stats(times[1]);
        std::printf("%-6s | %7.2f / %7.2f | %7.2f / %7.2f | %.2f, %.2f\n", name, a.median, a.p95, b.median, b.p95,
                    a.p95 / b.p95, a.median / b.median);
        std::fflush(stdout);
    }
    // Joins undone and done again in the middle of the line, each followed by the far keys
    // that need the joined line counted: each key timed, and, with it shown, how long after
    // the key the column is there.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> rejoin[] = {{Qt::Key_V, Qt::ControlModifier},
                                                                {Qt::Key_Z, Qt::ControlModifier},
                                                                {Qt::Key_End, {}},
                                                                {Qt::Key_Home, {}},
                                                                {Qt::Key_Return, {}},
                                                                {Qt::Key_Backspace, {}},
                                                                {Qt::Key_End, {}},
                                                                {Qt::Key_Home, {}},
                                                                {Qt::Key_Z, Qt::ControlModifier},
                                                                {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                                                                {Qt::Key_End, {}},
                                                                {Qt::Key_Home, {}}};
    std::printf("%-6s | %-17s | %-17s | %s\n", "joins", "shown", "hidden", "p95 shown/hidden, max shown/hidden");
    std::vector<double> times[2], farTimes[2], shownAfter;
    QWindow *window = pane.window()->windowHandle();
    PositionIndicator &indicator = pane.form().positionIndicator();
    for (int round = 0; round < (quick ? 4 : 8); ++round) {
        for (int k = 0; k < 2; ++k) {
            const int i = round % 2 ? 1 - k : k;
            indicator.setVisible(i == 0);
            pane.setCaret(int(size / 2));
            QApplication::processEvents();
            PaintCounter counter;
            pane.widget()->viewport()->installEventFilter(&counter);
            for (auto [key, modifiers] : rejoin) {
                const int before = counter.paints;
                QElapsedTimer t;
                t.start();
                QTest::keyClick(window, key, modifiers);
                QApplication::processEvents();
                while (counter.paints == before && t.elapsed() < 2000)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                const double ms = double(t.nsecsElapsed()) / 1e6;
                times[i].push_back(ms);
                if (key == Qt::Key_End || key == Qt::Key_Home)
                    farTimes[i].push_back(ms);
                if (i == 0) {
                    while (indicator.text().contains(u'\u2026') && t.elapsed() < 5000)
                        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
                    shownAfter.push_back(double(t.nsecsElapsed()) / 1e6 - ms);
                }
                if (perKey)
                    std::printf("    %s key %s: %.2f ms\n", i == 0 ? "shown" : "hidden",
                                qPrintable(QKeySequence(key | modifiers).toString()), ms);
            }
            pane.widget()->viewport()->removeEventFilter(&counter);
        }
    }
    const Stats a = stats(times[0]), b = stats(times[1]);
    std::printf("%-6s | %7.2f / %7.2f | %7.2f / %7.2f | %.2f, %.2f (max %.1f / %.1f ms)\n", "all", a.median, a.p95,
                b.median, b.p95, a.p95 / b.p95, a.max / b.max, a.max, b.max);
    const Stats fa = stats(farTimes[0]), fb = stats(farTimes[1]);
    std::printf("%-6s | %7.2f / %7.2f | %7.2f / %7.2f | %.2f, %.2f (max %.1f / %.1f ms)\n", "far", fa.median, fa.p95,
                fb.median, fb.p95, fa.p95 / fb.p95, fa.max / fb.max, fa.max, fb.max);
    const Stats late = stats(shownAfter);
    std::printf("Column shown after the key's repaint: median %.2f ms, max %.1f ms (counted between events)\n",
                late.median, late.max);
    indicator.setVisible(true);
}

// CPU used by the process over 5 s of an idle event loop, with the caret blinking in the line.
double idleCpu(Pane &pane, const QString &text)
{
    pane.setText(text);
    show(pane);
    pane.setCaret(pane.length() / 2);
    QTest::qWait(300);
    const double before = cpuSeconds();
    QTest::qWait(5000);
    const double used = cpuSeconds() - before;
    pane.window()->hide();
    return used;
}

void benchIdle()
{
    const QString shortText = QStringLiteral("<p>short line</p>\n").repeated(20);
    const QString mib = longLine(1024 * 1024);
    auto view = makePane(false);
    const double viewShort = idleCpu(*view, shortText);
    const double viewLong = idleCpu(*view, mib);
    auto plain = makePane(true);
    const double plainLong = idleCpu(*plain, mib);
    std::printf("Idle, caret blinking, CPU over 5 s: editor pane %.3f s in a 1 MiB line, %.3f s in short lines "
                "(ratio %.2f); QPlainTextEdit %.3f s in the 1 MiB line\n",
                viewLong, viewShort, viewLong / std::max(viewShort, 1e-3), plainLong);
}

void benchOpenRestore(const QString &dir)
{
    const qsizetype size = 16 * 1024 * 1024;
    const QString one = longLine(size);
    QString lines;
    lines.reserve(size + size / 40);
    const QString line80 = longLine(80);
    while (lines.size() + 82 <= size)
        lines += line80 + QStringLiteral("\r\n");
    const std::pair<const char *, QString> kinds[] = {{"one line", one}, {"80-char lines", lines}};
    double open[2] = {}, restore[2] = {}, plainOpen[2] = {};
    for (int k = 0; k < 2; ++k) {
        const QString file = dir + QStringLiteral("/f%1.txt").arg(k);
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(kinds[k].second.toLatin1()) < 0)
                qFatal("cannot write %s", qPrintable(file));
        }
        QWidget parent;
        std::unique_ptr<TMemo> memo;
        auto fresh = [&] {
            memo.reset();
            memo = std::make_unique<TMemo>(&parent);
            memo->resize(393, 382);
            parent.resize(393, 382);
            parent.show();
            QApplication::processEvents();
        };
        open[k] = tess::bench::bestOf(
            3,
            [&] {
                memo->lines().setText(readTextFile(file, CodePage::fromNumber(1252)));
                memo->viewport()->repaint();
                QApplication::processEvents();
            },
            fresh);

        // The old pane's own set text, for the same file, as the baseline for the pane's open.
        std::unique_ptr<QPlainTextEdit> plain;
        plainOpen[k] = tess::bench::bestOf(
            3,
            [&] {
                plain->setPlainText(readTextFile(file, CodePage::fromNumber(1252)));
                plain->viewport()->repaint();
                QApplication::processEvents();
            },
            [&] {
                plain.reset();
                plain = std::make_unique<QPlainTextEdit>(&parent);
                plain->setLineWrapMode(QPlainTextEdit::NoWrap);
                plain->resize(393, 382);
                plain->show();
                QApplication::processEvents();
            });
        plain.reset();

        const QString stateFile = dir + QStringLiteral("/s%1.dat").arg(k);
        {
            MemoRecord record;
            record.lines = kinds[k].second.split(QStringLiteral("\r\n"));
            if (record.lines.last().isEmpty())
                record.lines.removeLast();
            saveStateFile(stateFile, record);
        }
        std::unique_ptr<MemoBinding> binding;
        restore[k] = tess::bench::bestOf(
            3,
            [&] {
                MemoRecord &r = binding->record();
                loadStateFile(stateFile, r);
                binding->apply(true);
                memo->viewport()->repaint();
                QApplication::processEvents();
            },
            [&] {
                binding.reset();
                fresh();
                binding = std::make_unique<MemoBinding>(*memo, parent);
            });
        binding.reset();
        memo.reset();
    }
    std::printf("16 MiB, best of 3: open one line %.0f ms vs 80-char lines %.0f ms (ratio %.2f); "
                "restore one line %.0f ms vs 80-char lines %.0f ms (ratio %.2f)\n",
                open[0], open[1], open[0] / open[1], restore[0], restore[1], restore[0] / restore[1]);
    std::printf("Open against QPlainTextEdit's set text of the same file: one line %.0f vs %.0f ms (ratio %.2f); "
                "80-char lines %.0f vs %.0f ms (ratio %.2f)\n",
                open[0], plainOpen[0], open[0] / plainOpen[0], open[1], plainOpen[1], open[1] / plainOpen[1]);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The window rows hold a web view: draw it as the program does.
    tess::chooseSceneGraphBackend();
    QStringList args = QApplication::arguments();
    quick = args.contains(QStringLiteral("--quick"));
    perKey = args.contains(QStringLiteral("--per-key"));
    for (const QString &a : args) {
        if (a.startsWith(QStringLiteral("--size=")))
            onlySize = a.mid(7).toLongLong();
    }
    const bool all = !args.contains(QStringLiteral("--typing")) && !args.contains(QStringLiteral("--window")) &&
                     !args.contains(QStringLiteral("--idle")) && !args.contains(QStringLiteral("--open")) &&
                     !args.contains(QStringLiteral("--position")) && !args.contains(QStringLiteral("--capacity"));
    QTemporaryDir dir;
    if (all || args.contains(QStringLiteral("--typing")))
        benchTyping();
    if (all || args.contains(QStringLiteral("--window")))
        benchWindow(dir.path());
    if (all || args.contains(QStringLiteral("--position")))
        benchPosition(dir.path());
    if (all || args.contains(QStringLiteral("--idle")))
        benchIdle();
    if (all || args.contains(QStringLiteral("--open")))
        benchOpenRestore(dir.path());
    if (all || args.contains(QStringLiteral("--capacity")))
        benchCapacity();
    return 0;
}
