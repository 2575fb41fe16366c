// The state file through the real window: written at every close, read at creation,
// and what a failure on either side leaves.

#include "boxwatcher.h"
#include "componentres.h"
#include "editordefaults.h"
#include "form1.h"
#include "memo.h"
#include "memobinding.h"
#include "memoproperties.h"
#include "panesettings.h"
#include "splitter.h"
#include "starterdocument.h"
#include "statetestutil.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tess;
using namespace tess::test;

namespace {

// A file that is missing or cannot be opened gives the same empty array as a file of no bytes, so
// a test that must tell the two apart has to ask QFileInfo.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper. The calling test is marked failed but runs on
// with whatever is on disk.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Opens the pane's context menu and chooses the entry named text.
void chooseFromContextMenu(TMemo *memo, const QString &text)
{
    // Set by the timer's handler and tested right after the event is sent, without any waiting.
    // The menu must therefore open, be answered and close while sendEvent is still running.
    bool chosen = false;
    QTimer poll;
    // The handler holds references to locals of this function. That holds because the timer is a
    // local too, so no tick can come after the return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                chosen = true;
                a->trigger();
            }
        }
        // Closed even when no entry matched. The menu then lets go of sendEvent, and a missing
        // entry ends in the check below with its text instead of a test that hangs.
        menu->close();
    });
    // Must run before the event is sent, since nothing after sendEvent is reached while the menu
    // is open.
    poll.start(20);
    const QPoint at(20, 20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, memo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo->viewport(), &click);
    QVERIFY2(chosen, qPrintable(text));
}

MemoRecord readBack(const QString &path)
{
    MemoRecord r;
    readComponentRes(readAll(path), r, windowContext());
    return r;
}

} // namespace

// Each test lives on one path in a temporary directory of its own. Creating a TForm1 reads the
// file there and a successful close() writes it, so a test closes one window, may inspect or alter
// the bytes, and opens another to see what came back. The inner blocks destroy the first window
// before the second is made. Where a message box is expected, closeNextBox() is armed before the
// step that raises it, because the box comes up inside that call.
class TestStateWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees the file of the row before it.
    void init();

    void firstAndSecondRunWriteTheSameBytes();
    void emptyPaneComesBackAsMemo1();
    void splitterPositionSurvives();
    void paneSettingsChangedInTheProgramSurvive();
    void storedNameOfTheWindowBecomesForm1_1();
    void storedNameOfAnotherComponentIsRefused_data();
    void storedNameOfAnotherComponentIsRefused();
    void pathIsWorkedOutAtCreationAndAgainAtClose();
    void hiddenPaneGivesItsRoomToTheBrowserPane();
    void constraintsLimitThePanesSize();
    void tabOrderPlacesThePaneAmongTheTabStops();
    void damagedFileIsReportedAndTheWindowStillOpens();
    void readErrorBoxNamesTheFileBesideTheReadersMessage_data();
    void readErrorBoxNamesTheFileBesideTheReadersMessage();
    void directoryInTheWayKeepsTheWindowOpenUntilACloseSucceeds();

