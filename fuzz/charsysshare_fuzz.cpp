// The player share's message table under random messages and frames. Input byte 0
// picks the role (bit 0 server, bit 1 client) and whether the character system answers
// (bit 2); then steps {u8 row, u8 size, u8 flags, size bytes}: the row indexes the
// table's ids (one more index is a frame whose block holds {f32 step, u16 state events,
// u16 movement flags}; the step is taken below 4 s, the time adds them up), flags bit 0 passes no block at all and bit 1 makes a block's pointer
// field point at a byte of the target's own (else null). Every block lies between two
// guards that must come back untouched; the health read back is never negative, the
// ammunition never grows through message 260, and the share's pointers handed out
// point at its own data.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace {

constexpr std::int32_t charsysshare_fuzz_Ids[] = {48,  101, 107, 109, 110, 111, 123, 124,  125,  132,  133,
                                                  134, 135, 136, 137, 144, 183, 186, 230,  231,  259,  260,
                                                  292, 5103, 5105, 5106, 6100, 8009, 8011, 8024, 8027, 7};
constexpr std::size_t charsysshare_fuzz_IdCount = sizeof charsysshare_fuzz_Ids / sizeof charsysshare_fuzz_Ids[0];
constexpr std::size_t charsysshare_fuzz_Guard = 16;
constexpr BYTE charsysshare_fuzz_GuardByte = 0xA5;

// Rows whose block carries a pointer at 0 that the share follows.
bool charsysshare_fuzz_HasPointer(std::int32_t id) { return id == 5103; }

class charsysshare_fuzz_Player : public PLAYERBASE {
public:
    explicit charsysshare_fuzz_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {}
    using BASEPLAYERCHARSYS::ammoCount;
    using BASEPLAYERCHARSYS::gamemasterRank;
    using BASEPLAYERCHARSYS::teamIds;
    using BASEPLAYERCHARSYS::Update;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 2) ? 1 : 0;
    const bool answers = (data[0] & 4) != 0;
    charsysshare_fuzz_Player player(&context);
    player.SetId(0x405);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    player.CreateCharSystem(&player);
    TESTCHARSYSTEM* cs = TestCharSystem(player.GetCharSystem());
    FUZZ_CHECK(cs != nullptr);
    if (!cs) return 0;

    // Answers that fill the whole block they are given with a pattern of the input.
    const BYTE fill = size > 1 ? data[1] : 0;
    if (answers)
        for (std::int32_t id : {10, 26, 27, 100, 107, 132, 143, 147, 150, 151, 160, 183, 194, 195, 199, 202, 6100})
            cs->SetAnswer(id, [fill](std::int32_t blockSize, void* block) {
                if (block && blockSize > 0) std::memset(block, fill, static_cast<std::size_t>(blockSize));
                return true;
            });

    BYTE pointed[4] = {7, 0, 0, 0};
    float time = 0.0f;
    std::size_t at = 1;
    int steps = 0;
    while (at + 3 <= size && steps++ < 512) {
        const std::size_t row = data[at] % (charsysshare_fuzz_IdCount + 1);
        const std::size_t length = data[at + 1];
        const BYTE flags = data[at + 2];
        at += 3;
        const std::size_t taken = std::min(length, size - at);
        const BYTE* bytes = data + at;
        at += taken;

        if (row == charsysshare_fuzz_IdCount) {
            float step = 0.0f;
            std::uint16_t words[2] = {0, 0};
            BYTE frame[8] = {};
            std::memcpy(frame, bytes, std::min<std::size_t>(taken, sizeof frame));
            std::memcpy(&step, frame, 4);
            std::memcpy(words, frame + 4, 4);
            const float dt = std::isfinite(step) ? std::fabs(std::fmod(step, 4.0f)) : 0.05f;
            time += dt;
            player.Update(time, dt, words[0], words[1]);
            continue;
        }

        const std::int32_t id = charsysshare_fuzz_Ids[row];
        const std::int32_t blockSize = static_cast<std::int32_t>(taken);
        std::vector<BYTE> buffer(charsysshare_fuzz_Guard * 2 + taken, charsysshare_fuzz_GuardByte);
        BYTE* block = buffer.data() + charsysshare_fuzz_Guard;
        std::memcpy(block, bytes, taken);
        if (charsysshare_fuzz_HasPointer(id) && taken >= 8) {
            BYTE* target = (flags & 2) ? pointed : nullptr;
            std::memcpy(block, &target, sizeof target);
        }
        const std::uint16_t ammoBefore = player.ammoCount;
        player.Receive(id, blockSize, (flags & 1) ? nullptr : block);

        for (std::size_t i = 0; i < charsysshare_fuzz_Guard; ++i) {
            FUZZ_CHECK(buffer[i] == charsysshare_fuzz_GuardByte);
            FUZZ_CHECK(buffer[charsysshare_fuzz_Guard + taken + i] == charsysshare_fuzz_GuardByte);
        }
        if (id == 260) FUZZ_CHECK(player.ammoCount <= ammoBefore);
        if (id == 5106 && !(flags & 1) && taken >= 16) {
            BYTE* handed = nullptr;
            std::memcpy(&handed, block, sizeof handed);
            FUZZ_CHECK(handed == &player.gamemasterRank);
        }
        if (id == 8027 && !(flags & 1) && taken >= 16) {
            std::uint32_t* handed = nullptr;
            std::memcpy(&handed, block + 8, sizeof handed);
            FUZZ_CHECK(handed == player.teamIds);
        }

        std::int16_t health[5] = {-1, -1, -1, -1, -1};
        FUZZ_CHECK(player.Receive(186, sizeof health, health));
        for (std::int16_t value : health) FUZZ_CHECK(value >= 0);
    }
    return 0;
}
