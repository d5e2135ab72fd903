// The world client's world change: the handshake with the server, the load of the next
// world and the full reconnect.
#include "kelvara/worldclient.h"

void WORLDCLIENT::ChangeWorld() {}

bool WORLDCLIENT::LoadWorld(const char*) { return false; }

void WORLDCLIENT::FullReconnect() {}

void WORLDCLIENT::SendChangeRequest() {}
void WORLDCLIENT::SendUpToDate() {}
void WORLDCLIENT::FinishFullReconnect() {}
