// What the world grid needs of a world actor: its type mask, its position, its grid
// node and the call that sends its state to one station. The world actors derive from it.
#pragma once

#include <cstdint>

#include "base/object.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/worldgrid.h"
#include "platform/win32/types.h"

class GRIDACTOR : public ERRORCLASS {
public:
    GRIDACTOR() : gridNode(this) {}
    ~GRIDACTOR() override = default;  // the node unlinks itself from its cell
    GRIDACTOR(const GRIDACTOR&) = delete;
    GRIDACTOR& operator=(const GRIDACTOR&) = delete;

    // Stores the mask in the actor and in its grid node, where the searches read it.
    void SetTypeMask(std::uint16_t mask);
    std::uint16_t GetTypeMask() const { return typeMask; }

    virtual void SetPosition(const kvVector3& newPosition) { position = newPosition; }
    virtual const kvVector3& GetPosition() const { return position; }

    // Sends the actor's state to one station; the base sends nothing.
    virtual bool SendUpdate(BYTE station);

    WORLDGRIDWA* GetGridNode() { return &gridNode; }
    const WORLDGRIDWA* GetGridNode() const { return &gridNode; }

protected:
    std::uint16_t typeMask = 0;
    WORLDGRIDWA gridNode;
    kvVector3 position{0, 0, 0};
};
