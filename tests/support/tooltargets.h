// The actors the aimed tools work on, until the world's own classes answer these
// messages, and a tool's owner that answers what a tool asks. Each actor keeps the code
// of every message it is sent. Header only.
//   HackableObject  149 (24 bytes: its difficulty at 8), 37 (the hack ended)
//   ToolTarget      51 (the mined item type), 42 (the scan result first of 20 bytes)
//   VehicleDouble   215 (156 bytes: the repair level at 144), 48 (condition, maximum)
//   ToolOwner       171 (the aim target), 108 sub-ids 13 and 138 (skill values), 177
//                   (the tool actions, copied); its actor 108 sub-ids 25 and 20 (the
//                   hand slot and its item), 148 (items given, kept), 8001 (tool
//                   messages, copied), 182, 33 and 32 (copied)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "tests/support/weaponowner.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/weapon/toolmessage.h"

namespace testsupport {

// Records each code before looking at the message, answers 51 and 42 itself and leaves the rest to
// Answer, which derived targets override. The base actor's ProcessMessage is not called, so a
// message nobody takes returns 0.
class ToolTarget : public BASEWORLDACTOR {
public:
    ToolTarget(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at, std::uint16_t mask = 0)
        : BASEWORLDACTOR(context) {
        SetId(id);
        SetTypeMask(mask);
        position = at;
    }
    void MoveTo(const kvVector3& at) { position = at; }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        codes.push_back(code);
        if (code == 51 && size == 4 && data) {
            // Both outcomes write the four bytes; only the return value tells them apart. With
            // minedItem 7 the block holds 7 and the result is 1; with none and refusal 3 it holds
            // 3 and the result is 0.
            std::memcpy(data, minedItem ? &*minedItem : &refusal, 4);
            return minedItem ? 1 : 0;
        }
        if (code == 42 && size == 20 && data && scanResult) {
            // The other 16 bytes stay as the sender left them.
            std::memcpy(data, &*scanResult, 4);
            return 1;
        }
        return Answer(code, size, data);
    }
    std::size_t Count(std::uint32_t code) const {
        std::size_t n = 0;
        for (std::uint32_t c : codes) n += c == code;
        return n;
    }

    std::optional<std::int32_t> minedItem;  // none: 51 unhandled, answered with refusal
    std::int32_t refusal = 0;
    std::optional<std::int32_t> scanResult;
    // Also holds the codes of messages that were refused, such as those of a wrong size.
    std::vector<std::uint32_t> codes;

protected:
    // Also receives 51 and 42 when their size or data did not fit, and 42 while scanResult is
    // empty.
    virtual std::int32_t Answer(std::uint32_t, std::int32_t, void*) { return 0; }
};

// Answers only 149; message 37 returns 0 and shows up only in codes.
class HackableObject : public ToolTarget {
public:
    HackableObject(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at, BYTE difficulty)
        : ToolTarget(context, id, at), difficulty(difficulty) {}
    std::optional<BYTE> difficulty;  // none: not hackable
    // The pointer from the start of the last 149 that was answered; a refused one leaves it
    // unchanged. Not owned.
    void* hacker = nullptr;

protected:
    std::int32_t Answer(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != 149 || size != 24 || !data || !difficulty) return 0;
        std::memcpy(&hacker, data, sizeof hacker);
        static_cast<BYTE*>(data)[8] = *difficulty;
        return 1;
    }
};

class VehicleDouble : public ToolTarget {
public:
    VehicleDouble(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at, BYTE level)
        : ToolTarget(context, id, at), level(level) {}
    BYTE level;
    std::int32_t condition = 300;
    std::int32_t maximum = 1000;
    bool answersCondition = true;

protected:
    std::int32_t Answer(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 215 && size == 156 && data) {
            // Only this byte is written, so a test that reads other fields of the record sees the
            // sender's own bytes.
            static_cast<BYTE*>(data)[144] = level;
            return 1;
        }
        // Condition goes to offset 0 and maximum to offset 4. Clearing answersCondition silences
        // 48 while 215 is still answered.
        if (code == 48 && size == 8 && data && answersCondition) {
            const std::int32_t values[2] = {condition, maximum};
            std::memcpy(data, values, sizeof values);
            return 1;
        }
        return 0;
    }
};

// A message copied by value, so it can be read after the sender's block is gone. Pointers inside
// data are kept as bare addresses and may no longer be valid, which is why the texts are copied
// separately.
struct KeptMessage {
    std::uint32_t code = 0;
    std::vector<std::byte> data;
    std::vector<std::string> texts;  // message 33: the two texts it points at
    template <class T>
    T At(std::size_t at) const {
        // A read past the end gives a zero value instead of failing: with 8 bytes kept, a 4-byte
        // read at 4 succeeds, while one at 6 would need 10 and gives 0. T must be trivially
        // copyable.
        T value{};
        if (at + sizeof value <= data.size()) std::memcpy(&value, data.data() + at, sizeof value);
        return value;
    }
};

