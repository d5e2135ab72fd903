// What the line-oriented text sources of the tools share: numbers and value counts read
// from a line's words, and faults that name the file and the line.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sourcetext {

struct Line {
    int number = 0;  // where it started
    std::string text;
};

// The lines of a source with what StripComment(raw) cuts off removed and continuations (a
// '\' at the end) joined; a line keeps the number it started on.
template <class StripComment>
std::vector<Line> SplitLines(const std::string& text, StripComment stripComment) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    Line pending;
    bool continuing = false;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        stripComment(raw);
        bool more = false;
        const std::size_t end = raw.find_last_not_of(" \t");
        if (end != std::string::npos && raw[end] == '\\') {
            more = true;
            raw.erase(end);
        }
        if (!continuing) pending = Line{number, ""};
        pending.text += " " + raw;
        continuing = more;
        if (!continuing) lines.push_back(pending);
    }
    if (continuing) lines.push_back(pending);
    return lines;
}

inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Error is thrown as "<name>:<line>: <reason>"; Vec is built from three numbers.
template <class Error, class Vec>
class ParserBase {
public:
    explicit ParserBase(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void Fail(int line, const std::string& reason) const {
        throw Error(name_ + ":" + std::to_string(line) + ": " + reason);
    }

    float Number(int line, const std::string& word) const {
        errno = 0;
        char* end = nullptr;
        const float value = std::strtof(word.c_str(), &end);
        if (word.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
            Fail(line, "'" + word + "' is not a number");
        return value;
    }

    int Integer(int line, const std::string& word) const {
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || errno == ERANGE || value < -0x7fffffffL || value > 0x7fffffffL)
            Fail(line, "'" + word + "' is not a whole number");
        return static_cast<int>(value);
    }

    Vec Point(int line, const std::vector<std::string>& w, std::size_t at) const {
        return Vec{Number(line, w[at]), Number(line, w[at + 1]), Number(line, w[at + 2])};
    }

    // The statement in w[0] takes least - 1 to most - 1 values.
    void Count(int line, const std::vector<std::string>& w, std::size_t least, std::size_t most) const {
        if (w.size() < least || w.size() > most)
            Fail(line, "'" + w[0] + "' takes " +
                           (least == most ? std::to_string(least - 1)
                                          : std::to_string(least - 1) + " to " + std::to_string(most - 1)) +
                           " values, not " + std::to_string(w.size() - 1));
    }

protected:
    std::string name_;
};

}  // namespace sourcetext
