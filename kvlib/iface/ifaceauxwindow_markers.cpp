// The screen-edge markers of friends, clan mates and mission targets, and the chat
// bubbles over speakers.
#include <cstdint>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacerecentlist.h"

namespace {

// The longest actor name the bubble key counts.
constexpr std::size_t ifaceauxwindow_markers_MaxName = 1024;

}  // namespace

void IFACEAUXWINDOW::AddSpeech(float time, std::int32_t actorId, const char* text) {
    BASEWORLDACTOR* actor = FindActor(actorId);
    if (!actor || !recentList) return;
    // The bubbles of one speaker are grouped by a key made of the speaker's name.
    std::int32_t key = 0;
    const char* name = nullptr;
    if (actor->ProcessMessage(MsgName, sizeof name, &name) && name) {
        const std::size_t length = strnlen(name, ifaceauxwindow_markers_MaxName);
        std::int32_t sum = 0;
        for (std::size_t i = 0; i < length; ++i) sum += static_cast<std::int8_t>(name[i]);
        key = static_cast<std::int32_t>(length) * 65536 + sum;
    }
    recentList->AddGrouped(time, actorId, text, key);
}

// Each is the work of the markers and bubbles; none draws anything yet.
void IFACEAUXWINDOW::RefreshCamera() {}

void IFACEAUXWINDOW::DrawEdgeMarkers(float) {}

void IFACEAUXWINDOW::RebuildMissionMarkers() {}

void IFACEAUXWINDOW::DrawChatBubbles(float) {}
