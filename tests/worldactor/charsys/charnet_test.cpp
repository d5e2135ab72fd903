// Character-system messages: the framing each role sends with (bytes, station, channel,
// delivery), the offline record answering itself, the info texts on the server, the
// client and with effects off, and the receive table: every listed type in the three
// roles at one byte short, exact and one byte long, with the rows' observable effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/charnet.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/listcommands.h"
#include "worldactor/charsys/baseitemdata.h"

namespace charnettest {

using Bytes = std::vector<std::uint8_t>;
// The role under test, which Make turns into the two context flags. It is separate from
// charnet::Role, which the receive table uses for its rows.
enum class Role { Offline, Client, Server };
constexpr std::uint32_t ActorId = 0x207;  // & 0x3FF stays 0x207, the low byte is station 7

// Copies the value's bytes as they lie in memory. Callers that pass a literal name the type,
// because the type alone decides how many bytes go in: Append<std::uint16_t>(body, 500) adds F4 01
// on a little-endian host, while a bare 500 would add four bytes.
template <typename T>
void Append(Bytes& bytes, T value) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof value);
}

class CharNet : public charvalues::Fixture {
protected:
    // Builds a fresh record for one role and may be called several times in a test. The flags, the
    // sender and the text file are set before Build. The sender's list is emptied last, so a test
    // counts only what it caused itself.
    void Make(Role role) {
        record.reset();
        // Each record starts afresh: an offline one would read the last one's dump.
        std::filesystem::remove(FULLCHARSYSTEM::DumpPath());
        // Offline is neither server nor client: both flags stay 0.
        context.isServer = role == Role::Server ? 1 : 0;
        context.isClient = role == Role::Client ? 1 : 0;
        context.sessionManager = &sender;
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                             "MISC\nset 140 \"Too heavy.\" ;\nset 4 \"You got %i credits.\" ;\n"
                             "set 300 \"Odd %n and %x%s.\" ;\n");
        Build();
        player->SetId(ActorId);
        sender.sent.clear();
    }
    // The record goes first, while the context still points at a live sender. The sender belongs
    // to this fixture, so the pointer is cleared before the base class tears down the rest.
    void TearDown() override {
        record.reset();
        context.sessionManager = nullptr;
        charvalues::Fixture::TearDown();
    }
    // Hands a message straight to the record, without the four leading bytes that a sent message
    // carries. The size passed on includes the type byte, so a body of 7 bytes arrives as a length
    // of 8.
    void Receive(std::uint8_t type, const Bytes& body) {
        Bytes message{type};
        message.insert(message.end(), body.begin(), body.end());
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
    }

    testsupport::RecordingSender sender;
};

TEST_F(CharNet, FramingPicksStationChannelAndDeliveryByRoleAndType) {
    struct Case {
        Role role;
        std::uint8_t type;
        BYTE station;
        BYTE channel;
        std::uint16_t flags;
    };
    // The role decides the station and the type decides the rest. A client addresses 255, a server
    // the low byte of the actor id (0x207 gives 7). Type 11 goes out on channel 255 with flags 4,
    // type 25 on channel 200 with flags 0, whichever side sends.
    const Case cases[] = {
        {Role::Client, 11, 255, 255, 4},
        {Role::Client, 25, 255, 200, 0},
        {Role::Server, 11, 7, 255, 4},
        {Role::Server, 25, 7, 200, 0},
    };
    for (const Case& c : cases) {
        Make(c.role);
        const std::uint8_t body[3] = {7, 8, 9};
        record->SendCharNetMessage(c.type, body, sizeof body);
        // Fatal on purpose: sent[0] is read right after.
        ASSERT_EQ(sender.sent.size(), 1u) << int{c.type};
        const testsupport::SentMessage& sent = sender.sent[0];
        EXPECT_TRUE(sent.toStation);
        EXPECT_EQ(sent.stations, std::vector<BYTE>{c.station});
        // The frame is 21, the actor id low byte first (0x207 becomes 07 02), 37, the type, then
        // the body unchanged.
        EXPECT_EQ(sent.bytes, (std::vector<BYTE>{21, 0x07, 0x02, 37, c.type, 7, 8, 9}));
        EXPECT_EQ(sent.byte, c.channel);
        EXPECT_EQ(sent.flags, c.flags);
    }
}

TEST_F(CharNet, OfflineTheRecordIsItsOwnReceiverAndTheNetworkIsNeverTouched) {
    Make(Role::Offline);
    // Type 31 sets skillScalePercent on receipt, so finding 42 there shows that the send ended in
    // the record's own receive path.
    const float percent = 42.0f;
    record->SendCharNetMessage(31, &percent, sizeof percent);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FLOAT_EQ(record->skillScalePercent, 42.0f);
    // Its own info text comes back as a type-21 message only on a server: offline the
    // text goes straight to the HUD.
    record->ShowCharText(140, 6, nullptr, 0);
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(player->texts.size(), 1u);
    EXPECT_EQ(player->texts[0], "Too heavy.");
}

