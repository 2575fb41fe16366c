// Every way the editor's text leaves the program, against a plain reference string that the
// test drives with the same inputs as the pane: set text, Open, paste, typed keys, Enter,
// Backspace and Delete across the places where the code cuts or groups text, undo and redo,
// and a restore from the state file. After each step the pane's text, its lines and count,
// the bytes Save and Render take, what the document server sends, the close-time capture and
// the state file, the background writer's copy, the accessibility text and a copy to the
// clipboard must all equal the reference.

#include "codepage.h"
#include "fileactions.h"
#include "filedialogs.h"
#include "form1.h"
#include "memo.h"
#include "memobinding.h"
#include "modaldriver.h"
#include "pagescript.h"
#include "statefile.h"
#include "webbrowser.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWebEnginePage>

#include <memory>

using namespace tess;
using namespace tess::test;

namespace {

const QString crlf = QStringLiteral("\r\n");

// Where the code cuts or groups text: the view's chunks and long-line limit, the background
// writer's pieces, the byte encoder's staging buffer, and a line past 64 Ki units.
constexpr int boundaries[] = {1024, 4096, 8192, 16384, 65536};

// Line breaks as set text makes them (CR LF, lone CR, lone LF); the text ends at a U+0000.
// What the user types or pastes also turns U+2028 and U+2029 into breaks.
QString normalised(QStringView text, bool userInput)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() == 0)
            break;
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += crlf;
        } else if (c == u'\n' || (userInput && (c.unicode() == 0x2028 || c.unicode() == 0x2029))) {
            out += crlf;
        } else {
            out += c;
        }
    }
    return out;
}

// Where two texts part, for the failure message.
QString firstDifference(const QString &actual, const QString &expected)
{
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    auto around = [i](const QString &t) {
        QString s;
        for (const QChar c : QStringView(t)
                                 .sliced(std::max<qsizetype>(0, i - 8))
                                 .first(std::min<qsizetype>(16, t.size() - std::max<qsizetype>(0, i - 8))))
            s += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QChar(u'0'));
        return s;
    };
    return QStringLiteral("lengths %1 and %2, apart at %3: %4| %5")
        .arg(actual.size())
        .arg(expected.size())
        .arg(i)
        .arg(around(actual), around(expected));
}

// The editor lines as count and read line see them: an empty last line is left out.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(crlf);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line of exactly length units whose text tells where each part of it came from: moved
// text cannot pass for the original. Now and then an accented letter, a CJK character or a
// surrogate pair, and with specials a character the pane's own storage treats specially (which
// cuts the line into runs: without them the line is one run).
QString patternLine(int length, int seed, bool withSpecials = false)
{
    // Characters a text container may reserve: block separators, frame markers, noncharacters.
    static const char16_t specials[] = {0x00E9, 0x4E2D, 0x2029, 0xFDD0, 0xFDD1, 0xFDEC, 0xFDED, 0xFDEE, 0xFDEF};
    QString line;
    line.reserve(length);
    int i = 0;
    while (line.size() < length) {
        if (i % 997 == 500 && line.size() + 2 <= length) {
            line += QString::fromUcs4(U"\U0001F600");
        } else if (i % 331 == 100) {
            line +=
                QChar(withSpecials ? specials[(i / 331 + seed) % std::size(specials)] : specials[(i / 331 + seed) % 2]);
        } else {
            const int n = (i + seed) % 36;
            line += QChar(n < 10 ? u'0' + n : u'a' + n - 10);
        }
        ++i;
    }
    return line;
}

enum class Kind { None, Typing, Inserted, Backspace, Delete };

// The text as the user's edits leave it, with the undo steps a plain text edit keeps: typing
// and runs of Backspace or Delete that go on where the last one stopped join one step.
struct Reference
{
    QString text;
    QStringList undo;
    QStringList redo;
    Kind lastKind = Kind::None;
    qsizetype lastEnd = -1;

    void replaceAll(const QString &next)
    {
        text = next;
        undo.clear();
        redo.clear();
        lastKind = Kind::None;
    }
    void edit(qsizetype at, qsizetype removed, const QString &inserted, Kind kind, qsizetype caretBefore)
    {
        const QString next = QString(text).replace(at, removed, inserted);
        const bool joins = (kind == Kind::Typing || kind == Kind::Backspace || kind == Kind::Delete) &&
                           (kind == lastKind || (kind == Kind::Typing && lastKind == Kind::Inserted)) &&
                           caretBefore == lastEnd && !undo.isEmpty();
        if (next != text) {
            if (!joins)
                undo.append(text);
            redo.clear();
            text = next;
        }
        lastKind = kind;
        lastEnd = at + inserted.size();
    }
    void stepBack(QStringList &from, QStringList &to)
    {
        if (from.isEmpty())
            return;
        to.append(text);
        text = from.takeLast();
        lastKind = Kind::None;
    }
};

