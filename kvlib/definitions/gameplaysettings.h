// Gameplay settings: the handles by which code names a setting of the
// GameplaySettings table, the registry that keeps each index to one handle, and the
// receiver that takes the servers' overrides of the values (type-160 messages on the
// station link) and announces the bonus changes as chat lines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "definitions/gameplaysettingdefs.h"

class SRVNETMGR;
struct HUDCHATMSGDATA;

// The indices that have a handle. Registration is guarded by a lock, so a test's
// own registry may be used from any thread.
class GPSEntryRegistry {
public:
    // Throws std::runtime_error "Redefinition of GPSEntry index [N]" when the index is already registered.
    void Register(std::int32_t index);
    bool IsRegistered(std::int32_t index) const;
    std::size_t Size() const;

private:
    mutable std::mutex lock;
    std::unordered_map<std::int32_t, bool> registered;
};

// The process-wide registry, made on first use (safe against concurrent first use).
GPSEntryRegistry& GetGPSEntryRegistry();

// A constant handle of one gameplay setting: the EntryId of its row.
class GPSEntry {
public:
    // Registers the index in the process-wide registry.
    explicit GPSEntry(std::int32_t index);
    // Registers the index in the given registry instead.
    GPSEntry(std::int32_t index, GPSEntryRegistry& registry);

    std::int32_t Index() const { return index; }
    // The row's current value, or the caller's default when no row (or no database) has the index.
    float Get(float defaultValue) const;

private:
    std::int32_t index;
};

namespace Def {
// The row's value; the receiver may write it on another thread, so it is read and
// written atomically.
float GetGameplaySettingValue(const GameplaySetting& row);
void SetGameplaySettingValue(const GameplaySetting& row, float value);

// The file values of the settings a server override is in force on, by id. They
// belong to the rows of the installed database, so installing or destroying one drops them.
bool GetGameplaySettingBaseValue(std::uint32_t id, float* value);
void ClearGameplaySettingBaseValues();
}  // namespace Def

// The type byte of every gameplay-setting message, and the byte after it.
constexpr std::uint8_t kGPSMessageType = 160;
enum class GPSNetMsgType : std::uint8_t { Answer = 1, Update = 2, Request = 3 };

class GPSReceiver {
public:
    using ChatCallback = std::function<void(const HUDCHATMSGDATA&)>;
    using ChangesMap = std::map<std::uint32_t, float>;

    // The link is the owner's pointer to its station link, read at every send (null: no connection).
    GPSReceiver(SRVNETMGR* const& link, std::uint64_t station, bool pollNow, ChatCallback callback);
    GPSReceiver(const GPSReceiver&) = delete;
    GPSReceiver& operator=(const GPSReceiver&) = delete;

    // Asks for the values: at once when no answer is outstanding, else only after more than the interval.
    void PollServer();
    // A received message whose type byte is 160.
    void OnNetMessage(std::span<const std::byte> message);
    // The pairs after the two header bytes; a later pair of an id replaces the earlier one.
    static ChangesMap ParseValueList(std::span<const std::byte> message);
    // Announces the changes of the bonus settings through the callback.
    void NotifyChanges(const ChangesMap& changes);

    bool IsPending() const { return pending.load(); }

private:
    static std::vector<std::pair<std::uint32_t, float>> ReadPairs(std::span<const std::byte> message);
    void SendRequest();

    std::atomic<bool> pending{false};
    std::mutex lock;
    std::chrono::nanoseconds lastPoll{0};
    std::int64_t pollInterval = 10;
    SRVNETMGR* const& link;
    std::uint64_t station;
    std::map<std::uint32_t, float> announced;
    ChatCallback callback;
};

// Every index that has a handle, one X(index) each.
#define KV_GPS_INDICES(X) \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) \
    X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) \
    X(37) X(38) X(39) X(40) X(41) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) X(55) X(56) \
    X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64) X(65) X(66) X(67) X(68) X(69) X(70) X(71) X(72) X(73) \
    X(74) X(75) X(76) X(77) X(78) X(79) X(80) X(81) X(82) X(83) X(84) X(90) X(91) X(92) X(93) X(95) X(96) \
    X(97) X(98) X(100) X(101) X(102) X(103) X(104) X(105) X(150) X(151) X(152) X(153) X(154) X(190) X(191) \
    X(192) X(193) X(194) X(195) X(200) X(201) X(202) X(210) X(211) X(212) X(220) X(221) X(222) X(230) X(231) \
    X(232) X(240) X(241) X(242) X(250) X(251) X(252) X(253) X(254) X(255) X(256) X(257) X(258) X(259) X(260) \
    X(261) X(262) X(263) X(264) X(265) X(266) X(267) X(268) X(269) X(270) X(271) X(272) X(273) X(274) X(275) \
    X(276) X(277) X(278) X(279) X(280) X(281) X(282) X(283) X(284) X(285) X(286) X(287) X(288) X(289) X(290) \
    X(291) X(292) X(293) X(294) X(295) X(296) X(297) X(298) X(299) X(300) X(301) X(302) X(303) X(304) X(305) \
    X(306) X(307) X(308) X(309) X(310) X(311) X(312) X(313) X(314) X(315) X(316) X(317) X(318) X(319) X(320) \
    X(321) X(322) X(323) X(324) X(325) X(326) X(327) X(328) X(329) X(330) X(331) X(332) X(333) X(334) X(335) \
    X(336) X(337) X(338) X(339) X(340) X(341) X(342) X(343) X(344) X(345) X(346) X(360) X(361) X(362) X(363) \
    X(364) X(365)

// The handles, one per index: GPS::Entry29 names the setting of row 29.
namespace GPS {
#define KV_GPS_DECLARE(index) extern const GPSEntry Entry##index;
KV_GPS_INDICES(KV_GPS_DECLARE)
#undef KV_GPS_DECLARE
}  // namespace GPS
