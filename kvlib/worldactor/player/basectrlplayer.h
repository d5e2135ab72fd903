// The locally controlled player: the controller interface the client screens drive, the
// input receiver, the player's character-system share and the shared player actor, joined
// into one world actor. Everything that only the local player has lives here: the control
// state that turns input into movement and shots, the control messages and movement
// updates it sends, the view and the camera, the warp countdown and the HUD root.
//
// The class is split along its seams: basectrlplayer.cpp (life cycle, the controller
// interface, start positions), basectrlplayer_net.cpp (control messages and movement
// updates), basectrlplayer_control.cpp (per-frame control and input),
// basectrlplayer_view.cpp (view angles, camera and screen overlays),
// basectrlplayer_answers.cpp (the server's messages), basectrlplayer_dispatch.cpp (the
// local message table), basectrlplayer_damage.cpp (damage, death and respawn) and
// basectrlplayer_console.cpp (console variables and gamemaster commands). The item moves
// of the character-system share are in baseplayercharsys_items.cpp.
//
// BASEPLAYER is a virtual base: the class that is created directly builds it, so a
// controller holds exactly one player actor however it is put together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerbase.h"

class BASEIFACE;
class ITEMPOINTER;
class RESISTANCEINFO;
class TPPCAMERA;
class WORLDMGR;

// The controller's tuning, shared by pointer with the HUD and the camera code.
struct CTRLTUNING {
    float fullUpdateInterval = 1.0f;  // seconds between full movement updates
    float positionThreshold = 20.0f;  // units per axis; the console pass makes it 40
    float angleThreshold = 10.0f;     // degrees
    BYTE flagsResends = 0;            // net_actionresends
    float mouseFactor = 1.0f;         // ctrl_mousefac
    BYTE invertMouse = 0;             // ctrl_mouseinvert
    float viewBob = 1.0f;             // ctrl_bob, 0..1
    BYTE externalCamera = 0;          // ctrl_externalcam
    BYTE viewModeChange = 0;          // a view-mode change is asked for
    float externalDistance = 100.0f;  // ctrl_externaldist
    float externalAngle = 0.0f;       // ctrl_externalangle
    BYTE drawHud = 0;                 // ctrl_renderhud
};

// Control flags (GetControlFlags).
namespace CtrlFlags {
constexpr BYTE FreeFlight = 0x02;  // flying without collision; gamemasters only
}  // namespace CtrlFlags

// Interface kind of the controller's input part.
constexpr std::uint32_t WAINTERFACE_INPUTOBJECT = 8;

class BASECTRLPLAYER : public CTRLACTOR, public INPUTOBJECT, public PLAYERBASE {
public:
    BASECTRLPLAYER(const BASECTRLPLAYER&) = delete;
    BASECTRLPLAYER& operator=(const BASECTRLPLAYER&) = delete;
    ~BASECTRLPLAYER() override;

    // --- controllers
    static constexpr std::uint16_t TypeMask = 0x40C4;
    static constexpr float InitialWarpCountdown = -5.1f;
    static constexpr BYTE InitialWarpAction = 3;
    static constexpr float InitialExternalDistance = 300.0f;
    static constexpr std::uint32_t InitialShotSeed = 77;
    static constexpr std::int32_t ResistanceKind = 1;
    static constexpr float SpawnRaise = 5.0f;  // a spawn point is on the floor

    // CTRLACTOR. PostFrame is the view's (below).
    // Local messages: the character-system share first, then the player actor.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    // The share's message slot, where its own messages to the player enter: the same
    // dispatcher, which hands the share what it does not handle itself.
    bool Receive(std::int32_t id, std::int32_t size, void* data) override;
    bool AddToWorld() override;       // into the world manager's actor table
    bool RemoveFromWorld() override;  // out of it, when the context has a world manager
    bool MakeCurrent() override;      // the context's current player becomes this one
    bool IsCurrent() const override;
    bool PreFrame(float time, float dt) override;  // nothing; true
    // 1 the component, 2 the object, 3 the world actor, 4 the PLAYER part, 5 the
    // controller, 8 the input part, else null; the same answer from every sub-object.
    void* QueryInterface(std::uint32_t kind) override;

    // The controller's own operations.
    BYTE GetControlFlags() const { return controlFlags; }
    // At the end of every world-actor update; nothing here.
    virtual void AfterUpdate() {}

    // Makes sure the player does not start inside geometry; the height reached. Throws
    // EXCEPTION "CTRLPLAYER : No Startpos found" when no place is free and the world has
    // no start position.
    float CheckStartPosition();
    // The name of the player's object log: the player's name with only letters, digits,
    // blanks, '-' and '_' kept, or DefaultLogName when nothing is left.
    static std::string ObjectLogName(const char* playerName);
    static constexpr const char* DefaultLogName = "Local Player";

