// The per-world procedural engine: reads the "procedurals" section of the procedurals
// file, makes one instance per "wbm:" line and animates the ones that were drawn.
#include "procedurals/proceng.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/textline.h"
#include "engine/World/world.h"
#include "host/vfile.h"

namespace {

constexpr const char* kSource = "kvlib/procedurals/proceng";

void Record(int line, const char* message, const char* context = nullptr) {
    kvErrorLog_Record(-1, kSource, "RELEASE", line, message, context);
}

constexpr ProcKindTable_Getter kKindList[] = {
    Smoke_GetProcKindTable,     Fire_GetProcKindTable,  Fire2_GetProcKindTable,     Plasma_GetProcKindTable,
    BumpMap_GetProcKindTable,   Particles_GetProcKindTable, Water_GetProcKindTable, Water2_GetProcKindTable,
    WaterFall_GetProcKindTable, ElectricFx_GetProcKindTable, SetFormat_GetProcKindTable,
};

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Character access to the procedurals file. The stream's state is cleared before each
// move, so that a read that hit the end does not block going back.
class Cursor {
public:
    explicit Cursor(kvVFile* file) : file_(file) {}

    bool Usable() const { return file_ && file_->file; }
    std::streamoff Tell() {
        file_->file->clear();
        return static_cast<std::streamoff>(file_->file->tellg());
    }
    void Seek(std::streamoff position) {
        file_->file->clear();
        file_->file->seekg(position);
    }
    // The next character without taking it, or EOF.
    int Peek() {
        const int c = file_->file->peek();
        return c == std::char_traits<char>::eof() ? EOF : c;
    }
    int Get() {
        const int c = file_->file->get();
        return c == std::char_traits<char>::eof() ? EOF : c;
    }
    // False when the end of the file comes first.
    bool SkipBlanks() {
        for (;;) {
            const int c = Peek();
            if (c == EOF) return false;
            if (!IsBlank(c)) return true;
            Get();
        }
    }
    // Looks for the word from the current position on, ignoring case; on success the
    // position is just after it, else where it was.
    bool Search(std::string_view word) {
        const std::streamoff start = Tell();
        for (;;) {
            if (!SkipBlanks()) break;
            const std::streamoff at = Tell();
            bool match = true;
            for (char w : word) {
                const int c = Get();
                if (c == EOF || AsciiLower(static_cast<char>(c)) != AsciiLower(w)) {
                    match = false;
                    break;
                }
            }
            if (match) return true;
            Seek(at + 1);
            if (Peek() == EOF) break;
        }
        Seek(start);
        return false;
    }
    kvVFile* File() { return file_; }

private:
    kvVFile* file_;
};

// Reads the bracketed parameter text whose "(" is the next character, up to the
// matching ")". Text past the limit is dropped; the brackets are still matched.
bool ReadParams(Cursor& cursor, std::string& params) {
    cursor.Get();  // "("
    int depth = 1;
    for (;;) {
        const int c = cursor.Get();
        if (c == EOF) return false;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return true;
        if (params.size() < static_cast<std::size_t>(ProcEng_MaxParams)) params.push_back(static_cast<char>(c));
    }
}

void DestroySlots(ProcEng* engine) {
    for (std::int32_t i = 0; i < engine->ProcCount && i < ProcEng_MaxProcs; ++i) {
        ProcEngSlot& slot = engine->Procs[i];
        if (slot.Table && slot.Table->Destroy && slot.Instance) slot.Table->Destroy(slot.Instance);
        if (slot.Bitmap) kvBitmap_Destroy(&slot.Bitmap);
        slot = ProcEngSlot{};
    }
    engine->ProcCount = 0;
}

// Whole-build failure: everything made so far goes, the world gets no procedurals.
ProcEng* Fail(ProcEng* engine, int line) {
    Record(line, "ProcEng_Create : failure!");
    DestroySlots(engine);
    std::free(engine);
    return nullptr;
}

// The procedurals section, one line at a time. False on an unterminated section or a
// failed read.
bool ReadSection(ProcEng* engine, Cursor& cursor) {
    char line[ProcEng_LineLength];
    for (;;) {
        if (!cursor.SkipBlanks()) return false;
        const std::streamoff lineStart = cursor.Tell();
        if (!kvVFile_ReadLine(cursor.File(), line, ProcEng_LineLength)) return false;

        if (const char* close = std::strchr(line, '}')) {
            cursor.Seek(lineStart + (close - line) + 1);
            return true;
        }
        std::size_t i = 0;
        while (line[i] != '\0' && IsBlank(line[i])) ++i;
        if (!StartsWithIgnoreCase(std::string_view(line + i), "wbm:")) continue;
        i += 4;

        while (line[i] != '\0' && IsBlank(line[i])) ++i;
        const std::size_t nameStart = i;
        while (line[i] != '\0' && !IsBlank(line[i])) ++i;
        const std::string bitmapName(line + nameStart, i - nameStart);

        while (line[i] != '\0' && IsBlank(line[i])) ++i;
        const std::size_t kindStart = i;
        while (line[i] != '\0' && !IsBlank(line[i]) && line[i] != '(') ++i;
        const std::string kindName(line + kindStart, i - kindStart);

        // The parameter text may run over the following lines: it is read from the file.
        cursor.Seek(lineStart + static_cast<std::streamoff>(i));
        std::string params;
        if (cursor.SkipBlanks() && cursor.Peek() == '(') {
            if (!ReadParams(cursor, params)) return false;
        }
        // A refused line has its own record and skips only that procedural.
        ProcEng_AddProcedural(engine, bitmapName.c_str(), kindName.c_str(), params.c_str());
    }
}

}  // namespace

