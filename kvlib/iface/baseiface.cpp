// The HUD root: construction, the window list and the controller's door.
#include "iface/baseiface.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "iface/ifacearmorwindow.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacebuildwindow.h"
#include "iface/ifacechatlist.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecompass.h"
#include "iface/ifaceconsole.h"
#include "iface/ifaceconfigwindow.h"
#include "iface/ifacecontainerwindow.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacedronehud.h"
#include "iface/ifaceentercodewindow.h"
#include "iface/ifacefactioninfowindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "iface/hudfunctions.h"
#include "iface/ifacehealthinfo.h"
#include "iface/ifacehelptextwindow.h"
#include "iface/ifaceholoarenawindow.h"
#include "iface/ifaceimplantswindow.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceinventorywindow.h"
#include "iface/ifacejukeboxwindow.h"
#include "iface/ifacelargemapwindow.h"
#include "iface/ifacemapwindow.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifaceoutfitwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifacequicktipwindow.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifaceroutewindow.h"
#include "iface/ifaceskillwindow.h"
#include "iface/ifacesplitmovewindow.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetradewindow.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/ifacevehiclewindows.h"
#include "iface/ifaceworldmapwindow.h"
#include "iface/sharedhudstate.h"
#include "iface/stringtreenode.h"
#include "platform/win32/profile.h"

namespace {

// Set early in the constructor and cleared by Dismantle, so GetBASEIFACE can return a root whose
// windows are still being made.
BASEIFACE* baseiface_Root = nullptr;
// Indexed by HudFont. A slot is null until LoadFonts fills it, and stays null when its font fails
// to load.
std::array<std::shared_ptr<IFACEFont>, static_cast<std::size_t>(HudFont::Count)> baseiface_Fonts;

constexpr float baseiface_RecentLifetime = 20.0f;

// LoadFonts walks this table and the font slots with the same index, so the names must stay in
// HudFont order and there must be one for each value below Count.
constexpr const char* baseiface_FontSections[] = {"TERMINAL", "MAINMENU", "CHAT",      "IFACE",
                                                  "IFACEBIG", "NAMEPLATE", "IFACECHAT", "DAMAGE"};

}  // namespace

BASEIFACE* GetBASEIFACE() { return baseiface_Root; }

const std::shared_ptr<IFACEFont>& GetHudFont(HudFont font) {
    // The result is a reference, so an index out of range needs an object that outlives the call;
    // this empty pointer serves, and callers see a null font.
    static const std::shared_ptr<IFACEFont> none;
    const auto index = static_cast<std::size_t>(font);
    return index < baseiface_Fonts.size() ? baseiface_Fonts[index] : none;
}

// Builds the HUD in dependency order: globals and shared state, console, colours, fonts, windows,
// layout, and then the input registration. Later steps use what earlier ones made, so moving one
// means checking what it reads. Context, its command parser and its host may each be null, and the
// steps that need them are then skipped.
BASEIFACE::BASEIFACE(HOSTCONTEXT* hostContext, CTRLACTOR* playerController)
    : context(hostContext), controller(playerController) {
    if (context && context->commandParser) context->commandParser->SetVariable("ctrl_hudsfx", 2.0);
    // Whatever throws from here on (a window that cannot be made) must leave no record
    // pointing at the console, nor a global at this half-made root.
    try {
        // The globals the windows reach the HUD by.
        baseiface_Root = this;
        SetIFACEWindowRoot(this);
        SetIFACEController(controller);
        SetIFACEChatHud(this);
        // Saved before it is replaced, so that Dismantle can put it back.
        previousIfaceContext = GetIFACEContext();
        if (context) SetIFACEContext(context);
        sharedState = std::make_unique<SharedHudState>();
        sharedState->Init(context, controller);
        // The windows and the chat parser read the HUD clock and the death bytes through it.
        g_SharedHudState = sharedState.get();
        // The font slots are static and not part of this object, so they are emptied before this
        // HUD fills them.
        ReleaseFonts();

        BuildKeywordTree();

        tooltipText = std::make_unique<char[]>(TooltipSize);
        tooltipText[0] = '\0';

        // Has to come before CreateWindows, which hands the console's text buffer to the small com
        // window.
        MakeConsole();
        // A chat script that waited for a world change goes on through the shared runner.
        SetIFACEChatScriptRunner(RunChatScript);

        hudTheme = static_cast<std::uint32_t>(GetPrivateProfileIntA("HEADER", "HUDTheme", 0, LayoutFile));
        // Must exist before LoadFonts, which passes it to the font manager.
        colorSet = std::make_unique<IFACECOLORSET>();
        SetIFACEColorSet(colorSet.get());
        LoadColors();

        ApplyConsoleVariables();
        LoadFonts();

        CreateWindows();
        ReadLayout();

        LeaveAndEnterWorld();
        if (context && context->host) {
            INPUTOBJECT* input = this;
            // The message carries the address of a pointer, not of the object, and the size is
            // that of the pointer. Converting to INPUTOBJECT* first gives the host the address of
            // that base, the same value Dismantle sends to remove it.
            context->host->Receive(HostMessage::AddInputReceiver, sizeof input, &input);
            // Set after Receive has returned; if it throws, Dismantle sends no removal.
            inputRegistered = true;
        }
        recentList = std::make_unique<IFACERECENTLIST>(baseiface_RecentLifetime);
        // A key still pending from before the HUD (the one that entered the world) must not
        // act in its first frame. Held movement goes on, and nothing is suspended: the host's
        // next poll sets the keys still held anew.
        INPUTOBJECT::FlushKeys(false, true);
        ApplyConsoleVariables();
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the clean-up is called by
        // hand before the exception goes on.
        Dismantle();
        throw;
    }
}

