/*
 * Parses login-protocol messages that a LinkPeer hands over, answers them from options_ and
 * records them. OnMessage picks the handler from the leading bytes; the handler returns a finished
 * message or nothing, and Answer then applies silence, replacement, delay, cuts and closing before
 * the frame goes out. A successful login puts its account id in loggedIn_, and account requests
 * are refused without it. One mutex guards the state shared by the link's threads and the test;
 * ServerList, CharacterList and Answer take it themselves, so they must be called without it.
 */
#include "tests/support/loginpeer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

#include "tests/support/peerbytes.h"

namespace testsupport {

namespace {

constexpr BYTE kLoginPeerLoginKind = 128;
constexpr BYTE kLoginPeerLoginAnswer = 129;
constexpr BYTE kLoginPeerAccountKind = 130;
constexpr BYTE kLoginPeerServerAnswer = 131;
constexpr BYTE kLoginPeerCharacterAnswer = 133;
constexpr BYTE kLoginPeerResultAnswer = 134;
// In a login the user name starts at this offset and the password follows it; in an account
// request the key starts at the next constant's offset.
constexpr std::size_t kLoginPeerLoginHeader = 37;
constexpr std::size_t kLoginPeerAccountHeader = 11;
constexpr std::size_t kLoginPeerMaxPassword = 100;
constexpr std::size_t kLoginPeerMaxKey = 128;
// The fixed part of a server entry as ServerList writes it, without the name: 4 + 4 + 1 + 1 + 2 +
// 2 bytes.
constexpr std::uint16_t kLoginPeerServerEntry = 14;
// Where a creation's name starts, just after the name length at 46 and the pair count at 47.
constexpr std::size_t kLoginPeerCreationBody = 48;

PeerReader LoginPeerRead(const std::vector<BYTE>& message) { return PeerReader(message); }

bool LoginPeerPrintable(const std::string& text) {
    // Printable ASCII only; an empty text passes too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A NUL-terminated name inside a field of count bytes; nullopt when the NUL is missing.
std::optional<std::string> LoginPeerName(const std::vector<BYTE>& field) {
    // With the last byte known to be NUL, the search below stops inside the field. Bytes behind an
    // earlier NUL are dropped, so 'a', 0, 'b', 0 gives "a".
    if (field.empty() || field.back() != 0) return std::nullopt;
    const auto end = std::find(field.begin(), field.end(), BYTE{0});
    return std::string(field.begin(), end);
}

}  // namespace

LoginPeer::LoginPeer(LoginPeerOptions options) : options_(std::move(options)) {
    // Cut once, before any request is read: Login hands out this key and Account takes its length
    // to find where the body starts, so both must see the same size.
    if (options_.sessionKey.size() > kLoginPeerMaxKey) options_.sessionKey.resize(kLoginPeerMaxKey);
    LinkPeerOptions link;
    link.listenPort = options_.port;
    link.maxConnections = options_.maxConnections;
    link.totalConnections = options_.totalConnections;
    link.registerMs = options_.registerMs;
    link.idleMs = options_.idleMs;
    link.lifetimeMs = options_.lifetimeMs;
    // The callbacks hold this, so the peer has to stay at its address; the deleted copy operations
    // keep it from being copied or moved.
    link.onMessage = [this](const std::vector<BYTE>& message) { OnMessage(message); };
    link.onConnection = [this](int connection, bool opened) { OnConnection(connection, opened); };
    ownLink_ = std::make_unique<LinkPeer>(std::move(link));
    link_ = ownLink_.get();
}

LoginPeer::LoginPeer(LoginPeerOptions options, LinkPeer& shared) : options_(std::move(options)), shared_(true), link_(&shared) {
    if (options_.sessionKey.size() > kLoginPeerMaxKey) options_.sessionKey.resize(kLoginPeerMaxKey);
}

// Ends the own link while the mutex and the records its callbacks use still exist. On a shared
// link ownLink_ is empty and the owner's link stays as it is.
LoginPeer::~LoginPeer() { ownLink_.reset(); }

bool LoginPeer::Speaks(const std::vector<BYTE>& message) {
    // The same tests as the branches of OnMessage, and a kind added there is needed here too. Only
    // the leading bytes count for logins and account requests, so a malformed one is still claimed
    // and ends up in Malformed.
    return (message.size() >= 2 && message[0] == kRequestType &&
            (message[1] == kLoginPeerLoginKind || message[1] == kLoginPeerAccountKind)) ||
           (message.size() == 2 && message[0] == kGameplayType && message[1] == 3);
}

void LoginPeer::SetSilent(BYTE kind, bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent)
        silent_.insert(kind);
    else
        silent_.erase(kind);
}

void LoginPeer::ReplaceNextAnswer(std::uint16_t code, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replacements do not queue: a second call before the next answer overwrites the first.
    replacement_.emplace(code, std::move(text));
}

void LoginPeer::SetAnswerDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    delayMs_ = std::max(ms, 0);
}

