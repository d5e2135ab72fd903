/*
 * Represents another player, whose shown position and targetState are kept apart: SetTarget stores
 * what arrives, and pushes and carries are applied to both. The constructor places the actor from
 * its spawn record, and ProcessMessage answers local queries from held values, asking the server
 * for fresher ones at limited intervals. ApplyAppearance brings weapon, type mask and temporary
 * effects into line with the app state. Disable parks and hides the player, and ShowAgain undoes
 * that from targetState, so a valid target must be stored first.
 */
#include "worldactor/player/lstplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/weapondefs.h"
#include "engine/World/world.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/playertempeffect.h"
#include "worldactor/shot/resistanceinfo.h"
#include "worldactor/weapon/weapon.h"

namespace {

constexpr BYTE lstplayer_RequestSendByte = 60;
constexpr std::uint16_t lstplayer_RequestDelivery = 0;
constexpr BYTE lstplayer_InfoSendByte = 40;
constexpr std::uint16_t lstplayer_InfoDelivery = 4;
constexpr float lstplayer_LeafHeight = 45.0f;

// Registered before the settings file loads, so that a value saved there is found.
const bool* lstplayer_TraceSetting() {
    // A function-local static registers the setting once, whichever comes first, the constant
    // below or a call of Tracing. The pointer is kept and the value is read through it at each
    // call.
    static const bool* const on =
        GetConfigManager()
            ->RegisterBool(LSTPLAYER::TraceSettingKey, false,
                           "Logs where other players are shown every frame, their shots and chat lines",
                           "Trace other players")
            ->GetValueBool();
    return on;
}
[[maybe_unused]] const bool* const g_lstplayerTrace = lstplayer_TraceSetting();

std::vector<std::byte> lstplayer_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

template <typename T>
void lstplayer_Put(void* at, std::size_t offset, T value) {
    // Copied bytewise because fields may lie at unaligned offsets, such as the 32-bit id at byte 3
    // of the info request.
    std::memcpy(static_cast<BYTE*>(at) + offset, &value, sizeof value);
}
template <typename T>
T lstplayer_Get(const void* at, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(at) + offset, sizeof value);
    return value;
}

}  // namespace

// ---- life cycle

