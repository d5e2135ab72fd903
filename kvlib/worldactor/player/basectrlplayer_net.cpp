#include "worldactor/player/basectrlplayer.h"

void BASECTRLPLAYER::SendAppAction(const void*, std::uint16_t) {}

void BASECTRLPLAYER::SendPlayerAction(const void*, std::uint16_t) {}

void BASECTRLPLAYER::SendGamemasterAction(const void*, std::uint16_t) {}

void BASECTRLPLAYER::SendChatLine(const char*) {}

void BASECTRLPLAYER::SendDeathMessage() {}

void BASECTRLPLAYER::SendLeaveSeat() {}

void BASECTRLPLAYER::SendState(float) {}

void BASECTRLPLAYER::WriteMovement(BYTE, std::vector<BYTE>&) {}

bool BASECTRLPLAYER::SendUpdate(BYTE) { return false; }
