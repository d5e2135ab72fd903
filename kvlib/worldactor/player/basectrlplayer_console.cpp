// The console variables the local player acts on: the control settings it copies into
// the tuning record, the local commands, and the gamemaster commands that go to the
// server as gamemaster actions or act on this world when there is no server.
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playermessages.h"

namespace {

// Little-endian payload of an action or a local record.
class basectrlplayer_console_Bytes {
public:
    // Keeps the low 8 bits of v. The append methods return the object itself, so a chain such as
    // U8(2).U32(id) lays out its fields in the order written, and that order is the wire format.
    basectrlplayer_console_Bytes& U8(std::uint32_t v) {
        bytes.push_back(static_cast<BYTE>(v));
        return *this;
    }
    // The low byte goes first and bits above 16 are dropped: 0x12345 is stored as 45 23. Callers
    // rely on this cut when they pass a 32-bit console value.
    basectrlplayer_console_Bytes& U16(std::uint32_t v) {
        for (int shift = 0; shift < 16; shift += 8) bytes.push_back(static_cast<BYTE>(v >> shift));
        return *this;
    }
    basectrlplayer_console_Bytes& U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(v >> shift));
        return *this;
    }
    // Negative numbers travel as two's complement, so -5 is stored as FB FF FF FF.
    basectrlplayer_console_Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    // Copies the bit pattern rather than converting the number, so 1.0f is stored as 00 00 80 3F.
    basectrlplayer_console_Bytes& F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    // A zero-terminated text in a field of width bytes, cut to width - 1 characters.
    basectrlplayer_console_Bytes& Field(const char* text, std::size_t width) {
        // A null text counts as empty. The width has to be at least 1, since width - 1 is unsigned
        // and would wrap for 0.
        const std::size_t n = text ? strnlen(text, width - 1) : 0;
        const std::size_t at = bytes.size();
        // The whole field is zeroed before the text is copied in. That supplies both the
        // terminator and the padding, so the field takes up width bytes however short the text is.
        bytes.resize(at + width, 0);
        if (n) std::memcpy(bytes.data() + at, text, n);
        return *this;
    }
    // Adds neither a length nor a terminator. A caller that needs one has to count it in n or
    // append it separately.
    basectrlplayer_console_Bytes& Raw(const char* text, std::size_t n) {
        bytes.insert(bytes.end(), text, text + n);
        return *this;
    }
    // The send calls take a 16-bit size, so a longer buffer reports 65535 instead of a wrapped
    // small number.
    std::uint16_t Size() const { return static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF)); }
    // The pointer holds until the next append, which may move the buffer. Take it when the payload
    // is complete.
    BYTE* Data() { return bytes.data(); }

    std::vector<BYTE> bytes;
};

using basectrlplayer_console_B = basectrlplayer_console_Bytes;

// How a gamemaster command's rank is checked.
enum class basectrlplayer_console_Rule {
    Always,       // the rank is checked wherever the command runs
    OnClient,     // offline use needs no rank
    WhenNonZero,  // checked, and the command runs, only for a value other than 0
};

// One command, the lowest rank that may run it and when that rank is looked at. A rank of 0 still
// doesn't open the command to ordinary players, because OnConsoleVariable turns away a
// gamemasterRank of 0 before it reads the row's rank.
struct basectrlplayer_console_Rank {
    const char* name;
    BYTE rank;
    basectrlplayer_console_Rule rule;
};

using basectrlplayer_console_R = basectrlplayer_console_Rule;
// A gamemaster command needs a row here as well as a branch in RunGamemasterCommand. Without the
// row OnConsoleVariable treats the name as an ordinary variable and the branch is never reached.
constexpr basectrlplayer_console_Rank basectrlplayer_console_Ranks[] = {
    {"ctrl_changeworld", 20, basectrlplayer_console_R::WhenNonZero},
    {"ctrl_changeplaceactor", 40, basectrlplayer_console_R::WhenNonZero},
    {"gm_delactor", 20, basectrlplayer_console_R::Always},
    {"gm_noclip", 10, basectrlplayer_console_R::Always},
    {"gm_nodamage", 10, basectrlplayer_console_R::Always},
    {"gm_sethealth", 20, basectrlplayer_console_R::Always},
    {"gm_setsynapticimpairment", 20, basectrlplayer_console_R::Always},
    {"gm_hidegmrank", 15, basectrlplayer_console_R::Always},
    {"gm_invisible", 10, basectrlplayer_console_R::Always},
    {"gm_incskill", 0, basectrlplayer_console_R::Always},
    {"gm_decskill", 0, basectrlplayer_console_R::Always},
    {"gm_incsubskill", 0, basectrlplayer_console_R::Always},
    {"gm_decsubskill", 0, basectrlplayer_console_R::Always},
    {"gm_setskill", 30, basectrlplayer_console_R::OnClient},
    {"gm_rm_setskill", 30, basectrlplayer_console_R::Always},
    {"gm_setsubskill", 30, basectrlplayer_console_R::OnClient},
    {"gm_rm_setsubskill", 40, basectrlplayer_console_R::Always},
    {"gm_addxp", 50, basectrlplayer_console_R::Always},
    {"gm_rm_addxp", 50, basectrlplayer_console_R::Always},
    {"gm_setsympathy", 30, basectrlplayer_console_R::Always},
    {"gm_rm_setsympathy", 40, basectrlplayer_console_R::Always},
    {"gm_setfaction", 30, basectrlplayer_console_R::Always},
    {"gm_rm_setfaction", 40, basectrlplayer_console_R::Always},
    {"gm_finishepicmission", 40, basectrlplayer_console_R::Always},
    {"gm_rm_finishepicmission", 40, basectrlplayer_console_R::Always},
    {"gm_setcustomdialog", 30, basectrlplayer_console_R::Always},
    {"gm_setfunctionvalue", 30, basectrlplayer_console_R::Always},
    {"gm_setcustomloot", 30, basectrlplayer_console_R::Always},
    {"gm_setnpcscript", 30, basectrlplayer_console_R::Always},
    {"gm_setnpcspawnrand", 30, basectrlplayer_console_R::Always},
    {"gm_settexture", 40, basectrlplayer_console_R::Always},
    {"gm_rm_settexture", 40, basectrlplayer_console_R::Always},
    {"gm_rm_setfacetexture", 40, basectrlplayer_console_R::Always},
    {"gm_setnpcname", 30, basectrlplayer_console_R::Always},
    {"gm_setmodel", 40, basectrlplayer_console_R::Always},
    {"gm_rm_setmodel", 40, basectrlplayer_console_R::Always},
    {"gm_getwo", 0, basectrlplayer_console_R::Always},
    {"gm_getallwo", 0, basectrlplayer_console_R::Always},
    {"gm_setwo", 0, basectrlplayer_console_R::Always},
    {"gm_setattachmodel", 0, basectrlplayer_console_R::Always},
    {"gm_rm_setattachmodel", 0, basectrlplayer_console_R::Always},
    {"gm_addmoney", 0, basectrlplayer_console_R::Always},
    {"gm_createitem", 0, basectrlplayer_console_R::Always},
    {"gm_createitemqa", 0, basectrlplayer_console_R::Always},
    {"gm_createitemslot", 0, basectrlplayer_console_R::Always},
    {"gm_createstaticactor", 0, basectrlplayer_console_R::Always},
    {"gm_clearinv", 0, basectrlplayer_console_R::Always},
    {"gm_spawnvehicle", 0, basectrlplayer_console_R::Always},
    {"gm_spawnnpc", 0, basectrlplayer_console_R::Always},
    {"gm_listlocalplayer", 0, basectrlplayer_console_R::Always},
    {"gm_listglobalplayer", 0, basectrlplayer_console_R::Always},
    {"gm_setweather", 40, basectrlplayer_console_R::Always},
    {"gm_setworldflags", 20, basectrlplayer_console_R::Always},
    {"gm_forceshutdown", 50, basectrlplayer_console_R::Always},
    {"gm_setmissionstatus", 40, basectrlplayer_console_R::Always},
    {"gm_rm_setmissionstatus", 40, basectrlplayer_console_R::Always},
    {"gm_setgenelink", 40, basectrlplayer_console_R::Always},
    {"gm_rm_setgenelink", 40, basectrlplayer_console_R::Always},
    {"ctrl_giveall", 50, basectrlplayer_console_R::WhenNonZero},
    {"be_hero", 50, basectrlplayer_console_R::Always},
    {"be_megahero", 50, basectrlplayer_console_R::Always},
    {"gm_warp", 20, basectrlplayer_console_R::Always},
    {"gm_createworldroute", 50, basectrlplayer_console_R::Always},
    {"gm_getworldflags", 20, basectrlplayer_console_R::Always},
    {"gm_spawndummy", 0, basectrlplayer_console_R::Always},
};

