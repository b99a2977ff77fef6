// CScopeExit: runs a call when the scope it guards ends, on every way out of it, unless dismissed.
//
//     pIce->EnableWriteSystemConfig2Byte(1);
//     CScopeExit off([pIce] { pIce->EnableWriteSystemConfig2Byte(0); });
#pragma once
#include <utility>

template <class F>
class CScopeExit {
public:
    explicit CScopeExit(F fn) : m_Fn(std::move(fn)) { }
    ~CScopeExit()
    {
        if (m_bArmed)
            m_Fn();
    }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

    // The call is not made.
    void Dismiss() { m_bArmed = false; }

private:
    F m_Fn;
    bool m_bArmed = true;
};
