#include "gamebase/worldloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/exception.h"
#include "platform/testing.h"

namespace {

struct ExitCalled {
    unsigned code;
};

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
        ReleaseAll();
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
    events.clear();
    try {
        ShutdownAll();
        FAIL() << "the process did not exit";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 0u);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"live"}));
}

}  // namespace
