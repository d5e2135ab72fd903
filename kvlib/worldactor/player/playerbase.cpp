/*
 * Copies gameplay settings into the player at construction and publishes its scaled speeds when an
 * app state exists.
 */
#include "worldactor/player/playerbase.h"

#include <cstdint>

#include "definitions/gameplaysettings.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"

namespace {

// A setting read as an integer; what no int holds is held at its range (NaN: 0).
std::int32_t playerbase_Int(float value) {
    if (!(value == value)) return 0;
    // As a float the limit rounds up to 2147483648, so this stops values whose cast would be
    // undefined.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// A further derived class must construct the virtual BASEPLAYER itself; this initialiser is then
// skipped.
PLAYERBASE::PLAYERBASE(HOSTCONTEXT* context) : BASEPLAYER(context), BASEPLAYERCHARSYS(context) {
    LoadGameplaySettings();
}

void PLAYERBASE::LoadGameplaySettings() {
    setting313 = playerbase_Int(GPS::Entry313.Get(30.0f));
    setting314 = playerbase_Int(GPS::Entry314.Get(100.0f));
    SetStatusInterval(GPS::Entry315.Get(5.0f));
    setting316 = GPS::Entry316.Get(0.05f);
    setting317 = GPS::Entry317.Get(0.05f);
}

void PLAYERBASE::SetSpeeds(float movement, float, float second) {
    if (BASEAPPMGR* state = GetAppState()) {
        state->SetValue(PlayerApp::ValueMoveSpeed, movement * 100.0f * GPS::Entry263.Get(1.0f));
        state->SetValue(PlayerApp::ValueSecondSpeed, second * 100.0f);
    }
    // Stored unscaled, even without an app state: 6.0 stays 6.0 but is published as 600 at factor
    // 1.
    movementSpeed = movement;
}
