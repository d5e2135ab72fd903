// The message table, the per-frame update, the damage and health reports, respawn
// stations, character lists, the faction and using objects.
#include "worldactor/player/baseplayercharsys.h"

void BASEPLAYERCHARSYS::ReportDamage(DAMAGEINFO*, BASEWORLDACTOR*, float, bool) {}
bool BASEPLAYERCHARSYS::Receive(std::int32_t, std::int32_t, void*) { return false; }
void BASEPLAYERCHARSYS::Update(float, float, std::uint16_t, std::uint16_t) {}
void BASEPLAYERCHARSYS::FlushDamageReport() {}
void BASEPLAYERCHARSYS::SetHealthFromServer(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t) {}
bool BASEPLAYERCHARSYS::AddRespawnStation(std::int32_t, std::uint16_t) { return false; }
void BASEPLAYERCHARSYS::MoveRespawnEntry(std::int16_t, std::int32_t) {}
void BASEPLAYERCHARSYS::AddCharToList(const void*) {}
void BASEPLAYERCHARSYS::RemoveCharFromList(const void*) {}
void BASEPLAYERCHARSYS::SendListText(const void*) {}
void BASEPLAYERCHARSYS::SendGroupText(const void*) {}
void BASEPLAYERCHARSYS::SetFaction(BYTE, std::int32_t) {}
void BASEPLAYERCHARSYS::UseObject(float, BASEWORLDACTOR*, bool) {}

std::int32_t IsOtherPlayer(HOSTCONTEXT*, BASEWORLDACTOR*, const std::uint16_t*) { return 1; }
