#pragma once
// File names and the operating system's error texts, as the messages need them.

#include <QString>

namespace tess {

// Replaces the part from the last "." after the last "/" by ext, or appends ext
// when there is no such part ("name." -> "name.txt", "/docs/.profile" -> "/docs/.txt").
QString changeFileExt(const QString &fileName, const QString &ext);

// Absolute form of a name against the current directory, without resolving links.
QString expandFileName(const QString &fileName);

// The running executable's full path.
QString executablePath();

// The system's text for an errno value, without trailing spaces, control
// characters and full stops.
QString sysErrorMessage(int errorCode);

// Removes every trailing character at or below U+0020 and every trailing full stop.
QString trimErrorText(QString text);

[[noreturn]] void raiseFOpenError(const QString &fileName, int errorCode);
[[noreturn]] void raiseFCreateError(const QString &fileName, int errorCode);
// The same with a reason that no error code describes ("Is a named pipe").
[[noreturn]] void raiseFOpenError(const QString &fileName, const QString &reason);
[[noreturn]] void raiseFCreateError(const QString &fileName, const QString &reason);

} // namespace tess
