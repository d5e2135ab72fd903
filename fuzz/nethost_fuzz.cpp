// The NetHost's messages (type 131) into the world client as its link hands them over:
// input records of [u16 length][bytes], each one message. Whatever arrives, a world
// file name taken stays inside the worlds folder (or the terrain one), chat lines and
// control messages handed on stay within the message they came in, and only the
// connection failures of a rejection or a bad world name end the client.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "iface/hudchatmsgdata.h"
#include "kelvara/worldclient.h"
#include "net/connectionmgr.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/standinplayer.h"
#include "tests/support/testgenmgr.h"

namespace {

// The message being handled: what the client hands on must fit in it.
std::size_t g_nethost_Length = 0;

// The controlled player: faction 4, a name for every player, and checks on what it gets.
class nethost_Player : public testsupport::QuietCtrlPlayer {
public:
    using QuietCtrlPlayer::QuietCtrlPlayer;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == WAMSG_QUERY && size == 8 && data) {
            const std::uint32_t faction = 4;
            std::memcpy(static_cast<BYTE*>(data) + 4, &faction, sizeof faction);
            return 1;
        }
        if (code == WAMSG_QUERY && size == 16 && data) {
            const char* name = "Vexa";
            std::memcpy(static_cast<BYTE*>(data) + 8, &name, sizeof name);
            return 1;
        }
        if (code == WAMSG_HUDTEXT && size == static_cast<std::int32_t>(sizeof(HUDTEXTRECORD)) && data) {
            HUDTEXTRECORD record;
            std::memcpy(&record, data, sizeof record);
            FUZZ_CHECK(record.text && std::strlen(record.text) <= 64);
            return 1;
        }
        return 0;
    }
    bool OnUpdateMessage(NETMESSAGE* message) override {
        // [21][u16 owner][sub-type][data]: the data came after the message's 14-byte head.
        FUZZ_CHECK(message->length >= 4 && static_cast<std::size_t>(message->length) + 10 <= g_nethost_Length);
        FUZZ_CHECK(message->data[0] == 21);
        return true;
    }
};

constexpr CREATORMAKER kNetHostMakers[] = {testsupport::PlayerCreator<22, testsupport::MakeWithId<nethost_Player>>};

class nethost_Client : public WORLDCLIENT {
public:
    using WORLDCLIENT::WORLDCLIENT;
    using BASECLIENT::SetPlayer;
    using WORLDCLIENT::HandleNetHostMessage;
    using WORLDCLIENT::globalChatShown;

    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == ChatMessage && size == sizeof(HUDCHATMSGDATA) && data) {
            HUDCHATMSGDATA line;
            std::memcpy(&line, data, sizeof line);
            FUZZ_CHECK(line.Name && std::strlen(line.Name) <= 100);
            FUZZ_CHECK(line.Text && std::strlen(line.Text) < g_nethost_Length);
            return true;
        }
        return WORLDCLIENT::Receive(id, size, data);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::StillClock clock;
    platform::testing::SetClock(&clock);
    {
        testsupport::ScopedRegistry registry(kNetHostMakers);
        testsupport::TestGenMgr manager;  // the client's first world is the engine's empty one
        HOSTCONTEXT host{};
        host.engineManager = &manager;
        const WORLDENTRYINFO record{0, "pilot", "secret", 0, 1, nullptr};
        nethost_Client client(&host, record);
        nethost_Player own(client.GetContext());
        if (!client.GetContext()->controlledActor) client.SetPlayer(&own);
        client.globalChatShown = size % 2 == 0;

        for (std::size_t at = 0; at + 2 <= size;) {
            const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
            std::vector<BYTE> message(data + at + 2, data + at + 2 + length);  // exact bounds for the sanitizers
            at += 2 + length;
            g_nethost_Length = length;
            bool failed = false;
            try {
                client.HandleNetHostMessage(message.empty() ? nullptr : message.data(),
                                            static_cast<std::int32_t>(message.size()));
            } catch (const EXCEPTION&) {
                failed = true;
            }
            FUZZ_CHECK(!failed || (length >= 3 && (message[1] == 3 || message[1] == 12)));
            const std::string& file = client.GetWorldFileName();
            if (!file.empty()) {
                const bool terrain = file.starts_with(".\\terrain/");
                FUZZ_CHECK(terrain || file.starts_with(".\\worlds\\"));
                const std::string name = file.substr(terrain ? 2 : 9, file.size() - (terrain ? 2 : 9) - 4);
                FUZZ_CHECK(name.size() <= WORLDCLIENT::MaxWorldName && WORLDCLIENT::IsSafeWorldName(name.c_str()));
            }
        }
        if (client.GetContext()->controlledActor == &own) client.SetPlayer(nullptr);
    }
    platform::testing::SetClock(nullptr);
    return 0;
}
