// The server's messages to the local player, routed through the world manager as the
// client's session hands them up. Input byte 0 picks the setting (bit 0 server, bit 1 a
// gamemaster, bit 2 log level 3, bit 3 a HUD); then records [pick][keep][n][n bytes]:
// the message is the pick's entry of the world peer's table of whole messages (pick
// 0x80 and above: its bytes replace the head too, so any type and sub-type comes),
// the n bytes written over it from offset 3 (from 0), cut to keep bytes (255: whole).
// Each message lies in a block of exactly its length, so a read past it is a read past
// the allocation. The player stays in the world, its place a number, and whatever the
// HUD is told to show is a text it can hold. The context and the HUD serve every input
// of the process; each input gets a new world, player and setting.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "fuzz/sharedhud.h"
#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/networld.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/player/basectrlplayer.h"

namespace {

constexpr std::uint16_t controlmessage_fuzz_Player = 5;
constexpr std::uint32_t controlmessage_fuzz_Npc = 700;
constexpr std::uint32_t controlmessage_fuzz_Other = 9;

class controlmessage_fuzz_Player_ : public BASECTRLPLAYER {
public:
    controlmessage_fuzz_Player_(HOSTCONTEXT* context, BYTE setting, fuzz::SharedHud& shared)
        : BASEPLAYER(context, 22), BASECTRLPLAYER(context), shared(shared) {
        SetId(controlmessage_fuzz_Player);
        if (setting & 0x2) gamemasterRank = 50;
        if (setting & 0x4) debugLevel = 3;
        if (setting & 0x8) hud.reset(shared.Lend(this));
    }
    ~controlmessage_fuzz_Player_() override {
        if (!hud) return;
        shared.Return();
        (void)hud.release();  // the shared HUD's
    }

private:
    fuzz::SharedHud& shared;
};

struct controlmessage_fuzz_State {
    testsupport::NetWorld net;
    fuzz::SharedHud hud{&net.context};

    // A new world over the same context, cleared but for what the world needs.
    void Start(bool server, bool client) {
        net.world.reset();
        net.context = HOSTCONTEXT{};
        net.context.engineManager = &net.engineManager;
        net.context.console = &net.console;
        net.context.sessionManager = &net.sender;
        net.context.isServer = server ? 1 : 0;
        net.context.isClient = client ? 1 : 0;
        net.sender.sent.clear();
        net.console.lines.clear();
        net.world = std::make_unique<WORLDMGR>(&net.context, nullptr);
    }
};

controlmessage_fuzz_State& controlmessage_fuzz_The() {
    static controlmessage_fuzz_State* state = [] {
        fuzz::Folder();
        return new controlmessage_fuzz_State();  // lives to the end of the process
    }();
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    controlmessage_fuzz_State& state = controlmessage_fuzz_The();
    static const std::vector<std::vector<std::uint8_t>> table = testsupport::worldpeermessages::PlayerMessageTable(
        controlmessage_fuzz_Player, controlmessage_fuzz_Npc, controlmessage_fuzz_Other);

    state.Start((data[0] & 1) != 0, (data[0] & 1) == 0);
    testsupport::NetWorld& net = state.net;
    net.Add(controlmessage_fuzz_Npc);
    net.Add(controlmessage_fuzz_Other);
    auto player = std::make_unique<controlmessage_fuzz_Player_>(&net.context, data[0], state.hud);
    player->SetPosition(kvVector3{10.0f, 20.0f, 30.0f});
    FUZZ_CHECK(player->AddToWorld());
    FUZZ_CHECK(net.world->GetActor(controlmessage_fuzz_Player) == player.get());

    std::size_t at = 1;
    while (at + 3 <= size) {
        const BYTE pick = data[at];
        const BYTE keep = data[at + 1];
        const std::size_t n = std::min<std::size_t>(data[at + 2], size - at - 3);
        at += 3;
        std::vector<BYTE> message = table[pick % table.size()];
        const std::size_t from = pick >= 0x80 ? 0 : 3;
        if (message.size() < from + n) message.resize(from + n);
        std::memcpy(message.data() + from, data + at, n);
        at += n;
        if (keep != 255) message.resize(std::min<std::size_t>(keep, message.size()));

        const std::int32_t result = net.Route(message);
        FUZZ_CHECK(result == 0 || result == 1);
        FUZZ_CHECK(net.world->GetActor(controlmessage_fuzz_Player) == player.get());
        const kvVector3& p = player->GetPosition();
        FUZZ_CHECK(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
        // What the HUD shows of a text is bounded, however long the text came.
        if (BASEIFACE* hud = player->GetHud())
            if (IFACECONSOLE* console = hud->GetConsole(); console && console->GetTextBuffer())
                for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
                    FUZZ_CHECK(std::strlen(line->GetText()) <= BASEIFACE::MaxTextLength);
        // What went back to the server is a message of its own kind, never empty.
        for (const auto& sent : net.sender.sent) FUZZ_CHECK(!sent.bytes.empty());
    }
    player.reset();
    net.world.reset();
    return 0;
}
