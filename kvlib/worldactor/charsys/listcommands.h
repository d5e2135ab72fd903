// The 26 wire types of the character command list. Every command writes its type byte
// first, then its fields little-endian in the order of its layout below; each class
// holds exactly those fields. Item records are what CS_BASEITEMDATA::WriteRecord
// produces ([u16 type][u8 flags][data]).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/charsys/cs_cmdl.h"

namespace listcommands {
enum Type : std::uint8_t {
    AddItem = 1,
    RemoveItem = 2,
    MoveItem = 3,
    SetMoney = 4,
    SetItemLoad = 5,
    StartBuild = 6,
    StopBuild = 7,
    EndBuild = 8,
    ModifySubSkill = 9,
    SetActiveAmmoType = 10,
    ActivateSlot = 11,
    CombineItem = 12,
    SetItemQuality = 13,
    CommandAction = 14,
    FractionAction = 15,
    DeleteItem = 16,
    ForceStartBuild = 17,
    RestoreChar = 18,
    SetFractionValue = 19,
    MoveItemCnt = 20,
    SetItemGroupSize = 21,
    MissionAction = 22,
    RemoveItemCnt = 23,
    AddItemAt = 24,
    SwapItem = 25,
    SwapItemCnt = 26,
    TypeCount = 26,
};

// A field of a layout: BYTES8 and BYTES16 are a count of that width followed by that
// many bytes; CONST1 is a byte that is always 1 (the add-item part of an end of build).
enum class FIELD : std::uint8_t { U8, U16, I32, F32, BYTES8, BYTES16, CONST1 };

// The fields after the type byte, in wire order.
struct LAYOUT {
    std::uint8_t type;
    const char* name;
    std::uint8_t count;
    std::array<FIELD, 8> fields;
};
// The layouts of types 1-26, in type order.
std::span<const LAYOUT> Layouts();
// Null outside 1-26.
const LAYOUT* FindLayout(std::uint8_t type);

// The extra bytes an end of build carries.
constexpr std::uint8_t EndBuildExtra = 8;
// A mission payload this long or shorter is kept inline.
constexpr std::uint16_t MissionInline = 20;
}  // namespace listcommands

// Types 1 and 24, sending side: the item's record is taken when queued.
class LC_ADDITEM : public LISTCOMMAND {
public:
    LC_ADDITEM() = default;
    LC_ADDITEM(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item, std::int16_t index);
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t*, std::uint16_t) override { return 0; }
    void Apply(FULLCHARSYSTEM&) override {}

    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::int16_t index = -1;  // -1: none, written as type 1
    std::vector<std::uint8_t> record;
};

// Types 1 and 24, receiving side: the item is rebuilt while reading and is the
// command's until applied.
class LC_ADDITEM_CL : public LISTCOMMAND {
public:
    LC_ADDITEM_CL(HOSTCONTEXT* context, std::uint16_t id, bool withIndex);
    ~LC_ADDITEM_CL() override;
    std::uint16_t Write(std::uint8_t*, std::uint16_t) const override { return 0; }
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;

    HOSTCONTEXT* context;
    bool withIndex;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::uint16_t index = 0;  // 0 when none was sent
    CS_BASEITEMDATA* item = nullptr;
};

// Type 8, sending side: an add-item part with the build type and its extra bytes.
class LC_ENDBUILD : public LC_ADDITEM {
public:
    LC_ENDBUILD(std::uint8_t buildType, std::uint8_t extraCount, const std::uint8_t* extra, std::uint8_t container,
                std::uint16_t position, const CS_BASEITEMDATA* item);
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;

    std::uint8_t buildType = 0;
    std::uint8_t extraCount = 0;
    std::array<std::uint8_t, listcommands::EndBuildExtra> extra{};
};

// Type 8, receiving side; without an add-item part it holds no item.
class LC_ENDBUILD_CL : public LC_ADDITEM_CL {
public:
    LC_ENDBUILD_CL(HOSTCONTEXT* context, std::uint16_t id) : LC_ADDITEM_CL(context, id, false) {}
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;

