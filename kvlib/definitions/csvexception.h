// The one failure of reading a definition file: the reader, the typed getters and
// the table loader all throw it, and start-up reports its text.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace Def::CSV {

class CSVException : public std::exception {
public:
    // The text is made once, here: each "{}" of the pattern takes the next argument.
    template <typename... Args>
    explicit CSVException(fmt::format_string<Args...> pattern, Args&&... args)
        : text(fmt::format(pattern, std::forward<Args>(args)...)) {}
    ~CSVException() override;

    const char* what() const noexcept override;

private:
    std::string text;
};

}  // namespace Def::CSV
