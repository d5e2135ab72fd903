// A log line the network path can write for every datagram (junk from a stranger, a dead
// peer): written at most once a second, and the number left out written when the line
// comes again or when its second has passed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class REPEATEDLINE {
public:
    static constexpr std::uint32_t WindowMs = 1000;

    // The text of the count line, without its arguments.
    explicit REPEATEDLINE(const char* text) : text(text) {}

    // True when the line is to be written now (now: a millisecond clock). Before it, a
    // count of the lines left out in the last window is written.
    bool Allow(std::uint32_t now);
    // Writes the count of the lines left out once their window has passed; callers with a
    // clock of their own (the silence check) call it, and the owner's end with force.
    void Flush(std::uint32_t now, bool force = false);

    std::uint32_t Skipped() const;

private:
    void WriteCount();  // under the lock

    const char* text;
    mutable std::mutex lock;
    bool written = false;
    std::uint32_t lastWritten = 0;
    std::uint32_t skipped = 0;
};
