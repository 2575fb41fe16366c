#pragma once
// The state file: where it lies, whether there is one, and its load and save.

#include "memorecord.h"
#include "readcontext.h"

#include <QString>

namespace tess {

// The executable's path with the extension ".dat". When the executable's folder
// cannot be written (a system-wide install) the file goes to the user's data
// folder instead: <generic data location>/tessaline/<name>.dat.
QString stateFilePath();
QString stateFilePathFor(const QString &executable);

// Something that is not a directory exists at path.
bool stateFileExists(const QString &path);

// EFOpenError when the file cannot be opened; otherwise as readComponentRes.
void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context = {});

// Replaces the file as a whole: a temporary file in the same folder is written,
// flushed to disk and renamed over it, so a failed save leaves the old file as it
// was. EFCreateError when the file cannot be replaced (read-only, a directory, a
// folder that cannot be written), EWriteError when a write falls short.
void saveStateFile(const QString &path, const MemoRecord &record);

} // namespace tess
