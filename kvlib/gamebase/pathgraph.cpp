/*
 * Keeps a network of way points, builds it from the world or loads it, saves it and searches it
 * for routes. Nodes hang in one list behind a built-in head, and each node owns a list of one-way
 * edges; the order of the node list gives the numbers used in the saved form. Edges come either
 * from CanWalk tests between all pairs of nodes or from Read, which takes what Write made. Both
 * route searches first tie the two end points to nodes. FindRoute then leaves marks on the nodes,
 * so it clears them beforehand, while FindShortestRoute works in local tables.
 */
#include "gamebase/pathgraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <unordered_map>

#include "engine/World/collision.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/pathlist.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"

namespace {

// Magic, a 16-bit node count and two zero bytes. Write and Read must agree on these three lengths
// and on the offsets inside the records.
constexpr std::uint32_t pathgraph_HeaderLength = 8;
constexpr std::uint8_t pathgraph_NodeRecord = 20;
constexpr std::uint8_t pathgraph_EdgeRecord = 4;
constexpr std::uint32_t pathgraph_OpenContents = 0x0C000000;
constexpr std::int32_t pathgraph_CollideFlags = 10;
constexpr float pathgraph_Far = 999999.0f;

// Little-endian reading over the bytes of a stream. A read past the end yields 0 for
// the missing bytes and counts as the end.
class pathgraph_Reader {
public:
    explicit pathgraph_Reader(std::span<const std::byte> bytes) : bytes(bytes) {}
    std::size_t Left() const { return bytes.size() - pos; }
    void Skip(std::size_t n) { pos += n < Left() ? n : Left(); }
    // The next record of length bytes as a zero-padded copy of `want` bytes; the rest of
    // a longer record is skipped.
    std::vector<std::byte> Record(std::size_t length, std::size_t want) {
        std::vector<std::byte> out(want, std::byte{0});
        // A stored length of 24 with 20 wanted copies 20 bytes and skips 24; a stored 12 copies 12
        // and leaves the last 8 zero. Records may thus grow or shrink and still be read.
        const std::size_t take = std::min({length, want, Left()});
        if (take) std::memcpy(out.data(), bytes.data() + pos, take);
        Skip(length);
        return out;
    }
    std::uint8_t U8() {
        if (!Left()) return 0;
        return static_cast<std::uint8_t>(bytes[pos++]);
    }

private:
    // Only a view: the bytes must outlive the reader.
    std::span<const std::byte> bytes;
    std::size_t pos = 0;
};

// Does not check the range. The callers pass records that were padded to their full length, so the
// fixed offsets lie inside.
std::uint16_t pathgraph_U16(const std::vector<std::byte>& r, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(r[at]) | static_cast<unsigned>(r[at + 1]) << 8);
}
std::uint32_t pathgraph_U32(const std::vector<std::byte>& r, std::size_t at) {
    return static_cast<std::uint32_t>(pathgraph_U16(r, at)) | static_cast<std::uint32_t>(pathgraph_U16(r, at + 2)) << 16;
}
float pathgraph_F32(const std::vector<std::byte>& r, std::size_t at) {
    const std::uint32_t bits = pathgraph_U32(r, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void pathgraph_Put8(std::vector<std::byte>& out, std::uint8_t v) { out.push_back(static_cast<std::byte>(v)); }
void pathgraph_Put16(std::vector<std::byte>& out, std::uint16_t v) {
    pathgraph_Put8(out, static_cast<std::uint8_t>(v));
    pathgraph_Put8(out, static_cast<std::uint8_t>(v >> 8));
}
void pathgraph_Put32(std::vector<std::byte>& out, std::uint32_t v) {
    pathgraph_Put16(out, static_cast<std::uint16_t>(v));
    pathgraph_Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void pathgraph_PutF32(std::vector<std::byte>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    pathgraph_Put32(out, bits);
}

float pathgraph_Manhattan(const kvVector3& a, const kvVector3& b) {
    return std::fabs(a.X - b.X) + std::fabs(a.Y - b.Y) + std::fabs(a.Z - b.Z);
}

kvWorld* pathgraph_World(HOSTCONTEXT* context) {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

// The entity's "origin" point; false when its type has none that fits its data.
bool pathgraph_EntityOrigin(const kvEntity* entity, kvVector3* out) {
    if (!entity || !entity->Type || !entity->Data) return false;
    const kvEntity_Field* field = kvEntityType_FindField(entity->Type, "origin");
    // All three floats must fit into the entity's data. They are copied bytewise, since the offset
    // need not be aligned for a float.
    if (!field || field->Offset < 0 || field->Offset + 12 > entity->Type->DataLength) return false;
    std::memcpy(&out->X, entity->Data.get() + field->Offset, 4);
    std::memcpy(&out->Y, entity->Data.get() + field->Offset + 4, 4);
    std::memcpy(&out->Z, entity->Data.get() + field->Offset + 8, 4);
    return true;
}

}  // namespace

namespace pathgraph_detail {

float Distance2(const kvVector3& a, const kvVector3& b) {
    const float x = b.X - a.X, y = b.Y - a.Y, z = b.Z - a.Z;
    return x * x + y * y + z * z;
}

// Ranks neighbours by twice the edge weight plus the squared distance left to the goal: weight 100
// with 400 left costs 600 and loses to weight 250 with 50 left, which costs 550. On a tie the
// earlier edge wins. Null means every neighbour is marked or there are none.
PATHNODE* BestUnmarked(const PATHNODE* node, const kvVector3& goal) {
    PATHNODE* best = nullptr;
    float bestCost = 0;
    for (PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next()) {
        if (!edge->target || edge->target->mark) continue;
        const float cost = 2.0f * edge->weight + Distance2(goal, edge->target->position);
        if (!best || cost < bestCost) {
            best = edge->target;
            bestCost = cost;
        }
    }
    return best;
}

}  // namespace pathgraph_detail

// Call it on the list's head, whose own weight is not compared. An edge goes in front of others of
// equal weight, so edges that all weigh 0 end up in the reverse of their insertion order.
void PATHEDGE::InsertSorted(PATHEDGE* edge) {
    LIST* at = this;
    while (at->next && static_cast<PATHEDGE*>(at->next)->weight < edge->weight) at = at->next;
    at->InsertAfter(edge);
}

// The node owns its edges but not the nodes they lead to. Edges of other nodes that point here are
// not cleared, so nodes are deleted together with the whole graph.
PATHNODE::~PATHNODE() {
    if (edges) edges->DeleteAll();
}

void PATHNODE::AddEdge(PATHNODE* target, float weight) {
    // The first edge is a head without a target; it exists only to carry the list.
    if (!edges) edges = new PATHEDGE(nullptr, 0.0f);
    edges->Append(new PATHEDGE(target, weight));
}

PATHGRAPH::PATHGRAPH(HOSTCONTEXT* context) : context(context) {}

// Without a world, a class name or an entity set the graph stays empty. CanWalk needs the context,
// which is why it is set before the body runs.
PATHGRAPH::PATHGRAPH(HOSTCONTEXT* context, const char* entityClass) : context(context) {
    kvWorld* world = pathgraph_World(context);
    kvEntitySet* set = world && entityClass ? kvWorld_GetEntitySet(world, entityClass) : nullptr;
    if (!set) return;
    for (kvEntity* entity = kvEntitySet_GetNextEntity(set, nullptr); entity;
         entity = kvEntitySet_GetNextEntity(set, entity)) {
        kvVector3 origin{0, 0, 0};
        if (!pathgraph_EntityOrigin(entity, &origin)) {
            LogMessage("@WPATHGRAPH : %s entity without an origin; skipped", entityClass);
            continue;
        }
        AddNode(origin);
    }
    // Each direction is tested for itself, because CanWalk raises only its starting point and may
    // allow one way and not the other. 100 nodes take 9900 tests. The weight is the squared
    // distance.
    for (PATHNODE* a = FirstNode(); a; a = a->Next())
        for (PATHNODE* b = FirstNode(); b; b = b->Next())
            if (a != b && CanWalk(a->position, b->position, 0.0f))
                a->AddEdge(b, pathgraph_detail::Distance2(a->position, b->position));
}

PATHGRAPH::~PATHGRAPH() {
    // Deleted from the end: each node unlinks itself from its neighbours.
    while (tail != &head) {
        PATHNODE* node = tail;
        // tail must step back before the delete, as the node's links are gone afterwards. The head
        // is a member of the graph and is not deleted.
        tail = node->Prev();
        delete node;
    }
}

PATHNODE* PATHGRAPH::AddNode(const kvVector3& position) {
    auto* node = new PATHNODE(position);
    // New nodes go to the end, so they are numbered in the order they were added.
    tail->InsertAfter(node);
    tail = node;
    ++nodeCount;
    return node;
}

// Needed before each marking search: a mark left by an earlier one would hide its node from
// BestUnmarked.
void PATHGRAPH::ClearMarks() {
    for (PATHNODE* node = FirstNode(); node; node = node->Next()) node->mark = 0;
}

// Each record is preceded by its length. Two nodes linked both ways take 4 + 8 for the header, 2 *
// 21 for the nodes and 2 * 5 for the edges, 64 bytes in all. Edge weights are not stored.
std::vector<std::byte> PATHGRAPH::Write() const {
    std::unordered_map<const PATHNODE*, std::uint16_t> index;
    std::uint16_t n = 0;
    for (PATHNODE* node = FirstNode(); node; node = node->Next()) index[node] = n++;
    std::vector<std::byte> out;
    pathgraph_Put32(out, pathgraph_HeaderLength);
    pathgraph_Put32(out, Magic);
    pathgraph_Put16(out, n);
    pathgraph_Put16(out, 0);
    for (PATHNODE* node = FirstNode(); node; node = node->Next()) {
        std::uint16_t edges = 0;
        // Must skip the same edges as the writing loop below, or the count would not match the
        // records that follow.
        for (PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next())
            if (edge->target && index.count(edge->target)) ++edges;
        pathgraph_Put8(out, pathgraph_NodeRecord);
        pathgraph_Put16(out, index[node]);
        pathgraph_Put16(out, 0);
        pathgraph_PutF32(out, node->position.X);
        pathgraph_PutF32(out, node->position.Y);
        pathgraph_PutF32(out, node->position.Z);
        pathgraph_Put16(out, edges);
        pathgraph_Put16(out, 0);
        for (PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next()) {
            if (!edge->target || !index.count(edge->target)) continue;
            pathgraph_Put8(out, pathgraph_EdgeRecord);
            pathgraph_Put16(out, 0);
            pathgraph_Put16(out, index[edge->target]);
        }
    }
    return out;
}

// Adds the nodes in the bytes to the graph, behind those it already has. Numbers in the data refer
// only to nodes of the same data. Input that ends early gives the nodes read so far, and corrupt
// input throws before the graph is changed.
void PATHGRAPH::Read(std::span<const std::byte> bytes) {
    pathgraph_Reader reader(bytes);
    const std::vector<std::byte> length = reader.Record(4, 4);
    const std::vector<std::byte> header = reader.Record(pathgraph_U32(length, 0), pathgraph_HeaderLength);
    if (pathgraph_U32(header, 0) != Magic) throw EXCEPTION("EDPATHGRAPH : Info corrupt");
    const std::uint16_t count = pathgraph_U16(header, 4);

    std::vector<PATHNODE*> byIndex;
    try {
        byIndex.assign(count, nullptr);
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("EDPATHGRAPH : not enough mem");
    }
    struct Pending {
        PATHEDGE* edge;
        std::uint16_t index;
    };
    // An edge may name a node that comes later in the data, so targets are filled in after all
    // nodes have been read.
    std::vector<Pending> pending;
    std::vector<PATHNODE*> made;
    try {
        for (std::uint32_t read = 0; read < count && reader.Left() > 0; ++read) {
            const std::vector<std::byte> record = reader.Record(reader.U8(), pathgraph_NodeRecord);
            const std::uint16_t index = pathgraph_U16(record, 0);
            if (index >= count) throw EXCEPTION("EDPATHGRAPH : NodeID corrupt");
            auto* node = new PATHNODE(
                kvVector3{pathgraph_F32(record, 4), pathgraph_F32(record, 8), pathgraph_F32(record, 12)});
            made.push_back(node);
            // If two records carry the same number, edges go to the later node; the earlier one
            // still joins the graph.
            byIndex[index] = node;
            const std::uint16_t edges = pathgraph_U16(record, 16);
            for (std::uint16_t e = 0; e < edges && reader.Left() > 0; ++e) {
                const std::vector<std::byte> edge = reader.Record(reader.U8(), pathgraph_EdgeRecord);
                if (!node->edges) node->edges = new PATHEDGE(nullptr, -100.0f);
                auto* link = new PATHEDGE(nullptr, 0.0f);
                // From here on the node owns the link, so deleting the node on failure frees it
                // too; pending only borrows the pointer. The weight stays 0, so on a loaded graph
                // BestUnmarked goes by the distance to the goal alone.
                node->edges->InsertSorted(link);
                pending.push_back({link, pathgraph_U16(edge, 2)});
            }
        }
    } catch (...) {
        for (PATHNODE* node : made) delete node;  // not yet linked into the graph
        throw;
    }
    for (const Pending& p : pending) {
        // The slot is null when the data ended before that node: with a count of 3 and two nodes
        // read, an edge to the third is dropped.
        PATHNODE* target = p.index < count ? byIndex[p.index] : nullptr;
        if (target) {
            p.edge->target = target;
        } else {
            LogMessage("@WPATHGRAPH : edge to missing node %u dropped", p.index);
            delete p.edge;
        }
    }
    // The graph takes the nodes only now, when nothing more can be found corrupt.
    for (PATHNODE* node : made) {
        tail->InsertAfter(node);
        tail = node;
        ++nodeCount;
    }
}

// The size check stands in for a type check on data. byteCount is set by a write and must be given
// for a read. False covers a bad record, an unknown code or a failed write, while corrupt data
// leaves Read as an EXCEPTION.
bool PATHGRAPH::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    if (size != static_cast<std::int32_t>(sizeof(PATHGRAPHSTREAM)) || !data) return false;
    auto* record = static_cast<PATHGRAPHSTREAM*>(data);
    if (!record->stream) return false;
    switch (code) {
        case WriteFile:
        case WriteStream: {
            const std::vector<std::byte> bytes = Write();
            bool written = false;
            if (code == WriteFile) {
                written = std::fwrite(bytes.data(), 1, bytes.size(), static_cast<FILE*>(record->stream)) == bytes.size();
            } else {
                // The void pointer must have been made from a std::iostream pointer. One made from
                // a derived stream may hold a different address, and this cast cannot adjust it.
                auto* stream = static_cast<std::iostream*>(record->stream);
                stream->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                written = static_cast<bool>(*stream);
            }
            if (!written) {
                LogMessage("@EPATHGRAPH : writing the graph failed");
                return false;
            }
            record->byteCount = static_cast<std::int32_t>(bytes.size());
            return true;
        }
        case ReadFile:
        case ReadStream: {
            if (record->byteCount < 0) return false;
            // In blocks: the count comes from the file, and a short stream is read as far
            // as it goes without first making room for all it claims.
            std::vector<std::byte> bytes;
            const std::size_t wanted = static_cast<std::size_t>(record->byteCount);
            while (bytes.size() < wanted) {
                const std::size_t at = bytes.size();
                // A count of 150000 is read as 65536, 65536 and 18928 bytes.
                const std::size_t block = std::min<std::size_t>(wanted - at, 65536);
                bytes.resize(at + block);
                std::size_t got = 0;
                if (code == ReadFile) {
                    got = std::fread(bytes.data() + at, 1, block, static_cast<FILE*>(record->stream));
                } else {
                    auto* stream = static_cast<std::iostream*>(record->stream);
                    stream->read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(block));
                    got = static_cast<std::size_t>(stream->gcount());
                }
                // Cut back to what arrived, so that no filler zeros are parsed as records.
                bytes.resize(at + got);
                if (got < block) break;
            }
            Read(bytes);
            return true;
        }
        default:
            return false;
    }
}

// Tests the straight line between two points and, when stepHeight is above 0, also the ground
// beneath it. Models with a game object, such as doors, do not block as long as the line comes out
// of them before its end. Without a world nothing can be walked.
bool PATHGRAPH::CanWalk(const kvVector3& from, const kvVector3& to, float stepHeight) const {
    kvWorld* world = pathgraph_World(context);
    if (!world) return false;
    kvVector3 start = from;
    float raise = 50.0f;
    // Each pass through a moving model starts beyond it; the distance left shrinks every time.
    for (int pass = 0; pass < 64; ++pass) {
        kvContentsInfo contents{};
        const bool open = kvWorld_GetContents(world, &start, &probeMins, &probeMaxs, pathgraph_CollideFlags, 0,
                                              nullptr, nullptr, &contents) &&
                          (contents.Contents & pathgraph_OpenContents) != 0;
        // Only the near end is raised, so the ray slopes down to the far point and passes over low
        // obstacles close to the start.
        const kvVector3 rayStart{start.X, start.Y + raise, start.Z};
        kvCollisionInfo hit{};
        if (!kvWorld_Collision(world, nullptr, nullptr, &rayStart, &to, Collision_SolidMask, pathgraph_CollideFlags, 0,
                               nullptr, nullptr, &hit)) {
            // With stepHeight 0, as all callers in this code pass it, a free line is enough.
            if (stepHeight <= 0.0f || open) return true;
            const kvVector3 delta{to.X - start.X, to.Y - start.Y, to.Z - start.Z};
            const float length = std::sqrt(delta.X * delta.X + delta.Y * delta.Y + delta.Z * delta.Z);
            float previous = 0.0f;
            // The line is sampled every 10 units: a length of 35 gives samples at 0, 10, 20 and
            // 30. Length 0 gives a single sample.
            for (float at = 0.0f; at <= length; at += 10.0f) {
                const float f = length > 0.0f ? at / length : 0.0f;
                const kvVector3 sample{start.X + delta.X * f, start.Y + delta.Y * f, start.Z + delta.Z * f};
                const kvVector3 below{sample.X, sample.Y - 2.0f * stepHeight, sample.Z};
                kvCollisionInfo ground{};
                if (!kvWorld_Collision(world, &probeMins, &probeMaxs, &sample, &below, Collision_SolidMask,
                                       pathgraph_CollideFlags, 0, nullptr, nullptr, &ground))
                    return false;
                // Heights are relative to the start, and each is compared with the sample before
                // it. With stepHeight 20 the run 0, 15, 30 passes and 0, 25 fails, so a long
                // gentle slope is fine.
                const float height = ground.Impact.Y - start.Y;
                if (std::fabs(height - previous) > stepHeight) return false;
                previous = height;
            }
            return true;
        }
        // Plain world geometry, or a model that no game object stands behind, ends the walk.
        if (!hit.Model || !hit.Model->UserData) return false;
        // Through a door or lift: on past its inside, then test again from there.
        kvVector3 direction{to.X - hit.Impact.X, to.Y - hit.Impact.Y, to.Z - hit.Impact.Z};
        float left = std::sqrt(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z);
        if (left <= 0.0f) return false;
        direction = {direction.X / left, direction.Y / left, direction.Z / left};
        kvVector3 point = hit.Impact;
        bool freed = false;
        while (left > 0.0f) {
            kvContentsInfo inside{};
            // No contents at this point means the probe box is out of the model.
            if (!kvWorld_GetContents(world, &point, &probeMins, &probeMaxs, pathgraph_CollideFlags, 0, nullptr, nullptr,
                                     &inside)) {
                freed = true;
                break;
            }
            point = {point.X + direction.X * 10.0f, point.Y + direction.Y * 10.0f, point.Z + direction.Z * 10.0f};
            left -= 10.0f;
        }
        // The line ended before it left the model, so the far point lies inside it or right behind
        // it.
        if (!freed || left <= 0.0f) return false;
        start = point;
        raise += 50.0f;
    }
    return false;
}

// Tries nodes from near to far and gives up after ten blocked ones, since each try costs a full
// CanWalk. Null if no node within the limit can be reached.
PATHNODE* PATHGRAPH::NearestVisibleNode(const kvVector3& point, float limit) const {
    float rejected = 0.0f;
    for (int attempt = 0; attempt < 10; ++attempt) {
        PATHNODE* best = nullptr;
        float bestDistance = 0.0f;
        for (PATHNODE* node = FirstNode(); node; node = node->Next()) {
            const float d = pathgraph_Manhattan(point, node->position);
            // Only distances beyond the last rejected one count, which moves the search outward
            // without a list of failures. Of nodes at 30, 50, 50 and 80, a block at the first 50
            // also passes over the second, and 80 is next.
            if (d < limit && d > rejected && (!best || d < bestDistance)) {
                best = node;
                bestDistance = d;
            }
        }
        if (!best) return nullptr;
        if (CanWalk(point, best->position, 0.0f)) return best;
        rejected = bestDistance;
    }
    return nullptr;
}

// Ignores walls and counts height four times: a node 30 above costs 120 and loses to one 100 away
// on the same level.
PATHNODE* PATHGRAPH::NearestNode(const kvVector3& point, float limit) const {
    PATHNODE* best = nullptr;
    float bestDistance = 0.0f;
    for (PATHNODE* node = FirstNode(); node; node = node->Next()) {
        const float d = std::fabs(4.0f * (node->position.Y - point.Y)) + std::fabs(node->position.X - point.X) +
                        std::fabs(node->position.Z - point.Z);
        if (d < limit && d > 0.0f && (!best || d < bestDistance)) {
            best = node;
            bestDistance = d;
        }
    }
    return best;
}

// Finds a way, not necessarily the shortest. The caller owns the list. Null means an end has no
// visible node, both ends share one node, or the nodes are not connected.
PATHLIST* PATHGRAPH::FindRoute(const kvVector3& from, const kvVector3& to) {
    PATHNODE* start = NearestVisibleNode(from, pathgraph_Far);
    PATHNODE* goal = NearestVisibleNode(to, pathgraph_Far);
    if (!start || !goal || start == goal) return nullptr;
    ClearMarks();
    auto* list = new PATHLIST;
    // The search reports each node it enters and each it backs out of, so the list always mirrors
    // the current path and holds the whole route when the goal is found.
    const bool found = MarkingSearch(start, goal, std::numeric_limits<std::size_t>::max(),
                                     [list](PATHNODE* node, bool joins) {
                                         if (joins)
                                             list->Append(node->position);
                                         else
                                             list->RemoveLast();
                                     });
    if (found) return list;
    delete list;
    return nullptr;
}

PATHLIST* PATHGRAPH::FindShortestRoute(const kvVector3& from, const kvVector3& to) const {
    PATHNODE* start = NearestVisibleNode(from, pathgraph_Far);
    // An end point with no visible node falls back on the nearest one, even behind a wall.
    if (!start) start = NearestNode(from, pathgraph_Far);
    PATHNODE* goal = NearestVisibleNode(to, pathgraph_Far);
    if (!goal) goal = NearestNode(to, pathgraph_Far);
    if (!start || !goal || start == goal) return nullptr;

    std::vector<PATHNODE*> nodes;
    nodes.reserve(nodeCount);
    for (PATHNODE* node = FirstNode(); node; node = node->Next()) nodes.push_back(node);
    // The tables need the origin in slot 0. If the goal already holds that slot, the search runs
    // from the goal, and the list is built the other way round at the end.
    const bool exchanged = nodes[0] == goal;
    PATHNODE* origin = exchanged ? goal : start;
    PATHNODE* end = exchanged ? start : goal;
    std::unordered_map<const PATHNODE*, std::size_t> index;
    for (std::size_t i = 0; i < nodes.size(); ++i) index[nodes[i]] = i;
    const std::size_t o = index[origin];
    std::swap(nodes[0], nodes[o]);
    // Both moved nodes need their new slots in the index, or edges would update the wrong rows.
    index[nodes[0]] = 0;
    index[nodes[o]] = o;

    constexpr std::int32_t infinity = 0x40000000;
    const std::size_t n = nodes.size();
    std::vector<std::int32_t> distance(n, infinity);
    std::vector<std::int32_t> predecessor(n, -1);
    std::vector<std::uint8_t> visited(n, 0);
    distance[0] = 0;
    for (;;) {
        std::size_t u = n;
        // Picks the nearest node not yet done by a plain scan, so the whole search takes about n *
        // n steps: 250000 for 500 nodes.
        for (std::size_t i = 0; i < n; ++i)
            if (!visited[i] && (u == n || distance[i] < distance[u])) u = i;
        if (u == n) break;
        visited[u] = 1;
        for (PATHEDGE* edge = nodes[u]->FirstEdge(); edge; edge = edge->Next()) {
            if (!edge->target) continue;
            const auto found = index.find(edge->target);
            if (found == index.end()) continue;
            // Integer costs: out-of-range lengths (far or broken positions) count as infinity.
            const double length = std::sqrt(static_cast<double>(
                pathgraph_detail::Distance2(nodes[u]->position, edge->target->position)));
            // Fractions are cut off, so 12.9 costs 12. A NaN fails the first comparison and also
            // becomes infinity; converting it or an oversized length to an integer would be
            // undefined.
            const std::int32_t cost = length >= 0.0 && length < infinity ? static_cast<std::int32_t>(length) : infinity;
            // Two infinities add up to 0x80000000, too much for 32 bits, hence the wider sum. From
            // a node that was not reached the sum is at least infinity, so it never improves
            // anything.
            const std::int64_t through = static_cast<std::int64_t>(distance[u]) + cost;
            if (through < distance[found->second]) {
                distance[found->second] = static_cast<std::int32_t>(through);
                predecessor[found->second] = static_cast<std::int32_t>(u);
            }
        }
    }

    auto* list = new PATHLIST;
    const std::size_t e = index[end];
    // end is never in slot 0, so a missing predecessor means it was not reached; the list then
    // holds its position alone.
    if (predecessor[e] < 0) {
        list->Append(end->position);
        return list;
    }
    // The walk back runs end..origin: prepended it reads origin..end.
    for (std::int32_t at = static_cast<std::int32_t>(e); at >= 0; at = predecessor[at]) {
        // After an exchange the walk back begins at the real start and ends at the goal, so
        // appending already gives the right order.
        if (exchanged)
            list->Append(nodes[at]->position);
        else
            list->Prepend(nodes[at]->position);
        if (at == 0) break;
    }
    return list;
}
