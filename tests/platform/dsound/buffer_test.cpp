// Buffers and the device object: locking, duplicates, positions, the primary buffer,
// refused arguments, and what the test records show.
#include "tests/platform/dsound/soundtest.h"

namespace pt = platform::testing;
using soundtest::Bytes16;
using soundtest::Pcm;

namespace {

// Checks the sound device and its buffers through calls as a client makes them, and through the
// frames that the dummy output mixes from them. Most tests make a buffer, change or play it, then
// compare return codes, byte positions and pulled samples, two per frame. The mixer advances only
// when frames are pulled, so the expected positions are exact. The testing records and injected
// refusals cover what the interface itself does not show. Primary leaves size and format at zero
// and null, since a primary buffer with either is refused, and it gives back null when creation
// fails. The last two tests use no fixture and reset the testing state themselves.
class SoundBuffer : public soundtest::SoundTest {
protected:
    LPDIRECTSOUNDBUFFER Primary() {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        LPDIRECTSOUNDBUFFER primary = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        if (primary != nullptr) Keep(primary);
        return primary;
    }
};

TEST_F(SoundBuffer, ALockThatRunsPastTheEndWrapsToTheStart) {
    // Eight mono frames, 16 bytes; lock 8 bytes from byte 12: 4 at the end, 4 at the start.
    auto* buffer = Make16(22050, 1, {0, 0, 0, 0, 0, 0, 0, 0});
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    ASSERT_NE(p2, nullptr);
    // Both parts point into the same memory: the second begins at the buffer's first byte, so the
    // first lies exactly the lock offset of 12 bytes behind it.
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 12);
    const auto tail = Bytes16({600, 700});
    const auto head = Bytes16({100, 200});
    std::memcpy(p1, tail.data(), 4);
    std::memcpy(p2, head.data(), 4);
    // Both parts go back with their own lengths, matching what Lock gave out.
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    const auto frames = pt::PullSoundFrames(8);
    // Bytes 12 to 15 are frames 6 and 7, and bytes 0 to 3 are frames 0 and 1, so the tail data is
    // heard last although it was written first.
    const std::int16_t want[8] = {100, 200, 0, 0, 0, 0, 600, 700};
    // A mono buffer sounds on both sides, so the left sample at 2 * i is enough to identify the
    // frame.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(frames[2 * i], want[i]) << "frame " << i;
}

