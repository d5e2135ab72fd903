/*
 * Steps rigid boxes and the joints between them through time. Every object carries two state
 * records, and a sub-step reads the active one and writes the other, so a whole step is computed
 * from one instant. Iterate drives the work in a fixed order: PrepareStep damps and restarts the
 * force sums, SolveConstraints adds the joint forces to them, Integrate moves the result into the
 * other record, and then the system flips its active index. Lengths are kept in physics units, the
 * caller's units times PhysicsScale, and divided back only by the getters without Raw in their
 * name. Systems and joints hold plain pointers to objects they do not own.
 */
#include "engine/Actor/physics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"

// Helpers live in a named namespace: sources are compiled in unity batches.
namespace kvphysics_local {

constexpr const char* kSource = "kvlib/engine/Actor/physics";
constexpr float kMaximumStep = 0.03f;
// Used only when the system has joints; without them one step covers the whole time.
constexpr std::int32_t kJointSubSteps = 5;
constexpr float kGravity = 3.9f;
// Pivots of a joint block are in units of inverse mass, so this also limits how heavy a jointed
// object can be: mass 200000 held at its own centre gives a pivot of 0.000005 and the solve fails.
constexpr float kSmallestPivot = 0.00001f;

// The caller passes its own __LINE__, so the log entry points at the check that failed and not at
// this helper.
void Fail(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

// NaN fails the comparison and infinity fails isfinite, so both are turned away together with zero
// and negative values.
bool IsPositive(float value) { return value > 0.0f && std::isfinite(value); }

// The one gate for object pointers and state numbers: null or an index other than 0 and 1 gives
// null, which the public functions turn into a 0 result or an early return.
kvPhysicsState* StateOf(kvPhysicsObject* object, std::int32_t state) {
    if (!object || state < 0 || state > 1) return nullptr;
    return &object->States[state];
}
const kvPhysicsState* StateOf(const kvPhysicsObject* object, std::int32_t state) {
    if (!object || state < 0 || state > 1) return nullptr;
    return &object->States[state];
}

// Zeroed memory alone is not a valid state: a zero matrix would flatten every arm and a zero
// quaternion cannot be normalized, so both forms of the rotation are set to identity after the
// memset.
void ClearState(kvPhysicsState* state) {
    std::memset(state, 0, sizeof(*state));
    kvTransform_SetIdentity(&state->Transform);
    kvQuat_SetNoRotation(&state->Orientation);
}

Mat3x3 Rotation(const kvTransform& t) {
    return Mat3x3{{{t.AX, t.AY, t.AZ}, {t.BX, t.BY, t.BZ}, {t.CX, t.CY, t.CZ}}};
}

// Transform.Translation is only the displacement since creation, starting at zero; the place in
// the world is that plus Origin, still in physics units.
kvVector3 Position(const kvPhysicsObject* object, const kvPhysicsState* state) {
    kvVector3 out;
    kvVector3_Add(&object->Origin, &state->Transform.Translation, &out);
    return out;
}

// R × M × Rᵀ: a body-space tensor turned into world space.
Mat3x3 ToWorld(const Mat3x3& r, const Mat3x3& m) {
    // The transpose serves as the inverse here, which holds only while r is a pure rotation. The
    // second product below writes over its own left operand.
    Mat3x3 rt;
    Mat3x3_Transpose(&r, &rt);
    Mat3x3 out;
    Mat3x3_Multiply(&r, &m, &out);
    Mat3x3_Multiply(&out, &rt, &out);
    return out;
}

kvVector3 Cross(const kvVector3& a, const kvVector3& b) {
    kvVector3 out;
    kvVector3_CrossProduct(&a, &b, &out);
    return out;
}

kvVector3 Times(const Mat3x3& m, const kvVector3& v) {
    kvVector3 out;
    Mat3x3_TransformVector(&m, &v, &out);
    return out;
}

// What one object of a joint brings to its block.
struct JointSide {
    kvVector3 arm;            // anchor − position, world space
    kvVector3 anchor;         // position + arm
    kvVector3 anchorVelocity;  // linear velocity + ω × arm
    Mat3x3 rotationTerm;      // [arm]× I⁻¹ [arm]×, world space
    kvVector3 bias;           // [arm]× I⁻¹ (ω × Iω + ω × (ω × arm))
};

// Joint offsets are stored in body space, so the current rotation of record s has to be applied
// each time the arm is needed.
kvVector3 Arm(const kvPhysicsObject* object, const kvVector3& offset, std::int32_t s) {
    return Times(Rotation(object->States[s].Transform), offset);
}

// Collects one object's share of the joint equation from record s without changing the object. It
// must see the same record that later receives the forces, since the arm depends on the rotation
// held there.
JointSide Side(const kvPhysicsObject* object, const kvVector3& offset, std::int32_t s) {
    const kvPhysicsState* state = &object->States[s];
    const Mat3x3 r = Rotation(state->Transform);
    JointSide side;
    side.arm = Arm(object, offset, s);
    const kvVector3 position = Position(object, state);
    kvVector3_Add(&position, &side.arm, &side.anchor);
    const Mat3x3 inverseWorld = ToWorld(r, object->InverseInertia);
    const Mat3x3 inertiaWorld = ToWorld(r, object->Inertia);
    // AngularVelocity is kept in body axes while LinearVelocity is in world axes, so the spin is
    // rotated out before the two are combined.
    const kvVector3 omega = Times(r, state->AngularVelocity);
    const kvVector3 spin = Cross(omega, side.arm);
    kvVector3_Add(&state->LinearVelocity, &spin, &side.anchorVelocity);
    Mat3x3 skew;
    Mat3x3_Skew(&side.arm, &skew);
    // At this point rotationTerm holds only the half product [arm]× I⁻¹. The bias is taken from it
    // in this form, which is why the closing multiplication by skew has to stay the last step.
    Mat3x3_Multiply(&skew, &inverseWorld, &side.rotationTerm);
    kvVector3 w = Cross(omega, Times(inertiaWorld, omega));
    const kvVector3 centripetal = Cross(omega, spin);
    kvVector3_Add(&w, &centripetal, &w);
    side.bias = Times(side.rotationTerm, w);
    Mat3x3_Multiply(&side.rotationTerm, &skew, &side.rotationTerm);
    return side;
}

// Gaussian elimination of one 3 × 3 block without row exchanges.
bool SolveBlock(float* matrix, std::int32_t stride, std::int32_t base, const float* rhs, float* solution) {
    // The elimination works on copies, so the system's matrix and right-hand side stay as they
    // were filled. Stride is the full row length and base the first row and column of the block:
    // with 6 rows and base 3 the block starts at element 3 × 6 + 3 = 21.
    float a[3][3];
    float b[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a[r][c] = matrix[(base + r) * stride + base + c];
        b[r] = rhs[base + r];
    }
    for (int i = 0; i < 3; ++i) {
        const float pivot = a[i][i];
        // Written as a negated comparison so that a NaN pivot is refused along with one that is
        // too small.
        if (!(std::fabs(pivot) >= kSmallestPivot)) return false;
        const float inverse = 1.0f / pivot;
        for (int c = 0; c < 3; ++c) a[i][c] *= inverse;
        b[i] *= inverse;
        for (int k = i + 1; k < 3; ++k) {
            // Taken out before the inner loop, because that loop overwrites a[k][i] with zero
            // while the factor is still needed for the other columns and for b.
            const float factor = a[k][i];
            for (int c = 0; c < 3; ++c) a[k][c] -= factor * a[i][c];
            b[k] -= factor * b[i];
        }
    }
    // The rows now have a unit diagonal, so going upward from the last unknown needs no division.
    // For a block of 0.5 on the diagonal and right-hand side (1, 0, 0) the result is (2, 0, 0).
    for (int i = 2; i >= 0; --i) {
        float x = b[i];
        for (int c = i + 1; c < 3; ++c) x -= a[i][c] * solution[base + c];
        solution[base + i] = x;
    }
    return true;
}

// A fixed point needs only its first object, since the other end is a place in the world. A ball
// joint needs two different objects, and a kind other than these two is refused. AddJoint asks
// again, so a joint altered after its creation is still checked on entry.
bool JointIsUsable(const kvPhysicsJoint* joint) {
    if (!joint || !joint->Object1) return false;
    if (joint->Kind == kvPhysicsJoint_FixedPoint) return true;
    return joint->Kind == kvPhysicsJoint_Ball && joint->Object2 && joint->Object2 != joint->Object1;
}

}  // namespace kvphysics_local

namespace phl = kvphysics_local;

// Builds a resting, unrotated object at Location. The caller owns the result and ends it with
// kvPhysicsObject_Destroy.
kvPhysicsObject* kvPhysicsObject_Create(const kvVector3* Location, float Mass, std::int32_t Gravity,
                                        std::int32_t PersistentForces, float LinearDamping, float AngularDamping,
                                        const kvVector3* BoxMin, const kvVector3* BoxMax, float PhysicsScale) {
    // A zero mass or scale would turn every later step into infinities.
    if (!Location || !BoxMin || !BoxMax || !phl::IsPositive(Mass) || !phl::IsPositive(PhysicsScale)) {
        phl::Fail(__LINE__, "Bad physics object");
        return nullptr;
    }
    auto* object = static_cast<kvPhysicsObject*>(Ram_AllocClear(sizeof(kvPhysicsObject)));
    if (!object) {
        phl::Fail(__LINE__, "Failure to allocate physics object");
        return nullptr;
    }
    kvVector3_Scale(Location, PhysicsScale, &object->Origin);
    kvVector3 size;
    // Only the extents matter: they are squared below, so swapped corners give the same inertia,
    // and where the box lies relative to Location has no effect.
    kvVector3_Subtract(BoxMax, BoxMin, &size);
    kvVector3_Scale(&size, PhysicsScale, &size);
    object->Mass = Mass;
    object->InverseMass = 1.0f / Mass;
    // Moments of a solid box about its centre. With mass 12 and a scaled size of 2 × 1 × 1 the
    // share is 1, the diagonal is (2, 5, 5) and its inverse (0.5, 0.2, 0.2).
    const float share = Mass / 12.0f;
    const float diagonal[3] = {share * (size.Y * size.Y + size.Z * size.Z), share * (size.X * size.X + size.Z * size.Z),
                               share * (size.X * size.X + size.Y * size.Y)};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            object->Inertia.M[r][c] = r == c ? diagonal[r] : 0.0f;
            // A box without extent about an axis does not turn about it rather than turning infinitely fast.
            object->InverseInertia.M[r][c] = (r == c && diagonal[r] > 0.0f) ? 1.0f / diagonal[r] : 0.0f;
        }
    object->Gravity = Gravity;
    object->PersistentForces = PersistentForces;
    object->LinearDamping = LinearDamping;
    object->AngularDamping = AngularDamping;
    object->ActiveState = 0;
    // Both records start alike, so it makes no difference which one the owning system happens to
    // read first.
    phl::ClearState(&object->States[0]);
    phl::ClearState(&object->States[1]);
    object->PhysicsScale = PhysicsScale;
    return object;
}

