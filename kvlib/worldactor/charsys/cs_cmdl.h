// The character command list. On the server every change the client must mirror is
// queued as one numbered command (16-bit ids, dense, wrapping after 65535) and the
// frame update packs the queue into character-system messages of type 19. The client
// parses the entries, keeps them in id order and applies each exactly once, in
// sequence, holding back whatever arrives before its predecessors.
//
// Packet: [u8 21][u16 actor id & 0x3FF][u8 37][u8 19] then entries back to back, each
// [u16 id][u8 wire type][fields] (listcommands.h); at most 744 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/list.h"

class CS_BASEITEMDATA;
class FULLCHARSYSTEM;
struct HOSTCONTEXT;

namespace cmdl {
constexpr std::uint16_t PacketLimit = 744;
constexpr std::uint16_t HeaderSize = 5;
constexpr std::uint16_t EntriesLimit = PacketLimit - HeaderSize;  // 739
// What one command may take: the first entry of a packet has the limit less its id.
constexpr std::uint16_t LargestCommand = EntriesLimit - 2;  // 737
// A new entry is begun only while this much of the limit is free.
constexpr std::uint16_t EntryReserve = 16;
// A waiting command this far or less behind the expected id is a repeat, deleted.
constexpr std::uint16_t OlderWindow = 32000;
constexpr std::uint8_t PacketType = 19;
constexpr std::uint32_t SendMessage = 205;  // to the player actor: the packet, or a size-0 probe
}  // namespace cmdl

// One command: a list node that unlinks itself when destroyed. The id travels in front
// of what Write produces; Write and Read handle the wire type byte and the fields.
class LISTCOMMAND : public LIST {
public:
    explicit LISTCOMMAND(std::uint16_t id = 0) : LIST(nullptr), id(id) {}
    ~LISTCOMMAND() override = default;
    LISTCOMMAND(const LISTCOMMAND&) = delete;
    LISTCOMMAND& operator=(const LISTCOMMAND&) = delete;

    // Bytes written, type byte first; 0 when the whole command does not fit the room.
    virtual std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const = 0;
    // Bytes taken from the type byte on; 0 when the data end before the command does.
    virtual std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) = 0;
    virtual void Apply(FULLCHARSYSTEM& owner) = 0;

    LISTCOMMAND* Next() const { return static_cast<LISTCOMMAND*>(next); }

    std::uint16_t id;
};

class CS_CMDL {
public:
    CS_CMDL();
    ~CS_CMDL();
    CS_CMDL(const CS_CMDL&) = delete;
    CS_CMDL& operator=(const CS_CMDL&) = delete;

    void Init(HOSTCONTEXT* context, FULLCHARSYSTEM* owner);
    // Destroys every command and clears pending.
    void Clear();

    // The Add operations: each numbers a command (sequence + 1) and queues it only on
    // the server; elsewhere the command is discarded.
    // Type 1 when entry is -1 (a new entry), else type 24 with the inventory index.
    void AddItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item, std::int32_t entry);
    void AddNewItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item) {
        AddItem(container, position, item, -1);
    }
    // Type 23 with the count when it is not 0, else type 2.
    void AddRemoveItem(std::uint8_t container, std::uint16_t position, std::uint16_t count);
    void AddMoveItem(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                     std::uint16_t toPosition, std::uint8_t flags);
    void AddMoveItemCnt(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                        std::uint16_t toPosition, std::uint16_t count, std::uint8_t flags);
    void AddSwapItemCnt(std::uint8_t fromContainer, std::uint16_t fromPosition, std::uint8_t toContainer,
                        std::uint16_t toPosition, std::uint16_t count, std::uint8_t flags);
    void AddSetMoney(std::int32_t money);
    void AddSetItemLoad(std::uint8_t container, std::uint16_t position, std::uint8_t load);
    void AddStartBuild(std::uint16_t subject, float duration, std::uint8_t type);
    void AddForceStartBuild(std::uint16_t subject, float duration, std::uint8_t type);
    void AddStopBuild();
    // At most 8 extra bytes travel (more are cut); the item is written, not taken over.
    void AddEndBuild(std::uint8_t type, std::uint8_t extraCount, const std::uint8_t* extra, std::uint8_t container,
                     std::uint16_t position, const CS_BASEITEMDATA* item);
    // sub-skill, its new value, the main skill's unspent points.
    void AddModifySubSkill(std::uint16_t subSkill, std::uint16_t value, std::uint16_t third);
    void AddSetActiveAmmoType(std::uint16_t container, std::uint16_t position, std::uint8_t ammoType);
    void AddActivateSlot(std::uint16_t slot);
    void AddSetItemQuality(std::uint8_t container, std::uint16_t position, std::uint8_t first, std::uint8_t second);
    void AddCommandAction(std::uint8_t action);
    void AddFractionAction(std::uint8_t action, std::uint8_t faction, std::uint16_t value, std::uint16_t fourth);
    void AddDeleteItem(std::uint8_t container, std::uint16_t position);
    void AddRestoreChar(const std::uint8_t* bytes, std::uint16_t length);
    // The wire carries a faction byte: an index above 255 is not queued.
    void AddSetFractionValue(std::uint16_t faction, float value);
    void AddSetItemGroupSize(std::uint8_t container, std::uint16_t position, std::uint16_t size);
    void AddMissionAction(std::int32_t first, std::uint16_t second, const std::uint8_t* bytes, std::uint16_t length);

    // Writes entries from the head into out (at most limit bytes): bytes written, with the
    // id of the last command written in lastId. Written commands leave the list.
    std::uint16_t WriteCommands(std::uint8_t* out, std::uint16_t limit, std::uint16_t* lastId);
    // One entry: bytes taken (1 for a cut header, 2 for an unknown type, 0 when the
    // command runs past the data) and the read command, or none.
    static std::uint16_t CreateCommand(HOSTCONTEXT* context, const std::uint8_t* data, std::uint16_t length,
                                       LISTCOMMAND** command);
    // A packet's entries (the body after the 5-byte header): parsed, filed in id order
    // and applied as far as they are due. The length, or the bytes left unparsed when an
    // entry was cut short.
    std::uint16_t Receive(const std::uint8_t* data, std::uint16_t length);

    bool IsPending() const { return pending; }
    std::uint16_t Sequence() const { return sequence; }
    std::size_t Count() const;
    const LISTCOMMAND* First() const { return static_cast<const LISTCOMMAND*>(commands.next); }
    HOSTCONTEXT* GetContext() const { return context; }
    FULLCHARSYSTEM* GetOwner() const { return owner; }

private:
    // Numbers the command and queues it on the server (one that can never fit a
    // packet as the no-op under its id); the command is the list's either way.
    void Queue(LISTCOMMAND* command);
    void Insert(LISTCOMMAND* command);
    void ApplyDue();
    void Log(const char* format, int a, int b = 0, int c = 0) const;

    LIST commands;  // head; the chain behind it is the list, lowest position first
    LIST* tail = nullptr;  // the last node while only the server's queue changed it; null: look
    HOSTCONTEXT* context = nullptr;
    FULLCHARSYSTEM* owner = nullptr;
    std::uint16_t sequence = 0;
    bool pending = false;
};
