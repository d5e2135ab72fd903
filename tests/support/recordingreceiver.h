// A NETMESSAGEOBJECT that records every message and event it is given, safe to
// call from a receive thread while a test reads it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/connectionmgr.h"

namespace testsupport {

class RecordingReceiver : public NETMESSAGEOBJECT {
public:
    struct Message {
        BYTE station;
        std::vector<BYTE> bytes;
    };
    struct Event {
        BYTE event;
        std::vector<BYTE> data;
    };

    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        std::vector<BYTE> bytes(message->data, message->data + message->length);
        if (onMessage) onMessage(station, bytes);
        std::lock_guard<std::mutex> hold(lock_);
        messages_.push_back({station, std::move(bytes)});
        return true;
    }
    int Notify(BYTE event, void* data, int size) override {
        const auto* bytes = static_cast<const BYTE*>(data);
        Event record{event, bytes && size > 0 ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>{}};
        if (onEvent) onEvent(record);
        std::lock_guard<std::mutex> hold(lock_);
        events_.push_back(std::move(record));
        return 0;
    }

    std::vector<Message> Messages() const {
        std::lock_guard<std::mutex> hold(lock_);
        return messages_;
    }
    std::size_t MessageCount() const {
        std::lock_guard<std::mutex> hold(lock_);
        return messages_.size();
    }
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    int Count(BYTE event) const {
        std::lock_guard<std::mutex> hold(lock_);
        int count = 0;
        for (const auto& e : events_) count += e.event == event;
        return count;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        messages_.clear();
        events_.clear();
    }

    // Called outside the lock, on the thread that delivers.
    std::function<void(BYTE, const std::vector<BYTE>&)> onMessage;
    std::function<void(const Event&)> onEvent;

private:
    mutable std::mutex lock_;
    std::vector<Message> messages_;
    std::vector<Event> events_;
};

// Runs poll, then asks done(), until done() holds: at most timeoutMs of real time. A
// loopback round trip takes a few milliseconds; the bound is for a loaded machine.
inline bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

inline bool PollUntil(CONNECTIONMGR& manager, const std::function<bool()>& done, int timeoutMs = 10000) {
    return PollUntil([&] { manager.Poll(); }, done, timeoutMs);
}

// Waits, without polling, for a receive thread's work.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace testsupport
