// What the world client's tests share: the client with its inner state opened up, a
// session manager without sockets that records what the client asks of it and hands
// queued messages to the receiver from its poll, a player interface and a host that
// write down what they are sent, and a fixture on the installed sample world with the
// real engine (headless).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/World/kbsp.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/errorlog_local.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "kelvara/worldclient.h"
#include "net/srvnetmgr.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/linkpeer.h"
#include "tests/support/logfolder.h"
#include "tests/support/hudconsole.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/standinplayer.h"
#include "tests/support/tempfolder.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/worldctrlplayer.h"

namespace worldclienttest {

// The world client with what the tests read and set opened up. The NetHost link and
// the login's salt come from the given makers when they are set.
class TESTWORLDCLIENT : public WORLDCLIENT {
public:
    using WORLDCLIENT::WORLDCLIENT;

    std::function<std::unique_ptr<SRVNETMGR>()> linkMaker;
    std::function<void(BYTE salt[8])> saltMaker;

    std::unique_ptr<SRVNETMGR> MakeNetHostLink() override {
        return linkMaker ? linkMaker() : WORLDCLIENT::MakeNetHostLink();
    }
    void MakeSalt(BYTE salt[8]) override {
        if (saltMaker)
            saltMaker(salt);
        else
            WORLDCLIENT::MakeSalt(salt);
    }
    // Sees each message the session hands the client once the client holds it, on the
    // session's receive thread; set before the session opens.
    std::function<void(const NETMESSAGE&)> onNetMessage;
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        const bool answered = WORLDCLIENT::NetUpdate(station, message);
        if (onNetMessage && message) onNetMessage(*message);
        return answered;
    }

    // worldclient.cpp
    using WORLDCLIENT::PaceFrame;
    using WORLDCLIENT::Release;
    using WORLDCLIENT::RunSync;
    using WORLDCLIENT::SendSyncRequest;
    using WORLDCLIENT::SendTimeRequest;
    // worldclient_nethost.cpp
    using WORLDCLIENT::HandleChatLine;
    using WORLDCLIENT::HandleControlMessage;
    using WORLDCLIENT::HandleNameQuery;
    using WORLDCLIENT::HandleNetHostMessage;
    using WORLDCLIENT::PlayerFaction;
    using WORLDCLIENT::PostChatLine;
    // worldclient_messages.cpp
    using WORLDCLIENT::HandleHeldCharInfo;
    using WORLDCLIENT::HandleScoreList;
    using WORLDCLIENT::HandleSendInfo;
    using WORLDCLIENT::HideWorld;
    // worldclient_change.cpp
    using WORLDCLIENT::FinishFullReconnect;
    using WORLDCLIENT::SendChangeRequest;
    using WORLDCLIENT::SendUpToDate;

