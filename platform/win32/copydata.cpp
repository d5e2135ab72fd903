// WM_COPYDATA with windows of other processes. Every window listens on a Unix-domain
// socket named after its handle in the user's runtime folder; a request is one
// framed record, answered with the procedure's result. Only peers running under
// our own user id are served or trusted.
//
// Frame (little-endian): "KVCD", u32 length of what follows, u64 target window,
// u64 sending window (wParam), u64 request number, u32 byte count, the bytes.
// Answer: "KVCD", u64 result.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/testing_window.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window_sdl.h"

namespace {

// PutU32 writes the low byte first, so 0x4B, the letter K, leads on the wire.
constexpr std::uint32_t kMagic = 0x4443564Bu;  // "KVCD"
// The magic and the length. The length field does not count these 8 bytes.
constexpr std::size_t kHeaderBytes = 8;
// Target, sender, request number and byte count, 28 bytes in all; a request without data has
// exactly this length.
constexpr std::size_t kFixedBody = 8 + 8 + 8 + 4;
constexpr std::uint32_t kMaxData = 1u << 20;  // far above any request the client makes
constexpr int kServeMs = 1000;                 // a peer that stalls longer is dropped

// A negative value means the real credentials are used. PeerIsUs reads it for both directions, so
// a fake id affects requests sent as well as requests served.
std::atomic<long> g_fakePeerUid{-1};

using Clock = std::chrono::steady_clock;

// Shifting byte by byte fixes the order on the wire whatever the machine's own byte order is.
void PutU32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}
void PutU64(std::vector<std::byte>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

// Bounds-checked little-endian reader; a read past the end fails and stays failed.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t Read(std::size_t width) {
        // Written as a subtraction because at_ never exceeds the size, so it cannot wrap the way
        // at_ + width might.
        if (failed_ || bytes_.size() - at_ < width) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(std::to_integer<unsigned>(bytes_[at_ + i])) << (8 * i);
        at_ += width;
        return value;
    }
    // After a failed read this still starts at the last good position, so failed() has to be
    // checked first.
    std::span<const std::byte> Rest() const { return bytes_.subspan(at_); }
    bool failed() const { return failed_; }

