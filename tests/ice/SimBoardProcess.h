// A pomra-sim process serving simulated boards on private sockets, for tests and benchmarks; the
// process is stopped and its folder removed with the object. (Implemented in IceTestSupport.cpp.)
#pragma once
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// Every test process keeps its shared memory to itself (sets HALVORIN_SHM_PREFIX once).
void UsePrivateSharedMemory();

// The text of a shipped board profile (sim/board/profiles/CHIP.profile); empty when there is none.
std::string ShippedProfile(const std::string& chip);

// How the driver reaches the boards: Unix sockets, or TCP ports of 127.0.0.1 (as the Windows build does).
enum class SimLink { Socket, Tcp };

class CSimBoards {
public:
    // One board per profile text (empty: the plain defaults of a profile file). On Windows the boards
    // are always on TCP: the Linux pomra-sim started under Wine.
    explicit CSimBoards(const std::vector<std::string>& profiles, SimLink link = SimLink::Socket);
    ~CSimBoards();
    bool Ready() const { return m_pid > 0; }
    // Board i's address: its socket's path, or "tcp:127.0.0.1:PORT".
    const std::string& Socket(size_t i) const { return m_vecSockets.at(i); }
    // HALVORIN_BOARDS value listing every board.
    std::string BoardList() const;
    // Runs a control command on board i; its answer text (empty and bOk false when refused).
    std::string Ctl(size_t i, const std::string& command, bool* pbOk = nullptr) const;

private:
    std::string m_strDir;
    std::vector<std::string> m_vecSockets;
    int m_pid = -1;
#ifdef _WIN32
    // Null under Wine, which starts the Linux pomra-sim without one.
    HANDLE m_hProcess = nullptr;
    void Stop();
#endif
};
