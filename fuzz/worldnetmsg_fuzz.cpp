// Network messages into a world manager that holds a few actors: a client-owned one, a
// player, a world-made one and one of eight variables. The input's first byte picks
// the roles (bit 0 server, bit 1 client); the rest is a run of records
// [station][length][bytes], each message routed from its own allocation of exactly its
// length. Whatever arrives, the result is 0 or 1, the table never holds an id twice,
// an information request is 5 bytes, no message makes a local controller, and a
// removal flush leaves the world whole. One actor is a vehicle whose destructor queues
// its rider for removal, so removing both names the rider again during the flush.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "tests/support/networld.h"

namespace {

bool worldnetmsg_fuzz_Controller(std::uint32_t typeId) {
    return (typeId >= 20 && typeId <= 24) || typeId == 44;
}

// Every actor once, each found again by its id.
void worldnetmsg_fuzz_CheckTable(const WORLDMGR& world) {
    std::set<std::uint32_t> ids;
    world.ForEachActor([&](BASEWORLDACTOR* actor) {
        FUZZ_CHECK(ids.insert(actor->GetId()).second);
        FUZZ_CHECK(world.GetActor(actor->GetId()) == actor);
    });
}

// A vehicle: going, it takes its rider with it.
class worldnetmsg_fuzz_Vehicle : public testsupport::NetWorldActor {
public:
    worldnetmsg_fuzz_Vehicle(HOSTCONTEXT* context, WORLDMGR& world, std::uint32_t rider)
        : NetWorldActor(context, 5), world(world), rider(rider) {}
    ~worldnetmsg_fuzz_Vehicle() override {
        if (BASEWORLDACTOR* actor = world.GetActor(rider)) world.QueueRemoveActor(actor);
    }

private:
    WORLDMGR& world;
    std::uint32_t rider;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size < 1) return 0;
    testsupport::NetWorldRegistry registry({5, 19, 20, 25, 44, 257});
    testsupport::NetWorldRegistry::Variables() = 8;
    testsupport::NetWorld net((data[0] & 1) != 0, (data[0] & 2) != 0);
    for (int station = 1; station <= 4; ++station) net.sender.AddClient(station);
    net.sender.localStation = 1;
    net.Add(0x805, 5, 2);
    net.Add(7, 257, 8);
    net.Add(0x7FE, 25, 1);
    net.Add(0x80000C05, 19, 8);
    auto* vehicle = new worldnetmsg_fuzz_Vehicle(&net.context, *net.world, 0x805);
    vehicle->SetId(0x1005);
    if (!net.world->AddActor(vehicle)) delete vehicle;

    std::size_t at = 1;
    while (at + 2 <= size) {
        const BYTE station = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        const BYTE type = length ? data[at] : 0;
        std::vector<BYTE> bytes(data + at, data + at + length);
        at += length;

        const std::size_t madeBefore = testsupport::NetWorldRegistry::Made().size();
        const std::size_t sentBefore = net.sender.sent.size();
        const std::int32_t result = net.Route(bytes, station);
        FUZZ_CHECK(result == 0 || result == 1);
        FUZZ_CHECK(bytes.size() <= length);

        const auto& made = testsupport::NetWorldRegistry::Made();
        const std::vector<BYTE> listedPlayer(26, 0);
        for (std::size_t i = madeBefore; i < made.size(); ++i) {
            if (type == 17 || type == 177 || type == 30) FUZZ_CHECK(!worldnetmsg_fuzz_Controller(made[i].typeId));
            // Creation data comes from the message, but for a listed player's 26 zero bytes.
            FUZZ_CHECK(made[i].data.size() <= length || (made[i].typeId == 257 && made[i].data == listedPlayer));
        }
        for (std::size_t i = sentBefore; i < net.sender.sent.size(); ++i) {
            const testsupport::SentMessage& sent = net.sender.sent[i];
            FUZZ_CHECK(!sent.bytes.empty());
            if (sent.bytes[0] == 29) FUZZ_CHECK(sent.bytes.size() == 5);
            FUZZ_CHECK(sent.bytes.size() <= 6 + 1 + NETVARTABLE::UpdateRoom || sent.bytes.size() <= length);
        }
        worldnetmsg_fuzz_CheckTable(*net.world);
    }
    // Twice: what the first flush had queued again must not be deleted a second time.
    net.world->FlushRemovals();
    worldnetmsg_fuzz_CheckTable(*net.world);
    net.world->FlushRemovals();
    worldnetmsg_fuzz_CheckTable(*net.world);
    return 0;
}