private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Never negative, because poll would take a negative timeout as waiting for ever. An expired
// deadline gives 0, which still lets poll report a descriptor that is ready at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The time left is worked out again on each turn, so a peer that sends a byte now and then cannot
// stretch the wait beyond the deadline. On false, out may be partly filled.
bool ReadExactly(int fd, std::byte* out, std::size_t length, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < length) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = recv(fd, out + done, length - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;  // the peer ended the record early
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const std::vector<std::byte>& bytes, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd wait{fd, POLLOUT, 0};
        const int ready = poll(&wait, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // MSG_NOSIGNAL turns a peer that has gone away into an error return; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Asks the kernel who is at the other end instead of believing anything in the record. The
// comparison uses the effective user id, and a failed query counts as a refusal.
bool PeerIsUs(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    const long fake = g_fakePeerUid.load();
    const long peer = fake >= 0 ? fake : static_cast<long>(credentials.uid);
    if (peer != static_cast<long>(geteuid())) {
        std::fprintf(stderr, "copydata: refused a peer of user %ld\n", peer);
        return false;
    }
    return true;
}

// Listener and sender both derive the path from the handle alone, padded to 16 hex digits, so the
// handle must have the same value in both processes.
std::string PathFor(std::uintptr_t handle) {
    char name[64];
    std::snprintf(name, sizeof name, "/kelvara-hwnd-%016llx.sock", static_cast<unsigned long long>(handle));
    return platform::win32::detail::CopyDataFolder() + name;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // A path that leaves no room for its terminator is refused, not cut short, since a shortened
    // name would belong to a different socket.
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// One request on an accepted connection: read, check, hand to the procedure, answer.
void ServeOne(int fd, HWND window, WNDPROC proc) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServeMs);
    // Checked before a byte is read, so a foreign peer's record is never parsed.
    if (!PeerIsUs(fd)) return;
    std::array<std::byte, kHeaderBytes> header{};
    if (!ReadExactly(fd, header.data(), header.size(), deadline)) return;
    Reader head(header);
    const auto magic = head.Read(4);
    const auto length = head.Read(4);
    // The length is checked before it sizes the buffer below. It must lie between 28 and 28 plus
    // 1048576.
    if (magic != kMagic || length < kFixedBody || length > kFixedBody + kMaxData) {
        std::fprintf(stderr, "copydata: refused a malformed record (length %llu)\n",
                     static_cast<unsigned long long>(length));
        return;
    }
    std::vector<std::byte> body(length);
    if (!ReadExactly(fd, body.data(), body.size(), deadline)) {
        std::fprintf(stderr, "copydata: record shorter than its length\n");
        return;
    }
    Reader reader(body);
    const auto target = reader.Read(8);
    const auto sender = reader.Read(8);
    const auto request = reader.Read(8);
    const auto count = reader.Read(4);
    // The byte count must match exactly what follows it: with 5 data bytes the length field is 33
    // and the count 5. The target must also be the window that owns this socket.
    if (reader.failed() || count != reader.Rest().size() ||
        target != platform::win32::detail::HandleValue(window)) {
        std::fprintf(stderr, "copydata: refused a record whose byte count does not match\n");
        return;
    }
    std::vector<std::byte> data(reader.Rest().begin(), reader.Rest().end());
    // The procedure is given a pointer into a local buffer, so it must copy whatever it wants to
    // keep after returning.
    COPYDATASTRUCT copy{static_cast<ULONG_PTR>(request), static_cast<DWORD>(count), data.empty() ? nullptr : data.data()};
    // Runs on the calling thread, and the sender waits until it returns. Without a procedure the
    // answer still goes out, with result 0.
    const LRESULT result = proc != nullptr ? proc(window, WM_COPYDATA, static_cast<WPARAM>(sender),
                                                  reinterpret_cast<LPARAM>(&copy))
                                           : 0;
    std::vector<std::byte> answer;
    PutU32(answer, kMagic);
    PutU64(answer, static_cast<std::uint64_t>(result));
    WriteAll(fd, answer, deadline);
}

}  // namespace

namespace platform::win32::detail {

std::string CopyDataFolder() {
    // A relative value is ignored, because it would name different folders in processes with
    // different working directories.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat info{};
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
    }
    const std::string folder = "/tmp/kelvara-" + std::to_string(geteuid());
    // The result is ignored because the folder usually exists already; the check below decides
    // whether it can be used.
    mkdir(folder.c_str(), 0700);
    struct stat info{};
    // Someone else's folder (or a link) there would let them see our sockets.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return "";
    return folder;
}

void OpenCopyDataEndpoint(Window& window) {
    const std::string path = PathFor(HandleValue(window.handle));
    sockaddr_un address{};
    if (!FillAddress(path, &address)) {
        std::fprintf(stderr, "copydata: no usable socket path for a window\n");
        return;
    }
    // The listener must not block: ServeCopyData accepts until the queue is empty and relies on
    // accept4 failing at that point.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // bind fails if the name exists in the file system, even when nobody listens on it.
    unlink(path.c_str());  // a stale socket of an ended process with the same id
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        std::fprintf(stderr, "copydata: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return;
    }
    chmod(path.c_str(), 0600);
    // The fields are set only once the socket is listening, so a failed attempt leaves no
    // half-open endpoint in the window.
    window.copyDataSocket = fd;
    window.copyDataPath = path;
}

void CloseCopyDataEndpoint(Window& window) {
    // Makes a second call do nothing, as the first one leaves -1 behind.
    if (window.copyDataSocket < 0) return;
    close(window.copyDataSocket);
    unlink(window.copyDataPath.c_str());
    window.copyDataSocket = -1;
    window.copyDataPath.clear();
}

