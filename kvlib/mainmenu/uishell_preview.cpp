// The appearance page, its pickers and the 3D previews of a character record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "mainmenu/uishell.h"
#include "mainmenu/uishell_builder.h"

namespace {

constexpr WORD uishell_preview_ActorGroup = 3;
constexpr WORD uishell_preview_TextureGroup = 5;
constexpr float uishell_preview_Pi = 3.14159265358979f;
constexpr float uishell_preview_Fov = 2.0f;
constexpr float uishell_preview_IdleLength = 1000.0f;  // without an "OIDLE" motion

const float uishell_preview_Countdown[4] = {150, 150, 150, 255};

float uishell_preview_Radians(float degrees) { return degrees * uishell_preview_Pi / 180.0f; }

GENMGR* uishell_preview_Manager(HOSTCONTEXT* context) { return context ? context->engineManager : nullptr; }

// The engine while a frame is open, else null: the views draw only inside a frame.
kvEngine* uishell_preview_DrawingEngine(HOSTCONTEXT* context) {
    GENMGR* manager = uishell_preview_Manager(context);
    if (!manager || manager->GetFrameState() != GENMGR_FrameOpen) return nullptr;
    return manager->GetEngine();
}

// The choice list of a part: models of head, torso and legs from row 2000 + 2c + g,
// hair and facial hair from row 1000 + 2c + g.
const std::vector<std::int32_t>* uishell_preview_ModelList(const CharRecord& record, int part) {
    // Rows come in pairs per class, with the female row one above the male one: class 2 and female
    // gives row 2005 for head, torso and legs, and row 1005 for hair and facial hair. Part 4 reads
    // the torso list of the 1000 row. The class is not checked here; a class without a row yields
    // null.
    if (!Def::HasDatabase() || part < 0 || part > 4) return nullptr;
    const std::int32_t g = record.female ? 1 : 0, c = record.characterClass;
    const Def::ModelTexture* row = FindModelTextureDef((part < 3 ? 2000 : 1000) + 2 * c + g);
    if (!row) return nullptr;
    switch (part) {
    case 0: return &row->HeadTexturesOrModels;
    case 1: return &row->TorsoTexturesOrModels;
    case 2: return &row->LegTexturesOrModels;
    case 3: return &row->HeadTexturesOrModels;
    default: return &row->TorsoTexturesOrModels;
    }
}

// A model's texture choices: the head list of the row named after the model.
const std::vector<std::int32_t>* uishell_preview_TextureList(std::int32_t modelId) {
    if (!Def::HasDatabase() || modelId < 0) return nullptr;
    const Def::ModelTexture* row = FindModelTextureDef(modelId);
    return row ? &row->HeadTexturesOrModels : nullptr;
}

// A missing list and an absent id both give -1, which the Select methods take as no choice.
std::int32_t uishell_preview_IndexOf(const std::vector<std::int32_t>* list, std::int32_t id) {
    if (!list) return -1;
    const auto at = std::find(list->begin(), list->end(), id);
    return at == list->end() ? -1 : std::int32_t(at - list->begin());
}

// Guards the WORD casts below: -1, the mark for nothing chosen, would otherwise turn into id
// 65535.
bool uishell_preview_Word(std::int32_t id) { return id >= 0 && id <= 0xFFFF; }

// (x, y) pairs by gender, then class: both halves alike.
constexpr float uishell_preview_SlotOffsets[2][4][2] = {
    {{-2.25f, -3.5f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, -2.0f}},
    {{-2.25f, -3.5f}, {-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, -2.0f}},
};

}  // namespace

// --- page 17

