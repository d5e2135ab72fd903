#include "host/devsettings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/configmanager.h"
#include "host/hostcontext.h"

namespace devsettings_test {

struct Options {
    int cameraEdit, showPosition, movieMode, movieFps;
    bool operator==(const Options& o) const {
        return cameraEdit == o.cameraEdit && showPosition == o.showPosition && movieMode == o.movieMode &&
               movieFps == o.movieFps;
    }
};

void PrintTo(const Options& o, std::ostream* os) {
    *os << "{" << o.cameraEdit << ", " << o.showPosition << ", " << o.movieMode << ", " << o.movieFps << "}";
}

// The context after reading a settings file of that text (none when empty).
Options Read(const std::string& yaml) {
    ConfigManagerImpl settings;
    if (!yaml.empty()) {
        std::istringstream in(yaml);
        EXPECT_TRUE(settings.LoadStream(in));
    }
    HOSTCONTEXT context{};
    context.cameraEdit = context.showPosition = context.movieMode = 9;
    ReadDeveloperSettings(settings, context);
    EXPECT_NE(settings.Find("dev.moviefps"), nullptr) << "registered, so the settings file lists it";
    return {context.cameraEdit, context.showPosition, context.movieMode, context.movieFps};
}

TEST(DeveloperSettingsTest, TheContextTakesTheOptionsFromTheSettings) {
    struct Case {
        const char* what;
        const char* yaml;
        Options expected;
    } cases[] = {
        {"no file", "", {0, 0, 0, 25}},
        {"camera edit", "dev:\n  cameraedit: true\n", {1, 0, 0, 25}},
        {"all on", "dev:\n  cameraedit: on\n  viewpos: true\n  movie: 1\n  moviefps: 60\n", {1, 1, 1, 60}},
        {"frame rate out of range", "dev:\n  movie: true\n  moviefps: 0\n", {0, 0, 1, 1}},
        {"other keys only", "engine:\n  gamma: 1.5\n", {0, 0, 0, 25}},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.yaml), c.expected) << c.what;
}

}  // namespace devsettings_test