// Must be called regularly on each thread that owns windows: a request is answered only from here,
// and until then its sender waits.
void ServeCopyData() {
    struct Listener {
        int fd;
        HWND window;
        WNDPROC proc;
    };
    // The windows are copied out under the lock and served after it is released, because a
    // procedure may call window functions that need the same lock.
    std::vector<Listener> listeners;
    {
        State& state = GlobalState();
        std::lock_guard guard(state.lock);
        // Only the calling thread's windows are taken, so each procedure runs on the thread that
        // owns its window.
        for (const auto& [value, window] : state.windows)
            if (window->owner == std::this_thread::get_id() && window->copyDataSocket >= 0 && !window->destroying)
                listeners.push_back({window->copyDataSocket, window->handle, window->windowClass->proc});
    }
    for (const Listener& listener : listeners) {
        // Connections beyond the sixteenth stay queued for the next call.
        for (int served = 0; served < 16; ++served) {  // bounded: the frame must go on
            const int connection = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) break;
            ServeOne(connection, listener.window, listener.proc);
            close(connection);
            // The procedure may have destroyed its own window, which must then get no further
            // requests.
            if (!IsWindow(listener.window)) break;
        }
    }
}

// Blocks until the answer or a failure and serves none of this thread's own windows meanwhile. On
// failure the result stays 0.
bool SendCopyDataRemote(HWND window, WPARAM sender, const COPYDATASTRUCT& data, UINT timeoutMs, LRESULT* result) {
    *result = 0;
    // The same limit as the receiver's, applied before connecting, so an oversized request is
    // reported as a bad parameter and not as a missing window.
    if (data.cbData > kMaxData || (data.cbData != 0 && data.lpData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    sockaddr_un address{};
    if (!FillAddress(PathFor(HandleValue(window)), &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // INFINITE becomes 24 hours, or 86400000 ms, which fits the int that poll takes; the raw value
    // would not.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 24u * 3600u * 1000u : timeoutMs);
    // The listener's user is checked too, before any client data is sent to it.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd);
    if (ok) {
        std::vector<std::byte> frame;
        PutU32(frame, kMagic);
        // Counts the body only: 5 bytes of data give 33 here and a frame of 41 bytes.
        PutU32(frame, static_cast<std::uint32_t>(kFixedBody + data.cbData));
        PutU64(frame, HandleValue(window));
        PutU64(frame, static_cast<std::uint64_t>(sender));
        PutU64(frame, static_cast<std::uint64_t>(data.dwData));
        PutU32(frame, data.cbData);
        const auto* bytes = static_cast<const std::byte*>(data.lpData);
        if (data.cbData != 0) frame.insert(frame.end(), bytes, bytes + data.cbData);
        // Four bytes of magic and eight of result, matching what ServeOne writes.
        std::array<std::byte, 12> answer{};
        ok = WriteAll(fd, frame, deadline) && ReadExactly(fd, answer.data(), answer.size(), deadline);
        Reader reader(answer);
        if (ok && reader.Read(4) == kMagic) *result = static_cast<LRESULT>(reader.Read(8));
        else ok = false;
    }
    close(fd);
    // Refusal, timeout and a malformed answer all end in this one error, so the caller cannot tell
    // them apart.
    if (!ok) SetLastError(1400u);  // no such window answered
    return ok;
}

}  // namespace platform::win32::detail

namespace platform::testing {

std::string CopyDataSocketPath(HWND window) {
    auto& state = platform::win32::detail::GlobalState();
    std::lock_guard guard(state.lock);
    // FindLocked needs state.lock held, and the path is copied into the return value before the
    // guard releases it.
    auto* found = platform::win32::detail::FindLocked(window);
    return found != nullptr ? found->copyDataPath : "";
}

void FakeCopyDataPeerUid(long uid) { g_fakePeerUid = uid; }

}  // namespace platform::testing
