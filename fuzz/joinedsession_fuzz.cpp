// The joined session's messages and connection events as the offline client takes them:
// through its session entry (the time, sync-reply and weather forms it holds for the
// frame), straight into the frame's queue at any size, as connection events, and frames
// in between that run what waits. The input is records [how][n][n bytes]: how & 3 picks
// the way (0 the entry, 1 the queue, 2 an event, 3 a frame); for an event, how bit 2
// picks connected or disconnected. Each message lies in a block of exactly its length,
// so a read past it is a read past the allocation. The client joins once per process
// through a session that answers at once; each input starts from a client that is not
// synced, at the same time of day, with its player in the world.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "kelvara/client.h"
#include "net/gamenetmgr.h"
#include "tests/support/recordingsender.h"
#include "tools/mkworld/kbspwriter.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

constexpr BYTE joinedsession_fuzz_Station = 3;

// Joins without sockets; the first poll after the join names the world.
class joinedsession_fuzz_Session : public testsupport::RecordingSender {
public:
    bool JoinSession(NETMESSAGEOBJECT* newReceiver, WINSOCKSESSION*, int, std::uint16_t) override {
        answerTo = newReceiver;
        sessionOpen = true;
        return true;
    }
    bool Poll(BYTE) override {
        if (answerTo && !named) {
            named = true;
            BYTE info[] = {25, 1, 0, 't', 'e', 's', 't', '.', 'b', 's', 'p', 0};
            NETMESSAGE message{static_cast<std::int32_t>(sizeof info), info, 1};
            answerTo->NetUpdate(1, &message);
        }
        return true;
    }
    bool FlushSend() override { return true; }
    bool CloseSession() override {
        sessionOpen = false;
        return true;
    }
    NETMESSAGEOBJECT* answerTo = nullptr;
    bool named = false;
};

COMPONENT* joinedsession_fuzz_MakePlayer(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                         std::uint32_t id, std::int32_t size, const std::byte* data, float time) {
    if (category != 3 || typeId != 24) return nullptr;
    const STANDINRECORD record =
        data && size > 0 ? STANDINRECORD(data, static_cast<std::size_t>(size)) : STANDINRECORD();
    return new DMCTRLPLAYER(context, id, record, time, 1);
}

bool joinedsession_fuzz_ListPlayer(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 24;
    count = 1;
    return true;
}

CREATORRECORD* joinedsession_fuzz_PlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = joinedsession_fuzz_MakePlayer;
    record->listTypeIds = joinedsession_fuzz_ListPlayer;
    return record;
}

// The client with its frame's queue and its clocks within reach.
class joinedsession_fuzz_Client : public CLIENT {
public:
    using CLIENT::CLIENT;
    bool Queue(const BYTE* data, std::size_t size) { return sessionWork.Push(WorkMessage, data, size); }
    // As it stood after the join: not synced, at the start's time of day.
    void Restart(std::int32_t time) {
        while (sessionWork.Take()) {
        }
        synced = false;
        worldTime = time;
        context.time = lastRenderTime = static_cast<float>(time) / 1000.0f;
        calendar.SetTimeOfDay(static_cast<std::uint32_t>(time));
        if (context.worldManager) context.worldManager->SetTime(static_cast<std::uint32_t>(time));
    }
    using BASECLIENT::context;
};

struct joinedsession_fuzz_State {
    fuzz::StillClock clock;
    HOSTCONTEXT host{};
    joinedsession_fuzz_Session session;
    std::unique_ptr<joinedsession_fuzz_Client> client;
    std::int32_t startTime = 0;

    joinedsession_fuzz_State() {
        fuzz::Folder();
        platform::testing::SetClock(&clock);
        const CREATORMAKER makers[] = {joinedsession_fuzz_PlayerCreator};
        GetComponentFactory()->RegisterAll(makers);
        kbspwriter::World world;
        world.Header().EntData("").End();
        fuzz::WriteFile("Worlds/test.bsp", world.Bytes());
        fuzz::WriteFile("Worlds/worlds.ini", "[worlds]\nset 1 \"worlds\\test.bsp\" ;\n");
        session.localStation = joinedsession_fuzz_Station;
        host.sessionManager = &session;
        host.effectsOn = 1;
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize, 0x41);
        try {
            client = std::make_unique<joinedsession_fuzz_Client>(&host, "127.0.0.1", record.data(), true,
                                                                 CLIENTOPTIONS{});
        } catch (const EXCEPTION& e) {
            std::fprintf(stderr, "joinedsession: %s\n", e.GetText());
            fuzz::Violated("the client did not join");
        }
        FUZZ_CHECK(client->InSession() && client->context.controlledActor != nullptr);
        FUZZ_CHECK(client->GetWeatherManager() != nullptr);  // so that weather reaches its handler
        FUZZ_CHECK(client->Update(nullptr));
        startTime = client->GetWorldTime();
    }
};

joinedsession_fuzz_State& joinedsession_fuzz_The() {
    static joinedsession_fuzz_State* state = new joinedsession_fuzz_State();  // lives to the end of the process
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    joinedsession_fuzz_State& state = joinedsession_fuzz_The();
    joinedsession_fuzz_Client& client = *state.client;
    client.Restart(state.startTime);
    BASEWORLDACTOR* player = client.context.controlledActor;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const BYTE how = data[at];
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        std::vector<BYTE> block(data + at, data + at + n);
        at += n;
        BYTE* bytes = block.empty() ? nullptr : block.data();
        switch (how & 3) {
            case 0: {
                NETMESSAGE message{static_cast<std::int32_t>(n), bytes, GAMENETMGR::ServerStation};
                client.PreprocessNetMessage(GAMENETMGR::ServerStation, &message);
                break;
            }
            case 1: client.Queue(bytes, n); break;
            case 2:
                client.Notify((how & 4) ? NETMESSAGEOBJECTNOTIFY_CONNECTED : NETMESSAGEOBJECTNOTIFY_DISCONNECTED,
                              bytes, static_cast<int>(n));
                break;
            default:
                state.clock.now += 16000000u;
                FUZZ_CHECK(client.Update(nullptr));
                FUZZ_CHECK(client.GetWaitingSessionWork() == 0);
                break;
        }
        const std::int32_t time = client.GetWorldTime();
        FUZZ_CHECK(time >= 0 && time < static_cast<std::int32_t>(CLIENT::DayUnits));
        FUZZ_CHECK(client.context.controlledActor == player);
    }
    // What still waits runs in the frame that ends the input.
    state.clock.now += 16000000u;
    FUZZ_CHECK(client.Update(nullptr));
    FUZZ_CHECK(client.GetWaitingSessionWork() == 0);
    FUZZ_CHECK(client.GetWorld() != nullptr);
    return 0;
}
