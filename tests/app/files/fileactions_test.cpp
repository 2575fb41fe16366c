// The Open and Save actions through the real dialogs in a real window.

#include "codepage.h"
#include "exceptions.h"
#include "fileactions.h"
#include "filedialogs.h"
#include "filesizelimit.h"
#include "memo.h"
#include "modaldriver.h"
#include "readonlyfile.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace tess;
using namespace tess::test;

namespace {

// Resolves symbolic links, so that a temporary folder reached through one compares equal to
// itself. The result is empty for a folder that does not exist, so two missing folders would
// compare equal too.
QString canonical(const QString &dir)
{
    return QDir(dir).canonicalPath();
}

} // namespace

// Each test, and each row of a data-driven one, gets a new folder, window, pane and pair of
// dialogs from init(), and cleanup() takes them away. The folder is also the current directory
// meanwhile, so bare names typed into a dialog land in it. Tests queue the answers to the dialogs
// in a ModalDriver, run the action, then compare the pane, the files and what the dialogs showed.
class FileActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openShowsAUtf8FileWithItsMark();
    void openOfTheSameTextAddsNoUndoStep();
    void saveForcesTxtAndWritesTheCodePage();
    void typedLineBreaksAreSavedAsCrLf_data();
    void typedLineBreaksAreSavedAsCrLf();
    void cancelChangesNothing();
    void nextDialogOpensInTheFolderOfTheLastFile();
    void replacingAFileAsksOnceNamingTheFileWritten();
    void failureLeavesTheFileAndThePane_data();
    void failureLeavesTheFileAndThePane();
    void dialogTypesFilesByTheirNamesOnly();
    void bigTextIsSavedWhole();
    void openDialogInProcAnswers();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replaces a file that is already there; its folder must exist. A failed check in here returns
    // from put() alone, and the calling test runs on with the failure recorded.
    void put(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QByteArray get(const QString &name) const
    {
        QFile f(path(name));
        // The marker keeps a missing file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList entries() const
    {
        // Hidden files and folders count too, so a temporary file left behind by a save shows up
        // in the comparisons.
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Made by init() and deleted by cleanup(), like m_window; the pane and both dialogs are
    // children of m_window and go with it.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
    QWidget *m_window = nullptr;
    TMemo *m_memo = nullptr;
    TOpenDialog *m_open = nullptr;
    TSaveDialog *m_save = nullptr;
};

void FileActionsTest::initTestCase()
{
    // Sends the writable standard locations to test folders, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void FileActionsTest::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Remembered before the change on the next line, for cleanup() to go back to.
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    m_window = new QWidget;
    m_window->resize(600, 400);
    m_memo = new TMemo(m_window);
    (new QVBoxLayout(m_window))->addWidget(m_memo);
    m_open = new TOpenDialog(m_window);
    m_save = new TSaveDialog(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void FileActionsTest::cleanup()
{
    delete m_window;
    // Leaves the folder before the next line deletes it, so the process does not stay in a
    // directory that is gone.
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                             [](QWidget *w) { return w->isVisible(); }));
}

void FileActionsTest::openShowsAUtf8FileWithItsMark()
{
    // The literal is split after the mark because c, a and f are hex digits and would otherwise be
    // read as part of the escape \xBF.
    put(QStringLiteral("bom.txt"), "\xEF\xBB\xBF"
                                   "caf\xC3\xA9 \xE4\xB8\xAD\n<p>x</p>");
    m_memo->lines().setText(QStringLiteral("old"));
    Seen seen;
    {
        // The answer is queued before the action starts, since openAction() returns only when its
        // dialog is done.
        ModalDriver driver({choose(path(QStringLiteral("bom.txt")), &seen)});
        openAction(*m_open, *m_memo);
        QCOMPARE(driver.handled(), 1);
        QCOMPARE(driver.unexpected(), 0);
    }
    // The mark is gone, the lone LF has become CR LF, and the tags are shown as plain text instead
    // of being taken as markup.
    QCOMPARE(m_memo->lines().text(), QStringLiteral("caf\u00e9 \u4e2d\r\n<p>x</p>"));
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("TXT(*.txt)")});
    QCOMPARE(canonical(seen.directory), canonical(m_dir->path()));
    QVERIFY(seen.qtDialog);
    QCOMPARE(m_open->fileName(), path(QStringLiteral("bom.txt")));

    // Open is one step of the user's: Ctrl+Z brings back the text from before it, whole.
    m_memo->setFocus();
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_memo->lines().text(), QStringLiteral("old"));
    // Redo has to bring back the opened text as one step as well.
    QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_memo->lines().text(), QStringLiteral("caf\u00e9 \u4e2d\r\n<p>x</p>"));
}

