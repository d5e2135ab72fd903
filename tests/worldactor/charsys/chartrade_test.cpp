// Trade completion between two real player actors of a server-role world manager: the
// first completes through its local message 157 (kind 254) and reaches the second
// through the world manager and its message 108, as on the server. Money and items
// change hands in the order and with the notices of the rule; a partner gone, short of
// money or out of room, or money that would leave its range, changes nothing on either
// side; a completion asked for while one runs does nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/movingworld.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordinghost.h"
#include "tests/support/worldmgrworlds.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/ctrlsrvplayer.h"

namespace {

// The server's player actor, keeping the item-moved notices its record sends it.
class TradingPlayer : public CTRLSRVPLAYER {
public:
    // The player actor is a virtual base: the most derived class makes it.
    TradingPlayer(HOSTCONTEXT* context, std::uint32_t id, STANDINRECORD record)
        : BASEPLAYER(context, NetworkClass), CTRLSRVPLAYER(context, id, record, 0.0f, 1) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 229 && size == 48 && data) {
            const auto* b = static_cast<const std::uint8_t*>(data);
            notices.emplace_back(b, b + size);
            if (onNotice) onNotice();
        }
        return CTRLSRVPLAYER::ProcessMessage(code, size, data);
    }
    std::vector<std::vector<std::uint8_t>> notices;
    std::function<void()> onNotice;
};

std::vector<std::byte> SpawnRecord(const std::string& name) {
    std::vector<std::byte> record(DMCTRLPLAYER::SpawnRecordSize);
    for (std::size_t i = 0; i < name.size(); ++i) record[2 + i] = static_cast<std::byte>(name[i]);
    return record;
}

template <typename T>
T At(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v{};
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

class Trade : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<testsupport::MovingWorld>(worldmgrworlds::WorldBytes({}));
        HOSTCONTEXT& context = world->context;
        // The players' HUDs keep their layout there.
        std::filesystem::create_directories(world->logs / "ini");
        context.worldManager = world->world.get();
        context.host = &testsupport::TheRecordingHost();
        context.isServer = 1;
        context.isClient = 0;
        try {
            a = new TradingPlayer(&context, 1, SpawnRecord("Ann"));
            b = new TradingPlayer(&context, 2, SpawnRecord("Bo"));
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_TRUE(a->AddToWorld());
        ASSERT_TRUE(b->AddToWorld());
        ASSERT_EQ(world->world->GetActor(2), static_cast<BASEWORLDACTOR*>(b));
        ra = a->GetCharSystem();
        rb = b->GetCharSystem();
        ASSERT_NE(ra, nullptr);
        ASSERT_NE(rb, nullptr);
        listA = std::make_unique<charcmdtest::COMMANDTAP>(*ra);
        listB = std::make_unique<charcmdtest::COMMANDTAP>(*rb);
        ra->tradePartnerId = 2;
        rb->tradePartnerId = 1;
    }
    void TearDown() override {
        for (TradingPlayer* p : {a, b}) {
            if (!p) continue;
            world->world->RemoveActor(p);
            delete p;
        }
        world.reset();
    }
    CS_BASEITEMDATA* Item(std::uint16_t type) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8), 0};
        return CS_BASEITEMDATA::CreateFromRecord(&world->context, bytes, sizeof bytes);
    }
    // Offers as the trade window makes them: the own list, mirrored to the partner.
    void Offer(FULLCHARSYSTEM& record, std::vector<std::uint16_t> types) {
        for (std::size_t i = 0; i < types.size(); ++i)
            ASSERT_TRUE(record.PutTradeItem(static_cast<std::uint16_t>(i), Item(types[i])));
    }
    void Accept(std::int32_t ownMoney, std::int32_t partnerMoney) {
        ra->tradeMoney = ownMoney;
        ra->tradePartnerMoney = partnerMoney;
        ra->tradeAccepted = 1;
        ra->tradePartnerAccepted = 1;
    }
    bool Complete() {
        std::uint8_t block[8] = {157, 0, 254, 0};
        return ra->ReceiveLocalMessage(157, sizeof block, block);
    }
    static std::vector<std::uint16_t> Types(const std::vector<CS_INVENTRY>& list) {
        std::vector<std::uint16_t> out;
        for (const CS_INVENTRY& entry : list)
            if (entry.item) out.push_back(entry.item->GetType());
        return out;
    }
    // Nothing of either side changed since the snapshot.
    struct Side {
        std::int32_t money;
        std::vector<std::uint16_t> inventory, offer, mirror;
    };
    static Side Snap(const FULLCHARSYSTEM& r) { return {r.money, Types(r.inventory), Types(r.trade), Types(r.tradePartner)}; }
    void ExpectUnchanged(const Side& before, const FULLCHARSYSTEM& r) {
        EXPECT_EQ(r.money, before.money);
        EXPECT_EQ(Types(r.inventory), before.inventory);
        EXPECT_EQ(Types(r.trade), before.offer);
        EXPECT_EQ(Types(r.tradePartner), before.mirror);
    }

    std::unique_ptr<testsupport::MovingWorld> world;
    TradingPlayer* a = nullptr;
    TradingPlayer* b = nullptr;
    FULLCHARSYSTEM* ra = nullptr;
    FULLCHARSYSTEM* rb = nullptr;
    std::unique_ptr<charcmdtest::COMMANDTAP> listA;
    std::unique_ptr<charcmdtest::COMMANDTAP> listB;
};

