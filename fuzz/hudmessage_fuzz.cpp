// The HUD root's message door over blocks as windows, the controller and the world
// client send them. One HUD serves the whole process (making one costs far more than a
// message). The input is [u8 pick][u8 size][size bytes] records: pick selects the id
// (below 200: the door's ids in turn, else 4000 + pick - 200, so ids between come too);
// each block lies in an allocation of exactly its size, so a read past the size is a
// read past the allocation. Where a block carries pointers (texts, a colour, a value),
// the pointer fields inside the size are pointed at the record's own bytes made a text,
// or left null when the record's first byte is odd; a contact request gets a real
// contact record and the overlay's target request a real target record. Every few
// records a frame is drawn. The requested mode stays a mode, and the windows made on
// request are taken away again so the list keeps its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "fuzz/fuzzsupport.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

class hudmessage_fuzz_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t size, void* data) override {
        FUZZ_CHECK(size >= 0);
        FUZZ_CHECK(size == 0 || data);
        return answer = !answer;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    bool answer = false;
};

const std::uint32_t hudmessage_fuzz_Ids[] = {
    4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4011, 4012, 4013, 4014, 4015, 4016, 4017, 4018,
    4019, 4020, 4021, 4022, 4023, 4024, 4025, 4026, 4027, 4028, 4030, 4031, 4032, 4033, 4034, 4035, 4036,
    4037, 4038, 4039, 4040, 4041, 4042, 112,  113,  115,  116,  131,  156,  157,  159,  172,  173,  176,
    182,  192,  194,  201,  226,  10001};

// The offsets of the pointers each id's block carries and the door reads through.
std::vector<std::size_t> hudmessage_fuzz_Pointers(std::uint32_t id) {
    switch (id) {
        case HUDREQ_CHATLINE: return {16, 24};
        case HUDREQ_CONTROL:
        case HUDREQ_TRIGGER: return {8};
        case HUDREQ_REQUEST:
        case HUDREQ_REQUESTANSWER: return {16};
        case HUDREQ_GAMETIP:
        case HUDREQ_KINDTEXT:
        case HUDEVT_DIALOGANSWER: return {0};
        case HUDREQ_COLORTEXT: return {0, 8};
        case HUDEVT_DIALOGTEXT: return {0};
        case HUDREQ_TERMINALPAGE: return {16};
        default: return {};
    }
}

struct hudmessage_fuzz_Text {
    std::uint16_t id, group;
    const char* text;
};

// Data texts with conversions of every kind, as a damaged language file has them.
const hudmessage_fuzz_Text hudmessage_fuzz_Texts[] = {
    {19, 3, "%s %d %n %s"}, {61, 3, "%%s%"}, {123, 6, "%s%s%s"}, {25, 3, "%n"}, {652, 3, "%s"}, {902, 3, "%"},
};

struct hudmessage_fuzz_State {
    HOSTCONTEXT context{};
    COMMANDPARSER parser{nullptr};
    std::unique_ptr<TEXTRSCMGR> texts;
    hudmessage_fuzz_Controller controller;
    std::unique_ptr<BASEIFACE> hud;
    std::vector<IFACEWINDOW*> listed;
    std::vector<const char*> strings;
    float time = 0.0f;

    hudmessage_fuzz_State() {
        fuzz::Folder();
        context.commandParser = &parser;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        for (const hudmessage_fuzz_Text& row : hudmessage_fuzz_Texts) strings.push_back(row.text);
        for (std::size_t i = 0; i < std::size(hudmessage_fuzz_Texts); ++i)
            texts->AddText(1, &strings[i], hudmessage_fuzz_Texts[i].id, hudmessage_fuzz_Texts[i].group);
        texts->SetLastInChain();
        context.texts = texts.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        context.console = hud->GetConsole();
        listed = hud->Windows();
        listed.push_back(hud->replicator);  // the list of the replicator mode
    }
};

