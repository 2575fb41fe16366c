/*
 * Builds file names and error texts, and throws the file exceptions that carry them. The errno
 * forms of the raise functions get their text from sysErrorMessage and hand it to the reason
 * forms, which make the name absolute and throw.
 */
#include "paths.h"

#include "exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace tess {

QString changeFileExt(const QString &fileName, const QString &ext)
{
    // Going backwards finds the last dot; a slash met first ends the search, so "/a.b/c" with
    // ".txt" gives "/a.b/c.txt".
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return fileName.left(i) + ext;
        if (c == u'/')
            break;
    }
    return fileName + ext;
}

QString expandFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return QDir::currentPath();
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}

QString executablePath()
{
    // Qt needs an application object to know its path; before one exists, the kernel's link to the
    // running program serves.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString trimErrorText(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && (text.at(n - 1).unicode() <= 0x20 || text.at(n - 1) == u'.'))
        --n;
    text.truncate(n);
    return text;
}

QString sysErrorMessage(int errorCode)
{
    // strerror's text may come from the C library's own table; it is never longer than a line.
    return trimErrorText(QString::fromLocal8Bit(std::strerror(errorCode)).left(256));
}

void raiseFOpenError(const QString &fileName, int errorCode)
{
    raiseFOpenError(fileName, sysErrorMessage(errorCode));
}

void raiseFCreateError(const QString &fileName, int errorCode)
{
    raiseFCreateError(fileName, sysErrorMessage(errorCode));
}

void raiseFOpenError(const QString &fileName, const QString &reason)
{
    throw EFOpenError(format(msg::FOpenError, {expandFileName(fileName), reason}));
}

void raiseFCreateError(const QString &fileName, const QString &reason)
{
    throw EFCreateError(format(msg::FCreateError, {expandFileName(fileName), reason}));
}

} // namespace tess
