// The terminal window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACETERMINALWINDOW : public IFACESTUBWINDOW {
public:
    IFACETERMINALWINDOW();
    // Whether a terminal is up in it; the stub holds none.
    bool HoldsTerminal() const { return false; }
    // The terminal system object with its display record; the stub keeps the record only.
    void TakeTerminal(void* system, const void* record, std::int32_t size) {
        Take("TakeTerminal", record, size, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(system)));
    }
    void SetVariable(const char* name, const char* value) { Take("SetVariable", nullptr, 0, 0, value ? value : name); }
    void SetFrame(std::int32_t width, std::int32_t height) {
        Take("SetFrame", nullptr, 0, (static_cast<std::int64_t>(width) << 32) | static_cast<std::uint32_t>(height));
    }
    void SetValue(std::int32_t value) { Take("SetValue", nullptr, 0, value); }
    // When the terminal last took a code; long ago while none did.
    float GetTimeStamp() const { return timeStamp; }
    void SetTimeStamp(float time) { timeStamp = time; }

private:
    float timeStamp = -1.0e9f;
};