    std::uint8_t buildType = 0;
    std::uint8_t extraCount = 0;
    std::array<std::uint8_t, listcommands::EndBuildExtra> extra{};
};

// Types 2 and 23.
class LC_REMOVEITEM : public LISTCOMMAND {
public:
    explicit LC_REMOVEITEM(bool withCount = false) : withCount(withCount) {}
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;

    bool withCount;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::uint16_t count = 0;
};

// Types 3, 20, 25 and 26: a move or a swap, with or without a count.
class LC_MOVEITEM : public LISTCOMMAND {
public:
    LC_MOVEITEM(std::uint8_t type) : type(type) {}
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    bool WithCount() const;

    std::uint8_t type;
    std::uint8_t fromContainer = 0;
    std::uint16_t fromPosition = 0;
    std::uint8_t toContainer = 0;
    std::uint16_t toPosition = 0;
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
};
using LC_MOVEITEMCNT = LC_MOVEITEM;
using LC_SWAPITEM = LC_MOVEITEM;
using LC_SWAPITEMCNT = LC_MOVEITEM;

class LC_SETMONEY : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::int32_t money = 0;
};

class LC_SETITEMLOAD : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::uint8_t load = 0;
};

// Types 6 and 17.
class LC_STARTBUILD : public LISTCOMMAND {
public:
    explicit LC_STARTBUILD(bool forced = false) : forced(forced) {}
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    bool forced;
    std::uint16_t subject = 0;
    float duration = 0.0f;
    std::uint8_t buildType = 0;
};
using LC_FORCESTARTBUILD = LC_STARTBUILD;

class LC_STOPBUILD : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
};

class LC_MODIFYSUBSKILL : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint16_t subSkill = 0;
    std::uint16_t value = 0;
    std::uint16_t third = 0;
};

class LC_SETACTIVEAMMOTYPE : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t ammoType = 0;
    std::uint16_t container = 0;
    std::uint16_t position = 0;
};

class LC_ACTIVATESLOT : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint16_t slot = 0;
};

class LC_COMBINEITEM : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t firstContainer = 0;
    std::uint16_t firstPosition = 0;
    std::uint8_t secondContainer = 0;
    std::uint16_t secondPosition = 0;
};

class LC_SETITEMQUALITY : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

// Type 14; also what a command too large for any packet is queued as (action 0).
class LC_COMMANDACTION : public LISTCOMMAND {
public:
    explicit LC_COMMANDACTION(std::uint8_t action = 0) : action(action) {}
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t action;
};

class LC_FRACTIONACTION : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t action = 0;
    std::uint8_t faction = 0;
    std::uint16_t value = 0;
    std::uint16_t fourth = 0;  // carried, not used
};

class LC_DELETEITEM : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
};

class LC_RESTORECHAR : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::vector<std::uint8_t> bytes;
};

class LC_SETFRACTIONVALUE : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t faction = 0;
    float value = 0.0f;
};

class LC_SETITEMGROUPSIZE : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    std::uint8_t container = 0;
    std::uint16_t position = 0;
    std::uint16_t size = 0;
};

// A payload of up to 20 bytes is kept inline, a longer one in its own block.
class LC_MISSIONACTION : public LISTCOMMAND {
public:
    std::uint16_t Write(std::uint8_t* out, std::uint16_t room) const override;
    std::uint16_t Read(const std::uint8_t* in, std::uint16_t length) override;
    void Apply(FULLCHARSYSTEM& owner) override;
    void SetPayload(const std::uint8_t* bytes, std::uint16_t length);
    const std::uint8_t* Payload() const { return block.empty() ? inlineStore.data() : block.data(); }
    bool Inline() const { return block.empty(); }

    std::int32_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, listcommands::MissionInline> inlineStore{};
    std::vector<std::uint8_t> block;
};

// The receiving command of a wire type with its id, or null for an unknown type.
LISTCOMMAND* CreateListCommand(HOSTCONTEXT* context, std::uint8_t type, std::uint16_t id);
