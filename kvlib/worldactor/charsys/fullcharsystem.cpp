#include "worldactor/charsys/fullcharsystem.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "worldactor/player/baseplayercharsys.h"

int FULLCHARSYSTEM::FailNextCreations = 0;

FULLCHARSYSTEM::FULLCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner) : context(context), owner(owner) {
    if (FailNextCreations > 0) {
        --FailNextCreations;
        throw std::runtime_error("character system not built");
    }
}

FULLCHARSYSTEM::~FULLCHARSYSTEM() = default;

FULLCHARSYSTEM* FULLCHARSYSTEM::Create(HOSTCONTEXT* context, BASEPLAYER* owner) {
    try {
        return new FULLCHARSYSTEM(context, owner);
    } catch (...) {
        return nullptr;
    }
}

bool FULLCHARSYSTEM::ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) {
    CHARSYSMESSAGE message{id, size, {}, data != nullptr};
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        message.data.assign(bytes, bytes + size);
    }
    received.push_back(std::move(message));
    auto answer = answers.find(id);
    if (answer == answers.end() || !answer->second) return false;
    return answer->second(size, data);
}

void FULLCHARSYSTEM::SendStartingValues(BASEPLAYERCHARSYS& share) {
    float speeds[3] = {1.0f, 1.0f, 1.0f};
    share.Receive(135, sizeof speeds, speeds);
    std::uint8_t stamina[4] = {2, 0, 0, 0};
    const std::int16_t full = 100;
    std::memcpy(stamina + 2, &full, sizeof full);
    share.Receive(133, sizeof stamina, stamina);
}

std::vector<CHARSYSMESSAGE> FULLCHARSYSTEM::ReceivedWithId(std::int32_t id) const {
    std::vector<CHARSYSMESSAGE> out;
    std::copy_if(received.begin(), received.end(), std::back_inserter(out),
                 [id](const CHARSYSMESSAGE& m) { return m.id == id; });
    return out;
}

void FULLCHARSYSTEM::ReceiveNetData(std::uint8_t kind, const void* data, std::int32_t length) {
    NETDATA entry{kind, {}};
    if (data && length > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        entry.data.assign(bytes, bytes + length);
    }
    netData.push_back(std::move(entry));
}

void FULLCHARSYSTEM::Update(float time, float dt) {
    ++updates;
    lastTime = time;
    lastStep = dt;
}

void FULLCHARSYSTEM::SetObjectLog(std::shared_ptr<OBJECTLOG> log) { objectLog = std::move(log); }

float FULLCHARSYSTEM::CalcSkillFactor(std::int32_t action, CS_BASEITEMDATA*, float) {
    auto found = skillFactors.find(action);
    return found == skillFactors.end() ? 0.0f : found->second;
}

float FULLCHARSYSTEM::GetProfessionFactor(std::int32_t index) {
    auto found = professionFactors.find(index);
    return found == professionFactors.end() ? 1.0f : found->second;
}

namespace {
float fullcharsystem_malus = 0.0f;
}


void SetMoneyMalusFactor(float factor) { fullcharsystem_malus = factor; }