struct Step
{
    enum Op { SetText, Open, Paste, Type, Enter, Backspace, Delete, Undo, Redo, Restore };
    Step(Op o = SetText, qsizetype a = 0, QString t = {})
        : op(o)
        , at(a)
        , text(std::move(t))
    {
    }
    Op op;
    qsizetype at; // editor offset of the caret, for the edits at a place
    QString text;
};

// Keys that type text, as a keyboard sends them; QTest's own typing knows ASCII only.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.unicode() < 0x80 ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The dialog is not what this test looks at: the name is chosen through its own interface.
ModalDriver::Step pick(const QString &name)
{
    return onFileDialog(nullptr, [name](QFileDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
        QMetaObject::invokeMethod(d, "accept");
    });
}

} // namespace

class TestTextOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyWayOutEqualsTheReference_data();
    void everyWayOutEqualsTheReference();
    void longRandomEditSequences();
    void realLibrariesRunAsWritten_data();
    void realLibrariesRunAsWritten();

private:
    void apply(const Step &step);
    void placeCaret(qsizetype offset);
    Step fitted(Step step) const;
    // Applies the steps; the text after each, and every way out every fullCheckEvery steps
    // and after the last.
    void run(const QList<Step> &steps, int fullCheckEvery, const QString &label);
    void verifyWaysOut(const QString &where);
    void verifySavedFile(const QString &where);
    QByteArray served();
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
    QNetworkAccessManager m_network;
    Reference m_ref;
    int m_files = 0;
};

void TestTextOut::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir::setCurrent(m_dir->path());
    m_form = std::make_unique<TForm1>(path(QStringLiteral("state.dat")));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_ref.replaceAll(m_form->Memo1->lines().text());
    QCOMPARE(CodePage::system().webCharset(), QByteArray("utf-8"));
}

void TestTextOut::cleanupTestCase()
{
    m_form.reset();
}

void TestTextOut::placeCaret(qsizetype offset)
{
    // Editor offsets count a line break as two units; the pane's positions count it as one.
    const QStringView before = QStringView(m_ref.text).first(offset);
    const int line = int(before.count(crlf));
    const qsizetype column = offset - (line ? before.lastIndexOf(crlf) + 2 : 0);
    m_form->Memo1->select({line, column}, {line, column});
}

void TestTextOut::apply(const Step &step)
{
    TMemo &memo = *m_form->Memo1;
    memo.setFocus();
    switch (step.op) {
    case Step::SetText: {
        memo.lines().setText(step.text);
        const QString next = normalised(step.text, false);
        if (next != m_ref.text)
            m_ref.replaceAll(next);
        break;
    }
    case Step::Open: {
        const QString name = path(QStringLiteral("open-%1.txt").arg(++m_files));
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(step.text.toUtf8());
        f.close();
        ModalDriver driver({pick(name)});
        openAction(*m_form->OpenDialog1, memo);
        QCOMPARE(driver.unexpected(), 0);
        const QString next = normalised(step.text, false);
        m_ref.edit(0, m_ref.text.size(), next, Kind::None, -1);
        QFile::remove(name);
        break;
    }
    case Step::Paste:
    case Step::Type: {
        placeCaret(step.at);
        const QString inserted = normalised(step.text, true);
        if (step.op == Step::Paste) {
            QApplication::clipboard()->setText(step.text);
            QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeText(&memo, step.text);
        }
        m_ref.edit(step.at, 0, inserted, step.op == Step::Paste ? Kind::Inserted : Kind::Typing, step.at);
        break;
    }
    case Step::Enter:
        placeCaret(step.at);
        QTest::keyClick(&memo, Qt::Key_Return);
        m_ref.edit(step.at, 0, crlf, Kind::None, step.at);
        break;
    case Step::Backspace: {
        placeCaret(step.at);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        const QString &t = m_ref.text;
        qsizetype n = step.at > 0 ? 1 : 0;
        if (step.at >= 2 && (QStringView(t).sliced(step.at - 2, 2) == crlf ||
                             (t[step.at - 1].isLowSurrogate() && t[step.at - 2].isHighSurrogate())))
            n = 2;
        m_ref.edit(step.at - n, n, QString(), Kind::Backspace, step.at);
        break;
    }
    case Step::Delete: {
        placeCaret(step.at);
        QTest::keyClick(&memo, Qt::Key_Delete);
        const QString &t = m_ref.text;
        qsizetype n = step.at < t.size() ? 1 : 0;
        if (step.at + 2 <= t.size() && (QStringView(t).sliced(step.at, 2) == crlf ||
                                        (t[step.at].isHighSurrogate() && t[step.at + 1].isLowSurrogate())))
            n = 2;
        m_ref.edit(step.at, n, QString(), Kind::Delete, step.at);
        break;
    }
    case Step::Undo:
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
        m_ref.stepBack(m_ref.undo, m_ref.redo);
        break;
    case Step::Redo:
        QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        m_ref.stepBack(m_ref.redo, m_ref.undo);
        break;
    case Step::Restore: {
        // The close-time write, then the next start's read: the lines come back one by one.
        MemoBinding &binding = m_form->memoState();
        binding.captureLines();
        // Not the form's own state file: its background writer may replace that at any moment.
        const QString file = path(QStringLiteral("restore.dat"));
        saveStateFile(file, binding.record());
        MemoRecord read;
        loadStateFile(file, read);
        QCOMPARE(read.lines, linesOf(m_ref.text));
        binding.record() = read;
        binding.apply(true);
        QString next;
        for (const QString &line : read.lines)
            next += line + crlf;
        m_ref.replaceAll(next);
        break;
    }
    }
}