TEST_F(CharNet, InfoTextsByRoleAndNeverAsAFormat) {
    Make(Role::Server);
    // 412 is 0x019C, which travels low byte first as 9C 01.
    record->ShowCharText(412, 6, nullptr, 300);
    ASSERT_EQ(sender.sent.size(), 1u);
    // [group][u16 text][u8 argument][u16 second]: an argument above a byte is held at 255.
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0x07, 0x02, 37, 21, 6, 0x9C, 0x01, 255, 0, 0}));
    EXPECT_TRUE(player->texts.empty());

    Make(Role::Client);
    // A client fills the text in by itself. In text 4 the number replaces %i. In text 300 only %s
    // is replaced, and %n and %x stay as plain characters; a printf call given that text would
    // look for arguments nobody passed.
    record->ShowCharText(4, 6, nullptr, 250);
    record->ShowCharText(300, 6, "me", 1);
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(player->texts.size(), 2u);
    EXPECT_EQ(player->texts[0], "You got 250 credits.");
    EXPECT_EQ(player->texts[1], "Odd %n and %xme.");
    const auto notices = player->With(202);
    ASSERT_EQ(notices.size(), 2u);
    // Each text shown on the client also brought one 202 message; the first eight bytes of the
    // first one are read as a single number.
    EXPECT_EQ(charvalues::Get<std::uint64_t>(notices[0].bytes, 0), 4012u);

    // Make does not touch this flag, so the client built next runs with it at 0 and the same call
    // that showed a text offline now shows none.
    context.effectsOn = 0;
    Make(Role::Client);
    record->ShowCharText(140, 6, nullptr, 0);
    EXPECT_TRUE(player->texts.empty());
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(CharNet, TextMessageFromThePeerOnlyShowsItsText) {
    Make(Role::Client);
    // Same layout as the server's message above: group 6, text 4 as two bytes, argument 77, second
    // value 0.
    Receive(21, {6, 4, 0, 77, 0, 0});
    ASSERT_EQ(player->texts.size(), 1u);
    EXPECT_EQ(player->texts[0], "You got 77 credits.");
    EXPECT_EQ(player->messages.size(), 1u) << "nothing but the text";
    EXPECT_TRUE(sender.sent.empty());
}

// One row's case: the exact body, who takes it, and whether it changed what it changes.
struct Row {
    std::uint8_t type;
    Bytes body;
    // Whether a server is expected to act on the type.
    bool server;
    // The same for the other two roles: client and offline share one expectation.
    bool mirrored;
    charnet::Rule rule;
    std::size_t least;  // the shortest body taken where the rule is "at least"
    // Brings the record into a state where the message can have a visible effect, for example by
    // giving points to spend or moving a value off the one the message sets.
    std::function<void(FULLCHARSYSTEM&)> prepare;
    // Must be false after prepare and true once the message has been taken. The cases where a
    // message is refused rely on the first half.
    std::function<bool(FULLCHARSYSTEM&, charvalues::Player&, testsupport::RecordingSender&)> changed;
};

// Four bytes for each value, then pad zero bytes.
Bytes Floats(std::initializer_list<float> values, std::size_t pad = 0) {
    Bytes out;
    for (float v : values) Append(out, v);
    out.resize(out.size() + pad, 0);
    return out;
}

// Lets the effect class write its own wire form into a 64-byte scratch buffer, then cuts the
// buffer to the length Write returned, so the body follows the class if its format changes.
Bytes EffectBuffer(std::uint16_t id) {
    CS_TEMPEFFECT effect(tempeffect::KindTemporary, 1, 10.0f, 3, 0);
    effect.SetEffectId(id);
    effect.SetEntry(0, tempeffect::OpAdd, 1.0f, 1001);
    Bytes out(64);
    out.resize(static_cast<std::size_t>(effect.Write(out.data(), static_cast<std::int32_t>(out.size()))));
    return out;
}

// Compares kind and id and returns the first match, or null. The effect stays with the record, so
// the pointer must not be kept once the list changes.
const CS_TEMPEFFECT* FindEffect(const FULLCHARSYSTEM& r, std::uint16_t id) {
    for (const CS_TEMPEFFECT* effect : r.tempEffects)
        if (effect->GetKind() == tempeffect::KindTemporary && effect->GetEffectId() == id) return effect;
    return nullptr;
}

