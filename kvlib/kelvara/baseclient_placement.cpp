// Where the player appears in a new world, the zone text shown on arrival and the two
// overlays shown while the world is hidden.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Actor/keybytes.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "kelvara/baseclient.h"
#include "platform/crt/crt.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// A change point of a world: where it puts who arrives through it.
struct baseclient_placement_WorldChange {
    // For a world standing on a terrain, the search replaces this with the point in terrain space.
    kvVector3 origin{0, 0, 0};
    kvVector3 angles{0, 0, 0};  // degrees
    // Compared with change.targetEntity to find the point of arrival.
    std::int32_t id = -1;
    std::int32_t targetWorld = -1;
    std::int32_t value = 0;
};

// Decodes an entity's stored data. False means no type, no data or an incomplete read, and the
// caller then passes over the entity.
bool baseclient_placement_Read(kvEntity* entity, baseclient_placement_WorldChange* out) {
    const kvEntity_Type* type = kvEntity_GetType(entity);
    const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
    if (!type || !data || type->DataLength <= 0) return false;
    // The span is bounded by the length the entity's type declares, which is what the reader may
    // use.
    kvkeybytes::Reader reader(std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)));
    // The order of the reads is the layout of the data: six floats, then three 32-bit integers, 36
    // bytes together. Swapping two lines would fill the wrong fields without any error.
    reader.F32(&out->origin.X);
    reader.F32(&out->origin.Y);
    reader.F32(&out->origin.Z);
    reader.F32(&out->angles.X);
    reader.F32(&out->angles.Y);
    reader.F32(&out->angles.Z);
    reader.I32(&out->id);
    reader.I32(&out->targetWorld);
    reader.I32(&out->value);
    // Asked once after the last read, so out may be partly filled when this is false.
    return reader.ok();
}

// The change point with that id in one engine world; null transform: as it stands.
bool baseclient_placement_Find(kvWorld* world, std::int32_t id, const kvTerrain_WorldContent* placement,
                               baseclient_placement_WorldChange* out) {
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, "WorldChange") : nullptr;
    if (!set) return false;
    // The first readable entity with the id wins; a later duplicate is not looked at.
    for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
        baseclient_placement_WorldChange change;
        if (!baseclient_placement_Read(e, &change) || change.id != id) continue;
        // An origin is stored relative to its own world. The transform is applied first and the
        // world's place on the terrain added after it: a transformed point (10, 0, 0) in a world
        // at (1000, 0, 0) ends at (1010, 0, 0).
        if (placement) {
            kvVector3 moved;
            kvTransform_TransformPoint(&placement->Transform, &change.origin, &moved);
            change.origin = {moved.X + placement->Position.X, moved.Y + placement->Position.Y,
                             moved.Z + placement->Position.Z};
        }
        *out = change;
        return true;
    }
    return false;
}

// The terrain's worlds are found in its content lists; one world may sit in several nodes.
bool baseclient_placement_FindOnTerrain(kvTerrain* terrain, std::int32_t id, baseclient_placement_WorldChange* out) {
    kvTerrain_QuadTree* tree = terrain ? terrain->QuadTree : nullptr;
    if (!tree) return false;
    for (const kvTerrain_Node& node : tree->Nodes)
        for (const kvTerrain_ContentItem* item = node.Content; item; item = item->Next) {
            // The lists mix several kinds of content, and the cast below holds only for worlds.
            if (item->Kind != kvTerrain_ContentWorld || !item->Thing) continue;
            const auto* content = static_cast<const kvTerrain_WorldContent*>(item->Thing);
            // The content item is passed along as the placement, so the result is in terrain
            // space. The search stops at the first match.
            if (baseclient_placement_Find(content->World, id, content, out)) return true;
        }
    return false;
}

// One row of the table below: a world id and the outpost id that belongs to it, both small enough
// for 16 bits.
struct baseclient_placement_Outpost {
    std::int16_t world;
    std::int16_t outpost;
};

