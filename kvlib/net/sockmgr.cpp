/*
 * Keeps one record's Winsock start-up: a successful Start sets started, so later calls return true
 * without calling WSAStartup again, and Cleanup releases that start-up and clears the flag, which
 * makes a second Cleanup do nothing.
 */
#include "net/sockmgr.h"

#include <cstring>

#include "host/errorlog.h"

SOCKMGR::SOCKMGR(void* ownerValue) : started(false), owner(ownerValue) {
    std::memset(&startupData, 0, sizeof startupData);
}

bool SOCKMGR::Start() {
    if (started) return true;
    const int result = WSAStartup(MAKEWORD(2, 2), &startupData);
    if (result != 0) {
        LogMessage("@ESOCKMGR : WSAStartup failed (%d)", result);
        return false;
    }
    if (LOBYTE(startupData.wVersion) != 2 || HIBYTE(startupData.wVersion) != 2) {
        LogMessage("@ESOCKMGR : Winsock version %u.%u instead of 2.2", LOBYTE(startupData.wVersion),
                   HIBYTE(startupData.wVersion));
        return false;
    }
    started = true;
    return true;
}

void SOCKMGR::Cleanup() {
    if (started) WSACleanup();
    started = false;
}
