// The receive path and guaranteed delivery.
#include "net/gamenetmgr.h"

// Unpacking is not built yet: every packet counts as dropped.
bool GAMENETMGR::NetUpdate(BYTE, NETMESSAGE*) { return false; }