// Covers the world ids 18 to 54, each once. OutpostIdOfWorld searches it from the front, so the
// order of the rows doesn't matter.
constexpr baseclient_placement_Outpost baseclient_placement_Outposts[] = {
    {27, 4006}, {23, 4028}, {28, 4031}, {26, 4047}, {22, 4049}, {19, 4052}, {24, 4066}, {25, 4067}, {21, 4069},
    {18, 4071}, {20, 4073}, {45, 4090}, {31, 4105}, {44, 4111}, {48, 4112}, {37, 4128}, {43, 4132}, {32, 4143},
    {36, 4147}, {38, 4149}, {42, 4151}, {47, 4153}, {49, 4155}, {50, 4156}, {29, 4164}, {30, 4165}, {39, 4167},
    {41, 4168}, {40, 4171}, {46, 4175}, {53, 4189}, {52, 4194}, {34, 4204}, {35, 4205}, {33, 4207}, {51, 4212},
    {54, 4056}};
// A row lost or added by accident stops the build.
static_assert(std::size(baseclient_placement_Outposts) == 37);

// The copy is needed because Receive takes a writable pointer while v is const; whatever the
// player writes there doesn't reach the caller. Without a player nothing happens.
void baseclient_placement_Send(CTRLACTOR* player, std::uint32_t id, const float v[3]) {
    float copy[3] = {v[0], v[1], v[2]};
    if (player) player->Receive(id, sizeof copy, copy);
}

}  // namespace

// Sweeps a box 30 wide, 30 deep and 15 high from the point down 8000 units, and returns the place
// where it hits. On failure out holds the starting point, so a caller may ignore the result and
// still have a usable position.
bool BASECLIENT::DropToGround(const float from[3], float out[3]) const {
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
    kvWorld* engineWorld = context.worldManager ? context.worldManager->GetEngineWorld() : nullptr;
    if (!engineWorld) return false;
    // The lower face of the box is at height 0, so the swept point is at its bottom and not in its
    // middle.
    const kvVector3 mins{-15, 0, -15};
    const kvVector3 maxs{15, 15, 15};
    const kvVector3 start{from[0], from[1], from[2]};
    const kvVector3 end{from[0], from[1] - 8000.0f, from[2]};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(engineWorld, &mins, &maxs, &start, &end, 67, Collision_TestModels, 0, nullptr, nullptr, &hit))
        return false;
    out[0] = hit.Impact.X;
    out[1] = hit.Impact.Y;
    out[2] = hit.Impact.Z;
    return true;
}

