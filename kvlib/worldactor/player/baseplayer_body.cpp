// The player's body: its model and textures from the appearance, the tint, the texture
// ids of the selectors both ways, and the item attachments.
#include <algorithm>
#include <cmath>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/actorfullmotionobject.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace {

// Indexed by the same bone numbers as restBones. The null entry names no bone, and the loop in
// UpdateModel skips it.
constexpr const char* baseplayer_body_RestBones[BASEPLAYER::BoneCount] = {
    "BIP01 HEAD", nullptr, "BIP01 SPINE3", "BIP01 SPINE", "BIP01 L CLAVICLE", "BIP01 R CLAVICLE"};
// The bones of the body's third part the item slots hang on.
constexpr const char* baseplayer_body_SlotBones[BASEPLAYER::AttachmentSlots] = {"HAIR", "GLASSES", "GLASSES", ""};

// Render flags of a body created without any.
constexpr std::int32_t baseplayer_body_SpawnFlags = 10;
// These two stand in when the body requests no flags and its spawn kind is neither 2 nor 4: this
// one with effects on, the next with them off.
constexpr std::int32_t baseplayer_body_EffectsFlags = 11;
constexpr std::int32_t baseplayer_body_PlainFlags = 8;

// The hue byte runs round a circle of 256 steps. This is a sixth of it, the next constant a third:
// a channel is full up to the first distance and gone from the second.
constexpr float baseplayer_body_HueStep = 42.666668f;
constexpr float baseplayer_body_HueHalf = 85.333336f;

// With no model for parts 1 and 2, model 0 covers the whole body, and its three texture lists
// serve the three parts. Both 0 and NoId count as no model here.
bool baseplayer_body_WholeBody(const std::array<std::uint16_t, 3>& models) {
    auto none = [](std::uint16_t id) { return id == 0 || id == BASEPLAYER::NoId; };
    return none(models[1]) && none(models[2]);
}

// The model textures' lists in part order.
const std::vector<std::int32_t>& baseplayer_body_List(const Def::ModelTexture& def, int part) {
    return part == 0 ? def.HeadTexturesOrModels : part == 1 ? def.TorsoTexturesOrModels : def.LegTexturesOrModels;
}

