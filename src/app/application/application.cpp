#include "application.h"

#include "exceptions.h"
#include "paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace tess {

QString Application::titleFromPath(const QString &executablePath)
{
    QString name = executablePath.left(256);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString Application::title()
{
    static const QString t = titleFromPath(executablePath());
    return t;
}

void Application::setDesktopIdentity()
{
    // Every size the build put into the resources, one folder each.
    QIcon icon;
    QStringList sizes = QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs);
    std::sort(sizes.begin(), sizes.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (const QString &size : std::as_const(sizes))
        icon.addFile(QStringLiteral(":/icons/%1/io.github.tessaline.Tessaline.png").arg(size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tessaline.Tessaline"));
    // Only names the process; the state file's folder does not depend on it.
    QCoreApplication::setApplicationName(QStringLiteral("tessaline"));
}

QString Application::withFullStop(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

void Application::handleException(QObject *, std::exception_ptr error)
{
    // A drag must not go on behind the box: one that grabbed the mouse is let go here; one
    // that holds it only implicitly ends when the box blocks its window.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        if (dynamic_cast<const EAbort *>(&e))
            return;
        showException(e);
    } catch (const std::bad_alloc &) {
        showException(EOutOfMemory(QString::fromUtf16(msg::OutOfMemory)));
    } catch (const std::exception &e) {
        messageBox(QApplication::activeWindow(), fatalReportText(e), title(), false);
    } catch (...) {
        messageBox(QApplication::activeWindow(), QStringLiteral("Unknown error"), title(), false);
    }
}

void Application::showException(const Exception &error)
{
    const QString file =
        error.fileName().isEmpty() ? QString() : QStringLiteral("In the file \"%1\".").arg(error.fileName());
    messageBox(boxOwner(), withFullStop(error.message()), title(), false, file);
}

QString Application::fatalReportText(const std::exception &error)
{
    QString className = QStringLiteral("Exception");
    QString message = QString::fromUtf8(error.what());
    const void *address = nullptr;
    if (const auto *e = dynamic_cast<const Exception *>(&error)) {
        className = QString::fromLatin1(e->className());
        message = e->message();
        address = e->raiseAddress();
    } else if (dynamic_cast<const std::bad_alloc *>(&error)) {
        className = QStringLiteral("EOutOfMemory");
        message = QString::fromUtf16(msg::OutOfMemory);
    }
    // Module and offset name the place that raised the error, as a symbolizer needs them.
    QString module = QFileInfo(executablePath()).fileName();
    quintptr offset = 0;
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname) {
        module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        offset = reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase);
    }
    const QString stop = (!message.isEmpty() && !message.endsWith(u'.')) ? QStringLiteral(".") : QString();
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(className, module, QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper(), message, stop);
}

int Application::fatalReport(const std::exception &error)
{
    const QString text = fatalReportText(error);
    // Also on the terminal: a program started from a shell should not fail silently.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    messageBox(nullptr, text, QStringLiteral("Application Error"), true);
    return 1;
}

QWidget *Application::boxOwner()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    // No window of ours is active: the main window, if one is shown.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->isVisible() && w->windowType() == Qt::Window)
            return w;
    }
    return nullptr;
}

void Application::messageBox(QWidget *owner, const QString &text, const QString &caption, bool fatal,
                             const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        box.setInformativeText(detail);
        // Plain text too: a file name may look like markup.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(fatal ? QStringLiteral("FatalReport") : QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace tess