TEST_F(SoundBuffer, ALockInsideTheBufferHasNoSecondPart) {
    auto* buffer = Make16(22050, 1, {0, 0, 0, 0});
    void* p1 = nullptr;
    // Starts as a non-null pointer, with 99 as its length, so that the checks below prove Lock
    // clears both and does not merely leave them alone.
    void* p2 = reinterpret_cast<void*>(1);
    DWORD n1 = 0, n2 = 99;
    // 2 + 6 is exactly the buffer's 8 bytes: a lock that ends at the last byte does not wrap.
    ASSERT_EQ(buffer->Lock(2, 6, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 6u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
    // Without room for a second part, a lock that does not wrap is still fine.
    ASSERT_EQ(buffer->Lock(0, 8, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 8u);
}

TEST_F(SoundBuffer, LocksAndUnlocksOutsideTheBufferAreRefused) {
    auto* buffer = Make16(22050, 1, {0, 0, 0, 0});  // 8 bytes
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    struct Case {
        DWORD offset, bytes, flags;
        bool secondPart;
    };
    const Case refused[] = {
        {8, 1, 0, true},  // offset at the end
        {0, 9, 0, true},  // more than the buffer
        {0, 0, 0, true},  // nothing
        {6, 4, 0, false}, // wraps, but no second part to give
        {0, 4, 1, true},  // flags are not offered
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
        // Both second-part arguments are null together when the row has no second part. In the row
        // at offset 6, 6 + 4 = 10 passes the end by 2 bytes, and there is nowhere to report them.
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, &p1, &n1, c.secondPart ? &p2 : nullptr,
                               c.secondPart ? &n2 : nullptr, c.flags),
                  DSERR_INVALIDPARAM);
    }
    EXPECT_EQ(buffer->Lock(0, 4, nullptr, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

    ASSERT_EQ(buffer->Lock(4, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    // Memory that does not belong to the buffer; Unlock has to check the pointer and not only the
    // length.
    std::uint8_t elsewhere[8] = {};
    EXPECT_EQ(buffer->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    // The pointer itself is right, but 4 + 5 = 9 exceeds the 8 bytes of the buffer.
    EXPECT_EQ(buffer->Unlock(p1, 5, nullptr, 0), DSERR_INVALIDPARAM) << "runs past the end";
    // The two refusals must not have ended the lock, so the correct call still succeeds.
    EXPECT_EQ(buffer->Unlock(p1, n1, nullptr, 0), DS_OK);
}

TEST_F(SoundBuffer, ADuplicateSharesTheDataButHasItsOwnSettings) {
    auto* original = Make16(22050, 1, {10000, 10000, 10000, 10000});
    ASSERT_EQ(original->SetVolume(-2000), DS_OK);
    ASSERT_EQ(original->SetPan(-4000), DS_OK);
    ASSERT_EQ(original->SetFrequency(11025), DS_OK);
    LPDIRECTSOUNDBUFFER copy = nullptr;
    // The settings are changed before this call on purpose of the test: a duplicate takes over the
    // current values, not those the original was created with.
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    Keep(copy);
    EXPECT_EQ(pt::LiveSoundBuffers(), 2);

    // It starts with the original's settings: same frequency, and the same sound.
    DWORD frequency = 0;
    ASSERT_EQ(copy->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 11025u);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    const auto quiet = pt::PullSoundFrames(1);
    ASSERT_EQ(quiet.size(), 2u);
    // -2000 hundredths of a decibel is a factor of 0.1, which takes 10000 to 1000. A negative pan
    // leaves the left side alone.
    EXPECT_NEAR(quiet[0], 1000, 2) << "-20 dB";
    // The pan of -4000 lowers only the right side, by a further factor of 0.01, which takes 1000
    // to 10.
    EXPECT_NEAR(quiet[1], 10, 2) << "-20 dB and the pan's -20 dB more";
    ASSERT_EQ(copy->Stop(), DS_OK);

    // Data written through the original reaches the duplicate.
    Fill(original, 0, Bytes16({-8000, -8000, -8000, -8000}));
    ASSERT_EQ(copy->SetVolume(0), DS_OK);
    ASSERT_EQ(copy->SetPan(0), DS_OK);
    ASSERT_EQ(copy->SetFrequency(22050), DS_OK);
    // Stop does not rewind, so the position is set back explicitly to begin at the first frame.
    ASSERT_EQ(copy->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{-8000, -8000}));

    // Its changes do not reach the original, nor does its position.
    ASSERT_EQ(original->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 11025u);
    DWORD play = 0;
    // The original was never played, so it still stands at 0 although its duplicate has moved.
    ASSERT_EQ(original->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 0u);
    ASSERT_EQ(copy->GetCurrentPosition(&play, nullptr), DS_OK);
    // One frame was pulled at the output's own rate, and a mono 16-bit frame is 2 bytes.
    EXPECT_EQ(play, 2u);
    EXPECT_EQ(Status(original), 0u);
    EXPECT_EQ(Status(copy), DWORD{DSBSTATUS_PLAYING});
}

TEST_F(SoundBuffer, TheOriginalMayGoBeforeItsDuplicate) {
    WAVEFORMATEX format = Pcm(22050, 16, 1);
    // The size of 8 bytes holds four mono 16-bit frames. The buffer is made without the fixture's
    // helper because this test releases it by hand.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), soundtest::kEffectFlags, 8, 0, &format, {}};
    LPDIRECTSOUNDBUFFER original = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &original, nullptr), DS_OK);
    Fill(original, 0, Bytes16({10, 20, 30, 40}));
    LPDIRECTSOUNDBUFFER copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    // A count of 0 means the original object is gone, not just one reference to it. The sample
    // data has to outlive it for as long as the duplicate needs it.
    EXPECT_EQ(original->Release(), 0u);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(2), (std::vector<std::int16_t>{10, 10, 20, 20}));
    EXPECT_EQ(copy->Release(), 0u);
}

TEST_F(SoundBuffer, PositionsAreBytesOfWholeFrames) {
    auto* buffer = Make16(22050, 2, std::vector<std::int16_t>(16, 0));  // 8 frames of 4 bytes
    // Starting at 1 shows that the zeros below were written by the call.
    DWORD play = 1, write = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    // Positions are rounded down to a frame boundary: 13 / 4 is frame 3, which begins at byte 12.
    ASSERT_EQ(buffer->SetCurrentPosition(13), DS_OK);  // inside frame 3
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 12u);
    // The buffer is 32 bytes long, so 31 is the last valid offset; the end itself is refused and
    // not wrapped to 0.
    EXPECT_EQ(buffer->SetCurrentPosition(32), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    pt::PullSoundFrames(7);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 8u) << "frame 3 + 7 frames is frame 2 of the next round";
    EXPECT_EQ(write, 8u) << "the dummy output takes nothing ahead of the play cursor";
}

TEST_F(SoundBuffer, ControlsNeedTheirCapabilityAndStayInRange) {
    // Only DSBCAPS_STATIC is given, without any control flag. The values tried next are within
    // range, so the refusals come from the missing capabilities, and even reading the frequency
    // needs one.
    auto* plain = Make(Pcm(22050, 16, 1), Bytes16({0, 0}), DSBCAPS_STATIC);
    DWORD frequency = 0;
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetFrequency(&frequency), DSERR_CONTROLUNAVAIL);

    auto* buffer = Make16(22050, 1, {0, 0});
    // 0 is full volume; a buffer can only be made quieter, so the first positive value is refused.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(DSBVOLUME_MIN), DS_OK);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(DSBPAN_LEFT), DS_OK);
    // 99 and 200001 lie just outside the allowed 100 to 200000 Hz.
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200000), DS_OK);
    // DSBPLAY_LOOPING is the one flag these tests see accepted. The first argument of Play is
    // reserved and must be zero, which the next call checks.
    EXPECT_EQ(buffer->Play(0, 0, 2), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->GetStatus(nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFormat(nullptr), DSERR_INVALIDCALL) << "only the primary buffer has a format to set";
}

