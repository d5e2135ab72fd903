// The aiming mark at the screen centre: a small fixed mark, and while a weapon aims two
// brackets, an arc and three turning arrows whose size, opening and transparency follow
// the aim spread the local player's actor reports. Beside it the interface's own mouse
// pointer of cursor mode: a 24 x 24 shape of the cursor sheet, or the dragged item's
// icon centred on the cursor with a small arrow. Both take no mouse input and are never
// reopened from a stored state; their owners draw them.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACECROSSHAIR : public IFACEWINDOW {
public:
    static constexpr std::uint16_t Texture = 686;
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::int32_t Half = 16;
    static constexpr float NoAim = -1.0f;

    // Where the aiming parts go for a spread in 0..100 around the centre (cx, cy).
    struct LAYOUT {
        float alpha = 0.0f;
        RECT leftBracket{}, rightBracket{};  // the right one mirrored: left > right
        RECT arc{};
        float arrowAngle = 0.0f;  // of the first arrow; the others a third of a turn on
        bool arrowsAtRest = false;
    };
    static LAYOUT Lay(float spread, std::int32_t cx, std::int32_t cy);

    // Throws when the crosshair texture cannot be had, holding nothing then.
    explicit IFACECROSSHAIR(IFACEOBJECT* parent = nullptr);
    ~IFACECROSSHAIR() override;

    bool Draw(float time) override;

    // The spread the last draw asked for; NoAim before one.
    float GetLastSpread() const { return lastSpread; }

private:
    float AskSpread() const;
    void DrawArrows(const LAYOUT& layout, std::int32_t cx, std::int32_t cy);

    IFACESKINREF texture;
    float lastSpread = NoAim;
};

struct HOSTCONTEXT;
struct kvBitmap;

class IFACEMOUSECURSOR : public IFACEWINDOW {
public:
    static constexpr std::uint16_t Texture = 652;
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::int32_t Size = 24;
    static constexpr std::int32_t ShapeTop = 140;
    static constexpr std::int32_t ArrowLeft = 48;   // the drag arrow's cell
    static constexpr std::int32_t ArrowX = 10;      // the cursor point within that cell
    static constexpr std::int32_t ArrowY = 11;
    static constexpr std::int32_t IconCell = 32;

    // Null context: the process-wide one; when none is set yet the given one becomes it
    // (and is cleared again with the cursor). Throws when the cursor sheet cannot be had
    // from a texture manager that serves textures, holding nothing then.
    explicit IFACEMOUSECURSOR(IFACEOBJECT* parent = nullptr, HOSTCONTEXT* context = nullptr);
    ~IFACEMOUSECURSOR() override;

    bool Draw(float time) override;  // open or not: its owner draws it only when it shows
    // 1 over an object, 0 elsewhere.
    void SetShape(std::int32_t n) { shape = n; }
    std::int32_t GetShape() const { return shape; }
    // The type of the item being dragged; 0 ends the drag.
    void SetDraggedItem(std::uint16_t itemType) { draggedItem = itemType; }
    std::uint16_t GetDraggedItem() const { return draggedItem; }
    std::int32_t GetCursorHeight() const { return Size; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    bool DrawDragged(float time);
    void ReleaseTexture();

    HOSTCONTEXT* context;
    std::uint16_t draggedItem = 0;
    kvBitmap* texture = nullptr;
    std::uint16_t countedId = 0;  // what the reference is counted under
    std::int32_t shape = 0;
    bool ownsProcessContext = false;
};

// A cursor without parent for that context (the terminal system's own); null when the
// cursor sheet cannot be had.
IFACEMOUSECURSOR* CreateIFACEMouseCursor(HOSTCONTEXT* context);
