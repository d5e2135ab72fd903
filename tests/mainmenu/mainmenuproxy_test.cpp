#include "mainmenu/mainmenuproxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "gamebase/objectfactories.h"
#include "host/basehost.h"
#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/gameclass.h"
#include "host/hostcontext.h"
#include "kelvara/worldclient.h"
#include "net/addresses.h"
#include "host/frametick.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

// 127.0.0.1 as the socket layer keeps it: network order in memory.
constexpr std::uint32_t mainmenuproxy_test_Loopback = 0x0100007Fu;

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

// --- "-nethost"

// A host with only its record and an empty stack. Never deleted: the destructor ends the process.
class mainmenuproxy_test_Host : public BASEHOST {
public:
    mainmenuproxy_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// What the menu's maker was given, copied as the world client copies it.
struct mainmenuproxy_test_Made {
    std::uint64_t address = 0;
    std::string user, password;
    std::uint32_t localPort = 99, slot = 99;
    LOCALRECEIVER* owner = nullptr;
    std::string heldPassword;  // the menu's own copy at that moment
};

// Stays for a few frames, then ends, as a world client whose connection closed.
class mainmenuproxy_test_WorldClient : public GAMECLASS {
public:
    mainmenuproxy_test_WorldClient(int frames, bool* deleted) : frames(frames), deleted(deleted) {}
    ~mainmenuproxy_test_WorldClient() override { *deleted = true; }
    bool Update(void*) override { return --frames > 0; }

private:
    int frames;
    bool* deleted;
};

// The menu with a maker of its own: a world client that ends after two frames, or one
// that fails as the real one does, telling its owner first.
class mainmenuproxy_test_Menu : public MAINMENUPROXY {
public:
    explicit mainmenuproxy_test_Menu(HOSTCONTEXT* context) : MAINMENUPROXY(context, true, 0) {}
    GAMECLASS* MakeWorldClient(const WORLDSERVERRECORD& record) override {
        mainmenuproxy_test_Made copy;
        copy.address = record.netHostAddress;
        copy.user = record.userName ? record.userName : "(null)";
        copy.password = record.password ? record.password : "(null)";
        copy.localPort = record.localPort;
        copy.slot = record.characterSlot;
        copy.owner = record.owner;
        copy.heldPassword = GetHeldAccount().password;
        made.push_back(copy);
        if (fail) {
            const char* text = "NetHost refused the account";
            record.owner->Receive(WORLDCLIENT::FailedMessage, sizeof text, &text);
            throw EXCEPTION("WORLDCLIENT : Connection failed : %s", text);
        }
        return new mainmenuproxy_test_WorldClient(2, &clientDeleted);
    }
    const NETHOSTACCOUNT& Held() const { return GetHeldAccount(); }

    bool fail = false;
    bool clientDeleted = false;
    std::vector<mainmenuproxy_test_Made> made;
};

class MainMenuNetHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        GetTimeMs();  // calibrates against the fake clock
        saved_ = {g_NetHostStart, g_NetHostAddress, g_OfflineStart};
        g_NetHostStart = true;
        g_NetHostAddress = MakeAddressValue(mainmenuproxy_test_Loopback, 9000);
        g_OfflineStart = false;
        ReadNetHostAccount(*GetConfigManager(), savedAccount_);
        SetAccount("tester", "s3cret-word");
    }
    void TearDown() override {
        SetAccount(savedAccount_.user, savedAccount_.password);
        g_NetHostStart = saved_.start;
        g_NetHostAddress = saved_.address;
        g_OfflineStart = saved_.offline;
    }
    static void SetAccount(const std::string& user, const std::string& password) {
        GetConfigManager()->Find("dev.nethostuser")->SetText(user);
        GetConfigManager()->Find("dev.nethostpassword")->SetText(password);
    }
    void Tick() {
        clock_.AdvanceMs(10);
        host->Tick();
    }
    GAMECLASS* Top() const { return host->stack->Next() ? host->stack->Next()->screen : nullptr; }
    std::string Logs() const {
        return logs_.ErrorLog() + testfiles::ReadFile(logs_ / "logs" / "Init.Log") +
               (std::filesystem::exists(logs_ / "logs" / "console.log")
                    ? testfiles::ReadFile(logs_ / "logs" / "console.log")
                    : std::string());
    }

    testfiles::LogFolder logs_;
    testfiles::SavedFolders savedFolders_;
    testsupport::FakeClock clock_;
    mainmenuproxy_test_Host* host = new mainmenuproxy_test_Host;
    struct {
        bool start;
        std::uint64_t address;
        bool offline;
    } saved_{};
    NETHOSTACCOUNT savedAccount_;
};

