// The installed-file digest table "ini\hash.ini": loaded through the installation's
// directory system, then every bucket walked; the walk yields what the counts say.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/filetable.h"
#include "host/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("ini/hash.ini", fuzz::Bytes(data, size));
    static kvVFile* const directory = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                                            VFileOpen::ReadOnly | VFileOpen::Directory);
    FUZZ_CHECK(directory != nullptr);

    FILETABLE table(directory);
    FUZZ_CHECK(table.Load("ini\\hash.ini"));
    const int total = table.CountFiles(0, 16);
    table.SelectBuckets(0, 16);
    int walked = 0;
    std::string name;
    SHA1DIGEST digest{};
    while (table.NextFile(&name, &digest)) {
        FUZZ_CHECK(name.size() <= FILETABLE::kMaxName);
        FUZZ_CHECK(table.GetBucket(name) >= 0);
        if (++walked > total) break;
    }
    FUZZ_CHECK(walked == total);
    // Listed names that are missing on disk are checked without harm.
    for (int bucket = 0; bucket < 17; bucket += 8) {
        table.SelectBuckets(bucket, bucket);
        if (table.NextFile(&name, &digest)) table.CheckFile(name.c_str());
    }
    return 0;
}
