// The published effect list of a player (app-state blob 2, as another client or an old
// state leaves it) under publishing: input byte 0 is the blob's length, then the blob,
// then 7-byte steps {type, i16 strength, u16 player number, u16 weapon id}. The list
// never passes 255 bytes, a removal of what is not listed changes nothing, a kept entry
// changes its level only by 2 or more, and what a client makes from an entry's first
// four bytes (read as the type code) is of the entry's type, or null for a strength that
// is not a number; what is made then runs on the player and takes a hit of the step's
// kinds without making any multiplier negative.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/playertempeffect.h"

namespace {

std::vector<BYTE> tempeffects_Blob(const BASEPLAYER& player) {
    const BYTE* data = nullptr;
    WORD size = 0;
    player.GetAppState()->GetBlob(PlayerApp::BlobEffects, &data, &size);
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t length = std::min<std::size_t>(data[0], size - 1);
    HOSTCONTEXT context{};
    context.isServer = 1;
    BASEPLAYER player(&context);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    player.GetAppState()->SetBlob(PlayerApp::BlobEffects, data + 1, static_cast<WORD>(length));

    for (std::size_t at = 1 + length; at + 7 <= size; at += 7) {
        const BYTE* step = data + at;
        std::int16_t strength16;
        std::uint16_t number, weapon;
        std::memcpy(&strength16, step + 1, 2);
        std::memcpy(&number, step + 3, 2);
        std::memcpy(&weapon, step + 5, 2);
        const float strength = static_cast<float>(strength16) / 4.0f;
        const std::vector<BYTE> before = tempeffects_Blob(player);
        player.PublishTempEffect(step[0], strength, number, weapon);
        const std::vector<BYTE> after = tempeffects_Blob(player);
        FUZZ_CHECK(after.size() <= 255);
        bool listed = false;
        for (std::size_t i = 0; i + 6 <= before.size(); i += 6) {
            const BYTE* entry = before.data() + i;
            if (entry[0] == step[0] && (entry[2] | entry[3] << 8) == number && (entry[4] | entry[5] << 8) == weapon) {
                listed = true;
                if (strength > 0.001f) {
                    const int move = static_cast<int>(BASEPLAYER::EffectLevel(strength)) - entry[1];
                    FUZZ_CHECK((after == before) == (move > -2 && move < 2));
                }
                break;
            }
        }
        if (!listed && strength <= 0.001f) FUZZ_CHECK(after == before);

        std::uint32_t code;
        std::memcpy(&code, step, 4);
        float raw;
        std::memcpy(&raw, step + 3, 4);  // any bit pattern, infinities and NaNs among them
        std::unique_ptr<PLAYERTEMPEFFECT> made(PLAYERTEMPEFFECT::Create(&context, code, raw, -0.1f, &player,
                                                                        number & 0x3FFu, weapon));
        FUZZ_CHECK((made != nullptr) == std::isfinite(raw));
        if (!made) continue;
        // Shields hold their strength at 100.
        const float kept = PLAYERTEMPEFFECT::IsShieldType(step[0]) ? std::min(100.0f, raw) : raw;
        FUZZ_CHECK(made->EffectType == step[0] && made->Strength == kept && made->WeaponID == weapon);
        // The effect runs on its carrier and takes a hit of the step's kind and amount: no
        // effect turns damage into a heal.
        for (int tick = 0; tick < 5; ++tick) made->Process(static_cast<float>(tick) * 0.5f, 0.5f);
        made->Draw(0.0f, 0.5f, kvVector3{0, 0, 0}, nullptr);
        DAMAGEINFO hit(0.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
        testsupport::AddDamageEnergy(hit, static_cast<BYTE>(step[3] % 8), strength);
        testsupport::AddDamageEffect(hit, static_cast<BYTE>(step[4] % 8), 1, strength, 1.0f);
        float multipliers[PLAYERTEMPEFFECT::DamageKinds] = {1, 1, 1, 1, 1, 1, 1, 1};
        made->ModifyDamage(&hit, 0.0f, multipliers);
        for (float m : multipliers) FUZZ_CHECK(m >= 0.0f);
    }
    return 0;
}
