// The HUD root of a world: one per local player controller. It builds every HUD window
// and keeps them in one window list whose order is the z-order (the first is on top),
// restores and writes their layout file, updates and draws them each frame, runs the
// HUD modes and takes the controller's messages. The windows reach it through one
// global pointer while it exists.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "iface/chatparser.h"
#include "iface/huddragdata.h"
#include "iface/ifacewindow.h"

class CTRLACTOR;
class CONSOLE;
class IFACECONSOLE;
class IFACECONSOLEHUD;
struct IFACECOLOR;
struct IFACECOLORSET;
class IFACEFontManager;
class IFACEFont;
class IFACERECENTLIST;
class IFACERECENTLISTENTRY;
class INPUTMGR;
class SharedHudState;
class STRINGTREENODE;
struct HOSTCONTEXT;

class IFACEINFOTEXTWINDOW;
class IFACECOMLINKWINDOW;
class IFACETEAMWINDOW;
class IFACESMALLCOMWINDOW;
class IFACEHEALTHINFO;
class IFACEQUICKACCESS;
class IFACEBUILDWINDOW;
class IFACEINVENTORYWINDOW;
class IFACEMISSIONINFOWINDOW;
class IFACECOMPASS;
class IFACELARGEMAPWINDOW;
class IFACEMAPWINDOW;
class IFACEROUTEWINDOW;
class IFACEMENUBAR;
class IFACEAUXWINDOW;
class IFACEMOUSECURSOR;
class IFACEDIALOGWINDOW;
class IFACECONTAINERWINDOW;
class IFACEOUTFITWINDOW;
class IFACECROSSHAIR;
class IFACETRADEWINDOW;
class IFACEPLAYERTRADEWINDOW;
class IFACEREPLICATORWINDOW;
class IFACECONTEXTWINDOW;
class IFACESPLITMOVEWINDOW;
class IFACEENTERCODEWINDOW;
class IFACEHELPTEXTWINDOW;
class IFACEQUICKTIPWINDOW;
class IFACEJUKEBOXWINDOW;
class IFACEWORLDMAPWINDOW;
class IFACETUTORIALWINDOW;
class IFACEHOLOARENAWINDOW;
class IFACETERMINALWINDOW;
class IFACEVEHICLESEATWINDOW;
class IFACEVEHICLESTATUSWINDOW;
class IFACEDRONEHUD;

// Requests of the windows to the HUD root.
constexpr std::uint32_t HUDREQ_QUERYPLAYER = 4000;
constexpr std::uint32_t HUDREQ_AUXINFO = 4001;
constexpr std::uint32_t HUDREQ_RESPAWN = 4002;
constexpr std::uint32_t HUDREQ_DRONEMODE = 4003;
constexpr std::uint32_t HUDREQ_CODEENTERED = 4004;
constexpr std::uint32_t HUDREQ_HELP = 4005;
constexpr std::uint32_t HUDREQ_LEAVECURSOR = 4006;
constexpr std::uint32_t HUDREQ_CHATTARGET = 4007;
constexpr std::uint32_t HUDREQ_CHATLINE = 4008;
constexpr std::uint32_t HUDREQ_BUILDWINDOW = 4011;
constexpr std::uint32_t HUDREQ_SYSTEMTEXT = 4012;
constexpr std::uint32_t HUDREQ_OPENGENELINK = 4013;
constexpr std::uint32_t HUDREQ_CLOSEGENELINK = 4014;
constexpr std::uint32_t HUDREQ_APPSTATS = 4015;
constexpr std::uint32_t HUDREQ_CONTAINERITEM = 4016;
constexpr std::uint32_t HUDREQ_SETCHATMODE = 4017;
constexpr std::uint32_t HUDREQ_CONTROL = 4018;
constexpr std::uint32_t HUDREQ_CLANSTATS = 4019;
constexpr std::uint32_t HUDREQ_GETCONTACT = 4020;
constexpr std::uint32_t HUDREQ_REQUEST = 4021;
constexpr std::uint32_t HUDREQ_REQUESTANSWER = 4022;
constexpr std::uint32_t HUDREQ_GAMETIP = 4023;
constexpr std::uint32_t HUDREQ_AUXEVENT = 4024;
constexpr std::uint32_t HUDREQ_SOUND = 4025;
constexpr std::uint32_t HUDREQ_OPENHOLOARENA = 4026;
constexpr std::uint32_t HUDREQ_CLOSEHOLOARENA = 4027;
constexpr std::uint32_t HUDREQ_DEATH = 4028;
constexpr std::uint32_t HUDREQ_COLORTEXT = 4030;
constexpr std::uint32_t HUDREQ_KINDTEXT = 4031;
constexpr std::uint32_t HUDREQ_MISSIONINFO = 4032;
constexpr std::uint32_t HUDREQ_PING = 4033;
constexpr std::uint32_t HUDREQ_ROUTESET = 4034;
constexpr std::uint32_t HUDREQ_ROUTEKIND = 4035;
constexpr std::uint32_t HUDREQ_TERMINALSETUP = 4036;
constexpr std::uint32_t HUDREQ_MAIL = 4037;
constexpr std::uint32_t HUDREQ_TRIGGER = 4038;
constexpr std::uint32_t HUDREQ_PLAYERCONTEXT = 4039;
constexpr std::uint32_t HUDREQ_TERMINALPAGE = 4040;
constexpr std::uint32_t HUDREQ_GETCOLORS = 4041;
constexpr std::uint32_t HUDREQ_AUXVALUE = 4042;

