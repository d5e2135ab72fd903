// The main menu's link to the login server: one station link and a worker thread that
// carries out one request at a time (log in, server list, character list, delete,
// name check, create, wait for the gameplay settings). The menu starts requests, polls
// the result flags each frame and reads the answers through the getters.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/csection.h"
#include "definitions/gameplaysettings.h"

struct HOSTCONTEXT;
class CONSOLE;
class SRVNETMGR;

// One character slot of the character list.
struct MenuCharacterSlot {
    std::string name;
    std::uint32_t characterId = 0;
    BYTE modelClass = 0;    // 0-3
    BYTE modelVariant = 0;  // a flag
    std::uint32_t value37 = 0;
    std::array<std::uint16_t, 5> appearance{};
    std::array<std::uint16_t, 3> values{};
    std::uint32_t value20 = 0;
    std::array<BYTE, 5> extra{};
    BYTE value30 = 0;
    std::uint32_t value31 = 0;
};

// What creating a character sends besides the name and the skill points.
struct MenuCreationValues {
    std::uint32_t value1 = 0;
    BYTE byte1 = 0;
    BYTE byte2 = 0;
    std::uint32_t value2 = 0;
    std::uint32_t value11 = 0;
    std::array<std::uint32_t, 8> values3to10{};
};

// The link to the login server. The lock guards the station link (creation, deletion,
// the connection check, sends and the receive of one message); answers are parsed
// outside it, and what the menu's thread reads of them is handed over under it.
class MenuConnectLink {
public:
    static constexpr int MaxKeyLength = 128;
    static constexpr int MaxServers = 1000;
    static constexpr int Slots = 4;
    static constexpr int TextBufferSize = 200;

    MenuConnectLink(HOSTCONTEXT* context, CONSOLE* console);
    ~MenuConnectLink();
    MenuConnectLink(const MenuConnectLink&) = delete;
    MenuConnectLink& operator=(const MenuConnectLink&) = delete;

    // Drops the gameplay-settings receiver and the station link; clears the last
    // error, link active and logged in.
    void Disconnect();
    bool Login(std::uint64_t address, const std::string& user, const std::string& password);
    // Takes at most one waiting message and acts on it (only while the link is active).
    void PollAnswers();
    // Acts on one answer as it came from the server (type 131 or 160).
    void HandleMessage(std::span<const BYTE> message);
    // Whether the server's station is still connected; a lost station clears logged in.
    bool IsConnected();
    bool Send(std::span<const BYTE> message);

    // The account request header [132][130][account][code][body length][key field][key].
    std::vector<BYTE> AccountRequest(BYTE code, std::uint16_t bodyLength, std::uint16_t keyField) const;
    std::vector<BYTE> LoginRequest(const std::string& user, const std::string& password);

    void SetLastError(const char* text);
    std::string LastError() const;

    std::atomic<bool> linkActive{false};
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> serverListReceived{false};
    std::atomic<bool> answerReceived{false};
    std::atomic<bool> nameAnswerReceived{false};
    std::atomic<bool> gameplaySettingsReceived{false};
    std::atomic<std::int32_t> resultCode{0};
    std::atomic<bool> requestFailed{false};
    std::atomic<std::int32_t> accountId{-1};
    // Set when the worker stops: a login still waiting for its answer ends.
    std::atomic<bool> cancelled{false};

    // Copies taken under the lock.
    int ServerCount() const;
    bool Server(int index, std::string& name, std::uint64_t& address, std::int32_t& valueA, std::int32_t& valueB) const;
    std::optional<MenuCharacterSlot> Slot(int slot) const;
    std::vector<BYTE> SessionKey() const;

    // Gameplay-setting changes announced as chat lines (none by default).
    void SetChatCallback(GPSReceiver::ChatCallback callback) { chat = std::move(callback); }
    void PollGameplaySettings();

private:
    struct ServerEntry {
        std::string name;
        std::uint64_t address = 0;
        std::int32_t valueA = 0;
        std::int32_t valueB = 0;
    };

    void HandleLoginAnswer(std::span<const BYTE> message);
    void HandleServerList(std::span<const BYTE> message);
    void HandleCharacterList(std::span<const BYTE> message);
    void HandleResult(std::span<const BYTE> message);
    void Print(const char* text);

    [[maybe_unused]] HOSTCONTEXT* context;
    std::uint64_t stationAddress = 0;
    SRVNETMGR* link = nullptr;  // owned; the gameplay-settings receiver reads it at every send
    mutable CRITICAL_SECTION lock;
    std::unique_ptr<GPSReceiver> gameplaySettings;
    GPSReceiver::ChatCallback chat;
    std::vector<BYTE> sessionKey;
    std::vector<ServerEntry> servers;
    std::array<std::optional<MenuCharacterSlot>, Slots> slots;
    CONSOLE* console;
    // The last error: a constant text or the copy of the server's text.
    std::string lastError;
};

