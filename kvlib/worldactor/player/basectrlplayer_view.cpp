#include "worldactor/player/basectrlplayer.h"

bool BASECTRLPLAYER::PostFrame(float, float) { return true; }

void BASECTRLPLAYER::UpdateViewAngles(float, std::uint16_t, kvVector3*) {}

void BASECTRLPLAYER::StartShake(float, float, float) {}

bool BASECTRLPLAYER::SetCameraMode(bool, float, float) { return true; }

void BASECTRLPLAYER::PreRender(float time, float dt) { BASEPLAYER::PreRender(time, dt); }

void BASECTRLPLAYER::UpdateExternalCamera(float) {}

bool BASECTRLPLAYER::GetEyeTransform(kvTransform* out) { return BASEPLAYER::GetPlacement(out); }

int BASECTRLPLAYER::GetPointerMode() const { return 1; }

void BASECTRLPLAYER::LeaveSeat() { BASEPLAYER::LeaveSeat(); }
