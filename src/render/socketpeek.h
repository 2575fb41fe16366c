#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tess {

// Up to maxBytes of what has arrived on a connected socket and was not read yet, left
// where it is for the next read.
QByteArray peekSocket(qintptr descriptor, qsizetype maxBytes);

} // namespace tess