void CUIShell::BuildAppearancePage() {
    UIPageBuilder b(*this);
    b.Caption(806);
    turnAngle = 200.0f;
    smoothedTurn = 0.0f;
    b.Origin((ScreenWidth - 640) / 2, (ScreenHeight - 480) / 2 - 135);
    AddDarkBox(25, 130, 550, 620);

    b.Label(0, 751, 46, 143, uipalette::Grey102, true);
    b.Label(0, 752, 46, 253, uipalette::Grey102, true);
    b.Label(0, 753, 46, 324, uipalette::Grey102, true);

    // Both arrays are indexed by the same control state, so they must be edited together; entry 2
    // swaps the greys of entry 0.
    const UICOLOUR textColours[4] = {uipalette::Grey170, uipalette::Clear, uipalette::Grey51,
                                     uipalette::Grey170};
    const UICOLOUR fillColours[4] = {uipalette::Grey51, uipalette::Grey51, uipalette::Grey170,
                                     uipalette::Grey51};
    // The control receives the address of the text pointer so that it can take the buffer over and
    // clear the pointer. That is why the delete after the constructor frees only a text that was
    // not taken.
    auto textButton = [&](const char* name, int textId, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                          std::int32_t y1) {
        char* text = GetText(textId);
        auto* button = new CUIQuadStateTextControl(b.catalogue, &text, x0, y0, x1, y1, textColours, fillColours,
                                                   uipalette::Clear, nullptr, 0);
        delete[] text;  // null unless the control refused it
        button->SetName(name);
        button->AlignCenter();
        AddControl(button);
    };
    struct Row {
        std::int32_t y;
        int label;
        const char* previous;
        const char* next;
    };
    // The y values follow the three headings above: 155 to 215 belong to the head, 265 and 285 to
    // the torso, 335 and 355 to the legs.
    static constexpr Row rows[] = {
        {155, 817, "PrevHeadModel", "NextHeadModel"}, {175, 818, "PrevHeadTexture", "NextHeadTexture"},
        {195, 819, "PrevHair", "NextHair"},           {215, 820, "PrevFacialHair", "NextFacialHair"},
        {265, 817, "PrevBody", "NextBody"},           {285, 818, "PrevBodyTexture", "NextBodyTexture"},
        {335, 817, "PrevPants", "NextPants"},         {355, 818, "PrevPantsTexture", "NextPantsTexture"},
    };
    for (const Row& row : rows) {
        textButton(row.previous, 827, 50, row.y, 95, row.y + 11);
        b.Label(0, row.label, 130, row.y - 1, uipalette::Grey170, false)->AlignCenter();
        b.Box(95, row.y, 165, row.y + 11, uipalette::Grey51);
        textButton(row.next, 828, 165, row.y, 215, row.y + 11);
    }

    b.Box(225, 140, 540, 610, uipalette::Grey102);

    // Runs once for each time newAppearance is raised. It must come before the bars are built,
    // because they take their start values from zoomSlider and turnAngle. A later build of the
    // page keeps the player's zoom and loaded models.
    if (newAppearance && creating) {
        smoothedTurn = 0.0f;
        turnAngle = creating->female ? 200.0f : 150.0f;
        zoomSlider = 50.0f;
        previewViews[0].scale = 0.0f;  // the frame sets it from the zoom
        lengthKnown = 0;
        newAppearance = 0;
        RefreshPreview(*creating);
    }

    textButton("zoomout", 823, 230, 570, 300, 579);
    auto* zoomBar = new CUIScrollBarControl(b.catalogue, 300, 570, 465, 580, 80, uipalette::Grey51,
                                            uipalette::Grey51);
    zoomBar->SetName("zoomactor");
    zoomBar->SetValue(std::int32_t(zoomSlider));
    AddControl(zoomBar);
    textButton("zoomin", 824, 465, 570, 535, 579);
    textButton("turnleft", 825, 230, 590, 300, 599);
    auto* turnBar = new CUIScrollBarControl(b.catalogue, 300, 590, 465, 600, 72, uipalette::Grey51,
                                            uipalette::Grey51);
    turnBar->SetName("turnactor");
    // One bar step stands for five units of turnAngle, so 200 puts the bar at 40 and 150 puts it
    // at 30.
    turnBar->SetValue(std::int32_t(turnAngle / 5.0f));
    AddControl(turnBar);
    textButton("turnright", 826, 465, 590, 535, 599);

    b.ScreenOrigin();
    AddNavButtons(true, true, true);
    // The hints look the buttons up by name, so AddNavButtons has to run first.
    b.Hint(FindControl("next"), 808);
    b.Hint(FindControl("back"), 807);
    b.Hint(FindControl("exit"), 711);
    focusKey = "back";
}

