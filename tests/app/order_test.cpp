// One real start and close of the installed client: "Init.Log" must tell every
// start-up step and every shutdown step, each in its place. Other lines may lie
// between them; a step that is missing, renamed or moved fails the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gamebase/componentfactory.h"
#include "host/basehost.h"
#include "host/winmain.h"
#include "platform/testing.h"
#include "platform/win32/window.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// The language code the installed "ini\language.ini" names ("ENG" without one).
std::string InstalledLanguage(const std::string& ini) {
    std::istringstream lines(ini);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("LANGUAGE=", 0) != 0) continue;
        std::string value = line.substr(9);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        return value;
    }
    return "ENG";
}

// Finds each text after the end of the one before it. Returns the index of the
// first text that is not found (texts.size() when all are there in order).
std::size_t FindInOrder(const std::string& log, const std::vector<std::string>& texts, std::size_t& at) {
    at = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t found = log.find(texts[i], at);
        if (found == std::string::npos) return i;
        at = found + texts[i].size();
    }
    return texts.size();
}

std::size_t Count(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

// Makes control characters visible so that a wrong line end shows in the message.
std::string Visible(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

class OrderTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        // No splash pictures and no extro: the run takes no longer than the loading.
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n  no-extro: true\n");
    }

    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "3"};
};

TEST_F(OrderTest, InitLogTellsStartUpAndShutdownInOrder) {
    const std::string language = "Host: Current language: " +
                                 InstalledLanguage(ReadFile(Install() / "ini/language.ini")) + "\n";

    const std::vector<std::string> expected = {
        // The entry.
        "WinMain: Creating window . . .\n\n",
        // The sample's updater settings name the login server.
        "WinMain: Current server connection: 127.0.0.1:7000\n\n",
        "WinMain: Window created!\r\n",
        // The host's start-up.
        language,
        "Host: Console initialized.\r\n",
        // The engine manager, built after the console and the command files.
        "Init Engine . . .\n",
        "Init Driver . . .\n",
        "Host: Creating controller . . .\n",
        // The resources, one manager after another.
        "Basehost: Initialize resources . . .\n",
        " -> TextureManager . . . ",
        "complete\n",
        " -> ActorManager . . . ",
        "complete\n",
        " -> SoundManager . . . ",
        "complete\n",
        " -> TextManager . . . ",
        language,  // the text managers read the language again
        "Textresources initialized",
        "complete\n",
        " -> Fractions . . . ",
        "complete\n",
        " -> ScriptManager . . . ",
        "complete\n",
        " -> ParticleManager . . . ",
        "complete\n",
        "Basehost: Resources initialized!\n",
        "Host: Comleted.\r\n",
        "Host: Creating netmanager . . .\n",
        // After the window closed: the host's end.
        "Host: Starting shutdown procedure . . .\n",
        " -> Exit TextureManager\n",
        " -> Exit ActorManager\n",
        " -> Exit SoundManager\n",
        " -> Exit TextManager\n",
        " -> Exit NetManager\n",
        " -> Exit NetBuffer\n",
        " -> Exit InputManager\n",
        " -> Exit MouseCtrl\n",
        " -> Exit Console\n",
        " -> Exit EngineManager\n",
        " -> Exit Parser\n",
        "Host: Shutting down complete!\r\n",
    };

    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = ReadFile(Logs() / "Init.Log");
    std::size_t at = 0;
    const std::size_t missing = FindInOrder(log, expected, at);
    EXPECT_EQ(missing, expected.size())
        << "\"" << Visible(missing < expected.size() ? expected[missing] : std::string()) << "\" (step " << missing
        << ") is not in Init.Log after offset " << at << "; the whole log:\n"
        << log;

    // One start, one end: a second shutdown or a failed start would show here.
    EXPECT_EQ(Count(log, "Host: Starting shutdown procedure . . .\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Host: Shutting down complete!\r\n"), 1u) << log;
    EXPECT_EQ(log.find("Window creation failed"), std::string::npos) << log;
}

// The registry's entries in walk order: type id and creator.
std::vector<std::pair<std::int32_t, CREATEFUNCTION>> order_Entries(COMPONENTFACTORY* registry) {
    std::vector<std::pair<std::int32_t, CREATEFUNCTION>> entries;
    if (!registry) return entries;
    for (HASHNODE* node = registry->First(); node; node = registry->Next(node)) {
        auto* entry = dynamic_cast<CREATORNODE*>(node);
        entries.emplace_back(node->key, entry ? entry->create : nullptr);
    }
    return entries;
}

// Builds the host as the entry does, reports its component registry after the
// start-up and after the host's end (which ends the process) on standard error.
[[noreturn]] void order_StartAndEndTheHost(const std::filesystem::path& install) {
    testfiles::ClientFolder folder(install);
    testfiles::WorkingFolder in(install);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, WS_CAPTION, 0, 0, 600, 350, nullptr,
                                  nullptr, nullptr, nullptr);
    bool settingsDialog = false;
    BASEHOST* host = new BASEHOST(nullptr, window, &settingsDialog, true, false);

    COMPONENTFACTORY* registry = GetComponentFactory();
    COMPONENTFACTORY* reference = new COMPONENTFACTORY();
    reference->RegisterAll();
    const auto entries = order_Entries(registry);
    std::fprintf(stderr, "after start-up: %s, %s\n", registry ? "a registry" : "no registry",
                 entries == order_Entries(reference) ? "filled as RegisterAll fills it" : "filled otherwise");
    COMPONENTFACTORY::Destroy(reference);

    platform::testing::SetExitHandler([](unsigned code) {
        std::fprintf(stderr, "after shutdown: %s, exit %u\n", GetComponentFactory() ? "registry kept" : "no registry",
                     code);
        std::fflush(stderr);
        std::_Exit(0);
    });
    delete host;
    std::fprintf(stderr, "the host's end returned\n");
    std::fflush(stderr);
    std::_Exit(1);
}

TEST_F(OrderTest, HostFillsTheComponentRegistryAtStartAndDestroysItAtItsEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(order_StartAndEndTheHost(Install()), ::testing::ExitedWithCode(0),
                "after start-up: a registry, filled as RegisterAll fills it\n"
                "after shutdown: no registry, exit 0\n");
}

}  // namespace