// An app-state value as a 16-bit id: what no id holds is none.
std::uint16_t baseplayer_body_Id(float value) {
    // Written as a negated comparison so that NaN is turned away along with negative values.
    // Fractions are cut off by the cast, so 12.7 becomes id 12.
    if (!(value >= 0.0f) || value > 65535.0f) return BASEPLAYER::NoId;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// ---- tint and texture ids

PLAYERTINT TintFromHue(BYTE hue, BYTE brightness) {
    // A larger byte gives a darker tint: 0 gives 1.0, 128 gives 0.5 and 255 gives about 0.004.
    const float c = 1.0f - static_cast<float>(brightness) / 256.0f;
    // Hue 0 means no colour at all, so the result is a plain grey: white at brightness 0, 127.5 in
    // each channel at 128.
    if (hue == 0) return PLAYERTINT{255.0f * c, 255.0f * c, 255.0f * c};
    float channel[3];
    // The offsets set the three channels a third of the circle apart, so the first peaks at hue 0,
    // the second at 171 and the third at 86.
    const int offsets[3] = {0, 85, 170};
    for (int i = 0; i < 3; ++i) {
        int x = hue + offsets[i];
        // One wrap is enough. Sums still above 128 afterwards reach at most 169, and those hues
        // lie 87 or more steps from the peak the other way round too, so the channel gets a base
        // of 0 either way.
        if (x > 128) x -= 256;
        const float d = std::fabs(static_cast<float>(x));
        float base = 0.0f;
        if (d < baseplayer_body_HueStep)
            base = 255.0f;
        else if (d < baseplayer_body_HueHalf)
            base = (2.0f - d / baseplayer_body_HueStep) * 255.0f;
        // Lifts the range from 0..255 to 56..255.2, so even a channel far from its peak keeps some
        // light. The small excess at the top is why the result is capped below.
        float value = base * 0.78125f + 56.0f;
        // 0.5 leaves the colour as it is; above it the value moves towards 255, below it towards
        // 0. Hue 64 with brightness 128 gives distances 64, 107 and 22, bases 127.5, 0 and 255,
        // and so a tint of about 155.6, 56 and 255.
        if (c > 0.5f)
            value += (255.0f - value) * (c - 0.5f) * 2.0f;
        else
            value -= value * (1.0f - 2.0f * c);
        channel[i] = std::min(value, 255.0f);
    }
    return PLAYERTINT{channel[0], channel[1], channel[2]};
}

std::array<std::uint16_t, 3> TextureIdsFromSelectors(const std::array<std::uint16_t, 3>& models,
                                                     const std::array<BYTE, 3>& selectors) {
    // Parts whose model or texture can't be found keep NoId, which UpdateModel takes as "keep the
    // bitmap the material has".
    std::array<std::uint16_t, 3> ids{BASEPLAYER::NoId, BASEPLAYER::NoId, BASEPLAYER::NoId};
    if (baseplayer_body_WholeBody(models)) {
        const Def::ModelTexture* def = FindModelTextureDef(models[0]);
        if (!def) return ids;
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::int32_t>& list = baseplayer_body_List(*def, i);
            // A selector past the end of a whole-body list gives no texture; it does not wrap as
            // it does for separate part models.
            if (selectors[i] < list.size()) ids[i] = static_cast<std::uint16_t>(list[selectors[i]]);
        }
        return ids;
    }
    for (int i = 0; i < 3; ++i) {
        const Def::ModelTexture* def = FindModelTextureDef(models[i]);
        // The empty list has to be skipped here, because the modulo below would divide by zero.
        if (!def || def->HeadTexturesOrModels.empty()) continue;
        const std::vector<std::int32_t>& list = def->HeadTexturesOrModels;
        // Selectors wrap round the list: with four textures, selector 6 picks entry 2. The way
        // back then answers 2, not 6.
        ids[i] = static_cast<std::uint16_t>(list[selectors[i] % list.size()]);
    }
    return ids;
}

// The way back mirrors the way there: a whole-body model's parts are found in the
// lists of that one model, else in each part model's first list.
std::array<BYTE, 3> SelectorsFromTextureIds(const std::array<std::uint16_t, 3>& models,
                                            const std::array<std::uint16_t, 3>& textureIds) {
    // A texture that isn't found leaves selector 0, which looks the same as a real match on the
    // first entry.
    std::array<BYTE, 3> selectors{0, 0, 0};
    const bool whole = baseplayer_body_WholeBody(models);
    for (int i = 0; i < 3; ++i) {
        const Def::ModelTexture* def = FindModelTextureDef(whole ? models[0] : models[i]);
        if (!def) continue;
        const std::vector<std::int32_t>& list = whole ? baseplayer_body_List(*def, i) : def->HeadTexturesOrModels;
        // The result is a byte, so entries from 256 on can't be expressed and aren't searched. Of
        // duplicate ids the first one wins.
        for (std::size_t k = 0; k < list.size() && k < 256; ++k) {
            // Narrowed to 16 bits just as on the way there, so that an id made from this entry
            // compares equal.
            if (static_cast<std::uint16_t>(list[k]) == textureIds[i]) {
                selectors[i] = static_cast<BYTE>(k);
                break;
            }
        }
    }
    return selectors;
}

// ---- the model

