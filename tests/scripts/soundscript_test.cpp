/*
 * Checks that a script's loop volume follows the volume set but stops at 1, while the set volume
 * itself reads back uncapped.
 */
#include "scripts/soundscript.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundScriptStandIn, TheLoopsPlayAtMostAtFullVolume) {
    SOUNDSCRIPT script(nullptr, static_cast<const void*>(nullptr));
    EXPECT_EQ(script.GetLoopVolume(), 0.0f) << "silent until its owner sets a volume";
    struct Case {
        float volume;
        float loops;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {100.0f, 1.0f}};
    for (const Case& c : cases) {
        script.SetVolume(c.volume);
        // Exact comparison works because each volume in the table is exactly representable as a
        // float; 1.5 must give loops at 1.0.
        EXPECT_EQ(script.GetLoopVolume(), c.loops) << c.volume;
        EXPECT_EQ(script.GetVolume(), c.volume) << "kept as given";
    }
}

}  // namespace
