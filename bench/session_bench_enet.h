// ENet's side of the session benchmark: two ENet hosts on 127.0.0.1 joined by one
// peer, moving messages on a reliable channel. It sits in a file of its own because
// ENet's system socket headers and the platform layer's socket declarations cannot
// meet in one file; nothing of ENet shows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sessionbench {

class EnetPair {
public:
    // Creates both hosts and connects them; Error() is empty when that worked. The
    // server host runs on a thread of its own, the client host on the caller's.
    EnetPair();
    ~EnetPair();
    EnetPair(const EnetPair&) = delete;
    EnetPair& operator=(const EnetPair&) = delete;

    const std::string& Error() const;

    // One reliable message from the client to the server, queued until Flush or the
    // next Service.
    bool Send(const std::uint8_t* data, std::size_t size);
    void Flush();
    // One turn of the client host without waiting: acknowledgements, resends and
    // the server's answers.
    void Service();
    // The server sends every message it receives straight back.
    void SetEcho(bool on);

    std::int64_t ServerMessages() const;
    std::int64_t ServerBytes() const;
    std::int64_t ClientMessages() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sessionbench
