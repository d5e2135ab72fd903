// The host's start-up (constructor) and orderly end (destructor).
#include "host/basehost.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/paths.h"
#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/ram.h"
#include "engine/World/world.h"
#include "fx/fxscriptmgr.h"
#include "gamebase/componentfactory.h"
#include "host/configmanager.h"
#include "host/console.h"
#include "host/controller.h"
#include "host/devsettings.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/logfile.h"
#include "host/rscfile.h"
#include "host/splash.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "mainmenu/mainmenuproxy.h"
#include "net/gamenetmgr.h"
#include "platform/win32/cursor.h"
#include "platform/win32/kernel.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"
#include "platform/win32/user.h"
#include "scripts/scriptmgr.h"

BASEHOST* g_RunningHost = nullptr;
BASEHOST* g_ConstructingHost = nullptr;

namespace {

constexpr char kInitLog[] = "Init.Log";

// Start-up and shutdown both write their progress here, so the last line shows the step that was
// reached.
void InitLog(const char* text) { WriteLogFile(kInitLog, text); }

// The host's log sink: prints nothing and is never open.
class HOSTCONSOLE : public CONSOLE {
public:
    int Print(const char*) override { return 0; }
    int Printf(const char*, ...) override { return 0; }
    void InputText(const char*) override {}
    void InputKey(char) override {}
    int Control(int) override { return 0; }
    int Draw() override { return 0; }
    int GetInputFlag() override { return 0; }
    bool AcceptsInput() override { return false; }
    bool SetInputFlag(unsigned char) override { return false; }
    int GetState() override { return 0; }
    int GetSubState() override { return 0; }
};

// Removes a file of the installation folder; a missing file is no error.
void DeleteDiskFile(const char* name) {
    // A path that cannot be resolved is skipped silently, and the error_code form of remove
    // reports failure without throwing, which matters because the destructor calls this too.
    const auto path = ResolveDiskPath(GetBaseFolder(), name);
    if (!path) return;
    std::error_code error;
    std::filesystem::remove(*path, error);
}

// The controller measures the mouse from the window's outer rectangle and the display
// size the engine manager chose.
class HostMouseWindow final : public MOUSEWINDOW {
public:
    // The leading :: picks the Windows function; without it the method would call itself.
    BOOL GetWindowRect(HWND window, RECT* rect) override { return ::GetWindowRect(window, rect); }
    void GetDisplaySize(INT* width, INT* height) override {
        *width = ScreenWidth;
        *height = ScreenHeight;
    }
};
HostMouseWindow g_hostMouseWindow;

// Switching the swap off answers the setting in force, which is then put back.
bool SystemButtonsSwapped() {
    const BOOL swapped = SwapMouseButton(FALSE);
    SwapMouseButton(swapped);
    return swapped != FALSE;
}

// The opened file is a temporary and closes again before the function returns.
bool CanOpenForReading(const char* name) { return OpenDiskFile(name, VFileAccess::Read) != nullptr; }

template <class T>
void DeleteAndClear(T*& object) {
    // Deleting null does nothing, and clearing the pointer is what lets Shutdown run again over
    // members already released.
    delete object;
    object = nullptr;
}

}  // namespace

// Puts the host in its empty state. The stack and music pointers are overwritten without being
// released, so this belongs before anything has been built, as Construct does it.
void InitHostContext(BASEHOST* host) {
    // Zeroing makes the manager pointers null until Startup fills them, so a Shutdown after a
    // partial start deletes only what exists. context.host has to be set after this line.
    std::memset(static_cast<void*>(&host->context), 0, sizeof(HOSTCONTEXT));
    g_ConstructingHost = host;
    host->stack = nullptr;
    host->factionTable.reset();
    host->scriptMgr.reset();
    host->fxScriptMgr.reset();
    host->inputMgr.reset();
    host->musicStream = nullptr;
    host->lastFrameTime = 0;
    host->deactivationRequest = 0;
    host->tempNameCount = 0;
    host->runSecondScreenFirst = 0;
    host->context.host = host;
    host->windowActive = 1;
    host->activationRequest = 0;
    host->quit = 0;
    host->extro = 1;
    host->settingsSaveTimer = 10000;
    host->affinityTimer = 10000;
}