BASEIFACE::~BASEIFACE() {
    // The settings are written while the windows still exist. A HUD that failed during
    // construction never gets here, so it writes none.
    WriteSettings(true);
    Dismantle();
}

// Shared by the destructor and the constructor's failure path, so it has to cope with a HUD that
// is only partly made: delete accepts null, and the input removal depends on its flag. Most
// globals are cleared only if they still hold this HUD's value, which leaves alone anything
// another owner has set since.
void BASEIFACE::Dismantle() {
    tooltipText.reset();
    recentList.reset();
    // The host must let go of this object before its parts are deleted, or it could still pass
    // input to it.
    if (inputRegistered && context && context->host) {
        INPUTOBJECT* input = this;
        context->host->Receive(HostMessage::RemoveInputReceiver, sizeof input, &input);
        inputRegistered = false;
    }
    StopLoopSound();
    ReleaseLoopSound();
    // Outside the list: drone HUD, tutorial, crosshair, dialogue, replicator, cursor and
    // the two context menus.
    delete droneHud;
    delete tutorial;
    delete crosshair;
    delete dialog;
    delete replicator;
    delete mouseCursor;
    delete contextMenu;
    delete playerContextMenu;
    droneHud = nullptr;
    tutorial = nullptr;
    crosshair = nullptr;
    dialog = nullptr;
    replicator = nullptr;
    mouseCursor = nullptr;
    contextMenu = playerContextMenu = nullptr;
    // In mode 7 the list holds only the replicator (deleted above); the saved list is the real one.
    if (!savedWindowList.empty()) {
        // Replaced, not appended to: the current list still names the replicator deleted above,
        // and the loop below would delete it a second time. With no saved list, windowList is
        // already the real one.
        windowList = savedWindowList;
        savedWindowList.clear();
    }
    // DeleteWindowLater moves a window from one list to the other, so joining them names none
    // twice.
    windowList.insert(windowList.end(), deleteList.begin(), deleteList.end());
    deleteList.clear();
    // The windows go before the console, the colours and the shared state, since they may still
    // refer to them; the small com window was built on the console's text buffer.
    for (IFACEWINDOW* window : windowList) delete window;
    windowList.clear();
    STRINGTREENODE::Free(keywords);
    keywords = nullptr;
    DeleteConsole();
    if (GetIFACEChatScriptRunner() == &RunChatScript) SetIFACEChatScriptRunner(nullptr);
    // The comparison needs the pointer's value, so it comes before reset(). The shared state below
    // follows the same order.
    if (GetIFACEColorSet() == colorSet.get()) SetIFACEColorSet(nullptr);
    colorSet.reset();
    if (g_SharedHudState == sharedState.get()) g_SharedHudState = nullptr;
    sharedState.reset();
    if (GetIFACEChatHud() == this) SetIFACEChatHud(nullptr);
    if (baseiface_Root == this) baseiface_Root = nullptr;
    if (GetIFACEWindowRoot() == this) SetIFACEWindowRoot(nullptr);
    if (GetIFACEController() == controller) SetIFACEController(nullptr);
    ReleaseFonts();
    if (context) {
        IFACEFontManager* fonts = IFACEFontManager::Get();
        // The font manager is reached through a global getter and may by now serve another
        // context; its fonts are cleared only while it still serves this one.
        if (fonts->GetContext() == context) {
            fonts->ClearFonts();
            fonts->SetContext(nullptr);
            fonts->SetColorSet(nullptr);
        }
        if (GetIFACEContext() == context) SetIFACEContext(previousIfaceContext);
    }
}

