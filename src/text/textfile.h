#pragma once
// Text files: the whole file read and decoded at once, and written so that a failed
// or interrupted save leaves the old file as it was.

#include "editortext.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tess {

class CodePage;

// Reads all of fileName and decodes it (textbytes.h). Raises EFOpenError when it cannot be
// opened (a folder counts as such), EReadError when reading fails, and EInvalidOperation
// "Text exceeds memo capacity" when the file is too large to give at most maxUnits units,
// judged from its size before anything is read.
QString readTextFile(const QString &fileName, const CodePage &codePage,
                     qsizetype maxUnits = memoCapacity);

// Replaces fileName by bytes: they go to a temporary file in the same folder, are flushed to
// disk and renamed over it; a link is followed and the file it names replaced. Raises
// EFCreateError (naming fileName) when the file cannot be written or created, EWriteError
// "Stream write error" when fewer bytes could be stored than given.
void writeFileAtomically(const QString &fileName, QByteArrayView bytes);

// The text in codePage without a byte-order mark, written as above.
void writeTextFile(const QString &fileName, QStringView text, const CodePage &codePage);

} // namespace tess
