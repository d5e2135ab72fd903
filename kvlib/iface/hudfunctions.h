// Free functions the HUD and its windows share.
#pragma once

#include <cstdint>

// The input action 0..254 whose name equals the name, ignoring case; 0 when none does or
// the host has no input manager.
std::int32_t GetActionIdByName(const char* name);
// The keys bound to the action: the first two names joined by "/", one name, or the
// interface's text (902, 3) when none is bound (also for action 0 and without an input
// manager; empty when that text is missing). Two names share one static buffer,
// overwritten by the next call.
const char* GetActionKeyName(std::int32_t action);
