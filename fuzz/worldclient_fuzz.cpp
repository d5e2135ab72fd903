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
#include "host/exception.h"
#include "kelvara/worldclient.h"
#include "net/connectionmgr.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/standinplayer.h"
#include "tests/support/testgenmgr.h"

namespace {

// The controlled player: takes every message, checking only that it is whole.
class worldclient_Player : public testsupport::QuietCtrlPlayer {
public:
    using QuietCtrlPlayer::QuietCtrlPlayer;
    bool Receive(std::uint32_t, std::int32_t size, void* data) override {
        FUZZ_CHECK(size >= 0 && (size == 0 || data));
        return true;
    }
};

constexpr CREATORMAKER kWorldClientMakers[] = {
    testsupport::PlayerCreator<22, testsupport::MakeWithId<worldclient_Player>>};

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
        const WORLDENTRYINFO record{0, "pilot", "secret", 0, 1, nullptr};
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
