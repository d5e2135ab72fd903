// Winsock start-up and clean-up, and the socket error of the calling thread.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "platform/winsock/winsock.h"
#include "platform/winsock/winsock_local.h"

namespace {

constexpr WORD kDefaultVersion = MAKEWORD(2, 2);

struct State {
    std::mutex lock;
    WORD supported = kDefaultVersion;
    int started = 0;  // nesting: every successful start-up needs its clean-up
    int startupCalls = 0;
    int cleanupCalls = 0;
};

State& Winsock() {
    static auto* state = new State();  // leaked: clean-ups may run from exit-time code
    return *state;
}

// Versions compare by major (low byte) first, then minor (high byte).
int Rank(WORD version) { return LOBYTE(version) * 256 + HIBYTE(version); }

}  // namespace

namespace platform::testing {

void SetWinsockVersion(std::uint16_t version) {
    std::lock_guard guard(Winsock().lock);
    Winsock().supported = version;
}

int WinsockStartupCalls() {
    std::lock_guard guard(Winsock().lock);
    return Winsock().startupCalls;
}

int WinsockCleanupCalls() {
    std::lock_guard guard(Winsock().lock);
    return Winsock().cleanupCalls;
}

void ResetWinsock() {
    std::lock_guard guard(Winsock().lock);
    Winsock().supported = kDefaultVersion;
    Winsock().started = 0;
    Winsock().startupCalls = 0;
    Winsock().cleanupCalls = 0;
}

}  // namespace platform::testing

namespace platform::winsock {

bool Started() {
    std::lock_guard guard(Winsock().lock);
    return Winsock().started > 0;
}

}  // namespace platform::winsock

int WSAStartup(WORD versionRequested, WSADATA* data) {
    State& state = Winsock();
    std::lock_guard guard(state.lock);
    ++state.startupCalls;
    if (data == nullptr) return WSAEFAULT;
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = state.supported;
    if (Rank(versionRequested) < Rank(MAKEWORD(1, 1))) return WSAVERNOTSUPPORTED;
    data->wVersion = Rank(versionRequested) < Rank(state.supported) ? versionRequested : state.supported;
    std::snprintf(data->szDescription, sizeof data->szDescription, "Kelvara sockets %d.%d", LOBYTE(data->wVersion),
                  HIBYTE(data->wVersion));
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    ++state.started;
    return 0;
}

int WSACleanup() {
    State& state = Winsock();
    std::lock_guard guard(state.lock);
    ++state.cleanupCalls;
    if (state.started == 0) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --state.started;
    return 0;
}

// As on the original platform, the socket error is the thread's last error.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }
