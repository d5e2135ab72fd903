// The controlled player's view: the view angles the mouse turns (with lean, bob, recoil
// and shake), the first-person eye or the third-person camera that the world stops, the
// pointer mode, and what is drawn over the world after it (the overlay bitmap, the HUD,
// the impairment noise, the warp fade).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "platform/crt/crt.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/tppcamera.h"

namespace {

constexpr float basectrlplayer_view_Pi = std::numbers::pi_v<float>;
constexpr float basectrlplayer_view_OverlayDepth = 1.0f;
constexpr std::uint32_t basectrlplayer_view_TraceMask = 67;
constexpr std::int32_t basectrlplayer_view_TraceFlags = 2;
constexpr float basectrlplayer_view_TraceBox = 5.0f;
constexpr std::uint32_t basectrlplayer_view_HudDeadMessage = 4028;
constexpr std::uint32_t basectrlplayer_view_SeatPointerQuery = 227;
constexpr std::int32_t basectrlplayer_view_CharSlotMessage = 24;
constexpr std::int32_t basectrlplayer_view_NoDrawWorld = 3;  // the world kind without lean, bob and roll
constexpr std::uint16_t basectrlplayer_view_LeanLeft = 0x08, basectrlplayer_view_LeanRight = 0x10;
constexpr std::uint16_t basectrlplayer_view_Moving = 0x40, basectrlplayer_view_Bobbing = 0x80;

// The direction a view of pitch and yaw (degrees) looks along.
kvVector3 basectrlplayer_view_Forward(float pitch, float yaw) {
    kvTransform turn;
    const kvVector3 angles{pitch, yaw, 0.0f};
    GENMGR::BuildTransform(&turn, nullptr, &angles);
    kvVector3 forward;
    kvTransform_GetForward(&turn, &forward);
    return forward;
}

// Where a box of +-5 moved from start toward end stops; end when nothing is in the way.
kvVector3 basectrlplayer_view_Trace(kvWorld* world, const kvVector3& start, const kvVector3& end) {
    if (!world) return end;
    const kvVector3 mins{-basectrlplayer_view_TraceBox, -basectrlplayer_view_TraceBox, -basectrlplayer_view_TraceBox};
    const kvVector3 maxs{basectrlplayer_view_TraceBox, basectrlplayer_view_TraceBox, basectrlplayer_view_TraceBox};
    kvCollisionInfo hit{};
    if (kvWorld_Collision(world, &mins, &maxs, &start, &end, basectrlplayer_view_TraceMask,
                          basectrlplayer_view_TraceFlags, 0, nullptr, nullptr, &hit))
        return hit.Impact;
    return end;
}

}  // namespace

// --- held bitmaps

BASECTRLPLAYER::OverlayTextures::~OverlayTextures() {
    TEXTURERSCMGR* textures = owner ? owner->textureManager : nullptr;
    if (!textures) return;
    for (const Held& entry : held)
        if (entry.counted) textures->ReleaseRef(entry.servedIndex, entry.servedSection);
}

kvBitmap* BASECTRLPLAYER::OverlayTextures::Take(HOSTCONTEXT* context, WORD index, WORD section) {
    for (const Held& entry : held)
        if (entry.index == index && entry.section == section) return entry.bitmap;
    if (!context || !context->textureManager) return nullptr;
    if (owner && owner != context) return nullptr;  // one context's references only
    owner = context;
    Held entry;
    entry.index = index;
    entry.section = section;
    entry.bitmap = static_cast<kvBitmap*>(context->textureManager->GetRef(index, section));
    // A missing index is served by its section's index 0: the reference is that entry's.
    if (entry.bitmap)
        entry.counted =
            context->textureManager->FindByResource(entry.bitmap, &entry.servedIndex, &entry.servedSection);
    held.push_back(entry);  // a miss is kept too, so it is asked (and logged) once
    return entry.bitmap;
}

kvBitmap* BASECTRLPLAYER::OverlayTextures::Find(WORD index, WORD section) const {
    for (const Held& entry : held)
        if (entry.index == index && entry.section == section) return entry.bitmap;
    return nullptr;
}

// --- view angles

void BASECTRLPLAYER::GetAngles(float out[3]) {
    BASEPLAYER::GetAngles(out);
    kvVector3 angles{out[0], out[1], out[2]};
    UpdateViewAngles(viewStep, GetControlBits(), &angles);
    out[0] = angles.X;
    out[1] = angles.Y;
    out[2] = angles.Z;
}