QByteArray TestTextOut::served()
{
    // Render, then ask the document server for the page as the engine did.
    QSignalSpy loaded(m_form->WebBrowser1, &TWebBrowser::loadFinished);
    m_form->Action3Execute();
    if (!loaded.wait(30000))
        return "<render did not finish>";
    QNetworkReply *reply = m_network.get(QNetworkRequest(m_form->WebBrowser1->page()->url()));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(30000))
        return "<no answer from the document server>";
    reply->deleteLater();
    return reply->readAll();
}

void TestTextOut::verifyWaysOut(const QString &where)
{
    const char *const at = qPrintable(where);
    const TMemo &memo = *m_form->Memo1;
    const QString &ref = m_ref.text;
    const QStringList lines = linesOf(ref);
    const QByteArray bytes = ref.toUtf8();
    QString withLf = ref;
    withLf.replace(crlf, QStringLiteral("\n"));

    QVERIFY2(memo.lines().text() == ref, at);
    QVERIFY2(memo.lines().count() == lines.size(), at);
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(memo.lines().strings(i) == lines[i], qPrintable(where + QStringLiteral(", line %1").arg(i)));
    // What Save writes and Render hands over, and what the page got.
    QVERIFY2(memo.lines().toBytes(CodePage::system()) == bytes, at);
    QVERIFY2(served() == bytes, at);
    // What the close and the session's end write, and the background writer's copy.
    m_form->memoState().captureLines();
    QVERIFY2(m_form->memoState().record().lines == lines, at);
    QVERIFY2(paneLines(m_form->Memo1->document()->buffer().snapshot()) == lines, at);
    // What a screen reader reads and what a copy hands to other programs (LF breaks).
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_form->Memo1);
    QVERIFY2(iface && iface->textInterface(), at);
    const QString read = iface->textInterface()->text(0, iface->textInterface()->characterCount());
    QVERIFY2(read == withLf, qPrintable(where + QStringLiteral(": ") + firstDifference(read, withLf)));
    QVERIFY2(iface->text(QAccessible::Value) == withLf, at);
    // An empty pane has nothing to copy, and copies nothing.
    const QString nothing = QStringLiteral("(not copied)");
    QApplication::clipboard()->setText(nothing);
    m_form->Memo1->selectAll();
    m_form->Memo1->copy();
    const QString copied =
        ref.isEmpty() && QApplication::clipboard()->text() == nothing ? QString() : QApplication::clipboard()->text();
    QVERIFY2(copied == withLf, qPrintable(where + QStringLiteral(": ") + firstDifference(copied, withLf)));
}

void TestTextOut::verifySavedFile(const QString &where)
{
    const QString name = path(QStringLiteral("saved-%1.txt").arg(++m_files));
    ModalDriver driver({pick(name)});
    saveAction(*m_form->SaveDialog1, *m_form->Memo1);
    QCOMPARE(driver.unexpected(), 0);
    QFile f(name);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(where));
    QVERIFY2(f.readAll() == m_ref.text.toUtf8(), qPrintable(where + QStringLiteral(": the saved file")));
    f.close();
    QFile::remove(name);
}