// Systems and joints that were given this object keep their pointers to it, so they must not be
// used after it is gone.
int kvPhysicsObject_Destroy(kvPhysicsObject** Object) {
    Ram_FreeAndNull(Object);
    return 1;
}

// Point is the arm from the object's position in world axes and physics units, not a place in the
// world: force (0, 1, 0) at (1, 0, 0) adds torque (0, 0, 1). A force that is not persistent is
// wiped by the next PrepareStep, so one meant to act from outside Iterate has to be persistent;
// the joint solver uses the other sort because it runs after the wipe.
int kvPhysicsObject_ApplyForce(kvPhysicsObject* Object, const kvVector3* Force, const kvVector3* Point,
                               std::int32_t Persistent, std::int32_t State) {
    kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Force || !Point) return 0;
    const kvVector3 torque = phl::Cross(*Point, *Force);
    kvVector3* force = Persistent ? &state->PersistentForce : &state->Force;
    kvVector3* moment = Persistent ? &state->PersistentTorque : &state->Torque;
    kvVector3_Add(force, Force, force);
    kvVector3_Add(moment, &torque, moment);
    return 1;
}

void kvPhysicsObject_ClearPersistentForce(kvPhysicsObject* Object, std::int32_t State) {
    if (kvPhysicsState* state = phl::StateOf(Object, State)) kvVector3_Clear(&state->PersistentForce);
}

