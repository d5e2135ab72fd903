// A mission: a MissionBases row bound to the player and to up to four NPCs in the
// world, with up to eight targets and an optional limit in game hours. It decides when
// targets are done and when it succeeds or fails, tells the player, travels as a
// network record and expands its texts' "%" commands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/object.h"
#include "gamebase/component.h"
#include "worldactor/charsys/csmission.h"

class BASEWORLDACTOR;
struct HOSTCONTEXT;

namespace mission {
constexpr std::int32_t NpcSlots = 4;
constexpr std::int32_t TargetSlots = 8;
constexpr std::int32_t SourceSlot = 4;  // "slot 4" names the source NPC
constexpr std::int32_t MaxNesting = 8;  // "%" commands inside arguments, levels deep
constexpr std::int32_t NoLimit = -1;
constexpr std::size_t RecordSize = 28;  // a mission record
constexpr std::size_t EntrySize = 16;   // a mission entry: a network record in short

enum State : std::uint8_t { Placed = 0, Created = 1, Running = 2, Failed = 3, Succeeded = 4 };

// Network record kinds: 132 and 133 read, 134 read and written.
constexpr std::uint8_t RecordKindOld = 132;
constexpr std::uint8_t RecordKindDated = 133;
constexpr std::uint8_t RecordKind = 134;

// The game host's local message for NPCs: kinds 1 (candidates), 5 (chosen), 9 (hold).
constexpr std::uint32_t HostNpcMessage = 6005;
constexpr std::uint8_t HostAskCandidates = 1;
constexpr std::uint8_t HostNpcChosen = 5;
constexpr std::uint8_t HostHoldNpc = 9;

// World replies.
constexpr std::int32_t ReplyCandidates = 4;
constexpr std::int32_t ReplyPlaced = 6;
constexpr std::int32_t ReplyNpcDied = 10;
constexpr std::int32_t ReplyIdChange = 11;
constexpr std::int32_t ReplyNotInDatabase = 13;

bool IsCountingType(std::int32_t type);  // 2, 4, 5, 9, 11
// A text of the data used as a format for one number: only its first integer
// conversion is filled, anything else is copied as it stands. Zero-terminated within
// size; the characters written.
std::int32_t FormatNumber(char* buffer, std::int32_t size, const char* format, std::int32_t number);
}  // namespace mission

// A mission record (28 bytes, little-endian): mission id, definition id, source kind
// (one byte and three spare), source world id, source NPC world id, source NPC id,
// name seed.
struct CS_MISSIONRECORD {
    std::uint32_t missionId = 0;
    std::uint32_t definitionId = 0;
    std::uint8_t sourceKind = 0;
    std::int32_t sourceWorldId = -1;
    std::int32_t sourceNpcWorldId = -1;
    std::int32_t sourceNpcId = 0;
    std::int32_t nameSeed = 0;

    static CS_MISSIONRECORD FromBytes(std::span<const std::byte> bytes);
    std::array<std::byte, mission::RecordSize> ToBytes() const;
};

// A network record to build from; the bytes read come back in `read`.
struct CS_MISSIONUPDATE {
    const std::uint8_t* bytes = nullptr;
    std::int32_t size = 0;
    std::int32_t read = 0;
};

struct CS_MISSIONNPC {
    std::int32_t npcId = 0;
    const char* dialogScript = nullptr;  // the definition's text
    std::int32_t requestSerial = 0;
    std::int32_t worldId = -1;
    std::int32_t npcWorldId = -1;
    std::int32_t worldValue = 0;
    std::int32_t placement = -1;
    std::int32_t nameSeed = 0;
    std::int32_t dialogState = 0;
    std::uint8_t fixed = 0;  // matched by NPC id, never placed

    bool HasWorldIds() const { return worldId != -1 && npcWorldId != -1; }
};

struct CS_MISSIONTARGET {
    std::int32_t type = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    std::int32_t counter = 0;
    std::uint8_t done = 0;
    std::uint8_t touched = 0;
};

