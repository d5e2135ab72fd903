/*
 * Builds the locally controlled player from a byte record and answers the messages sent to it.
 * Both constructors set the id and then run Build, which creates the inventory, look, start
 * position, input registration and HUD in that order and undoes them through Dismantle if a step
 * throws. Afterwards Receive is the centre: ProcessMessage leads into it, placement messages are
 * tried first, then the ids handled here, and the rest goes to BASECTRLPLAYER.
 */
#include "worldactor/player/dmctrlplayer.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "iface/baseiface.h"
#include "net/gamenetmgr.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/ctrlplacement.h"
#include "worldactor/player/dminventory.h"

namespace {

// Byte offsets into the record: the definition at 1, the name in bytes 2 to 41, the station flag
// at 42.
constexpr std::size_t dmctrlplayer_DefinitionAt = 1;
constexpr std::size_t dmctrlplayer_NameAt = 2;
constexpr std::size_t dmctrlplayer_StationFlagAt = 42;
constexpr std::uint32_t dmctrlplayer_ScriptTextAt = 16;
constexpr float dmctrlplayer_FadeOutSeconds = 3.0f;
constexpr BYTE dmctrlplayer_FadeOutAction = 4;

std::vector<std::byte> dmctrlplayer_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

// A byte past the end reads as 0, so a short record means definition 0 and no station flag.
BYTE dmctrlplayer_Byte(STANDINRECORD record, std::size_t at) {
    return at < record.size() ? static_cast<BYTE>(record[at]) : 0;
}

// The name from byte 2 up to its terminator, never past the station flag.
std::string dmctrlplayer_Name(STANDINRECORD record) {
    std::string name;
    // Takes at most 40 characters, so a name that fills its field needs no terminator.
    for (std::size_t at = dmctrlplayer_NameAt; at < dmctrlplayer_StationFlagAt && at < record.size(); ++at) {
        const char c = static_cast<char>(record[at]);
        if (c == '\0') break;
        name.push_back(c);
    }
    return name;
}

}  // namespace

DMCTRLPLAYER::DMCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                           std::int32_t flag)
    : BASEPLAYER(context, NetworkClass),
      BASECTRLPLAYER(context),
      STANDIN("DMCTRLPLAYER", STANDINARGS{context, objectId, dmctrlplayer_Copy(record), time, flag, std::nullopt}) {
    SetId(objectId);
    Build(record);
}

// For derived classes. BASEPLAYER is missing from the list because a virtual base is constructed
// by the most derived class, as CTRLSRVPLAYER does.
DMCTRLPLAYER::DMCTRLPLAYER(const char* className, HOSTCONTEXT* context, std::uint32_t objectId,
                           STANDINRECORD record, float time, std::int32_t flag)
    : BASECTRLPLAYER(context),
      STANDIN(className, STANDINARGS{context, objectId, dmctrlplayer_Copy(record), time, flag, std::nullopt}) {
    SetId(objectId);
    Build(record);
}

namespace {

// One Init.Log line of where the player stands and looks.
void dmctrlplayer_LogPlace(const char* what, const DMCTRLPLAYER& player) {
    char line[128];
    const kvVector3& at = player.GetPosition();
    FormatString(line, sizeof line, "CTRL Player %s %.1f %.1f %.1f, pitch %.1f, yaw %.1f\n", what,
                 static_cast<double>(at.X), static_cast<double>(at.Y), static_cast<double>(at.Z),
                 static_cast<double>(player.GetPitch()), static_cast<double>(player.GetYaw()));
    WriteLogFile("Init.Log", line);
}

}  // namespace

DMCTRLPLAYER::~DMCTRLPLAYER() {
    // Logged first, while the position and view can still be read. Input is unregistered before
    // the HUD goes, since OnInput uses it.
    dmctrlplayer_LogPlace("left at", *this);
    UnregisterInput();
    ReleaseModel();
    hud.reset();
    inventory.reset();
}

