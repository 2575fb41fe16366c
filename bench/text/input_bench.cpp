// What the user's input rule and an undoable Open cost at 50 MB, each against the bare widget
// in the same run: typing at the end of the text (each key painted before the next; median of
// keys typed in alternating turns), pasting 1 MB, and replacing the whole text as one undo step
// instead of without one.
//
// Run under a display: xvfb-run -a -s '-screen 0 1280x800x24' build/bench/text/input_bench [repeats]

#include "memo.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <type_traits>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tess;

namespace {

int repeats = 3;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QString pageText(qsizetype units)
{
    const QString block =
        QStringLiteral("<p class=\"note\">Caf\u00e9 \u4e2d\u6587 <a href=\"/x?id=42\">link</a></p>\r\n"
                       "<script>for (var i = 0; i < 10; ++i) { total += i * 2; }</script>\r\n");
    QString text;
    text.reserve(units + block.size());
    while (text.size() < units)
        text += block;
    return text;
}

template <typename Edit>
std::unique_ptr<Edit> shown()
{
    auto edit = std::make_unique<Edit>();
    edit->resize(800, 600);
    edit->show();
    QApplication::processEvents();
    return edit;
}

template <typename Edit>
void moveToEnd(Edit &edit)
{
    if constexpr (std::is_base_of_v<QPlainTextEdit, Edit>)
        edit.moveCursor(QTextCursor::End);
    else
        edit.moveCursor(tess::editor::TextView::End);
}

// Times of keystrokes at the end of the text, each painted before the next.
template <typename Edit>
void typing(Edit &edit, int keys, std::vector<double> &times)
{
    edit.setFocus();
    moveToEnd(edit);
    QApplication::processEvents();
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&edit, i % 10 == 9 ? Qt::Key_Return : Qt::Key_A);
        edit.viewport()->repaint();
        QApplication::processEvents();
        times.push_back(ms(t));
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Edit>
double paste(Edit &edit)
{
    moveToEnd(edit);
    QElapsedTimer t;
    t.start();
    edit.paste();
    QApplication::processEvents();
    return ms(t);
}

double best(const std::function<double()> &run)
{
    double b = 1e300;
    for (int i = 0; i < repeats; ++i)
        b = std::min(b, run());
    return b;
}

void report(const char *step, double value, double baseline, const char *baselineName)
{
    std::printf("  %-40s %9.2f ms   baseline %9.2f ms (%s)   ratio %.2f\n", step, value, baseline, baselineName,
                value / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        repeats = std::max(1, QByteArray(argv[1]).toInt());
    const QString text = pageText(50'000'000);
    QString lfText = text;
    lfText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::printf("best of %d runs each; %lld units\n", repeats, qlonglong(text.size()));

    double typedMemo = 0;
    double typedPlain = 0;
    {
        auto memo = shown<TMemo>();
        memo->lines().setText(text);
        auto plain = shown<QPlainTextEdit>();
        plain->setLineWrapMode(QPlainTextEdit::NoWrap); // as the pane
        plain->setPlainText(lfText);
        // Short turns in alternation, so that both see the same load of a shared machine.
        std::vector<double> memoKeys;
        std::vector<double> plainKeys;
        for (int turn = 0; turn < 10 * repeats; ++turn) {
            typing(*memo, 10, memoKeys);
            typing(*plain, 10, plainKeys);
        }
        typedMemo = median(memoKeys);
        typedPlain = median(plainKeys);

        QApplication::clipboard()->setText(pageText(1'000'000));
        const double pastedMemo = best([&] { return paste(*memo); });
        const double pastedPlain = best([&] { return paste(*plain); });
        report("typing at the end, median a key", typedMemo, typedPlain, "QPlainTextEdit");
        report("paste 1 MB at the end", pastedMemo, pastedPlain, "QPlainTextEdit");
    }

    // Open replaces a page of text by the 50 MB one; the old text stays for undo.
    const QString small = pageText(2000);
    double undoable = 1e300;
    double plainSet = 1e300;
    for (int i = 0; i < repeats; ++i) {
        for (bool withUndo : {true, false}) {
            auto memo = shown<TMemo>();
            memo->lines().setText(small);
            QElapsedTimer t;
            t.start();
            if (withUndo)
                memo->lines().replaceText(text);
            else
                memo->lines().setText(text);
            QApplication::processEvents();
            (withUndo ? undoable : plainSet) = std::min(withUndo ? undoable : plainSet, ms(t));
            if (withUndo && !memo->document()->isUndoAvailable())
                qFatal("replacing left no undo step");
        }
    }
    report("Open's replacement, one undo step", undoable, plainSet, "set text, no undo");
    return 0;
}
