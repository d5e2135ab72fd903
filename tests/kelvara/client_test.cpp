// The offline and test client: the direct join and its wait for the world name (through
// a session manager that answers as told), and on the installed sample world with the
// real engine (headless): construction, its failures, the update, the keys, the network
// messages it takes at once, connection events, its local messages and the offline
// world changes.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/kbsp.h"
#include "fx/worldweathermgr.h"
#include "gamebase/cameraset.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldloader.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog_local.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/keyboard.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/standinplayer.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vecmath_expect.h"
#include "worldactor/player/cameraactor.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

std::vector<BYTE> client_test_SpawnRecord() {
    std::vector<BYTE> record(CLIENT::SpawnRecordSize);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(0x30 + i);
    return record;
}

// Low byte first: 2760 is 0x0AC8 and is stored as C8 0A. The vector is not grown, so it must
// already reach at + 1.
void client_test_PutU16(std::vector<BYTE>& bytes, std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<BYTE>(v);
    bytes[at + 1] = static_cast<BYTE>(v >> 8);
}

// Writes four bytes, lowest first, by shifting 0, 8, 16 and 24 bits: 1000000 is 0x000F4240 and
// becomes 40 42 0F 00. As with the 16-bit helper, the caller sizes the vector beforehand.
void client_test_PutU32(std::vector<BYTE>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

// The send-info message naming the world.
std::vector<BYTE> client_test_SendInfo(const std::string& name, BYTE subKind = 1) {
    // Three bytes stand before the name, so the name starts at offset 3 and ends with a NUL: for
    // "abc" the message is 25, 1, 0, 'a', 'b', 'c', 0. A test that wants no NUL at the end builds
    // its bytes itself.
    std::vector<BYTE> bytes{25, subKind, 0};
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    return bytes;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int client_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A session manager that joins without sockets, keeps what is sent and, once the given
// time has passed since the join, delivers one message to the receiver from its poll, as
// the receive path of the session layer would.
class JoiningSession : public testsupport::RecordingSender {
public:
    // The arguments are written down before the accept check, so a test can also look at the
    // address and port of a join that was refused. A refused join leaves sessionOpen and joinedAt
    // as they were.
    bool JoinSession(NETMESSAGEOBJECT* newReceiver, WINSOCKSESSION* session, int port, std::uint16_t flags) override {
        ++joins;
        receiver = newReceiver;
        address = session ? session->address : 0;
        remotePort = session ? session->port : 0;
        localPort = port;
        joinFlags = flags;
        if (!accept) return false;
        sessionOpen = true;
        // The delay in answerAfterMs counts from here, not from the client's first request.
        joinedAt = GetTimeMs();
        return true;
    }
    // Delivers the answer once. It is copied out and cleared before NetUpdate is called, so a
    // receiver that polls again while handling the message does not get it twice, and the local
    // copy keeps the bytes alive during the call. The elapsed time is an unsigned difference,
    // which stays right when the millisecond counter wraps. Without an answer set, the poll just
    // counts.
    bool Poll(BYTE) override {
        ++polls;
        if (answer && receiver && GetTimeMs() - joinedAt >= answerAfterMs) {
            std::vector<BYTE> bytes = *answer;
            answer.reset();
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
            receiver->NetUpdate(1, &message);
        }
        return true;
    }
    bool FlushSend() override {
        ++flushes;
        return true;
    }
    // Counted rather than just flagged, so a test can tell one close from two, and from none after
    // a refused join.
    bool CloseSession() override {
        ++closes;
        sessionOpen = false;
        return true;
    }
    // Marks the session open without a join, for a client that was built offline and is given this
    // session afterwards.
    void Open() { sessionOpen = true; }

    // Sends whose first byte is the given type.
    std::vector<testsupport::SentMessage> SentOfType(BYTE type) const {
        // Returns copies in the order they were sent; messages without bytes have no type and are
        // passed over.
        std::vector<testsupport::SentMessage> out;
        for (const auto& s : sent)
            if (!s.bytes.empty() && s.bytes[0] == type) out.push_back(s);
        return out;
    }

    bool accept = true;
    std::optional<std::vector<BYTE>> answer;
    std::uint32_t answerAfterMs = 0;
    int joins = 0, polls = 0, flushes = 0, closes = 0;
    DWORD address = 0, remotePort = 0;
    int localPort = -1;
    std::uint16_t joinFlags = 0;
    std::uint32_t joinedAt = 0;
};

// The player's world actor: the stations it was asked to send its full update to.
class RecordingNetwork : public BASEWORLDACTOR {
public:
    // Stands behind RecordingCtrl as the actor it hands out, so that the sync test can see who
    // gets the full update.
    explicit RecordingNetwork(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    bool SendUpdate(BYTE station) override {
        stations.push_back(station);
        return true;
    }
    std::vector<BYTE> stations;
};

// A player interface without a world actor behind it, handed in through local message
// 10101: it writes down what it is sent.
class RecordingCtrl : public CTRLACTOR {
public:
    struct Sent {
        std::uint32_t id;
        std::vector<BYTE> bytes;
    };
    bool PostFrame(float, float) override { return true; }
    // The bytes are copied, since the caller's buffer need not outlast the call. A message with
    // null data or a size of zero or less is still kept, with its id and no bytes.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        Sent sent{id, {}};
        if (data && size > 0) sent.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        messages.push_back(std::move(sent));
        return true;
    }
    bool AddToWorld() override {
        ++entered;
        return true;
    }
    bool RemoveFromWorld() override {
        ++left;
        return true;
    }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    // Hands out the network actor for the actor kind and null for other kinds. The pointer is not
    // owned and is null until a test sets it, so the client then finds a player interface with no
    // actor behind it.
    void* QueryInterface(std::uint32_t kind) override { return kind == WAINTERFACE_ACTOR ? network : nullptr; }
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> ids;
        for (const Sent& s : messages) ids.push_back(s.id);
        return ids;
    }
    std::vector<Sent> messages;
    int entered = 0, left = 0;
    RecordingNetwork* network = nullptr;
};

// The loading screen of a world change: the progress it is shown, whether the engine's
// hook was in place each time, and its end.
class RecordingLoader : public WORLDLOADER {
public:
    // The loader is deleted during the change, before the test can look at it, so what it sees
    // goes into vectors and a flag owned by TestClient. A null clock means that showing progress
    // takes no time.
    RecordingLoader(HOSTCONTEXT* context, std::vector<std::int32_t>* states, std::vector<bool>* hooked, bool* gone,
                    testsupport::FakeClock* clock)
        : WORLDLOADER(context), states(states), hooked(hooked), gone(gone), clock(clock) {}
    ~RecordingLoader() override { *gone = true; }
    bool Update(void*) override {
        if (clock) clock->AdvanceMs(5);  // loading takes its time
        states->push_back(GetState());
        // The hook can be read only by replacing it, as the setter returns the one before. It is
        // put back at once; otherwise the first progress step would switch off the reports of the
        // stages that follow.
        const KBSP_ProgressCallback hook = kvWorld_SetLoadProgressCallback(nullptr);
        kvWorld_SetLoadProgressCallback(hook);
        hooked->push_back(hook != nullptr);
        return true;
    }

private:
    std::vector<std::int32_t>* states;
    std::vector<bool>* hooked;
    bool* gone;
    testsupport::FakeClock* clock;
};

// The terminal system, writing down the ids it is sent.
class RecordingTerminal : public ICVSTERMINALSYSTEM {
public:
    using ICVSTERMINALSYSTEM::ICVSTERMINALSYSTEM;
    // Writes the message down and still passes it to the real terminal, so the client sees its
    // normal behaviour. Message 10201 with 8 bytes carries the pointer to the new engine world,
    // which is copied out; with size 0 it carries no world and the pointer kept here stays as it
    // was.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        ids.push_back(id);
        sizes.push_back(size);
        if (id == 10201 && size == 8 && data) std::memcpy(&world, data, sizeof world);
        return ICVSTERMINALSYSTEM::Receive(id, size, data);
    }
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> sizes;
    kvWorld* world = nullptr;
};

// The using declarations make protected members public here. Tests can then put the client into
// states that would take long to reach, such as unsynced or with Escape already asked for, and can
// read its step counters. Code that renames or moves one of these members has to change this list
// as well.
class TestClient : public CLIENT {
public:
    using CLIENT::CLIENT;
    using BASECLIENT::change;
    using BASECLIENT::changeArmed;
    using BASECLIENT::context;
    using BASECLIENT::initialised;
    using BASECLIENT::processedTotal;
    using BASECLIENT::renderedTotal;
    using BASECLIENT::terminal;
    using BASECLIENT::wantEscape;
    using BASECLIENT::wantEscapeTime;
    using BASECLIENT::worldTime;
    using BASECLIENT::lastRender;
    using CLIENT::synced;

    // The client asks here for the loading screen of a world change. The loader is a plain new
    // that the client must delete, and loaderGone shows that it did; the flag is cleared first so
    // an earlier loader's end does not count for this one.
    WORLDLOADER* MakeWorldLoader() override {
        ++loadersMade;
        loaderGone = false;
        return new RecordingLoader(&context, &progress, &hooked, &loaderGone, loaderClock);
    }

    std::vector<std::int32_t> progress;
    std::vector<bool> hooked;
    bool loaderGone = false;
    int loadersMade = 0;
    testsupport::FakeClock* loaderClock = nullptr;
};

// --- stand-ins the factory makes in place of the installed ones