LSTPLAYER::LSTPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                     std::int32_t mostDerived)
    : BASEPLAYER(context, NetworkClass),
      STANDIN("LSTPLAYER", STANDINARGS{context, objectId, lstplayer_Copy(record), time, mostDerived, std::nullopt}) {
    SetTypeMask(TypeMask);
    if (!context) throw EXCEPTION("LSTPLAYER : Internal Error");

    // On a client the first SetTarget puts the player straight on its target; later ones change
    // the target and leave the shown position alone.
    snapToNextUpdate = context->isClient != 0;
    movementSpeed = 0.5f;
    stateFlags = sentStateFlags = 0;
    moveFlags = 0;
    jumpFactor = 1.0f;
    rememberedWeaponId = 0;
    // A high id is logged and creation goes on.
    if (objectId > 255) LogMessage("LSTPLAYER : High GlobalID %i", static_cast<int>(objectId));
    SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | WATYPE_LISTED));

    SetAppState(std::make_unique<PLAYERAPPMGR>());
    SetId(objectId);
    PLAYERAPPEARANCE look;
    look.modelIds = {0, 0, 0};
    look.attachments = {0, 0, 0, 0};

    // The spawn record is a movement record; a seated one carries the seat in place of
    // the position.
    PLAYERMOVESTATE spawn;
    // The size is tested first, so Read sees full-length records alone. With any other record the
    // player is still made, at the origin and without a view from the record.
    const bool spawned =
        record.size() == SpawnRecordSize &&
        PLAYERMOVESTATE::Read(std::span(reinterpret_cast<const BYTE*>(record.data()), record.size()), &spawn);
    Init(3, 0, look);
    kvVector3 at{0, 0, 0};
    if (spawned) {
        if (spawn.IsSeated()) {
            // A server keeps the seated flag without storing the seat. The start position stays at
            // the origin in either case, since the record has no position to give.
            if (!IsServer()) SetSeat(spawn.seatActorId, spawn.seatIndex);
            moveFlags |= MOVEFLAG_SEATED;
        } else {
            at = spawn.position;
        }
        SetView(spawn.angles.X, spawn.angles.Y);
        controlBits = static_cast<std::uint16_t>(spawn.input & ~PLAYERMOVESTATE::SeatedInput);
    }
    SetPosition(at);

    // Both keys take the same time and pose, so neither keeps one from before the player was
    // placed.
    for (int which : {0, 2}) {
        if (INTERPKEY* key = GetSnapshot(which)) {
            key->time = time;
            key->position = at;
            key->angles[0] = pitch;
            key->angles[1] = yaw;
        }
    }
    lastValidPosition = at;
    velocity = kvVector3{0, 0, 0};
    lastControl.angles.Z = 0.0f;
    fallPeak = at.Y;
    hiddenUntilPosition = false;

    SetStatusInterval(GPS::Entry315.Get(5.0f));
    SetMoveClock(context->time);
    currentTime = time;
    timeB = -4000.0f;

    // Takes one unit off each side and two off the top, and puts the bottom at the actor's origin:
    // a box 20 wide becomes 18 wide. ShowAgain builds the body's box from these sides again.
    boxMax.X -= 1.0f;
    boxMax.Z -= 1.0f;
    boxMax.Y -= 2.0f;
    boxMin.X += 1.0f;
    boxMin.Z += 1.0f;
    boxMin.Y = 0.0f;
    controlBits = 0;
    // The target begins as a copy of the actor's own state, so it must be taken after position,
    // view and input bits are set. Its velocity is cleared to keep it from drifting before the
    // first update.
    GetMoveState(&targetState);
    targetState.velocity = kvVector3{0, 0, 0};

    if (!IsServer()) {
        BYTE ask[7];
        ask[0] = InfoRequestType;
        // Bytes 1 and 2 hold the low ten bits of the id, bytes 3 to 6 the whole of it: id 1030 is
        // sent as 6 and 1030.
        lstplayer_Put<std::uint16_t>(ask, 1, static_cast<std::uint16_t>(objectId & 0x3FF));
        lstplayer_Put<std::uint32_t>(ask, 3, objectId);
        if (GAMENETMGR* sender = context->sessionManager) {
            NETMESSAGE message{static_cast<std::int32_t>(sizeof ask), ask, ServerStation};
            sender->SendToStation(ServerStation, &message, lstplayer_InfoSendByte, lstplayer_InfoDelivery);
        }
    }

    // This object owns the set and the base part gets a plain pointer to it, which the destructor
    // must take back.
    ownResistances = std::make_unique<RESISTANCEINFO>(context, RESISTANCEINFO::SingleSet);
    SetResistances(ownResistances.get());
    LogMessage("LSTPLAYER : other player %u created", static_cast<unsigned>(objectId));
    // Last, because Disable works on the position, box and weapon state prepared above.
    if (at.Y < -OutOfWorldHeight || at.Y > OutOfWorldHeight) Disable();
}

LSTPLAYER::~LSTPLAYER() {
    // The body, the holsters and the attachments go with the model, as the local player's do.
    ReleaseModel();
    // Members are destroyed before the base parts, so the base's pointer is cleared while
    // ownResistances still exists.
    SetResistances(nullptr);
}

bool LSTPLAYER::IsServer() const { return context && context->isServer; }

bool LSTPLAYER::IsClient() const { return context && context->isClient; }

bool LSTPLAYER::Tracing() { return *lstplayer_TraceSetting(); }

void LSTPLAYER::Trace(const char* format, ...) const {
    if (!Tracing()) return;
    char line[256];
    // A line longer than 255 characters is cut by vsnprintf, which still ends it with a zero.
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    LogMessage("LSTPLAYER : %u %s", static_cast<unsigned>(id), line);
}

void LSTPLAYER::LogToSink(const char* format, ...) {
    if (!context || !context->console) return;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // not expanded a second time.
    context->console->Printf("%s", line);
}

BASEWORLDACTOR* LSTPLAYER::FindActor(std::uint32_t actorId) const {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    return world ? world->GetActor(actorId) : nullptr;
}

// ---- local messages