// Needed because a constructor that throws never reaches its own destructor. It can run after any
// step of Build, so members may still be null; resetting an empty pointer does nothing.
void DMCTRLPLAYER::Dismantle() {
    UnregisterInput();
    hud.reset();
    itemPointer.reset();
    inventory.reset();
    ReleaseModel();
}

void DMCTRLPLAYER::Build(STANDINRECORD record) {
    try {
        // Or-ed in, so the type bits set by the base classes stay.
        SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | OwnTypeMask));
        networked = context && context->sessionManager;
        itemPointer = std::make_unique<ITEMPOINTER>(context, this);
        if (context) SetTime(context->time);
        WriteLogFile("Init.Log", "CTRL Player Init...");

        characterDefinition = dmctrlplayer_Byte(record, dmctrlplayer_DefinitionAt);
        inventory = std::make_unique<DMINVENTORY>(InventorySlots);
        PLAYERAPPEARANCE look;
        BuildAppearanceFromCharacterDef(characterDefinition, &look);
        Init(2, 0, look);
        const std::string name = dmctrlplayer_Name(record);
        SetName(name.c_str());
        // A share without health would be dead before the first frame.
        healthHead = healthTorso = healthLegs = InitialHealth;

        if (!TakeStartPosition(SpawnGroup)) throw EXCEPTION("World Has No StartPos");

        WriteLogFile("Init.Log", "Connect Msg.");
        // Replaces the id the constructor set, but only with a non-zero station flag and a
        // session; otherwise objectId stays.
        if (dmctrlplayer_Byte(record, dmctrlplayer_StationFlagAt) && context && context->sessionManager)
            SetId(context->sessionManager->GetConnectionId());

        SetVelocity(kvVector3{0, 0, 0});
        SetView(0.0f, 90.0f);
        SnapSnapshots();
        SetControlBits(0);
        lastFullUpdateTime = 0.0f;
        CopyShadowState();

        WriteLogFile("Init.Log", "Init IReciever.");
        // Comes after the inventory, name and position are ready, but before the HUD exists, which
        // is why OnInput tests hud.
        RegisterInput();
        WriteLogFile("Init.Log", "Init Hud.");
        hud = std::make_unique<BASEIFACE>(context, this);
        // This is the controller's own yaw, separate from the one SetView gave the player above.
        viewYaw = InitialYaw;
        WriteLogFile("Init.Log", "OK.");
        WriteLogFile("Init.Log", "Completed \r\n");
        dmctrlplayer_LogPlace("starts at", *this);
    } catch (...) {
        // Input and the parts holding a pointer to this object are released before the exception
        // goes on to the creator.
        Dismantle();
        throw;
    }
}

std::int32_t DMCTRLPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    return Receive(code, size, data) ? 1 : 0;
}

bool DMCTRLPLAYER::OnUpdateMessage(NETMESSAGE* message) { return BASECTRLPLAYER::OnUpdateMessage(message); }

BYTE DMCTRLPLAYER::OnInput() {
    // The HUD gets the typed keys before the player's own input handling runs.
    if (hud) hud->TakeTypedKeys();
    return BASECTRLPLAYER::OnInput();
}

bool DMCTRLPLAYER::ReportPlayerNumber(std::int32_t size, void* data) {
    if (size < 4 || !data) return false;
    // Keeps the low 10 bits, so id 1025 is reported as 1. The number is written to data before the
    // host is looked up, so the caller has it even when the answer is false.
    std::uint32_t number = GetId() & 0x3FF;
    std::memcpy(data, &number, sizeof number);
    if (!context || !context->host) return false;
    return context->host->Receive(ctrlplacement::HostPlayerNumber, sizeof number, &number);
}

