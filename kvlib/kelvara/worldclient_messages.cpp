// The world client's messages: the pre-handler of the session's messages, character
// information, the ready flags, the session's application state and local messages.
#include "kelvara/worldclient.h"

bool WORLDCLIENT::PreprocessNetMessage(BYTE station, NETMESSAGE* message) {
    return BASECLIENT::PreprocessNetMessage(station, message);
}

void WORLDCLIENT::OnCharInfo(const BYTE*, std::int32_t) {}
void WORLDCLIENT::UpdateReadyFlags(bool, bool) {}
void WORLDCLIENT::ApplyAppState() {}
bool WORLDCLIENT::QueryAppState(void*, std::uint32_t) { return false; }

bool WORLDCLIENT::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    return BASECLIENT::Receive(id, size, data);
}

void WORLDCLIENT::HandleSendInfo(const BYTE*, std::int32_t) {}
void WORLDCLIENT::HandleScoreList(const BYTE*, std::int32_t) {}
void WORLDCLIENT::HandleHeldCharInfo() {}
void WORLDCLIENT::HideWorld() {}