std::int32_t LSTPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    // Most cases test size and data and break on a mismatch, which hands the message to
    // BASEPLAYER. Codes 1001 and 1007 return 0 themselves instead, and 8007 and 10001 are accepted
    // whatever their size.
    switch (code) {
    case 22:
        if (size == 32 && data) return PushTest(size, data);
        break;
    case 31:
        if ((size == 4 || size == 8) && data) {
            // The height comes from targetState, not from the shown state. The second float is
            // written just for the 8-byte form of the query.
            lstplayer_Put<float>(data, 0, targetState.eyeHeight * 2.0f);
            if (size == 8) lstplayer_Put<float>(data, 4, 0.1f);
            return 1;
        }
        break;
    case 48:
        if (size == 8 && data) {
            // The caller gets the held numbers at once, and the request serves later queries. The
            // interval keeps a query made in each frame from sending as often; the absolute
            // difference also covers a clock that was set back.
            if (std::fabs(statusRequestTime - PlayerClock()) > StatusRequestInterval) {
                SendRequest(StatusRequest);
                statusRequestTime = PlayerClock();
            }
            lstplayer_Put<std::int32_t>(data, 0, statusA);
            lstplayer_Put<std::int32_t>(data, 4, statusB);
            return 1;
        }
        break;
    case 49:
        if (size == 4 && data) {
            lstplayer_Put<std::int32_t>(data, 0, 0);
            return 1;
        }
        break;
    case 66:
        if (size == static_cast<std::int32_t>(sizeof(LSTSTATUSRECORD)) && data) {
            AnswerStatusQuery(static_cast<LSTSTATUSRECORD*>(data));
            return 1;
        }
        break;
    case 190:
        if (size == 4 && data) {
            lstplayer_Put<std::uint32_t>(data, 0, playerKey);
            return 1;
        }
        break;
    case 191:
        if (size == 4 && data) {
            playerKey = lstplayer_Get<std::uint32_t>(data, 0);
            return 1;
        }
        break;
    case 1001:
        // A hidden player gives no name.
        if (hiddenUntilPosition || size != 8 || !data || !appState) return 0;
        {
            const BYTE* name = nullptr;
            WORD nameSize = 0;
            appState->GetBlob(PlayerApp::BlobName, &name, &nameSize);
            // The caller receives a pointer to the name, not its characters, and must not free it.
            // It is written even for an empty name, so the return value is what tells whether
            // there is one.
            lstplayer_Put(data, 0, reinterpret_cast<const char*>(name));
            return nameSize != 0 ? 1 : 0;
        }
    case 1007:
        // The weapon gets the message, but its answer is dropped and the sender sees 0.
        if (WEAPON* weapon = GetWeapon()) weapon->HandleMessage(code, size, data);
        return 0;
    case 8007:
        // Removal starts as a fade: the flags and the time are set here, and the actor itself
        // stays for now.
        fadeState |= PlayerFade::Out | PlayerFade::Disable;
        fadeTime = RemovalFadeTime;
        LogMessage("LSTPLAYER : other player %u removed, fading out", static_cast<unsigned>(id));
        if (debugLevel > 2) LogToSink("LST : remove playermsg");
        return 1;
    case 10001:
        return 1;
    default:
        break;
    }
    return BASEPLAYER::ProcessMessage(code, size, data);
}

void LSTPLAYER::SendRequest(BYTE subType) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    // Without a session manager the request is dropped silently. The callers note the time all the
    // same, so the next attempt waits a full interval.
    if (!sender) return;
    BYTE bytes[6];
    bytes[0] = RequestType;
    lstplayer_Put<std::uint32_t>(bytes, 1, id);
    bytes[5] = subType;
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, ServerStation};
    sender->SendToStation(ServerStation, &message, lstplayer_RequestSendByte, lstplayer_RequestDelivery);
}

void LSTPLAYER::AnswerStatusQuery(LSTSTATUSRECORD* out) {
    statusRecord.statusA = statusA;
    statusRecord.statusB = statusB;
    // Time since the last entry request, taken before a new request restarts it. An entry is
    // dropped once this passes its duration by more than one second: one of 10 seconds goes at
    // 11.5 but stays at 11.
    const float age = std::fabs(entryRequestTime - currentTime);
    std::erase_if(statusRecord.entries,
                  [age](const LSTSTATUSENTRY& entry) { return static_cast<float>(entry.Duration()) + 1.0f < age; });
    if (age > EntryRequestInterval) {
        SendRequest(EntryRequest);
        entryRequestTime = currentTime;
    }
    // Answered from the held record after expired entries are gone; the reply to a request sent
    // just above can show up in a later query at the earliest.
    out->statusA = statusRecord.statusA;
    out->statusB = statusRecord.statusB;
    out->statusC = statusRecord.statusC;
    out->entries = statusRecord.entries;
    const STATUSSUMMARY summary = SummarizeStatusEntries(out->entries);
    out->summary = summary.bytes;
    out->summaryCount = summary.count;
}