// Type 24, the session player: the moving stand-in, which has a player interface.
COMPONENT* client_test_MakeSessionPlayer(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                         std::uint32_t id, std::int32_t size, const std::byte* data, float time) {
    // Answers for category 3, type 24 alone and returns null for the rest, so it cannot stand in
    // for another component by mistake.
    if (category != 3 || typeId != 24) return nullptr;
    // With null data or no size the player gets a default record instead of one built over a null
    // pointer.
    const STANDINRECORD record = data && size > 0 ? STANDINRECORD(data, static_cast<std::size_t>(size)) : STANDINRECORD();
    return new DMCTRLPLAYER(context, id, record, time, 1);
}

// Reports the single type this creator makes. The array is allocated here and passes to the caller
// through the unique_ptr, and count must match its length.
bool client_test_ListSessionPlayer(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 24;
    count = 1;
    return true;
}

// Ties the maker and the type list together as one creator. The record is allocated with new and
// handed to whoever called, which makes this function usable as an entry in a list of
// CREATORMAKER.
CREATORRECORD* client_test_SessionPlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = client_test_MakeSessionPlayer;
    record->listTypeIds = client_test_ListSessionPlayer;
    return record;
}

// Type 20 without a player interface.
bool g_client_test_PlainActorGone = false;

class PlainActor : public BASEWORLDACTOR {
public:
    explicit PlainActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    ~PlainActor() override { g_client_test_PlainActorGone = true; }
};

COMPONENT* client_test_MakePlainActor(HOSTCONTEXT* context, std::uint32_t, std::int32_t, const std::byte*, float) {
    return new PlainActor(context);
}

// The type number and the maker are template arguments, so the result can go straight into the
// makers list of a test case.
constexpr auto client_test_PlainActorCreator = testsupport::PlayerCreator<20, client_test_MakePlainActor>;

// Type 20 as the offline player is, on a world that has no place to start it.
COMPONENT* client_test_MakeStartless(HOSTCONTEXT* context, std::uint32_t id, std::int32_t size, const std::byte* data,
                                     float time) {
    // Works on a copy of the context, so taking the world manager away affects this player's
    // construction and leaves the caller's context whole. Without a world there is no start
    // position to find.
    HOSTCONTEXT nowhere = *context;
    nowhere.worldManager = nullptr;
    const STANDINRECORD record = data && size > 0 ? STANDINRECORD(data, static_cast<std::size_t>(size)) : STANDINRECORD();
    return new DMCTRLPLAYER(&nowhere, id, record, time, 1);
}

constexpr auto client_test_StartlessCreator = testsupport::PlayerCreator<20, client_test_MakeStartless>;

// ---------------------------------------------------------------------------------------
// The join and the wait for the world name; every case here ends before a world loads.