std::vector<Row> Rows() {
    using R = charnet::Rule;
    auto none = [](FULLCHARSYSTEM&) {};
    // Skill 1 as two bytes, level 5, then a four-byte value: 2 + 1 + 4 = 7 bytes, the row's
    // shortest length.
    Bytes skillLevel{1, 0, 5};
    Append<std::uint32_t>(skillLevel, 3);
    // One byte, the effect id, two floats: 1 + 2 + 4 + 4 = 11 bytes. The last float, 33, is what
    // the row expects as the effect's length afterwards.
    Bytes renew{0};
    Append<std::uint16_t>(renew, 4010);
    Append<float>(renew, 2.0f);
    Append<float>(renew, 33.0f);
    Bytes weaponValues;
    // Seven two-byte values make the 14 bytes the row needs. The row expects 500 to arrive as 0.5,
    // so the values travel as thousandths.
    for (int i = 0; i < 7; ++i) Append<std::uint16_t>(weaponValues, 500);
    // Each row reads: type, body, server, mirrored, rule, least, prepare, changed. In the first
    // one, {1, 0, 0, 4} is sub-skill 1 and the value 0x0400 = 1024, the lowest that raises it, and
    // prepare gives the parent skill 50 points to pay with. Where one row serves several roles, as
    // for 12, 17 and 18, changed accepts any of the effects a role may show.
    return {
        {4, {1, 0, 0, 4}, true, false, R::Exactly, 0,
         [](FULLCHARSYSTEM& r) { r.skills[static_cast<std::size_t>(GetSkillOfSubSkill(1))].points = 50; },
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.subSkills[1].points != 0; }},
        {3, {}, true, false, R::AnyLength, 0, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.GetCommands()->IsPending(); }},
        {12, {2}, true, true, R::AtLeast, 1, [](FULLCHARSYSTEM& r) { r.weaponModsActive = 0xFF; },
         [](FULLCHARSYSTEM& r, auto&, testsupport::RecordingSender& s) { return !s.sent.empty() || r.weaponModsActive != 0xFF; }},
        {6, EffectBuffer(4011), false, true, R::AtLeast, 1, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return FindEffect(r, 4011) != nullptr; }},
        {11, skillLevel, false, true, R::AtLeast, 7, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.skills[1].level == 5; }},
        {16, {1}, false, true, R::Exactly, 0, [](FULLCHARSYSTEM& r) { r.tradeMoney = 50; },
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.tradeMoney == 0; }},
        {17, {9, 0, 0, 0}, true, true, R::Exactly, 0, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.tradeMoney == 9 || r.tradePartnerMoney == 9; }},
        {18, {9, 0, 0, 0}, true, true, R::Exactly, 0, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.tradeMoney == 9 || r.tradePartnerMoney == 9; }},
        {20, {0, 0, 3, 4}, true, true, R::Exactly, 0,
         [](FULLCHARSYSTEM& r) { r.PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(r.GetContext(), 1, 0, 0, 0), false); },
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.inventory[0].column == 3 && r.inventory[0].row == 4; }},
        {21, {6, 140, 0, 0, 0, 0}, true, true, R::Exactly, 0, none,
         [](FULLCHARSYSTEM&, charvalues::Player& p, testsupport::RecordingSender& s) {
             // One check for three roles: a server passes an info text on through the sender, the
             // others show it on the player.
             return !p.texts.empty() || !s.sent.empty();
         }},
        {25, Bytes{10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, true, R::Exactly, 0, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.skills[1].xp == 10; }},
        {26, Floats({7.0f}), false, true, R::AtLeast, 4, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.psi == 7.0f; }},
        {27, {1}, false, true, R::AtLeast, 1, [](FULLCHARSYSTEM& r) { r.stamina = 1.0f; },
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.stamina != 1.0f; }},
        {28, Bytes{1, 0, 0, 0, 0, 0x80, 0x3F}, false, true, R::AtLeast, 7, [](FULLCHARSYSTEM& r) { r.drugEnergy = 50.0f; },
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.drugEnergy != 50.0f; }},
        {29, {2, 0, 9}, false, true, R::AtLeast, 3, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.flagTable[2] == 9; }},
        {30, {}, true, false, R::AnyLength, 0, none,
         [](FULLCHARSYSTEM&, auto&, testsupport::RecordingSender& s) { return !s.sent.empty(); }},
        {31, Floats({40.0f}), false, true, R::AtLeast, 4, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.skillScalePercent == 40.0f; }},
        {34, weaponValues, false, true, R::AtLeast, 14, none,
         [](FULLCHARSYSTEM& r, charvalues::Player& p, auto&) {
             return r.spareFactors[0] == 0.5f && p.With(1005).size() == 1;
         }},
        {35, {50}, false, true, R::AtLeast, 1, none,
         [](FULLCHARSYSTEM&, charvalues::Player& p, auto&) { return p.With(135).size() == 1; }},
        {38, renew, false, true, R::AtLeast, 11,
         [](FULLCHARSYSTEM& r) {
             // Type 38 renews an effect that is already there, so one with the same id, 4010, is
             // inserted first. It is handed to the record and not deleted here.
             auto* effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, 1, 10.0f, 3, 0);
             effect->SetEffectId(4010);
             r.InsertTempEffect(effect);
         },
         [](FULLCHARSYSTEM& r, charvalues::Player& p, auto&) {
             // The lookup may find nothing, so the pointer is tested before its length is read.
             const CS_TEMPEFFECT* effect = FindEffect(r, 4010);
             return effect && effect->GetLength() == 33.0f && p.With(47).size() == 1;
         }},
        {40, {1, 2}, false, true, R::AtLeast, 2, none,
         [](FULLCHARSYSTEM& r, auto&, auto&) { return r.statusBytes[0] == 1 && r.statusBytes[1] == 2; }},
    };
}

