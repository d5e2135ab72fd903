/*
 * Decodes the effect and damage records from raw bytes and runs the HUD's full-screen overlay.
 * SetTargetInfo stores the current target, Update ages it and advances the world-change state, and
 * Draw then runs the layers from that stored state, noting each one through Ran. Times are HUD
 * seconds handed in by the caller, and elapsed time comes from the difference to the previous
 * call. Actors are looked up by id whenever they are needed, so one that has left the world shows
 * up as null instead of a stale pointer.
 */
#include "iface/ifaceauxwindow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Assembles the value from the lowest byte up, so neither the machine's byte order nor the
// alignment of the data matters. There is no bounds check here: callers test the size first.
std::uint32_t ifaceauxwindow_U32(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t ifaceauxwindow_U16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(bytes[at]) |
                                      (static_cast<std::uint32_t>(bytes[at + 1]) << 8));
}

float ifaceauxwindow_Float(std::span<const std::byte> bytes, std::size_t at) {
    return std::bit_cast<float>(ifaceauxwindow_U32(bytes, at));
}

// The console variable that hides the GM lines.
constexpr const char* ifaceauxwindow_DisableGmInfo = "ctrl_disablegminfo";
constexpr const char* ifaceauxwindow_PingLogKey = "game.misc.log-pings";
constexpr std::uint32_t ifaceauxwindow_ContextPlayerRequest = 1;
// The player lists the context entries put a name on: team, buddies, direct partner.
constexpr std::int32_t ifaceauxwindow_TeamList = 0;
// List numbers do not follow the order of the menu entries: entry 4 leads to list 2 and entry 8 to
// list 1.
constexpr std::int32_t ifaceauxwindow_BuddyList = 2;
constexpr std::int32_t ifaceauxwindow_DirectList = 1;

}  // namespace

// ---- records

bool ReadAuxEffectEntry(std::span<const std::byte> bytes, AUXEFFECTENTRY* out) {
    // On failure the output keeps its old contents. Longer input is accepted and the bytes past
    // the first 16 are ignored.
    if (!out || bytes.size() < AUXEFFECTENTRY::Size) return false;
    out->applier = ifaceauxwindow_U32(bytes, 0);
    out->itemId = ifaceauxwindow_U16(bytes, 4);
    out->kind = ifaceauxwindow_U16(bytes, 6);
    out->source = static_cast<std::uint8_t>(bytes[8]);
    out->unused = static_cast<std::uint8_t>(bytes[9]);
    out->remaining = ifaceauxwindow_U16(bytes, 10);
    out->total = ifaceauxwindow_U16(bytes, 12);
    out->count = ifaceauxwindow_U16(bytes, 14);
    return true;
}

std::vector<AUXEFFECTENTRY> ReadAuxEffectList(std::span<const std::byte> bytes) {
    std::vector<AUXEFFECTENTRY> entries;
    entries.reserve(bytes.size() / AUXEFFECTENTRY::Size);
    // Comparing the end of the entry with the size drops a short tail: 40 bytes give entries at 0
    // and 16, and the last 8 bytes are skipped.
    for (std::size_t at = 0; at + AUXEFFECTENTRY::Size <= bytes.size(); at += AUXEFFECTENTRY::Size) {
        AUXEFFECTENTRY entry;
        ReadAuxEffectEntry(bytes.subspan(at, AUXEFFECTENTRY::Size), &entry);
        entries.push_back(entry);
    }
    return entries;
}

bool ReadAuxDamageInfo(std::span<const std::byte> bytes, AUXDAMAGEINFO* out) {
    // The last byte read below is at index 18, hence the minimum of 19.
    if (!out || bytes.size() < AUXDAMAGEINFO::Size) return false;
    out->position = {ifaceauxwindow_Float(bytes, 0), ifaceauxwindow_Float(bytes, 4), ifaceauxwindow_Float(bytes, 8)};
    out->value = static_cast<std::int32_t>(ifaceauxwindow_U32(bytes, 12));
    out->missed = static_cast<std::uint8_t>(bytes[16]);
    out->second = static_cast<std::uint8_t>(bytes[17]);
    out->damageType = static_cast<std::uint8_t>(bytes[18]);
    return true;
}

// ---- life

IFACEAUXWINDOW::IFACEAUXWINDOW(BASEIFACE* root, IFACECOMPASS* compassWindow)
    : IFACEWINDOW(nullptr, nullptr, nullptr), hud(root), compass(compassWindow) {
    mouseTransparent = 1;
    state |= StateKeepClosed;
    SetPosition(0, 0);
    SetSize(ScreenWidth, ScreenHeight);
    for (AUXDAMAGESLOT& slot : damageSlots) slot = AUXDAMAGESLOT{};
    // What is taken below goes back by the members' own destructors when a step throws.
    HOSTCONTEXT* context = GetIFACEContext();
    // The buffer has to exist before the text box, which receives its raw pointer.
    textBuffer = std::make_unique<IFACETEXTBUFFER>(context, hud, TextArenaSize);
    const RECT box{0, 0, 200, 50};
    textBox = std::make_unique<IFACETEXTBOX>(this, &box, textBuffer.get(), nullptr, 1);
    auto* log = GetConfigManager()->RegisterBool(ifaceauxwindow_PingLogKey, false, "Log pings", "Log Pings");
    // A failed registration or a setting without a bool value counts as off.
    pingLog = log && log->GetValueBool() && *log->GetValueBool() ? 1 : 0;
    for (AuxTexture& texture : textures) texture.ref.Take(texture.id, TextureGroup);
    recentList = std::make_unique<IFACERECENTLIST>(RecentLifetime);
}

