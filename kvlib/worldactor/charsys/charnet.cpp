/*
 * Carries the character record's own network messages in both directions. Incoming bytes reach
 * ReceiveNetData, which takes the first byte as the type, looks up a row in a table by type and by
 * whether this side is the server, checks the body length against that row and calls its handler.
 * Handlers decode fixed offsets and change the FULLCHARSYSTEM, often passing a small packed block
 * on to the owning player. SendCharNetMessage frames outgoing messages, or offline feeds them
 * straight back into ReceiveNetData. The text functions at the end either send a text to the
 * client or show it locally.
 */
#include "worldactor/charsys/charnet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charmodifiers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Copies the value out with memcpy because fields lie at odd offsets, such as a 32-bit number at
// offset 3, where a cast pointer would be misaligned. There is no bounds check here: the row's
// length rule must already cover offset plus the size of T.
template <class T>
T charnet_Get(const std::uint8_t* body, std::int32_t offset) {
    T value{};
    std::memcpy(&value, body + offset, sizeof value);
    return value;
}

// Counterpart of charnet_Get for building blocks. The width written follows T, so callers name T
// explicitly; a deduced int would write four bytes where the block has room for two.
template <class T>
void charnet_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

constexpr std::uint16_t charnet_SoundSkillLevel = 22;
constexpr std::uint16_t charnet_SoundSupplied = 20;
// The charnet_Msg values are ids for the owner's ProcessMessage, except charnet_MsgTradeState,
// which goes to the record's own ReceiveLocalMessage.
constexpr std::uint32_t charnet_MsgEffectShown = 47;
constexpr std::uint32_t charnet_MsgMovement = 135;
constexpr std::uint32_t charnet_MsgWeaponValues = 1005;
constexpr std::uint32_t charnet_MsgTradeState = 157;
constexpr std::uint32_t charnet_MsgReloadStarted = 1009;
constexpr std::uint8_t charnet_EffectRenewOperation = 5;
// Ceiling applied to received experience; it still fits a signed 32-bit integer, whose maximum is
// 2147483647.
constexpr std::uint32_t charnet_MaxXp = 1999999999u;

void charnet_Log(FULLCHARSYSTEM& r, const char* line) {
    HOSTCONTEXT* context = r.GetContext();
    // The line is passed as an argument to "%s", so a percent sign in it is printed and not read
    // as a format.
    if (r.logLevel > 2 && context && context->console) context->console->Printf("%s", line);
}

// Floats from the peer: a value that is not a number would spread into every derived value.
bool charnet_Finite(std::uint8_t type, float value) {
    if (std::isfinite(value)) return true;
    LogMessage("@WCHARSYS : type %i refused, value not finite", static_cast<int>(type));
    return false;
}

void charnet_NotBuilt(FULLCHARSYSTEM&, const std::uint8_t*, std::uint16_t) {}

// ---- the rows

void charnet_StartBuild(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    // A request that arrives while a build is running is dropped, so the running build is neither
    // restarted nor replaced.
    if (r.buildType != charbuild::TypeNone) return;
    r.StartBuildAndTell(charnet_Get<std::uint16_t>(body, 0));
}

void charnet_StopBuild(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) { r.StopBuild(); }

// Body: sub skill index at 0 and a second 16-bit value at 2, which must be at least 1024 for the
// request to count. Both the sub skill and the main skill it belongs to are range checked, with
// index 0 refused for each, before either array is touched.
void charnet_RaiseSubSkill(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto index = charnet_Get<std::uint16_t>(body, 0);
    if (charnet_Get<std::uint16_t>(body, 2) < 1024) return;
    if (index < 1 || index >= r.subSkillCount || static_cast<std::size_t>(index) >= r.subSkills.size()) return;
    const std::int32_t skill = GetSkillOfSubSkill(index);
    if (skill < 1 || skill >= r.skillCount || static_cast<std::size_t>(skill) >= r.skills.size()) return;
    // RaiseSubSkill's outcome is read from the points before and after. If they are equal nothing
    // was raised and no command is queued, while the recalculation below runs in both cases.
    const std::uint32_t before = r.subSkills[index].points;
    r.RaiseSubSkill(index);
    const std::uint32_t after = r.subSkills[index].points;
    // The command has 16 bits for the sub skill's points, so they are capped at 65535 instead of
    // wrapping: 65536 would otherwise go out as 0. The main skill's points are read after the
    // raise, so the other side gets the current number.
    if (after != before && r.GetCommands())
        r.GetCommands()->AddModifySubSkill(index, static_cast<std::uint16_t>(std::min<std::uint32_t>(after, 0xFFFF)),
                                           r.skills[static_cast<std::size_t>(skill)].points);
    r.RecalcCharacter();
}

