// The volume serial number: the machine id folded to 32 bits, or what a test injects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32/file.h"
#include "platform/win32/kernel.h"
#include "tests/support/tempfolder.h"

namespace {

class Volume : public ::testing::Test {
protected:
    ~Volume() override {
        platform::testing::SetVolumeSerial(std::nullopt);
        platform::testing::SetMachineIdFiles({});
    }

    std::string Id(const std::string& name, const std::string& text) const {
        testfiles::WriteFile(folder_ / name, text);
        return (folder_ / name).string();
    }

    // The serial, or nullopt when the call fails.
    static std::optional<DWORD> Serial() {
        DWORD serial = 0;
        if (!GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
        return serial;
    }

    testfiles::TempFolder folder_;
};

TEST_F(Volume, InjectedSerialIsReportedAndTheOtherAnswersAreEmpty) {
    platform::testing::SetVolumeSerial(0xA1B2C3D4u);
    platform::testing::SetMachineIdFiles({(folder_ / "none").string()});  // not read while injected
    char name[16], system[16];
    std::memset(name, 'x', sizeof name);
    std::memset(system, 'x', sizeof system);
    DWORD serial = 0, length = 0, flags = 7;
    ASSERT_TRUE(GetVolumeInformationA(nullptr, name, sizeof name, &serial, &length, &flags, system, sizeof system));
    EXPECT_EQ(serial, 0xA1B2C3D4u);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(system, "");
    EXPECT_EQ(length, 255u);
    EXPECT_EQ(flags, 0u);
    // Every out pointer may be null, and a root path names the same volume.
    EXPECT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST_F(Volume, MachineIdFoldsItsFourWordsIntoOne) {
    struct Case {
        const char* text;
        DWORD serial;
    };
    const Case cases[] = {
        {"00000001000000020000000400000008\n", 0x0000000Fu},
        {"3d1219c7c4c5404aaa1f6d2a48adfda4", 0x3d1219c7u ^ 0xc4c5404au ^ 0xaa1f6d2au ^ 0x48adfda4u},
        {"3D1219C7C4C5404AAA1F6D2A48ADFDA4\r\n", 0x3d1219c7u ^ 0xc4c5404au ^ 0xaa1f6d2au ^ 0x48adfda4u},
        {"ffffffff00000000ffffffff00000000 \n", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        platform::testing::SetMachineIdFiles({Id("machine-id", c.text)});
        EXPECT_EQ(Serial(), std::optional<DWORD>(c.serial));
    }
}

TEST_F(Volume, AFileWithoutAnIdGivesWayToTheNext) {
    const char* broken[] = {
        "",
        "0000000100000002000000040000000\n",    // 31 digits
        "000000010000000200000004000000080\n",  // 33 digits
        "0000000100000002000000040000000g\n",
        "00000001-0000-0002-0000-000400000008\n",
        "00000001000000020000000400000008\nmore\n",
    };
    const std::string fallback = Id("dbus-id", "00000000000000000000000000000011\n");
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        platform::testing::SetMachineIdFiles({Id("machine-id", text), fallback});
        EXPECT_EQ(Serial(), std::optional<DWORD>(0x11u));
    }
    platform::testing::SetMachineIdFiles({(folder_ / "missing").string(), fallback});
    EXPECT_EQ(Serial(), std::optional<DWORD>(0x11u));
}

TEST_F(Volume, NoMachineIdFailsAndSaysWhy) {
    const std::string missing = (folder_ / "missing").string();
    const std::string empty = Id("empty", "");
    platform::testing::SetMachineIdFiles({missing, empty});
    SetLastError(0);
    DWORD serial = 0x1234u;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(serial, 0x1234u);
    EXPECT_NE(log.find(missing), std::string::npos) << log;
    EXPECT_NE(log.find(empty), std::string::npos) << log;
}

// The system's own id, where the machine has one: the same serial at every call.
TEST_F(Volume, TheMachinesIdGivesAStableSerial) {
    std::ifstream in("/etc/machine-id");
    if (!in) in.open("/var/lib/dbus/machine-id");
    if (!in) GTEST_SKIP() << "this machine has no id";
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(text.size(), 32u);
    DWORD expected = 0;
    for (int word = 0; word < 4; ++word)
        expected ^= static_cast<DWORD>(std::stoul(text.substr(word * 8, 8), nullptr, 16));
    EXPECT_EQ(Serial(), std::optional<DWORD>(expected));
    EXPECT_EQ(Serial(), Serial());
}

}  // namespace