// The sub-codes of HUDREQ_TRIGGER.
constexpr std::int32_t HUDTRIGGER_VAULT = 1;
constexpr std::int32_t HUDTRIGGER_VEHICLEDEPOT = 2;
constexpr std::int32_t HUDTRIGGER_SEATSELECT = 3;
constexpr std::int32_t HUDTRIGGER_SEATCHOSEN = 4;
constexpr std::int32_t HUDTRIGGER_TERMINALFRAME = 5;
constexpr std::int32_t HUDTRIGGER_RESTRICTED = 6;

// Game events the player controller forwards.
constexpr std::uint32_t HUDEVT_DIALOGSTART = 112;
constexpr std::uint32_t HUDEVT_DIALOGEND = 113;
constexpr std::uint32_t HUDEVT_DIALOGANSWER = 115;
constexpr std::uint32_t HUDEVT_DIALOGTEXT = 116;
constexpr std::uint32_t HUDEVT_PASSBACK = 131;
constexpr std::uint32_t HUDEVT_WORLDLEAVE = 156;
constexpr std::uint32_t HUDEVT_WORLDENTER = 157;
constexpr std::uint32_t HUDEVT_CONTAINEROPEN = 172;
constexpr std::uint32_t HUDEVT_CONTAINERCLOSE = 173;
constexpr std::uint32_t HUDEVT_OUTFITTER = 176;
constexpr std::uint32_t HUDEVT_TRADECOM = 192;
constexpr std::uint32_t HUDEVT_CODEENTRY = 194;
constexpr std::uint32_t HUDEVT_WORLDCHANGED = 201;
constexpr std::uint32_t HUDEVT_DIALOGABORT = 226;
constexpr std::uint32_t HUDEVT_CVARCHANGED = 10001;

// The answer of a question window (HUDREQ_REQUESTANSWER, 24 bytes).
struct HUDANSWERDATA {
    std::int32_t kind = 0;
    std::int32_t id = 0;
    std::uint16_t value = 0;
    const char* answer = nullptr;  // at byte 16
};
static_assert(sizeof(void*) != 8 || sizeof(HUDANSWERDATA) == 24, "the answer record is 24 bytes");

// The HUD root as its controller sees it.
class IFACE {
public:
    virtual ~IFACE() = default;
    virtual bool UpdateWindows(float dt) = 0;
    virtual bool Draw(float time, std::uint8_t shown) = 0;
    virtual bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) = 0;
};

// The HUD modes.
namespace HudMode {
constexpr std::int32_t Play = 0;
constexpr std::int32_t EnterCursor = 1;
constexpr std::int32_t Cursor = 2;
constexpr std::int32_t LeaveCursor = 3;
constexpr std::int32_t Dialogue = 4;
constexpr std::int32_t LeaveDialogue = 5;
constexpr std::int32_t Countdown = 6;
constexpr std::int32_t Replicator = 7;
constexpr std::int32_t Drone = 8;
constexpr std::int32_t WorldMap = 9;
constexpr std::int32_t Restricted = 10;
}  // namespace HudMode