TEST_F(SoundBuffer, TheRecordShowsWhatEachBufferWasGivenAndHowOften) {
    auto* buffer = Make16(22050, 1, {0, 0, 0, 0});
    // Kept as a copy taken before the calls under test. Making the buffer already cost one Lock
    // and one Unlock to fill in its samples, so later totals are compared with this and not with
    // zero.
    auto before = pt::SoundBufferRecordOf(buffer);
    EXPECT_EQ(before.calls.lock, 1);
    EXPECT_EQ(before.calls.unlock, 1);
    EXPECT_EQ(before.frequency, 22050u);
    ASSERT_EQ(buffer->SetVolume(-7500), DS_OK);
    ASSERT_EQ(buffer->SetPan(-5000), DS_OK);
    ASSERT_EQ(buffer->SetFrequency(33075), DS_OK);
    ASSERT_EQ(buffer->SetCurrentPosition(6), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(buffer->SetVolume(5), DSERR_INVALIDPARAM);  // refused, but given
    // The helper asks the buffer through GetStatus, so this line is what raises that counter to 1.
    Status(buffer);
    ASSERT_EQ(buffer->Stop(), DS_OK);

    const auto record = pt::SoundBufferRecordOf(buffer);
    // The record keeps the last value passed in, accepted or not; the volume actually in force is
    // still -7500.
    EXPECT_EQ(record.volume, 5);
    EXPECT_EQ(record.pan, -5000);
    EXPECT_EQ(record.frequency, 33075u);
    EXPECT_EQ(record.position, 6u);
    EXPECT_EQ(record.playFlags, DWORD{DSBPLAY_LOOPING});
    EXPECT_EQ(record.calls.setVolume, 2);
    EXPECT_EQ(record.calls.setPan, 1);
    EXPECT_EQ(record.calls.setFrequency, 1);
    EXPECT_EQ(record.calls.setCurrentPosition, 1);
    EXPECT_EQ(record.calls.play, 1);
    EXPECT_EQ(record.calls.getStatus, 1);
    EXPECT_EQ(record.calls.stop, 1);
    // Two SetVolume calls and one each of SetPan, SetFrequency, SetCurrentPosition, Play,
    // GetStatus and Stop make 8.
    EXPECT_EQ(record.calls.Total(), before.calls.Total() + 8);

    // The device has counters of its own: the fixture set the level once and Make16 created the
    // one buffer.
    const auto device = pt::DirectSoundRecordOf(ds);
    EXPECT_EQ(device.window, soundtest::FakeWindow());
    EXPECT_EQ(device.level, DWORD{DSSCL_PRIORITY});
    EXPECT_EQ(device.setCooperativeLevel, 1);
    EXPECT_EQ(device.createSoundBuffer, 1);
}

TEST_F(SoundBuffer, RefusedCallsAnswerTheirResultAndChangeNothing) {
    auto* buffer = Make16(22050, 1, {500, 500});
    // The last argument is how many calls to refuse: 1 affects the next call only, while -1 keeps
    // refusing, as the two SetVolume calls below show.
    pt::FailSoundCall(pt::SoundCall::Play, DSERR_INVALIDCALL, 1);
    EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_INVALIDCALL);
    EXPECT_EQ(Status(buffer), 0u);
    pt::FailSoundCall(pt::SoundCall::SetVolume, DSERR_INVALIDCALL, -1);
    EXPECT_EQ(buffer->SetVolume(-10000), DSERR_INVALIDCALL);
    EXPECT_EQ(buffer->SetVolume(-10000), DSERR_INVALIDCALL);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK) << "the refusal was for one call";
    // At -10000 this frame would be silent, so hearing 500 proves that a refused call has no
    // effect on the mix.
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{500, 500})) << "the volume never changed";

    pt::FailSoundCall(pt::SoundCall::GetStatus, DSERR_INVALIDCALL, 1);
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DSERR_INVALIDCALL);
    pt::FailSoundCall(pt::SoundCall::DuplicateSoundBuffer, DSERR_OUTOFMEMORY, 1);
    // A non-null start value shows that a failed call writes null, which leaves the client no
    // stale pointer to release.
    LPDIRECTSOUNDBUFFER copy = reinterpret_cast<LPDIRECTSOUNDBUFFER>(1);
    EXPECT_EQ(ds->DuplicateSoundBuffer(buffer, &copy), DSERR_OUTOFMEMORY);
    EXPECT_EQ(copy, nullptr);
    pt::FailSoundCall(pt::SoundCall::CreateSoundBuffer, DSERR_OUTOFMEMORY, 1);
    DSBUFFERDESC desc{};
    WAVEFORMATEX format = Pcm(22050, 16, 1);
    desc = {sizeof desc, soundtest::kEffectFlags, 8, 0, &format, {}};
    LPDIRECTSOUNDBUFFER made = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &made, nullptr), DSERR_OUTOFMEMORY);
    EXPECT_EQ(made, nullptr);
    // Only the first buffer is alive, so neither the failed duplicate nor the failed creation left
    // an object behind.
    EXPECT_EQ(pt::LiveSoundBuffers(), 1);
}

