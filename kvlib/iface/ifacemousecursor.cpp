/*
 * Draws the cursor as twelve one-pixel-apart horizontal lines from its position down. A hidden
 * cursor or a missing engine counts as success.
 */
#include "iface/ifacemousecursor.h"

#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"

namespace {
const float ifacemousecursor_Colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
}  // namespace

IFACEMOUSECURSOR::IFACEMOUSECURSOR() : IFACESTUBWINDOW(nullptr) {}

bool IFACEMOUSECURSOR::Draw(float) {
    if (!visible) return true;
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->engineManager) return true;
    GFXUTIL gfx(context->engineManager);
    bool drawn = true;
    // The call stands left of &&, so a failed row does not stop the later ones.
    for (std::int32_t row = 0; row < MarkerSize; ++row)
        drawn = gfx.DrawLine(x, y + row, 1.0f, x + MarkerSize, y + row, 0, 0, ifacemousecursor_Colour,
                             IFACE_DrawFlags) && drawn;
    return drawn;
}