// The match is exact and case-sensitive. The returned pointer refers to the static table, so it
// stays valid, and null means the name is no gamemaster command.
const basectrlplayer_console_Rank* basectrlplayer_console_FindRank(std::string_view name) {
    for (const auto& row : basectrlplayer_console_Ranks)
        if (name == row.name) return &row;
    return nullptr;
}

// The control settings, in the order a null name applies them.
constexpr const char* basectrlplayer_console_Settings[] = {
    "net_actionresends", "sys_logvalue",      "ctrl_bob",           "ctrl_mousefac",  "ctrl_mouseinvert",
    "ctrl_externalcam",  "ctrl_externaldist", "ctrl_externalangle", "ctrl_renderhud", "ctrl_showclanarrows",
};

// Ties a ctrl_allowloot value to the text shown for it.
struct basectrlplayer_console_LootLine {
    std::uint32_t rights;
    const char* line;
};
// The values have a gap: 3 and 4 have no line, so choosing them shows nothing on the screen
// although the value is still sent.
constexpr basectrlplayer_console_LootLine basectrlplayer_console_LootLines[] = {
    {0, "Current LootRights: Yourself"},    {1, "Current LootRights: Your faction"},
    {2, "Current LootRights: Your clan"},   {5, "Current LootRights: Your team"},
    {6, "Current LootRights: Everyone"},
};

// An upper bound on the names worth comparing. It must stay at least as long as the longest name
// in the tables and in RunLocalCommand, or that name would be ignored.
constexpr std::size_t basectrlplayer_console_LongestName = 63;

// A double as the int the parser's getter gives: truncated, clamped to 32 bits.
std::int32_t basectrlplayer_console_Int(double value) {
    // NaN is the one value that differs from itself. It has to be caught first, because it fails
    // both range tests below and converting it to an integer is undefined.
    if (!(value == value)) return 0;
    // Out-of-range values are pinned before the cast, which is undefined for them: 3e9 gives
    // 2147483647, while -2.9 passes both tests and is truncated to -2.
    if (value >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant either.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// Clamps while the number is still signed. Cast first, -5 would become a huge unsigned value and
// end at the high limit instead of the low one. low must not exceed high.
std::uint32_t basectrlplayer_console_Clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
    return static_cast<std::uint32_t>(std::clamp(value, low, high));
}

}  // namespace

// Formats into a fixed buffer, so a line longer than 511 characters is cut. The text goes to the
// console if the context has one and to the log otherwise.
void BASECTRLPLAYER::ConsoleLine(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (context && context->console)
        context->console->Print(line);
    else
        LogMessage("%s", line);
}

// Takes a changed variable through the settings, then the local commands, then the gamemaster
// commands. False means that a gamemaster command was refused or could not spawn its actor. Names
// that belong to none of the tables return true. A null name applies all the settings and runs no
// command.
bool BASECTRLPLAYER::OnConsoleVariable(const char* name) {
    if (!tuning) return true;
    // These three are written again on each call that gets this far, whatever the name is, so a
    // value set elsewhere lasts only until the next variable change.
    tuning->fullUpdateInterval = 1.0f;
    tuning->positionThreshold = 40.0f;
    tuning->angleThreshold = 10.0f;
    // No word of the tables is this long: such a name is nobody's.
    if (name && strnlen(name, basectrlplayer_console_LongestName + 1) > basectrlplayer_console_LongestName)
        return true;

    // The settings are stored first, even for a dead player, and the camera is set once
    // afterwards. With a null name the mode, distance and angle have then all been read before the
    // camera moves.
    if (ApplyControlSettings(name) && !IsDead())
        SetCameraMode(tuning->externalCamera != 0, tuning->externalDistance, tuning->externalAngle);
    // This must stay ahead of RunLocalCommand, which builds a string_view from the name, and that
    // is undefined for a null pointer.
    if (!name) return true;
    // Local commands come before the rank test, so players without a gamemaster rank can use them.
    if (RunLocalCommand(name)) return true;

    // The control settings also leave here, since they have no row in the rank table.
    const basectrlplayer_console_Rank* rank = basectrlplayer_console_FindRank(name);
    if (!rank) return true;
    // Ordinary players have no gamemaster commands at all.
    if (!gamemasterRank) return false;
    COMMANDPARSER* parser = context ? context->commandParser : nullptr;
    const double value = parser ? parser->GetVariable(name) : 0.0;
    // Tested before the rank, so putting such a variable back to 0 is accepted from a gamemaster
    // of low rank: ctrl_giveall 0 returns true at rank 10, while ctrl_giveall 1 needs 50.
    if (rank->rule == basectrlplayer_console_R::WhenNonZero && value == 0.0) return true;
    const bool client = context && context->isClient;
    // For an OnClient row the threshold counts only on a client. A gamemaster of rank 1 may use
    // gm_setskill offline but needs 30 on a server. The test for a nonzero rank above applies in
    // both cases.
    const bool checked = rank->rule != basectrlplayer_console_R::OnClient || client;
    // An equal rank is enough: rank 20 may run gm_warp, rank 19 may not.
    if (checked && gamemasterRank < rank->rank) return false;
    return RunGamemasterCommand(name);
}

