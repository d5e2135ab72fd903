// The station link: whole messages over TCP to remote stations, framed as
// [0xFE][u16 length][message], with a short registration exchange in which both peers
// walk a shared protocol string. The client connects out and polls (flags 2); the
// server side accepts stations on a listen thread and reads them on receive threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/csection.h"
#include "base/hashlist.h"
#include "host/basehost.h"
#include "net/netmgr.h"

class CONSOLE;
class SRVNETMGR;
struct SRVRECEIVETHREAD;

// A message handed in or out: {length, bytes}. A received message points into the
// station's buffers and stays valid until that station is read again.
using SRVNETMESSAGE = NETMGRMESSAGE;

// Gets the messages the receive threads read (flags bit 0).
class SRVNETRECEIVER {
public:
    virtual ~SRVNETRECEIVER() = default;
    virtual void Receive(std::uint64_t address, const SRVNETMESSAGE& message) = 0;
};

// The protocol string both peers walk (setting "net.linkprotocol").
std::string GetLinkProtocol();

class SRVSTATION : public HASHNODE {
public:
    static constexpr int BufferSize = 16000;
    static constexpr std::uint32_t StateActive = 1;
    static constexpr std::uint32_t StateLost = 2;

    SRVSTATION(std::uint64_t address, std::unique_ptr<NETSOCKET> socket, std::int16_t expectedPosition);
    // Deletes the socket under the station lock.
    ~SRVSTATION() override;

    bool registered = false;
    std::int16_t expectedPosition;  // -1 when nothing more is expected
    bool open = true;
    std::unique_ptr<NETSOCKET> socket;
    CRITICAL_SECTION stationLock;  // held while sending
    SRVRECEIVETHREAD* receiveThread = nullptr;
    // Unparsed bytes left in the socket's receive buffer.
    bool pending = false;
    BYTE* pendingData = nullptr;  // the buffer the read filled
    std::uint16_t pendingLength = 0;
    std::uint16_t pendingPosition = 0;
    // A message that arrived only in part.
    bool partial = false;
    std::int32_t partialCount = 0;
    std::int32_t partialLength = 0;
    std::unique_ptr<BYTE[]> reassembly;
    // Header bytes that ended a read, kept for the next one.
    BYTE headerBytes[3] = {};
    std::uint16_t headerCount = 0;
    std::uint32_t state = StateActive;
    std::unique_ptr<BYTE[]> sendBuffer;
    std::uint64_t address;
};

class SRVNETMGR : public NETMGR, public LOCALRECEIVER {
public:
    // Init flags.
    static constexpr int FlagReceiveThreads = 0x01;
    static constexpr int FlagNoListen = 0x02;
    // Send and IsConnected flag bit 0: leave lost stations to the receive threads.
    static constexpr int SendKeepLost = 0x01;

    static constexpr int StationBuckets = 4048;
    // The longest message a frame may carry from this side.
    static constexpr int MaxMessageLength = 15996;
    static constexpr std::uint32_t RegisterWaitMs = 10000;
    static constexpr std::uint32_t SetVerbosityMessage = 6100;

    explicit SRVNETMGR(CONSOLE* owner);
    ~SRVNETMGR() override;

    using NETMGR::Receive;
    using NETMGR::Send;

    // True when ready, also when already initialised (then unchanged).
    bool Init(std::uint16_t listenPort, const char* protocol, SRVNETRECEIVER* receiver, int flags);
    // True when a TCP connection is open and registered within 10 s.
    bool Connect(std::uint64_t address);
    // Whether a registered station with that address exists.
    bool IsConnected(std::uint64_t address);
    // True with one message from some station; false when none is waiting.
    virtual bool Receive(std::uint64_t& address, SRVNETMESSAGE& message, int flags);
    // True when framed and handed to the socket.
    virtual bool Send(std::uint64_t address, const SRVNETMESSAGE& message, int flags);
    SRVSTATION* FindStation(std::uint64_t address);
    // The station with its station lock held (leave it through UnlockStation), or null.
    SRVSTATION* FindStationlocked(std::uint64_t address);
    static void UnlockStation(SRVSTATION* station);
    // This host's address from its name, with the listen port when listening; false
    // and unchanged when not initialised or the name has no address.
    bool GetLocalAddress(std::uint64_t& address);
    // The first adapter's hardware address; all ones (and false) when not initialised
    // or there is none.
    bool GetAdapterAddress(std::uint64_t& address);
    void Exit();

    // 6100 with data sets the verbosity to its first byte; never reports handled.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    BYTE GetVerbosity() const { return verbosity; }
    bool IsLinkInitialised() const { return linkInitialised; }

    // The bytes one read of the station delivered, and the next whole message among
    // them, as the reads of Connect and Receive parse them (the frame fuzzer's entry).
    // The bytes must stay untouched until NextMessage has used them up.
    static void TakeBytes(SRVSTATION* station, BYTE* data, std::uint16_t length);
    bool NextMessage(SRVSTATION* station, SRVNETMESSAGE& message, bool stopWhenRegistered = false);

private:
    friend struct SRVRECEIVETHREAD;

    bool ReadStation(SRVSTATION* station, SRVNETMESSAGE& message, bool stopWhenRegistered);
    bool OpenFrame(SRVSTATION* station, const BYTE* header);
    bool Deliver(SRVSTATION* station, BYTE* bytes, std::uint16_t length, SRVNETMESSAGE& message);
    void HandleRegistration(SRVSTATION* station, const BYTE* bytes, std::uint16_t length);
    bool SendFrame(SRVSTATION* station, const SRVNETMESSAGE& message);
    bool SendRegistration(SRVSTATION* station, int position);
    void LoseStation(SRVSTATION* station);
    void DeleteStation(SRVSTATION* station);
    void PrintPeer(const char* format, std::uint64_t address);
    void InsertStation(SRVSTATION* station);
    void AttachToReceiveThread(SRVSTATION* station);
    void ListenLoop();
    void ReceiveLoop(SRVRECEIVETHREAD* thread);
    static void ListenEntry(void* data);
    static void ReceiveEntry(void* data);

    CONSOLE* owner;
    bool linkInitialised = false;
    std::unique_ptr<HASHLIST> stations;
    std::int32_t receiveThreadCount = 0;
    std::int32_t receiveThreadCapacity = 1;
    SRVRECEIVETHREAD** receiveThreads = nullptr;
    CRITICAL_SECTION managerLock;
    CRITICAL_SECTION threadLock;
    std::string protocol;
    SRVNETRECEIVER* receiver = nullptr;
    int flags = 0;
    int listenSocket = -1;
    THREADRECORD listenThread;
    std::atomic<bool> stopping{false};  // the listen and receive threads end when set
    std::uint64_t listenAddress = 0;
    BYTE verbosity = 0;
};