// Shared by both constructors. It wires the input owner to adapters that look things up through
// the host when called, so the mouse controller and the texts need not exist yet.
void BASEHOST::Construct() {
    languageCode.reset();
    text.clear();
    InitHostContext(this);
    inputOwner.console = nullptr;
    inputOwner.mouse = &mouseOwner;
    inputOwner.getText = [this](int index, int set) -> const char* {
        // context.texts is looked up on each call instead of being captured, because InitResources
        // creates that manager later and Shutdown deletes it.
        return context.texts ? context.texts->GetText(static_cast<WORD>(index), static_cast<WORD>(set)) : "";
    };
    inputOwner.areButtonsSwapped = SystemButtonsSwapped;
}

BASEHOST::BASEHOST(HINSTANCE instance, HWND window, BareTag) : window(window), instance(instance) {
    Construct();
    stack = new WINUPDATELIST(nullptr, nullptr);
}

// Runs the whole start-up in order: components, stack head, managers, optional model pre-cache,
// then the main menu as first screen. The later steps rely on the managers that Startup leaves in
// the context.
BASEHOST::BASEHOST(HINSTANCE instance, HWND window, bool* settingsDialog, bool mainMenuFlag, bool precache)
    : window(window), instance(instance) {
    Construct();
    if (COMPONENTFACTORY* registry = GetComponentFactory()) registry->RegisterAll();  // null once a host has ended
    try {
        stack = new WINUPDATELIST(nullptr, nullptr);
        Startup(settingsDialog);
        // Startup has already called Shutdown on this path, so neither the cache check nor the
        // menu may follow; both need live managers or would rewrite the cache markers.
        if (settingsDialog && *settingsDialog) return;
        if (CheckModelCache(precache)) PrecacheModels();
        PushScreen(new MAINMENUPROXY(&context, mainMenuFlag), nullptr);
    } catch (const EXCEPTION&) {
        // A constructor that throws gets no destructor call, so the stack head and the managers
        // built so far are released here before the exception goes on to the caller.
        delete stack;
        stack = nullptr;
        Shutdown();
        throw;
    }
}

// Compares the wanted setting with the marker left by the previous start. The marker has to be
// read before it is rewritten, since afterwards both values agree.
bool BASEHOST::CheckModelCache(bool precacheRequested) {
    const int wanted = static_cast<int>(GetPrivateProfileIntA("Cache", "ModelCache", 0, ".\\ini\\cache.ini"));
    // The two defaults differ on purpose of the comparison: with neither file present, 0 meets 1
    // and the pre-cache runs. With 1 in both files it runs only on request or when models.tmp
    // cannot be opened.
    const int marker = static_cast<int>(GetPrivateProfileIntA("Cache", "ModelCache", 1, ".\\_cache_"));
    const bool run = precacheRequested || wanted != marker || !CanOpenForReading(".\\models.tmp");
    char value[16];
    std::snprintf(value, sizeof value, "%d", wanted);
    WritePrivateProfileStringA("Cache", "ModelCache", value, ".\\_cache_");
    // Writes the 0 back, so a key that was absent from cache.ini is there on the next start.
    if (wanted == 0) WritePrivateProfileStringA("Cache", "ModelCache", value, ".\\ini\\cache.ini");
    return run;
}

