// The item pointer: which world object lies under the cross-hair of a controller's eye.
// The controllers ask it every frame (Pick) and hand it the eye at each pre-render. This
// is the least of it: a line along the eye's forward direction, stopped by the world's
// geometry, to the nearest world actor whose box it crosses; the world-actor area's own
// work replaces the insides (the actors' own say on whether the line stops on them, and
// the pointed actor's record for the HUD) behind the same operations.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

class BASEWORLDACTOR;
struct HOSTCONTEXT;

class ITEMPOINTER {
public:
    // How far the line reaches: farther than any room of a world is deep, so whatever the
    // player sees ahead can be pointed at; the world-actor area's picker uses the same.
    static constexpr float Reach = 6000.0f;
    // Actors that are not drawn are not pointed at.
    static constexpr std::uint16_t HiddenMask = 0x2000;

    ITEMPOINTER(HOSTCONTEXT* context, BASEWORLDACTOR* owner);
    ITEMPOINTER(const ITEMPOINTER&) = delete;
    ITEMPOINTER& operator=(const ITEMPOINTER&) = delete;

    // The world actor under the cross-hair of the eye (camera to world: the line runs along
    // its forward vector from its translation), never the owner; null when the line reaches
    // nothing but geometry, or there is no world. The mode is the controller's pointer mode.
    BASEWORLDACTOR* Pick(const kvTransform& eye, std::uint8_t mode, float time);
    // Once per drawn frame: picks and remembers what is pointed at.
    void PreRender(const kvTransform& eye, std::uint8_t mode, float time);
    // Forgets what was pointed at and where the line hit.
    void Reset();

    HOSTCONTEXT* GetContext() const { return context; }
    BASEWORLDACTOR* GetOwner() const { return owner; }
    // What the last pre-render pointed at, looked up again by id: null when nothing was
    // or the actor has left the world since.
    BASEWORLDACTOR* GetPointed() const;
    std::uint32_t GetPointedId() const { return pointedId; }
    float GetPointTime() const { return pointTime; }
    std::uint8_t GetMode() const { return mode; }
    // Where the last pick's line stopped (on an actor's box or the geometry); unchanged
    // by a pick that reached nothing.
    bool HasHit() const { return hasHit; }
    const kvVector3& GetHitPosition() const { return hitPosition; }

private:
    HOSTCONTEXT* context;
    BASEWORLDACTOR* owner;
    bool pointing = false;
    std::uint32_t pointedId = 0;
    float pointTime = 0.0f;
    std::uint8_t mode = 0;
    bool hasHit = false;
    kvVector3 hitPosition{0, 0, 0};
};