LSTPLAYER::STATUSSUMMARY LSTPLAYER::SummarizeStatusEntries(const std::vector<LSTSTATUSENTRY>& entries) {
    STATUSSUMMARY summary;
    // Bytes 0 to 2 are each set by one full entry or by two half entries. Kinds 4033 and 4036
    // together bring countA to 2 and set byte 0, while 4033 alone leaves it 0.
    bool a = false, b = false, c = false;
    int countA = 0, countB = 0, countC = 0;
    for (const LSTSTATUSENTRY& entry : entries) {
        const std::uint16_t item = entry.ItemId();
        const std::uint16_t kind = entry.Kind();
        // The first branch that fits takes the entry, so the order matters: one of kind 4013 with
        // source 1 sets byte 0 and is not added to the count.
        if (item == 2806) {
            a = b = c = true;
        } else if (kind == 4013 || kind == 4020) {
            a = true;
        } else if (kind == 4033 || kind == 4036) {
            ++countA;
        } else if (kind == 4012) {
            b = true;
        } else if (kind == 4034 || kind == 4035) {
            ++countB;
        } else if (kind == 4003 || kind == 4009) {
            c = true;
        } else if (kind == 4031 || kind == 4032) {
            ++countC;
        } else if (item >= 2380 && item <= 2392) {
            summary.bytes[3] = 1;
        } else if (item >= 2300 && item <= 2320) {
            summary.bytes[4] = 1;
        } else if (item >= 2340 && item <= 2352) {
            summary.bytes[5] = 1;
        } else if (kind == 4041 || entry.Source() == 1 || entry.Source() == 2) {
            ++summary.count;
        }
    }
    summary.bytes[0] = (a || countA >= 2) ? 1 : 0;
    summary.bytes[1] = (b || countB >= 2) ? 1 : 0;
    summary.bytes[2] = (c || countC >= 2) ? 1 : 0;
    return summary;
}

std::int32_t LSTPLAYER::PushTest(std::int32_t, void* data) {
    auto* bytes = static_cast<BYTE*>(data);
    // A copy, so writing the answer into byte 24 cannot alter the request that both moves use.
    const MODELCARRYREQUEST request = lstplayer_Get<MODELCARRYREQUEST>(bytes, 0);
    bytes[24] = 0;
    const bool moved = MoveWithModel(request);
    bytes[24] = moved ? 0 : 1;
    if (moved) {
        // The target is carried along the same way.
        MOVESTATE shown;
        GetMoveState(&shown);
        SetMoveState(targetState);
        bytes[24] = MoveWithModel(request) ? 0 : 1;
        GetMoveState(&targetState);
        SetMoveState(shown);
    }
    return moved ? 1 : 0;
}

// ---- the HUD

void LSTPLAYER::SendHud(std::uint32_t hudMessage, std::uint32_t size, void* data) {
    // The HUD is reached through the actor this host controls; with none, the message is dropped.
    BASEWORLDACTOR* current = context ? context->controlledActor : nullptr;
    if (!current) return;
    BYTE record[16];
    lstplayer_Put<std::uint32_t>(record, 0, hudMessage);
    lstplayer_Put<std::uint32_t>(record, 4, size);
    // Only the pointer travels. ShowFloatingNumber passes the address of a local, so the receiver
    // has to read it before ProcessMessage returns.
    lstplayer_Put(record, 8, data);
    current->ProcessMessage(WAMSG_HUDTEXT, sizeof record, record);
}

void LSTPLAYER::ShowFloatingNumber(std::int32_t value, BYTE flagA, BYTE flagB, BYTE kind) {
    LSTFLOATINGNUMBER number;
    number.position = position;
    BYTE box[24];
    // Raises the number by the height of the box, the difference of the floats at offsets 16 and
    // 4. If the query is not answered, the number appears at the player's position.
    if (BASEPLAYER::ProcessMessage(26, sizeof box, box))
        number.position.Y += lstplayer_Get<float>(box, 16) - lstplayer_Get<float>(box, 4);
    number.value = value;
    number.flagA = flagA;
    number.flagB = flagB;
    number.kind = kind;
    SendHud(LSTFLOATINGNUMBER::HudMessage, LSTFLOATINGNUMBER::Size, &number);
}

