// Shared by the sound layer's tests: a device on the dummy output and buffers filled
// with known samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"

namespace soundtest {

// A non-null handle with no window behind it, enough for SetCooperativeLevel in these tests.
// Nothing may read through it.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)); }

// Block size and byte rate follow from the other values: 16-bit stereo at 22050 Hz has 4 bytes per
// frame and 88200 bytes per second. The bits must be a multiple of 8, or the division drops a
// part.
inline WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

// Little-endian 16-bit samples as the bytes a buffer holds.
inline std::vector<std::uint8_t> Bytes16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (std::int16_t s : samples) {
        // Taken as unsigned first, so the shift works on the plain bit pattern: -2 is 0xFFFE and
        // is stored as 0xFE, 0xFF.
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

constexpr DWORD kEffectFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_GETCURRENTPOSITION2;  // 0x100E2, as the sound system asks

// A device on the dummy output at the given rate; everything is released afterwards
// and the output is closed again.
class SoundTest : public ::testing::Test {
protected:
    // The rate is only stored here; SetUp applies it when it opens the output.
    explicit SoundTest(int rate = 22050) : rate_(rate) {}
    void SetUp() override {
        // The order matters: the reset drops settings left by an earlier test, the dummy output
        // and its rate are chosen next, and only then does creating the device object open the
        // output.
        platform::testing::ResetSoundTesting();
        platform::testing::UseDummySoundOutput(true, rate_);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_TRUE(platform::testing::SoundOutput().dummy);
        ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        // Gives back the one reference held for each listed buffer. Tests must therefore not
        // release a buffer from Make or Keep themselves.
        for (auto* buffer : buffers_) buffer->Release();
        // TearDown also runs when SetUp failed half-way, and then there may be no device object.
        if (ds != nullptr) ds->Release();
        platform::testing::ResetSoundTesting();
        EXPECT_EQ(platform::testing::LiveSoundBuffers(), 0);
        EXPECT_EQ(platform::testing::LiveDirectSoundObjects(), 0);
        EXPECT_FALSE(platform::testing::SoundOutput().open);
    }

    // A buffer holding bytes, released at the end of the test.
    LPDIRECTSOUNDBUFFER Make(WAVEFORMATEX format, const std::vector<std::uint8_t>& bytes,
                             DWORD flags = kEffectFlags) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = static_cast<DWORD>(bytes.size());
        // The address of this function's own copy of the format, which is good only until Make
        // returns.
        desc.lpwfxFormat = &format;
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        // EXPECT and not ASSERT, as an ASSERT cannot be used in a function that returns a value;
        // the null check below does the leaving.
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (buffer == nullptr) return nullptr;
        buffers_.push_back(buffer);
        Fill(buffer, 0, bytes);
        return buffer;
    }
    LPDIRECTSOUNDBUFFER Make16(DWORD rate, WORD channels, const std::vector<std::int16_t>& samples) {
        return Make(Pcm(rate, 16, channels), Bytes16(samples));
    }
    void Keep(LPDIRECTSOUNDBUFFER buffer) { buffers_.push_back(buffer); }

    static void Fill(LPDIRECTSOUNDBUFFER buffer, DWORD offset, const std::vector<std::uint8_t>& bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // Lock may hand out the range in two parts when it runs past the end of the ring. Six
        // bytes at offset 4 of an 8-byte buffer come as n1 = 4 and n2 = 2, the second part at the
        // buffer's start.
        ASSERT_EQ(buffer->Lock(offset, static_cast<DWORD>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes.data(), n1);
        if (n2 > 0) std::memcpy(p2, bytes.data() + n1, n2);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }

    static DWORD Status(LPDIRECTSOUNDBUFFER buffer) {
        // Starts non-zero, so a call that wrote nothing could not pass for a stopped buffer, whose
        // status is 0.
        DWORD status = 0xDEAD;
        EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
        return status;
    }

    LPDIRECTSOUND ds = nullptr;

private:
    int rate_;
    // Holds one reference per entry, given up in TearDown.
    std::vector<LPDIRECTSOUNDBUFFER> buffers_;
};

}  // namespace soundtest