class ClientJoinTest : public ::testing::Test {
protected:
    // Only the console, the session and the effects switch are set; the rest of the context is
    // zero, the engine manager included. A case in this fixture therefore has to end before the
    // client goes on to load a world.
    ClientJoinTest() {
        host.console = &console;
        host.sessionManager = &session;
        host.effectsOn = 1;
    }
    // Constructs and expects the failure's text.
    std::string Fails(const char* address) {
        // The client is a local, so should it be constructed after all, it is destroyed before the
        // test reports that. The empty text returned then makes the caller's comparison fail as
        // well, and the test can run on.
        try {
            const std::vector<BYTE> record = client_test_SpawnRecord();
            TestClient client(&host, address, record.data(), true, CLIENTOPTIONS{});
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        ADD_FAILURE() << "constructed";
        return {};
    }
    std::string ErrorLog() {
        ResetErrorLog();  // the open log is written out
        return logs.ErrorLog();
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    JoiningSession session;
    HOSTCONTEXT host{};
};

TEST_F(ClientJoinTest, WithoutAnAddressTheJoinFailsBeforeTheSession) {
    // No address, an empty one and one that is not in dotted form are to end alike: no join is
    // tried and nothing is sent.
    for (const char* address : {static_cast<const char*>(nullptr), "", "not an address"}) {
        SCOPED_TRACE(address ? address : "null");
        // Put back to 0 in each round, so the check below proves that this construction set it and
        // not the round before.
        host.isClient = 0;
        EXPECT_EQ(Fails(address), "Connection Failed");
        EXPECT_EQ(host.isClient, 1) << "a joining client is a client";
        EXPECT_EQ(session.joins, 0);
        EXPECT_TRUE(session.sent.empty());
    }
}

TEST_F(ClientJoinTest, ARefusedJoinSaysSo) {
    // The refusal has its own text, unlike the failures before and after the join, so the log
    // tells the user which step went wrong.
    session.accept = false;
    EXPECT_EQ(Fails("192.168.7.9"), "CLIENT : Join Session Failed");
    ASSERT_EQ(session.joins, 1);
    // The address and port 6000, both as the connection manager takes them.
    EXPECT_EQ(session.address, static_cast<DWORD>(inet_addr("192.168.7.9")));
    EXPECT_EQ(session.remotePort, 6000u);
    // A close belongs to a join that succeeded; here there was none.
    EXPECT_EQ(session.closes, 0) << "no session to close";
    EXPECT_TRUE(session.sent.empty());
}

TEST_F(ClientJoinTest, WithoutAnAnswerTheWorldNameIsAskedForEveryTwoSecondsForTenSeconds) {
    const std::uint32_t start = GetTimeMs();
    EXPECT_EQ(Fails("127.0.0.1"), "Connection Failed");
    const std::uint32_t waited = GetTimeMs() - start;
    EXPECT_GE(waited, CLIENT::JoinWaitMs);
    // The wait may run past its limit by no more than its last sleep, for which 50 ms are allowed.
    EXPECT_LT(waited, CLIENT::JoinWaitMs + 50);
    EXPECT_GE(clock.SleptMs(), CLIENT::JoinWaitMs) << "the wait sleeps through the clock seam";
    // Requests at 0, 2, 4, 6 and 8 s: [24][u16 1] to the server, flags 3, each flushed.
    const testsupport::SentMessage request{{255}, true, {24, 1, 0}, 0, 3};
    // Compares the entire list, so an extra message of another kind would fail as well. A sixth
    // request would be due at 10 s, when the wait is already over.
    EXPECT_EQ(session.sent, std::vector<testsupport::SentMessage>(5, request));
    EXPECT_EQ(session.flushes, 5);
    // Ten seconds with at least 100 polls means one every 100 ms or less on average, so an answer
    // is noticed soon after it arrives.
    EXPECT_GE(session.polls, 100) << "the session is polled while waiting";
    EXPECT_EQ(session.closes, 1) << "the joined session is closed again";
}

TEST_F(ClientJoinTest, AWorldNameThatLeavesTheWorldFolderFailsTheJoin) {
    // Covers the ways a name can point elsewhere: a step up at the start or further in, two dots
    // inside a plain name, a drive with and without a slash, a colon later in the name, a leading
    // slash of either kind, and no name. The check refuses "x..bsp" too, although it names no
    // parent folder.
    const char* unsafe[] = {"..\\kelvara.exe", "sub\\..\\..\\x.bsp", "x..bsp", "C:\\worlds\\x.bsp", "c:x.bsp",
                            "x.bsp:stream", "\\worlds\\x.bsp", "/etc/passwd", ""};
    for (const char* name : unsafe) {
        SCOPED_TRACE(name);
        // One session serves all names, so what the round before sent and closed is cleared first.
        session.sent.clear();
        session.closes = 0;
        session.answer = client_test_SendInfo(name);
        // At 3 s the requests of 0 and 2 s have gone out and the one of 4 s has not. Two messages
        // sent and less than 3100 ms passed together show that the refusal ended the wait.
        session.answerAfterMs = 3000;
        const std::uint32_t start = GetTimeMs();
        EXPECT_EQ(Fails("127.0.0.1"), "Connection Failed");
        EXPECT_LT(GetTimeMs() - start, 3100u) << "at once, not after the full wait";
        EXPECT_EQ(session.sent.size(), 2u);
        EXPECT_EQ(session.closes, 1);
        EXPECT_NE(ErrorLog().find(std::string("@WCLIENT : SendInfo world name \"") + name + "\" refused"),
                  std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------
// On the installed sample world.

class ClientSampleTest : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 320, Height = 240;

    ClientSampleTest() : SampleManagerTest("Kelvara Client Screen Test", Width, Height, Display::Plain, true) {}

    void StartManager() override {
        // Opening a log file for writing does not create its folder, so the folder is made before
        // anything logs.
        std::filesystem::create_directories(Install() / "logs");
        // Two entries of the one sample world, so that a change can go to another id.
        testfiles::WriteFile(Install() / "worlds/worlds.ini",
                             "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\nset 2 \"worlds\\test.bsp\" ;\n"
                             "set 3 \"worlds\\missing.bsp\" ;\n");
        SampleManagerTest::StartManager();
        // The content is loaded through this context, so the engine manager and the console have
        // to be in it before Load is called.
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
    }
    void TearDown() override {
        // The client goes first: it still uses the content, the console, the session manager and
        // the engine that the lines below take away. In a test that has already reset it, this
        // does nothing.
        client.reset();
        GetInputState() = INPUTSTATE{};
        // The engine's progress hook is shared by the process. Clearing it keeps a test that
        // stopped halfway through a load from leaving its hook to the next one.
        kvWorld_SetLoadProgressCallback(nullptr);
        content.Unload(context_);
        context_.console = nullptr;
        context_.sessionManager = nullptr;
        SampleManagerTest::TearDown();
    }

    void Ini(const std::string& text) { testfiles::WriteFile(Install() / "KELVARA.INI", text); }

    // The offline client on the sample world; a failure to construct fails the test.
    void Offline(CLIENTOPTIONS options = {}, bool withRecord = true) {
        // With withRecord false the world file stays unset as well, and the client has to find it
        // in the ini file. A world file set by the test is kept.
        if (!options.worldFile && withRecord) options.worldFile = "worlds\\test.bsp";
        const std::vector<BYTE> record = client_test_SpawnRecord();
        try {
            // The record is a local that ends with this function, yet a later player is made from
            // the same bytes, so the client must keep its own copy of them.
            client = std::make_unique<TestClient>(&context_, nullptr, withRecord ? record.data() : nullptr, false,
                                                  options);
            testsupport::EchoHudConsole();  // the player's HUD console takes the lines
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
    }
    // The failure's text, or a test failure when it constructs.
    std::string Fails(const CLIENTOPTIONS& options) {
        // Takes neither an address nor a record, so the failure comes from the options or from the
        // registered makers and not from a join.
        try {
            TestClient made(&context_, nullptr, nullptr, false, options);
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        ADD_FAILURE() << "constructed";
        return {};
    }

    // Null when the controlled actor is something else, such as the camera of the edit mode, so
    // tests assert on it before they use it. The client itself must exist.
    DMCTRLPLAYER* Player() const { return dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor); }
    kvVector3 Position() const { return client->GetContext()->controlledActor->GetPosition(); }
    int EngineWorlds() {
        int count = 0;
        for (const kvEngine_WorldSlot& slot : manager_->GetEngine()->Worlds) count += slot.RefCount > 0;
        return count;
    }
    std::string InitLog() const { return testfiles::ReadFile(Install() / "logs/Init.Log"); }
    // Closes the open log so its text reaches the disk, then joins the text of the files whose
    // names start with "error_". The directory is walked in no fixed order, so callers search the
    // text for a line and do not rely on the order between files.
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
    // True means the client took the message at once; false means it goes on to the message
    // buffer. The bytes are taken by value so that a test can pass a braced list.
    bool Pre(std::vector<BYTE> bytes) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
        return client->PreprocessNetMessage(1, &message);
    }
    // The buffer is taken by reference because some local messages write their answer into it, and
    // the test reads it there.
    bool Local(std::uint32_t id, std::vector<BYTE>& bytes) {
        return client->Receive(id, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    // Builds the 12-byte request: target world, kind and value, four bytes each, low byte first.
    // OfflineChange(2, 3, 0xABCDEF01) gives 02 00 00 00, 03 00 00 00, 01 EF CD AB.
    bool OfflineChange(std::int32_t target, std::int32_t kind, std::uint32_t value) {
        std::vector<BYTE> bytes(12);
        client_test_PutU32(bytes, 0, static_cast<std::uint32_t>(target));
        client_test_PutU32(bytes, 4, static_cast<std::uint32_t>(kind));
        client_test_PutU32(bytes, 8, value);
        return Local(CLIENT::OfflineChangeMessage, bytes);
    }
    // Hands the client a recording player interface through 10101.
    void UseRecordingPlayer() {
        std::vector<BYTE> bytes(8);
        // Converted to a CTRLACTOR pointer before its bytes are copied, since that is the type the
        // client works with on the other side. The 8 bytes of the message are the size of a
        // pointer in a 64-bit build.
        CTRLACTOR* given = &recording;
        std::memcpy(bytes.data(), &given, sizeof given);
        ASSERT_TRUE(Local(CLIENT::NewInterfaceMessage, bytes));
        // The client tells the new interface about 10101, so the list already holds that message.
        // It is emptied to let a test compare the list with exactly what its own steps cause.
        recording.messages.clear();
    }

    testsupport::ScopedRegistry registry{testclient::AllMakers};
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    RecordingCtrl recording;  // outlives the client
    std::unique_ptr<TestClient> client;
};

TEST_F(ClientSampleTest, OfflineTheWorldLoadsAndThePlayerStandsAtTheFirstStart) {
    // Starts as 1 on purpose: the offline client has to turn it to 0 in the host's context and in
    // its own.
    context_.isClient = 1;
    Offline();
    // The client works on its own copy of the context. Changes to one do not show in the other by
    // themselves, which is why some fields are checked in both.
    const HOSTCONTEXT& mine = *client->GetContext();
    const std::string log = InitLog();
    const std::size_t init = log.find("Client: Initialization . . .\n");
    const std::size_t loading = log.find("Client: Loading worlds . . .\n");
    const std::size_t creating = log.find("Client: Creating worldactor (CTRLACTOR). . .\n");
    const std::size_t created = log.find("Client: Worldactor created!\r\n");
    ASSERT_NE(init, std::string::npos);
    // A line that is missing gives npos, the largest value, and then fails as the left side of a
    // comparison. The last line is never on the left, so it needs the separate npos check.
    EXPECT_LT(init, loading);
    EXPECT_LT(loading, creating);
    EXPECT_LT(creating, created);
    EXPECT_NE(created, std::string::npos);

    EXPECT_EQ(client->GetCurrentWorldId(), 1) << "its entry in worlds.ini";
    EXPECT_STREQ(client->GetWorldFileName(), "worlds\\test.bsp");
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, client->GetWorld());
    EXPECT_EQ(EngineWorlds(), 1);
    EXPECT_TRUE(client->IsSynced());
    EXPECT_EQ(context_.isClient, 0);
    EXPECT_EQ(mine.isClient, 0);
    EXPECT_EQ(mine.isServer, 0);
    EXPECT_EQ(mine.effectsOn, 1);
    EXPECT_NE(mine.demoRecorder, nullptr);
    EXPECT_EQ(context_.demoRecorder, nullptr) << "the recorder is the client's";
    EXPECT_FALSE(client->GetWorldChange().committed) << "the first world is in place";
    EXPECT_FALSE(client->IsWorldNotReady());

    // The stand-in player (type 20, id 1021) made from the spawn record, in the world.
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetId(), CLIENT::OfflinePlayerId);
    EXPECT_EQ(client->GetWorld()->GetActor(CLIENT::OfflinePlayerId), player);
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(player));
    const std::vector<BYTE> record = client_test_SpawnRecord();
    ASSERT_TRUE(player->GetArgs().record.has_value());
    ASSERT_EQ(player->GetArgs().record->size(), record.size());
    EXPECT_EQ(std::memcmp(player->GetArgs().record->data(), record.data(), record.size()), 0);
    EXPECT_TRUE(player->IsCurrent());
    EXPECT_TRUE(player->IsInWorld());
    // Start position 0, as it stands.
    const kvVector3 at = Position();
    EXPECT_FLOAT_EQ(at.X, 128.0f);
    EXPECT_FLOAT_EQ(at.Y, 24.0f);
    EXPECT_FLOAT_EQ(at.Z, 128.0f);

    ASSERT_NE(client->terminal, nullptr);
    EXPECT_EQ(client->terminal->GetContext(), client->GetContext());

    // Reset inside the test, so that the release of the world can be checked before TearDown runs.
    client.reset();
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(EngineWorlds(), 0);
}

TEST_F(ClientSampleTest, AGivenStartIsDroppedToTheGroundAndTheAnglesAreTaken) {
    struct Case {
        const char* name;
        std::array<float, 3> start;
        std::array<float, 3> at;
    };
    // The floor lies at y 0 under both rooms; 4 units above it along its normal.
    const Case cases[] = {
        {"room 1, high", {160, 100, 160}, {160, 4, 160}},
        {"room 2", {200, 30, 400}, {200, 4, 400}},
        {"on the floor", {40, 4, 60}, {40, 4, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLIENTOPTIONS options;
        options.startPosition = c.start;
        // The first angle is read back as the pitch and the second as the yaw.
        options.startAngles = std::array<float, 3>{10, 135, 0};
        Offline(options);
        ASSERT_NE(Player(), nullptr);
        const kvVector3 at = Position();
        EXPECT_NEAR(at.X, c.at[0], 0.01f);
        EXPECT_NEAR(at.Y, c.at[1], 0.01f);
        EXPECT_NEAR(at.Z, c.at[2], 0.01f);
        EXPECT_NEAR(Player()->GetViewPitch(), 10.0f, 1e-4f);
        EXPECT_NEAR(Player()->GetViewYaw(), 135.0f, 1e-4f);
        // Needed before the next round: assigning a new client to the pointer would build it while
        // the old one still exists, and the two would share the engine and the host context.
        client.reset();
    }
}

TEST_F(ClientSampleTest, TheWorldFileAndTheStartTimeComeFromTheIniFile) {
    // Written before the client is built, as the world file and the start time are taken from it
    // during construction.
    Ini("WORLDFILE1 = \"worlds\\test.bsp\"\nSTARTTIME = \"7\"\n");
    Offline({}, false);
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->GetWorldFileName(), "worlds\\test.bsp");
    // Without a record the spawn record is zeros.
    for (BYTE b : client->GetSpawnRecord()) EXPECT_EQ(b, 0);
    EXPECT_EQ(client->GetCalendar().GetHour(), 7);
    // Adding 0 reads the calendar without moving it. An hour is 360000 units, so hour 7 is
    // 2520000, and the world's last frame time must start from the same value.
    EXPECT_EQ(client->GetCalendar().AddTime(0), 7u * 360000u);
    EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 7u * 360000u);
}

TEST_F(ClientSampleTest, WithoutAStartTimeTheClockStartsAtMidnight) {
    // An entry that is present but empty counts as no start time.
    Ini("STARTTIME = \"\"\n");
    Offline();
    EXPECT_EQ(client->GetCalendar().AddTime(0), 0u);
    EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 0u);
}

TEST_F(ClientSampleTest, AMissingWorldFileReleasesEverythingAndThrowsItsText) {
    CLIENTOPTIONS options;
    options.worldFile = "worlds\\missing.bsp";
    const std::string text = Fails(options);
    // The exception carries the name of the file, so the message shown to the user says which
    // world was missing.
    EXPECT_NE(text.find("Worldfile openening failed: worlds\\missing.bsp"), std::string::npos) << text;
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(EngineWorlds(), 0);
    const std::string log = InitLog();
    EXPECT_NE(log.find("Client: Loading worlds . . .\n"), std::string::npos);
    // The load fails before the player's turn, so the line about creating the actor must not
    // appear.
    EXPECT_EQ(log.find("Client: Creating worldactor"), std::string::npos);
}

TEST_F(ClientSampleTest, WithoutAControlledActorTheWorldIsReleasedAndThePlayerFails) {
    struct Case {
        const char* name;
        std::vector<CREATORMAKER> makers;
        bool plainActor;
    };
    const Case cases[] = {
        {"nothing makes type 20", {MakeInterfaceCreator}, false},
        {"type 20 has no player interface", {client_test_PlainActorCreator, MakeInterfaceCreator}, true},
        {"type 20 finds no place to start", {client_test_StartlessCreator, MakeInterfaceCreator}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the place of the fixture's makers for this round alone and goes at the end of the
        // loop body.
        testsupport::ScopedRegistry only{c.makers};
        g_client_test_PlainActorGone = false;
        CLIENTOPTIONS options;
        options.worldFile = "worlds\\test.bsp";
        EXPECT_EQ(Fails(options), "CTRLPlayer Init Failed\n");
        EXPECT_EQ(g_client_test_PlainActorGone, c.plainActor) << "the actor made is deleted";
        EXPECT_EQ(context_.worldManager, nullptr);
        EXPECT_EQ(EngineWorlds(), 0);
        const std::string log = InitLog();
        // The log grows over the three cases, so the last hit of each line is the one that belongs
        // to this round. The npos check is needed because npos would also pass the "greater than"
        // below.
        EXPECT_NE(log.rfind("Shutdown complete!"), std::string::npos);
        EXPECT_GT(log.rfind("Shutdown complete!"), log.rfind("Client: Creating worldactor (CTRLACTOR). . .\n"));
    }
    // Read once after the loop; the line comes from the case in which the player found no place to
    // start.
    EXPECT_NE(ErrorLog().find("CLIENT : World Has No StartPos"), std::string::npos) << "the player's reason is kept";
}

TEST_F(ClientSampleTest, UpdateRunsTheProcessStepWhenTheClockMovedAndTheRenderStepEveryTwoMilliseconds) {
    Offline();
    // From here the clock stands at 16 ms, 16, 17 and 18 after the start. The process step runs at
    // 16, 17 and 18; the render step runs at 16 and 18, since 17 is just 1 ms after the last one.
    clock.AdvanceMs(16);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 1u);
    EXPECT_EQ(client->renderedTotal, 1u);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 1u) << "the clock has not moved";
    EXPECT_EQ(client->renderedTotal, 1u);
    clock.AdvanceMs(1);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 2u);
    EXPECT_EQ(client->renderedTotal, 1u) << "1 ms after the last render";
    clock.AdvanceMs(1);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 3u);
    EXPECT_EQ(client->renderedTotal, 2u);
    EXPECT_FALSE(Printed("Sync Req send")) << "offline it is synced";

    // Movie mode leaves the steps to the base's movie frame.
    client->context.movieMode = 1;
    client->context.movieFps = 0;
    clock.AdvanceMs(16);
    ASSERT_TRUE(client->Update(nullptr));
    // The clock moved by 16 ms, enough for both steps, yet neither counter changes.
    EXPECT_EQ(client->processedTotal, 3u);
    EXPECT_EQ(client->renderedTotal, 2u);
}

