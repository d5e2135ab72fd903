/*
 * Lets one log line through per window and counts the others; Allow and Flush hand the pending
 * count to WriteCount while holding the lock.
 */
#include "net/repeatedline.h"

#include "host/errorlog.h"

bool REPEATEDLINE::Allow(std::uint32_t now) {
    std::lock_guard<std::mutex> hold(lock);
    // Unsigned subtraction keeps the age right across a clock wrap: 5 minus 4294967290 gives 11.
    if (written && now - lastWritten < WindowMs) {
        ++skipped;
        return false;
    }
    WriteCount();
    written = true;
    lastWritten = now;
    return true;
}

void REPEATEDLINE::Flush(std::uint32_t now, bool force) {
    std::lock_guard<std::mutex> hold(lock);
    if (force || (written && now - lastWritten >= WindowMs)) WriteCount();
}

std::uint32_t REPEATEDLINE::Skipped() const {
    std::lock_guard<std::mutex> hold(lock);
    return skipped;
}

void REPEATEDLINE::WriteCount() {
    if (skipped == 0) return;
    LogMessage("%s (repeated %u times)", text, skipped);
    skipped = 0;
}