// Works in two stages: it chooses a base point and base angles from the kind of change, then adds
// the offset stored in change, corrects the height and sends the result to the player. Two ways
// out come earlier: no place was found, or the server was asked for one.
bool BASECLIENT::PlacePlayerInNewWorld() {
    CONSOLE* console = context.console;
    const auto print = [console](const char* text) {
        if (console) console->Printf("%s", text);
    };
    const auto printPoint = [console](const char* format, const float p[3]) {
        if (console) console->Printf(format, static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]));
    };
    print("Processing new PlayerPos");
    WORLDMGR* current = context.worldManager;
    // The player is not moved on this path, and the zone text appears only if the kind of zone has
    // changed. The result is true, as on the other paths.
    const auto notFound = [&]() {
        print("New World entity not found");
        ShowZoneText(false);
        return true;
    };

    float base[3] = {0, 0, 0};
    float baseAngles[3] = {0, 0, 0};
    if (change.kind != 0) {
        // Kinds above 4 have no entry in kRequests and must leave before it is indexed.
        if (change.kind > 4) return notFound();
        if (InSession()) {
            // In a session the player is first put on the ground below start position 0, or at the
            // origin if there is none. The server is then sent the request, and the placement
            // further down is skipped.
            float start[3] = {0, 0, 0};
            if (const kvVector3* p = current ? current->GetStartPos(0) : nullptr) {
                const float at[3] = {p->X, p->Y, p->Z};
                DropToGround(at, start);
            }
            baseclient_placement_Send(player, CtrlMessage::MoveTo, start);
            static constexpr std::uint16_t kRequests[5] = {0, 9, 8, 11, 16};
            // One type byte, the 16-bit request and the 32-bit value, low bytes first. Kind 3 with
            // value 5 gives 18 0B 00 05 00 00 00 in hex.
            BYTE request[7] = {24};
            request[1] = static_cast<BYTE>(kRequests[change.kind]);
            request[2] = static_cast<BYTE>(kRequests[change.kind] >> 8);
            for (int i = 0; i < 4; ++i) request[3 + i] = static_cast<BYTE>(change.value >> (8 * i));
            SendToServer(request, sizeof request, 6);
            return true;
        }
        // Without a session the position of the actor named by change.value becomes the base. If
        // that actor doesn't exist the base stays at the origin.
        if (change.kind == 3) {
            if (BASEWORLDACTOR* actor = current ? current->GetActor(change.value) : nullptr) {
                const kvVector3& p = actor->GetPosition();
                base[0] = p.X;
                base[1] = p.Y;
                base[2] = p.Z;
            }
            baseclient_placement_Send(player, CtrlMessage::MoveTo, base);
        }
    } else if (change.resetPosition) {
        // Base and angles stay zero on this path, so change.position is used as absolute
        // coordinates.
        print("Pos reset");
        printPoint("Pos reset: %i %i %i", change.position);
    } else {
        baseclient_placement_WorldChange found;
        bool have = false;
        // On a terrain the change points are spread over the worlds placed on it, and each has to
        // be searched; otherwise there is a single engine world.
        if (current && current->HasTerrain())
            have = baseclient_placement_FindOnTerrain(current->GetTerrain(), change.targetEntity, &found);
        else if (current)
            have = baseclient_placement_Find(current->GetEngineWorld(), change.targetEntity, nullptr, &found);
        if (have) {
            print("new entity found");
            const float origin[3] = {found.origin.X, found.origin.Y, found.origin.Z};
            printPoint("New entity pos : %i %i %i", origin);
            std::memcpy(base, origin, sizeof base);
            baseAngles[0] = found.angles.X;
            baseAngles[1] = found.angles.Y;
            baseAngles[2] = found.angles.Z;
        } else {
            print("no worldchange entity found, using random startpos");
            // A world always has one start position; an empty world's is only the origin.
            const int count = current ? current->GetStartPosCount() : 0;
            // The test of count also guards the remainder, as dividing by zero would fail.
            const kvVector3* p = count > 0 ? current->GetStartPos(crt::rand() % count) : nullptr;
            if (!p) return notFound();
            const float at[3] = {p->X, p->Y, p->Z};
            DropToGround(at, base);
            // Only the heading about Y is random, from 0 to 359 degrees; the player stays upright.
            baseAngles[1] = static_cast<float>(crt::rand() % 360);
        }
    }

    float point[3];
    // The offset is turned with the target before the base is added, so the player leaves the new
    // point on the matching side. A heading of 90 turns the offset (0, 0, 10) into (10, 0, 0), and
    // a base of (500, 0, 0) then gives (510, 0, 0).
    RotateXYZ(baseAngles, change.position, point);
    for (int i = 0; i < 3; ++i) point[i] += base[i];
    printPoint("New Pos : %i %i %i", point);
    if (change.resetPosition && current && current->GetTerrain()) {
        float probe[3] = {point[0], point[1], point[2]};
        // The command works on a copy, of which only the height is taken back. The 0.01 puts the
        // player just above it.
        kvTerrain_Command(current->GetTerrain(), 16, sizeof probe, probe);
        point[1] = probe[1] + 0.01f;
    }
    if (kvWorld* engineWorld = current ? current->GetEngineWorld() : nullptr) {
        const kvVector3 start{point[0], point[1] + 64.0f, point[2]};
        // The ray starts 64 above the point. In a session it ends at the point, so the player can
        // be raised but not lowered; otherwise it goes 64 further down. At height 100 it runs from
        // 164 to 100, or to 36.
        const kvVector3 end{point[0], InSession() ? point[1] : point[1] - 64.0f, point[2]};
        kvVector3 impact{0, 0, 0};
        kvWorld_CollisionPlane plane{};
        if (kvWorld_RayCollision(engineWorld, &start, &end, Collision_TestModels, &impact, &plane, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr)) {
            // Keeps the player 8 units clear of the surface, along its normal. A level floor hit
            // at height 100 gives 108.
            point[0] = impact.X + 8.0f * plane.Normal.X;
            point[1] = impact.Y + 8.0f * plane.Normal.Y;
            point[2] = impact.Z + 8.0f * plane.Normal.Z;
            printPoint("Fixed : %i %i %i", point);
        }
    }
    baseclient_placement_Send(player, CtrlMessage::MoveTo, point);
    const float still[3] = {0, 0, 0};
    // Speed left over from the old world would carry the player away from the place just chosen.
    baseclient_placement_Send(player, CtrlMessage::SetVelocity, still);
    float angles[3];
    // The direction of the target and the turn kept in change are added axis by axis.
    for (int i = 0; i < 3; ++i) angles[i] = baseAngles[i] + change.angles[i];
    baseclient_placement_Send(player, CtrlMessage::SetAngles, angles);
    // Forced, so the text also appears when the new world has the same kind of zone as the old
    // one.
    ShowZoneText(true);
    return true;
}

