// What a HUD printed into its chat output, read back from the console's text buffer:
// the real effect of the texts a controller hands it. Header only.
#pragma once

#include <string>
#include <vector>

#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"

namespace testsupport {

// The lines in the colour of game texts ("GameMessages"), oldest first; none without the
// HUD's console (a HUD made without a context).
inline std::vector<std::string> HudGameLines(const BASEIFACE* hud) {
    std::vector<std::string> out;
    IFACECOLORSET* colors = GetIFACEColorSet();
    IFACECONSOLE* console = hud ? hud->GetConsole() : nullptr;
    if (!console || !colors) return out;
    const std::uint32_t colour = colors->GameMessages.Packed();
    for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        if (line->colour == colour && line->GetText()[0]) out.emplace_back(line->GetText());
    return out;
}

// Empties the chat output, as a test starts a new part.
inline void ClearHudLines(BASEIFACE* hud) {
    IFACECONSOLE* console = hud ? hud->GetConsole() : nullptr;
    if (console) console->GetTextBuffer()->Clear();
}

}  // namespace testsupport
