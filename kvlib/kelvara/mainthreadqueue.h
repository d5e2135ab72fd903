// What the session's threads (the send thread, a connection manager's receive thread)
// hand to a client screen for its main thread: connection events and the messages that
// change the world's state. They wait here, in the order they came, until the screen's
// frame takes them; the screen's state is only ever touched on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/kernel.h"

class MAINTHREADQUEUE {
public:
    struct ENTRY {
        BYTE kind = 0;  // the owner's: an event id, or a message's station
        std::vector<BYTE> bytes;
    };

    // A full queue refuses more; the caller says so.
    static constexpr std::size_t DefaultMaxEntries = 4096;
    static constexpr std::size_t DefaultMaxBytes = 1u << 20;

    // The constructing thread is the main thread until Bind says otherwise.
    explicit MAINTHREADQUEUE(std::size_t entryLimit = DefaultMaxEntries, std::size_t byteLimit = DefaultMaxBytes)
        : maxEntries(entryLimit), maxBytes(byteLimit), mainThread(GetCurrentThreadId()) {}
    MAINTHREADQUEUE(const MAINTHREADQUEUE&) = delete;
    MAINTHREADQUEUE& operator=(const MAINTHREADQUEUE&) = delete;

    // The calling thread is the main thread from now on.
    void Bind() { mainThread = GetCurrentThreadId(); }
    bool OnMainThread() const { return mainThread.load() == GetCurrentThreadId(); }

    // Appends a copy of the bytes; false, nothing kept, when the queue is full.
    bool Push(BYTE kind, const void* data, std::size_t size) {
        if (data == nullptr) size = 0;
        std::lock_guard<std::mutex> hold(lock);
        if (entries.size() >= maxEntries || size > maxBytes - bytes) return false;
        ENTRY entry;
        entry.kind = kind;
        if (size > 0) {
            const auto* from = static_cast<const BYTE*>(data);
            entry.bytes.assign(from, from + size);
        }
        entries.push_back(std::move(entry));
        bytes += size;
        return true;
    }
    // The oldest entry, taken out; none when the queue is empty.
    std::optional<ENTRY> Take() {
        std::lock_guard<std::mutex> hold(lock);
        if (entries.empty()) return std::nullopt;
        ENTRY entry = std::move(entries.front());
        entries.pop_front();
        bytes -= entry.bytes.size();
        return entry;
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> hold(lock);
        return entries.size();
    }

private:
    mutable std::mutex lock;
    std::deque<ENTRY> entries;
    std::size_t bytes = 0;
    const std::size_t maxEntries;
    const std::size_t maxBytes;
    std::atomic<DWORD> mainThread;
};