class MenuConnectMgr {
public:
    static constexpr std::uint32_t WaitMs = 30000;
    static constexpr DWORD TurnMs = 20;

    // Requests (value of the request field).
    static constexpr std::int32_t RequestIdle = 1;
    static constexpr std::int32_t RequestServers = 2;
    static constexpr std::int32_t RequestCharacters = 3;
    static constexpr std::int32_t RequestDelete = 5;
    static constexpr std::int32_t RequestName = 6;
    static constexpr std::int32_t RequestSettings = 7;
    static constexpr std::int32_t RequestCreate = 8;
    static constexpr std::int32_t ConnectionLogin = 2;
    static constexpr std::int32_t ConnectionDisconnect = 3;

    // Starts the worker.
    MenuConnectMgr(HOSTCONTEXT* context, CONSOLE* console);
    ~MenuConnectMgr();
    MenuConnectMgr(const MenuConnectMgr&) = delete;
    MenuConnectMgr& operator=(const MenuConnectMgr&) = delete;

    // Each false when refused.
    bool RequestLogin(const std::uint64_t* address, const char* user, const char* password, BYTE option1,
                      BYTE option2);
    bool RequestDisconnect();
    bool RequestServerList();
    bool RequestCharacterList();
    bool RequestDeleteCharacter(std::int32_t slot);
    bool RequestNameCheck(const char* name);
    bool RequestGameplaySettings();
    // Queues the creation; IsCreateDone tells when the server accepted it, HasError when
    // it did not. The points table is 5 rows of 10, one row per main skill (may be null).
    bool CreateCharacter(std::uint32_t value1, const char* name, BYTE byte1, BYTE byte2, std::uint32_t value2,
                         std::uint32_t value11, const std::uint32_t* values3to10, const std::int32_t* points);

    bool IsLoginDone() const { return loginDone.load(); }
    bool IsServerListReady() const { return serverListReady.load(); }
    bool IsCharacterListReady() const { return characterListReady.load(); }
    bool IsCreateDone() const { return createDone.load(); }
    bool IsDeleteDone() const { return deleteDone.load(); }
    bool GetNameCheckResult() const { return nameCheckResult.load(); }
    bool IsGameplaySettingsReady() const { return gameplaySettingsReady.load(); }
    void ClearGameplaySettingsReady() { gameplaySettingsReady = false; }
    bool HasError() const { return errorPending.load(); }
    // The pending error's text (cleared with it); empty when none is pending.
    std::string GetLastError();
    bool IsConnected();

    int GetServerCount() const;
    std::uint64_t GetServerAddress(int index) const;
    bool GetServerInfo(int index, std::string& name, std::int32_t& valueA, std::int32_t& valueB) const;
    std::optional<std::string> GetCharacterName(int slot) const;
    // The slot's record; the five optional bytes are written when fiveBytes is given.
    bool GetCharacterInfo(int slot, MenuCharacterSlot& info, BYTE* fiveBytes = nullptr) const;
    void PollGameplaySettings();

    // The menu passes none; given, gameplay-setting changes are announced as chat lines.
    void SetChatCallback(GPSReceiver::ChatCallback callback) { link.SetChatCallback(std::move(callback)); }
    // The creation body as the create request carries it after the key.
    static std::vector<BYTE> CreationBody(const MenuCreationValues& values, const std::string& name,
                                          const std::int32_t* points);

private:
    static void WorkerEntry(void* data);
    void Work();
    void HandleConnection();
    void HandleRequest();
    // Sends the request and waits for the answer flag; false with the texts set.
    bool AwaitAnswer(const std::vector<BYTE>& request, std::atomic<bool>& flag, const char* timeoutText);
    bool CheckName();
    void Fail(const char* text);
    void WipeSecrets();
    bool LinkReady() const;

    [[maybe_unused]] HOSTCONTEXT* context;
    MenuConnectLink link;
    THREADRECORD worker;
    std::atomic<bool> stopping{false};

    std::atomic<bool> loginDone{false};
    std::atomic<bool> serverListReady{false};
    std::atomic<bool> gameplaySettingsReady{false};
    std::atomic<bool> characterListReady{false};
    std::atomic<bool> createDone{false};
    std::atomic<bool> deleteDone{false};
    std::atomic<bool> nameCheckResult{false};

    // Written by the menu before it sets the request, read by the worker after.
    std::atomic<bool> hasAddress{false};
    std::uint64_t address = 0;
    std::string user;
    std::string password;
    std::string nameToCheck;
    std::int32_t slotToDelete = 0;
    MenuCreationValues creation;
    std::string creationName;
    std::vector<std::int32_t> creationPoints;
    BYTE options[2] = {};

    std::atomic<std::int32_t> request{RequestIdle};
    std::atomic<std::int32_t> connectionRequest{RequestIdle};
    std::atomic<bool> errorPending{false};
    // The worker's own error text; handed over under the text lock.
    mutable CRITICAL_SECTION textLock;
    const char* errorText = nullptr;
};