ProcEng* ProcEng_Create(kvVFile* File, kvWorld* World) {
    auto* engine = static_cast<ProcEng*>(Ram_AllocClear(sizeof(ProcEng)));
    if (!engine) {
        Record(__LINE__, "ProcEng_Create : failure!");
        return nullptr;
    }
    engine->World = World;
    for (ProcKindTable_Getter getter : kKindList) {
        const ProcKindTable* table = getter();
        if (!table || table->Version != 0 || table->Tag != ProcKindTable_Tag) continue;
        if (engine->KindCount >= ProcEng_MaxKinds) break;
        engine->Kinds[engine->KindCount++] = ProcEngKind{table, 0};
    }
    if (!File) return engine;

    Cursor cursor(File);
    if (!cursor.Usable()) return Fail(engine, __LINE__);
    if (!cursor.Search("procedurals")) return engine;
    if (!cursor.Search("{")) return Fail(engine, __LINE__);
    if (!ReadSection(engine, cursor)) return Fail(engine, __LINE__);
    return engine;
}

bool ProcEng_AddProcedural(ProcEng* Engine, const char* BitmapName, const char* KindName, const char* Params) {
    if (!Engine) return false;
    if (!BitmapName) BitmapName = "";
    if (!KindName) KindName = "";
    if (!Params) Params = "";

    kvBitmap* bitmap = Engine->World ? kvWorld_FindBitmapByName(Engine->World, BitmapName) : nullptr;
    if (Engine->ProcCount + 1 >= ProcEng_MaxProcs) {
        Record(__LINE__, "ProcEng_AddProcedural:  Max procs.", BitmapName);
        return false;
    }
    ProcEngKind* kind = nullptr;
    for (std::int32_t i = 0; i < Engine->KindCount && i < ProcEng_MaxKinds; ++i) {
        if (Engine->Kinds[i].Table && EqualsIgnoreCase(Engine->Kinds[i].Table->Name, KindName)) {
            kind = &Engine->Kinds[i];
            break;
        }
    }
    if (!kind || !kind->Table->Create) {
        Record(__LINE__, "ProcEng_AddProcedural:  Table not found for procedural.", KindName);
        return false;
    }
    const ProcKindTable* table = kind->Table;
    void* instance = table->Create(&bitmap, Params);
    if (!instance) {
        char message[300];
        std::snprintf(message, sizeof message, " ProcEng_AddProcedural:  (%s)->Create failed", table->Name);
        Record(__LINE__, message, BitmapName);
        return false;
    }
    if (!bitmap) {
        Record(__LINE__, "ProcEng_AddProcedural: No Bitmap:", table->Name);
        if (table->Destroy) table->Destroy(instance);
        return false;
    }
    ProcEngSlot& slot = Engine->Procs[Engine->ProcCount];
    slot.Table = table;
    slot.Instance = instance;
    slot.Bitmap = bitmap;
    kvBitmap_CreateRef(bitmap);
    ++Engine->ProcCount;
    ++kind->Count;
    return true;
}

std::int32_t ProcEng_Animate(ProcEng* Engine, float Seconds) {
    if (!Engine) return 0;
    for (std::int32_t i = 0; i < Engine->ProcCount && i < ProcEng_MaxProcs; ++i) {
        ProcEngSlot& slot = Engine->Procs[i];
        if (!kvWorld_BitmapIsVisible(Engine->World, slot.Bitmap)) continue;
        if (!slot.Table->Animate || slot.Table->Animate(slot.Instance, Seconds) == 0) {
            Record(__LINE__, "ProcEng_Animate: pProc->Table->Animate failed", slot.Table->Name);
            return 0;
        }
    }
    return 1;
}

void ProcEng_Destroy(ProcEng** Engine) {
    if (!Engine || !*Engine) return;
    DestroySlots(*Engine);
    std::free(*Engine);
    *Engine = nullptr;
}
