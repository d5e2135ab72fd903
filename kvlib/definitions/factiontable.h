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
    // The standing of faction a towards faction b: its "FactionStandings.csv" row, 0 when
    // the pair has none or no definitions are installed.
    std::int16_t GetRelation(std::int32_t a, std::int32_t b) const;

private:
    HOSTCONTEXT* context;
};

// Display text of the faction (the character system's faction lookups define it, with
// the texts of the host context of the table that stands); null when it has none.
const char* GetFactionName(std::int32_t faction);
// The table that stands (the host's), or null.
const FACTIONTABLE* GetFactionTable();
// The standing of faction a towards faction b; 0 without a table or a value for the pair.
std::int16_t GetFactionRelation(const FACTIONTABLE* table, std::int32_t a, std::int32_t b);