// Brings the different world ids onto one range of outpost ids. 2006 stays 2006, 4006 becomes
// 2006, and world 27 also becomes 2006 through its table entry 4006. An id that fits none of these
// is returned unchanged.
std::int32_t BASECLIENT::OutpostIdOfWorld(std::int32_t worldId) {
    if (worldId >= 2001 && worldId <= 3999) return worldId;
    if (worldId >= 4001 && worldId <= 5999) return worldId - 2000;
    for (const auto& entry : baseclient_placement_Outposts)
        if (entry.world == worldId) return entry.outpost - 2000;
    return worldId;
}

// The tests are in order of precedence, so a render mode of 1 decides before flags, outposts or
// the world's definition are looked at.
std::int32_t BASECLIENT::ZoneKind() const {
    if (context.renderMode == 1) return 6;
    // The setting is a float and is compared with 1 within a small tolerance. Both it and the flag
    // must hold.
    if (std::fabs(GPS::Entry29.Get(1.0f) - 1.0f) <= 0.001f && (context.worldFlags & 0x10)) return 0;
    if (FindOutpostDef(OutpostIdOfWorld(currentWorldId))) return 5;
    const Def::WorldInfo* row = FindWorldInfoDef(currentWorldId);
    const std::int32_t kind = row ? static_cast<std::int32_t>(row->Type) : -1;
    // A Type below 1 and a missing definition both give -1, so a result of 0 can come only from
    // the flag test above.
    return kind < 1 ? -1 : kind;
}

// An unforced call shows something only when the kind differs from the last one recorded, so
// repeated calls in one zone stay quiet.
void BASECLIENT::ShowZoneText(bool force) {
    const std::int32_t kind = ZoneKind();
    if (!force && kind == lastZoneKind) return;
    // The fallback for kind -1. The flag 0x400 goes before the kind, and kinds 0 to 6 pick
    // consecutive texts from ZoneText on.
    WORD index = ZoneTextOther;
    if (context.worldFlags & 0x400)
        index = ZoneTextSpecial;
    else if (kind >= 0 && kind <= 6)
        index = static_cast<WORD>(ZoneText + kind);
    const char* text = context.texts ? context.texts->GetText(index, TextGroup) : nullptr;
    if (text && context.controlledActor) {
        // The record is a local that is handed over by address for the length of this call.
        HUDTEXTRECORD record{HUDTEXT_ZONE, text};
        context.controlledActor->ProcessMessage(WAMSG_HUDTEXT, sizeof record, &record);
    }
    // Recorded even when there was no text or no actor to show it to.
    lastZoneKind = kind;
}