using Steps = QList<Step>;
Q_DECLARE_METATYPE(Steps)

// Random edits from a fixed seed over lines of the boundary sizes.
Steps randomSteps(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    QString text;
    for (int i = 0; i < 6; ++i) {
        const int b = boundaries[random.bounded(int(std::size(boundaries)))];
        text += patternLine(b - 1 + random.bounded(3), i, i % 2) + crlf;
        text += QStringLiteral("<p>%1</p>").arg(i) + crlf;
    }
    Steps steps{{Step::SetText, 0, text}};
    qsizetype length = text.size(); // an upper bound is enough: offsets are clamped when run
    for (int i = 0; i < count; ++i) {
        const int pick = random.bounded(100);
        const qsizetype at = random.bounded(int(length + 1));
        static const QString typed[] = {QStringLiteral("a"), QStringLiteral("x\u00e9"), QStringLiteral("<b>"),
                                        QStringLiteral("\u4e2d\u6587")};
        if (pick < 25)
            steps << Step{Step::Type, at, typed[random.bounded(4)]};
        else if (pick < 40)
            steps << Step{Step::Enter, at};
        else if (pick < 55)
            steps << Step{Step::Backspace, at};
        else if (pick < 70)
            steps << Step{Step::Delete, at};
        else if (pick < 78)
            steps << Step{Step::Paste, at, patternLine(random.bounded(1, 17000), i) + QStringLiteral("\n")};
        else if (pick < 88)
            steps << Step{Step::Undo};
        else if (pick < 97)
            steps << Step{Step::Redo};
        else
            steps << Step{Step::Restore};
    }
    return steps;
}

void TestTextOut::everyWayOutEqualsTheReference_data()
{
    QTest::addColumn<Steps>("steps");

    // The reported page: a comment of 8 988 units in a script moved to the start when saved.
    const QString reported = QStringLiteral("<!doctype html>\n<p>before</p>\n<script>/*") + QString(8988, u'x') +
                             QStringLiteral("*/</script>\n<p>after</p>\n");
    QTest::newRow("reported page, opened") << Steps{{Step::Open, 0, reported}};
    QTest::newRow("reported page, pasted") << Steps{{Step::SetText, 0, {}}, {Step::Paste, 0, reported}};

    // A line of each size around each boundary, after lines of a few kinds, put in by each
    // input; then edits at its chunk edges, undone and redone, and a restore.
    const QString prefixes[] = {QString(), QStringLiteral("<p>a</p>\r\n"), patternLine(5000, 7, true) + crlf,
                                patternLine(70000, 3, true) + crlf};
    const char *prefixNames[] = {"at the start", "after a short line", "after 5000 units", "after 70000 units"};
    int row = 0;
    int sizeIndex = 0;
    for (const int boundary : boundaries) {
        for (const int size : {boundary - 1, boundary, boundary + 1}) {
            const int first = sizeIndex++ % 4;
            for (const int p : {first, (first + 1) % 4}) {
                const QString text =
                    prefixes[p] + patternLine(size, row) + crlf + QStringLiteral("<p>after</p>") + crlf;
                const qsizetype start = prefixes[p].size();
                const Step::Op input = Step::Op(row % 3 == 0 ? Step::SetText : row % 3 == 1 ? Step::Open : Step::Paste);
                Steps steps;
                if (input == Step::Paste)
                    steps << Step{Step::SetText, 0, {}} << Step{Step::Paste, 0, text};
                else
                    steps << Step{input, 0, text};
                auto edge = [&](int column) { return start + std::min<qsizetype>(column, size); };
                steps << Step{Step::Enter, edge(1024)} // a break at a chunk edge
                      << Step{Step::Backspace, edge(1024) + 2} // joined again
                      << Step{Step::Delete, edge(4096)} // at the long-line limit
                      << Step{Step::Type, edge(8192), QStringLiteral("<\u00e9\u4e2d>")} // at a piece edge
                      << Step{Step::Backspace, edge(size)} // the line's last unit
                      << Step{Step::Undo} << Step{Step::Undo} << Step{Step::Redo}
                      << Step{Step::Delete, edge(size) - 1} // the line joins the next
                      << Step{Step::Restore};
                const QString name =
                    QStringLiteral("%1 units %2, %3")
                        .arg(size)
                        .arg(QLatin1String(prefixNames[p]), QLatin1String(input == Step::SetText ? "set"
                                                                          : input == Step::Open  ? "opened"
                                                                                                 : "pasted"));
                QTest::newRow(qPrintable(name)) << steps;
                ++row;
            }
        }
    }

    // Several such lines in a row, after a line past 64 Ki units.
    QString several = patternLine(70000, 1) + crlf;
    for (const int size : {8193, 9000, 16357, 12000, 4097, 16385})
        several += patternLine(size, size) + crlf;
    QTest::newRow("long lines in a row") << Steps{
        {Step::Paste, 0, several}, {Step::Enter, 70000 + 2 + 8193}, {Step::Undo}, {Step::Restore}};

    for (const quint32 seed : {1u, 2u, 3u})
        QTest::newRow(qPrintable(QStringLiteral("random edits, seed %1").arg(seed))) << randomSteps(seed, 60);
}

