#pragma once

namespace tess {

class TMemo;
class TMemoStrings;

// Batches line operations: the pane lays its text out once, when the last update ends,
// instead of after every line. Nests.
class TMemoUpdate
{
public:
    explicit TMemoUpdate(TMemoStrings &lines);
    ~TMemoUpdate();
    TMemoUpdate(const TMemoUpdate &) = delete;
    TMemoUpdate &operator=(const TMemoUpdate &) = delete;

private:
    TMemo &m_memo;
};

} // namespace tess
