/*
 * Queues motion changes for each part and channel and carries them out while the parts are
 * animated. The queue and switch methods only record requests and adjust start times; AnimatePart
 * later decides whether a request must wait, fade or apply at once, and then poses the actor. A
 * request that comes due on one part is also applied to the other parts that have an actor, which
 * keeps them in step.
 */
#include "gamebase/actorfullmotionobject.h"

#include <algorithm>
#include <cmath>

#include "engine/Actor/motion.h"

namespace {

// A frame short of the end, so that a looped path does not wrap to its first key.
constexpr float actorfullmotionobject_LastFrame = 0.01f;
// The blend mark of a finished motion counts as set from this time on.
constexpr float actorfullmotionobject_FinishedMark = 0.1f;
// A blend mark below this counts as unset; 0 is the cleared value.
constexpr float actorfullmotionobject_NoMark = 0.001f;

}  // namespace

ACTORFULLMOTIONOBJECT::ACTORFULLMOTIONOBJECT(HOSTCONTEXT* context, int channelsWanted)
    : ACTORMOTIONOBJECT(context, channelsWanted) {}

// Requests are cleared along with the base state, or an old one would start its motion after the
// reset.
void ACTORFULLMOTIONOBJECT::ResetMotions() {
    ACTORMOTIONOBJECT::ResetMotions();
    for (auto& part : requests)
        for (Request& request : part) request = Request{};
}

const ACTORFULLMOTIONOBJECT::Request* ACTORFULLMOTIONOBJECT::GetRequest(int part, int channel) const {
    return ValidChannel(part, channel) ? &requests[part][channel] : nullptr;
}

std::int32_t ACTORFULLMOTIONOBJECT::GetBodyMotion(int channel) const {
    return ValidChannel(0, channel) ? channels[0][channel].motionIndex : -1;
}

// The finish flag belongs to the motion being queued: once that motion plays, a later plain change
// has to wait for its end.
bool ACTORFULLMOTIONOBJECT::QueuePartMotion(int part, int channel, std::int32_t index, float, bool finish) {
    if (!ValidChannel(part, channel)) return false;
    Request& request = requests[part][channel];
    // Both must match, as pendingIndex returns to -1 once a request is applied. Queueing the
    // playing motion again therefore goes through and restarts it.
    if (index == channels[part][channel].motionIndex && index == request.pendingIndex) return true;
    // A plain request never replaces a pending finish-first one.
    if (request.changed && request.pendingFinish && !finish) return false;
    if (index < 0) {
        request.pendingIndex = -1;
        request.pendingFinish = 0;
    } else {
        request.pendingIndex = index;
        request.pendingFinish = finish ? 1 : 0;
    }
    request.changed = 1;
    request.switchNow = 0;
    return true;
}

bool ACTORFULLMOTIONOBJECT::QueuePartMotionByName(int part, int channel, const char* name, float time,
                                                  bool finish) {
    if (!ValidChannel(part, channel)) return false;
    const std::int32_t index = FindMotion(part, name);
    if (index >= 0) return QueuePartMotion(part, channel, index, time, finish);
    Print("Motion Not Found %s", name ? name : "");
    // An unknown name leaves pendingIndex alone but still marks a change. After an applied request
    // that index is -1, so the channel then stops.
    Request& request = requests[part][channel];
    request.pendingFinish = 0;
    request.switchNow = 0;
    request.changed = 1;
    return false;
}

// Ends at the first refusal; parts before it keep their new requests.
bool ACTORFULLMOTIONOBJECT::QueueMotions(int channel, std::int32_t index, float time, bool finish) {
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part) && !QueuePartMotion(part, channel, index, time, finish)) return false;
    return true;
}

bool ACTORFULLMOTIONOBJECT::QueueMotionsByName(int channel, const char* name, float time, bool finish) {
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part) && !QueuePartMotionByName(part, channel, name, time, finish)) return false;
    return true;
}

// Unlike QueueMotions, goes on past a part that refuses and reports it at the end.
bool ACTORFULLMOTIONOBJECT::SwitchMotions(int channel, std::int32_t index, float time, bool finish) {
    bool all = true;
    for (int part = 0; part < PartCount; ++part) {
        if (!HasActor(part)) continue;
        if (!QueuePartMotion(part, channel, index, time, finish)) {
            all = false;
            continue;
        }
        channels[part][channel].startTime = time - BlendTime;
        // Has to follow the queue call, which clears switchNow. The changed mark is set again
        // because queueing can answer true without setting it.
        requests[part][channel].switchNow = 1;
        requests[part][channel].changed = 1;
    }
    return all;
}

bool ACTORFULLMOTIONOBJECT::SwitchMotionsByName(int channel, const char* name, float time, bool finish) {
    bool all = true;
    for (int part = 0; part < PartCount; ++part) {
        if (!HasActor(part)) continue;
        if (!QueuePartMotionByName(part, channel, name, time, finish)) {
            all = false;
            continue;
        }
        Print("MC: %s", name);
        channels[part][channel].startTime = time - BlendTime;
        requests[part][channel].switchNow = 1;
        requests[part][channel].changed = 1;
    }
    return all;
}

