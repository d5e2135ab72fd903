// Gameplay-setting messages (type 160) into the receiver the clients own, over an
// installed database: input records of [length][bytes], each one message. The rows
// only ever hold a file value or a value a message carried, an override in force
// always has its row, and a last empty answer puts every file value back.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "fuzz/fuzzsupport.h"
#include "iface/hudchatmsgdata.h"

namespace {

struct gpsmessage_Setting {
    std::int32_t id;
    float value;
};

// These values go through std::to_string, which keeps six decimals, and are later compared bit by
// bit. 0.5 becomes "0.500000" and loses nothing; a value such as 1/3 would not survive, so new
// entries must be exact in six decimals.
constexpr gpsmessage_Setting kGpsMessageSettings[] = {{1, 0.5f}, {2, 1.0f}, {14, 1.0f}, {20, 2.0f}, {30, 0.0f},
                                                      {31, 10.0f}, {34, 3.0f}, {40, 1.0f}, {50, -4.0f}};

// Runs once per process, and the order matters: the empty tables come first, the settings table
// then replaces its empty one, and only then is the database created. The database outlives each
// input.
void gpsmessage_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        std::string text = "EntryId,Enabled,Name,Value\n";
        for (const gpsmessage_Setting& setting : kGpsMessageSettings)
            text += std::to_string(setting.id) + ",1,\"S\"," + std::to_string(setting.value) + "\n";
        fuzz::WriteFile("definitions/GameplaySettings.csv", text);
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

// The lookup result is dereferenced unchecked, so id must have a row; callers pass only ids from
// kGpsMessageSettings.
float gpsmessage_Row(std::int32_t id) { return Def::GetGameplaySettingValue(*FindGameplaySettingDef(id)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gpsmessage_Install();
    std::vector<std::vector<std::byte>> messages;
    for (std::size_t at = 0; at < size;) {
        // The length byte is cut to what is left: for the input 5, 160, 1 it asks for 5 bytes but
        // gets 2, and at moves to 3, the end. A length of 0 gives an empty message.
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const auto* first = reinterpret_cast<const std::byte*>(data + at + 1);
        messages.emplace_back(first, first + length);
        at += 1 + length;
    }
    std::vector<float> carried;
    int lines = 0;
    SRVNETMGR* link = nullptr;
    GPSReceiver receiver(link, 0, false, [&](const HUDCHATMSGDATA& line) {
        FUZZ_CHECK(line.Text != nullptr && std::strlen(line.Text) > 0);
        FUZZ_CHECK(std::string_view(line.Name) == "SPECIAL");
        ++lines;
    });
    for (const std::vector<std::byte>& message : messages) {
        const GPSReceiver::ChangesMap changes = GPSReceiver::ParseValueList(message);
        // Two leading bytes, then at most one change per 8 bytes: 18 bytes allow 2 changes. The
        // size test keeps the unsigned subtraction from wrapping.
        FUZZ_CHECK(changes.size() <= (message.size() < 2 ? 0 : (message.size() - 2) / 8));
        // Gathered before the receiver sees the message, and kept across messages, since a row may
        // hold a value from this message or an earlier one.
        for (const auto& [id, value] : changes) carried.push_back(value);
        receiver.OnNetMessage(message);
        for (const gpsmessage_Setting& setting : kGpsMessageSettings) {
            const float now = gpsmessage_Row(setting.id);
            float base = 0.0f;
            // A base value exists only while an override is in force, so the answer picks which
            // rule the row must meet.
            if (Def::GetGameplaySettingBaseValue(static_cast<std::uint32_t>(setting.id), &base)) {
                // Compared as bytes because a message can carry a NaN, which is unequal to itself
                // under ==.
                FUZZ_CHECK(std::memcmp(&base, &setting.value, sizeof base) == 0);
                bool seen = false;
                for (const float value : carried) seen = seen || std::memcmp(&value, &now, sizeof now) == 0;
                FUZZ_CHECK(seen);
            } else {
                FUZZ_CHECK(std::memcmp(&now, &setting.value, sizeof now) == 0);
            }
        }
    }
    // Checked before the closing message below, whose lines are therefore not counted.
    FUZZ_CHECK(lines <= static_cast<int>(messages.size()) * 7);
    // Just the two leading bytes and no changes. Without this reset an override would stay in the
    // database for the next input, whose carried list starts empty, and fail its check there.
    const std::byte empty[] = {std::byte{160}, std::byte{1}};
    receiver.OnNetMessage(empty);
    for (const gpsmessage_Setting& setting : kGpsMessageSettings) {
        const float now = gpsmessage_Row(setting.id);
        FUZZ_CHECK(std::memcmp(&now, &setting.value, sizeof now) == 0);
        // The null pointer asks only whether an override remains.
        FUZZ_CHECK(!Def::GetGameplaySettingBaseValue(static_cast<std::uint32_t>(setting.id), nullptr));
    }
    return 0;
}