    // Inspection.
    const CTRLTUNING* GetTuning() const { return tuning.get(); }
    CTRLTUNING* GetTuning() { return tuning.get(); }
    BASEIFACE* GetHud() const { return hud.get(); }
    TPPCAMERA* GetCamera() const { return camera.get(); }
    ITEMPOINTER* GetItemPointer() const { return itemPointer.get(); }
    RESISTANCEINFO* GetResistanceRecord() const { return resistanceRecord.get(); }
    bool IsInputRegistered() const { return inputRegistered; }
    float GetWarpCountdown() const { return warpCountdown; }
    BYTE GetWarpAction() const { return warpAction; }
    bool IsMovementAllowed() const { return movementAllowed; }
    std::uint32_t GetShotSeed() const { return shotSeed; }
    float GetViewPitch() const { return viewPitch; }
    float GetViewYaw() const { return viewYaw; }
    float GetExternalDistance() const { return externalDistance; }
    float GetFirstPersonFov() const { return fovFirstPerson; }
    float GetNormalFov() const { return fovNormal; }
    std::int32_t GetMovementUpdatesSent() const { return movementUpdatesSent; }

    // --- control messages and movement updates
    static constexpr BYTE ControlType = 21;
    static constexpr BYTE MovementType = 22;
    static constexpr std::uint16_t MaxActionLength = 100;  // this long or longer is refused
    static constexpr std::size_t MaxChatLength = 200;
    // Sub-types of the control messages it sends. Shots and jumps go as sub-types 0 to 3,
    // the bit set of the events: 0x1 a shot with its data, 0x2 a jump.
    static constexpr BYTE ReloadSubType = 21;
    static constexpr BYTE DeathSubType = 22;
    static constexpr BYTE ChatSubType = 27;
    static constexpr BYTE PositionedShotSubType = 32;
    static constexpr BYTE LeaveSeatSubType = 34;
    static constexpr BYTE AppActionSubType = 56;
    static constexpr BYTE ChannelChatSubType = 59;
    static constexpr BYTE PlayerActionSubType = 61;
    static constexpr BYTE ListAnswerSubType = 67;
    static constexpr BYTE GamemasterActionSubType = 253;
    // The other message types it sends.
    static constexpr BYTE AppearanceStateType = 27;
    static constexpr BYTE ActorRequestType = 28;
    static constexpr BYTE StatAnswerType = 50;
    // The HUD's active chat channel: {u32 kind in and out, preset 1; u32 parameter out}.
    static constexpr std::uint32_t HudChatChannel = 4007;
    // Apartment action (sub-type 56), player action (61), gamemaster action (253).
    void SendAppAction(const void* data, std::uint16_t length);
    void SendPlayerAction(const void* data, std::uint16_t length);
    void SendGamemasterAction(const void* data, std::uint16_t length);
    // Sub-type 27 or 59 on the HUD's active chat channel; cut to 200 characters.
    void SendChatLine(const char* text);
    // The guaranteed death message (sub-type 22).
    void SendDeathMessage();
    // The request to leave the seat (sub-type 34).
    void SendLeaveSeat();
    // The answers the server asks for: sub-types 65, 66 and 69 with the value it sent
    // (8 bytes); sub-type 67 with the value and the list (9 + 4 x count bytes, at most 255).
    void SendValueAnswer(BYTE subType, std::uint32_t value);
    void SendListAnswer(std::uint32_t value, std::span<const std::uint32_t> values);
    // The appearance state (type 27) to that station, when the app-state manager has any.
    void SendAppearanceState(BYTE station);
    // Type 28: asks the station for an actor the controller does not know.
    void SendActorRequest(BYTE station, std::uint32_t actorId);
    // The answer to the stat request (type 50): the first index, the average and a random
    // number.
    void SendStatAnswer(BYTE firstIndex, float average);
    // The per-frame sender of shots, jumps and movement; time in seconds.
    void SendState(float time);
    // Appends the fields of the mask after the head of a movement update and copies them
    // into the shadow state.
    void WriteMovement(BYTE mask, std::vector<BYTE>& message);
    // The world manager's actor update to that station.
    bool SendUpdate(BYTE station) override;

