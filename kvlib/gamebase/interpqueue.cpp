/*
 * Keeps time-stamped snapshots in a doubly linked list and answers for a given moment with a blend
 * of the two keys around it. Insert walks from the oldest key and either overwrites one at the
 * same time or links a new one in order. Sample walks the same way and hands the pair it stops at
 * to InterpolateKeys. PruneBefore drops old keys, and the destructor frees the rest through Clear.
 */
#include "gamebase/interpqueue.h"

#include <cmath>
#include <new>

#include "host/errorlog.h"

namespace {

bool interpqueue_SameTime(float a, float b) { return std::fabs(a - b) < INTERPQUEUE::TimeTolerance; }

float interpqueue_Lerp(float from, float to, float f) { return from + (to - from) * f; }

// The earlier angle moved by a turn when that brings it within half a turn of the later
// one, so that 350 -> 10 passes through 0 rather than 180.
float interpqueue_NearAngle(float earlier, float later) {
    // For 350 -> 10, 350 is above 190, so the earlier angle becomes -10; a quarter of the way
    // along the result is -5, which is not brought back into 0 to 360.
    if (earlier > later + 180.0f) return earlier - 360.0f;
    if (earlier < later - 180.0f) return earlier + 360.0f;
    return earlier;
}

void interpqueue_Copy(const INTERPKEY& from, INTERPKEY* to) {
    *to = from;
    // The copy must not carry links, or it would point at neighbours that do not know it.
    to->previous = nullptr;
    to->next = nullptr;
}

}  // namespace

INTERPKEY::INTERPKEY()
    : time(0.0f),
      velocity{0.0f, 0.0f, 0.0f},
      position{0.0f, 0.0f, 0.0f},
      a(0.0f),
      angles{0.0f, 0.0f},
      b(0.0f),
      state(0),
      value(0),
      previous(nullptr),
      next(nullptr) {}

void INTERPKEY::Unlink() {
    if (previous) previous->next = next;
    if (next) next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

int InterpolateKeys(float time, const INTERPKEY* earlier, const INTERPKEY* later, INTERPKEY* out) {
    if (!out || !later) return 1;
    // Starting from the later key supplies the state byte and the value, and is already the full
    // answer when there is no earlier key.
    interpqueue_Copy(*later, out);
    if (!earlier) return 1;
    const INTERPKEY& p = *earlier;
    const INTERPKEY& k = *later;
    out->velocity = {(p.velocity.X + k.velocity.X) * 0.5f, (p.velocity.Y + k.velocity.Y) * 0.5f,
                     (p.velocity.Z + k.velocity.Z) * 0.5f};
    // A key that took over a newer time can end up level with its successor; with no
    // span between them the later key stands as it is rather than dividing by zero.
    const float span = k.time - p.time;
    // With keys at 1.0 and 2.0 and a time of 1.25 the factor is 0.25, so a coordinate going from 0
    // to 8 comes out as 2.
    float f = span > 0.0f ? (time - p.time) / span : 1.0f;
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // a NaN factor counts as 0
    out->position = {interpqueue_Lerp(p.position.X, k.position.X, f),
                     interpqueue_Lerp(p.position.Y, k.position.Y, f),
                     interpqueue_Lerp(p.position.Z, k.position.Z, f)};
    out->a = interpqueue_Lerp(p.a, k.a, f);
    out->b = interpqueue_Lerp(p.b, k.b, f);
    for (int i = 0; i < 2; ++i)
        out->angles[i] = interpqueue_Lerp(interpqueue_NearAngle(p.angles[i], k.angles[i]), k.angles[i], f);
    return 1;
}

INTERPQUEUE::INTERPQUEUE(HOSTCONTEXT* context) : context(context) {}

INTERPQUEUE::~INTERPQUEUE() { Clear(); }

bool INTERPQUEUE::Insert(float time, const kvVector3& position, const kvVector3& velocity, const kvVector3& scalars,
                         BYTE state, std::uint32_t value, float b) {
    INTERPKEY made;
    made.time = time;
    made.velocity = velocity;
    made.position = position;
    made.a = scalars.X;
    made.angles[0] = scalars.Y;
    made.angles[1] = scalars.Z;
    made.b = b;
    made.state = state;
    made.value = value;

    INTERPKEY* key = first;
    while (key) {
        if (interpqueue_SameTime(key->time, time)) {
            // The links are saved first because the assignment below overwrites them with the
            // nulls of the new key.
            INTERPKEY* previous = key->previous;
            INTERPKEY* next = key->next;
            *key = made;
            key->previous = previous;
            key->next = next;
            return true;
        }
        // Stops at the first later key or, when there is none, at the last key; the linking below
        // tells the two cases apart by the same time test.
        if (key->time - time > TimeTolerance || !key->next) break;
        key = key->next;
    }

    INTERPKEY* added = new (std::nothrow) INTERPKEY(made);
    if (!added) {
        LogMessage("@WINTERPQUEUE : no memory for a key at %f", static_cast<double>(time));
        return true;
    }
    if (!key) {
        first = added;
    } else if (key->time - time > TimeTolerance) {
        added->previous = key->previous;
        added->next = key;
        if (key->previous)
            key->previous->next = added;
        else
            first = added;
        key->previous = added;
    } else {
        // The walk ended on the last key and that key is not later, so the new one becomes the
        // tail.
        added->previous = key;
        key->next = added;
    }
    return true;
}

void INTERPQUEUE::PruneBefore(float time) {
    const float limit = time - TimeTolerance;
    INTERPKEY* key = first;
    while (key) {
        // Read before the key is deleted, since its links are gone afterwards.
        INTERPKEY* next = key->next;
        if (key->time < limit) {
            // The head has to move on before the key is freed; Unlink mends only the neighbours.
            if (key == first) first = next;
            key->Unlink();
            delete key;
        }
        key = next;
    }
}

bool INTERPQUEUE::Sample(float time, INTERPKEY* out) const {
    if (!out) return first != nullptr;
    if (!first) {
        *out = INTERPKEY();
        return false;
    }
    const INTERPKEY* previous = nullptr;
    const INTERPKEY* key = first;
    while (true) {
        if (interpqueue_SameTime(key->time, time)) {
            // Without an earlier key the sample keeps this key's own velocity instead of a mean.
            previous = nullptr;
            break;
        }
        if (key->time - time > TimeTolerance || !key->next) break;
        previous = key;
        key = key->next;
    }
    // Past the last key the factor clamps to 1, so the position stays at the last key and is not
    // extrapolated.
    InterpolateKeys(time, previous, key, out);
    return true;
}

void INTERPQUEUE::Clear() {
    while (first) {
        INTERPKEY* next = first->next;
        delete first;
        first = next;
    }
}