    // The world client's fields.
    using WORLDCLIENT::appState;
    using WORLDCLIENT::attempts;
    using WORLDCLIENT::characterId;
    using WORLDCLIENT::characterInfoRequestPending;
    using WORLDCLIENT::characterInfoAwaited;
    using WORLDCLIENT::characterSlot;
    using WORLDCLIENT::clientId;
    using WORLDCLIENT::commandIdAwaited;
    using WORLDCLIENT::commandIdClock;
    using WORLDCLIENT::connectionId;
    using WORLDCLIENT::earlyCommandId;
    using WORLDCLIENT::earlyInfoPending;
    using WORLDCLIENT::earlyServerAddress;
    using WORLDCLIENT::earlyServerPort;
    using WORLDCLIENT::earlyTargetEntity;
    using WORLDCLIENT::globalChatShown;
    using WORLDCLIENT::heldCharInfo;
    using WORLDCLIENT::joinAddress;
    using WORLDCLIENT::lastCharacterInfoRequest;
    using WORLDCLIENT::lastPaceAdjust;
    using WORLDCLIENT::localPort;
    using WORLDCLIENT::mayChange;
    using WORLDCLIENT::nameReceived;
    using WORLDCLIENT::netHost;
    using WORLDCLIENT::netHostAddress;
    using WORLDCLIENT::netHostState;
    using WORLDCLIENT::owner;
    using WORLDCLIENT::password;
    using WORLDCLIENT::proxyToken;
    using WORLDCLIENT::readyCharacterSystem;
    using WORLDCLIENT::readySynced;
    using WORLDCLIENT::reconnectWaiting;
    using WORLDCLIENT::reconnectWaitStart;
    using WORLDCLIENT::scoreList;
    using WORLDCLIENT::sessionConnected;
    using WORLDCLIENT::sessionState;
    using WORLDCLIENT::settingsReceiver;
    using WORLDCLIENT::stateClock;
    using WORLDCLIENT::syncFlags;
    using WORLDCLIENT::syncRequestSent;
    using WORLDCLIENT::userName;
    using WORLDCLIENT::worldCreated;
    using WORLDCLIENT::worldFileName;
    using WORLDCLIENT::worldServerAddress;
    // The base client's.
    using BASECLIENT::calendar;
    using BASECLIENT::change;
    using BASECLIENT::changeArmed;
    using BASECLIENT::characterInfoReceived;
    using BASECLIENT::context;
    using BASECLIENT::currentWorldId;
    using BASECLIENT::drift;
    using BASECLIENT::frameRateCap;
    using BASECLIENT::initialised;
    using BASECLIENT::lastFlush;
    using BASECLIENT::lastProcess;
    using BASECLIENT::lastRender;
    using BASECLIENT::lastTimeRequest;
    using BASECLIENT::netBuffer;
    using BASECLIENT::player;
    using BASECLIENT::processedTotal;
    using BASECLIENT::renderedTotal;
    using BASECLIENT::renderHistory;
    using BASECLIENT::roundTripIndex;
    using BASECLIENT::roundTrips;
    using BASECLIENT::SetPlayer;
    // As the client's own world change does: the player, which the client owns, leaves the
    // old world's table and enters the new one's. (A new world manager has already put
    // itself in the context; the old one is the client's own.)
    void SetWorld(std::unique_ptr<WORLDMGR> next) {
        BASEWORLDACTOR* actor = context.controlledActor;
        WORLDMGR* old = OwnedWorld();
        const bool listed = actor && old && old->GetActor(actor->GetId()) == actor;
        if (listed) old->RemoveActor(actor);
        BASECLIENT::SetWorld(std::move(next));
        if (listed && GetWorld()) {
            SetPlayer(actor);
            // Through its own interface, so that it knows the table it is in.
            if (auto* own = static_cast<CTRLACTOR*>(actor->QueryInterface(WAINTERFACE_CTRLACTOR))) own->AddToWorld();
        }
    }
    using BASECLIENT::terminal;
    using BASECLIENT::wantEscape;
    using BASECLIENT::worldNotReady;
    using BASECLIENT::worldTime;
};

// A session manager without sockets. A proxy join answers as set and, when it
// succeeds, opens the session; Poll first runs onPoll, then hands every queued message
// to the receiver of the join (or deliverTo) as the receive path would. Sends are kept
// by the recording sender.
class FakeSession : public testsupport::RecordingSender {
public:
    struct Join {
        NETMESSAGEOBJECT* receiver = nullptr;
        DWORD address = 0;
        DWORD port = 0;
        int localPort = -1;
        std::vector<BYTE> token;
        std::uint16_t flags = 0;
    };
    struct Incoming {
        BYTE station = 1;
        std::vector<BYTE> bytes;
    };

    bool JoinProxySession(NETMESSAGEOBJECT* newReceiver, DWORD address, DWORD port, int localPort, const BYTE* data,
                          BYTE length, std::uint16_t flags) override {
        Join join{newReceiver, address, port, localPort, {}, flags};
        if (data) join.token.assign(data, data + length);
        joins.push_back(std::move(join));
        if (!joinResult) return false;
        deliverTo = newReceiver;
        sessionOpen = true;
        return true;
    }
    bool Poll(BYTE flags) override {
        ++polls;
        pollFlags.push_back(flags);
        if (onPoll) onPoll(polls);
        while (deliverTo && !incoming.empty()) {
            Incoming next = std::move(incoming.front());
            incoming.pop_front();
            NETMESSAGE message{static_cast<std::int32_t>(next.bytes.size()), next.bytes.data(), next.station};
            deliverTo->NetUpdate(next.station, &message);
        }
        return true;
    }
    bool FlushSend() override {
        ++flushes;
        return true;
    }
    bool ShutdownConnection(BYTE station) override {
        shutdowns.push_back(station);
        return shutdownResult;
    }
    bool CloseSession() override {
        ++closes;
        sessionOpen = false;
        return true;
    }

