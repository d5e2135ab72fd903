/*
 * Builds, owns and tears down the player's character system and passes messages on to it and to
 * the client screen. CreateCharSystem has to run first: until then CharSystemMessage returns false
 * and OwnerId gives 0. It also feeds starting speeds and stamina through Receive, the same entry
 * that outside messages use.
 */
#include "worldactor/player/baseplayercharsys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "kelvara/baseclient.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

BASEPLAYERCHARSYS::BASEPLAYERCHARSYS(HOSTCONTEXT* context) : charContext(context) {}

BASEPLAYERCHARSYS::~BASEPLAYERCHARSYS() {
    // The open container goes first: releasing it may still talk to the character system.
    ReleaseContainer();
    delete openContainer;
    openContainer = nullptr;
    delete charSystem;
    charSystem = nullptr;
    delete[] teamIds;
    teamIds = nullptr;
    objectLog.reset();
}

void BASEPLAYERCHARSYS::CreateCharSystem(BASEPLAYER* owner) {
    ownerPlayer = owner;
    delete charSystem;
    charSystem = FULLCHARSYSTEM::Create(charContext, owner);
    if (!charSystem) throw EXCEPTION("BASEPLAYERCHARSYS : CharSys Creation failed");
    // Until the record's first recalculation sends the character's own movement values
    // the player moves at the speeds the movement code is tuned for, with full stamina.
    float speeds[3] = {1.0f, 1.0f, 1.0f};
    Receive(135, sizeof speeds, speeds);
    // The block is a byte 2 at offset 0 and a 16-bit 100 at offset 2; memcpy writes it without
    // relying on the array's alignment.
    std::uint8_t stamina[4] = {2, 0, 0, 0};
    const std::int16_t full = 100;
    std::memcpy(stamina + 2, &full, sizeof full);
    Receive(133, sizeof stamina, stamina);
}

void BASEPLAYERCHARSYS::SetObjectLog(std::shared_ptr<OBJECTLOG> log) {
    // The character system gets its share before the move below, which leaves log empty.
    if (charSystem) charSystem->SetObjectLog(log);
    objectLog = std::move(log);
}

bool BASEPLAYERCHARSYS::CharSystemMessage(std::int32_t id, std::int32_t size, void* data) {
    return charSystem && charSystem->ReceiveLocalMessage(id, size, data);
}

bool BASEPLAYERCHARSYS::ClientScreenMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (!charContext || !charContext->owner) return false;
    // The cast names BASECLIENT first so that the step to LOCALRECEIVER can adjust the pointer to
    // that base.
    auto* screen = static_cast<LOCALRECEIVER*>(static_cast<BASECLIENT*>(charContext->owner));
    return screen->Receive(id, static_cast<std::uint32_t>(size), data);
}

void BASEPLAYERCHARSYS::LogLine(const char* format, ...) {
    if (logLevel <= 2) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer lines are cut at 1023 characters and still end in a null.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogMessage("%s", line);
}

std::uint32_t BASEPLAYERCHARSYS::OwnerId() const { return ownerPlayer ? ownerPlayer->GetId() : 0; }