// Answers false even when the factor is stored, so the result does not tell whether it was taken.
// Of the 8 bytes only the first 4 are read.
bool DMCTRLPLAYER::TakeZoom(std::int32_t size, const void* data) {
    if (size != 8 || !data) return false;
    float factor = 0.0f;
    std::memcpy(&factor, data, sizeof factor);
    // The factor scales the mouse: a zero or a NaN would freeze the view.
    if (!std::isfinite(factor) || factor <= 0.0f) return false;
    zoom = factor;
    // In external view the factor is stored but the engine's field of view stays as it is.
    if (!externalViewOn && context && context->engineManager) context->engineManager->SetFov(factor);
    return false;
}

bool DMCTRLPLAYER::ScriptEvent(std::int32_t size, const void* data) {
    if (!data || size <= static_cast<std::int32_t>(dmctrlplayer_ScriptTextAt)) return true;
    const char* text = static_cast<const char*>(data) + dmctrlplayer_ScriptTextAt;
    // The length is bounded by the message, so the text needs no terminator: a size of 20 gives at
    // most 4 characters.
    const std::string event(text, strnlen(text, static_cast<std::size_t>(size) - dmctrlplayer_ScriptTextAt));
    const float now = context ? context->time : 0.0f;
    if (event == "SHOWSPAWNANIM") {
        // Set first and cleared again below if effects are off or the motion has no length.
        // Starting at 10.0 with a length of 2.5, it ends at 12.5.
        SetUserMotion("cryo");
        float length = 0.0f;
        if (context && context->effectsOn && FindMotionLength("cryo", &length)) {
            userMotionEnd = now + length;
            stateFlags |= PlayerState::UserMotion;
        } else {
            SetUserMotion("");
        }
    } else if (event == "STOPUSERANIM") {
        // Only the end time moves to now; the motion and its state flag are not touched here.
        userMotionEnd = now;
    } else if (event == "FADE OUT") {
        warpCountdown = dmctrlplayer_FadeOutSeconds;
        warpAction = dmctrlplayer_FadeOutAction;
    }
    return true;
}

bool DMCTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    bool handled = false;
    // Takes ids 150 to 155 completely: one with a wrong size returns false here and never reaches
    // the switch or the base class.
    if (ctrlplacement::Handle(*this, viewPitch, viewYaw, cameraChanged, id, size, data, &handled)) return handled;
    switch (id) {
    case WAMSG_HUDTEXT:
        return ctrlplacement::ForwardToHud(hud.get(), size, data);
    case CtrlMessage::PlayerNumber:
        return ReportPlayerNumber(size, data);
    case CtrlMessage::InventoryCount: {
        if (size < 4 || !data || !inventory) return false;
        const auto count = static_cast<std::uint32_t>(inventory->GetSlotCount());
        std::memcpy(data, &count, sizeof count);
        return true;
    }
    case CtrlMessage::InventorySlot: {
        if (size != 8 || !data || !inventory) return false;
        std::uint32_t index = 0;
        std::memcpy(&index, data, sizeof index);
        // The mask drops the top bit so the signed index cannot be negative: 0x80000002 becomes 2.
        INVENTORYSLOT* slot = inventory->GetSlot(static_cast<std::int32_t>(index & 0x7FFFFFFF));
        // The 8-byte buffer serves both ways: the pointer overwrites the index that was read from
        // its first 4 bytes.
        std::memcpy(data, &slot, sizeof slot);
        return true;
    }
    case CtrlMessage::Zoom:
        return TakeZoom(size, data);
    case CtrlMessage::HudForward:
        return hud && hud->HandleMessage(id, size, data);
    case CtrlMessage::GamemasterRank: {
        if (size != 4 || !data) return false;
        // Copied into a 32-bit local so that exactly 4 bytes are written, whatever the member's
        // own width.
        const std::uint32_t rank = gamemasterRank;
        std::memcpy(data, &rank, sizeof rank);
        return true;
    }
    case CtrlMessage::ScriptText:
        return ScriptEvent(size, data);
    default:
        return BASECTRLPLAYER::Receive(id, size, data);
    }
}