private:
    void store(const MemoRecord &record);
    // Names the file without creating it. Until a test writes there or closes a window, open() is
    // a first run. Valid only after init(), which makes the directory.
    QString statePath() const { return m_dir->filePath(QStringLiteral("tessaline.dat")); }
    std::unique_ptr<TForm1> open();
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStateWindow::init()
{
    // The assignment destroys the previous directory, and QTemporaryDir removes its contents from
    // disk with it.
    m_dir = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<TForm1> TestStateWindow::open()
{
    // The state is read inside this constructor, so a box about a bad file appears before show()
    // is reached.
    auto form = std::make_unique<TForm1>(statePath());
    form->show();
    return form;
}

void TestStateWindow::firstAndSecondRunWriteTheSameBytes()
{
    {
        auto form = open();
        QVERIFY(form->close());
    }
    const QByteArray first = readAll(statePath());
    // Index 4 is the fifth line. Only its length is taken from the starter document; everything
    // else in the file comes to 569 bytes. A script line of 80 UTF-8 bytes would make a file of
    // 649.
    const qsizetype b = starterDocumentLines().at(4).toUtf8().size(); // the script line
    QCOMPARE(first.size(), 569 + b);
    // The explicit length is needed because the header holds zero bytes, at which a plain C string
    // would end.
    QVERIFY(first.startsWith(QByteArray("\xFF\x0A\x00TMEMO\x00\x30\x10", 11)));
    // Strings carry their length in front: 0x0D is 13 for Lines.Strings, and 0x0F is 15 for the
    // doctype line.
    QVERIFY(first.contains(QByteArray("\x0DLines.Strings\x01\x06\x0F<!doctype html>", 31)));

    auto form = open();
    QCOMPARE(form->Memo1->lines().count(), 14);
    QCOMPARE(form->Memo1->lines().strings(12), QStringLiteral("    alert($(document).text());"));
    QVERIFY(!form->Memo1->document()->isUndoAvailable()); // loading is no step to undo
    QCOMPARE(form->Memo1->palette().color(QPalette::Base), QColor(0x42, 0x41, 0x42));
    QVERIFY(form->close());
    // The second run read the file and wrote it again, so equal bytes show that the round trip
    // neither loses nor adds anything.
    QCOMPARE(readAll(statePath()), first);
}

void TestStateWindow::emptyPaneComesBackAsMemo1()
{
    {
        auto form = open();
        form->Memo1->lines().clear();
        QVERIFY(form->close());
    }
    // An empty pane has no entry for its lines at all. On reading, the pane then shows its own
    // name as text, which is why it does not come back empty.
    QVERIFY(!readAll(statePath()).contains("Lines.Strings"));
    auto form = open();
    QCOMPARE(form->Memo1->lines().text(), QStringLiteral("Memo1\r\n"));
    QCOMPARE(form->Memo1->palette().color(QPalette::Text), QColor(0xC6, 0xC7, 0xC6));
}

void TestStateWindow::splitterPositionSurvives()
{
    {
        auto form = open();
        form->resize(900, 600);
        // Set after the resize, so that 250 is the width in force at the close. The window's own
        // size of 900 by 600 is not carried over to the next run.
        form->setEditorWidth(250);
        QVERIFY(form->close());
    }
    auto form = open();
    QCOMPARE(form->editorWidth(), 250);
    QCOMPARE(form->Memo1->geometry(), QRect(0, 29, 250, 382)); // the designed height again
    QVERIFY(form->close());
}

void TestStateWindow::paneSettingsChangedInTheProgramSurvive()
{
    {
        auto form = open();
        QVERIFY(form->close());
    }
    // The goal of the whole test: after every setting has been changed, stored, read and changed
    // back, the file must equal these bytes.
    const QByteArray firstRun = readAll(statePath());
    int ppi = 0;
    // The checks in here return from the lambda only. Focus has to be settled first, because the
    // test later tells by the focus widget whether Tab was typed or moved on.
    const auto focusPane = [](TForm1 &form) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Memo1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form.Memo1);
    };
    {
        auto form = open();
        TMemo *memo = form->Memo1;
        ppi = memo->logicalDpiY();
        focusPane(*form);
        QCOMPARE(memo->lineWrapMode(), TMemo::NoWrap);
        QVERIFY(memo->tabChangesFocus());
        // Points become pixels as points times ppi over 72: at 96 ppi, 10 points are 13 pixels and
        // 12 points are 16.
        QCOMPARE(memo->font().pixelSize(), mulDiv(10, ppi, 72));

        chooseFromContextMenu(memo, QStringLiteral("Wrap long lines"));
        QCOMPARE(memo->lineWrapMode(), TMemo::WidgetWidth);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        chooseFromContextMenu(memo, QStringLiteral("Tab types a tab"));
        QVERIFY(!memo->tabChangesFocus());
        // Puts the tab in front of the first character, where the Delete key near the end of the
        // test can take out exactly that one character.
        memo->moveCursor(editor::TextView::Start);
        QTest::keyClick(memo, Qt::Key_Tab);
        QVERIFY(memo->lines().text().startsWith(u'\t'));
        QCOMPARE(QApplication::focusWidget(), memo);

        // Two points larger by keys, one by the wheel, one smaller: 12 points.
        QTest::keyClick(memo, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Equal, Qt::ControlModifier);
        const QPoint at(30, 30);
        // An angle of 120 is one notch of a usual wheel, in eighths of a degree. It goes to the
        // viewport, where a scroll area receives its wheel events.
        QWheelEvent wheel(at, memo->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(memo->viewport(), &wheel);
        QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(memo->font().pixelSize(), mulDiv(12, ppi, 72));
        QCOMPARE(memo->verticalScrollBar()->value(), 0); // the wheel zoomed, it did not scroll
        QVERIFY(form->close());
    }
    const MemoRecord written = readBack(statePath());
    QVERIFY(written.wordWrap);
    QCOMPARE(written.scrollBars, TScrollStyle::ssVertical);
    QVERIFY(written.wantTabs);
    // The record keeps the pixel size as a negative height: 12 points at 96 ppi are stored as -16.
    QCOMPARE(written.font.height, -mulDiv(12, ppi, 72));
    {
        auto form = open();
        TMemo *memo = form->Memo1;
        QCOMPARE(memo->lineWrapMode(), TMemo::WidgetWidth);
        QVERIFY(!memo->tabChangesFocus());
        QCOMPARE(memo->font().pixelSize(), mulDiv(12, ppi, 72));
        QVERIFY(form->paneSettings().wrapsLongLines());

        // Back to the first run's settings and text: the first run's file again.
        focusPane(*form);
        chooseFromContextMenu(memo, QStringLiteral("Wrap long lines"));
        QCOMPARE(memo->lineWrapMode(), TMemo::NoWrap);
        chooseFromContextMenu(memo, QStringLiteral("Tab types a tab"));
        QVERIFY(memo->tabChangesFocus());
        // Goes back to 10 points although this window was created with 12 from the file, so the
        // size to return to is not the one that was loaded.
        QTest::keyClick(memo, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(memo->font().pixelSize(), mulDiv(10, ppi, 72));
        memo->moveCursor(editor::TextView::Start);
        QTest::keyClick(memo, Qt::Key_Delete);
        QVERIFY(form->close());
    }
    QCOMPARE(readBack(statePath()).scrollBars, TScrollStyle::ssBoth);
    QCOMPARE(readAll(statePath()), firstRun);
}

void TestStateWindow::storedNameOfTheWindowBecomesForm1_1()
{
    {
        auto form = open();
        QVERIFY(form->close());
    }
    QByteArray bytes = readAll(statePath());
    // The name is a short string right after the class name; same length, so the size field stays right.
    const qsizetype at = bytes.indexOf("\x05Memo1");
    QVERIFY(at > 0);
    // Six bytes are swapped: the length byte and five letters. The literal is split because F is a
    // hexadecimal digit, and "\x05F" would be read as the single byte 0x5F.
    bytes.replace(at, 6,
                  "\x05"
                  "Form1");
    writeAll(statePath(), bytes);

    auto form = open();
    QCOMPARE(form->memoState().record().name, QStringLiteral("Form1_1"));
    QCOMPARE(form->Memo1->lines().count(), 14);
    QVERIFY(form->close());
    // Seven is the length of the new name. The literal is split for the same reason as above.
    QVERIFY(readAll(statePath())
                .contains("\x07"
                          "Form1_1"));
}

void TestStateWindow::storedNameOfAnotherComponentIsRefused_data()
{
    // The names differ in length, from 6 to 11 characters, and the expected message repeats each
    // as it stands in the file, lower case included.
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"Panel1", "WebBrowser1", "SaveDialog1", "Action3", "button2"})
        QTest::newRow(name) << QByteArray(name);
}

