/*
 * Puts a recording layer over the real character record: calls are logged, then answered from the
 * test's tables or passed on to FULLCHARSYSTEM. A maker registered during static initialisation
 * lets players build this type in place of the plain record.
 */
#include "tests/support/testcharsystem.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

int TESTCHARSYSTEM::FailNextCreations = 0;

namespace {
TESTCHARSYSTEM* testcharsystem_Make(HOSTCONTEXT* context, BASEPLAYER* owner) {
    // Counts down on each construction: set to 2, the next two throw and the third succeeds. The
    // throw comes before anything is allocated.
    if (TESTCHARSYSTEM::FailNextCreations > 0) {
        --TESTCHARSYSTEM::FailNextCreations;
        throw std::runtime_error("character system not built");
    }
    return new TESTCHARSYSTEM(context, owner);
}

// Every player of a test that uses the double builds one.
const bool testcharsystem_installed = [] {
    FULLCHARSYSTEM::SetMaker(testcharsystem_Make);
    return true;
}();
}  // namespace

TESTCHARSYSTEM::TESTCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner) : FULLCHARSYSTEM(context, owner) {}

bool TESTCHARSYSTEM::ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) {
    // The pointer's presence is kept apart from the bytes, so a null block can be told from an
    // empty one.
    CHARSYSMESSAGE message{id, size, {}, data != nullptr};
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        message.data.assign(bytes, bytes + size);
    }
    // Logged before the answer runs, since an answer may write into the block; the log keeps the
    // bytes as they arrived.
    received.push_back(std::move(message));
    auto answer = answers.find(id);
    // An empty function stored for an id returns false here, and the record is still not asked.
    if (answer != answers.end()) return answer->second && answer->second(size, data);
    return FULLCHARSYSTEM::ReceiveLocalMessage(id, size, data);
}

std::vector<CHARSYSMESSAGE> TESTCHARSYSTEM::ReceivedWithId(std::int32_t id) const {
    std::vector<CHARSYSMESSAGE> out;
    std::copy_if(received.begin(), received.end(), std::back_inserter(out),
                 [id](const CHARSYSMESSAGE& m) { return m.id == id; });
    return out;
}

void TESTCHARSYSTEM::Update(float dt) {
    ++updates;
    lastStep = dt;
    FULLCHARSYSTEM::Update(dt);
}

void TESTCHARSYSTEM::ReceiveNetData(const void* data, std::int32_t size) {
    // The first byte becomes the kind and the rest the data: 05 01 02 is logged as kind 5 with 01
    // 02. A null or empty block is logged as kind 0 without data.
    NETDATA entry{0, {}};
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        entry.kind = bytes[0];
        entry.data.assign(bytes + 1, bytes + size);
    }
    netData.push_back(std::move(entry));
    FULLCHARSYSTEM::ReceiveNetData(data, size);
}

float TESTCHARSYSTEM::CalcSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) {
    // A fixed factor is returned as it is, whatever the item and requirement.
    auto found = skillFactors.find(modifierId);
    return found != skillFactors.end() ? found->second : FULLCHARSYSTEM::CalcSkillFactor(modifierId, item, requirement);
}

float TESTCHARSYSTEM::GetProfessionFactor(std::int32_t index) {
    auto found = professionFactors.find(index);
    return found != professionFactors.end() ? found->second : FULLCHARSYSTEM::GetProfessionFactor(index);
}

TESTCHARSYSTEM* TestCharSystem(FULLCHARSYSTEM* record) {
    (void)testcharsystem_installed;
    return dynamic_cast<TESTCHARSYSTEM*>(record);
}