// Builds the managers in order of dependence: settings, console, command parser, engine manager,
// mouse controller, resources, network, input. It cleans up itself only when the settings dialog
// ends the start; after an exception the constructor's handler releases what was built.
void BASEHOST::Startup(bool* settingsDialog) {
    CheckGameData();
    ReadLanguage();
    std::unique_ptr<Kv::VFileDos> settings = OpenDiskFile("kelvara.yaml", VFileAccess::Read);
    // A missing settings file is no error; the configuration then keeps what it held before.
    if (settings) GetConfigManager()->Load(*settings);
    ReadDeveloperSettings(*GetConfigManager(), context);
    ClearInput();
    context.showFog = 1;
    context.effectsOn = 1;
    context.showWeapon = 1;
    context.ctrl_maxfps = 0;
    context.ctrl_maxrframe = 0;
    context.ctrl_maxpframe = 0;
    CheckGameData();

    // The console has to exist before the command files run, because the parser obtains it through
    // ParserOwner::GetConsole.
    context.console = new (std::nothrow) HOSTCONSOLE;
    if (!context.console) throw EXCEPTION("Unknown Console Init Error");
    inputOwner.console = context.console;
    InitLog("Host: Console initialized.\r\n");

    // The context owns the parser, while the parser works through parserOwner, a member of the
    // host, so the host must outlive it.
    context.commandParser = new COMMANDPARSER(&parserOwner);
    ReadCommandFile("ini\\net.ini");
    ReadCommandFile("ini\\control.ini");

    try {
        // The flag travels both ways: the caller's bool goes in as a byte, and whatever the engine
        // manager leaves there is copied back out. With a null settingsDialog the dialog is not
        // requested and the answer is dropped.
        BYTE dialog = (settingsDialog && *settingsDialog) ? 1 : 0;
        context.engineManager = new GENMGR(window, &context, &dialog);
        if (settingsDialog) *settingsDialog = dialog != 0;
    } catch (const EXCEPTION&) {
        // Rethrown unchanged so that its own text reaches the caller instead of the general one
        // below.
        throw;
    } catch (...) {
        // Other exception types are turned into EXCEPTION, the type the constructor's handler
        // catches and cleans up after.
        throw EXCEPTION("Unknown Engine Init Error");
    }
    CheckGameData();
    if (settingsDialog && *settingsDialog) {
        // Ends the start early with the managers released; the caller sees the flag still set and
        // pushes no screen.
        Shutdown();
        return;
    }

    GFXUTIL_ResetClipRect();
    InitLog("Host: Creating controller . . .\n");
    // Installed before the controller is created and withdrawn by Shutdown after it is deleted, so
    // it is in place for the controller's whole life.
    SetMouseWindow(&g_hostMouseWindow);
    context.mouseController = new DINPUTMOUSE(instance, window);

    if (context.effectsOn) {
        ConfigManagerImpl* config = GetConfigManager();
        const ConfigImpl* noSplash = config->Find("game.no-splash");
        const ConfigImpl* noExtro = config->Find("game.no-extro");
        // A missing key leaves the extro on; only game.no-extro set to true turns it off. With
        // effectsOn at 0 this is skipped and extro keeps the 1 from InitHostContext.
        extro = !(noExtro && *noExtro->GetValueBool());
        if (!(noSplash && *noSplash->GetValueBool())) ShowSplashSequence(&context);
        // Shown even when game.no-splash suppresses the sequence, because the resource loading
        // below follows it.
        ShowLoaderSplash(&context);
    }

    InitResources();
    InitLog("Host: Comleted.\r\n");
    InitLog("Host: Creating netmanager . . .\n");
    context.sessionManager = new GAMENETMGR();
    // The manager is stored in the context before Init runs, so if Init throws, Shutdown still
    // finds and deletes it.
    context.sessionManager->Init(&context);

    // Created after the console and the mouse controller, which it reaches through inputOwner.
    inputMgr = std::make_unique<INPUTMGR>(&inputOwner);
    // The message carries the address of an INPUTOBJECT pointer. The conversion has to happen here
    // because BASEHOST has several bases, and the INPUTOBJECT part may lie at another address than
    // the host itself.
    INPUTOBJECT* self = this;
    Receive(HostMessage::AddInputReceiver, sizeof self, &self);
    inputMgr->Poll(true);
    ClearInput();
    FlushKeys(false, false);

    consoleOpenRequest = 0;
    colour[0] = colour[1] = colour[2] = colour[3] = 255.0f;
    settings.reset();
}

