// The mission log window over a controller that answers the mission queries: the log
// file ".\logs\mission.log" in a temporary folder read back after a restart with the
// same mission, replaced for another mission, deleted when the missions end, a rebuild
// offline replacing the shown text, and the give-up request the controller gets.
#include "iface/ifacemissioninfowindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "iface/ifacebuttons.h"
#include "iface/ifaceobject.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/player/ctrlactor.h"
#include "tests/support/tempfolder.h"

namespace missionlogtest {

// A mission with two fixed texts. The rest of the interface returns zero, false or nothing, as the
// window under test is judged only by the id and the texts.
class LogMission : public CS_MISSION {
public:
    LogMission(std::uint32_t id, std::string first, std::string second)
        : id(id), first(std::move(first)), second(std::move(second)) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return 0; }
    void OnEvent(std::int32_t, std::int32_t, void*) override {}
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    bool FindParticipant(std::int32_t, std::int32_t, std::int32_t, CS_MISSIONPARTICIPANT*) override { return false; }
    // Kind 1 gives the first text and any other kind the second. An empty text reports failure,
    // which is how a test brings about a missing text. Failed calls are counted too, so building a
    // log costs two calls, and an unchanged count shows that the window did not build one again.
    bool GetText(std::int32_t kind, char* buffer, std::int32_t size) override {
        ++textCalls;
        const std::string& text = kind == 1 ? first : second;
        if (text.empty()) return false;
        // Cuts a text that is too long to the buffer's size and still terminates it.
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
        return true;
    }
    std::uint32_t GetId() const override { return id; }
    std::uint8_t GetState() const override { return 0; }
    std::uint32_t GetDefinitionId() const override { return 1; }
    std::int32_t WriteUpdate(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    // Reference counting does nothing because the missions are members of the fixture; a Release
    // that deleted them would free memory that was never allocated on its own.
    void AddRef() override {}
    void Release() override {}
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }

    std::uint32_t id;
    std::string first, second;
    int textCalls = 0;
};

// Answers 139 and 140 from its list and keeps the GUI actions of 175.
class LogController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // The block of request 108 starts with a two-byte sub-request number. 139 writes the mission
    // count at offset 2, 140 reads an index at offset 2 and writes the mission pointer at offset
    // 8, and 175 reads a data pointer at offset 8 and its length at offset 16.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // Four bytes are the least that holds the number and the two-byte count written for 139;
        // the larger blocks check their own size.
        if (id != 108 || size < 4) return false;
        auto* block = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, block, 2);
        if (sub == 139) {
            const auto count = static_cast<std::uint16_t>(missions.size());
            std::memcpy(block + 2, &count, 2);
            return true;
        }
        if (sub == 140 && size >= 16) {
            std::uint16_t index = 0;
            std::memcpy(&index, block + 2, 2);
            // An index past the end is still answered, with a null mission.
            CS_MISSION* mission = index < missions.size() ? missions[index] : nullptr;
            std::memcpy(block + 8, &mission, sizeof mission);
            return true;
        }
        if (sub == 175 && size >= 24) {
            const std::uint8_t* action = nullptr;
            std::memcpy(&action, block + 8, sizeof action);
            std::uint16_t length = 0;
            std::memcpy(&length, block + 16, 2);
            // Copies the bytes, so a test can look at them after the sender's buffer is gone.
            actions.emplace_back(action, action + length);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    // Not owned. Tests fill, swap or clear this list to let missions begin, change or end between
    // two updates.
    std::vector<CS_MISSION*> missions;
    std::vector<std::vector<std::uint8_t>> actions;
};

class MissionLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The window writes to a relative path, so the temporary folder becomes the working folder
        // before any window exists.
        working = std::make_unique<testfiles::WorkingFolder>(folder.path());
        std::memset(&context, 0, sizeof context);
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->AddText(1, &noMission, IFACEMISSIONINFOWINDOW::NoMissionText, IFACEMISSIONINFOWINDOW::NoMissionGroup);
        texts->SetLastInChain();
        context.texts = texts.get();
        // Runs as a client by default; the offline test sets this to 0 before it makes its window.
        context.isClient = 1;
        SetIFACEContext(&context);
        SetIFACEController(&controller);
    }
    // The controller and context are registered globally but belong to this fixture, so they are
    // unhooked before the members go. The working folder is given up before the temporary folder
    // is removed, as Windows does not delete a directory that is in use as the current one.
    void TearDown() override {
        SetIFACEController(nullptr);
        SetIFACEContext(nullptr);
        working.reset();
    }
    std::filesystem::path LogPath() const { return folder.path() / "logs" / "mission.log"; }
    // Reads in binary so that line ends are compared exactly as written. A missing file gives an
    // empty string.
    std::string LogFile() const {
        std::ifstream in(LogPath(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Moves on by one character after each match, so overlapping matches count as well: "aa"
    // occurs twice in "aaa".
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    // Declared before the working folder, so it is destroyed after it.
    testfiles::TempFolder folder;
    std::unique_ptr<testfiles::WorkingFolder> working;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    const char* noMission = "You have no mission.";
    LogController controller;
    LogMission seven{7, "Find the courier.", "Bring back the parcel."};
    LogMission eight{8, "Guard the gate.", ""};
};

// The inner block stands for the first run: its window is destroyed at the end, and the second
// window has only the file to learn the earlier lines from.
TEST_F(MissionLog, ARestartWithTheSameMissionShowsTheLinesOfTheEarlierRun) {
    controller.missions = {&seven};
    {
        IFACEMISSIONINFOWINDOW window;
        window.Update(10.0f);
        EXPECT_EQ(window.GetMissionId(), 7);
        EXPECT_TRUE(window.GetGiveUpButton()->IsVisible());
        window.AppendLog("Vera: the courier left at dawn.");
        EXPECT_EQ(seven.textCalls, 2);
    }
    const std::string separator = IFACEMISSIONINFOWINDOW::Separator;
    // The file's first line is the mission id, by which a later run tells whether the log is its
    // own. Both texts follow, each closed by the separator, and then the appended lines, each led
    // by a line break.
    EXPECT_EQ(LogFile(), "7\nFind the courier." + separator + "Bring back the parcel." + separator +
                             "\nVera: the courier left at dawn.");

    IFACEMISSIONINFOWINDOW again;
    again.Update(10.0f);
    EXPECT_EQ(seven.textCalls, 2) << "read from the file, not made anew";
    const std::string shown = again.GetText();
    EXPECT_NE(shown.find("Find the courier."), std::string::npos);
    EXPECT_NE(shown.find("Vera: the courier left at dawn."), std::string::npos);

    // Within three seconds nothing is asked again.
    controller.missions.clear();
    // Only two seconds after the check at 10, so the emptied mission list is not noticed yet.
    again.Update(12.0f);
    EXPECT_EQ(again.GetMissionId(), 7);
}

// The dialogue that gives a mission goes on talking at once, before the window's next
// check: its lines belong to the new mission's log and survive that check.
TEST_F(MissionLog, ALineSaidRightAfterTheMissionWasTakenIsKept) {
    IFACEMISSIONINFOWINDOW window;
    window.Update(10.0f);
    EXPECT_EQ(window.GetText(), noMission);
    controller.missions = {&seven};
    // The window still shows the no-mission text here, and no update has come since the mission
    // was added.
    window.AppendLog("Vera: the courier left at dawn.");
    window.Update(11.0f);
    // Ten seconds after the first update, so the mission check is surely due by now.
    window.Update(20.0f);
    EXPECT_EQ(window.GetMissionId(), 7);
    const std::string shown = window.GetText();
    EXPECT_NE(shown.find("Find the courier."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Vera: the courier left at dawn."), std::string::npos) << shown;
    EXPECT_EQ(shown.find(noMission), std::string::npos) << shown;
    const std::string separator = IFACEMISSIONINFOWINDOW::Separator;
    EXPECT_EQ(LogFile(), "7\nFind the courier." + separator + "Bring back the parcel." + separator +
                             "\nVera: the courier left at dawn.");
    // Two calls mean the log was built once over the appended line and both updates; a second
    // build would have made it four.
    EXPECT_EQ(seven.textCalls, 2);
}

TEST_F(MissionLog, AnotherMissionsFileIsReplacedAndAMissingTextIsMarked) {
    std::filesystem::create_directories(LogPath().parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // window reads it. Its id 3 differs from mission 8.
    std::ofstream(LogPath()) << "3\nold lines of mission 3";
    controller.missions = {&eight};
    IFACEMISSIONINFOWINDOW window;
    window.Update(10.0f);
    EXPECT_EQ(window.GetMissionId(), 8);
    const std::string file = LogFile();
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // file begins.
    EXPECT_EQ(file.rfind("8\nGuard the gate.", 0), 0u) << file;
    // Mission 8 has an empty second text, so its GetText fails and the log carries the marker in
    // that place.
    EXPECT_NE(file.find(IFACEMISSIONINFOWINDOW::TextFailed), std::string::npos);
    EXPECT_EQ(window.GetText().find("old lines"), std::string::npos);
}

TEST_F(MissionLog, TheEndOfTheMissionsDeletesTheFileAndShowsTheNoMissionText) {
    controller.missions = {&seven};
    IFACEMISSIONINFOWINDOW window;
    window.Update(10.0f);
    ASSERT_TRUE(std::filesystem::exists(LogPath()));
    controller.missions.clear();
    window.Update(20.0f);
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    EXPECT_EQ(window.GetText(), noMission);
    // -1 is the id the window reports when it has no mission.
    EXPECT_EQ(window.GetMissionId(), -1);
    EXPECT_FALSE(window.GetGiveUpButton()->IsVisible());
}

TEST_F(MissionLog, OfflineARebuildReplacesTheTextInsteadOfAppendingIt) {
    context.isClient = 0;
    controller.missions = {&seven};
    IFACEMISSIONINFOWINDOW window;
    window.Update(10.0f);
    controller.missions = {&eight};
    window.Update(20.0f);
    const std::string shown = window.GetText();
    // Exactly one occurrence: zero would mean that the new mission was missed, two that its text
    // was added twice.
    EXPECT_EQ(Count(shown, "Guard the gate."), 1);
    EXPECT_EQ(Count(shown, "Find the courier."), 0) << shown;
    window.Update(30.0f);
    EXPECT_EQ(Count(window.GetText(), "Guard the gate."), 1) << "the same mission is not rebuilt";
}

TEST_F(MissionLog, GivingUpSendsTheGuiActionAndDropsTheLog) {
    controller.missions = {&seven};
    IFACEMISSIONINFOWINDOW window;
    // The controller already lists the mission, but the window has not been updated and knows of
    // none, so the click sends nothing.
    window.OnButtonClick(window.GetGiveUpButton());
    EXPECT_TRUE(controller.actions.empty()) << "no mission seen yet";
    window.Update(10.0f);
    window.OnButtonClick(window.GetGiveUpButton());
    ASSERT_EQ(controller.actions.size(), 1u);
    EXPECT_EQ(controller.actions[0], (std::vector<std::uint8_t>{5, 0}));
    // The log goes at once with the click: no update follows, and the controller still lists the
    // mission.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    EXPECT_EQ(window.GetMissionId(), -1);
}

}  // namespace missionlogtest