void charnet_TempEffect(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t length) {
    charnet_Log(r, "received temp effect");
    CS_TEMPEFFECT* effect = CS_TEMPEFFECT::CreateFromBuffer(body, length);
    // A buffer that yields no effect ends here, before the removal below, so a held effect is not
    // lost to a message that brings no replacement.
    if (!effect) return;
    // Effects with these ids do not stack: a held temporary effect with the same id is deleted
    // before the new one goes in. Any other id is simply added beside those already held.
    static constexpr std::array<std::uint16_t, 8> replaced{4002, 4003, 4004, 4010, 4012, 4018, 4020, 4030};
    const std::uint16_t id = effect->GetEffectId();
    if (std::find(replaced.begin(), replaced.end(), id) != replaced.end()) {
        for (CS_TEMPEFFECT* held : r.tempEffects) {
            if (held->GetKind() != tempeffect::KindTemporary || held->GetEffectId() != id) continue;
            r.DeleteTempEffect(held);
            // Leaving the loop straight after the delete matters, because the list being iterated
            // may have changed. It also means one message removes at most one held effect.
            break;
        }
    }
    r.InsertTempEffect(effect);
}

void charnet_EffectHits(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t length) {
    // The first byte is handed over on its own, and the hit list runs from HitListOffset to the
    // end of the body, so its length is reduced by the same offset.
    r.ApplyEffectList(body[0], body + charmodifiers::HitListOffset, length - charmodifiers::HitListOffset);
}

void charnet_SkillLevel(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto skill = charnet_Get<std::uint16_t>(body, 0);
    // The index comes from the peer: skill 0 is no main skill, and none past the record's.
    if (skill < 1 || skill >= r.skillCount || static_cast<std::size_t>(skill) >= r.skills.size()) {
        LogMessage("@WCHARSYS : main skill %i refused", static_cast<int>(skill));
        return;
    }
    // The body is packed without padding: skill at 0, one byte at 2, a 32-bit number at 3, which
    // makes the 7 bytes the row demands. The number is capped at 65535 because the parameter is 16
    // bits wide; 70000 becomes 65535, not 4464.
    r.SetSkillLevel(skill, body[2], static_cast<std::uint16_t>(std::min<std::uint32_t>(charnet_Get<std::uint32_t>(body, 3), 0xFFFF)));
    FULLCHARSYSTEM::SetSkillThresholds(r.skills[skill], GetCharSetting(2, 1.0f));
    charequip::PlayCharSound(r.GetContext(), charnet_SoundSkillLevel);
}

void charnet_WeaponMod(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) { r.ToggleWeaponMod(body[0]); }

void charnet_TradeInventory(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    charnet_Log(r, "Rcv TransferTradeInv Action");
    if (body[0] != 0) r.CompleteTrade();
}