// --- choosing models and textures

void CUIShell::SelectPartModel(CharRecord& record, int part, std::int32_t choice) {
    // Changes the model only. The new actor does not carry the record's textures yet, so a caller
    // has to follow up with SelectPartTexture, as RefreshPreview does. ReleasePart must run while
    // modelIds still holds the old id, which the next assignment overwrites.
    if (part < 0 || part > 4) return;
    ReleasePart(record, part);
    const std::vector<std::int32_t>* list = uishell_preview_ModelList(record, part);
    // A choice outside the list becomes model -1. LoadPartModel then creates nothing, and the
    // drawing loops skip a part without an actor.
    record.modelIds[part] =
        list && choice >= 0 && std::size_t(choice) < list->size() ? (*list)[std::size_t(choice)] : -1;
    LoadPartModel(record, part);
    // Makes DrawPreviewPart measure the motion again and restart its clock.
    if (part < 3) lengthKnown = 0;  // the idle motion may be another one now
    partChanged[part] = 0;
}

void CUIShell::SelectPartTexture(CharRecord& record, int texture, std::int32_t choice) {
    if (texture < 0 || texture > 2) return;
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // A non-null bitmap means that ApplyPartTexture took one reference under the current id. It is
    // given back under that same id, so this has to happen before textureIds changes.
    if (record.textures[texture] && textures && uishell_preview_Word(record.textureIds[texture]))
        textures->ReleaseRef(WORD(record.textureIds[texture]), uishell_preview_TextureGroup);
    record.textures[texture] = nullptr;
    record.textureIds[texture] = -1;

    const std::int32_t model = record.modelIds[texture];
    // Choice -1 or a missing model selects texture id 0, which passes the range check in
    // ApplyPartTexture. Any other choice outside the list leaves the id at -1, and no texture is
    // applied.
    if (choice == -1 || model < 0) {
        record.textureIds[texture] = 0;
    } else {
        const std::vector<std::int32_t>* list = uishell_preview_TextureList(model);
        if (list && choice >= 0 && std::size_t(choice) < list->size())
            record.textureIds[texture] = (*list)[std::size_t(choice)];
    }
    ApplyPartTexture(record, texture, texture, 0);
    // The head texture also covers material 1 of the torso. Both calls share the bitmap in
    // textures[0]: whichever call finds its actor first takes the reference, and the other reuses
    // it.
    if (texture == 0) ApplyPartTexture(record, 0, 1, 1);
}

// The reverse of the Select methods: it turns stored ids back into list positions. RefreshPreview
// works from these positions, so a record known only by its ids needs this call first. In a list
// of 7 and 9, id 9 gives choice 1. An id that is not listed gives -1.
void CUIShell::FindChoices(CharRecord& record) {
    for (int part = 0; part < 5; ++part)
        record.modelChoices[part] = uishell_preview_IndexOf(uishell_preview_ModelList(record, part), record.modelIds[part]);
    for (int t = 0; t < 3; ++t)
        record.textureChoices[t] =
            uishell_preview_IndexOf(uishell_preview_TextureList(record.modelIds[t]), record.textureIds[t]);
}

// All models load before the first texture. The texture lists depend on the model ids, and the
// head texture is also applied to the torso actor, which must be the new one by then.
void CUIShell::RefreshPreview(CharRecord& record) {
    for (int part = 0; part < 5; ++part) SelectPartModel(record, part, record.modelChoices[part]);
    for (int t = 0; t < 3; ++t) SelectPartTexture(record, t, record.textureChoices[t]);
}