void BASEIFACE::BuildKeywordTree() {
    // Created before the database check, so keywords is a valid, empty tree when there are no
    // definitions.
    keywords = STRINGTREENODE::Create();
    // Without the definitions (a controller's test) chat emotes find nothing.
    if (!Def::HasDatabase()) return;
    for (const Def::CustomAnimString& row : Def::GetCustomAnimStrings())
        STRINGTREENODE::Insert(keywords, row.ChatString.c_str(), row.AnimationName.c_str());
}

// Fills the font slots one by one. Without an engine manager nothing is loaded and the slots stay
// null.
void BASEIFACE::LoadFonts() {
    if (!context || !context->engineManager) return;
    IFACEFontManager* fonts = IFACEFontManager::Get();
    fonts->SetContext(context);
    fonts->SetColorSet(colorSet.get());
    for (std::size_t i = 0; i < baseiface_Fonts.size(); ++i) {
        const char* section = baseiface_FontSections[i];
        // The try stands inside the loop, so a font that fails is logged and leaves just its own
        // slot null, while the rest still load. An exception of neither caught type reaches the
        // constructor, which takes the HUD down.
        try {
            // The name plate font alone is asked for with a second section, IFACEBIG, to fall back
            // on.
            baseiface_Fonts[i] = static_cast<HudFont>(i) == HudFont::NamePlate
                                     ? fonts->GetFontOrDefault(section, "IFACEBIG")
                                     : GetIFACEFont(fonts, section, 0);
        } catch (const EXCEPTION& e) {
            WriteLogFile("Init.log",
                         (std::string("@BASEIFACE: font ") + section + ": " + e.GetText() + "\n").c_str());
        } catch (const std::exception& e) {
            WriteLogFile("Init.log", (std::string("@BASEIFACE: font ") + section + ": " + e.what() + "\n").c_str());
        }
    }
    // If this font failed to load, the default stays null, as ReleaseFonts set it.
    if (baseiface_Fonts[static_cast<std::size_t>(HudFont::Iface)])
        SetIFACEDefaultFont(baseiface_Fonts[static_cast<std::size_t>(HudFont::Iface)]);
}

void BASEIFACE::ReleaseFonts() {
    // Whatever font is current (a text list may have set its own) must not outlive the HUD.
    SetIFACEDefaultFont(nullptr);
    // Drops this array's share only; a font that someone else still holds lives on.
    for (auto& font : baseiface_Fonts) font.reset();
}

// The first entry is the front window, so of several windows added this way the last one ends up
// foremost.
void BASEIFACE::AddFront(IFACEWINDOW* window) { windowList.insert(windowList.begin(), window); }

void BASEIFACE::AddBack(IFACEWINDOW* window) { windowList.push_back(window); }

