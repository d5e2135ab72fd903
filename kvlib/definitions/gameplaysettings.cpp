/*
 * Puts the servers' overrides into the gameplay-setting rows, keeps the file values they replace,
 * and reports changes of certain settings as chat lines. PollServer sends the request; answers and
 * updates reach OnNetMessage, which restores what the new list leaves out, writes the overrides
 * and then calls NotifyChanges. The receivers share the rows and one locked map of base values.
 * GPSEntry::Get looks its row up at each call, so it sees an override once it is written.
 */
#include "definitions/gameplaysettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "definitions/defload.h"
#include "definitions/definitions.h"
#include "host/logrecord.h"
#include "iface/hudchatmsgdata.h"
#include "net/srvnetmgr.h"
#include "platform/win32/kernel.h"

namespace {

// The rows are plain objects of the table, not const ones: the const view the
// lookups give is only what readers may do.
std::atomic_ref<float> gameplaysettings_ValueOf(const Def::GameplaySetting& row) {
    // While a std::atomic_ref to an object exists, all access must go through one: a plain read of
    // Value elsewhere would race with a receiver's write.
    return std::atomic_ref<float>(const_cast<float&>(row.Value));
}

const Def::GameplaySetting* gameplaysettings_Row(std::uint32_t id) {
    return FindGameplaySettingDef(static_cast<std::int32_t>(id));
}

// The base values are shared by every receiver, on whichever threads they run.
struct gameplaysettings_BaseValues {
    std::mutex lock;
    // Holds an id only while an override is in force on it.
    std::unordered_map<std::uint32_t, float> values;
};

gameplaysettings_BaseValues& gameplaysettings_Bases() {
    static gameplaysettings_BaseValues bases;
    return bases;
}

// Finite floats pass only when equal: 1.0 and its neighbour 1.00000012 differ by about 1.2e-7, far
// above 1e-9.
bool gameplaysettings_Near(float a, float b) {
    return std::fabs(static_cast<double>(a) - b) <= 1e-9 * std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
}

enum class gameplaysettings_Shown { PercentOfBase, PercentDecrease, NewValue };

struct gameplaysettings_Bonus {
    std::uint32_t id;
    const char* pattern;
    const char* resetText;
    gameplaysettings_Shown shown;
};

// Only these ids are announced, in this order; overrides of other ids change their rows silently.
constexpr gameplaysettings_Bonus kGameplaySettingsBonuses[] = {
    {2, "Experience gain increased to {:.0f}%", "Experience gain has been reset to normal",
     gameplaysettings_Shown::PercentOfBase},
    {14, "Mission sympathy gain increased to {:.0f}%", "Mission sympathy gain has been reset to normal",
     gameplaysettings_Shown::PercentOfBase},
    {20, "TradeSkill experience gain increased to {:.0f}%", "TradeSkill experience gain has been reset to normal",
     gameplaysettings_Shown::PercentOfBase},
    {30, "Weapon slot bonus increased to {:.0f}%", "Weapon slot bonus has been reset to normal",
     gameplaysettings_Shown::PercentOfBase},
    {31, "SynapticImpairment time decreased by {:.0f}%", "SynapticImpairment time has been reset to normal",
     gameplaysettings_Shown::PercentDecrease},
    {34, "Safe slot count set to {:.0f}", "Safe slot count has been reset to normal", gameplaysettings_Shown::NewValue},
    {40, "Drug efficiency increased to {:.0f}%", "Drug efficiency has been reset to normal",
     gameplaysettings_Shown::PercentOfBase},
};

// Here o is the base and n the new value: 2 and 3 give 150 for PercentOfBase. With a base of 0, n
// itself is taken as the ratio, so 1.5 also gives 150.
float gameplaysettings_Figure(gameplaysettings_Shown shown, float o, float n) {
    switch (shown) {
        case gameplaysettings_Shown::PercentOfBase: return o != 0.0f ? n / o * 100.0f : n * 100.0f;
        // The fabs keeps the sign right for negative bases: 40 to 30 gives 25, and -40 to -60
        // gives 50.
        case gameplaysettings_Shown::PercentDecrease: return o != 0.0f ? (o - n) / std::fabs(o) * 100.0f : -n * 100.0f;
        case gameplaysettings_Shown::NewValue: break;
    }
    return n;
}

// Lowest byte first: 01 02 00 00 reads as 513. Nothing checks bounds here; the caller must keep at
// + 3 inside the span.
std::uint32_t gameplaysettings_U32(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

constexpr std::size_t kGameplaySettingsHeader = 2;
constexpr std::size_t kGameplaySettingsPair = 8;

}  // namespace

// Lookup and marking share one lock, so of two threads registering the same index exactly one
// succeeds.
void GPSEntryRegistry::Register(std::int32_t index) {
    std::lock_guard<std::mutex> guard(lock);
    bool& flag = registered.try_emplace(index, false).first->second;
    if (flag) throw std::runtime_error(fmt::format("Redefinition of GPSEntry index [{}]", index));
    flag = true;
}

bool GPSEntryRegistry::IsRegistered(std::int32_t index) const {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = registered.find(index);
    return found != registered.end() && found->second;
}

std::size_t GPSEntryRegistry::Size() const {
    std::lock_guard<std::mutex> guard(lock);
    return registered.size();
}

GPSEntryRegistry& GetGPSEntryRegistry() {
    // Made by the first handle's registration, whichever file's statics come first.
    static GPSEntryRegistry registry;
    return registry;
}

GPSEntry::GPSEntry(std::int32_t index) : GPSEntry(index, GetGPSEntryRegistry()) {}

GPSEntry::GPSEntry(std::int32_t index, GPSEntryRegistry& registry) : index(index) { registry.Register(index); }

float GPSEntry::Get(float defaultValue) const {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row != nullptr ? Def::GetGameplaySettingValue(*row) : defaultValue;
}

namespace Def {

float GetGameplaySettingValue(const GameplaySetting& row) { return gameplaysettings_ValueOf(row).load(); }

void SetGameplaySettingValue(const GameplaySetting& row, float value) { gameplaysettings_ValueOf(row).store(value); }

// A miss leaves *value as it was, which NotifyChanges relies on; a null pointer only asks whether
// an override is in force.
bool GetGameplaySettingBaseValue(std::uint32_t id, float* value) {
    gameplaysettings_BaseValues& bases = gameplaysettings_Bases();
    std::lock_guard<std::mutex> guard(bases.lock);
    const auto found = bases.values.find(id);
    if (found == bases.values.end()) return false;
    if (value != nullptr) *value = found->second;
    return true;
}

// Rows are not restored: one still holding an override would have that recorded as its base by the
// next message naming it.
void ClearGameplaySettingBaseValues() {
    gameplaysettings_BaseValues& bases = gameplaysettings_Bases();
    std::lock_guard<std::mutex> guard(bases.lock);
    bases.values.clear();
}

}  // namespace Def

GPSReceiver::GPSReceiver(SRVNETMGR* const& link, std::uint64_t station, bool pollNow, ChatCallback callback)
    : link(link), station(station), callback(std::move(callback)) {
    if (pollNow && link != nullptr) PollServer();
}

void GPSReceiver::PollServer() {
    if (link == nullptr) return;
    const std::chrono::nanoseconds now = Def::Detail::SteadyNow();
    const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - lastPoll).count();
    // Whole seconds are compared: with lastPoll at 100 s, an unanswered request waits at 110.9 s
    // and is repeated from 111 s. Requests sent sooner do not move lastPoll.
    if (elapsed > pollInterval) {
        lastPoll = std::chrono::nanoseconds(now.count());
    } else if (pending.load()) {
        return;
    }
    SendRequest();
}

