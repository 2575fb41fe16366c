// The background state write: the mirror it writes from, when it writes, and that the
// close-time write stays the last one.

#include "autosave.h"
#include "componentres.h"
#include "documentmirror.h"
#include "memo.h"
#include "memobinding.h"
#include "memoupdate.h"
#include "statefile.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace tess;

namespace {

// Edits a real memo by cursor, by key and through its line list, and holds the results against
// what the memo's binding records. Two tests check that a mirror fed by the document's changes has
// the same lines as the record and remakes few pieces for an edit. Three tests run the background
// writer with pauses of 300, 0 and 100 milliseconds and look at the state file it leaves. A record
// holds the lines of its last capture, so captureLines runs before the record is compared or
// written. The first two writer tests share one path and remove the file before they start.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a marker text, so a missing file does not pass for an
    // empty one in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A window whose close writes the state file as the main window's does.
class Window : public QWidget
{
public:
    explicit Window(QString path)
        : m_path(std::move(path))
    {
        memo = new TMemo(this);
        state = new MemoBinding(*memo, *this);
    }
    // What the close writes: the record with the pane's lines.
    QByteArray closeBytes()
    {
        // Brings the text typed since the last capture into the record; without it the bytes would
        // show an older state.
        state->captureLines();
        QByteArray bytes;
        writeComponentRes(bytes, QStringLiteral("TMemo"), state->record());
        return bytes;
    }
    TMemo *memo;
    MemoBinding *state;

protected:
    void closeEvent(QCloseEvent *) override
    {
        state->captureLines();
        saveStateFile(m_path, state->record());
    }

private:
    QString m_path;
};

} // namespace

class TestAutoSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mirrorFollowsEveryKindOfEdit_data();
    void mirrorFollowsEveryKindOfEdit();
    void mirrorCopiesOnlyThePiecesAnEditTouches();
    void writesOnceAMomentAfterEditingPausesWhatTheCloseWouldWrite();
    void closeDropsAWriteInFlightAndStaysTheLastWrite();
    void failedWriteShowsNothingAndIsTriedAgain();

private:
    QString statePath() const { return m_dir.filePath(QStringLiteral("tessaline.dat")); }
    QTemporaryDir m_dir;
};

void TestAutoSave::mirrorFollowsEveryKindOfEdit_data()
{
    QTest::addColumn<qsizetype>("pieceLength");
    QTest::newRow("lines whole") << DocumentMirror::DefaultPieceLength;
    // Lines of many pieces: every edit lands on, across or between piece edges.
    QTest::newRow("lines in pieces of 7") << qsizetype(7);
}

void TestAutoSave::mirrorFollowsEveryKindOfEdit()
{
    QFETCH(qsizetype, pieceLength);
    QWidget parent;
    TMemo memo(&parent);
    MemoBinding binding(memo, parent);
    // Made before the text is set, so the mirror has to take that text in as a change.
    DocumentMirror mirror(*memo.document(), nullptr, pieceLength);
    memo.lines().setText(QStringLiteral("first\r\nsecond\r\n\r\nfourth"));
    // The fixed seed gives the same 400 steps on each run, so a failing step can be met again.
    QRandomGenerator random(20261216);
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("xy\nz"),
                             QStringLiteral("\n\n"), QStringLiteral("tail\n"), QString(2000, u'q') + u'\n'};
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor(memo.document());
        // The count includes the document's closing separator, which a cursor cannot pass. An
        // empty document gives 1 - 1 = 0, and the bound of length + 1 below then leaves position 0
        // as the one choice.
        const int length = memo.document()->characterCount() - 1;
        // Of ten values, 0 to 3 insert, 4 and 5 remove, 6 undoes, 7 redoes, 8 uses the line list
        // and 9 sets a new text one time in four. What is left over, a 9 that misses or a removal
        // from an empty document, presses Enter or Backspace.
        const int op = random.bounded(10);
        if (op < 4) {
            cursor.setPosition(random.bounded(length + 1));
            cursor.insertText(pieces.at(random.bounded(pieces.size())));
        } else if (op < 6 && length > 0) {
            const int from = random.bounded(length);
            cursor.setPosition(from);
            // The upper bound is exclusive: 1 to 39 units are marked, cut off at the end of the
            // text. With a length of 50 and a start at 45, a draw of 20 ends at 50.
            cursor.setPosition(std::min(length, from + random.bounded(1, 40)), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (op == 6) {
            memo.document()->undo();
        } else if (op == 7) {
            memo.document()->redo();
        } else if (op == 8) {
            // The program's own line operations, special characters included.
            const TMemoUpdate update(memo.lines());
            memo.lines().add(QStringLiteral("added \u2029 \uFDD0 \uFDEC line"));
            memo.lines().insert(random.bounded(memo.lines().count() + 1), QStringLiteral("inserted"));
        } else if (op == 9 && random.bounded(4) == 0) {
            memo.lines().setText(random.bounded(2) ? QString() : QStringLiteral("new\r\ntext\r\n"));
        } else {
            memo.setFocus();
            QTest::keyClick(&memo, random.bounded(2) ? Qt::Key_Return : Qt::Key_Backspace);
        }
        binding.captureLines();
        QCOMPARE(DocumentMirror::lines(mirror.blocks()), binding.record().lines);
    }
}