// Makes the windows in an order set by their constructors: infoText, the compass and the maps come
// before the windows that take them. A window put in the list is owned through it and deleted with
// it. One left out, such as dialog, crosshair or tutorial, has to be deleted by name in Dismantle,
// and updated by name if it needs updates.
void BASEIFACE::CreateWindows() {
    infoText = new IFACEINFOTEXTWINDOW();
    // Each listed window is added right after it is made, so that if a later constructor throws,
    // Dismantle finds it. The list now grows both ways: after comlink and team it reads team,
    // comlink, infoText.
    AddBack(infoText);
    comlink = new IFACECOMLINKWINDOW();
    AddFront(comlink);
    team = new IFACETEAMWINDOW();
    AddFront(team);
    smallCom = new IFACESMALLCOMWINDOW(console ? console->GetTextBuffer() : nullptr);
    AddFront(smallCom);
    AddFront(new IFACECHATLIST(comlink, team, smallCom));
    healthInfo = new IFACEHEALTHINFO();
    AddFront(healthInfo);
    quickAccess = new IFACEQUICKACCESS(infoText);
    quickAccess->Open();
    AddFront(quickAccess);
    auto* skill = new IFACESKILLWINDOW();
    AddFront(skill);
    auto* faction = new IFACEFACTIONINFOWINDOW();
    AddFront(faction);
    auto* implants = new IFACEIMPLANTSWINDOW(infoText);
    AddFront(implants);
    auto* armor = new IFACEArmorWindow(infoText);
    AddFront(armor);
    build = new IFACEBUILDWINDOW(infoText);
    AddFront(build);
    inventory = new IFACEINVENTORYWINDOW(infoText);
    AddFront(inventory);
    missionInfo = new IFACEMISSIONINFOWINDOW();
    AddFront(missionInfo);
    compass = new IFACECOMPASS(nullptr);
    AddFront(compass);
    largeMap = new IFACELARGEMAPWINDOW(compass);
    AddFront(largeMap);
    map = new IFACEMAPWINDOW(nullptr, compass);
    AddBack(map);
    route = new IFACEROUTEWINDOW(largeMap, map);
    AddBack(route);
    auto* options = new IFACECONFIGWINDOW();
    AddFront(options);
    // Takes eleven windows by pointer, so it can be made only after the last of them, options.
    menuBar = new IFACEMENUBAR({comlink, inventory, implants, armor, skill, faction, build, missionInfo, route, team,
                                options});
    // Placed directly behind the compass, which is already listed, so the search succeeds. The
    // list then begins options, largeMap, compass, menuBar, missionInfo.
    windowList.insert(std::find(windowList.begin(), windowList.end(), compass) + 1, menuBar);
    aux = new IFACEAUXWINDOW(this, compass);
    AddFront(aux);
    mouseCursor = new IFACEMOUSECURSOR();
    cursorX = static_cast<float>(ScreenWidth / 2);
    cursorY = static_cast<float>(ScreenHeight / 2);
    mouseCursor->SetPosition(static_cast<std::int32_t>(cursorX), static_cast<std::int32_t>(cursorY));
    dialog = new IFACEDIALOGWINDOW();
    container = new IFACECONTAINERWINDOW(infoText, 4, "container");
    AddBack(container);
    vaultkeeper = new IFACECONTAINERWINDOW(infoText, 5, "vaultkeeper");
    AddBack(vaultkeeper);
    outfit = new IFACEOUTFITWINDOW(infoText);
    AddBack(outfit);
    crosshair = new IFACECROSSHAIR();
    trade = new IFACETRADEWINDOW(infoText);
    AddBack(trade);
    playerTrade = new IFACEPLAYERTRADEWINDOW(infoText);
    AddBack(playerTrade);
    replicator = new IFACEREPLICATORWINDOW();
    contextMenu = new IFACECONTEXTWINDOW(2, 50);
    CloseIfOpen(contextMenu);
    playerContextMenu = new IFACECONTEXTWINDOW(4, 55);
    CloseIfOpen(playerContextMenu);
    // The loop variable is a reference to the pointer, so each new window is stored in splitMove
    // itself.
    for (IFACESPLITMOVEWINDOW*& window : splitMove) {
        window = new IFACESPLITMOVEWINDOW();
        AddBack(window);
    }
    enterCode = new IFACEENTERCODEWINDOW(this);
    AddBack(enterCode);
    helpText = new IFACEHELPTEXTWINDOW();
    AddBack(helpText);
    // A second object of the replicator's class. This one is in the list and is deleted with it,
    // while replicator is kept outside.
    geneLink = new IFACEREPLICATORWINDOW();
    AddFront(geneLink);
    quickTip = new IFACEQUICKTIPWINDOW();
    AddBack(quickTip);
    jukebox = new IFACEJUKEBOXWINDOW();
    AddBack(jukebox);
    worldMap = new IFACEWORLDMAPWINDOW();
    AddBack(worldMap);
    tutorial = new IFACETUTORIALWINDOW();
    holoarena = new IFACEHOLOARENAWINDOW();
    AddBack(holoarena);
    terminal = new IFACETERMINALWINDOW();
    AddBack(terminal);
    vehicleSeat = new IFACEVEHICLESEATWINDOW();
    AddBack(vehicleSeat);
    vehicleStatus = new IFACEVEHICLESTATUSWINDOW(map);
    AddFront(vehicleStatus);
    droneHud = new IFACEDRONEHUD();
}

