// The world server's game messages into the world client's pre-handler as the session
// hands them over: input records of [u16 length][bytes], each one message. Whatever
// arrives, nothing reads past a message, the character information held back before
// the next world exists stays bounded, and the world file name is never touched.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "host/exception.h"
#include "kelvara/worldclient.h"
#include "net/connectionmgr.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The controlled player: answers what the client asks and takes every message.
class worldclient_Player : public BASEWORLDACTOR, public CTRLACTOR {
public:
    explicit worldclient_Player(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    void* QueryInterface(std::uint32_t kind) override {
        if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
        return BASEWORLDACTOR::QueryInterface(kind);
    }
    bool Frame(std::int32_t, float) override { return true; }
    bool Message(std::uint32_t, std::int32_t size, void* data) override {
        FUZZ_CHECK(size >= 0 && (size == 0 || data));
        return true;
    }
    void EnterWorld() override {}
    void LeaveWorld() override {}
    void Start() override {}
    bool IsStarted() const override { return true; }
    void Step(float, float) override {}
    void* QueryCtrlInterface(std::uint32_t) override { return nullptr; }
};

COMPONENT* worldclient_MakePlayer(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                  std::uint32_t id, std::int32_t, const std::byte*, float) {
    if (category != 3 || typeId != 22) return nullptr;
    auto* player = new worldclient_Player(context);
    player->SetId(id);
    return player;
}

bool worldclient_ListPlayer(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 22;
    count = 1;
    return true;
}

CREATORRECORD* worldclient_PlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = worldclient_MakePlayer;
    record->listTypeIds = worldclient_ListPlayer;
    return record;
}

constexpr CREATORMAKER kWorldClientMakers[] = {worldclient_PlayerCreator};

class worldclient_Client : public WORLDCLIENT {
public:
    using WORLDCLIENT::WORLDCLIENT;
    using WORLDCLIENT::heldCharInfo;
    using WORLDCLIENT::sessionState;
    using WORLDCLIENT::worldCreated;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::StillClock clock;
    platform::testing::SetClock(&clock);
    {
        testsupport::ScopedRegistry registry(kWorldClientMakers);
        testsupport::TestGenMgr manager;  // the client's first world is the engine's empty one
        HOSTCONTEXT host{};
        host.engineManager = &manager;
        const WORLDSERVERRECORD record{0, "pilot", "secret", 0, 1, nullptr};
        worldclient_Client client(&host, record);
        // Half the inputs meet a client whose next world exists, half one that waits for it;
        // both in the sync state, where the sync reply is taken.
        client.worldCreated = size % 2 == 0;
        client.sessionState = WORLDCLIENT::SessionSync;
        const std::string file = client.GetWorldFileName();

        for (std::size_t at = 0; at + 2 <= size;) {
            const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
            std::vector<BYTE> bytes(data + at + 2, data + at + 2 + length);  // exact bounds for the sanitizers
            at += 2 + length;
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), 1};
            try {
                client.PreprocessNetMessage(1, &message);
            } catch (const EXCEPTION&) {
                FUZZ_CHECK(false);  // no game message ends the connection
            }
            FUZZ_CHECK(client.heldCharInfo.size() <= WORLDCLIENT::MaxHeldCharInfo);
            FUZZ_CHECK(client.GetWorldFileName() == file);
        }
        CLIENTNETRECORD buffered;
        while (client.ReadNetBuffer(&buffered)) {
        }
    }
    platform::testing::SetClock(nullptr);
    return 0;
}
