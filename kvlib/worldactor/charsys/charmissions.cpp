// The record's mission list: adding, the frame's update, the interface's questions and
// the give-up action, and the missions' record chunk.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charrecord.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {
constexpr std::uint16_t charmissions_SoundReceived = 100;
constexpr std::int32_t charmissions_TextBuffer = 2000;
constexpr std::uint32_t charmissions_HudForward = 202;  // to the owner: {u32 4012, text at 8}
constexpr std::uint32_t charmissions_HudSystemText = 4012;
constexpr std::size_t charmissions_MaxChunkMissions = 250;
// The least room in which another mission record is tried. With 40 bytes held back for later data,
// writing stops once fewer than 140 are left.
constexpr std::size_t charmissions_MinRoom = 100;
constexpr std::int32_t charmissions_RecordRoom = 512;

template <class T>
void charmissions_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}
}  // namespace

// The list takes over the caller's reference. A mission whose id is already held is released at
// once, so the caller must not count on the pointer after the call.
void FULLCHARSYSTEM::AddMission(CS_MISSION* mission) {
    if (!mission) return;
    for (CS_MISSION* listed : missions)
        if (listed && listed->GetId() == mission->GetId()) {
            mission->Release();
            return;
        }
    missions.push_back(mission);
    std::uint8_t start[16] = {};
    charmissions_Put<BASEWORLDACTOR*>(start, 8, owner);
    // Event 4 hands over the owner, as a pointer at offset 8 of a 16-byte block, and goes out
    // before event 9.
    mission->OnEvent(4, sizeof start, start);
    mission->OnEvent(9, 0, nullptr);
    if (IsServer()) return;
    ShowCharText(23, 6, nullptr, 0);
    charequip::PlayCharSound(context, charmissions_SoundReceived);
    // The notice carries only a pointer to this text, so the buffer has to live at least until
    // ProcessMessage returns.
    std::vector<char> text(charmissions_TextBuffer, 0);
    if (owner && context && context->effectsOn && mission->GetText(2, text.data(), charmissions_TextBuffer)) {
        std::uint8_t notice[16] = {};
        charmissions_Put<std::uint32_t>(notice, 0, charmissions_HudSystemText);
        charmissions_Put<const char*>(notice, 8, text.data());
        owner->ProcessMessage(charmissions_HudForward, sizeof notice, notice);
    }
}

void FULLCHARSYSTEM::UpdateMissions() {
    // A mission may end itself while it runs; the list is walked by position.
    for (std::size_t i = 0; i < missions.size(); ++i)
        if (missions[i]) missions[i]->Update();
    // On the server an ended mission has its consequences once and leaves the list.
    if (!IsServer()) return;
    // The position moves on only when nothing is erased, since erasing shifts the next mission
    // into the same place. With states 1, 3, 4 the second is erased at position 1, then the third
    // at position 1 too.
    for (std::size_t i = 0; i < missions.size();) {
        CS_MISSION* mission = missions[i];
        const std::uint8_t state = mission ? mission->GetState() : 0;
        if (state != 3 && state != 4) {
            ++i;
            continue;
        }
        if (state == 3) ApplyMissionFailure(mission);
        else ApplyMissionSuccess(mission);
        missions.erase(missions.begin() + static_cast<std::ptrdiff_t>(i));
        // Release comes last: the consequences still need the mission, and activeMission must stop
        // pointing at it before the reference is given up.
        if (activeMission == mission) activeMission = nullptr;
        mission->Release();
    }
}

std::int32_t FULLCHARSYSTEM::CountMissions() const {
    return static_cast<std::int32_t>(std::count_if(missions.begin(), missions.end(), [](CS_MISSION* m) { return m; }));
}

// The index counts held missions and skips null entries, in step with CountMissions: for A, null,
// B the count is 2 and index 1 gives B.
CS_MISSION* FULLCHARSYSTEM::GetMission(std::int32_t index) const {
    if (index < 0) return nullptr;
    for (CS_MISSION* mission : missions) {
        if (!mission) continue;
        if (index-- == 0) return mission;
    }
    return nullptr;
}

bool FULLCHARSYSTEM::WriteMissionChunk(charrecord::Writer& out, std::size_t heldBack) {
    if (!out.Fits(1)) return false;
    const std::size_t countAt = out.Used();
    // A placeholder for the count, patched after each whole record, so it is right wherever the
    // loop stops.
    out.U8(0);
    std::uint8_t written = 0;
    std::vector<std::uint8_t> record(charmissions_RecordRoom);
    for (CS_MISSION* mission : missions) {
        if (!mission || written >= charmissions_MaxChunkMissions) continue;
        if (out.Left() < heldBack + charmissions_MinRoom) break;
        const std::int32_t length = mission->WriteUpdate(record.data(), charmissions_RecordRoom);
        // The two length bytes, the record and the held-back room must all fit. A record that does
        // not fit ends the list instead of being cut.
        if (length <= 0 || !out.Fits(2 + static_cast<std::size_t>(length) + heldBack)) break;
        out.U16(static_cast<std::uint16_t>(length));
        out.Bytes(std::span<const std::uint8_t>(record.data(), static_cast<std::size_t>(length)));
        out.PatchU8(countAt, ++written);
    }
    return !out.Failed();
}

bool FULLCHARSYSTEM::ReadMissionChunk(charrecord::Reader& in) {
    if (!in.Has(1)) return false;
    const std::uint8_t count = in.U8();
    // Parsed whole first: a damaged chunk adds nothing.
    std::vector<std::span<const std::uint8_t>> records;
    for (std::uint8_t i = 0; i < count && in.Has(2); ++i) {
        const std::uint16_t length = in.U16();
        if (!in.Has(length)) return false;
        records.push_back(in.Bytes(length));
    }
    for (const auto& bytes : records) {
        CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        auto* mission = new CS_BASEMISSION(context, update);
        // The read count starts at 0. If the constructor leaves it there, it took nothing from the
        // record and the mission is dropped.
        if (update.read <= 0) {
            mission->Release();
            continue;
        }
        bool listed = false;
        // Checked against the list as it grows, so a second copy of an id within the same chunk is
        // dropped too.
        for (CS_MISSION* held : missions) listed = listed || (held && held->GetId() == mission->GetId());
        if (listed) {
            mission->Release();
            continue;
        }
        missions.push_back(mission);
        std::uint8_t start[16] = {};
        charmissions_Put<BASEWORLDACTOR*>(start, 8, owner);
        mission->OnEvent(4, sizeof start, start);
    }
    return true;
}
