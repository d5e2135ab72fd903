// A folder of the managers' files as the game installs them, an engine manager over
// a recording driver whose file system reads that folder, the fake clock and the
// context record the managers are made with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/paths.h"
#include "host/basehost.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/bmpfile.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace rscmgrtest {

// A host without start-up, for the language folder; its destructor would end the
// process, so it is never deleted.
class LanguageHost : public BASEHOST {
public:
    explicit LanguageHost(const char* language) : BASEHOST(nullptr, nullptr, BareTag{}) {
        languageCode = std::make_unique<char[]>(std::strlen(language) + 1);
        std::strcpy(languageCode.get(), language);
    }
};

inline BASEHOST* GermanHost() {
    static LanguageHost* host = new LanguageHost("de");
    return host;
}

// The text of the EXCEPTION the call throws, or "" when none.
inline std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "";
}

class Fixture : public ::testing::Test {
protected:
    Fixture() {
        SetSearchFolders({});
        SetBaseFolder(logs.path().string());
        context.engineManager = &manager;
        context.effectsOn = 1;
    }
    void SetUp() override { ASSERT_TRUE(manager.OpenFileSystem()); }

    // A file below the folder; '/' separators.
    void Write(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories((logs / relative).parent_path());
        testfiles::WriteFile(logs / relative, bytes);
    }
    void Picture(const std::string& relative, int width, int height, std::uint8_t level = 128) {
        Write(relative, testfiles::GreyBmp(width, height, level));
    }
    void Remove(const std::string& relative) { std::filesystem::remove(logs / relative); }
    std::string ErrorLog() const { return logs.ErrorLog(); }
    bool Logged(const std::string& text) const { return ErrorLog().find(text) != std::string::npos; }

    testfiles::SavedFolders saved;
    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr manager{&driver};
    HOSTCONTEXT context{};
};

}  // namespace rscmgrtest
