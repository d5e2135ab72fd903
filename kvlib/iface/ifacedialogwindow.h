// The NPC dialogue window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEDIALOGWINDOW : public IFACESTUBWINDOW {
public:
    IFACEDIALOGWINDOW();
    // The dialogue steps of the HUD root ask these; the stub holds no dialogue.
    void UpdateHover(std::int32_t cursorHeight) { (void)cursorHeight; }
    std::int32_t SelectAt(std::int32_t cursorHeight) { (void)cursorHeight; return -1; }
    bool IsBusy(float time) { (void)time; return false; }
    void StopVoice() {}
    void BeginClose() { closing = true; }
    bool IsClosed() const { return closing; }
    void ResetClose() { closing = false; }
    void BeginDialogue() {
        closing = false;
        Take("BeginDialogue");
    }
    void AddAnswer(std::int32_t answerId, const char* text, std::int32_t soundId) {
        Take("AddAnswer", nullptr, 0, (static_cast<std::int64_t>(answerId) << 32) | static_cast<std::uint32_t>(soundId),
             text);
    }
    void SetNpcText(const char* text, const void* name, std::int32_t soundId, std::int32_t value1,
                    std::int32_t value2, bool clear) {
        (void)name;
        (void)value1;
        (void)value2;
        (void)clear;
        Take("SetNpcText", nullptr, 0, soundId, text);
    }

private:
    bool closing = false;
};