void LSTPLAYER::ShowStatusGain(BYTE threshold) {
    if (!EffectsOn()) return;
    if (!(std::fabs(popupCheckTime - PlayerClock()) > GetStatusInterval())) return;
    if (statusA == shownStatusA) return;
    const std::int32_t gain = statusA - shownStatusA;
    const std::int32_t old = shownStatusA;
    // The shown value follows even when nothing pops up, so small gains do not add up: with a
    // threshold of 10, 80 to 85 to 90 shows nothing, while 80 to 95 shows 15. A negative old value
    // gives no number either.
    shownStatusA = statusA;
    if (gain > threshold && old >= 0) ShowFloatingNumber(gain, 0, 0, 0);
    popupCheckTime = PlayerClock();
}

// ---- appearance, weapon, damage

void LSTPLAYER::ApplyAppearance() {
    if (appState) {
        const auto weapon =
            static_cast<std::uint16_t>(static_cast<std::int32_t>(appState->GetValue(PlayerApp::ValueWeapon)) & 0x1FFF);
        // A forced change rebuilds the weapon, so it is done for a new id and not at each
        // appearance update.
        if (weapon != weaponId) {
            ChangeWeapon(weapon, currentTime, true);
            if (debugLevel > 2) LogToSink("App Changed %i ID:%i", static_cast<int>(weapon), static_cast<int>(id));
        }
        jumpFactor = appState->GetValue(PlayerApp::ValueSecondSpeed) / 100.0f;
        if (WEAPON* inHand = GetWeapon()) {
            BYTE flags = 0;
            appState->CopyFlagBytes(1, &flags);
            inHand->HandleMessage(WeaponMessage::Appearance, WeaponMessage::AppearanceSize, &flags);
        }
        const std::uint16_t mask = GetTypeMask();
        SetTypeMask(appState->GetFlag(PlayerApp::FlagStateBit) ? static_cast<std::uint16_t>(mask | WATYPE_FLAGBIT5)
                                                                : static_cast<std::uint16_t>(mask & ~WATYPE_FLAGBIT5));
        ApplyTempEffects();
        const BYTE* group = nullptr;
        WORD groupSize = 0;
        appState->GetBlob(PlayerApp::BlobGroup, &group, &groupSize);
        // Splits the number into its upper 28 and lower 4 bits, so 0x123 gives 0x12 and 3. A blob
        // of another length leaves the earlier values in place.
        if (group && groupSize == 4) {
            const auto value = lstplayer_Get<std::uint32_t>(group, 0);
            infoHigh = value >> 4;
            infoLow = value & 0xF;
        }
    }
    BASEPLAYER::ApplyAppearance();
}

// Makes the effect list match the app state's blob in two passes: the first refreshes or deletes
// existing effects, the second creates those for records left unmatched. It reads appState without
// a test, so the caller must have checked it. A server keeps no effects.
void LSTPLAYER::ApplyTempEffects() {
    if (IsServer()) {
        ClearTempEffects();
        return;
    }
    const BYTE* blob = nullptr;
    WORD blobSize = 0;
    appState->GetBlob(PlayerApp::BlobEffects, &blob, &blobSize);
    // Counts whole records; leftover bytes at the end are ignored.
    const std::size_t records = blob ? blobSize / EffectEntrySize : 0;
    auto typeOf = [&](std::size_t i) { return blob[i * EffectEntrySize]; };
    auto levelOf = [&](std::size_t i) { return blob[i * EffectEntrySize + 1]; };
    auto sourceOf = [&](std::size_t i) { return lstplayer_Get<std::uint16_t>(blob, i * EffectEntrySize + 2); };
    auto keyOf = [&](std::size_t i) { return lstplayer_Get<std::uint16_t>(blob, i * EffectEntrySize + 4); };
    std::vector<bool> matched(records, false);

    for (LIST* node = tempEffects.next; node;) {
        auto* effect = static_cast<PLAYERTEMPEFFECT*>(node);
        // Stepped on before the effect may be deleted, since the link is part of the effect.
        node = node->next;
        bool found = false;
        for (std::size_t i = 0; i < records; ++i) {
            if (typeOf(i) != effect->EffectType || keyOf(i) != effect->WeaponID) continue;
            found = true;
            // The scan does not stop at the first hit, so repeated records for one effect are all
            // marked and none creates a second one.
            matched[i] = true;
            // Strength rises and never falls here. The factors come to 2, the same scale as for a
            // new effect: level 10 gives 20.
            effect->Strength = std::max(effect->Strength, static_cast<float>(levelOf(i)) * 16.0f * 0.125f);
        }
        if (!found) {
            if (debugLevel > 2) LogToSink("Tempeffect removed %i", static_cast<int>(effect->EffectType));
            effect->EffectType = 0;
            delete effect;
        }
    }
    for (std::size_t i = 0; i < records; ++i) {
        if (matched[i]) continue;
        PLAYERTEMPEFFECT* made =
            PLAYERTEMPEFFECT::Create(context, typeOf(i), static_cast<float>(levelOf(i)) * 2.0f, -0.1f,
                                     static_cast<PLAYER*>(this), sourceOf(i) & 0x3FF, keyOf(i));
        // A record whose effect could not be made is passed over and tried again at the next
        // appearance update.
        if (!made) continue;
        tempEffects.Append(made);
        if (debugLevel > 2) LogToSink("Tempeffect added %i", static_cast<int>(typeOf(i)));
    }
}

