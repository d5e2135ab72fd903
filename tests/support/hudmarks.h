// What a message may leave on the HUD root that a player sees: its mode, the dialogue
// step, the situations open, the windows open, what the stub windows were asked and the
// lines of its chat output. Taken before and compared after, as "nothing else happened".
// Header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacestubwindow.h"
#include "iface/ifacetextbuffer.h"

namespace testsupport {

struct HudMarks {
    std::int32_t mode = 0;
    std::uint32_t dialogueStep = 0;
    std::uint32_t situations = 0;  // a bit for each situation open
    std::size_t openWindows = 0, stubCalls = 0, lines = 0;
    std::int32_t deathSkip = 0;
    bool operator==(const HudMarks& o) const {
        return mode == o.mode && dialogueStep == o.dialogueStep && situations == o.situations &&
               openWindows == o.openWindows && stubCalls == o.stubCalls && lines == o.lines &&
               deathSkip == o.deathSkip;
    }
};

inline std::ostream& operator<<(std::ostream& os, const HudMarks& m) {
    return os << "mode " << m.mode << " step " << m.dialogueStep << " situations " << m.situations << " open "
              << m.openWindows << " stub calls " << m.stubCalls << " lines " << m.lines << " death " << m.deathSkip;
}

inline HudMarks TakeHudMarks(const BASEIFACE* hud) {
    HudMarks m;
    if (!hud) return m;
    m.mode = hud->GetHudMode();
    m.dialogueStep = hud->GetDialogueStep();
    const bool open[] = {hud->IsContainerOpen(), hud->IsPlayerTradeOpen(), hud->IsOutfitterOpen(),
                         hud->IsGeneLinkOpen(),  hud->IsHoloarenaOpen(),   hud->IsVehicleSeatOpen(),
                         hud->IsCodeEntryOpen()};
    for (std::size_t i = 0; i < sizeof open / sizeof open[0]; ++i)
        if (open[i]) m.situations |= 1u << i;
    for (IFACEWINDOW* window : hud->Windows()) {
        if (window->IsOpen()) ++m.openWindows;
        if (const auto* stub = dynamic_cast<const IFACESTUBWINDOW*>(window)) m.stubCalls += stub->Calls().size();
    }
    if (IFACECONSOLE* console = hud->GetConsole(); console && console->GetTextBuffer())
        for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
            ++m.lines;
    m.deathSkip = hud->GetDeathSkipFrames();
    return m;
}

}  // namespace testsupport
