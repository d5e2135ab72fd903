// A world as start-up builds it, with the object factories the host registers: the
// world file's entity block, the description file beside it, then network messages
// into the world that stands. The first byte picks the roles (bit 0 server, bit 1
// client) and effects (bit 2); the rest is cut at "\nKVWS\n" into the entity block
// (wrapped into a world file of empty models), the description file and a run of
// [station][length][bytes] records, each message routed from its own allocation of
// exactly its length. Real world actors are made from the entities, the description's
// records and the messages' creation records. Whatever the bytes: a world that is not
// built leaves no manager in the context; one that is built holds the description's
// own checksum, answers every message with 0 or 1, never makes a local controller for
// a peer, keeps each id once in its table, runs frames, flushes its removals and goes
// whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha1.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "tests/support/announcements.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/testgenmgr.h"
#include "tools/mkworld/kbspwriter.h"

namespace {

constexpr std::string_view worldstart_fuzz_Cut = "\nKVWS\n";

bool worldstart_fuzz_Controller(std::uint32_t typeId) {
    return (typeId >= 20 && typeId <= 24) || typeId == 44;
}

// Every actor once, each found again by its id.
void worldstart_fuzz_CheckTable(const WORLDMGR& world) {
    std::set<std::uint32_t> ids;
    world.ForEachActor([&](BASEWORLDACTOR* actor) {
        FUZZ_CHECK(ids.insert(actor->GetId()).second);
        FUZZ_CHECK(world.GetActor(actor->GetId()) == actor);
    });
}

// The checksum the world client sends for the description: digest bytes 0-3 and
// 16-19, and the sum of all twenty.
void worldstart_fuzz_CheckChecksum(const WORLDMGR& world, std::string_view description) {
    SHA1DIGEST digest{};
    FUZZ_CHECK(HashMemory(description.data(), static_cast<std::uint32_t>(description.size()), &digest));
    const auto* d = reinterpret_cast<const BYTE*>(&digest);
    BYTE checksum[8];
    std::uint16_t sum = 0;
    world.GetWorldDescChecksum(checksum, &sum);
    std::uint16_t expected = 0;
    for (int i = 0; i < 20; ++i) expected = static_cast<std::uint16_t>(expected + d[i]);
    FUZZ_CHECK(std::memcmp(checksum, d, 4) == 0 && std::memcmp(checksum + 4, d + 16, 4) == 0);
    FUZZ_CHECK(sum == expected);
}

void worldstart_fuzz_Messages(WORLDMGR& world, std::string_view records, testsupport::Announcements& heard) {
    std::size_t at = 0;
    while (at + 2 <= records.size()) {
        const auto station = static_cast<BYTE>(records[at]);
        const std::size_t length = std::min<std::size_t>(static_cast<BYTE>(records[at + 1]), records.size() - at - 2);
        at += 2;
        auto bytes = std::make_unique<BYTE[]>(length ? length : 1);
        std::memcpy(bytes.get(), records.data() + at, length);
        at += length;
        const BYTE type = length ? bytes[0] : 0;

        const std::size_t heardBefore = heard.heard.size();
        NETMESSAGE message{static_cast<std::int32_t>(length), length ? bytes.get() : nullptr, station};
        const std::int32_t result = world.ProcessNetMessage(&message);
        FUZZ_CHECK(result == 0 || result == 1);
        FUZZ_CHECK(message.length >= 0 && static_cast<std::size_t>(message.length) <= length);
        if (type == 17 || type == 177 || type == 30) {
            for (std::size_t i = heardBefore; i < heard.heard.size(); ++i)
                FUZZ_CHECK(heard.heard[i].category != 3 || !worldstart_fuzz_Controller(heard.heard[i].typeId));
        }
        worldstart_fuzz_CheckTable(world);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    // As the host does before its first screen.
    static const bool registered = [] {
        GetComponentFactory()->RegisterAll();
        return true;
    }();
    (void)registered;
    if (size < 1) return 0;
    const std::vector<std::string_view> parts = fuzz::Split(fuzz::Bytes(data + 1, size - 1), worldstart_fuzz_Cut, 3);

    // Eight empty models over one leaf, so that entities may name models 1 to 7 (the
    // sample's door is model 1).
    static const std::string worldHead = [] {
        GFX_Model model{};
        model.RootNode = -1;
        model.NumLeafs = 1;
        GFX_Leaf leaf{};
        leaf.Cluster = -1;
        kbspwriter::World head;
        head.Header().Models(std::vector<GFX_Model>(8, model)).Leafs({leaf}).Areas({GFX_Area{}});
        return head.Bytes();
    }();
    kbspwriter::World file;
    file.AddBlock(KBSP_CHUNK_ENTDATA, parts[0]).End();
    fuzz::WriteFile("worlds/fuzz.bsp", worldHead + file.Bytes());
    if (parts.size() > 1) fuzz::WriteFile("worlds/fuzz.dat", parts[1]);
    else fuzz::RemoveFile("worlds/fuzz.dat");

    fuzz::StillClock clock;
    platform::testing::SetClock(&clock);
    {
        testsupport::TestGenMgr engineManager;
        testfiles::RecordingConsole console;
        testsupport::RecordingSender sender;
        for (int station = 1; station <= 4; ++station) sender.AddClient(station);
        sender.localStation = 1;
        HOSTCONTEXT context{};
        context.engineManager = &engineManager;
        context.console = &console;
        context.sessionManager = &sender;
        context.isServer = data[0] & 1;
        context.isClient = (data[0] >> 1) & 1;
        context.effectsOn = (data[0] >> 2) & 1;
        testsupport::Announcements heard;
        try {
            WORLDMGR world(&context, "worlds/fuzz.bsp");
            FUZZ_CHECK(context.worldManager == &world);
            if (parts.size() > 1) worldstart_fuzz_CheckChecksum(world, parts[1]);
            worldstart_fuzz_CheckTable(world);
            if (parts.size() > 2) worldstart_fuzz_Messages(world, parts[2], heard);
            for (std::uint32_t time = 50; time <= 150; time += 50) {
                clock.Sleep(50);
                world.Frame(time);
                worldstart_fuzz_CheckTable(world);
            }
            world.FlushRemovals();
            worldstart_fuzz_CheckTable(world);
        } catch (const EXCEPTION&) {
        }
        FUZZ_CHECK(context.worldManager == nullptr);
    }
    platform::testing::SetClock(nullptr);
    return 0;
}