// Startup calls this at three points, so data that disappears meanwhile is noticed. The two
// terraingfx files are deleted before the opening below, and only the tile file decides whether
// the check passes.
void BASEHOST::CheckGameData() {
    DeleteDiskFile("terrain/terraingfx.dat");
    DeleteDiskFile("terrain/pak_terraingfx.dat");
    kvVFile* terrain = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "terrain/terraingfx.dat", nullptr,
                                             VFileOpen::ReadOnly);
    kvVFile* tiles = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "terrain/c_08.tfl", nullptr, VFileOpen::ReadOnly);
    if (!tiles) {
        // The terrain handle is closed on this path as well, since the throw below skips the
        // closing at the end.
        kvVFile_Close(terrain);
        MessageBoxA(window,
                    "Unable to load GameCD data.\n\nTo solve this problem:\n- Please make sure that the kelvara game "
                    "cd is in any cd-rom drive.\n\n- Copy the files terrain.pak and terraincd.dat from the \nkelvara "
                    "game cd into the kelvara install folder manually.\n\n- Reinstall the game using maximum "
                    "install.\n\nIf the problem persists, please write to support@kelvara.example.",
                    "Loading error.", MB_OK);
        throw EXCEPTION(
            "Loading error: Terrain data could not be found. Please make sure that the kelvara game cd is in a cd-rom "
            "drive, you have choosen maximum install when installing the game or copy the files terrain.pak and "
            "terraincd.dat from the kelvara game cd into the kelvara install folder.");
    }
    kvVFile_Close(terrain);
    kvVFile_Close(tiles);
}

// Runs once early in Startup and again in InitResources just before the text files are localised.
// A missing file or key gives "ENG".
void BASEHOST::ReadLanguage() {
    char value[100] = {};
    GetPrivateProfileStringA("INI", "LANGUAGE", "ENG", value, sizeof value, ".\\ini\\language.ini");
    languageCode.reset();
    const std::size_t length = std::strlen(value);
    // A key that is present but blank yields length 0, and languageCode then stays null. Values
    // are cut to 99 characters by the buffer.
    if (length > 0) {
        languageCode = std::make_unique<char[]>(length + 1);
        std::memcpy(languageCode.get(), value, length + 1);
    }
    InitLog("Host: Current language: ");
    InitLog(value);
    InitLog("\n");
}

// Feeds a text file to the command parser line by line. The result is true even when the file is
// missing, so it does not tell whether anything was executed.
bool BASEHOST::ReadCommandFile(const char* path) {
    std::unique_ptr<Kv::VFileDos> file = OpenDiskFile(path, VFileAccess::Read);
    if (!file) {
        LogMessage("HOST : %s not found", path);
        return true;
    }
    std::string line;
    auto run = [&] {
        // Everything from the first // on is cut, the line end included; a line holding only a
        // comment reaches the parser as an empty command.
        const std::size_t comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        if (context.commandParser) context.commandParser->Execute(line.c_str());
        line.clear();
    };
    for (int c = file->get(); c != std::char_traits<char>::eof(); c = file->get()) {
        line.push_back(static_cast<char>(c));
        // A line end or 255 collected characters trigger execution, so a line of 300 characters is
        // run as two commands of 255 and 45 plus the line end.
        if (c == '\n' || line.size() >= 255) run();
    }
    // Runs a last line that has no line end.
    if (!line.empty()) run();
    return true;
}

