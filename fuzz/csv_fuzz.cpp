// A definition table as start-up reads it: "definitions\Fuzz.csv" through the virtual
// file system, every row read through the typed getters on the columns its header
// names. The same bytes read from memory must give the same transcript.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvexception.h"
#include "definitions/csvreader.h"
#include "fuzz/fuzzsupport.h"

namespace {

// The header's names as the reader cuts them (at most a few), and the two every
// loader asks for.
std::vector<std::string> Names(std::string_view input) {
    // Without a newline find gives npos, so the whole input counts as the header.
    std::string_view header = input.substr(0, input.find('\n'));
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    std::vector<std::string> names{"Enabled", "EntryId"};
    // Two fixed names plus at most eight from the header. "A,,B" adds "A", "" and "B"; an empty
    // header still adds one empty name. Repeats stay in the list and are simply read again.
    while (names.size() < 10) {
        const std::size_t comma = header.find(',');
        names.emplace_back(header.substr(0, comma));
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    return names;
}

// Runs get; its value or its message, which must carry the row and column.
template <typename Get>
void Note(std::string& out, const Def::CSV::Reader& reader, const std::string& name, Get get) {
    // Only a CSVException becomes part of the transcript; an exception of another type passes
    // through to the caller.
    try {
        out += get();
    } catch (const Def::CSV::CSVException& e) {
        const std::string message = e.what();
        const std::string suffix = " | row[" + std::to_string(reader.GetRow()) + "] | column[" +
                                   reader.ColumnIndexText(name) + "] |";
        // The size test comes first: with a message shorter than the suffix, the subtraction would
        // wrap round.
        FUZZ_CHECK(message.size() >= suffix.size() &&
                   message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0);
        // The "!" marks a failure, and the ";" below closes each entry whether it is a value or a
        // message.
        out += "!" + message;
    }
    out += ';';
}

std::string Transcript(const std::vector<std::string>& names, const std::function<Def::CSV::Reader*()>& open) {
    std::string out;
    try {
        // Opened inside the try, so a constructor that throws also leaves its message in the
        // transcript.
        std::unique_ptr<Def::CSV::Reader> reader(open());
        std::uint64_t rows = 0;
        // ReadRow runs before the limit is tested, so after 200 noted rows one more is read and
        // dropped. Rows count from 1: the first one read must report 1.
        while (reader->ReadRow() && rows < 200) {
            FUZZ_CHECK(reader->GetRow() == ++rows);
            for (const std::string& name : names) {
                const std::string_view* cell = reader->FindColumn(name);
                // A name without a column must show "?" as its index, and a name with one must
                // not.
                FUZZ_CHECK((cell == nullptr) == (reader->ColumnIndexText(name) == "?"));
                const Def::CSV::Reader& r = *reader;
                Note(out, r, name, [&] { return std::to_string(r.GetBool(name)); });
                Note(out, r, name, [&] { return std::to_string(r.GetInt(name)); });
                Note(out, r, name, [&] {
                    const float value = r.GetFloat(name);
                    FUZZ_CHECK(!std::isnan(value));
                    return std::to_string(value);
                });
                Note(out, r, name, [&] {
                    std::string text = r.GetString(name);
                    // For an absent column cell is null, so GetString has to throw before this
                    // check is reached.
                    FUZZ_CHECK(cell && text == *cell);
                    return text;
                });
                Note(out, r, name, [&] {
                    const std::vector<std::int32_t> list = r.GetIntList(name);
                    // A list has no more entries than its cell has characters, so an empty cell
                    // may give only an empty list or an exception.
                    FUZZ_CHECK(cell && list.size() <= cell->size());
                    std::string text;
                    for (std::int32_t value : list) text += std::to_string(value) + ' ';
                    return text;
                });
                Note(out, r, name, [&] {
                    const kvVector3 v = r.GetVec3(name);
                    FUZZ_CHECK(!std::isnan(v.X) && !std::isnan(v.Y) && !std::isnan(v.Z));
                    return std::to_string(v.X) + ' ' + std::to_string(v.Y) + ' ' + std::to_string(v.Z);
                });
            }
            out += '\n';
        }
    } catch (const Def::CSV::CSVException& e) {
        // A failure to open or to read a row ends the transcript but keeps the rows noted before
        // it.
        out += std::string("!") + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string_view input = fuzz::Bytes(data, size);
    fuzz::WriteFile("definitions/Fuzz.csv", input);
    const std::vector<std::string> names = Names(input);

    const std::string fromFile = Transcript(names, [] { return new Def::CSV::Reader("definitions\\Fuzz.csv"); });
    const std::string fromMemory =
        Transcript(names, [input] { return new Def::CSV::Reader(Def::CSV::Reader::InMemory{}, input); });
    // Error messages are compared along with the values, so both sources must also fail at the
    // same place with the same words.
    FUZZ_CHECK(fromFile == fromMemory);
    return 0;
}
