#pragma once
// What a read of the editor pane record needs to know about the pane's
// surroundings: the names taken by the main window's other components and by the
// application's windows (the main window fills them in from its own), the parent's
// values that Parent... properties take over, and how the system's 8-bit texts are
// decoded.

#include "componentreader.h"
#include "memorecord.h"

#include <QStringList>

namespace tess {

// The main window's own colour, font and settings, which the pane takes while its Parent... flags are set.
struct ParentValues
{
    TColor color = clBtnFace;
    FontRecord font{DEFAULT_CHARSET, clWindowText, -11, QStringLiteral("Tahoma"), 0, TFontPitch::fpDefault, 0};
    bool ctl3D = true;
    bool showHint = false;
    TBiDiMode biDiMode = TBiDiMode::bdLeftToRight;
    bool doubleBuffered = false;
};

struct ReadContext
{
    QStringList windowNames;
    // Every component the main window owns, except the pane itself.
    QStringList componentNames;
    ParentValues parent;
    int pixelsPerInch = 96;
    AnsiDecoder decodeAnsi = decodeLatin1;
};

} // namespace tess