// Creates the definition database first, then the managers one after another. Each raw manager is
// stored in the context before its index is read, so a failure while reading still leaves it where
// Shutdown can delete it.
void BASEHOST::InitResources() {
    InitLog("Basehost: Initialize resources . . .\n");
    Def::CreateDatabase();
    BuildSkillTables(&context);

    InitLog(" -> TextureManager . . . ");
    context.textureManager = new TEXTURERSCMGR(&context);
    ReadResourceIndex(this, ".\\gfx\\gfx.ini", RscKind::Textures, context.textureManager);
    InitLog("complete\n");

    InitLog(" -> ActorManager . . . ");
    context.actorManager = new ACTORRSCMGR(&context);
    ReadResourceIndex(this, ".\\models\\models.ini", RscKind::Models, context.actorManager);
    InitLog("complete\n");

    InitLog(" -> SoundManager . . . ");
    context.soundManager = new SOUNDRSCMGR(&context);
    ReadResourceIndex(this, ".\\sound\\Sound.ini", RscKind::Sounds, context.soundManager);
    InitLog("complete\n");

    InitLog(" -> TextManager . . . ");
    context.texts = new TEXTRSCMGR(&context);
    context.englishTexts = new TEXTRSCMGR(&context);
    context.englishTexts->SetLastInChain();
    context.scriptTexts = new TEXTRSCMGR(&context);
    ReadLanguage();
    char path[256];
    // The path is copied into a writable buffer because LocalisePath receives the buffer with its
    // full size of 256 and can change it in place before ParseTextFile uses it.
    std::snprintf(path, sizeof path, "%s", ".\\Text.ini");
    Receive(HostMessage::LocalisePath, sizeof path, path);
    context.texts->ParseTextFile(path, ".\\Language\\en\\Text.ini", RscKind::Texts);
    std::snprintf(path, sizeof path, "%s", ".\\LuaRsc.ini");
    Receive(HostMessage::LocalisePath, sizeof path, path);
    context.scriptTexts->ParseTextFile(path, ".\\Language\\en\\LuaRsc.ini", RscKind::Texts);
    // The English table takes its fixed path for both arguments and is not localised.
    context.englishTexts->ParseTextFile(".\\Language\\en\\Text.ini", ".\\Language\\en\\Text.ini", RscKind::Texts);
    InitLog("Textresources initialized");
    InitLog("complete\n");

    InitLog(" -> Fractions . . . ");
    factionTable = std::make_unique<FACTIONTABLE>(&context);
    InitLog("complete\n");

    InitLog(" -> ScriptManager . . . ");
    scriptMgr = std::make_unique<SCRIPTMGR>(&context);
    InitLog("complete\n");

    InitLog(" -> ParticleManager . . . ");
    fxScriptMgr = std::make_unique<FXSCRIPTMGR>(&context);
    FXSCRIPTMGR::CreateEffectChain(fxScriptMgr.get());
    // The context only borrows this pointer; fxScriptMgr owns the object, and the destructor
    // clears the borrowed copy after releasing it.
    context.effectScripts = fxScriptMgr.get();
    InitLog("complete\n");

    InitLog("Basehost: Resources initialized!\n");
}

// Releases the database and the raw managers of the context. It serves the settings dialog, a
// failed constructor and the destructor. The stack and the faction, script and effect managers are
// left alone; they belong to the destructor or to the members' own clean-up.
void BASEHOST::Shutdown() {
    InitLog("Host: Starting shutdown procedure . . .\n");
    Def::DestroyDatabase();
    InitLog(" -> Exit TextureManager\n");
    DeleteAndClear(context.textureManager);
    InitLog(" -> Exit ActorManager\n");
    DeleteAndClear(context.actorManager);
    InitLog(" -> Exit SoundManager\n");
    DeleteAndClear(context.soundManager);
    InitLog(" -> Exit TextManager\n");
    DeleteAndClear(context.texts);
    DeleteAndClear(context.englishTexts);
    DeleteAndClear(context.scriptTexts);
    InitLog(" -> Exit NetManager\n");
    DeleteAndClear(context.sessionManager);
    InitLog(" -> Exit NetBuffer\n");
    InitLog(" -> Exit InputManager\n");
    // The input manager goes before the mouse controller and the console, both of which it reaches
    // through inputOwner.
    inputMgr.reset();
    InitLog(" -> Exit MouseCtrl\n");
    DeleteAndClear(context.mouseController);
    SetMouseWindow(nullptr);
    InitLog(" -> Exit Console\n");
    // inputOwner only borrows the console, so its copy is cleared before the object is deleted.
    inputOwner.console = nullptr;
    DeleteAndClear(context.console);
    InitLog(" -> Exit EngineManager\n");
    // The engine manager outlives the resource managers, the input manager and the mouse
    // controller, which are all gone by this point.
    DeleteAndClear(context.engineManager);
    InitLog(" -> Exit Parser\n");
    DeleteAndClear(context.commandParser);
    InitLog("Host: Shutting down complete!\r\n");
}