void BASECTRLPLAYER::UpdateViewAngles(float dt, std::uint16_t keyBits, kvVector3* out) {
    if (!out) return;
    const bool drawnWorld = !context || context->renderMode != basectrlplayer_view_NoDrawWorld;
    const bool seated = (GetMoveFlags() & MOVEFLAG_SEATED) != 0;
    const float mouseFactor = tuning ? tuning->mouseFactor : 1.0f;
    const bool inverted = tuning && tuning->invertMouse;
    const float bob = tuning ? tuning->viewBob : 0.0f;

    // 1. The mouse turns the stored view.
    if (viewYaw > 10000.0f) viewYaw = 0.0f;
    const float scale = mouseFactor * zoom * 0.5f;
    const float pitchTurn = mouseDeltaY * 0.16f * scale;
    float pitch = inverted ? viewPitch + pitchTurn : viewPitch - pitchTurn;
    float yaw = viewYaw - mouseDeltaX * 0.12f * scale;
    if (yaw > 360.0f) yaw -= 360.0f;
    if (yaw < 0.0f) yaw += 360.0f;
    pitch = std::clamp(pitch, -PitchLimit, PitchLimit);
    viewPitch = pitch;
    viewYaw = yaw;
    out->X = pitch;
    out->Y = yaw;

    // 2. Lean: the keys, else a hard turn while moving, else back upright.
    if (keyBits & basectrlplayer_view_LeanLeft) {
        viewLean = std::min(viewLean + 2.0f, LeanLimit);
    } else if (keyBits & basectrlplayer_view_LeanRight) {
        viewLean = std::max(viewLean - 2.0f, -LeanLimit);
    } else if (keyBits & basectrlplayer_view_Moving) {
        if (mouseDeltaX < -8.0f)
            viewLean = std::min(viewLean + 1.0f, LeanLimit);
        else if (mouseDeltaX > 8.0f)
            viewLean = std::max(viewLean - 1.0f, -LeanLimit);
        else
            viewLean -= viewLean / 10.0f;
    } else {
        viewLean -= viewLean / 3.0f;
    }
    if (!seated && drawnWorld) out->Z = viewLean * 0.125f;

    // 3. Walking bob.
    if (keyBits & (basectrlplayer_view_Moving | basectrlplayer_view_Bobbing)) {
        bobPhase += dt * 150.0f;
        if (bobPhase > 360.0f) bobPhase = 0.0f;
    }
    if (drawnWorld) out->Z += std::sin(bobPhase * basectrlplayer_view_Pi / 45.0f) * (bob * 0.75f);

    // 4. and 5. Recoil and roll kick decay.
    if (recoilPitch > 0.0f) {
        out->X += recoilPitch;
        recoilPitch -= 2.0f * dt * recoilPitch + 0.2f;
    }
    if (std::fabs(rollKick) > 0.5f) {
        out->Z += rollKick;
        rollKick -= rollKick / 5.0f;
    }

    // 6. Explosion shake, stronger on the feet than in the air.
    if (shakeAmount > 0.0f) {
        constexpr float turn = 2.0f * basectrlplayer_view_Pi;
        shakePhase1 += dt * 8.0f * basectrlplayer_view_Pi;
        if (shakePhase1 > turn) shakePhase1 -= turn;
        shakePhase2 -= dt * 8.0f * basectrlplayer_view_Pi;
        if (shakePhase2 < -turn) shakePhase2 += turn;
        const float f = (GetMoveFlags() & MOVEFLAG_SURFACES) ? 2.0f : 0.5f;
        out->X += shakeAmount * f * std::sin(shakePhase1);
        out->Z += shakeAmount * f * std::cos(shakePhase2);
        shakeAmount -= 2.0f * dt * shakeAmount + 0.1f;
    }

    mouseDeltaX = 0.0f;
    mouseDeltaY = 0.0f;
}

void BASECTRLPLAYER::StartShake(float distance, float radius, float strength) {
    if (!(radius > 0.0f) || !(distance < radius)) return;
    shakeAmount = (1.0f - std::max(distance, 0.0f) / radius) * strength;
    shakePhase1 = static_cast<float>(crt::rand() & 255) / 20.0f;
    shakePhase2 = static_cast<float>(crt::rand() & 255) / 20.0f;
}

void BASECTRLPLAYER::LeaveSeat() {
    BYTE slot[8] = {};
    const std::uint32_t none = 255;
    std::memcpy(slot + 4, &none, sizeof none);
    CharSystemMessage(basectrlplayer_view_CharSlotMessage, sizeof slot, slot);
    BASEPLAYER::LeaveSeat();
}

// --- camera

