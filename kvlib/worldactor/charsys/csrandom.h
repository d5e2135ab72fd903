// The character system's randomness: the generator its rolls draw from and the maker
// of unique item ids. The process default is the C library's generator (rand, srand)
// and a 128-bit random id; tests install a fixed sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A unique id in its usual four parts.
struct CS_GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};

class CS_RANDOM {
public:
    virtual ~CS_RANDOM() = default;
    // 0 to 32767 at least, as rand().
    virtual std::int32_t Rand() = 0;
    virtual void Seed(std::uint32_t seed) = 0;
    virtual CS_GUID MakeGuid() = 0;
};

// The source in force: the process default unless one was installed.
CS_RANDOM& GetCsRandom();
// Installs a source (not owned; it must outlive its use); null restores the default.
void SetCsRandom(CS_RANDOM* source);
// Whether the process default is in force (reseeding from the clock is for it alone).
bool IsDefaultCsRandom();

// A source that answers a fixed sequence, over again from the start when it runs out
// (0 when it is empty); seeding changes nothing. Its ids count up from 1.
class CS_SEQUENCERANDOM : public CS_RANDOM {
public:
    explicit CS_SEQUENCERANDOM(std::vector<std::int32_t> values) : values(std::move(values)) {}
    std::int32_t Rand() override;
    void Seed(std::uint32_t seed) override { lastSeed = seed; }
    CS_GUID MakeGuid() override;

    std::size_t Draws() const { return draws; }
    std::uint32_t LastSeed() const { return lastSeed; }

private:
    std::vector<std::int32_t> values;
    std::size_t draws = 0;
    std::uint32_t lastSeed = 0;
    std::uint32_t guids = 0;
};

// Puts a source in force for a scope and restores the one before.
class CS_RANDOMSCOPE {
public:
    explicit CS_RANDOMSCOPE(CS_RANDOM& source);
    ~CS_RANDOMSCOPE();
    CS_RANDOMSCOPE(const CS_RANDOMSCOPE&) = delete;
    CS_RANDOMSCOPE& operator=(const CS_RANDOMSCOPE&) = delete;

private:
    CS_RANDOM* previous;
};