Step TestTextOut::fitted(Step step) const
{
    // Random offsets are fitted to the text as it is now, and never fall inside a CR LF or a
    // surrogate pair, where no caret can stand.
    const QString &t = m_ref.text;
    step.at = std::clamp<qsizetype>(step.at, 0, t.size());
    if (step.at > 0 && step.at < t.size() &&
        ((t[step.at - 1] == u'\r' && t[step.at] == u'\n') || t[step.at].isLowSurrogate()))
        --step.at;
    return step;
}

void TestTextOut::run(const QList<Step> &steps, int fullCheckEvery, const QString &label)
{
    int n = 0;
    for (Step step : steps) {
        step = fitted(step);
        apply(step);
        if (QTest::currentTestFailed())
            return;
        const QString where =
            QStringLiteral("%1step %2 (op %3 at %4)").arg(label).arg(n).arg(int(step.op)).arg(step.at);
        if (fullCheckEvery > 1)
            QVERIFY2(m_form->Memo1->lines().text() == m_ref.text, qPrintable(where));
        if (++n % fullCheckEvery == 0 || n == steps.size()) {
            verifyWaysOut(where);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestTextOut::everyWayOutEqualsTheReference()
{
    QFETCH(const Steps, steps);
    run(steps, 1, QString());
    if (QTest::currentTestFailed())
        return;
    verifySavedFile(QStringLiteral("after the last step"));
}

void TestTextOut::longRandomEditSequences()
{
    // Thousands of steps: the text after each, and every way out every hundred steps and at
    // the end (a render and a state file each time would take minutes).
    for (const quint32 seed : {11u, 12u}) {
        run(randomSteps(seed, 1500), 100, QStringLiteral("seed %1, ").arg(seed));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestTextOut::realLibrariesRunAsWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("global");
    QTest::addColumn<bool>("pasted");
    const struct
    {
        const char *file;
        const char *global;
    } libraries[] = {{"preact.umd.js", "preact"}, {"jquery.min.js", "jQuery"}, {"lodash.min.js", "_"}};
    for (const auto &library : libraries) {
        for (const bool pasted : {false, true}) {
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(library.file), QLatin1String(pasted ? "pasted" : "opened"))))
                << QString::fromLatin1(library.file) << QString::fromLatin1(library.global) << pasted;
        }
    }
}

void TestTextOut::realLibrariesRunAsWritten()
{
    QFETCH(QString, file);
    QFETCH(QString, global);
    QFETCH(bool, pasted);
    QFile source(QStringLiteral(TESSALINE_FIXTURES "/npm/") + file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QString page =
        QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">\n<p>before</p>\n<script>\n") +
        QString::fromUtf8(source.readAll()) +
        QStringLiteral("\n</script>\n<p>after</p>\n<script>document.title = typeof ") + global +
        QStringLiteral(";</script>\n");
    if (pasted) {
        apply({Step::SetText, 0, {}});
        apply({Step::Paste, 0, page});
    } else {
        apply({Step::Open, 0, page});
    }
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(m_form->Memo1->lines().text(), normalised(page, false));
    QCOMPARE(served(), normalised(page, false).toUtf8());
    const QString type = evaluate(m_form->WebBrowser1->page(), QStringLiteral("typeof ") + global).toString();
    QVERIFY2(type == QStringLiteral("function") || type == QStringLiteral("object"), qPrintable(type));
    // The round trip to the page above lets its console messages arrive first.
    QCOMPARE(m_form->WebBrowser1->scriptErrorCount(), 0);
    QCOMPARE(m_form->WebBrowser1->page()->title(), type);
}

QTEST_MAIN(TestTextOut)
#include "textout_test.moc"
