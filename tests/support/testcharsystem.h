// The real character record with a test's answers on top: an id a test answers is
// answered so (the record never sees it); every other id goes to the record. It keeps
// every message, net block and frame it got. Referring to it installs it as the record
// every player builds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "worldactor/charsys/fullcharsystem.h"

// One message as the record got it: the block copied at its size.
struct CHARSYSMESSAGE {
    std::int32_t id;
    std::int32_t size;
    std::vector<std::uint8_t> data;
    bool hadData;  // a block pointer came with it
};

class TESTCHARSYSTEM : public FULLCHARSYSTEM {
public:
    TESTCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner);

    bool ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) override;
    void Update(float dt) override;
    void ReceiveNetData(const void* data, std::int32_t size) override;
    float CalcSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) override;
    float GetProfessionFactor(std::int32_t index) override;

    // A test's answer to an id (it may write into the block and says whether it
    // handled it); a null answer leaves the id unanswered. Skill and profession
    // factors a test fixes.
    using Answer = std::function<bool(std::int32_t size, void* data)>;
    void SetAnswer(std::int32_t id, Answer answer) { answers[id] = std::move(answer); }
    void ClearAnswer(std::int32_t id) { answers.erase(id); }
    void SetSkillFactor(std::int32_t action, float value) { skillFactors[action] = value; }
    void SetProfessionFactor(std::int32_t index, float value) { professionFactors[index] = value; }

    const std::vector<CHARSYSMESSAGE>& Received() const { return received; }
    std::vector<CHARSYSMESSAGE> ReceivedWithId(std::int32_t id) const;
    void ClearReceived() { received.clear(); }
    struct NETDATA {
        std::uint8_t kind;
        std::vector<std::uint8_t> data;
    };
    const std::vector<NETDATA>& NetData() const { return netData; }
    std::int32_t UpdateCount() const { return updates; }
    float LastUpdateStep() const { return lastStep; }

    // So many next constructions fail (the share then throws).
    static int FailNextCreations;

private:
    std::map<std::int32_t, Answer> answers;
    std::map<std::int32_t, float> skillFactors;
    std::map<std::int32_t, float> professionFactors;
    std::vector<CHARSYSMESSAGE> received;
    std::vector<NETDATA> netData;
    std::int32_t updates = 0;
    float lastStep = 0.0f;
};

// The record as the test double; null when the record is another one.
TESTCHARSYSTEM* TestCharSystem(FULLCHARSYSTEM* record);