void FileActionsTest::openOfTheSameTextAddsNoUndoStep()
{
    put(QStringLiteral("same.txt"), "line\n");
    m_memo->lines().setText(QStringLiteral("typed"));
    m_memo->moveCursor(tess::editor::TextView::End);
    // Makes an undo step of the user's own, so the last check also shows that the setText() below
    // drops earlier steps.
    QTest::keyClicks(m_memo, QStringLiteral("!"));
    m_memo->lines().setText(QStringLiteral("line\r\n")); // the program's own edit: no undo step
    {
        ModalDriver driver({choose(path(QStringLiteral("same.txt")))});
        openAction(*m_open, *m_memo);
        QCOMPARE(driver.handled(), 1);
    }
    QCOMPARE(m_memo->lines().text(), QStringLiteral("line\r\n"));
    // The file's "line" and LF read as "line" and CR LF, just what the pane holds, so opening it
    // must not leave a step that would undo nothing.
    QVERIFY(!m_memo->document()->isUndoAvailable());
}

void FileActionsTest::saveForcesTxtAndWritesTheCodePage()
{
    m_memo->lines().setText(QStringLiteral("caf\u00e9 \u4e2d\n<b>"));
    Seen seen;
    {
        ModalDriver driver({choose(QStringLiteral("page.html"), &seen)});
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.handled(), 1);
        QCOMPARE(driver.unexpected(), 0);
    }
    // One entry means that no page.html was made beside the forced name.
    QCOMPARE(entries(), QStringList{QStringLiteral("page.txt")});
    // These bytes need a code page in which é is the single byte E9 and 中 has no place, so that it
    // is written as a question mark. The lone LF is saved as CR LF.
    QCOMPARE(get(QStringLiteral("page.txt")), QByteArray("caf\xE9 ?\r\n<b>"));
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("TXT(*.txt)")});
    // The dialog sees the name before ".txt" is forced and could ask about the wrong file; the
    // question about replacing comes from the action, as
    // replacingAFileAsksOnceNamingTheFileWritten() checks.
    QVERIFY(!seen.asksBeforeOverwrite);

    // The next Save offers the name chosen, before ".txt" was forced.
    ModalDriver again({cancel(&seen)});
    saveAction(*m_save, *m_memo);
    QCOMPARE(seen.fileNameText, path(QStringLiteral("page.html")));
}

void FileActionsTest::typedLineBreaksAreSavedAsCrLf_data()
{
    // Key and modifiers travel as plain int, and the test casts them back to the Qt types.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Shift+keypad Enter") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void FileActionsTest::typedLineBreaksAreSavedAsCrLf()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_memo->setFocus();
    QTest::keyClicks(m_memo, QStringLiteral("a"));
    QTest::keyClick(m_memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClicks(m_memo, QStringLiteral("b"));
    // Two lines in each row: Enter with a modifier must make a real line break in the pane, not a
    // softer kind that would count as one line.
    QCOMPARE(m_memo->lines().count(), 2);
    QCOMPARE(m_memo->lines().strings(1), QStringLiteral("b"));
    {
        // No extension is typed; the file read back below is typed.txt.
        ModalDriver driver({choose(QStringLiteral("typed"))});
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.handled(), 1);
    }
    QCOMPARE(get(QStringLiteral("typed.txt")), QByteArray("a\r\nb"));
}