// Returns false when there is no such entry to load. True does not promise an actor, since the
// definition or the actor may still have failed; test record.actors[part] for that. The definition
// is stored before the actor is created, so its reference stays on record even if creation fails.
bool CUIShell::LoadPartModel(CharRecord& record, int part) {
    if (part < 0 || part > 4) return false;
    const std::int32_t id = record.modelIds[part];
    if (part >= 3 && id < 0) return false;
    ACTORRSCMGR* resources = context ? context->actorManager : nullptr;
    if (!resources || !uishell_preview_Word(id) || !resources->HasEntry(WORD(id), uishell_preview_ActorGroup))
        return false;
    auto* definition = static_cast<kvActor_Def*>(resources->GetRef(WORD(id), uishell_preview_ActorGroup));
    record.definitions[part] = definition;
    if (!definition) return true;
    kvActor* actor = kvActor_Create(definition);
    if (!actor) {
        LogMessage("@WCUIShell : no preview actor for model %d", int(id));
        return true;
    }
    record.actors[part] = actor;

    if (part >= 3) {
        record.animationIndexes[part] = -1;
        record.animationDefinitions[part] = nullptr;
    } else {
        // The message buffer carries the question and the answer. Bytes 0 and 1 hold the model id,
        // low byte first, bytes 2 and 3 the group, and bytes 4 to 7 start as -1. Model 300 is sent
        // as 2C 01 03 00 FF FF FF FF. If nobody fills in the answer, it reads back as -1 and the
        // model's own definition supplies the motions.
        std::uint8_t ask[8] = {std::uint8_t(id & 0xFF), std::uint8_t(id >> 8), std::uint8_t(uishell_preview_ActorGroup), 0,
                               0xFF, 0xFF, 0xFF, 0xFF};
        resources->OnLocalMessage(ACTORRSCMGR::MsgMotionSource, sizeof ask, ask);
        std::int32_t answer;
        std::memcpy(&answer, ask + 4, sizeof answer);
        // The group is read back from the buffer rather than assumed, because the motions may lie
        // in another group than the model.
        const WORD group = WORD(ask[2] | ask[3] << 8);
        record.animationIndexes[part] = answer;
        record.animationDefinitions[part] = definition;
        if (answer != -1) {
            if (uishell_preview_Word(answer) && resources->HasEntry(WORD(answer), group)) {
                if (void* animation = resources->GetRef(WORD(answer), group)) record.animationDefinitions[part] = animation;
                else record.animationIndexes[part] = -1;  // nothing held to give back
            } else {
                LogMessage("@WACTOROBJECT : Index for Anims not Found, Index: %i, Section: %i\n\r", int(answer),
                           int(group));
            }
        }
    }

    WORLDMGR* menuWorld = context ? context->worldManager : nullptr;
    if (!menuWorld || !menuWorld->AddEngineActor(actor, 0, 0)) {
        // Outside a menu world it still gets what it needs to be drawn.
        if (world) kvActor_RenderPrep(actor, world);
    }
    return true;
}

// The texture slot and the actor part are separate arguments so that the head texture can go onto
// the torso. The bitmap is fetched only while the slot is empty, which keeps it at one reference
// however often it is applied. Materials count from 0, so an actor with one material ignores
// material 1.
void CUIShell::ApplyPartTexture(CharRecord& record, int texture, int actorPart, std::int32_t material) {
    if (texture < 0 || texture > 2 || actorPart < 0 || actorPart > 4) return;
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    const std::int32_t id = record.textureIds[texture];
    kvActor* actor = record.actors[actorPart];
    if (!textures || !actor || !uishell_preview_Word(id) || !textures->HasEntry(WORD(id), uishell_preview_TextureGroup))
        return;
    if (!record.textures[texture])
        record.textures[texture] = static_cast<kvBitmap*>(textures->GetRef(WORD(id), uishell_preview_TextureGroup));
    if (record.textures[texture] && material < kvActor_GetMaterialCount(actor))
        kvActor_SetMaterial(actor, material, record.textures[texture], 255.0f, 255.0f, 255.0f);
}

