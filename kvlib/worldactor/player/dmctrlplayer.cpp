#include "worldactor/player/dmctrlplayer.h"

#include <cstring>
#include <optional>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"

namespace {

constexpr std::int32_t dmctrlplayer_VectorSize = 12;
constexpr std::int32_t dmctrlplayer_PointerSize = 8;
constexpr int dmctrlplayer_WalkToggle = 20;  // "Walk Toggle"

// What the keys decide; the other bits (flying) stay as they were set.
constexpr std::uint16_t dmctrlplayer_KeyBits = MOVECTRL_FORWARD | MOVECTRL_BACKWARD | MOVECTRL_STRAFELEFT |
                                               MOVECTRL_STRAFERIGHT | MOVECTRL_JUMP | MOVECTRL_CROUCH |
                                               MOVECTRL_WALK;

struct dmctrlplayer_Binding {
    int action;
    std::uint16_t bit;
};
constexpr dmctrlplayer_Binding dmctrlplayer_Bindings[] = {
    {InputAction::Forward, MOVECTRL_FORWARD},         {InputAction::Back, MOVECTRL_BACKWARD},
    {InputAction::StrafeLeft, MOVECTRL_STRAFELEFT},   {InputAction::StrafeRight, MOVECTRL_STRAFERIGHT},
    {InputAction::Jump, MOVECTRL_JUMP},               {InputAction::Crouch, MOVECTRL_CROUCH},
};

// The three floats of a 12-byte message, or false for a wrong size or no data.
bool dmctrlplayer_Vector(std::int32_t size, const void* data, kvVector3* out) {
    if (size != dmctrlplayer_VectorSize || !data) return false;
    float v[3];
    std::memcpy(v, data, sizeof v);
    *out = kvVector3{v[0], v[1], v[2]};
    return true;
}

std::vector<std::byte> dmctrlplayer_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

}  // namespace

DMCTRLPLAYER::DMCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                           std::int32_t flag)
    : DMCTRLPLAYER("DMCTRLPLAYER", context, objectId, record, time, flag) {}

DMCTRLPLAYER::DMCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId,
                           STANDINRECORD record, float time, std::int32_t flag)
    : MOVINGPLAYER(context, NetworkClass),
      STANDIN(className, STANDINARGS{context, objectId, dmctrlplayer_Copy(record), time, flag, std::nullopt}) {
    SetId(objectId);
    SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | WATYPE_PLAYER));
    INPUTOBJECT* input = this;
    if (context && context->host) context->host->Receive(HostMessage::AddInputReceiver, sizeof input, &input);
}

DMCTRLPLAYER::~DMCTRLPLAYER() {
    INPUTOBJECT* input = this;
    if (context && context->host) context->host->Receive(HostMessage::RemoveInputReceiver, sizeof input, &input);
}

void DMCTRLPLAYER::Place(const kvVector3& where) {
    SetPosition(where);
    SetLastValidPosition(where);
}

std::int32_t DMCTRLPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    switch (code) {
    case WAMSG_HUDTEXT: {
        if (size != static_cast<std::int32_t>(sizeof(HUDTEXTRECORD)) || !data) break;
        HUDTEXTRECORD record;
        std::memcpy(&record, data, sizeof record);
        if (!record.text) break;
        lastHudText = record.text;
        lastHudKind = record.kind;
        ++hudTextCount;
        return 1;
    }
    case WAMSG_POSITION: {
        if (size != dmctrlplayer_VectorSize || !data) break;
        const float p[3] = {position.X, position.Y, position.Z};
        std::memcpy(data, p, sizeof p);
        return 1;
    }
    default:
        break;
    }
    return MOVINGPLAYER::ProcessMessage(code, size, data);
}

bool DMCTRLPLAYER::GetPlacement(kvTransform* out) {
    if (!out) return false;
    kvVector3 forward, left;
    GetDirections(true, &forward, &left);
    // Columns: right, up and back, as the engine's camera wants them.
    const kvVector3 right{-left.X, -left.Y, -left.Z};
    const kvVector3 back{-forward.X, -forward.Y, -forward.Z};
    const kvVector3 up{back.Y * right.Z - back.Z * right.Y, back.Z * right.X - back.X * right.Z,
                       back.X * right.Y - back.Y * right.X};
    out->AX = right.X, out->AY = up.X, out->AZ = back.X;
    out->BX = right.Y, out->BY = up.Y, out->BZ = back.Y;
    out->CX = right.Z, out->CY = up.Z, out->CZ = back.Z;
    out->Translation = kvVector3{position.X, position.Y + eyeHeight, position.Z};
    return true;
}

void* DMCTRLPLAYER::QueryInterface(std::uint32_t kind) {
    if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
    return MOVINGPLAYER::QueryInterface(kind);
}

bool DMCTRLPLAYER::PostFrame(float, float) {
    const bool escape = escapeTyped;
    escapeTyped = false;
    return !escape;
}

bool DMCTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    kvVector3 v;
    switch (id) {
    case CtrlMessage::SetOrientation:
    case CtrlMessage::SetAngles:
        if (!dmctrlplayer_Vector(size, data, &v)) return false;
        SetView(v.X, v.Y);  // no roll
        return true;
    case CtrlMessage::GetPosition:
        if (size != dmctrlplayer_VectorSize || !data) return false;
        {
            const float p[3] = {position.X, position.Y, position.Z};
            std::memcpy(data, p, sizeof p);
        }
        return true;
    case CtrlMessage::MoveTo:
    case CtrlMessage::SetPosition:
        if (!dmctrlplayer_Vector(size, data, &v)) return false;
        Place(v);
        return true;
    case CtrlMessage::SetVelocity:
        if (!dmctrlplayer_Vector(size, data, &v)) return false;
        SetVelocity(v);
        return true;
    case CtrlMessage::WorldGone:
        return true;
    case CtrlMessage::NewEngineWorld:
        return size == dmctrlplayer_PointerSize && data;
    default:
        return false;
    }
}

BYTE DMCTRLPLAYER::OnInput() {
    if (INPUTOBJECT::ConsumeKeyTyped(EscapeKey)) escapeTyped = true;
    std::uint16_t bits = 0;
    for (const dmctrlplayer_Binding& binding : dmctrlplayer_Bindings)
        if (INPUTOBJECT::IsKeyDown(binding.action)) bits |= binding.bit;
    if (INPUTOBJECT::IsKeyPressed(dmctrlplayer_WalkToggle)) walking = !walking;
    if (walking && !INPUTOBJECT::IsKeyDown(InputAction::Run)) bits |= MOVECTRL_WALK;
    SetControlBits(static_cast<std::uint16_t>((GetControlBits() & ~dmctrlplayer_KeyBits) | bits));
    return 0;
}