void kvPhysicsObject_ClearPersistentTorque(kvPhysicsObject* Object, std::int32_t State) {
    if (kvPhysicsState* state = phl::StateOf(Object, State)) kvVector3_Clear(&state->PersistentTorque);
}

// Must run before the joint solver, whose forces the clearing below would otherwise erase.
int kvPhysicsObject_PrepareStep(kvPhysicsObject* Object, std::int32_t State) {
    kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state) return 0;
    // The damping is a fraction per call and does not depend on the time step. With 0.1 and five
    // sub-steps the velocity keeps 0.9 to the fifth power, about 0.59, in one iteration, against
    // 0.9 in a system without joints.
    kvVector3_Scale(&state->LinearVelocity, 1.0f - Object->LinearDamping, &state->LinearVelocity);
    kvVector3_Scale(&state->AngularVelocity, 1.0f - Object->AngularDamping, &state->AngularVelocity);
    kvVector3_Clear(&state->Force);
    kvVector3_Clear(&state->Torque);
    // Scaled by mass so that Integrate, which multiplies by the inverse mass, gives light and
    // heavy objects the same fall.
    if (Object->Gravity) state->Force.Y = -phl::kGravity * Object->Mass;
    // With the flag off the persistent sums are still gathered and later cleared, but they never
    // act.
    if (Object->PersistentForces) {
        kvVector3_Add(&state->Force, &state->PersistentForce, &state->Force);
        kvVector3_Add(&state->Torque, &state->PersistentTorque, &state->Torque);
    }
    return 1;
}