// Draws the scrolling columns and moves each by one step per drawn frame, so their speed follows
// the frame rate and not the clock.
void BASECLIENT::DrawLoadingBars() {
    struct Column {
        // Pixels per frame; negative moves the column up.
        signed char step;
        std::int32_t y;
        std::int32_t grey;
    };
    // Kept for the life of the process, as the bars keep scrolling across screens.
    static Column columns[LoadingBarColumns];
    static std::int32_t builtFor = 0;  // the screen height they were placed on
    // Before the screen has its size there is nothing to draw on. Columns placed on a
    // screen of another height are placed anew: on a very low one they would all start at
    // one row and scroll in step for good.
    if (ScreenHeight <= 0) return;
    const std::int32_t height = ScreenHeight;
    if (builtFor != height) {
        for (Column& column : columns) {
            column.step = -20;
            // Starting rows run from 20 to height + 19, the same range the scrolling keeps to.
            column.y = crt::rand() % height + 20;
            column.grey = crt::rand() % 255;
        }
        builtFor = height;
    }
    kvBitmap* bar = TextureRef(LoadingBarTexture);
    GFXUTIL gfx(context.engineManager);
    const std::int32_t width = ScreenWidth / LoadingBarColumns;
    for (int i = 0; i < LoadingBarColumns; ++i) {
        Column& column = columns[i];
        const float grey = static_cast<float>(column.grey);
        const float colour[4] = {grey, grey, grey, 20.0f};
        // The left edge is computed from i each time, so the rounding of the column width doesn't
        // add up across the screen. Without the texture the columns still move on.
        if (bar) gfx.DrawBitmap(bar, i * ScreenWidth / LoadingBarColumns, column.y, 1.0f, width, ScreenHeight * 6 / 16,
                                colour, 0);
        column.y += column.step;
        // A column leaving at the top comes back at the bottom: with a height of 768, a y of 30
        // moves to 10 and then to 10 + 748 = 758.
        if (column.y < 20) column.y += -20 + ScreenHeight;
        // Scrolled on screens of other heights, a column may lie far above or below this
        // one: it comes back onto it rather than staying out of sight.
        if (column.y < 20 || column.y >= ScreenHeight + 20) column.y = 20 + ((column.y - 20) % height + height) % height;
    }
}

// Fills the full height of the screen and centres the picture. A negative left edge means that
// both sides are cut off equally.
void BASECLIENT::DrawLoadingPicture(std::uint32_t) {
    kvBitmap* picture = TextureRef(LoadingPictureTexture);
    if (!picture) return;
    const std::int32_t pictureHeight = kvBitmap_Height(picture);
    // The height is the divisor below; without a usable one the view stays black.
    if (pictureHeight <= 0) return;
    // The picture's own proportions are widened by 16 / 9, so a square file fills a wide screen:
    // 1024 x 1024 at a height of 1080 is drawn 1920 wide. The 64-bit product keeps the
    // multiplications from overflowing.
    const std::int32_t width = static_cast<std::int32_t>(static_cast<std::int64_t>(ScreenHeight) * 16 / 9 *
                                                         kvBitmap_Width(picture) / pictureHeight);
    static constexpr float kWhite[4] = {255, 255, 255, 255};
    GFXUTIL(context.engineManager).DrawBitmap(picture, (ScreenWidth - width) / 2, 0, 1.0f, width, ScreenHeight, kWhite, 0);
}
