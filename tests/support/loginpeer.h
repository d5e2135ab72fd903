// The login server at the other end of the main menu's link, on 127.0.0.1: it accepts
// the client's station links (several at once, each answered on its own), answers
// logins, account requests (server list, character list, delete, name check, create)
// and gameplay-setting requests from its options, and records everything it gets. A
// created character stands in the next character list with what the creation sent.
// Answers can be held back, cut inside their frame, left out, or replaced by a result.
// It works on its link's threads, one per connection (a record names the connection it
// came on); every getter returns a copy. It can also answer on
// a link another peer owns (a station that speaks this protocol beside its own), which
// hands it the messages and connections that are its.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/linkpeer.h"

namespace testsupport {

struct LoginAccount {
    std::string user;
    std::string password;
    std::int32_t accountId = 1;  // above 0
};

// One server-list entry as the answer carries it.
struct LoginServer {
    std::uint32_t address = 0x0100007fu;  // IPv4 as the link's address value holds it (127.0.0.1)
    std::uint32_t port = 12000;
    BYTE valueB = 0;
    std::uint16_t valueA = 0;
    std::uint16_t valueAValid = 1;
    std::string name;
};

// One character-list entry (the 41-byte layout; the 5-byte one keeps id and name).
struct LoginCharacter {
    std::uint32_t id = 0;
    std::string name;
    std::array<std::uint16_t, 5> appearance{};
    std::array<std::uint16_t, 3> values{};
    std::uint32_t value20 = 0;            // the u32 at 20
    std::array<BYTE, 5> bytes{};          // at 25
    BYTE byte30 = 0;                      // at 30
    std::uint32_t value31 = 0;            // at 31
    BYTE modelClass = 0;                  // 0-3
    BYTE modelVariant = 0;
    std::uint32_t value37 = 0;            // at 37
};

struct LoginPeerOptions {
    WORD port = 0;  // 0: a free port
    std::vector<LoginAccount> accounts{{"pilot", "pilot", 1}};
    std::vector<BYTE> sessionKey{0x5a, 0x11, 0xc3, 0x07, 0x9e, 0x42, 0x68, 0xb1};  // at most 128 bytes
    std::vector<LoginServer> servers;
    std::vector<std::optional<LoginCharacter>> characters;  // slots in order; empty ones stay empty
    std::set<std::string> takenNames;                        // names the name check and creation refuse
    int characterHeaderSize = 41;                            // 41 or 5
    std::uint32_t startWorld = 1;                            // a created character's location (value31)
    std::vector<std::pair<std::uint32_t, float>> gameplaySettings;
    int maxConnections = 8;    // at once, and in all unless totalConnections is given
    int totalConnections = 0;  // 0: maxConnections
    int registerMs = 10000;    // a connection that has not registered by then is closed
    int idleMs = 60000;        // and so is one that sends nothing this long
    int lifetimeMs = 30000;
    // One line per connection and per request, on the peer's thread; never a password.
    std::function<void(const std::string& line)> log;
};

// What a login request held.
struct LoginRecord {
    int connection = 0;
    std::array<BYTE, 8> salt{};
    std::uint16_t clientVersion = 0;
    BYTE versionByte = 0;
    std::uint16_t hardwareKey = 0;
    std::array<BYTE, 8> hardware{};  // XORed back with the key's k
    std::string user;
    std::string password;  // the decoded form that matched, else the likelier of the two
    std::int32_t answeredId = 0;  // the account id the answer gave: > 0, 0 unknown user, -1 wrong password
};

// An account request's header and body.
struct AccountRecord {
    int connection = 0;
    std::int32_t accountId = 0;
    BYTE code = 0;
    std::uint16_t bodyLength = 0;
    std::uint16_t keyField = 0;
    std::vector<BYTE> key;
    std::vector<BYTE> body;
};

// A parsed create request's body.
struct CreationRecord {
    std::uint32_t value1 = 0;
    BYTE byte1 = 0;
    std::uint32_t value2 = 0;
    BYTE byte2 = 0;
    std::array<std::uint32_t, 8> values3to10{};
    std::uint32_t value11 = 0;
    std::string name;
    std::vector<std::pair<BYTE, BYTE>> points;  // [sub-skill id, points]
};

class LoginPeer {
public:
    static constexpr BYTE kAnswerType = 131;
    static constexpr BYTE kRequestType = 132;
    static constexpr BYTE kGameplayType = 160;  // also the silence key of gameplay answers
    static constexpr std::size_t kSlots = 4;    // the client's character slots

    explicit LoginPeer(LoginPeerOptions options = {});
    // On the owner's link, which must outlive this peer: options.port, the connection
    // counts and the time bounds are the link's, and the owner calls Take and TakeConnection.
    LoginPeer(LoginPeerOptions options, LinkPeer& shared);
    ~LoginPeer();
    LoginPeer(const LoginPeer&) = delete;
    LoginPeer& operator=(const LoginPeer&) = delete;

    bool IsListening() const { return link_->IsListening(); }
    WORD Port() const { return link_->Port(); }
    std::uint64_t Address() const { return link_->Address(); }  // for SRVNETMGR::Connect
    LinkPeer& Link() { return *link_; }  // the link's own records and waits

