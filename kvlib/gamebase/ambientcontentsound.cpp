/*
 * Plays one looping sound per sound zone and cross-fades when the zone changes. Control takes
 * message blocks: 3 and 9 fill a zone's entry, while 4 and 5 lead to ChangeZone, which starts the
 * new loop silent and marks it pending. Update has to be called regularly after that, since it
 * moves the volumes and, when the fade is over, turns the pending loop into the playing one.
 * Playing, announced and pending are entry indices; None lies outside the entry range, so the
 * helpers' range checks let it pass without effect.
 */
#include "gamebase/ambientcontentsound.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "definitions/soundrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr std::uint16_t ambientcontentsound_Group = 2;

// Assembles the value from little-endian bytes, so neither the host's byte order nor the record's
// alignment matters. There is no range check here: offset + 4 must stay within the span, the
// furthest use being 36 + 4 = 40 in a script record.
float ambientcontentsound_ReadF32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The size must equal the struct's exactly, padding included, so a block of another layout is
// refused instead of misread. Copying also avoids relying on the alignment of the caller's memory.
template <class T>
bool ambientcontentsound_Block(std::int32_t size, const void* data, T* out) {
    if (!data || size != static_cast<std::int32_t>(sizeof(T))) return false;
    std::memcpy(out, data, sizeof(T));
    return true;
}

}  // namespace

AMBIENTCONTENTSOUND::AMBIENTCONTENTSOUND(HOSTCONTEXT* context, kvWorld* world) : context(context), world(world) {
    Entry& water = entries[8];
    water.kind = KindScript;
    water.script = std::make_unique<SOUNDSCRIPT>(context, "AMB_UWATER");
    water.volume = 1.0f;
    water.fade = 0.01f;
    defaultHeld = TakeSound(0, ambientcontentsound_Group, &defaultHandle);
    if (!defaultHeld) LogMessage("@WAMBIENTCONTENTSOUND : Sound Ressource not valid : %i, %i", 0, 2);
}

AMBIENTCONTENTSOUND::~AMBIENTCONTENTSOUND() {
    GENMGR* sound = context ? context->engineManager : nullptr;
    if (sound) {
        sound->StopSound(playingVoice);
        // When both fields hold the same value, one stop is enough.
        if (pendingVoice != playingVoice) sound->StopSound(pendingVoice);
    }
    for (Entry& entry : entries) {
        if (entry.script && entry.script->IsActive()) entry.script->StopLoops();
        DropSound(entry);
    }
    if (defaultHeld && context && context->soundManager)
        context->soundManager->ReleaseRef(0, ambientcontentsound_Group);
}

// A known resource is taken even when it gives no sound (no sound device); its
// reference is counted then all the same.
bool AMBIENTCONTENTSOUND::TakeSound(std::uint16_t id, std::uint16_t group, std::uint32_t* handle) {
    *handle = 0;
    SOUNDRSCMGR* manager = context ? context->soundManager : nullptr;
    if (!manager || !manager->HasEntry(id, group)) return false;
    *handle = SOUNDRSCMGR::SoundId(manager->GetRef(id, group));
    return true;
}

void AMBIENTCONTENTSOUND::DropSound(Entry& entry) {
    // The held flag pairs this with one successful TakeSound, so calling it twice gives back a
    // single reference. A voice still playing is not touched here.
    if (entry.held && context && context->soundManager) context->soundManager->ReleaseRef(entry.id, entry.group);
    entry.held = false;
    entry.handle = 0;
}

bool AMBIENTCONTENTSOUND::SetSoundEntry(std::uint16_t id, std::uint16_t group, float fade, float volume, int index) {
    if (index < 0 || index >= EntryCount) return false;
    Entry& entry = entries[index];
    // Must come before id and group are overwritten, because DropSound returns the reference under
    // the stored pair.
    DropSound(entry);
    entry.volume = volume;
    entry.fade = fade;
    entry.id = id;
    entry.group = group;
    entry.held = TakeSound(id, group, &entry.handle);
    if (entry.held) return true;
    LogMessage("@WAMBIENTCONTENTSOUND : Sound Ressource not valid : %i, %i", id, group);
    return false;
}