void FileActionsTest::cancelChangesNothing()
{
    m_memo->lines().setText(QStringLiteral("keep\r\n"));
    // A step of the user's own, undone: any edit would drop its redo step.
    QTest::keyClick(m_memo, Qt::Key_X);
    m_memo->undo();
    QVERIFY(m_memo->document()->isRedoAvailable());
    // The count is compared as well as the redo step, since an edit that put the same text back
    // would not show in the text.
    const int undoSteps = m_memo->document()->availableUndoSteps();
    // Gives the folder a known entry, so the listing below is compared with something other than
    // an empty list.
    QDir().mkdir(path(QStringLiteral("sub")));
    {
        ModalDriver driver({cancel(), cancel()});
        openAction(*m_open, *m_memo);
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.handled(), 2);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(m_memo->lines().text(), QStringLiteral("keep\r\n"));
    QCOMPARE(m_memo->document()->availableUndoSteps(), undoSteps);
    QVERIFY(m_memo->document()->isRedoAvailable());
    QCOMPARE(entries(), QStringList{QStringLiteral("sub")});
    // A cancelled dialog must not move the current directory, which a successful one does.
    QCOMPARE(canonical(QDir::currentPath()), canonical(m_dir->path()));
    QVERIFY(m_open->fileName().isEmpty());
    QVERIFY(m_save->fileName().isEmpty());
}

void FileActionsTest::nextDialogOpensInTheFolderOfTheLastFile()
{
    QDir().mkdir(path(QStringLiteral("a")));
    QDir().mkdir(path(QStringLiteral("b")));
    put(QStringLiteral("a/in.txt"), "text");
    put(QStringLiteral("b/in.txt"), "not this one");
    Seen saveSeen;
    Seen openSeen;
    {
        // Three dialogs in a row: open a/in.txt, save as b/out, then open again and accept the
        // offered name without typing.
        ModalDriver driver({choose(path(QStringLiteral("a/in.txt"))), choose(path(QStringLiteral("b/out")), &saveSeen),
                            acceptOffered(&openSeen)});
        openAction(*m_open, *m_memo);
        // Opening a file makes its folder the current directory; the Save dialog that follows
        // starts there.
        QCOMPARE(canonical(QDir::currentPath()), canonical(path(QStringLiteral("a"))));
        saveAction(*m_save, *m_memo);
        // Changes the pane after the save, so that the text found at the end can only come from
        // the third dialog's file.
        m_memo->lines().setText(QStringLiteral("saved"));
        openAction(*m_open, *m_memo);
        QCOMPARE(driver.handled(), 3);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(canonical(saveSeen.directory), canonical(path(QStringLiteral("a"))));
    QCOMPARE(get(QStringLiteral("b/out.txt")), QByteArray("text"));
    // The Open dialog opens in the folder of the last file saved, offering the last file
    // opened by its full path; taken as offered, it opens that file, not its namesake here.
    QCOMPARE(canonical(openSeen.directory), canonical(path(QStringLiteral("b"))));
    QCOMPARE(openSeen.fileNameText, path(QStringLiteral("a/in.txt")));
    QCOMPARE(m_memo->lines().text(), QStringLiteral("text"));
    QCOMPARE(m_open->fileName(), path(QStringLiteral("a/in.txt")));
}

void FileActionsTest::replacingAFileAsksOnceNamingTheFileWritten()
{
    put(QStringLiteral("page.txt"), "old");
    m_memo->lines().setText(QStringLiteral("new"));
    Seen no;
    Seen yes;
    Seen same;
    {
        // Two saves with two dialogs each: the first is refused and must leave "old", the second
        // is confirmed. More questions than these would show in the driver's counts.
        ModalDriver driver({choose(QStringLiteral("page.html")), answer(QMessageBox::No, &no),
                            choose(QStringLiteral("page.html")), answer(QMessageBox::Yes, &yes)});
        saveAction(*m_save, *m_memo);
        QCOMPARE(get(QStringLiteral("page.txt")), QByteArray("old"));
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.handled(), 4);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(get(QStringLiteral("page.txt")), QByteArray("new"));
    // The longer wording is for a name that was changed: the user typed page.html but page.txt is
    // at stake. Further down page.txt itself is typed, and the shorter wording is expected.
    const QString renamed = QStringLiteral("The text will be saved as \"%1\", which already exists.\n"
                                           "Do you want to replace it?")
                                .arg(path(QStringLiteral("page.txt")));
    QCOMPARE(no.boxText, renamed);
    QCOMPARE(yes.boxText, renamed);

    m_memo->lines().setText(QStringLiteral("newer"));
    {
        ModalDriver driver({choose(QStringLiteral("page.txt")), answer(QMessageBox::Yes, &same)});
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.unexpected(), 0);
    }
    QCOMPARE(
        same.boxText,
        QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(path(QStringLiteral("page.txt"))));
    QCOMPARE(get(QStringLiteral("page.txt")), QByteArray("newer"));
    QCOMPARE(entries(), QStringList{QStringLiteral("page.txt")});
}

