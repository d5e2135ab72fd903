// The client's route answers (local messages 10108 and 10109): where the controlled
// player should walk to reach a destination, from the route table across worlds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gamebase/worldroutemgr.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/fake_clock.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

class RouteClient : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    WORLDROUTEMGRDEF& Routes() { return *routes; }
};

// The player is made without an installation: it works in a folder of its own, where its
// offline character is kept.
class BaseClientRoutes : public testfiles::OwnWorkingFolderTest {
protected:
    void SetUp() override {
        // World 1 holds a terminal (kind 5, id 9) and an exit (kind 1) to world 2 at x 10;
        // world 2 holds an item stand (kind 6, id 3).
        const float terminal[3] = {100, 0, 50};
        const float exit[3] = {10, 0, 0};
        const float stand[3] = {-40, 8, 0};
        client.Routes().AddEntity(1, terminal, 5, 9);
        client.Routes().AddEntity(1, exit, 1, 2);
        client.Routes().AddEntity(2, stand, 6, 3);
        client.currentWorldId = 1;
        player.SetPosition(kvVector3{90, 2, 50});
        client.SetPlayer(&player);
    }
    void TearDown() override { client.SetPlayer(nullptr); }

    testsupport::FakeClock clock;
    HOSTCONTEXT host{};
    RouteClient client{&host};
    WORLDCTRLPLAYER player{nullptr, 1, STANDINRECORD{}, 0.0f, 1};
};

TEST_F(BaseClientRoutes, ARouteRequestAnswersTheTargetOrTheExitAndWhetherThePlayerIsThere) {
    struct Case {
        const char* what;
        std::int32_t type, id;
        float horizontal, vertical;
        bool answered;
        BYTE arrived;
        float point[3];
        std::int32_t resultA, resultB;
    };
    const Case cases[] = {
        {"this world by id", 1, 1, 0, 0, true, 1, {90, 2, 50}, -1, -1},
        {"this world's terminal, in reach", 5, 9, 15, 5, true, 1, {100, 0, 50}, -1, 1},
        {"too far on the ground", 5, 9, 5, 5, true, 0, {100, 0, 50}, -1, 1},
        {"too far in height", 5, 9, 15, 1, true, 0, {100, 0, 50}, -1, 1},
        {"in the next world: its exit", 6, 3, 1000, 1000, true, 0, {10, 0, 0}, 2, 2},
        {"nowhere", 7, 7, 1000, 1000, false, 0, {0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLIENTROUTEREQUEST request{};
        request.destinationType = c.type;
        request.destinationId = c.id;
        request.horizontalTolerance = c.horizontal;
        request.verticalTolerance = c.vertical;
        ASSERT_EQ(client.Receive(ClientMessage::RouteQuery, sizeof request, &request), c.answered);
        if (!c.answered) continue;
        EXPECT_EQ(request.arrived, c.arrived);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(request.point[i], c.point[i]) << i;
        EXPECT_EQ(request.resultA, c.resultA);
        EXPECT_EQ(request.resultB, c.resultB);
    }
}

TEST_F(BaseClientRoutes, WithoutAPlayerOrWithAWrongSizeNothingIsAnswered) {
    CLIENTROUTEREQUEST request{};
    request.destinationType = 5;
    request.destinationId = 9;
    EXPECT_FALSE(client.Receive(ClientMessage::RouteQuery, sizeof request - 1, &request));
    EXPECT_FALSE(client.Receive(ClientMessage::RouteQuery, sizeof request, nullptr));
    client.SetPlayer(nullptr);
    EXPECT_FALSE(client.Receive(ClientMessage::RouteQuery, sizeof request, &request));
    WORLDROUTEQUERY query;
    EXPECT_FALSE(client.Receive(ClientMessage::RouteNextEntity, sizeof query, &query));
}

TEST_F(BaseClientRoutes, ARouteQueryIsAskedFromThePlayersWorldAndPosition) {
    WORLDROUTEQUERY query;
    query.kind = 6;
    query.id = 3;
    query.worldId = 77;  // the client puts in its own world and the player's position
    ASSERT_TRUE(client.Receive(ClientMessage::RouteNextEntity, sizeof query, &query));
    EXPECT_EQ(query.worldId, 1);
    EXPECT_FLOAT_EQ(query.position[0], 90.0f);
    EXPECT_EQ(query.nextWorld, 2);
    EXPECT_EQ(query.targetWorld, 2);
    EXPECT_FLOAT_EQ(query.point[0], 10.0f);
    EXPECT_FALSE(client.Receive(ClientMessage::RouteNextEntity, sizeof query - 4, &query));
}

}  // namespace
