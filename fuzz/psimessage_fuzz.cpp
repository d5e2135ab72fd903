// The psi messages a power takes from the other side (weapon message 8001, from control
// message 21 sub-type 44): input records of [kind][length][bytes] handed to a power of
// each family in the role the first byte picks, a frame of the power after each, and
// the typed readers of every target block on the same bytes. No reader reads past the
// length it was given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hostcontext.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/psi/psimessages.h"
#include "worldactor/weapon/psi/psipowers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    HOSTCONTEXT context{};
    context.isClient = (data[0] & 1) ? 1 : 0;
    context.isServer = (data[0] & 2) ? 1 : 0;
    testsupport::WeaponOwner owner(&context);
    void* who = &owner;
    std::vector<std::unique_ptr<PSIWEAPON>> powers;
    powers.push_back(std::make_unique<PSIENERGYBOLT>(&context, who, 0.0f, 32100));
    powers.push_back(std::make_unique<PSIHEAL>(&context, who, 0.0f, 32101));
    powers.push_back(std::make_unique<PSILIGHT>(&context, who, 0.0f, 32108));
    powers.push_back(std::make_unique<PSIHEALGROUP>(&context, who, 0.0f, 32111));
    powers.push_back(std::make_unique<PSIPOISONFIELD>(&context, who, 0.0f, 32117));
    powers.push_back(std::make_unique<PSIENERGYBOLTGROUP>(&context, who, 0.0f, 32113));
    powers.push_back(std::make_unique<PSIRESURRECTION>(&context, who, 0.0f, 32106));
    float time = 0.0f;
    for (auto& power : powers) {
        power->Activate(time);
        power->Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
    }
    for (std::size_t at = 1; at + 1 < size;) {
        const BYTE kind = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        // The bytes as delivered, alone in their own buffer so that a read past them is seen.
        std::vector<std::byte> bytes(length);
        if (length) std::memcpy(bytes.data(), data + at + 2, length);
        at += 2 + length;

        (void)ReadPsiMessage(kind, bytes);
        (void)ReadPsiTarget(bytes);
        (void)ReadPsiGroup(bytes);
        (void)ReadPsiPoint(bytes);
        (void)ReadPsiAreaGroup(bytes);

        time += 0.1f;
        for (auto& power : powers) {
            PSIMESSAGEBLOCK block{kind, static_cast<std::uint16_t>(length),
                                  length ? reinterpret_cast<const BYTE*>(bytes.data()) : nullptr};
            power->HandleMessage(PSIWEAPON::PsiMessageCode, sizeof block, &block);
            power->Update(time, 0.1f, {0, 0, 0}, {0, 0, 0});
        }
    }
    return 0;
}
