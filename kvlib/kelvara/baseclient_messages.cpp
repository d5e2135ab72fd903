// The client screen's answers to local messages, and the world change a change point
// requests.
#include <bit>
#include <cmath>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/worldmgr.h"
#include "gamebase/worldroutemgr.h"
#include "host/commandparser.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "kelvara/baseclient.h"
#include "kelvara/globaldatabase.h"
#include "net/gamenetmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Writes the low byte first whatever the byte order of the machine, and needs no alignment: 0x1234
// becomes 34 12.
void baseclient_messages_PutU16(BYTE* p, std::uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Same order as the 16-bit form: 258 becomes 02 01 00 00.
void baseclient_messages_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Angles are held in degrees throughout; RotateXYZ converts them here for the sine and cosine.
constexpr float baseclient_messages_Radians = 3.14159265358979f / 180.0f;

}  // namespace

// Turns v about X, then Y, then Z. The order is part of the meaning, since the same angles applied
// in another order give another point. With angles (0, 90, 0) the vector (0, 0, 1) becomes (1, 0,
// 0).
void BASECLIENT::RotateXYZ(const float angles[3], const float v[3], float out[3]) {
    float x = v[0], y = v[1], z = v[2];
    const float ax = angles[0] * baseclient_messages_Radians;
    const float ay = angles[1] * baseclient_messages_Radians;
    const float az = angles[2] * baseclient_messages_Radians;
    // About X.
    float t = y * std::cos(ax) - z * std::sin(ax);
    // Needs the y from before this turn, which is why the new one waits in t until the next line.
    // The other two turns work the same way.
    z = y * std::sin(ax) + z * std::cos(ax);
    y = t;
    // About Y.
    t = x * std::cos(ay) + z * std::sin(ay);
    z = -x * std::sin(ay) + z * std::cos(ay);
    x = t;
    // About Z.
    t = x * std::cos(az) - y * std::sin(az);
    y = x * std::sin(az) + y * std::cos(az);
    x = t;
    // Written only after the inputs have been read, so out may be the same array as v.
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Dispatches by id and answers through data, in place, where a message has an answer. Sizes are
// compared with the expected structure before most casts. False can mean an unknown id, a wrong
// size, a missing object or a failed lookup, but some messages that only set a flag also return
// false after doing their work.
bool BASECLIENT::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    try {
        switch (id) {
            case 160:
            case 1001:
            case 1013:
            case 4008:
            case 4022:
            // These ids go to the player unchanged, and without a player the answer is false.
            case 4030: return player && player->Receive(id, static_cast<std::int32_t>(size), data);
            // RenderFrame still syncs visuals while this is off, but begins no frame.
            case ClientMessage::RenderOff: renderEnabled = false; return false;
            case ClientMessage::RenderOn: {
                if (size != 1 || !data) return false;
                renderEnabled = true;
                BYTE shown[16] = {};
                // The first word is 1 for a non-zero byte and 2 for zero; the other twelve bytes
                // stay zero.
                baseclient_messages_PutU32(shown, *static_cast<const BYTE*>(data) ? 1u : 2u);
                if (player) player->Receive(CtrlMessage::MenuShown, sizeof shown, shown);
                return true;
            }
            case ClientMessage::CacheLookup: {
                if (size != sizeof(CLIENTCACHELOOKUP) || !data) return false;
                auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
                // The lookup writes the data pointer and the length into the caller's structure,
                // and its result is the answer.
                return serverCache->Lookup(lookup->category, lookup->id, &lookup->data, &lookup->length, -1);
            }
            case ClientMessage::CacheRequest: {
                if (size != sizeof(GLOBALDBREQUEST) || !data) return false;
                const auto* request = static_cast<const GLOBALDBREQUEST*>(data);
                // The message is one type byte, two 16-bit values and a 32-bit id, 1 + 2 + 2 + 4 =
                // 9 bytes. Category 2 with id 258 gives 18 06 00 02 00 02 01 00 00 in hex.
                BYTE message[9] = {24};
                baseclient_messages_PutU16(message + 1, 6);
                baseclient_messages_PutU16(message + 3, request->category);
                baseclient_messages_PutU32(message + 5, request->id);
                SendToServer(message, sizeof message, 4);
                return true;
            }
            case ClientMessage::CacheRemove: {
                if (size != sizeof(GLOBALDBREQUEST) || !data) return false;
                const auto* request = static_cast<const GLOBALDBREQUEST*>(data);
                serverCache->Remove(request->category, request->id);
                return true;
            }
            case ClientMessage::ConsoleVarChanged: {
                const char* name = static_cast<const char*>(data);
                // The name must end within size bytes before strcmp may read it; without the
                // terminator the comparison would run past the buffer.
                if (name && size > 0 && std::memchr(name, 0, size) && context.commandParser) {
                    if (std::strcmp(name, "gfx_fogcolor") == 0 && context.worldManager) {
                        // The colour travels in the bit pattern of the variable's value as a float.
                        const auto bits =
                            std::bit_cast<std::uint32_t>(static_cast<float>(context.commandParser->GetVariable(name)));
                        // Bits 16 to 23 come first, then 8 to 15, 0 to 7, and the top byte last. A
                        // variable of 1.0 has the pattern 0x3F800000 and so gives 128, 0, 0 and
                        // 63.
                        FOGCONTROLLER::ColourBlock colour{0,
                                                          {static_cast<float>((bits >> 16) & 0xFF),
                                                           static_cast<float>((bits >> 8) & 0xFF),
                                                           static_cast<float>(bits & 0xFF),
                                                           static_cast<float>((bits >> 24) & 0xFF)}};
                        context.worldManager->ControlFog(6, sizeof colour, &colour);
                    } else if (std::strcmp(name, "net_showstats") == 0) {
                        showStatistics = context.commandParser->GetVariable(name) > 0.0;
                    }
                }
                // The world is told of a changed variable whichever name it was, including the two
                // handled above.
                if (context.worldManager)
                    context.worldManager->ProcessMessage(id, static_cast<std::int32_t>(size), data);
                return true;
            }
            case ClientMessage::WorldChangeRequest: {
                if (size != sizeof(WORLDCHANGEREQUEST) || !data) return false;
                // A repeated request is reported as handled but changes nothing, so the running
                // change keeps its target. ChangeUncommitted makes requests count again.
                if (change.committed) return true;  // a change is under way
                WORLDCHANGEREQUEST request;
                // Copied out of the caller's buffer, so its alignment doesn't matter.
                std::memcpy(&request, data, sizeof request);
                return RequestWorldChange(request);
            }
            case ClientMessage::WorldMessage:
                if (size != 8 || !context.worldManager) return false;
                context.worldManager->ProcessMessage(id, static_cast<std::int32_t>(size), data);
                return true;
            case ClientMessage::ChangeArmed: changeArmed = true; return false;
            case ClientMessage::ChangeUncommitted: change.committed = false; return false;
            case ClientMessage::Context: {
                if (size != 8 || !data) return false;
                // The caller receives the address of the live context, not a copy, so it sees
                // later changes and its writes are seen here. The size test of 8 matches a 64-bit
                // pointer.
                HOSTCONTEXT* mine = &context;
                std::memcpy(data, &mine, sizeof mine);
                return true;
            }
            case ClientMessage::TerminalForward:
                // This form must carry at least four bytes; TerminalForward2 is passed on at
                // whatever size it has.
                if (size < 4) return false;
                return terminal && terminal->Receive(id, size, data);
            case ClientMessage::TerminalForward2: return terminal && terminal->Receive(id, size, data);
            case ClientMessage::WorldId:
                if (size != 4 || !data) return false;
                std::memcpy(data, &currentWorldId, 4);
                return true;
            case ClientMessage::Statistics: {
                // Twelve 32-bit figures make the 48 bytes, so the size and FillStatistics must
                // change together.
                if (size != 48 || !data) return false;
                std::int32_t figures[12];
                FillStatistics(figures);
                std::memcpy(data, figures, sizeof figures);
                return true;
            }
            case ClientMessage::RouteQuery: {
                if (size != sizeof(CLIENTROUTEREQUEST) || !data) return false;
                return AnswerRouteRequest(static_cast<CLIENTROUTEREQUEST*>(data));
            }
            case ClientMessage::RouteNextEntity: {
                if (size != sizeof(WORLDROUTEQUERY) || !data || !context.controlledActor) return false;
                auto* query = static_cast<WORLDROUTEQUERY*>(data);
                const kvVector3& at = context.controlledActor->GetPosition();
                // The caller supplies the kind and id of the goal; the current world and the
                // actor's position are filled in here, over whatever the query held. The route
                // comes back in the same structure.
                query->worldId = currentWorldId;
                query->position[0] = at.X;
                query->position[1] = at.Y;
                query->position[2] = at.Z;
                return routes->FindRoute(query);
            }
            default: return false;
        }
    } catch (...) {
        // A handler that throws counts as unanswered. What it had already changed stays changed.
        LogMessage("@WCLIENT : local message %u failed", id);
        return false;
    }
}

