/*
 * Fills a MemoRecord with the editor pane's starting look and, for a first run, the starter
 * document's lines.
 */
#include "editordefaults.h"

#include "memoproperties.h"
#include "starterdocument.h"

namespace tess {

namespace {

constexpr TColor EditorBackground = 0x00424142; // dark grey
constexpr TColor EditorTextColour = 0x00C6C7C6; // light grey

} // namespace

void applyCreationLook(MemoRecord &record, int pixelsPerInch)
{
    record.scrollBars = TScrollStyle::ssBoth;
    record.color = EditorBackground;
    record.font.name = QStringLiteral("Fixedsys");
    // Ten points in pixels: at 96 per inch, 10 * 96 / 72 gives 13, stored as -13, since a negative
    // height measures characters without internal leading.
    record.font.height = -mulDiv(10, pixelsPerInch, 72);
    record.font.color = EditorTextColour;
}

MemoRecord firstRunRecord(int pixelsPerInch)
{
    MemoRecord record;
    applyCreationLook(record, pixelsPerInch);
    record.lines = starterDocumentLines();
    return record;
}

} // namespace tess
