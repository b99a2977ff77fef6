// Serves each board on its own Unix socket or TCP port of 127.0.0.1: one thread per connection, so a
// slow or unanswered exchange on one connection never holds up another. Quits on the control command
// "quit" or on SIGTERM/SIGINT, and removes its socket files.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/Wire.h"

namespace sim {

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void add(std::string path, std::unique_ptr<Board> board);
    // A board on TCP port `port` of 127.0.0.1 only, never a wider address: its commands write flash.
    // Port 0 takes a free port; tcpPort() tells which once listen() succeeded.
    void addTcp(std::uint16_t port, std::unique_ptr<Board> board);
    // Binds and listens on every socket (owner-only) and port. A path that holds a live socket or any
    // other file is refused; a stale socket left by a killed server is replaced.
    bool listen(std::string& error);
    // The TCP port board `i` (in the order added) listens on; 0 for a board on a Unix socket.
    std::uint16_t tcpPort(std::size_t i) const;
    // Serves until quit; then closes every connection and removes the socket files.
    int run();
    void quit();
    // SIGTERM and SIGINT make this server quit as the control command would.
    void quitOnSignals();
    // Quit once no client has been connected for `idle` (from run()'s start or the last connection's
    // end), so that a server whose starter died without stopping it does not live on.
    void quitWhenIdle(std::chrono::seconds idle) { m_idleLimit = idle; }

private:
    struct Endpoint {
        std::string path;        // a Unix socket's; empty for TCP
        std::uint16_t port = 0;  // TCP: asked for, then bound
        bool tcp = false;
        std::unique_ptr<Board> board;
        wire::UniqueFd listener;
        bool bound = false;
    };
    struct Connection {
        wire::UniqueFd fd;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool listenUnix(Endpoint& ep, std::string& error);
    bool listenTcp(Endpoint& ep, std::string& error);
    void accept(Endpoint& ep);
    void serve(Board& board, Connection& conn);
    bool answerExchange(Board& board, int fd);
    bool answerControl(Board& board, int fd);
    bool waitOut(unsigned ms);   // false when quitting
    std::size_t reap(bool all);  // the connections still open
    void removeSockets();

    std::vector<Endpoint> m_endpoints;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::mutex m_connMutex;
    wire::UniqueFd m_wakeRead, m_wakeWrite;
    std::atomic<bool> m_quit{false};
    std::mutex m_quitMutex;
    std::condition_variable m_quitCv;
    std::chrono::seconds m_idleLimit{0};  // 0: never
};

}  // namespace sim