void TestAutoSave::mirrorCopiesOnlyThePiecesAnEditTouches()
{
    QWidget parent;
    TMemo memo(&parent);
    MemoBinding binding(memo, parent);
    DocumentMirror mirror(*memo.document(), nullptr, 1000);
    // 17 units repeated 6000 times make 102,000, which is about 102 pieces of 1000.
    const QString line = QStringLiteral("var a=[1,2];f(a);").repeated(6000);
    memo.lines().setText(QStringLiteral("short\r\n") + line + QStringLiteral("\r\nend"));
    // A piece is known by the address of its buffer: a QString left alone keeps it, a piece made
    // anew has another.
    auto pieces = [](const DocumentMirror::Blocks &blocks) {
        QSet<const QChar *> out;
        for (const auto &chunk : blocks)
            for (const DocumentMirror::Line &l : chunk)
                for (const QString &piece : l)
                    out.insert(piece.constData());
        return out;
    };
    // Positions count "short" and its break as 6 units, so 6 + 50000 is column 50000 of the long
    // line. The edits build on each other: Enter splits the line there, and Backspace at 50001,
    // now the start of the second half, joins it again. The last two work at the edge of the first
    // 1000 units and at the line's start, where Backspace joins it to "short".
    const struct
    {
        int position;
        Qt::Key key;
    } edits[] = {{6 + 50000, Qt::Key_X}, {6 + 50000, Qt::Key_Return}, {6 + 50001, Qt::Key_Backspace},
                 {6 + 999, Qt::Key_Delete}, {6, Qt::Key_Backspace}};
    for (const auto &edit : edits) {
        const QSet<const QChar *> before = pieces(mirror.blocks());
        QTextCursor c = memo.textCursor();
        c.setPosition(edit.position);
        memo.setTextCursor(c);
        QTest::keyClick(&memo, edit.key);
        binding.captureLines();
        QCOMPARE(DocumentMirror::lines(mirror.blocks()), binding.record().lines);
        // The line is about a hundred pieces; an edit makes at most the two at its place anew.
        const QSet<const QChar *> after = pieces(mirror.blocks());
        QVERIFY2((after - before).size() <= 2, qPrintable(QString::number((after - before).size())));
    }
}