bool BASECTRLPLAYER::SetCameraMode(bool external, float distance, float angle) {
    if (forcedExternal || inDialog)
        externalViewWanted = true;
    else if (forcedFirstPerson)
        externalViewWanted = false;
    else
        externalViewWanted = external || externalRequests > 0;
    externalDistance = distance;
    externalAngle = angle;
    if (tuning) tuning->viewModeChange = 1;
    cameraChanged = true;
    return true;
}

void BASECTRLPLAYER::PreRender(float time, float dt) {
    viewStep = dt;
    PlayFootsteps(time, GetControlBits());
    // Only a listed player runs its fade step; the own figure's fade-in runs here, or it
    // would stay fully transparent in the third-person view. No other fade state (the
    // removal ones) applies to the local player.
    if (GetFadeState() == PlayerFade::In) UpdateFade(dt);
    BASEPLAYER::PreRender(time, dt);

    // Before the frame begins: what PostFrame will draw must be on the device by then.
    if (overlayBitmap > 0 && overlayBitmap <= 0xFFFF)
        overlayTextures.Take(context, static_cast<WORD>(overlayBitmap), OverlayGroup);
    if (GetSynapticImpairment() < -5.0f)
        for (WORD tile : NoiseTiles) overlayTextures.Take(context, tile, OverlayGroup);

    if (movementAllowed) {
        if (externalViewOn) UpdateExternalCamera(time);
        kvTransform eye;
        GetEyeTransform(&eye);
        if (itemPointer) itemPointer->PreRender(eye, static_cast<std::uint8_t>(GetPointerMode()), time);
    }
    if (inDialog) {
        dialogOrbitStep += dt;
        dialogOrbitYaw += dialogOrbitRate * 10.0f * dt;
        externalAngle = dialogOrbitYaw;
    }
}

void BASECTRLPLAYER::UpdateExternalCamera(float time) {
    // A dialog with a partner looks past the player at it; the dialog scripts do not exist
    // yet, so a dialog camera is the orbit of the plain case.
    kvVector3 eye;
    float pitch, yaw;
    if (GetMoveFlags() & MOVEFLAG_SEATED) {
        kvTransform body;
        GENMGR::BuildTransform(&body, &renderPosition, &renderAngles);
        kvVector3 up;
        kvTransform_GetUp(&body, &up);
        kvVector3_AddScaled(&renderPosition, &up, renderEyeHeight + 25.0f, &eye);
        pitch = seatAngles.X;
        yaw = seatAngles.Y;
    } else {
        eye = kvVector3{renderPosition.X, renderPosition.Y + renderEyeHeight + 25.0f, renderPosition.Z};
        // The share keeps no pitch offset of its own yet.
        pitch = renderAngles.X * 0.5f;
        yaw = renderAngles.Y + externalAngle;
    }
    PlaceExternalCamera(time, eye, pitch, yaw);
}

void BASECTRLPLAYER::PlaceExternalCamera(float time, const kvVector3& eyeWanted, float pitch, float yaw) {
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    const kvVector3 from{position.X, position.Y + 5.0f, position.Z};
    const kvVector3 eye = basectrlplayer_view_Trace(world, from, eyeWanted);
    const float distance =
        forcedExternal ? externalDistance : std::clamp(externalDistance, MinExternalDistance, MaxExternalDistance);
    const kvVector3 forward = basectrlplayer_view_Forward(pitch, yaw);
    kvVector3 wanted;
    kvVector3_AddScaled(&eye, &forward, -distance, &wanted);
    const kvVector3 point = basectrlplayer_view_Trace(world, eye, wanted);
    if (camera) camera->Update(time, viewStep, point, kvVector3{pitch, yaw, renderAngles.Z});
}

bool BASECTRLPLAYER::GetEyeTransform(kvTransform* out) {
    if (!out) return false;
    if (externalViewOn && camera) return camera->GetTransform(out);
    if (GetMoveFlags() & MOVEFLAG_SEATED) {
        kvTransform body;
        GENMGR::BuildTransform(&body, &renderPosition, &renderAngles);
        kvVector3 up;
        kvTransform_GetUp(&body, &up);
        kvVector3 eye;
        kvVector3_AddScaled(&renderPosition, &up, renderEyeHeight, &eye);
        GENMGR::BuildTransform(out, &eye, &seatAngles);
        return true;
    }
    const kvVector3 eye{renderPosition.X, renderPosition.Y + renderEyeHeight, renderPosition.Z};
    GENMGR::BuildTransform(out, &eye, &renderAngles);
    // The body drawn in this frame floats on worlds of the third kind.
    if (context && context->renderMode == basectrlplayer_view_NoDrawWorld)
        renderPosition.Y += 2.5f * std::sin(BASEPLAYER::currentTime * basectrlplayer_view_Pi / 2.0f);
    return true;
}

