// The faction table the host creates with its context; GetFactionName reads the
// one that stands. The subsystem's own work replaces the insides (the rows).
#pragma once

#include <cstdint>

#include "base/object.h"

struct HOSTCONTEXT;

class FACTIONTABLE : public ERRORCLASS {
public:
    explicit FACTIONTABLE(HOSTCONTEXT* context);
    ~FACTIONTABLE() override;
    FACTIONTABLE(const FACTIONTABLE&) = delete;
    FACTIONTABLE& operator=(const FACTIONTABLE&) = delete;

    HOSTCONTEXT* GetContext() const { return context; }
    // Empty text for an unknown id.
    const char* GetName(std::int32_t faction) const;

private:
    HOSTCONTEXT* context;
};

// Display text of the faction; empty while no table stands or for an unknown id.
const char* GetFactionName(std::int32_t faction);