    // --- per-frame control and input
    // INPUTOBJECT: reads this frame's input; 0.
    BYTE OnInput() override;
    // The world-actor update; the control step and the sender run in it.
    void Update(float time, float dt) override;
    // The per-frame control step.
    virtual void Control(float time, float dt);
    // Fills the player actor's control record; true.
    virtual bool BuildControlRecord(float time, float dt, PLAYERCONTROL* record);
    void FreeFlightStep(float time, float dt);
    void KeepInWorld();
    bool ExitSeat(kvVector3* position, kvVector3* angles, bool flag);
    // PLAYER: the weapon change.
    bool ChangeWeapon(std::uint16_t weaponId, float time) override;
    void ApplyAppearance() override;

    // --- view, camera and overlays
    // CTRLACTOR: the overlays and the HUD after the world has been drawn; false asks the
    // client to leave the world.
    bool PostFrame(float unused, float time) override;
    // Turns the view by this frame's mouse movement; lean, bob, recoil and shake.
    // Key-state bits: 8 and 16 the lean keys, 64 moving, 128 bob.
    void UpdateViewAngles(float dt, std::uint16_t keyBits, kvVector3* out);
    // Explosion shake: a player at distance inside the radius shakes by strength.
    void StartShake(float distance, float radius, float strength);
    bool SetCameraMode(bool external, float distance, float angle);
    void PreRender(float time, float dt) override;
    void UpdateExternalCamera(float time);
    bool GetEyeTransform(kvTransform* out);
    bool GetPlacement(kvTransform* out) override { return GetEyeTransform(out); }
    // 1, 2 or 3.
    int GetPointerMode() const;
    void LeaveSeat() override;
    // The player actor's view angles of the frame: UpdateViewAngles over the render angles,
    // with the pre-render step and the move-input word.
    void GetAngles(float out[3]) override;
    // The alpha (0..255) of the impairment noise; 0 at -5 and above.
    static float NoiseAlpha(float impairment);
    static constexpr WORD OverlayGroup = 3;  // the overlay bitmap's and the noise tiles' section
    static constexpr WORD NoiseTiles[2] = {22, 23};
    static constexpr int NoiseCell = 128;
    static constexpr int NoiseOffset = 30;
    static constexpr float PitchLimit = 86.0f;
    static constexpr float LeanLimit = 20.0f;
    static constexpr float MinExternalDistance = 30.0f;
    static constexpr float MaxExternalDistance = 200.0f;
    static constexpr float FadeSeconds = 3.0f;  // warp action 4

protected:
    // --- controllers
    // The most derived class has built the BASEPLAYER part already.
    explicit BASECTRLPLAYER(HOSTCONTEXT* context);
    // Local messages 10005 and 10006 to the host with the input part's address.
    void RegisterInput();
    void UnregisterInput();
    // Out of the actor table AddToWorld put the player in.
    void Unlist();
    // The world actor's position, previous position, interpolation records and shadow state.
    void SetStartPlace(const kvVector3& where);
    void CopyShadowState();
    // Whether the player's box at that place meets nothing that blocks a start; open: it
    // meets nothing, or nothing solid and no actor.
    bool StartBoxFree(const kvVector3& at, bool* open = nullptr);
    // Stands the player on what a line from rise above it, drop units down, hits first.
    bool DropOnto(float rise, float drop, std::uint32_t mask, std::int32_t flags);
    // A spawn point of the group (any of them, raised by SpawnRaise), else a random start
    // position (group -1: only that); false when the world has neither.
    bool TakeStartPosition(int group);