TEST_F(CharNet, EveryRowTakesItsRoleAndLengthAndNothingElse) {
    for (const Row& row : Rows()) {
        for (Role role : {Role::Server, Role::Client, Role::Offline}) {
            // A message has an effect only if the role takes the type and the length fits the
            // rule; every combination is run, and the refused ones must leave changed false.
            const bool taken = role == Role::Server ? row.server : row.mirrored;
            for (int delta : {-1, 0, 1}) {
                // An empty body cannot be made shorter, nor can one whose least length is 0, so
                // the short case is left out there.
                if (delta < 0 && (row.body.empty() || (row.rule == charnet::Rule::AtLeast && row.least == 0))) continue;
                Bytes body = row.body;
                // "At least" is cut to one below its least length, not one below the body, because
                // a body may be longer than the minimum: an effect buffer with least 1 is cut to 0
                // bytes, since one byte less would still be long enough. An exact body just loses
                // its last byte: type 4 goes from 4 to 3.
                if (delta < 0) body.resize(row.rule == charnet::Rule::AtLeast ? row.least - 1 : body.size() - 1);
                if (delta > 0) body.push_back(0);
                // Exactly takes only the unchanged body, AtLeast also the one with an extra byte,
                // AnyLength all of them.
                const bool fits = row.rule == charnet::Rule::AnyLength ||
                                  (row.rule == charnet::Rule::Exactly ? delta == 0 : delta >= 0);
                Make(role);
                row.prepare(*record);
                // Cleared after prepare, because several rows judge by what was sent or shown, and
                // anything prepare caused would count as the message's effect.
                player->messages.clear();
                player->texts.clear();
                sender.sent.clear();
                Receive(row.type, body);
                EXPECT_EQ(row.changed(*record, *player, sender), taken && fits)
                    << "type " << int{row.type} << " role " << static_cast<int>(role) << " delta " << delta;
            }
        }
    }
}