// Copies one setting, or all of them for a null name, from the parser. The result says whether at
// least one was taken over, which makes the caller set the camera again. The tuning record is used
// without a test, so the caller must have checked it.
bool BASECTRLPLAYER::ApplyControlSettings(const char* name) {
    COMMANDPARSER* parser = context ? context->commandParser : nullptr;
    bool matched = false;
    for (const char* row : basectrlplayer_console_Settings) {
        // A null name never skips a row, so one loop serves both the single setting and the full
        // pass.
        if (name && std::strcmp(name, row) != 0) continue;
        const std::string_view setting(row);
        if (setting == "net_actionresends") {
            // The value the player gave is not read: the resends are cleared whenever this row is
            // visited. The continue leaves matched alone, so this setting by itself does not touch
            // the camera.
            tuning->flagsResends = 0;
            continue;
        }
        // A setting never given keeps the controller's own value: read as 0 it would
        // stop the mouse and the view bob of every player whose console never set them.
        if (!parser || !parser->FindVariable(row)) continue;
        const double value = parser->GetVariable(row);
        // The finiteness test is made on the float, because that is what gets stored: a double
        // such as 1e300 is finite but becomes infinite in this conversion.
        const auto number = static_cast<float>(value);
        if (!std::isfinite(number)) {
            // A camera or a view turned by a NaN or an infinity never comes back.
            ConsoleLine("%s: %g is no value", row, value);
            continue;
        }
        // Set for any setting with a usable value, not just the camera ones, so a change of
        // ctrl_bob sets the camera mode again too.
        matched = true;
        if (setting == "sys_logvalue") {
            if (WORLDMGR* world = context ? context->worldManager : nullptr) {
                // The level is sent as a single byte, so just the low 8 bits count: 256 arrives as
                // 0 and -1 as 255.
                BYTE level = static_cast<BYTE>(basectrlplayer_console_Int(value));
                world->ProcessMessage(playermsg::WorldLogLevel, sizeof level, &level);
            }
        } else if (setting == "ctrl_bob") {
            // Keeps the bob between 0 and 1, so 3 is stored as 1 and a negative value as 0.
            tuning->viewBob = std::clamp(number, 0.0f, 1.0f);
        } else if (setting == "ctrl_mousefac") {
            tuning->mouseFactor = number;
        } else if (setting == "ctrl_mouseinvert") {
            // Any value other than 0 switches it on, negative numbers and fractions included.
            tuning->invertMouse = value != 0.0 ? 1 : 0;
        } else if (setting == "ctrl_externalcam") {
            tuning->externalCamera = value != 0.0 ? 1 : 0;
        } else if (setting == "ctrl_externaldist") {
            // A camera request (a dialog, a seat) may hold the camera further out.
            tuning->externalDistance =
                externalRequests != 0 ? number : std::clamp(number, MinExternalDistance, MaxExternalDistance);
        } else if (setting == "ctrl_externalangle") {
            tuning->externalAngle = number;
        } else if (setting == "ctrl_renderhud") {
            tuning->drawHud = value != 0.0 ? 1 : 0;
        } else if (setting == "ctrl_showclanarrows") {
            // This one is a member of the player and not part of the tuning record.
            showClanArrows = value != 0.0 ? 1 : 0;
        }
    }
    return matched;
}

// Returns true once the name is recognised, even if the command had nothing to do in the present
// state. False passes the name on to the rank table. The name must not be null.
bool BASECTRLPLAYER::RunLocalCommand(const char* name) {
    const std::string_view command(name);
    COMMANDPARSER* parser = context ? context->commandParser : nullptr;
    const double value = parser ? parser->GetVariable(name) : 0.0;
    const std::int32_t integer = basectrlplayer_console_Int(value);
    const bool client = context && context->isClient;

    if (command == "ctrl_crash") return true;  // known; it does nothing here
    if (command == "kill_self") {
        // On a client the server is asked to carry out the death and the death message is sent
        // with it; Die is not called here. Without a server the player dies on the spot.
        if (client) {
            basectrlplayer_console_B action;
            action.U32(playermsg::PlayerActionKillSelf);
            SendPlayerAction(action.Data(), action.Size());
            SendDeathMessage();
        } else {
            Die(nullptr);
        }
        return true;
    }
    if (command == "afk") {
        if (client) {
            basectrlplayer_console_B action;
            // The payload is the 32-bit action code and one byte, 1 for a value above 0 and 0
            // otherwise. Offline the command is accepted without effect.
            action.U32(playermsg::PlayerActionAway).U8(value > 0.0 ? 1 : 0);
            SendPlayerAction(action.Data(), action.Size());
        }
        return true;
    }
    if (command == "ctrl_maxfps" || command == "ctrl_maxrframe" || command == "ctrl_maxpframe") {
        if (client && context) {
            // The reference picks one of the three limits so that a single assignment serves them
            // all. The last arm stands for ctrl_maxpframe, the one name left after the test above.
            std::uint32_t& limit = command == "ctrl_maxfps"      ? context->ctrl_maxfps
                                   : command == "ctrl_maxrframe" ? context->ctrl_maxrframe
                                                                 : context->ctrl_maxpframe;
            // The value is stored unsigned, so -1 becomes 4294967295.
            limit = static_cast<std::uint32_t>(integer);
        }
        return true;
    }
    if (command == "ctrl_allowloot") {
        if (client) {
            basectrlplayer_console_B action;
            // The number goes to the server as given. The table is searched only for the text to
            // show, so a value without a row is sent silently.
            action.U32(playermsg::PlayerActionLootRights).U32(static_cast<std::uint32_t>(integer));
            SendPlayerAction(action.Data(), action.Size());
            for (const auto& row : basectrlplayer_console_LootLines)
                if (static_cast<std::uint32_t>(integer) == row.rights) ShowHudText(row.line);
        }
        return true;
    }
    if (command == "reset_position") {
        // Nothing moves yet: this only arms the countdown and the action that goes with it. Giving
        // the command again starts the countdown afresh, and a dead player can't start it.
        if (!IsDead()) {
            warpCountdown = playermsg::ResetPositionCountdown;
            warpAction = 2;
        }
        return true;
    }
    if (command == "sys_messages") {
        if (hud) {
            // The threshold is a little above 0, so a tiny remainder such as 0.0005 still counts
            // as off.
            BYTE on = value > 0.001 ? 1 : 0;
            BYTE record[playermsg::HudSystemMessagesSize] = {};
            const std::uint32_t kind = 3, one = 1;
            BYTE* pointer = &on;
            std::memcpy(record, &kind, sizeof kind);
            std::memcpy(record + 4, &one, sizeof one);
            // The record holds the address of the local flag, not its value: the kind is at 0, a 1
            // at 4 and the pointer from 8. The address is good only during the HandleMessage call,
            // and the record must have room for a whole pointer after its first 8 bytes.
            std::memcpy(record + 8, &pointer, sizeof pointer);
            hud->HandleMessage(playermsg::HudSystemMessages, sizeof record, record);
        }
        return true;
    }
    // No local command matched, so the caller goes on to the gamemaster commands.
    return false;
}

