// The session manager the host creates and uses as its network sender. The
// subsystem's own work replaces the insides; this one keeps no session.
#pragma once

#include <cstdint>

#include "base/object.h"

struct HOSTCONTEXT;

class GAMENETMGR : public ERRORCLASS {
public:
    // Console variables changed; handed over before the top screen sees it.
    static constexpr std::uint32_t MsgConsoleVarsChanged = 10001;

    GAMENETMGR() = default;
    GAMENETMGR(const GAMENETMGR&) = delete;
    GAMENETMGR& operator=(const GAMENETMGR&) = delete;

    void Init(HOSTCONTEXT* context);
    // Its local-message entry; true when handled.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data);

    HOSTCONTEXT* GetContext() const { return context; }
    bool IsInitialised() const { return context != nullptr; }

private:
    HOSTCONTEXT* context = nullptr;
};