// Keeps duplicates, in message order. A message of 21 bytes gives (21 - 2) / 8 = 2 pairs; under 2
// bytes the unsigned subtraction would wrap, hence the check before it.
std::vector<std::pair<std::uint32_t, float>> GPSReceiver::ReadPairs(std::span<const std::byte> message) {
    std::vector<std::pair<std::uint32_t, float>> pairs;
    if (message.size() < kGameplaySettingsHeader) return pairs;
    // Bytes after the last whole pair are not a pair.
    const std::size_t count = (message.size() - kGameplaySettingsHeader) / kGameplaySettingsPair;
    pairs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kGameplaySettingsHeader + i * kGameplaySettingsPair;
        const std::uint32_t bits = gameplaysettings_U32(message, at + 4);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        pairs.emplace_back(gameplaysettings_U32(message, at), value);
    }
    return pairs;
}

GPSReceiver::ChangesMap GPSReceiver::ParseValueList(std::span<const std::byte> message) {
    ChangesMap changes;
    for (const auto& [id, value] : ReadPairs(message)) changes[id] = value;
    return changes;
}

void GPSReceiver::OnNetMessage(std::span<const std::byte> message) {
    // Held during the callback too, so a callback must not pass a message to the same receiver.
    std::lock_guard<std::mutex> guard(lock);
    // The owners pass any type-160 message on as it came; one without its kind byte is nothing to act on.
    if (message.size() < kGameplaySettingsHeader) {
        LogRecord(2, Def::Detail::DefinitionsLogLevel())
            << "GPS message of " << message.size() << " bytes ignored in GPSReceiver";
        return;
    }
    const auto type = static_cast<std::uint8_t>(message[1]);
    if (type == static_cast<std::uint8_t>(GPSNetMsgType::Answer)) {
        pending.store(false);
    } else if (type != static_cast<std::uint8_t>(GPSNetMsgType::Update)) {
        LogRecord(3, Def::Detail::DefinitionsLogLevel())
            << "Unsupported GPSNetMsgType in GPSReceiver [" << static_cast<unsigned>(type) << "]";
        return;
    }
    // The pairs are kept beside the map because the map also gains the restored ids below;
    // applying overrides from it would record those as overridden again.
    const std::vector<std::pair<std::uint32_t, float>> pairs = ReadPairs(message);
    ChangesMap changes;
    for (const auto& [id, value] : pairs) changes[id] = value;
    {
        gameplaysettings_BaseValues& bases = gameplaysettings_Bases();
        std::lock_guard<std::mutex> baseGuard(bases.lock);
        // The list is every override in force: what it no longer carries goes back to its file value.
        for (auto it = bases.values.begin(); it != bases.values.end();) {
            if (changes.contains(it->first)) {
                ++it;
                continue;
            }
            if (const Def::GameplaySetting* row = gameplaysettings_Row(it->first))
                Def::SetGameplaySettingValue(*row, it->second);
            // A restored value is a change too, so the end of a bonus is announced.
            changes.emplace(it->first, it->second);
            it = bases.values.erase(it);
        }
        for (const auto& [id, value] : pairs) {
            const Def::GameplaySetting* row = gameplaysettings_Row(id);
            if (row == nullptr) continue;
            // try_emplace keeps the first base: with a file value of 1.0, overrides of 1.5 and
            // then 2.0 leave 1.0 stored. It must precede the write, or the override would become
            // the base.
            bases.values.try_emplace(id, Def::GetGameplaySettingValue(*row));
            Def::SetGameplaySettingValue(*row, value);
        }
    }
    // Called after the base lock is released, since it takes that lock again through
    // GetGameplaySettingBaseValue.
    NotifyChanges(changes);
}

