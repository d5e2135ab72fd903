#include "worldactor/player/baseplayercharsys.h"

void BASEPLAYERCHARSYS::ReportDamage(DAMAGEINFO*, BASEWORLDACTOR*, float, bool) {}

bool BASEPLAYERCHARSYS::Receive(std::int32_t, std::int32_t, void*) { return false; }