bool BASEIFACE::UpdateWindows(float dt) {
    ++updates;
    lastUpdateTime = dt;
    // Windows marked during the previous update are deleted here, before the walk begins. One
    // marked during the walk below therefore stays alive until the next call, and the copied list
    // never holds a deleted pointer because of it.
    for (IFACEWINDOW* window : deleteList) delete window;
    deleteList.clear();
    // A window may change the list while it updates: walk a copy.
    const std::vector<IFACEWINDOW*> windows = windowList;
    for (IFACEWINDOW* window : windows) window->Update(dt);
    // The two context menus, the cursor and the crosshair are not in the list, so the walk above
    // has not reached them.
    contextMenu->Update(dt);
    playerContextMenu->Update(dt);
    mouseCursor->Update(dt);
    crosshair->Update(dt);
    worldMap->Update(dt);
    return true;
}

void BASEIFACE::BringToFront(IFACEWINDOW* window) {
    if (!window || !window->CanActivate() || windowList.empty()) return;
    // The search skips the first entry, so a window already in front is not found and gets no new
    // notice. The empty check above keeps begin() + 1 valid. From A, B, C, raising C gives C, A,
    // B; A then hears false and C hears true, with the list already in its new order.
    const auto found = std::find(windowList.begin() + 1, windowList.end(), window);
    if (found == windowList.end()) return;
    IFACEWINDOW* previous = windowList.front();
    windowList.erase(found);
    windowList.insert(windowList.begin(), window);
    previous->OnActivated(false);
    window->OnActivated(true);
}

void BASEIFACE::SendToBack(IFACEWINDOW* window) {
    // Only the front window can be sent back: A, B, C becomes B, C, A. Unlike BringToFront, this
    // calls no OnActivated.
    if (!window || windowList.empty() || windowList.front() != window) return;
    windowList.erase(windowList.begin());
    windowList.push_back(window);
}

void BASEIFACE::DeleteWindowLater(IFACEWINDOW* window) {
    const auto found = std::find(windowList.begin(), windowList.end(), window);
    // A window not in the list is ignored, so a second call for the same window cannot queue it
    // twice.
    if (found == windowList.end()) return;
    windowList.erase(found);
    deleteList.push_back(window);
}

void BASEIFACE::CloseIfOpen(IFACEWINDOW* window) {
    if (window && window->IsOpen()) window->Close();
}

// With no drag kind set, the stored item type is ignored and 0 is returned.
std::uint32_t BASEIFACE::GetDraggedItemType() const { return drag.kind ? drag.itemType : 0; }

void BASEIFACE::GetCursorPos(std::int32_t* x, std::int32_t* y) const {
    // The two parts are added before the fraction is cut off: 400.75 and 2 give 402. Either output
    // pointer may be null.
    if (x) *x = static_cast<std::int32_t>(cursorX + mouseX);
    if (y) *y = static_cast<std::int32_t>(cursorY + mouseY);
}

void BASEIFACE::SetJukeboxEnabled(BYTE on) {
    if (jukebox) jukebox->SetEnabled(on);
}

// ---- the chat parser's view of the HUD

bool BASEIFACE::HudRequest(std::uint32_t id, std::int32_t size, void* data) { return HandleMessage(id, size, data); }

// Passes the address of its own parameter, which is valid only until this call returns.
void BASEIFACE::SetChatMode(std::int32_t channel) { HandleMessage(HUDREQ_SETCHATMODE, sizeof channel, &channel); }

// Team requests (list 0) go to the world server at once and are never printed; the chat
// channel window owns the other lists' requests.
void BASEIFACE::AddPlayerToList(std::int32_t list, const char* name) {
    if (list == 0) {
        SendTeamInvitation(context, controller, name);
        return;
    }
    // Without a comlink window the request is dropped.
    if (comlink) comlink->AddPlayerToList(list, name);
}

void BASEIFACE::RemovePlayerFromList(std::int32_t list, std::int32_t id, const char* name) {
    if (list == 0) {
        SendTeamRemoval(context, controller, id, name);
        return;
    }
    if (comlink) comlink->RemovePlayerFromList(list, {id, name});
}