void FileActionsTest::failureLeavesTheFileAndThePane_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("typed");
    // What to prepare: empty for nothing, "file" for a plain file of that name, a name ending in a
    // slash for a folder, "readonly" for a protected ro.txt, "full" for a full.txt saved under a
    // file size limit.
    QTest::addColumn<QString>("setup");
    // Whether the target exists as a file, so that the question about replacing it comes up and
    // has to be answered.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("message"); // %1: the temporary folder

    // The rows fill %1 with "%1" itself, because the folder's path is known only after init() has
    // run for the row. The arg() call with several arguments replaces them in one pass, so the
    // inserted marker survives until the test puts the path in.
    const QString openError = QStringLiteral("Cannot open file \"%1/%2\". %3");
    const QString createError = QStringLiteral("Cannot create file \"%1/%2\". %3");
    QTest::newRow("open a missing file") << true << QStringLiteral("missing.txt") << QStringLiteral("") << false
                                         << QStringLiteral("EFOpenError")
                                         << openError.arg(u"%1", u"missing.txt", u"No such file or directory");
    // A path that runs through a plain file fails for another reason than a missing one, and the
    // message must say so.
    QTest::newRow("open through a file") << true << QStringLiteral("file/x.txt") << QStringLiteral("file") << false
                                         << QStringLiteral("EFOpenError")
                                         << openError.arg(u"%1", u"file/x.txt", u"Not a directory");
    QTest::newRow("save into a missing folder")
        << false << QStringLiteral("nofolder/x.html") << QStringLiteral("") << false << QStringLiteral("EFCreateError")
        << createError.arg(u"%1", u"nofolder/x.txt", u"No such file or directory");
    // dir.html becomes dir.txt, which is a folder here. No question is expected, as there is no
    // file to replace.
    QTest::newRow("save over a folder") << false << QStringLiteral("dir.html") << QStringLiteral("dir.txt/") << false
                                        << QStringLiteral("EFCreateError")
                                        << createError.arg(u"%1", u"dir.txt", u"Is a directory");
    // Root is not stopped by file permissions, so the file is then protected by the immutable
    // attribute, for which the system gives a different error text.
    QTest::newRow("save over a read-only file")
        << false << QStringLiteral("ro.txt") << QStringLiteral("readonly") << true << QStringLiteral("EFCreateError")
        << createError.arg(u"%1", u"ro.txt", geteuid() == 0 ? u"Operation not permitted" : u"Permission denied");
    QTest::newRow("save on a full disk") << false << QStringLiteral("full.txt") << QStringLiteral("full") << true
                                         << QStringLiteral("EWriteError") << QStringLiteral("Stream write error");
    // A text big enough to be saved off the GUI thread raises the same.
    QTest::newRow("save into a missing folder, big text")
        << false << QStringLiteral("nofolder/x.html") << QStringLiteral("") << false << QStringLiteral("EFCreateError")
        << createError.arg(u"%1", u"nofolder/x.txt", u"No such file or directory");
    // The ending ", big text" is more than a label: the test reads it to choose the size of the
    // text.
    QTest::newRow("save on a full disk, big text")
        << false << QStringLiteral("full.txt") << QStringLiteral("full") << true << QStringLiteral("EWriteError")
        << QStringLiteral("Stream write error");
}

