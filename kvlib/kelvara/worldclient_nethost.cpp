// The world client's NetHost link: the login, the link's time-outs and the NetHost's
// messages.
#include "kelvara/worldclient.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "definitions/factiontable.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/logfile.h"
#include "iface/hudchatmsgdata.h"
#include "net/addresses.h"
#include "net/gamenetmgr.h"
#include "net/scramble.h"
#include "net/srvnetmgr.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The first byte of a message picks its reader in ProcessNetHost: 131 goes to
// HandleNetHostMessage, kGPSMessageType to the settings receiver. The second byte is the kind. The
// login sent from here starts the same way, with 131 and 1.
constexpr BYTE worldclient_nethost_TypeNetHost = 131;
constexpr BYTE worldclient_nethost_KindLogin = 1;
constexpr BYTE worldclient_nethost_KindRejected = 3;
constexpr BYTE worldclient_nethost_KindAccepted = 5;
constexpr BYTE worldclient_nethost_KindWorldName = 12;
constexpr BYTE worldclient_nethost_KindWait = 13;
constexpr BYTE worldclient_nethost_KindChat = 23;
constexpr BYTE worldclient_nethost_KindNameQuery = 24;
constexpr BYTE worldclient_nethost_KindControl = 136;
constexpr BYTE worldclient_nethost_KindIgnored = 143;

// The login: its fixed head and the room the message and the scrambled password have.
constexpr std::size_t worldclient_nethost_LoginHead = 26;
// Bounds the fixed head, the user name with its NUL and the scrambled password together. A
// password that scrambles to 100 bytes leaves 250 - 26 - 100 = 124, a name of 123 characters.
constexpr std::size_t worldclient_nethost_LoginRoom = 250;
// FitPasswordKey and ScramblePassword are given this same room; change it for both or the salt is
// fitted to a size the scrambling does not have.
constexpr int worldclient_nethost_PasswordRoom = 100;

// The shortest message of each kind whose fields are read.
constexpr std::int32_t worldclient_nethost_RejectedLength = 3;
// The token is copied from offset 20, so 28 bytes cover a token of up to eight bytes. A longer
// proxyToken needs a larger minimum here, or the copy runs past the message.
constexpr std::int32_t worldclient_nethost_AcceptedLength = 28;
// Also serves as the length check: a message longer than 14 bytes holds the three 32-bit values at
// 2, 6 and 10 and at least one byte of the name.
constexpr std::int32_t worldclient_nethost_WorldNameAt = 14;
// The player's id occupies bytes 3 to 6.
constexpr std::int32_t worldclient_nethost_NameQueryLength = 7;
// One more than ControlDataAt, so a message that ends right after its head is ignored even when
// its count is 0.
constexpr std::int32_t worldclient_nethost_ControlLength = 15;
constexpr std::int32_t worldclient_nethost_ControlDataAt = 14;
constexpr std::int32_t worldclient_nethost_ChatMin = 10;
constexpr std::int32_t worldclient_nethost_ChatMax = 407;
constexpr std::int32_t worldclient_nethost_ChatNameAt = 9;
constexpr BYTE worldclient_nethost_ChatNameMax = 100;

// Applied twice in HandleRejection: to the reason taken from the message and again to the whole
// line built around it.
constexpr std::size_t worldclient_nethost_RejectRoom = 400;
constexpr std::size_t worldclient_nethost_NameTextRoom = 64;
constexpr WORD worldclient_nethost_NameFoundText = 202;
constexpr WORD worldclient_nethost_NameMissingText = 205;

constexpr BYTE worldclient_nethost_ControlType = 21;
// With the 4-byte head, up to 1020 data bytes fit on the stack; more go to a vector.
constexpr std::size_t worldclient_nethost_ControlBuffer = 1024;

// Player queries: 108 with an 8-byte record for the faction, a 16-byte one for a name.
constexpr std::uint16_t worldclient_nethost_FactionQuery = 101;
constexpr std::int32_t worldclient_nethost_NameQuery = 170;
constexpr std::uint32_t worldclient_nethost_SeatMessage = 8026;

