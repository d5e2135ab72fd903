// The player's share of the character system, as far as the player actor needs it so
// far: its three operations.
#pragma once

#include <cstdint>

class BASEWORLDACTOR;
class DAMAGEINFO;
struct HOSTCONTEXT;

class BASEPLAYERCHARSYS {
public:
    explicit BASEPLAYERCHARSYS(HOSTCONTEXT* context) : charContext(context) {}
    virtual ~BASEPLAYERCHARSYS() = default;

    // Movement speed, first speed value, second speed.
    virtual void SetSpeeds(float movement, float first, float second) = 0;
    virtual void ReportDamage(DAMAGEINFO* damage, BASEWORLDACTOR* applier, float factor, bool onlyKind3502);
    virtual bool Receive(std::int32_t id, std::int32_t size, void* data);  // handled

protected:
    HOSTCONTEXT* charContext;
};

