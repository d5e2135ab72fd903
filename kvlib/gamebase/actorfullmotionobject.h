// An actor motion object whose motion changes are queued per part and channel: a change
// waits for the current motion to blend out, or, when that motion was started to finish
// first, for it to play to its end. A stop request (a negative index) on a finished motion
// leaves the part holding its last frame. Switches apply at once, without a blend-out.
#pragma once

#include <cstdint>

#include "gamebase/actormotionobject.h"

class ACTORFULLMOTIONOBJECT : public ACTORMOTIONOBJECT {
public:
    struct Request {
        std::int32_t pendingIndex = -1;  // -1: none, or a stop request
        BYTE pendingFinish = 255;        // the pending motion plays to its end before the next change
        BYTE switchNow = 0;              // applied at once, without blend-out
        BYTE currentFinish = 0;          // the finish flag of the motion now playing
        BYTE changed = 0;                // a request is pending
    };

    ACTORFULLMOTIONOBJECT(HOSTCONTEXT* context, int channels);

    void ResetMotions() override;
    void AnimatePart(int part, kvTransform& transform, float time) override;
    // False when a plain request meets a pending finish-first one, which it does not replace.
    // The time is not used.
    virtual bool QueuePartMotionByName(int part, int channel, const char* name, float time, bool finish);
    virtual bool QueuePartMotion(int part, int channel, std::int32_t index, float time, bool finish);
    // On the body, second and third part; the first refusal ends them.
    virtual bool QueueMotionsByName(int channel, const char* name, float time, bool finish);
    virtual bool QueueMotions(int channel, std::int32_t index, float time, bool finish);
    // Queued and applied on the next frame without blend-out; every part is tried.
    virtual bool SwitchMotionsByName(int channel, const char* name, float time, bool finish);
    virtual bool SwitchMotions(int channel, std::int32_t index, float time, bool finish);
    // The body's current motion index on the channel; -1 for none.
    virtual std::int32_t GetBodyMotion(int channel) const;

    // Null for a part or channel out of range.
    const Request* GetRequest(int part, int channel) const;

private:
    // The pending index of the part's request on the channel of every part, started at the time.
    void ApplyChange(int from, int channel, Request& request, float time);
    void ApplySwitch(int channel, Request& request, float time);
    static void HoldLastFrame(kvActor* actor, kvMotion* motion);

    Request requests[PartCount][MaxChannels];
};