    void Queue(std::vector<BYTE> bytes, BYTE station = 1) { incoming.push_back({station, std::move(bytes)}); }
    void Open() { sessionOpen = true; }
    // Connection events as the session layer raises them towards the receiver.
    int Tell(BYTE event) { return deliverTo ? deliverTo->Notify(event, nullptr, 0) : 0; }

    // Sends whose first byte is the given type.
    std::vector<testsupport::SentMessage> SentOfType(BYTE type) const {
        std::vector<testsupport::SentMessage> out;
        for (const auto& s : sent)
            if (!s.bytes.empty() && s.bytes[0] == type) out.push_back(s);
        return out;
    }

    bool joinResult = true;
    bool shutdownResult = true;
    NETMESSAGEOBJECT* deliverTo = nullptr;
    std::deque<Incoming> incoming;
    std::function<void(int poll)> onPoll;
    std::vector<Join> joins;
    std::vector<BYTE> pollFlags;
    std::vector<BYTE> shutdowns;
    int polls = 0, flushes = 0, closes = 0;
};

// A player interface without a world actor behind it: it writes down what it is sent.
// Its world actor (interface kind 3) is the given actor.
class RecordingCtrl : public CTRLACTOR {
public:
    struct Sent {
        std::uint32_t id;
        std::vector<BYTE> bytes;
    };
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        Sent sent{id, {}};
        if (data && size > 0) sent.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        messages.push_back(std::move(sent));
        if (onMessage) return onMessage(id, size, data);
        return true;
    }
    bool AddToWorld() override {
        ++entered;
        calls.push_back("enter");
        return true;
    }
    bool RemoveFromWorld() override {
        ++left;
        calls.push_back("leave");
        return true;
    }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override { return kind == WAINTERFACE_ACTOR ? network : nullptr; }

    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> ids;
        for (const Sent& s : messages) ids.push_back(s.id);
        return ids;
    }
    // The messages of one id, in order.
    std::vector<Sent> Of(std::uint32_t id) const {
        std::vector<Sent> out;
        for (const Sent& s : messages)
            if (s.id == id) out.push_back(s);
        return out;
    }

    std::vector<Sent> messages;
    std::vector<std::string> calls;  // "enter" and "leave" in order
    int entered = 0, left = 0;
    BASEWORLDACTOR* network = nullptr;
    // Answers a message instead of true (it may fill the data).
    std::function<bool(std::uint32_t id, std::int32_t size, void* data)> onMessage;
};

// A local receiver that writes down what it is sent (the owner of the world-server record).
class RecordingReceiver : public LOCALRECEIVER {
public:
    struct Received {
        std::uint32_t id;
        std::uint32_t size;
        std::vector<BYTE> bytes;
    };
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        Received r{id, size, {}};
        if (data && size > 0) r.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        received.push_back(std::move(r));
        return true;
    }
    std::vector<Received> received;
};

// A host without a start-up that writes down the local messages it gets; its window is
// active. A host's destructor ends the process, so there is one for the process.
class RecordingHost : public BASEHOST {
public:
    RecordingHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        RecordingReceiver::Received r{id, size, {}};
        if (data && size > 0) r.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        received.push_back(std::move(r));
        return true;
    }
    bool IsActive() override { return true; }
    std::vector<RecordingReceiver::Received> Of(std::uint32_t id) const {
        std::vector<RecordingReceiver::Received> out;
        for (const auto& r : received)
            if (r.id == id) out.push_back(r);
        return out;
    }
    std::vector<RecordingReceiver::Received> received;
};

inline RecordingHost& TheHost() {
    static RecordingHost* host = [] {
        auto* made = new RecordingHost();
        g_ConstructingHost = nullptr;  // the bare constructor announces itself
        return made;
    }();
    return *host;
}

// The host's five factories: type 22 is the world client's controlled player.
inline constexpr CREATORMAKER Makers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                          MakeInterfaceCreator, MakeWorldGfxCreator};

inline void PutU16(std::vector<BYTE>& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<BYTE>(v);
    bytes[at + 1] = static_cast<BYTE>(v >> 8);
}

