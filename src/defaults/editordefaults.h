#pragma once
// The editor pane as the creation handler sets it up, before any state file: its look,
// and with the starter document the record a first run writes. Needs no widget, so the
// state tests check the program's own values.

#include "memorecord.h"

namespace tess {

// Scroll bars, dark colours and the fixed-pitch font, at this screen density.
void applyCreationLook(MemoRecord &record, int pixelsPerInch);

// The pane's designed values, the creation look and the starter document.
MemoRecord firstRunRecord(int pixelsPerInch);

} // namespace tess
