// The overlay window's requests through the HUD root's door, as the controller passes on
// what the server sent: target records (made from the input's bytes as a sender fills
// them: values, name, effect list), damage blocks and mail counts at any size, player
// context targets and entries, speech, the world-enter event, updates and draws at any
// time; the text functions over the names; the edge markers' label lines and health fill,
// and the target panel's slots made of an effect list. One HUD serves the whole process. The
// input is [u8 pick][u8 size][size bytes] records; each block lies in an allocation of
// exactly its size.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/textrscmgr.h"
#include "fuzz/fuzzsupport.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacerecentlist.h"
#include "worldactor/player/ctrlactor.h"

namespace {

class auxwindow_fuzz_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t size, void* data) override {
        FUZZ_CHECK(size >= 0);
        FUZZ_CHECK(size == 0 || data);
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
};

struct auxwindow_fuzz_State {
    HOSTCONTEXT context{};
    COMMANDPARSER parser{nullptr};
    std::unique_ptr<TEXTRSCMGR> texts;
    auxwindow_fuzz_Controller controller;
    std::unique_ptr<BASEIFACE> hud;

    auxwindow_fuzz_State() {
        fuzz::Folder();
        context.commandParser = &parser;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        context.texts = texts.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        context.console = hud->GetConsole();
    }
};

auxwindow_fuzz_State& auxwindow_fuzz_The() {
    static auxwindow_fuzz_State* state = new auxwindow_fuzz_State();  // lives to the end of the process
    return *state;
}

// Little-endian values of the block; missing bytes read as 0.
std::uint32_t auxwindow_fuzz_U32(std::span<const std::uint8_t> block, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (at + i < block.size()) value |= std::uint32_t{block[at + i]} << (8 * i);
    return value;
}
std::int32_t auxwindow_fuzz_I32(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::int32_t>(auxwindow_fuzz_U32(block, at));
}
float auxwindow_fuzz_Float(std::span<const std::uint8_t> block, std::size_t at) {
    return std::bit_cast<float>(auxwindow_fuzz_U32(block, at));
}

// A record as a sender fills it: actor id, health, maximum, time, position, flags, six
// status flags, drug value, kind, then a name of the length byte at 44 and an effect list
// of the bytes behind it.
AUXTARGETINFO auxwindow_fuzz_Record(std::span<const std::uint8_t> block) {
    AUXTARGETINFO record;
    record.actorId = auxwindow_fuzz_I32(block, 0);
    if (!block.empty() && block[0] == 0xFF) record.actorId = -1;
    record.health = auxwindow_fuzz_I32(block, 4);
    record.maxHealth = auxwindow_fuzz_I32(block, 8);
    record.time = auxwindow_fuzz_Float(block, 12);
    record.position = {auxwindow_fuzz_Float(block, 16), auxwindow_fuzz_Float(block, 20), auxwindow_fuzz_Float(block, 24)};
    record.flagA = block.size() > 28 ? block[28] : 0;
    record.flagB = block.size() > 29 ? block[29] : 0;
    for (std::size_t i = 0; i < 6; ++i) record.statusFlags[i] = block.size() > 30 + i ? block[30 + i] : 0;
    record.drugValue = auxwindow_fuzz_I32(block, 36);
    record.kind = auxwindow_fuzz_I32(block, 40);
    const std::size_t nameAt = 45;
    const std::size_t length = block.size() > 44 ? block[44] : 0;
    const std::size_t nameEnd = std::min(block.size(), nameAt + length);
    if (nameEnd > nameAt) record.name.assign(reinterpret_cast<const char*>(block.data() + nameAt), nameEnd - nameAt);
    if (block.size() > nameEnd)
        record.effects = ReadAuxEffectList(std::as_bytes(block.subspan(nameEnd)));
    record.subtitle = record.name;
    return record;
}

