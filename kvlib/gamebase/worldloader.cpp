/*
 * Keeps the last progress value it was told, without checking its range, and stays registered as
 * an exit object from constructor to destructor.
 */
#include "gamebase/worldloader.h"

#include "host/exception.h"
#include "host/hostcontext.h"

WORLDLOADER::WORLDLOADER(HOSTCONTEXT* context)
    : context(context),
      engineManager(context ? context->engineManager : nullptr),
      console(context ? context->console : nullptr) {
    RegisterExitObject(this);
}

// Unregistering here leaves the exit list no pointer to a deleted object.
WORLDLOADER::~WORLDLOADER() { UnregisterExitObject(this); }

void WORLDLOADER::SetState(std::int32_t value) { progress = value; }

bool WORLDLOADER::Update(void*) { return true; }

bool WORLDLOADER::OnMessage(std::uint32_t, std::uint32_t, void*) { return false; }
