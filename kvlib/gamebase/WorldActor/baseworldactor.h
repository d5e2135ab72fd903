// The base of every object in a world's actor table: its identity (id and type mask),
// its link to the shared context and the world grid, its placement, the lock that
// guards the hand-over of queued update messages, the generic message entry and the
// relay of updates to the other stations. The context's role flags pick the branch
// that runs, so one class serves client and server.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/component.h"
#include "gamebase/gridactor.h"
#include "platform/win32/kernel.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
struct NETMESSAGE;

// Type-mask bits the world reads.
constexpr std::uint16_t WATYPE_PLAYER = 4;
constexpr std::uint16_t WATYPE_SPECTATOR = 64;
constexpr std::uint16_t WATYPE_STATIC = 128;
constexpr std::uint16_t WATYPE_ANNOUNCEDREMOVAL = 0xFF80;  // any of these: a server announces the removal
constexpr std::uint16_t WATYPE_NOPRERENDER = 0x200;
constexpr std::uint16_t WATYPE_NOFRAME = 0x400;

// Interface kinds of QueryInterface.
constexpr std::uint32_t WAINTERFACE_COMPONENT = 1;
constexpr std::uint32_t WAINTERFACE_OBJECT = 2;
constexpr std::uint32_t WAINTERFACE_ACTOR = 3;
constexpr std::uint32_t WAINTERFACE_CHARACTER = 4;

// Base message codes of ProcessMessage.
constexpr std::uint32_t WAMSG_PREPARE = 0;
constexpr std::uint32_t WAMSG_ZONEFLAG = 500;
constexpr std::uint32_t WAMSG_DEBUGLEVEL = 6100;
constexpr std::uint32_t WAMSG_PLAYERREMOVED = 8007;

// The root interface; it holds nothing.
class WORLDACTOR : public GRIDACTOR {
public:
    ~WORLDACTOR() override = default;
};

class BASEWORLDACTOR : public WORLDACTOR, public COMPONENT {
public:
    // A null context is allowed (tests, the factory's probes): no relaying, zone flag 0.
    explicit BASEWORLDACTOR(HOSTCONTEXT* context);
    ~BASEWORLDACTOR() override;  // deletes the lock; the grid node unlinks itself

    // The virtual operations in the order the world drives them.
    virtual bool OnTouch(float time, BASEWORLDACTOR* other, void* collision);
    virtual void Update(float previousFrameTime, float dt);
    virtual void SyncVisual(float worldTime);
    // A network message {length, data, station}; true when handled. See the .cpp.
    virtual bool OnUpdateMessage(NETMESSAGE* message);
    // Hands each queued message of the list to OnUpdateMessage under the actor lock;
    // handled ones leave the list and are deleted (the list owns NETMESSAGE nodes whose
    // data was allocated with new[]).
    virtual void DrainMessages(LIST* messages);
    bool SendUpdate(BYTE station) override;  // the base sends nothing
    // Sends the message to every active station 1-254 but the owner (the id's low byte,
    // none with options bit 1) and the local one. Answers false.
    virtual bool Broadcast(NETMESSAGE* message, BYTE byte, std::uint16_t flags, std::uint32_t options);
    virtual std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data);
    virtual void PreRender(float time, float step);
    virtual void FillVector(float value, kvVector3* vector);
    void SetPosition(const kvVector3& newPosition) override;
    virtual void PlaceAt(float value, const kvVector3& newPosition);
    virtual bool SetTime(float seconds);
    virtual kvTransform* GetTransform();
    virtual bool GetPlacement(kvTransform* out);
    const kvVector3& GetPosition() const override;
    virtual void GetVelocity(kvVector3* out) const;
    virtual void SetVelocity(const kvVector3& newVelocity);
    virtual void GetBounds(kvVector3** minimum, kvVector3** maximum);
    void* QueryInterface(std::uint32_t kind) override;
    // payload: the bytes after the class byte; message: the whole update.
    virtual bool DecodeUpdate(const BYTE* payload, std::int32_t length, const BYTE* message);
    virtual std::int32_t WriteExtra(BYTE* out);

    // The zone flag of message 500: bit 4 of the context's world flags, or 0 when
    // gameplay setting 29 exists with a value other than 1.
    std::int32_t GetZoneFlag() const;

    std::uint32_t GetId() const { return id; }
    void SetId(std::uint32_t newId) { id = newId; }
    HOSTCONTEXT* GetContext() const { return context; }
    BYTE GetDebugLevel() const { return debugLevel; }
    float GetRenderTime() const { return renderTime; }
    CRITICAL_SECTION* GetLock() { return &lock; }

protected:
    std::uint32_t id = 0;
    HOSTCONTEXT* context;
    float renderTime = 0.0f;
    float timeA = 0.0f;  // both set by SetTime; subclasses keep their own timing in them
    float timeB = 0.0f;
    BYTE debugLevel = 2;
    CRITICAL_SECTION lock;
    kvVector3 boxMin{0, 0, 0};
    kvVector3 boxMax{0, 0, 0};
    kvVector3 lastValidPosition{0, 0, 0};
    kvTransform transform{};
    kvVector3 velocity{0, 0, 0};
};
