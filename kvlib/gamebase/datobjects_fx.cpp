// What the content records that show or sound something do to the world: decals,
// vegetation, sounds, range texts, sound zones, text decals and fog.
#include <cstring>

#include "definitions/actorrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/basedatobject.h"
#include "gamebase/basedatobject_local.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

namespace {

constexpr std::uint32_t datobjects_fx_DecalAnim = 65576;
constexpr std::uint32_t datobjects_fx_RangeText = 65578;
constexpr std::uint32_t datobjects_fx_DecalText = 65580;
constexpr std::uint32_t datobjects_fx_DecalQuaternion = 65581;
constexpr std::uint32_t datobjects_fx_DynamicFxController = 536;
// Bits 18 to 20, the same three that DatRangeFog fills from its zone number: zone 5 is 5 << 18, or
// 0x140000.
constexpr std::uint32_t datobjects_fx_ZoneBits = 7u << 18;
constexpr std::int32_t datobjects_fx_ModelContents = 2;
constexpr std::int32_t datobjects_fx_ZoneContents = 10;

// A placeholder that each viewer fills in: "%" and a capital letter.
bool datobjects_fx_HasPlaceholder(const char* text) {
    // Each search goes on just behind the last percent sign, so "100% of %N" fails at the first
    // sign and answers true at the second, while "%d" answers false. A sign at the very end is
    // harmless: the character after it is the terminator, which is no capital, and the next search
    // starts there and finds nothing.
    for (const char* at = std::strchr(text, '%'); at; at = std::strchr(at + 1, '%'))
        if (at[1] >= 'A' && at[1] <= 'Z') return true;
    return false;
}

}  // namespace

// A still decal goes straight to the world; an animated one goes out as an effect whose record
// points at the same decal description.
void DatDecalObject::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // HasEntry comes before GetRef below, so a texture reference is asked for only when the entry
    // exists and effects are on.
    if (!world || !basedatobject_EffectsOn(context) || !textures ||
        !textures->HasEntry(data.textureIndex, data.textureSection))
        return;
    WORLDMGR::DecalRecord decal{};
    // Position, normal and colour are handed over by address, the first two pointing into this
    // object's own data.
    decal.position = &data.position;
    decal.normal = &data.direction;
    decal.colour = &GetDatDecalColour(data.colourIndex).rgb;
    decal.halfWidth = data.halfWidth;
    decal.halfHeight = data.halfHeight;
    decal.angle = data.rotation;
    decal.texture = static_cast<kvBitmap*>(textures->GetRef(data.textureIndex, data.textureSection));
    decal.twoSided = data.twoSided;
    decal.alpha = data.alpha;
    decal.uStart = data.uStart;
    decal.vStart = data.vStart;
    decal.uSize = data.uSize;
    decal.vSize = data.vSize;
    // No frames means no animation, and the effect object is not needed.
    if (data.frameCount == 0) {
        world->AddDecal(WORLDMGR::DecalQuad, &decal, static_cast<std::int32_t>(sizeof decal));
        return;
    }
    // Bytes 0-7 hold the address of the decal, 8-11 the frame count and 12-15 the animation value.
    // The decal is a local, so the effect has to take what it needs from it before Apply returns.
    basedatobject_Record<16> record;
    record.Pointer(0, &decal);
    record.U32(8, data.frameCount);
    record.F32(12, data.animationValue);
    basedatobject_AddEffect(context, datobjects_fx_DecalAnim, record.Size, record.data());
}

// Plants either a sprite or a model: exactly one of bitmap and actor is set when the engine call
// at the end is reached, and any other kind leaves before it.
void DatVegetation::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world || !basedatobject_EffectsOn(context)) return;
    kvBitmap* bitmap = nullptr;
    kvActor* actor = nullptr;
    float height = data.height;
    if (data.kind == DatVegetationData::KindSprite) {
        if (context->textureManager)
            bitmap = static_cast<kvBitmap*>(context->textureManager->GetRef(data.index, data.section));
        if (!bitmap) return;
    } else if (data.kind == DatVegetationData::KindModel) {
        auto* definition = context->actorManager
                               ? static_cast<kvActor_Def*>(context->actorManager->GetRef(data.index, data.section))
                               : nullptr;
        actor = definition ? kvActor_Create(definition) : nullptr;
        // Covers a missing manager, a missing definition and a failed creation alike, so the world
        // is not given a null actor.
        if (!actor) return;
        world->AddEngineActor(actor, 1, 0);
        kvActor_SetUserData(actor, nullptr);
        // A model's height is a percentage, so 150 becomes 1.5; a sprite's height is passed on as
        // it stands.
        height /= 100.0f;
    } else {
        return;
    }
    kvWorld_AddVegetation(world->GetEngineWorld(), &data.position, data.size, height, data.density, bitmap, actor,
                          data.colour.data());
}

