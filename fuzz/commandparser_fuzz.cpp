// Console lines as a player types them: each line of the input goes through the
// command parser, which prints its results on the console.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/commandparser.h"
#include "tests/support/recordingconsole.h"

namespace {

class Owner : public COMMANDPARSER::Owner {
public:
    bool Receive(int, int, const void*) override { return true; }
    CONSOLE* GetConsole() override { return &console; }
    testfiles::RecordingConsole console;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static Owner owner;
    // A fresh parser each time: variables made by one input must not steer the next.
    COMMANDPARSER parser(&owner);
    for (std::string_view line : fuzz::Split(fuzz::Bytes(data, size), "\n", 64)) {
        parser.Execute(fuzz::Text(line).c_str());
    }
    owner.console.lines.clear();
    return 0;
}
