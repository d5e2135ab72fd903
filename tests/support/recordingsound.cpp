/*
 * Records the sound effects created through its factory function, counts those still alive, and
 * builds a parser, engine manager and world where the context has no world to use.
 * RecordingSoundAccess::Create notes a sound's parameters in the current recorder and returns a
 * SOUNDFX subclass whose destructor lowers the count. Both ends reach the recorder through
 * recordingsound_Live, so one recorder should exist at a time. The destructor takes down only the
 * parts that the constructor made.
 */
#include "tests/support/recordingsound.h"

#include <cstddef>
#include <cstring>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "fx/unpackedeffects.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "platform/testing_sound.h"
#include "tests/support/testgenmgr.h"

namespace testsupport {

namespace {

RecordingSound* recordingsound_Live = nullptr;

}  // namespace

// An engine manager for the world, with the camera a world frame reads.
class RecordingSoundEngine : public TestGenMgr {
public:
    RecordingSoundEngine() { Camera = kvCamera_Create(1.0f, nullptr); }
    ~RecordingSoundEngine() override { Ram_FreeAndNull(&Camera); }
};

// A sound effect that tells the recorder when it goes, so that what the world holds
// can be counted.
class recordingsound_Sound : public SOUNDFX {
public:
    using SOUNDFX::SOUNDFX;
    ~recordingsound_Sound() override;
};

struct RecordingSoundAccess {
    static constexpr std::uint32_t SoundType = 65554;
    static constexpr std::int32_t SoundRecordSize = 32;

    template <class T>
    static T Field(const std::byte* data, std::size_t at) {
        // Copied bytewise, since the record is raw bytes that may not be aligned for T.
        T value;
        std::memcpy(&value, data + at, sizeof value);
        return value;
    }
    static COMPONENT* Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                             std::int32_t size, const std::byte* data, float creationTime) {
        // Other types go to the ordinary factory, as do sounds with no data, with fewer than 32
        // bytes or with no recorder alive. The size test covers the last read below: a float at 28
        // ends at 32.
        if (typeId != SoundType || size < SoundRecordSize || !data || !recordingsound_Live)
            return CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
        RecordedSound sound{Field<std::uint16_t>(data, 0), Field<std::uint16_t>(data, 2),
                            Field<std::uint8_t>(data, 4),  Field<float>(data, 16),
                            Field<std::uint8_t>(data, 20), Field<float>(data, 24),
                            Field<float>(data, 28)};
        recordingsound_Live->sounds_.push_back(sound);
        ++recordingsound_Live->live_;
        return new recordingsound_Sound(context, sound.id, sound.group, sound.positional,
                                        Field<const kvVector3*>(data, 8), sound.range, sound.loop, sound.volume,
                                        sound.pitch);
    }
    static CREATORRECORD* MakeCreator() { return new CREATORRECORD{Create, ListWorldGfxTypeIds}; }
    static void Gone() {
        // A sound can outlive the recorder when the world belongs to someone else; then there is
        // no count to lower.
        if (recordingsound_Live) --recordingsound_Live->live_;
    }
};

recordingsound_Sound::~recordingsound_Sound() { RecordingSoundAccess::Gone(); }

namespace {
constexpr CREATORMAKER recordingsound_Makers[] = {RecordingSoundAccess::MakeCreator};
}  // namespace

RecordingSound::RecordingSound(HOSTCONTEXT& context) : context_(context), registry_(recordingsound_Makers) {
    recordingsound_Live = this;
    if (!context_.commandParser) {
        parser_ = std::make_unique<COMMANDPARSER>(nullptr);
        context_.commandParser = parser_.get();
    }
    if (!context_.worldManager) {
        if (!context_.engineManager) {
            engine_ = std::make_unique<RecordingSoundEngine>();
            context_.engineManager = engine_.get();
        }
        savedEffectsOn_ = context_.effectsOn;
        context_.effectsOn = 1;
        // Built last, so that the context already holds a parser and an engine manager.
        world_ = std::make_unique<WORLDMGR>(&context_, nullptr);
        context_.worldManager = world_.get();
    }
}

RecordingSound::~RecordingSound() {
    if (world_) {
        // The world goes first, while the engine manager and parser in the context still exist.
        // Sounds deleted with it are still counted down, because recordingsound_Live is cleared
        // last.
        world_.reset();
        context_.worldManager = nullptr;
        context_.effectsOn = savedEffectsOn_;
    }
    if (engine_) {
        engine_.reset();
        context_.engineManager = nullptr;
    }
    if (parser_) {
        parser_.reset();
        context_.commandParser = nullptr;
    }
    // Takes away the GetStatus failure that SetPlaying(false) set up, so that it does not outlast
    // the recorder.
    if (!playing_) platform::testing::ResetSoundTesting();
    recordingsound_Live = nullptr;
}

std::vector<std::uint16_t> RecordingSound::Ids() const {
    std::vector<std::uint16_t> ids;
    for (const RecordedSound& s : sounds_) ids.push_back(s.id);
    return ids;
}

// Falls as sounds are destroyed, while Ids keeps them: after two are made and one is deleted, this
// gives 1 and Ids has two entries.
int RecordingSound::SoundsInWorld() const { return live_; }

void RecordingSound::SetPlaying(bool playing) {
    playing_ = playing;
    if (playing)
        platform::testing::ResetSoundTesting();
    else
        platform::testing::FailSoundCall(platform::testing::SoundCall::GetStatus, DSERR_INVALIDCALL, -1);
}

COMMANDPARSER* RecordingSound::Parser() const { return context_.commandParser; }
WORLDMGR* RecordingSound::World() const { return context_.worldManager; }

}  // namespace testsupport