void GPSReceiver::NotifyChanges(const ChangesMap& changes) {
    if (!callback) return;
    for (const gameplaysettings_Bonus& bonus : kGameplaySettingsBonuses) {
        const auto change = changes.find(bonus.id);
        if (change == changes.end()) continue;
        const float n = change->second;
        const auto last = announced.find(bonus.id);
        if (last != announced.end() && gameplaysettings_Near(last->second, n)) continue;
        announced[bonus.id] = n;
        // This default covers a bonus that has just ended: its base entry is gone, the lookup
        // misses, o stays equal to n and the reset text is chosen. For id 2, base 1.0 and value
        // 1.5 give "Experience gain increased to 150%".
        float o = n;
        Def::GetGameplaySettingBaseValue(bonus.id, &o);
        const std::string text = gameplaysettings_Near(o, n)
                                     ? std::string(bonus.resetText)
                                     : fmt::format(fmt::runtime(bonus.pattern), gameplaysettings_Figure(bonus.shown, o, n));
        HUDCHATMSGDATA line;
        line.SpeakerId = -1;
        line.Channel = 255;
        line.Name = "SPECIAL";
        // The pointer lasts only until text is destroyed at the end of this pass, so a callback
        // must not keep it.
        line.Text = text.c_str();
        line.Unused = 0;
        line.ActorId = 0;
        callback(line);
    }
}

void GPSReceiver::SendRequest() {
    // Set before sending: an answer handled on another thread during Send clears the flag, and
    // setting it afterwards would undo that. PollServer has already checked link for null.
    pending.store(true);
    // A failed send leaves pending set: the next request waits for the interval.
    BYTE request[kGameplaySettingsHeader] = {kGPSMessageType, static_cast<BYTE>(GPSNetMsgType::Request)};
    SRVNETMESSAGE message;
    message.length = sizeof request;
    message.data = request;
    link->Send(station, message, 0);
}

namespace GPS {
// The extern declarations in the header give these const objects external linkage. Constructing
// each one registers its index.
#define KV_GPS_DEFINE(index) const GPSEntry Entry##index(index);
KV_GPS_INDICES(KV_GPS_DEFINE)
#undef KV_GPS_DEFINE
}  // namespace GPS