IFACEAUXWINDOW::~IFACEAUXWINDOW() {
    for (AuxTexture& texture : textures) texture.ref.Release();
    // The text box goes before the buffer it was given a pointer to.
    recentList.reset();
    textBox.reset();
    textBuffer.reset();
}

kvBitmap* IFACEAUXWINDOW::GetTexture(std::uint16_t id) const {
    for (const AuxTexture& texture : textures)
        if (texture.id == id) return texture.ref.Get();
    return nullptr;
}

void IFACEAUXWINDOW::Ran(AuxLayer layer) {
    // An entry beyond the array's room is dropped, so the record of layers may end early but never
    // writes past the end.
    if (layersDrawnCount < layersDrawn.size()) layersDrawn[layersDrawnCount++] = layer;
}

BASEWORLDACTOR* IFACEAUXWINDOW::LocalActor() const {
    CTRLACTOR* controller = GetIFACEController();
    return controller ? static_cast<BASEWORLDACTOR*>(controller->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
}

BASEWORLDACTOR* IFACEAUXWINDOW::FindActor(std::int32_t id) const {
    HOSTCONTEXT* context = GetIFACEContext();
    // Negative ids must be turned away before the cast, which would make 4294967295 of -1.
    if (id < 0 || !context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(static_cast<std::uint32_t>(id));
}

// ---- what the HUD root hands over

void IFACEAUXWINDOW::SetTargetInfo(const AUXTARGETINFO& record) {
    // Clearing only drops the active flag; the other fields keep the last target's values, so
    // readers have to check the flag first.
    if (record.actorId == -1) {
        targetActive = 0;
        return;
    }
    target.health = record.health;
    // The maximum is raised to at least 1 before the health is clamped, since std::clamp needs a
    // lower bound no greater than the upper one. A record with health 50 and maximum 0 ends as 1
    // of 1, which Draw treats as unknown health.
    target.maxHealth = std::max(record.maxHealth, 1);
    target.health = std::clamp(target.health, 0, target.maxHealth);
    target.statusFlags = record.statusFlags;
    target.drugValue = record.drugValue;
    target.effects = record.effects;
    target.kind = record.kind;
    target.flagB = record.flagB;
    target.flagA = record.flagA;
    target.name = record.name;
    // A repeated record for the active target only refreshes it and leaves the typing effect
    // running. After the target was cleared or timed out, the same actor counts as new and its
    // name is typed again.
    if (targetActive && record.actorId == target.actorId) {
        target.position = record.position;
        target.time = record.time;
        return;
    }
    target.position = record.position;
    target.time = record.time;
    target.actorId = record.actorId;
    lastDrawnPosition = record.position;
    typingActive = 1;
    // Counted in bytes, not characters: a 10-byte name takes 0.4 seconds.
    typingTimeLeft = static_cast<float>(target.name.size()) * TypingSecondsPerByte;
    targetActive = 1;
}

void IFACEAUXWINDOW::SetMailCount(std::int32_t count) {
    mailCount = count;
    // Every call restarts the full display time, even with an unchanged count.
    mailTimeLeft = MailDisplaySeconds;
}

// ---- frame

bool IFACEAUXWINDOW::Update(float time) {
    // A target lives only as long as records keep arriving: one stamped 6.5 is dropped at time 12,
    // being 5.5 seconds old.
    if (targetActive && time - target.time > TargetLifetime) targetActive = 0;
    CheckWorldChange(time);
    if (warningSuppressed) {
        // Needs the time of the previous update, which is why lastUpdateTime is overwritten only
        // at the end.
        warningSuppressionLeft -= time - lastUpdateTime;
        if (warningSuppressionLeft < 0.0f) warningSuppressed = 0;
    }
    RebuildMissionMarkers();
    lastUpdateTime = time;
    return true;
}

bool IFACEAUXWINDOW::Draw(float time) {
    // Reset even when the window is hidden, so the list never shows layers of an earlier frame.
    layersDrawnCount = 0;
    if (visible) {
        HOSTCONTEXT* context = GetIFACEContext();
        COMMANDPARSER* parser = context ? context->commandParser : nullptr;
        // Read again on each visible frame, so a changed variable takes effect at the next draw.
        // Without a parser the lines stay shown.
        gmInfoHidden = parser && parser->GetVariableInt(ifaceauxwindow_DisableGmInfo) != 0;
        healthKnown = target.health >= 0 && target.maxHealth > 1;
        // Leaving here also skips the GM panel and the update of lastDrawTime below.
        if (!IFACEWINDOW::Draw(time)) return true;
        if (targetActive) {
            BASEWORLDACTOR* actor = FindActor(target.actorId);
            float bounds[6] = {};
            // The bounds serve only as a test in this method: an actor that is gone or does not
            // answer loses its billboard and panel decision for this frame, while the target
            // itself stays active.
            if (actor && actor->ProcessMessage(MsgBounds, sizeof bounds, bounds)) {
                Ran(AuxLayer::Billboard);
                DrawBillboard(time, actor);
                Ran(AuxLayer::PanelDecision);
                DecideTargetPanel(time, actor);
            }
            lastDrawnPosition = target.position;
        } else {
            // The panel state is cleared before RefreshTargetPanel runs, so that it finds no panel
            // or rows left over from the last target.
            panelShown = 0;
            panelRows = 0;
            panelRowsUsed = 0;
            Ran(AuxLayer::PanelCopy);
            RefreshTargetPanel(time);
        }
        RefreshCamera();
        Ran(AuxLayer::Markers);
        DrawEdgeMarkers(time);
        Ran(AuxLayer::WorldChangeWarning);
        DrawWorldChangeWarning(time);
        Ran(AuxLayer::EffectColumn);
        DrawEffectColumn(time);
        Ran(AuxLayer::DamageNumbers);
        DrawDamageNumbers(time);
        Ran(AuxLayer::StatusLine);
        DrawStatusLine(time);
        if (chatBubbles) {
            Ran(AuxLayer::ChatBubbles);
            DrawChatBubbles(time);
        }
        if (context && context->renderMode == 2) {
            Ran(AuxLayer::ScoreTable);
            DrawScoreTable(time);
        }
    }
    // Outside the visibility test on purpose of control flow: the GM panel can be drawn while the
    // overlay itself is hidden.
    if (QueryPlayer() != 0) {
        Ran(AuxLayer::GmPanel);
        DrawGmPanel(time);
    }
    lastDrawTime = time;
    return true;
}

bool IFACEAUXWINDOW::HandleEvent(std::uint32_t id, std::int32_t size, void* data) {
    // Only the world-enter event is handled here, and it is not passed on to the base class.
    if (id != HUDEVT_WORLDENTER) return IFACEWINDOW::HandleEvent(id, size, data);
    worldChangeState = WorldChangeChecking;
    worldChangeCheckTime = 0.0f;
    missionMarkerCount = 0;
    warningSuppressed = 1;
    // Update counts this down by elapsed time and lifts the suppression once it falls below zero.
    warningSuppressionLeft = WarningSuppressSeconds;
    if (recentList) recentList->Clear();
    return true;
}

// ---- player context menu

std::uint32_t IFACEAUXWINDOW::GetContextMask(std::int32_t, std::int32_t) { return ContextEntries; }

// True means that the entry is known, not that it had an effect: a missing actor, too great a
// distance or an empty name also end in true.
bool IFACEAUXWINDOW::OnContextCommand(std::int32_t, std::int32_t, std::uint32_t entry) {
    std::int32_t list = 0;
    switch (entry) {
        case ifaceauxwindow_ContextPlayerRequest: {
            BASEWORLDACTOR* own = LocalActor();
            BASEWORLDACTOR* other = FindActor(contextTarget);
            CTRLACTOR* controller = GetIFACEController();
            if (!own || !other || !controller) return true;
            const kvVector3& a = own->GetPosition();
            const kvVector3& b = other->GetPosition();
            // The distance includes height and must be strictly below the limit: offsets of 300,
            // 400 and 0 give exactly 500 and are refused.
            const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
            // A position that is no number is not near.
            if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < MaxContextDistance)) return true;
            // The message gets the address of a local copy, so the receiver cannot alter
            // contextTarget through it.
            std::int32_t id = contextTarget;
            controller->Receive(MsgPlayerRequest, sizeof id, &id);
            return true;
        }
        case 2: list = ifaceauxwindow_TeamList; break;
        case 4: list = ifaceauxwindow_BuddyList; break;
        case 8: list = ifaceauxwindow_DirectList; break;
        default: return false;
    }
    // Only the three list entries get here, each with its list number set.
    BASEWORLDACTOR* other = FindActor(contextTarget);
    if (!other) return true;
    HUDCHARINFO info;
    // The requester is filled in before the message is sent, and may be null when there is no
    // controller.
    info.requester = LocalActor();
    if (!other->ProcessMessage(MsgCharInfo, sizeof info, &info) || !info.name || !info.name[0]) return true;
    if (hud && hud->comlink) hud->comlink->AddPlayerToList(list, info.name);
    return true;
}

bool IFACEAUXWINDOW::GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer) {
    return GetEffectTooltip(x, y, size, buffer);
}