hudmessage_fuzz_State& hudmessage_fuzz_The() {
    static hudmessage_fuzz_State* state = new hudmessage_fuzz_State();  // lives to the end of the process
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hudmessage_fuzz_State& state = hudmessage_fuzz_The();
    BASEIFACE& hud = *state.hud;
    static const IFACECOLOR colour{{1, 2, 3, 4}};
    std::size_t at = 0;
    int records = 0;
    while (at + 2 <= size) {
        const std::uint8_t pick = data[at];
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        const std::uint32_t id = pick < 200 ? hudmessage_fuzz_Ids[pick % std::size(hudmessage_fuzz_Ids)]
                                            : 4000u + (pick - 200u);
        // The block at exactly its size; the record's bytes again, zero-terminated, for
        // what the pointers point at (and for the ids whose block is the text itself).
        auto block = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(n, 1));
        if (n) std::memcpy(block.get(), data + at, n);
        std::string text(reinterpret_cast<const char*>(data + at), n);
        std::uint8_t value[32] = {};
        std::memcpy(value, data + at, std::min<std::size_t>(n, sizeof value));
        at += n;

        const bool null = n > 0 && (block[0] & 1);
        for (const std::size_t offset : hudmessage_fuzz_Pointers(id)) {
            if (offset + sizeof(void*) > n) continue;
            const void* pointer = null ? nullptr : static_cast<const void*>(text.c_str());
            if (id == HUDREQ_COLORTEXT && offset == 8) pointer = &colour;
            if ((id == HUDREQ_REQUEST || id == HUDREQ_TRIGGER) && !null) pointer = value;
            if (id == HUDREQ_TERMINALPAGE) pointer = nullptr;
            std::memcpy(block.get() + offset, &pointer, sizeof pointer);
        }

        bool answered = false;
        if (id == HUDREQ_AUXINFO) {
            // The overlay's target record is the sender's own, by pointer: a real one.
            AUXTARGETINFO record;
            if (n >= 4) std::memcpy(&record.actorId, block.get(), 4);
            if (n >= 12) {
                std::memcpy(&record.health, block.get() + 4, 4);
                std::memcpy(&record.maxHealth, block.get() + 8, 4);
            }
            record.name = text;
            answered = hud.HandleMessage(id, sizeof record, &record);
        } else if (id == HUDREQ_GETCONTACT) {
            HUDCONTACT contact;
            contact.playerId = n ? block[0] : 0;
            answered = hud.HandleMessage(id, sizeof contact, &contact);
        } else if (id == HUDREQ_SYSTEMTEXT || id == HUDEVT_CVARCHANGED) {
            // A text: sent with size 0 it is read to its end, else within the size.
            if (n == 0 || (text.size() && text[0] & 1))
                answered = hud.HandleMessage(id, 0, text.data());
            else
                answered = hud.HandleMessage(id, static_cast<std::int32_t>(n), block.get());
        } else {
            answered = hud.HandleMessage(id, static_cast<std::int32_t>(n), n ? block.get() : nullptr);
        }
        (void)answered;
        const std::int32_t mode = hud.GetHudMode();
        FUZZ_CHECK(mode >= HudMode::Play && mode <= HudMode::Restricted);

        // The windows made on request go, so one HUD serves every input.
        for (IFACEWINDOW* window : hud.Windows())
            if (std::find(state.listed.begin(), state.listed.end(), window) == state.listed.end())
                hud.DeleteWindowLater(window);
        hud.UpdateWindows(0.0f);
        FUZZ_CHECK(hud.Windows().size() <= state.listed.size());

        if (++records % 4 == 0) {
            state.time += 0.25f;
            hud.Draw(state.time, 1);
            FUZZ_CHECK(hud.GetHudMode() >= HudMode::Play && hud.GetHudMode() <= HudMode::Restricted);
        }
    }
    // The next input starts in normal play with nothing open.
    for (std::uint32_t close : {HUDEVT_CONTAINERCLOSE, HUDREQ_CLOSEGENELINK, HUDREQ_CLOSEHOLOARENA})
        hud.HandleMessage(close, 0, nullptr);
    hud.SetHudMode(HudMode::Play);
    state.time += 0.25f;
    hud.Draw(state.time, 1);
    hud.ClearMessages();
    return 0;
}