TEST_F(MainMenuNetHost, PushesTheWorldClientOfTheRecordOnceAndIsBackWhenItEnds) {
    auto* menu = new mainmenuproxy_test_Menu(host->GetContext());
    host->PushScreen(menu, nullptr);
    Tick();
    ASSERT_EQ(menu->made.size(), 1u);
    const mainmenuproxy_test_Made& made = menu->made[0];
    EXPECT_EQ(made.address, MakeAddressValue(mainmenuproxy_test_Loopback, 9000));
    EXPECT_EQ(made.user, "tester");
    EXPECT_EQ(made.password, "s3cret-word");
    EXPECT_EQ(made.localPort, 0u);
    EXPECT_EQ(made.slot, 0u);
    EXPECT_EQ(made.owner, static_cast<LOCALRECEIVER*>(menu)) << "failures come back to the menu";
    EXPECT_EQ(made.heldPassword, "s3cret-word");
    EXPECT_EQ(menu->Held().password, "") << "wiped once the world client has its own";
    ASSERT_NE(Top(), nullptr);
    EXPECT_NE(Top(), static_cast<GAMECLASS*>(menu)) << "the world client is on top";

    Tick();  // the world client's first frame
    EXPECT_FALSE(menu->clientDeleted);
    Tick();  // its last
    EXPECT_TRUE(menu->clientDeleted);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(menu)) << "the menu is back";
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(menu->made.size(), 1u) << "once per start";
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(menu));
    EXPECT_EQ(Logs().find("s3cret"), std::string::npos) << "the password is never logged";
}

TEST_F(MainMenuNetHost, AFailedStartIsLoggedWithItsReasonAndTheMenuStays) {
    auto* menu = new mainmenuproxy_test_Menu(host->GetContext());
    menu->fail = true;
    host->PushScreen(menu, nullptr);
    Tick();
    ASSERT_EQ(menu->made.size(), 1u);
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(menu));
    EXPECT_EQ(menu->Held().password, "");
    const std::string errors = logs_.ErrorLog();
    EXPECT_NE(errors.find("MAINMENU : the online world failed: NetHost refused the account"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("MAINMENU : world client failed: WORLDCLIENT : Connection failed"), std::string::npos)
        << errors;
    EXPECT_NE(testfiles::ReadFile(logs_ / "logs" / "Init.Log").find("MainMenu: the online world did not start"),
              std::string::npos);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(menu->made.size(), 1u) << "no second try";
    EXPECT_EQ(Logs().find("s3cret"), std::string::npos);
}

TEST_F(MainMenuNetHost, WithoutTheSwitchNothingIsMade) {
    g_NetHostStart = false;
    auto* menu = new mainmenuproxy_test_Menu(host->GetContext());
    host->PushScreen(menu, nullptr);
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_TRUE(menu->made.empty());
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(menu));
    delete host->stack->Next();
}

TEST_F(MainMenuNetHost, TakesTheRecordAndTheFailureTextOnlyAtTheirSizes) {
    mainmenuproxy_test_Menu menu(host->GetContext());
    LOCALRECEIVER& receiver = menu;
    WORLDSERVERRECORD record{};
    record.userName = "a";
    record.password = "b";
    record.owner = &menu;
    EXPECT_FALSE(receiver.Receive(WORLDCLIENT::ServerRecordMessage, sizeof record - 1, &record));
    EXPECT_FALSE(receiver.Receive(WORLDCLIENT::ServerRecordMessage, sizeof record, nullptr));
    EXPECT_TRUE(menu.made.empty());
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::ServerRecordMessage, sizeof record, &record));
    ASSERT_EQ(menu.made.size(), 1u);
    EXPECT_EQ(menu.made[0].user, "a");
    delete host->stack->Next();

    const char* text = "gone";
    EXPECT_FALSE(receiver.Receive(WORLDCLIENT::FailedMessage, 4, &text));
    EXPECT_FALSE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof text, nullptr));
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof text, &text));
    const char* none = nullptr;
    EXPECT_TRUE(receiver.Receive(WORLDCLIENT::FailedMessage, sizeof none, &none));
    const std::string errors = logs_.ErrorLog();
    EXPECT_NE(errors.find("the online world failed: gone"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the online world failed: (no reason given)"), std::string::npos) << errors;
    EXPECT_FALSE(receiver.Receive(1013, 0, nullptr));
}

// The menu's own maker: the real world client, made from the record with the menu as owner.
TEST_F(MainMenuNetHost, TheRealWorldClientIsMadeWithTheControlledPlayerAndReportsToTheMenu) {
    const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry(makers);
    testsupport::TestGenMgr engines;
    host->GetContext()->engineManager = &engines;
    auto* menu = new MAINMENUPROXY(host->GetContext(), true, 0);
    host->PushScreen(menu, nullptr);
    Tick();
    auto* client = dynamic_cast<WORLDCLIENT*>(Top());
    ASSERT_NE(client, nullptr) << logs_.ErrorLog();
    EXPECT_NE(dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor), nullptr)
        << "the world client's controlled player";
    EXPECT_THROW(client->ConnectionFailed("the NetHost went away"), EXCEPTION);
    EXPECT_NE(logs_.ErrorLog().find("MAINMENU : the online world failed: the NetHost went away"), std::string::npos)
        << logs_.ErrorLog();
    delete host->stack->Next();
    EXPECT_EQ(Top(), static_cast<GAMECLASS*>(menu));
    delete host->stack->Next();
    host->GetContext()->engineManager = nullptr;
    EXPECT_EQ(Logs().find("s3cret"), std::string::npos);
}

}  // namespace
