#pragma once
// The state file: where it lies, whether there is one, and its load and save.

#include "memorecord.h"
#include "readcontext.h"

#include <QString>

#include <functional>

namespace tess {

// The executable's path with the extension ".dat". When the executable's folder
// cannot be written (a system-wide install) the file goes to the user's data
// folder instead: <generic data location>/tessaline/<name>.dat.
QString stateFilePath();
QString stateFilePathFor(const QString &executable);

// Something that is not a directory exists at path.
bool stateFileExists(const QString &path);

// The largest state file a pane of maxUnits units can have written: each unit stored in at
// most 4 bytes (3 in UTF-8, up to 4 in a multi-byte code page, a line's tag and length at
// most 5 for its 2-unit break), plus room for the other entries.
qint64 stateFileLimit(qsizetype maxUnits);

// EFOpenError at once when the file cannot be opened or is not a regular file. A file
// larger than stateFileLimit is not read: its start is judged as the reader judges it
// first (header and signature, with the reader's errors), and one that passes is refused
// with EInvalidOperation "Text exceeds memo capacity"; record is untouched either way.
// Otherwise as readComponentRes. Every error whose message does not name the file carries
// its absolute name (Exception::fileName). Without maxUnits: the pane's capacity.
void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context, qsizetype maxUnits);
void loadStateFile(const QString &path, MemoRecord &record, const ReadContext &context = {});

// Replaces the file as a whole (writeFileAtomically), creating its folder when needed, so a
// failed save leaves the old file as it was. EFCreateError when the file cannot be replaced
// (read-only, a directory, a folder that cannot be written), EWriteError when a write falls
// short.
void saveStateFile(const QString &path, const MemoRecord &record);

// The same, but the finished file, already on disk, replaces the old one only when replace
// calls the step it is given: a background writer can hold a lock around it, or drop it.
using ReplaceStep = std::function<void(const std::function<void()> &replaceNow)>;
void saveStateFile(const QString &path, const MemoRecord &record, const ReplaceStep &replace);

// The temporary files of saves that were killed midway, removed at start.
void removeStaleStateTemporaries(const QString &path);

} // namespace tess