// Expects OnConsoleVariable to have checked the rank, since it makes no check itself. On a client
// most branches build an action, a 16-bit code followed by its fields, and send it. Without a
// server they act on this world or do nothing. False comes only from the spawning commands.
bool BASECTRLPLAYER::RunGamemasterCommand(const char* name) {
    const std::string_view command(name);
    COMMANDPARSER* parser = context ? context->commandParser : nullptr;
    // The three readers accept any variable name, so a command can take further arguments from
    // companion variables such as gm_addxpskill. Those have no rank row and run nothing
    // themselves, so they have to be set before the command that reads them.
    auto number = [parser](const char* variable) { return parser ? parser->GetVariable(variable) : 0.0; };
    auto integer = [parser](const char* variable) { return parser ? parser->GetVariableInt(variable) : 0; };
    auto text = [parser](const char* variable) -> const char* {
        return parser ? parser->GetVariableText(variable) : nullptr;
    };
    const double value = number(name);
    const std::int32_t v = integer(name);
    // The same 32 bits seen as unsigned, so -1 is sent as 0xFFFFFFFF.
    const auto u = static_cast<std::uint32_t>(v);
    const bool client = context && context->isClient;
    // The gm_rm_ commands share their branches and action codes with the plain ones. What sets
    // them apart on the wire is the character id, taken from the current target.
    const bool remote = command.starts_with("gm_rm_");
    const std::uint32_t character = remote ? targetId : 0;  // 0: the player's own
    // This is a separate selection from targetId. Commands such as gm_delactor and
    // gm_setcustomdialog use it, while gm_setnpcscript and gm_setnpcname use targetId.
    const auto object = static_cast<std::uint32_t>(gamemasterTarget);
    WORLDMGR* world = context ? context->worldManager : nullptr;
    auto send = [this](basectrlplayer_console_B& action) { SendGamemasterAction(action.Data(), action.Size()); };
    // Starts each action with its 16-bit code. The fields appended afterwards have to follow the
    // order used in the branch.
    auto action = [](std::uint16_t code) {
        basectrlplayer_console_B bytes;
        bytes.U16(code);
        return bytes;
    };
    // Character-system record of the offline commands (message 175).
    auto record = [this](BYTE kind, std::int32_t first, std::int32_t second, bool two) {
        // The record is 5 bytes long, the kind and one number, or 9 bytes with a second number.
        basectrlplayer_console_B bytes;
        bytes.U8(kind).I32(first);
        if (two) bytes.I32(second);
        CharSystemMessage(playermsg::CharSysGamemasterRecord, bytes.Size(), bytes.Data());
    };
    // Changes the given bit alone and leaves the other gamemaster flags as they are.
    auto flag = [this](std::uint32_t bit, bool on) {
        gamemasterFlags = on ? (gamemasterFlags | bit) : (gamemasterFlags & ~bit);
    };
    // Negative values count as off here, unlike the control settings, where anything but 0 is on.
    const bool on = value > 0.0;

    if (command == "ctrl_changeworld") {
        if (client) {
            // Action 20 is shared with ctrl_changeplaceactor. The 16-bit number after the code
            // tells the two forms apart, 0 here and 3 there.
            auto bytes = action(20);
            bytes.U16(0).U32(u).U32(1);
            send(bytes);
        } else if (context && context->host) {
            // The request starts zeroed and only three fields are filled: -1 at 24, the world id
            // at 28 and 1 at 32.
            BYTE request[playermsg::local::WorldChangeRequestSize] = {};
            const std::int32_t none = -1;
            const std::uint32_t one = 1;
            std::memcpy(request + 24, &none, 4);
            std::memcpy(request + 28, &u, 4);
            std::memcpy(request + 32, &one, 4);
            context->host->Receive(playermsg::local::WorldChangeRequest, sizeof request, request);
        }
    } else if (command == "ctrl_changeplaceactor") {
        // The value is the number of an AppPlaces row. Without a loaded database the lookup is
        // skipped, and the player gets the same message as for an unknown row.
        const Def::AppPlaces* place = Def::HasDatabase() ? Def::GetAppPlaces().Find(v) : nullptr;
        if (!place) {
            ConsoleLine("No AppPlaces row %i", static_cast<int>(v));
        } else if (client) {
            auto bytes = action(20);
            bytes.U16(3).U32(static_cast<std::uint32_t>(place->ExitWorldId))
                .U32(static_cast<std::uint32_t>(place->ExitWorldEntity));
            send(bytes);
        } else {
            // Carries the same three values as the client's action: the exit world at 0, the 3 in
            // byte 4 and the exit entity at 8.
            BYTE message[playermsg::WarpMessageSize] = {};
            const auto worldId = static_cast<std::uint32_t>(place->ExitWorldId);
            const auto entity = static_cast<std::uint32_t>(place->ExitWorldEntity);
            std::memcpy(message, &worldId, 4);
            message[4] = 3;
            std::memcpy(message + 8, &entity, 4);
            ClientScreenMessage(playermsg::WarpMessage, sizeof message, message);
        }
    } else if (command == "gm_delactor") {
        if (client) {
            auto bytes = action(4);
            bytes.U32(object);
            send(bytes);
        }
    } else if (command == "gm_noclip" || command == "gm_nodamage" || command == "gm_hidegmrank" ||
               command == "gm_invisible") {
        // The code and the flag bit below are picked by two matching chains, in which the last arm
        // stands for gm_invisible. A further command in this branch has to be added to both, or it
        // would act as gm_invisible.
        const std::uint16_t code = command == "gm_noclip"     ? 6
                                   : command == "gm_nodamage" ? 10
                                   : command == "gm_hidegmrank" ? 23
                                                                : 5;
        const std::uint32_t bit = command == "gm_noclip"     ? GmNoClip
                                  : command == "gm_nodamage" ? GmNoDamage
                                  : command == "gm_hidegmrank" ? GmRankHidden
                                                               : GmInvisible;
        if (client) {
            auto bytes = action(code);
            bytes.U8(on ? 1 : 0);
            send(bytes);
        }
        // The flag changes at once on a client too, without waiting for an answer from the server.
        flag(bit, on);
        if (bit == GmInvisible) {
            // Being invisible means lacking the InvisibleTypeBits: on clears them and off sets
            // them all. The casts are needed because the bit operations are done in int while the
            // mask has 16 bits.
            const std::uint16_t mask = GetTypeMask();
            SetTypeMask(on ? static_cast<std::uint16_t>(mask & ~InvisibleTypeBits)
                           : static_cast<std::uint16_t>(mask | InvisibleTypeBits));
        }
    } else if (command == "gm_sethealth" || command == "gm_setsynapticimpairment") {
        const bool health = command == "gm_sethealth";
        if (client) {
            auto bytes = action(health ? 38 : 39);
            // The limits are 0 to 600 for gm_sethealth and 0 to 100 for the other command, so 900
            // is sent as 600 and -5 as 0.
            bytes.U32(basectrlplayer_console_Clamp(v, 0, health ? 600 : 100));
            send(bytes);
        } else {
            record(health ? 18 : 19, v, 0, false);
        }
    } else if (command == "gm_incskill" || command == "gm_decskill" || command == "gm_incsubskill" ||
               command == "gm_decsubskill") {
        // The four names differ in just two parts: "sub" selects the sub-skill range and the
        // "gm_inc" prefix the sign of the step.
        const bool sub = command.find("sub") != std::string_view::npos;
        const std::int32_t step = command.starts_with("gm_inc") ? 5 : -5;
        // Sub-skills count from 1000; the sum is taken as the 16 bits that are sent.
        const std::int32_t skill = sub ? static_cast<std::int32_t>(static_cast<std::int64_t>(v) + 1000) : v;
        if (client) {
            auto bytes = action(11);
            bytes.U16(static_cast<std::uint32_t>(skill)).I32(step);
            send(bytes);
        } else if (command != "gm_decskill") {
            record(3, skill, step, true);
        }
    } else if (command == "gm_setskill" || command == "gm_rm_setskill" || command == "gm_setsubskill" ||
               command == "gm_rm_setsubskill") {
        const bool sub = command.find("sub") != std::string_view::npos;
        // One number carries both arguments: 12050 means skill 12 at level 50, and with a sub
        // command skill 1012 at level 50. The level can therefore not go beyond 999.
        const std::int32_t skill = v / 1000 + (sub ? 1000 : 0);
        const std::int32_t level = v % 1000;
        if (client) {
            auto bytes = action(17);
            bytes.U16(static_cast<std::uint32_t>(skill)).I32(level).U32(character);
            send(bytes);
        } else if (!remote) {
            record(6, skill, level, true);
        }
    } else if (command == "gm_addxp" || command == "gm_rm_addxp") {
        if (client) {
            auto bytes = action(34);
            bytes.U16(static_cast<std::uint32_t>(integer("gm_addxpskill"))).U32(u).U32(character);
            send(bytes);
        }
    } else if (command == "gm_setsympathy" || command == "gm_rm_setsympathy") {
        // ±(faction × 1000 + sympathy): the sign stays with the sympathy.
        const std::int32_t faction = static_cast<std::int32_t>(std::abs(static_cast<std::int64_t>(v)) / 1000);
        const std::int32_t sympathy = v % 1000;
        if (client) {
            auto bytes = action(19);
            bytes.U16(static_cast<std::uint32_t>(faction)).I32(sympathy).U32(character);
            send(bytes);
        } else if (!remote) {
            record(11, faction, sympathy, true);
        }
    } else if (command == "gm_setfaction" || command == "gm_rm_setfaction") {
        if (client) {
            auto bytes = action(21);
            bytes.U32(u).U32(character);
            send(bytes);
        } else if (!remote) {
            basectrlplayer_console_B bytes;
            // Unlike the byte-tagged records above, this message holds two 32-bit numbers, 13 and
            // the faction.
            bytes.U32(13).U32(u);
            CharSystemMessage(playermsg::CharSysSetFaction, bytes.Size(), bytes.Data());
        }
    } else if (command == "gm_finishepicmission" || command == "gm_rm_finishepicmission" ||
               command == "gm_setmissionstatus" || command == "gm_rm_setmissionstatus") {
        if (client) {
            // "epic" occurs only in the two finishepicmission names, so they get 22 and the
            // mission status commands 35. The fields are the same for both.
            auto bytes = action(command.find("epic") != std::string_view::npos ? 22 : 35);
            bytes.U32(u).U32(character);
            send(bytes);
        }
    } else if (command == "gm_setcustomdialog" || command == "gm_setfunctionvalue") {
        if (client) {
            auto bytes = action(command == "gm_setcustomdialog" ? 24 : 25);
            bytes.U32(object).U16(u);
            send(bytes);
        }
    } else if (command == "gm_setcustomloot") {
        if (client) {
            auto bytes = action(26);
            bytes.U32(object).U16(u).U16(static_cast<std::uint32_t>(integer("gm_setcustomlootspecialid")));
            send(bytes);
        }
    } else if (command == "gm_setnpcscript") {
        if (client) {
            auto bytes = action(27);
            // The variable is read as text here. Each of the two fields is 32 bytes wide and keeps
            // at most 31 characters, so the action is always 70 bytes: 2 + 4 + 32 + 32.
            bytes.U32(targetId).Field(text("gm_setnpcscript"), 32).Field(text("gm_setnpcparams"), 32);
            send(bytes);
        }
    } else if (command == "gm_setnpcspawnrand") {
        if (client) {
            auto bytes = action(28);
            bytes.U32(object).U32(u);
            send(bytes);
        }
    } else if (command == "gm_settexture" || command == "gm_rm_settexture" || command == "gm_rm_setfacetexture") {
        if (client) {
            // gm_rm_setfacetexture is the same action with the index fixed at 1; the other two
            // take it from gm_settextureindex.
            const std::int32_t index = command == "gm_rm_setfacetexture" ? 1 : integer("gm_settextureindex");
            auto bytes = action(29);
            bytes.U8(static_cast<std::uint32_t>(index)).U8(u).U32(character);
            send(bytes);
        }
    } else if (command == "gm_setnpcname") {
        if (client) {
            const char* npcName = text("gm_setnpcname");
            auto bytes = action(30);
            bytes.U32(targetId).Field(npcName, 32);
            send(bytes);
            // The name is also given to this client's own copy of the actor right away. The player
            // itself is left out, and so is a missing text, for which the server gets an empty
            // field.
            BASEWORLDACTOR* selected = world ? world->GetActor(targetId) : nullptr;
            if (selected && selected != this && npcName) {
                BYTE message[playermsg::ActorNameMessageSize] = {};
                const std::uint16_t kind = 17;
                std::memcpy(message, &kind, sizeof kind);
                // The message holds the address of the name at offset 8, not its characters.
                std::memcpy(message + 8, &npcName, sizeof npcName);
                selected->ProcessMessage(playermsg::ActorNameMessage, sizeof message, message);
            }
        }
    } else if (command == "gm_setmodel" || command == "gm_rm_setmodel") {
        if (client) {
            auto bytes = action(37);
            bytes.U32(static_cast<std::uint32_t>(integer("gm_setmodelindex"))).U32(u).U32(character);
            send(bytes);
        }
    } else if (command == "gm_getwo" || command == "gm_getallwo") {
        if (client) {
            const bool one = command == "gm_getwo";
            // gm_getallwo is the same action with both fields 0, so gm_getwo with its type and id
            // at 0 sends an identical request.
            auto bytes = action(32);
            bytes.U16(one ? static_cast<std::uint32_t>(integer("gm_wotype")) : 0)
                .U32(one ? static_cast<std::uint32_t>(integer("gm_woid")) : 0);
            send(bytes);
        }
    } else if (command == "gm_setwo") {
        const char* line = text("gm_setwo");
        if (client && line) {
            // "%i %i" and free text: the text goes from the space that ends the second number.
            const std::size_t length = strnlen(line, MaxObjectText + 1);
            int first = 0, second = 0, end = 0;
            const std::string bounded(line, length);
            // %n is not counted in the result, so 2 means that both numbers were read and end was
            // set. %i also takes hexadecimal and octal, so 0x10 is read as 16 and 010 as 8.
            if (std::sscanf(bounded.c_str(), "%i %i%n", &first, &second, &end) != 2) {
                ConsoleLine("gm_setwo needs two numbers and a text");
            } else {
                // For "3 17 hello" the length is 10 and end is 4, so rest is 7: the space, the
                // five letters and the terminator. With no text after the numbers just the
                // terminator is sent.
                const std::size_t rest = length - static_cast<std::size_t>(end) + 1;  // with the terminator
                // The 8 covers what precedes the text: the action code and the first number at 2
                // bytes each, and the second number at 4. It has to change together with the
                // fields written below.
                const std::size_t total = 8 + rest;
                if (length > MaxObjectText || total >= MaxActionLength) {
                    // The server would never hear it: say so rather than drop it.
                    ConsoleLine("gm_setwo text too long to send (%zu bytes, at most %u)", total,
                                static_cast<unsigned>(MaxActionLength - 1));
                } else {
                    auto bytes = action(31);
                    bytes.U16(static_cast<std::uint32_t>(first)).U32(static_cast<std::uint32_t>(second));
                    // The string ends in a zero of its own, so copying one byte past the last
                    // character stays inside it and brings the terminator along.
                    bytes.Raw(bounded.c_str() + end, rest);
                    send(bytes);
                }
            }
        }
    } else if (command == "gm_setattachmodel" || command == "gm_rm_setattachmodel") {
        // The thousands give the slot, counted from 1, and the rest gives the model: 2045 is slot
        // 1 and model 45. Values below 1000 or above 3999 have no slot and are turned down before
        // anything is sent.
        const std::int32_t slot = v / 1000 - 1;
        const std::int32_t model = v % 1000;
        if (slot < 0 || slot > 2 || model < 0) {
            ConsoleLine("%s: no attachment slot in %i", name, static_cast<int>(v));
        } else if (client) {
            auto bytes = action(33);
            bytes.U8(static_cast<std::uint32_t>(slot)).U16(static_cast<std::uint32_t>(model)).U32(character);
            send(bytes);
        } else if (!remote && GetAppState()) {
            ACTORRSCMGR* models = context ? context->actorManager : nullptr;
            const bool none = model == 0xFFFF;
            const bool valid = none || (model >= 1 && models &&
                                        models->HasEntry(static_cast<WORD>(model), ModelGroup));
            // The slots 0 to 2 map to the app state values 13 to 15. Model 0, or a model the
            // resource manager has no entry for, leaves the value unchanged without a message.
            if (valid)
                GetAppState()->SetValue(static_cast<BYTE>(13 + slot), none ? 0.0f : static_cast<float>(model));
        }
    } else if (command == "gm_addmoney") {
        if (client) {
            auto bytes = action(12);
            bytes.U32(u);
            send(bytes);
        } else {
            // The amount is at offset 4 and the reason at 16; the rest of the block stays zero.
            BYTE block[playermsg::CharSysMoneySize] = {};
            const std::uint32_t reason = 16;
            std::memcpy(block + 4, &u, 4);
            std::memcpy(block + 16, &reason, 4);
            CharSystemMessage(playermsg::CharSysMoney, sizeof block, block);
        }
    } else if (command == "gm_createitem" || command == "gm_createitemqa" || command == "gm_createitemslot") {
        if (client) {
            const bool plain = command == "gm_createitem";
            // Only gm_createitemslot reads a target from the console; the other two commands send
            // 0xFFFF in that field.
            const std::uint32_t where =
                command == "gm_createitemslot" ? static_cast<std::uint32_t>(integer("gm_createitemtarget")) : 0xFFFF;
            auto bytes = action(15);
            bytes.U16(u)
                .U8(static_cast<std::uint32_t>(integer("gm_createitemquality")))
                .U8(plain ? 3 : 2)
                .U16(where)
                .U8(static_cast<std::uint32_t>(integer("gm_createitemnumslots")));
            send(bytes);
        }
    } else if (command == "gm_createstaticactor") {
        if (client) {
            std::uint16_t x = 0, y = 0, z = 0;
            const kvVector3 at = GetPosition();
            PackPosition16(&at, &x, &y, &z);
            float scale = static_cast<float>(number("gm_staticactorscale"));
            // An unset scale reads as 0 and is replaced by 1, so gm_staticactorscale needs no
            // value for ordinary use.
            if (scale == 0.0f) scale = 1.0f;
            auto bytes = action(16);
            bytes.U16(u).U16(static_cast<std::uint32_t>(integer("gm_staticactortype"))).U16(x).U16(y).U16(z).F32(scale);
            send(bytes);
        }
    } else if (command == "gm_clearinv") {
        if (client) {
            // This action has no fields, so the 2 bytes of the code are all that is sent.
            auto bytes = action(18);
            send(bytes);
        }
    } else if (command == "gm_spawnvehicle") {
        if (client) {
            auto bytes = action(2);
            bytes.U16(u);
            send(bytes);
        } else if (world) {
            // Vehicles of this world take ids 128 to 255; a few tries find a free one.
            std::uint32_t free = 0;
            // The draws are random and may repeat, so the search can fail while an id is still
            // free. With a single free id and even draws, all 256 tries miss it about 13 times in
            // 100. Zero can stand for "none found" because the candidates start at 128.
            for (int attempt = 0; attempt < 256 && !free; ++attempt) {
                const std::uint32_t candidate = 128u + (static_cast<std::uint32_t>(crt::rand()) & 127u);
                if (!world->QueryActorInterface(static_cast<std::uint16_t>(candidate))) free = candidate;
            }
            if (!free) {
                ConsoleLine("gm_spawnvehicle: no free vehicle id");
                return false;
            }
            const kvVector3 at = GetPosition();
            BYTE spawn[playermsg::VehicleSpawnSize] = {};
            // Copies exactly 4 bytes, so it fits the floats and 32-bit integers used here and
            // nothing wider or narrower.
            auto put = [&spawn](std::size_t offset, const void* from) { std::memcpy(spawn + offset, from, 4); };
            spawn[0] = 1;
            // The vehicle starts 100 units above the player's position.
            const float x = at.X, y = at.Y + 100.0f, z = at.Z;
            // The pitch falls between -10 and 9 and the yaw between 0 and 359, in whole numbers.
            const auto pitch = static_cast<float>(crt::rand() % 20 - 10);
            const auto yaw = static_cast<float>(crt::rand() % 360);
            const std::uint32_t owner = GetId();
            const std::int32_t none = -1;
            // The offsets are the layout of the spawn record: position at 4, 8 and 12, pitch at
            // 16, yaw at 20, vehicle type at 32 and the player's id as owner at 40. Bytes not
            // written here stay zero.
            put(4, &x), put(8, &y), put(12, &z), put(16, &pitch), put(20, &yaw), put(32, &u), put(40, &owner);
            put(44, &none);
            world->SpawnWorldActor(playermsg::VehicleSpawnKind, GetId() & 0x3FF, free, BASEPLAYER::currentTime,
                                   sizeof spawn, spawn, 0);
        }
    } else if (command == "gm_spawnnpc") {
        std::int32_t range = integer("gm_spawnnpcrange");
        if (range <= 0) range = 200;
        // The cap keeps 2 * range below well inside an int; the default of 200 above also keeps
        // the divisor from being 0.
        range = std::min(range, 100000);
        const kvVector3 from = GetPosition();
        kvVector3 place = from;
        bool found = false;
        kvWorld* engineWorld = GetEngineWorld();
        // Tries 15 random spots at each of four heights, 0, 50, 100 and 150 above the player, and
        // stops at the first free one. That is at most 60 collision tests.
        for (int lift = 0; lift < 4 && !found; ++lift)
            for (int attempt = 0; attempt < 15 && !found; ++attempt) {
                // With a range of 200 the offset is a number from 0 to 399 minus 200, so x and z
                // move by -200 to 199.
                place = kvVector3{from.X + static_cast<float>(crt::rand() % (2 * range) - range),
                                  from.Y + 50.0f * static_cast<float>(lift),
                                  from.Z + static_cast<float>(crt::rand() % (2 * range) - range)};
                kvContentsInfo info{};
                kvVector3 low = boxMin, high = boxMax;
                // A spot counts as free when the player's own bounding box, placed there, meets
                // neither models nor actors. Without an engine world no spot is ever found.
                found = engineWorld &&
                        !kvWorld_GetContents(engineWorld, &place, &low, &high,
                                             Collision_TestModels | Collision_TestActors, 0, nullptr, nullptr, &info);
            }
        if (found && client) {
            std::uint16_t x = 0, y = 0, z = 0;
            PackPosition16(&place, &x, &y, &z);
            char facing[16];
            // The direction is sent as decimal text in whole numbers: a yaw of 90.7 gives "90"
            // with n = 2. The longest int takes 11 characters, so 16 bytes are enough.
            const int n = std::snprintf(facing, sizeof facing, "%d", static_cast<int>(GetYaw()));
            auto bytes = action(3);
            // The text has no terminator, so its length travels ahead of it, as the middle one of
            // the three bytes.
            bytes.U16(u).U16(x).U16(y).U16(z).U16(0).U8(0).U8(static_cast<std::uint32_t>(n)).U8(0);
            bytes.Raw(facing, static_cast<std::size_t>(std::max(n, 0)));
            send(bytes);
        } else {
            return SpawnLocalNpc(static_cast<std::uint16_t>(u), place);
        }
    } else if (command == "gm_spawndummy") {
        // Picks one of the types 2000 to 2007 and puts it at the player's own position without
        // looking for free space. It is spawned in this world even on a client.
        return SpawnLocalNpc(static_cast<std::uint16_t>(2000 + crt::rand() % 8), GetPosition());
    } else if (command == "gm_listlocalplayer" || command == "gm_listglobalplayer") {
        if (client) {
            auto bytes = action(command == "gm_listlocalplayer" ? 7 : 8);
            bytes.U32(0);
            send(bytes);
        }
    } else if (command == "gm_setweather") {
        if (client) {
            auto bytes = action(131);
            bytes.U32(u);
            send(bytes);
        }
        // A client changes its own weather as well, but only while effects are on. Without a
        // server the world manager gets the message regardless of effects.
        if ((!client || (context && context->effectsOn)) && world) {
            BYTE weather[playermsg::WeatherMessageSize] = {};
            // The world message holds a 16-bit id, while the action above sends all 32 bits.
            const auto id16 = static_cast<std::uint16_t>(u);
            std::memcpy(weather, &id16, sizeof id16);
            world->ProcessMessage(playermsg::WeatherMessage, sizeof weather, weather);
        }
    } else if (command == "gm_setworldflags" || command == "gm_forceshutdown") {
        if (client) {
            auto bytes = action(command == "gm_setworldflags" ? 129 : 130);
            bytes.U32(u);
            send(bytes);
            // Printed as soon as the action is sent; it does not wait for the server to confirm.
            if (command == "gm_forceshutdown") ConsoleLine("Shutdown triggered for world id: %i", static_cast<int>(v));
        }
    } else if (command == "gm_setgenelink" || command == "gm_rm_setgenelink") {
        if (client) {
            auto bytes = action(36);
            bytes.U16(static_cast<std::uint32_t>(integer("gm_setgenelinkworld"))).U16(u).U32(character);
            send(bytes);
        }
    } else if (command == "ctrl_giveall") {
        // Values below 0.5 serve as the seed themselves, so -3 gives the same seed each time,
        // while 1 draws a new one from rand and the clock. A plain 0 never gets here, as the rank
        // table's WhenNonZero rule stops it.
        const std::uint32_t seed = value < 0.5 ? u : static_cast<std::uint32_t>(crt::rand()) + timeGetTime();
        // A process that is server as well sends nothing and relies on the local message below.
        if (client && context && !context->isServer) {
            std::vector<BYTE> bytes = ControlHead(playermsg::GiveAllSubType);
            basectrlplayer_console_B tail;
            tail.U32(seed);
            bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
            SendToServer(bytes, 40, NETMSGFLAG_GUARANTEED);
        }
        // The character system here gets the same seed that was sent, so both sides start from the
        // same number.
        std::uint32_t block = seed;
        CharSystemMessage(playermsg::CharSysGiveAll, sizeof block, &block);
    } else if (command == "be_hero") {
        if (client && context && !context->isServer) {
            std::vector<BYTE> bytes = ControlHead(playermsg::HeroSubType);
            SendToServer(bytes, 40, NETMSGFLAG_GUARANTEED);
        }
        // Runs on a client as well as offline, so the local character system is told in either
        // case. The value of be_hero is not looked at.
        CharSystemMessage(playermsg::CharSysHero, 0, nullptr);
    } else if (command == "be_megahero") {
        // Exactly 2 is required. Other values are accepted and do nothing.
        if (value == 2.0) CharSystemMessage(playermsg::CharSysMegaHero, 0, nullptr);
    } else if (command == "gm_warp") {
        if (client) {
            WARPRECORD entry;
            // The value is the index into the warp list received earlier. The order of the tests
            // matters: the span is built only from a list that exists, and entry may be read only
            // when the record was found.
            const bool have = warpList && warpListSize > 0 &&
                              ReadWarpRecord(std::span<const BYTE>(warpList.get(), static_cast<std::size_t>(warpListSize)),
                                             v, &entry);
            if (have) {
                BYTE message[playermsg::WarpMessageSize] = {};
                std::memcpy(message, &entry.characterId, 4);
                // The same message as for ctrl_changeplaceactor in another form: with a 2 in byte
                // 4 the character id is at 0 and the world id at 8, whereas with a 3 the world id
                // is at 0.
                message[4] = 2;
                std::memcpy(message + 8, &entry.worldId, 4);
                ClientScreenMessage(playermsg::WarpMessage, sizeof message, message);
            } else {
                ShowHudText("Player to warp not found");
            }
        }
    } else if (command == "gm_createworldroute") {
        ClientScreenMessage(playermsg::WorldRouteMessage, 0, nullptr);
    } else if (command == "gm_getworldflags") {
        // Without a context the flags are shown as 0.
        ConsoleLine("Current worldflags: %i", static_cast<int>(context ? context->worldFlags : 0));
    }
    // Also reached by commands that had nothing to do, for instance a client-only one used
    // offline. True does not promise an effect.
    return true;
}