void FileActionsTest::failureLeavesTheFileAndThePane()
{
    QFETCH(bool, open);
    QFETCH(QString, typed);
    QFETCH(QString, setup);
    QFETCH(bool, asks);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);

    if (setup == u"file") {
        put(QStringLiteral("file"), "x");
    } else if (setup.endsWith(u'/')) {
        QDir().mkdir(path(setup));
    }
    // Held outside the block below so that the protection lasts through the save, and ended by
    // reset() before the files are compared.
    std::optional<ReadOnlyFile> readOnly;
    if (setup == u"readonly") {
        put(QStringLiteral("ro.txt"), "old");
        readOnly.emplace(path(QStringLiteral("ro.txt")));
        if (!readOnly->holds())
            QSKIP("running as root and chattr +i is not available here");
    } else if (setup == u"full") {
        put(QStringLiteral("full.txt"), "old");
    }
    // Taken after the setup and before the action, so the comparison at the end covers what the
    // action itself did.
    const QStringList before = entries();
    // A file that the row does not use reads as "<missing>" both times, so one expression serves
    // every row.
    const QByteArray oldBytes = get(QStringLiteral("ro.txt")) + get(QStringLiteral("full.txt"));

    const bool big = QByteArrayView(QTest::currentDataTag()).endsWith(", big text");
    // 3 << 20 is 3145728 characters. The smaller size, 200000, is also well above the limit of
    // 65536 bytes, so both "full" rows fail partway through the writing and not at the start.
    const QString paneText = QStringLiteral("pane stays\r\n") + QString(big ? 3 << 20 : 200000, u'x');
    m_memo->lines().setText(paneText);
    std::vector<ModalDriver::Step> steps{choose(typed)};
    if (asks)
        steps.push_back(answer(QMessageBox::Yes));
    QString raised;
    {
        ModalDriver driver(steps);
        // Stands in for a full disk. It is confined to this block, so the checks after it run
        // without the limit.
        const FileSizeLimit limit(setup == u"full" ? 65536 : RLIM_INFINITY);
        try {
            if (open)
                openAction(*m_open, *m_memo);
            else
                saveAction(*m_save, *m_memo);
            // Reached when no error was raised; the text then differs from each expected one, and
            // the failure names the reason.
            raised = QStringLiteral("nothing");
        } catch (const Exception &e) {
            raised = QString::fromUtf8(e.className()) + QStringLiteral(": ") + e.message();
        }
        QCOMPARE(driver.handled(), qsizetype(steps.size()));
        QCOMPARE(driver.unexpected(), 0);
    }
    readOnly.reset();

    // The write error's message has no place for a path, and arg() would warn about a missing
    // marker.
    if (message.contains(u"%1"))
        message = message.arg(m_dir->path());
    QCOMPARE(raised, errorClass + QStringLiteral(": ") + message);
    QCOMPARE(m_memo->lines().text(), paneText);
    QCOMPARE(entries(), before);
    // The old contents must still be whole: a save that failed halfway may not leave a shortened
    // file.
    QCOMPARE(get(QStringLiteral("ro.txt")) + get(QStringLiteral("full.txt")), oldBytes);
}

// A big text saved off the GUI thread: the bytes of the text as it was when the save began.
void FileActionsTest::bigTextIsSavedWhole()
{
    // Distinct text at both ends of 3145728 y's shows a lost beginning or end, and the é shows
    // that the code page was applied to the big text too.
    const QString text = QStringLiteral("caf\u00e9\r\n") + QString(3 << 20, u'y') + QStringLiteral("\r\nend");
    m_memo->lines().setText(text);
    {
        ModalDriver driver({choose(QStringLiteral("big.html"))});
        saveAction(*m_save, *m_memo);
        QCOMPARE(driver.handled(), 1);
    }
    QVERIFY(get(QStringLiteral("big.txt")) == CodePage::system().encode(text));
}