inline void PutU32(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

inline std::uint32_t ReadU32(const std::vector<BYTE>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The world client on the sample installation, with the fake session as the session
// manager, the recording console, a command parser, the recording host and owner.
// The clock is fake; its sleeps first wait (in real time, bounded) for sleepWaitsFor
// when that is set, so that a real link can register with a peer.
class WorldClientSampleTest : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;
    static constexpr std::uint32_t CharacterSlot = 2;

    WorldClientSampleTest()
        : SampleManagerTest("Kelvara World Client Test", Width, Height, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        testfiles::WriteFile(Install() / "worlds/worlds.ini",
                             "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\nset 2 \"worlds\\test.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        context_.commandParser = &parser;
        context_.sessionManager = &session;
        context_.host = &TheHost();
        TheHost().received.clear();
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
    }
    void TearDown() override {
        client.reset();
        netHostPeer.reset();
        GetInputState() = INPUTSTATE{};
        kvWorld_SetLoadProgressCallback(nullptr);
        content.Unload(context_);
        context_.console = nullptr;
        context_.commandParser = nullptr;
        context_.sessionManager = nullptr;
        context_.host = nullptr;
        SampleManagerTest::TearDown();
    }

    // The record of local message 1014 that the tests start from.
    WORLDENTRYINFO Record() {
        WORLDENTRYINFO record{};
        record.netHostAddress = netHostAddress;
        record.userName = userName.c_str();
        record.password = password.c_str();
        record.localPort = 5555;  // the constructor uses 0
        record.characterSlot = CharacterSlot;
        record.owner = &owner;
        return record;
    }
    // The world client from Record(); a failure to construct fails the test.
    void Construct() {
        try {
            client = std::make_unique<TESTWORLDCLIENT>(&context_, Record());
            // The client's player has a HUD, whose console then takes the lines.
            testsupport::EchoHudConsole();
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
    }
    // The failure's text, or a test failure when it constructs.
    std::string Fails() {
        try {
            TESTWORLDCLIENT made(&context_, Record());
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        ADD_FAILURE() << "constructed";
        return {};
    }
    // What the call threw through the connection failure, or a test failure.
    template <class F>
    std::string Throws(F&& call) {
        try {
            call();
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        ADD_FAILURE() << "did not throw";
        return {};
    }

    // The recording player interface takes the place of the controlled player's.
    void UseRecordingPlayer() {
        client->player = &recording;
        recording.messages.clear();
    }

    // A peer on 127.0.0.1 that registers as the NetHost does, and a real station link
    // connected to it, as the world client's frame finds one once it is open.
    std::unique_ptr<SRVNETMGR> ConnectedNetHostLink() {
        if (!netHostPeer) netHostPeer = std::make_unique<testsupport::LinkPeer>();
        auto link = std::make_unique<SRVNETMGR>(&console);
        if (!link->Init(0, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen)) {
            ADD_FAILURE() << "link init";
            return nullptr;
        }
        testsupport::LinkPeer* peer = netHostPeer.get();
        sleepWaitsFor = [peer] { return peer->Sends() >= 2; };
        const bool connected = link->Connect(peer->Address());
        sleepWaitsFor = nullptr;
        if (!connected) {
            ADD_FAILURE() << "link connect";
            return nullptr;
        }
        return link;
    }

    bool Pre(std::vector<BYTE> bytes, BYTE station = 1) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        return client->PreprocessNetMessage(station, &message);
    }
    bool Local(std::uint32_t id, std::vector<BYTE>& bytes) {
        return client->Receive(id, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }

    std::string InitLog() const { return testfiles::ReadFile(Install() / "logs/Init.Log"); }
    std::string ErrorLog() const {
        ResetErrorLog();
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(Install() / "logs"))
            if (entry.path().filename().string().starts_with("error_")) text += testfiles::ReadFile(entry.path());
        return text;
    }
    bool Printed(const std::string& line) const {
        return testsupport::WasPrinted(console, line);
    }
    int CountPrinted(const std::string& line) const {
        return testsupport::CountPrintedLines(console, line);
    }

    testsupport::ScopedRegistry registry{Makers};
    std::function<bool()> sleepWaitsFor;  // before the clock, which reads it
    testsupport::WaitingClock clock{[this] { return !sleepWaitsFor || sleepWaitsFor(); }};
    testfiles::RecordingConsole console;
    COMMANDPARSER parser{nullptr};
    FakeSession session;
    RecordingReceiver owner;
    std::string userName = "tovik";
    std::string password = "a password of more than fifteen characters";
    std::uint64_t netHostAddress = 0x00001F900100007Full;  // 127.0.0.1:8080
    testsupport::InstalledClientContent content;
    RecordingCtrl recording;  // outlives the client
    std::unique_ptr<testsupport::LinkPeer> netHostPeer;
    std::unique_ptr<TESTWORLDCLIENT> client;
};

}  // namespace worldclienttest