class BASEIFACE : public IFACE, public INPUTOBJECT, public IFACEWINDOWROOT, public IFACECHATHUD {
public:
    static constexpr std::uint32_t MsgShowText = 4012;
    // The longest 4012 line kept; a sender's unterminated text stops here.
    static constexpr std::size_t MaxTextLength = 1024;
    // The key that stands for "Exit" when no binding names one.
    static constexpr int EscapeKey = 27;
    static constexpr int ExitAction = 48;
    static constexpr int IfaceAction = 49;  // "I.F.A.C.E.": cursor mode on and off
    static constexpr const char* LayoutFile = ".\\ini\\iface.ini";
    static constexpr std::int32_t LayoutVersion = 3;
    static constexpr float CountdownSeconds = 10.0f;
    static constexpr std::size_t TooltipSize = 256;

    // Both may be null (a controller's test without a world): the windows are made, and
    // nothing of the host is touched.
    BASEIFACE(HOSTCONTEXT* context, CTRLACTOR* controller);
    ~BASEIFACE() override;
    BASEIFACE(const BASEIFACE&) = delete;
    BASEIFACE& operator=(const BASEIFACE&) = delete;

    // Deletes what waits for deletion, then updates every window.
    bool UpdateWindows(float dt) override;
    void Update(float dt) { UpdateWindows(dt); }
    // shown: the tuning record's draw-the-HUD byte. False asks the client to leave the world.
    bool Draw(float time, std::uint8_t shown) override;
    // The one door between the windows and the game: the windows' requests and the
    // controller's game events. Every read of the block is bounded by the size.
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    // The keyboard step: the HUD's keys by mode, the mouse's buttons and movement kept for
    // the mouse step, and what of the frame's keys stays for the controller.
    BYTE OnInput() override;
    // The controller calls it while it reads its input: the keyboard step runs here when
    // the host's chain did not run it this frame (a HUD without a host).
    void TakeTypedKeys();

    // The window and the object under a screen point (the context menus first).
    IFACEWINDOW* WindowAt(std::int32_t x, std::int32_t y);
    IFACEOBJECT* ObjectAt(std::int32_t x, std::int32_t y);
    // False when neither is given or the target has no entries there.
    bool OpenContextMenu(IFACECONTEXTWINDOW* menu, std::int32_t x, std::int32_t y, IFACEWINDOW* window,
                         IFACEOBJECT* object);
    // "Quick Direct Chat": the next recent partner becomes the chat target.
    void SelectLastDirectPartner();
    // The controller's allow-trade value; true when it does not answer.
    bool IsTradeAllowed();
    // Sent only when it changes the value.
    void SetTradeAllowed(bool allowed);