void FileActionsTest::dialogTypesFilesByTheirNamesOnly()
{
    // Contents that say otherwise than the names.
    put(QStringLiteral("picture"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(64, '\0'));
    put(QStringLiteral("page.txt"), "%PDF-1.4\n");
    QString pictureType, pageType;
    ModalDriver driver({onFileDialog(nullptr, [&](QFileDialog *d) {
        // The dialog's own filter lets through *.txt, which "picture" does not match.
        d->setNameFilter(QStringLiteral("All (*)"));
        auto *model = d->findChild<QFileSystemModel *>();
        QVERIFY(model);
        const auto typeOf = [&](const QString &name) { return model->type(model->index(path(name))); };
        // The model fills in its entries while the event loop runs, so both types are waited for,
        // at most 5 seconds.
        [[maybe_unused]] const bool typed = QTest::qWaitFor(
            [&] {
                return !typeOf(QStringLiteral("picture")).isEmpty() && !typeOf(QStringLiteral("page.txt")).isEmpty();
            },
            5000);
        pictureType = typeOf(QStringLiteral("picture"));
        pageType = typeOf(QStringLiteral("page.txt"));
        click(d, QDialogButtonBox::Cancel);
    })});
    m_open->setInitialDir(m_dir->path());
    QVERIFY(!m_open->execute());
    QCOMPARE(driver.handled(), 1);
    const QMimeDatabase mimeTypes;
    // Without an extension "picture" must count as unknown binary data in spite of its PNG start,
    // and page.txt as plain text in spite of its PDF start. The expected names come from the same
    // database because they depend on the language.
    QCOMPARE(pictureType, mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream")).comment());
    QCOMPARE(pageType, mimeTypes.mimeTypeForName(QStringLiteral("text/plain")).comment());
}

void FileActionsTest::openDialogInProcAnswers()
{
    if (::geteuid() != 0)
        QSKIP("only root may read /proc/kmsg, whose reading blocks once the kernel's log is read");
    // A dialog that hangs never returns to the test: this ends it with the reason.
    std::atomic<bool> returned{false};
    // Waits 300 times 100 ms, about 30 seconds, on a thread of its own, since a hung dialog blocks
    // the GUI thread. _Exit() ends the process at once, without destructors that could wait for
    // the blocked thread.
    std::thread watchdog([&returned] {
        for (int i = 0; i < 300 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!returned) {
            std::fputs("FAIL! openDialogInProcAnswers: the Open dialog in /proc stopped answering\n", stderr);
            std::_Exit(1);
        }
    });
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    // The timer ticks on the GUI thread, also inside the dialog's event loop. restart() gives the
    // time since the last tick: if the thread is busy for 900 ms, the next tick comes that late
    // and becomes the longest gap.
    connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(20);
    int listed = 0;
    ModalDriver driver({onFileDialog(nullptr, [&](QFileDialog *d) {
        auto *model = d->findChild<QFileSystemModel *>();
        QVERIFY(model);
        // The entries' types are taken as the listing comes in.
        [[maybe_unused]] const bool shown =
            QTest::qWaitFor([&] { return model->rowCount(model->index(QStringLiteral("/proc"))) > 0; }, 5000);
        // Gives the listing more time after its first rows, so that a slow entry can still show up
        // as a gap.
        QTest::qWait(500);
        listed = model->rowCount(model->index(QStringLiteral("/proc")));
        click(d, QDialogButtonBox::Cancel);
    })});
    // Every Qt dialog of this user starts where the last one was: /proc must not stay there.
    QVariantMap remembered;
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.beginGroup(QStringLiteral("FileDialog"));
        for (const QString &key : settings.childKeys())
            remembered.insert(key, settings.value(key));
    }
    m_open->setInitialDir(QStringLiteral("/proc"));
    const bool chosen = m_open->execute();
    // Set right after the dialog returns and followed by join() before any check: a failed check
    // leaves the method, and destroying a thread that was not joined ends the program.
    returned = true;
    watchdog.join();
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        // Removing the group first drops keys the dialog added; the remembered ones are then
        // written back. This too comes before the checks, so that a failure cannot skip it.
        settings.remove(QStringLiteral("FileDialog"));
        settings.beginGroup(QStringLiteral("FileDialog"));
        for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QVERIFY(!chosen);
    QCOMPARE(driver.handled(), 1);
    // Without entries the dialog had nothing to type, and the short gaps would prove nothing.
    QVERIFY2(listed > 0, "the dialog did not list /proc");
    QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(longestGap)));
}

QTEST_MAIN(FileActionsTest)
#include "fileactions_test.moc"
