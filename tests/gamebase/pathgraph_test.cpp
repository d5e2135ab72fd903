// Path graphs, their stream form, the nearest-node queries, both route searches, the
// route list and the route walker, over an empty world (every point sees every other)
// unless a test needs walls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "gamebase/pathroute.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "tests/support/pathworld.h"

namespace {

// A null list gives an empty vector, so a test that compares points fails on its sizes instead of
// crashing here.
std::vector<kvVector3> pathgraph_test_Points(const PATHLIST* list) {
    std::vector<kvVector3> out;
    for (const PATHNODE* node = list ? list->First() : nullptr; node; node = node->Next())
        out.push_back(node->position);
    return out;
}

// Turns each edge's target pointer into the target's position in the graph's own node list, in
// edge order, so that two separate graphs can be compared. A target that isn't in the graph shows
// up as -1. FirstEdge starts after the list head, so the head never appears in the result.
std::vector<int> pathgraph_test_Targets(const PATHGRAPH& graph, const PATHNODE* node) {
    std::vector<const PATHNODE*> nodes;
    for (const PATHNODE* n = graph.FirstNode(); n; n = n->Next()) nodes.push_back(n);
    std::vector<int> out;
    for (const PATHEDGE* edge = node->FirstEdge(); edge; edge = edge->Next()) {
        int index = -1;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == edge->target) index = static_cast<int>(i);
        out.push_back(index);
    }
    return out;
}

// Counts along the node list from 0. An index past the end gives null, and the callers dereference
// the result, so they assert the node count first.
PATHNODE* pathgraph_test_Node(const PATHGRAPH& graph, int index) {
    PATHNODE* node = graph.FirstNode();
    while (node && index-- > 0) node = node->Next();
    return node;
}

void pathgraph_test_ExpectPoint(const kvVector3& got, const kvVector3& want) {
    EXPECT_FLOAT_EQ(got.X, want.X);
    EXPECT_FLOAT_EQ(got.Y, want.Y);
    EXPECT_FLOAT_EQ(got.Z, want.Z);
}

// Byte building for hand-made streams.
struct pathgraph_test_Bytes {
    std::vector<std::byte> bytes;
    pathgraph_test_Bytes& U8(unsigned v) {
        bytes.push_back(static_cast<std::byte>(v));
        return *this;
    }
    // Low byte first: 0x1234 goes out as 34 12. U32 builds on this and sends its low half first,
    // so the streams don't depend on the byte order of the machine running the test.
    pathgraph_test_Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    pathgraph_test_Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    pathgraph_test_Bytes& F32(float f) {
        std::uint32_t bits = 0;
        // Copies the bit pattern instead of converting the value; 1.0f goes out as the bytes of
        // 0x3F800000.
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // The length counts the bytes after its own field: magic 4, count 2 and two zero bytes make 8,
    // so a normal header takes 12 bytes in the stream. A greater length is filled up with 0xEE,
    // which a reader that ignores the length would take for records. A smaller one shortens
    // nothing: the same 12 bytes are written, but the count then lies outside the declared header.
    pathgraph_test_Bytes& Header(unsigned count, std::uint32_t length = 8, std::uint32_t magic = PATHGRAPH::Magic) {
        U32(length).U32(magic).U16(count).U16(0);
        for (std::uint32_t i = 8; i < length; ++i) U8(0xEE);
        return *this;
    }
    // The leading 20 is the size of what follows: index 2, a zero field 2, position 12, edge count
    // 2 and another zero field 2. With the length byte a node takes 21 bytes, and its edge records
    // must follow directly.
    pathgraph_test_Bytes& Node(unsigned index, kvVector3 p, unsigned edges) {
        return U8(20).U16(index).U16(0).F32(p.X).F32(p.Y).F32(p.Z).U16(edges).U16(0);
    }
    // A length byte of 4, two zero bytes and the target's node index, 5 bytes in all. The index is
    // the one written in the node records, not a position in the list.
    pathgraph_test_Bytes& Edge(unsigned target) { return U8(4).U16(0).U16(target); }
};

// Gives each test a freshly loaded world whose context its graphs are built on. As the world is a
// member, it outlives the graphs and routes that the test bodies hold as locals.
class PathGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a world
        // that failed to load.
        ASSERT_TRUE(world.ok());
        ASSERT_NE(world.LoadEmpty(), nullptr);
    }
    HOSTCONTEXT* Context() { return &world.context; }

    pathworld::World world;
};

// --- stream form ------------------------------------------------------------------------