    // --- the fields every part shares (zero at construction unless set here)
    float warpCountdown = InitialWarpCountdown;  // counts down while positive, then the warp action runs
    BYTE warpAction = InitialWarpAction;  // 1 to a listed player, 2 a start position, 3 a world change, 4/5 fades
    std::uint16_t inputFlags = 0;         // what OnInput found this frame
    std::int32_t movementUpdatesSent = 0;  // updates that carried the position
    std::int32_t gamemasterTarget = 0;
    BYTE controlFlags = 0;
    std::unique_ptr<CTRLTUNING> tuning;
    std::unique_ptr<BASEIFACE> hud;
    std::int32_t warpListSize = 0;
    std::unique_ptr<BYTE[]> warpList;  // the last warp-list reply's player list
    // The shadow state: what the last movement update carried.
    kvVector3 lastSentPosition{0, 0, 0};
    kvVector3 lastSentAngles{0, 0, 0};
    std::uint16_t lastSentInput = 0;
    bool inControlStep = false;  // set while Control runs the player actor's update
    float mouseDeltaX = 0.0f;    // this frame's mouse movement
    float mouseDeltaY = 0.0f;
    float controlRecordTime = 0.0f;  // end time of the last BuildControlRecord
    // The view handed to the player actor, in degrees.
    float viewPitch = 0.0f;
    float viewYaw = 0.0f;
    float shakeAmount = 0.0f;
    float shakePhase1 = 0.0f;
    float shakePhase2 = 0.0f;
    float zoom = 1.0f;  // scales the mouse; a zero would freeze the view until a zoom message
    float fovFirstPerson = 0.0f;
    float fovNormal = 0.0f;
    std::unique_ptr<TPPCAMERA> camera;
    bool cameraChanged = false;
    bool externalViewOn = false;
    bool externalViewWanted = false;
    float externalDistance = InitialExternalDistance;
    float externalAngle = 0.0f;
    float lastPickupTime = 0.0f;
    std::int32_t externalRequests = 0;  // never below 0
    bool forcedFirstPerson = false;
    bool forcedExternal = false;
    float dialogOrbitYaw = 0.0f;
    float dialogOrbitRate = 0.0f;
    float dialogOrbitStep = 0.0f;
    std::int32_t waitIndicator = 0;
    bool movementAllowed = true;  // false: the movement bits of the input are dropped
    BYTE unchangedUpdates = 0;    // wraps
    float lastFullUpdateTime = 0.0f;
    float lastAngleCheckTime = 0.0f;
    float lastMovementUpdateTime = 0.0f;
    std::int32_t lastGridRefresh = 0;  // ms
    std::uint32_t shotSeed = InitialShotSeed;  // renewed at every shot, sent with it
    std::int32_t overlayBitmap = 0;  // full-screen bitmap over the world; 0 none
    // What the controller owns for the player actor.
    std::unique_ptr<ITEMPOINTER> itemPointer;
    std::unique_ptr<RESISTANCEINFO> resistanceRecord;
    bool inputRegistered = false;
    std::uint16_t characterDefinition = 0;  // the spawn record's; 0xFFFF until the server names one
    // The world whose actor table AddToWorld entered, under which id; a world that has
    // gone since is never touched.
    WORLDMGR* listedIn = nullptr;
    std::uint32_t listedId = 0;

    // --- control messages and movement updates
    // [21][u16 id & 0x3FF][sub-type]: every control message starts so.
    std::vector<BYTE> ControlHead(BYTE subType) const;
    // To the session manager's station (255: the server on a client, every station on a
    // host); false without a session manager.
    bool SendToServer(std::vector<BYTE>& bytes, BYTE sendByte, std::uint16_t delivery,
                      BYTE station = 255);
    // A client and not the server: only then does the player tell the server anything.
    bool IsClientRole() const;
    // The head and the payload; refused (logged, false) at MaxActionLength or more.
    bool SendAction(BYTE subType, const void* data, std::uint16_t length, BYTE sendByte, const char* what);
    // The type-22 part of SendState.
    void SendMovementUpdate(float time);
    // False while the player does not stand where the server has it yet: its place and
    // view are then not the character's, and no movement update tells the server of them.
    virtual bool StandsWhereServerHasIt() const { return true; }

    // --- per-frame control and input
public:
    // Bits of the move-input word the controller sets beside the movement bits.
    static constexpr std::uint16_t InputCrouch = 0x0002;
    static constexpr std::uint16_t InputDead = 0x0004;
    static constexpr std::uint16_t InputWalk = 0x0020;
    static constexpr std::uint16_t InputShoot = 0x0100;
    static constexpr std::uint16_t InputUse = 0x0200;
    static constexpr std::uint16_t InputJump = 0x0400;
    static constexpr std::uint16_t InputSecondFire = 0x0800;
    static constexpr std::uint16_t InputMoving = 0x00D8;  // strafe, forward, back
    static constexpr float MaxFrameStep = 0.75f;
    static constexpr float JumpInterval = 0.5f;
    static constexpr float PickupInterval = 0.4f;
    static constexpr float PickupReach = 200.0f;
    static constexpr float ContainerReach = 300.0f;  // sum of the axis distances
    // A death message the server has not answered goes again after this long.
    static constexpr float DeathMessageRepeat = 1.0f;
    // Typed keys and held key codes of the input manager's table (256 + k: ALT and k).
    static constexpr int KeyGamemasterRemove = 344;  // ALT+X
    static constexpr int KeyRunMode = 338;           // ALT+R
    static constexpr int KeyHudAltControl = 273;     // ALT+CONTROL
    static constexpr int KeyHudAltF6 = 373;          // ALT+F6
    static constexpr int KeyF6 = 117;
    static constexpr int KeyGamemasterSpawn = 367;   // ALT+DIVIDE

