// What the local player variants answer alike: the client's view and placement
// messages (150-155, 12 bytes each), the HUD requests of the player actor and the
// clients (202) and the host message that reports the player's number.
#pragma once

#include <cstdint>
#include <cstring>

#include "iface/baseiface.h"
#include "worldactor/player/basectrlplayer.h"

namespace ctrlplacement {

constexpr std::uint32_t HostPlayerNumber = 10104;  // 4 bytes: the player's number
constexpr std::int32_t VectorSize = 12;

// True when the id is one of the placement messages; *handled then tells whether it was
// answered (a wrong size or no data is not). The controller's view angles are the ones
// the next control record carries.
inline bool Handle(BASECTRLPLAYER& player, float& viewPitch, float& viewYaw, bool& cameraChanged, std::uint32_t id,
                   std::int32_t size, void* data, bool* handled) {
    if (id < CtrlMessage::GetAngles || id > CtrlMessage::GetVelocity) return false;
    *handled = false;
    if (size != VectorSize || !data) return true;
    float v[3];
    std::memcpy(v, data, sizeof v);
    switch (id) {
    case CtrlMessage::GetAngles: {
        const float out[3] = {player.GetPitch(), player.GetYaw(), 0.0f};
        std::memcpy(data, out, sizeof out);
        break;
    }
    case CtrlMessage::SetAngles:
        viewPitch = v[0];
        viewYaw = v[1];
        player.SetView(v[0], v[1]);
        cameraChanged = true;
        break;
    case CtrlMessage::GetPosition: {
        const kvVector3& at = player.GetPosition();
        const float out[3] = {at.X, at.Y, at.Z};
        std::memcpy(data, out, sizeof out);
        break;
    }
    case CtrlMessage::MoveTo: {
        const kvVector3 at{v[0], v[1], v[2]};
        player.SetPosition(at);
        player.SetLastValidPosition(at);
        player.SnapSnapshots();
        break;
    }
    case CtrlMessage::SetVelocity:
        player.SetVelocity(kvVector3{v[0], v[1], v[2]});
        break;
    case CtrlMessage::GetVelocity: {
        kvVector3 velocity{0, 0, 0};
        player.GetVelocity(&velocity);
        const float out[3] = {velocity.X, velocity.Y, velocity.Z};
        std::memcpy(data, out, sizeof out);
        break;
    }
    default:
        return false;
    }
    *handled = true;
    return true;
}

// WAMSG_HUDTEXT: {u32 HUD message id, u32 size, pointer} handed to the HUD as
// (id, size, pointer); the HUD's answer, false without a HUD.
inline bool ForwardToHud(BASEIFACE* hud, std::int32_t size, void* data) {
    if (!hud || size != static_cast<std::int32_t>(sizeof(HUDTEXTRECORD)) || !data) return false;
    HUDTEXTRECORD record;
    std::memcpy(&record, data, sizeof record);
    return hud->HandleMessage(static_cast<std::uint32_t>(record.kind), record.size,
                              const_cast<char*>(record.text));
}

}  // namespace ctrlplacement