void LoginPeer::SetAnswerCuts(std::vector<std::size_t> cuts, int pauseMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // SendSplit gets the offsets in rising order, whatever order the caller gave. They count from
    // the start of the frame, not of the message inside it.
    std::sort(cuts.begin(), cuts.end());
    cuts_ = std::move(cuts);
    cutPauseMs_ = std::max(pauseMs, 0);
}

void LoginPeer::CloseAfterAnswers(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // 1 closes after the very next answer; 0 or less calls off a close that is still pending.
    closeAfter_ = std::max(count, 0);
}

void LoginPeer::SetGameplaySettings(std::vector<std::pair<std::uint32_t, float>> pairs) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.gameplaySettings = std::move(pairs);
}

bool LoginPeer::SendGameplaySettingsUpdate(const std::vector<std::pair<std::uint32_t, float>>& pairs) {
    // Subtype 2 marks an update nobody asked for, where the reply to a request has 1. It goes
    // straight to the link, so silence, delay, cuts and replacement do not touch it and Answers
    // does not list it.
    return link_->SendMessage(GameplayMessage(2, pairs));
}

std::vector<LoginRecord> LoginPeer::Logins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

std::vector<AccountRecord> LoginPeer::AccountRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accounts_;
}

std::vector<CreationRecord> LoginPeer::Creations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return creations_;
}

std::vector<std::vector<BYTE>> LoginPeer::Malformed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_;
}

std::vector<std::vector<BYTE>> LoginPeer::Answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

int LoginPeer::GameplayRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gameplayRequests_;
}

int LoginPeer::Silenced() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return silenced_;
}

std::vector<std::optional<LoginCharacter>> LoginPeer::Characters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return options_.characters;
}

std::set<std::string> LoginPeer::CreatedNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return createdNames_;
}

std::vector<BYTE> LoginPeer::ResultAnswer(std::uint16_t code, const std::string& text) {
    // The length field has 16 bits, so longer text is cut to fit it. The length leaves out the
    // closing NUL: "Not logged in" is sent with length 13 in a message of 2 + 2 + 2 + 13 + 1 = 20
    // bytes.
    const std::string kept = text.substr(0, 0xFFFF);
    return PeerWriter()
        .U8(kAnswerType)
        .U8(kLoginPeerResultAnswer)
        .U16(code)
        .U16(static_cast<std::uint16_t>(kept.size()))
        .Text(kept)
        .U8(0)  // the text ends in a NUL, so an answer without text still has its 7 bytes
        .Take();
}

std::vector<BYTE> LoginPeer::GameplayMessage(BYTE subType, const std::vector<std::pair<std::uint32_t, float>>& pairs) {
    PeerWriter out;
    out.U8(kGameplayType).U8(subType);
    // No count is written; it follows from the message length at 8 bytes a pair, so three pairs
    // make 2 + 24 = 26 bytes.
    for (const auto& [id, value] : pairs) out.U32(id).F32(value);
    return out.Take();
}