class CS_BASEMISSION : public CS_MISSION, public COMPONENT, public MEMOBJECT {
public:
    // From a network record (the bytes read are stored back), completed from the
    // definition of the id it names.
    CS_BASEMISSION(HOSTCONTEXT* context, CS_MISSIONUPDATE& update);
    // From a mission record: built fresh from its definition, the clock started now.
    CS_BASEMISSION(HOSTCONTEXT* context, const CS_MISSIONRECORD& record);
    // The component factory's form: a 28-byte mission record, or a 16-byte entry read
    // as a network record. Anything else makes a failed, empty mission.
    CS_BASEMISSION(HOSTCONTEXT* context, std::span<const std::byte> record);
    ~CS_BASEMISSION() override;
    CS_BASEMISSION(const CS_BASEMISSION&) = delete;
    CS_BASEMISSION& operator=(const CS_BASEMISSION&) = delete;

    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;
    std::int32_t Update() override;
    void OnEvent(std::int32_t type, std::int32_t size, void* data) override;
    void OnWorldReply(std::int32_t type, std::int32_t size, const void* data) override;
    bool FindParticipant(std::int32_t worldId, std::int32_t npcWorldId, std::int32_t npcId,
                         CS_MISSIONPARTICIPANT* out) override;
    bool GetText(std::int32_t kind, char* buffer, std::int32_t size) override;
    std::uint32_t GetId() const override { return missionId; }
    std::uint8_t GetState() const override { return state; }
    std::uint32_t GetDefinitionId() const override { return definitionId; }
    std::int32_t WriteUpdate(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t ReadUpdate(const std::uint8_t* record, std::int32_t size) override;
    void AddRef() override { ++refCount; }
    void Release() override;
    std::int32_t ExpandText(const char* source, char* destination, std::int32_t size) override;

    void* QueryInterface(std::uint32_t kind) override;

    void Succeed();
    void Fail();
    // Hours since the clock started, from year, day of year and hour.
    std::int32_t HoursSinceStart();
    void RestartClock();
    // The NPC's shown name (seed for the generated part).
    std::string NpcName(std::int32_t npcId, std::int32_t seed) const;

    // Read access for the windows, the markers and tests; null for an empty slot or an
    // index out of range.
    const CS_MISSIONNPC* GetNpc(std::int32_t slot) const;
    const CS_MISSIONTARGET* GetTarget(std::int32_t index) const;
    std::int32_t GetHoursToComplete() const { return hoursToComplete; }
    std::uint16_t GetStartDay() const { return startDay; }
    std::uint16_t GetStartYear() const { return startYear; }
    std::uint16_t GetStartHour() const { return startHour; }
    std::int32_t GetSourceWorldId() const { return sourceWorldId; }
    std::int32_t GetSourceNpcWorldId() const { return sourceNpcWorldId; }
    std::int32_t GetSourceNpcId() const { return sourceNpcId; }
    std::int32_t GetSourceNameSeed() const { return sourceNameSeed; }
    std::uint8_t GetSourceKind() const { return sourceKind; }
    std::int32_t GetSourceDialogState() const { return sourceDialogState; }
    std::uint8_t IsFromDatabase() const { return fromDatabase; }
    std::int32_t GetRefCount() const { return refCount; }
    BASEWORLDACTOR* GetPlayer() const { return player; }

private:
    void BuildFromDefinition();
    void CompleteFromDefinition();
    void RequestNextNpc();
    void CheckAlive();
    void CheckDone();
    void FinishTarget(std::int32_t index);
    void OnKill(void* data, std::int32_t size);
    void OnItem(const void* data, std::int32_t size);
    void OnNpcKilled(std::int32_t slot);
    void ChooseCandidate(const void* data, std::int32_t size);
    bool MatchesSlot(std::int32_t slot, std::int32_t npcWorldId, std::int32_t worldId, std::int32_t npcId) const;
    bool MatchesKind(std::int32_t value, std::int32_t npcId) const;
    bool ActorAccepts(std::int32_t npcWorldId, std::int32_t value) const;
    void ShowProgress(std::int32_t count);
    void Report(std::uint8_t kind, const void* data, std::uint16_t length);
    void ShowSystemText(std::int32_t id, std::int32_t group);
    void ShowSystemLine(const char* text);
    void PlaySound(std::uint16_t soundId);
    void TellHost(std::uint8_t kind, std::int32_t first, std::int32_t second);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool IsAuthority() const;
    bool IsServer() const;
    bool IsClient() const;
    const char* Text(std::int32_t id, std::int32_t group) const;
    std::string WorldName(std::int32_t worldId) const;

    // The "%" command expansion (basemission_text.cpp).
    struct EXPANSION;
    void ExpandInto(EXPANSION& run, std::size_t end, std::string& out, std::int32_t depth);
    std::int32_t ExpandCommand(EXPANSION& run, std::string& out, std::int32_t depth);
    std::int32_t ParseArgument(EXPANSION& run, std::int32_t depth);
    void SkipCommand(EXPANSION& run);
    std::string TimeLeft();

    HOSTCONTEXT* context;
    std::uint8_t fromDatabase = 0;
    std::uint8_t state = mission::Created;
    std::uint32_t missionId = 0;
    std::uint32_t definitionId = 0;
    std::uint8_t sourceKind = 0;
    std::int32_t sourceWorldId = -1;
    std::int32_t sourceNpcWorldId = -1;
    std::int32_t sourceNpcId = 0;
    std::int32_t sourceNameSeed = 0;
    std::int32_t sourceValue = 0;
    std::uint16_t startDay = 0;
    std::uint16_t startYear = 0;
    std::uint16_t startHour = 0;
    std::int32_t descriptionId = 0;
    std::int32_t sourceDialogState = 0;
    std::uint16_t sourceExtra = 0;  // carried on the wire
    std::int32_t hoursToComplete = mission::NoLimit;
    std::int32_t moneyReward = 0;
    std::int32_t expReward = 0;
    std::int32_t skillExpReward = 0;
    BASEWORLDACTOR* player = nullptr;
    std::int32_t playerValue = 0;
    std::int32_t refCount = 1;
    std::int32_t npcRequestSerial = 0;
    std::int32_t flags = 0;
    std::array<std::unique_ptr<CS_MISSIONNPC>, mission::NpcSlots> npcs;
    std::array<std::unique_ptr<CS_MISSIONTARGET>, mission::TargetSlots> targets;
};
