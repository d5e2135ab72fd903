// The HUD's sound road in a test: while it lives, world effects are made by the
// process's component registry as the client makes them, and every sound effect made
// is kept with its arguments; a world with effects on takes them as it takes any sound
// (the context's world manager, unless the test gave one), and the console variables
// the HUD reads come from a parser of its own (unless the test gave one). The playing
// state of the sound output is the test's to set, through the dummy output's refusals.
// One at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/scopedregistry.h"

class COMMANDPARSER;
class GENMGR;
class WORLDMGR;
struct HOSTCONTEXT;

namespace testsupport {

class RecordingSoundEngine;

struct RecordedSound {
    std::uint16_t id = 0;
    std::uint16_t group = 0;
    std::uint8_t positional = 0;
    float range = 0.0f;
    std::uint8_t loop = 0;
    float volume = 0.0f;
    float pitch = 0.0f;
};

class RecordingSound {
public:
    // Fills the context's world manager (with effects on, and the engine manager it
    // needs) and command parser where they are null, and puts them back when it goes. The context must outlive this.
    explicit RecordingSound(HOSTCONTEXT& context);
    ~RecordingSound();
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    // Every sound effect made since the start or the last Clear, in order.
    const std::vector<RecordedSound>& Sounds() const { return sounds_; }
    std::vector<std::uint16_t> Ids() const;
    void Clear() { sounds_.clear(); }
    // Sound effects made while it lived that are not deleted yet: those the world took.
    int SoundsInWorld() const;

    // Whether the output's voices may report playing: off refuses every status query of
    // the sound buffers, so every voice reads as stopped; on lifts every refusal of the
    // sound layer, and the voices report what the output plays.
    void SetPlaying(bool playing);
    bool Playing() const { return playing_; }

    COMMANDPARSER* Parser() const;
    WORLDMGR* World() const;

private:
    friend struct RecordingSoundAccess;

    HOSTCONTEXT& context_;
    ScopedRegistry registry_;
    std::unique_ptr<RecordingSoundEngine> engine_;
    std::unique_ptr<COMMANDPARSER> parser_;
    std::unique_ptr<WORLDMGR> world_;
    std::vector<RecordedSound> sounds_;
    int live_ = 0;
    std::uint8_t savedEffectsOn_ = 0;
    bool playing_ = true;
};

}  // namespace testsupport