std::string LoginPeer::UnscrambleNarrow(const std::vector<BYTE>& scrambled, BYTE salt0) {
    std::string text;
    // The difference wraps within a byte: v = 5 with salt0 = 250 gives -245, which the mask turns
    // into 11.
    for (BYTE v : scrambled) text.push_back(static_cast<char>((v - salt0) & 0xFF));
    return text;
}

std::optional<std::string> LoginPeer::UnscrambleWide(const std::vector<BYTE>& scrambled, BYTE salt0) {
    // Each character takes two bytes here, so an odd length cannot be this form.
    if (scrambled.size() % 2 != 0) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < scrambled.size(); i += 2) {
        // The low half of v rides in the first byte's high nibble, the high half in the second's low one.
        const unsigned v = static_cast<unsigned>(scrambled[i] >> 4) | static_cast<unsigned>(scrambled[i + 1] & 0x0F) << 4;
        // The bytes 0x30 and 0x07 give v = 0x73, and a salt0 of 0x03 takes that to 0x70, 'p'. The
        // two unused nibbles are ignored.
        text.push_back(static_cast<char>((v - salt0) & 0xFF));
    }
    return text;
}

void LoginPeer::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

void LoginPeer::OnConnection(int connection, bool opened) {
    // On a shared link the owner tells of its connections itself.
    if (shared_) return;
    Log("connection " + std::to_string(connection) + (opened ? " opened" : " closed"));
}

void LoginPeer::OnMessage(const std::vector<BYTE>& message) {
    std::optional<std::vector<BYTE>> answer;
    if (message.size() >= 2 && message[0] == kRequestType && message[1] == kLoginPeerLoginKind) {
        answer = Login(message);
    } else if (message.size() >= 2 && message[0] == kRequestType && message[1] == kLoginPeerAccountKind) {
        answer = Account(message);
    } else if (message.size() == 2 && message[0] == kGameplayType && message[1] == 3) {
        std::vector<std::pair<std::uint32_t, float>> pairs;
        {
            // The pairs are copied in this inner scope so that the lock is gone again before
            // Answer, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            ++gameplayRequests_;
            pairs = options_.gameplaySettings;
        }
        Log("gameplay settings request: " + std::to_string(pairs.size()) + " pairs");
        answer = GameplayMessage(1, pairs);
    } else {
        Log("message of " + std::to_string(message.size()) + " bytes, type " +
            (message.empty() ? std::string("none") : std::to_string(message[0])) + ": ignored");
    }
    // A handler returns nullopt for a request it could not parse; the client then gets no reply at
    // all.
    if (answer) Answer(std::move(*answer));
}

