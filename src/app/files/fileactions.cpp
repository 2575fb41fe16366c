#include "fileactions.h"

#include "atomicfile.h"
#include "codepage.h"
#include "exceptions.h"
#include "filedialogs.h"
#include "document.h"
#include "memo.h"
#include "paths.h"
#include "textfile.h"
#include "textlines.h"

#include <exception>
#include <functional>
#include <memory>

#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tess {

namespace {

constexpr char16_t replaceQuestion[] = u"\"%1\" already exists.\nDo you want to replace it?";
constexpr char16_t replaceRenamedQuestion[] =
    u"The text will be saved as \"%1\", which already exists.\nDo you want to replace it?";

// Forcing ".txt" can make the file written differ from the one chosen: the question names
// the one that will be replaced.
bool mayReplace(QWidget *window, const QString &chosen, const QString &target)
{
    const QFileInfo info(target);
    if (!info.exists() || info.isDir())
        return true;
    const QString text = QString::fromUtf16(chosen == target ? replaceQuestion : replaceRenamedQuestion)
                             .arg(QDir::toNativeSeparators(target));
    return QMessageBox::question(window, QGuiApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// From this many units on, a save encodes and writes off the GUI thread.
constexpr qsizetype offThreadSaveUnits = qsizetype{1} << 20;

// Runs work on a thread of its own while the window keeps painting and its timers run (input
// waits until the end, so nothing can start another save or edit behind this one's back), and
// raises here what work raised.
void runWhileWindowPaints(const std::function<void()> &work)
{
    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait(); // a quit of the whole program ends the loop early
    if (error)
        std::rethrow_exception(error);
}

} // namespace

QString openAction(TOpenDialog &dialog, TMemo &memo)
{
    dialog.setInitialDir(QDir::currentPath());
    if (!dialog.execute())
        return {};
    memo.lines().replaceText(readTextFile(dialog.fileName(), CodePage::system()));
    return dialog.fileName();
}

QString saveAction(TSaveDialog &dialog, TMemo &memo)
{
    dialog.setInitialDir(QDir::currentPath());
    if (!dialog.execute())
        return {};
    const QString target = changeFileExt(dialog.fileName(), QStringLiteral(".txt"));
    if (!mayReplace(memo.window(), dialog.fileName(), target))
        return {};
    const CodePage &codePage = CodePage::system();
    if (memo.lines().length() < offThreadSaveUnits) {
        writeFileAtomically(target, memo.lines().toBytes(codePage));
        return target;
    }
    // A snapshot of the text as it is now, encoded and written while the window paints.
    const TextLines lines = memo.document()->buffer().snapshot();
    runWhileWindowPaints([&] { writeFileAtomically(target, lines.toBytes(codePage)); });
    return target;
}

bool mayServeFolder(QWidget *window, const QString &folder)
{
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("The page asks for files beside the document, in\n%1\n\nServe the files of this "
                                   "folder and its subfolders to the page until %2 ends? Hidden files and folders "
                                   "(names starting with \".\") are never served.")
                        .arg(QDir::toNativeSeparators(folder), QGuiApplication::applicationDisplayName()),
                    QMessageBox::NoButton, window);
    QPushButton *serve = box.addButton(QStringLiteral("Serve"), QMessageBox::AcceptRole);
    QPushButton *dontServe = box.addButton(QStringLiteral("Don't serve"), QMessageBox::RejectRole);
    box.setDefaultButton(dontServe);
    box.setEscapeButton(dontServe);
    box.exec();
    return box.clickedButton() == serve;
}

} // namespace tess
