// The frame demo, run as the program it is, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textmatch.h"

namespace {

// One path serves both the check that the program is built and the command line that starts it, so
// the two cannot drift apart.
const std::string kShowFrame = testfiles::BinaryDir() + "/tools/showframe";

testfiles::ChildResult RunShowFrame(const std::vector<std::string>& args) {
    testfiles::TempFolder work;
    // env takes NAME=value words up to the first word without an equals sign and runs that as the
    // program, so the setting must stand before the path and the arguments after it. The variable
    // reaches the child alone; the test's own environment stays as it was.
    std::vector<std::string> command{"/usr/bin/env", "KELVARA_HEADLESS=1", kShowFrame};
    command.insert(command.end(), args.begin(), args.end());
    return testfiles::RunChild(command, work.path());
}

TEST(ShowFrameTest, PresentsFramesAndReadsBackTheClearColour) {
    ASSERT_TRUE(std::filesystem::exists(kShowFrame)) << kShowFrame << " is not built";
    const testfiles::ChildResult result = RunShowFrame({"--frames", "3"});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole output has to match, so one extra line on standard output fails the test.
    EXPECT_TRUE(testsupport::FullMatch(result.out, "frame ok \\d{1,3} \\d{1,3} \\d{1,3}\n")) << result.out;
}

// The colour turns from frame to frame, so a read-back of a stale frame, or of the
// clear before the pass, would not pass the program's own check.
TEST(ShowFrameTest, TheLastFrameDecidesTheColour) {
    const testfiles::ChildResult one = RunShowFrame({"--frames", "1"});
    const testfiles::ChildResult many = RunShowFrame({"--frames", "40"});
    // Both runs must have succeeded before their outputs are compared: a failed run's output would
    // differ from a good one for the wrong reason.
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_NE(one.out, many.out);
}

TEST(ShowFrameTest, BadArgumentsAreRefusedBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "whole number"},
        {{"--frames", "3x"}, "whole number"},
        {{"--frames", "-4"}, "whole number"},
        {{"--fast"}, "unexpected argument '--fast'"},
    };
    for (const Case& c : cases) {
        const testfiles::ChildResult result = RunShowFrame(c.args);
        // The label takes the last argument, so a case with an empty list may not be added: back()
        // needs an element.
        EXPECT_EQ(result.exitCode, 2) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("frame ok"), std::string::npos);
    }
}

}  // namespace
