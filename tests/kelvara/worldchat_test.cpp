// Chat on the world client's own road: the client logs in at the loopback NetHost, joins
// the loopback world server and loads the sample world with the real controlled player
// and its HUD. "Talk" opens the chat line, the line is typed into the HUD's console as
// the window's text input hands it over, and Enter sends it through the chat parser: a
// team line reaches the world server as the channel chat control message.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "iface/baseiface.h"
#include "iface/ifacehealthinfo.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifacechatlist.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacetextbox.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"
#include "iface/sharedhudstate.h"
#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/driverscene.h"
#include "tests/support/hudconsole.h"
#include "tests/support/turnedsession.h"
#include "tests/support/worldpeer.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/worldctrlplayer.h"

// A chat line from the NetHost on a channel, into the small communication window; the
// custom channel mask and a buddy from the chat channel window to the world server.
// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldchat_test {

constexpr int kTalkAction = 50;

class WorldChat : public worldclienttest::WorldPeersClientTest {
protected:
    const testsupport::WorldControl* ChatControl() {
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (c.subType == BASECTRLPLAYER::ChannelChatSubType || c.subType == BASECTRLPLAYER::ChatSubType) {
                last = c;
                return &last;
            }
        return nullptr;
    }

    testsupport::WorldControl last;
};

TEST_F(WorldChat, ATeamLineTypedAfterTalkReachesTheWorldServerAsChannelChat) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    BASEIFACE* hud = Player()->GetHud();
    IFACECONSOLE* console = hud->GetConsole();
    ASSERT_NE(console, nullptr);
    // Before talk the chat line takes no key.
    console->InputKey('x');
    EXPECT_STREQ(console->GetInputLine()->GetText(), "");

    // The HUD shown, as the player sees it; the parser refuses a line within half a
    // second of the one before (none: the HUD clock's start).
    ASSERT_NE(Player()->GetTuning(), nullptr);
    Player()->GetTuning()->drawHud = 1;
    ASSERT_TRUE(Frames([hud] { return hud->LastDrawTime() > 1.0f; })) << hud->LastDrawTime();
    ASSERT_EQ(hud->LastDrawFlag(), 1) << "the HUD is shown";
    ASSERT_GT(g_SharedHudState ? g_SharedHudState->hudTime : -1.0f, 1.0f);
    INPUTOBJECT::SetKeyDown(kTalkAction);  // "Talk" as the input manager marks it
    ASSERT_TRUE(Frames([hud] { return hud->IsTalkActive(); }, 5000));
    console->InputText("/team all aboard");
    console->InputKey('\r');  // Enter, as the window hands the console its control keys
    const bool sent = Frames([this] { return ChatControl() != nullptr; }, 3000);
    if (!sent) {
        for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
            ADD_FAILURE() << "shown: " << line->GetText();
    }
    ASSERT_TRUE(sent) << "no chat control message";
    const testsupport::WorldControl* chat = ChatControl();
    ASSERT_EQ(chat->subType, BASECTRLPLAYER::ChannelChatSubType);
    ASSERT_GE(chat->bytes.size(), 9u);
    EXPECT_EQ(chat->bytes[4], 3) << "the team channel";
    const std::string text(reinterpret_cast<const char*>(chat->bytes.data()) + 9);
    EXPECT_EQ(text, "all aboard");
    EXPECT_EQ(chat->actor, static_cast<std::uint16_t>(Player()->GetId() & 0x3FF));
}


// Pixels of a screen rectangle whose green stands out over their red by more than the
// margin: the clan colour's glyphs (and their edges over the window's blue), not the
// window's own skin, the white or the yellow system lines.
int worldchat_test_Greener(int left, int top, int right, int bottom, int margin) {
    int count = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
        count += int((p >> 8) & 0xFF) - int((p >> 16) & 0xFF) > margin;
    return count;
}


