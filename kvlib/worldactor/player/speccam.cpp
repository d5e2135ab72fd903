#include "worldactor/player/speccam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/basehost.h"
#include "host/controller.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"

namespace {

SPECCAM* speccam_first = nullptr;
SPECCAM* speccam_last = nullptr;
CTRLSPECCAM* speccam_viewers = nullptr;  // every live controller, newest first

// The record as given, zero-filled when short; values that are not finite become 0 so
// that no pose or eye is built from them.
SPECCAMRECORD speccam_Record(STANDINRECORD bytes) {
    SPECCAMRECORD record{};
    if (bytes.size() != SPECCAM::RecordSize)
        LogMessage("@WSPECCAM : a camera record of %zu bytes, %zu expected", bytes.size(), SPECCAM::RecordSize);
    if (!bytes.empty()) std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    float* values[] = {&record.position[0], &record.position[1], &record.position[2], &record.angles[0],
                       &record.angles[1],   &record.angles[2],   &record.amplitude};
    bool cleaned = false;
    for (float* value : values) {
        if (std::isfinite(*value)) continue;
        *value = 0.0f;
        cleaned = true;
    }
    if (cleaned) LogMessage("@WSPECCAM : a camera record with values that are not numbers; they are 0");
    return record;
}

// The sum of two angles in degrees as a float: far out values (a record's 1e38) would
// overflow to infinity, so those are brought back into one turn, which keeps the pose.
float speccam_Turn(double a, double b) {
    const double sum = a + b;
    if (std::fabs(sum) <= 1.0e6) return static_cast<float>(sum);
    return static_cast<float>(std::remainder(sum, 360.0));
}

constexpr float speccam_White[4] = {255.0f, 255.0f, 255.0f, 128.0f};
constexpr std::uint32_t speccam_FrameFlags = 41;
constexpr std::uint32_t speccam_NoiseFlags = 9;
// The draw modes of the overlay parts, given where the depth goes.
constexpr float speccam_CornerMode = 1.0f;
constexpr float speccam_NoiseMode = 2.0f;
constexpr float speccam_IndicatorMode = 5.0f;

}  // namespace

// --- the cameras

SPECCAM::SPECCAM(HOSTCONTEXT* context, STANDINRECORD bytes)
    : BASEWORLDGFX(context, 0.0f),
      STANDIN("SPECCAM", STANDINARGS{context, std::nullopt, std::vector<std::byte>(bytes.begin(), bytes.end()),
                                     std::nullopt, std::nullopt, std::nullopt}),
      record(speccam_Record(bytes)) {
    Link();
    position = kvVector3{record.position[0], record.position[1], record.position[2]};
    if (context) {
        body = std::make_unique<ACTOROBJECT>(context);
        // No user data: what hits an engine actor reads its user data as a world actor,
        // which a camera is not.
        if (!body->Create(BodyResource, BodySection, nullptr, RenderFlagsIdle, 0, 0, BodyScale, position,
                          kvVector3{0.0f, 90.0f, 0.0f}))
            LogMessage("@WSPECCAM : no camera body (%u, %u)", BodyResource, BodySection);
    }
}

SPECCAM::~SPECCAM() { Unlink(); }

void SPECCAM::Link() {
    previous = speccam_last;
    next = nullptr;
    if (speccam_last)
        speccam_last->next = this;
    else
        speccam_first = this;
    speccam_last = this;
    listed = true;
}

void SPECCAM::Unlink() {
    if (!listed) return;
    SPECCAM* successor = Following();
    if (previous)
        previous->next = next;
    else
        speccam_first = next;
    if (next)
        next->previous = previous;
    else
        speccam_last = previous;
    next = previous = nullptr;
    listed = false;
    CTRLSPECCAM::CameraLeaving(this, successor == this ? nullptr : successor);
}

SPECCAM* SPECCAM::First() { return speccam_first; }
SPECCAM* SPECCAM::Last() { return speccam_last; }

SPECCAM* SPECCAM::Following() const {
    if (!listed) return nullptr;
    return next ? next : speccam_first;
}

void SPECCAM::Stop() {
    BASEWORLDGFX::Stop();
    removed = 1;
    Unlink();
}

void SPECCAM::SetViewed(bool viewed) {
    if (body) body->SetRenderFlags(viewed ? RenderFlagsViewed : RenderFlagsIdle);
}

bool SPECCAM::Update(const kvTransform*, float t) {
    if (removed) return false;
    swing = std::sin(t) * record.amplitude * 0.5f + 90.0f;
    if (body)
        body->AnimateAt(position, kvVector3{record.angles[0], speccam_Turn(record.angles[1], swing), record.angles[2]}, t);
    return true;
}