void BASEPLAYER::SetAppearance(const std::array<std::uint16_t, 3>& models, const std::array<BYTE, 3>& selectors,
                               const std::array<BYTE, 3>& hues, const std::array<BYTE, 3>& brightness) {
    appearance.modelIds = models;
    appearance.selectors = selectors;
    appearance.hues = hues;
    appearance.brightness = brightness;
    // The ids follow from models and selectors, so they are derived again on each change. Changing
    // either field without this step leaves UpdateModel with the old textures.
    appearance.textureIds = TextureIdsFromSelectors(models, selectors);
    if (appState) {
        BYTE blob[PLAYERAPPEARANCE::BlobSize];
        appearance.WriteBlob(blob);
        appState->SetBlob(PlayerApp::BlobAppearance, blob, sizeof blob);
    }
    // Nothing is built here. The flag stays set until UpdateModel has run.
    modelDirty = true;
}

void BASEPLAYER::ApplyAppearance() {
    if (!appState) return;
    const BYTE* blob = nullptr;
    WORD size = 0;
    appState->GetBlob(PlayerApp::BlobAppearance, &blob, &size);
    // A missing or short blob leaves the appearance as it was, but the speed and the item slots
    // below are still read.
    if (blob && size >= PLAYERAPPEARANCE::BlobSize) {
        PLAYERAPPEARANCE wanted = appearance;
        wanted.ReadBlob(std::span<const BYTE>(blob, size));
        if (EffectsOn()) {
            SetAppearance(wanted.modelIds, wanted.selectors, wanted.hues, wanted.brightness);
        } else {
            // Without effects UpdateModel puts on no textures, so the texture ids aren't derived
            // and the blob isn't written back to the app state.
            appearance.modelIds = wanted.modelIds;
            appearance.selectors = wanted.selectors;
            appearance.hues = wanted.hues;
            appearance.brightness = wanted.brightness;
            modelDirty = true;
        }
    }
    // The app state holds the speed in hundredths: 150 becomes 1.5.
    movementSpeed = appState->GetValue(PlayerApp::ValueMoveSpeed) / 100.0f;
    if (!EffectsOn()) return;
    for (int i = 0; i < HolsterSlots; ++i)
        SetHolster(i, baseplayer_body_Id(appState->GetValue(static_cast<BYTE>(PlayerApp::ValueHolster0 + i))));
    for (int i = 0; i < AttachmentSlots; ++i)
        SetItemAttachment(i,
                          baseplayer_body_Id(appState->GetValue(static_cast<BYTE>(PlayerApp::ValueAttachment0 + i))));
}