TEST_F(WorldChat, APeersChannelLineShowsInTheChatOutputAndTheCrosshairStandsAtTheCentre) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    BASEIFACE* hud = Player()->GetHud();
    ASSERT_NE(Player()->GetTuning(), nullptr);
    Player()->GetTuning()->drawHud = 1;
    ASSERT_TRUE(Frames([hud] { return hud->LastDrawTime() > 1.0f; })) << hud->LastDrawTime();
    IFACESMALLCOMWINDOW* com = hud->smallCom;
    std::int32_t bx = 0, by = 0;
    com->GetTextBox()->AddScreenOffset(&bx, &by);
    const int right = std::min<int>(Width, bx + com->GetTextBox()->GetWidth());
    const int bottom = std::min<int>(Height, by + com->GetTextBox()->GetHeight());
    ASSERT_LT(bx, right);
    ASSERT_LT(by, bottom);
    // On this small screen the belt and the status block lie over the chat output, and the
    // status block's marks share the clan line's green.
    hud->quickAccess->SetVisible(0);
    hud->healthInfo->SetVisible(0);
    int drawn = 0;
    ASSERT_TRUE(Frames([&drawn] { return ++drawn >= 2; }));
    const int before = worldchat_test_Greener(bx, by, right, bottom, 80);

    ASSERT_TRUE(peers.NetHost().SendChat(4242, 2, 0, "Ilsa", "hello from the clan hall"));
    ASSERT_TRUE(Frames([] {
        for (const std::string& line : testsupport::HudConsoleLines())
            if (line.find("hello from the clan hall") != std::string::npos) return true;
        return false;
    })) << "the line did not reach the chat output";
    // Two more frames so the line is on the screen.
    int frames = 0;
    ASSERT_TRUE(Frames([&frames] { return ++frames >= 2; }));
    const int after = worldchat_test_Greener(bx, by, right, bottom, 80);
    EXPECT_GT(after, before + 20) << "the clan line is drawn in its colour in the window";

    // The crosshair: with it hidden the centre changes, and nothing else does.
    const std::vector<std::uint32_t> with = testsupport::ReadFramePixels(0, 0, Width, Height);
    hud->crosshair->SetVisible(0);
    frames = 0;
    ASSERT_TRUE(Frames([&frames] { return ++frames >= 2; }));
    const std::vector<std::uint32_t> without = testsupport::ReadFramePixels(0, 0, Width, Height);
    hud->crosshair->SetVisible(1);
    ASSERT_EQ(with.size(), without.size());
    int centre = 0, elsewhere = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * Width + x);
            if ((with[i] & 0xFFFFFF) == (without[i] & 0xFFFFFF)) continue;
            const bool near = std::abs(x - Width / 2) <= 80 && std::abs(y - Height / 2) <= 80;
            ++(near ? centre : elsewhere);
        }
    EXPECT_GT(centre, 10);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(WorldChat, ABuddyAndTheCustomMaskReachTheWorldServer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    BASEIFACE* hud = Player()->GetHud();
    auto control = [this](std::uint8_t subType) -> std::optional<testsupport::WorldControl> {
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (c.subType == subType) return c;
        return std::nullopt;
    };
    // The mask goes out every 10 s of the HUD's clock.
    ASSERT_TRUE(Frames([&] { return control(76).has_value(); }, 30000)) << "no custom mask";
    const testsupport::WorldControl mask = *control(76);
    ASSERT_EQ(mask.bytes.size(), 8u);
    std::uint32_t value = 0;
    std::memcpy(&value, mask.bytes.data() + 4, 4);
    EXPECT_EQ(value, 0x10007u);
    EXPECT_EQ(mask.actor, static_cast<std::uint16_t>(Player()->GetId() & 0x3FF));

    static const std::string buddy = "Vera";
    hud->comlink->AddPlayerToList(2, buddy.c_str());
    ASSERT_TRUE(Frames([&] { return control(51).has_value(); }, 5000)) << "no buddy";
    const testsupport::WorldControl added = *control(51);
    ASSERT_GE(added.bytes.size(), 6u);
    EXPECT_EQ(added.bytes[4], 2) << "the buddy list";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(added.bytes.data()) + 5), "Vera");
}

}  // namespace worldchat_test
