// The world client's NetHost link: the login, the link's time-outs and the NetHost's
// messages.
#include "kelvara/worldclient.h"

#include "net/srvnetmgr.h"

std::unique_ptr<SRVNETMGR> WORLDCLIENT::MakeNetHostLink() { return nullptr; }

void WORLDCLIENT::DoNetHostProxyConnect() {}

bool WORLDCLIENT::ProcessNetHost() { return false; }

std::vector<BYTE> WORLDCLIENT::BuildNetHostLogin(std::uint64_t, const BYTE[8]) const { return {}; }

void WORLDCLIENT::MakeSalt(BYTE salt[8]) {
    for (int i = 0; i < 8; ++i) salt[i] = 0;
}

bool WORLDCLIENT::IsSafeWorldName(const char*) { return false; }

void WORLDCLIENT::HandleNetHostMessage(const BYTE*, std::int32_t) {}
void WORLDCLIENT::HandleChatLine(const BYTE*, std::int32_t) {}
void WORLDCLIENT::HandleNameQuery(const BYTE*, std::int32_t) {}
void WORLDCLIENT::HandleControlMessage(const BYTE*, std::int32_t) {}
std::int32_t WORLDCLIENT::PlayerFaction() { return 0; }
void WORLDCLIENT::PostChatLine(const HUDCHATMSGDATA&) {}
