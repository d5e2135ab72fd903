/*
 * Runs one conversation between a player and an NPC by trading numbered messages with the player's
 * actor. Start sends the offer when the dialog carries the mission giver's name, and Receive then
 * logs each incoming message and acts on the player's choice. The first choice is kept in chosen,
 * and only after it can a later 4-byte message end the dialog. A dialog under another name only
 * counts and records what it is given.
 */
#include "scripts/dialogscript.h"

#include <algorithm>
#include <cstring>

#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayercharsys.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint16_t dialogscript_Group = 1;
constexpr std::uint32_t dialogscript_Text = 116;
constexpr std::uint32_t dialogscript_Answer = 115;
constexpr std::uint32_t dialogscript_Chosen = 114;
constexpr std::uint32_t dialogscript_End = 113;
constexpr std::int32_t dialogscript_RecordSize = 64;

// Copies the value byte by byte, so the offset needs no alignment for T. The caller keeps at +
// sizeof value inside the block: an answer id put at 48 fills bytes 48 to 51 of 64.
template <class T>
void dialogscript_Put(std::uint8_t* block, std::size_t at, T value) {
    std::memcpy(block + at, &value, sizeof value);
}

}  // namespace

// The NPC's id is read here, while the pointer is known to be good; GetNpcId works from this copy
// later. A null NPC gives id 0, and strnlen stops at a NUL or at 255 characters.
DIALOGSCRIPT::DIALOGSCRIPT(HOSTCONTEXT* context, CTRLACTOR* player, BASEWORLDACTOR* npc, const char* name,
                           std::int32_t first, std::int32_t second)
    : context(context),
      player(player),
      npc(npc),
      npcId(npc ? npc->GetId() : 0),
      name(name ? std::string(name, strnlen(name, MaxNameLength)) : std::string()),
      first(first),
      second(second) {}

bool DIALOGSCRIPT::Start() {
    ++starts;
    if (IsMissionGiver()) Offer();
    return true;
}

const char* DIALOGSCRIPT::Text(std::uint16_t id) const {
    const char* text = context && context->texts ? context->texts->GetText(id, dialogscript_Group) : nullptr;
    return text ? text : "";
}

// The player's HUD hears the text and the answers as the scripting runtime sends them.
void DIALOGSCRIPT::Offer() {
    // Without a player there is nobody to hear the offer, and Start still reports success.
    if (!player) return;
    std::uint8_t text[dialogscript_RecordSize] = {};
    dialogscript_Put<const char*>(text, 0, Text(OfferText));
    dialogscript_Put<const char*>(text, 8, Text(SpeakerText));
    player->Receive(dialogscript_Text, sizeof text, text);
    for (const auto& [id, textId] : {std::pair{AcceptAnswer, AcceptText}, std::pair{DeclineAnswer, DeclineText}}) {
        std::uint8_t answer[dialogscript_RecordSize] = {};
        dialogscript_Put<const char*>(answer, 0, Text(textId));
        dialogscript_Put<std::int32_t>(answer, 48, id);
        player->Receive(dialogscript_Answer, sizeof answer, answer);
    }
}

// The cast yields null both for a missing player and for an actor that is no BASEPLAYERCHARSYS, so
// Accept then adds no mission.
FULLCHARSYSTEM* DIALOGSCRIPT::GetCharSystem() const {
    const auto* owner = dynamic_cast<const BASEPLAYERCHARSYS*>(player);
    return owner ? owner->GetCharSystem() : nullptr;
}

void DIALOGSCRIPT::Accept() {
    FULLCHARSYSTEM* chars = GetCharSystem();
    if (!chars) return;
    CS_MISSIONRECORD record;
    record.missionId = MissionGiverRow;
    record.definitionId = MissionGiverRow;
    record.sourceKind = 1;
    record.sourceNpcId = MissionGiverNpc;
    record.sourceNpcWorldId = static_cast<std::int32_t>(npcId);
    record.nameSeed = static_cast<std::int32_t>(npcId);
    // The record takes it, or gives it back when it holds the mission already.
    chars->AddMission(new CS_BASEMISSION(context, record));
}

bool DIALOGSCRIPT::Receive(std::uint32_t id, std::int32_t size, void* data) {
    ANSWER answer{id, {}};
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        answer.data.assign(bytes, bytes + std::min(size, MaxAnswerSize));
    }
    // Every message is logged before the filter below, including those the dialog does not act on.
    answers.push_back(std::move(answer));
    if (!IsMissionGiver() || id != dialogscript_Chosen || !data) return true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size == 2 && chosen < 0) {
        // Low byte first: bytes 02 00 give 2, the decline answer. The result lies in 0 to 65535,
        // so -1 can only mean that nothing was chosen yet, and a second 2-byte choice changes
        // nothing.
        chosen = bytes[0] | bytes[1] << 8;
        if (chosen == AcceptAnswer) Accept();
        return true;
    }
    if (size == 4 && chosen >= 0 && player) {
        // The end deletes this script: nothing of it is touched after.
        CTRLACTOR* endsIt = player;
        endsIt->Receive(dialogscript_End, 0, nullptr);
    }
    return true;
}

void DIALOGSCRIPT::Update(float, float) { ++updates; }

MISSIONDIALOGSCRIPT::MISSIONDIALOGSCRIPT(HOSTCONTEXT* context, CTRLACTOR* player, BASEWORLDACTOR* npc,
                                         const char* name, CS_BASEMISSION* mission, std::int32_t first,
                                         std::int32_t second)
    : DIALOGSCRIPT(context, player, npc, name, first, second), mission(mission) {}
