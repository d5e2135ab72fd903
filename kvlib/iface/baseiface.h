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
#include "iface/huddragdata.h"
#include "iface/ifacewindow.h"

class CTRLACTOR;
class CONSOLE;
class IFACECONSOLE;
class IFACECONSOLEHUD;
struct IFACECOLORSET;
class IFACEFontManager;
class IFACEFont;
class IFACERECENTLIST;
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

// A message as the HUD got it. The block is a copy at the given size (the sender's block
// is only valid during the call); for 4012 the text is the line to show.
struct HUDMESSAGE {
    std::uint32_t id = 0;
    std::int32_t size = 0;
    std::vector<std::uint8_t> block;
    std::string text;  // 4012 only
};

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

class BASEIFACE : public IFACE, public INPUTOBJECT, public IFACEWINDOWROOT {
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
    // Keeps the message; the answer is what SetAnswer gave for the id, false otherwise
    // (the windows answer nothing yet). A negative size or null data keeps an empty block.
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    // The HUD's own keys of this frame ("I.F.A.C.E." and "Exit").
    BYTE OnInput() override;
    // The keys typed this frame that the HUD acts on; the controller hands them over
    // while the frame's input is read (the host clears it before the screens draw).
    void TakeTypedKeys();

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

    // --- what it got, for the controllers' tests
    const std::vector<HUDMESSAGE>& Messages() const { return messages; }
    std::vector<HUDMESSAGE> MessagesOf(std::uint32_t id) const;
    void ClearMessages() { messages.clear(); }
    int UpdateCount() const { return updates; }
    int DrawCount() const { return draws; }
    float LastUpdateTime() const { return lastUpdateTime; }
    float LastDrawTime() const { return lastDrawTime; }
    std::uint8_t LastDrawFlag() const { return lastDrawFlag; }
    // Stands in for the windows' answers until they exist.
    void SetAnswer(std::uint32_t id, bool handled) { answers[id] = handled; }

private:
    // baseiface.cpp
    void CreateWindows();
    void AddFront(IFACEWINDOW* window);
    void AddBack(IFACEWINDOW* window);
    void LoadFonts();
    void ReleaseFonts();
    void BuildKeywordTree();
    void OnExitKey();
    void OnIfaceKey();
    // What the world leave and enter events do to the root itself.
    void LeaveAndEnterWorld();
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
    void MoveCursor();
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
    bool exitTyped = false;
    bool ifaceTyped = false;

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
    float lastSlotKeyTime = 0.0f;
    std::int32_t deathSkipFrames = 0;
    std::uint32_t loopSoundId = 0;
    std::uint32_t loopSoundVoice = 0;
    BYTE screenshotRequested = 0;
    float lastScreenshotTime = 0.0f;
    std::uint32_t hudTheme = 0;
    bool inputRegistered = false;

    // the stand-in door's record
    std::vector<HUDMESSAGE> messages;
    std::map<std::uint32_t, bool> answers;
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