// Faults in the description itself answer DSERR_INVALIDPARAM, while a format that is present but
// cannot be played answers DSERR_BADFORMAT. Each row breaks one thing and keeps the rest valid, so
// that its result can have only one cause.
TEST_F(SoundBuffer, CreationRefusesDescriptionsItCannotPlay) {
    WAVEFORMATEX good = Pcm(22050, 16, 2);
    struct Case {
        const char* what;
        DWORD size;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX format;
        bool withFormat;
        HRESULT result;
    };
    WAVEFORMATEX adpcm = good;
    adpcm.wFormatTag = 2;
    WAVEFORMATEX bits24 = Pcm(22050, 24, 2);
    WAVEFORMATEX surround = Pcm(22050, 16, 6);
    WAVEFORMATEX badAlign = good;
    // Two channels of 16 bits need a block of 4 bytes. The same 4 bytes make the row with a size
    // of 3 too small, since it cannot hold a single frame.
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX tooFast = Pcm(200001, 16, 2);
    const Case cases[] = {
        {"a short description", 36, soundtest::kEffectFlags, 64, good, true, DSERR_INVALIDPARAM},
        {"no format", 40, soundtest::kEffectFlags, 64, good, false, DSERR_INVALIDPARAM},
        {"too small", 40, soundtest::kEffectFlags, 3, good, true, DSERR_INVALIDPARAM},
        {"too large", 40, soundtest::kEffectFlags, DSBSIZE_MAX + 1, good, true, DSERR_INVALIDPARAM},
        {"not PCM", 40, soundtest::kEffectFlags, 64, adpcm, true, DSERR_BADFORMAT},
        {"24-bit", 40, soundtest::kEffectFlags, 64, bits24, true, DSERR_BADFORMAT},
        {"six channels", 40, soundtest::kEffectFlags, 64, surround, true, DSERR_BADFORMAT},
        {"a wrong block size", 40, soundtest::kEffectFlags, 64, badAlign, true, DSERR_BADFORMAT},
        {"a rate out of range", 40, soundtest::kEffectFlags, 64, tooFast, true, DSERR_BADFORMAT},
        {"a primary buffer with a size", 40, DSBCAPS_PRIMARYBUFFER, 64, good, false, DSERR_INVALIDPARAM},
        {"a primary buffer with a format", 40, DSBCAPS_PRIMARYBUFFER, 0, good, true, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are const but the description takes a pointer to a changeable format, so each
        // round works on its own copy.
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC desc{c.size, c.flags, c.bytes, 0, c.withFormat ? &format : nullptr, {}};
        LPDIRECTSOUNDBUFFER buffer = reinterpret_cast<LPDIRECTSOUNDBUFFER>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
        EXPECT_EQ(buffer, nullptr);
    }
    // A description that is valid in every field, so the three refusals below come from the other
    // arguments.
    DSBUFFERDESC desc{40, soundtest::kEffectFlags, 64, 0, &good, {}};
    LPDIRECTSOUNDBUFFER buffer = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, nullptr, nullptr), DSERR_INVALIDPARAM);
    // Any non-null outer object is refused; the device pointer merely serves as one.
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, reinterpret_cast<LPUNKNOWN>(ds)), DSERR_NOAGGREGATION);
    EXPECT_EQ(pt::LiveSoundBuffers(), 0);
}