int kvPhysicsObject_Integrate(kvPhysicsObject* Object, float TimeStep, std::int32_t State) {
    const kvPhysicsState* from = phl::StateOf(Object, State);
    if (!from) return 0;
    kvPhysicsState* to = &Object->States[1 - State];
    const float h = TimeStep;

    kvVector3 acceleration;
    kvVector3_Scale(&from->Force, Object->InverseMass, &acceleration);
    kvVector3_AddScaled(&from->LinearVelocity, &acceleration, h, &to->LinearVelocity);

    const Mat3x3 r = phl::Rotation(from->Transform);
    Mat3x3 rt;
    Mat3x3_Transpose(&r, &rt);
    const kvVector3 omega = from->AngularVelocity;
    // Torque is summed in world axes, but the inertia is constant only in body axes, so the torque
    // is turned into the body before Euler's equation I·α = τ − ω × Iω is solved there.
    kvVector3 bodyTorque = phl::Times(rt, from->Torque);
    const kvVector3 gyroscopic = phl::Cross(omega, phl::Times(Object->Inertia, omega));
    kvVector3_Subtract(&bodyTorque, &gyroscopic, &bodyTorque);
    const kvVector3 alpha = phl::Times(Object->InverseInertia, bodyTorque);

    // The quaternion step q + ½(0, ω·h)q takes ω in world axes on the left, hence the turn by r.
    // The sum is slightly longer than one, and without the normalization the error would grow step
    // by step and distort the matrix made from it.
    kvVector3 turn = phl::Times(r, omega);
    kvVector3_Scale(&turn, h, &turn);
    const kvQuat pure = {0.0f, turn.X, turn.Y, turn.Z};
    kvQuat change;
    kvQuat_Multiply(&pure, &from->Orientation, &change);
    kvQuat_Scale(&change, 0.5f, &change);
    kvQuat_Add(&from->Orientation, &change, &to->Orientation);
    kvQuat_Normalize(&to->Orientation);
    kvQuat_ToTransform(&to->Orientation, &to->Transform);

    kvVector3_AddScaled(&omega, &alpha, h, &to->AngularVelocity);

    kvVector3 translation;
    // Uses the old velocity with the half h² term, which is exact for a constant acceleration. The
    // translation is stored after kvQuat_ToTransform, so whatever that call leaves there is
    // replaced.
    kvVector3_AddScaled(&from->Transform.Translation, &from->LinearVelocity, h, &translation);
    kvVector3_AddScaled(&translation, &acceleration, h * h * 0.5f, &to->Transform.Translation);
    // The persistent sums go along, so that the next sub-step of the same iteration feels them
    // too instead of what the other record held before; the per-step sums are gathered afresh.
    to->PersistentForce = from->PersistentForce;
    to->PersistentTorque = from->PersistentTorque;
    return 1;
}

std::int32_t kvPhysicsObject_GetActiveState(const kvPhysicsObject* Object) { return Object ? Object->ActiveState : 0; }

// Gives the place in the caller's units. With scale 0.5, a Location of 10 is stored as Origin 5;
// after a displacement of 1 this answers (5 + 1) / 0.5 = 12. A bad object or state leaves Out
// untouched.
void kvPhysicsObject_GetLocation(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    const kvVector3 position = phl::Position(Object, state);
    kvVector3_Scale(&position, 1.0f / Object->PhysicsScale, Out);
}

void kvPhysicsObject_GetRawLocation(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    *Out = phl::Position(Object, state);
}

// The translation is the displacement from where the object was created, without Origin, so it is
// not the location; only its length unit is converted, the rotation goes out as stored.
void kvPhysicsObject_GetTransform(const kvPhysicsObject* Object, kvTransform* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    *Out = state->Transform;
    kvVector3_Scale(&Out->Translation, 1.0f / Object->PhysicsScale, &Out->Translation);
}

