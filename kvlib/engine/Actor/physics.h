// A small rigid-body simulator: boxes with mass and inertia, ball joints between two boxes
// or from a box to a fixed point, and a system that steps them. Everything runs in physics
// units, world positions times each object's physics scale. State arguments name one of an
// object's two state records (0 or 1); calls with any other state do nothing and give 0.
#pragma once

#include <cstdint>

#include "engine/Actor/mat3x3.h"
#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

struct kvPhysicsState {
    kvTransform Transform;       // translation relative to the object's origin
    kvVector3 LinearVelocity;    // physics units per second
    kvVector3 AngularVelocity;   // radians per second, body space
    kvVector3 Force;             // world space, gathered afresh every sub-step
    kvVector3 PersistentForce;   // kept across sub-steps until the end of an iteration
    kvVector3 Torque;            // world space
    kvVector3 PersistentTorque;
    kvQuat Orientation;          // the rotation of Transform
};

struct kvPhysicsObject {
    float Mass;
    float InverseMass;
    kvVector3 Origin;         // creation location × physics scale
    Mat3x3 Inertia;           // body space
    Mat3x3 InverseInertia;
    std::int32_t Gravity;          // nonzero: gravity acts every sub-step
    std::int32_t PersistentForces;  // nonzero: the persistent force and torque act
    float LinearDamping;       // taken off the velocities every sub-step, 0..1
    float AngularDamping;
    std::int32_t ActiveState;  // the state record last written
    kvPhysicsState States[2];
    float PhysicsScale;
};

constexpr std::int32_t kvPhysicsJoint_FixedPoint = 0;  // object 1 held to a fixed point
constexpr std::int32_t kvPhysicsJoint_Ball = 1;        // objects 1 and 2 held together

struct kvPhysicsJoint {
    std::int32_t Kind;
    kvVector3 AnchorOffset1;  // anchor − object 1 position, body space
    kvVector3 AnchorOffset2;  // ball: anchor − object 2 position, body space; fixed point: the point itself
    kvVector3 WorldAnchor1;   // where the anchor is now on object 1, written by every solve
    kvVector3 WorldAnchor2;   // ... and on object 2 (ball joints)
    kvPhysicsObject* Object1;
    kvPhysicsObject* Object2;  // null for a fixed-point joint
    float TimeConstant;        // how fast joint errors are removed, seconds
};

// Objects and joints are not owned by the system.
struct kvPhysicsSystem {
    std::int32_t RowCount;  // 3 per joint
    float* Matrix;          // RowCount × RowCount, row after row
    float* Solution;
    float* RightHandSide;
    std::int32_t ObjectCount;
    std::int32_t JointCount;
    kvPhysicsObject** Objects;
    kvPhysicsJoint** Joints;
    std::int32_t ActiveState;
    std::int32_t Parity;  // starts at 1, flips with every sub-step
};

// A box from BoxMin to BoxMax (world units) at Location. Null when memory runs out, or
// for a mass or physics scale that is not a positive number.
kvPhysicsObject* kvPhysicsObject_Create(const kvVector3* Location, float Mass, std::int32_t Gravity,
                                        std::int32_t PersistentForces, float LinearDamping, float AngularDamping,
                                        const kvVector3* BoxMin, const kvVector3* BoxMax, float PhysicsScale);
int kvPhysicsObject_Destroy(kvPhysicsObject** Object);  // frees it and clears the pointer; 1
// Point is relative to the object's position, in world orientation; the torque is Point × Force.
int kvPhysicsObject_ApplyForce(kvPhysicsObject* Object, const kvVector3* Force, const kvVector3* Point,
                               std::int32_t Persistent, std::int32_t State);