// Only the request passed in is closed here. Other parts keep their own requests, which their own
// AnimatePart calls answer. When starting a motion, the first part that fails ends the loop.
void ACTORFULLMOTIONOBJECT::ApplyChange(int from, int channel, Request& request, float time) {
    const bool stop = request.pendingIndex < 0;
    for (int part = 0; part < PartCount; ++part) {
        if (!HasActor(part)) continue;
        // The other parts stop as this one does, on their last frame.
        kvMotion* playing = channels[part][channel].motion;
        if (stop && part != from && playing) HoldLastFrame(parts[part].actor, playing);
        // Clearing a channel answers false; a stop still reaches every part.
        if (!SetPartMotion(part, channel, request.pendingIndex, time) && !stop) break;
    }
    // The flag moves to the motion now playing, where AnimatePart reads it when the next change
    // arrives.
    request.currentFinish = request.pendingFinish;
    request.pendingIndex = -1;
    request.changed = 0;
}

// Backdating the start by BlendTime makes the motion count as already faded in, so it takes over
// without a blend.
void ACTORFULLMOTIONOBJECT::ApplySwitch(int channel, Request& request, float time) {
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part) && SetPartMotion(part, channel, request.pendingIndex, RestartTime))
            channels[part][channel].startTime = time - BlendTime;
    request.currentFinish = request.pendingFinish;
    request.pendingIndex = -1;
    request.changed = 0;
}

// For a motion running from 0 to 2 the pose is taken at 1.99; without time extents the pose stays
// as it is.
void ACTORFULLMOTIONOBJECT::HoldLastFrame(kvActor* actor, kvMotion* motion) {
    float start = 0.0f, end = 0.0f;
    if (kvMotion_GetTimeExtents(motion, &start, &end))
        kvActor_SetPose(actor, motion, end - actorfullmotionobject_LastFrame, nullptr);
}

// Works in two passes: requests are settled first, then each channel with a motion is posed. The
// fade-out flags link the passes, so no fading pose is laid on before the root is attached.
void ACTORFULLMOTIONOBJECT::AnimatePart(int part, kvTransform& transform, float time) {
    if (!HasActor(part)) return;
    kvActor* actor = parts[part].actor;
    bool blendingOut[MaxChannels] = {};
    for (int c = 0; c < channelCount; ++c) {
        Request& request = requests[part][c];
        if (!request.changed) continue;
        Channel& channel = channels[part][c];
        // An immediate switch comes before the finish test, so it also cuts short a motion that
        // was to play to its end.
        if (request.switchNow) {
            ApplySwitch(c, request, time);
            continue;
        }
        // Nothing to fade from, or the same motion asked for again: it starts over at once unless
        // it has to finish first.
        if (!channel.motion || (channel.motionIndex == request.pendingIndex && !request.currentFinish)) {
            ApplyChange(part, c, request, time);
            continue;
        }
        if (request.currentFinish) {
            // It plays to its end first.
            if (std::fabs(time - channel.startTime) <= MotionLength(channel.motion)) continue;
            // The mark is set once and then kept, since renewing it each frame would never let the
            // fade run out. A motion of length 2 started at 10 still plays at 11.5; at 12.1 the
            // fade begins.
            if (channel.blendMark < actorfullmotionobject_FinishedMark) channel.blendMark = time;
        } else if (channel.blendMark < actorfullmotionobject_NoMark) {
            channel.blendMark = time;
        }
        if (std::fabs(time - channel.blendMark) > BlendTime) {
            // Cleared so that the next change starts a fade of its own.
            channel.blendMark = 0.0f;
            ApplyChange(part, c, request, time);
        } else if (request.pendingIndex == -1) {
            // A stop does not fade: the part freezes near its last frame and the channel is
            // cleared in the same call.
            HoldLastFrame(actor, channel.motion);
            ApplyChange(part, c, request, time);
        } else {
            blendingOut[c] = true;
        }
    }

    const kvVector3 position = transform.Translation;
    // The box bone carries the position, so the root is attached without it; the caller's
    // transform gets it back at the end.
    transform.Translation = {0.0f, 0.0f, 0.0f};
    // The root first: attaching it resets the box bone's translation that carries the position.
    kvActor_SetBoneAttachment(actor, nullptr, &transform);
    kvActor_SetBoxBoneTranslation(actor, &position);
    for (int c = 0; c < channelCount; ++c) {
        const Channel& channel = channels[part][c];
        if (!channel.motion) continue;
        const float since = time - channel.startTime;
        // Fading in comes before fading out: a motion younger than BlendTime keeps gaining weight,
        // 0.25 after a quarter of it, even when a change is already waiting.
        if (since < BlendTime) {
            kvActor_BlendPose(actor, channel.motion, since, nullptr, std::clamp(since / BlendTime, 0.0f, 1.0f));
            continue;
        }
        // Past its length a motion wraps round, so it loops until a request replaces it.
        const float at = WrapTime(since, MotionLength(channel.motion));
        if (blendingOut[c])
            kvActor_BlendPose(actor, channel.motion, at, nullptr,
                              std::clamp(1.0f - (time - channel.blendMark) / BlendTime, 0.0f, 1.0f));
        else
            kvActor_SetPose(actor, channel.motion, at, nullptr);
    }
    transform.Translation = position;
}