// The offline chat road inside the process: "Talk" as the input manager marks it, a line
// typed into the HUD's console as the window hands it over, and Enter: offline the chat
// parser echoes the line into the chat output, and the console log keeps it.
TEST_F(ClientSampleTest, OfflineALineTypedAfterTalkIsEchoedIntoTheChatOutput) {
    Offline();
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    BASEIFACE* hud = player->GetHud();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(player->GetTuning(), nullptr);
    player->GetTuning()->drawHud = 1;
    // Runs frames until the condition holds, at most 400 of 16 ms, which is 6.4 s of the fake
    // clock. It returns false when that runs out or when an update fails, so a line that is never
    // echoed ends the test and does not hang it.
    auto frames = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            clock.AdvanceMs(16);
            if (!client->Update(nullptr)) return false;
            if (done()) return true;
        }
        return false;
    };
    // Past the half second the parser wants between two lines.
    ASSERT_TRUE(frames([hud] { return hud->LastDrawTime() > 1.0f; })) << hud->LastDrawTime();
    INPUTOBJECT::SetKeyDown(50);
    ASSERT_TRUE(frames([hud] { return hud->IsTalkActive(); }));
    IFACECONSOLE* console = hud->GetConsole();
    console->InputText("hello offline");
    console->InputKey('\r');
    ASSERT_TRUE(frames([] { return testsupport::CountHudConsoleLines("hello offline") > 0; }));
    // The wait ends at the first frame with a hit, and the count must then be one: the line is
    // neither echoed twice nor doubled in the log.
    EXPECT_EQ(testsupport::CountHudConsoleLines("hello offline"), 1);
    const std::vector<std::string> logged = testsupport::ConsoleLogLines(testsupport::ConsoleLogFile());
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "hello offline"), 1);
}

TEST_F(ClientSampleTest, AnUninitialisedOrEscapedClientEndsWithTheWinupdateLine) {
    const std::string line = "Baseclient: Winupdate failed - not intialized!";
    Offline();
    client->initialised = false;
    // The line is counted before the update, because the log may already hold it; the test is
    // about how many are added.
    const int before = client_test_Count(InitLog(), line);
    clock.AdvanceMs(16);
    EXPECT_FALSE(client->Update(nullptr));
    EXPECT_EQ(client_test_Count(InitLog(), line), before + 2) << "the base's and the client's";
    EXPECT_EQ(client->processedTotal, 0u);
    EXPECT_EQ(client->renderedTotal, 0u);

    client->initialised = true;
    client->wantEscape = true;
    // Time 0 lies in the past of the running client, so Escape is due in the next update and not
    // at some later moment.
    client->wantEscapeTime = 0.0f;
    clock.AdvanceMs(16);
    EXPECT_FALSE(client->Update(nullptr));
    const std::string log = InitLog();
    EXPECT_NE(log.find("wantescape (!modal)\n" + line + "\n"), std::string::npos);
}

// In movie mode the frames run on the movie clock, ahead of the real one when they come
// faster than its rate: Escape asked for in such a frame still ends the world at once.
TEST_F(ClientSampleTest, EscapeInMovieModeEndsTheWorldWhenTheMovieClockRunsAhead) {
    Offline();
    client->context.movieMode = 1;
    // At 25 frames a second a frame lasts 1000 / 25 = 40 ms, so the loop below moves the movie
    // clock by 800 ms while the fake clock does not move.
    client->context.movieFps = 25;
    // Twenty movie frames of 40 ms while the real clock stands still.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(client->Update(nullptr));
    ASSERT_GT(client->renderedTotal, 0u);
    client->wantEscape = true;
    // lastRender is in milliseconds and the escape time in seconds, hence the division. One second
    // before the last rendered frame is past on the movie clock; measured on the real clock, which
    // stood still, it might not be.
    client->wantEscapeTime = static_cast<float>(client->lastRender) / 1000.0f - 1.0f;  // as a frame sets it
    EXPECT_FALSE(client->Update(nullptr));
    EXPECT_NE(InitLog().find("wantescape (!modal)\n"), std::string::npos);
}

// --- camera-edit mode

CAMERAACTOR* client_test_Camera(TestClient& client) {
    return dynamic_cast<CAMERAACTOR*>(client.GetContext()->controlledActor);
}

// The back buffer, 0xRRGGBB.
std::vector<std::uint32_t> client_test_Frame(int width, int height) {
    // Returns an empty vector when the device or the read-back fails, so callers check the size
    // before they index into it.
    std::vector<std::uint32_t> frame;
    Direct3DDevice* device = Direct3DDevice_Current();
    if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, width, height, frame)) {
        ADD_FAILURE() << "no read-back";
        return {};
    }
    // Drops the top byte, which is not part of the colour, so two pixels of one colour compare
    // equal and the colour counts stay right.
    for (std::uint32_t& pixel : frame) pixel &= 0xFFFFFFu;
    return frame;
}