void AMBIENTCONTENTSOUND::StopSound(int index, std::uint32_t voice) {
    if (index < 0 || index >= EntryCount) return;
    Entry& entry = entries[index];
    // A sound is stopped by its voice; a script knows its own loops and ignores the voice.
    if (entry.kind == KindSound) {
        if (context && context->engineManager) context->engineManager->StopSound(voice);
    } else if (entry.script) {
        entry.script->StopLoops();
    }
}

void AMBIENTCONTENTSOUND::SetVolume(int index, std::uint32_t voice, float volume, float now, float step) {
    if (index < 0 || index >= EntryCount) return;
    Entry& entry = entries[index];
    if (entry.kind == KindSound) {
        if (voice && context && context->engineManager) context->engineManager->ModifySound(voice, volume, 0.0f, 1.0f);
    } else if (entry.script) {
        entry.script->SetVolume(volume);
        // A script is also advanced here, so during a fade this call replaces the plain script
        // update at the end of Update.
        entry.script->Update(now, step);
    }
}

bool AMBIENTCONTENTSOUND::ChangeZone(float time, std::uint32_t contents) {
    const std::uint32_t zone = ZoneIndex(contents);
    // The comparison is with the announced zone, not the playing one, so turning back halfway
    // through a fade counts as a new change.
    if (zone == announced) return true;
    // A fade still under way is given up: its incoming loop stops, and the playing loop stays as
    // the one to fade from.
    if (pending < EntryCount) {
        StopSound(pending, pendingVoice);
        pendingVoice = 0;
    }
    Entry& entry = entries[zone];
    if (entry.kind == KindSound) {
        if (entry.handle && context && context->engineManager)
            pendingVoice = context->engineManager->PlaySound(entry.handle, true, 0.0f, 0.0f, 1.0f);
    } else if (entry.script) {
        // Volume goes to 0 before the loops start, so nothing is heard until Update raises it.
        entry.script->SetVolume(0.0f);
        entry.script->StartLoops();
    }
    pending = static_cast<std::uint8_t>(zone);
    float fade = entry.fade;
    // The shorter fade of the two zones wins: going from a 2 s zone into a 5 s zone uses 2. An
    // entry that was not filled has 1000, so its neighbour decides.
    if (announced < EntryCount) fade = std::min(fade, entries[announced].fade);
    // The start is the time of the last Update, while the end counts from the message's own time.
    fadeStart = previousUpdate;
    fadeEnd = time + fade;
    fadeDuration = fade;
    return true;
}

