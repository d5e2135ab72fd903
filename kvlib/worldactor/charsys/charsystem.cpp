/*
 * Keeps the mutex-guarded listener list and its plain vector copy in step, so that every observer
 * can be taken off one by one later, and passes messages arriving at the general receiver entry on
 * to the record's own handler.
 */
#include "worldactor/charsys/charsystem.h"

#include <algorithm>

bool COBSERVEABLE::AddObserver(MUTEXLISTENER* observer) {
    if (!observers.AddListener(observer)) return false;
    observed.push_back(observer);
    return true;
}

bool COBSERVEABLE::RemoveObserver(MUTEXLISTENER* observer) {
    if (!observers.RemoveListener(observer)) return false;
    observed.erase(std::remove(observed.begin(), observed.end(), observer), observed.end());
    return true;
}

void COBSERVEABLE::RemoveAllObservers() {
    for (MUTEXLISTENER* observer : observed) observers.RemoveListener(observer);
    observed.clear();
}

CHARSYSTEM::CHARSYSTEM() = default;

CHARSYSTEM::~CHARSYSTEM() = default;

bool CHARSYSTEM::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    return ReceiveLocalMessage(static_cast<std::int32_t>(id), static_cast<std::int32_t>(size), data);
}
