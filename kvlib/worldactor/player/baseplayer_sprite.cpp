// The level of detail of distant players: a camera-facing quad cut from the sprite
// sheet (8 x 8 cells: view sector across, walking phase down) instead of the body.
#include <algorithm>
#include <cmath>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

constexpr float baseplayer_sprite_HalfWidth = 50.0f;
constexpr float baseplayer_sprite_HeightDivisor = 1.6f;
constexpr float baseplayer_sprite_SlowFrame = 0.1f;
constexpr float baseplayer_sprite_FastFrame = 0.075f;

}  // namespace

// Slow frames pull the distance in by 2 and fast ones let it out by 1, so it shrinks faster than
// it recovers. Frame times from 0.075 to 0.1 leave it alone, which keeps it from swinging at a
// steady rate. At 0.12 seconds a distance of 50 becomes 48, unless the minimum is higher.
float BASEPLAYER::AdaptSpriteDistance(float distance, float dt) {
    if (dt > baseplayer_sprite_SlowFrame) return std::max(distance - 2.0f, SpriteDistanceMin);
    if (dt < baseplayer_sprite_FastFrame) return std::min(distance + 1.0f, SpriteDistanceMax);
    return distance;
}

std::array<int, 2> BASEPLAYER::SpriteCell(float yaw, float viewYaw, BYTE kind, float clock) {
    // Adding 22.5 centres each 45 degree sector on its direction. A body with the same yaw as the
    // view gives 202.5 / 45, column 4; one turned 90 degrees further gives 292.5 / 45, column 6.
    const float sector = std::floor((yaw - viewYaw + 22.5f + 180.0f) / 45.0f);
    int column = static_cast<int>(std::fmod(sector, 8.0f));
    // fmod keeps the sign of its first argument: sector -3 stays -3 and becomes column 5 here.
    if (column < 0) column += 8;
    int row = 0;
    // Row 0 is the still pose; the other kinds walk through rows 1 to 7 at four rows per unit of
    // clock. A clock of 2.0 gives 8 % 7 + 1, row 2.
    if (kind >= 1 && kind <= 8 && kind != PlayerMotion::Die && kind != PlayerMotion::Fall)
        row = static_cast<int>(clock * 4.0f) % 7 + 1;
    return {column, row};
}

void BASEPLAYER::ReleaseSpriteSheet() {
    if (heldSheet.held && context && context->textureManager)
        context->textureManager->ReleaseRef(heldSheet.index, heldSheet.section);
    // Clearing the record makes a second call release nothing, and the null sheet lets the next
    // draw fetch it again.
    heldSheet = HeldTexture{};
    spriteSheet = nullptr;
}

bool BASEPLAYER::DrawSprite(const kvTransform& camera) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    if (!engineWorld) return false;
    if (!spriteSheet && context->textureManager) {
        // One reference for the player's life: the sheet stays with it.
        spriteSheet = static_cast<kvBitmap*>(context->textureManager->GetRef(SpriteSheet, SpriteGroup));
        if (spriteSheet) {
            heldSheet.held = true;
            // The release needs the index and section the sheet is registered under, so the
            // manager is asked for them; the requested pair serves when it has no answer.
            if (!context->textureManager->FindByResource(spriteSheet, &heldSheet.index, &heldSheet.section)) {
                heldSheet.index = SpriteSheet;
                heldSheet.section = SpriteGroup;
            }
        }
    }
    if (!spriteSheet) return false;

    float viewPitch = 0.0f, viewYaw = 0.0f, viewRoll = 0.0f;
    GetTransformAngles(&camera, &viewPitch, &viewYaw, &viewRoll);
    const std::array<int, 2> cell = SpriteCell(renderAngles.Y, viewYaw, motionKind, spriteClock);
    const float u0 = static_cast<float>(cell[0]) / SpriteCells, u1 = u0 + 1.0f / SpriteCells;
    const float v0 = static_cast<float>(cell[1]) / SpriteCells, v1 = v0 + 1.0f / SpriteCells;

    // The camera's right is the negated left axis.
    kvVector3 left;
    kvTransform_GetLeft(&camera, &left);
    const kvVector3 side{-left.X * baseplayer_sprite_HalfWidth, -left.Y * baseplayer_sprite_HalfWidth,
                         -left.Z * baseplayer_sprite_HalfWidth};
    // The quad is taller than the body, 1.25 times its height. With a box height of 80 the centre
    // lies 40 above the position and half is 50, so the quad runs from -10 to 90.
    const float centre = renderPosition.Y + boxMax.Y * 0.5f;
    const float half = boxMax.Y / baseplayer_sprite_HeightDivisor;
    auto vertex = [&](float sign, float y, float u, float v) {
        return kvUserVertex{renderPosition.X + side.X * sign, y + side.Y * sign, renderPosition.Z + side.Z * sign,
                            u, v, 255.0f, 255.0f, 255.0f, 255.0f, 0};
    };
    // The corners go round the outline, top left first, and v0 belongs to the upper edge; another
    // order would twist or flip the picture.
    const kvUserVertex quad[4] = {vertex(-1.0f, centre + half, u0, v0), vertex(1.0f, centre + half, u1, v0),
                                  vertex(1.0f, centre - half, u1, v1), vertex(-1.0f, centre - half, u0, v1)};
    return kvWorld_QueueUserPoly(engineWorld, quad, 4, spriteSheet, kvUserPoly_Textured, 0, 1.0f) != 0;
}