// Builds the 8-byte local trade message: the message id at 0, the code at 2, a zero byte at 3 and
// the four body bytes copied unchanged to 4. The rows for types 17 and 18 demand exactly 4 bytes,
// which is what the copy reads.
void charnet_TradeMoney(FULLCHARSYSTEM& r, std::uint8_t code, const std::uint8_t* body) {
    std::uint8_t block[8] = {};
    charnet_Put<std::uint16_t>(block, 0, static_cast<std::uint16_t>(charnet_MsgTradeState));
    block[2] = code;
    std::memcpy(block + 4, body, 4);
    r.ReceiveLocalMessage(static_cast<std::int32_t>(charnet_MsgTradeState), sizeof block, block);
}
void charnet_OwnTradeMoney(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    // The code tells the receiver both whose money it is and which side it is on: 3 or 4 for the
    // own amount, 5 or 6 for the partner's, the odd one being the server's.
    charnet_TradeMoney(r, r.IsServer() ? 3 : 4, body);
}
void charnet_PartnerTradeMoney(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    charnet_TradeMoney(r, r.IsServer() ? 5 : 6, body);
}

void charnet_CommandList(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t length) {
    charnet_Log(r, "CHARSYS : commandlist rcv");
    if (r.GetCommands()) r.GetCommands()->Receive(body, length);
}

void charnet_ItemPos(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    r.SetItemPos(charnet_Get<std::uint16_t>(body, 0), body[2], body[3]);
}

void charnet_InfoText(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    // The client end of ShowCharText: group at 0, text id at 1 and value at 3. No string argument
    // travels, so a "%s" in the text is filled with nothing.
    r.ShowCharText(charnet_Get<std::uint16_t>(body, 1), body[0], nullptr, body[3]);
}

void charnet_CombineItems(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    r.HandleCombineRequest(body[0], charnet_Get<std::uint16_t>(body, 1), body[3], charnet_Get<std::uint16_t>(body, 4));
}

void charnet_GuiAction(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t length) {
    // The whole body is passed on, so the action byte stays at its front as well as being given
    // separately; offsets inside the action data count from that byte.
    r.ProcessGUIAction(body[0], length, body, false, charguiactions::SOURCE::Network);
}

void charnet_Experience(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    // Five 32-bit numbers stand for skills 1 to 5, as index 0 is no main skill. Skill 1 is read at
    // offset 0 and skill 5 at offset 16, which uses up the 20 bytes exactly. A shorter skills
    // array ends the loop early.
    for (std::size_t skill = 1; skill <= 5 && skill < r.skills.size(); ++skill)
        r.skills[skill].xp = std::min(charnet_Get<std::uint32_t>(body, static_cast<std::int32_t>((skill - 1) * 4)), charnet_MaxXp);
}

void charnet_SecondPool(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto value = charnet_Get<float>(body, 0);
    if (charnet_Finite(26, value)) r.psi = value;
}

// Values 1 and 2 both play the sound, but just 1 refills the record; anything else is ignored.
void charnet_Restored(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    if (body[0] != 1 && body[0] != 2) return;
    charequip::PlayCharSound(r.GetContext(), charnet_SoundSupplied);
    if (body[0] != 1) return;
    r.psi = r.maxPsi;
    r.stamina = r.maxStamina;
    // Health is not set directly. The missing amount is put in the accumulator: with 80 of 200
    // health it becomes 120.
    r.healAccumulator = r.maxHealth - r.health;
}

void charnet_ExtendEffect(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto duration = charnet_Get<float>(body, 3);
    if (charnet_Finite(28, duration)) r.RaiseEffectStrength(body[0], charnet_Get<std::uint16_t>(body, 1), duration);
}

void charnet_Flag(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto index = charnet_Get<std::uint16_t>(body, 0);
    // The index comes from the message, so one past the end of the table is dropped silently.
    if (index < r.flagTable.size()) r.flagTable[index] = body[2];
}

// The server's side of type 30: it replies with the same type, the character id at 0 and the
// faction at 4. Those 5 bytes are what charnet_WelcomeMails, the non-server row for type 30,
// reads.
void charnet_AnswerWelcome(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) {
    std::uint8_t answer[5] = {};
    charnet_Put<std::int32_t>(answer, 0, r.charId);
    answer[4] = r.factionId;
    r.SendCharNetMessage(30, answer, sizeof answer);
}