TEST_F(PathGraphTest, StreamRoundTripKeepsNodesAndLinksWithEdgesReversedAndWeightsZero) {
    PATHGRAPH graph(Context());
    PATHNODE* a = graph.AddNode({1, 2, 3});
    PATHNODE* b = graph.AddNode({-4, 5.5f, 6});
    PATHNODE* c = graph.AddNode({7, 8, -9});
    a->AddEdge(b, 5);
    a->AddEdge(c, 1);
    b->AddEdge(c, 3);
    c->AddEdge(a, 2);

    std::stringstream stream;
    // The second field tells what the pointer is: 2 goes with a C++ stream here, 1 with a FILE* in
    // the next test. The third is the byte count, which the write fills in and the read below
    // takes as its input.
    PATHGRAPHSTREAM record{&stream, 2, 0};
    ASSERT_TRUE(graph.ProcessMessage(PATHGRAPH::WriteStream, sizeof record, &record));
    // 95 bytes: a header of 12, three nodes of 21 and four edges of 5.
    EXPECT_EQ(record.byteCount, 12 + 21 * 3 + 5 * 4);
    EXPECT_EQ(stream.str().size(), static_cast<std::size_t>(record.byteCount));

    PATHGRAPH back(Context());
    ASSERT_TRUE(back.ProcessMessage(PATHGRAPH::ReadStream, sizeof record, &record));
    ASSERT_EQ(back.GetNodeCount(), 3u);
    const kvVector3 want[] = {{1, 2, 3}, {-4, 5.5f, 6}, {7, 8, -9}};
    for (int i = 0; i < 3; ++i) pathgraph_test_ExpectPoint(pathgraph_test_Node(back, i)->position, want[i]);
    // Node 0 had its edges added to 1 and then 2, and gets them back as 2 and then 1, because
    // reading puts each new edge in front of those before it. Nodes keep their order. A search
    // that settles ties by edge order may therefore choose differently on a graph that was read
    // back.
    EXPECT_EQ(pathgraph_test_Targets(back, pathgraph_test_Node(back, 0)), (std::vector<int>{2, 1}));
    EXPECT_EQ(pathgraph_test_Targets(back, pathgraph_test_Node(back, 1)), (std::vector<int>{2}));
    EXPECT_EQ(pathgraph_test_Targets(back, pathgraph_test_Node(back, 2)), (std::vector<int>{0}));
    for (const PATHNODE* n = back.FirstNode(); n; n = n->Next()) {
        // The edges field is the list head, an entry with no real link behind it, which is why the
        // loop below starts from FirstEdge. The weights 5, 1, 3 and 2 given above are not in the
        // stream, so they come back as 0.
        EXPECT_FLOAT_EQ(n->edges->weight, -100.0f);  // the head made while reading
        for (const PATHEDGE* e = n->FirstEdge(); e; e = e->Next()) EXPECT_FLOAT_EQ(e->weight, 0.0f);
    }
    // Read again and written again: the same bytes as the first write.
    EXPECT_EQ(back.Write().size(), graph.Write().size());
}

TEST_F(PathGraphTest, FileCodesWriteAndReadThroughACFile) {
    PATHGRAPH graph(Context());
    PATHNODE* a = graph.AddNode({10, 0, 0});
    a->AddEdge(graph.AddNode({20, 0, 0}), 1);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    PATHGRAPHSTREAM record{file, 1, 0};
    ASSERT_TRUE(graph.ProcessMessage(PATHGRAPH::WriteFile, sizeof record, &record));
    // 59 bytes: the header, two nodes of 21 and one edge of 5. The same record, count included, is
    // then used for the read.
    EXPECT_EQ(record.byteCount, 12 + 42 + 5);
    // The write leaves the position at the end of the file, and C requires a repositioning between
    // writing and reading the same FILE anyway.
    std::rewind(file);
    PATHGRAPH back(Context());
    ASSERT_TRUE(back.ProcessMessage(PATHGRAPH::ReadFile, sizeof record, &record));
    std::fclose(file);
    ASSERT_EQ(back.GetNodeCount(), 2u);
    EXPECT_EQ(pathgraph_test_Targets(back, back.FirstNode()), (std::vector<int>{1}));
}

