// The socket layer's record of its Winsock start-up.
#pragma once

#include "platform/winsock/winsock.h"

class SOCKMGR {
public:
    explicit SOCKMGR(void* owner);

    // Starts Winsock 2.2 once; true while it stands started through this record.
    // A start that reports any other version leaves the record not started.
    bool Start();
    // Calls WSACleanup only for a record that was started.
    void Cleanup();

    bool IsStarted() const { return started; }
    void* GetOwner() const { return owner; }
    const WSADATA& GetStartupData() const { return startupData; }

private:
    bool started;
    void* owner;  // only kept for the owner's sake
    WSADATA startupData;
};
