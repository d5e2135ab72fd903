/*
 * Tests that a world loader keeps the progress it is given, handles no message, and is on the
 * shutdown list for exactly as long as it lives. ShutdownAll ends in a process exit, so the
 * fixture installs an exit handler that throws ExitCalled, and a test catches it to go on and
 * check what was deleted. Tracked loaders write their names into the fixture's event list when
 * destroyed.
 */
#include "gamebase/worldloader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/testing.h"

namespace {

struct ExitCalled {
    unsigned code;
};

// Holds a reference to the event list, so that list must outlive every instance, including those
// deleted by ShutdownAll.
class Tracked : public WORLDLOADER {
public:
    Tracked(std::vector<std::string>& events, std::string name)
        : WORLDLOADER(nullptr), events(events), name(std::move(name)) {}
    ~Tracked() override { events.push_back(name); }

private:
    std::vector<std::string>& events;
    std::string name;
};

class WorldLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what earlier tests may have left registered, so that ShutdownAll meets only the
        // loaders of the current test.
        ReleaseAll();
        // Throwing carries control out of ShutdownAll, which would otherwise end the test program.
        platform::testing::SetExitHandler([](unsigned code) { throw ExitCalled{code}; });
        platform::testing::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 1; });
    }
    void TearDown() override {
        ReleaseAll();
        platform::testing::SetExitHandler(nullptr);
        platform::testing::SetMessageBoxHandler(nullptr);
    }
    std::vector<std::string> events;
};

TEST_F(WorldLoader, ALiveLoaderIsDeletedByTheFatalExitAndAGoneOneIsNot) {
    delete new Tracked(events, "gone");
    new Tracked(events, "live");  // owned by the exit list from here on
    // Drops the entry that the plain delete wrote, so what follows comes from ShutdownAll alone. A
    // second "gone" would mean a deleted loader was still listed.
    events.clear();
    try {
        ShutdownAll();
        FAIL() << "the process did not exit";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 0u);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"live"}));
}

TEST_F(WorldLoader, UpdateKeepsTheScreenForAnyProgress) {
    HOSTCONTEXT context{};
    WORLDLOADER loader(&context);
    EXPECT_EQ(loader.GetState(), 0);
    // The owner's and the world manager's stages, the engine's own values, 70 given twice,
    // and values no caller should give.
    for (std::int32_t progress : {0, 55, 60, 65, 70, 70, 75, 12, 100, -1, 101, INT_MIN, INT_MAX}) {
        loader.SetState(progress);
        EXPECT_TRUE(loader.Update(nullptr)) << progress;
        // The value is read back after the update, so an update that limited -1 to 0 or 101 to 100
        // would fail here.
        EXPECT_EQ(loader.GetState(), progress);
    }
}

TEST_F(WorldLoader, HandlesNoMessage) {
    WORLDLOADER loader(nullptr);
    std::uint32_t block[4] = {1, 2, 3, 4};
    struct Case {
        std::uint32_t id;
        std::uint32_t size;
        void* data;
    } cases[] = {{0, 0, nullptr}, {1014, sizeof block, block}, {0xFFFFFFFFu, 0, nullptr}};
    for (const Case& c : cases) EXPECT_FALSE(loader.OnMessage(c.id, c.size, c.data)) << c.id;
    EXPECT_EQ(loader.GetState(), 0) << "a message changes no progress";
}

TEST_F(WorldLoader, ADeletedLoaderIsOffTheShutdownListWhateverCameBeforeOrAfterIt) {
    auto* before = new Tracked(events, "before");
    auto* loader = new Tracked(events, "loader");
    auto* after = new Tracked(events, "after");
    (void)before;
    (void)after;
    // Removes the middle one of three, so the list has to join the neighbours on both sides. If it
    // lost either link, "after" or "before" would be absent from the events.
    delete loader;
    events.clear();
    try {
        ShutdownAll();
        FAIL() << "the process did not exit";
    } catch (const ExitCalled&) {
    }
    EXPECT_EQ(events, (std::vector<std::string>{"after", "before"})) << "newest first, the deleted one not at all";
}

}  // namespace
