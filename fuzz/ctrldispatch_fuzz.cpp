// The controller's message table under random messages. Input byte 0 picks the role
// (bit 0 server, bit 1 client), whether the player sits (bit 2) and holds a weapon (bit
// 3); then steps {u8 row, u8 size, u8 flags, size bytes}: the row indexes the table's
// ids, flags bit 0 passes no block at all, and every pointer field of the row's record
// is made to point at a live object of the right kind (flags bit 1) or null; a length
// that belongs to a pointer is cut to what the object holds. Every block lies between
// two guards that must come back untouched; the external-camera requests never go
// below 0, and at most one dialog ever runs. The context and the player's HUD serve every
// input of the process; each input gets a new world, player and role.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/sharedhud.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "scripts/dialogscript.h"
#include "tests/support/fakeweapon.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/weapon/weapon.h"

namespace {

constexpr std::uint32_t ctrldispatch_fuzz_Ids[] = {
    3,    4,    22,   28,   30,   31,   32,   33,   34,   38,   39,   58,   72,   101,  105,  108,  112,
    113,  114,  115,  116,  117,  118,  119,  130,  136,  141,  145,  148,  150,  151,  152,  153,  154,
    155,  156,  157,  158,  159,  167,  170,  171,  173,  174,  175,  180,  181,  182,  185,  188,  189,
    192,  193,  194,  195,  197,  198,  199,  202,  203,  206,  215,  222,  223,  226,  292,  1005, 1007,
    1009, 4000, 4008, 4018, 4025, 4036, 4038, 8001, 8012, 8017, 8022, 8025, 10001};
constexpr std::size_t ctrldispatch_fuzz_IdCount = sizeof ctrldispatch_fuzz_Ids / sizeof ctrldispatch_fuzz_Ids[0];
constexpr std::size_t ctrldispatch_fuzz_Guard = 16;
constexpr BYTE ctrldispatch_fuzz_GuardByte = 0xA5;
constexpr std::uint32_t ctrldispatch_fuzz_SeatId = 300;
constexpr std::uint32_t ctrldispatch_fuzz_ActorId = 301;
constexpr std::size_t ctrldispatch_fuzz_BufferSize = 65536;

// The kinds of object a record's pointer field names.
enum class ctrldispatch_fuzz_Kind { Actor, Text, Buffer, Transform, Mission, Word };

struct ctrldispatch_fuzz_Field {
    std::uint32_t id;
    std::size_t offset;
    ctrldispatch_fuzz_Kind kind;
    std::ptrdiff_t lengthAt;  // the u16 or u32 length that goes with it; -1 none
    std::size_t lengthSize;
};

constexpr ctrldispatch_fuzz_Field ctrldispatch_fuzz_Fields[] = {
    {3, 24, ctrldispatch_fuzz_Kind::Buffer, -1, 0},  // damage: null only, see below
    {4, 8, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {4, 16, ctrldispatch_fuzz_Kind::Buffer, -1, 0},
    {22, 0, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {22, 8, ctrldispatch_fuzz_Kind::Transform, -1, 0},
    {22, 16, ctrldispatch_fuzz_Kind::Transform, -1, 0},
    {28, 8, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {33, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {33, 16, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {38, 0, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {38, 16, ctrldispatch_fuzz_Kind::Buffer, -1, 0},
    {39, 0, ctrldispatch_fuzz_Kind::Word, -1, 0},
    {72, 16, ctrldispatch_fuzz_Kind::Buffer, 10, 2},  // the stat text's bytes, counted at 10
    {105, 16, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {112, 0, ctrldispatch_fuzz_Kind::Actor, -1, 0},
    {112, 8, ctrldispatch_fuzz_Kind::Mission, -1, 0},
    {112, 24, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {115, 0, ctrldispatch_fuzz_Kind::Text, -1, 0},  // the dialog's answer and text, on to the HUD
    {116, 0, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {116, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},  // the speaker's name
    {130, 0, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {141, 0, ctrldispatch_fuzz_Kind::Buffer, -1, 0},  // an item the world item would own: null only
    {157, 0, ctrldispatch_fuzz_Kind::Buffer, -1, 0},  // the engine world: null only
    {189, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {195, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {199, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},
    {202, 8, ctrldispatch_fuzz_Kind::Buffer, 4, 4},
    {4008, 16, ctrldispatch_fuzz_Kind::Text, -1, 0},  // the sender name
    {4008, 24, ctrldispatch_fuzz_Kind::Text, -1, 0},  // the line
    {4018, 8, ctrldispatch_fuzz_Kind::Text, -1, 0},   // the HUD's control and trigger requests
    {4038, 8, ctrldispatch_fuzz_Kind::Buffer, -1, 0},
    {8001, 8, ctrldispatch_fuzz_Kind::Buffer, 2, 2},
};

// Pointers the table hands on to code that reads them as its own records.
bool ctrldispatch_fuzz_NullOnly(std::uint32_t id, std::size_t offset) {
    return (id == 3 && offset == 24) || (id == 141 && offset == 0) || (id == 157 && offset == 0);
}

// The world actor the records name: it takes nothing and answers yes to a seat.
class ctrldispatch_fuzz_Actor : public BASEWORLDACTOR {
public:
    ctrldispatch_fuzz_Actor(HOSTCONTEXT* context, std::uint32_t id, bool accepts)
        : BASEWORLDACTOR(context), accepts(accepts) {
        SetId(id);
    }
    std::int32_t ProcessMessage(std::uint32_t, std::int32_t, void*) override { return accepts ? 1 : 0; }
    bool accepts;
};

class ctrldispatch_fuzz_Weapon : public testsupport::FakeWeapon {
public:
    std::int32_t HandleMessage(std::uint32_t, std::int32_t size, void* data) override {
        if (data && size > 0) std::memset(data, 0, static_cast<std::size_t>(size));
        return 1;
    }
};

class ctrldispatch_fuzz_Player : public BASECTRLPLAYER {
public:
    ctrldispatch_fuzz_Player(HOSTCONTEXT* context, fuzz::SharedHud& shared)
        : BASEPLAYER(context, 22), BASECTRLPLAYER(context), shared(shared) {
        SetId(0x1405);
        hud.reset(shared.Lend(this));
    }
    ~ctrldispatch_fuzz_Player() override {
        shared.Return();
        (void)hud.release();  // the shared HUD's
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        return Receive(code, size, data) ? 1 : 0;
    }
    void Sit() {
        moveFlags = static_cast<std::uint16_t>(moveFlags | MOVEFLAG_SEATED);
        SetSeat(ctrldispatch_fuzz_SeatId, 0);
    }

private:
    fuzz::SharedHud& shared;
};

struct ctrldispatch_fuzz_State {
    testsupport::TestGenMgr engines;
    HOSTCONTEXT context{};
    fuzz::SharedHud hud{&context};
};

ctrldispatch_fuzz_State& ctrldispatch_fuzz_The() {
    static ctrldispatch_fuzz_State* state = [] {
        fuzz::Folder();  // the error log's folder
        return new ctrldispatch_fuzz_State();  // lives to the end of the process
    }();
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ctrldispatch_fuzz_State& state = ctrldispatch_fuzz_The();
    HOSTCONTEXT& context = state.context;
    context = HOSTCONTEXT{};
    context.engineManager = &state.engines;
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 2) ? 1 : 0;
    context.effectsOn = 1;
    auto world = std::make_unique<WORLDMGR>(&context, nullptr);
    context.worldManager = world.get();
    auto* seat = new ctrldispatch_fuzz_Actor(&context, ctrldispatch_fuzz_SeatId, true);
    auto* actor = new ctrldispatch_fuzz_Actor(&context, ctrldispatch_fuzz_ActorId, false);
    world->AddActor(seat);  // the world owns both
    world->AddActor(actor);
    {
        ctrldispatch_fuzz_Player player(&context, state.hud);
        context.controlledActor = &player;
        if (data[0] & 4) player.Sit();
        if (data[0] & 8) player.SetWeapon(std::make_unique<ctrldispatch_fuzz_Weapon>());

        static const char text[] = "%n and %i at 100%";
        std::vector<BYTE> buffer(ctrldispatch_fuzz_BufferSize, 0);
        kvTransform transform{};
        std::uint32_t word = 0;
        CS_BASEMISSION mission(&context, std::span<const std::byte>{});
        DIALOGSCRIPT* firstDialog = nullptr;

        std::size_t at = 1;
        int steps = 0;
        while (at + 3 <= size && steps++ < 512) {
            const std::uint32_t id = ctrldispatch_fuzz_Ids[data[at] % ctrldispatch_fuzz_IdCount];
            const std::size_t length = data[at + 1];
            const BYTE flags = data[at + 2];
            at += 3;
            const std::size_t taken = std::min(length, size - at);
            std::vector<BYTE> block(ctrldispatch_fuzz_Guard * 2 + taken, ctrldispatch_fuzz_GuardByte);
            BYTE* record = block.data() + ctrldispatch_fuzz_Guard;
            std::memcpy(record, data + at, taken);
            at += taken;

            for (const ctrldispatch_fuzz_Field& field : ctrldispatch_fuzz_Fields) {
                if (field.id != id || field.offset + sizeof(void*) > taken) continue;
                const void* target = nullptr;
                if ((flags & 2) && !ctrldispatch_fuzz_NullOnly(id, field.offset)) {
                    switch (field.kind) {
                    case ctrldispatch_fuzz_Kind::Actor: target = static_cast<BASEWORLDACTOR*>(actor); break;
                    case ctrldispatch_fuzz_Kind::Text: target = text; break;
                    case ctrldispatch_fuzz_Kind::Buffer: target = buffer.data(); break;
                    case ctrldispatch_fuzz_Kind::Transform: target = &transform; break;
                    case ctrldispatch_fuzz_Kind::Mission: target = &mission; break;
                    case ctrldispatch_fuzz_Kind::Word: target = &word; break;
                    }
                }
                std::memcpy(record + field.offset, &target, sizeof target);
                if (field.lengthAt >= 0 && static_cast<std::size_t>(field.lengthAt) + field.lengthSize <= taken) {
                    std::uint32_t bound = 0;
                    std::memcpy(&bound, record + field.lengthAt, field.lengthSize);
                    bound = std::min<std::uint32_t>(bound, target ? ctrldispatch_fuzz_BufferSize : 0);
                    std::memcpy(record + field.lengthAt, &bound, field.lengthSize);
                }
            }
            // The overlay's target record is an object of its sender's: a forward of one
            // points at a real record.
            AUXTARGETINFO target;
            if (id == WAMSG_HUDTEXT && taken >= 16) {
                std::uint32_t command = 0;
                std::memcpy(&command, record, sizeof command);
                if (command == HUDREQ_AUXINFO) {
                    const void* pointer = &target;
                    const std::uint32_t bytes = sizeof target;
                    std::memcpy(record + 4, &bytes, sizeof bytes);
                    std::memcpy(record + 8, &pointer, sizeof pointer);
                }
            }
            // The host's variable name is a text of its own.
            if (id == 10001 && taken > 0) record[taken - 1] = 0;
            // 141's block is a live item the world item would own: never made of input bytes.
            const bool noBlock = (flags & 1) || (id == 10001 && taken == 0) || id == 141;

            player.Receive(id, static_cast<std::int32_t>(taken), noBlock ? nullptr : record);

            for (std::size_t i = 0; i < ctrldispatch_fuzz_Guard; ++i) {
                FUZZ_CHECK(block[i] == ctrldispatch_fuzz_GuardByte);
                FUZZ_CHECK(block[ctrldispatch_fuzz_Guard + taken + i] == ctrldispatch_fuzz_GuardByte);
            }
            FUZZ_CHECK(player.GetExternalRequests() >= 0);
            if (DIALOGSCRIPT* running = player.GetDialog()) {
                if (!firstDialog) firstDialog = running;
                FUZZ_CHECK(running->StartCount() == 1);
            } else {
                firstDialog = nullptr;
            }
        }
        context.controlledActor = nullptr;
    }
    context.worldManager = nullptr;
    world.reset();
    return 0;
}
