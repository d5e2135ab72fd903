// A world container and a trader for the player's item tests. The container hands its
// contents (an item record) to a player that opens it and takes them back with message
// 40; the trader hands out its trade list and keeps it whatever comes back. Both write
// down who released them (39) and name their owner (42, the id at 0).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"

class BASEPLAYERCHARSYS;
class CS_BASEITEMDATA;

namespace testsupport {

class TestContainer : public BASEWORLDACTOR {
public:
    static constexpr std::uint32_t Released = 39;
    static constexpr std::uint32_t Contents = 40;
    static constexpr std::uint32_t OwnerId = 42;

    TestContainer(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t owner = 0);

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    // The contents as the record of these items (destroyed after writing).
    void SetItems(std::vector<CS_BASEITEMDATA*> items);
    // The player opens it with its contents; kind 0 for a container, 1 for a trader.
    bool OpenFor(BASEPLAYERCHARSYS& player);
    // The items of the contents record, made anew; the caller destroys them.
    std::vector<CS_BASEITEMDATA*> ReadItems() const;

    std::uint8_t kind = 0;
    std::vector<std::uint8_t> contents;  // what it hands over when opened
    std::uint32_t owner;
    std::vector<std::uint32_t> releasedBy;  // 39, in order
    std::int32_t contentsReturned = 0;      // 40 calls
    std::int32_t ownerAsked = 0;
};

class TestTrader : public TestContainer {
public:
    struct Good {
        std::uint16_t type;
        std::int32_t price;
    };
    // A trade list of the goods with a quality byte.
    TestTrader(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t owner, const std::vector<Good>& goods,
               std::uint8_t quality = 0);
    static std::vector<std::uint8_t> TradeList(const std::vector<Good>& goods, std::uint8_t quality);
};

}  // namespace testsupport
