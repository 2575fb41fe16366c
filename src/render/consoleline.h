#pragma once

#include <QByteArray>
#include <QString>

namespace tess {

enum class ConsoleLevel { Info, Warning, Error };

inline constexpr qsizetype maxConsoleMessageChars = 4096;
inline constexpr qsizetype maxConsoleSourceChars = 1024;

// One console message of a page as the program writes it to stderr:
// "js: <level> <source>:<line>: <message>\n". The document itself is named "page"; any
// other source keeps its address. Control characters other than line breaks and tabs
// are written as \xHH, so a page can't send escape sequences to the user's terminal.
// Messages and sources longer than their limits are cut there, with a note of how much.
QByteArray consoleLine(ConsoleLevel level, const QString &source, int line, const QString &message);

} // namespace tess