TEST_F(CharNet, TheTableListsEachTypeOnceARoleAndIgnoresTheUnlisted) {
    for (int type = 1; type <= 41; ++type) {
        for (bool authority : {false, true}) {
            // A row for Any counts for both sides, so an Any row next to an Authority row of the
            // same type gives 2 and fails. Zero is allowed, as not every number has a row.
            int rows = 0;
            for (const charnet::ROW& row : charnet::Rows())
                if (row.type == type &&
                    (row.role == charnet::Role::Any || (row.role == charnet::Role::Authority) == authority))
                    ++rows;
            EXPECT_LE(rows, 1) << type;
        }
    }
    // Listed as ignored, or not listed at all: nothing is sent, told or changed.
    Make(Role::Client);
    // The written record serves as a snapshot of the state, taken before and after and compared
    // byte for byte. A negative return is raised to 0 so that it never becomes a huge size.
    const Bytes before = [&] {
        Bytes bytes(1 << 16);
        bytes.resize(static_cast<std::size_t>(std::max(record->WriteCharacterRecord(bytes.data(), 1 << 16), 0)));
        return bytes;
    }();
    // 0, 42 and 255 lie outside the range counted above; they check the ends of the type byte as
    // well as the gaps.
    for (std::uint8_t type : {0, 2, 5, 8, 9, 13, 14, 15, 33, 36, 39, 42, 255}) Receive(type, {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes after(1 << 16);
    after.resize(static_cast<std::size_t>(std::max(record->WriteCharacterRecord(after.data(), 1 << 16), 0)));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(player->messages.empty());
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(CharNet, AuthorityRulesAreNotTakenFromAClient) {
    // A client's 16, 27 and 29 at the server: no trade completed, no vitals, no flags.
    Make(Role::Server);
    // Both are moved off their starting values so that a change would show: on a client the same
    // {1} bodies set tradeMoney to 0 and alter stamina.
    record->tradeMoney = 50;
    record->stamina = 1.0f;
    Receive(16, {1});
    Receive(27, {1});
    Receive(29, {7, 0, 3});
    EXPECT_EQ(record->tradeMoney, 50);
    EXPECT_EQ(record->stamina, 1.0f);
    EXPECT_EQ(record->flagTable[7], 0);
    // The command list goes one way only.
    Receive(19, {1, 0, 4, 40, 0, 0, 0});
    EXPECT_EQ(record->money, 0);
}

TEST_F(CharNet, IndexesAndValuesFromThePeerAreChecked) {
    Make(Role::Client);
    const std::uint8_t level = record->skills[1].level;
    // Skill 0, one far too high, and skillCount itself, the first index past the end. Each body
    // has the full 7 bytes, so only the index can be the reason for refusal.
    for (std::uint16_t skill : {std::uint16_t{0}, std::uint16_t{200}, static_cast<std::uint16_t>(record->skillCount)}) {
        Bytes body;
        Append(body, skill);
        body.push_back(9);
        Append<std::uint32_t>(body, 1);
        Receive(11, body);
    }
    EXPECT_EQ(record->skills[1].level, level);
    EXPECT_EQ(record->skills[0].level, 1);

    // The table has 8 entries, so index 8 is the first one outside it.
    Receive(29, {8, 0, 1});
    EXPECT_EQ(record->flagTable, (std::array<std::uint8_t, 8>{}));

    const float psi = record->psi;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN compares false with everything, so limits checked by comparison alone can let it
    // through. Here the old value has to stay.
    Receive(26, Floats({nan}));
    Receive(31, Floats({nan}));
    EXPECT_EQ(record->psi, psi);
    EXPECT_EQ(record->skillScalePercent, 100.0f);
    Receive(31, Floats({inf}));
    EXPECT_EQ(record->skillScalePercent, 100.0f);
    Receive(31, Floats({250.0f}));
    EXPECT_EQ(record->skillScalePercent, 100.0f);
    // Comes last because it moves the value off 100: a finite number below the range is held at 0,
    // not refused.
    Receive(31, Floats({-5.0f}));
    EXPECT_EQ(record->skillScalePercent, 0.0f);
    // One byte short of the 20 this type needs. Had it been read, the xp would no longer be 0.
    Receive(25, Bytes(19, 1));
    EXPECT_EQ(record->skills[1].xp, 0u);
    Bytes xp;
    // 3000000000 fits an unsigned 32-bit value but not a signed one; it is held at 1999999999.
    Append<std::uint32_t>(xp, 3000000000u);
    xp.resize(20, 0);
    Receive(25, xp);
    EXPECT_EQ(record->skills[1].xp, 1999999999u);
}

TEST_F(CharNet, SubSkillRaiseBelowTheMarkChangesNothing) {
    Make(Role::Server);
    // Points are given first, so that a refusal cannot come from a lack of them.
    record->skills[static_cast<std::size_t>(GetSkillOfSubSkill(1))].points = 50;
    Receive(4, {1, 0, 0xFF, 0x03});  // value 1023
    EXPECT_EQ(record->subSkills[1].points, 0u);
    EXPECT_FALSE(record->GetCommands()->IsPending());
    // 0x0400 = 1024, one above the refused value: the sub-skill gets its point and a command is
    // queued.
    Receive(4, {1, 0, 0x00, 0x04});
    EXPECT_EQ(record->subSkills[1].points, 1u);
    EXPECT_TRUE(record->GetCommands()->IsPending());
}

TEST_F(CharNet, AStackingEffectIdReplacesItsEffectAndAnotherStacks) {
    Make(Role::Client);
    const std::size_t before = record->tempEffects.size();
    Receive(6, EffectBuffer(4010));
    Receive(6, EffectBuffer(4010));
    // Two messages with id 4010 leave one effect, while the two with 4011 below are both kept: 1 +
    // 2 = 3 more than before.
    EXPECT_EQ(record->tempEffects.size(), before + 1);
    Receive(6, EffectBuffer(4011));
    Receive(6, EffectBuffer(4011));
    EXPECT_EQ(record->tempEffects.size(), before + 3);
}

// The queued commands' kinds, oldest first.
std::vector<std::uint8_t> Queued(FULLCHARSYSTEM& r) {
    charcmdtest::COMMANDTAP tap(r);
    std::vector<std::uint8_t> kinds;
    // Only the kinds are kept, so tests compare which commands were queued and in what order, not
    // what they carry.
    for (const charcmdtest::ENTRY& entry : tap.Taken()) kinds.push_back(entry.kind);
    return kinds;
}

// A framed info text is 11 bytes: 4 of header, the type at index 4, the group at 5, the text
// number at 6 and 7 low byte first, then three bytes of arguments. 412 is found as 0x9C | 0x01 <<
// 8.
bool SentText(const testsupport::RecordingSender& s, std::uint16_t text) {
    for (const testsupport::SentMessage& m : s.sent)
        if (m.bytes.size() == 11 && m.bytes[4] == 21 && (m.bytes[6] | m.bytes[7] << 8) == text) return true;
    return false;
}

TEST_F(CharNet, AFullInventoryQueuesNothingAndDropsTheItemNearThePlayer) {
    Make(Role::Server);
    // One entry below MaxInventoryEntries already counts as full. The list and its count are set
    // together.
    record->inventory.resize(charsys::MaxInventoryEntries - 1);
    record->inventoryCount = charsys::MaxInventoryEntries - 1;
    EXPECT_FALSE(record->AddInventoryItem(CS_BASEITEMDATA::CreateNewItem(&context, 7, 0, 0, 0), 0xFFFF));
    EXPECT_FALSE(record->GetCommands()->IsPending()) << "no add for an item the record did not take";
    EXPECT_EQ(player->With(141).size(), 1u);
    EXPECT_TRUE(SentText(sender, 412));
    EXPECT_EQ(record->inventory.size(), static_cast<std::size_t>(charsys::MaxInventoryEntries - 1));
}

TEST_F(CharNet, AnAddedItemIsQueuedAndPlaced) {
    Make(Role::Server);
    // The position packs the column in the low byte and the row in the high byte: 0x0302 is column
    // 2, row 3.
    ASSERT_TRUE(record->AddInventoryItem(CS_BASEITEMDATA::CreateNewItem(&context, 7, 0, 0, 0), 0x0302));
    ASSERT_EQ(record->inventory.size(), 1u);
    EXPECT_EQ(record->inventory[0].column, 2);
    EXPECT_EQ(record->inventory[0].row, 3);
    EXPECT_EQ(Queued(*record), (std::vector<std::uint8_t>{listcommands::AddItem}));
}

TEST_F(CharNet, AnItemOverTheLoadIsDroppedAndTheClientToldItLeft) {
    // One item weighs 400 against the limit of 100 set below, so it is too heavy even for an empty
    // inventory.
    Write("Items.csv", {{{"EntryId", "600"}, {"Type", "0"}, {"Weight", "400"}}});
    Make(Role::Server);
    record->maxLoad = 100.0f;
    // True although the item does not stay: it was taken in first and then dropped, which leaves
    // an entry without an item.
    EXPECT_TRUE(record->AddInventoryItem(CS_BASEITEMDATA::CreateNewItem(&context, 600, 0, 0, 0), 0xFFFF));
    EXPECT_EQ(record->inventory.size(), 1u);
    EXPECT_EQ(record->inventory[0].item, nullptr);
    EXPECT_EQ(player->With(141).size(), 1u);
    EXPECT_TRUE(SentText(sender, 412));
    // The order matters to whoever follows the list: the item has to be added before it can be
    // removed.
    EXPECT_EQ(Queued(*record), (std::vector<std::uint8_t>{listcommands::AddItem, listcommands::RemoveItem}));
    EXPECT_FLOAT_EQ(record->load, 0.0f);
}

TEST_F(CharNet, AClientPlacingTheServersItemNeverDropsItByItself) {
    Write("Items.csv", {{{"EntryId", "600"}, {"Type", "0"}, {"Weight", "400"}}});
    Make(Role::Client);
    record->maxLoad = 100.0f;
    // The same weight of 400 over a limit of 100 as on the server, but here the item stays in its
    // entry and no 141 message is raised.
    ASSERT_TRUE(record->PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(&context, 600, 0, 0, 0), true));
    EXPECT_NE(record->inventory[0].item, nullptr) << "the server's commands take it out when it drops it";
    EXPECT_TRUE(player->With(141).empty());
}

TEST_F(CharNet, TheItemPositionOfAClientGoesToTheServerFirst) {
    Make(Role::Client);
    record->PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(&context, 7, 0, 0, 0), false);
    record->SetItemPos(0, 5, 6);
    // Exactly one message, so placing the item sent nothing and moving it did. The body is the
    // entry index as two bytes, then column 5 and row 6; the client's own copy changes at once as
    // well.
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0x07, 0x02, 37, 20, 0, 0, 5, 6}));
    EXPECT_EQ(record->inventory[0].column, 5);
    record->SetItemPos(1, 5, 6);  // past the count
    record->SetItemPos(0xFFFF, 5, 6);
    EXPECT_EQ(sender.sent.size(), 1u);
}