inline KeptMessage KeepMessage(std::uint32_t code, std::int32_t size, const void* data) {
    KeptMessage kept;
    kept.code = code;
    if (data && size > 0) kept.data.assign(static_cast<const std::byte*>(data), static_cast<const std::byte*>(data) + size);
    // The text pointers sit at 8 and 16. A null one is skipped, so a lone entry in texts may be
    // the second text.
    if (code == 33 && size == 24)
        for (std::size_t at : {std::size_t{8}, std::size_t{16}})
            if (const char* text = kept.At<const char*>(at)) kept.texts.emplace_back(text);
    return kept;
}

// The tool owner's world actor.
class ToolOwnerActor : public BASEWORLDACTOR {
public:
    ToolOwnerActor(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at) : BASEWORLDACTOR(context) {
        SetId(id);
        position = at;
    }
    // Items handed over by sub-id 148 belong to this actor, so each must come from new and be
    // given only once.
    ~ToolOwnerActor() override {
        for (CS_BASEITEMDATA* item : given) delete item;
    }
    void MoveTo(const kvVector3& at) { position = at; }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Copied before any answer is written, so the kept bytes are the request as it was sent.
        KeptMessage kept = KeepMessage(code, size, data);
        if (code == TOOLMESSAGE::Code) {
            TOOLMESSAGE message;
            // A tool message that cannot be read adds nothing to tools but is still kept in
            // messages.
            if (ReadToolMessage(data, size, &message)) {
                const auto payload = ToolMessagePayload(message);
                tools.push_back({message.kind, std::vector<std::byte>(payload.begin(), payload.end())});
            }
        }
        if (code == 108 && data && size >= 8) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            if (sub == 25 && size == 8) std::memcpy(static_cast<BYTE*>(data) + 4, &handSlot, 4);
            if (sub == 20 && size == 24) {
                // An empty hand is answered too, with a null pointer at offset 8.
                void* item = hand;
                std::memcpy(static_cast<BYTE*>(data) + 8, &item, sizeof item);
            }
            if (sub == 148 && size == 16) {
                CS_BASEITEMDATA* item = nullptr;
                std::memcpy(&item, static_cast<BYTE*>(data) + 8, sizeof item);
                if (item) given.push_back(item);
            }
        }
        messages.push_back(std::move(kept));
        // Every code counts as handled, even one that matched nothing above.
        return 1;
    }
    // The pointers lead into messages, so the next message this actor receives may invalidate
    // them.
    std::vector<const KeptMessage*> Of(std::uint32_t code) const {
        std::vector<const KeptMessage*> out;
        for (const KeptMessage& m : messages)
            if (m.code == code) out.push_back(&m);
        return out;
    }

    struct Tool {
        BYTE kind;
        std::vector<std::byte> payload;
    };
    std::int32_t handSlot = -1;
    CS_BASEITEMDATA* hand = nullptr;  // not owned
    std::vector<CS_BASEITEMDATA*> given;
    std::vector<KeptMessage> messages;
    std::vector<Tool> tools;
};

// Keeps each message, answers the aim, skill and tool action questions, and passes everything else
// to WeaponOwner, including 108 with other sub-ids or sizes.
class ToolOwner : public WeaponOwner {
public:
    ToolOwner(HOSTCONTEXT* context, std::uint32_t id, ToolOwnerActor* actor) : WeaponOwner(context, id, actor) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        kept.push_back(KeepMessage(code, size, data));
        if (code == 171 && size == 4 && data) {
            // Without a target the answer ends here; WeaponOwner is not asked.
            if (!aimTarget) return 0;
            std::memcpy(data, &*aimTarget, 4);
            return 1;
        }
        if (code == 108 && data && size >= 8) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            if (sub == 13 && size == 20) {
                std::memcpy(static_cast<BYTE*>(data) + 12, &subSkill, 4);
                return 1;
            }
            if (sub == 138 && size == 24) {
                std::memcpy(static_cast<BYTE*>(data) + 16, &skillFactor, 4);
                return 1;
            }
            if (sub == 177 && size == 24) {
                const std::byte* block = nullptr;
                std::uint16_t length = 0;
                std::memcpy(&block, static_cast<BYTE*>(data) + 8, sizeof block);
                std::memcpy(&length, static_cast<BYTE*>(data) + 16, sizeof length);
                // The pointer at 8 and the 16-bit length at 16 describe a block the sender owns,
                // so its bytes are copied now. A null block adds no entry but still returns 1; a
                // non-null one of length 0 adds an empty entry.
                if (block) actions.emplace_back(block, block + length);
                return 1;
            }
        }
        return WeaponOwner::ProcessMessage(code, size, data);
    }
    // Valid only until the next message arrives, since kept may then reallocate.
    std::vector<const KeptMessage*> Of(std::uint32_t code) const {
        std::vector<const KeptMessage*> out;
        for (const KeptMessage& m : kept)
            if (m.code == code) out.push_back(&m);
        return out;
    }

    std::optional<std::int32_t> aimTarget;  // none: 171 unanswered
    std::int32_t subSkill = 0;
    float skillFactor = 0.0f;
    std::vector<std::vector<std::byte>> actions;  // the tool action blocks, as sent
    std::vector<KeptMessage> kept;
};

}  // namespace testsupport