    // The chat parser's view of the HUD.
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data) override;
    CTRLACTOR* GetController() override { return controller; }
    void SetChatMode(std::int32_t channel) override;
    void AddPlayerToList(std::int32_t list, const char* name) override;
    void RemovePlayerFromList(std::int32_t list, std::int32_t id, const char* name) override;
    const STRINGTREENODE* GetChatKeywords() override { return keywords; }

    void BringToFront(IFACEWINDOW* window) override;
    void SendToBack(IFACEWINDOW* window) override;
    // The window leaves the list and is deleted at the start of the next update.
    void DeleteWindowLater(IFACEWINDOW* window);
    void CloseIfOpen(IFACEWINDOW* window);
    // Writes the layout file; the flag is not used.
    void WriteSettings(bool flag);

    std::int32_t GetHudMode() const { return requestedMode; }
    std::int32_t GetEnteredMode() const { return enteredMode; }
    // 2 asks for 1 (entering), 0 for 3 (leaving).
    void SetHudMode(std::int32_t mode);
    // The mode step of a drawn frame; false: leave the world.
    bool UpdateState(float now);

    std::uint32_t GetHudTheme() const { return hudTheme; }
    // A new theme reloads the colours at the next drawn frame.
    void SetHudTheme(std::uint32_t theme) { hudTheme = theme; }
    void SetHudMoveAllowed(bool allowed) { hudMoveAllowed = allowed ? 1 : 0; }
    bool IsTalkActive() const { return talking != 0; }
    // The chat output console; null without a host context.
    IFACECONSOLE* GetConsole() const { return console.get(); }
    bool IsHudMoveAllowed() const { return hudMoveAllowed != 0; }
    std::uint32_t GetDraggedItemType() const;
    BYTE GetDragSource() const { return drag.kind; }
    void GetCursorPos(std::int32_t* x, std::int32_t* y) const;
    void SetJukeboxEnabled(BYTE on);

    HOSTCONTEXT* GetContext() const { return context; }
    CTRLACTOR* GetController() const { return controller; }
    // First entry first (the top window).
    std::vector<IFACEWINDOW*> Windows() const { return windowList; }
    std::size_t PendingDeletions() const { return deleteList.size(); }

    // The windows the HUD keeps.
    IFACEINFOTEXTWINDOW* infoText = nullptr;
    IFACECOMLINKWINDOW* comlink = nullptr;
    IFACETEAMWINDOW* team = nullptr;
    IFACESMALLCOMWINDOW* smallCom = nullptr;
    IFACEHEALTHINFO* healthInfo = nullptr;
    IFACEQUICKACCESS* quickAccess = nullptr;
    IFACEBUILDWINDOW* build = nullptr;
    IFACEINVENTORYWINDOW* inventory = nullptr;
    IFACEMISSIONINFOWINDOW* missionInfo = nullptr;
    IFACECOMPASS* compass = nullptr;
    IFACELARGEMAPWINDOW* largeMap = nullptr;
    IFACEMAPWINDOW* map = nullptr;
    IFACEROUTEWINDOW* route = nullptr;
    IFACEMENUBAR* menuBar = nullptr;
    IFACEAUXWINDOW* aux = nullptr;
    IFACEMOUSECURSOR* mouseCursor = nullptr;
    IFACEDIALOGWINDOW* dialog = nullptr;
    IFACECONTAINERWINDOW* container = nullptr;
    IFACECONTAINERWINDOW* vaultkeeper = nullptr;
    IFACEOUTFITWINDOW* outfit = nullptr;
    IFACECROSSHAIR* crosshair = nullptr;
    IFACETRADEWINDOW* trade = nullptr;
    IFACEPLAYERTRADEWINDOW* playerTrade = nullptr;
    IFACEREPLICATORWINDOW* replicator = nullptr;
    IFACECONTEXTWINDOW* contextMenu = nullptr;
    IFACECONTEXTWINDOW* playerContextMenu = nullptr;
    std::array<IFACESPLITMOVEWINDOW*, 2> splitMove{};
    IFACEENTERCODEWINDOW* enterCode = nullptr;
    IFACEHELPTEXTWINDOW* helpText = nullptr;
    IFACEREPLICATORWINDOW* geneLink = nullptr;
    IFACEQUICKTIPWINDOW* quickTip = nullptr;
    IFACEJUKEBOXWINDOW* jukebox = nullptr;
    IFACEWORLDMAPWINDOW* worldMap = nullptr;
    IFACETUTORIALWINDOW* tutorial = nullptr;
    IFACEHOLOARENAWINDOW* holoarena = nullptr;
    IFACETERMINALWINDOW* terminal = nullptr;
    IFACEVEHICLESEATWINDOW* vehicleSeat = nullptr;
    IFACEVEHICLESTATUSWINDOW* vehicleStatus = nullptr;
    IFACEDRONEHUD* droneHud = nullptr;

    // The situation windows open now (a container, the trade, ...).
    bool IsContainerOpen() const { return containerOpen.open != 0; }
    bool IsPlayerTradeOpen() const { return playerTradeOpen.open != 0; }
    bool IsOutfitterOpen() const { return outfitterOpen.open != 0; }
    bool IsGeneLinkOpen() const { return geneLinkOpen.open != 0; }
    bool IsHoloarenaOpen() const { return holoarenaOpen.open != 0; }
    bool IsVehicleSeatOpen() const { return vehicleSeatOpen.open != 0; }
    bool IsCodeEntryOpen() const { return codeEntryOpen.open != 0; }
    std::uint32_t GetDialogueReturnMode() const { return dialogueReturnMode; }
    std::uint32_t GetDialogueStep() const { return dialogueStep; }
    std::int32_t GetDeathSkipFrames() const { return deathSkipFrames; }
    // The death text last drawn, as formatted.
    const std::string& GetDeathText() const { return deathText; }
    std::int32_t GetWeaponSlot() const { return weaponSlot; }
    // --- input state
    bool IsShortMessagePending() const { return shortMessage != 0; }
    bool IsWalkLatched() const { return walkLatch != 0; }
    bool IsRunLatched() const { return runLatch != 0; }
    IFACEOBJECT* GetHoveredObject() const { return hoverObject; }
    IFACEWINDOW* GetHoveredWindow() const { return hoverWindow; }
    IFACEOBJECT* GetTooltipObject() const { return tooltipObject; }
    const char* GetTooltipText() const { return tooltipText ? tooltipText.get() : ""; }
    std::int32_t GetCursorShape() const { return cursorShape; }
    const HUDDRAGDATA& GetDragData() const { return drag; }
    bool IsScreenshotRequested() const { return screenshotRequested != 0; }
    // The time of the last left release, one for the process (the double-click measure).
    static float LastReleaseTime();
    static void ResetLastReleaseTime();
    float GetCountdown() const { return countdown; }
    SharedHudState* GetSharedState() const { return sharedState.get(); }
    IFACERECENTLIST* GetRecentList() const { return recentList.get(); }
    // The HUD loop sound's voice while it was started and not stopped; 0 otherwise.
    std::uint32_t GetLoopSoundVoice() const { return loopSoundVoice; }
    int UpdateCount() const { return updates; }
    int DrawCount() const { return draws; }
    float LastUpdateTime() const { return lastUpdateTime; }
    float LastDrawTime() const { return lastDrawTime; }
    std::uint8_t LastDrawFlag() const { return lastDrawFlag; }