void charnet_Percent(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto value = charnet_Get<float>(body, 0);
    if (!charnet_Finite(31, value)) return;
    // The percentage is limited to 0 to 100 and the factor derived from it: 37.5 gives 0.375, and
    // 150 gives 1.0. lastReportedScale is set to the same factor, so the two agree before the
    // recalculation.
    r.skillScalePercent = std::clamp(value, 0.0f, 100.0f);
    r.skillFactorScale = r.lastReportedScale = r.skillScalePercent / 100.0f;
    r.RecalcCharacter();
}

void charnet_GainExperience(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto amount = charnet_Get<float>(body, 0);
    if (charnet_Finite(32, amount))
        r.IncActionFromCharAction(static_cast<std::int32_t>(r.charClass / 10 + 45), 32.0f, amount);
}

// Six 16-bit factors come in thousandths, so 1250 becomes 1.25, while the seventh at offset 12 is
// taken as a whole number. That makes the 14 bytes the row requires.
void charnet_WeaponValues(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    for (std::int32_t i = 0; i < 6; ++i)
        r.spareFactors[static_cast<std::size_t>(i)] = static_cast<float>(charnet_Get<std::uint16_t>(body, i * 2)) / 1000.0f;
    r.spareFactors[6] = static_cast<float>(charnet_Get<std::uint16_t>(body, 12));
    // The 28 bytes are the seven floats just stored, so spareFactors must hold at least seven
    // floats in a row, in the order the owner's message expects.
    std::uint8_t values[28] = {};
    std::memcpy(values, r.spareFactors.data(), sizeof values);
    if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(charnet_MsgWeaponValues, sizeof values, values);
    r.weaponValuesReceived = true;
}

void charnet_AskWeaponValues(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) {
    r.weaponValuesReceived = true;
    r.ReevaluateWeapon();
}

// One byte of percent becomes three factors, the third moving half as far from 1: 80 gives 0.8,
// 0.8 and 0.9, and 0 gives 0, 0 and 0.5. The other 12 bytes of the block stay zero.
void charnet_Speed(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const float p = static_cast<float>(body[0]) / 100.0f;
    std::uint8_t block[24] = {};
    charnet_Put<float>(block, 0, p);
    charnet_Put<float>(block, 4, p);
    charnet_Put<float>(block, 8, p * 0.5f + 0.5f);
    if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(charnet_MsgMovement, sizeof block, block);
}

void charnet_RenewEffect(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    const auto id = charnet_Get<std::uint16_t>(body, 1);
    const auto value = charnet_Get<float>(body, 3);
    const auto time = charnet_Get<float>(body, 7);
    // Both numbers are tested before any effect is touched, so a message with one bad value does
    // not leave an effect half renewed.
    if (!charnet_Finite(38, value) || !charnet_Finite(38, time)) return;
    for (CS_TEMPEFFECT* effect : r.tempEffects) {
        // The first temporary effect with this id is renewed and the function returns. If none is
        // held, nothing is created and the owner is not told.
        if (effect->GetKind() != tempeffect::KindTemporary || effect->GetEffectId() != id) continue;
        effect->SetEntry(0, charnet_EffectRenewOperation, value, id);
        effect->SetLength(time);
        std::uint8_t block[24] = {};
        charnet_Put<std::int32_t>(block, 0, effect->GetCasterId());
        charnet_Put<std::int16_t>(block, 4, effect->GetSourceId());
        // The owner gets the id relative to 4000, so effect 4012 is sent as 12. The length written
        // at offset 20 is read back from the effect after SetLength, not taken from the message.
        charnet_Put<std::int32_t>(block, 8, static_cast<std::int32_t>(id) - 4000);
        charnet_Put<float>(block, 12, value);
        charnet_Put<float>(block, 16, -0.1f);
        charnet_Put<float>(block, 20, effect->GetLength());
        if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(charnet_MsgEffectShown, sizeof block, block);
        return;
    }
}

void charnet_StatusBytes(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    r.statusBytes[1] = body[1];
    r.statusBytes[0] = body[0];
}

