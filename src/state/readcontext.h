#pragma once
// What a read of the editor pane record needs to know about the pane's
// surroundings: the names taken by the main window's other components and by the
// application's windows, the parent's values that Parent... properties take over,
// and how the system's 8-bit texts are decoded.

#include "componentreader.h"
#include "memorecord.h"

#include <QStringList>

namespace tess {

struct ParentValues
{
    TColor color = clBtnFace;
    FontRecord font{DEFAULT_CHARSET, clWindowText, -11, QStringLiteral("Tahoma"), 0,
                    TFontPitch::fpDefault, 0};
    bool ctl3D = true;
    bool showHint = false;
    TBiDiMode biDiMode = TBiDiMode::bdLeftToRight;
    bool doubleBuffered = false;
};

struct ReadContext
{
    QStringList windowNames{QStringLiteral("Form1")};
    // Every component the main window owns, except the pane itself.
    QStringList componentNames{
        QStringLiteral("Panel1"),      QStringLiteral("Splitter1"),   QStringLiteral("WebBrowser1"),
        QStringLiteral("OpenDialog1"), QStringLiteral("SaveDialog1"), QStringLiteral("ActionList1"),
        QStringLiteral("Action1"),     QStringLiteral("Action2"),     QStringLiteral("Action3"),
        QStringLiteral("Panel3"),      QStringLiteral("Button1"),     QStringLiteral("Button2"),
        QStringLiteral("Button3")};
    ParentValues parent;
    int pixelsPerInch = 96;
    AnsiDecoder decodeAnsi = decodeLatin1;
};

using NamingContext = ReadContext;

} // namespace tess