// The position in the array is the only label a figure has, so readers depend on this order. The
// network figures are 0 when there is no session manager.
bool BASECLIENT::FillStatistics(std::int32_t out[12]) {
    GAMENETMGR* net = context.sessionManager;
    std::int32_t recent = 0;
    for (std::int32_t count : renderHistory) recent += count;
    out[0] = framesPerSecond;
    out[1] = GetRoundTripEstimate();
    out[2] = net ? static_cast<std::int32_t>(net->GetBytesPerSecond(ServerStation)) : 0;
    out[3] = net ? net->GetDroppedMessageCount(ServerStation) : 0;
    out[4] = net ? net->GetResendCount(ServerStation) : 0;
    out[5] = net ? net->GetCorruptPacketCount(ServerStation) : 0;
    out[6] = lastProcessFrames;
    out[7] = lastRenderFrames;
    out[8] = static_cast<std::int32_t>(processDuration);
    out[9] = static_cast<std::int32_t>(endFrameDuration);
    out[10] = frameRateCap;
    // A whole-number average of the render counts, divided by the full length of the history.
    out[11] = recent / static_cast<std::int32_t>(renderHistory.size());
    return true;
}

// The return value says whether there is an answer, arrived whether the actor is at the goal. A
// missing actor or route gives false, and point and the two results are then left as the caller
// had them.
bool BASECLIENT::AnswerRouteRequest(CLIENTROUTEREQUEST* request) {
    if (!context.controlledActor) return false;
    const kvVector3 at = context.controlledActor->GetPosition();
    request->arrived = 0;
    // For destination types 1 and 2 the id is compared with the current world, so being anywhere
    // in it is enough. The actor's own position is returned as the point, and both results are -1.
    if ((request->destinationType == 1 || request->destinationType == 2) && request->destinationId == currentWorldId) {
        request->arrived = 1;
        request->point[0] = at.X;
        request->point[1] = at.Y;
        request->point[2] = at.Z;
        request->resultA = -1;
        request->resultB = -1;
        return true;
    }
    WORLDROUTEQUERY query;
    query.kind = request->destinationType;
    query.id = request->destinationId;
    query.worldId = currentWorldId;
    query.position[0] = at.X;
    query.position[1] = at.Y;
    query.position[2] = at.Z;
    if (!routes->FindRoute(&query)) return false;
    std::memcpy(request->point, query.point, sizeof query.point);
    request->resultA = query.nextWorld;
    request->resultB = query.targetWorld;
    // A nextWorld of -1 means no further world has to be entered, so the point can be compared
    // with the actor. Otherwise it is a stage on the way, and arrived stays 0 however near it is.
    if (query.nextWorld == -1) {
        // Height is Y; the tolerance on the ground is a distance in X and Z.
        const float dx = query.point[0] - at.X;
        const float dz = query.point[2] - at.Z;
        // Height and ground distance have separate tolerances, and both must hold. With dx 3 and
        // dz 4 the ground distance is 5, which still passes a tolerance of 5.
        if (std::fabs(query.point[1] - at.Y) <= request->verticalTolerance &&
            std::sqrt(dx * dx + dz * dz) <= request->horizontalTolerance)
            request->arrived = 1;
    }
    return true;
}

