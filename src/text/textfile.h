#pragma once
// Text files: the whole file read and decoded at once, and written so that a failed
// or interrupted save leaves the old file as it was.

#include "atomicfile.h"
#include "editortext.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tess {

class CodePage;

// Reads all of fileName and decodes it (textbytes.h). Raises EFOpenError at once when it
// cannot be opened or is not a regular file (readablefile.h), EReadError when reading fails,
// and EInvalidOperation "Text exceeds memo capacity" when the file is too large to give at
// most maxUnits units, judged from its size before anything is read (an endless device
// never fits).
QString readTextFile(const QString &fileName, const CodePage &codePage,
                     qsizetype maxUnits = memoCapacity);

// The text in codePage without a byte-order mark, written by writeFileAtomically. A
// temporary file that a crash left behind is not removed later: it may hold the only copy
// of the text being saved.
void writeTextFile(const QString &fileName, QStringView text, const CodePage &codePage);

} // namespace tess
