/*
 * Carries the menu's login and account requests to the server on a worker thread, so the menu can
 * ask and look for results later. The menu's calls store their arguments under textLock and then
 * set connectionRequest or request, which Work picks up. The worker sends through MenuConnectLink
 * and polls it until an answer flag, a failure or a time-out ends the wait. Answers are parsed
 * into the link's lists under the link's own lock, and the getters give them out once the matching
 * ready flag is set. Login has to come first, since it brings the account id and session key that
 * account requests carry.
 */
#include "terminal/menuconnectmgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "host/console.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "net/addresses.h"
#include "net/scramble.h"
#include "net/srvnetmgr.h"
#include "platform/crt/crt.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"

namespace {

// The first byte of a message is its type. The second is a Kind value in a request and an Answer
// value in an answer, so 131 can serve both as a type and as an answer without a clash.
constexpr BYTE menuconnect_TypeRequest = 132;
constexpr BYTE menuconnect_TypeAnswer = 131;
constexpr BYTE menuconnect_TypeSettings = 160;
constexpr BYTE menuconnect_KindLogin = 128;
constexpr BYTE menuconnect_KindAccount = 130;
constexpr BYTE menuconnect_AnswerLogin = 129;
constexpr BYTE menuconnect_AnswerServers = 131;
constexpr BYTE menuconnect_AnswerCharacters = 133;
constexpr BYTE menuconnect_AnswerResult = 134;
// The Code values go into byte 6 of an account request and tell the server which operation is
// wanted.
constexpr BYTE menuconnect_CodeServers = 1;
constexpr BYTE menuconnect_CodeDelete = 3;
constexpr BYTE menuconnect_CodeName = 5;
constexpr BYTE menuconnect_CodeCharacters = 6;
constexpr BYTE menuconnect_CodeCreate = 7;
constexpr std::uint16_t menuconnect_ClientVersion = 2989;
// Serves both as the size of the scrambled buffer and as the limit given to FitPasswordKey, so the
// two have to change together.
constexpr int menuconnect_PasswordRoom = 100;
constexpr std::uint16_t menuconnect_UnusedPort = 9000;
// The smallest server entry before its name: two 4-byte address parts, name length, valueB, valueA
// and a 2-byte field that tells whether valueA counts. The message states its own header size,
// which may be larger.
constexpr std::size_t menuconnect_ServerHeader = 14;
// A short slot is a 4-byte character id and a 1-byte name length. The long form ends with the 4
// bytes at offset 37, hence 41.
constexpr std::size_t menuconnect_ShortSlotHeader = 5;
constexpr std::size_t menuconnect_LongSlotHeader = 41;
constexpr int menuconnect_MainSkills = 5;
// The points table has ten columns for each skill, although at most nine sub-skills are read from
// a row. The row stride must stay at ten.
constexpr int menuconnect_PointsPerSkill = 10;
constexpr int menuconnect_SubSkillsPerSkill = 9;
constexpr DWORD menuconnect_StopStepMs = 20000;

constexpr const char* menuconnect_NotConnected = "Not connected, please reconnect";
constexpr const char* menuconnect_ConnectionProblem = "Connection problem, please reconnect!";

// Holds a critical section for the length of a scope, so every early return in the methods below
// releases it. The section must outlive the guard.
class menuconnect_Guard {
public:
    explicit menuconnect_Guard(CRITICAL_SECTION* section) : section(section) {
        EnterCriticalSection(section, __FILE__, __LINE__);
    }
    ~menuconnect_Guard() { LeaveCriticalSection(section, __FILE__, __LINE__); }
    menuconnect_Guard(const menuconnect_Guard&) = delete;
    menuconnect_Guard& operator=(const menuconnect_Guard&) = delete;

private:
    CRITICAL_SECTION* section;
};

// Reads low byte first: AD 0B gives 0x0BAD, which is 2989. There is no range check here, so the
// caller makes sure that at + 1 lies inside the span.
std::uint16_t menuconnect_U16(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is widened before the shift; as a plain int, a top byte of 128 or more would not fit
// when shifted by 24. The caller checks that four bytes are there.
std::uint32_t menuconnect_U32(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Only the low 16 bits are written, low byte first, to match menuconnect_U16.
void menuconnect_Put16(std::vector<BYTE>& out, std::uint32_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

void menuconnect_Put32(std::vector<BYTE>& out, std::uint32_t value) {
    menuconnect_Put16(out, value & 0xFFFF);
    menuconnect_Put16(out, value >> 16);
}

// A text of at most length bytes, ended early by a NUL.
std::string menuconnect_Text(std::span<const BYTE> bytes) {
    // Without a NUL the search returns the end and the whole span becomes the text.
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return std::string(bytes.begin(), end);
}

// Overwrites a secret before its memory is let go.
void menuconnect_Wipe(std::string& text) {
    // Clearing only sets the length, so the characters are overwritten while they still count as
    // part of the string.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
    text.shrink_to_fit();
}

void menuconnect_Wipe(std::vector<BYTE>& bytes) {
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    bytes.clear();
}

// Yields the first byte of the version file, or 1 when the file is missing, cannot be opened or is
// empty. The byte is kept as an int until it is compared with EOF, so a stored 255 is not mistaken
// for the end of the file.
BYTE menuconnect_VersionByte() {
    const auto path = ResolveDiskPath(".", "kelvara.ver");
    if (!path) return 1;
    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (!file) return 1;
    const int first = std::fgetc(file);
    std::fclose(file);
    return first == EOF ? BYTE{1} : static_cast<BYTE>(first);
}

// Blank at either end or two in a row.
bool menuconnect_BadlyBlanked(const std::string& name) {
    // front and back need at least one character. An empty name therefore passes this test and is
    // left to the server.
    if (name.empty()) return false;
    if (name.front() == ' ' || name.back() == ' ') return true;
    return name.find("  ") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------
// The link

MenuConnectLink::MenuConnectLink(HOSTCONTEXT* context, CONSOLE* console) : context(context), console(console) {
    InitCriticalSection(&lock);
}

MenuConnectLink::~MenuConnectLink() {
    {
        // The inner block releases the section before it is deleted below. The settings receiver
        // was built on the link, so it goes first.
        menuconnect_Guard guard(&lock);
        gameplaySettings.reset();
        delete link;
        link = nullptr;
        menuconnect_Wipe(sessionKey);
    }
    DeleteCriticalSection(&lock, __FILE__, __LINE__);
}

void MenuConnectLink::Print(const char* text) {
    if (console != nullptr)
        console->Print(text);
    else
        LogMessage("%s", text);
}

void MenuConnectLink::SetLastError(const char* text) {
    menuconnect_Guard guard(&lock);
    lastError = text != nullptr ? text : "";
}

std::string MenuConnectLink::LastError() const {
    menuconnect_Guard guard(&lock);
    return lastError;
}

// Drops the connection and its state flags but keeps the session key until a later login answer
// replaces it. Clearing loggedIn is what stops the worker from sending further account requests
// with that key.
void MenuConnectLink::Disconnect() {
    menuconnect_Guard guard(&lock);
    gameplaySettings.reset();
    delete link;
    link = nullptr;
    lastError.clear();
    linkActive = false;
    loggedIn = false;
}

// Connects, installs the new link, sends the request and polls until the answer decides. It takes
// the lock itself in short steps, so it must be called without it. True means that an answer with
// a positive account id arrived; on a refusal or time-out LastError holds the reason.
bool MenuConnectLink::Login(std::uint64_t address, const std::string& user, const std::string& password) {
    linkActive = false;
    loggedIn = false;
    // The connection is made outside the lock: the menu's thread asks IsConnected every
    // frame and must not wait out a slow server.
    auto fresh = std::make_unique<SRVNETMGR>(console);
    // Without listening the port has no effect.
    if (!fresh->Init(menuconnect_UnusedPort, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen)) {
        SetLastError("Failed to initialize net connection");
        return false;
    }
    if (!fresh->Connect(address)) {
        SetLastError("Failed to connect to server");
        return false;
    }
    {
        menuconnect_Guard guard(&lock);
        // The old receiver still refers to the old link and has to go before that link is deleted.
        gameplaySettings.reset();
        delete link;
        link = fresh.release();
        stationAddress = address;
        gameplaySettings = std::make_unique<GPSReceiver>(link, stationAddress, false, chat);
        linkActive = true;
    }
    // These are reset before the request goes out and polling starts, so a failure left from an
    // earlier request cannot end the loop below.
    accountId = -1;
    requestFailed = false;
    answerReceived = false;

    std::vector<BYTE> request = LoginRequest(user, password);
    if (request.empty()) {
        SetLastError("Password too long");
        return false;
    }
    const std::uint32_t started = GetTimeMs();
    const bool sent = Send(request);
    // The request contains the scrambled password, so it is overwritten whether or not the send
    // worked.
    menuconnect_Wipe(request);
    if (!sent) Print("CONNMGR : login request could not be sent");
    // Each turn tests the flags first and then handles at most one message. The destructor of
    // MenuConnectMgr sets cancelled to end this loop before its time is up.
    while (!cancelled && !TimeReached(GetTimeMs(), started, MenuConnectMgr::WaitMs)) {
        if (loggedIn) return true;
        if (requestFailed) return false;
        PollAnswers();
        Sleep(0);
    }
    // The last poll may have brought the answer just as the time ran out, so the flag is tested
    // once more. A refusal keeps the text its answer set instead of the time-out text.
    if (loggedIn) return true;
    if (!requestFailed) SetLastError("Connection failed, connected but auth timed out");
    return false;
}

// Builds type, kind, 8 salt bytes, version, version byte, ten zeros, masked hardware address, two
// lengths, user name and scrambled password. The user name starts at byte 37. A 3-letter name with
// a 10-byte scrambled password makes 52 bytes, both closing zeros included. An empty result means
// the password did not fit.
std::vector<BYTE> MenuConnectLink::LoginRequest(const std::string& user, const std::string& password) {
    BYTE salt[8];
    for (BYTE& b : salt) b = static_cast<BYTE>(crt::rand());
    const BYTE k = static_cast<BYTE>(crt::rand());
    std::uint64_t hardware = ~std::uint64_t{0};
    {
        menuconnect_Guard guard(&lock);
        // All ones stands for an unknown adapter. It is set again on failure because the call may
        // have written to the variable.
        if (link == nullptr || !link->GetAdapterAddress(hardware)) hardware = ~std::uint64_t{0};
    }
    BYTE scrambled[menuconnect_PasswordRoom];
    // The salt goes through here before it is used for scrambling and before it is copied into the
    // message. Moving this call further down could make the sent salt differ from the one used.
    FitPasswordKey(salt, static_cast<int>(password.size()), menuconnect_PasswordRoom);
    const int p = ScramblePassword(reinterpret_cast<const BYTE*>(password.data()), static_cast<int>(password.size()),
                                   salt, 1, scrambled, sizeof scrambled);
    if (p < 0) {
        // An empty password in its place would only be refused as a wrong one.
        Print("CONNMGR : password too long to send");
        return {};
    }
    std::vector<BYTE> out;
    out.reserve(38 + user.size() + 1 + static_cast<std::size_t>(p));
    out.push_back(menuconnect_TypeRequest);
    out.push_back(menuconnect_KindLogin);
    out.insert(out.end(), salt, salt + 8);
    menuconnect_Put16(out, menuconnect_ClientVersion);
    out.push_back(menuconnect_VersionByte());
    out.insert(out.end(), 10, BYTE{0});
    // The mask byte travels shifted left by four bits: k = 0xAB is sent as 0x0AB0, bytes B0 0A.
    // The largest value, 4080, fits in 16 bits. The same k is XORed over each of the eight address
    // bytes that follow.
    menuconnect_Put16(out, static_cast<std::uint32_t>(k) * 16);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<BYTE>(((hardware >> (8 * i)) & 0xFF) ^ k));
    // The user length counts its closing NUL, while the password length leaves out the zero that
    // follows the scrambled bytes.
    menuconnect_Put16(out, static_cast<std::uint32_t>(user.size() + 1));
    menuconnect_Put16(out, static_cast<std::uint32_t>(p));
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0);
    out.insert(out.end(), scrambled, scrambled + p);
    out.push_back(0);
    std::fill(std::begin(scrambled), std::end(scrambled), BYTE{0});
    return out;
}

// Writes the part shared by all account requests: type, kind, account id at byte 2, code at 6,
// body length at 7, key field at 9 and the session key from 11. The caller appends a body of
// exactly bodyLength bytes and, for some codes, a closing zero. The key field is passed separately
// because the two list requests send the key length plus 12 in it.
std::vector<BYTE> MenuConnectLink::AccountRequest(BYTE code, std::uint16_t bodyLength, std::uint16_t keyField) const {
    menuconnect_Guard guard(&lock);
    std::vector<BYTE> out;
    out.reserve(11 + sessionKey.size() + bodyLength + 2);
    out.push_back(menuconnect_TypeRequest);
    out.push_back(menuconnect_KindAccount);
    menuconnect_Put32(out, static_cast<std::uint32_t>(accountId.load()));
    out.push_back(code);
    menuconnect_Put16(out, bodyLength);
    menuconnect_Put16(out, keyField);
    out.insert(out.end(), sessionKey.begin(), sessionKey.end());
    return out;
}

bool MenuConnectLink::Send(std::span<const BYTE> message) {
    if (message.size() > static_cast<std::size_t>(SRVNETMGR::MaxMessageLength)) return false;
    // The lock covers the null test and the send together; otherwise Disconnect could delete the
    // link between them.
    menuconnect_Guard guard(&lock);
    if (link == nullptr) return false;
    SRVNETMESSAGE out;
    out.length = static_cast<std::uint16_t>(message.size());
    out.data = const_cast<BYTE*>(message.data());
    return link->Send(stationAddress, out, 0);
}

// Besides answering, this clears loggedIn when the connection is gone. The worker's wait loops
// test loggedIn, so a menu that asks each frame also ends a wait on a dead link. It does not set
// loggedIn again.
bool MenuConnectLink::IsConnected() {
    menuconnect_Guard guard(&lock);
    const bool connected = link != nullptr && link->IsConnected(stationAddress);
    if (!connected) loggedIn = false;
    return connected;
}

// Takes at most one message from the link, so callers repeat it in a loop. Having no message is
// not an error.
void MenuConnectLink::PollAnswers() {
    if (!linkActive) return;
    std::vector<BYTE> message;
    {
        menuconnect_Guard guard(&lock);
        if (link == nullptr) return;
        if (!link->IsConnected(stationAddress)) {
            loggedIn = false;
            return;
        }
        std::uint64_t from = 0;
        SRVNETMESSAGE in;
        if (!link->Receive(from, in, 0) || in.data == nullptr) return;
        // The bytes are copied because in.data points to memory this method does not own. Handling
        // follows after the lock is released, since the handlers take it themselves.
        message.assign(in.data, in.data + in.length);
    }
    HandleMessage(message);
}

void MenuConnectLink::PollGameplaySettings() {
    menuconnect_Guard guard(&lock);
    // There is no receiver before the first login or after a disconnect, and the call then does
    // nothing.
    if (gameplaySettings) gameplaySettings->PollServer();
}

// Sorts a message by its first two bytes. Anything too short or of an unknown kind is dropped
// without touching a flag, so a request in progress simply goes on waiting.
void MenuConnectLink::HandleMessage(std::span<const BYTE> message) {
    if (message.empty()) return;
    if (message[0] == menuconnect_TypeSettings) {
        if (message.size() < 2 || !gameplaySettings) return;
        // The receiver gets the whole message, its type byte included.
        gameplaySettings->OnNetMessage(std::as_bytes(message));
        gameplaySettingsReceived = true;
        return;
    }
    if (message[0] != menuconnect_TypeAnswer || message.size() < 2) return;
    switch (message[1]) {
    case menuconnect_AnswerLogin:
        HandleLoginAnswer(message);
        break;
    case menuconnect_AnswerServers:
        HandleServerList(message);
        break;
    case menuconnect_AnswerCharacters:
        HandleCharacterList(message);
        break;
    case menuconnect_AnswerResult:
        HandleResult(message);
        break;
    default:
        break;
    }
}

// The account id is at byte 2, the key length at 10 and the key from 12 on. A positive id logs in,
// 0 means an unknown user and a negative id a refusal.
void MenuConnectLink::HandleLoginAnswer(std::span<const BYTE> message) {
    if (message.size() < 13) return;
    const auto id = static_cast<std::int32_t>(menuconnect_U32(message, 2));
    const std::uint16_t keyLength = menuconnect_U16(message, 10);
    // A 16-byte key needs a message of at least 28 bytes. An answer that fails this test changes
    // nothing, so Login keeps waiting for another.
    if (keyLength > MaxKeyLength || 12u + keyLength > message.size()) {
        Print("CONNMGR : login answer ignored: session key does not fit");
        return;
    }
    {
        menuconnect_Guard guard(&lock);
        menuconnect_Wipe(sessionKey);
        sessionKey.assign(message.begin() + 12, message.begin() + 12 + keyLength);
        if (id == 0)
            lastError = "User ID not found";
        else if (id < 0)
            lastError = "Incorrect user or password!";
        else
            lastError = "None";
    }
    // Stored before loggedIn, so whoever sees the login also finds its id.
    accountId = id;
    if (id > 0) {
        loggedIn = true;
    } else {
        loggedIn = false;
        requestFailed = true;
    }
}

// The entry count is at byte 2, the header size at 4 and the entries from 6 on. Entries are
// gathered in a local list and replace the old one only when all of them fit, so a message that is
// cut short leaves the former list as it was.
void MenuConnectLink::HandleServerList(std::span<const BYTE> message) {
    if (message.size() < 7) return;
    const std::uint16_t count = menuconnect_U16(message, 2);
    if (count == 0 || count > MaxServers) {
        menuconnect_Guard guard(&lock);
        servers.clear();
        return;
    }
    const std::size_t header = menuconnect_U16(message, 4);
    if (header < menuconnect_ServerHeader) return;
    std::vector<ServerEntry> entries;
    entries.reserve(count);
    std::size_t at = 6;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The name length lies inside the header, so the header must fit before that byte is read.
        // With header 14 and a 5-letter name, the entry at 6 needs 25 bytes and the next one
        // starts at 25.
        if (at + header > message.size()) {
            Print("CONNMGR : server list ignored: an entry is cut short");
            return;
        }
        const std::size_t nameLength = message[at + 8];
        if (at + header + nameLength > message.size()) {
            Print("CONNMGR : server list ignored: a name is cut short");
            return;
        }
        ServerEntry entry;
        entry.address = MakeAddressValue(menuconnect_U32(message, at), menuconnect_U32(message, at + 4));
        entry.valueB = message[at + 9];
        // A zero in the field at 12 marks valueA as absent. The field at 10 holds 0 to 65535, so
        // -1 cannot be confused with a sent value.
        entry.valueA = menuconnect_U16(message, at + 12) == 0 ? -1 : menuconnect_U16(message, at + 10);
        entry.name = menuconnect_Text(message.subspan(at + header, nameLength));
        entries.push_back(std::move(entry));
        // Moves on by the header size the message stated, which skips fields beyond the known 14
        // bytes.
        at += header + nameLength;
    }
    {
        menuconnect_Guard guard(&lock);
        servers = std::move(entries);
    }
    serverListReceived = true;
}

// The count is at byte 4, the slot header size at 6 and the entries from 8 on. Only the sizes 5
// and 41 are understood; another size of at least 5 fills no slot, yet the answer still counts and
// empties the old slots.
void MenuConnectLink::HandleCharacterList(std::span<const BYTE> message) {
    if (message.size() < 9) return;
    const std::uint16_t count = menuconnect_U16(message, 4);
    if (count < 1 || count > MaxServers) return;
    const std::size_t header = menuconnect_U16(message, 6);
    if (header < menuconnect_ShortSlotHeader) return;
    std::array<std::optional<MenuCharacterSlot>, Slots> filled;
    if (header == menuconnect_ShortSlotHeader || header == menuconnect_LongSlotHeader) {
        // The name length follows the id in the short form and sits at offset 24 in the long one.
        const std::size_t lengthAt = header == menuconnect_ShortSlotHeader ? 4 : 24;
        std::size_t at = 8;
        // Entries beyond Slots are not read, which keeps the index inside the array.
        const int entries = std::min<int>(count, Slots);
        for (int slot = 0; slot < entries; ++slot) {
            if (at + header > message.size()) {
                Print("CONNMGR : character list ignored: an entry is cut short");
                return;
            }
            const std::size_t nameLength = message[at + lengthAt];
            if (at + header + nameLength > message.size()) {
                Print("CONNMGR : character list ignored: a name is cut short");
                return;
            }
            // An entry without a name leaves its slot empty. The position still moves past its
            // header, so the later entries keep their slot numbers.
            if (nameLength > 0) {
                MenuCharacterSlot record;
                record.characterId = menuconnect_U32(message, at);
                record.name = menuconnect_Text(message.subspan(at + header, nameLength));
                if (header == menuconnect_LongSlotHeader) {
                    // The fields fill the long header without a gap: appearance at 4 to 13, values
                    // at 14 to 19, value20 up to 23, the name length at 24, extra at 25 to 29 and
                    // the rest up to 40.
                    for (int i = 0; i < 5; ++i) record.appearance[i] = menuconnect_U16(message, at + 4 + 2 * i);
                    for (int i = 0; i < 3; ++i) record.values[i] = menuconnect_U16(message, at + 14 + 2 * i);
                    record.value20 = menuconnect_U32(message, at + 20);
                    for (int i = 0; i < 5; ++i) record.extra[i] = message[at + 25 + i];
                    record.value30 = message[at + 30];
                    record.value31 = menuconnect_U32(message, at + 31);
                    record.modelClass = message[at + 35];
                    record.modelVariant = message[at + 36];
                    record.value37 = menuconnect_U32(message, at + 37);
                }
                filled[slot] = std::move(record);
            }
            at += header + nameLength;
        }
    }
    {
        menuconnect_Guard guard(&lock);
        slots = std::move(filled);
    }
    answerReceived = true;
}

// The code is at byte 2, the text length at 4 and the text from 6 on. Code 1 is success; 0 and 2
// to 6 are failures that may bring a text, and higher codes are ignored.
void MenuConnectLink::HandleResult(std::span<const BYTE> message) {
    if (message.size() < 7) return;
    const std::uint16_t code = menuconnect_U16(message, 2);
    const std::size_t textLength = menuconnect_U16(message, 4);
    if (code > 6) return;
    if (6 + textLength > message.size()) {
        Print("CONNMGR : result answer ignored: its text is cut short");
        return;
    }
    if (code == 1) {
        SetLastError("None");
        // Set before the flags, because CheckName reads the code as soon as its flag ends the
        // wait.
        resultCode = 1;
        answerReceived = true;
        nameAnswerReceived = true;
        return;
    }
    {
        menuconnect_Guard guard(&lock);
        if (textLength == 0)
            lastError = "Unkown error";
        else
            lastError = menuconnect_Text(
                message.subspan(6, std::min<std::size_t>(textLength, TextBufferSize - 1)));
    }
    resultCode = code;
    // A failure sets both flags for two kinds of waiter. AwaitAnswer tests its own flag first, so
    // a name check ends as answered and then looks at the code, while the other requests wait on a
    // different flag and end as failed.
    requestFailed = true;
    nameAnswerReceived = true;
}

int MenuConnectLink::ServerCount() const {
    menuconnect_Guard guard(&lock);
    return static_cast<int>(servers.size());
}

// Copies the entry out under the lock, so the caller holds no reference into a list the worker may
// replace. On a bad index the outputs stay untouched.
bool MenuConnectLink::Server(int index, std::string& name, std::uint64_t& address, std::int32_t& valueA,
                             std::int32_t& valueB) const {
    menuconnect_Guard guard(&lock);
    if (index < 0 || index >= static_cast<int>(servers.size())) return false;
    const ServerEntry& entry = servers[static_cast<std::size_t>(index)];
    name = entry.name;
    address = entry.address;
    valueA = entry.valueA;
    valueB = entry.valueB;
    return true;
}

std::optional<MenuCharacterSlot> MenuConnectLink::Slot(int slot) const {
    if (slot < 0 || slot >= Slots) return std::nullopt;
    menuconnect_Guard guard(&lock);
    return slots[static_cast<std::size_t>(slot)];
}

// Returns a copy, since a new login answer may rewrite the key at any time.
std::vector<BYTE> MenuConnectLink::SessionKey() const {
    menuconnect_Guard guard(&lock);
    return sessionKey;
}

// ---------------------------------------------------------------------------------
// The worker

MenuConnectMgr::MenuConnectMgr(HOSTCONTEXT* context, CONSOLE* console) : context(context), link(context, console) {
    InitCriticalSection(&textLock);
    GetTimeMs();  // calibrates the clock on the creating thread
    // Started last, since the worker uses textLock and the link right away.
    StartThread(&worker, &MenuConnectMgr::WorkerEntry, this, __FILE__, __LINE__);
}

MenuConnectMgr::~MenuConnectMgr() {
    stopping = true;
    link.cancelled = true;  // a login waiting for its answer gives up at once
    // The worker uses every member: it must be gone before they are.
    while (!StopThread(&worker, menuconnect_StopStepMs)) {
    }
    link.Disconnect();
    WipeSecrets();
    DeleteCriticalSection(&textLock, __FILE__, __LINE__);
}

void MenuConnectMgr::WorkerEntry(void* data) { static_cast<MenuConnectMgr*>(data)->Work(); }

// The connection comes before the request in each turn. The menu may queue a login and a list
// request together, and the list needs the login's id and key.
void MenuConnectMgr::Work() {
    // Each thread has its own sequence; the salts must not repeat between runs.
    crt::srand(platform::RandomU32());
    while (!stopping) {
        HandleConnection();
        // A login can take long, so stopping is tested again before another request begins.
        if (stopping) break;
        HandleRequest();
        Sleep(TurnMs);
    }
}

void MenuConnectMgr::WipeSecrets() {
    menuconnect_Guard guard(&textLock);
    menuconnect_Wipe(user);
    menuconnect_Wipe(password);
}

// There is one place for a waiting request, so a second is refused until the worker has taken the
// first. A login still waiting counts as ready, because Work carries it out before the request.
bool MenuConnectMgr::LinkReady() const {
    return request.load() == RequestIdle && (hasAddress.load() || connectionRequest.load() == ConnectionLogin);
}

// Only the pointer is kept, so the text must outlive the call; the callers pass literals. The flag
// is set after the text, so a reader who sees it finds the text in place.
void MenuConnectMgr::Fail(const char* text) {
    {
        menuconnect_Guard guard(&textLock);
        errorText = text;
    }
    errorPending = true;
}

// Returns false while an earlier connection request waits, or on a null argument. True means only
// that the login is queued; the outcome shows later in loginDone or GetLastError.
bool MenuConnectMgr::RequestLogin(const std::uint64_t* at, const char* userName, const char* pass, BYTE option1,
                                  BYTE option2) {
    if (connectionRequest.load() != RequestIdle || at == nullptr || userName == nullptr || pass == nullptr)
        return false;
    {
        menuconnect_Guard guard(&textLock);
        menuconnect_Wipe(user);
        menuconnect_Wipe(password);
        user = userName;
        password = pass;
        address = *at;
        options[0] = option1;
        options[1] = option2;
    }
    hasAddress = true;
    loginDone = false;
    // This store hands the login to the worker, so it comes after everything the worker will read.
    connectionRequest = ConnectionLogin;
    return true;
}

bool MenuConnectMgr::RequestDisconnect() {
    if (connectionRequest.load() != RequestIdle) return false;
    // With no address there is nothing to disconnect, and the call still counts as accepted.
    if (hasAddress) {
        loginDone = false;
        connectionRequest = ConnectionDisconnect;
    }
    return true;
}

bool MenuConnectMgr::RequestServerList() {
    if (!LinkReady()) return false;
    // The ready flag is cleared before the request is set. In the other order the worker could
    // finish first and have its result erased. The other request methods keep the same order.
    serverListReady = false;
    request = RequestServers;
    return true;
}

bool MenuConnectMgr::RequestCharacterList() {
    if (!LinkReady()) return false;
    characterListReady = false;
    request = RequestCharacters;
    return true;
}

bool MenuConnectMgr::RequestDeleteCharacter(std::int32_t slot) {
    if (!LinkReady()) return false;
    {
        menuconnect_Guard guard(&textLock);
        slotToDelete = slot;
    }
    deleteDone = false;
    request = RequestDelete;
    return true;
}

bool MenuConnectMgr::RequestNameCheck(const char* name) {
    if (name == nullptr || !LinkReady()) return false;
    {
        menuconnect_Guard guard(&textLock);
        nameToCheck = name;
    }
    nameCheckResult = false;
    // An older error is dropped, so the error seen after this check belongs to this name.
    errorPending = false;
    request = RequestName;
    return true;
}

bool MenuConnectMgr::RequestGameplaySettings() {
    if (!LinkReady()) return false;
    gameplaySettingsReady = false;
    request = RequestSettings;
    return true;
}

// points may be null, or must hold 50 values: five skills of ten columns each. values3to10 may be
// null, which sends zeros, or must hold as many values as the array it fills. Everything is
// copied, so the caller's memory may go once this returns.
bool MenuConnectMgr::CreateCharacter(std::uint32_t value1, const char* name, BYTE byte1, BYTE byte2,
                                     std::uint32_t value2, std::uint32_t value11, const std::uint32_t* values3to10,
                                     const std::int32_t* points) {
    // The name's length travels in one byte, with its NUL.
    if (name == nullptr || std::strlen(name) > 254 || !LinkReady()) return false;
    {
        menuconnect_Guard guard(&textLock);
        creation.value1 = value1;
        creation.byte1 = byte1;
        creation.byte2 = byte2;
        creation.value2 = value2;
        creation.value11 = value11;
        for (std::size_t i = 0; i < creation.values3to10.size(); ++i)
            creation.values3to10[i] = values3to10 != nullptr ? values3to10[i] : 0;
        creationName = name;
        if (points != nullptr)
            creationPoints.assign(points, points + menuconnect_MainSkills * menuconnect_PointsPerSkill);
        else
            creationPoints.clear();
    }
    createDone = false;
    request = RequestCreate;
    return true;
}

// Writes the fixed values, the name length, the pair count, the name with its NUL and then the
// pairs of sub-skill id and points. With eight values in values3to10 the part before the name
// takes 48 bytes, so a 3-letter name and two pairs make 56.
std::vector<BYTE> MenuConnectMgr::CreationBody(const MenuCreationValues& values, const std::string& name,
                                               const std::int32_t* points) {
    std::vector<std::pair<BYTE, BYTE>> pairs;
    if (points != nullptr) {
        for (int skill = 1; skill <= menuconnect_MainSkills; ++skill) {
            const Def::Skill* row = FindSkillDef(skill);
            // A skill without a definition is skipped. The index below comes from the skill
            // number, so the later rows still line up.
            if (row == nullptr) continue;
            const int entries = std::min<int>(static_cast<int>(row->SubSkillIds.size()), menuconnect_SubSkillsPerSkill);
            for (int position = 0; position < entries; ++position) {
                const std::int32_t id = row->SubSkillIds[static_cast<std::size_t>(position)];
                // Skill 2 at position 3 reads points[13].
                const std::int32_t given = points[(skill - 1) * menuconnect_PointsPerSkill + position];
                if (id >= 1 && id <= 999 && given > 0)
                    pairs.emplace_back(static_cast<BYTE>(id), static_cast<BYTE>(given));
            }
        }
    }
    std::vector<BYTE> body;
    body.reserve(48 + name.size() + 1 + 2 * pairs.size());
    menuconnect_Put32(body, values.value1);
    body.push_back(values.byte1);
    menuconnect_Put32(body, values.value2);
    body.push_back(values.byte2);
    for (std::uint32_t value : values.values3to10) menuconnect_Put32(body, value);
    menuconnect_Put32(body, values.value11);
    // CreateCharacter accepts at most 254 characters, so with the NUL this reaches 255 and still
    // fits in a byte. The pair count is at most 45.
    body.push_back(static_cast<BYTE>(name.size() + 1));
    body.push_back(static_cast<BYTE>(pairs.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    for (const auto& [id, given] : pairs) {
        body.push_back(id);
        body.push_back(given);
    }
    return body;
}

// The exchange hands each error out once, and the next call returns an empty text until something
// fails again. A text left by Fail comes before the link's own and is cleared when read.
std::string MenuConnectMgr::GetLastError() {
    if (!errorPending.exchange(false)) return {};
    {
        menuconnect_Guard guard(&textLock);
        if (errorText != nullptr) {
            std::string text = errorText;
            errorText = nullptr;
            return text;
        }
    }
    return link.LastError();
}

bool MenuConnectMgr::IsConnected() { return link.IsConnected(); }

int MenuConnectMgr::GetServerCount() const {
    // Both flags are needed: one says that the worker finished the request, the other that the
    // link holds a list for it.
    if (!serverListReady || !link.serverListReceived) return 0;
    return link.ServerCount();
}

std::uint64_t MenuConnectMgr::GetServerAddress(int index) const {
    if (!serverListReady || !link.serverListReceived) return 0;
    std::string name;
    std::uint64_t at = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    // 0 stands for a list that is not ready as well as for an index out of range.
    return link.Server(index, name, at, a, b) ? at : 0;
}

bool MenuConnectMgr::GetServerInfo(int index, std::string& name, std::int32_t& valueA, std::int32_t& valueB) const {
    if (!serverListReady || !link.serverListReceived) return false;
    std::uint64_t at = 0;
    return link.Server(index, name, at, valueA, valueB);
}

std::optional<std::string> MenuConnectMgr::GetCharacterName(int slot) const {
    if (!characterListReady) return std::nullopt;
    const std::optional<MenuCharacterSlot> record = link.Slot(slot);
    if (!record) return std::nullopt;
    return record->name;
}

bool MenuConnectMgr::GetCharacterInfo(int slot, MenuCharacterSlot& info, BYTE* fiveBytes) const {
    if (!characterListReady) return false;
    const std::optional<MenuCharacterSlot> record = link.Slot(slot);
    if (!record) return false;
    info = *record;
    // The caller's buffer needs room for all five extra bytes, which info holds as well.
    if (fiveBytes != nullptr) std::copy(record->extra.begin(), record->extra.end(), fiveBytes);
    return true;
}

void MenuConnectMgr::PollGameplaySettings() { link.PollGameplaySettings(); }

void MenuConnectMgr::HandleConnection() {
    const std::int32_t wanted = connectionRequest.load();
    if (wanted == ConnectionLogin) {
        std::uint64_t at = 0;
        std::string name;
        std::string pass;
        {
            // The values are copied so that textLock is free during the login. Otherwise the
            // menu's next call that needs it would wait until the login is over.
            menuconnect_Guard guard(&textLock);
            at = address;
            name = user;
            pass = password;
        }
        // Set to idle before the login runs, so the menu can already queue a disconnect or another
        // login behind it.
        connectionRequest = RequestIdle;
        link.Disconnect();
        // An empty name or password ends the old connection without a new attempt and without an
        // error.
        if (!name.empty() && !pass.empty()) {
            const bool done = link.Login(at, name, pass);
            loginDone = done;
            if (!done) {
                errorPending = true;
                const std::string text = link.LastError();
                LogMessage("CONNMGR : login failed: %s", text.c_str());
            }
        }
        menuconnect_Wipe(name);
        menuconnect_Wipe(pass);
    } else if (wanted == ConnectionDisconnect) {
        // From here LinkReady refuses new requests until the next login is asked for.
        hasAddress = false;
        // Wiped before the request goes back to idle: the menu may ask for the next
        // login as soon as it does, and that login's name and password must stay.
        WipeSecrets();
        connectionRequest = RequestIdle;
        link.Disconnect();
        loginDone = false;
    }
}

// Sends the message and polls until the flag is set, the server refuses, the login is lost, the
// time is up or the worker stops. True means the flag was set; on false an error is pending,
// except when stopping.
bool MenuConnectMgr::AwaitAnswer(const std::vector<BYTE>& message, std::atomic<bool>& flag, const char* timeoutText) {
    const std::uint32_t started = GetTimeMs();
    link.Send(message);
    // Clearing the flags after the send loses no answer, because the answer is read only by
    // PollAnswers further down in this method.
    flag = false;
    link.requestFailed = false;
    while (!stopping) {
        if (flag) return true;
        if (link.requestFailed) {
            errorPending = true;
            return false;
        }
        if (!link.loggedIn) {
            link.SetLastError(menuconnect_NotConnected);
            errorPending = true;
            return false;
        }
        if (TimeReached(GetTimeMs(), started, WaitMs)) {
            link.SetLastError(timeoutText);
            errorPending = true;
            return false;
        }
        link.PollAnswers();
        Sleep(0);
    }
    return false;
}

// Carries out one waiting request, including its whole wait for an answer. The four requests that
// end in a plain success flag share one path, and the name check and the settings have their own.
void MenuConnectMgr::HandleRequest() {
    const std::int32_t wanted = request.load();
    if (wanted == RequestIdle) return;
    const std::uint16_t keyLength = static_cast<std::uint16_t>(link.SessionKey().size());
    switch (wanted) {
    case RequestServers:
    case RequestCharacters:
    case RequestDelete:
    case RequestCreate: {
        // Freed before the wait, so the menu can queue its next request while this one runs.
        request = RequestIdle;
        const char* lost = wanted == RequestServers      ? "CONNMGR : request server info, but not connected"
                           : wanted == RequestCharacters ? "CONNMGR : request char info, but not connected"
                           : wanted == RequestDelete     ? "CONNMGR : request delete char, but not connected"
                                                         : "CONNMGR : create char, but not connected";
        // The reference ties the shared code below to the one ready flag the menu watches for this
        // request.
        std::atomic<bool>& result = wanted == RequestServers      ? serverListReady
                                    : wanted == RequestCharacters ? characterListReady
                                    : wanted == RequestDelete     ? deleteDone
                                                                  : createDone;
        // An error the menu has not read yet is kept. IsConnected also clears loggedIn on a dead
        // link, which the next test relies on.
        if (!link.IsConnected() && !errorPending) Fail(lost);
        if (!link.loggedIn) {
            link.SetLastError(wanted == RequestServers || wanted == RequestCharacters ? menuconnect_NotConnected
                                                                                      : menuconnect_ConnectionProblem);
            errorPending = true;
            result = false;
            return;
        }
        std::vector<BYTE> message;
        const char* timeout = nullptr;
        // The server list has its own flag. The character list and a successful result for delete
        // or create both set answerReceived.
        std::atomic<bool>* answer = &link.answerReceived;
        if (wanted == RequestServers) {
            message = link.AccountRequest(menuconnect_CodeServers, 0, static_cast<std::uint16_t>(keyLength + 12));
            // One zero byte follows the key, although the body length is given as 0.
            message.push_back(0);
            timeout = "Server list request failed, timed out";
            answer = &link.serverListReceived;
        } else if (wanted == RequestCharacters) {
            message = link.AccountRequest(menuconnect_CodeCharacters, 0, static_cast<std::uint16_t>(keyLength + 12));
            message.push_back(0);
            timeout = "Char list request failed, timed out";
        } else if (wanted == RequestDelete) {
            std::int32_t slot = 0;
            {
                menuconnect_Guard guard(&textLock);
                slot = slotToDelete;
            }
            message = link.AccountRequest(menuconnect_CodeDelete, 1, keyLength);
            message.push_back(static_cast<BYTE>(slot));
            timeout = "Delete char request failed, timed out";
        } else {
            MenuCreationValues values;
            std::string name;
            std::vector<std::int32_t> points;
            {
                menuconnect_Guard guard(&textLock);
                values = creation;
                name = creationName;
                points = creationPoints;
            }
            link.SetLastError(nullptr);
            // No points are passed on as null rather than as a pointer into an empty vector, and
            // CreationBody then writes no pairs.
            const std::vector<BYTE> body = CreationBody(values, name, points.empty() ? nullptr : points.data());
            message = link.AccountRequest(menuconnect_CodeCreate, static_cast<std::uint16_t>(body.size()), keyLength);
            message.insert(message.end(), body.begin(), body.end());
            timeout = "Create char request failed, timed out";
        }
        // Stored only when the wait is over, so the getters give out a list after it is complete.
        result = AwaitAnswer(message, *answer, timeout);
        break;
    }
    case RequestName: {
        request = RequestIdle;
        if (!link.IsConnected() && !errorPending) Fail("CONNMGR : check char name, but not connected");
        const bool accepted = CheckName();
        nameCheckResult = accepted;
        if (!accepted) errorPending = true;
        break;
    }
    // Nothing is sent for this request; it waits for the settings message to arrive. Unlike the
    // others it keeps the place in request until it is done, so LinkReady refuses further requests
    // in the meantime.
    case RequestSettings: {
        if (!link.IsConnected() && !errorPending) Fail("CONNMGR : request char info, but not connected");
        link.gameplaySettingsReceived = false;
        // A failure answered to an earlier request must not end this wait.
        link.requestFailed = false;
        bool received = false;
        if (link.loggedIn) {
            const std::uint32_t started = GetTimeMs();
            while (!stopping && link.loggedIn && !link.requestFailed &&
                   !TimeReached(GetTimeMs(), started, WaitMs)) {
                if (link.gameplaySettingsReceived) {
                    received = true;
                    break;
                }
                link.PollAnswers();
                Sleep(0);
            }
        }
        if (received) {
            gameplaySettingsReady = true;
        } else {
            // A refusal has already stored its own text, which must not be replaced by the
            // time-out text.
            if (!link.requestFailed)
                link.SetLastError(link.loggedIn ? "Server list request failed, timed out" : menuconnect_NotConnected);
            errorPending = true;
            gameplaySettingsReady = false;
        }
        request = RequestIdle;
        break;
    }
    default:
        // Nothing else is ever set; never leave the worker stuck on it.
        request = RequestIdle;
        break;
    }
}

// Tests the blanks locally before asking the server, so a badly spaced name costs no message. Only
// result code 1 accepts the name; each refusal leaves a text in the link, and HandleRequest then
// raises errorPending.
bool MenuConnectMgr::CheckName() {
    std::string name;
    {
        menuconnect_Guard guard(&textLock);
        name = nameToCheck;
    }
    if (menuconnect_BadlyBlanked(name)) {
        link.SetLastError("Invalid char name, please choose another");
        return false;
    }
    if (!link.loggedIn) {
        link.SetLastError(menuconnect_NotConnected);
        return false;
    }
    const auto keyLength = static_cast<std::uint16_t>(link.SessionKey().size());
    std::vector<BYTE> message =
        link.AccountRequest(menuconnect_CodeName, static_cast<std::uint16_t>(name.size() + 1), keyLength);
    // The body is the name with its NUL, and one more zero follows outside the counted length.
    // "Ann" gives body length 4 and five appended bytes.
    message.insert(message.end(), name.begin(), name.end());
    message.push_back(0);
    message.push_back(0);
    // Reset so that a code from an earlier answer cannot be taken for this one.
    link.resultCode = 0;
    if (!AwaitAnswer(message, link.nameAnswerReceived, "Char name check request failed, timed out")) return false;
    const std::int32_t code = link.resultCode;
    if (code == 1) return true;
    // Any other failure code is reported as a name in use, replacing the server's text. Code 0
    // keeps the text HandleResult stored.
    if (code != 0) link.SetLastError("Char name already in use!");
    return false;
}
