// Stand-in insides: no transport, no sessions; the network subsystem's own work
// replaces them.
#include "net/gamenetmgr.h"

void GAMENETMGR::Init(HOSTCONTEXT* context) { this->context = context; }

bool GAMENETMGR::Receive(std::uint32_t, std::uint32_t, void*) { return false; }
