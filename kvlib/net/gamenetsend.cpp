// The send path: the ring transmit buffer and the game packet of each station.
#include <algorithm>
#include <cstring>
#include <new>

#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

void GAMENETMGR::ResizeMessageBuffer(std::int32_t needed) {
    try {
        if (ringSize >= needed) return;
        // One step of growth, but never less than asked for, nor less than the
        // history can name: a resend must find the bytes its entry points at.
        const std::int32_t newSize = std::max({ringSize + RingGrowth, needed, MinRingSize});
        std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[static_cast<std::size_t>(newSize)]);
        if (!grown) {
            Log("ResizeMessageBuffer", 0, "Not enough memory for new message buffer: {}", newSize);
            return;
        }
        GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
        if (ringStart && ringSize > 0) std::memcpy(grown.get(), ringStart.get(), static_cast<std::size_t>(ringSize));
        std::memset(grown.get() + std::max(ringSize, 0), 0, static_cast<std::size_t>(newSize - std::max(ringSize, 0)));
        ringStart = std::move(grown);
        ringSize = newSize;
    } catch (...) {
        Log("ResizeMessageBuffer", 0, "Fatal error in ResizeMessageBuffer");
    }
}

// The packing itself is not built yet: these refuse rather than report a send that
// did not happen.
bool GAMENETMGR::SendMessage(const BYTE*, std::uint16_t, NETMESSAGE*, BYTE, std::uint16_t) {
    if (!initialised) {
        Log("SendMessageA", 0, "SendMessage not initialized");
        return false;
    }
    return false;
}

bool GAMENETMGR::SendToStation(BYTE, NETMESSAGE*, BYTE, std::uint16_t) { return false; }

bool GAMENETMGR::FlushSend() { return false; }