// The unforced path lets the base class refuse the change. The forced path holsters and builds the
// new weapon at once, as appearance updates, hiding and showing need. Either success raises the
// weapon-change state flag.
bool LSTPLAYER::ChangeWeapon(std::uint16_t newWeaponId, float time, bool forced) {
    ReloadStepSettings();
    if (!forced) {
        if (!BASEPLAYER::ChangeWeapon(newWeaponId, time)) return false;
        stateFlags |= PlayerState::WeaponChange;
    } else {
        HolsterWeapon(time);
        std::unique_ptr<WEAPON> made = CreatePlayerWeapon(this, newWeaponId);
        if (!made) {
            // The old weapon is already holstered, so id and kind are cleared to match. As the id
            // then differs from the wanted one, the next ApplyAppearance tries again.
            weaponId = 0;
            weaponKind = 0;
            return false;
        }
        weaponId = newWeaponId;
        made->EnterThirdPerson(true);
        made->Activate(time);
        stateFlags |= PlayerState::WeaponChange;
        const Def::Weapon* def = FindWeaponDef(newWeaponId);
        weaponKind = def ? static_cast<std::uint16_t>(def->HoldType) : 0;
        SetWeapon(std::move(made));
    }
    // Fetched anew because made is empty after the move and the unforced path never had it.
    WEAPON* weapon = GetWeapon();
    if (weapon && !IsServer() && appState) {
        BYTE aim[WeaponMessage::AimSize] = {};
        // The app values count in 64ths: 128 becomes 2.0, and from 256 upwards the first one stays
        // at 4.0. Fields not written here remain zero.
        lstplayer_Put<float>(aim, 0, std::min(appState->GetValue(3) / 64.0f, 4.0f));
        lstplayer_Put<float>(aim, 20, appState->GetValue(4) / 64.0f);
        const auto word = static_cast<std::int32_t>(appState->GetValue(PlayerApp::ValueWeapon));
        lstplayer_Put<float>(aim, 24, static_cast<float>((word >> 13) & 0x7));
        weapon->HandleMessage(WeaponMessage::Aim, WeaponMessage::AimSize, aim);
    }
    if (debugLevel > 2) LogToSink("Weapon Changed %i", static_cast<int>(newWeaponId));
    return true;
}

bool LSTPLAYER::ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) {
    if (IsDead()) return false;
    // The base class gets no push, because the push is shared out below between the shown and the
    // target velocity.
    BASEPLAYER::ApplyDamage(time, damage, factor, nullptr, 0.0f);
    if (push && strength > 0.01f) {
        // Each axis is limited to 20 before scaling. A push of 50 with strength 0.5 adds 0.6 to
        // the shown velocity and 10 to the target's.
        const kvVector3 p{std::clamp(push->X, -20.0f, 20.0f), std::clamp(push->Y, -20.0f, 20.0f),
                          std::clamp(push->Z, -20.0f, 20.0f)};
        velocity = kvVector3{velocity.X + p.X * 0.03f, velocity.Y + p.Y * 0.03f, velocity.Z + p.Z * 0.03f};
        targetState.velocity = kvVector3{targetState.velocity.X + p.X * strength,
                                         targetState.velocity.Y + p.Y * strength,
                                         targetState.velocity.Z + p.Z * strength};
        ResetMoveState();
        // Copied after the reset, so that the target carries the same move flags as the player.
        targetState.moveFlags = moveFlags;
    }
    return true;
}