private:
    // baseiface.cpp
    // What the destructor undoes, also for a construction that throws half-way.
    void Dismantle();
    void CreateWindows();
    void AddFront(IFACEWINDOW* window);
    void AddBack(IFACEWINDOW* window);
    void LoadFonts();
    void ReleaseFonts();
    void BuildKeywordTree();
    // What the world leave and enter events do to the root itself.
    void LeaveAndEnterWorld();
    // baseiface_messages.cpp
    struct Situation {
        BYTE open = 0;
        std::int32_t savedMode = 0;
    };
    bool Door(std::uint32_t id, std::int32_t size, void* data);
    bool Trigger(std::int32_t size, void* data);
    void ShowChatLine(std::int32_t size, const void* data);
    bool ChatTarget(std::int32_t size, void* data);
    void MakeRequest(std::int32_t size, const void* data);
    void PlayRequestedSound(std::int32_t size, const void* data);
    bool ShowDeath();
    bool TerminalPage(std::int32_t width, std::int32_t height, std::int32_t page);
    bool RejectedInDialogue(const char* line);
    void Log(const char* line);
    void ConsoleLine(const IFACECOLOR& colour, const char* text);
    void OpenSituation(Situation& situation, IFACEWINDOW* window, const void* data, std::int32_t size);
    void CloseSituation(Situation& situation, IFACEWINDOW* window);
    bool ToController(std::uint32_t id, std::int32_t size, void* data);
    bool ToHost(std::uint32_t id, std::int32_t size, void* data);
    // baseiface_layout.cpp
    void ReadLayout();
    void LoadColors();
    // baseiface_draw.cpp
    bool DrawWindowList(float time);
    void DrawTooltip();
    void DrawCountdown();
    // baseiface_modes.cpp
    void LeaveMode(std::int32_t mode);
    void EnterMode(std::int32_t mode, float now);
    bool RunCountdown(float now);
    void StartLoopSound();
    void StopLoopSound();
    void ReleaseLoopSound();
    // baseiface_input.cpp
    void KeyboardStep();
    bool ExitPressed();
    INPUTMGR* InputManager() const;
    void LootRightKeys();
    void TalkKeys();
    void StartTalk();
    void EndTalk();
    void SendShortMessage(int letter);
    void AskToQuit();
    void Reload();
    void WeaponKeys();
    std::int32_t ActiveSlot();
    bool SlotHoldsWeapon(std::int32_t slot);
    bool SelectSlot(std::int32_t slot);
    void ClickMenuButton(int index);
    bool SituationOpen() const;
    IFACEWINDOW* TopOpenWindow() const;
    void ToggleTrade();
    double VariableValue(const char* name) const;
    void TypeIntoConsole(const char* text);
    void ReadMouse(std::int32_t mode);
    void RouteMouse(float now);
    void ComputeDropPoint(std::int32_t x, std::int32_t y);
    void FillTooltip();
    // The console's pieces, until the console is part of the HUD.
    void MakeConsole();
    void DeleteConsole();
    void InstallConsoleAsSink();
    void RemoveConsoleAsSink();
    void SetConsoleDisplayMode(std::int32_t mode);
    void ApplyConsoleVariables();
    void PutConsoleCursorAtEnd();
    // --- console hand-over
    // The HUD console stands in the world's record and in the host's own (when that is
    // another record); each gets back what it had.
    struct ConsolePlace {
        HOSTCONTEXT* record = nullptr;
        CONSOLE* previous = nullptr;
    };
    void HandConsoleBack(ConsolePlace& place);
    std::array<ConsolePlace, 2> consolePlaces{};

    HOSTCONTEXT* context;
    CTRLACTOR* controller;
    std::vector<IFACEWINDOW*> windowList;  // first: top, drawn last, hit first
    std::vector<IFACEWINDOW*> deleteList;
    std::vector<IFACEWINDOW*> savedWindowList;  // mode 7 only
    std::unique_ptr<IFACECONSOLEHUD> consoleLink;
    std::unique_ptr<IFACECONSOLE> console;
    HOSTCONTEXT* previousIfaceContext = nullptr;
    std::unique_ptr<IFACECOLORSET> colorSet;
    std::unique_ptr<SharedHudState> sharedState;
    STRINGTREENODE* keywords = nullptr;
    std::unique_ptr<IFACERECENTLIST> recentList;

    // input
    float mouseX = 0.0f, mouseY = 0.0f;
    float leftButton = 0.0f, rightButton = 0.0f;
    float cursorX = 0.0f, cursorY = 0.0f;
    float previousLeft = 0.0f, previousRight = 0.0f;
    float lastPressTime = 0.0f;
    float currentTime = 0.0f;
    float countdown = 0.0f;
    bool keyStepDone = false;       // the keyboard step ran since the last drawn frame
    bool chainStepPending = false;  // the chain ran it; the controller's call is not to run it again
    IFACEOBJECT* hoverObject = nullptr;
    IFACEWINDOW* hoverWindow = nullptr;
    IFACEOBJECT* tooltipTarget = nullptr;
    std::int32_t cursorShape = 0;

    // modes
    std::int32_t requestedMode = HudMode::LeaveCursor;
    std::int32_t enteredMode = HudMode::Cursor;
    float lastModeChange = 0.0f;
    std::uint32_t dialogueReturnMode = 0;
    std::uint32_t dialogueStep = 0;
    std::uint32_t chosenAnswer = 0;
    float previousDrawTime = 0.0f;
    bool drawnBefore = false;

    HUDDRAGDATA drag{};
    std::int32_t tooltipX = 0, tooltipY = 0;
    float tooltipTime = 0.0f;
    IFACEOBJECT* tooltipObject = nullptr;
    std::unique_ptr<char[]> tooltipText;

    BYTE hudMoveAllowed = 0;
    BYTE savedAllowTrade = 1;
    BYTE shortMessage = 0;
    BYTE talking = 0;
    std::int32_t weaponSlot = -1;
    float lastSlotKeyTime = -1.0e9f;
    BYTE walkLatch = 0;
    BYTE runLatch = 0;
    IFACERECENTLISTENTRY* directPartner = nullptr;
    std::int32_t deathSkipFrames = 0;
    std::uint32_t loopSoundId = 0;
    std::uint32_t loopSoundVoice = 0;
    BYTE screenshotRequested = 0;
    float lastScreenshotTime = 0.0f;
    std::uint32_t hudTheme = 0;
    bool inputRegistered = false;

    // the situations
    Situation containerOpen, geneLinkOpen, holoarenaOpen, outfitterOpen, playerTradeOpen, vehicleSeatOpen,
        codeEntryOpen;
    std::string deathText;
    int updates = 0;
    int draws = 0;
    float lastUpdateTime = 0.0f;
    float lastDrawTime = 0.0f;
    std::uint8_t lastDrawFlag = 0;
};

// The one HUD root while it exists; null otherwise.
BASEIFACE* GetBASEIFACE();
// The eight shared fonts, in load order; null before the HUD loads them.
enum class HudFont { Terminal, MainMenu, Chat, Iface, IfaceBig, NamePlate, IfaceChat, Damage, Count };
const std::shared_ptr<IFACEFont>& GetHudFont(HudFont font);