void TestStateWindow::storedNameOfAnotherComponentIsRefused()
{
    QFETCH(QByteArray, name);
    {
        auto form = open();
        // A text that is neither the starter document nor the pane's name, so the last check can
        // tell that nothing of the refused file's lines reached the pane.
        form->Memo1->lines().setText(QStringLiteral("stored"));
        QVERIFY(form->close());
    }
    QByteArray bytes = readAll(statePath());
    const qsizetype at = bytes.indexOf("\x05Memo1");
    QVERIFY(at > 0);
    // The reader does not look at the stream size, so the name may change its length.
    bytes.replace(at, 6, char(name.size()) + name);
    writeAll(statePath(), bytes);

    SeenBox seen;
    closeNextBox(seen);
    auto form = open();
    QCOMPARE(seen.text, QStringLiteral("A component named %1 already exists.").arg(QString::fromLatin1(name)));
    QCOMPARE(form->memoState().record().name, QStringLiteral("Memo1"));
    QCOMPARE(form->Memo1->lines().text(), QStringLiteral("Memo1\r\n"));
}

void TestStateWindow::pathIsWorkedOutAtCreationAndAgainAtClose()
{
    int asked = 0;
    QString path = statePath();
    // The window is given a function instead of a fixed path. It captures path by reference, so
    // the assignment after show() is what the close gets to see.
    TForm1 form([&] {
        ++asked;
        return path;
    });
    QCOMPARE(asked, 1);
    form.show();
    path = m_dir->filePath(QStringLiteral("elsewhere.dat"));
    QVERIFY(form.close());
    QCOMPARE(asked, 2);
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(!QFileInfo::exists(statePath()));
}

