/*
 * Gives a client a movable eye that advances once per render step, either along the current flight
 * of a camera set or by keys and mouse. Both modes share the position and angles: free flight
 * builds the rotation from the angles, while playback takes the rotation from the flight and works
 * the angles back out of it, so free flight starts from the view playback left. Escape takes its
 * own path: OnInput latches it and PostFrame reports and clears it. The constructor registers the
 * object with the host for input and the destructor takes it out again.
 */
#include "worldactor/player/cameraactor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/cameraset.h"
#include "gamebase/worldmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/controller.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr std::int32_t cameraactor_VectorSize = 12;

// Copies the bytes instead of casting, since data carries no promise of alignment. On failure out
// is left untouched.
bool cameraactor_Vector(std::int32_t size, const void* data, kvVector3* out) {
    if (size != cameraactor_VectorSize || !data) return false;
    float v[3];
    std::memcpy(v, data, sizeof v);
    *out = kvVector3{v[0], v[1], v[2]};
    return true;
}

// The set the record names (its second pointer), when it is the one this context plays.
CAMERASET* cameraactor_Set(const HOSTCONTEXT* context, STANDINRECORD record) {
    // Has to come before the copy below, which with 8-byte pointers reads bytes 8 to 15 of the
    // record.
    if (record.size() != CAMERAACTOR::RecordSize) return nullptr;
    CAMERASET* named = nullptr;
    std::memcpy(&named, record.data() + sizeof(const kvVector3*), sizeof named);
    if (!named) return nullptr;
    // Only the address is compared, so a pointer that does not match is never followed. Without a
    // context nothing can match.
    if (!context || named != context->cameraSet) {
        LogMessage("@WCAMERAACTOR : the record names a camera set this world does not play");
        return nullptr;
    }
    return named;
}

}  // namespace

CAMERAACTOR::CAMERAACTOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record)
    : BASEWORLDACTOR(context),
      STANDIN("CAMERAACTOR", STANDINARGS{context, objectId, std::vector<std::byte>(record.begin(), record.end()),
                                         std::nullopt, std::nullopt, std::nullopt}),
      cameraSet(cameraactor_Set(context, record)) {
    SetId(objectId);
    // The start position is read only from a record the client made in memory, which
    // the trusted set shows.
    if (cameraSet) {
        // A non-null set also proves that the record has its full size, so the first pointer can
        // be read without another check.
        const kvVector3* start = nullptr;
        std::memcpy(&start, record.data(), sizeof start);
        if (start) SetPosition(*start);
    }
    // The host is handed the address of an INPUTOBJECT pointer, and with several bases that
    // pointer can differ from this, so the conversion comes first. The destructor passes the same
    // value to be removed.
    INPUTOBJECT* input = this;
    if (context && context->host) context->host->Receive(HostMessage::AddInputReceiver, sizeof input, &input);
}

CAMERAACTOR::~CAMERAACTOR() {
    INPUTOBJECT* input = this;
    if (context && context->host) context->host->Receive(HostMessage::RemoveInputReceiver, sizeof input, &input);
}

BYTE CAMERAACTOR::OnInput() {
    if (INPUTOBJECT::ConsumeKeyTyped(EscapeKey)) escapeTyped = true;
    return 0;
}

// Keeps angles and rotation in step, so angles set from outside must come through here. No
// position is passed; GetPlacement adds it.
void CAMERAACTOR::SetAngles(const kvVector3& newAngles) {
    angles = newAngles;
    GENMGR::BuildTransform(&rotation, nullptr, &angles);
}

void CAMERAACTOR::FireEvents(float from, float to) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || !cameraSet || cameraSet->current < 0 || cameraSet->current >= CAMERASET::CameraCount) return;
    kvMotion* motion = cameraSet->motions[cameraSet->current];
    if (!motion) return;
    // Taken out first: a trigger may change the events, which ends the iteration.
    std::vector<std::pair<float, std::string>> passed;
    kvMotion_SetupEventIterator(motion, from, to);
    float at = 0;
    const char* text = nullptr;
    while (kvMotion_GetNextEvent(motion, &at, &text))
        if (text) passed.emplace_back(at, text);
    for (const auto& [time, eventText] : passed) world->FireTrigger(time, this, eventText.c_str());
}

void CAMERAACTOR::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (context && context->cameraModeFlag)
        FreeFlight(step);
    else
        Playback(step);
}

void CAMERAACTOR::Playback(float step) {
    // A world whose set failed to load has nothing to play: the eye stays.
    if (!cameraSet) return;
    // Read before Sample moves the set on. At set time 2.0 with a step of 0.05, events from 2.0 up
    // to 2.05 fire now and the next step normally begins at 2.05, so the ranges join without
    // overlap.
    const float from = CAMERASET::GetTime(cameraSet);
    FireEvents(from, from + step);
    kvTransform pose;
    GetPlacement(&pose);  // what a flight without keys leaves
    CAMERASET::Sample(cameraSet, &pose, nullptr, step);
    SetPosition(pose.Translation);
    // The translation already went into position, so it is zeroed here, and the angles are
    // recovered for GetAngles and a later FreeFlight.
    rotation = pose;
    rotation.Translation = kvVector3{0, 0, 0};
    GetTransformAngles(&rotation, &angles.X, &angles.Y, &angles.Z);
}

