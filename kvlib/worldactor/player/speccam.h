// Fixed surveillance cameras and the controller that watches a world through them.
//
// SPECCAM is a world effect made from a world's "Spectator" entities: a camera body
// that swings slowly to and fro about its yaw. Every camera keeps itself in one
// program-wide list, in creation order. CTRLSPECCAM is a local controller (kind 24 of
// the actor factory) that looks through one camera at a time: Space steps to the next,
// Escape, Control or a mouse button ends the view, and the screen shows a corner frame,
// a blinking indicator and a burst of noise after each switch. A camera that leaves the
// list hands its viewers on to the next camera (or, being the only one, lets them leave).
// Both record their constructor's arguments as the factory's stand-ins do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Engine/vecmath.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/standin.h"

class ACTOROBJECT;
class CTRLSPECCAM;
class TEXTURERSCMGR;
class WORLDMGR;
struct kvBitmap;

// The spawn record of a camera, as the world file stores it.
struct SPECCAMRECORD {
    float position[3];
    float angles[3];  // pitch, yaw, roll (degrees)
    float amplitude;  // of the swing (degrees)
};
static_assert(sizeof(SPECCAMRECORD) == 28);

class SPECCAM : public BASEWORLDGFX, public STANDIN {
public:
    static constexpr std::size_t RecordSize = sizeof(SPECCAMRECORD);
    static constexpr WORD BodyResource = 100;
    static constexpr WORD BodySection = 3;
    static constexpr float BodyScale = 2.2f;
    static constexpr std::int32_t RenderFlagsIdle = 1;
    static constexpr std::int32_t RenderFlagsViewed = 2;

    // The record is copied: the world's entity block may go before the camera does. A
    // short record is filled up with zeros, and values that are not finite become 0.
    SPECCAM(HOSTCONTEXT* context, STANDINRECORD record);
    ~SPECCAM() override;  // leaves the list and hands its viewers on
    SPECCAM(const SPECCAM&) = delete;
    SPECCAM& operator=(const SPECCAM&) = delete;

    // The swing at time t (seconds), the body posed; false once removed.
    bool Update(const kvTransform* camera, float time) override;
    // Removes the camera: it leaves the list now and the world drops it at its next update.
    void Stop() override;

    // The camera list.
    static SPECCAM* First();
    static SPECCAM* Last();
    SPECCAM* Next() const { return next; }
    SPECCAM* Previous() const { return previous; }
    // The camera after this one, the first after the last; null when this one has left.
    SPECCAM* Following() const;

    const SPECCAMRECORD& GetRecord() const { return record; }
    const kvVector3& GetCameraPosition() const { return position; }
    float GetSwing() const { return swing; }
    bool IsRemoved() const { return removed != 0; }
    bool IsListed() const { return listed; }
    ACTOROBJECT* GetBody() const { return body.get(); }
    void SetViewed(bool viewed);

private:
    void Link();
    void Unlink();

    SPECCAMRECORD record{};
    std::unique_ptr<ACTOROBJECT> body;
    float swing = 0.0f;
    std::uint8_t removed = 0;
    bool listed = false;
    SPECCAM* next = nullptr;
    SPECCAM* previous = nullptr;
};

class CTRLSPECCAM : public CTRLACTOR, public BASEWORLDACTOR, public STANDIN {
public:
    static constexpr std::uint32_t ActorId = 1535;
    static constexpr std::uint16_t TypeMask = WATYPE_SPECTATOR;
    static constexpr std::int32_t CategoryField = 19;
    static constexpr std::int32_t NetworkClass = 1;
    static constexpr WORD BitmapGroup = 3;
    static constexpr WORD CornerBitmap = 20;
    static constexpr WORD IndicatorBitmap = 21;
    static constexpr WORD NoiseBitmaps[2] = {22, 23};
    static constexpr float SwitchSeconds = 0.3f;  // Space is looked at no more often
    static constexpr float SwitchNoiseSeconds = 0.4f;
    static constexpr int SpaceKey = 0x20;
    static constexpr int EscapeKey = 0x1B;
    static constexpr int ControlKey = 0x11;
    static constexpr int NoiseTile = 128;

    explicit CTRLSPECCAM(HOSTCONTEXT* context);
    ~CTRLSPECCAM() override;
    CTRLSPECCAM(const CTRLSPECCAM&) = delete;
    CTRLSPECCAM& operator=(const CTRLSPECCAM&) = delete;

    // CTRLACTOR
    bool PostFrame(float unused, float time) override;  // draws the overlay; always true
    bool Receive(std::uint32_t, std::int32_t, void*) override { return false; }
    bool AddToWorld() override;
    bool RemoveFromWorld() override;
    bool MakeCurrent() override;
    bool IsCurrent() const override;
    bool PreFrame(float time, float dt) override;  // the keys and the mouse; true
    void* QueryInterface(std::uint32_t kind) override;

    // BASEWORLDACTOR
    // Leaving (no camera, or leave set): asks the screen to end this controller, every
    // frame until it does. Otherwise the keys and the mouse.
    void Update(float time, float dt) override;
    std::int32_t ProcessMessage(std::uint32_t, std::int32_t, void*) override { return 0; }
    bool OnUpdateMessage(NETMESSAGE*) override { return false; }
    bool SendUpdate(BYTE) override { return false; }
    // The eye through the current camera; identity and false without one.
    bool GetPlacement(kvTransform* out) override;

    SPECCAM* GetCamera() const { return camera; }
    bool IsLeaving() const { return camera == nullptr || leave != 0; }
    float GetNoiseStart() const { return noiseStart; }
    float GetNoiseDuration() const { return noiseDuration; }
    float GetLastSwitch() const { return lastSwitch; }

    // The camera went from the list: its viewers move on to the one it names (or none).
    static void CameraLeaving(SPECCAM* leaving, SPECCAM* successor);

private:
    void Switching(float now);
    void LookThrough(SPECCAM* next);
    void DrawNoise(float time);

    SPECCAM* camera = nullptr;  // not owned; a camera leaving the list moves it on
    std::uint8_t leave = 0;
    kvBitmap* bitmaps[4] = {};  // 20, 21, 22, 23 of group 3
    float lastSwitch = 0.0f;
    float noiseStart = 0.0f;
    float noiseDuration = 1.0f;
    // The references taken, on the entries that served them (a missing id is served by
    // its group's index 0).
    TEXTURERSCMGR* textures = nullptr;
    bool counted[4] = {};
    WORD servedIndex[4] = {};
    WORD servedSection[4] = {};
    WORLDMGR* listedIn = nullptr;  // the world AddToWorld put it in, under listedId
    std::uint32_t listedId = 0;
    CTRLSPECCAM* nextViewer = nullptr;  // the chain of live controllers
};
