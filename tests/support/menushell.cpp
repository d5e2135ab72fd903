/*
 * Builds the world a start-menu shell test runs in and drives the shell through it. SetUp writes
 * an installation into a temporary folder, then makes the engine manager, host services, texts,
 * definitions, resource managers and a menu world, with raw pointers between them in context_ and
 * the host's context. Tests then set cursor, buttons or characters on the shell, and Frame moves
 * the fake clock and draws one frame whose pixels can be read back. The host, the draw state and
 * the config settings outlive a test, so TearDown unhooks or restores them, and it clears borrowed
 * pointers before their owners go.
 */
#include "tests/support/menushell.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/configmanager.h"
#include "host/inifile.h"
#include "host/rscfile.h"
#include "mainmenu/uicontrol_display.h"
#include "platform/testing_sound.h"
#include "platform/win32/window.h"
#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/ram.h"
#include "tests/support/actorfiles.h"
#include "tests/support/bmpfile.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/driverscene.h"
#include "tests/support/menupictures.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// WriteInstallation copies this font to Fonts/hint.ttf and throws when it can't, so the tests need
// it installed at this path.
constexpr const char* kMenuShellFontSource = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The id lists are quoted because they contain commas; unquoted, they would split into further
// columns.
const char* const kMenuShellSkills =
    "EntryId,Enabled,Name,ShortName,SubSkillIds\n"
    "1,1,\"Strength\",\"STR\",\"10,11,12,13\"\n"
    "2,1,\"Dexterity\",\"DEX\",\"20,21,22,23\"\n"
    "3,1,\"Constitution\",\"CON\",\"30,31,32,33\"\n"
    "4,1,\"Intelligence\",\"INT\",\"40,41,42,43\"\n"
    "5,1,\"Psi\",\"PSI\",\"50,51,52,53\"\n"
    "6,1,\"Extra\",\"EXT\",\"59\"\n";

// Puts a backslash before each quote and backslash, so a text can stand between quotes in
// Text.ini: say "hi" becomes say \"hi\".
std::string MenuShellEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// An 8 x 8 bottom-up 24-bit BMP of one colour.
std::string MenuShellSolidBmp(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::string bytes = testfiles::GreyBmp(8, 8, 0);
    // The pixels start at byte 54, after the 14-byte file header and 40-byte info header. A row is
    // 8 * 3 = 24 bytes, already a multiple of 4, so there is no padding and a plain step of 3
    // stays on pixel boundaries. BMP stores blue first.
    for (std::size_t at = 54; at + 2 < bytes.size(); at += 3) {
        bytes[at] = static_cast<char>(b);
        bytes[at + 1] = static_cast<char>(g);
        bytes[at + 2] = static_cast<char>(r);
    }
    return bytes;
}

// A named motion of one path ("root") from 0 to length, turning the root a little.
kvMotion* MenuShellMotion(const char* name, float length) {
    // The caller owns the returned motion and must destroy it; null means it could not be made.
    kvMotion* motion = kvMotion_Create(1);
    if (!motion) return nullptr;
    // Counts the terminating zero, which the memcpy below copies along with the name.
    const std::size_t size = std::strlen(name) + 1;
    motion->Name = static_cast<char*>(Ram_Alloc(static_cast<std::uint32_t>(size)));
    std::memcpy(motion->Name, name, size);
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    kvTransform key;
    kvTransform_SetIdentity(&key);
    // Both keyframes hold the same identity transform, so the path has a duration but leaves the
    // root where it is.
    kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, 0.0f, &key);
    kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, length, &key);
    kvMotion_AddPath(motion, path, "root", nullptr);
    // The local handle is given up only after the motion has been given the path.
    kvPath_Destroy(&path);
    return motion;
}

