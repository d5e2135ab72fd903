// The session manager as its tests reach it: the state a join or an open leaves, set
// up without sockets, and the protected steps of the send and receive paths. Also the
// fixture the session layer's tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconnection.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"

namespace testsupport {

// What Prepare sets up on an initialised manager, in this order.
struct SessionSetup {
    BYTE role = GAMENETMGR::RoleClient;
    // A recording connection manager below, in place before the stations are added
    // (they take their addresses from it).
    bool connection = true;
    // The session is open: its flag and the manager lock, as an open or a join leaves them.
    bool open = false;
    // Above 0: a ring of exactly this size, before the stations grow it.
    std::int32_t ring = 0;
    std::vector<int> stations = {GAMENETMGR::ServerStation};
    // Given to every station added; 0xFFFF is what AddClient leaves.
    std::uint16_t muid = 0xFFFF;
    // The console variable the fixture's StartSession sets before Init.
    double logValue = 5;
};

class SessionManager : public GAMENETMGR {
public:
    // False when a station could not be added.
    bool Prepare(const SessionSetup& setup, NETMESSAGEOBJECT* newReceiver) {
        role = setup.role;
        receiver = newReceiver;
        if (setup.connection) AttachConnection();
        if (setup.open) MarkOpen();
        if (setup.ring > 0) MakeRing(setup.ring);
        for (int station : setup.stations) {
            if (!AddClient(station)) return false;
            Station(station)->muid = setup.muid;
        }
        return true;
    }

    void SetRole(BYTE value) { role = value; }
    void SetReceiver(NETMESSAGEOBJECT* value) { receiver = value; }
    RecordingConnection* AttachConnection() {
        auto recording = std::make_unique<RecordingConnection>();
        RecordingConnection* raw = recording.get();
        connectionManager = std::move(recording);
        return raw;
    }
    // The recording connection manager in place, or null (none, another kind, or
    // dropped by a shutdown).
    RecordingConnection* Connection() { return dynamic_cast<RecordingConnection*>(connectionManager.get()); }
    void MarkOpen() {
        if (managerLock == nullptr) {
            managerLockMemory = std::make_unique<CRITICAL_SECTION>();
            managerLock = InitCriticalSection(managerLockMemory.get());
        }
        sessionOpen = true;
    }

    // The ring transmit buffer.
    void MakeRing(std::int32_t size) {
        ringStart = std::make_unique<BYTE[]>(static_cast<std::size_t>(size));
        ringSize = size;
        ringWrite = 0;
    }
    void GrowRing(std::int32_t needed) { ResizeMessageBuffer(needed); }
    void SetRingState(std::int32_t write, std::uint32_t cycles) {
        ringWrite = write;
        ringCycles = cycles;
    }
    std::uint32_t Cycles() const { return ringCycles; }
    std::int32_t WritePosition() const { return ringWrite; }
    const BYTE* Ring() const { return ringStart.get(); }

    GAMENETSTATION* Record(int station) { return Station(station); }
    void SetCounters(std::int32_t dropped, std::int32_t resent, std::int32_t corrupt, std::uint32_t perSecond) {
        droppedMessages = dropped;
        resends = resent;
        corruptPackets = corrupt;
        bytesPerSecond = perSecond;
    }
    void SetBudget(std::uint32_t budget) { settings->budget = budget; }
    void SetLogThreshold(BYTE value) { settings->logThreshold = value; }
    std::uint32_t Traffic() const { return trafficBytes.load(); }

    // Steps of the send and receive paths.
    bool Flush(int station, bool force) { return ProcessSendQueue(station, force); }
    bool Guaranteed(int station, std::uint16_t number, bool resent) {
        return ProcessGuaranteedMsg(station, number, resent);
    }
    void Check(int station, std::uint32_t now) { CheckOOOList(station, now); }
    void Part(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total, const std::vector<BYTE>& data,
              int station = ServerStation) {
        ProcessStreamMsg(id, part, count, total, data.data(), static_cast<std::int32_t>(data.size()), station);
    }
    void RawPart(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total, const BYTE* data,
                 std::int32_t length, int station) {
        ProcessStreamMsg(id, part, count, total, data, length, station);
    }
    bool Big(std::vector<BYTE> stationList, std::vector<BYTE>& bytes, std::uint16_t flags) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
        return SendBigMessage(stationList.data(), static_cast<std::uint16_t>(stationList.size()), &message, 20, flags);
    }
};

// A manager with a context whose console and variables the test reads and sets; the
// manager is destroyed first.
template <typename Manager = SessionManager>
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        context.commandParser = &parser;
        context.console = &console;
    }

    // Init at the setup's log value, then Prepare; the console starts empty.
    void StartSession(const SessionSetup& setup) {
        parser.SetVariable("net_logvalue", setup.logValue);
        ASSERT_TRUE(manager.Init(&context));
        ASSERT_TRUE(manager.Prepare(setup, &receiver));
        console.lines.clear();
    }

    // The console lines that contain the text.
    int LinesWith(const std::string& text) const {
        int count = 0;
        for (const auto& line : console.lines) count += line.find(text) != std::string::npos;
        return count;
    }

    testfiles::LogFolder logs;
    FakeClock clock;
    COMMANDPARSER parser{nullptr};
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    RecordingReceiver receiver;
    Manager manager;
};

}  // namespace testsupport
