// The controlled player: the character-system share first, the player actor as a
// virtual base, so that however a controller is put together it holds one BASEPLAYER.
#pragma once

#include <cstdint>

#include "worldactor/player/baseplayer.h"
#include "worldactor/player/baseplayercharsys.h"

class PLAYERBASE : public BASEPLAYERCHARSYS, public virtual BASEPLAYER {
public:
    explicit PLAYERBASE(HOSTCONTEXT* context);
    ~PLAYERBASE() override = default;

    // Gameplay settings 313 to 317.
    void LoadGameplaySettings();
    // Publishes the movement speed x 100 x setting 263 as app-state value 0 and the
    // second speed x 100 as value 1; the first value is not used.
    void SetSpeeds(float movement, float first, float second) override;

    std::int32_t GetMovementInterval() const { return setting313; }
    std::int32_t GetSetting314() const { return setting314; }
    float GetUpdateInterval316() const { return setting316; }
    float GetUpdateInterval317() const { return setting317; }

protected:
    std::int32_t setting313 = 30;
    std::int32_t setting314 = 100;
    float setting316 = 0.05f;
    float setting317 = 0.05f;
};