    // One record of the warp list: {u32 character id, u32 world id, u8 n, n characters,
    // a zero byte}.
    struct WARPRECORD {
        std::uint32_t characterId = 0;
        std::uint32_t worldId = 0;
        std::string name;
    };
    // The complete records at the front of a warp list; a record cut short or without its
    // zero byte ends the count.
    static int CountWarpRecords(std::span<const BYTE> list);
    // Record k of the list; false when the list does not hold it complete.
    static bool ReadWarpRecord(std::span<const BYTE> list, int k, WARPRECORD* out);

    // A "WorldChange" entity: its origin and angles, and its three numbers.
    struct WORLDCHANGEPOINT {
        kvVector3 origin{0, 0, 0};
        kvVector3 angles{0, 0, 0};
        std::int32_t id = -1;
        std::int32_t targetWorld = -1;
        std::int32_t value = -1;
    };
    // The entity's data block; false when it is shorter than the 36 bytes it must hold.
    static bool ReadWorldChangePoint(std::span<const std::byte> data, WORLDCHANGEPOINT* out);

    const PLAYERCONTROL& GetControlRecord() const { return lastControl; }
    std::uint16_t GetInputFlags() const { return inputFlags; }
    float GetMouseDeltaX() const { return mouseDeltaX; }
    float GetMouseDeltaY() const { return mouseDeltaY; }
    bool IsExternalView() const { return externalViewOn; }
    bool IsDeathMessagePending() const { return deathMessageSent; }
    std::int32_t GetDeathMessagesSent() const { return deathMessages; }
    // Where the server believes the player is (the shadow state's position).
    const kvVector3& GetShadowPosition() const { return lastSentPosition; }

protected:
    // The player stands on what lies below from (at most depth units down); false and
    // unmoved when the trace finds nothing.
    bool StandOnGround(const kvVector3& from, float depth);
    // Places the player (position, previous position, shadow position) at a random start
    // position, dropped to the ground below it; first is the lowest index taken. False
    // when the world has none.
    bool GoToRandomStartPosition(int first);
    void RunWarpAction();
    void UpdateObjectLog();
    void CheckDeath(float time);
    void CheckWorldChange();
    void ShowHudTextId(WORD index, WORD section);
    void PrintDebugReadouts();

    float lastJumpTime = 0.0f;     // of the last jump passed to the movement step
    bool hudKeyLatch = false;      // the HUD key pair toggles once per press
    MOVESTATE shadowMove;          // the rest of the shadow state beside the last sent fields
    bool shadowReady = false;
    bool deathMessageSent = false;  // waiting for the server's kill
    float deathMessageTime = 0.0f;
    std::int32_t deathMessages = 0;  // sent since construction

    // --- view, camera and overlays
    // The bitmaps the overlays draw, held from the pre-render pass on (a bitmap reaches the
    // device when a frame begins, not inside it) until the controller goes.
    class OverlayTextures {
    public:
        OverlayTextures() = default;
        ~OverlayTextures();
        OverlayTextures(const OverlayTextures&) = delete;
        OverlayTextures& operator=(const OverlayTextures&) = delete;
        // The bitmap of (index, section), taken once; null when the manager has none.
        kvBitmap* Take(HOSTCONTEXT* context, WORD index, WORD section);
        kvBitmap* Find(WORD index, WORD section) const;  // null when not taken

    private:
        struct Held {
            WORD index = 0;
            WORD section = 0;
            kvBitmap* bitmap = nullptr;
            bool counted = false;  // a reference of the entry that served it is held
            WORD servedIndex = 0;
            WORD servedSection = 0;
        };
        HOSTCONTEXT* owner = nullptr;
        std::vector<Held> held;
    };
    // The camera point of the external view: behind the eye point, both stopped by the world.
    void PlaceExternalCamera(float time, const kvVector3& eyeWanted, float pitch, float yaw);
    void DrawNoise(float impairment);

    float viewLean = 0.0f;     // roll, -20..20
    float recoilPitch = 0.0f;  // added once, then decays
    float rollKick = 0.0f;
    float bobPhase = 0.0f;     // degrees
    float viewStep = 0.0f;     // dt of the last pre-render pass
    BYTE inDialog = 0;         // set while a dialog runs; the dialog camera orbits
    OverlayTextures overlayTextures;