TEST_F(Trade, MoneyAndItemsChangeHands) {
    ra->money = 1000;
    rb->money = 400;
    Offer(*ra, {700, 701, 702});
    Offer(*rb, {800, 801});
    ASSERT_EQ(Types(rb->tradePartner), (std::vector<std::uint16_t>{700, 701, 702})) << "mirrored to the partner";
    ASSERT_EQ(Types(ra->tradePartner), (std::vector<std::uint16_t>{800, 801}));
    Accept(500, 200);
    a->notices.clear();
    listA->Clear();
    listB->Clear();
    EXPECT_TRUE(Complete());

    EXPECT_EQ(ra->money, 700);  // -300
    EXPECT_EQ(rb->money, 700);  // +300
    EXPECT_EQ(Types(rb->inventory), (std::vector<std::uint16_t>{702, 701, 700}));  // last, middle, first
    EXPECT_EQ(Types(ra->inventory), (std::vector<std::uint16_t>{801, 800}));
    for (FULLCHARSYSTEM* r : {ra, rb}) {
        EXPECT_EQ(r->tradeCount, 0);
        EXPECT_EQ(r->tradePartnerCount, 0);
        EXPECT_TRUE(r->trade.empty());
        EXPECT_TRUE(r->tradePartner.empty());
    }
    EXPECT_EQ(ra->tradeAccepted, 0);
    EXPECT_EQ(ra->tradePartnerAccepted, 0);
    EXPECT_EQ(ra->tradeMoney, 0);
    EXPECT_EQ(ra->tradePartnerMoney, 0);
    EXPECT_EQ(ra->tradeBusy, 0);

    // Each item announced once: the own three to the partner's inventory, then the two
    // that came back.
    ASSERT_EQ(a->notices.size(), 5u);
    const std::uint16_t types[5] = {702, 701, 700, 801, 800};
    const std::uint16_t from[5] = {2, 1, 0, 1, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& n = a->notices[i];
        EXPECT_EQ(At<CS_BASEITEMDATA*>(n, 0)->GetType(), types[i]);
        EXPECT_EQ(At<std::int32_t>(n, 8), 10);
        const bool own = i < 3;
        EXPECT_EQ(At<BASEWORLDACTOR*>(n, 16), own ? static_cast<BASEWORLDACTOR*>(a) : static_cast<BASEWORLDACTOR*>(b));
        EXPECT_EQ(n[24], charsys::ContTrade);
        EXPECT_EQ(At<std::uint16_t>(n, 26), from[i]);
        EXPECT_EQ(At<BASEWORLDACTOR*>(n, 32), own ? static_cast<BASEWORLDACTOR*>(b) : static_cast<BASEWORLDACTOR*>(a));
        EXPECT_EQ(n[40], charsys::ContInventory);
    }
    // Both clients are told through their command lists.
    ASSERT_EQ(listA->OfType({listcommands::SetMoney}).size(), 1u);
    ASSERT_EQ(listB->OfType({listcommands::SetMoney}).size(), 1u);
    EXPECT_EQ(listA->OfType({listcommands::AddItem, listcommands::AddItemAt}).size(), 2u);
    EXPECT_EQ(listB->OfType({listcommands::AddItem, listcommands::AddItemAt}).size(), 3u);
}