// Takes the host down in reverse dependence: music, screen stack, managers, component factory,
// temporary files. The order matters because Shutdown deletes the engine manager that the music
// needs.
BASEHOST::~BASEHOST() {
    g_RunningHost = nullptr;
    // Cleared only when it points to this host, so the pointer to another host under construction
    // survives.
    if (g_ConstructingHost == this) g_ConstructingHost = nullptr;
    if (musicStream && context.engineManager) {
        context.engineManager->StopMusic(static_cast<kvSoundMusic*>(musicStream));
        context.engineManager->FreeMusic(static_cast<kvSoundMusic*>(musicStream));
    }
    musicStream = nullptr;
    if (stack) {
        // The head only: entries still behind it stay as they are.
        stack->Unlink();
        delete stack;
        stack = nullptr;
    }
    Shutdown();
    FreeItemGroupTable();
    // These are released by hand because ExitProcess at the end does not return, so the members'
    // own destructors do not run.
    factionTable.reset();
    scriptMgr.reset();
    fxScriptMgr.reset();
    context.effectScripts = nullptr;
    COMPONENTFACTORY::Destroy(GetComponentFactory());
    // Both limits are checked: a count of 25 still stops after the 20 names the array holds.
    for (std::uint32_t i = 0; i < tempNameCount && i < static_cast<std::uint32_t>(MaxTempNames); ++i) {
        char name[MAX_PATH + 8];
        std::snprintf(name, sizeof name, "%s.pdb", tempNames[i].c_str());
        DeleteDiskFile(name);
    }
    // Ends the process from inside the destructor. Code placed after the deletion of a host is not
    // reached.
    ExitProcess(0);
}

// The pointer stays owned by the host and arrives untyped, so the caller must cast it to the type
// that belongs to the number. It is null until InitResources has created the object.
void* BASEHOST::GetManager(int kind) {
    switch (kind) {
    case 12: return factionTable.get();
    case 15: return scriptMgr.get();
    default: return nullptr;
    }
}

bool BASEHOST::ParserOwner::Receive(int id, int size, const void* data) {
    // The host's interface takes a writable block, hence the cast; the handler gets the parser's
    // own data, not a copy.
    return host.Receive(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(size), const_cast<void*>(data));
}

CONSOLE* BASEHOST::ParserOwner::GetConsole() { return host.context.console; }

// Like the other mouse methods, this fetches the controller anew on each call, so it answers false
// before Startup creates one and after Shutdown deletes it.
bool BASEHOST::MouseOwner::Recenter() {
    CONTROLLER* mouse = host.context.mouseController;
    return mouse && mouse->Recenter();
}

bool BASEHOST::MouseOwner::Update() {
    CONTROLLER* mouse = host.context.mouseController;
    return mouse && mouse->Update();
}

bool BASEHOST::MouseOwner::GetAxis(int axis, float& value) {
    CONTROLLER* mouse = host.context.mouseController;
    // Without a controller the value is left untouched, so a caller should look at it only after
    // true.
    return mouse && mouse->GetAxis(axis, &value);
}

bool BASEHOST::MouseOwner::GetButton(int button, float& value) {
    CONTROLLER* mouse = host.context.mouseController;
    return mouse && mouse->GetButton(button, &value);
}

