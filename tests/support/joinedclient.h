// For tests of the offline client joined to a real direct session: a host opened with the
// session manager on 127.0.0.1 port 6000 in the same process (a JoinHostScreen answers
// it), the sample installation with one world entry, the installed content, and a
// session player of type 24 that keeps the record it is given (the factory's own type
// 24, the camera controller, reads none; tests/kelvara/speccam_road_test.cpp joins with
// it). The test makes the client; it goes before the two session managers shut down.
// A port that cannot be bound skips the test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "host/hostcontext.h"
#include "kelvara/client.h"
#include "net/gamenetmgr.h"
#include "tests/support/clientcontent.h"
#include "tests/support/joinhost.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "worldactor/player/dmctrlplayer.h"

namespace testsupport {

inline COMPONENT* JoinedClientSessionPlayer(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                            std::uint32_t id, std::int32_t size, const std::byte* data, float time) {
    if (category != 3 || typeId != 24) return nullptr;
    const STANDINRECORD record =
        data && size > 0 ? STANDINRECORD(data, static_cast<std::size_t>(size)) : STANDINRECORD();
    return new DMCTRLPLAYER(context, id, record, time, 1);
}

inline bool JoinedClientListSessionPlayer(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 24;
    count = 1;
    return true;
}

inline CREATORRECORD* JoinedClientSessionPlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = JoinedClientSessionPlayer;
    record->listTypeIds = JoinedClientListSessionPlayer;
    return record;
}

inline constexpr CREATORMAKER JoinedClientMakers[] = {JoinedClientSessionPlayerCreator, MakeInterfaceCreator};

template <class Client>
class JoinedClientTest : public SampleManagerTest {
protected:
    explicit JoinedClientTest(const char* windowClass) : SampleManagerTest(windowClass, 320, 240, Display::Plain, true) {}

    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostContext.isServer = 1;
        ASSERT_TRUE(hostNet.Init(&hostContext));
        ASSERT_TRUE(clientNet.Init(&context_));
        screen.net = &hostNet;
        if (!hostNet.OpenSession(&screen, nullptr, 0, CLIENT::SessionPort))
            GTEST_SKIP() << "port " << CLIENT::SessionPort << " cannot be bound for the host (taken?)";
        context_.sessionManager = &clientNet;
    }
    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        testfiles::WriteFile(Install() / "worlds/worlds.ini", "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
    }
    void TearDown() override {
        client.reset();
        clientNet.Shutdown();
        hostNet.Shutdown();
        content.Unload(context_);
        context_.console = nullptr;
        context_.sessionManager = nullptr;
        SampleManagerTest::TearDown();
    }

    ScopedRegistry registry{JoinedClientMakers};
    testfiles::RecordingConsole console;
    InstalledClientContent content;
    HOSTCONTEXT hostContext{};
    JoinHostScreen screen;
    GAMENETMGR hostNet;  // goes after the client's session
    GAMENETMGR clientNet;
    std::unique_ptr<Client> client;
};

}  // namespace testsupport
