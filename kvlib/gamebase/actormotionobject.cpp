/*
 * Keeps, for each part and channel, which motion plays and since when, and turns that table into
 * engine poses once a frame. The setters write only the table, so a change shows at the next
 * AnimatePart, which reads it with the part's actor. A channel's start time is where its blend-in
 * begins, and the motion's own clock runs from BlendTime later. The motion definitions come from
 * the base class, which fills them in while it creates a part.
 */
#include "gamebase/actormotionobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Actor/motion.h"
#include "engine/World/cellmap.h"

// The count limits only what AnimatePart plays; ValidChannel checks against MaxChannels. A wanted
// count of 0 becomes 1 and 5 becomes 2.
ACTORMOTIONOBJECT::ACTORMOTIONOBJECT(HOSTCONTEXT* context, int channelsWanted)
    : ACTOROBJECT(context), channelCount(std::clamp(channelsWanted, 1, MaxChannels)) {}

// Clears the channels of all parts, not of one. The base class calls it at the start of each
// CreatePart, before the motion definitions change, so no channel keeps a motion of the old
// definition.
void ACTORMOTIONOBJECT::ResetMotions() {
    for (auto& part : channels)
        for (Channel& channel : part) channel = Channel{};
}

const ACTORMOTIONOBJECT::Channel* ACTORMOTIONOBJECT::GetChannel(int part, int channel) const {
    return ValidChannel(part, channel) ? &channels[part][channel] : nullptr;
}

std::int32_t ACTORMOTIONOBJECT::FindMotion(int part, const char* name) const {
    const kvActor_Def* motions = InRange(part) ? parts[part].motionDefinition : nullptr;
    if (!motions || !name) return -1;
    for (std::int32_t i = 0; i < kvActor_GetMotionCount(motions); ++i) {
        const char* own = kvActor_GetMotionName(motions, i);
        if (own && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

float ACTORMOTIONOBJECT::MotionLength(const kvMotion* motion) {
    float start = 0.0f, end = 0.0f;
    if (!motion || !kvMotion_GetTimeExtents(motion, &start, &end)) return 0.0f;
    return end - start;
}

float ACTORMOTIONOBJECT::WrapTime(float time, float length) {
    // The test keeps a motion without length from reaching fmod with a zero divisor, which gives
    // NaN. With a length of 2, a time of 5.5 gives 1.5.
    return length > 0.0f ? std::fmod(time, length) : 0.0f;
}

bool ACTORMOTIONOBJECT::SetPartMotion(int part, int channel, std::int32_t index, float start) {
    if (!ValidChannel(part, channel)) return false;
    Channel& slot = channels[part][channel];
    const kvActor_Def* motions = parts[part].motionDefinition;
    if (!motions || index < 0) {
        slot.motionIndex = -1;
        slot.motion = nullptr;
        slot.startTime = 0.0f;
        return false;
    }
    // The start time stays too, so a caller may set the same motion every frame without restarting
    // it, and a missing index is printed once rather than each time.
    if (index == slot.motionIndex) return true;
    kvMotion* motion = index < kvActor_GetMotionCount(motions) ? kvActor_GetMotionByIndex(motions, index) : nullptr;
    if (!motion) Print("Motion Not Found %i", index);
    slot.motionIndex = index;
    slot.motion = motion;
    slot.startTime = start;
    return true;
}

bool ACTORMOTIONOBJECT::SetPartMotionByName(int part, int channel, const char* name, float start) {
    if (!ValidChannel(part, channel)) return false;
    const std::int32_t index = FindMotion(part, name);
    if (index >= 0) return SetPartMotion(part, channel, index, start);
    Print("Motion Not Found %s", name ? name : "");
    Channel& slot = channels[part][channel];
    slot.motionIndex = -1;
    slot.motion = nullptr;
    slot.startTime = start;
    return false;
}

bool ACTORMOTIONOBJECT::SetMotions(int channel, std::int32_t index, float start) {
    // Parts before the one that fails keep the new motion.
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part) && !SetPartMotion(part, channel, index, start)) return false;
    return true;
}

bool ACTORMOTIONOBJECT::SetMotionsByName(int channel, const char* name, float start) {
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part) && !SetPartMotionByName(part, channel, name, start)) return false;
    return true;
}

bool ACTORMOTIONOBJECT::StartMotions(int channel, std::int32_t index, float time) {
    bool all = true;
    for (int part = 0; part < PartCount; ++part) {
        if (!HasActor(part)) continue;
        // SetPartMotion leaves the start time alone when the index is already current, so the next
        // line sets it in either case; that is what restarts the motion.
        if (SetPartMotion(part, channel, index, RestartTime))
            channels[part][channel].startTime = time - BlendTime;
        else
            all = false;
    }
    return all;
}

bool ACTORMOTIONOBJECT::StartMotionsByName(int channel, const char* name, float time) {
    bool all = true;
    for (int part = 0; part < PartCount; ++part) {
        if (!HasActor(part)) continue;
        if (SetPartMotionByName(part, channel, name, time - BlendTime))
            channels[part][channel].startTime = time - BlendTime;
        else
            all = false;
    }
    return all;
}

void ACTORMOTIONOBJECT::Animate(kvTransform& transform, float time) {
    for (int part = 0; part < PartCount; ++part)
        if (HasActor(part)) AnimatePart(part, transform, time);
}

void ACTORMOTIONOBJECT::AnimatePart(int part, kvTransform& transform, float time) {
    if (!HasActor(part)) return;
    kvActor* actor = parts[part].actor;
    const kvVector3 position = transform.Translation;
    kvActor_SetBoxBoneTranslation(actor, &position);
    // The root is posed at the origin, since the position already went to the box bone; leaving it
    // in would count it twice.
    transform.Translation = {0.0f, 0.0f, 0.0f};
    bool applied = false, rooted = false;
    for (int c = 0; c < channelCount; ++c) {
        const Channel& channel = channels[part][c];
        if (!channel.motion) continue;
        const kvTransform* root = applied ? nullptr : &transform;
        const float since = time - channel.startTime;
        // The motion is held at its time 0 while its weight rises: 0.06 seconds after the start
        // the weight is 0.4.
        if (since < BlendTime) {
            // A start still ahead gives no weight rather than a pose pushed the other way.
            kvActor_BlendPose(actor, channel.motion, 0.0f, root, std::clamp(since / BlendTime, 0.0f, 1.0f));
        } else {
            kvActor_SetPose(actor, channel.motion, WrapTime(since - BlendTime, MotionLength(channel.motion)), root);
            rooted = rooted || root;
        }
        applied = true;
    }
    if (!applied) kvActor_ClearPose(actor, &transform);
    // Posing with a root moves the actor's cell to the root's translation, zero here: the
    // cell goes back to where the actor stands.
    if (rooted) kvActor_UpdateCellMapPosition(actor, &position);
    transform.Translation = position;
}
