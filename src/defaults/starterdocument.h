#pragma once

#include <QStringList>
#include <QStringView>

namespace tess {

// A public CDN host that serves jQuery 1.4.2 at the root path below.
inline constexpr QStringView StarterLibraryHost = u"code.jquery.com";
inline constexpr QStringView StarterLibraryPath = u"/jquery-1.4.2.min.js";

// The fourteen lines the editor pane starts with when there is no state file.
QStringList starterDocumentLines();

} // namespace tess