// A code packs rate, channels and bits in decimal digits. 22216 gives 216 / 100 = 2 channels, 16
// bits and 22 / 11 * 11025 = 22050 Hz; 8108 gives one channel, 8 bits and 8000 Hz.
TEST_F(SoundBuffer, ThePrimaryFormatTakesEachCodeOfTheSoundSystemsList) {
    auto* primary = Primary();
    ASSERT_NE(primary, nullptr);
    const int codes[] = {22216, 22116, 22208, 22108, 11216, 11116, 11208, 11108, 8216, 8116, 8208, 8108};
    for (int code : codes) {
        SCOPED_TRACE(code);
        const WORD channels = static_cast<WORD>(code % 1000 / 100);
        const WORD bits = static_cast<WORD>(code % 100);
        // The division by 11 must come before the multiplication to give 1 or 2 as the factor. 8
        // is not a multiple of 11 and would yield 0, so it has its own case.
        const DWORD rate = code / 1000 == 8 ? 8000u : static_cast<DWORD>(code / 1000 / 11 * 11025);
        WAVEFORMATEX format = Pcm(rate, bits, channels);
        format.cbSize = 18;  // the sound system's value; not read for PCM
        EXPECT_EQ(primary->SetFormat(&format), DS_OK);
        EXPECT_EQ(pt::SoundBufferRecordOf(primary).format.nSamplesPerSec, rate);
    }
    WAVEFORMATEX wrongRate = Pcm(22050, 16, 2);
    // The byte rate must agree with the other fields: 22050 frames of 4 bytes make 88200 per
    // second.
    wrongRate.nAvgBytesPerSec = 1;
    EXPECT_EQ(primary->SetFormat(&wrongRate), DSERR_BADFORMAT);
    // Twelve accepted codes and the refused one: the record counts calls, not successes.
    EXPECT_EQ(pt::SoundBufferRecordOf(primary).calls.setFormat, 13);

    // A refused format leaves the device working as before.
    pt::FailSoundCall(pt::SoundCall::SetFormat, DSERR_BADFORMAT, -1);
    WAVEFORMATEX format = Pcm(22050, 16, 2);
    EXPECT_EQ(primary->SetFormat(&format), DSERR_BADFORMAT);
    auto* buffer = Make16(22050, 1, {123, 123});
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(pt::PullSoundFrames(1), (std::vector<std::int16_t>{123, 123}));
}

