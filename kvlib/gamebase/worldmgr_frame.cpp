// The world manager's frame: the actor step between two flushes of the removal queue,
// the visuals, the effects step, the pre-render pass and jumps of the world time.
#include <algorithm>
#include <cstdint>

#include "engine/Engine/genmgr.h"
#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "fx/weathermgr.h"
#include "engine/World/collision.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "procedurals/proceng.h"

namespace {

// A pass slower than this is worth a line on the console.
constexpr std::uint32_t worldmgr_frame_SlowMs = 1000;
// A long stall must not fast-forward the effects.
constexpr std::uint32_t worldmgr_frame_EffectsCapMs = 300;

float worldmgr_frame_Seconds(std::uint32_t ms) { return static_cast<float>(ms / 1000.0); }

kvTransform worldmgr_frame_Identity() { return kvTransform{1, 0, 0, 0, 1, 0, 0, 0, 1, kvVector3{0, 0, 0}}; }

// The milliseconds since start when they pass the limit, else 0.
std::uint32_t worldmgr_frame_Slow(std::uint32_t start) {
    // Unsigned subtraction stays right when the millisecond counter wraps between the two
    // readings.
    const std::uint32_t elapsed = GetTimeMs() - start;
    return elapsed > worldmgr_frame_SlowMs ? elapsed : 0;
}

// Effect nodes carry their WORLDGFX; a node may own it or not, the world deletes it
// either way.
void worldmgr_frame_DeleteNode(LIST* node) {
    // Taken before the node is released, because the second branch still needs the pointer to
    // delete the effect.
    auto* effect = static_cast<WORLDGFX*>(node->data);
    node->Unlink();
    if (node->release) {
        node->ReleaseData();
    } else {
        // Cleared first so that the node no longer points to the effect when it is deleted itself.
        node->data = nullptr;
        delete effect;
    }
    delete node;
}

}  // namespace

bool WORLDMGR::Frame(std::uint32_t time) {
    // Actors get a step between about a millisecond and five seconds. 16 ms gives 0.016, an
    // unchanged time gives 0.01 and not zero, and a time behind the last one wraps to a huge value
    // and ends as 5.
    float dt = static_cast<float>(static_cast<std::uint32_t>(time - lastFrameTime)) / 1000.0f;
    if (dt > 5.001f)
        dt = 5.0f;
    else if (dt <= 0.001f)
        dt = 0.01f;
    CONSOLE* console = context ? context->console : nullptr;

    std::uint32_t start = GetTimeMs();
    // Carries out removals queued since the last frame, so those actors get no further update.
    FlushRemovals();
    if (const std::uint32_t slow = worldmgr_frame_Slow(start); slow && console)
        console->Printf("PERF: WORLDMGR : Frame, %d ms", static_cast<int>(slow));

    // Actors are told the time at which the step starts, so it must be read before lastFrameTime
    // is overwritten.
    const float previous = worldmgr_frame_Seconds(lastFrameTime);
    lastFrameTime = time;
    start = GetTimeMs();
    ForEachActor([previous, dt](BASEWORLDACTOR* actor) {
        if (!(actor->GetTypeMask() & WATYPE_NOFRAME)) actor->Update(previous, dt);
    });
    if (const std::uint32_t slow = worldmgr_frame_Slow(start); slow && console)
        console->Printf("PERF: WORLDMGR : Frame2, %d ms", static_cast<int>(slow));

    start = GetTimeMs();
    // Removals queued during the step take effect now, before visuals and effects run on those
    // actors.
    FlushRemovals();
    if (const std::uint32_t slow = worldmgr_frame_Slow(start); slow && console)
        console->Printf("PERF: WORLDMGR : Frame3, %d ms", static_cast<int>(slow));
    return true;
}

void WORLDMGR::SyncVisuals(float seconds) {
    ForEachActor([seconds](BASEWORLDACTOR* actor) { actor->SyncVisual(seconds); });
}

std::uint32_t WORLDMGR::EffectsStepMs(std::uint32_t time) const {
    // After a jump back the unsigned difference would be huge; one millisecond keeps the effects
    // moving.
    if (time < lastEffectsTime) return 1;
    // A gap of 16 ms stays 16, one of 2000 becomes 300.
    return std::min(time - lastEffectsTime, worldmgr_frame_EffectsCapMs);
}

void WORLDMGR::UpdateEffectList(LIST& list, const kvTransform* camera, float seconds) {
    for (LIST* node = list.next; node;) {
        // Read before the update, since the node may be deleted right after it.
        LIST* next = node->next;
        auto* effect = static_cast<WORLDGFX*>(node->data);
        // An effect ends its life by returning false from Update; the list then deletes it with
        // its node.
        if (!effect || !effect->Update(camera, seconds)) worldmgr_frame_DeleteNode(node);
        node = next;
    }
}