TEST_F(ClientSampleTest, InCameraEditModeTheCameraActorOverTheWorldsCameraSetIsTheControlledActor) {
    // Set before construction: the client chooses between the camera and the player while it is
    // being built.
    context_.cameraEdit = 1;
    Offline();
    const HOSTCONTEXT& mine = *client->GetContext();
    EXPECT_EQ(mine.cameraEdit, 1);
    CAMERASET* set = client->GetWorld()->GetCameraSet();
    ASSERT_NE(set, nullptr) << "the sample world's description has a camera set";
    EXPECT_EQ(mine.cameraSet, set);

    CAMERAACTOR* camera = client_test_Camera(*client);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetCameraSet(), set);
    EXPECT_EQ(camera->GetId(), 0u);
    EXPECT_EQ(client->GetWorld()->GetActor(0), camera);
    EXPECT_EQ(mine.cameraActor, camera) << "the view follows it";
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(camera));
    EXPECT_TRUE(client->GetPlayerInterface()->IsCurrent());
    EXPECT_TRUE(camera->IsInWorld());
    EXPECT_EQ(client->GetWorld()->GetActor(CLIENT::OfflinePlayerId), nullptr) << "no player besides";
    ASSERT_NE(client->terminal, nullptr);
    EXPECT_NE(InitLog().find("Client: Worldactor created!\r\n"), std::string::npos);
    // Until it plays, it stands at start position 0.
    testsupport::ExpectNear(Position(), kvVector3{128, 24, 128});

    // Frames of 100 ms play flight 0 from (32, 96, 32) to (224, 96, 224) in four seconds.
    for (int i = 0; i < 20; ++i) {
        clock.AdvanceMs(100);
        ASSERT_TRUE(client->Update(nullptr));
    }
    EXPECT_EQ(client->renderedTotal, 20u);
    // Twenty frames of 100 ms are 2 s, half of the four-second flight. X and Z are then halfway
    // between 32 and 224, at 128, and Y stays at 96.
    EXPECT_NEAR(CAMERASET::GetTime(set), 2.0f, 1e-3f);
    testsupport::ExpectNear(Position(), kvVector3{128, 96, 128}, 0.05f);
    kvTransform seen{};
    manager_->GetCameraTransform(&seen);
    testsupport::ExpectNear(seen.Translation, kvVector3{128, 96, 128}, 0.05f);

    // The editor's calls: flight 1 has no keys, so the camera stays; back on flight 0 at
    // one second, the next frame plays on from there.
    ASSERT_EQ(BASECLIENT::Current(), client.get());
    // Event 2 picks the flight and event 3 sets the time, both through the float argument: 1.0 is
    // flight 1 in the first and one second in the second. Events 0 and 1, used further down, read
    // and set the camera's placement.
    BASECLIENT::OnCameraPathEvent(2, 1.0f, nullptr, nullptr);
    EXPECT_EQ(set->current, 1);
    clock.AdvanceMs(100);
    ASSERT_TRUE(client->Update(nullptr));
    testsupport::ExpectNear(Position(), kvVector3{128, 96, 128}, 0.05f);
    BASECLIENT::OnCameraPathEvent(2, 0.0f, nullptr, nullptr);
    BASECLIENT::OnCameraPathEvent(3, 1.0f, nullptr, nullptr);
    clock.AdvanceMs(100);
    ASSERT_TRUE(client->Update(nullptr));
    // The flight covers 192 units in 4 s, so 48 a second on X and Z. One second plus the 0.1 s
    // frame gives 32 + 48 * 1.1 = 84.8.
    testsupport::ExpectNear(Position(), kvVector3{32 + 48 * 1.1f, 96, 32 + 48 * 1.1f}, 0.05f);
    // What the editor reads is the eye; what it sets, the camera takes.
    kvTransform read{}, value{};
    BASECLIENT::OnCameraPathEvent(0, 0.0f, &read, &value);
    kvTransform eye{};
    ASSERT_TRUE(camera->GetPlacement(&eye));
    // The transform handed to the editor must be the camera's own placement, not the flight's key
    // or a copy from an earlier frame.
    testsupport::ExpectNear(read, eye);
    EXPECT_EQ(value.Translation.X, 2.0f);
    kvTransform placed;
    const kvVector3 at{50, 60, 70}, turned{0, 90, 0};
    GENMGR::BuildTransform(&placed, &at, &turned);
    BASECLIENT::OnCameraPathEvent(1, 0.0f, &placed, nullptr);
    ASSERT_TRUE(camera->GetPlacement(&eye));
    testsupport::ExpectNear(eye, placed, 1e-4f);

    // Escape typed ends the screen, as the player's does.
    GetInputState().events[VK_ESCAPE] = 1;
    camera->OnInput();  // the host's input dispatch
    clock.AdvanceMs(100);
    client->Update(nullptr);
    EXPECT_TRUE(client->WantsEscape());
}

TEST_F(ClientSampleTest, InCameraEditModeAWorldWithoutACameraSetGetsThePlayerAndTheModeGoesOff) {
    context_.cameraEdit = 1;
    CLIENTOPTIONS options;
    // This world loads like the other but has no camera set, so the mode has nothing to play. The
    // client clears the flag in its context and goes on as a normal offline game with the player.
    options.worldFile = "worlds\\hall.bsp";
    Offline(options);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetWorld()->GetCameraSet(), nullptr);
    EXPECT_EQ(client->GetContext()->cameraEdit, 0);
    EXPECT_EQ(client->GetContext()->cameraSet, nullptr);
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->GetId(), CLIENT::OfflinePlayerId);
}

TEST_F(ClientSampleTest, InCameraEditModeTheWorldIsDrawnFromTheFlight) {
    context_.cameraEdit = 1;
    Offline();
    ASSERT_NE(client_test_Camera(*client), nullptr);
    // Each frame: how much of it is one colour, as a cleared screen is, and how many colours.
    const auto drawn = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            clock.AdvanceMs(100);
            EXPECT_TRUE(client->Update(nullptr));
        }
        return client_test_Frame(Width, Height);
    };
    const std::vector<std::uint32_t> near = drawn(3);  // 0.3 s in: close to the wall at z 0
    const std::vector<std::uint32_t> far = drawn(30);  // 3.3 s in: across room 1 from it
    ASSERT_EQ(near.size(), static_cast<std::size_t>(Width * Height));
    ASSERT_EQ(far.size(), near.size());
    for (const std::vector<std::uint32_t>* frame : {&near, &far}) {
        std::map<std::uint32_t, int> counts;
        int lit = 0;
        for (std::uint32_t pixel : *frame) {
            ++counts[pixel];
            // A pixel counts as lit when its three channels add up to more than 30: (10, 10, 10)
            // does not count and (11, 10, 10) does. The shift binds tighter than the mask, so each
            // channel is cut out correctly without more brackets.
            lit += ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 30;
        }
        int most = 0;
        for (const auto& [colour, count] : counts) most = std::max(most, count);
        EXPECT_GT(counts.size(), 50u) << "the textured room, not a cleared screen";
        // No single colour may cover half of the 76800 pixels. A frame that was cleared and hardly
        // drawn on would fail here even if it held many colours.
        EXPECT_LT(most, static_cast<int>(frame->size()) / 2);
        EXPECT_GT(lit, static_cast<int>(frame->size()) / 2) << "the room fills the view";
    }
    int differing = 0;
    for (std::size_t i = 0; i < near.size(); ++i) differing += near[i] != far[i];
    // More than a quarter of the pixels, 19200, must differ between the two frames; a camera that
    // stood still would give nearly equal pictures.
    EXPECT_GT(differing, static_cast<int>(near.size()) / 4) << "the view moved with the flight";
}

TEST_F(ClientSampleTest, EachSampleWorldIsDrawnLitFromItsStart) {
    // A world that does not say it has no weather leaves its light to the weather and
    // draws black until that lights it.
    for (const char* world : {"worlds\\test.bsp", "worlds\\hall.bsp"}) {
        SCOPED_TRACE(world);
        CLIENTOPTIONS options;
        options.worldFile = world;
        Offline(options);
        ASSERT_NE(client, nullptr);
        // Several frames, so that the weather has time to light the world before the picture is
        // read.
        for (int i = 0; i < 5; ++i) {
            clock.AdvanceMs(100);
            EXPECT_TRUE(client->Update(nullptr));
        }
        EXPECT_FALSE(client->IsWorldNotReady());
        const std::vector<std::uint32_t> frame = client_test_Frame(Width, Height);
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(Width * Height));
        std::set<std::uint32_t> colours(frame.begin(), frame.end());
        int lit = 0;
        for (std::uint32_t pixel : frame) lit += ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) > 30;
        EXPECT_GT(colours.size(), 50u) << "the textured room, not a cleared screen";
        EXPECT_GT(lit, static_cast<int>(frame.size()) / 2) << "the room fills the view, lit";
        client.reset();
    }
}

TEST_F(ClientSampleTest, InASessionUntilSyncedASyncRequestGoesEveryThreeSeconds) {
    Offline();
    JoiningSession session;
    session.Open();
    // Goes into the client's own context, because the client copied the host's when it was built
    // and would not see a change there.
    client->context.sessionManager = &session;
    client->synced = false;
    const std::uint32_t first = GetTimeMs();
    ASSERT_TRUE(client->Update(nullptr));
    // The second update comes 2999 ms after the first request and must send nothing; 1 ms later
    // the three seconds are full and the second request goes out.
    clock.AdvanceMs(2999);
    ASSERT_TRUE(client->Update(nullptr));
    clock.AdvanceMs(1);
    const std::uint32_t second = GetTimeMs();
    ASSERT_TRUE(client->Update(nullptr));
    const auto requests = session.SentOfType(2);
    ASSERT_EQ(requests.size(), 2u);
    std::vector<BYTE> expected(5, 0);
    // The request is one type byte and the client's time in four bytes. The server sends that time
    // back, which is how the client can tell the length of the round trip.
    expected[0] = 2;
    client_test_PutU32(expected, 1, first);
    EXPECT_EQ(requests[0].bytes, expected);
    EXPECT_EQ(requests[0].stations, std::vector<BYTE>{255});
    EXPECT_EQ(requests[0].flags, 1);
    client_test_PutU32(expected, 1, second);
    EXPECT_EQ(requests[1].bytes, expected);
    EXPECT_EQ(testsupport::CountPrintedLines(console, "Sync Req send"), 2);

    // The sync reply ends them.
    std::vector<BYTE> reply(13, 0);
    reply[0] = 3;
    client_test_PutU32(reply, 1, 1000);
    client_test_PutU32(reply, 5, GetTimeMs());
    ASSERT_TRUE(Pre(reply));
    // Longer than the three seconds between requests, so one would be due if the reply had not
    // ended them.
    clock.AdvanceMs(5000);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.SentOfType(2).size(), 2u);
    // The client outlives this local session, so the pointer is taken back before the session
    // goes.
    client->context.sessionManager = nullptr;
}