void kvPhysicsObject_GetRawTransform(const kvPhysicsObject* Object, kvTransform* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    *Out = state->Transform;
}

// Velocities are passed in and out in physics units; unlike the location they are not divided by
// PhysicsScale.
void kvPhysicsObject_GetLinearVelocity(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    *Out = state->LinearVelocity;
}

// Takes effect only in the record named, so it has to be the one the system reads next, or
// Integrate will overwrite it.
void kvPhysicsObject_SetLinearVelocity(kvPhysicsObject* Object, const kvVector3* Velocity, std::int32_t State) {
    kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Velocity) return;
    state->LinearVelocity = *Velocity;
}

// The result is in body axes and has to be turned by the object's rotation before it is compared
// with world vectors.
void kvPhysicsObject_GetAngularVelocity(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State) {
    const kvPhysicsState* state = phl::StateOf(Object, State);
    if (!state || !Out) return;
    *Out = state->AngularVelocity;
}

void kvPhysicsObject_GetInertia(const kvPhysicsObject* Object, Mat3x3* Out) {
    if (Object && Out) *Out = Object->Inertia;
}

void kvPhysicsObject_GetInverseInertia(const kvPhysicsObject* Object, Mat3x3* Out) {
    if (Object && Out) *Out = Object->InverseInertia;
}

float kvPhysicsObject_GetInverseMass(const kvPhysicsObject* Object) { return Object ? Object->InverseMass : 0.0f; }

float kvPhysicsObject_GetPhysicsScale(const kvPhysicsObject* Object) { return Object ? Object->PhysicsScale : 0.0f; }

// Ties objects together at Anchor, given in the caller's units. PhysicsScale has to be the one the
// objects were created with, or the anchor and their positions are measured in different units.
kvPhysicsJoint* kvPhysicsJoint_Create(std::int32_t Kind, const kvVector3* Anchor, float TimeValue,
                                      kvPhysicsObject* Object1, kvPhysicsObject* Object2, float PhysicsScale) {
    // Filled on the stack first, so that the usability test can run before anything is allocated.
    kvPhysicsJoint candidate = {};
    candidate.Kind = Kind;
    candidate.Object1 = Object1;
    candidate.Object2 = Kind == kvPhysicsJoint_Ball ? Object2 : nullptr;
    // A zero time constant divides the joint error by zero.
    if (!Anchor || !phl::JointIsUsable(&candidate) || !phl::IsPositive(TimeValue) || !std::isfinite(PhysicsScale)) {
        phl::Fail(__LINE__, "Bad physics joint");
        return nullptr;
    }
    auto* joint = static_cast<kvPhysicsJoint*>(Ram_AllocClear(sizeof(kvPhysicsJoint)));
    if (!joint) {
        phl::Fail(__LINE__, "Failure to allocate physics joint");
        return nullptr;
    }
    *joint = candidate;
    kvVector3 anchor;
    kvVector3_Scale(Anchor, PhysicsScale, &anchor);
    // The offsets are kept in body space, so an object already turned gets its anchor where it is now.
    auto bodyOffset = [&anchor](const kvPhysicsObject* object) {
        // Reads the record the object itself calls active, which Iterate brings up to date when it
        // ends; the mask keeps the index within the two records.
        const kvPhysicsState* state = &object->States[object->ActiveState & 1];
        const kvVector3 position = phl::Position(object, state);
        kvVector3 offset;
        kvVector3_Subtract(&anchor, &position, &offset);
        Mat3x3 rt;
        const Mat3x3 r = phl::Rotation(state->Transform);
        Mat3x3_Transpose(&r, &rt);
        return phl::Times(rt, offset);
    };
    joint->AnchorOffset1 = bodyOffset(Object1);
    // The second offset has two meanings: a body-space arm of Object2 for a ball joint, but the
    // fixed world position for a fixed point, which the solver uses as its target.
    joint->AnchorOffset2 = Kind == kvPhysicsJoint_Ball ? bodyOffset(Object2) : anchor;
    joint->WorldAnchor1 = anchor;
    joint->WorldAnchor2 = anchor;
    // The solver divides by this and by its square: a TimeValue of 0.05 gives 0.2, hence factors
    // of 10 on the velocity error and 25 on the position error. Smaller values pull harder.
    joint->TimeConstant = 4.0f * TimeValue;
    return joint;
}