// Makes an item carrying one 10-byte record: the kind, the length 10, then two 32-bit values at
// offsets 2 and 6. The caller owns the item until it puts it into a record's inventory or gear.
CS_BASEITEMDATA* WithRecord(HOSTCONTEXT* context, std::uint8_t kind, std::int32_t first, std::int32_t second) {
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, 7, 0, 0, 0);
    std::uint8_t entry[10] = {kind, 10};
    std::memcpy(entry + 2, &first, 4);
    std::memcpy(entry + 6, &second, 4);
    item->SetSpecial(kind, entry);
    return item;
}

// The offset counts from the start of the record, so 2 reads the first value and 6 the second. -1
// means the item has no record of that kind.
std::int32_t RecordValue(const CS_BASEITEMDATA* item, std::uint8_t kind, std::int32_t at) {
    std::int32_t value = -1;
    if (const std::uint8_t* entry = item->FindSpecial(kind)) std::memcpy(&value, entry + at, 4);
    return value;
}

TEST_F(CharNet, CashInTurnsMoneyRecordsIntoMoneyHeldAtTheCap) {
    Make(Role::Server);
    // With 1000 left below the cap, the 5000 item fills it up and the rest is lost. Both it and
    // the gear item worth 7 are still used up.
    record->money = charsys::MaxMoney - 1000;
    record->PutInventoryItem(0, 255, 255, WithRecord(&context, 6, 5000, 0), false);
    record->PutInventoryItem(1, 255, 255, CS_BASEITEMDATA::CreateNewItem(&context, 7, 0, 0, 0), false);
    record->PutInventoryItem(2, 255, 255, WithRecord(&context, 6, -2147483647, 0), false);  // would go below 0
    record->gear[5] = WithRecord(&context, 6, 7, 0);
    ASSERT_TRUE(record->CashInItems());
    EXPECT_EQ(record->money, charsys::MaxMoney);
    EXPECT_EQ(record->inventory[0].item, nullptr);
    EXPECT_NE(record->inventory[1].item, nullptr);
    EXPECT_NE(record->inventory[2].item, nullptr) << "a value that cannot be added stays an item";
    EXPECT_EQ(record->gear[5], nullptr);
    // One removal for each item cashed in, then a single SetMoney with the total.
    EXPECT_EQ(Queued(*record), (std::vector<std::uint8_t>{listcommands::RemoveItem, listcommands::RemoveItem,
                                                          listcommands::SetMoney}));
    EXPECT_FALSE(record->CashInItems()) << "nothing left to cash in";

    Make(Role::Client);
    record->PutInventoryItem(0, 255, 255, WithRecord(&context, 6, 5000, 0), false);
    EXPECT_FALSE(record->CashInItems()) << "the server's to decide";
    EXPECT_EQ(record->money, 0);
}