void WORLDMGR::UpdateEffects(std::uint32_t time) {
    // Must be taken before lastEffectsTime moves on below, or it would be 0.
    const std::uint32_t step = EffectsStepMs(time);
    const float seconds = worldmgr_frame_Seconds(time);
    kvTransform camera = worldmgr_frame_Identity();
    if (context && context->engineManager) context->engineManager->GetCameraTransform(&camera);
    if (effectsOn) {
        // After a stall this clock lags behind the real one. With the last update at 1000 and time
        // 5000, fog and sound get 1.3 while the effect lists get 5.0.
        const float baseTime = worldmgr_frame_Seconds(lastEffectsTime) + static_cast<float>(step) / 1000.0f;
        if (fog) fog->Update(baseTime);
        if (contentSound) contentSound->Update(baseTime);
        UpdateEffectList(worldEffects, &camera, seconds);
        if (particles) particles->Update(&camera, seconds);
        if (polyEffects) polyEffects->Update(&camera, seconds);
        if (procedurals) ProcEng_Animate(procedurals, static_cast<float>(step) / 1000.0f);
    }
    lastEffectsTime = time;
    // Runs outside the effectsOn check and after everything else, so late effects are updated even
    // with effects off.
    UpdateEffectList(lateEffects, &camera, seconds);
}

void WORLDMGR::PreRender(const kvTransform* camera, std::uint32_t time) {
    // Actors get the time of the last effects update plus the step since then; the step is 0 when
    // both calls use the same time.
    const float base = worldmgr_frame_Seconds(lastEffectsTime);
    const float step = static_cast<float>(EffectsStepMs(time)) / 1000.0f;
    BASEWORLDACTOR* cameraActor = context ? context->cameraActor : nullptr;

    kvTransform view = worldmgr_frame_Identity();
    if (camera) {
        // A given camera wins over the camera actor. Fog and content sound are then not told of a
        // change, and the camera actor gets no PreRender.
        view = *camera;
    } else if (cameraActor) {
        // Comes before GetPlacement so that the view is taken from the actor's state for this
        // frame. The loop below skips this actor, so it does not run twice.
        cameraActor->PreRender(base, step);
        cameraActor->GetPlacement(&view);
        if (fog || contentSound) {
            // A box 0.2 wide around the eye, enough to learn what the camera is in.
            const kvVector3 mins{-0.1f, -0.1f, -0.1f};
            const kvVector3 maxs{0.1f, 0.1f, 0.1f};
            kvContentsInfo info{};
            const bool found =
                kvWorld_GetContents(engineWorld, &view.Translation, &mins, &maxs, 2, 0xFFFFFFFFu, nullptr, nullptr, &info);
            const std::uint32_t contents = found ? info.Contents : 0;
            const float at = base + step;
            // Fog hears of contents only when there are some and of the position otherwise, while
            // the sound below is also told 0.
            if (fog) {
                if (contents) {
                    FOGCONTROLLER::ChangeBlock change{at, contents};
                    fog->Control(4, sizeof change, &change);
                } else {
                    FOGCONTROLLER::PositionBlock where{at, view.Translation};
                    fog->Control(5, sizeof where, &where);
                }
            }
            if (contentSound) {
                AMBIENTCONTENTSOUND::ChangeBlock change{at, contents};
                contentSound->Control(4, sizeof change, &change);
            }
        }
    }
    if (WEATHERMGR* weather = data.weather.get()) weather->Update(&view, base);
    ForEachActor([cameraActor, base, step](BASEWORLDACTOR* actor) {
        if (actor != cameraActor && !(actor->GetTypeMask() & WATYPE_NOPRERENDER)) actor->PreRender(base, step);
    });
    // Set last, after the actors' PreRender; with neither a camera nor a camera actor it is the
    // identity.
    if (context && context->engineManager) context->engineManager->SetCameraTransform(&view);
}

void WORLDMGR::SetTime(std::uint32_t time) {
    // Set before the actors run, so that code called from their SetTime already finds the new
    // time.
    lastFrameTime = time;
    const float seconds = worldmgr_frame_Seconds(time);
    if (effectsOn) {
        for (LIST* list : {&worldEffects, &lateEffects})
            for (LIST* node = list->next; node; node = node->next)
                if (auto* effect = static_cast<WORLDGFX*>(node->data)) effect->SetTime(seconds);
    }
    const std::uint32_t start = GetTimeMs();
    int count = 0;
    ForEachActor([seconds, &count](BASEWORLDACTOR* actor) {
        actor->SetTime(seconds);
        // Counts each actor visited, not only players, whatever the console text says.
        ++count;
    });
    if (const std::uint32_t slow = worldmgr_frame_Slow(start); slow && context && context->console)
        context->console->Printf("PERF: WORLDMGR SET TIME, %d ms : PlayerCnt: %d", static_cast<int>(slow), count);
    lastFrameTime = time;
    // With both clocks on the new time the next steps do not span the jump: after a jump to 60000,
    // Frame(60016) gives a step of 0.016.
    lastEffectsTime = time;
}

bool WORLDMGR::AddWorldGfx(WORLDGFX* effect, bool late) {
    // On false the effect was not taken, and it is still the caller's to delete.
    if (!effect || !effectsOn) return false;
    // Starts the effect on the clock of the last effects update, so that its age begins at zero
    // with its first step.
    effect->SetTime(worldmgr_frame_Seconds(lastEffectsTime));
    auto* node = new LIST();
    node->SetOwnedData(effect);
    (late ? lateEffects : worldEffects).Append(node);
    return true;
}

// Deletes the first node until the list is empty. This relies on Unlink moving the head on to the
// next node.
void WORLDMGR::DeleteWorldGfx() {
    for (LIST* list : {&worldEffects, &lateEffects})
        while (LIST* node = list->next) worldmgr_frame_DeleteNode(node);
}