int kvPhysicsJoint_Destroy(kvPhysicsJoint** Joint) {
    Ram_FreeAndNull(Joint);
    return 1;
}

kvPhysicsObject* kvPhysicsJoint_GetObject1(const kvPhysicsJoint* Joint) { return Joint ? Joint->Object1 : nullptr; }
kvPhysicsObject* kvPhysicsJoint_GetObject2(const kvPhysicsJoint* Joint) { return Joint ? Joint->Object2 : nullptr; }

void kvPhysicsJoint_GetAnchorOffset1(const kvPhysicsJoint* Joint, kvVector3* Out) {
    if (Joint && Out) *Out = Joint->AnchorOffset1;
}
void kvPhysicsJoint_GetAnchorOffset2(const kvPhysicsJoint* Joint, kvVector3* Out) {
    if (Joint && Out) *Out = Joint->AnchorOffset2;
}
void kvPhysicsJoint_GetWorldAnchor1(const kvPhysicsJoint* Joint, kvVector3* Out) {
    if (Joint && Out) *Out = Joint->WorldAnchor1;
}
void kvPhysicsJoint_GetWorldAnchor2(const kvPhysicsJoint* Joint, kvVector3* Out) {
    if (Joint && Out) *Out = Joint->WorldAnchor2;
}
// A value set here lasts until the next solve, which writes the anchor anew from the object's
// state.
void kvPhysicsJoint_SetWorldAnchor1(kvPhysicsJoint* Joint, const kvVector3* Anchor) {
    if (Joint && Anchor) Joint->WorldAnchor1 = *Anchor;
}
// The solver refreshes this one for ball joints only. It does not read it for either kind, so
// setting it does not move the target of a fixed point.
void kvPhysicsJoint_SetWorldAnchor2(kvPhysicsJoint* Joint, const kvVector3* Anchor) {
    if (Joint && Anchor) Joint->WorldAnchor2 = *Anchor;
}
float kvPhysicsJoint_GetTimeConstant(const kvPhysicsJoint* Joint) { return Joint ? Joint->TimeConstant : 0.0f; }

kvPhysicsSystem* kvPhysicsSystem_Create() {
    auto* system = static_cast<kvPhysicsSystem*>(Ram_AllocClear(sizeof(kvPhysicsSystem)));
    if (!system) {
        phl::Fail(__LINE__, "Failure to allocate physics system");
        return nullptr;
    }
    system->ActiveState = 0;
    // Parity and ActiveState flip together in Iterate, so Parity is 1 while record 0 is active and
    // 0 while record 1 is.
    system->Parity = 1;
    return system;
}

// Frees the solver storage and the two pointer arrays, but not the objects and joints they point
// to; those remain with whoever created them.
int kvPhysicsSystem_Destroy(kvPhysicsSystem** System) {
    if (!System || !*System) return 1;
    kvPhysicsSystem* system = *System;
    Ram_Free(system->Matrix);
    Ram_Free(system->Solution);
    Ram_Free(system->RightHandSide);
    Ram_Free(system->Objects);
    Ram_Free(system->Joints);
    Ram_FreeAndNull(System);
    return 1;
}

// An object should be added once: a second entry would have its velocity damped twice in a
// sub-step.
int kvPhysicsSystem_AddObject(kvPhysicsSystem* System, kvPhysicsObject* Object) {
    if (!System || !Object) return 0;
    // Counted in 64 bits because the allocator takes a 32-bit size; a size that does not fit is
    // treated like a failed allocation, and the old array and count stay valid.
    const std::uint64_t bytes = (static_cast<std::uint64_t>(System->ObjectCount) + 1) * sizeof(kvPhysicsObject*);
    auto* grown = bytes <= UINT32_MAX ? static_cast<kvPhysicsObject**>(Ram_Realloc(System->Objects, static_cast<std::uint32_t>(bytes)))
                                      : nullptr;
    if (!grown) {
        phl::Fail(__LINE__, "Failure to grow physics objects");
        return 0;
    }
    System->Objects = grown;
    System->Objects[System->ObjectCount++] = Object;
    return 1;
}

