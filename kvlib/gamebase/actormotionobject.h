// An actor object whose parts play motions: one or two channels per part, each holding a
// motion of the part's motion definition (its motion source's, else its own), chosen by
// name or index and faded in over BlendTime. The channels are applied in order, the first
// one with the object's transform as root.
#pragma once

#include <cstdint>

#include "gamebase/actorobject.h"

class ACTORMOTIONOBJECT : public ACTOROBJECT {
public:
    static constexpr int MaxChannels = 2;
    static constexpr float BlendTime = 0.15f;  // seconds of a motion's blend-in

    struct Channel {
        std::int32_t motionIndex = -1;  // -1: none
        kvMotion* motion = nullptr;     // null also for an index the definition lacks
        float startTime = 0.0f;         // seconds
        float blendMark = 0.0f;         // when the current blend-out began; 0: not begun
    };

    // channels: 1 or 2.
    ACTORMOTIONOBJECT(HOSTCONTEXT* context, int channels);

    void ResetMotions() override;
    // AnimatePart for every part that has an engine actor; the transform is left as it was.
    void Animate(kvTransform& transform, float time) override;
    // The first motion of that exact name (case-sensitive); false, with the channel cleared
    // to start at the time, when there is none.
    virtual bool SetPartMotionByName(int part, int channel, const char* name, float start);
    // A negative index or no motion definition clears the channel (false); the current index
    // changes nothing. An index the definition lacks is kept without a motion.
    virtual bool SetPartMotion(int part, int channel, std::int32_t index, float start);
    virtual void AnimatePart(int part, kvTransform& transform, float time);
    // The part operations on the body, second and third part; the first failure ends them.
    virtual bool SetMotionsByName(int channel, const char* name, float start);
    virtual bool SetMotions(int channel, std::int32_t index, float start);
    // The motion at once, without a blend-in, restarted even when it is already current;
    // every part is tried.
    virtual bool StartMotionsByName(int channel, const char* name, float time);
    virtual bool StartMotions(int channel, std::int32_t index, float time);

    int GetChannelCount() const { return channelCount; }
    // Null for a part or channel out of range.
    const Channel* GetChannel(int part, int channel) const;

protected:
    // Start time of a motion set to show at once (then moved to time - BlendTime).
    static constexpr float RestartTime = -20.0f;

    static bool ValidChannel(int part, int channel) {
        return InRange(part) && channel >= 0 && channel < MaxChannels;
    }
    // The index of the first motion of the part's motion definition with that exact name; -1.
    std::int32_t FindMotion(int part, const char* name) const;
    // End minus start of the motion's keys; 0 without keys.
    static float MotionLength(const kvMotion* motion);
    // The time within one play of the motion.
    static float WrapTime(float time, float length);

    int channelCount;
    Channel channels[PartCount][MaxChannels];
};
