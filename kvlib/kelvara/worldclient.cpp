// The world client's construction, frame, keys, connection failure, session state
// machine with the sync, and connection events.
#include "kelvara/worldclient.h"

#include "definitions/gameplaysettings.h"
#include "host/exception.h"
#include "net/scorelist.h"
#include "net/srvnetmgr.h"
#include "net/wsappmgr.h"

WORLDCLIENT::WORLDCLIENT(HOSTCONTEXT* hostContext, const WORLDSERVERRECORD& record) : BASECLIENT(hostContext) {
    (void)record;
}

WORLDCLIENT::~WORLDCLIENT() = default;

bool WORLDCLIENT::Update(void*) { return false; }

void WORLDCLIENT::HandleKeys() { BASECLIENT::HandleKeys(); }

void WORLDCLIENT::ConnectionFailed(const char* text) { throw EXCEPTION("%s", text); }

void WORLDCLIENT::ProcessNetHostUDPProxyConnect() {}

int WORLDCLIENT::Notify(BYTE, void*, int) { return 0; }

void WORLDCLIENT::RunSync() {}
void WORLDCLIENT::SendSyncRequest() {}
void WORLDCLIENT::SendTimeRequest() {}
void WORLDCLIENT::PaceFrame(std::uint32_t) {}
void WORLDCLIENT::Release() {}
