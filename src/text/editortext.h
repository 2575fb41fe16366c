#pragma once
// The editor text as a plain string: CR LF line breaks, lines split at each CR LF,
// and a line count that leaves out an empty last line.

#include <QString>
#include <QStringView>

namespace tess {

// The most UTF-16 units the editor pane takes. The widget needs about 60 ms and 9 MB
// for each million units it is given: at this size about 4 s and 600 MB, the longest
// wait worth making a user sit through, and room for a 50 MB page.
inline constexpr qsizetype memoCapacity = qsizetype{64} * 1024 * 1024;

// CR LF, a lone CR and a lone LF each become CR LF; nothing else counts as a break.
QString normalizeLineBreaks(QStringView text);

// The text up to its first U+0000: what the pane can hold of it.
QStringView cutAtNul(QStringView text);

// The line arithmetic of a normalised text, as the pane's lines object does it.
qsizetype lineCount(QStringView text);
// Line index without its break; empty for an index outside the lines.
QString lineAt(QStringView text, qsizetype index);
// Inserts line (followed by CR LF) at the start of line index, or appends CR LF and line
// after a non-empty last line when index is one past it; otherwise leaves text alone.
// Returns whether text changed.
bool insertLine(QString &text, qsizetype index, QStringView line);
// Inserts at index lineCount; returns the count before the insertion.
qsizetype addLine(QString &text, QStringView line);

} // namespace tess