void BASEPLAYER::UpdateModel() {
    // With no body there is nothing to rebuild, and the request is dropped rather than kept for a
    // later body.
    if (!body) {
        modelDirty = false;
        return;
    }
    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    // The lookup runs only when the models change; on other rebuilds, such as a new tint, the
    // earlier fallback decision still holds. Only the first model is looked up.
    if (appearance.modelIds != currentModels) {
        currentModels = appearance.modelIds;
        modelFallback = false;
        if (actors && !actors->HasEntry(currentModels[0], ModelGroup)) {
            if (debugLevel >= 1) LogMessage("@WPlayer model not found: %i", currentModels[0]);
            modelFallback = true;
        }
    }

    // Read before the release and handed to CreateParts, so that a rebuild carries the requested
    // flags over. Only 0 is replaced by a default.
    std::int32_t flags = body->GetRequestedRenderFlags();
    if (flags == 0) {
        if (spawnKind == 2 || spawnKind == 4)
            flags = baseplayer_body_SpawnFlags;
        else
            flags = EffectsOn() ? baseplayer_body_EffectsFlags : baseplayer_body_PlainFlags;
    }
    body->Release();
    if (headAttachment) headAttachment->Release();
    // Parts 1 and 2 of a whole-body model are none either way.
    auto part = [](std::uint16_t model) { return model == NoId ? WORD{0} : WORD{model}; };
    const std::array<WORD, 3> models = modelFallback ? std::array<WORD, 3>{0, 0, 0}
                                                     : std::array<WORD, 3>{currentModels[0], part(currentModels[1]),
                                                                           part(currentModels[2])};
    const kvVector3 turned{-90.0f, 0.0f, 0.0f};
    body->CreateParts(models, ModelGroup, static_cast<BASEWORLDACTOR*>(this), flags, BodyWorldFlags,
                      ACTOROBJECT::PartLighting | ACTOROBJECT::PartShadow, ModelScale, position, turned);
    // The rebuild gives the body new part actors, so the base class has to be pointed at the new
    // first one.
    SetEngineActor(body->GetPartActor(0));

    kvVector3 low, high;
    // The eyes sit 10 units below the top of the model's box: a top of 180 gives 170. Without a
    // box the former height stays.
    if (body->GetResourceBoundingBox(low, high)) standingEyeHeight = high.Y - 10.0f;

    if (EffectsOn()) {
        // The motions are reset first so that the bones read next are in their rest pose. Die puts
        // these transforms back on the same bones.
        body->ResetMotions();
        kvTransform_SetIdentity(&restBones[BoneSpare]);
        if (bodyKind == 0) {
            for (int b = 0; b < BoneCount; ++b)
                if (baseplayer_body_RestBones[b]) body->GetBoneTransform(baseplayer_body_RestBones[b], restBones[b]);
        } else if (bodyKind == 3 || bodyKind == 4) {
            // Body kinds 3 and 4 have their one bone kept in the spine's entry; Die reads it from
            // there for the same kinds.
            body->GetBoneTransform("ARM", restBones[BoneSpine]);
        }

        TEXTURERSCMGR* textures = context->textureManager;
        // The new references are gathered here and the old ones given back only after the loop, so
        // a texture worn before and after the change is held throughout.
        std::array<HeldTexture, 3> held{};
        for (int i = 0; i < Parts; ++i) {
            kvBitmap* bitmap = nullptr;
            float red = 255.0f, green = 255.0f, blue = 255.0f;
            const std::uint16_t texture = appearance.textureIds[i];
            if (texture == NoId) {
                // Only the bitmap matters here; the colours read with it are replaced by the tint.
                // It is not marked as held, so ReleaseTextures won't give back a reference that
                // was not taken.
                if (!body->GetMaterial(i, &bitmap, &red, &green, &blue)) continue;
            } else if (textures) {
                bitmap = static_cast<kvBitmap*>(textures->GetRef(texture, TextureGroup));
                if (bitmap) {
                    held[i].held = true;
                    // The reference must be given back under the index and section where the
                    // manager files the bitmap, which need not be those asked for. The requested
                    // pair serves when the search finds nothing.
                    if (!textures->FindByResource(bitmap, &held[i].index, &held[i].section)) {
                        held[i].index = texture;
                        held[i].section = TextureGroup;
                    }
                }
            }
            const PLAYERTINT tint = TintFromHue(appearance.hues[i], appearance.brightness[i]);
            body->SetMaterial(i, bitmap, tint.red, tint.green, tint.blue);
        }
        ReleaseTextures();
        heldTextures = held;
        currentSelectors = appearance.selectors;
        currentHues = appearance.hues;
        currentTextures = appearance.textureIds;
    }
    modelDirty = false;
}

void BASEPLAYER::ReleaseTextures() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    for (HeldTexture& held : heldTextures) {
        if (held.held && textures) textures->ReleaseRef(held.index, held.section);
        // Each entry is cleared even without a manager, so a second call releases nothing twice.
        held = HeldTexture{};
    }
}

void BASEPLAYER::ReleaseModel() {
    // The weapon is put away first, while the body and the holsters still exist.
    HolsterWeapon(currentTime);
    body.reset();
    SetEngineActor(nullptr);
    for (auto& snapshot : snapshots) snapshot.reset();
    for (int i = 0; i < HolsterSlots; ++i) {
        holsters[i].reset();
        // Id and holder are cleared together, so that a later request for the same model builds it
        // afresh.
        holsterIds[i] = NoId;
    }
    for (int i = 0; i < AttachmentSlots; ++i) {
        attachments[i].reset();
        attachmentIds[i] = NoId;
    }
    ReleaseTextures();
    currentTextures.fill(NoId);
}