    // --- incoming control messages
public:
    // The server's messages to the local player: control messages (type 21), position
    // corrections (22), the appearance state (27, 37), the spawn-information request (29)
    // and the stat request (50). Every read is bounded by the message's size; what does
    // not fit is dropped whole with a line at log level 3.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    // Apartment messages (sub-type 56): the record after the head and its size.
    void HandleAppMessage(const BYTE* record, std::int32_t size);
    // Player-action replies (sub-type 61).
    void HandlePlayerActionReply(const BYTE* record, std::int32_t size);
    // Gamemaster readouts (sub-type 253); printed to the log sink for a gamemaster only.
    void HandleGamemasterReply(const BYTE* record, std::int32_t size);
    // A stat text: the text (number + 100, group 6) and one line of up to six values.
    struct STATTEXTRECORD {
        std::uint32_t value = 0;
        std::uint32_t textNumber = 0;
        BYTE kind = 0;             // 1 and 2: an item's entries; 3: a level and its entries
        std::uint16_t count = 0;   // kind 3: the bytes at data
        const BYTE* data = nullptr;
        std::size_t dataSize = 0;  // what may be read at data
    };
    static constexpr std::size_t StatEntries = 6;
    void ShowStatText(const STATTEXTRECORD& record);
    // The shown value of a kind-3 level.
    static int StatLevelValue(int level);
    // A player action built from a request and sent (sub-type 61); type 5 only answers
    // in the record. The value: type 5's price, else 0.
    struct PLAYERACTIONREQUEST {
        std::int32_t type = 0;
        std::int32_t a = 0;           // types 12 and 13 take its low bytes
        std::uint32_t b = 0;          // types 2 and 3: the low 16 bits; 8 and 9: a second number
        std::uint32_t c = 0;          // type 3: the low 16 bits
        const char* first = nullptr;  // the name of 7 (at most 13 characters), the texts of 8
        const char* second = nullptr;
        const BYTE* bytes = nullptr;  // type 9
        std::uint16_t length = 0;     // type 9, below 60
        // Type 5's answer.
        std::int32_t answerKind = 0;  // 150
        std::int32_t appValue = 0;    // app-state value 6 x 100
        std::int32_t price = 0;
    };
    std::int32_t RequestPlayerAction(PLAYERACTIONREQUEST& request);
    // The price type 5 names for a: 500 when 7a overflows, else min(4000, ((7a + 549) / 50) x 50).
    static std::int32_t ApartmentPrice(std::int32_t a);
    // The hacking difficulty the client screen gets: {A, the time, A, K - 128, u}.
    struct HACKINGDIFFICULTY {
        float a = 0.0f;
        float k = 0.0f;
    };
    static HACKINGDIFFICULTY HackingDifficulty(BYTE level, float f);
    // Where the last position correction put the player's shadow; none before one.
    const kvVector3& GetServerPosition() const { return serverPosition; }

protected:
    // The spawn-information request as the offline controller answers it: the player's
    // information and its appearance state to the station that asked; false for a
    // message of another type.
    bool AnswerSpawnInfoRequest(NETMESSAGE* message);
    // The control sub-types; the message holds at least its head.
    bool OnServerControl(const BYTE* bytes, std::size_t size, BYTE station);
    void OnPositionCorrection(const BYTE* bytes, std::size_t size);
    void OnAppearanceState(const BYTE* bytes, std::size_t size);
    void OnStatRequest(const BYTE* bytes, std::size_t size);
    // A line of the incoming messages: to the log sink when the log level reaches level,
    // and to the player's log.
    void AnswerLog(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AnswerHudLine(const char* text);
    void AnswerHudText(WORD index, WORD group);
    BASEWORLDACTOR* FindWorldActor(std::uint32_t id) const;
    void SendWorldChange(std::int32_t targetWorld, std::int32_t targetEntity);
    // Where a message reaches what the controller's other parts do: the seat, the respawn,
    // the container, the dialog and the two texts.
    void AnswerSeat(std::uint32_t objectId, BYTE seat);
    // The respawn record the message carries; fewer than its 8 bytes respawn in place.
    void AnswerRespawn(const BYTE* record, std::size_t size);
    bool AnswerOpenContainer(BASEWORLDACTOR* container, BYTE kind, const BYTE* data, std::size_t size);
    void AnswerCloseContainer();
    // The mission is kept with the dialog that carries it; refused with the dialog.
    void AnswerDialog(BASEWORLDACTOR* npc, const char* name, COMPONENT* mission, std::uint32_t first,
                      std::uint32_t second);
    void AnswerDialogStep(std::uint16_t value, BYTE choice, const char* text);
    void AnswerTwoTexts(std::uint32_t textId, const char* first, const char* second);

    kvVector3 serverPosition{0, 0, 0};

    // --- local message dispatch
public:
    // Seats the player on the object with that id. flag set: asks the object first (and
    // answers true without one); else seats at once. False when already seated or, without
    // the flag, when no object has that id.
    bool EnterSeat(std::uint32_t objectId, BYTE seat, BYTE flag);
    using BASEPLAYER::EnterSeat;
    // {u32 text id, first string at 8, second string at 16}: the text of group 6 with its
    // placeholders filled, on the HUD; nothing when a string it needs is missing.
    void ShowFormattedText(const void* record);
    // A dialog with the NPC (a mission dialog when a mission is given), now the active one:
    // the HUD is told, the dialog camera goes on and the script starts. Null when a
    // dialog runs already.
    class DIALOGSCRIPT* CreateDialogScript(BASEWORLDACTOR* npc, const char* name, class CS_BASEMISSION* mission,
                                     std::int32_t first, std::int32_t second);
    // The text with each "%" that starts it or follows a blank and comes before a letter
    // taken with that letter as a placeholder; out gets the text with the placeholders
    // filled (cut to fit). The number of placeholders, or -1 when one it needs has no
    // string. Any other "%" stays as it is.
    static int FillPlaceholders(const char* text, const char* first, const char* second, char* out,
                                std::size_t capacity);
    static constexpr std::size_t FormattedTextSize = 256;
    static constexpr float DialogCameraDistance = 100.0f;
    static constexpr float DialogCameraAngle = 25.0f;
    static constexpr float AppEntryReach = 300.0f;
    static constexpr std::uint32_t NoDialogNpc = 1023;

    DIALOGSCRIPT* GetDialog() const { return dialog.get(); }
    bool IsInDialog() const { return inDialog != 0; }
    bool IsExternalViewWanted() const { return externalViewWanted; }
    bool IsCameraChanged() const { return cameraChanged; }
    std::int32_t GetExternalRequests() const { return externalRequests; }
    bool IsForcedExternal() const { return forcedExternal; }
    bool IsForcedFirstPerson() const { return forcedFirstPerson; }
    std::int32_t GetWaitIndicator() const { return waitIndicator; }
    float GetExternalAngle() const { return externalAngle; }

protected:
    // Ids outside the table: the character-system share first, then the player actor.
    bool ReceiveFallThrough(std::uint32_t id, std::int32_t size, void* data);
    bool ReceiveQuery(std::uint32_t id, std::int32_t size, void* data, bool* handled);
    bool ReceiveWorldEvent(std::uint32_t id, std::int32_t size, void* data, bool* handled);
    bool ReceiveRequest(std::uint32_t id, std::int32_t size, void* data, bool* handled);
    bool ReceiveDialog(std::uint32_t id, std::int32_t size, void* data, bool* handled);
    // The external view from the forced flags, the dialog, the requests and the setting.
    bool ExternalViewFromFlags(bool setting) const;
    bool ExternalCameraSetting() const;  // ctrl_externalcam
    // A control message with the payload, to the server with the delivery value 4.
    bool SendControl(BYTE subType, const void* payload, std::size_t length, BYTE sendByte);
    bool HudMessage(std::uint32_t id, std::int32_t size, void* data);
    // The text of (id, group) on the HUD.
    void ShowText(std::uint32_t index, std::uint32_t group);
    bool CharSlot(std::uint32_t slot);  // character-system message 24
    bool CloseOpenContainer();
    bool DialogEnd();
    bool ApartmentEntry(const void* record);
    bool ActivateActionSlot(BYTE slot);
    bool SendToolData(const void* record);
    bool TouchItem(const void* record);
    bool CarryAlong(void* record);
    bool WorldBack(void* data);
    void PushOutOfWalls(kvWorld* world);
    bool Terminal(const void* record);
    // True when the controller took the item (a world item owns it now).
    bool DropItem(CS_BASEITEMDATA* item);
    // The share uses the container of a 38 record; true when it is open now.
    bool DispatchUseContainer(const void* record);
    // The share releases the open container.
    void DispatchReleaseContainer();
    // A vehicle's stat text (72, 24 bytes).
    void DispatchStatText(const void* record, std::int32_t size);
    // A player-action request of a window (203).
    void DispatchPlayerAction(void* record, std::int32_t size);

    struct DialogDelete {
        void operator()(DIALOGSCRIPT* script) const;
    };
    std::unique_ptr<DIALOGSCRIPT, DialogDelete> dialog;  // the dialog in progress
    std::unique_ptr<COMPONENT> dialogMission;  // the mission of a mission dialog the server started

    // --- local damage, death and respawn
public:
    // Control flag: the player takes no damage (and, offline, does not die of it).
    static constexpr BYTE NoDamageFlag = 0x04;
    // Sent state flag: damage was taken this frame.
    static constexpr std::uint16_t DamageTakenEvent = 0x80;
    static constexpr float DeathCameraDistance = 120.0f;
    static constexpr std::int16_t RespawnHealth = 100;  // each of head, torso and legs
    // At most this many blood effects for one hit, however large.
    static constexpr int MaxBloodEffects = 32;

    // Where a respawn takes the player: {i32 world, i32 target}; target -1 stays here.
    struct RESPAWNRECORD {
        std::int32_t world = -1;
        std::int32_t target = -1;
        // False (out untouched) when the bytes are fewer than the record's 8.
        static bool Read(std::span<const std::byte> bytes, RESPAWNRECORD* out);
    };

    // The local player's own damage: settings, zone, effects, armour, skills and the class
    // resistance cap, traced line by line into the player's log. False when refused, when
    // the player takes no damage, or when the record names nothing.
    bool ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) override;
    // The player actor's check, then the hit zone; zone is preset by the caller and kept
    // for damage that names none.
    using BASEPLAYER::VerifyDamageInfo;
    virtual bool VerifyDamageInfo(DAMAGEINFO* damage, BYTE* zone);
    // Health to 0, a pending warp to a start position cancelled, then the player actor's
    // death. Nothing when the player is dead already.
    void Die(DAMAGEINFO* killer) override;
    // The player actor's respawn; in the authority role a record with a target asks the
    // host for the world change, and the health is whole again.
    void Respawn() override { Respawn(nullptr); }
    virtual void Respawn(const RESPAWNRECORD* record);
    float GetShakeAmount() const { return shakeAmount; }

protected:
    // What the offline player (DieOffline, RespawnOffline) and the online world's player
    // (DieInWorld, RespawnInWorld) add to dying and respawning; their Die and Respawn
    // call these.
    void DieOffline(DAMAGEINFO* killer);
    void DieInWorld(DAMAGEINFO* killer);
    void RespawnOffline(const RESPAWNRECORD* record);
    void RespawnInWorld(const RESPAWNRECORD* record);
    // After the death: the view to the killer, the external camera, the death drop.
    void AfterDeath(DAMAGEINFO* killer);
    void TurnToKiller(DAMAGEINFO* killer);
    void RespawnCamera();
    // The hit effects, the blood and the view shake of a total taken.
    void ShowDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float sum);
    // The share's damage report per zone, which the character system turns into health.
    void ReportZoneDamage(BYTE zone, BYTE kind, float amount);
    void PostDamageNotice(BYTE kind, float amount, BYTE extra, BASEWORLDACTOR* applier);

    // --- console and gamemaster commands