// Spawns the actor directly through the world manager and sends no action. The place is used as
// given, so a caller that needs free space has to look for it first. False means there is no world
// manager or the spawn itself failed.
bool BASECTRLPLAYER::SpawnLocalNpc(std::uint16_t npcType, const kvVector3& at) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return false;
    BYTE spawn[playermsg::NpcSpawnSize] = {};
    // Each spawn gets a fresh random number at the start of its record.
    const auto seed = static_cast<std::uint32_t>(crt::rand());
    const std::uint32_t one = 1;
    std::memcpy(spawn, &seed, 4);
    // Fixed record layout: the type takes 2 bytes at 20, the position is at 24, 28 and 32, and a 1
    // is at 64. The other bytes stay zero.
    std::memcpy(spawn + 20, &npcType, 2);
    std::memcpy(spawn + 24, &at.X, 4);
    std::memcpy(spawn + 28, &at.Y, 4);
    std::memcpy(spawn + 32, &at.Z, 4);
    std::memcpy(spawn + 64, &one, 4);
    // The id is not searched for here as it is for vehicles; NewId is passed in its place.
    return world->SpawnWorldActor(playermsg::NpcSpawnKind, GetId() & 0x3FF, WORLDMGR::NewId, BASEPLAYER::currentTime,
                                  sizeof spawn, spawn, 1);
}

// Sends an entry with a name to the server, or tells the player that the name is too long. The
// result says whether the action was handed over for sending.
bool BASECTRLPLAYER::SendAppEntry(std::uint32_t actorId, std::uint32_t value, const char* name) {
    // Reading stops at MaxActionLength, since a name of that length already fails the size test
    // below.
    const std::size_t n = name ? strnlen(name, MaxActionLength) : 0;
    basectrlplayer_console_B action;
    // The layout is a 2, the actor id, the value, a 0, the name and its terminator, which makes 11
    // bytes plus the name. A null name is sent as an empty one. Raw adds no terminator, so the
    // last U8 supplies it.
    action.U8(2).U32(actorId).U32(value).U8(0).Raw(name ? name : "", n).U8(0);
    // Tested on the real buffer size and not on Size(), which stops at 65535. The action has to be
    // shorter than MaxActionLength, so the longest name has MaxActionLength - 12 characters.
    if (action.bytes.size() >= MaxActionLength) {
        // The server would never hear of it: the player is told instead.
        ShowHudText("Name too long to send");
        return false;
    }
    SendAppAction(action.Data(), action.Size());
    return true;
}