// Puts a state file in place without a window, for settings that the test wants to find at
// creation. The record replaces any file already there.
void TestStateWindow::store(const MemoRecord &record)
{
    QByteArray bytes;
    writeComponentRes(bytes, QStringLiteral("TMemo"), record);
    writeAll(statePath(), bytes);
}

void TestStateWindow::hiddenPaneGivesItsRoomToTheBrowserPane()
{
    MemoRecord record = firstRunRecord(96);
    record.visible = false;
    store(record);
    auto form = open();
    QVERIFY(form->Memo1->isHidden());
    // With the pane hidden, the splitter sits at the left edge and the panel takes the rest: 3 +
    // 734 = 737, the full width.
    QCOMPARE(form->Splitter1->geometry(), QRect(0, 29, 3, 382));
    QCOMPARE(form->Panel1->geometry(), QRect(3, 29, 734, 382));
    QVERIFY(form->close());
    MemoRecord back;
    readComponentRes(readAll(statePath()), back);
    QVERIFY(!back.visible);
    // Hiding does not store a width of zero. The pane's own 393 stays in the record, ready for
    // when it is visible again.
    QCOMPARE(back.width, 393);
}

void TestStateWindow::constraintsLimitThePanesSize()
{
    MemoRecord record = firstRunRecord(96);
    // Zero sets no limit. The pane would be 393 by 382, so both maximums apply and give 300 by
    // 200, while the splitter beside it keeps the full height of 382.
    record.constraints = {200, 300, 0, 0}; // MaxHeight, MaxWidth, MinHeight, MinWidth
    store(record);
    auto form = open();
    QCOMPARE(form->Memo1->geometry(), QRect(0, 29, 300, 200));
    QCOMPARE(form->Splitter1->geometry(), QRect(300, 29, 3, 382));
    form->setEditorWidth(500);
    QCOMPARE(form->Memo1->width(), 300);

    // Now a minimum above the stored width: 393 is raised to 450.
    record.constraints = {0, 0, 0, 450};
    store(record);
    // The new window is built, and has read the new record, before the assignment destroys the old
    // one.
    form = open();
    QCOMPARE(form->Memo1->width(), 450);
}

void TestStateWindow::tabOrderPlacesThePaneAmongTheTabStops()
{
    MemoRecord record = firstRunRecord(96);
    record.tabOrder = 1; // between the browser host panel and the button bar
    store(record);
    auto form = open();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->Memo1);
    // Tab leaves the pane here because the first run's record does not let it type tabs.
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(form->Button1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), form->Memo1);
}

void TestStateWindow::damagedFileIsReportedAndTheWindowStillOpens()
{
    // A file of no bytes counts as damaged, unlike a missing one: the pane shows its name and not
    // the starter document.
    writeAll(statePath(), QByteArray());
    SeenBox seen;
    closeNextBox(seen);
    auto form = open();
    QVERIFY(seen.shown); // before the window was shown
    QCOMPARE(seen.text, QStringLiteral("Invalid stream format."));
    QVERIFY(form->isVisible());
    QCOMPARE(form->Memo1->lines().text(), QStringLiteral("Memo1\r\n"));
    QCOMPARE(form->Memo1->palette().color(QPalette::Base), QColor(0x42, 0x41, 0x42));
    QCOMPARE(form->windowTitle(), QStringLiteral("Tessaline"));
    // The next close replaces the damaged file.
    QVERIFY(form->close());
    QVERIFY(readAll(statePath()).startsWith("\xFF\x0A\x00TMEMO"));
}