public:
    // Acts on a console variable that was set (every control setting for a null name);
    // the first three tuning values are set to 1.0, 40.0 and 10.0 on every call. False
    // when a gamemaster command was refused for the player's rank or a local spawn found
    // no free world id, else true.
    bool OnConsoleVariable(const char* name);
    // The apartment entry through a world object (app action {2, u32 actor, u32 value,
    // 0, name}); a name too long for one action is refused with a HUD line (false).
    bool SendAppEntry(std::uint32_t actorId, std::uint32_t value, const char* name);
    // Gamemaster flags.
    static constexpr std::uint32_t GmInvisible = 1;
    static constexpr std::uint32_t GmNoClip = 2;
    static constexpr std::uint32_t GmNoDamage = 4;
    static constexpr std::uint32_t GmRankHidden = 8;
    static constexpr std::uint16_t InvisibleTypeBits = 0x44;  // lost while invisible
    static constexpr std::size_t MaxObjectText = 200;        // gm_setwo's free text
    std::uint32_t GetGamemasterFlags() const { return gamemasterFlags; }
    BYTE GetGamemasterRank() const { return gamemasterRank; }
    bool GetShowClanArrows() const { return showClanArrows != 0; }

protected:
    // The rows of the control settings that match (all for null); true when any of them
    // took a value (a variable never set leaves its setting, and the camera, alone).
    bool ApplyControlSettings(const char* name);
    // The local commands; false when the name is none of them.
    bool RunLocalCommand(const char* name);
    // A gamemaster command the rank allows; false when a local spawn found no free id.
    bool RunGamemasterCommand(const char* name);
    bool SpawnLocalNpc(std::uint16_t npcType, const kvVector3& at);
    // A line on the context's console (the error log without one).
    void ConsoleLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::uint32_t gamemasterFlags = 0;
    // ctrl_showclanarrows: the shared context keeps no byte for it, so the controller does.
    BYTE showClanArrows = 0;

};
