#include "host/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crt/crt.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::LogFolder;

namespace {

// Everything LogMessage wrote into the folder's logs, whatever the file is called.
std::string LogText(const LogFolder& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder / "logs")) all += testfiles::ReadFile(entry.path());
    return all;
}

TEST(Exception, TwoExceptionsKeepTheirOwnTexts) {
    LogFolder folder;
    EXCEPTION first("Engine Creation failed (%d)", 3);
    EXCEPTION second("File System Init failed: %s", "no archive");
    EXPECT_STREQ(first.GetText(), "Engine Creation failed (3)");
    EXPECT_STREQ(second.GetText(), "File System Init failed: no archive");
}

TEST(Exception, CopiesKeepTheirOwnTexts) {
    LogFolder folder;
    try {
        throw EXCEPTION("thrown");
    } catch (EXCEPTION caught) {
        EXCEPTION copy = caught;
        EXCEPTION later("raised while handling");
        EXPECT_STREQ(caught.GetText(), "thrown");
        EXPECT_STREQ(copy.GetText(), "thrown");
        EXPECT_STREQ(later.GetText(), "raised while handling");
    }
}

TEST(Exception, LogsItsCreation) {
    LogFolder folder;
    EXCEPTION e("Window creation failed: %s", "no display");
    EXPECT_NE(LogText(folder).find("Exception created Window creation failed: no display"), std::string::npos)
        << LogText(folder);
}

TEST(Exception, LongTextIsCutTo1023Characters) {
    LogFolder folder;
    const std::string longText(2000, 'x');
    EXCEPTION e("%s", longText.c_str());
    EXPECT_EQ(std::string(e.GetText()), longText.substr(0, 1023));
}

// ---- the crash translator ----

TEST(CrashTranslator, ThrowsFatalExceptionWhateverTheFault) {
    const unsigned codes[] = {crt::EXCEPTION_ACCESS_VIOLATION, crt::EXCEPTION_ILLEGAL_INSTRUCTION,
                              crt::EXCEPTION_INT_DIVIDE_BY_ZERO, crt::EXCEPTION_FLT_INVALID_OPERATION, 0u};
    EXPECT_EQ(GetCrashTranslator(), &CrashTranslator);
    for (unsigned code : codes) EXPECT_THROW(GetCrashTranslator()(code, nullptr), FATALEXCEPTION) << code;
}

TEST(CrashTranslator, ProcessorFaultArrivesAsFatalException) {
    const crt::_se_translator_function previous = crt::_set_se_translator(GetCrashTranslator());
    int caught = 0;
    // Twice: a second fault after the first must arrive the same way.
    for (int round = 0; round < 2; ++round) {
        try {
            volatile int* volatile target = nullptr;
            int value = *target;
            (void)value;
            ADD_FAILURE() << "the null read did not fault";
        } catch (const EXCEPTION&) {
            ADD_FAILURE() << "a fault must not arrive as EXCEPTION";
        } catch (const FATALEXCEPTION&) {
            ++caught;
        }
    }
    crt::_set_se_translator(previous);
    EXPECT_EQ(caught, 2);
}

// ---- the crash-report record ----

TEST(CrashReport, StaticInitialisationFilledTheRecord) {
    EXPECT_EQ(g_CrashReport.enabled, 1);
    EXPECT_EQ(g_CrashReport.process, GetCurrentProcess());
}

TEST(CrashReport, ReportPathFromTheModulePath) {
    const struct {
        const char* module;
        const char* report;
    } cases[] = {
        {"/opt/kelvara/kelvara", "/opt/kelvara/kelvara"},            // no extension
        {"/opt/kelvara/kelvara.ab", "/opt/kelvara/kelvara.ab"},      // two characters stay
        {"/opt/kelvara/kelvara.a", "/opt/kelvara/kelvara.a"},
        {"/opt/kelvara/kelvara.", "/opt/kelvara/kelvara."},
        {"/opt/kelvara/kelvara.exe", "/opt/kelvara/kelvara.RPT"},
        {"/opt/kelvara/kelvara.bin.debug", "/opt/kelvara/kelvara.bin.RPT"},  // only the last dot
        {"/opt/kelvara-1.0/kelvara", "/opt/kelvara-1.0/kelvara"},  // a folder's dot is no extension
        {"/opt/kelvara-1.0/kelvara.exe", "/opt/kelvara-1.0/kelvara.RPT"},
        {"C:\\Games\\Kel.vara\\kelvara", "C:\\Games\\Kel.vara\\kelvara"},
        {"C:\\Games\\Kelvara\\kelvara.exe", "C:\\Games\\Kelvara\\kelvara.RPT"},
        {"kelvara.exe", "kelvara.RPT"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashReportPathFor(c.module), c.report) << c.module;
}

TEST(CrashReport, InstallUsesTheRunningModule) {
    char module[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, module, MAX_PATH), 0u);
    std::memset(&g_CrashReport, 0, sizeof g_CrashReport);

    InstallCrashHandler();
    EXPECT_EQ(std::string(g_CrashReport.path), CrashReportPathFor(module));
    EXPECT_EQ(g_CrashReport.enabled, 1);
    EXPECT_EQ(g_CrashReport.process, GetCurrentProcess());
}

