// Writes the binary form of an animation block given in its text form (a string block,
// an event list or a motion, told apart by its tag), through the client's own writers,
// as a seed for the fuzz targets of their readers.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/Actor/motion.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/tkevents.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace {

bool Convert(const std::string& text, kvVFile* out) {
    kvVFile* in = kvVFile_FromStream(OpenMemoryFile(text.data(), text.size()).release());
    bool ok = false;
    if (text.compare(0, 4, "SBLK") == 0) {
        kvStrBlock* block = kvStrBlock_CreateFromFile(in);
        ok = block && kvStrBlock_WriteToBinaryFile(block, out);
        kvStrBlock_Destroy(&block);
    } else if (text.compare(0, 4, "TKEV") == 0) {
        kvTKEvents* events = kvTKEvents_CreateFromFile(in);
        ok = events && kvTKEvents_WriteToBinaryFile(events, out);
        kvTKEvents_Destroy(&events);
    } else if (text.compare(0, 4, "MOTN") == 0) {
        kvMotion* motion = kvMotion_CreateFromFile(in);
        ok = motion && kvMotion_WriteToBinaryFile(motion, out);
        kvMotion_Destroy(&motion);
    }
    kvVFile_Close(in);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_anim <text form> <binary form>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bytes;
    const bool ok = fuzz::WriteToMemory([&text](kvVFile* out) { return Convert(text, out); }, bytes);
    if (!ok) {
        std::fprintf(stderr, "seed_anim: %s does not convert\n", argv[1]);
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return 0;
}
