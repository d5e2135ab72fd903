// The states of a mirrored actor as they arrive from the network, keyed by world time,
// and where the actor was at a time between them: the actor is drawn a little behind
// its newest data so that it moves smoothly from snapshot to snapshot.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;

// One snapshot. A and B are interpolated linearly, the two angles (degrees) along the
// shorter way round; the state byte and the value are taken from the later key.
struct INTERPKEY {
    INTERPKEY();  // a cleared key: every value 0, no links
    // Joins the neighbours to each other and leaves this key without links.
    void Unlink();

    float time;  // seconds
    kvVector3 velocity;
    kvVector3 position;
    float a;
    float angles[2];
    float b;
    BYTE state;
    std::uint32_t value;
    INTERPKEY* previous;
    INTERPKEY* next;
};

// The interpolation of two keys at `time` into `out` (out's links cleared); always 1.
// The factor along earlier -> later is clamped to [0, 1]; the velocity is their mean.
int InterpolateKeys(float time, const INTERPKEY* earlier, const INTERPKEY* later, INTERPKEY* out);

// Keys in increasing time; two times closer than 0.001 s count as one. The queue owns
// its keys.
class INTERPQUEUE {
public:
    static constexpr float TimeTolerance = 0.001f;

    explicit INTERPQUEUE(HOSTCONTEXT* context);
    ~INTERPQUEUE();
    INTERPQUEUE(const INTERPQUEUE&) = delete;
    INTERPQUEUE& operator=(const INTERPQUEUE&) = delete;

    // scalars: {A, angle 1, angle 2}. A key at an equal time takes all the new values
    // (its time too); otherwise the new key goes in before the first later key.
    bool Insert(float time, const kvVector3& position, const kvVector3& velocity, const kvVector3& scalars,
                BYTE state, std::uint32_t value, float b);
    // Deletes every key older than time - 0.001.
    void PruneBefore(float time);
    // False and a cleared key when the queue is empty. Before the first key, on a key's
    // own time or with a single key: that key's values; past the last key: the last
    // key's values with the mean of the last two velocities.
    bool Sample(float time, INTERPKEY* out) const;
    void Clear();

    const INTERPKEY* First() const { return first; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    INTERPKEY* first = nullptr;
    HOSTCONTEXT* context;
};
