// The record's command list: every change the client must mirror is queued here on
// the server (elsewhere nothing is queued), numbered with a 16-bit sequence id. The
// packing and sending of the queue come with the net messages.
#pragma once

#include <cstdint>
#include <vector>

class CS_BASEITEMDATA;
class FULLCHARSYSTEM;
struct HOSTCONTEXT;

enum class LISTCOMMANDKIND : std::uint8_t {
    AddItem = 1,
    RemoveItem,
    DeleteItem,
    MoveItem,
    MoveItemCnt,
    SwapItemCnt,
    SetItemGroupSize,
    SetItemLoad,
    SetItemQuality,
    SetActiveAmmoType,
    SetMoney,
    CommandAction,
    StartBuild,
    ForceStartBuild,
    StopBuild,
    EndBuild,
    SetFractionValue,
    ActivateSlot,
    ModifySubSkill,
};

// One queued command: its sequence id, kind and its arguments as bytes.
struct LISTCOMMAND {
    std::uint16_t id = 0;
    LISTCOMMANDKIND kind{};
    std::vector<std::uint8_t> bytes;
};

class CS_CMDL {
public:
    CS_CMDL() = default;
    virtual ~CS_CMDL() = default;
    CS_CMDL(const CS_CMDL&) = delete;
    CS_CMDL& operator=(const CS_CMDL&) = delete;

    void Init(HOSTCONTEXT* context, FULLCHARSYSTEM* owner);

    // container, row x 256 + column, item (its serialised record), entry index.
    void AddItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item, std::int32_t entry);
    void AddNewItem(std::uint8_t container, std::uint16_t position, const CS_BASEITEMDATA* item) {
        AddItem(container, position, item, -1);
    }
    void AddRemoveItem(std::uint8_t container, std::uint16_t index, std::uint16_t count);
    void AddDeleteItem(std::uint8_t container, std::uint16_t slot);
    void AddSetMoney(std::int32_t money);
    void AddSetFractionValue(std::uint16_t index, float value);
    void AddActivateSlot(std::uint16_t slot);
    // container, index, which condition value, its new value.
    void AddSetItemQuality(std::uint8_t container, std::uint16_t index, std::uint8_t valueIndex, std::uint8_t value);
    void AddCommandAction(std::uint8_t action);
    // sub-skill, its points, the main skill's unspent points.
    void AddModifySubSkill(std::uint16_t subSkill, std::uint16_t points, std::uint16_t skillPoints);

    void AddStartBuild(std::uint16_t slot, float time, std::uint8_t type);
    void AddForceStartBuild(std::uint16_t slot, float time, std::uint8_t type);
    void AddStopBuild();
    // type, keep offsets (all of them, at most 13), result container and position, result.
    void AddEndBuild(std::uint8_t type, std::uint8_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                     std::uint16_t position, const CS_BASEITEMDATA* result);

    // False away from the server: nothing is queued there.
    virtual bool Queue(LISTCOMMANDKIND kind, std::vector<std::uint8_t> bytes);

    bool IsPending() const { return pending; }
    const std::vector<LISTCOMMAND>& Queued() const { return queued; }
    std::uint16_t Sequence() const { return sequence; }
    HOSTCONTEXT* GetContext() const { return context; }
    FULLCHARSYSTEM* GetOwner() const { return owner; }

protected:
    HOSTCONTEXT* context = nullptr;
    FULLCHARSYSTEM* owner = nullptr;
    std::uint16_t sequence = 0;
    bool pending = false;
    std::vector<LISTCOMMAND> queued;
};