void CUIShell::ApplyHeadTextureToBody(CharRecord& record) {
    kvActor* body = record.actors[1];
    // Material 1 exists only from two materials on; leaving here also avoids fetching a bitmap
    // that could not be used.
    if (!body || kvActor_GetMaterialCount(body) <= 1) return;
    ApplyPartTexture(record, 0, 1, 1);
}

// --- drawing

void CUIShell::PlacePreviewActor(kvActor* actor, const PreviewView& view) {
    if (!actor) return;
    const float scale = view.scale * view.sizeFactor;
    kvActor_SetScale(actor, scale, scale, scale);
    kvTransform root;
    kvTransform_SetIdentity(&root);
    kvTransform_RotateX(&root, uishell_preview_Radians(-90.0f));
    // This pose serves the bounding box, which is measured from the posed actor, so it has to be
    // set first. The drawing code sets the final pose afterwards.
    kvActor_ClearPose(actor, &root);
    kvExtBox box;
    if (kvActor_GetDynamicAABoundingBox(actor, &box)) {
        kvActor_SetExtBox(actor, &box, nullptr);
        const float m = view.margin;
        const kvExtBox grown{{box.Mins.X - m, box.Mins.Y - m, box.Mins.Z - m},
                             {box.Maxs.X + m, box.Maxs.Y + m, box.Maxs.Z + m}};
        kvActor_SetRenderHintExtBox(actor, &grown, nullptr);
    }
    // The camera is created on the first call and shared by the large view and the slots. Creation
    // can fail, so callers test previewCamera after this call.
    if (!previewCamera) {
        // The rectangle is left, right, top, bottom with inclusive ends, while previewViewport
        // holds left, top, right, bottom with exclusive ends. At 640 by 480 they are 0, 639, 0,
        // 479 and 0, 0, 640, 480.
        const kvRect screen{0, ScreenWidth - 1, 0, ScreenHeight - 1};
        previewCamera = kvCamera_Create(uishell_preview_Fov, &screen);
        if (!previewCamera) return;
        kvCamera_SetZScale(previewCamera, view.zScale);
        previewViewport[0] = 0;
        previewViewport[1] = 0;
        previewViewport[2] = ScreenWidth;
        previewViewport[3] = ScreenHeight;
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(previewCamera, &identity);
    }
}

namespace {

// The camera at (0, 0, distance) over the preview viewport; a is the aspect correction
// (16/9 over the viewport's own).
float uishell_preview_Camera(kvCamera* camera, const std::int32_t* viewport, float distance) {
    kvTransform at;
    kvTransform_SetIdentity(&at);
    at.Translation = {0.0f, 0.0f, distance};
    kvCamera_SetTransform(camera, &at);
    const kvRect view{viewport[0], viewport[2] - 1, viewport[1], viewport[3] - 1};
    kvCamera_SetAttributes(camera, uishell_preview_Fov, &view);
    const float width = float(std::max(1, viewport[2] - viewport[0]));
    const float height = float(std::max(1, viewport[3] - viewport[1]));
    // A 640 by 480 viewport has a ratio of 1.333, so the result is 1.333; a 16:9 viewport gives 1.
    // Callers divide their offsets by it. The lower bound of 1 above keeps an empty viewport from
    // dividing by zero.
    return (16.0f / 9.0f) / (width / height);
}

}  // namespace

