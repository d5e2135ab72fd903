// The overlay window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECOMPASS;

class IFACEAUXWINDOW : public IFACESTUBWINDOW {
public:
    explicit IFACEAUXWINDOW(IFACECOMPASS* compass);
    IFACECOMPASS* GetCompass() const { return compass; }
    // What the HUD root hands the overlay; kept until the overlay draws them.
    void SetTargetInfo(const void* record, std::int32_t size) { Take("SetTargetInfo", record, size); }
    void AddDamageNumber(const void* record, std::int32_t size, float time) {
        Take("AddDamageNumber", record, size, static_cast<std::int64_t>(time * 1000.0f));
    }
    void AddSpeech(float time, std::int32_t actorId, const char* text) {
        (void)time;
        Take("AddSpeech", nullptr, 0, actorId, text);
    }
    void SetMailCount(std::int32_t count) { Take("SetMailCount", nullptr, 0, count); }
    void SetContextTarget(std::int32_t id) { Take("SetContextTarget", nullptr, 0, id); }

private:
    IFACECOMPASS* compass = {};
};