void kvPhysicsObject_ClearPersistentForce(kvPhysicsObject* Object, std::int32_t State);
void kvPhysicsObject_ClearPersistentTorque(kvPhysicsObject* Object, std::int32_t State);
// Damps the velocities of State and gathers gravity and the persistent force afresh.
int kvPhysicsObject_PrepareStep(kvPhysicsObject* Object, std::int32_t State);
// Writes the other state from State over TimeStep seconds, carrying the persistent force and
// torque along; its per-step force and torque are left as they are.
int kvPhysicsObject_Integrate(kvPhysicsObject* Object, float TimeStep, std::int32_t State);
std::int32_t kvPhysicsObject_GetActiveState(const kvPhysicsObject* Object);
void kvPhysicsObject_GetLocation(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State);     // world units
void kvPhysicsObject_GetRawLocation(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State);  // physics units
// The movement since creation: the origin is not added; the translation is in world units.
void kvPhysicsObject_GetTransform(const kvPhysicsObject* Object, kvTransform* Out, std::int32_t State);
void kvPhysicsObject_GetRawTransform(const kvPhysicsObject* Object, kvTransform* Out, std::int32_t State);
void kvPhysicsObject_GetLinearVelocity(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State);
void kvPhysicsObject_SetLinearVelocity(kvPhysicsObject* Object, const kvVector3* Velocity, std::int32_t State);
void kvPhysicsObject_GetAngularVelocity(const kvPhysicsObject* Object, kvVector3* Out, std::int32_t State);
void kvPhysicsObject_GetInertia(const kvPhysicsObject* Object, Mat3x3* Out);
void kvPhysicsObject_GetInverseInertia(const kvPhysicsObject* Object, Mat3x3* Out);
float kvPhysicsObject_GetInverseMass(const kvPhysicsObject* Object);
float kvPhysicsObject_GetPhysicsScale(const kvPhysicsObject* Object);

// Anchor in world units; the time constant is 4 × TimeValue. Null for a ball joint without
// two different objects, a fixed-point joint without object 1, any other kind, or a
// TimeValue that is not a positive number.
kvPhysicsJoint* kvPhysicsJoint_Create(std::int32_t Kind, const kvVector3* Anchor, float TimeValue,
                                      kvPhysicsObject* Object1, kvPhysicsObject* Object2, float PhysicsScale);
int kvPhysicsJoint_Destroy(kvPhysicsJoint** Joint);  // frees it and clears the pointer; 1
kvPhysicsObject* kvPhysicsJoint_GetObject1(const kvPhysicsJoint* Joint);
kvPhysicsObject* kvPhysicsJoint_GetObject2(const kvPhysicsJoint* Joint);
void kvPhysicsJoint_GetAnchorOffset1(const kvPhysicsJoint* Joint, kvVector3* Out);
void kvPhysicsJoint_GetAnchorOffset2(const kvPhysicsJoint* Joint, kvVector3* Out);
void kvPhysicsJoint_GetWorldAnchor1(const kvPhysicsJoint* Joint, kvVector3* Out);
void kvPhysicsJoint_GetWorldAnchor2(const kvPhysicsJoint* Joint, kvVector3* Out);
void kvPhysicsJoint_SetWorldAnchor1(kvPhysicsJoint* Joint, const kvVector3* Anchor);
void kvPhysicsJoint_SetWorldAnchor2(kvPhysicsJoint* Joint, const kvVector3* Anchor);
float kvPhysicsJoint_GetTimeConstant(const kvPhysicsJoint* Joint);

kvPhysicsSystem* kvPhysicsSystem_Create();                // empty; null when memory runs out
int kvPhysicsSystem_Destroy(kvPhysicsSystem** System);    // frees the solver storage; 1
int kvPhysicsSystem_AddObject(kvPhysicsSystem* System, kvPhysicsObject* Object);  // 0 when the array cannot grow
// Rebuilds the solver storage for every joint; 0, with the system as it was, on failure.
int kvPhysicsSystem_AddJoint(kvPhysicsSystem* System, kvPhysicsJoint* Joint);
// Steps by TimeStep seconds, capped at 0.03: five equal sub-steps with joints, one without.
// 0 when a constraint block is singular; the sub-steps already taken stay taken.
int kvPhysicsSystem_Iterate(kvPhysicsSystem* System, float TimeStep);
// Sets the joint forces of the active state's sub-step; 0 when a block is singular.
int kvPhysicsSystem_SolveConstraints(kvPhysicsSystem* System);
