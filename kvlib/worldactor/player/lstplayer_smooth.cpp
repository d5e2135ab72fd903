#include "worldactor/player/lstplayer.h"

void LSTPLAYER::Update(float, float) {}

void LSTPLAYER::SimulateTarget(float, float) {}

void LSTPLAYER::BlendToTarget(float, float) {}

void LSTPLAYER::SlideToTarget(float, float) {}

void LSTPLAYER::EaseAngles(float) {}

void LSTPLAYER::ClassifyMotion(const kvVector3&, float) {}
