// The sample's character tables (skills, sub-skills, action modifiers and professions)
// copied into a definitions folder, so that a test's character record is the sample's
// character: alive, with pools and movement from its skills.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/buildpaths.h"
#include "tests/support/tempfolder.h"

namespace testfiles {

inline void WriteSampleCharacterTables(const std::filesystem::path& definitions) {
    for (const char* table : {"Skills.csv", "SubSkills.csv", "ActionModifiers.csv", "ActionModifierParts.csv",
                              "Professions.csv", "ProfessionMainSkillStats.csv", "ProfessionSubSkillStats.csv"})
        WriteFile(definitions / table, ReadFile(SourceDir() + "/data/definitions/" + table));
}

}  // namespace testfiles
