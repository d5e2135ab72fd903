#include "mainmenu/mainmenuproxy.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/gameclass.h"
#include "host/hostcontext.h"
#include "tests/support/logfolder.h"

namespace {

// Records its end, so the test sees the stack delete it.
class WatchedMenu : public MAINMENUPROXY {
public:
    WatchedMenu(HOSTCONTEXT* context, bool* deleted) : MAINMENUPROXY(context, true, 0), deleted(deleted) {}
    ~WatchedMenu() override { *deleted = true; }

private:
    bool* deleted;
};

// A console constructed switches the console log on: keep it in a folder of its own.
class MainMenuProxy : public ::testing::Test {
protected:
    testfiles::LogFolder folder_;
    HOSTCONTEXT context{};
};

TEST_F(MainMenuProxy, StaysOnTheStackUntilClosed) {
    bool deleted = false;
    WINUPDATELIST head(nullptr, nullptr);
    auto* menu = new WatchedMenu(&context, &deleted);
    head.InsertAfter(new WINUPDATELIST(menu, nullptr));

    for (int frame = 0; frame < 100; ++frame) ASSERT_TRUE(head.Next()->Update()) << "frame " << frame;
    EXPECT_EQ(head.Next()->screen, menu);
    EXPECT_FALSE(deleted);

    menu->Close();
    EXPECT_FALSE(head.Next()->Update());
    delete head.Next();  // what the host does with a screen that answered false
    EXPECT_TRUE(deleted);
    EXPECT_EQ(head.Next(), nullptr);
}

TEST_F(MainMenuProxy, StaysBelowAScreenPushedOnTop) {
    struct OneFrame : GAMECLASS {
        bool Update(void*) override { return false; }
    };
    bool deleted = false;
    WINUPDATELIST head(nullptr, nullptr);
    auto* menu = new WatchedMenu(&context, &deleted);
    head.InsertAfter(new WINUPDATELIST(menu, nullptr));
    head.InsertAfter(new WINUPDATELIST(new OneFrame, nullptr));

    EXPECT_FALSE(head.Next()->Update());
    delete head.Next();
    ASSERT_NE(head.Next(), nullptr);
    EXPECT_EQ(head.Next()->screen, menu);
    EXPECT_TRUE(head.Next()->Update());
    EXPECT_FALSE(deleted);
    delete head.Next();
    EXPECT_TRUE(deleted);
}

TEST_F(MainMenuProxy, KeepsItsArgumentsAndLetsTheHostOpenItsConsole) {
    MAINMENUPROXY menu(&context, true, 0);
    EXPECT_EQ(menu.GetContext(), &context);
    EXPECT_TRUE(menu.GetFlag());
    EXPECT_EQ(menu.GetMode(), 0);
    CONSOLE& console = menu;
    EXPECT_EQ(console.GetState(), 0);
    EXPECT_FALSE(console.AcceptsInput());
    EXPECT_TRUE(console.SetInputFlag(1));
    EXPECT_EQ(console.GetInputFlag(), 1);
    // Screen messages the menu does not know are left unhandled.
    GAMECLASS& screen = menu;
    EXPECT_FALSE(screen.OnMessage(1016, 0, nullptr));
}

}  // namespace
