// A definitions database whose tables are header lines only but for the Shots rows (and
// any further tables) given, read from a folder of its own; the process's folders are as
// they were once it is built, so a world can be loaded beside it. The database goes with
// it. Header only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace testsupport {

class ShotDefinitions {
public:
    using Table = std::pair<const char*, std::vector<testfiles::DefinitionRow>>;

    explicit ShotDefinitions(const std::vector<testfiles::DefinitionRow>& shots, const std::vector<Table>& more = {}) {
        testfiles::SavedFolders saved;
        SetSearchFolders({});
        SetBaseFolder(folder.path().string());
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        testfiles::WriteFile(folder / "definitions" / "Shots.csv", testfiles::DefinitionRows("Shots.csv", shots));
        for (const auto& [file, rows] : more)
            testfiles::WriteFile(folder / "definitions" / file, testfiles::DefinitionRows(file, rows));
        Def::DestroyDatabase();
        Def::CreateDatabase();
    }
    ~ShotDefinitions() { Def::DestroyDatabase(); }
    ShotDefinitions(const ShotDefinitions&) = delete;
    ShotDefinitions& operator=(const ShotDefinitions&) = delete;

    // A Shots row of the id with the other cells given.
    static testfiles::DefinitionRow Row(int id, testfiles::DefinitionRow cells = {}) {
        cells["EntryId"] = std::to_string(id);
        return cells;
    }

private:
    testfiles::TempFolder folder;
};

}  // namespace testsupport
