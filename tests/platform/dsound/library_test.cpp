// The sound library found by name: only the layer's built-in module answers, and no
// file of that name is ever read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"
#include "platform/win32/kernel.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
namespace pt = platform::testing;

namespace {

// The library is loaded, its entry looked up and called, and then all of it is undone in reverse
// order, so the test leaves no loaded module and no sound object behind.
TEST(BuiltInLibrary, DsoundDllGivesDirectSoundCreate) {
    HMODULE module = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(module, nullptr);
    FARPROC entry = GetProcAddress(module, "DirectSoundCreate");
    ASSERT_NE(entry, nullptr);
    // The cast goes through the plain function type void (*)() because FARPROC has another
    // signature. It is correct only while the entry really has the type LPDIRECTSOUNDCREATE, which
    // the comparison with &DirectSoundCreate confirms before the pointer is called.
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(reinterpret_cast<void (*)()>(entry));
    EXPECT_EQ(create, &DirectSoundCreate);

    // Called through the entry, as the sound system does.
    pt::ResetSoundTesting();
    // The output has to be chosen before create runs, since the first device object opens it;
    // without this line the call would go to SDL's audio driver.
    pt::UseDummySoundOutput(true);
    LPDIRECTSOUND ds = nullptr;
    ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(pt::LiveDirectSoundObjects(), 1);
    ds->Release();
    pt::ResetSoundTesting();
    EXPECT_TRUE(FreeLibrary(module));
}

// The handle in upper stays loaded during the loop, so each FreeLibrary inside pairs with the load
// just before it and the last one pairs with upper.
TEST(BuiltInLibrary, TheNameMatchesWithoutRegardToCaseOrExtension) {
    HMODULE upper = LoadLibraryA("DSOUND.DLL");
    for (const char* name : {"dsound.dll", "DSound.Dll", "dsound"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA(name);
        EXPECT_EQ(module, upper);
        EXPECT_TRUE(FreeLibrary(module));
    }
    EXPECT_TRUE(FreeLibrary(upper));
}

TEST(BuiltInLibrary, OtherNamesFailWithoutLoadingAFile) {
    testfiles::TempFolder folder;
    testfiles::WorkingFolder inside(folder.path());
    // Files that a real loader might pick up; they must stay untouched and unused.
    fs::create_directories("sub");
    // Relative names resolve in the temporary folder, so these files really lie where a search of
    // the working folder would find them.
    for (const char* file : {"DSOUND.DLL", "sub/DSOUND.DLL", "winmm.dll"}) {
        std::ofstream(file, std::ios::binary) << "not a library";
    }
    // Read after the files are written and compared again at the end: a write to the file would
    // change the time even if the content came out the same.
    const auto stamp = fs::last_write_time("DSOUND.DLL");

    // A path in front of the right name is refused, even where it leads to an existing file, and
    // so are an unsupported library, a near miss, a further extension and the empty name.
    for (const char* name : {".\\DSOUND.DLL", "sub\\DSOUND.DLL", "./DSOUND.DLL", "winmm.dll", "DSOUND2.DLL",
                             "DSOUND.DLL.bak", "", "/usr/lib/DSOUND.DLL"}) {
        SCOPED_TRACE(name);
        // Clears the error left by the name before, which would otherwise satisfy the check below
        // without this call having set anything.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

    // The built-in module is still what the plain name gives, whatever lies in the folder.
    HMODULE module = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "DirectSoundCreate"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(testfiles::ReadFile(folder / "DSOUND.DLL"), "not a library");
    EXPECT_EQ(fs::last_write_time("DSOUND.DLL"), stamp);
}

TEST(BuiltInLibrary, UnknownEntriesAndHandlesFail) {
    HMODULE module = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(module, nullptr);
    // Entry names are compared with regard to case, unlike library names: "directsoundcreate"
    // fails although "dsound.dll" loads.
    for (const char* name : {"DirectSoundCreate8", "directsoundcreate", "DirectSoundEnumerateA", ""}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    // Win32 passes an ordinal as a small number in place of the name pointer, so the value 1 must
    // be recognised before anything reads it as a string.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(1))), nullptr)
        << "no entry by ordinal";
    EXPECT_EQ(GetProcAddress(nullptr, "DirectSoundCreate"), nullptr);
    // The handle of the running program is a valid module, yet it does not offer the sound entry:
    // the lookup depends on which module is asked.
    EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "DirectSoundCreate"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_FALSE(FreeLibrary(GetModuleHandleA(nullptr)));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Loads are counted. Two loads give the same module twice, so two frees succeed and the third
// finds the count at zero and fails.
TEST(BuiltInLibrary, EachFreeNeedsALoad) {
    HMODULE module = LoadLibraryA("DSOUND.DLL");
    HMODULE again = LoadLibraryA("DSOUND.DLL");
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(again));
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(module)) << "freed once more than loaded";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The code does not go away with the last free: a new load finds it again.
    HMODULE later = LoadLibraryA("DSOUND.DLL");
    // The handle has the same value after a full unload, so it alone does not tell whether the
    // module is loaded at the moment.
    EXPECT_EQ(later, module);
    EXPECT_NE(GetProcAddress(later, "DirectSoundCreate"), nullptr);
    EXPECT_TRUE(FreeLibrary(later));
}

}  // namespace