TEST(CrashReport, SetPathReplacesAndCuts) {
    SetCrashReportPath(".\\logs\\Callstack.log");
    EXPECT_STREQ(g_CrashReport.path, ".\\logs\\Callstack.log");

    const std::string longPath(400, 'p');
    SetCrashReportPath(longPath.c_str());
    EXPECT_EQ(std::string(g_CrashReport.path), longPath.substr(0, MAX_PATH - 1));

    InstallCrashHandler();
}

// ---- the exit-object list and the fatal exits ----

struct ExitCalled {
    unsigned code;
};

struct Box {
    std::string text;
    std::string caption;
    unsigned type;
};

// Records its destruction; may unregister itself or another object as it goes.
class Tracked : public ERRORCLASS {
public:
    Tracked(std::vector<std::string>& events, std::string name, bool unregisterSelf = false,
            ERRORCLASS* unregisterOther = nullptr)
        : events_(events), name_(std::move(name)), self_(unregisterSelf), other_(unregisterOther) {}
    ~Tracked() override {
        events_.push_back(name_);
        if (self_) UnregisterExitObject(this);
        if (other_) UnregisterExitObject(other_);
    }

private:
    std::vector<std::string>& events_;
    std::string name_;
    bool self_;
    ERRORCLASS* other_;
};

class ExitList : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseAll();  // start from no list at all
        platform::testing::SetExitHandler([](unsigned code) { throw ExitCalled{code}; });
        platform::testing::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned type) {
                boxes.push_back({text, caption, type});
                events.push_back("box");
                return IDOK;
            });
    }
    void TearDown() override {
        platform::testing::SetExitHandler(nullptr);
        platform::testing::SetMessageBoxHandler(nullptr);
    }

    template <class F>
    unsigned ExitCodeOf(F exit) {
        try {
            exit();
        } catch (const ExitCalled& e) {
            return e.code;
        }
        ADD_FAILURE() << "the process did not exit";
        return 0xFFFFFFFFu;
    }

    std::vector<std::string> events;
    std::vector<Box> boxes;
};

TEST_F(ExitList, ShutdownAllWithNoObjectsShowsTheCursorAndExitsWithZero) {
    const int cursor = platform::testing::CursorCounter();
    EXPECT_EQ(ExitCodeOf([] { ShutdownAll(); }), 0u);
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ExitList, ShutdownAllDeletesNewestFirstEvenWhenObjectsUnregisterThemselves) {
    RegisterExitObject(new Tracked(events, "a", true));
    RegisterExitObject(new Tracked(events, "b"));
    RegisterExitObject(new Tracked(events, "c", true));
    const int cursor = platform::testing::CursorCounter();

    EXPECT_EQ(ExitCodeOf([] { ShutdownAll(); }), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ExitList, ShutdownAllSurvivesADestructorThatUnregistersTheNextObject) {
    auto* kept = new Tracked(events, "kept", true);
    RegisterExitObject(kept);
    RegisterExitObject(new Tracked(events, "first", true, kept));  // listed in front of kept
    const int cursor = platform::testing::CursorCounter();

    EXPECT_EQ(ExitCodeOf([] { ShutdownAll(); }), 0u);
    // kept left the list during the walk, so the walk did not delete it.
    EXPECT_EQ(events, (std::vector<std::string>{"first"}));
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
    delete kept;  // its own unregister finds no list and does nothing
    EXPECT_EQ(events, (std::vector<std::string>{"first", "kept"}));
}

TEST_F(ExitList, UnregisteredObjectsAreLeftAlone) {
    auto* a = new Tracked(events, "a");
    auto* b = new Tracked(events, "b");
    Tracked unlisted(events, "unlisted");
    RegisterExitObject(a);
    RegisterExitObject(b);
    UnregisterExitObject(a);
    UnregisterExitObject(&unlisted);
    UnregisterExitObject(nullptr);

    EXPECT_EQ(ExitCodeOf([] { ShutdownAll(); }), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"b"}));
    delete a;
}

TEST_F(ExitList, FatalErrorDeletesObjectsThenShowsTheBoxAndExitsWithOne) {
    RegisterExitObject(new Tracked(events, "a", true));
    RegisterExitObject(new Tracked(events, "b", true));
    const int cursor = platform::testing::CursorCounter();

    EXPECT_EQ(ExitCodeOf([] { FatalError("Error", "Could not load the world"); }), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"b", "a", "box"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not load the world");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
}

TEST_F(ExitList, RegisteringAfterReleaseAllStartsANewList) {
    auto* first = new Tracked(events, "first");
    RegisterExitObject(first);
    ReleaseAll();
    ReleaseAll();  // a second release finds nothing to drop
    RegisterExitObject(new Tracked(events, "late", true));

    EXPECT_EQ(ExitCodeOf([] { ShutdownAll(); }), 0u);
    // ReleaseAll dropped the first registration without deleting its object.
    EXPECT_EQ(events, (std::vector<std::string>{"late"}));
    delete first;
}

TEST_F(ExitList, ReleaseAllShowsTheCursor) {
    const int cursor = platform::testing::CursorCounter();
    ReleaseAll();
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
}

}  // namespace