std::optional<std::vector<BYTE>> LoginPeer::Login(const std::vector<BYTE>& message) {
    const PeerReader in = LoginPeerRead(message);
    std::uint16_t u = 0;
    std::uint16_t p = 0;
    std::vector<BYTE> nameField;
    std::vector<BYTE> scrambled;
    LoginRecord record;
    std::vector<BYTE> salt;
    std::vector<BYTE> hardware;
    // The order matters: u and p are read and bounded before they serve as lengths and offsets.
    // With u = 6 and p = 5 the name takes bytes 37 to 42 and the password bytes 43 to 47. The name
    // needs at least its NUL, while an empty password is allowed.
    const bool whole = in.U16(33, u) && in.U16(35, p) && u >= 1 && p <= kLoginPeerMaxPassword &&
                       in.Bytes(kLoginPeerLoginHeader, u, nameField) &&
                       in.Bytes(kLoginPeerLoginHeader + u, p, scrambled) && in.Bytes(2, 8, salt) &&
                       in.U16(10, record.clientVersion) && in.U8(12, record.versionByte) &&
                       in.U16(23, record.hardwareKey) && in.Bytes(25, 8, hardware);
    const std::optional<std::string> user = whole ? LoginPeerName(nameField) : std::nullopt;
    if (!user) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            malformed_.push_back(message);
        }
        Log("malformed login request of " + std::to_string(message.size()) + " bytes: ignored");
        return std::nullopt;
    }
    record.user = *user;
    std::copy(salt.begin(), salt.end(), record.salt.begin());
    // k is bits 4 to 11 of the key: 0x1234 gives 0x23.
    const BYTE k = static_cast<BYTE>(record.hardwareKey >> 4 & 0xFF);
    for (std::size_t i = 0; i < 8; ++i) record.hardware[i] = static_cast<BYTE>(hardware[i] ^ k);

    // The message does not say which way the password was scrambled, so both readings are made and
    // either may match.
    const std::string narrow = UnscrambleNarrow(scrambled, record.salt[0]);
    const std::optional<std::string> wide = UnscrambleWide(scrambled, record.salt[0]);
    // The connection it came on, of the several the link may hold.
    record.connection = link_->CurrentConnection();
    // Held to the end of the method, because account points into options_.accounts. Unlike in
    // Account, the log function is called under the lock here, so it must not call this peer's
    // getters.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto account = std::find_if(options_.accounts.begin(), options_.accounts.end(),
                                      [&](const LoginAccount& a) { return a.user == record.user; });
    // 0 stands for an unknown user; a user that is found turns it into the account id or -1.
    std::int32_t id = 0;
    if (account != options_.accounts.end()) {
        const bool matches = narrow == account->password || (wide && *wide == account->password);
        id = matches ? account->accountId : -1;
        if (matches) {
            record.password = account->password;
            // Logged in by account, not by connection: nothing takes the id out again, so account
            // requests may come on another link or after this one has closed.
            loggedIn_.insert(id);
        }
    }
    // Without a match the narrow reading is recorded, unless the wide one alone is printable.
    if (record.password.empty())
        record.password = wide && LoginPeerPrintable(*wide) && !LoginPeerPrintable(narrow) ? *wide : narrow;
    record.answeredId = id;
    logins_.push_back(record);
    PeerWriter out;
    out.U8(kAnswerType).U8(kLoginPeerLoginAnswer).U32(static_cast<std::uint32_t>(id)).U32(0);
    // Only a positive id comes with the key. A refusal has key length 0 and so makes 2 + 4 + 4 + 2
    // = 12 bytes, which the padding below brings to 13; with an 8-byte key the answer has 20.
    const std::vector<BYTE> key = id > 0 ? options_.sessionKey : std::vector<BYTE>{};
    out.U16(static_cast<std::uint16_t>(key.size())).Raw(key);
    std::vector<BYTE> answer = out.Take();
    // The client takes no login answer under 13 bytes.
    if (answer.size() < 13) answer.push_back(0);
    const std::string outcome =
        id > 0 ? "account " + std::to_string(id) : id == 0 ? std::string("unknown user") : std::string("wrong password");
    Log("login of \"" + record.user + "\" on connection " + std::to_string(record.connection) + ": " + outcome);
    return answer;
}

