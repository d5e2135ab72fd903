// The in-game terminal system the world client makes through the component factory
// (category 9, type id 40000). It records its context and, with effects on, owns a mouse
// cursor of its own for the terminal screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gamebase/component.h"

struct HOSTCONTEXT;
class IFACEMOUSECURSOR;

class ICVSTERMINALSYSTEM : public COMPONENT {
public:
    // Throws "ICVS : Mouse Cursor Init Failed" when the cursor cannot be made.
    explicit ICVSTERMINALSYSTEM(HOSTCONTEXT* context);
    ~ICVSTERMINALSYSTEM() override;
    ICVSTERMINALSYSTEM(const ICVSTERMINALSYSTEM&) = delete;
    ICVSTERMINALSYSTEM& operator=(const ICVSTERMINALSYSTEM&) = delete;

    static constexpr std::uint32_t InterfaceKind = 40000;

    // 1: the component part; 40000: the terminal system.
    void* QueryInterface(std::uint32_t kind) override {
        if (kind == 1) return static_cast<COMPONENT*>(this);
        return kind == InterfaceKind ? this : nullptr;
    }
    // The message entry: 10205 (is the terminal screen shown in place of the world?)
    // answers false; every message is counted.
    virtual bool Receive(std::uint32_t id, std::uint32_t size, void* data) {
        (void)size;
        (void)data;
        lastMessage = id;
        ++messages;
        return false;
    }
    // The terminal frame; false when it ended.
    virtual bool Frame(float time) {
        (void)time;
        return true;
    }
    HOSTCONTEXT* GetContext() const { return context; }
    IFACEMOUSECURSOR* GetCursor() const { return cursor.get(); }
    std::uint32_t GetLastMessage() const { return lastMessage; }
    std::size_t GetMessageCount() const { return messages; }

private:
    HOSTCONTEXT* context;
    std::unique_ptr<IFACEMOUSECURSOR> cursor;  // null with effects off
    std::uint32_t lastMessage = 0;
    std::size_t messages = 0;
};
