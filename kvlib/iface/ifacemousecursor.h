// The mouse cursor: the HUD root moves it; until its own pictures come it draws a plain
// square marker with its top left at the cursor position, so cursor mode shows.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEMOUSECURSOR : public IFACESTUBWINDOW {
public:
    static constexpr std::int32_t MarkerSize = 12;

    IFACEMOUSECURSOR();

    bool Draw(float time) override;  // open or not: the HUD root draws it only when it shows
    void SetDraggedItem(void* item) { draggedItem = item; }
    void* GetDraggedItem() const { return draggedItem; }
    std::int32_t GetCursorHeight() const { return MarkerSize; }

private:
    void* draggedItem = nullptr;
};