std::optional<std::vector<BYTE>> LoginPeer::Account(const std::vector<BYTE>& message) {
    const PeerReader in = LoginPeerRead(message);
    AccountRecord record;
    // Asked before mutex_ is taken; as in Login and Answer, the link is not called under that
    // lock.
    record.connection = link_->CurrentConnection();
    // A unique_lock, since each path lets go by hand before it logs. The list requests must also
    // do so before ServerList and CharacterList, which would otherwise wait for this thread's own
    // lock.
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t k = options_.sessionKey.size();
    // The key is as long as the one this peer handed out; the body follows it.
    const bool header = in.I32(2, record.accountId) && in.U8(6, record.code) && in.U16(7, record.bodyLength) &&
                        in.U16(9, record.keyField) && in.Bytes(kLoginPeerAccountHeader, k, record.key) &&
                        in.Bytes(kLoginPeerAccountHeader + k, record.bodyLength, record.body);
    const bool listRequest = record.code == 1 || record.code == 6;
    // The list requests and the name check end in a padding byte.
    const std::size_t padding = listRequest || record.code == 5 ? 1 : 0;
    const bool known = record.code == 1 || record.code == 3 || record.code == 5 || record.code == 6 || record.code == 7;
    if (!header || !known || !in.Has(kLoginPeerAccountHeader + k + record.bodyLength, padding)) {
        malformed_.push_back(message);
        lock.unlock();
        Log("malformed account request of " + std::to_string(message.size()) + " bytes: ignored");
        return std::nullopt;
    }
    // Recorded as soon as the lengths hold, before the login and key are checked. A name check or
    // creation whose body fails to parse later stands both here and in malformed_.
    accounts_.push_back(record);
    const std::string prefix = "account request " + std::to_string(record.code) + " of account " +
                               std::to_string(record.accountId) + ": ";
    // The list requests state a key length 12 above the real one, the others the real one: 20 and
    // 8 for an 8-byte key. The key bytes read above number k in both cases.
    const std::size_t keyField = listRequest ? k + 12 : k;
    if (loggedIn_.count(record.accountId) == 0 || record.keyField != keyField || record.key != options_.sessionKey) {
        lock.unlock();
        Log(prefix + "refused, not logged in");
        return ResultAnswer(3, "Not logged in");
    }
    // Offsets from here on count from the start of the body, not of the message.
    const PeerReader body = LoginPeerRead(record.body);
    // Only codes 1, 3, 5, 6 and 7 get this far, so the default case is 7, the creation.
    switch (record.code) {
    case 1:
        lock.unlock();
        Log(prefix + "server list");
        return ServerList();
    case 6:
        lock.unlock();
        Log(prefix + "character list");
        return CharacterList();
    case 3: {
        BYTE slot = 0;
        if (!body.U8(0, slot) || slot >= options_.characters.size() || !options_.characters[slot]) {
            lock.unlock();
            Log(prefix + "delete of empty slot refused");
            return ResultAnswer(3, "No character in that slot");
        }
        // The slot is emptied, not erased, so the characters behind it keep their slot numbers.
        // createdNames_ keeps the name of a created character, which therefore stays taken after
        // its delete.
        options_.characters[slot].reset();
        lock.unlock();
        Log(prefix + "deleted slot " + std::to_string(slot));
        return ResultAnswer(1, "");
    }
    case 5: {
        const std::optional<std::string> name = LoginPeerName(record.body);
        if (!name) {
            malformed_.push_back(message);
            lock.unlock();
            Log(prefix + "name without its end: ignored");
            return std::nullopt;
        }
        // This tells how things stand now and reserves nothing, which is why a creation asks
        // again.
        const bool taken = NameTaken(*name);
        lock.unlock();
        Log(prefix + "name \"" + *name + "\" " + (taken ? "taken" : "free"));
        return taken ? ResultAnswer(2, "Name already taken") : ResultAnswer(1, "");
    }
    default: {
        CreationRecord creation;
        BYTE n = 0;
        BYTE pairs = 0;
        std::vector<BYTE> nameField;
        std::vector<BYTE> points;
        // Eight u32 values fill the gap from 10 to 41 and are read by the loop below. The name and
        // the point pairs follow the fixed part, and the size must come out exactly: n = 4 and
        // pairs = 2 need 48 + 4 + 4 = 56 bytes.
        bool read = body.U32(0, creation.value1) && body.U8(4, creation.byte1) && body.U32(5, creation.value2) &&
                    body.U8(9, creation.byte2) && body.U32(42, creation.value11) && body.U8(46, n) &&
                    body.U8(47, pairs) && body.Bytes(kLoginPeerCreationBody, n, nameField) &&
                    body.Bytes(kLoginPeerCreationBody + n, 2u * pairs, points) &&
                    body.Size() == kLoginPeerCreationBody + n + 2u * pairs;
        // Skipped when the checks above failed, and left at the first failed read. The last value
        // starts at 38 and ends just before value11 at 42.
        for (std::size_t i = 0; read && i < 8; ++i) read = body.U32(10 + 4 * i, creation.values3to10[i]);
        const std::optional<std::string> name = read ? LoginPeerName(nameField) : std::nullopt;
        if (!name) {
            malformed_.push_back(message);
            lock.unlock();
            Log(prefix + "malformed creation: ignored");
            return std::nullopt;
        }
        creation.name = *name;
        // points holds 2 * pairs bytes, so i + 1 stays inside it.
        for (std::size_t i = 0; i < points.size(); i += 2) creation.points.emplace_back(points[i], points[i + 1]);
        // The name check may have passed another spelling, or the name went since.
        if (NameTaken(creation.name)) {
            lock.unlock();
            Log(prefix + "creation of \"" + creation.name + "\" refused, name taken");
            return ResultAnswer(2, "Name already taken");
        }
        // The first value of the body is the slot the client asks for.
        const std::optional<std::size_t> slot = CreationSlot(creation.value1);
        if (!slot) {
            lock.unlock();
            Log(prefix + "creation of \"" + creation.name + "\" refused, no free slot");
            return ResultAnswer(4, "No free character slot");
        }
        // Reached only once name and slot are settled, so a refused creation changes neither the
        // records nor the slots.
        creations_.push_back(creation);
        createdNames_.insert(creation.name);
        // Growing fills the gap with empty slots: with one character listed and slot 3 chosen, the
        // list gets four entries, of which 1 and 2 stay empty.
        if (*slot >= options_.characters.size()) options_.characters.resize(*slot + 1);
        options_.characters[*slot] = CreatedCharacter(creation);
        lock.unlock();
        Log(prefix + "created \"" + creation.name + "\" in slot " + std::to_string(*slot));
        return ResultAnswer(1, "");
    }
    }
}