// A card is paid once and leaves its slot, also where no move may take an item out.
TEST_F(CharNet, CashInTakesEveryCardOutOfItsSlotOnce) {
    // Each slot gets a fresh record, so money and queue start empty and the expected 7 comes from
    // this one item.
    for (std::int32_t slot : {3, 11, 14, 25, 30, 47}) {
        Make(Role::Server);
        record->gear[static_cast<std::size_t>(slot)] = WithRecord(&context, 6, 7, 0);
        record->gearBlocked[14] = 1;  // a work slot a build holds
        ASSERT_TRUE(record->CashInItems()) << slot;
        EXPECT_EQ(record->money, 7) << slot;
        EXPECT_EQ(record->gear[static_cast<std::size_t>(slot)], nullptr) << slot;
        EXPECT_EQ(Queued(*record), (std::vector<std::uint8_t>{listcommands::RemoveItem, listcommands::SetMoney}))
            << slot;
        // The second call must find nothing: money stays 7 and does not become 14.
        EXPECT_FALSE(record->CashInItems()) << slot;
        EXPECT_EQ(record->money, 7) << slot;
    }
}

TEST_F(CharNet, OwnerRecordsChangeOnlyWhenTheirFirstIdMatches) {
    Make(Role::Client);
    // These items never enter the record, so the test owns and frees them.
    std::unique_ptr<CS_BASEITEMDATA> key(WithRecord(&context, 2, 11, 0));
    EXPECT_FALSE(record->SetItemApartment(key.get(), 12, 30));
    EXPECT_EQ(RecordValue(key.get(), 2, 2), 11);
    EXPECT_TRUE(record->SetItemApartment(key.get(), 11, 30));
    EXPECT_EQ(RecordValue(key.get(), 2, 2), 30);
    // The owner call matches on the first value, 5, and rewrites the second, 1 to 9.
    // SetItemVehicle also matches on the first but replaces both, giving 6 and 10.
    std::unique_ptr<CS_BASEITEMDATA> car(WithRecord(&context, 8, 5, 1));
    EXPECT_FALSE(record->SetItemVehicleOwner(car.get(), 6, 9));
    EXPECT_TRUE(record->SetItemVehicleOwner(car.get(), 5, 9));
    EXPECT_EQ(RecordValue(car.get(), 8, 6), 9);
    EXPECT_TRUE(record->SetItemVehicle(car.get(), 5, 6, 10));
    EXPECT_EQ(RecordValue(car.get(), 8, 2), 6);
    EXPECT_EQ(RecordValue(car.get(), 8, 6), 10);
    std::unique_ptr<CS_BASEITEMDATA> badge(WithRecord(&context, 4, 0, 0));
    // The badge's first value is 0, so 1 is refused, and passing 0 is how a blank one is claimed.
    EXPECT_FALSE(record->SetItemClan(badge.get(), 1, 2, 3));
    EXPECT_TRUE(record->SetItemClan(badge.get(), 0, 2, 3));
    EXPECT_EQ(RecordValue(badge.get(), 4, 2), 2);
    EXPECT_EQ(RecordValue(badge.get(), 4, 6), 3);
    std::unique_ptr<CS_BASEITEMDATA> plain(CS_BASEITEMDATA::CreateNewItem(&context, 7, 0, 0, 0));
    EXPECT_FALSE(record->SetItemInscription(plain.get(), 0, 1)) << "no record";
    std::unique_ptr<CS_BASEITEMDATA> pen(WithRecord(&context, 13, 3, 0));
    EXPECT_TRUE(record->SetItemInscription(pen.get(), 3, 4));
    // Only one 8019 message in the whole test, although other setters succeeded before; it carries
    // the new value, 4, at offset 4.
    const auto told = player->With(8019);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(charvalues::Get<std::int32_t>(told[0].bytes, 4), 4);
}