void TestAutoSave::writesOnceAMomentAfterEditingPausesWhatTheCloseWouldWrite()
{
    QFile::remove(statePath());
    Window window(statePath());
    AutoSave autoSave(window, *window.memo, *window.state, [p = statePath()] { return p; }, 300);
    QSignalSpy written(&autoSave, &AutoSave::written);
    window.memo->setFocus();
    for (const char *word : {"one", "two", "three"}) {
        QTest::keyClicks(window.memo, QString::fromLatin1(word));
        QTest::keyClick(window.memo, Qt::Key_Return);
        // The words come about 50 milliseconds apart, well inside the pause of 300, so each edit
        // has to put the write off again.
        QTest::qWait(50);
    }
    QVERIFY(!QFileInfo::exists(statePath())); // typing has not paused yet
    QVERIFY(written.wait(5000));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QCOMPARE(readAll(statePath()), window.closeBytes());

    // Nothing changed: the session's end writes nothing; after an edit it writes at once.
    QFile::remove(statePath());
    autoSave.saveNow();
    QVERIFY(!QFileInfo::exists(statePath()));
    QTest::keyClicks(window.memo, QStringLiteral("four"));
    autoSave.saveNow();
    QCOMPARE(readAll(statePath()), window.closeBytes());
    // The first write and the one after "four"; the call with nothing to save gave no signal.
    QCOMPARE(written.size(), 2);
}

void TestAutoSave::closeDropsAWriteInFlightAndStaysTheLastWrite()
{
    QFile::remove(statePath());
    Window window(statePath());
    // Each line is 99 letters and a break, 101 units, so 200,000 lines make 20.2 million.
    window.memo->lines().setText(QString(QString(99, u'x') + QStringLiteral("\r\n")).repeated(200'000));
    window.show();
    AutoSave autoSave(window, *window.memo, *window.state, [p = statePath()] { return p; }, 0);
    QTextCursor cursor(window.memo->document());
    cursor.insertText(QStringLiteral("first edit "));
    QCoreApplication::processEvents(); // the pause is over: a write of 20 MB starts
    // The write in flight lacks this text. Only the close has it, so an older write that landed
    // after the close would lose it.
    cursor.insertText(QStringLiteral("last edit "));
    QVERIFY(window.close());
    const QByteArray closeBytes = window.closeBytes();
    QCOMPARE(readAll(statePath()), closeBytes);
    // Long enough for the dropped write to have ended.
    QTest::qWait(3000);
    QCOMPARE(readAll(statePath()), closeBytes);
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden names are listed too, so a temporary file left by the dropped write would be seen.
    QCOMPARE(files, QStringList{QStringLiteral("tessaline.dat")});
}

void TestAutoSave::failedWriteShowsNothingAndIsTriedAgain()
{
    // A file where the state file's folder should be: every write fails.
    const QString blocked = m_dir.filePath(QStringLiteral("blocked"));
    QFile obstacle(blocked);
    // Opening for writing creates the file; the path below then runs through a file and not a
    // folder, so nothing can be created there.
    QVERIFY(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    const QString path = blocked + QStringLiteral("/tessaline.dat");
    Window window(path);
    window.show();
    AutoSave autoSave(window, *window.memo, *window.state, [path] { return path; }, 100);
    QSignalSpy written(&autoSave, &AutoSave::written);
    window.memo->setFocus();
    QTest::keyClicks(window.memo, QStringLiteral("kept in the pane"));
    QVERIFY(written.wait(5000));
    QCOMPARE(written.at(0).at(0).toBool(), false);
    QTest::qWait(300);
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QMessageBox *>(w), "a box was shown");

    // The next pause tries again, and so does the session's end, with no edit needed.
    QVERIFY(QFile::remove(blocked));
    // No edit has come since the failure, so a write here shows that the failed text still counted
    // as unsaved. There is no folder yet either: reading the file back shows that the write made
    // it.
    autoSave.saveNow();
    QVERIFY(readAll(path).contains("kept in the pane"));
    QCOMPARE(written.last().at(0).toBool(), true);
    QVERIFY(QDir(blocked).removeRecursively());
    // The unnamed QFile closes at the end of the statement, and the empty file it leaves blocks
    // the path again.
    QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
    QTest::keyClicks(window.memo, QStringLiteral(" and more"));
    QVERIFY(written.wait(5000));
    QCOMPARE(written.last().at(0).toBool(), false);
    QVERIFY(QFile::remove(blocked));
    QTest::keyClicks(window.memo, QStringLiteral("!"));
    QVERIFY(written.wait(5000));
    QCOMPARE(written.last().at(0).toBool(), true);
    QVERIFY(readAll(path).contains("kept in the pane and more!"));
}

QTEST_MAIN(TestAutoSave)
#include "tst_autosave.moc"