// Records the change for later steps; the new place is worked out by PlacePlayerInNewWorld from
// the values kept in change. With neither entity given the position is absolute; otherwise it is
// relative to the target entity.
bool BASECLIENT::RequestWorldChange(const WORLDCHANGEREQUEST& request) {
    changeArmed = true;
    change.pending = true;
    change.infoReceived = false;
    change.targetWorld = request.targetWorld;
    change.targetEntity = request.targetEntity;
    change.changeEntity = request.changeEntity;
    // Kind 0 makes PlacePlayerInNewWorld go by resetPosition or the target entity.
    change.kind = 0;
    change.sendRequest = true;
    // From here RenderFrame draws the loading animation.
    worldNotReady = true;
    change.requestTime = GetTimeMs();
    if (request.changeEntity == -1 && request.targetEntity == -1) {
        change.resetPosition = true;
        // An absolute target: it is added to a zero base later and needs no entity in the new
        // world. The player gets the angles now, the position on arrival.
        std::memcpy(change.position, request.position, sizeof change.position);
        std::memcpy(change.angles, request.angles, sizeof change.angles);
        if (player) player->Receive(CtrlMessage::SetAngles, sizeof change.angles, change.angles);
        return true;
    }
    change.resetPosition = false;
    // Overlay 1 hides the world behind the scrolling bars. A change through a change entity uses 0
    // and leaves it visible.
    change.overlayKind = request.changeEntity == -1 ? 1 : 0;
    float current[3] = {0, 0, 0};
    if (player) player->Receive(CtrlMessage::GetPosition, sizeof current, current);
    float old[3];
    // With a change entity the request's position is added to the player's. A player at (100, 0,
    // 40) and a position of (-90, 0, -40) give (10, 0, 0); with zero angles and a new entity at
    // (500, 0, 0), the player arrives at (510, 0, 0). Without a player the sum starts from zero.
    for (int i = 0; i < 3; ++i) old[i] = current[i] + (request.changeEntity == -1 ? 0.0f : request.position[i]);
    if (context.console)
        context.console->Printf("Old Pos : %i %i %i", static_cast<int>(old[0]), static_cast<int>(old[1]),
                                static_cast<int>(old[2]));
    RotateXYZ(request.angles, old, change.position);
    if (player) {
        // The player is moved to change.position at once and stopped; PlacePlayerInNewWorld moves
        // it again.
        player->Receive(CtrlMessage::MoveTo, sizeof change.position, change.position);
        float still[3] = {0, 0, 0};
        player->Receive(CtrlMessage::SetVelocity, sizeof still, still);
    }
    // The request's turn is added to what change.angles already holds. Without a change entity the
    // angles stay as they are.
    if (request.changeEntity != -1)
        for (int i = 0; i < 3; ++i) change.angles[i] += request.angles[i];
    if (player) player->Receive(CtrlMessage::SetAngles, sizeof change.angles, change.angles);
    return true;
}