void DatSound::Apply() {
    if (!basedatobject_World(context)) return;
    // The volume is a percentage here and a factor in the sound effect: 80 becomes 0.8.
    basedatobject_AddEffect(context, CreateSoundFx(context, data.index, data.section, 1, &data.position, data.radius, 1,
                                                   data.volume / 100.0f, 1.0f));
}

void DatRangeText::Apply() {
    basedatobject_Record<24> record;
    record.Vector(0, data.position);
    // The second text goes in ahead of the first, at 12 and 16; keep that order, as the effect
    // tells the two apart by offset alone.
    record.U32(12, data.secondText);
    record.U32(16, data.firstText);
    record.F32(20, data.range);
    basedatobject_AddEffect(context, datobjects_fx_RangeText, record.Size, record.data());
}

void DatContentSound::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world || !basedatobject_EffectsOn(context)) return;
    kvContentsInfo contents{};
    // Zone 0 stands for a place outside every zone: it stays when the contents lookup fails or
    // none of the three zone bits is set there. Otherwise the whole contents word is passed on,
    // not just its zone bits.
    std::uint32_t zone = 0;
    if (basedatobject_ContentsAt(context, data.position, datobjects_fx_ZoneContents, &contents) &&
        (contents.Contents & datobjects_fx_ZoneBits))
        zone = contents.Contents;
    // The name at 16 is a pointer into this object's string, and the volume at 32 is turned from a
    // percentage into a factor, so 50 becomes 0.5.
    basedatobject_Record<AMBIENTCONTENTSOUND::ScriptRecordBytes> script;
    script.Vector(0, data.position);
    script.Pointer(16, names[0].c_str());
    script.F32(32, data.volume / 100.0f);
    script.F32(36, data.fadeTime);
    // The block holds only the address of the script bytes, which end with this call.
    AMBIENTCONTENTSOUND::RecordBlock block{zone, script.data()};
    world->ControlAmbientSound(9, static_cast<std::int32_t>(sizeof block), &block);
}

// Text without placeholders becomes a decal effect at once; text with one is the same for nobody
// in advance, so its finished record is handed to a controller object instead.
void DatTextDecal::Apply() {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!basedatobject_World(context) || !texts || !texts->HasEntry(data.textIndex, data.textSection)) return;
    const auto* text = static_cast<const char*>(texts->Peek(data.textIndex, data.textSection));
    // The placeholder search reads through this pointer, so null has to stop here even though the
    // entry exists.
    if (!text) return;
    basedatobject_Record<80> record;
    record.Vector(0, data.position);
    record.Vector(12, data.direction);
    // Floats stand 4 bytes apart from 24 on; four of them end at 40, where the next field begins.
    for (std::size_t i = 0; i < data.colour.size(); ++i) record.F32(24 + 4 * i, data.colour[i]);
    record.U8(40, data.value60);
    record.F32(44, data.value40);
    record.F32(48, data.halfWidth);
    record.F32(52, data.halfHeight);
    record.F32(56, data.value32);
    record.F32(60, data.value36);
    record.Pointer(64, text);
    record.U16(72, data.value66);
    if (datobjects_fx_HasPlaceholder(text)) {
        // The controller's record carries the decal record by address, not by value. Both are
        // locals, so the controller must copy the 80 bytes while it is being made.
        basedatobject_Record<16> controller;
        controller.U16(0, 1);
        controller.Pointer(8, record.data());
        basedatobject_Spawn(context, datobjects_fx_DynamicFxController, WORLDMGR::NewId, controller.Size,
                            controller.data());
        return;
    }
    basedatobject_AddEffect(context, datobjects_fx_DecalText, record.Size, record.data());
}

void DatRangeFog::Apply() {
    WORLDMGR* world = basedatobject_World(context);
    if (!world) return;
    const FOGSETTING setting{{data.red, data.green, data.blue, 255.0f},
                             data.fogStart, data.fogEnd, data.blendTime, data.centre};
    // The mask keeps the zone number within its three bits, so no other contents bit can be set: 3
    // gives 3 << 18, and 9 wraps to 1. The setting travels by address and lives only for this
    // call.
    FOGCONTROLLER::SphereBlock block{(data.zone & 7) << 18, &setting, data.radius};
    world->ControlFog(9, static_cast<std::int32_t>(sizeof block), &block);
}

void DatKVDecal::Apply() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!basedatobject_EffectsOn(context) || !textures || !textures->HasEntry(data.textureIndex, data.textureSection))
        return;
    // The encoded bytes are kept in a named local so that they outlast the call that reads them.
    const std::array<std::byte, DecalQuaternionData::Size> record = EncodeDatBlock(data);
    basedatobject_AddEffect(context, datobjects_fx_DecalQuaternion, static_cast<std::int32_t>(record.size()),
                            record.data());
}