// PlacePreviewActor must have run before, since it creates the camera. The definition in animation
// may differ from the actor's own, because LoadPartModel can take the motions from another entry.
void CUIShell::DrawPreviewPart(std::int32_t x, std::int32_t y, kvActor* actor, const void* animation, float t) {
    kvEngine* engine = uishell_preview_DrawingEngine(context);
    // Without the shell's engine world the views have nowhere to draw.
    if (!previewCamera || !actor || !engine || !world) return;
    kvMotion* motion = kvActor_GetMotionByName(static_cast<const kvActor_Def*>(animation), "OIDLE");
    if (!motion) {
        motionLength = uishell_preview_IdleLength;
    } else if (!lengthKnown) {
        // Measured once and kept until lengthKnown is cleared, so the clock is not reset on every
        // frame.
        float start = 0.0f, end = 0.0f;
        kvMotion_GetTimeExtents(motion, &start, &end);
        motionLength = end - start;
        motionTime = 0.0f;
        lengthKnown = 1;
    }
    // Head, torso and legs share this clock, and each call moves it by a quarter of t. With t = 8,
    // the three calls of one frame add 6 in all.
    motionTime += t * 0.25f;
    if (motionLength > 0.0f) {
        // With a length of 1000, a time of 1003 wraps to 3. A time of 2500 becomes 1500 here and
        // 500 in the next step.
        if (motionTime >= motionLength) motionTime -= motionLength;
        // A stall longer than the motion must not leave it beyond its end.
        if (motionTime >= motionLength) motionTime = std::fmod(motionTime, motionLength);
    } else {
        // A motion without length has a single moment, and fmod must not be given a zero length.
        motionTime = 0.0f;
    }

    const float a = uishell_preview_Camera(previewCamera, previewViewport, 100.0f);
    kvVector3 d{0, 0, -1};
    // DrawPreview opens a view 410 pixels high, so 205 aims at its vertical middle. Only the Y
    // part of the direction is used.
    kvCamera_ScreenPointToDirection(previewCamera, x + 157, y + 205, &d);
    const float py = d.Y * 150.0f / a;

    kvTransform root;
    kvTransform_SetIdentity(&root);
    kvTransform_RotateX(&root, uishell_preview_Radians(-90.0f));
    kvTransform_RotateY(&root, uishell_preview_Radians(smoothedTurn + 180.0f));
    kvTransform_RotateZ(&root, 0.0f);
    // The camera stands at z = 100. With a = 4/3, zoom 1 puts the actor at z = 7.5 and zoom 0 at z
    // = -75, so zooming in brings it closer. It also lowers the actor by 35 units, which moves the
    // view toward its upper end. Assigned after the rotations, so that they cannot turn it.
    root.Translation = {8.0f, py + 35.0f * (1.0f - zoom) - 82.0f, (110.0f * zoom - 100.0f) / a};
    // Without an idle motion the actor stands in its rest pose at the same place.
    if (motion) kvActor_SetPose(actor, motion, motionTime, &root);
    else kvActor_ClearPose(actor, &root);
    kvActor_RenderImmediate(actor, engine, world, previewCamera);
}

namespace {

// Hair and facial hair sit on the head's bone of that name.
void uishell_preview_DrawAttached(kvEngine* engine, kvWorld* world, kvCamera* camera, const std::int32_t* viewport,
                                  float distance, kvActor* head, kvActor* part, const char* bone) {
    if (!head || !part || !world) return;
    uishell_preview_Camera(camera, viewport, distance);
    kvTransform at;
    // The head must already have been posed in this frame, or the part would follow an old
    // position. A head without that bone leaves the part undrawn.
    if (!kvActor_GetBoneTransform(head, bone, &at)) return;
    kvActor_ClearPose(part, &at);
    kvActor_RenderImmediate(part, engine, world, camera);
}

}  // namespace

void CUIShell::DrawPreview(float t) {
    kvEngine* engine = uishell_preview_DrawingEngine(context);
    if (!engine || !creating) return;
    const std::int32_t ox = (ScreenWidth - 640) / 2, oy = (ScreenHeight - 480) / 2;
    // The page's origin lies 135 higher than oy, so this area runs from 145 to 555 in page
    // coordinates, inside the frame box and above the zoom bar at 570.
    OpenPreviewDepth(float(ox + 230), float(oy + 10), float(ox + 535), float(oy + 420));
    FlushPreviewDepth();
    CharRecord& record = *creating;
    // The order matters: the head is part 0, and parts 3 and 4 read its bones.
    for (int part = 0; part < 5; ++part) {
        kvActor* actor = record.actors[part];
        if (!actor) continue;
        PlacePreviewActor(actor, previewViews[0]);
        if (part < 3) {
            DrawPreviewPart(ox + 230, oy + 10, actor, record.animationDefinitions[part], t);
        } else if (previewCamera) {
            uishell_preview_DrawAttached(engine, world, previewCamera, previewViewport, 100.0f, record.actors[0], actor,
                                         part == 3 ? "HAIR" : "GLASSES");
        }
    }
}

