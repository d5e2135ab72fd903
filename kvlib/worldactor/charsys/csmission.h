// A mission as the character record holds it: the record keeps its missions in a
// list, feeds them events and lets them go when they end. CS_BASEMISSION
// (basemission.h) is the one kind there is. Temporary effects are cs_tempeffect.h.
#pragma once

#include <cstdint>

#include "host/basehost.h"
#include "worldactor/charsys/cs_tempeffect.h"

class CS_MISSION;

// What FindParticipant tells of a matched source NPC or NPC slot.
struct CS_MISSIONPARTICIPANT {
    const char* dialogScript = nullptr;  // a slot's MissionNpcs DialogScript; null for the source
    std::int32_t sourceValue = 0;        // the source NPC's definition value
    std::int32_t dialogState = 0;
    std::uint32_t missionId = 0;
    CS_MISSION* mission = nullptr;
    std::uint8_t isSource = 0;
};

class CS_MISSION : public LOCALRECEIVER {
public:
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override = 0;
    ~CS_MISSION() override = default;
    // 2 when the mission has just succeeded, else 0.
    virtual std::int32_t Update() = 0;
    virtual void OnEvent(std::int32_t type, std::int32_t size, void* data) = 0;
    virtual void OnWorldReply(std::int32_t type, std::int32_t size, const void* data) = 0;
    virtual bool FindParticipant(std::int32_t worldId, std::int32_t npcWorldId, std::int32_t npcId,
                                 CS_MISSIONPARTICIPANT* out) = 0;
    virtual bool GetText(std::int32_t kind, char* buffer, std::int32_t size) = 0;
    virtual std::uint32_t GetId() const = 0;
    virtual std::uint8_t GetState() const = 0;
    virtual std::uint32_t GetDefinitionId() const = 0;
    // The network record: bytes written, and bytes read.
    virtual std::int32_t WriteUpdate(std::uint8_t* buffer, std::int32_t size) = 0;
    virtual std::int32_t ReadUpdate(const std::uint8_t* record, std::int32_t size) = 0;
    virtual void AddRef() = 0;
    // The record's hold on it ends; the mission goes when no one holds it.
    virtual void Release() = 0;
    // The text with its "%" commands expanded: the length written.
    virtual std::int32_t ExpandText(const char* source, char* destination, std::int32_t size) = 0;
    // A mission that waits for the player's confirmation before it is listed.
    virtual bool IsPendingType() const { return false; }
};
