#pragma once

#include <QString>

namespace tess {

// One script error of the current document, as the console reported it.
struct ScriptError
{
    QString message;
    QString source; // empty for the document itself, whose line N is line N of the text rendered
    int line = 0; // from 1; 0 when not known
    int column = 0; // from 1; 0 when not known

    friend bool operator==(const ScriptError &, const ScriptError &) = default;
};

} // namespace tess
