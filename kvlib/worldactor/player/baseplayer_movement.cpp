// Player movement. For now the step is the moving player's own: the control record's
// input and view drive MOVINGPLAYER's acceleration and collision move over the time
// since the moving object's clock.
#include "worldactor/player/baseplayer.h"

void BASEPLAYER::ApplyControl(const PLAYERCONTROL& control) {
    const float dt = control.endTime - GetMoveClock();
    controlBits = dead ? 0 : control.input;
    SetView(control.angles.X, control.angles.Y);
    if (dt > 0.0f) MOVINGPLAYER::Update(GetMoveClock(), dt);
}