TEST_F(CharNet, ABuildStartClearsTheBuildDisplayOffTheServer) {
    for (Role role : {Role::Client, Role::Server}) {
        Make(role);
        ASSERT_TRUE(record->ApplyStartBuildCommand(12, 5.0f, 1));
        const auto notices = player->With(202);
        // The client gets one notice and the server none, hence the check before notices[0] is
        // read.
        ASSERT_EQ(notices.size(), role == Role::Client ? 1u : 0u);
        if (!notices.empty()) {
            EXPECT_EQ(charvalues::Get<std::uint64_t>(notices[0].bytes, 0), 4011u);
        }
    }
}

TEST_F(CharNet, AClanItemOfAFactionMakesItTheCharactersFaction) {
    // Value2 of the item, 2, is the faction the character should end up in.
    Write("Items.csv", {{{"EntryId", "601"}, {"Type", "0"}, {"Value2", "2"}}});
    Write("Factions.csv", {{{"EntryId", "1"}}, {{"EntryId", "2"}}, {{"EntryId", "3"}}});
    Make(Role::Client);
    // Fills the list that is written to next; the size check guards index 2.
    record->EnsureFactionValues();
    ASSERT_GT(record->factionValues.size(), 2u);
    // The faction starts as 1 and only entry 2 holds 400, so a sympathy of 400 at the end shows
    // that it was taken from the new faction's value.
    record->factionValues[2] = 400.0f;
    record->factionId = 1;
    CS_BASEITEMDATA* badge = CS_BASEITEMDATA::CreateNewItem(&context, 601, 0, 0, 0);
    // Everything after kind and length is zero, so the first id is 0 and matches the 0 passed to
    // SetItemClan.
    std::uint8_t entry[10] = {4, 10};
    badge->SetSpecial(4, entry);
    std::unique_ptr<CS_BASEITEMDATA> owned(badge);
    ASSERT_TRUE(record->SetItemClan(badge, 0, 5, 6));
    EXPECT_EQ(record->factionId, 2);
    EXPECT_EQ(record->sympathy, 400);
}

TEST_F(CharNet, CommandedMoneyIsHeldInRangeAndShown) {
    Make(Role::Client);
    // SetMoney returns the amount held before: 0 here, then 100 on the next call. Amounts outside
    // the range are held, not refused: 30000000 becomes MaxMoney and -5 becomes 0.
    EXPECT_EQ(record->SetMoney(100), 0);
    ASSERT_EQ(player->texts.size(), 1u);
    EXPECT_EQ(player->texts[0], "You got 100 credits.");
    EXPECT_EQ(record->SetMoney(30000000), 100);
    EXPECT_EQ(record->money, charsys::MaxMoney);
    record->SetMoney(-5);
    EXPECT_EQ(record->money, 0);
}

}  // namespace charnettest