// The acceptances as the records' messages bring them (157 kind 1 the own, kind 2 the
// partner's), then the completion (kind 254): only both together move anything.
TEST_F(Trade, OnlyBothAcceptancesCompleteTheTrade) {
    ra->money = 1000;
    rb->money = 400;
    for (std::int32_t kind : {3, 4}) {
        // The offered money first: an offer clears the acceptances made before it.
        std::uint8_t block[8] = {157, 0, static_cast<std::uint8_t>(kind), 0};
        const std::int32_t money = kind == 3 ? 300 : 100;
        std::memcpy(block + 4, &money, 4);
        ASSERT_TRUE(ra->ReceiveLocalMessage(157, sizeof block, block));
    }
    Offer(*ra, {700});
    Offer(*rb, {800});
    const Side before = Snap(*ra), partnerBefore = Snap(*rb);
    // The last case completes: the ones before it must have left everything in place.
    const struct {
        bool own, partner;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "own " << c.own << " partner " << c.partner);
        ra->tradeAccepted = ra->tradePartnerAccepted = 0;
        for (auto [accepted, kind] : {std::pair{c.own, 1}, std::pair{c.partner, 2}}) {
            std::uint8_t block[8] = {157, 0, static_cast<std::uint8_t>(kind), 0, 1, 0, 0, 0};
            if (accepted) {
                ASSERT_TRUE(ra->ReceiveLocalMessage(157, sizeof block, block));
            }
        }
        EXPECT_TRUE(Complete());
        if (c.own && c.partner) {
            EXPECT_EQ(ra->money, 800);
            EXPECT_EQ(rb->money, 600);
            EXPECT_EQ(Types(ra->inventory), (std::vector<std::uint16_t>{800}));
            EXPECT_EQ(Types(rb->inventory), (std::vector<std::uint16_t>{700}));
        } else {
            ExpectUnchanged(before, *ra);
            ExpectUnchanged(partnerBefore, *rb);
        }
    }
}

TEST_F(Trade, APartnerShortOfMoneyAbortsWithTheFlagsSet) {
    ra->money = 1000;
    rb->money = 150;  // below the 200 it offered
    Offer(*ra, {700});
    Offer(*rb, {800});
    Accept(500, 200);
    const Side before = Snap(*ra), beforeB = Snap(*rb);
    EXPECT_TRUE(Complete());
    ExpectUnchanged(before, *ra);
    ExpectUnchanged(beforeB, *rb);
    EXPECT_EQ(ra->tradeAccepted, 1);
    EXPECT_EQ(ra->tradePartnerAccepted, 1);
    EXPECT_EQ(ra->tradeMoney, 500);
    EXPECT_EQ(ra->tradePartnerMoney, 200);
    EXPECT_EQ(ra->tradeBusy, 0);
    // Short on the own side too.
    ra->money = 499;
    rb->money = 1000;
    EXPECT_TRUE(Complete());
    ExpectUnchanged(before.money == 1000 ? Side{499, before.inventory, before.offer, before.mirror} : before, *ra);
    EXPECT_EQ(rb->money, 1000);
}

TEST_F(Trade, AnInventoryWithoutRoomAbortsOnBothSides) {
    ra->money = 1000;
    rb->money = 1000;
    Offer(*ra, {700});
    Offer(*rb, {800});
    Accept(100, 100);
    for (FULLCHARSYSTEM* full : {rb, ra}) {
        SCOPED_TRACE(full == ra ? "own inventory full" : "partner's inventory full");
        full->inventory.resize(charsys::MaxInventoryEntries - 1);
        full->inventoryCount = charsys::MaxInventoryEntries - 1;
        const Side before = Snap(*ra), beforeB = Snap(*rb);
        EXPECT_TRUE(Complete());
        ExpectUnchanged(before, *ra);
        ExpectUnchanged(beforeB, *rb);
        EXPECT_EQ(ra->tradeAccepted, 1);
        full->inventory.clear();
        full->inventoryCount = 0;
    }
    // With room again it completes.
    EXPECT_TRUE(Complete());
    EXPECT_EQ(Types(rb->inventory), std::vector<std::uint16_t>{700});
    EXPECT_EQ(Types(ra->inventory), std::vector<std::uint16_t>{800});
}

