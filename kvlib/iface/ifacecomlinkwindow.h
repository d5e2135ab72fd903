// The chat channel window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECOMLINKWINDOW : public IFACESTUBWINDOW {
public:
    IFACECOMLINKWINDOW();

    // An older layout file's custom channel mask does not carry over.
    void ResetCustomChannelMask() { ++maskResets; }
    int MaskResets() const { return maskResets; }
    // The chat channel the player writes on, its custom sub-channel (-1: none) and the
    // channels muted (0..5 can be).
    std::int32_t GetChatMode() const { return chatMode; }
    // A name for one of the player lists (0 team, 1 direct partner, 2 buddies).
    void AddPlayerToList(std::int32_t list, const char* name) { Take("AddPlayerToList", nullptr, 0, list, name); }
    void SetChatMode(std::int32_t channel) {
        chatMode = channel;
        Take("SetChatMode", nullptr, 0, channel);
    }
    std::int32_t GetCustomChannel() const { return customChannel; }
    void SetCustomChannel(std::int32_t channel) { customChannel = channel; }
    bool IsChannelMuted(std::int32_t channel) const {
        return channel >= 0 && channel <= 5 && (mutedMask & (1u << channel)) != 0;
    }
    void SetChannelMuted(std::int32_t channel, bool muted) {
        if (channel < 0 || channel > 5) return;
        if (muted)
            mutedMask |= 1u << channel;
        else
            mutedMask &= ~(1u << channel);
    }

private:
    int maskResets = 0;
    std::int32_t chatMode = 1;
    std::int32_t customChannel = -1;
    std::uint32_t mutedMask = 0;
};
