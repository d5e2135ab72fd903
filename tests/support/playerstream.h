// A recorded stream of the server's messages about one player, as text: one message a
// line, "<seconds> <bytes in hex>", the seconds since the stream began (non-negative,
// never going back) and the message's bytes as pairs of hex digits (1 to MaxMessage
// bytes); blank lines and lines starting with '#' are comments. Any other line makes
// the whole stream bad, with the line's number in the error. Header only, so the fuzz
// target reads with the tests' own reader.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct StreamMessage {
    double time = 0;
    std::vector<std::uint8_t> bytes;
};

namespace playerstream {

constexpr std::size_t MaxMessage = 1024;
constexpr std::size_t MaxMessages = 100000;

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The messages in order, or nothing with the reason in *error.
inline std::optional<std::vector<StreamMessage>> Read(std::string_view text, std::string* error = nullptr) {
    std::vector<StreamMessage> out;
    int number = 0;
    const auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || blank == 0) return fail("no time and bytes");
        // The time: digits with at most one point, nothing else.
        const std::string_view timeText = line.substr(0, blank);
        int points = 0;
        for (char c : timeText) {
            if (c == '.') ++points;
            else if (c < '0' || c > '9') return fail("a bad time");
        }
        if (points > 1 || timeText == ".") return fail("a bad time");
        const double time = std::strtod(std::string(timeText).c_str(), nullptr);
        if (!std::isfinite(time)) return fail("a bad time");
        if (!out.empty() && time < out.back().time) return fail("the time goes back");
        const std::string_view hex = line.substr(blank + 1);
        if (hex.empty() || hex.size() % 2 != 0) return fail("an odd or empty byte string");
        if (hex.size() / 2 > MaxMessage) return fail("a message longer than " + std::to_string(MaxMessage));
        StreamMessage message;
        message.time = time;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return fail("a bad hex digit");
            message.bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        if (out.size() >= MaxMessages) return fail("more than " + std::to_string(MaxMessages) + " messages");
        out.push_back(std::move(message));
    }
    return out;
}

// The text Read takes back.
inline std::string Write(const std::vector<StreamMessage>& messages) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const StreamMessage& m : messages) {
        // Sized for the time: a huge one must not be cut short.
        std::string time(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3f", m.time)) + 1, '\0');
        std::snprintf(time.data(), time.size(), "%.3f", m.time);
        time.pop_back();
        out += time;
        out += ' ';
        for (std::uint8_t b : m.bytes) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace playerstream

}  // namespace testsupport
