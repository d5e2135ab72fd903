// The camera of camera-edit mode: a world actor that the offline client controls in
// place of a player. It plays the world's camera set: in its pre-render step it fires
// the events of the current flight that the step passes over (through the world's
// triggers) and then moves its eye along the flight. The camera-path editor selects the
// flight and sets its time; its callbacks place the camera through SetPosition and
// FillVector. Escape ends the screen, as for the player. It records its constructor's
// arguments as the factory's stand-ins do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/standin.h"

class CAMERASET;

class CAMERAACTOR : public BASEWORLDACTOR, public CTRLACTOR, public INPUTOBJECT, public STANDIN {
public:
    static constexpr std::size_t RecordSize = 16;  // {const kvVector3* start; CAMERASET* set}
    static constexpr int EscapeKey = 27;

    // (context, actor id, 16-byte record). The set the record points to is played only
    // when it is the context's camera set: any other address is not trusted.
    CAMERAACTOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record);
    ~CAMERAACTOR() override;
    CAMERAACTOR(const CAMERAACTOR&) = delete;
    CAMERAACTOR& operator=(const CAMERAACTOR&) = delete;

    // INPUTOBJECT: Escape is remembered for the next frame.
    BYTE OnInput() override;

    // BASEWORLDACTOR
    // The camera step: the current flight's events in [set time, set time + step) go to
    // the world's triggers, then the set plays on by the step and the eye takes the
    // flight's pose. A flight without keys leaves the eye where it is.
    void PreRender(float time, float step) override;
    // Takes the vector as the camera's angles (pitch, yaw, roll in degrees).
    void FillVector(float value, kvVector3* vector) override;
    // The eye, camera to world: the flight's pose, or the position and angles set last.
    bool GetPlacement(kvTransform* out) override;
    // Also the CTRLACTOR query.
    void* QueryInterface(std::uint32_t kind) override;

    // CTRLACTOR
    bool PostFrame(float unused, float time) override;  // false once Escape was typed
    // Placement messages move the camera and 152 answers its position; it takes no
    // other message.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    bool AddToWorld() override { return inWorld = true; }
    bool RemoveFromWorld() override {
        inWorld = false;
        return true;
    }
    bool MakeCurrent() override { return started = true; }
    bool IsCurrent() const override { return started; }
    bool PreFrame(float, float) override { return true; }  // the camera moves in PreRender

    CAMERASET* GetCameraSet() const { return cameraSet; }
    const kvVector3& GetAngles() const { return angles; }
    bool IsInWorld() const { return inWorld; }

private:
    void SetAngles(const kvVector3& newAngles);
    void FireEvents(float from, float to);

    CAMERASET* cameraSet = nullptr;  // the world's; null plays nothing
    kvVector3 angles{0, 0, 0};
    kvTransform rotation{1, 0, 0, 0, 1, 0, 0, 0, 1, kvVector3{0, 0, 0}};  // of the eye; no translation
    bool started = false;
    bool inWorld = false;
    bool escapeTyped = false;
};
