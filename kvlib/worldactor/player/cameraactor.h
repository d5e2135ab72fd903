// The camera a client screen controls in place of a player. Normally it plays the
// world's camera set: in its pre-render step it fires the events of the current flight
// that the step passes over (through the world's triggers) and then moves its eye along
// the flight. While the context's free-camera flag is set the user flies it instead:
// arrow keys move it, Delete and Page Down roll it, dragging with the left mouse button
// turns it. The camera-path editor selects the flight and sets its time; its callbacks
// place the camera through SetPosition and FillVector. Escape ends the screen, as for the
// player. It records its constructor's arguments as the factory's stand-ins do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/standin.h"

class CAMERASET;
class WORLDMGR;

class CAMERAACTOR : public BASEWORLDACTOR, public CTRLACTOR, public INPUTOBJECT, public STANDIN {
public:
    static constexpr std::size_t RecordSize = 16;  // {const kvVector3* start; CAMERASET* set}
    static constexpr int EscapeKey = 27;
    static constexpr float FlightSpeed = 300.0f;  // units a second
    static constexpr float RollRate = 100.0f;     // degrees a second
    static constexpr float PitchPerCount = 0.64f;
    static constexpr float YawPerCount = 0.48f;
    static constexpr float PitchLimit = 86.0f;

    // (context, actor id, 16-byte record). The set the record points to is played only
    // when it is the context's camera set: any other address is not trusted.
    CAMERAACTOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record);
    ~CAMERAACTOR() override;
    CAMERAACTOR(const CAMERAACTOR&) = delete;
    CAMERAACTOR& operator=(const CAMERAACTOR&) = delete;

    // INPUTOBJECT: Escape is remembered for the next frame.
    BYTE OnInput() override;

    // BASEWORLDACTOR
    void Update(float, float) override {}  // it moves in PreRender only
    std::int32_t ProcessMessage(std::uint32_t, std::int32_t, void*) override { return 0; }
    // The camera step, free flight while the context's free-camera flag is set; else: the current flight's events in [set time, set time + step) go to
    // the world's triggers, then the set plays on by the step and the eye takes the
    // flight's pose. A flight without keys, or no set at all, leaves the eye where it is.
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
    // Into and out of the context's world's actor table, when there is a world.
    bool AddToWorld() override;
    bool RemoveFromWorld() override;
    // The context's controlled actor; without a context only a flag of its own.
    bool MakeCurrent() override;
    bool IsCurrent() const override;
    bool PreFrame(float, float) override { return true; }  // the camera moves in PreRender

    CAMERASET* GetCameraSet() const { return cameraSet; }
    const kvVector3& GetAngles() const { return angles; }
    bool IsInWorld() const { return inWorld; }

private:
    void SetAngles(const kvVector3& newAngles);
    void FireEvents(float from, float to);
    void Playback(float step);
    void FreeFlight(float step);

    CAMERASET* cameraSet = nullptr;  // the world's; null plays nothing
    kvVector3 angles{0, 0, 0};
    kvTransform rotation{1, 0, 0, 0, 1, 0, 0, 0, 1, kvVector3{0, 0, 0}};  // of the eye; no translation
    bool started = false;
    WORLDMGR* listedIn = nullptr;  // the world whose actor table AddToWorld entered
    bool inWorld = false;
    bool escapeTyped = false;
    bool dragActive = false;  // the first frame of a drag only starts it
};
