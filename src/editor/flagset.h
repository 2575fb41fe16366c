#pragma once

namespace tess::editor {

// Sets a flag for its lifetime, and puts it back on every way out (an edit may throw).
class FlagSet
{
public:
    explicit FlagSet(bool &flag)
        : m_flag(flag)
        , m_was(flag)
    {
        m_flag = true;
    }
    FlagSet(const FlagSet &) = delete;
    FlagSet &operator=(const FlagSet &) = delete;
    ~FlagSet() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

} // namespace tess::editor