void BASEPLAYER::RecreateActors(kvWorld* world) {
    if (body) body->RecreateInWorld(world);
    for (auto& holder : holsters)
        if (holder) holder->RecreateInWorld(world);
    for (auto& holder : attachments)
        if (holder) holder->RecreateInWorld(world);
    // Recreating changes the body's actors, so the base class needs the first part's actor again.
    if (body) SetEngineActor(body->GetPartActor(0));
}

void BASEPLAYER::ShowActors(bool show) {
    // This covers the body alone; UpdateItemAttachments decides about the item attachments by
    // itself.
    if (body) body->SetActorsFlag(show ? 1 : 0);
}

void BASEPLAYER::SetAlpha(float value) {
    if (body) body->SetAlpha(value);
}

// ---- item attachments

ACTOROBJECT* BASEPLAYER::GetAttachment(int slot) const {
    return slot >= 0 && slot < AttachmentSlots ? attachments[slot].get() : nullptr;
}

std::uint16_t BASEPLAYER::GetAttachmentId(int slot) const {
    return slot >= 0 && slot < AttachmentSlots ? attachmentIds[slot] : NoId;
}

// 0xFFFF, the appearance's none, is no model either.
void BASEPLAYER::SetItemAttachment(int slot, std::uint16_t modelId) {
    if (slot < 0 || slot >= AttachmentSlots) return;
    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    // Id 0, NoId, an id without an entry and a missing manager all end the same way: the slot is
    // emptied. Passing 0 is therefore a way to take an item off.
    const bool known = modelId != 0 && modelId != NoId && actors && actors->HasEntry(modelId, ModelGroup);
    if (!known) {
        attachments[slot].reset();
        attachmentIds[slot] = NoId;
        return;
    }
    // ApplyAppearance sets each slot every time it runs, so an item already in place is kept
    // instead of being rebuilt.
    if (attachmentIds[slot] == modelId && attachments[slot]) return;
    attachments[slot].reset();
    // Held locally until Create succeeds. On failure the holder is freed on return and the slot
    // stays empty, with the old item already gone.
    auto holder = std::make_unique<ACTOROBJECT>(context);
    const std::int32_t flags = body ? body->GetRequestedRenderFlags() : 0;
    if (!holder->Create(modelId, ModelGroup, static_cast<BASEWORLDACTOR*>(this), flags, 0, 0, ModelScale, position,
                        kvVector3{0, 0, 0})) {
        attachmentIds[slot] = NoId;
        return;
    }
    attachments[slot] = std::move(holder);
    attachmentIds[slot] = modelId;
}

void BASEPLAYER::UpdateItemAttachments() {
    const std::int32_t flags = body ? body->GetRequestedRenderFlags() : 0;
    for (auto& holder : attachments)
        if (holder) holder->SetRenderFlags(flags);
    bool visible = !(GetTypeMask() & WATYPE_HIDDEN) && !(context && context->renderMode == 3);
    // A seated player's items show only if the rider does. The check comes second, so hidden
    // players don't reach it.
    if (visible && (moveFlags & MOVEFLAG_SEATED)) visible = IsRiderVisible();
    for (int slot = 0; slot < AttachmentSlots; ++slot) {
        ACTOROBJECT* holder = attachments[slot].get();
        if (!holder) continue;
        kvTransform bone;
        // The bone is looked up anew on each call, so an item whose bone is missing from the
        // current model is hidden and shows again once a model has it.
        if (!visible || !body || !body->FindPartBone(2, baseplayer_body_SlotBones[slot], bone)) {
            holder->SetActorsFlag(0);
            continue;
        }
        holder->SetActorsFlag(1);
        holder->Animate(bone, motionClock);
    }
}
