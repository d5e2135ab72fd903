// The world-effect interface: the world manager advances each effect once per frame with
// the camera transform and the world time, and deletes it when its update answers false.
// The effects subsystem's own work adds the effects; the world keeps only the interface.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "gamebase/component.h"

struct HOSTCONTEXT;
struct kvWorld;

class WORLDGFX {
public:
    virtual ~WORLDGFX() = default;
    virtual bool Receive(std::int32_t id, std::int32_t size, void* data) = 0;
    // time: the absolute world time in seconds. False: the effect has ended.
    virtual bool Update(const kvTransform* camera, float time) = 0;
    virtual void SetPosition(const kvVector3* position) = 0;
    virtual const kvVector3* GetPosition() = 0;
    virtual bool SetTime(float seconds) = 0;
    virtual void Stop() = 0;
    virtual void* QueryInterface(std::int32_t kind) = 0;
};

// Defaults for every operation; kind 1 answers the component part, 7 the effect.
class BASEWORLDGFX : public WORLDGFX, public COMPONENT {
public:
    BASEWORLDGFX(HOSTCONTEXT* context, float time);
    ~BASEWORLDGFX() override = default;

    bool Receive(std::int32_t, std::int32_t, void*) override { return false; }
    bool Update(const kvTransform*, float) override { return true; }
    void SetPosition(const kvVector3* newPosition) override { position = *newPosition; }
    const kvVector3* GetPosition() override { return &position; }
    bool SetTime(float seconds) override {
        time = seconds;
        return true;
    }
    void Stop() override { stopped = 1; }
    void* QueryInterface(std::int32_t kind) override;
    void* QueryInterface(std::uint32_t kind) override { return QueryInterface(static_cast<std::int32_t>(kind)); }

    float GetTime() const { return time; }
    bool IsStopped() const { return stopped != 0; }

protected:
    HOSTCONTEXT* context;
    kvWorld* world;  // the context's world manager's engine world at construction
    kvVector3 position{0, 0, 0};
    float time;
    std::uint8_t stopped = 0;
};