bool LoginPeer::NameTaken(const std::string& name) const {
    // Names differ by more than their letters' case.
    const auto same = [&name](const std::string& other) {
        // The sizes are compared first because std::equal reads as many characters from name as
        // other has. The casts matter as well: tolower is undefined for negative char values other
        // than EOF.
        return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return std::any_of(options_.takenNames.begin(), options_.takenNames.end(), same) ||
           std::any_of(createdNames_.begin(), createdNames_.end(), same) ||
           std::any_of(options_.characters.begin(), options_.characters.end(),
                       [&](const std::optional<LoginCharacter>& c) { return c && same(c->name); });
}

std::optional<std::size_t> LoginPeer::CreationSlot(std::uint32_t wanted) const {
    const auto free = [this](std::size_t slot) {
        // The list may be shorter than the four slots; those beyond its end count as free.
        return slot >= options_.characters.size() || !options_.characters[slot].has_value();
    };
    // With slots 0 and 2 filled, a wish for 2 ends in slot 1. A wish of 4 or more also takes the
    // first free slot.
    if (wanted < kSlots && free(wanted)) return wanted;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (free(slot)) return slot;
    return std::nullopt;
}

LoginCharacter LoginPeer::CreatedCharacter(const CreationRecord& creation) {
    // The record as the list carries it: the model ids (hair and facial hair as sent,
    // 0 for none), the texture ids, the profession, faction, class and gender.
    LoginCharacter character;
    // The counter only goes up, so a deleted character's id is not given to the next one.
    character.id = nextCharacterId_++;
    character.name = creation.name;
    // The eight values are split in order, the first five to appearance and the last three to
    // values, each cut to the 16 bits the list carries. The two arrays together must not outgrow
    // values3to10.
    for (std::size_t i = 0; i < character.appearance.size(); ++i)
        character.appearance[i] = static_cast<std::uint16_t>(creation.values3to10[i]);
    for (std::size_t i = 0; i < character.values.size(); ++i)
        character.values[i] = static_cast<std::uint16_t>(creation.values3to10[character.appearance.size() + i]);
    character.value20 = creation.value2;
    character.byte30 = static_cast<BYTE>(creation.value11);
    character.value31 = options_.startWorld;
    character.modelClass = creation.byte1;
    character.modelVariant = creation.byte2;
    return character;
}

std::vector<BYTE> LoginPeer::ServerList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    PeerWriter out;
    out.U8(kAnswerType).U8(kLoginPeerServerAnswer);
    out.U16(static_cast<std::uint16_t>(options_.servers.size())).U16(kLoginPeerServerEntry);
    for (const LoginServer& server : options_.servers) {
        // The length goes out in one byte, hence the cut at 255. No NUL follows the name, unlike
        // in the character list.
        const std::string name = server.name.substr(0, 255);
        out.U32(server.address).U32(server.port).U8(static_cast<BYTE>(name.size())).U8(server.valueB);
        out.U16(server.valueA).U16(server.valueAValid).Text(name);
    }
    return out.Take();
}

