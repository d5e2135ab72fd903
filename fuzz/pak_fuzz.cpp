// Packed data: the input is both the archive "maps.pak" and the single packed file
// "pak_single.dat". Every member the index lists is opened and read to its end; a
// member reads back its indexed size or fails, and reads the same after a rewind.
// Then the input's last bytes drive reads of varied sizes and seeks on each member
// (around the 64 KiB steps the readers fetch and inflate in), and every byte read
// must be the byte the whole read gave at that position.
#include <algorithm>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/vfile_pak.h"

namespace {

constexpr std::size_t kStep = 64 * 1024;
constexpr std::size_t kPlanLength = 16;

// One byte of the plan, one read or seek: the low two bits choose the kind, the
// rest its size.
void RunPlan(Kv::VFile& file, const std::string& whole, bool healthy, std::string_view plan) {
    const auto size = static_cast<std::int64_t>(file.GetProperties().size);
    std::string bytes;
    for (const char c : plan) {
        const auto b = static_cast<std::uint8_t>(c);
        const std::int64_t amount = b >> 2;  // 0..63
        file.clear();
        const std::int64_t at = file.tellg();
        FUZZ_CHECK(at >= 0 && at <= size);
        if ((b & 3) < 2) {
            // Small reads go through the get area, a step or more straight to the caller.
            std::int64_t count = 1 + amount;
            if ((b & 3) == 1) count = amount < 32 ? static_cast<std::int64_t>(kStep) - 16 + amount : 1 << 20;
            bytes.resize(static_cast<std::size_t>(count));
            file.read(bytes.data(), count);
            const std::int64_t got = file.gcount();
            if (healthy) FUZZ_CHECK(got == std::min(count, size - at));
            if (got == 0) continue;
            // Nothing beyond what the whole read gave, and the same bytes where it gave them.
            FUZZ_CHECK(got > 0 && at + got <= static_cast<std::int64_t>(whole.size()));
            FUZZ_CHECK(whole.compare(static_cast<std::size_t>(at), static_cast<std::size_t>(got), bytes.data(),
                                     static_cast<std::size_t>(got)) == 0);
            continue;
        }
        std::int64_t target;
        if ((b & 3) == 2) {
            target = size * amount / 63;
            file.seekg(target, std::ios_base::beg);
        } else if (amount % 2 == 0) {
            const std::int64_t back = 1 + amount * 2048;
            target = at - back;
            file.seekg(-back, std::ios_base::cur);
        } else {
            const std::int64_t back = amount * 4099;
            target = size - back;
            file.seekg(-back, std::ios_base::end);
        }
        file.clear();
        const std::int64_t now = file.tellg();
        // A target before the start lands at the end; a damaged member may stop short of it.
        if (target < 0) target = size;
        if (healthy) FUZZ_CHECK(now == target);
        FUZZ_CHECK(now >= 0 && now <= size);
    }
}

void CheckMember(std::unique_ptr<Kv::VFile> file, std::uint64_t size, std::string_view plan) {
    if (!file) return;
    FUZZ_CHECK(file->GetProperties().size == size);
    std::string first;
    const bool healthy = fuzz::ReadAll(*file, first, "a member");
    FUZZ_CHECK(first.size() <= size);
    if (healthy) FUZZ_CHECK(first.size() == size);
    file->clear();
    file->seekg(0);
    std::string again;
    // Damaged data gives every byte before the damage, so a rewind reads the same again.
    const bool healthyAgain = fuzz::ReadAll(*file, again, "a member");
    if (healthy) FUZZ_CHECK(healthyAgain);
    FUZZ_CHECK(again == first);
    RunPlan(*file, first, healthy, plan);
    // A clone starts at the beginning whatever its original did.
    if (std::unique_ptr<Kv::VFile> clone = file->Clone()) {
        std::string cloned;
        FUZZ_CHECK(fuzz::ReadAll(*clone, cloned, "a clone") == healthy);
        FUZZ_CHECK(cloned == first);
    }
}

bool IsLower(const std::string& name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string_view input = fuzz::Bytes(data, size);
    const std::string_view plan = input.substr(input.size() - std::min(input.size(), kPlanLength));
    ForgetPakIndexes();
    fuzz::WriteFile("maps.pak", input);
    fuzz::WriteFile("pak_single.dat", input);

    if (const PakIndex* index = LoadPakIndex("maps.pak", fuzz::Folder() / "maps.pak")) {
        for (const auto& [name, entry] : index->entries) {
            // Lookups lower-case the name, so only lower-case members can be reached.
            if (name.empty() || !IsLower(name)) continue;
            CheckMember(OpenPakMember("maps\\" + name), entry.size, plan);
        }
    }
    if (auto single = OpenPakSingleFile("single.dat")) {
        const std::uint64_t declared = single->GetProperties().size;
        CheckMember(std::move(single), declared, plan);
    }
    ForgetPakIndexes();
    return 0;
}