bool AMBIENTCONTENTSOUND::Control(std::int32_t message, std::int32_t size, void* data) {
    switch (message) {
        case 1:
        case 2:
            return true;
        case 3: {
            RecordBlock block{};
            if (!ambientcontentsound_Block(size, data, &block) || !block.record) return false;
            const std::span<const std::byte> record(static_cast<const std::byte*>(block.record), SoundRecordBytes);
            const auto id = static_cast<std::uint16_t>(static_cast<unsigned>(record[12]) |
                                                       static_cast<unsigned>(record[13]) << 8);
            const int index = static_cast<int>(ZoneIndex(block.contents));
            Entry& entry = entries[index];
            // A running script is stopped before it is destroyed. The entry becomes a sound even
            // if the resource is unknown; its handle is then 0 and the zone stays silent, though
            // the message still returns true.
            if (entry.script && entry.script->IsActive()) entry.script->StopLoops();
            entry.script.reset();
            entry.kind = KindSound;
            // The record holds the volume at 16 and the fade at 20, the reverse of the parameter
            // order.
            SetSoundEntry(id, ambientcontentsound_Group, ambientcontentsound_ReadF32(record, 20),
                          ambientcontentsound_ReadF32(record, 16), index);
            return true;
        }
        case 4: {
            ChangeBlock block{};
            if (!ambientcontentsound_Block(size, data, &block)) return false;
            return ChangeZone(block.time, block.contents);
        }
        case 5: {
            PositionBlock block{};
            if (!ambientcontentsound_Block(size, data, &block)) return false;
            const kvVector3 position{block.position[0], block.position[1], block.position[2]};
            const kvVector3 mins{-0.1f, -0.1f, -0.1f};
            const kvVector3 maxs{0.1f, 0.1f, 0.1f};
            kvContentsInfo info{};
            std::uint32_t flags = 0;
            // Without a world or a hit the flags stay 0, which selects zone 0. Contents of
            // 0x140000 would give 0x140000 >> 18 = 5.
            if (world && kvWorld_GetContents(world, &position, &mins, &maxs, 10, 0xFFFFFFFFu, nullptr, nullptr, &info))
                flags = info.Contents;
            return ChangeZone(block.time, flags);
        }
        case 6: {
            VolumeBlock block{};
            if (!ambientcontentsound_Block(size, data, &block)) return false;
            if (announced < EntryCount) {
                entries[announced].volume = block.volume;
                // A positive value makes the next Update pass volumes on. With no loop pending,
                // the new volume is applied once and the value is cleared again.
                fadeDuration = 0.1f;
            }
            return true;
        }
        case 8:
            if (!data || size != 1) return false;
            muted = *static_cast<const std::uint8_t*>(data);
            return true;
        case 9: {
            RecordBlock block{};
            if (!ambientcontentsound_Block(size, data, &block) || !block.record) return false;
            const std::span<const std::byte> record(static_cast<const std::byte*>(block.record), ScriptRecordBytes);
            Entry& entry = entries[ZoneIndex(block.contents)];
            DropSound(entry);
            entry.script = std::make_unique<SOUNDSCRIPT>(context, block.record);
            entry.fade = ambientcontentsound_ReadF32(record, 36);
            entry.volume = ambientcontentsound_ReadF32(record, 32);
            entry.kind = KindScript;
            return true;
        }
        default:
            return false;
    }
}

void AMBIENTCONTENTSOUND::Update(float now) {
    if (muted) {
        // Keeping the clock current makes the first step after unmuting small. Fades are measured
        // in absolute times, so they run on while muted.
        previousUpdate = now;
        return;
    }
    float step = now - previousUpdate;
    // A gap of more than a second counts as no time for the scripts.
    if (step > 1.0f) step = 0.0f;
    if (fadeDuration > 0.0f) {
        // The doubled span and the 0.3 limit end the fade at 0.6 of the way from start to end. For
        // 10 to 14 the span is 8: at 11.2 d is 0.15 and both loops stand at 0.85 of their volume,
        // and at 12.4 the switch is due.
        const float span = (fadeEnd - fadeStart) * 2.0f;
        // A fade that ends where it starts is over at once.
        const float d = span > 0.0f ? (now - fadeStart) / span : 1.0f;
        auto volumeOf = [this](std::uint8_t index) { return index < EntryCount ? entries[index].volume : 0.0f; };
        if (d < 0.0f) {
            oldVolume = volumeOf(playing);
            newVolume = 0.0f;
        } else if (d < 0.3f) {
            // From here on ChangeZone regards the new zone as reached, although the old loop is
            // still playing.
            announced = pending;
            oldVolume = (1.0f - d) * volumeOf(playing);
            newVolume = (d + 0.7f) * volumeOf(pending);
        } else if (pending == None) {
            // A volume change alone (message 6): the playing loop stays and takes it.
            oldVolume = volumeOf(playing);
            newVolume = 0.0f;
            fadeDuration = 0.0f;
        } else {
            // Back to the playing script: it goes on rather than stop under itself.
            if (!(playing == pending && entries[playing].kind == KindScript)) StopSound(playing, playingVoice);
            // The new loop's voice plays on whatever kind the old entry was.
            playingVoice = pendingVoice;
            pendingVoice = 0;
            playing = announced = pending;
            pending = None;
            fadeDuration = 0.0f;
            oldVolume = volumeOf(playing);
            newVolume = 0.0f;
        }
        // After the switch, playing already names the new entry, so it gets its full volume here
        // and the second call does nothing with None.
        SetVolume(playing, playingVoice, oldVolume, now, step);
        SetVolume(pending, pendingVoice, newVolume, now, step);
    } else if (playing < EntryCount && entries[playing].kind == KindScript && entries[playing].script) {
        entries[playing].script->Update(now, step);
    }
    previousUpdate = now;
}
