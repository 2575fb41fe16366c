#pragma once
// The Open and Save actions of the main window. Failures are raised as tess::Exception
// for the window to report; cancelling a dialog does nothing.

#include <QString>

class QWidget;

namespace tess {

class TMemo;
class TOpenDialog;
class TSaveDialog;

// Loads the chosen file into memo as one step that undo takes back; the pane changes only once
// the whole file is read and decoded. Returns the file's name, empty when cancelled.
QString openAction(TOpenDialog &dialog, TMemo &memo);

// Writes memo's text, in the system code page, to the chosen name with its extension forced
// to ".txt", after asking once before an existing file is replaced. A temporary file that a
// crash left beside it is not removed later: it may hold the only copy of the text. Returns the
// name written, empty when nothing was.
QString saveAction(TSaveDialog &dialog, TMemo &memo);

// Asks whether the page may have the files of folder and below, until the program ends.
bool mayServeFolder(QWidget *window, const QString &folder);

} // namespace tess