TEST_F(ClientSampleTest, TheSyncReplySetsEveryClockAndTheDate) {
    Offline();
    UseRecordingPlayer();
    // A local, so it is taken out of recording again at the end of the test, while the client is
    // still alive.
    RecordingNetwork network(client->GetContext());
    recording.network = &network;
    client->synced = false;
    std::vector<BYTE> reply(13, 0);
    reply[0] = 3;
    client_test_PutU32(reply, 1, 1000000);
    // The reply returns the time of the request, here 40 ms ago. The client adds the full 40 to
    // the server's 1000000, and the world time, the world's frame time and the calendar must all
    // show 1000040.
    client_test_PutU32(reply, 5, GetTimeMs() - 40);  // a round trip of 40 ms
    client_test_PutU16(reply, 9, 2760);
    client_test_PutU16(reply, 11, 100);
    ASSERT_TRUE(Pre(reply));
    EXPECT_TRUE(client->IsSynced());
    EXPECT_EQ(client->GetWorldTime(), 1000040);
    EXPECT_FLOAT_EQ(client->GetContext()->time, 1000.04f);
    EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 1000040u);
    EXPECT_EQ(client->GetCalendar().AddTime(0), 1000040u);
    EXPECT_EQ(client->GetCalendar().GetYear(), 2760);
    EXPECT_EQ(client->GetCalendar().GetDayOfYear(), 100);
    EXPECT_EQ(recording.Ids(), std::vector<std::uint32_t>{CtrlMessage::Synced});
    EXPECT_EQ(network.stations, std::vector<BYTE>{255}) << "the full update goes to the server";

    // Past midnight the time wraps into the day.
    client_test_PutU32(reply, 1, BASECLIENT::DayUnits - 10);
    client_test_PutU32(reply, 5, GetTimeMs() - 40);
    ASSERT_TRUE(Pre(reply));
    // Ten units before the end of the day plus the 40 of the round trip is 30 past it, so the
    // world time is 30 and not a value above DayUnits.
    EXPECT_EQ(client->GetWorldTime(), 30);

    // Any other length is not a sync reply.
    client->synced = false;
    // One byte short of the 13 of a sync reply. It must be left alone completely: not taken, and
    // the synced state not touched.
    reply.resize(12);
    EXPECT_FALSE(Pre(reply));
    EXPECT_FALSE(client->IsSynced());
    recording.network = nullptr;
}

TEST_F(ClientSampleTest, TextWeatherAndOtherMessages) {
    Offline();
    // Text from offset 2 on the console; the message goes on to the buffer.
    std::vector<BYTE> text{10, 0, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(Pre(text));
    EXPECT_TRUE(Printed("hello"));
    testsupport::ClearPrinted(console);
    // A text message without text is accepted and prints nothing, not even an empty line.
    EXPECT_FALSE(Pre({10, 0}));
    EXPECT_TRUE(testsupport::PrintedLines(console).empty());
    // Weather, the kind at 1 and the rest.
    WorldWeatherManager* weather = client->GetWeatherManager();
    ASSERT_NE(weather, nullptr);
    // Taken at once, unlike the text above: byte 1 becomes the kind, 4, and the bytes after it
    // become the payload 9, 8, 7.
    EXPECT_TRUE(Pre({36, 4, 9, 8, 7}));
    EXPECT_EQ(weather->GetMessageCount(), 1u);
    EXPECT_EQ(weather->GetLastKind(), 4);
    EXPECT_EQ(weather->GetLastPayload(), (std::vector<std::uint8_t>{9, 8, 7}));
    // The base's time answer; anything else goes to the buffer.
    std::vector<BYTE> time(9, 0);
    time[0] = 1;
    EXPECT_TRUE(Pre(time));
    EXPECT_FALSE(Pre({40, 1, 2}));
    // The same message with 2 as its second byte does not name the world, so the client leaves it
    // to the buffer.
    EXPECT_FALSE(Pre(client_test_SendInfo("theroom.bsp", 2))) << "another send-info kind";
}

TEST_F(ClientSampleTest, TheSendInfoWorldNameIsTakenCutOrRefused) {
    Offline();
    struct Case {
        std::string name;
        const char* file;  // null: refused, the name before stays
    };
    const std::string name49(49, 'a');
    // 49 letters and 11 more characters make 60. The name is cut after 49, so just the b's remain
    // in the expected path.
    const std::string name60 = std::string(49, 'b') + "0123456789X";
    const std::string file49 = ".\\Worlds\\" + name49;
    const std::string file60 = ".\\Worlds\\" + std::string(49, 'b');
    const Case cases[] = {
        {"theroom.bsp", ".\\Worlds\\theroom.bsp"},
        {"city\\plaza.bsp", ".\\Worlds\\city\\plaza.bsp"},
        {name49, file49.c_str()},
        {name60, file60.c_str()},
        {"..\\..\\secret", nullptr},
        {"D:\\game\\x.bsp", nullptr},
        {"a:b", nullptr},
        {"\\x.bsp", nullptr},
        {"/x.bsp", nullptr},
        {"", nullptr},
        // Only the first 49 characters are the name: a colon past them is not read.
        {name49 + ":", file49.c_str()},
    };
    // Holds the last name taken. A refused name must leave it in place, so it moves on only in the
    // rounds that expect a path.
    std::string before = client->GetWorldFileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Pre(client_test_SendInfo(c.name)));
        if (c.file) {
            EXPECT_EQ(std::string(client->GetWorldFileName()), c.file);
            EXPECT_TRUE(client->WorldNameReceived());
            before = c.file;
        } else {
            EXPECT_EQ(std::string(client->GetWorldFileName()), before);
            EXPECT_NE(ErrorLog().find("@WCLIENT : SendInfo world name \"" + c.name + "\" refused"), std::string::npos);
        }
    }
    // A name running to the message's end without its NUL.
    std::vector<BYTE> open{25, 1, 0, 'a', 'b', 'c'};
    EXPECT_TRUE(Pre(open));
    // The length of the message bounds the name when no NUL does, so all three letters are taken
    // and nothing is read past them.
    EXPECT_STREQ(client->GetWorldFileName(), ".\\Worlds\\abc");
    // Too short to hold a kind.
    EXPECT_TRUE(Pre({25}));
    EXPECT_NE(ErrorLog().find("@WCLIENT : SendInfo Msg corrupted"), std::string::npos);
}

TEST_F(ClientSampleTest, ThePositionKeyPrintsTheWorldAndThePlayerBeforeTheBaseKeys) {
    Offline();
    INPUTSTATE& input = GetInputState();
    input.events['P'] = 1;
    // Set in the same call to show that handling the position key does not stop the base class
    // from seeing its own keys; the hour goes up by one.
    input.events[KeyCode::AltOffset + 'T'] = 1;  // a base key in the same call
    const std::uint16_t hour = client->GetCalendar().GetHour();
    client->OnInput();
    EXPECT_TRUE(Printed("Level worlds\\test.bsp / Pos: X:128, Y:24, Z:128"));
    EXPECT_EQ(client->GetCalendar().GetHour(), hour + 1);
    testsupport::ClearPrinted(console);
    // The state is not set again, so a second line here would mean that the key event was left
    // standing after it was used.
    client->OnInput();
    EXPECT_TRUE(testsupport::PrintedLines(console).empty()) << "the key was taken";
}

TEST_F(ClientSampleTest, ConnectionEvents) {
    Offline();
    WORLDMGR* world = client->GetWorld();
    std::vector<BYTE> zeros(43, 0);
    // Id 0 is the actor that a disconnect may remove. It is made here besides the offline player,
    // whose id is 1021, to show that just the one goes.
    ASSERT_NE(world->CreateActor(20, 0, static_cast<std::int32_t>(zeros.size()), zeros.data()), nullptr);
    testsupport::EchoHudConsole();  // actor 0 is a player whose HUD console now takes the lines
    client->Notify(NETMESSAGEOBJECTNOTIFY_CONNECTED, nullptr, 0);
    EXPECT_EQ(testsupport::PrintedLines(console), std::vector<std::string>{"Connected to Server"});
    testsupport::ClearPrinted(console);
    BYTE two = 2, one = 1;
    client->Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
    client->Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, &two, 1);
    // Carries out removals that are queued. Had the events with no data or with data 2 queued one,
    // actor 0 would be gone at the next check.
    world->FlushRemovals();
    EXPECT_NE(world->GetActor(0), nullptr) << "only data 1 removes actor 0";
    client->Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, &one, 1);
    EXPECT_NE(world->GetActor(0), nullptr) << "queued, not removed at once";
    world->FlushRemovals();
    EXPECT_EQ(world->GetActor(0), nullptr);
    EXPECT_NE(world->GetActor(CLIENT::OfflinePlayerId), nullptr);
    // Three events, three lines: the text is printed for any disconnect, while the removal depends
    // on the data.
    EXPECT_EQ(testsupport::PrintedLines(console), std::vector<std::string>(3, "Server disonnected "));
    client->Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &one, 1);
    EXPECT_EQ(testsupport::PrintedLines(console).size(), 3u);
}

