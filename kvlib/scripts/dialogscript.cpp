#include "scripts/dialogscript.h"

#include <algorithm>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"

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
    return true;
}

bool DIALOGSCRIPT::Receive(std::uint32_t id, std::int32_t size, void* data) {
    ANSWER answer{id, {}};
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        answer.data.assign(bytes, bytes + std::min(size, MaxAnswerSize));
    }
    answers.push_back(std::move(answer));
    return true;
}

void DIALOGSCRIPT::Update(float, float) { ++updates; }

MISSIONDIALOGSCRIPT::MISSIONDIALOGSCRIPT(HOSTCONTEXT* context, CTRLACTOR* player, BASEWORLDACTOR* npc,
                                         const char* name, CS_BASEMISSION* mission, std::int32_t first,
                                         std::int32_t second)
    : DIALOGSCRIPT(context, player, npc, name, first, second), mission(mission) {}
