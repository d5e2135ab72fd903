// The local player's character system, as far as the player's share reaches it so far:
// its message entry, its net data, its update and the skill factors. This one answers
// with what a test sets and keeps every message it got; the character system's own
// work replaces the insides.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BASEPLAYER;
class BASEPLAYERCHARSYS;
class CS_BASEITEMDATA;
class OBJECTLOG;
struct HOSTCONTEXT;

class CHARSYSTEM {
public:
    virtual ~CHARSYSTEM() = default;
    // The message entry (slot 0): true when handled.
    virtual bool ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) = 0;
    virtual void SetObjectLog(std::shared_ptr<OBJECTLOG> log) = 0;
    virtual float CalcSkillFactor(std::int32_t action, CS_BASEITEMDATA* item, float base) = 0;
    virtual float GetProfessionFactor(std::int32_t index) = 0;  // 1 when absent
};

// One message as the character system got it: the block copied at its size.
struct CHARSYSMESSAGE {
    std::int32_t id;
    std::int32_t size;
    std::vector<std::uint8_t> data;
    bool hadData;  // a block pointer came with it
};

class FULLCHARSYSTEM : public CHARSYSTEM {
public:
    // Fails (the caller throws) while FailNextCreations is above 0.
    FULLCHARSYSTEM(HOSTCONTEXT* context, BASEPLAYER* owner);
    ~FULLCHARSYSTEM() override;

    // Builds one; null when construction fails.
    static FULLCHARSYSTEM* Create(HOSTCONTEXT* context, BASEPLAYER* owner);

    bool ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) override;
    // What a new character tells its player: its speeds (message 135: 1.0 each, the
    // speeds the movement code is tuned for) and a full stamina (133, kind 2: 100), so a
    // player over this stand-in walks, runs and jumps.
    void SendStartingValues(BASEPLAYERCHARSYS& share);
    // Character data from the server, passed on unchanged.
    void ReceiveNetData(std::uint8_t kind, const void* data, std::int32_t length);
    void Update(float time, float dt);
    void SetObjectLog(std::shared_ptr<OBJECTLOG> log) override;
    float CalcSkillFactor(std::int32_t action, CS_BASEITEMDATA* item, float base) override;
    float GetProfessionFactor(std::int32_t index) override;

    // What a test sets: the answer to an id (the handler may write into the block and
    // says whether it handled it), skill factors by action, profession factors by index.
    using Answer = std::function<bool(std::int32_t size, void* data)>;
    void SetAnswer(std::int32_t id, Answer answer) { answers[id] = std::move(answer); }
    void SetSkillFactor(std::int32_t action, float value) { skillFactors[action] = value; }
    void SetProfessionFactor(std::int32_t index, float value) { professionFactors[index] = value; }

    // What it got.
    const std::vector<CHARSYSMESSAGE>& Received() const { return received; }
    std::vector<CHARSYSMESSAGE> ReceivedWithId(std::int32_t id) const;
    void ClearReceived() { received.clear(); }
    struct NETDATA {
        std::uint8_t kind;
        std::vector<std::uint8_t> data;
    };
    const std::vector<NETDATA>& NetData() const { return netData; }
    std::int32_t UpdateCount() const { return updates; }
    float LastUpdateTime() const { return lastTime; }
    float LastUpdateStep() const { return lastStep; }
    BASEPLAYER* GetOwner() const { return owner; }
    const std::shared_ptr<OBJECTLOG>& GetObjectLog() const { return objectLog; }
    HOSTCONTEXT* GetContext() const { return context; }

    // Test hook: so many next constructions fail.
    static int FailNextCreations;

private:
    HOSTCONTEXT* context;
    BASEPLAYER* owner;
    std::shared_ptr<OBJECTLOG> objectLog;
    std::map<std::int32_t, Answer> answers;
    std::map<std::int32_t, float> skillFactors;
    std::map<std::int32_t, float> professionFactors;
    std::vector<CHARSYSMESSAGE> received;
    std::vector<NETDATA> netData;
    std::int32_t updates = 0;
    float lastTime = 0.0f;
    float lastStep = 0.0f;
};

// The money factor of a level: 0 when not enabled. Until the character system's own
// curve lands, an enabled malus is the factor a test sets (0 by default).
float CalcMoneyMalus(float level, bool enabled);
void SetMoneyMalusFactor(float factor);