TEST_F(Trade, AGonePartnerOrMoneyOutOfRangeChangesNothing) {
    ra->money = 1000;
    rb->money = 1000;
    Offer(*ra, {700});
    Accept(100, 0);
    ra->tradePartnerId = 77;  // no such actor
    const Side before = Snap(*ra), beforeB = Snap(*rb);
    EXPECT_TRUE(Complete());
    ExpectUnchanged(before, *ra);
    ExpectUnchanged(beforeB, *rb);
    ra->tradePartnerId = 2;
    ra->money = std::numeric_limits<std::int32_t>::max() - 50;
    Accept(0, 100);
    const Side high = Snap(*ra);
    EXPECT_TRUE(Complete());
    ExpectUnchanged(high, *ra);
    ExpectUnchanged(beforeB, *rb);
    EXPECT_EQ(ra->tradeAccepted, 1);
}

TEST_F(Trade, ACompletionAskedWhileOneRunsDoesNothing) {
    ra->money = 1000;
    rb->money = 1000;
    Offer(*ra, {700, 701});
    Accept(300, 0);
    int asked = 0;
    a->onNotice = [&] {
        ++asked;
        ra->CompleteTrade();  // from inside the running completion
        std::uint8_t block[8] = {157, 0, 254, 0};
        ra->ReceiveLocalMessage(157, sizeof block, block);
    };
    EXPECT_TRUE(Complete());
    a->onNotice = nullptr;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ra->money, 700);
    EXPECT_EQ(rb->money, 1300);
    EXPECT_EQ(Types(rb->inventory), (std::vector<std::uint16_t>{701, 700}));
    // Not both accepted, or not the server: kind 254 does nothing.
    Offer(*ra, {702});
    Accept(0, 0);
    ra->tradePartnerAccepted = 0;
    EXPECT_TRUE(Complete());
    EXPECT_EQ(ra->tradeCount, 1);
    ra->tradePartnerAccepted = 1;
    world->context.isServer = 0;
    EXPECT_TRUE(Complete());
    world->context.isServer = 1;
    EXPECT_EQ(ra->tradeCount, 1);
}

TEST_F(Trade, TradeStatesThroughTheRecordsMessages) {
    // States by kind: the own and the partner's money (an own offer clears the
    // acceptances), the accept flags, the status flag.
    const struct {
        std::uint8_t kind;
        std::int32_t value;
    } states[] = {{3, 40}, {6, 70}, {1, 1}, {2, 1}, {255, 9}};
    for (const auto& state : states) {
        std::uint8_t block[8] = {157, 0, state.kind, 0};
        std::memcpy(block + 4, &state.value, 4);
        EXPECT_TRUE(ra->ReceiveLocalMessage(157, sizeof block, block)) << int{state.kind};
    }
    EXPECT_EQ(ra->tradeAccepted, 1);
    EXPECT_EQ(ra->tradePartnerAccepted, 1);
    EXPECT_EQ(ra->tradeMoney, 40);
    EXPECT_EQ(ra->tradePartnerMoney, 70);
    EXPECT_EQ(ra->statusFlag, 1);
    // The offer counts the partner asks (57 own, 61 mirrored).
    Offer(*ra, {700, 701});
    Offer(*rb, {800});
    std::uint8_t count[8] = {57};
    ASSERT_TRUE(ra->ReceiveLocalMessage(57, sizeof count, count));
    EXPECT_EQ(count[4], 2);
    ASSERT_TRUE(ra->ReceiveLocalMessage(61, sizeof count, count));
    EXPECT_EQ(count[4], 1);
    EXPECT_FALSE(ra->ReceiveLocalMessage(57, 4, count)) << "too short";
}

}  // namespace