void TestStateWindow::readErrorBoxNamesTheFileBesideTheReadersMessage_data()
{
    MemoRecord r;
    r.lines = {QStringLiteral("one"), QStringLiteral("two")};
    QByteArray file;
    writeComponentRes(file, QStringLiteral("TMemo"), r);
    // Marks the start of an entry, so cutting the file here leaves complete entries and no
    // half-read one.
    const qsizetype width = file.indexOf("\x05Width");
    QVERIFY(width > 0);

    // The file's bytes, or "" for a named pipe; the size it is stretched to; the box's text
    // (%1 for the file's name); whether the box names the file under it (the open box names it in its text).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("named");
    // The cut falls after the length byte of "two", so the reader is inside a property when the
    // bytes run out and the message names it. The next row ends between properties and gets the
    // bare message.
    QTest::newRow("cut inside the lines")
        << file.left(file.indexOf("two")) << qint64(0)
        << QStringLiteral("Error reading Memo1.Lines.Strings: Stream read error.") << true;
    QTest::newRow("cut between two entries")
        << file.left(width) << qint64(0) << QStringLiteral("Stream read error.") << true;
    QTest::newRow("only the header's marker")
        << file.left(2) << qint64(0) << QStringLiteral("Stream read error.") << true;
    QTest::newRow("not a state file") << QByteArray("TPF0") << qint64(0) << QStringLiteral("Invalid stream format.")
                                      << true;
    // Sparse: its start is a valid one, the rest is never read.
    QTest::newRow("too large for any pane")
        << file << (qint64(1) << 30) << QStringLiteral("Text exceeds memo capacity.") << true;
    QTest::newRow("named pipe") << QByteArray() << qint64(0)
                                << QStringLiteral("Cannot open file \"%1\". Is a named pipe.") << false;
}

void TestStateWindow::readErrorBoxNamesTheFileBesideTheReadersMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QFETCH(bool, named);
    if (bytes.isEmpty()) {
        // Opening a pipe for reading normally blocks until a writer comes, and there is none here,
        // so the test would hang if the window simply opened the file.
        QCOMPARE(::mkfifo(QFile::encodeName(statePath()).constData(), 0600), 0);
    } else {
        writeAll(statePath(), bytes);
        if (size > 0)
            QVERIFY(QFile::resize(statePath(), size));
    }
    SeenBox seen;
    closeNextBox(seen);
    auto form = open();
    QVERIFY(seen.shown);
    // arg() warns when the text has no place marker, so it is called only for the row that has
    // one.
    QCOMPARE(seen.text, text.contains(u'%') ? text.arg(statePath()) : text);
    QCOMPARE(seen.detail, named ? QStringLiteral("In the file \"%1\".").arg(statePath()) : QString());
    QVERIFY(form->isVisible());
}

void TestStateWindow::directoryInTheWayKeepsTheWindowOpenUntilACloseSucceeds()
{
    QVERIFY(QDir().mkpath(statePath()));
    auto form = open();
    QCOMPARE(form->Memo1->lines().count(), 14); // a directory is no state file
    // The second round shows that a failed close leaves the window able to try again and to report
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SeenBox seen;
        closeNextBox(seen);
        QVERIFY(!form->close());
        QVERIFY(seen.shown);
        // Only the beginning is compared, since the reason for the failure follows it.
        QVERIFY2(seen.text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(statePath())),
                 qPrintable(seen.text));
        QVERIFY(form->isVisible());
    }
    QVERIFY(QDir(statePath()).removeRecursively());
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QVERIFY(QFileInfo(statePath()).isFile());
}

int main(int argc, char **argv)
{
    // Widgets need the application object, so it is made first. Being declared before the test, it
    // is also destroyed after it.
    QApplication app(argc, argv);
    TestStateWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "statewindow_test.moc"
