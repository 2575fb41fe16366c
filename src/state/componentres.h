#pragma once
// The editor pane record as a component resource: a resource header followed by
// one component stream.

#include "memorecord.h"
#include "readcontext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace tess {

// Writes header, record and the patched stream size at the device's position.
// A short write raises EWriteError.
void writeComponentRes(QIODevice &device, const QString &resourceName, const MemoRecord &record);
void writeComponentRes(QByteArray &out, const QString &resourceName, const MemoRecord &record);

// Reads a component resource into record. On failure the record keeps every
// entry applied before it (and stays in its loading state once it got there),
// and the error is raised: EInvalidImage, EReadError, EComponentError or EClassNotFound.
void readComponentRes(QByteArrayView in, MemoRecord &record, const ReadContext &context = {});

} // namespace tess
