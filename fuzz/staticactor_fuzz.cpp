// Static actors made from records of world files and of other machines. Input byte 0
// picks the form: 0 the world's 36-byte record and 1 the 68-byte one (kind 25), 2 the
// authority's 68-byte record (kind 48), 3 the 17-byte network record (kind 25), all
// through the factory; the record follows. Then [op][a][b] steps:
//   0 k s   the placement query, kind k, size s % 40, in a block of 40 with a guard after
//   1 s     the dispense query (51), size s % 8
//   2 s     the reach query (31), size s % 12
//   3 t     t / 4 seconds of frames
// The actor stands at finite coordinates; an answer writes only inside its size and only
// at the sizes its query has; a dispenser holds 0 to 3 charges and hands out no more than
// it gained.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "worldactor/actors/worldactors.h"

namespace {

void staticactor_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        // Rows 1 to 3: a targetable dispenser, a furnishing, a plain dispenser.
        fuzz::WriteFile("definitions/WorldModels.csv",
                        "EntryId,Enabled,Name,Value,HackDifficulty,HackCounter,UseSound,UseFlags,Type\n"
                        "1,1,Deposit,610,0,0,0,16,5\n2,1,Crate,0,0,0,0,0,1\n3,1,Tap,7,0,0,0,0,5\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::size_t staticactor_fuzz_Sizes[] = {36, 68, 68, 17};
constexpr std::int32_t staticactor_fuzz_Kinds[] = {25, 25, 48, 25};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    staticactor_fuzz_Install();
    const std::size_t form = data[0] % 4;
    const std::size_t length = staticactor_fuzz_Sizes[form];
    if (size < 1 + length) return 0;
    std::vector<std::byte> record(length);
    std::memcpy(record.data(), data + 1, length);

    HOSTCONTEXT context{};
    COMPONENT* made = CreateWorldActor(&context, 3, staticactor_fuzz_Kinds[form], 1,
                                       static_cast<std::int32_t>(record.size()), record.data(), 0.0f);
    auto* actor = dynamic_cast<STATICACTORSTANDIN*>(made);
    FUZZ_CHECK(actor != nullptr);
    std::unique_ptr<STATICACTORSTANDIN> owned(actor);
    const kvVector3& at = actor->GetPosition();
    FUZZ_CHECK(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z));

    std::int32_t gained = 0, taken = 0, before = actor->GetCharges();
    for (std::size_t i = 1 + length; i + 2 < size; i += 3) {
        const std::uint8_t op = data[i] % 4, a = data[i + 1], b = data[i + 2];
        std::byte block[48];
        std::memset(block, 0x5A, sizeof block);
        if (op == 0) {
            const std::int32_t n = b % 40;
            const std::uint16_t kind = a % 6;
            if (n >= 2) std::memcpy(block, &kind, 2);
            const std::int32_t answer = actor->ProcessMessage(74, n, block);
            FUZZ_CHECK(!answer || (kind == 1 && n == 28) || (kind == 4 && n == 8));
            for (std::size_t k = static_cast<std::size_t>(n); k < sizeof block; ++k)
                FUZZ_CHECK(block[k] == std::byte{0x5A});
        } else if (op == 1) {
            const std::int32_t n = a % 8;
            if (actor->ProcessMessage(51, n, block)) {
                FUZZ_CHECK(n == 4);
                ++taken;
            }
            for (std::size_t k = static_cast<std::size_t>(n); k < sizeof block; ++k)
                FUZZ_CHECK(block[k] == std::byte{0x5A});
        } else if (op == 2) {
            const std::int32_t n = a % 12;
            if (actor->ProcessMessage(31, n, block)) {
                FUZZ_CHECK(n >= 4);
                float reach = 0.0f;
                std::memcpy(&reach, block, sizeof reach);
                FUZZ_CHECK(reach == 50.0f);
            }
            for (std::size_t k = static_cast<std::size_t>(std::max<std::int32_t>(n, 4)); k < sizeof block; ++k)
                FUZZ_CHECK(block[k] == std::byte{0x5A});
        } else {
            const std::int32_t charges = actor->GetCharges();
            actor->Update(0.0f, static_cast<float>(a) / 4.0f);
            const std::int32_t now = actor->GetCharges();
            FUZZ_CHECK(now == charges || now == charges + 1);
            gained += now - charges;
        }
        FUZZ_CHECK(actor->GetCharges() >= 0 && actor->GetCharges() <= STATICACTORSTANDIN::MaxCharges);
        FUZZ_CHECK(taken <= before + gained);
    }
    return 0;
}
