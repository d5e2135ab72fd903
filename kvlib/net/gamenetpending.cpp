// Stand-ins for the send path until it is built: weak, so the real definitions replace
// them without a change here. Delete this file (and its line in kvlib/CMakeLists.txt)
// once they exist.
#include "net/gamenetmgr.h"

__attribute__((weak)) bool GAMENETMGR::AddClientSendMessage(int, const BYTE*, std::int32_t, std::uint32_t,
                                                            std::uint16_t) {
    return false;
}

__attribute__((weak)) bool GAMENETMGR::ProcessSendQueue(int, bool) { return false; }