TEST_F(ClientSampleTest, LocalMessagesOfTheClient) {
    Offline();
    // 10104 writes 0.
    std::vector<BYTE> word{1, 2, 3, 4};
    EXPECT_TRUE(Local(CLIENT::ZeroMessage, word));
    EXPECT_EQ(word, (std::vector<BYTE>{0, 0, 0, 0}));
    std::vector<BYTE> none;
    // An empty buffer has no room for the answer, so the message is refused and nothing is
    // written.
    EXPECT_FALSE(Local(CLIENT::ZeroMessage, none));
    // 10113 runs the world test without its final throw.
    EXPECT_TRUE(client->Receive(CLIENT::TestWorldsMessage, 0, nullptr));
    // The rest goes to the base: 10105 the world id.
    std::vector<BYTE> id(4, 0xFF);
    EXPECT_TRUE(Local(ClientMessage::WorldId, id));
    // The buffer started as FF in each byte, so this shows that all four were overwritten with the
    // id, low byte first.
    EXPECT_EQ(id, (std::vector<BYTE>{1, 0, 0, 0}));
}

TEST_F(ClientSampleTest, ANewPlayerInterfaceIsTakenOrANewPlayerSwappedIn) {
    Offline();
    WORLDMGR* world = client->GetWorld();
    BASEWORLDACTOR* first = client->GetContext()->controlledActor;
    // 8 bytes: the given interface, told 10101.
    UseRecordingPlayer();
    EXPECT_EQ(client->GetPlayerInterface(), &recording);
    // Handing in an interface replaces the interface alone. The controlled actor stays, so the two
    // can belong to different objects until a new player is made.
    EXPECT_EQ(client->GetContext()->controlledActor, first) << "the actor stays";
    // Otherwise a new type-20 actor takes the old one's place, with the id the first had
    // offline; the old interface leaves the world, the old actor goes.
    EXPECT_TRUE(client->Receive(CLIENT::NewInterfaceMessage, 0, nullptr));
    // Message 10101 without data asks for a new player. The interface in use, here the recording
    // one, must be told to leave the world once.
    EXPECT_EQ(recording.left, 1);
    auto* next = dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(static_cast<BASEWORLDACTOR*>(next), first);
    EXPECT_EQ(next->GetId(), CLIENT::OfflinePlayerId);
    EXPECT_EQ(world->GetActor(CLIENT::OfflinePlayerId), next);
    EXPECT_TRUE(next->IsCurrent());
    EXPECT_EQ(client->GetContext()->cameraActor, static_cast<BASEWORLDACTOR*>(next));
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(next));
    EXPECT_TRUE(next->IsInWorld());
    const std::vector<BYTE> record = client_test_SpawnRecord();
    ASSERT_TRUE(next->GetArgs().record.has_value());
    // The new player starts from the spawn record the client was built with, though the test's own
    // copy from construction is long gone.
    EXPECT_EQ(std::memcmp(next->GetArgs().record->data(), record.data(), record.size()), 0);
}

TEST_F(ClientSampleTest, TheGivenInterfaceIsToldWithItsPointer) {
    Offline();
    std::vector<BYTE> bytes(8);
    CTRLACTOR* given = &recording;
    std::memcpy(bytes.data(), &given, sizeof given);
    // Sent directly and not through UseRecordingPlayer, which would empty the list this test looks
    // at.
    ASSERT_TRUE(Local(CLIENT::NewInterfaceMessage, bytes));
    ASSERT_EQ(recording.Ids(), std::vector<std::uint32_t>{CLIENT::NewInterfaceMessage});
    EXPECT_EQ(recording.messages[0].bytes, bytes);
}

TEST_F(ClientSampleTest, AnOfflineChangeRequestArmsTheChange) {
    Offline();
    UseRecordingPlayer();
    // Set before the request because the request passes these angles on to the player, as three
    // floats in one SetAngles message.
    client->change.angles[0] = 1, client->change.angles[1] = 2, client->change.angles[2] = 3;
    // Moves the clock away from the time of construction, so requestTime proves to be the time of
    // the request.
    clock.AdvanceMs(500);
    EXPECT_TRUE(OfflineChange(2, 3, 0xABCDEF01u));
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_TRUE(client->changeArmed);
    EXPECT_TRUE(change.pending);
    EXPECT_FALSE(change.infoReceived);
    EXPECT_FALSE(change.resetPosition);
    EXPECT_EQ(change.targetWorld, 2);
    EXPECT_EQ(change.kind, 3);
    EXPECT_EQ(change.value, 0xABCDEF01u);
    EXPECT_EQ(change.overlayKind, 1);
    EXPECT_EQ(change.requestTime, GetTimeMs());
    EXPECT_FALSE(change.commandIdMatched);
    EXPECT_TRUE(change.sendRequest);
    EXPECT_TRUE(client->IsWorldNotReady());
    ASSERT_EQ(recording.Ids(), std::vector<std::uint32_t>{CtrlMessage::SetAngles});
    float sent[3];
    ASSERT_EQ(recording.messages[0].bytes.size(), sizeof sent);
    std::memcpy(sent, recording.messages[0].bytes.data(), sizeof sent);
    EXPECT_EQ(sent[0], 1.0f);
    EXPECT_EQ(sent[1], 2.0f);
    EXPECT_EQ(sent[2], 3.0f);

    // Kind 4 resets the position.
    EXPECT_TRUE(OfflineChange(1, 4, 7));
    EXPECT_EQ(change.kind, 4);
    EXPECT_TRUE(change.resetPosition);
    EXPECT_EQ(change.value, 7u);
    // Other kinds and sizes are not this message's.
    EXPECT_FALSE(OfflineChange(1, 0, 7));
    EXPECT_FALSE(OfflineChange(1, 5, 7));
    std::vector<BYTE> shorter(11);
    EXPECT_FALSE(Local(CLIENT::OfflineChangeMessage, shorter));
    // While a change is committed it is taken and ignored.
    client->change.committed = true;
    // Cleared by hand, so the check after the call shows whether the request was armed again. It
    // returns true but changes neither pending nor the kind, which is still 4 from before.
    client->change.pending = false;
    EXPECT_TRUE(OfflineChange(2, 1, 9));
    EXPECT_FALSE(change.pending);
    EXPECT_EQ(change.kind, 4);
}

TEST_F(ClientSampleTest, AChangeToTheCurrentWorldOnlyMovesThePlayer) {
    Offline();
    WORLDMGR* world = client->GetWorld();
    BASEWORLDACTOR* player = client->GetContext()->controlledActor;
    ASSERT_TRUE(OfflineChange(1, 2, 5));
    // The request itself carries no coordinates. They are written into the change after it is
    // armed and before the update that carries it out.
    client->change.position[0] = 160, client->change.position[1] = 20, client->change.position[2] = 160;
    testsupport::ClearPrinted(console);
    clock.AdvanceMs(16);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(Printed("Processing new PlayerPos"));
    // The wanted height of 20 was brought down to 8 over the floor at 0, while X and Z stay as
    // they were asked for.
    EXPECT_TRUE(Printed("Fixed : 160 8 160"));
    for (const std::string& line : testsupport::PrintedLines(console)) EXPECT_EQ(line.find("Create new world"), std::string::npos);
    // The same world object and, below, the same actor: a target equal to the current world must
    // not unload anything or show a loading screen.
    EXPECT_EQ(client->GetWorld(), world);
    EXPECT_EQ(client->GetContext()->controlledActor, player);
    EXPECT_EQ(client->loadersMade, 0);
    const kvVector3 at = Position();
    EXPECT_NEAR(at.X, 160.0f, 0.01f);
    EXPECT_NEAR(at.Y, 8.0f, 0.01f);
    EXPECT_NEAR(at.Z, 160.0f, 0.01f);
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_FALSE(change.pending);
    EXPECT_FALSE(change.committed);
    EXPECT_FALSE(client->IsWorldNotReady());
    // Nothing pending: the next update changes nothing.
    testsupport::ClearPrinted(console);
    clock.AdvanceMs(16);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_FALSE(Printed("Processing new PlayerPos"));
}

TEST_F(ClientSampleTest, AChangeNeedsTheArmingAndAnEntryOfTheWorldList) {
    Offline();
    EXPECT_FALSE(client->ChangeOfflineWorld()) << "not armed";
    // A world that is not in worlds.ini leaves the world as it is.
    WORLDMGR* world = client->GetWorld();
    ASSERT_TRUE(OfflineChange(4, 1, 0));
    // Called directly and not through Update, so the result can be checked. The lookup in the
    // world list fails before the old world is touched, which is why world, id and change state
    // are all as before.
    EXPECT_FALSE(client->ChangeOfflineWorld());
    EXPECT_EQ(client->GetWorld(), world);
    EXPECT_EQ(client->GetCurrentWorldId(), 1);
    EXPECT_EQ(client->loadersMade, 0);
    EXPECT_FALSE(client->GetWorldChange().committed);
    EXPECT_FALSE(client->IsWorldNotReady());
    EXPECT_NE(ErrorLog().find("@WCLIENT : World 4 is not in worlds.ini"), std::string::npos);
}

