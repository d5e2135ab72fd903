#include "worldactor/player/basectrlplayer.h"

BYTE BASECTRLPLAYER::OnInput() { return 0; }

void BASECTRLPLAYER::Update(float time, float dt) { BASEPLAYER::Update(time, dt); }

void BASECTRLPLAYER::Control(float, float) {}

bool BASECTRLPLAYER::BuildControlRecord(float, float, PLAYERCONTROL*) { return true; }

void BASECTRLPLAYER::FreeFlightStep(float, float) {}

void BASECTRLPLAYER::KeepInWorld() {}

bool BASECTRLPLAYER::ExitSeat(kvVector3*, kvVector3*, bool) { return false; }

bool BASECTRLPLAYER::ChangeWeapon(std::uint16_t weaponId, float time) { return BASEPLAYER::ChangeWeapon(weaponId, time); }

void BASECTRLPLAYER::ApplyAppearance() { BASEPLAYER::ApplyAppearance(); }
