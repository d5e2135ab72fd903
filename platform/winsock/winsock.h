// Windows Sockets as the network code calls it.
#pragma once

#include "platform/win32/types.h"

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

// Negotiates min(requested, 2.2); 0 on success, else a WSAE* code (WSAVERNOTSUPPORTED
// below 1.1). Start-ups nest: each successful one needs its own clean-up.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();  // 0, or SOCKET_ERROR with WSANOTINITIALISED when nothing was started
int WSAGetLastError();
void WSASetLastError(int error);

#define SOCKET_ERROR (-1)
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEWOULDBLOCK 10035
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
