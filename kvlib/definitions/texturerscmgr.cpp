/*
 * Registers bitmap names with an optional alpha bitmap and builds the engine bitmap when a texture
 * is first wanted. The AddFile and AddFileAuto overloads funnel into one that creates the entry; a
 * numeric argument then replaces its param. GetRef and Peek go through Get, and Load reads,
 * combines and adds the bitmap to the engine. Unload undoes this in reverse and leaves the entry
 * ready for another Load.
 */
#include "definitions/texturerscmgr.h"

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"

namespace {

constexpr WORD TextureRscMgrBases[] = {0, 10000, 15000, 20000, 25000, 35000, 40000, 45000, 50000, 55000};
constexpr int TextureRscMgrBuckets = 256;
constexpr std::int32_t TextureRscMgrMipLevels = 4;

}  // namespace

TEXTURERSCMGR::TEXTURERSCMGR(HOSTCONTEXT* context)
    : BASERESOURCEMGR(context, TextureRscMgrBases, 10, TextureRscMgrBuckets) {}

// The entries are freed while this class's Unload can still be reached; in the base destructor
// virtual calls would no longer get here.
TEXTURERSCMGR::~TEXTURERSCMGR() { FreeAll(); }

WORD TEXTURERSCMGR::AddFileAuto(const char* name, const char* second, WORD section) {
    return AddFile(name, second, AutoIndex, section);
}

WORD TEXTURERSCMGR::AddFileAuto(const char* name, WORD section) { return AddFileAuto(name, nullptr, section); }

WORD TEXTURERSCMGR::AddFile(const char* name, const char* second, int count, const float* numbers, WORD index,
                            WORD section) {
    const WORD key = AddFile(name, second, index, section);
    // Only the first number is used. With a count of 0 or null numbers the param keeps the -1 set
    // when the entry was made.
    if (count > 0 && numbers) FindKey(key)->param = RscNumberToInt(numbers[0]);
    return key;
}

WORD TEXTURERSCMGR::AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) {
    return AddFile(name, nullptr, count, numbers, index, section);
}

WORD TEXTURERSCMGR::AddFile(const char* name, const char* second, WORD index, WORD section) {
    auto entry = NewEntry(name, index, section);
    entry->second = second ? second : "";
    entry->param = -1;
    return AddEntry(std::move(entry));
}

WORD TEXTURERSCMGR::AddFile(const char* name, WORD index, WORD section) {
    return AddFile(name, nullptr, index, section);
}

void TEXTURERSCMGR::SetWorld(kvWorld*) {}

bool TEXTURERSCMGR::ReleaseRef(WORD index, WORD section) {
    if (!EffectsOn()) return false;
    return BASERESOURCEMGR::ReleaseRef(index, section);
}

void* TEXTURERSCMGR::GetRef(WORD index, WORD section) { return Get(index, section, true); }

void* TEXTURERSCMGR::Peek(WORD index, WORD section) { return Get(index, section, false); }

void* TEXTURERSCMGR::Get(WORD index, WORD section, bool count) {
    if (!EffectsOn()) return nullptr;
    return ServeOrIndexZero(index, section, count, [](WORD missingIndex, WORD missingSection) {
        // The section is printed first: index 7 of section 2 is logged as (2, 7).
        LogMessage("@WTEXTURERSCMGR: Get Ref Failed : Index not found (%d, %d)", missingSection, missingIndex);
    });
}

bool TEXTURERSCMGR::Load(RSCENTRY* entry) {
    if (entry->loaded) return true;
    GENMGR* manager = context ? context->engineManager : nullptr;
    kvVFile* files = manager ? manager->GetFileSystem() : nullptr;
    // Without an engine nothing can be read; the attempt is logged like a missing file.
    bool fromLanguage = true;
    kvBitmap* bitmap = nullptr;
    if (files) {
        bitmap = kvBitmap_CreateFromFileName(files, InLanguageDirectory(entry->name.c_str()).c_str(), entry->param);
        if (!bitmap) {
            // Remembered so that the alpha bitmap is looked for in the language directory only
            // when the colour bitmap came from there.
            fromLanguage = false;
            bitmap = kvBitmap_CreateFromFileName(files, entry->name.c_str(), entry->param);
        }
    }
    if (!bitmap) {
        LogMessage("@WTEXTURERSCMGR:Bitmap File Open failed:%s", entry->name.c_str());
        return false;
    }
    if (!entry->second.empty()) {
        kvBitmap* alpha = nullptr;
        if (fromLanguage)
            alpha = kvBitmap_CreateFromFileName(files, InLanguageDirectory(entry->second.c_str()).c_str(), entry->param);
        // A localized bitmap may still use the common alpha file when the language directory has
        // none.
        if (!alpha) alpha = kvBitmap_CreateFromFileName(files, entry->second.c_str(), entry->param);
        // A named alpha bitmap is required: without it the texture fails as a whole, and the
        // bitmap already read has to be destroyed here because no entry owns it yet.
        if (!alpha) {
            LogMessage("@WTEXTURERSCMGR:Alpha Bitmap File Open failed:%s", entry->second.c_str());
            kvBitmap_Destroy(&bitmap);
            return false;
        }
        const bool attached = kvBitmap_SetAlpha(bitmap, alpha);
        // Destroyed whether or not it was attached, since it is needed only for the call above.
        kvBitmap_Destroy(&alpha);
        if (!attached) {
            LogMessage("@WTEXTURERSCMGR:Alpha Bitmap File Open failed:%s", entry->second.c_str());
            kvBitmap_Destroy(&bitmap);
            return false;
        }
    } else if (entry->param != 0 && !kvBitmap_SetMipCount(bitmap, TextureRscMgrMipLevels)) {
        // Reached only without an alpha bitmap and with a param other than 0; the default of -1
        // therefore asks for the mip levels, while 0 skips them.
        kvBitmap_Destroy(&bitmap);
        throw EXCEPTION("TEXTURERSCMGR : SetMipCount Failed");
    }
    if (!kvEngine_AddBitmap(manager->GetEngine(), bitmap, 2)) {
        kvBitmap_Destroy(&bitmap);
        throw EXCEPTION("TEXTURERSCMGR : Bitmap Add To Engine Failed");
    }
    // The entry takes the bitmap only after the engine has accepted it. Every earlier return or
    // throw leaves loaded false, so a later Load starts from the beginning.
    entry->resource = bitmap;
    entry->loaded = true;
    return true;
}

void TEXTURERSCMGR::Unload(RSCENTRY* entry) {
    if (!entry->loaded) return;
    auto* bitmap = static_cast<kvBitmap*>(entry->resource);
    GENMGR* manager = context ? context->engineManager : nullptr;
    // The engine has to let go of the bitmap before it is destroyed, or it would keep a pointer to
    // freed memory. Without a manager or engine the bitmap is still destroyed.
    if (manager && manager->GetEngine()) kvEngine_RemoveBitmap(manager->GetEngine(), bitmap);
    kvBitmap_Destroy(&bitmap);
    entry->resource = nullptr;
    entry->loaded = false;
}