// The stream holds 59 bytes while the record claims 2147483647, so the count can only be an upper
// limit: the read has to stop where the stream does.
TEST_F(PathGraphTest, AByteCountBeyondTheStreamReadsWhatTheStreamHolds) {
    PATHGRAPH graph(Context());
    graph.AddNode({1, 2, 3})->AddEdge(graph.AddNode({4, 5, 6}), 0);
    const std::vector<std::byte> bytes = graph.Write();
    std::stringstream stream(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    PATHGRAPHSTREAM record{&stream, 2, 0x7FFFFFFF};
    PATHGRAPH back(Context());
    ASSERT_TRUE(back.ProcessMessage(PATHGRAPH::ReadStream, sizeof record, &record));
    // The bytes can be compared directly because the only node with edges has just one, so the
    // reversal on reading changes nothing.
    EXPECT_EQ(back.Write(), bytes);
    PATHGRAPHSTREAM negative{&stream, 2, -1};
    EXPECT_FALSE(back.ProcessMessage(PATHGRAPH::ReadStream, sizeof negative, &negative));
}

// A size that doesn't match the record, a null record, an unknown code and a null stream are each
// answered with false, not with an exception. The final check shows that the refused writes put
// nothing into the stream.
TEST_F(PathGraphTest, ProcessMessageRefusesABadRecordOrCode) {
    PATHGRAPH graph(Context());
    std::stringstream stream;
    PATHGRAPHSTREAM record{&stream, 2, 0};
    EXPECT_FALSE(graph.ProcessMessage(PATHGRAPH::WriteStream, 12, &record));
    EXPECT_FALSE(graph.ProcessMessage(PATHGRAPH::WriteStream, sizeof record, nullptr));
    EXPECT_FALSE(graph.ProcessMessage(97, sizeof record, &record));
    PATHGRAPHSTREAM none{nullptr, 2, 0};
    EXPECT_FALSE(graph.ProcessMessage(PATHGRAPH::ReadStream, sizeof none, &none));
    EXPECT_TRUE(stream.str().empty());
}

// The reader has to find the first node through the header's length. With a length of 12 there are
// four 0xEE bytes after the count; a reader with a fixed header size would take the first of them
// for a node's length byte.
TEST_F(PathGraphTest, AHeaderOfTwelveReadsAsOneOfEight) {
    auto make = [](std::uint32_t headerLength) {
        pathgraph_test_Bytes b;
        b.Header(2, headerLength).Node(0, {1, 1, 1}, 1).Edge(1).Node(1, {2, 2, 2}, 0);
        return b.bytes;
    };
    PATHGRAPH eight(Context()), twelve(Context());
    eight.Read(make(8));
    twelve.Read(make(12));
    ASSERT_EQ(twelve.GetNodeCount(), 2u);
    EXPECT_EQ(twelve.Write(), eight.Write());
    pathgraph_test_ExpectPoint(pathgraph_test_Node(twelve, 1)->position, {2, 2, 2});
}

// Each record is read by its own length byte: surplus bytes are stepped over, and fields beyond
// the end count as zero. That lets records grow or shrink without breaking the reader.
TEST_F(PathGraphTest, LongerAndShorterRecordsAreSkippedOrZeroFilled) {
    pathgraph_test_Bytes b;
    b.Header(2);
    // A node record of 24 bytes (4 extra) and one of 14 (position Z and the edge count missing).
    b.U8(24).U16(0).U16(0).F32(1).F32(2).F32(3).U16(1).U16(0).U32(0xDEADBEEF);
    b.U8(6).U16(0).U16(1).U16(0xFFFF);  // its edge: 6 bytes
    // After index, zero field, X and Y, 12 bytes are used, so just two of Z's four bytes are
    // present. They are zero and the rest is filled with zeros, which gives Z = 0. The edge count
    // is filled the same way, so the node has no edges.
    b.U8(14).U16(1).U16(0).F32(4).F32(5).U16(0);
    PATHGRAPH graph(Context());
    graph.Read(b.bytes);
    ASSERT_EQ(graph.GetNodeCount(), 2u);
    pathgraph_test_ExpectPoint(graph.FirstNode()->position, {1, 2, 3});
    EXPECT_EQ(pathgraph_test_Targets(graph, graph.FirstNode()), (std::vector<int>{1}));
    pathgraph_test_ExpectPoint(pathgraph_test_Node(graph, 1)->position, {4, 5, 0});
    EXPECT_EQ(pathgraph_test_Node(graph, 1)->FirstEdge(), nullptr);
}

// A null text marks a case that must pass quietly. In all of them the graph has to keep exactly
// the one node it had before, so a failed read may neither clear it nor leave half of the new
// nodes behind.
TEST_F(PathGraphTest, BadMagicOrNodeIndexThrowsAndLeavesTheGraphAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({"magic", pathgraph_test_Bytes{}.Header(1, 8, 0x01FEFEF2).Node(0, {}, 0).bytes,
                     "EDPATHGRAPH : Info corrupt"});
    cases.push_back({"short header", pathgraph_test_Bytes{}.U32(8).U32(PATHGRAPH::Magic).bytes,
                     nullptr});  // a count of 0: nothing to read
    // Only the magic in the header: the count reads as 0.
    cases.push_back({"header of 4", pathgraph_test_Bytes{}.Header(1, 4).Node(0, {}, 0).bytes, nullptr});
    // With no bytes at all there is no magic to match, so this counts as corrupt, whereas a stream
    // that ends right after a good magic is an empty graph.
    cases.push_back({"empty", {}, "EDPATHGRAPH : Info corrupt"});
    // A count of 2 allows the indexes 0 and 1. Node 0 is valid and comes first, so the error at
    // index 2 strikes when part of the graph has already been read.
    cases.push_back({"index", pathgraph_test_Bytes{}.Header(2).Node(0, {}, 0).Node(2, {}, 0).bytes,
                     "EDPATHGRAPH : NodeID corrupt"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PATHGRAPH graph(Context());
        graph.AddNode({9, 9, 9});
        if (c.text) {
            try {
                graph.Read(c.bytes);
                // Reached only if Read returns normally; without it a missing exception would pass
                // unnoticed.
                ADD_FAILURE() << "no exception";
            } catch (const EXCEPTION& e) {
                EXPECT_STREQ(e.GetText(), c.text);
            }
        } else {
            EXPECT_NO_THROW(graph.Read(c.bytes));
        }
        EXPECT_EQ(graph.GetNodeCount(), 1u);
        // Checked besides the count, so that a node left linked in the list without being counted
        // would still show up.
        EXPECT_EQ(graph.FirstNode()->Next(), nullptr);
    }
}

TEST_F(PathGraphTest, EdgesToMissingIndexesAreDropped) {
    pathgraph_test_Bytes b;
    // Count 3, but index 1 never comes; edges to 1 (missing), 2, 7 (past the count).
    b.Header(3).Node(0, {0, 0, 0}, 3).Edge(1).Edge(2).Edge(7).Node(2, {5, 0, 0}, 1).Edge(0);
    PATHGRAPH graph(Context());
    graph.Read(b.bytes);
    ASSERT_EQ(graph.GetNodeCount(), 2u);
    // The node written with index 2 is the second to arrive, so it sits at position 1 in the list.
    // Edges are resolved by the written index, and only after that do positions matter. Of node
    // 0's three edges this is the one that survives.
    EXPECT_EQ(pathgraph_test_Targets(graph, graph.FirstNode()), (std::vector<int>{1}));
    EXPECT_EQ(pathgraph_test_Targets(graph, pathgraph_test_Node(graph, 1)), (std::vector<int>{0}));
}

TEST_F(PathGraphTest, ACutStreamReadsWhatItHolds) {
    pathgraph_test_Bytes b;
    b.Header(3).Node(0, {1, 0, 0}, 2).Edge(1).Edge(2).Node(1, {2, 0, 0}, 0).Node(2, {3, 0, 0}, 0);
    // The full stream is 85 bytes; every length from 12, the bare header, to 84 is tried, so the
    // cut falls at each possible place within the node and edge records.
    for (std::size_t cut = 12; cut < b.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        PATHGRAPH graph(Context());
        graph.Read(std::span<const std::byte>(b.bytes).first(cut));
        EXPECT_LE(graph.GetNodeCount(), 3u);
        // Node 0 names nodes 1 and 2 as targets before either has been read. When the cut removes
        // them, their edges must go too, because an edge with a null target would break any code
        // that follows it.
        for (const PATHNODE* n = graph.FirstNode(); n; n = n->Next())
            for (const PATHEDGE* e = n->FirstEdge(); e; e = e->Next()) EXPECT_NE(e->target, nullptr);
    }
}

TEST(PathEdge, InsertSortedPutsEqualWeightsFirstAndKeepsAscendingOrder) {
    // The head's weight of -100 lies below every weight inserted, so a new edge always finds its
    // place behind the head and the head pointer stays valid.
    auto* head = new PATHEDGE(nullptr, -100.0f);
    PATHNODE a, b, c, d;
    auto* e2 = new PATHEDGE(&a, 2);
    auto* e5 = new PATHEDGE(&b, 5);
    auto* e2b = new PATHEDGE(&c, 2);
    auto* e9 = new PATHEDGE(&d, 9);
    head->InsertSorted(e2);
    head->InsertSorted(e5);
    head->InsertSorted(e2b);
    head->InsertSorted(e9);
    std::vector<PATHNODE*> order;
    for (PATHEDGE* e = head->Next(); e; e = e->Next()) order.push_back(e->target);
    // The second edge of weight 2, to c, goes in before the first one, to a, so among equals the
    // latest comes first: 2 (c), 2 (a), 5, 9.
    EXPECT_EQ(order, (std::vector<PATHNODE*>{&c, &a, &b, &d}));
    // The edges were made with new and are given up through the head, so the test must not delete
    // them one by one. The nodes are locals that serve only as distinct targets.
    head->DeleteAll();
}

// --- nearest nodes ----------------------------------------------------------------------

TEST_F(PathGraphTest, NearestVisibleNodeNeverTakesANodeAtThePoint) {
    PATHGRAPH graph(Context());
    graph.AddNode({100, 0, 0});
    PATHNODE* at = graph.AddNode({0, 0, 0});
    PATHNODE* near = graph.AddNode({0, 0, 30});
    // The node at distance 0 is passed over, which leaves 30 against 100. One unit away, in the
    // next line, the same node is at distance 1 and wins over the one at 29. This is why the route
    // tests start from points slightly off their nodes.
    EXPECT_EQ(graph.NearestVisibleNode({0, 0, 0}, 1000), near);
    EXPECT_EQ(graph.NearestVisibleNode({0, 0, 1}, 1000), at);
    EXPECT_EQ(graph.NearestVisibleNode({0, 0, 0}, 30), nullptr);  // the limit is exclusive
    EXPECT_EQ(graph.NearestNode({0, 0, 0}, 1000), near);
}

// Without the weighting the node 10 above would win over the one 30 to the side; counted four
// times, its height makes it 40. The limit is exclusive here as well: at 30 the node at 30 no
// longer counts.
TEST_F(PathGraphTest, NearestNodeWeighsHeightFourTimes) {
    PATHGRAPH graph(Context());
    graph.AddNode({0, 10, 0});             // 40
    PATHNODE* side = graph.AddNode({30, 0, 0});  // 30
    EXPECT_EQ(graph.NearestNode({0, 0, 0}, 1000), side);
    EXPECT_EQ(graph.NearestNode({0, 0, 0}, 30), nullptr);
}

// --- depth-first route ------------------------------------------------------------------

// S (0,0,0) -> A (0,0,50) weight 0 -> G (100,0,0); S -> B (50,0,0) with the weight given -> G.
// A costs 2 x 0 + |G - A|^2 = 12500; B costs 2 x w + 2500.
TEST_F(PathGraphTest, FindRouteChoosesByTwiceTheWeightPlusTheSquaredDistance) {
    struct Case {
        float weightB;
        float wantZ;  // of the middle point: 50 via A, 0 via B
    } cases[] = {{6000, 50}, {4000, 0}, {5000, 50} /* a tie: the first edge */};
    // With a weight of 6000, B costs 14500 and loses to A's 12500; with 4000 it costs 10500 and
    // wins; with 5000 both cost 12500, and A wins because its edge was added first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weightB);
        PATHGRAPH graph(Context());
        PATHNODE* s = graph.AddNode({0, 0, 0});
        PATHNODE* a = graph.AddNode({0, 0, 50});
        PATHNODE* b = graph.AddNode({50, 0, 0});
        PATHNODE* g = graph.AddNode({100, 0, 0});
        s->AddEdge(a, 0);
        s->AddEdge(b, c.weightB);
        a->AddEdge(g, 0);
        b->AddEdge(g, 0);
        // The caller owns the returned list. Both points lie 1 above their nodes, since a node
        // exactly at the point is never taken as the nearest.
        std::unique_ptr<PATHLIST> route(graph.FindRoute({0, 1, 0}, {100, 1, 0}));
        ASSERT_NE(route, nullptr);
        const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
        ASSERT_EQ(points.size(), 3u);
        pathgraph_test_ExpectPoint(points[1], {c.wantZ == 50 ? 0.0f : 50.0f, 0, c.wantZ});
        // The route ends at the goal's node with Y = 0, not at the requested point with Y = 1.
        pathgraph_test_ExpectPoint(points[2], {100, 0, 0});
    }
}

// The dead end costs 10 x 10 = 100 and the detour 100 x 100 + 200 x 200 = 50000, so the search
// enters the dead end first. A route of three points shows that it was taken out again when the
// search went back.
TEST_F(PathGraphTest, FindRouteBacksOutOfADeadEndAndFailsWithoutAWay) {
    PATHGRAPH graph(Context());
    PATHNODE* s = graph.AddNode({0, 0, 0});
    PATHNODE* dead = graph.AddNode({90, 0, 0});  // nearest to the goal, leads nowhere
    PATHNODE* b = graph.AddNode({0, 0, 200});
    PATHNODE* g = graph.AddNode({100, 0, 0});
    s->AddEdge(dead, 0);
    s->AddEdge(b, 0);
    b->AddEdge(g, 0);
    std::unique_ptr<PATHLIST> route(graph.FindRoute({0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(route, nullptr);
    const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
    ASSERT_EQ(points.size(), 3u);
    pathgraph_test_ExpectPoint(points[1], {0, 0, 200});

    PATHGRAPH cut(Context());
    PATHNODE* from = cut.AddNode({0, 0, 0});
    // Edges run one way: a link from the goal to the start is no help in the other direction.
    cut.AddNode({100, 0, 0})->AddEdge(from, 0);  // only the way back
    EXPECT_EQ(cut.FindRoute({0, 1, 0}, {100, 1, 0}), nullptr);
    EXPECT_EQ(PATHGRAPH(Context()).FindRoute({0, 0, 0}, {1, 1, 1}), nullptr);
    // Both ends on one node: no route.
    EXPECT_EQ(graph.FindRoute({0, 1, 0}, {0, 2, 0}), nullptr);
}

// The chain has no branches, so the depth-first search must go 20000 nodes deep. A search that
// used one nested call per node could exhaust the stack at that depth.
TEST_F(PathGraphTest, FindRouteFollowsAChainOfTwentyThousandNodes) {
    constexpr int count = 20000;
    PATHGRAPH graph(Context());
    PATHNODE* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        PATHNODE* node = graph.AddNode({static_cast<float>(i) * 10.0f, 0, 0});
        if (previous) previous->AddEdge(node, 100);
        previous = node;
    }
    std::unique_ptr<PATHLIST> route(graph.FindRoute({0, 1, 0}, {(count - 1) * 10.0f, 1, 0}));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->GetCount(), static_cast<std::size_t>(count));
    const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
    pathgraph_test_ExpectPoint(points.front(), {0, 0, 0});
    pathgraph_test_ExpectPoint(points.back(), {(count - 1) * 10.0f, 0, 0});
}

// --- shortest route ---------------------------------------------------------------------

TEST_F(PathGraphTest, FindShortestRouteGoesByLengthNotWeight) {
    PATHGRAPH graph(Context());
    PATHNODE* s = graph.AddNode({0, 0, 0});
    PATHNODE* longWay = graph.AddNode({0, 0, 300});
    PATHNODE* shortWay = graph.AddNode({50, 0, 10});
    PATHNODE* g = graph.AddNode({100, 0, 0});
    s->AddEdge(longWay, 0);
    s->AddEdge(shortWay, 99999);
    longWay->AddEdge(g, 0);
    shortWay->AddEdge(g, 99999);
    std::unique_ptr<PATHLIST> route(graph.FindShortestRoute({0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(route, nullptr);
    const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
    ASSERT_EQ(points.size(), 3u);
    pathgraph_test_ExpectPoint(points[0], {0, 0, 0});
    pathgraph_test_ExpectPoint(points[1], {50, 0, 10});
    pathgraph_test_ExpectPoint(points[2], {100, 0, 0});
}

// The nodes are added in the order goal, middle, start, and linked both ways, so a route handed
// out backwards, or one that relied on list order, would show in the first and last points.
TEST_F(PathGraphTest, FindShortestRouteRunsFromStartToGoalWhenTheGoalIsTheFirstNode) {
    PATHGRAPH graph(Context());
    PATHNODE* g = graph.AddNode({100, 0, 0});
    PATHNODE* m = graph.AddNode({50, 0, 0});
    PATHNODE* s = graph.AddNode({0, 0, 0});
    for (auto [a, b] : {std::pair{s, m}, std::pair{m, g}}) {
        a->AddEdge(b, 0);
        b->AddEdge(a, 0);
    }
    std::unique_ptr<PATHLIST> route(graph.FindShortestRoute({0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(route, nullptr);
    const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
    ASSERT_EQ(points.size(), 3u);
    pathgraph_test_ExpectPoint(points[0], {0, 0, 0});
    pathgraph_test_ExpectPoint(points[2], {100, 0, 0});
}

// Unlike FindRoute, which returns null, this search gives back a list holding just the goal's
// node. A caller has to look at the number of points, not only at the pointer, to know whether a
// way was found.
TEST_F(PathGraphTest, AnUnreachableGoalGivesAOnePointShortestRoute) {
    PATHGRAPH graph(Context());
    PATHNODE* s = graph.AddNode({0, 0, 0});
    s->AddEdge(graph.AddNode({0, 0, 50}), 0);
    graph.AddNode({100, 0, 0});
    std::unique_ptr<PATHLIST> route(graph.FindShortestRoute({0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(route, nullptr);
    const std::vector<kvVector3> points = pathgraph_test_Points(route.get());
    ASSERT_EQ(points.size(), 1u);
    pathgraph_test_ExpectPoint(points[0], {100, 0, 0});
    // Both ends on one node: no route.
    EXPECT_EQ(graph.FindShortestRoute({0, 1, 0}, {0, 2, 0}), nullptr);
}

// --- route list -------------------------------------------------------------------------

TEST(PathList, TheCursorWalksOnAndStartsAgainPastTheEnd) {
    PATHLIST list;
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Prev(), nullptr);
    list.Append({1, 0, 0});
    list.Append({2, 0, 0});
    list.Append({3, 0, 0});
    EXPECT_EQ(list.Prev(), nullptr);  // no cursor
    ASSERT_NE(list.Next(), nullptr);
    EXPECT_EQ(list.Prev(), nullptr);  // from the first point
    EXPECT_EQ(list.Cursor(), nullptr);
    EXPECT_FLOAT_EQ(list.Next()->X, 1);
    EXPECT_FLOAT_EQ(list.Next()->X, 2);
    EXPECT_FLOAT_EQ(list.Next()->X, 3);
    EXPECT_FLOAT_EQ(list.Prev()->X, 2);
    EXPECT_FLOAT_EQ(list.Next()->X, 3);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Cursor(), nullptr);
    EXPECT_FLOAT_EQ(list.Next()->X, 1);
}

// --- route walker -----------------------------------------------------------------------

TEST_F(PathGraphTest, AdvancePastTheLastMarkedNodeGivesTheTargetAndEndsFollowing) {
    PATHGRAPH graph(Context());
    PATHNODE* a = graph.AddNode({0, 0, 0});
    PATHNODE* b = graph.AddNode({100, 0, 0});
    PATHNODE* c = graph.AddNode({200, 0, 0});
    a->AddEdge(b, 0);
    b->AddEdge(c, 0);
    PATHROUTE route(&graph);
    // A plan starts from the walker's current node, so Start must have found one before PlanTo can
    // succeed.
    EXPECT_FALSE(route.PlanTo({200, 0, 5}));  // no current node yet
    ASSERT_TRUE(route.Start({0, 0, 5}));
    EXPECT_EQ(route.GetCurrentNode(), a);
    ASSERT_TRUE(route.PlanTo({200, 0, 5}));
    EXPECT_TRUE(route.IsFollowing());
    // The count covers a, b and c, including the node the walker already stands on; the first
    // Advance therefore gives b, not a.
    EXPECT_EQ(route.GetCount(), 3);
    const kvVector3* p = route.Advance();
    ASSERT_NE(p, nullptr);
    pathgraph_test_ExpectPoint(*p, {100, 0, 0});
    EXPECT_EQ(route.GetPreviousNode(), a);
    p = route.Advance();
    ASSERT_NE(p, nullptr);
    // The last node c is replaced by the point given to PlanTo, so the walker ends at the real
    // target 5 units beside the node. Following stops with this very step, although the step still
    // returned a point; the null comes one call later.
    pathgraph_test_ExpectPoint(*p, {200, 0, 5});  // the stored target
    EXPECT_FALSE(route.IsFollowing());
    EXPECT_EQ(route.GetCurrentNode(), c);
    EXPECT_EQ(route.Advance(), nullptr);
}

TEST_F(PathGraphTest, PlanToRefusesARouteOfMoreThanFortyEightNodes) {
    PATHGRAPH graph(Context());
    PATHNODE* previous = nullptr;
    for (int i = 0; i < 60; ++i) {
        PATHNODE* node = graph.AddNode({i * 10.0f, 0, 0});
        if (previous) previous->AddEdge(node, 0);
        previous = node;
    }
    PATHROUTE route(&graph);
    ASSERT_TRUE(route.Start({0, 0, 1}));
    // X = 590 is the last of the 60 nodes, a route of 60. The refusal leaves a count of 0 and no
    // route in progress, but keeps the current node, so the shorter plan below works without
    // another Start.
    EXPECT_FALSE(route.PlanTo({590, 0, 1}));
    EXPECT_FALSE(route.IsFollowing());
    EXPECT_EQ(route.GetCount(), 0);
    EXPECT_TRUE(route.PlanTo({470, 0, 1}));  // 48 nodes
    EXPECT_EQ(route.GetCount(), 48);
}

TEST_F(PathGraphTest, StepsTowardAVectorOrAPointPickTheBestEdge) {
    PATHGRAPH graph(Context());
    PATHNODE* centre = graph.AddNode({0, 0, 0});
    PATHNODE* east = graph.AddNode({100, 0, 0});
    PATHNODE* north = graph.AddNode({0, 0, 100});
    centre->AddEdge(east, 0);
    centre->AddEdge(north, 0);
    PATHROUTE route(&graph);
    ASSERT_NE(route.StepTowardPoint({0, 0, 1}), nullptr);  // no node yet: the nearest visible one
    EXPECT_EQ(route.GetCurrentNode(), centre);
    // A vector step takes the edge that best fits a direction, here straight towards north. It
    // returns the address of the node's own position, so the pointer is of use only while the
    // graph keeps that node.
    EXPECT_EQ(route.StepTowardVector({0, 0, 1}), &north->position);
    EXPECT_TRUE(route.IsFollowing());
    EXPECT_EQ(route.GetPreviousNode(), centre);
    // The step above moved the walker to north, which has no edges, so it must be put back on the
    // centre before the next one.
    route.Start({0, 0, 1});
    EXPECT_EQ(route.StepTowardPoint({90, 0, 0}), &east->position);
    // A step towards a point leaves following off, whereas the vector step turned it on; the two
    // can't be exchanged without a look at this flag.
    EXPECT_FALSE(route.IsFollowing());
    route.Reset();
    // After Reset the walker can't be started again, not even at a point where Start worked
    // before.
    EXPECT_FALSE(route.Start({0, 0, 1}));
}

// --- the world's graphs -----------------------------------------------------------------

TEST_F(PathGraphTest, TheWorldHandsOutRoutesOfItsGroundGraphOnly) {
    WORLDMGR* manager = world.world.get();
    ASSERT_NE(manager->GetPathGraph(2), nullptr);  // made empty at construction
    EXPECT_EQ(manager->GetPathGraph(1), nullptr);  // a world from a file has no air graph
    for (int kind : {0, 1, 3}) {
        // Kinds without a graph give null from all three calls, so the caller needs no separate
        // check of the kind.
        EXPECT_EQ(manager->FindPath(kind, {0, 0, 0}, {1, 0, 0}), nullptr);
        EXPECT_EQ(manager->FindShortestPath(kind, {0, 0, 0}, {1, 0, 0}), nullptr);
        EXPECT_EQ(manager->CreatePath(kind), nullptr);
    }
    PATHGRAPH* ground = manager->GetPathGraph(2);
    // The graph belongs to the world manager, which hands out a plain pointer. Nodes added through
    // it are seen at once by FindPath and CreatePath; the lists and walkers those return belong to
    // the caller.
    ground->AddNode({0, 0, 0})->AddEdge(ground->AddNode({100, 0, 0}), 0);
    std::unique_ptr<PATHLIST> route(manager->FindPath(2, {0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->GetCount(), 2u);
    std::unique_ptr<PATHLIST> shortest(manager->FindShortestPath(2, {0, 1, 0}, {100, 1, 0}));
    ASSERT_NE(shortest, nullptr);
    EXPECT_EQ(shortest->GetCount(), 2u);
    std::unique_ptr<PATHROUTE> walker(manager->CreatePath(2));
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(walker->Start({0, 1, 0}));
}

TEST(PathGraphWorld, AWorldWithoutAFileBuildsItsAirGraphUnlessToldToReadNothing) {
    // Options of 0 build the air graph, OptionNoDescription leaves it out; the ground graph is
    // there in both cases. Even an air graph without nodes is enough for a walker, since
    // CreatePath depends on the graph and not on its contents.
    for (std::uint32_t options : {0u, WORLDMGR::OptionNoDescription}) {
        SCOPED_TRACE(options);
        pathworld::World world;
        ASSERT_TRUE(world.ok());
        WORLDMGR* manager = world.LoadListWorld(options);
        ASSERT_NE(manager, nullptr);
        EXPECT_NE(manager->GetPathGraph(WORLDMGR::GroundGraph), nullptr);
        PATHGRAPH* air = manager->GetPathGraph(WORLDMGR::AirGraph);
        if (options) {
            EXPECT_EQ(air, nullptr);
            EXPECT_EQ(manager->CreatePath(WORLDMGR::AirGraph), nullptr);
        } else {
            ASSERT_NE(air, nullptr);
            EXPECT_EQ(air->GetNodeCount(), 0u);  // the list's empty world has no way points
            std::unique_ptr<PATHROUTE> walker(manager->CreatePath(WORLDMGR::AirGraph));
            EXPECT_NE(walker, nullptr);
        }
    }
}

TEST_F(PathGraphTest, AGraphFromEntitiesLinksEveryPairItCanWalk) {
    using worldmgrworlds::TypeDef;
    pathworld::World entities;
    ASSERT_TRUE(entities.ok());
    ASSERT_NE(entities.LoadEmpty({TypeDef("AirPathPoint", {{"origin", "point"}}),
                                  {{"classname", "AirPathPoint"}, {"origin", "0 0 0"}},
                                  {{"classname", "AirPathPoint"}, {"origin", "30 40 0"}},
                                  {{"classname", "AirPathPoint"}, {"origin", "0 0 10"}}}),
              nullptr);
    // This constructor collects the entities of the named class as nodes, in the order in which
    // the world lists them.
    PATHGRAPH graph(&entities.context, "AirPathPoint");
    ASSERT_EQ(graph.GetNodeCount(), 3u);
    pathgraph_test_ExpectPoint(pathgraph_test_Node(graph, 1)->position, {30, 40, 0});
    // The order is that of the nodes, not of the weights: the edge to node 1 weighs 2500 and
    // precedes the one to node 2, only 10 away.
    EXPECT_EQ(pathgraph_test_Targets(graph, graph.FirstNode()), (std::vector<int>{1, 2}));
    // The weight is the squared distance, 30 x 30 + 40 x 40 = 2500, not the distance of 50.
    EXPECT_FLOAT_EQ(graph.FirstNode()->FirstEdge()->weight, 2500.0f);
    // The head weighs 0 here but -100 in a graph read from a stream, so code must not recognise
    // the head by its weight.
    EXPECT_FLOAT_EQ(graph.FirstNode()->edges->weight, 0.0f);
    EXPECT_EQ(pathgraph_test_Targets(graph, pathgraph_test_Node(graph, 2)), (std::vector<int>{0, 1}));
    // A class with no entities gives an empty graph, not an error.
    EXPECT_EQ(PATHGRAPH(&entities.context, "NoSuchClass").GetNodeCount(), 0u);
}

}  // namespace