// Loads and draws each model entry once behind a progress bar. A first pass counts the entries;
// the second handles one model per frame and gives it back before the next. Temporary engine
// objects are released on both the normal and the exceptional way out.
void BASEHOST::PrecacheModels() {
    DeleteDiskFile(".\\models.tmp");
    ACTORRSCMGR* actors = context.actorManager;
    GENMGR* manager = context.engineManager;
    if (!actors || !manager) return;
    int count = 0;
    WORD highest = 0;
    // The counter is wider than WORD and is narrowed only for the call. With entries 3, 7 and 10
    // the pass leaves count 3 and highest 10, so the second loop stops at 10.
    for (unsigned index = 1; index <= 65534; ++index) {
        if (!actors->HasEntry(static_cast<WORD>(index), 0)) continue;
        ++count;
        highest = static_cast<WORD>(index);
    }

    kvEngine* engine = manager->GetEngine();
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    if (!world || !kvEngine_AddWorld(engine, world)) {
        // Without a world nothing can be rendered; the models then load on first use.
        kvWorld_Free(world);
        InitLog("Host: no engine world for the model pre-cache.\n");
        return;
    }
    const kvRect screen{0, ScreenWidth, 0, ScreenHeight};
    kvCamera* camera = kvCamera_Create(manager->GetFov(), &screen);
    kvFont* font = nullptr;
    FONTBITMAP* text = nullptr;
    GFXUTIL gfx(manager);
    // Shared by both ways out. The text bitmap goes before the font it was made from, and the
    // world leaves the engine before our own reference is dropped.
    auto release = [&] {
        delete text;
        if (font) manager->DestroyFont(".\\fonts\\kvlogi18.ttf", &font);
        Ram_FreeAndNull(&camera);
        kvEngine_RemoveWorld(engine, world);  // the engine's reference
        kvWorld_Free(world);                  // ours
    };
    try {
        font = manager->CreateFont(".\\fonts\\kvlogi18.ttf", "KVLOGINREG", 9, 0);
        if (!font) throw EXCEPTION("HOST: CreateFont failed :: Precache Font");
        text = MakeFontBitmapWithAlpha(&gfx, font, 9, nullptr);
        if (!text) throw EXCEPTION("HOST: MakeFontBitmapWithAlpha failed :: Precache Font");
        text->AttachToEngine();

        const std::int32_t left = (ScreenWidth - 400) / 2;
        const std::int32_t top = ScreenHeight / 2;
        const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        int done = 0;
        unsigned index = 1;
        while (index <= highest) {
            MSG message;
            // Pending window messages are handled first, one per pass. The continue comes before
            // index advances, so no model is skipped and the window keeps responding.
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // Put back for the main loop, so a window closed now still ends the run.
                    PostQuitMessage(static_cast<int>(message.wParam));
                    break;
                }
                TranslateMessage(&message);
                DispatchMessageA(&message);
                continue;
            }
            // Advances before the entry test; otherwise a gap in the numbering would repeat the
            // same index endlessly.
            const WORD id = static_cast<WORD>(index++);
            if (!actors->HasEntry(id, 0)) continue;
            void* definition = actors->GetRef(id, 0);
            kvActor* actor = kvActor_Create(static_cast<kvActor_Def*>(definition));
            // The world holds a reference of its own while the actor is in it.
            const bool added = actor && kvWorld_AddActor(world, actor, 0, 0);
            // The actor is drawn through the camera directly, so the frame itself carries no world.
            manager->BeginFrame(nullptr, 0);
            // On a lost device only the drawing is left out; the frame is still ended, the model
            // released and the count advanced.
            if (!manager->IsDeviceLost()) {
                if (actor) kvActor_RenderImmediate(actor, engine, world, camera);
                gfx.DrawFrame(left - 2, top - 2, 0.0f, 404, 14, white, 0);
                // The bar shows the models finished before this one: with count 4 the widths are
                // 0, 100, 200 and 300 pixels. It lies 2 pixels inside the 404 by 14 frame.
                gfx.DrawBitmap(nullptr, left, top, 0.0f, count > 0 ? done * 400 / count : 0, 10, white, 0);
                text->Begin(0, nullptr);
                text->DrawText("Precaching 3D models, please wait ...", static_cast<float>(left - 2),
                               static_cast<float>(top - 16), 0.0f, white);
                text->End();
            }
            manager->EndFrame();
            // The actor leaves the world only if it was added, and it must go before the
            // definition it was created from is released.
            if (added) kvWorld_RemoveActor(world, actor);
            kvActor_Destroy(&actor);
            if (definition) actors->ReleaseRef(id, 0);
            // Sent after ReleaseRef, since until then the model just drawn is still referenced and
            // not idle. Doing this per model keeps the pass from holding them all at once.
            actors->OnLocalMessage(HostMessage::UnloadIdle, 0, nullptr);
            ++done;
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}