TEST_F(ClientSampleTest, AChangeToAnotherWorldLoadsItBehindTheLoadingScreen) {
    Ini("STARTTIME = \"9\"\n");
    Offline();
    client->loaderClock = &clock;
    BASEWORLDACTOR* player = client->GetContext()->controlledActor;
    // The client owns its terminal through this pointer. The one it made is deleted and a
    // recording one put in its place, which the client then deletes with itself.
    delete client->terminal;
    auto* terminal = new RecordingTerminal(client->GetContext());
    client->terminal = terminal;
    ASSERT_TRUE(OfflineChange(2, 1, 0));
    client->change.position[0] = 200, client->change.position[1] = 30, client->change.position[2] = 400;
    testsupport::ClearPrinted(console);
    clock.AdvanceMs(16);
    // Taken just before the update, so the two render steps counted below are those of this one
    // call.
    const std::uint32_t rendered = client->renderedTotal;
    ASSERT_TRUE(client->Update(nullptr));

    EXPECT_EQ(client->loadersMade, 1);
    EXPECT_TRUE(client->loaderGone);
    // 0, the engine's stages, the world manager's 55 to 70, then 70, 75 and 100.
    const std::vector<std::int32_t>& progress = client->progress;
    // At least nine: the 0 at the start, one or more stages of the engine, and the seven fixed
    // values at the end.
    ASSERT_GE(progress.size(), 9u);
    EXPECT_EQ(progress.front(), 0);
    const std::vector<std::int32_t> tail(progress.end() - 7, progress.end());
    EXPECT_EQ(tail, (std::vector<std::int32_t>{55, 60, 65, 70, 70, 75, 100}));
    // Looks at the steps between the first 0 and the last seven. These are the engine's own, and
    // they have to stay under 55, where the world manager's part begins.
    for (std::size_t i = 1; i + 7 < progress.size(); ++i) EXPECT_LT(progress[i], 55) << i;
    // The engine's hook is in place from the first stage on, and gone afterwards.
    ASSERT_EQ(client->hooked.size(), progress.size());
    // Starts at 1 because the first step, 0, is shown before the hook is set.
    for (std::size_t i = 1; i < client->hooked.size(); ++i) EXPECT_TRUE(client->hooked[i]) << i;
    // The setter returns the hook before it, so null here means that the change had already taken
    // its hook away. A hook left behind would point to a loader that is deleted.
    EXPECT_EQ(kvWorld_SetLoadProgressCallback(nullptr), nullptr);

    EXPECT_EQ(client->GetCurrentWorldId(), 2);
    EXPECT_STREQ(client->GetWorldFileName(), "worlds\\test.bsp");
    EXPECT_TRUE(Printed("Create new world worlds\\test.bsp"));
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, client->GetWorld());
    EXPECT_EQ(EngineWorlds(), 1) << "the old world is gone";
    // The same player goes on in the new world, placed there.
    EXPECT_EQ(client->GetContext()->controlledActor, player);
    EXPECT_EQ(client->GetWorld()->GetActor(CLIENT::OfflinePlayerId), player);
    EXPECT_TRUE(Player()->IsInWorld());
    EXPECT_TRUE(Printed("Fixed : 200 8 400"));
    const kvVector3 at = Position();
    EXPECT_NEAR(at.X, 200.0f, 0.01f);
    EXPECT_NEAR(at.Y, 8.0f, 0.01f);
    EXPECT_NEAR(at.Z, 400.0f, 0.01f);
    // The terminal is told of the world's going and of the new engine world; then the
    // change's own render step asks it whether it is shown.
    std::vector<std::uint32_t> told;
    for (std::size_t i = 0; i < terminal->ids.size(); ++i)
        if (terminal->ids[i] == 10201) told.push_back(terminal->sizes[i]);
    // Size 0 comes first, when the old world goes, and size 8 after it with the new one. In the
    // other order the terminal would be left without a world.
    EXPECT_EQ(told, (std::vector<std::uint32_t>{0, 8}));
    EXPECT_EQ(terminal->world, client->GetWorld()->GetEngineWorld());
    ASSERT_FALSE(terminal->ids.empty());
    EXPECT_EQ(terminal->ids.back(), ClientMessage::TerminalShown);
    EXPECT_EQ(client->renderedTotal, rendered + 2) << "the update's render step and the change's";
    // The clock starts again at 0, and the start time applies.
    EXPECT_EQ(client->GetWorldTime(), 0);
    // The ini file's hour applies again after a change: 9 * 360000 is 3240000, in the calendar and
    // in the world's frame time alike.
    EXPECT_EQ(client->GetCalendar().AddTime(0), 9u * 360000u);
    EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 9u * 360000u);
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_FALSE(change.pending);
    EXPECT_FALSE(change.committed);
    EXPECT_FALSE(change.commandIdMatched);
    EXPECT_FALSE(client->IsWorldNotReady());

    // The world runs on.
    clock.AdvanceMs(16);
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_GT(client->GetWorldTime(), static_cast<std::int32_t>(9u * 360000u)) << "from the calendar";
    client.reset();
    EXPECT_EQ(EngineWorlds(), 0);
    EXPECT_EQ(context_.worldManager, nullptr);
}

TEST_F(ClientSampleTest, ANextWorldThatDoesNotLoadThrowsAndLeavesNothingBehind) {
    Offline();
    client->loaderClock = &clock;
    // Entry 3 is in the world list but its file does not exist, so the change gets past the lookup
    // and fails in the load, after the old world is gone.
    ASSERT_TRUE(OfflineChange(3, 1, 0));
    try {
        // Called directly, so the exception reaches the catch here and does not have to pass
        // through an update.
        client->ChangeOfflineWorld();
        ADD_FAILURE() << "changed";
    } catch (const EXCEPTION& e) {
        EXPECT_NE(std::string(e.GetText()).find("Worldfile openening failed: worlds\\missing.bsp"), std::string::npos)
            << e.GetText();
    }
    EXPECT_EQ(client->loadersMade, 1);
    EXPECT_TRUE(client->loaderGone);
    EXPECT_EQ(kvWorld_SetLoadProgressCallback(nullptr), nullptr);
    // There is no way back to the old world at this point. The client must hold no world, actor or
    // interface, so that destroying it afterwards does not touch objects that are already deleted.
    EXPECT_EQ(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(client->GetContext()->controlledActor, nullptr);
    EXPECT_EQ(client->GetPlayerInterface(), nullptr);
    EXPECT_EQ(EngineWorlds(), 0);
    client.reset();  // the host drops the screen
}

TEST_F(ClientSampleTest, AJoinedClientLoadsTheWorldTheServerNamesAndWaitsForTheSync) {
    static constexpr CREATORMAKER kMakers[] = {client_test_SessionPlayerCreator, MakeInterfaceCreator};
    testsupport::ScopedRegistry sessionPlayers{kMakers};
    JoiningSession session;
    // The station the session reports becomes the player's id, so 7 is looked for in the player,
    // in its arguments and in the world.
    session.localStation = 7;
    session.answer = client_test_SendInfo("test.bsp");
    session.answerAfterMs = 2500;
    context_.sessionManager = &session;
    const std::vector<BYTE> record = client_test_SpawnRecord();
    try {
        client = std::make_unique<TestClient>(&context_, "127.0.0.1", record.data(), true, CLIENTOPTIONS{});
        testsupport::EchoHudConsole();  // the player's HUD console takes the lines
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    EXPECT_EQ(session.joins, 1);
    EXPECT_EQ(session.address, static_cast<DWORD>(inet_addr("127.0.0.1")));
    EXPECT_EQ(session.remotePort, 6000u);
    EXPECT_EQ(session.SentOfType(24).size(), 2u) << "asked at 0 and 2 s";
    EXPECT_TRUE(client->WorldNameReceived());
    EXPECT_STREQ(client->GetWorldFileName(), ".\\Worlds\\test.bsp");
    EXPECT_EQ(client->GetCurrentWorldId(), 1);
    EXPECT_EQ(context_.isClient, 1);
    EXPECT_EQ(client->GetContext()->isClient, 1);
    EXPECT_FALSE(client->IsSynced());
    // The session player with the connection id; the client does not place it, the
    // server will: it stands where its own construction put it.
    auto* player = dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetId(), 7u);
    EXPECT_EQ(player->GetArgs().objectId, std::optional<std::uint32_t>(7));
    EXPECT_EQ(client->GetWorld()->GetActor(7), player);
    const kvVector3 at = Position();
    // The position is compared with the player's own shadow position and not with fixed numbers:
    // the test is that the client added no placement of its own.
    EXPECT_EQ(at.X, player->GetShadowPosition().X);
    EXPECT_EQ(at.Y, player->GetShadowPosition().Y);
    EXPECT_EQ(at.Z, player->GetShadowPosition().Z);

    // A change request offline only: in the session the update leaves it.
    ASSERT_TRUE(OfflineChange(2, 1, 0));
    clock.AdvanceMs(16);
    ASSERT_TRUE(client->Update(nullptr));
    // The request is accepted and stays waiting, but the update does not carry it out in a
    // session; no loading screen is made and the world id stays 1.
    EXPECT_EQ(client->loadersMade, 0);
    EXPECT_EQ(client->GetCurrentWorldId(), 1);
    EXPECT_EQ(session.SentOfType(2).size(), 1u) << "the sync request";

    // The client closes the session as it goes, so it has to go while the local session still
    // exists. The host's pointer is cleared after that for the same reason.
    client.reset();
    EXPECT_EQ(session.closes, 1);
    context_.sessionManager = nullptr;
}

}  // namespace
