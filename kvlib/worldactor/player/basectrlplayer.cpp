#include "worldactor/player/basectrlplayer.h"

#include "iface/baseiface.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/tppcamera.h"
#include "worldactor/shot/resistanceinfo.h"

BASECTRLPLAYER::BASECTRLPLAYER(HOSTCONTEXT* context) : PLAYERBASE(context) {
    tuning = std::make_unique<CTRLTUNING>();
    OnConsoleVariable(nullptr);
}

BASECTRLPLAYER::~BASECTRLPLAYER() = default;

bool BASECTRLPLAYER::Receive(std::uint32_t, std::int32_t, void*) { return false; }

bool BASECTRLPLAYER::AddToWorld() { return true; }

bool BASECTRLPLAYER::RemoveFromWorld() { return true; }

bool BASECTRLPLAYER::MakeCurrent() { return true; }

bool BASECTRLPLAYER::IsCurrent() const { return false; }

bool BASECTRLPLAYER::PreFrame(float, float) { return true; }

void* BASECTRLPLAYER::QueryInterface(std::uint32_t kind) { return BASEPLAYER::QueryInterface(kind); }

float BASECTRLPLAYER::CheckStartPosition() { return position.Y; }

void BASECTRLPLAYER::OnConsoleVariable(const char*) {
    if (!tuning) return;
    tuning->fullUpdateInterval = 1.0f;
    tuning->positionThreshold = 40.0f;
    tuning->angleThreshold = 10.0f;
}

std::string BASECTRLPLAYER::ObjectLogName(const char*) { return DefaultLogName; }

void BASECTRLPLAYER::RegisterInput() {}

void BASECTRLPLAYER::UnregisterInput() {}

void BASECTRLPLAYER::SetStartPlace(const kvVector3&) {}

void BASECTRLPLAYER::CopyShadowState() {}