// --- the controller

CTRLSPECCAM::CTRLSPECCAM(HOSTCONTEXT* context)
    : BASEWORLDACTOR(context),
      STANDIN("CTRLSPECCAM", STANDINARGS{context, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt}) {
    SetTypeMask(TypeMask);
    camera = SPECCAM::First();
    if (camera) camera->SetViewed(true);
    nextViewer = speccam_viewers;
    speccam_viewers = this;
    textures = context ? context->textureManager : nullptr;
    if (textures) {
        const WORD ids[4] = {CornerBitmap, IndicatorBitmap, NoiseBitmaps[0], NoiseBitmaps[1]};
        for (int i = 0; i < 4; ++i) {
            bitmaps[i] = static_cast<kvBitmap*>(textures->GetRef(ids[i], BitmapGroup));
            // A missing id is served by its group's index 0: the reference is that entry's.
            if (bitmaps[i]) counted[i] = textures->FindByResource(bitmaps[i], &servedIndex[i], &servedSection[i]);
        }
    }
    SetId(ActorId);
}

CTRLSPECCAM::~CTRLSPECCAM() {
    if (camera) camera->SetViewed(false);
    camera = nullptr;
    for (CTRLSPECCAM** link = &speccam_viewers; *link; link = &(*link)->nextViewer) {
        if (*link != this) continue;
        *link = nextViewer;
        break;
    }
    if (textures)
        for (int i = 0; i < 4; ++i)
            if (counted[i]) textures->ReleaseRef(servedIndex[i], servedSection[i]);
    RemoveFromWorld();
    if (context && context->controlledActor == static_cast<BASEWORLDACTOR*>(this)) context->controlledActor = nullptr;
}

void CTRLSPECCAM::CameraLeaving(SPECCAM* leaving, SPECCAM* successor) {
    for (CTRLSPECCAM* viewer = speccam_viewers; viewer; viewer = viewer->nextViewer) {
        if (viewer->camera != leaving) continue;
        viewer->camera = successor;
        if (successor) successor->SetViewed(true);
    }
}

bool CTRLSPECCAM::AddToWorld() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || listedIn == world) return true;
    RemoveFromWorld();
    // The client screen puts its controller in the world before it asks it to enter.
    if (world->GetActor(GetId()) == static_cast<BASEWORLDACTOR*>(this)) {
        listedIn = world;
        listedId = GetId();
        return true;
    }
    if (!world->AddActor(this)) {
        LogMessage("@WCTRLSPECCAM : the id %u is taken in this world", GetId());
        return true;
    }
    listedIn = world;
    listedId = GetId();
    return true;
}

bool CTRLSPECCAM::RemoveFromWorld() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // Only out of the world it entered, under the id it entered with.
    if (listedIn && listedIn == world && world->GetActor(listedId) == this) {
        const std::uint32_t current = GetId();
        SetId(listedId);
        world->RemoveActor(this);
        SetId(current);
    }
    listedIn = nullptr;
    return true;
}

bool CTRLSPECCAM::MakeCurrent() {
    if (context) context->controlledActor = this;
    return true;
}

bool CTRLSPECCAM::IsCurrent() const {
    return context && context->controlledActor == static_cast<const BASEWORLDACTOR*>(this);
}

void* CTRLSPECCAM::QueryInterface(std::uint32_t kind) {
    switch (kind) {
    case WAINTERFACE_COMPONENT:
        return static_cast<COMPONENT*>(this);
    case WAINTERFACE_OBJECT:
        return static_cast<GRIDACTOR*>(this);
    case WAINTERFACE_ACTOR:
        return static_cast<BASEWORLDACTOR*>(this);
    case WAINTERFACE_CTRLACTOR:
        return static_cast<CTRLACTOR*>(this);
    default:
        return nullptr;
    }
}

void CTRLSPECCAM::LookThrough(SPECCAM* next) {
    if (camera) camera->SetViewed(false);
    camera = next;
    if (camera) camera->SetViewed(true);
}

// PreFrame and Update both run this; they see the same switch time, so a press switches
// once a frame at most and not again within the pause. The pause is a distance in time:
// a clock set back (the server's time of day, midnight) must not hold the keys until it
// is past the last switch again.
void CTRLSPECCAM::Switching(float now) {
    if (std::fabs(now - lastSwitch) > SwitchSeconds) {
        if (GetKeySnapshot(SpaceKey)) {
            LookThrough(camera ? camera->Following() : SPECCAM::First());
            lastSwitch = noiseStart = now;
            noiseDuration = SwitchNoiseSeconds;
        } else if (GetKeySnapshot(EscapeKey) || GetKeySnapshot(ControlKey)) {
            leave = 1;
        }
    }
    CONTROLLER* mouse = context ? context->mouseController : nullptr;
    if (!mouse) return;
    mouse->Update();
    for (int button = 0; button < 2; ++button) {
        float value = 0.0f;
        if (mouse->GetButton(button, &value) && value != 0.0f) leave = 1;
    }
}

