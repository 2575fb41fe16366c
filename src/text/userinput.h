#pragma once
// What the editor pane takes of text the user enters, whichever way it comes: typed,
// pasted, dropped or committed by an input method.

#include <QString>
#include <QStringView>

#include <cstdint>

namespace tess {

enum class CharCase : std::uint8_t { Normal, Upper, Lower };

// The editor text that replaces a selection of replacedLength units when the user enters
// inserted into a pane holding paneLength units (lengths in editor text: a line break is two).
// Every line break (CR LF, lone CR, lone LF, U+2028, U+2029) becomes CR LF, the text ends at
// a U+0000, letters take charCase, and what would make the pane longer than maxLength
// (0 or less: no limit) or memoCapacity is cut off, never inside a CR LF or a surrogate pair.
QString userInput(QStringView inserted, qsizetype paneLength, qsizetype replacedLength, CharCase charCase,
                  qsizetype maxLength);

} // namespace tess