void auxwindow_fuzz_Texts(const std::string& text, std::span<const std::uint8_t> block) {
    const std::string pattern = text.substr(0, block.empty() ? 0 : block[0] % 4);
    const std::string replaced = ReplaceAll(text, pattern, "xy");
    if (pattern.empty()) FUZZ_CHECK(replaced == text);
    const std::string removed = RemoveAll(text, pattern);
    FUZZ_CHECK(removed.size() <= text.size());
    for (bool flag : {false, true}) {
        const std::string trimmed = TrimText(text, flag);
        FUZZ_CHECK(trimmed.size() <= text.size());
        FUZZ_CHECK(text.find(trimmed) != std::string::npos);
    }
    FUZZ_CHECK(CapitalizeWords(text).size() == text.size());
    FUZZ_CHECK(TruncateToWidth(text, auxwindow_fuzz_I32(block, 0), nullptr, true) == text);
    std::array<std::uint8_t, 6> flags{};
    for (std::size_t i = 0; i < flags.size() && i < block.size(); ++i) flags[i] = block[i];
    const std::string letters = FormatStatusLetters(flags);
    FUZZ_CHECK(!letters.empty() && letters.size() <= 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auxwindow_fuzz_State& state = auxwindow_fuzz_The();
    BASEIFACE& hud = *state.hud;
    IFACEAUXWINDOW* aux = hud.aux;
    FUZZ_CHECK(aux != nullptr);
    float time = 0.0f;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t pick = data[at];
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        auto block = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(n, 1));
        if (n) std::memcpy(block.get(), data + at, n);
        const std::span<const std::uint8_t> bytes(block.get(), n);
        at += n;
        void* pointer = n ? block.get() : nullptr;
        const auto blockSize = static_cast<std::int32_t>(n);

        switch (pick % 11) {
            case 0: {
                AUXTARGETINFO record = auxwindow_fuzz_Record(bytes);
                FUZZ_CHECK(hud.HandleMessage(HUDREQ_AUXINFO, sizeof record, &record));
                auxwindow_fuzz_Texts(record.name, bytes);
                break;
            }
            case 1: {
                const bool taken = hud.HandleMessage(HUDREQ_AUXEVENT, blockSize, pointer);
                FUZZ_CHECK(taken == (n >= AUXDAMAGEINFO::Size));
                break;
            }
            case 2:
                hud.HandleMessage(HUDREQ_MAIL, blockSize, pointer);
                break;
            case 3:
                hud.HandleMessage(HUDREQ_PLAYERCONTEXT, blockSize, pointer);
                aux->OnContextCommand(0, 0, n ? 1u << (block[0] % 6) : 0u);
                break;
            case 4: {
                const std::string text(reinterpret_cast<const char*>(block.get()), n);
                aux->AddSpeech(time, auxwindow_fuzz_I32(bytes, 0), text.c_str());
                break;
            }
            case 5:
                hud.HandleMessage(HUDEVT_WORLDENTER, blockSize, pointer);
                break;
            case 6:
                time = auxwindow_fuzz_Float(bytes, 0);
                aux->Update(time);
                break;
            case 7:
                aux->Draw(auxwindow_fuzz_Float(bytes, 0));
                break;
            case 8: {
                // A marker label from another player's name: two lines, each at most 63.
                const std::string_view label(reinterpret_cast<const char*>(block.get()), n);
                const std::size_t brk = label.find("\\n");
                char line[64];
                const std::size_t first = CutMarkerLabelLine(label.substr(0, brk), line);
                FUZZ_CHECK(first <= 63 && std::strlen(line) <= first);
                if (brk != std::string_view::npos) FUZZ_CHECK(CutMarkerLabelLine(label.substr(brk + 2), line) <= 63);
                break;
            }
            case 9: {
                // Status values of another player: any health over any maximum.
                const std::int32_t health = auxwindow_fuzz_I32(bytes, 0), maximum = auxwindow_fuzz_I32(bytes, 4);
                const std::int32_t width = static_cast<std::int32_t>(auxwindow_fuzz_U32(bytes, 8) % 4096);
                const std::int32_t percent =
                    maximum >= 1 && health >= 1
                        ? static_cast<std::int32_t>(std::clamp<std::int64_t>(
                              static_cast<std::int64_t>(health) * 100 / maximum, INT32_MIN, INT32_MAX))
                        : 0;
                const std::int32_t fill = MarkerFillWidth(percent, width);
                FUZZ_CHECK(fill >= 0 && fill <= std::max(width - 1, 0));
                break;
            }
            default: {
                // A target's effect list: the panel's slots and gauges.
                const std::vector<AUXEFFECTENTRY> effects = ReadAuxEffectList(std::as_bytes(bytes));
                std::vector<AUXEFFECTENTRY> slots;
                FoldPanelEffects(effects, slots);
                FUZZ_CHECK(slots.size() <= effects.size());
                int drugs = 0;
                for (const AUXEFFECTENTRY& slot : slots) {
                    FUZZ_CHECK(slot.kind != 4039 && slot.kind != 4042);
                    drugs += slot.kind == 4041;
                    const std::int32_t g = PanelGaugeHeight(slot.remaining, slot.total);
                    FUZZ_CHECK(g >= 0 && g <= 30);
                    if (slot.total == 0) FUZZ_CHECK(g == 0);
                    if (slot.remaining >= slot.total && slot.total != 0) FUZZ_CHECK(g == 30);
                }
                FUZZ_CHECK(drugs <= 1);
                break;
            }
        }
        if (aux->IsTargetActive()) {
            const AUXTARGETINFO& target = aux->GetTarget();
            FUZZ_CHECK(target.maxHealth >= 1);
            FUZZ_CHECK(target.health >= 0 && target.health <= target.maxHealth);
            FUZZ_CHECK(target.actorId != -1);
        }
        FUZZ_CHECK(aux->LayersDrawn().size() <= 11);
    }
    // The next input starts with no target.
    AUXTARGETINFO clear;
    hud.HandleMessage(HUDREQ_AUXINFO, sizeof clear, &clear);
    FUZZ_CHECK(!aux->IsTargetActive());
    return 0;
}
