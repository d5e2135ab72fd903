#include "worldactor/player/lstplayer.h"

#include <vector>

#include "net/connectionmgr.h"

namespace {

std::vector<std::byte> lstplayer_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

}  // namespace

LSTPLAYER::LSTPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                     std::int32_t mostDerived)
    : BASEPLAYER(context, NetworkClass),
      STANDIN("LSTPLAYER", STANDINARGS{context, objectId, lstplayer_Copy(record), time, mostDerived, std::nullopt}) {}

LSTPLAYER::~LSTPLAYER() = default;

bool LSTPLAYER::OnUpdateMessage(NETMESSAGE*) { return false; }

std::int32_t LSTPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    return BASEPLAYER::ProcessMessage(code, size, data);
}

void LSTPLAYER::PreRender(float time, float dt) { BASEPLAYER::PreRender(time, dt); }

bool LSTPLAYER::ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) {
    return BASEPLAYER::ApplyDamage(time, damage, factor, push, strength);
}

void LSTPLAYER::Disable() { BASEPLAYER::Disable(); }

void LSTPLAYER::ApplyAppearance() { BASEPLAYER::ApplyAppearance(); }

bool LSTPLAYER::ChangeWeapon(std::uint16_t weaponId, float time, bool) { return BASEPLAYER::ChangeWeapon(weaponId, time); }

void LSTPLAYER::SetTarget(const kvVector3&, const kvVector3&, std::uint16_t) {}

void LSTPLAYER::SitOnActor(BASEWORLDACTOR*, BYTE) {}

void LSTPLAYER::ShowStatusGain(BYTE) {}

LSTPLAYER::STATUSSUMMARY LSTPLAYER::SummarizeStatusEntries(const std::vector<LSTSTATUSENTRY>&) { return {}; }

void LSTPLAYER::OnMovementUpdate(const BYTE*, std::size_t, bool*) {}
void LSTPLAYER::OnControl(const BYTE*, std::size_t) {}
void LSTPLAYER::OnCompactMovement(const BYTE*, std::size_t, bool*) {}
void LSTPLAYER::OnPlayerInfo(const BYTE*, std::size_t) {}
void LSTPLAYER::OnStateChanges(const BYTE*, std::size_t) {}
void LSTPLAYER::OnWorldActorMessage(const BYTE*, std::size_t) {}
void LSTPLAYER::OnKeyMessage(const BYTE*, std::size_t) {}
void LSTPLAYER::ShowAgain() {}
void LSTPLAYER::AnswerStatusQuery(LSTSTATUSRECORD*) {}
std::int32_t LSTPLAYER::PushTest(std::int32_t, void*) { return 0; }
void LSTPLAYER::SendRequest(BYTE) {}
void LSTPLAYER::SendHud(std::uint32_t, std::uint32_t, void*) {}
void LSTPLAYER::ShowFloatingNumber(float, BYTE, BYTE, BYTE) {}
void LSTPLAYER::ApplyTempEffects() {}
bool LSTPLAYER::IsServer() const { return false; }
bool LSTPLAYER::IsClient() const { return false; }
