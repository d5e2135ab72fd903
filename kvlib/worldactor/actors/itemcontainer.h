// The player's item containers: what an opened world container or a trader shows the
// player. The player's view owns the items it holds, each at a position; the item
// subsystem's own work replaces the trader's pricing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class BASEWORLDACTOR;
class CS_BASEITEMDATA;
struct HOSTCONTEXT;

// The items, in order, as the contents of one container item record (type
// itemrecord::ContainerType); the bytes written, 0 (logged) when an item's record is
// too long to nest or the whole does not fit.
std::int32_t WriteContainerRecord(std::span<const CS_BASEITEMDATA* const> items, void* out, std::int32_t size);

class ITEMCON_PLAYER {
public:
    ITEMCON_PLAYER(HOSTCONTEXT* context, BASEWORLDACTOR* owner);
    virtual ~ITEMCON_PLAYER();  // destroys the items it holds
    ITEMCON_PLAYER(const ITEMCON_PLAYER&) = delete;
    ITEMCON_PLAYER& operator=(const ITEMCON_PLAYER&) = delete;

    virtual std::uint8_t GetKind() const { return 0; }
    // The world object the container belongs to (it answers world-actor message 42 with its id).
    BASEWORLDACTOR* GetOwnerObject() const { return owner; }

    std::int32_t GetItemCount() const;                   // occupied positions
    std::int32_t GetSlotCount() const { return nextIndex; }  // one above the highest position used
    CS_BASEITEMDATA* GetItemAt(std::int32_t position) const;  // null when empty
    // Puts the item at the position and hands back what was there (the caller owns it
    // again); null empties the position. A position at or past the slot count (or
    // negative) adds the item as AddItem does and hands back nothing.
    CS_BASEITEMDATA* SetItemAt(std::int32_t position, CS_BASEITEMDATA* item);
    // Stacks the item onto a held one that takes it (the item is then destroyed), else
    // puts it at the first empty position, else at a new one after the highest. Returns
    // the item that now holds it; null for no item.
    CS_BASEITEMDATA* AddItem(CS_BASEITEMDATA* item);
    CS_BASEITEMDATA* FindStackable(const CS_BASEITEMDATA* item) const;
    bool HasStackable(const CS_BASEITEMDATA* item) const { return FindStackable(item) != nullptr; }
    // All the contents as one container item record (in position order); the bytes
    // written, 0 when they do not fit.
    std::int32_t WriteRecord(void* buffer, std::int32_t capacity) const;
    // Adds the items of a container item record in order; false (logged, nothing added)
    // for a record that does not read.
    bool FillFromRecord(const void* record, std::int32_t size);

    // The trader's prices of one item given the player's trade factor; 0 for a container.
    virtual float GetBuyPrice(std::int32_t position, float tradeFactor) const;
    virtual float GetSellPrice(const CS_BASEITEMDATA* item, float tradeFactor) const;

protected:
    struct Entry {
        std::int32_t position;
        CS_BASEITEMDATA* item;  // owned; null for an emptied position
    };
    Entry* FindEntry(std::int32_t position);
    const Entry* FindEntry(std::int32_t position) const;

    HOSTCONTEXT* context;
    BASEWORLDACTOR* owner;
    std::vector<Entry> entries;
    std::int32_t nextIndex = 0;
};

// A trader's goods as the player sees them, built from the trade list
// {u16 count (0xFFFF: a buyer without goods), byte quality, count x {u16 type, i32 price}}.
class ITEMTRADE_PLAYER : public ITEMCON_PLAYER {
public:
    using ITEMCON_PLAYER::ITEMCON_PLAYER;
    std::uint8_t GetKind() const override { return 1; }

    // False (logged, no goods) for a list that does not read.
    bool FillFromTradeList(const void* record, std::int32_t size);
    bool IsBuyerOnly() const { return buyerOnly; }
    std::uint8_t GetQualityByte() const { return qualityByte; }

    // The good's list price × (1.8 − factor) × the buy multiplier (gameplay setting 21);
    // 0 for an empty position.
    float GetBuyPrice(std::int32_t position, float tradeFactor) const override;
    // 0 for items the trader never takes (property blocks 2, 3, 4, 8); else the type's
    // base price × 0.2625 × factor × the sell multiplier (gameplay setting 22).
    float GetSellPrice(const CS_BASEITEMDATA* item, float tradeFactor) const override;

private:
    std::vector<std::int32_t> prices;  // by position
    std::uint8_t qualityByte = 0;
    bool buyerOnly = false;
};

// Kind 0: an ITEMCON_PLAYER filled from the item record; kind 1: an ITEMTRADE_PLAYER
// from the trade list; null for other kinds. A record that does not read gives an empty one.
ITEMCON_PLAYER* CreatePlayerItemContainer(HOSTCONTEXT* context, BASEWORLDACTOR* owner, std::uint8_t kind,
                                          const void* record, std::int32_t size);
