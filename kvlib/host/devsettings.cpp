/*
 * Registers the developer options and the test account with the settings manager and copies their
 * current values out. The context receives plain numbers and flags, so a setting changed later
 * does not reach it until ReadDeveloperSettings runs again. Both public functions register the
 * account through one helper, which keeps its names and defaults in one place.
 */
#include "host/devsettings.h"

#include <cstdint>

#include "host/configmanager.h"
#include "host/hostcontext.h"

namespace {

// Points at the registered settings, not at their text; ReadNetHostAccount reads the text through
// it straight away.
struct devsettings_Account {
    ConfigImpl* user;
    ConfigImpl* password;
};

// May run twice on the same manager, once from each public function, so registering a name again
// has to return a usable setting.
devsettings_Account devsettings_RegisterAccount(ConfigManagerImpl& settings) {
    return {settings.RegisterString("dev.nethostuser", "pilot", "The account a -nethost start logs in with",
                                    "NetHost user"),
            settings.RegisterString("dev.nethostpassword", "pilot",
                                    "The password of the account a -nethost start logs in with",
                                    "NetHost password")};
}

}  // namespace

void ReadDeveloperSettings(ConfigManagerImpl& settings, HOSTCONTEXT& context) {
    const bool cameraEdit = *settings
                                 .RegisterBool("dev.cameraedit", false, "Lets Alt+C open the camera-path editor",
                                               "Camera edit")
                                 ->GetValueBool();
    const bool viewPosition =
        *settings.RegisterBool("dev.viewpos", false, "Shows the player's position", "Show position")->GetValueBool();
    const bool movie =
        *settings.RegisterBool("dev.movie", false, "Runs the game at a fixed frame rate", "Movie mode")->GetValueBool();
    // The numbers are the lowest value, the highest value and the default; 25 frames per second
    // means 40 ms a frame.
    const std::int32_t movieFps =
        *settings.RegisterInt("dev.moviefps", 1, 1000, 25, "Frames per second of movie mode", "Movie FPS")
             ->GetValueInt();
    const bool demoRecord = *settings
                                 .RegisterBool("dev.demorecord", false,
                                               "Records the offline player's frames to Demo1.dem", "Record demo")
                                 ->GetValueBool();
    const bool demoPlay = *settings
                               .RegisterBool("dev.demoplay", false, "Plays Demo1.dem back into the offline player",
                                             "Play demo")
                               ->GetValueBool();
    // The upper bound matches the BYTE this is narrowed to below. With a wider range, 256 would
    // turn into rank 0.
    const std::int32_t rank =
        *settings.RegisterInt("dev.gamemasterrank", 0, 255, 0, "The gamemaster rank of the offline player", "GM rank")
             ->GetValueInt();
    const bool charCheats = *settings
                                 .RegisterBool("dev.charcheats", false,
                                               "Lets the character's developer grants (money, skills, ammunition) act",
                                               "Character cheats")
                                 ->GetValueBool();
    devsettings_RegisterAccount(settings);  // here too, so that the settings file lists them
    // The context is written only after every setting has been read, so an exception during
    // registration leaves it unchanged.
    context.cameraEdit = cameraEdit ? 1 : 0;
    context.showPosition = viewPosition ? 1 : 0;
    context.movieMode = movie ? 1 : 0;
    context.movieFps = movieFps;
    // Playing wins: a frame cannot both come from the recorder and go to it.
    context.demoPlaying = demoPlay ? 1 : 0;
    // With both options on, demoPlaying is 1 and demoRecording 0; with recording alone they are 0
    // and 1.
    context.demoRecording = demoRecord && !demoPlay ? 1 : 0;
    context.offlineGamemasterRank = static_cast<BYTE>(rank);
    context.charCheats = charCheats ? 1 : 0;
}

// Registers the account itself, so it does not depend on ReadDeveloperSettings having run. The
// strings in out are copies, so wiping them leaves the settings' own text as it was.
void ReadNetHostAccount(ConfigManagerImpl& settings, NETHOSTACCOUNT& out) {
    const devsettings_Account registered = devsettings_RegisterAccount(settings);
    out.user = *registered.user->GetValueText();
    out.password = *registered.password->GetValueText();
}
