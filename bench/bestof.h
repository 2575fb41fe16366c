#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace tess::bench {

// The fastest of repeats runs, in milliseconds; prepare runs untimed before each. The fastest
// is the one least disturbed by the rest of a shared machine.
inline double bestOf(int repeats, const std::function<void()> &body, const std::function<void()> &prepare = {})
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        body();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace tess::bench