void CAMERAACTOR::FreeFlight(float step) {
    kvTransform eye;
    GENMGR::BuildTransform(&eye, &position, &angles);
    if (!context || !context->host || !context->host->IsActive()) return;
    kvVector3 forward{0, 0, 0}, left{0, 0, 0};
    kvTransform_GetForward(&eye, &forward);
    kvTransform_GetLeft(&eye, &left);
    // A step of 0.02 gives 6 units. The keys add up: Up with Left moves 6 along each axis, and
    // opposite keys cancel out.
    const float move = step * FlightSpeed;
    kvVector3 at = position;
    auto add = [&at](const kvVector3& axis, float by) {
        at.X += axis.X * by;
        at.Y += axis.Y * by;
        at.Z += axis.Z * by;
    };
    if (IsAsyncKeyDown(0x26)) add(forward, move);   // Up
    if (IsAsyncKeyDown(0x28)) add(forward, -move);  // Down
    if (IsAsyncKeyDown(0x25)) add(left, move);      // Left
    if (IsAsyncKeyDown(0x27)) add(left, -move);     // Right
    SetPosition(at);
    kvVector3 turned = angles;
    if (IsAsyncKeyDown(0x2E)) turned.Z += step * RollRate;  // Delete
    if (IsAsyncKeyDown(0x22)) turned.Z -= step * RollRate;  // Page Down

    if (DINPUTMOUSE* mouse = context->mouseController) {
        mouse->Update();
        // Both buttons from this poll: acquiring the mouse clears what it read.
        float left = 0.0f, right = 0.0f;
        mouse->GetButton(0, &left);
        mouse->GetButton(1, &right);
        if (left != 0.0f) {
            float x = 0.0f, y = 0.0f;
            mouse->GetAxis(0, &x);
            mouse->GetAxis(1, &y);
            if (dragActive) {
                // A y of 10 lowers the pitch by 6.4 degrees and an x of 10 lowers the yaw by 4.8,
                // so a yaw of 2 becomes -2.8 and wraps to 357.2.
                turned.X -= y * PitchPerCount;
                turned.Y -= x * YawPerCount;
                if (turned.Y > 360.0f) turned.Y -= 360.0f;
                if (turned.Y < 0.0f) turned.Y += 360.0f;
                // Stops the drag short of looking straight up or down: a pitch of 87.2 becomes 86.
                turned.X = std::clamp(turned.X, -PitchLimit, PitchLimit);
            }
            dragActive = true;
            mouse->Activate();
        } else {
            dragActive = false;
        }
        // While the right button is held too, the flag is cleared each frame, so every following
        // frame counts as a new start and the view stops turning.
        if (right != 0.0f) dragActive = false;
    }
    SetAngles(turned);
}

// Answers true even when the table refuses the id or there is no world: inWorld records the
// request, listedIn the actual table entry. A repeated call for the same world adds nothing.
bool CAMERAACTOR::AddToWorld() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (world && listedIn != world) {
        RemoveFromWorld();
        if (world->AddActor(this))
            listedIn = world;
        else
            LogMessage("@WCAMERAACTOR : the id %u is taken in this world", GetId());
    }
    inWorld = true;
    return true;
}

bool CAMERAACTOR::RemoveFromWorld() {
    // Only out of the world it entered; one that has gone since is never touched.
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // listedIn is only compared, never followed, because its world may already be gone.
    if (listedIn && listedIn == world) world->RemoveActor(this);
    listedIn = nullptr;
    inWorld = false;
    return true;
}

bool CAMERAACTOR::MakeCurrent() {
    if (context) context->controlledActor = this;
    started = true;
    return true;
}

bool CAMERAACTOR::IsCurrent() const {
    // With a context, another actor taking control turns this false without a call here; started
    // counts only when there is no context.
    if (context) return context->controlledActor == static_cast<const BASEWORLDACTOR*>(this);
    return started;
}

void CAMERAACTOR::FillVector(float, kvVector3* vector) {
    if (vector) SetAngles(*vector);
}

bool CAMERAACTOR::GetPlacement(kvTransform* out) {
    if (!out) return false;
    *out = rotation;
    out->Translation = position;
    return true;
}

void* CAMERAACTOR::QueryInterface(std::uint32_t kind) {
    // The caller gets a bare address, so it must be that of the CTRLACTOR base and be cast back to
    // exactly that type.
    if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
    return BASEWORLDACTOR::QueryInterface(kind);
}

bool CAMERAACTOR::PostFrame(float, float) {
    // Read and cleared together, so one typed Escape yields a single false.
    const bool escape = escapeTyped;
    escapeTyped = false;
    return !escape;
}

bool CAMERAACTOR::Receive(std::uint32_t id, std::int32_t size, void* data) {
    kvVector3 v;
    switch (id) {
    // Here 150 sets the angles, while ctrlplacement::Handle answers the same id with a player's
    // angles.
    case CtrlMessage::SetOrientation:
    case CtrlMessage::SetAngles:
        if (!cameraactor_Vector(size, data, &v)) return false;
        SetAngles(v);
        return true;
    case CtrlMessage::GetPosition:
        if (size != cameraactor_VectorSize || !data) return false;
        {
            const float p[3] = {position.X, position.Y, position.Z};
            std::memcpy(data, p, sizeof p);
        }
        return true;
    case CtrlMessage::MoveTo:
    case CtrlMessage::SetPosition:
        if (!cameraactor_Vector(size, data, &v)) return false;
        SetPosition(v);
        return true;
    default:
        return false;  // the camera takes nothing else
    }
}