void charnet_MissionData(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t length) {
    // A 32-bit number and one byte come first and the rest is mission data. The row's minimum of 5
    // bytes keeps length - 5 from going negative; at exactly 5 the data is empty.
    r.UpdateMission(charnet_Get<std::uint32_t>(body, 0), body[4], length - 5, body + 5);
}

void charnet_ReloadTest(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) {
    // ReloadWeapon(false) stands first in the condition, so it runs on the server too. The role
    // checks after it just decide whether the owner is told that a reload started.
    if (!r.ReloadWeapon(false) || r.IsServer() || !r.IsPureClient()) return;
    if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(charnet_MsgReloadStarted, 0, nullptr);
}

void charnet_Reload(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) { r.ReloadWeapon(true); }

void charnet_WelcomeMails(FULLCHARSYSTEM& r, const std::uint8_t* body, std::uint16_t) {
    r.SendWelcomeMails(charnet_Get<std::int32_t>(body, 0), body[4]);
}

void charnet_RecalculateAll(FULLCHARSYSTEM& r, const std::uint8_t*, std::uint16_t) { r.RecalculateEffects(); }

using charnet::Role;
using charnet::Rule;

// Types 16, 27 and 29 are the authority's word (a completed trade, restored vitals, the
// flag table with the faction stages): taken only from it, never from a client.
constexpr charnet::ROW charnet_Table[] = {
    {1, Role::Authority, Rule::Exactly, 2, charnet_StartBuild},
    {2, Role::Any, Rule::AnyLength, 0, nullptr},
    {3, Role::Authority, Rule::AnyLength, 0, charnet_StopBuild},
    {4, Role::Authority, Rule::Exactly, 4, charnet_RaiseSubSkill},
    {5, Role::Any, Rule::AnyLength, 0, nullptr},
    {6, Role::Mirrored, Rule::AtLeast, 1, charnet_TempEffect},
    {7, Role::Mirrored, Rule::AtLeast, 3, charnet_EffectHits},
    {8, Role::Any, Rule::AnyLength, 0, nullptr},
    {9, Role::Any, Rule::AnyLength, 0, nullptr},
    {10, Role::Mirrored, Rule::AtLeast, 5, charnet_MissionData},
    {11, Role::Mirrored, Rule::AtLeast, 7, charnet_SkillLevel},
    {12, Role::Any, Rule::AtLeast, 1, charnet_WeaponMod},
    {13, Role::Any, Rule::AnyLength, 0, nullptr},
    {14, Role::Any, Rule::AnyLength, 0, nullptr},
    {15, Role::Any, Rule::AnyLength, 0, nullptr},
    {16, Role::Mirrored, Rule::Exactly, 1, charnet_TradeInventory},
    {17, Role::Any, Rule::Exactly, 4, charnet_OwnTradeMoney},
    {18, Role::Any, Rule::Exactly, 4, charnet_PartnerTradeMoney},
    {19, Role::Mirrored, Rule::AnyLength, 0, charnet_CommandList},
    {20, Role::Any, Rule::Exactly, 4, charnet_ItemPos},
    {21, Role::Any, Rule::Exactly, 6, charnet_InfoText},
    {22, Role::Any, Rule::AnyLength, 0, charnet_ReloadTest},
    {23, Role::Any, Rule::Exactly, 6, charnet_CombineItems},
    {24, Role::Any, Rule::AtLeast, 1, charnet_GuiAction},
    {25, Role::Mirrored, Rule::Exactly, 20, charnet_Experience},
    {26, Role::Mirrored, Rule::AtLeast, 4, charnet_SecondPool},
    {27, Role::Mirrored, Rule::AtLeast, 1, charnet_Restored},
    {28, Role::Mirrored, Rule::AtLeast, 7, charnet_ExtendEffect},
    {29, Role::Mirrored, Rule::AtLeast, 3, charnet_Flag},
    {30, Role::Mirrored, Rule::AtLeast, 5, charnet_WelcomeMails},
    {30, Role::Authority, Rule::AnyLength, 0, charnet_AnswerWelcome},
    {31, Role::Mirrored, Rule::AtLeast, 4, charnet_Percent},
    {32, Role::Mirrored, Rule::AtLeast, 4, charnet_GainExperience},
    {33, Role::Any, Rule::AnyLength, 0, nullptr},
    {34, Role::Mirrored, Rule::AtLeast, 14, charnet_WeaponValues},
    {34, Role::Authority, Rule::AnyLength, 0, charnet_AskWeaponValues},
    {35, Role::Mirrored, Rule::AtLeast, 1, charnet_Speed},
    {37, Role::Any, Rule::AnyLength, 0, charnet_Reload},
    {38, Role::Mirrored, Rule::AtLeast, 11, charnet_RenewEffect},
    {40, Role::Mirrored, Rule::AtLeast, 2, charnet_StatusBytes},
    {41, Role::Any, Rule::AnyLength, 0, charnet_RecalculateAll},
};

}  // namespace