TEST_F(SoundBuffer, ThePrimaryBufferHasNoDataOfItsOwn) {
    auto* primary = Primary();
    ASSERT_NE(primary, nullptr);
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    // 0 is a valid volume, so this refusal is about the missing control and not about the value.
    EXPECT_EQ(primary->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
    LPDIRECTSOUNDBUFFER copy = nullptr;
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Play and Stop are accepted on the primary buffer, but it never reports itself as playing.
    EXPECT_EQ(Status(primary), 0u);
    EXPECT_EQ(primary->Stop(), DS_OK);
}

TEST_F(SoundBuffer, ThePrimaryFormatNeedsThePriorityLevel) {
    // The fixture starts at the priority level, so the test first has to lower it.
    ASSERT_EQ(ds->SetCooperativeLevel(soundtest::FakeWindow(), DSSCL_NORMAL), DS_OK);
    auto* primary = Primary();
    WAVEFORMATEX format = Pcm(22050, 16, 2);
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(ds->SetCooperativeLevel(soundtest::FakeWindow(), DSSCL_PRIORITY), DS_OK);
    // The same buffer object now takes the format: the level is checked at the moment of the call,
    // not fixed when the buffer is made.
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    // The defined levels run from 1 to 4, so 5 is the first value above them.
    EXPECT_EQ(ds->SetCooperativeLevel(soundtest::FakeWindow(), 5), DSERR_INVALIDPARAM);
}

TEST(DirectSoundCreate, RefusesWhatItDoesNotOffer) {
    pt::ResetSoundTesting();
    pt::UseDummySoundOutput(true);
    // Preset to a non-null value so that each failure below must be seen to clear it.
    LPDIRECTSOUND ds = reinterpret_cast<LPDIRECTSOUND>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A device that is not known is refused; it does not fall back to the default one, which a
    // null GUID selects.
    EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    pt::FailSoundCall(pt::SoundCall::DirectSoundCreate, DSERR_NODRIVER, 1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    // A refused creation must leave neither an open output nor a counted object.
    EXPECT_FALSE(pt::SoundOutput().open);
    EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
    pt::ResetSoundTesting();
}

TEST(DirectSoundCreate, TwoObjectsShareOneOutput) {
    pt::ResetSoundTesting();
    // The output opens with the first object, so it takes the rate in force at that moment.
    pt::UseDummySoundOutput(true, 11025);
    LPDIRECTSOUND first = nullptr, second = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &first, nullptr), DS_OK);
    pt::UseDummySoundOutput(true, 48000);  // for outputs opened later; this one stays
    ASSERT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DS_OK);
    EXPECT_EQ(pt::SoundOutput().rate, 11025);
    EXPECT_EQ(pt::LiveDirectSoundObjects(), 2);
    first->Release();
    // The output belongs to both objects together: releasing the first leaves it open, and only
    // the release of the last one closes it.
    EXPECT_TRUE(pt::SoundOutput().open);
    second->Release();
    EXPECT_FALSE(pt::SoundOutput().open);
    EXPECT_TRUE(pt::PullSoundFrames(4).empty()) << "no output, no frames";
    // The testing state outlives a single test, so the chosen rate is cleared again for whatever
    // runs next.
    pt::ResetSoundTesting();
}

}  // namespace