// Chat channel bytes and the relations they carry.
constexpr BYTE worldclient_nethost_ChannelFaction = 5;
// This and the next two are not passed on as they came: HandleChatLine turns 128, 129 and 130 into
// ChannelFaction with custom channel 0, 1 and 2.
constexpr BYTE worldclient_nethost_ChannelGlobal = 128;
constexpr BYTE worldclient_nethost_ChannelSameFaction = 129;
constexpr BYTE worldclient_nethost_ChannelAllied = 130;
constexpr std::int32_t worldclient_nethost_BaseFaction = 1;
constexpr std::int32_t worldclient_nethost_FactionIdLimit = 100;  // from here on: faction 1
constexpr std::int16_t worldclient_nethost_HostileStanding = -32;
// A player of one of these factions gets no line of the allied channel, whatever the standings
// say.
constexpr std::int32_t worldclient_nethost_Unallied[] = {7, 11, 13, 20};

struct worldclient_nethost_FactionRecord {
    std::uint16_t query;
    std::uint16_t unused;
    std::uint32_t answer;
};
// The record travels as a raw pointer with its size, so a change of layout here must be matched by
// the actors that answer the query.
static_assert(sizeof(worldclient_nethost_FactionRecord) == 8);

struct worldclient_nethost_NameRecord {
    std::int32_t query;
    std::uint32_t playerId;
    const char* name;  // out: the player's, valid during the call's frame
};
// Two 4-byte fields and an 8-byte pointer make 16. With 4-byte pointers the record is smaller, and
// the check is skipped.
static_assert(sizeof(void*) != 8 || sizeof(worldclient_nethost_NameRecord) == 16);

