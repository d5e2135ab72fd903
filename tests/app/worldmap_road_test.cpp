// The world map's road in the offline client on the sample installation (in this process,
// the real engine headless, the client's own player and HUD under the fake clock): the HUD
// is asked for mode 9 as the route window's world-map button asks it, the map opens in
// front over the installed terrain picture of the screen's class, the sample world's
// square is marked by a blinking marker, no outpost list leaves the overlay off, and the
// "Exit" road back to cursor mode closes the map and lets the picture go.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceobject.h"
#include "iface/ifaceworldmapwindow.h"
#include "kelvara/baseclient.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/player/basectrlplayer.h"

namespace worldmap_road {

constexpr int kWidth = 1024, kHeight = 768;

struct Rgb {
    int r, g, b;
};
Rgb At(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    if (pixel.size() != 1) return {-1, -1, -1};
    return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
}
// The sample terrain's water (gfx/pictures.txt, #1a4a80): blue well above green, green above red.
bool Water(Rgb c) { return c.b > c.g + 40 && c.g > c.r + 40; }
// The marker's red disc (its centre is a white cross) over the land's green. The client's
// output curve brightens the frame, so colours are told apart by their channels' order.
bool Marked(Rgb c) { return c.r > 180 && c.r > c.g + 60 && c.r > c.b + 60; }

// The two questions the map asks the host, passed to the client screen as the running
// host passes what it does not answer itself: the current world (10105) and the server
// cache's blocks (5100). Nothing else reaches the client through it.
class ScreenHost : public BASEHOST {
public:
    ScreenHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (!screen || (id != HostMessage::ClientWorldId && id != ClientMessage::CacheLookup)) return false;
        return screen->Receive(id, size, data);
    }
    LOCALRECEIVER* screen = nullptr;
};
ScreenHost& TheScreenHost() {
    static ScreenHost* host = [] {
        auto* made = new ScreenHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class WorldMapRoad : public testsupport::OfflineClientTest {
protected:
    WorldMapRoad() : OfflineClientTest("Kelvara World Map Road Test", kWidth, kHeight) {}

    void TearDown() override {
        if (client) client->GetContext()->host = savedHost;
        TheScreenHost().screen = nullptr;
        OfflineClientTest::TearDown();
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        HOSTCONTEXT* context = client->GetContext();
        ASSERT_EQ(GetIFACEContext(), context) << "the HUD works on the client's context";
        savedHost = context->host;
        TheScreenHost().screen = client.get();
        context->host = &TheScreenHost();
    }

    BASEHOST* savedHost = nullptr;

    // Frames until the state holds, at most limit of them.
    template <class State>
    bool FramesUntil(State&& state, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (state()) return true;
            Frame();
            if (HasFatalFailure()) return false;
        }
        return state();
    }
};

TEST_F(WorldMapRoad, Mode9ShowsTheInstalledTerrainWithTheSampleWorldMarkedAndExitClosesIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // What the installation's control.ini sets ("set ctrl_renderhud 1"); nothing runs it here.
    ASSERT_NE(player->GetTuning(), nullptr);
    player->GetTuning()->drawHud = 1;
    BASEIFACE* hud = player->GetHud();
    IFACEWORLDMAPWINDOW* map = hud->worldMap;
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->IsOpen());

    hud->SetHudMode(HudMode::WorldMap);
    ASSERT_TRUE(FramesUntil([&] { return hud->GetEnteredMode() == HudMode::WorldMap; }, 20))
        << hud->GetEnteredMode() << " " << hud->GetHudMode();
    ASSERT_TRUE(map->IsOpen());
    EXPECT_EQ(hud->Windows().front(), static_cast<IFACEWINDOW*>(map)) << "in front of every window";
    const IFACEWORLDMAPWINDOW::Terrain chosen = IFACEWORLDMAPWINDOW::TerrainFor(ScreenWidth, ScreenHeight);
    EXPECT_EQ(map->GetTerrainFile(), chosen.file);
    ASSERT_TRUE(map->HasTerrain()) << chosen.file << " through the installation's path resolver";
    // The sample world's Maps row: (400, 200) of 640 x 480.
    ASSERT_EQ(map->GetMarkerX(), 400);
    ASSERT_EQ(map->GetMarkerY(), 200);

    const RECT place = IFACEWORLDMAPWINDOW::PlaceFor(ScreenWidth, ScreenHeight);
    const int w = place.right - place.left, h = place.bottom - place.top;
    const int left = (ScreenWidth - chosen.width) / 2, top = (ScreenHeight - chosen.height) / 2;
    const int mx = place.left + 400 * w / 640 + 6, my = place.top + 200 * h / 480 + 6;
    // The marker blinks by the second: wait (bounded, by the fake clock) for both states.
    const auto shown = [&](int x, int y) {
        const Rgb c = At(x, y);
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    };
    ASSERT_TRUE(FramesUntil([&] { return Marked(At(mx, my)); }, 200))
        << "the sample world is marked: " << shown(mx, my) << " at " << mx << "," << my << " on " << ScreenWidth << "x"
        << ScreenHeight << "; corner " << shown(left + 10, top + 10) << " last draw " << hud->LastDrawTime();
    EXPECT_TRUE(Water(At(left + 10, top + 10))) << "the terrain's water in its corner";
    EXPECT_TRUE(Water(At(left + chosen.width - 12, top + chosen.height - 12)));
    ASSERT_TRUE(FramesUntil([&] { return !Marked(At(mx, my)); }, 200)) << "the marker blinks";
    EXPECT_FALSE(map->FactionsOn() || map->CitiesOn() || map->SectorsOn());

    // "Exit" in mode 9 asks for cursor mode: the map closes and gives its picture back.
    // Without the host's input manager, Escape typed stands for "Exit".
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    ASSERT_TRUE(FramesUntil([&] { return hud->GetEnteredMode() == HudMode::Cursor; }, 20));
    EXPECT_FALSE(map->IsOpen());
    EXPECT_FALSE(map->HasTerrain());
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_FALSE(Water(At(left + 10, top + 10)) && Water(At(left + chosen.width - 12, top + chosen.height - 12)))
        << "the terrain is gone with the map";
}

}  // namespace worldmap_road
