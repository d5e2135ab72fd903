// The shared context record: the host's own copy, and the copies every world object
// and client screen keeps. Fields left to other subsystems are zeroed by the host and
// never touched by it; they keep their places so the record's order stays as it is.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class BASEHOST;
class GENMGR;
class WORLDMGR;
class GAMENETMGR;
class FXSCRIPTMGR;
class COMMANDPARSER;
class CONSOLE;
class DINPUTMOUSE;
class TEXTURERSCMGR;
class ACTORRSCMGR;
class SOUNDRSCMGR;
class TEXTRSCMGR;
class CAMERASET;
class GAMECALENDAR;
class BASEDEMOREC;
struct HOSTCONTEXT;
struct kvVector3;

// Turns a vehicle spawn record into a live vehicle with an id of its own; true when one
// was added. The vehicles' side installs it; the actor factory only hands records on.
using SPAWNVEHICLEHOOK = bool (*)(HOSTCONTEXT* context, std::uint32_t type, const void* record, std::int32_t size,
                                  float creationTime);

struct HOSTCONTEXT {
    BASEHOST* host;        // local messages to the host go to its LOCALRECEIVER part
    void* owner;           // null in the host's record; a client's copy points to that client
    GENMGR* engineManager;
    WORLDMGR* worldManager;  // null while no world is loaded
    // The two world values the world server hands over with each world (the world
    // client's load sets both). The first is the world's mode: 0 normal, 1 shows zone
    // text 6, the HUD and the actors treat 2 and 3 apart.
    std::int32_t renderMode;
    std::uint32_t worldFlags;  // the second: the world flags; 0 in the host's record
    GAMENETMGR* sessionManager;
    FXSCRIPTMGR* effectScripts;
    COMMANDPARSER* commandParser;
    CONSOLE* console;      // the host's is a silent HOSTCONSOLE
    BYTE isServer;
    BYTE isClient;
    BYTE effectsOn;        // 0: the host ends without the extro
    float time;            // game time in seconds, kept by the running client
    GAMECALENDAR* calendar;  // the running client's
    class BASEWORLDACTOR* cameraActor;  // the world actor the view follows; null: none
    DINPUTMOUSE* mouseController;
    TEXTURERSCMGR* textureManager;
    ACTORRSCMGR* actorManager;
    SOUNDRSCMGR* soundManager;
    TEXTRSCMGR* texts;         // the current language's "Text.ini"
    TEXTRSCMGR* englishTexts;  // ".\Language\en\Text.ini"
    TEXTRSCMGR* scriptTexts;   // the current language's "LuaRsc.ini"
    class BASEWORLDACTOR* controlledActor;  // the local player actor; null: none
    BASEDEMOREC* demoRecorder;  // only the offline client makes one
    BYTE demoRecording;  // the local player's frames go to the recorder
    BYTE demoPlaying;    // the local player's frames come from the recorder
    // Developer options of a test client.
    BYTE showRain;
    BYTE cameraEdit;        // the camera-path dialog can be opened
    BYTE cameraDialogOpen;
    BYTE movieMode;
    std::int32_t movieFps;  // frames per second of movie mode
    BYTE showWeapon;
    BYTE reserved3;
    BYTE damageLog;
    BYTE reserved4;
    BYTE showFps;
    BYTE reserved5[2];
    BYTE showPosition;
    BYTE reserved6;
    BYTE showFog;
    BYTE fastMovement;  // an offline player (neither client nor server) accelerates three times as fast
    BYTE offlineGamemasterRank;  // given to the offline player as a server would
    BYTE charCheats;             // dev.charcheats: the character's developer grants act
    BYTE reserved7[3];
    CAMERASET* cameraSet;
    BYTE cameraModeFlag;
    float debugOffset[3];  // x, y, z
    BYTE reserved8[8];
    std::uint32_t ctrl_maxfps;
    std::uint32_t ctrl_maxrframe;
    std::uint32_t ctrl_maxpframe;
    SPAWNVEHICLEHOOK spawnVehicle;  // null: vehicle spawn records are dropped

    // Shows the picture for the screen size (splash.cpp). False when the user pressed
    // Escape or the display was lost, else true.
    bool ShowSplash(const char* name640, const char* name800, const char* name1024, const char* name1280,
                    const char* name1600, bool stretch, bool fadeIn, bool wait, std::uint32_t waitMs, bool noBlank);
    // Where effects show: count debris explosions around the point, each moved per axis by
    // a whole number within +-(size / 1.8) / 2 (fx/debris.cpp). Callers use the At form.
    void SpawnDebrisExplosions(const kvVector3& point, float size, std::int32_t count);
    void SpawnDebrisExplosionsAt(const kvVector3& point, float size, std::int32_t count);
    // Actor types 38, 39, 40 and 49; false when no hook is installed or it added nothing.
    bool SpawnVehicle(std::uint32_t type, const void* record, std::int32_t size, float creationTime) {
        return spawnVehicle && spawnVehicle(this, type, record, size, creationTime);
    }
};

// Zeroes every field of the host's context, records the host as the one being built
// and sets its own starting state (see BASEHOST).
void InitHostContext(BASEHOST* host);