std::vector<BYTE> LoginPeer::CharacterList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without any characters the list still has one entry, an empty slot.
    const std::size_t count = std::max<std::size_t>(options_.characters.size(), 1);
    // Only 5 selects the short layout; any other size gives the full one.
    const bool full = options_.characterHeaderSize != 5;
    PeerWriter out;
    out.U8(kAnswerType).U8(kLoginPeerCharacterAnswer).U16(0).U16(static_cast<std::uint16_t>(count));
    out.U16(full ? 41 : 5);
    // Stands in for an empty slot, so that its fixed part is still written, with zeros, and the
    // entries behind it keep their place.
    const LoginCharacter none;
    for (std::size_t i = 0; i < count; ++i) {
        const bool present = i < options_.characters.size() && options_.characters[i].has_value();
        const LoginCharacter& c = present ? *options_.characters[i] : none;
        // n counts the name's NUL, so an empty slot is the only entry with n = 0.
        const std::string name = c.name.substr(0, 254);
        // The cut at 254 leaves room for the NUL in the one-byte count: 254 + 1 = 255.
        const BYTE n = present ? static_cast<BYTE>(name.size() + 1) : 0;
        out.U32(c.id);
        if (full) {
            // The order and widths here make up the 41 bytes announced above: 4 + 10 + 6 + 4 + 1 +
            // 5 + 1 + 4 + 1 + 1 + 4. A changed field needs that number changed too.
            for (std::uint16_t v : c.appearance) out.U16(v);
            for (std::uint16_t v : c.values) out.U16(v);
            out.U32(c.value20).U8(n);
            for (BYTE b : c.bytes) out.U8(b);
            out.U8(c.byte30).U32(c.value31).U8(c.modelClass).U8(c.modelVariant).U32(c.value37);
        } else {
            out.U8(n);
        }
        if (present) out.Text(name, true);
    }
    return out.Take();
}

void LoginPeer::Answer(std::vector<BYTE> answer) {
    // Answers of type 131 go by their second byte, others by their first, so gameplay answers have
    // kind 160.
    const BYTE kind = answer.size() >= 2 && answer[0] == kAnswerType ? answer[1] : answer.empty() ? 0 : answer[0];
    int delay = 0;
    int pause = 0;
    std::vector<std::size_t> cuts;
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A silenced answer leaves before the steps below: a waiting replacement stays for the
        // next answer, and the count towards closing does not move.
        if (silent_.count(kind) > 0) {
            ++silenced_;
            return;
        }
        if (replacement_) {
            // kind keeps the value of the answer being replaced, so silencing 134 does not hold
            // back a replacement, and the log line below names the replaced kind.
            answer = ResultAnswer(replacement_->first, replacement_->second);
            replacement_.reset();
        }
        delay = delayMs_;
        cuts = cuts_;
        pause = cutPauseMs_;
        // Stored before the delay and the send, so a test can see the answer here before the
        // client has it.
        answers_.push_back(answer);
        // Zero means no close is due. A count of 2 drops to 1 at this answer and closes at the
        // next.
        if (closeAfter_ > 0 && --closeAfter_ == 0) closeNow = true;
    }
    // Slept without the lock, so getters and the other connections' threads are not held up.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const std::vector<BYTE> frame = LinkPeer::Frame(answer);
    const bool sent = cuts.empty() ? link_->SendRaw(frame) : link_->SendSplit(frame, cuts, pause);
    if (!sent) Log("answer of kind " + std::to_string(kind) + " not sent: connection gone");
    // Closing comes after the send, so the last counted answer still goes out first.
    if (closeNow) {
        Log("closing the connection");
        link_->Close();
    }
}

}  // namespace testsupport