    // Controls; each holds from the next answer on.
    void SetSilent(BYTE kind, bool silent = true);  // answers of that kind (129, 131, 133, 134, 160) are not sent
    void ReplaceNextAnswer(std::uint16_t code, std::string text);  // the next answer becomes this result (kind 134)
    void SetAnswerDelayMs(int ms);                                  // real pause before each answer
    void SetAnswerCuts(std::vector<std::size_t> cuts, int pauseMs = 20);  // cut each answer frame at these offsets
    void CloseAfterAnswers(int count);                              // close the link once count more are sent
    void SetGameplaySettings(std::vector<std::pair<std::uint32_t, float>> pairs);

    // Pushes at any time, on the newest connection (from a callback, on its own); false
    // without an open connection.
    bool SendRaw(const std::vector<BYTE>& bytes) { return link_->SendRaw(bytes); }
    bool SendMessage(const std::vector<BYTE>& message) { return link_->SendMessage(message); }
    bool SendGameplaySettingsUpdate(const std::vector<std::pair<std::uint32_t, float>>& pairs);  // (160, 2, pairs)
    void Close() { link_->Close(); }  // the newest connection; the others go on

    // Waits in real time, at most timeoutMs, until done() holds.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000) { return link_->WaitFor(done, timeoutMs); }
    bool WaitLogins(std::size_t count, int timeoutMs = 3000) {
        return WaitFor([this, count] { return Logins().size() >= count; }, timeoutMs);
    }

    std::vector<LoginRecord> Logins() const;             // every whole login request, answered or not
    std::vector<AccountRecord> AccountRequests() const;  // every whole account request, refused ones too
    std::vector<CreationRecord> Creations() const;       // every create request that was carried out
                                                         // (a taken name or full slots refuse one)
    std::vector<std::vector<BYTE>> Malformed() const;  // requests ignored for lengths that did not hold
    std::vector<std::vector<BYTE>> Answers() const;    // answer messages sent, unframed
    int GameplayRequests() const;  // (160, 3) requests answered or silenced
    int Silenced() const;          // answers left out
    std::vector<std::optional<LoginCharacter>> Characters() const;  // the slots as deletes and creates left them
    std::set<std::string> CreatedNames() const;

    // For the owner of a shared link: whether the message is one of this protocol's (a
    // login or account request, or the gameplay settings' request), answered when it is.
    static bool Speaks(const std::vector<BYTE>& message);
    void Take(const std::vector<BYTE>& message) { OnMessage(message); }
    void TakeConnection(int connection, bool opened) { OnConnection(connection, opened); }

    // Message builders, for tests that compare bytes.
    static std::vector<BYTE> ResultAnswer(std::uint16_t code, const std::string& text);
    static std::vector<BYTE> GameplayMessage(BYTE subType, const std::vector<std::pair<std::uint32_t, float>>& pairs);
    // The password bytes as the client scrambles them, undone both ways (one byte or pairs).
    static std::string UnscrambleNarrow(const std::vector<BYTE>& scrambled, BYTE salt0);
    static std::optional<std::string> UnscrambleWide(const std::vector<BYTE>& scrambled, BYTE salt0);

private:
    void OnMessage(const std::vector<BYTE>& message);
    void OnConnection(int connection, bool opened);
    std::optional<std::vector<BYTE>> Login(const std::vector<BYTE>& message);
    std::optional<std::vector<BYTE>> Account(const std::vector<BYTE>& message);
    std::vector<BYTE> ServerList() const;
    // Under the lock: whether the name is in use (taken, created or listed), the slot a
    // creation goes to (the one asked for when it is free, else the first free one of
    // four), and the list entry made from a creation.
    bool NameTaken(const std::string& name) const;
    std::optional<std::size_t> CreationSlot(std::uint32_t wanted) const;
    LoginCharacter CreatedCharacter(const CreationRecord& creation);
    std::vector<BYTE> CharacterList() const;
    void Answer(std::vector<BYTE> answer);
    void Log(const std::string& line) const;

    LoginPeerOptions options_;
    bool shared_ = false;  // on the owner's link
    mutable std::mutex mutex_;  // everything below; never held while sending
    std::set<BYTE> silent_;
    std::optional<std::pair<std::uint16_t, std::string>> replacement_;
    int delayMs_ = 0;
    std::vector<std::size_t> cuts_;
    int cutPauseMs_ = 20;
    int closeAfter_ = 0;
    std::set<std::int32_t> loggedIn_;
    std::set<std::string> createdNames_;
    std::uint32_t nextCharacterId_ = 9000;
    std::vector<LoginRecord> logins_;
    std::vector<AccountRecord> accounts_;
    std::vector<CreationRecord> creations_;
    std::vector<std::vector<BYTE>> malformed_;
    std::vector<std::vector<BYTE>> answers_;
    int gameplayRequests_ = 0;
    int silenced_ = 0;
    std::unique_ptr<LinkPeer> ownLink_;  // last: its thread calls into the members above
    LinkPeer* link_ = nullptr;           // the own link or the owner's
};

}  // namespace testsupport
