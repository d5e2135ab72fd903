// Console lines as the controlled player hears of them: byte 0 picks the role (bit 0
// client, bit 1 server, bit 2 effects shown), byte 1 the gamemaster rank; then records
// [u8 kind][u8 word][u8 n][n bytes]: kind % 4 is 0 a number (the n bytes, up to eight, as
// the value's bits; a NaN or an infinity stays one) for a known word, 1 a text for a
// known word (for an odd word byte also the name of an apartment entry), 2 a number for a
// word made of the n bytes, 3 every setting at once. After each one the variable is
// handed to the controller as message 10001 would.
// Nothing sent is longer than an action may be, the tuning stays in its ranges, and a
// player without a rank sends no gamemaster action and keeps no gamemaster flag.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "tests/support/recordingsender.h"
#include "worldactor/player/basectrlplayer.h"

namespace {

constexpr const char* ctrlconsole_fuzz_Words[] = {
    "net_actionresends", "sys_logvalue", "ctrl_bob", "ctrl_mousefac", "ctrl_mouseinvert", "ctrl_externalcam",
    "ctrl_externaldist", "ctrl_externalangle", "ctrl_renderhud", "ctrl_showclanarrows", "ctrl_crash", "kill_self",
    "afk", "ctrl_maxfps", "ctrl_maxrframe", "ctrl_maxpframe", "ctrl_allowloot", "reset_position", "sys_messages",
    "ctrl_changeworld", "ctrl_changeplaceactor", "gm_delactor", "gm_noclip", "gm_nodamage", "gm_sethealth",
    "gm_setsynapticimpairment", "gm_hidegmrank", "gm_invisible", "gm_incskill", "gm_decskill", "gm_incsubskill",
    "gm_decsubskill", "gm_setskill", "gm_rm_setskill", "gm_setsubskill", "gm_rm_setsubskill", "gm_addxp",
    "gm_rm_addxp", "gm_addxpskill", "gm_setsympathy", "gm_rm_setsympathy", "gm_setfaction", "gm_rm_setfaction",
    "gm_finishepicmission", "gm_rm_finishepicmission", "gm_setcustomdialog", "gm_setfunctionvalue",
    "gm_setcustomloot", "gm_setcustomlootspecialid", "gm_setnpcscript", "gm_setnpcparams", "gm_setnpcspawnrand",
    "gm_settexture", "gm_settextureindex", "gm_rm_settexture", "gm_rm_setfacetexture", "gm_setnpcname",
    "gm_setmodel", "gm_setmodelindex", "gm_rm_setmodel", "gm_getwo", "gm_wotype", "gm_woid", "gm_getallwo",
    "gm_setwo", "gm_setattachmodel", "gm_rm_setattachmodel", "gm_addmoney", "gm_createitem", "gm_createitemqa",
    "gm_createitemslot", "gm_createitemquality", "gm_createitemnumslots", "gm_createitemtarget",
    "gm_createstaticactor", "gm_staticactortype", "gm_staticactorscale", "gm_clearinv", "gm_spawnvehicle",
    "gm_spawnnpc", "gm_spawnnpcrange", "gm_spawndummy", "gm_listlocalplayer", "gm_listglobalplayer",
    "gm_setweather", "gm_setworldflags", "gm_forceshutdown", "gm_setmissionstatus", "gm_rm_setmissionstatus",
    "gm_setgenelink", "gm_setgenelinkworld", "gm_rm_setgenelink", "ctrl_giveall", "be_hero", "be_megahero",
    "gm_warp", "gm_createworldroute", "gm_getworldflags",
};
constexpr std::size_t ctrlconsole_fuzz_WordCount = sizeof ctrlconsole_fuzz_Words / sizeof ctrlconsole_fuzz_Words[0];

class ctrlconsole_fuzz_Player : public BASECTRLPLAYER {
public:
    explicit ctrlconsole_fuzz_Player(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) {
        SetId(5);
    }
    void Rank(BYTE rank) { gamemasterRank = rank; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::Folder();  // the error log's folder
    COMMANDPARSER parser(nullptr);
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    context.isClient = data[0] & 0x1;
    context.isServer = (data[0] & 0x2) ? 1 : 0;
    context.effectsOn = (data[0] & 0x4) ? 1 : 0;
    context.commandParser = &parser;
    context.sessionManager = &sender;
    ctrlconsole_fuzz_Player player(&context);
    player.Rank(data[1]);

    for (std::size_t at = 2; at + 3 <= size;) {
        const std::uint8_t kind = data[at] % 4;
        const char* word = ctrlconsole_fuzz_Words[data[at + 1] % ctrlconsole_fuzz_WordCount];
        const std::size_t n = std::min<std::size_t>(data[at + 2], size - at - 3);
        const auto* bytes = reinterpret_cast<const char*>(data + at + 3);
        at += 3 + n;

        double number = 0.0;
        std::memcpy(&number, bytes, std::min<std::size_t>(n, sizeof number));
        const std::string made(bytes, n);
        bool result = true;
        switch (kind) {
        case 0:
            parser.SetVariable(word, number);
            result = player.OnConsoleVariable(word);
            break;
        case 1:
            parser.SetVariableText(word, made.c_str());
            result = player.OnConsoleVariable(word);
            // The name a world object gives the apartment entry.
            if (data[at - n - 2] & 1) player.SendAppEntry(data[at - n - 2], n, made.c_str());
            break;
        case 2:
            parser.SetVariable(made.c_str(), number);
            result = player.OnConsoleVariable(made.c_str());
            break;
        default:
            result = player.OnConsoleVariable(nullptr);
            break;
        }
        if (data[1] == 0) FUZZ_CHECK(player.GetGamemasterFlags() == 0);
        if (kind == 3) FUZZ_CHECK(result);

        const CTRLTUNING* tuning = player.GetTuning();
        FUZZ_CHECK(tuning->positionThreshold == 40.0f);
        FUZZ_CHECK(tuning->viewBob >= 0.0f && tuning->viewBob <= 1.0f);
        const float distance = tuning->externalDistance;
        FUZZ_CHECK(distance == 100.0f || (distance >= BASECTRLPLAYER::MinExternalDistance &&
                                          distance <= BASECTRLPLAYER::MaxExternalDistance));
        FUZZ_CHECK(std::isfinite(tuning->mouseFactor) && std::isfinite(tuning->externalAngle));
    }
    for (const testsupport::SentMessage& sent : sender.sent) {
        FUZZ_CHECK(sent.bytes.size() >= 4 && sent.bytes[0] == BASECTRLPLAYER::ControlType);
        FUZZ_CHECK(sent.bytes.size() < 4u + BASECTRLPLAYER::MaxActionLength);
        if (data[1] == 0) FUZZ_CHECK(sent.bytes[3] != BASECTRLPLAYER::GamemasterActionSubType);
    }
    return 0;
}