// The preview slab: two-sided, in the x-z plane, and a small second-material square on top.
actorwriter::Body MenuShellSlab(float halfWidth) {
    using namespace actorwriter;
    Body body;
    body.BoxMin = {-halfWidth, -1, -4000};
    body.BoxMax = {halfWidth, 1, 4000};
    Bone root;
    root.Name = "root";
    root.BoxMin = body.BoxMin;
    root.BoxMax = body.BoxMax;
    Bone hair;
    hair.Name = "HAIR";
    // Parent is an index into body.Bones, so root has to stay first in the list assigned below.
    hair.Parent = 0;
    hair.Attachment.Translation = {0, 0, 3000};
    Bone glasses;
    glasses.Name = "GLASSES";
    glasses.Parent = 0;
    glasses.Attachment.Translation = {0, 0, 2500};
    body.Bones = {root, hair, glasses};
    Material red;
    red.Name = "red";
    red.Red = 255;
    red.Green = 0;
    red.Blue = 0;
    Material yellow;
    yellow.Name = "yellow";
    yellow.Red = 255;
    yellow.Green = 255;
    yellow.Blue = 0;
    // The order gives the material numbers that the last argument of Face refers to: 0 red, 1
    // yellow.
    body.Materials = {red, yellow};
    Level level;
    // The square is half as wide as the slab: for a half width of 600 it spans x -300 to 300.
    const float w = halfWidth, s = 0.5f * halfWidth;
    // Vertices 0-3 are the slab at y 0. Vertices 4-7 are the square at y -2, off the slab's plane
    // so that the two don't compete for the same depth.
    level.Vertices = {Vertex(-w, 0, -4000, 0, 0, 0), Vertex(w, 0, -4000, 1, 0, 0), Vertex(w, 0, 4000, 1, 1, 0),
                      Vertex(-w, 0, 4000, 0, 1, 0),  Vertex(-s, -2, 3000, 0, 0, 0), Vertex(s, -2, 3000, 1, 0, 0),
                      Vertex(s, -2, 3800, 1, 1, 0),  Vertex(-s, -2, 3800, 0, 1, 0)};
    level.Normals = {Normal(0, -1, 0), Normal(0, 1, 0)};
    // Each triangle is listed twice, the second time with two corners swapped and the opposite
    // normal: 0, 1, 2 with normal 0 and 0, 2, 1 with normal 1. That makes the shape visible from
    // both sides.
    level.Faces = {Face(0, 1, 2, 0, 0, 0, 0), Face(0, 2, 3, 0, 0, 0, 0), Face(0, 2, 1, 1, 1, 1, 0),
                   Face(0, 3, 2, 1, 1, 1, 0), Face(4, 5, 6, 0, 0, 0, 1), Face(4, 6, 7, 0, 0, 0, 1),
                   Face(4, 6, 5, 1, 1, 1, 1), Face(4, 7, 6, 1, 1, 1, 1)};
    body.Levels = {level};
    return body;
}

}  // namespace

// --- the host

MenuHost& MenuHost::Get() {
    // Never deleted: its destructor ends the process.
    static MenuHost* host = [] {
        // Runs once, at the first Get, even when threads race for it. Later tests in the process
        // get the same host, with whatever was left in it.
        auto* made = new MenuHost();
        g_ConstructingHost = nullptr;  // the bare constructor announces itself
        return made;
    }();
    return *host;
}

// Records the message first, then answers; except for the input manager request, the answer is
// false, whatever the message.
bool MenuHost::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    {
        // The inner block releases the lock before the base class is called. The mutex is not
        // recursive, so a message sent back from there would otherwise deadlock.
        std::lock_guard<std::mutex> hold(lock_);
        MenuHostMessage message{id, size, {}};
        // A null pointer or zero size leaves the copy empty, but the message keeps the size it was
        // sent with: null with size 8 is recorded as size 8 and no bytes.
        if (data && size > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            message.data.assign(bytes, bytes + size);
        }
        messages_.push_back(std::move(message));
    }
    if (id == HostMessage::GetInputManager) return BASEHOST::Receive(id, size, data);
    return false;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on sending.