// A reader over a message whose length the caller checked.
std::uint32_t worldclient_nethost_U32(std::span<const BYTE> bytes, std::size_t at) {
    // Low byte first: 78 56 34 12 gives 0x12345678. The casts come before the shifts because a
    // BYTE is promoted to a signed int, where a high byte shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Low byte first, and whatever is above 16 bits is dropped. The two lengths written with it fit,
// as LoginRoom holds them below 250.
void worldclient_nethost_PutU16(std::vector<BYTE>& out, std::uint32_t value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void worldclient_nethost_PutU32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// The text from an offset up to its NUL or the message's end, at most limit characters.
std::string worldclient_nethost_Text(std::span<const BYTE> bytes, std::size_t from, std::size_t limit) {
    // An offset at or past the end gives an empty string, which HandleRejection relies on for a
    // 3-byte message without a reason text.
    std::string text;
    for (std::size_t i = from; i < bytes.size() && text.size() < limit && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// The text file's pattern with its "%s" replaced by the value, into room characters at
// most. The pattern is data: no other conversion is taken from it.
std::string worldclient_nethost_Fill(const char* pattern, const char* value, std::size_t room) {
    // "Player: %s" with "Anna" gives "Player: Anna", and "%%" gives one percent sign. A second
    // "%s" is copied as it stands, since there is just one value to put in.
    std::string out;
    bool filled = false;
    for (const char* p = pattern; *p && out.size() < room; ++p) {
        if (p[0] == '%' && p[1] == 's' && !filled) {
            out.append(value);
            filled = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    // The loop tests the room before each step, but the value is appended whole and can overshoot
    // it; the surplus is cut here.
    if (out.size() > room) out.resize(room);
    return out;
}

void worldclient_nethost_Wipe(std::vector<BYTE>& bytes) {
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    bytes.clear();
}

// Returns void so that a handler can log and leave in one return statement.
void worldclient_nethost_Ignored(BYTE kind, std::int32_t length) {
    LogMessage("@WWORLDCLIENT : NetHost message kind %i of %i bytes ignored", kind, length);
}

}  // namespace

std::unique_ptr<SRVNETMGR> WORLDCLIENT::MakeNetHostLink() { return std::make_unique<SRVNETMGR>(context.console); }

// Replaces the current link with a new one: open, connect, start the time-out clock, send the
// login, then make the settings receiver. The code after each ConnectionFailed counts on that call
// not returning; link, for one, is used right after its null test.
void WORLDCLIENT::DoNetHostProxyConnect() {
    WriteLogFile("Init.Log", "WorldClient: Connecting to NetHost . . . ");
    // The receiver asks the link it was made for: both go before another is opened.
    settingsReceiver.reset();
    netHost.reset();
    netHostLink = nullptr;
    std::unique_ptr<SRVNETMGR> link;
    // Running out of memory is turned into a null link, so it ends through the same
    // ConnectionFailed as other failures.
    try {
        link = MakeNetHostLink();
    } catch (const std::bad_alloc&) {
        link.reset();
    }
    if (!link) ConnectionFailed("WORLDCLIENT : netmgr creation failed");
    // Without listening the port has no effect.
    if (!link->Init(0, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen))
        ConnectionFailed("WORLDCLIENT : netmgr init failed");
    LogMessage("@PWORLDHOST Connect to %i, %i", static_cast<int>(AddressOfValue(netHostAddress)),
               static_cast<int>(PortOfValue(netHostAddress)));
    if (!link->Connect(netHostAddress)) {
        WriteLogFile("Init.Log", "failed!\n");
        ConnectionFailed("WORLDCLIENT : connection to nethost failed");
    }
    // Starts the connect time-out that ProcessNetHost checks while the state is NetHostConnecting.
    stateClock = GetTimeMs();
    // Until here the link is a local, so a failed Init or Connect leaves netHost null. From now on
    // netHost owns it and netHostLink is a plain pointer to the same object.
    netHost = std::move(link);
    netHostLink = netHost.get();

    std::uint64_t local = 0;
    // Not knowing the address is no reason to stop; the login is built and sent all the same.
    if (!netHost->GetLocalAddress(local)) LogMessage("@WWORLDCLIENT : this host's address is not known");
    BYTE salt[8];
    MakeSalt(salt);
    // Comes before the login is built, because BuildNetHostLogin both sends this salt and
    // scrambles the password with it.
    FitPasswordKey(salt, static_cast<int>(password.size()), worldclient_nethost_PasswordRoom);
    std::vector<BYTE> login = BuildNetHostLogin(local, salt);
    // An empty vector is BuildNetHostLogin's sign of failure; it has already logged which part did
    // not fit.
    if (login.empty()) {
        WriteLogFile("Init.Log", "failed!\n");
        ConnectionFailed("WORLDCLIENT : connection to nethost failed");
    }
    SRVNETMESSAGE message;
    // The cast loses nothing, as a login is at most LoginRoom, 250 bytes. The message borrows
    // login's storage, so the wipe has to wait until Send has returned.
    message.length = static_cast<std::uint16_t>(login.size());
    message.data = login.data();
    const bool sent = netHost->Send(netHostAddress, message, 0);
    worldclient_nethost_Wipe(login);  // it carries the scrambled password
    // Unsent, the NetHost never answers and the connect time-out ends the client.
    if (!sent) LogMessage("@WWORLDCLIENT : NetHost login could not be sent");

    // The callback holds this, so the receiver must not outlive the client. Chat lines that come
    // through the receiver take the same way out as those of HandleChatLine.
    settingsReceiver = std::make_unique<GPSReceiver>(netHostLink, netHostAddress, true,
                                                     [this](const HUDCHATMSGDATA& line) { PostChatLine(line); });
    WriteLogFile("Init.Log", "succeed!\n");
}

// Serves the link once per call: it checks the connection, then the time-outs, then handles the
// messages that have arrived. False means there is no link. The time-outs come first, so an answer
// that is still queued when the time is up is not read.
bool WORLDCLIENT::ProcessNetHost() {
    // A full reconnect deletes the link; the receiver must not ask the old one.
    netHostLink = netHost.get();
    if (!netHost) return false;
    if (!netHost->IsConnected(netHostAddress)) {
        WriteLogFile("Init.Log", "WorldClient: Lost connection to NetHost!\n");
        ConnectionFailed("WORLDCLIENT : connection to nethost lost");
    }
    const std::uint32_t now = GetTimeMs();
    if (netHostState == NetHostConnecting && now - stateClock > NetHostConnectMs) {
        WriteLogFile("Init.Log", "WorldClient: Connecting to NetHost timed out!\n");
        ConnectionFailed("WORLDCLIENT : connect to nethost failed");
    }
    // HandleWait restarts stateClock, so every wait message grants another full NetHostWaitMs.
    if (netHostState == NetHostWait && now - stateClock > NetHostWaitMs) {
        WriteLogFile("Init.Log", "WorldClient: Connecting to NetHost - maximum of tries reached!\n");
        ConnectionFailed("WORLDCLIENT : connect to nethost failed");
    }
    std::uint64_t from = 0;
    SRVNETMESSAGE message;
    // netHost is tested again before each Receive, so a link dropped while a message was being
    // handled ends the loop instead of being called through a null pointer.
    while (netHost && netHost->Receive(from, message, 0)) {
        // Without a first byte there is no type to read below.
        if (message.length == 0 || !message.data) continue;
        const BYTE* data = message.data;
        const std::int32_t length = message.length;
        if (data[0] == kGPSMessageType) {
            // The receiver gets the whole message, type byte included. While there is no receiver,
            // its messages are dropped without a log line.
            if (settingsReceiver)
                settingsReceiver->OnNetMessage(std::as_bytes(std::span(data, static_cast<std::size_t>(length))));
        } else if (data[0] == worldclient_nethost_TypeNetHost) {
            HandleNetHostMessage(data, length);
        } else {
            LogMessage("@WWORLDCLIENT : Unknown Message Type: %i", data[0]);
        }
    }
    return true;
}

// Lays out the login: type and kind at 0 and 1, address at 2, port at 6, salt at 10, character
// slot at 18, the two lengths at 22 and 24, then from 26 the name with its NUL and the scrambled
// password. "anna" and 40 scrambled bytes make 26 + 5 + 40 = 71. Returns an empty vector when a
// part does not fit.
std::vector<BYTE> WORLDCLIENT::BuildNetHostLogin(std::uint64_t localAddress, const BYTE salt[8]) const {
    std::vector<BYTE> scrambled(worldclient_nethost_PasswordRoom);
    int p = ScramblePassword(reinterpret_cast<const BYTE*>(password.data()), static_cast<int>(password.size()), salt,
                             1, scrambled.data(), worldclient_nethost_PasswordRoom);
    if (p < 0) {
        // An empty password in its place would only be refused as a wrong one.
        LogMessage("@EWORLDCLIENT : password too long to send");
        worldclient_nethost_Wipe(scrambled);
        return {};
    }
    const std::size_t u = userName.size() + 1;
    // Converted after the sign test; a negative result would become a huge size.
    const auto passwordLength = static_cast<std::size_t>(p);
    // With 100 password bytes, u = 124 makes exactly 250 and passes, while u = 125 is refused.
    if (worldclient_nethost_LoginHead + u + passwordLength > worldclient_nethost_LoginRoom) {
        LogMessage("@EWORLDCLIENT : a user name of %i characters does not fit the NetHost login",
                   static_cast<int>(userName.size()));
        worldclient_nethost_Wipe(scrambled);
        return {};
    }
    std::vector<BYTE> out;
    // The exact final size is reserved, so no later insert moves the buffer and leaves a copy
    // behind; the caller has one block to wipe.
    out.reserve(worldclient_nethost_LoginHead + u + passwordLength);
    out.push_back(worldclient_nethost_TypeNetHost);
    out.push_back(worldclient_nethost_KindLogin);
    worldclient_nethost_PutU32(out, AddressOfValue(localAddress));
    worldclient_nethost_PutU32(out, localPort);
    out.insert(out.end(), salt, salt + 8);
    worldclient_nethost_PutU32(out, characterSlot);
    // The password's length comes first here, unlike the login server's request.
    worldclient_nethost_PutU16(out, static_cast<std::uint32_t>(passwordLength));
    // Counts the NUL, unlike userName.size(). The password begins this many bytes after offset 26.
    worldclient_nethost_PutU16(out, static_cast<std::uint32_t>(u));
    out.insert(out.end(), userName.begin(), userName.end());
    out.push_back(0);
    // Takes the p bytes that were written, not the whole 100-byte buffer.
    out.insert(out.end(), scrambled.begin(), scrambled.begin() + p);
    worldclient_nethost_Wipe(scrambled);
    return out;
}

// Two random 32-bit values fill the eight bytes, each split low byte first.
void WORLDCLIENT::MakeSalt(BYTE salt[8]) {
    for (int i = 0; i < 8; i += 4) {
        const std::uint32_t random = platform::RandomU32();
        for (int j = 0; j < 4; ++j) salt[i + j] = static_cast<BYTE>(random >> (8 * j));
    }
}

// HandleWorldName puts the name behind a relative folder and adds ".bsp", so it has to stay a
// relative path. "town1" and "terrain/a" pass; an empty name, "/a", "c:a" and "a/../b" do not. The
// ".." test looks for the two characters anywhere, so "a..b" is refused as well.
bool WORLDCLIENT::IsSafeWorldName(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    // A colon names a drive or a stream; ".." climbs out of the worlds folder.
    return !std::strchr(name, ':') && !std::strstr(name, "..");
}

// Dispatches on the second byte. The length test here makes data[1] readable for all handlers,
// which also log it when they ignore a message; each one that reads further fields checks its own
// minimum.
void WORLDCLIENT::HandleNetHostMessage(const BYTE* data, std::int32_t length) {
    if (!data || length < 2) {
        LogMessage("@WWORLDCLIENT : NetHost message of %i bytes ignored", length);
        return;
    }
    switch (data[1]) {
        case worldclient_nethost_KindRejected: HandleRejection(data, length); break;
        case worldclient_nethost_KindAccepted: HandleAccepted(data, length); break;
        case worldclient_nethost_KindWorldName: HandleWorldName(data, length); break;
        case worldclient_nethost_KindWait: HandleWait(); break;
        case worldclient_nethost_KindChat: HandleChatLine(data, length); break;
        case worldclient_nethost_KindNameQuery: HandleNameQuery(data, length); break;
        case worldclient_nethost_KindControl: HandleControlMessage(data, length); break;
        // Known but without effect here; the case keeps it out of the unknown-type log.
        case worldclient_nethost_KindIgnored: break;
        default: LogMessage("@WWORLDCLIENT : Unknown NetHost Message Type: %i", data[1]); break;
    }
}

// Logs the NetHost's reason and ends the connection attempt with the same text. A message without
// any text is still a rejection.
void WORLDCLIENT::HandleRejection(const BYTE* data, std::int32_t length) {
    if (length < worldclient_nethost_RejectedLength) return worldclient_nethost_Ignored(data[1], length);
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    const BYTE reason = bytes[2];
    const std::string why = worldclient_nethost_Text(bytes, 3, worldclient_nethost_RejectRoom);
    std::string text = reason == 1 || reason == 3 ? "Report this ASAP to the ZEQ STAFF! " + why + "!\n"
                                                  : "WorldClient: Connection rejected by nethost : " + why + "!\n";
    // The prefix comes on top of the reason: 46 + 400 + 2 characters would make 448, and the cut
    // to 400 then also takes the closing "!" and line break.
    if (text.size() > worldclient_nethost_RejectRoom) text.resize(worldclient_nethost_RejectRoom);
    WriteLogFile("Init.Log", text.c_str());
    ConnectionFailed(text.c_str());
}

// Takes over the ids at 2 and 6, the world server's address and port at 10 and 14, and the token
// at 20; bytes 18 and 19 are not read.
void WORLDCLIENT::HandleAccepted(const BYTE* data, std::int32_t length) {
    if (length < worldclient_nethost_AcceptedLength) return worldclient_nethost_Ignored(data[1], length);
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    clientId = worldclient_nethost_U32(bytes, 2);
    characterId = worldclient_nethost_U32(bytes, 6);
    worldServerAddress = MakeAddressValue(worldclient_nethost_U32(bytes, 10), worldclient_nethost_U32(bytes, 14));
    joinAddress = worldServerAddress;
    std::copy_n(bytes.begin() + 20, proxyToken.size(), proxyToken.begin());
    LogMessage("Client %i accepted CharID %i", static_cast<int>(clientId), static_cast<int>(characterId));
    // Leaving NetHostConnecting or NetHostWait also stops both time-outs in ProcessNetHost.
    netHostState = NetHostAccepted;
    sessionState = SessionJoin;
}

// Checks the name completely before it changes any state, so a refused name leaves the current
// world file and the pending change as they were.
void WORLDCLIENT::HandleWorldName(const BYTE* data, std::int32_t length) {
    if (length <= worldclient_nethost_WorldNameAt) return worldclient_nethost_Ignored(data[1], length);
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    // One character past the longest name is enough to know it is too long.
    const std::string name = worldclient_nethost_Text(bytes, worldclient_nethost_WorldNameAt, MaxWorldName + 1);
    if (name.size() > MaxWorldName) {
        LogMessage("@WWORLDCLIENT : NetHost world name of 128 characters or more refused");
        ConnectionFailed("WORLDCLIENT : corrupted Worldname");
    }
    // Also catches an empty name, which a NUL at offset 14 produces.
    if (!IsSafeWorldName(name.c_str())) {
        LogMessage("@WWORLDCLIENT : NetHost world name \"%s\" refused", name.c_str());
        ConnectionFailed("WORLDCLIENT : corrupted Worldname");
    }
    // "town1" becomes .\worlds\town1.bsp, while "terrain/a" brings its own folder and becomes
    // .\terrain/a.bsp.
    worldFileName = name.starts_with("terrain/") ? ".\\" + name + ".bsp" : ".\\worlds\\" + name + ".bsp";
    change.targetWorld = static_cast<std::int32_t>(worldclient_nethost_U32(bytes, 2));
    change.worldValues[0] = worldclient_nethost_U32(bytes, 6);
    change.worldValues[1] = worldclient_nethost_U32(bytes, 10);
    // Counterpart of the MsgSuspendChecks that HandleWait sends. It goes out whether or not a wait
    // came before.
    if (context.sessionManager) context.sessionManager->Receive(GAMENETMGR::MsgResumeChecks, 0, nullptr);
    mayChange = true;
    nameReceived = true;
    netHostState = NetHostAccepted;
    sessionState = SessionReconnect;
    // A name that arrives outside a committed change must not mark one as informed.
    if (change.pending && change.committed) change.infoReceived = true;
    stateClock = GetTimeMs();
    if (context.console)
        context.console->Printf("WORLDCLIENT : new world name received %s %i", worldFileName.c_str(),
                                sessionConnected ? 1 : 0);
}

// Reads nothing beyond the kind, hence no length check. From here ProcessNetHost applies
// NetHostWaitMs, counted from this message, in place of the connect limit.
void WORLDCLIENT::HandleWait() {
    if (context.console) context.console->Printf(" connecting ... please wait...");
    if (context.sessionManager) context.sessionManager->Receive(GAMENETMGR::MsgSuspendChecks, 0, nullptr);
    netHostState = NetHostWait;
    stateClock = GetTimeMs();
    HideWorld();
}

// Reads the speaker's id at 2, the name's length at 6, the channel at 7, the faction at 8 and the
// name at 9, with the text right behind the name. Lines not meant for this player are dropped
// without a log entry.
void WORLDCLIENT::HandleChatLine(const BYTE* data, std::int32_t length) {
    if (length < worldclient_nethost_ChatMin || length > worldclient_nethost_ChatMax)
        return worldclient_nethost_Ignored(data[1], length);
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    const BYTE nameLength = bytes[6];
    // In a 30-byte message a name of 21 characters just fits, since 9 + 21 = 30, and leaves an
    // empty text; 22 is refused.
    if (nameLength > worldclient_nethost_ChatNameMax || worldclient_nethost_ChatNameAt + nameLength > length)
        return worldclient_nethost_Ignored(data[1], length);
    const BYTE channelByte = bytes[7];
    const BYTE faction = bytes[8];

    HUDCHATMSGDATA line;
    line.Channel = channelByte;
    line.CustomChannel = static_cast<std::uint32_t>(-1);  // none
    switch (channelByte) {
        case worldclient_nethost_ChannelFaction: line.CustomChannel = faction; break;
        case worldclient_nethost_ChannelGlobal:
            if (!globalChatShown) return;
            line.Channel = worldclient_nethost_ChannelFaction;
            line.CustomChannel = 0;
            break;
        case worldclient_nethost_ChannelSameFaction:
            // PlayerFaction gives 0 when there is no player or no answer; then just the lines with
            // faction byte 0 pass.
            if (faction != PlayerFaction()) return;
            line.Channel = worldclient_nethost_ChannelFaction;
            line.CustomChannel = 1;
            break;
        case worldclient_nethost_ChannelAllied: {
            const std::int32_t own = PlayerFaction();
            if (std::ranges::find(worldclient_nethost_Unallied, own) != std::end(worldclient_nethost_Unallied))
                return;
            const FACTIONTABLE* table = GetFactionTable();
            // Both sides are measured by their standing with faction 1, not with each other.
            const std::int16_t theirs = GetFactionRelation(table, faction, worldclient_nethost_BaseFaction);
            const std::int16_t ours = GetFactionRelation(table, own, worldclient_nethost_BaseFaction);
            const bool friendly = theirs >= 0 && ours >= 0;
            // Sides count as allied when both stand at 0 or above, or both at -32 or below.
            // Standings of 10 and 0 pass, so do -40 and -32; 5 and -10 do not, nor do -10 and -10.
            const bool hostile = theirs <= worldclient_nethost_HostileStanding && ours <= worldclient_nethost_HostileStanding;
            if (!friendly && !hostile) return;
            line.Channel = worldclient_nethost_ChannelFaction;
            line.CustomChannel = 2;
            break;
        }
        default: break;  // 0-4, 253-255 and the unnamed ones keep their byte
    }
    const auto textAt = static_cast<std::size_t>(worldclient_nethost_ChatNameAt + nameLength);
    // The span ends where the text begins, so the name cannot run into it. A NUL inside the name
    // shortens the name but does not move the text.
    const std::string name = worldclient_nethost_Text(bytes.first(textAt), worldclient_nethost_ChatNameAt, nameLength);
    const std::string text = worldclient_nethost_Text(bytes, textAt, bytes.size());
    line.SpeakerId = static_cast<std::int32_t>(worldclient_nethost_U32(bytes, 2));
    // Both strings are locals that live until PostChatLine has returned; a pointer into them is no
    // good after that.
    line.Name = name.c_str();
    line.Text = text.c_str();
    PostChatLine(line);
}

// Asks the controlled actor for the name of the player whose id is at 3 and shows the answer, or
// the "missing" text, through the same actor. Without an actor there is nobody to ask or to show
// it.
void WORLDCLIENT::HandleNameQuery(const BYTE* data, std::int32_t length) {
    if (length < worldclient_nethost_NameQueryLength) return worldclient_nethost_Ignored(data[1], length);
    BASEWORLDACTOR* actor = context.controlledActor;
    if (!actor) return;
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    worldclient_nethost_NameRecord query{worldclient_nethost_NameQuery, worldclient_nethost_U32(bytes, 3), nullptr};
    // A non-zero answer alone is not enough: name starts as null and must have been filled in.
    const bool found = actor->ProcessMessage(WAMSG_QUERY, sizeof query, &query) != 0 && query.name;
    const WORD index = found ? worldclient_nethost_NameFoundText : worldclient_nethost_NameMissingText;
    const char* pattern = context.texts ? context.texts->GetText(index, TextGroup) : nullptr;
    if (!pattern) {
        LogMessage("@WWORLDCLIENT : text %i of group %i missing for the player name", index, TextGroup);
        return;
    }
    const std::string text = worldclient_nethost_Fill(pattern, found ? query.name : "", worldclient_nethost_NameTextRoom);
    HUDTEXTRECORD record{HUDTEXT_ZONE, text.c_str()};
    actor->ProcessMessage(WAMSG_HUDTEXT, sizeof record, &record);
}

// Repacks a control message as an actor update and hands it to the controlled actor. The sub-type
// at 6 and the data from 14 are kept; a new 4-byte head replaces the rest.
void WORLDCLIENT::HandleControlMessage(const BYTE* data, std::int32_t length) {
    if (length < worldclient_nethost_ControlLength) return worldclient_nethost_Ignored(data[1], length);
    const std::span<const BYTE> bytes(data, static_cast<std::size_t>(length));
    const BYTE subType = bytes[6];
    // At least 15 bytes are there, so the difference below is positive, and the comparison is
    // unsigned: 0xFFFFFFFF is refused, not taken as -1. A 20-byte message allows a count of up to
    // 6.
    const std::uint32_t count = worldclient_nethost_U32(bytes, 10);
    // The length is the sender's word: the data must be in the message.
    if (count > static_cast<std::uint32_t>(length - worldclient_nethost_ControlDataAt))
        return worldclient_nethost_Ignored(data[1], length);
    BASEWORLDACTOR* actor = context.controlledActor;
    if (!actor) return;
    // Cannot wrap, because count has just been bounded by the message's length.
    const std::size_t size = count + 4;
    std::array<BYTE, worldclient_nethost_ControlBuffer> small;
    // Declared outside the branch below, since buffer may point into it until OnUpdateMessage has
    // returned.
    std::vector<BYTE> large;
    BYTE* buffer = small.data();
    if (size > small.size()) {
        large.resize(size);
        buffer = large.data();
    }
    // Keeps the low ten bits, 0 to 1023, so the second id byte holds two bits at most: 0x2A5 is
    // written as A5 02, and 0x6A5 gives the same.
    const std::uint32_t id = actor->GetId() & 0x3FF;
    buffer[0] = worldclient_nethost_ControlType;
    buffer[1] = static_cast<BYTE>(id);
    buffer[2] = static_cast<BYTE>(id >> 8);
    buffer[3] = subType;
    std::copy_n(bytes.begin() + worldclient_nethost_ControlDataAt, count, buffer + 4);
    NETMESSAGE message;
    message.length = static_cast<std::int32_t>(size);
    message.data = buffer;
    message.station = GAMENETMGR::ServerStation;
    actor->OnUpdateMessage(&message);
}

// The controlled actor is asked first, then its seat; 0 means no actor or no answer. Ids from 100
// up count as faction 1, so 150 gives 1 and 99 stays 99.
std::int32_t WORLDCLIENT::PlayerFaction() {
    BASEWORLDACTOR* actor = context.controlledActor;
    if (!actor) return 0;
    worldclient_nethost_FactionRecord query{worldclient_nethost_FactionQuery, 0, 0};
    std::int32_t faction = 0;
    if (actor->ProcessMessage(WAMSG_QUERY, sizeof query, &query) != 0) faction = static_cast<std::int32_t>(query.answer);
    if (faction == 0) {
        // A seated player: the seat answers for it.
        BASEWORLDACTOR* seat = nullptr;
        if (actor->ProcessMessage(worldclient_nethost_SeatMessage, sizeof seat, &seat) != 0 && seat) {
            // Clears what the actor wrote, so a value left by the first query cannot pass for the
            // seat's answer.
            query = {worldclient_nethost_FactionQuery, 0, 0};
            if (seat->ProcessMessage(WAMSG_QUERY, sizeof query, &query) != 0)
                faction = static_cast<std::int32_t>(query.answer);
        }
    }
    return faction >= worldclient_nethost_FactionIdLimit ? worldclient_nethost_BaseFaction : faction;
}

// Receive takes a pointer it may write through; the copy leaves the caller's const line untouched.
void WORLDCLIENT::PostChatLine(const HUDCHATMSGDATA& line) {
    HUDCHATMSGDATA posted = line;
    Receive(ChatMessage, sizeof posted, &posted);
}