// Only the joint is registered. Its objects have to be added with AddObject as well, or nothing
// clears their force sums or moves them.
int kvPhysicsSystem_AddJoint(kvPhysicsSystem* System, kvPhysicsJoint* Joint) {
    if (!System || !phl::JointIsUsable(Joint)) {
        phl::Fail(__LINE__, "Bad physics joint");
        return 0;
    }
    const std::uint64_t joints = static_cast<std::uint64_t>(System->JointCount) + 1;
    const std::uint64_t rows = 3 * joints;
    // The dense matrix grows with the square of the joint count: two joints need 6 × 6 floats, 144
    // bytes, and 10922 joints are the most whose matrix size fits in 32 bits.
    const std::uint64_t matrixBytes = rows * rows * sizeof(float);
    if (matrixBytes > UINT32_MAX) {
        phl::Fail(__LINE__, "Too many physics joints");
        return 0;
    }
    auto* grown = static_cast<kvPhysicsJoint**>(Ram_Realloc(System->Joints, static_cast<std::uint32_t>(joints * sizeof(kvPhysicsJoint*))));
    if (!grown) {
        phl::Fail(__LINE__, "Failure to grow physics joints");
        return 0;
    }
    System->Joints = grown;  // the larger block is harmless when the storage below fails
    auto* matrix = static_cast<float*>(Ram_AllocClear(static_cast<std::uint32_t>(matrixBytes)));
    auto* solution = static_cast<float*>(Ram_AllocClear(static_cast<std::uint32_t>(rows * sizeof(float))));
    auto* rhs = static_cast<float*>(Ram_AllocClear(static_cast<std::uint32_t>(rows * sizeof(float))));
    // The three blocks are obtained before the old ones are released, so a failure here leaves the
    // system working with the joints it had.
    if (!matrix || !solution || !rhs) {
        Ram_Free(matrix);
        Ram_Free(solution);
        Ram_Free(rhs);
        phl::Fail(__LINE__, "Failure to allocate physics solver");
        return 0;
    }
    Ram_Free(System->Matrix);
    Ram_Free(System->Solution);
    Ram_Free(System->RightHandSide);
    System->Matrix = matrix;
    System->Solution = solution;
    System->RightHandSide = rhs;
    // The count and RowCount change together at the very end; the solver insists on three rows per
    // joint.
    System->Joints[System->JointCount++] = Joint;
    System->RowCount = static_cast<std::int32_t>(rows);
    return 1;
}

int kvPhysicsSystem_Iterate(kvPhysicsSystem* System, float TimeStep) {
    if (!System) return 0;
    // Time beyond the limit is dropped, not caught up: a call with 0.1 advances 0.03, in five
    // sub-steps of 0.006 when there are joints.
    const float dt = TimeStep > phl::kMaximumStep ? phl::kMaximumStep : TimeStep;
    // Counted, not summed: a float sum of fifths can fall short of dt and run a sixth sub-step.
    std::int32_t steps = 0;
    // Both possible counts are odd, so an iteration with a positive time always ends on the other
    // record. Zero, negative and NaN times run no sub-step, yet the persistent sums below are
    // still cleared.
    if (dt > 0.0f) steps = System->JointCount > 0 ? phl::kJointSubSteps : 1;
    const float h = steps > 0 ? dt / static_cast<float>(steps) : 0.0f;
    for (std::int32_t step = 0; step < steps; ++step) {
        const std::int32_t s = System->ActiveState;
        // The three phases run over the whole system in turn, because a joint needs both its
        // objects prepared before it is solved and both their forces complete before either one
        // moves.
        for (std::int32_t i = 0; i < System->ObjectCount; ++i)
            if (!kvPhysicsObject_PrepareStep(System->Objects[i], s)) return 0;
        if (System->RowCount > 0 && !kvPhysicsSystem_SolveConstraints(System)) return 0;
        for (std::int32_t i = 0; i < System->ObjectCount; ++i)
            if (!kvPhysicsObject_Integrate(System->Objects[i], h, s)) return 0;
        System->ActiveState = 1 - s;
        System->Parity = !System->Parity;
    }
    for (std::int32_t i = 0; i < System->ObjectCount; ++i) {
        kvPhysicsObject* object = System->Objects[i];
        // Persistent forces last for one iteration, through all its sub-steps. Clearing the final
        // record is enough, since the next Integrate copies its sums over those in the other.
        kvPhysicsObject_ClearPersistentForce(object, System->ActiveState);
        kvPhysicsObject_ClearPersistentTorque(object, System->ActiveState);
        // Published only now, so callers who ask the object for its active state get the newest
        // record and put their next forces where the following iteration reads them.
        object->ActiveState = System->ActiveState;
    }
    return 1;
}

