#pragma once

// Sets a flag for the length of a scope and puts the old value back, also when the scope is
// left by an exception; for the busy and updating flags that guard against reentrancy.
class TFlagScope
{
public:
    explicit TFlagScope(bool& flag, bool value = true)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = value;
    }
    ~TFlagScope() { m_flag = m_old; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};