int BASECTRLPLAYER::GetPointerMode() const {
    // The aim model's byte is the share's pointer byte.
    bool a = aimByte != 0;
    bool b = (GetTypeMask() & WATYPE_AGGRESSIVE) != 0;
    if (GetMoveFlags() & MOVEFLAG_SEATED) {
        BASEWORLDACTOR* seat = nullptr;
        if (const_cast<BASECTRLPLAYER*>(this)->GetSeatActor(&seat) && seat) {
            BYTE query[8] = {};
            const std::uint32_t self = GetActorId();
            std::memcpy(query, &self, sizeof self);
            if (seat->ProcessMessage(basectrlplayer_view_SeatPointerQuery, sizeof query, query)) {
                a = query[5] != 0;
                b = query[4] != 0;
            }
        }
    }
    if (a && b) return 1;
    if (b) return 2;
    return 3;
}

// --- screen overlays

float BASECTRLPLAYER::NoiseAlpha(float impairment) {
    if (!(impairment < -5.0f)) return 0.0f;
    return std::min(-(impairment + 5.0f) / 40.0f, 0.7f) * 255.0f;
}

void BASECTRLPLAYER::DrawNoise(float impairment) {
    kvBitmap* tiles[2] = {overlayTextures.Find(NoiseTiles[0], OverlayGroup),
                          overlayTextures.Find(NoiseTiles[1], OverlayGroup)};
    if (!tiles[0] && !tiles[1]) return;
    GFXUTIL gfx(context->engineManager);
    const float colour[4] = {80.0f, 128.0f, 100.0f, NoiseAlpha(impairment)};
    crt::srand(GetTimeMs());
    for (int y = 0; y < ScreenHeight; y += NoiseCell) {
        for (int x = 0; x < ScreenWidth; x += NoiseCell) {
            kvBitmap* tile = tiles[crt::rand() & 1];
            if (!tile) tile = tiles[0] ? tiles[0] : tiles[1];
            const int ox = crt::rand() % (NoiseOffset + 1);
            const int oy = crt::rand() % (NoiseOffset + 1);
            // The window into the tile moves by the offset; it is the tile less the largest offset.
            const std::int32_t w = std::max(kvBitmap_Width(tile) - NoiseOffset, 1);
            const std::int32_t h = std::max(kvBitmap_Height(tile) - NoiseOffset, 1);
            const RECT source{ox, oy, ox + w, oy + h};
            const RECT dest{x, y, x + NoiseCell, y + NoiseCell};
            gfx.DrawBitmapRect(tile, &source, &dest, basectrlplayer_view_OverlayDepth, colour, 0);
        }
    }
}

bool BASECTRLPLAYER::PostFrame(float, float time) {
    GENMGR* manager = context ? context->engineManager : nullptr;
    if (manager && overlayBitmap > 0 && overlayBitmap <= 0xFFFF) {
        if (kvBitmap* bitmap = overlayTextures.Find(static_cast<WORD>(overlayBitmap), OverlayGroup)) {
            static constexpr float white[4] = {255.0f, 255.0f, 255.0f, 250.0f};
            GFXUTIL(manager).DrawBitmap(bitmap, 0, 0, basectrlplayer_view_OverlayDepth, ScreenWidth, ScreenHeight,
                                        white, 0);
        }
    }
    bool result = true;
    if (hud) {
        if (IsDead()) hud->HandleMessage(basectrlplayer_view_HudDeadMessage, 0, nullptr);
        result = hud->Draw(time, tuning ? tuning->drawHud : 0);
    }
    if (manager) {
        const float impairment = GetSynapticImpairment();
        if (impairment < -5.0f) DrawNoise(impairment);
        if (warpAction == 4 || warpAction == 5) {
            const float alpha =
                warpAction == 5 ? 255.0f : std::clamp(1.0f - warpCountdown / FadeSeconds, 0.0f, 1.0f) * 255.0f;
            const float black[4] = {0.0f, 0.0f, 0.0f, alpha};
            GFXUTIL(manager).DrawBitmap(nullptr, 0, 0, basectrlplayer_view_OverlayDepth, ScreenWidth, ScreenHeight,
                                        black, 0);
        }
    }
    if (warpAction == 5) result = false;
    if (manager && context->commandParser && context->commandParser->GetVariable("ctrl_mouselock") > 1.01)
        manager->PrintText(0, ScreenHeight - 7, ".w-");
    return result;
}