bool CTRLSPECCAM::PreFrame(float time, float) {
    if (camera) Switching(time);
    return true;
}

void CTRLSPECCAM::Update(float time, float) {
    if (IsLeaving()) {
        if (context && context->host) static_cast<LOCALRECEIVER*>(context->host)->Receive(CtrlMessage::NewInterface, 0, nullptr);
        return;
    }
    Switching(time);
}

bool CTRLSPECCAM::GetPlacement(kvTransform* out) {
    if (!out) return false;
    if (!camera) {
        kvTransform_SetIdentity(out);
        return false;
    }
    const SPECCAMRECORD& r = camera->GetRecord();
    const kvVector3 angles{-r.angles[0], speccam_Turn(r.angles[1], static_cast<double>(camera->GetSwing()) + 180.0),
                           r.angles[2]};
    const kvVector3 at = camera->GetCameraPosition();
    GENMGR::BuildTransform(out, &at, &angles);
    return true;
}

void CTRLSPECCAM::DrawNoise(float t) {
    if (!(noiseDuration > 0.0f) || !FloatLess(t, noiseStart + noiseDuration)) return;
    if (t < noiseStart) {
        // The clock went back past the switch: a burst held at full strength until it
        // caught up would hide the view for as long.
        noiseDuration = 0.0f;
        return;
    }
    float v = (t - noiseStart) / noiseDuration;
    if (v > 1.0f) {
        v = 1.0f;
        noiseDuration = 0.0f;  // the burst is over
    }
    const float colour[4] = {255.0f, 255.0f, 255.0f, (1.0f - v) * 255.0f};
    GFXUTIL gfx(context->engineManager);
    const int x0 = crt::rand() % 31 - NoiseTile;
    const int y0 = crt::rand() % 31 - NoiseTile;
    for (int i = -1; i <= ScreenHeight / NoiseTile; ++i) {
        for (int j = -1; j <= ScreenWidth / NoiseTile; ++j) {
            const bool mirrorX = crt::rand() & 1;
            const bool mirrorY = crt::rand() & 1;
            kvBitmap* tile = bitmaps[2 + (crt::rand() & 1)];
            const RECT source{mirrorX ? 63 : 0, mirrorY ? 63 : 0, mirrorX ? 0 : 63, mirrorY ? 0 : 63};
            const int x = x0 + NoiseTile * (j + 1), y = y0 + NoiseTile * (i + 1);
            const RECT dest{x, y, x + NoiseTile, y + NoiseTile};
            if (tile) gfx.DrawBitmapRect(tile, &source, &dest, speccam_NoiseMode, colour, speccam_NoiseFlags);
        }
    }
}

bool CTRLSPECCAM::PostFrame(float, float t) {
    if (!context || !context->engineManager) return true;
    GFXUTIL gfx(context->engineManager);
    const int w = ScreenWidth, h = ScreenHeight;
    const int left = w / 16, top = h / 16, right = 15 * w / 16, bottom = 15 * h / 16;
    if (kvBitmap* corner = bitmaps[0]) {
        struct Corner {
            RECT source, dest;
        };
        // The bottom-left corner is one pixel narrower than the others.
        const Corner corners[] = {
            {{0, 0, 31, 31}, {left, top, left + 32, top + 32}},
            {{31, 31, 0, 0}, {right - 32, bottom - 32, right, bottom}},
            {{0, 31, 31, 0}, {left, bottom - 32, left + 31, bottom}},
            {{31, 0, 0, 31}, {right - 32, top, right, top + 32}},
        };
        for (const Corner& at : corners)
            gfx.DrawBitmapRect(corner, &at.source, &at.dest, speccam_CornerMode, speccam_White,
                               speccam_FrameFlags);
    }
    if (kvBitmap* indicator = bitmaps[1]) {
        const RECT source{0, 0, 63, 63};
        const RECT dest{right - 68, bottom - 48, right - 4, bottom + 20};
        const float alpha = std::clamp(std::sin(4.0f * t) * 128.0f + 128.0f, 0.0f, 255.0f);
        const float colour[4] = {speccam_White[0], speccam_White[1], speccam_White[2], alpha};
        gfx.DrawBitmapRect(indicator, &source, &dest, speccam_IndicatorMode, colour, speccam_FrameFlags);
    }
    DrawNoise(t);
    return true;
}
