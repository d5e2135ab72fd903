// Weapons' random numbers: a multiply-with-carry generator of two 16-bit lags.
#pragma once

#include <cstdint>

class IRandomNumberGenerator {
public:
    virtual ~IRandomNumberGenerator() = default;
    virtual void Seed(std::uint32_t seed) = 0;
    virtual std::uint32_t Next() = 0;
};

class RNGMultiplyWithCarry : public IRandomNumberGenerator {
public:
    // A new generator on the default lags (z 73, w 803); null when allocation fails.
    static RNGMultiplyWithCarry* Create();

    RNGMultiplyWithCarry() = default;
    // z = seed, w = 11 * seed; seed 0 restores the default lags.
    void Seed(std::uint32_t seed) override;
    std::uint32_t Next() override;

private:
    // Signed: the carries are taken with an arithmetic shift, and the sequence depends on it.
    std::int32_t w = 803;  // multiplier 18000
    std::int32_t z = 73;   // multiplier 36969
};