namespace charnet {

// The view refers to a table with static storage, so it stays valid for the whole run.
std::span<const ROW> Rows() { return charnet_Table; }

// Returns the first row that suits the type and the side. Types 30 and 34 have two rows, one per
// side: with authority true the Authority row matches, with false the Mirrored one. A Role::Any
// row matches both, so placing one before a role-specific row of the same type would hide the
// latter. Null means the type is unknown or not for this side.
const ROW* FindRow(std::uint8_t type, bool authority) {
    for (const ROW& row : charnet_Table) {
        if (row.type != type) continue;
        if (row.role == Role::Any || (row.role == Role::Authority) == authority) return &row;
    }
    return nullptr;
}

// For AnyLength the row's length is ignored, so a handler under that rule must not count on a
// given number of bytes.
bool LengthFits(const ROW& row, std::uint16_t length) {
    switch (row.rule) {
    case Rule::Exactly: return length == row.length;
    case Rule::AtLeast: return length >= row.length;
    default: return true;
    }
}

// Expands "%i" and "%s" by hand, at each place they occur, so other percent signs in the text are
// copied as they are. "Level %i" with 7 gives "Level 7". A null word removes its "%s", and a null
// text gives an empty string.
std::string FillText(const char* text, const char* word, std::int32_t number) {
    std::string out;
    if (!text) return out;
    // Looking at at[1] is within bounds even on the last character, where it reads the terminating
    // zero and the percent sign is copied as plain text.
    for (const char* at = text; *at; ++at) {
        if (at[0] == '%' && at[1] == 'i') {
            out += std::to_string(number);
            ++at;
        } else if (at[0] == '%' && at[1] == 's') {
            if (word) out += word;
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

}  // namespace charnet

void FULLCHARSYSTEM::ReceiveNetData(const void* data, std::int32_t size) {
    if (!data || size < 1) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint8_t type = bytes[0];
    // Must precede the narrowing below: a size of 65537 would leave a body of 65536 bytes, which
    // wraps to a length of 0.
    if (size - 1 > 0xFFFF) return;
    const auto length = static_cast<std::uint16_t>(size - 1);
    const charnet::ROW* row = charnet::FindRow(type, IsServer());
    // The length test has to come before the call, because handlers with fixed layouts read their
    // offsets without checking. An unknown type, a row without a handler and an unfit length are
    // all dropped without a message.
    if (!row || !row->handler || !charnet::LengthFits(*row, length)) return;
    if (row->handler == charnet_NotBuilt) return NoteNotBuilt(type);
    // An empty body still has a readable first byte for the rows that take any length.
    static constexpr std::uint8_t none[1] = {0};
    row->handler(*this, length ? bytes + 1 : none, length);
}

void FULLCHARSYSTEM::NoteNotBuilt(std::uint8_t type) {
    if (notBuiltTold[type]) return;
    // Marked before the console is looked at, so a type first seen without a console is not
    // printed later either.
    notBuiltTold[type] = true;
    if (context && context->console) context->console->Printf("CHARSYS : type %i not built yet", static_cast<int>(type));
}

// The subType is the same number the receiving table uses. A negative length, a null payload with
// a length, or a message that would exceed 65535 bytes with its header is dropped.
void FULLCHARSYSTEM::SendCharNetMessage(std::uint8_t subType, const void* payload, std::int32_t length) {
    if (length < 0 || length > 0xFFFF - charnet::HeaderSize || (length > 0 && !payload)) return;
    if (IsOffline()) {
        // Offline the record is its own other side; nothing goes near the network.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) + 1);
        bytes[0] = subType;
        if (length > 0) std::memcpy(bytes.data() + 1, payload, static_cast<std::size_t>(length));
        // Offline the handler runs inside this call and has finished when it returns, so the
        // record must be in a consistent state before sending. The buffer carries just the type
        // byte and payload, as ReceiveNetData expects no frame header.
        ReceiveNetData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return;
    }
    GAMENETMGR* session = context->sessionManager;
    if (!session) return;
    const std::uint32_t actorId = owner ? owner->GetActorId() : 0;
    std::vector<BYTE> bytes(static_cast<std::size_t>(length) + charnet::HeaderSize);
    bytes[0] = charnet::ControlMessage;
    // Ten bits of the actor id go into the header, and the server's station below is its lowest
    // eight: actor 1500 gives 476 here and station 220.
    charnet_Put<std::uint16_t>(bytes.data(), 1, static_cast<std::uint16_t>(actorId & 0x3FF));
    bytes[3] = charnet::CharMessage;
    bytes[4] = subType;
    if (length > 0) std::memcpy(bytes.data() + charnet::HeaderSize, payload, static_cast<std::size_t>(length));
    // The server talks to the player's own station; a client to the server.
    const BYTE station = IsServer() ? static_cast<BYTE>(actorId & 0xFF) : charnet::ServerStation;
    // Experience reports go out on their own channel without the Guaranteed flag; all other types
    // use the common channel with it.
    const bool report = subType == charnet::XpType;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
    session->SendToStation(station, &message, report ? charnet::XpChannel : charnet::Channel,
                           report ? 0 : charnet::Guaranteed);
}

// On the server the text is not looked up but sent as ids, to be resolved on the client by
// charnet_InfoText, whose offsets must match the ones written here. On a client it is looked up,
// filled in and handed to the owner.
void FULLCHARSYSTEM::ShowCharText(std::int32_t textId, std::int32_t group, const char* argument, std::int32_t value) {
    if (IsServer()) {
        std::uint8_t body[charnet::TextBodySize] = {};
        body[0] = static_cast<std::uint8_t>(group);
        charnet_Put<std::uint16_t>(body, 1, static_cast<std::uint16_t>(textId));
        // The value has one byte on the wire, so it is limited first: 300 is shown as 255 and a
        // negative number as 0. The argument is not sent at all.
        body[3] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        SendCharNetMessage(charnet::TextType, body, sizeof body);
        return;
    }
    if (!context || !context->effectsOn || !owner || !context->texts) return;
    const char* text = context->texts->GetText(static_cast<WORD>(textId), static_cast<WORD>(group));
    if (!text) return;
    // The filled text is kept in a member because the notice carries just a pointer to its
    // characters. A local string would be gone after the return; this one lasts until the next
    // text replaces it.
    infoText = charnet::FillText(text, argument, value);
    std::uint8_t notice[16] = {};
    charnet_Put<std::uint64_t>(notice, 0, charnet::HudShowText);
    charnet_Put<const char*>(notice, 8, infoText.c_str());
    owner->ProcessMessage(charnet::MsgHudText, sizeof notice, notice);
}

// Uses the same 16-byte notice as ShowCharText with a different code in the first eight bytes. The
// second half stays zero, as there is no text to point to. It does nothing on the server or
// without an owner.
void FULLCHARSYSTEM::ClearBuildDisplay() {
    if (IsServer() || !owner) return;
    std::uint8_t notice[16] = {};
    charnet_Put<std::uint64_t>(notice, 0, charnet::HudClearBuild);
    owner->ProcessMessage(charnet::MsgHudText, sizeof notice, notice);
}
