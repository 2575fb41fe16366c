#pragma once
// Text files: the whole file read and decoded at once.

#include "editortext.h"

#include <QString>

namespace tess {

class CodePage;

// Reads all of fileName and decodes it (textbytes.h). Raises EFOpenError at once when it
// cannot be opened or is not a regular file (readablefile.h), EReadError when reading fails,
// and EInvalidOperation "Text exceeds memo capacity" when the file is too large to give at
// most maxUnits units, judged from its size before anything is read (an endless device
// never fits).
QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits = memoCapacity);

// The pieces the file is read in; the same with others, for tests of the pieces' edges.
inline constexpr qsizetype textFileChunkBytes = qsizetype{256} * 1024;
QString readTextFile(const QString &fileName, const CodePage &codePage, qsizetype maxUnits, qsizetype chunkBytes);

} // namespace tess