void CUIShell::DrawSlotPreview(std::int32_t x, std::int32_t y, int slot) {
    kvEngine* engine = uishell_preview_DrawingEngine(context);
    if (!engine || slot < 0 || slot > 3) return;
    OpenPreviewDepth(float(x + 2), float(y), float(x + 97), float(y + 86));
    FlushPreviewDepth();

    // Another 10 degrees are added when the root is built, so slots 0 to 3 end up at 30, 20, 10
    // and 0 degrees.
    const float turn = slot == 0 ? 20.0f : slot == 1 ? 10.0f : slot == 3 ? -10.0f : 0.0f;
    CharRecord& record = slots[std::size_t(slot)];

    if (slot == activeSlot) {
        FONTBITMAP* font = catalogue ? catalogue->GetFont(1) : nullptr;
        if (font && font->Attached) {
            char line[64];
            std::snprintf(line, sizeof line, "remaining active for %d secs", int(ActiveSeconds) - int(activeTime));
            font->Begin(FontMode, nullptr);
            font->DrawTextScaled("active player", float(x), float(y - 25), StatusDepth, 1.0f, 1.0f,
                                 uishell_preview_Countdown);
            font->DrawTextScaled(line, float(x), float(y - 15), StatusDepth, 1.0f, 1.0f, uishell_preview_Countdown);
            font->End();
        }
    }

    if (!record.name[0] || !world) return;
    // The offset table has four classes, so higher ones share the last entry: class 5 reads row 3.
    const int g = record.female ? 1 : 0, c = std::min<int>(record.characterClass, 3);
    const float dx = uishell_preview_SlotOffsets[g][c][0], dy = uishell_preview_SlotOffsets[g][c][1];
    for (int part = 0; part < 5; ++part) {
        kvActor* actor = record.actors[part];
        if (!actor) continue;
        PlacePreviewActor(actor, previewViews[1]);
        if (!previewCamera) continue;
        if (part >= 3) {
            uishell_preview_DrawAttached(engine, world, previewCamera, previewViewport, 200.0f, record.actors[0], actor,
                                         part == 3 ? "HAIR" : "GLASSES");
            continue;
        }
        const float a = uishell_preview_Camera(previewCamera, previewViewport, 200.0f);
        kvVector3 d{0, 0, -1};
        // The middle of the slot's view, which spans x + 2 to x + 97 and y to y + 86.
        kvCamera_ScreenPointToDirection(previewCamera, x + 50, y + 43, &d);
        // The point 150 units along the ray from the camera at z = 200, with the aspect correction
        // applied. Straight ahead with a = 4/3, its z is 200 - 112.5 = 87.5.
        const kvVector3 p{d.X * 150.0f / a, d.Y * 150.0f / a, 200.0f + d.Z * 150.0f / a};
        kvTransform root;
        kvTransform_SetIdentity(&root);
        kvTransform_RotateX(&root, uishell_preview_Radians(-90.0f));
        kvTransform_RotateY(&root, uishell_preview_Radians(turn + 10.0f));
        kvTransform_RotateZ(&root, 0.0f);
        root.Translation = {p.X - dx, p.Y - 79.0f - 6.0f * a - dy, p.Z};
        // Slots show the rest pose and leave the motion clock to the large view.
        kvActor_ClearPose(actor, &root);
        kvActor_RenderImmediate(actor, engine, world, previewCamera);
    }
}