std::vector<MenuHostMessage> MenuHost::Messages() const {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

int MenuHost::Count(std::uint32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    return int(std::count_if(messages_.begin(), messages_.end(), [&](const MenuHostMessage& m) { return m.id == id; }));
}

void MenuHost::ClearMessages() {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.clear();
}

// --- the clock

void MenuClock::Sleep(std::uint32_t milliseconds) {
    // The owner is the thread that constructed the clock, which is the one running the test.
    if (std::this_thread::get_id() == owner_) {
        FakeClock::Sleep(milliseconds);
        return;
    }
    // The requested length is not kept: a worker asking for 500 ms sleeps about 1 ms, and one
    // asking for 0 just yields its turn.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else std::this_thread::yield();
}

// --- the fixture

MenuShellTest::MenuShellTest()
    : ManagerWindowTest("Kelvara Menu Shell Test", MenuWidth, MenuHeight),
      configEnv_("XDG_CONFIG_HOME", config_.path().c_str()) {
    // Filled in the constructor so that a derived fixture's constructor can already change entries
    // with WriteTexts before SetUp writes the file. Both ends of this range are included.
    for (int id = MenuFirstText; id <= MenuLastText; ++id) group5_[id] = "T" + std::to_string(id);
    for (int id = 200; id < 300; ++id) group5_[id] = "K" + std::to_string(id);
    group9_ = {{0, "3"}, {1, "Hint one"}, {2, "Hint two"}, {3, "Hint three"}};
}

MenuShellTest::~MenuShellTest() = default;

void MenuShellTest::SetUp() {
    // Set before anything can fail, so that TearDown also cleans up after a SetUp that stopped
    // halfway.
    setUp_ = true;
    ManagerWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // for here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetSearchFolders({}));
    ShowWindow(window_, SW_SHOW);
    pt::ResetSoundTesting();
    pt::UseDummySoundOutput(true, 22050);
    ASSERT_NO_THROW(WriteInstallation());

    const std::string display = FirstDisplay();
    ASSERT_FALSE(display.empty());
    // Frames reach the back buffer as drawn (no gamma, sRGB, HDR or emissive scale);
    // the display ramp stays, as Shown has it.
    for (const char* key : {"engine.gamma", "engine.srgb", "engine.hdr", "engine.emi"})
        if (ConfigImpl* setting = GetConfigManager()->Find(key))
            savedSettings_.emplace_back(setting, *setting->GetValueText());
    // Written before the manager is constructed. The previous values were saved just above, and
    // TearDown puts them back, because the config manager outlives the test.
    testfiles::WriteFile(logs_ / "kelvara.yaml",
                         "engine:\n  gamma: 1.0\n  srgb: false\n  hdr: 0\n  emi: 1\n  window:\n    display: \"" + display +
                             "\"\n    width: " + std::to_string(MenuWidth) + "\n    height: " +
                             std::to_string(MenuHeight) + "\n    mode: windowed\n");
    // The constructor reports through this flag; the test goes on only if it is still 0.
    BYTE flag = 0;
    manager_.emplace(window_, &context_, &flag);
    ASSERT_EQ(flag, 0);
    ASSERT_EQ(ScreenWidth, MenuWidth);
    ASSERT_EQ(ScreenHeight, MenuHeight);
    // Pops until nothing is left, so that draw states pushed by an earlier test don't carry over.
    while (kvDraw_PopState()) {
    }
    GFXUTIL_ResetClipRect();
    CUIPBoxControl::ResetMorph();

    MenuHost& host = Host();
    host.ClearMessages();
    // The host has a context of its own, separate from context_, so the manager is entered in
    // both.
    host.context.engineManager = &*manager_;
    // Made before the input manager, which is given a raw pointer to it; TearDown resets the input
    // manager while this owner still exists.
    inputOwner_ = std::make_unique<INPUTOWNER>();
    ASSERT_NO_THROW(host.inputMgr = std::make_unique<INPUTMGR>(inputOwner_.get()));
    host.factionTable = std::make_unique<FACTIONTABLE>(&context_);

    context_.host = &host;
    context_.engineManager = &*manager_;
    context_.console = &console_;
    texts_ = std::make_unique<TEXTRSCMGR>(&context_);
    texts_->SetLastInChain();
    ASSERT_TRUE(texts_->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    // Both entries borrow the same object; texts_ owns it.
    context_.texts = context_.englishTexts = texts_.get();
    ASSERT_NO_THROW(Def::CreateDatabase());

    context_.effectsOn = 1;
    actors_ = std::make_unique<ACTORRSCMGR>(&context_);
    textures_ = std::make_unique<TEXTURERSCMGR>(&context_);
    context_.actorManager = actors_.get();
    context_.textureManager = textures_.get();
    // A world client's HUD is not made without its crosshair and its cursor sheet.
    testfiles::WriteFile(logs_.path() / "gfx" / "misc" / "crosshair.bmp", MenuShellSolidBmp(255, 255, 255));
    // One white picture is registered under both numbers.
    textures_->AddFile(".\\gfx\\misc\\crosshair.bmp", 686, 3);
    textures_->AddFile(".\\gfx\\misc\\crosshair.bmp", 652, 3);
    // Comes after the resource managers and the crosshair pictures, so that context_ already
    // offers them when the world is made.
    ASSERT_NO_THROW(menuWorld_ = std::make_unique<WORLDMGR>(&context_, nullptr, nullptr, 0));
    context_.worldManager = menuWorld_.get();
}

void MenuShellTest::UsePreviewModels() {
    const fs::path folder = logs_.path();
    struct Model {
        const char* file;
        WORD index;
        float motionSource;  // -1: its own
        float halfWidth;
        const char* motion;
        float length;
    };
    // Models 12, 20 and 30 name 60 as their motion source before the loop has added it, and 13
    // names 99, which is never added.
    const Model models[] = {
        {"head10", 10, -1, 600, "OIDLE", 4}, {"head11", 11, -1, 600, nullptr, 0}, {"head12", 12, 60, 600, nullptr, 0},
        {"head13", 13, 99, 600, nullptr, 0}, {"body20", 20, 60, 600, nullptr, 0}, {"body21", 21, -1, 600, nullptr, 0},
        {"legs30", 30, 60, 600, nullptr, 0}, {"hair40", 40, -1, 600, nullptr, 0}, {"beard50", 50, -1, 600, nullptr, 0},
        {"anims60", 60, -1, 100, "OIDLE", 4},
    };
    for (const Model& model : models) {
        std::vector<const kvMotion*> motions;
        kvMotion* motion = model.motion ? MenuShellMotion(model.motion, model.length) : nullptr;
        if (motion) motions.push_back(motion);
        const std::string file = std::string("models/preview/") + model.file + ".act";
        fs::create_directories(folder / "models" / "preview");
        // motions holds just a raw pointer, so the motion may be destroyed only after the file is
        // written.
        actorwriter::WriteActorFile(actorfiles::ActorWith(MenuShellSlab(model.halfWidth), motions), folder / file);
        kvMotion_Destroy(&motion);
        // The same file as a relative backslash name: head10 becomes .\models\preview\head10.act.
        const std::string name = std::string(".\\models\\preview\\") + model.file + ".act";
        actors_->AddFile(name.c_str(), 1, &model.motionSource, model.index, 3);
    }
    struct Texture {
        const char* file;
        WORD index;
        std::uint8_t r, g, b;
    };
    const Texture textures[] = {{"green", 500, 0, 255, 0}, {"blue", 501, 0, 0, 255}, {"white", 502, 255, 255, 255}};
    for (const Texture& texture : textures) {
        testfiles::WriteFile(folder / "gfx" / "preview" / (std::string(texture.file) + ".bmp"),
                             MenuShellSolidBmp(texture.r, texture.g, texture.b));
        const std::string name = std::string(".\\gfx\\preview\\") + texture.file + ".bmp";
        textures_->AddFile(name.c_str(), texture.index, 5);
    }
    // SetUp has already made the database from the header-only table, so the new rows count only
    // after the reload.
    WriteTable("ModelTextures.csv", PreviewModelTextures());
    ReloadDefinitions();
}

// The same columns serve two kinds of row. Rows from 1000 and 2000 list model numbers, while rows
// 10 to 30 are keyed by a model number and list its textures in the first column.
std::string MenuShellTest::PreviewModelTextures() {
    std::string table = "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n";
    for (int row = 1000; row < 1008; ++row) table += std::to_string(row) + ",1,\"40\",\"50\",\"\"\n";
    for (int row = 2000; row < 2008; ++row) table += std::to_string(row) + ",1,\"10,11,12,13\",\"20,21\",\"30\"\n";
    table +=
        "10,1,\"500,501\",\"\",\"\"\n"
        "11,1,\"501\",\"\",\"\"\n"
        "20,1,\"500,502\",\"\",\"\"\n"
        "21,1,\"502\",\"\",\"\"\n"
        "30,1,\"501\",\"\",\"\"\n";
    return table;
}

void MenuShellTest::MakeCharacter(CharRecord& record, const char* name, std::uint8_t characterClass,
                                  std::uint8_t female) {
    // Clears the whole record first, so fields not set below don't keep values from an earlier
    // use.
    CUIShell::ClearCharRecord(record);
    // Cuts a name that is too long to fit and still ends it with a zero.
    std::snprintf(record.name, sizeof record.name, "%s", name);
    record.characterClass = characterClass;
    record.female = female;
    const std::int32_t models[5] = {10, 20, 30, 40, 50};
    // Each texture is one that PreviewModelTextures lists for its model: head 10 has 500 and 501,
    // body 20 has 500 and 502, legs 30 have just 501.
    const std::int32_t textures[3] = {500, 500, 501};
    for (int p = 0; p < 5; ++p) record.modelIds[p] = models[p];
    for (int t = 0; t < 3; ++t) record.textureIds[t] = textures[t];
}

void MenuShellTest::TearDown() {
    // Without a started SetUp there is nothing to undo.
    if (!setUp_) return;
    // A test that stopped early leaves them; freed while their engine is still there.
    if (manager_) {
        if (music_ != nullptr) {
            manager_->StopMusic(music_);
            manager_->FreeMusic(music_);
        }
        if (sample_ != 0) manager_->FreeSound(sample_);
    }
    music_ = nullptr;
    sample_ = 0;
    peer_.reset();
    components_.reset();
    // Here and below, the borrowed pointer in context_ is cleared before its owner is reset, so no
    // destructor finds a dangling one.
    context_.worldManager = nullptr;
    menuWorld_.reset();
    context_.actorManager = nullptr;
    context_.textureManager = nullptr;
    actors_.reset();
    textures_.reset();
    Def::DestroyDatabase();
    context_.texts = context_.englishTexts = nullptr;
    texts_.reset();
    MenuHost& host = Host();
    // Its destructor writes "ini\keys.ini": while the folder is still there.
    host.inputMgr.reset();
    host.factionTable.reset();
    // The host lives on after this fixture, so it must not keep the address of the manager
    // destroyed just below.
    host.context.engineManager = nullptr;
    host.ClearMessages();
    manager_.reset();
    // Done once the manager is gone, so a running engine does not see the values change.
    for (const auto& [setting, text] : savedSettings_) setting->SetText(text);
    const RECT none{0, 0, 0, 0};
    // The clip rectangle and alpha scale are set through free functions rather than on an object
    // of the fixture, so they are put back by hand for the next test.
    GFXUTIL_SetClipRect(&none);
    GFXUTIL_SetAlphaScale(0.0f);
    ManagerWindowTest::TearDown();
    pt::ResetSoundTesting();
}

// Writes one block per group, ids ascending as the maps keep them, with lines such as set 400
// "T400" ;
std::string MenuShellTest::TextFile() const {
    std::string text = "MENU\n";
    for (const auto& [id, line] : group5_) text += "set " + std::to_string(id) + " \"" + MenuShellEscape(line) + "\" ;\n";
    text += "\nHINTOFTHEDAY\n";
    for (const auto& [id, line] : group9_) text += "set " + std::to_string(id) + " \"" + MenuShellEscape(line) + "\" ;\n";
    return text;
}

void MenuShellTest::WriteInstallation() {
    const fs::path folder = logs_.path();
    // Has to come first: it creates the Fonts folder, and copy_file below does not make missing
    // folders.
    WriteMenuPictures(folder);
    std::error_code error;
    fs::copy_file(kMenuShellFontSource, folder / "Fonts" / "hint.ttf", fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error(std::string("cannot copy the hint font: ") + error.message());
    WriteHintIni("R=180\nG=240\nB=200\nA=255\nFixedBox=1\n", "SIZE=14\nFILE=.\\Fonts\\hint.ttf\n");
    testfiles::WriteFile(folder / "Language" / "en" / "Text.ini", TextFile());
    testfiles::WriteFile(folder / "ini" / "keys.def", "bind \"W\" \"Forward\"\nbind \"S\" \"Back\"\n");

    const fs::path definitions = folder / "definitions";
    // Writes a header line for each table; the WriteTable calls below then replace some of them,
    // so the order matters.
    testfiles::WriteHeaderOnlyDefinitions(definitions);
    WriteTable("Skills.csv", kMenuShellSkills);
    WriteTable("Professions.csv", MenuProfessions);
    WriteTable("ProfessionSubSkillStats.csv", "EntryId,Enabled,Id,DefaultValue\n10,1,10,3\n10,1,11,5\n");
    WriteTable("WorldInfo.csv",
               "EntryId,Enabled,Name,DatPathOverride,MusicSet,SkyActorIndex,SkyActorSection,SkyStartRotation,Flags,Type\n"
               "1,1,\"Testworld\",,0,0,0,\"0,0,0\",0,0\n"
               "2,1,\"\",,0,0,0,\"0,0,0\",0,0\n");
    WriteTable("Factions.csv",
               "EntryId,Enabled,Name,StartValue,Affected\n"
               "1,1,\"Tigers\",10,1\n2,1,\"Hidden\",0,1\n3,1,\"Lions\",5,1\n4,1,\"\",5,1\n5,1,\"Neutral\",5,0\n");
    WriteTable("GameplaySettings.csv", "EntryId,Enabled,Name,Value\n5,1,\"CharSlots\",4\n");
}

// Merges into the stored texts: a given id is added or replaced, the others stay. Before SetUp
// that is enough; afterwards the file is rewritten and the text manager rebuilt.
void MenuShellTest::WriteTexts(const std::map<int, std::string>& group5, const std::map<int, std::string>& group9) {
    for (const auto& [id, text] : group5) group5_[id] = text;
    for (const auto& [id, text] : group9) group9_[id] = text;
    if (setUp_) {
        testfiles::WriteFile(logs_ / "Language" / "en" / "Text.ini", TextFile());
        // Cleared first, because the assignment below builds the new manager and then frees the
        // old one that these still point to.
        context_.texts = context_.englishTexts = nullptr;
        texts_ = std::make_unique<TEXTRSCMGR>(&context_);
        texts_->SetLastInChain();
        ASSERT_TRUE(texts_->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context_.texts = context_.englishTexts = texts_.get();
    }
}

// Replaces both files whole, so a key left out of the arguments is absent rather than kept from
// before.
void MenuShellTest::WriteHintIni(const std::string& ifaceLines, const std::string& fontLines) {
    testfiles::WriteFile(logs_ / "ini" / "iface.ini", "[HINTOFTHEDAY]\n" + ifaceLines);
    testfiles::WriteFile(logs_ / "ini" / "font.ini", "[HINTOFTHEDAY]\n" + fontLines);
}

void MenuShellTest::WriteTable(const std::string& file, const std::string& text) {
    testfiles::WriteFile(logs_ / "definitions" / file, text);
}

void MenuShellTest::ReloadDefinitions() { ASSERT_NO_THROW(Def::CreateDatabase()); }

std::unique_ptr<CUIShell> MenuShellTest::MakeShell(MAINMENUDEF* owner) {
    // The shell gets the addresses of the fixture's slots, so TearDown can free a sound the shell
    // leaves there. It also means a shell must not outlive the fixture.
    return std::make_unique<CUIShell>(&context_, owner, &music_, &sample_);
}

void MenuShellTest::Frame(CUIShell& shell, float dt) {
    // Rounds to whole milliseconds, so 0.05 s moves the clock by 50. A negative dt leaves the
    // clock still, though the shell receives it unchanged.
    clock_.AdvanceMs(std::uint32_t(std::lround(std::max(0.0f, dt) * 1000.0f)));
    manager_->BeginFrame(nullptr, 0);
    ASSERT_EQ(manager_->GetFrameState(), GENMGR_FrameOpen);
    shell.Frame(dt);
    manager_->EndFrame();
}

void MenuShellTest::Frames(CUIShell& shell, int count, float dt) {
    for (int i = 0; i < count; ++i) Frame(shell, dt);
}

void MenuShellTest::Settle(CUIShell& shell) {
    // The limit of 20 frames, one second at the default step, keeps a box that never finishes
    // opening from hanging the test. A morph of 0.2 s needs about four.
    for (int i = 0; i < 20 && CUIPBoxControl::GetMorphProgress() < 1.0f; ++i) Frame(shell);
    // One more frame, so that the picture read back was drawn with the morph complete.
    Frame(shell);
}

void MenuShellTest::MoveTo(CUIShell& shell, int x, int y) {
    // Sets the shell's cursor directly; nothing reacts until the next Frame.
    shell.cursorX = float(x);
    shell.cursorY = float(y);
}

void MenuShellTest::SetButtons(CUIShell& shell, std::int32_t bits) {
    // Both buttons are set by each call, so a bit left out releases that button: 1 after 3 keeps
    // the primary and lets go of the secondary.
    shell.buttonA = (bits & 1) ? 128.0f : 0.0f;
    shell.buttonB = (bits & 2) ? 128.0f : 0.0f;
}

void MenuShellTest::Click(CUIShell& shell, int x, int y) {
    MoveTo(shell, x, y);
    // Press and release need a frame each; without one in between, the shell would never see the
    // button down. A click therefore takes 100 ms of test time.
    SetButtons(shell, 1);
    Frame(shell);
    SetButtons(shell, 0);
    Frame(shell);
}

void MenuShellTest::Type(CUIShell& shell, const char* text) {
    // The cast keeps bytes above 127 positive where char is signed: 0xE4 arrives as 228, not -28.
    // No frame runs between characters.
    for (const char* p = text; *p; ++p) shell.OnTypedChar(static_cast<unsigned char>(*p));
}

Rgb MenuShellTest::Pixel(int x, int y) {
    const std::vector<std::uint32_t> pixel = ReadFramePixels(x, y, 1, 1);
    EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
    // An empty read has already failed the test above; black is returned so that the code can go
    // on. The value holds red in bits 16-23, green in 8-15 and blue in 0-7: 0xC82828 gives 200,
    // 40, 40.
    const std::uint32_t p = pixel.empty() ? 0 : pixel[0];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

std::vector<Rgb> MenuShellTest::Pixels(int x, int y, int width, int height) {
    std::vector<Rgb> out;
    for (std::uint32_t p : ReadFramePixels(x, y, width, height))
        out.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
    // A short read is reported as a failure, but what was read is still returned, so check the
    // size before indexing far into it.
    EXPECT_EQ(out.size(), std::size_t(width * height)) << x << "," << y;
    return out;
}

bool MenuShellTest::Near(Rgb a, Rgb b, int tolerance) {
    // Each channel is compared on its own and the tolerance itself still passes: with 3, a
    // difference of 3 in all three channels is near.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Rgb MenuShellTest::Shown(Rgb c) {
    // Stretches contrast by 1.2 around the middle, 127.5, then rounds and clamps: 64 becomes 51,
    // 250 becomes 255 and 10 becomes 0. Colours near either end can thus become equal on the
    // screen.
    auto ramp = [](int v) { return std::clamp(int(std::lround((v - 127.5) * 1.2 + 127.5)), 0, 255); };
    return {ramp(c.r), ramp(c.g), ramp(c.b)};
}

LoginPeer& MenuShellTest::StartLoginPeer(LoginPeerOptions options) {
    // Replaces a peer started earlier, so a reference returned before is no longer valid; the new
    // one lasts until the next call or TearDown.
    peer_ = std::make_unique<LoginPeer>(std::move(options));
    EXPECT_TRUE(peer_->IsListening());
    // The port is known only once the peer exists, so the address is written here; call this
    // before the shell starts a login.
    SetIniValue("NETBASEIP", "127.0.0.1:" + std::to_string(peer_->Port()));
    return *peer_;
}

}  // namespace testsupport