// Finds for each joint the force λ with K λ = −b and applies it to the objects. It expects
// PrepareStep to have run on record ActiveState.
int kvPhysicsSystem_SolveConstraints(kvPhysicsSystem* System) {
    if (!System) return 0;
    const std::int32_t n = System->RowCount;
    const std::int32_t s = System->ActiveState;
    // A system without joints has no matrix and counts as solved; a row count that does not match
    // the joints is a failure.
    if (n != 3 * System->JointCount || !System->Matrix) return n == 0;
    std::memset(System->Matrix, 0, static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(float));

    for (std::int32_t j = 0; j < System->JointCount; ++j) {
        kvPhysicsJoint* joint = System->Joints[j];
        const std::int32_t base = 3 * j;
        const float t = joint->TimeConstant;
        const phl::JointSide one = phl::Side(joint->Object1, joint->AnchorOffset1, s);
        joint->WorldAnchor1 = one.anchor;
        float inverseMass = joint->Object1->InverseMass;
        Mat3x3 rotation = one.rotationTerm;
        kvVector3 a = one.bias;
        kvVector3 dv = one.anchorVelocity;
        kvVector3 dx;
        if (joint->Kind == kvPhysicsJoint_Ball) {
            const phl::JointSide two = phl::Side(joint->Object2, joint->AnchorOffset2, s);
            joint->WorldAnchor2 = two.anchor;
            inverseMass += joint->Object2->InverseMass;
            Mat3x3_Add(&rotation, &two.rotationTerm, &rotation);
            // The second object enters with the opposite sign, because the joint constrains the
            // difference between its two anchors: position, velocity and bias are all taken as one
            // minus two.
            kvVector3_Subtract(&a, &two.bias, &a);
            kvVector3_Subtract(&dv, &two.anchorVelocity, &dv);
            kvVector3_Subtract(&one.anchor, &two.anchor, &dx);
        } else {
            kvVector3_Subtract(&one.anchor, &joint->AnchorOffset2, &dx);
        }
        // K = (1/m1 + 1/m2) E − [r1]× I1⁻¹ [r1]× − [r2]× I2⁻¹ [r2]×, all in world space.
        Mat3x3 k;
        Mat3x3_SetIdentity(&k);
        Mat3x3_Scale(&k, inverseMass, &k);
        // The rotation terms are negative or zero in every direction, so subtracting them enlarges
        // K: an anchor far from the centre gives way more easily than the mass alone would allow.
        Mat3x3_Subtract(&k, &rotation, &k);
        kvVector3 b = a;
        // Velocity error times 2/t and position error times 1/t² are the gains of a critically
        // damped return, which closes the gap without swinging around the target.
        kvVector3_AddScaled(&b, &dv, 2.0f / t, &b);
        kvVector3_AddScaled(&b, &dx, 1.0f / (t * t), &b);
        // Only the block on the diagonal is filled. Joints that share an object are therefore
        // solved independently of each other within a sub-step.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) System->Matrix[(base + r) * n + base + c] = k.M[r][c];
        System->RightHandSide[base + 0] = -b.X;
        System->RightHandSide[base + 1] = -b.Y;
        System->RightHandSide[base + 2] = -b.Z;
    }

    // Every block is solved before any force is applied, so a singular joint fails the call with
    // the force sums unchanged, though the world anchors have already been updated.
    for (std::int32_t j = 0; j < System->JointCount; ++j)
        if (!phl::SolveBlock(System->Matrix, n, 3 * j, System->RightHandSide, System->Solution)) {
            phl::Fail(__LINE__, "Singular physics joint");
            return 0;
        }

    for (std::int32_t j = 0; j < System->JointCount; ++j) {
        kvPhysicsJoint* joint = System->Joints[j];
        const float* l = System->Solution + 3 * j;
        kvVector3 lambda = {l[0], l[1], l[2]};
        // Nothing has moved since the matrix was built, so this is the same arm the equation used.
        // ApplyForce expects just this arm and not the anchor's world position.
        kvVector3 arm = phl::Arm(joint->Object1, joint->AnchorOffset1, s);
        kvPhysicsObject_ApplyForce(joint->Object1, &lambda, &arm, 0, s);
        if (joint->Kind == kvPhysicsJoint_Ball) {
            arm = phl::Arm(joint->Object2, joint->AnchorOffset2, s);
            // Equal and opposite forces keep the pair's total momentum unchanged. The sign is
            // flipped in place, so the first object has to be served before this.
            kvVector3_Negate(&lambda);
            kvPhysicsObject_ApplyForce(joint->Object2, &lambda, &arm, 0, s);
        }
    }
    return 1;
}
