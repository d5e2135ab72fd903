// The player's messages and seats. For now the base handling answers every message,
// and a seat neither answers with its place nor hides its rider.
#include "worldactor/player/baseplayer.h"

std::int32_t BASEPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    return MOVINGPLAYER::ProcessMessage(code, size, data);
}

void BASEPLAYER::LeaveSeat() { ClearFlags(MOVEFLAG_SEATED); }

void BASEPLAYER::SendPlayerInfo(BYTE) {}

bool BASEPLAYER::AppearanceCommand(BYTE, const void*, std::int32_t) { return false; }

bool BASEPLAYER::GetSeatPlace(float) { return false; }

bool BASEPLAYER::IsRiderVisible() { return true; }