// ---- hiding and showing

void LSTPLAYER::Disable() {
    if (!hiddenUntilPosition) LogMessage("LSTPLAYER : other player %u hidden", static_cast<unsigned>(id));
    hiddenUntilPosition = true;
    ShowActors(false);
    // An empty box leaves the hidden body no extent; ShowAgain puts a real one back.
    if (body) body->SetBoundingBoxBone(kvExtBox{kvVector3{0, 0, 0}, kvVector3{0, 0, 0}}, nullptr);
    const kvVector3 parked{ParkedCoordinate, ParkedCoordinate, ParkedCoordinate};
    position = parked;
    lastValidPosition = parked;
    // The position must be set before this and the grid link below, so that both place the actor
    // at the parking spot and not where it was last seen.
    SyncActorPosition();
    if (context && context->worldManager)
        if (WORLDGRID* grid = context->worldManager->GetWorldGrid()) grid->LinkActor(GetGridNode(), currentTime, position);
    // Saved before the forced change to 0 overwrites weaponId; ShowAgain gives this weapon back.
    rememberedWeaponId = weaponId;
    ChangeWeapon(0, currentTime, true);
}

void LSTPLAYER::ShowAgain() {
    LogMessage("LSTPLAYER : other player %u shown again", static_cast<unsigned>(id));
    hiddenUntilPosition = false;
    ShowActors(true);
    ChangeWeapon(rememberedWeaponId, currentTime, true);
    if (body)
        body->SetBoundingBoxBone(kvExtBox{boxMin, kvVector3{boxMax.X, eyeHeight + 20.0f, boxMax.Z}}, nullptr);
    fadeState = PlayerFade::In;
    fadeTime = FadeInTime;
    // Taken straight from the target, so the player does not travel in from the parking spot.
    position = targetState.position;
    lastValidPosition = targetState.position;
    slideMode = false;
    verticalGap = false;
}

void LSTPLAYER::PreRender(float time, float dt) {
    kvWorld* world = GetEngineWorld();
    if (!world) return;
    // The position is at the feet, where the box begins, so the leaf is looked up 45 units higher,
    // inside the body. If that leaf is not visible, the base class's work for this frame is
    // skipped.
    const kvVector3 above{position.X, position.Y + lstplayer_LeafHeight, position.Z};
    std::int32_t leaf = -1;
    kvWorld_FindLeaf(world, &above, &leaf);
    if (kvWorld_IsLeafVisible(world, leaf)) BASEPLAYER::PreRender(time, dt);
}

// ---- targets and seats

void LSTPLAYER::SetTarget(const kvVector3& at, const kvVector3& angles, std::uint16_t motionFlags) {
    targetState.position = at;
    targetState.pitch = angles.X;
    targetState.yaw = angles.Y;
    targetState.controlBits = motionFlags;
    motionFlagsCopy = motionFlags;
    targetAngles = angles;
    anglesPending = true;
    // Done once on a client and never on a server; the flag is cleared so that later targets do
    // not move the shown position here.
    if (snapToNextUpdate && !IsServer()) {
        position = at;
        lastValidPosition = at;
        snapToNextUpdate = false;
    }
    controlBits = motionFlags;
    lastUpdateTime = currentTime;
    // A player that no longer walks stands where the server says: the target must not
    // coast on past that place with the speed the walk left it.
    if (!(motionFlags & WalkMotionBits) && (targetState.moveFlags & MOVEFLAG_SURFACES)) {
        // Y is left alone, so vertical motion carries on.
        targetState.velocity.X = 0.0f;
        targetState.velocity.Z = 0.0f;
    }
}

void LSTPLAYER::SitOnActor(BASEWORLDACTOR* actor, BYTE seat) {
    // The seat's actor is told first, with the player's id at byte 0 and the seat at byte 4. A
    // null actor skips the message, but EnterSeat still runs with it.
    if (actor) {
        BYTE entry[8] = {};
        lstplayer_Put<std::uint32_t>(entry, 0, id);
        entry[4] = seat;
        actor->ProcessMessage(36, sizeof entry, entry);
    }
    EnterSeat(actor, seat);
}
