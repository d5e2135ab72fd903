// Stand-ins for the send path and the stream collector until they are built: weak, so
// the real definitions replace them without a change here. Delete this file (and its
// line in kvlib/CMakeLists.txt) once both exist.
#include "net/gamenetmgr.h"

__attribute__((weak)) bool GAMENETMGR::AddClientSendMessage(int, const BYTE*, std::int32_t, std::uint32_t,
                                                            std::uint16_t) {
    return false;
}

__attribute__((weak)) bool GAMENETMGR::ProcessSendQueue(int, bool) { return false; }

__attribute__((weak)) void GAMENETMGR::ProcessStreamMsg(BYTE, std::uint16_t, std::int32_t, std::int32_t, const BYTE*,
                                                        std::int32_t, int) {}
