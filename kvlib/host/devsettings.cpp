#include "host/devsettings.h"

#include <cstdint>

#include "host/configmanager.h"
#include "host/hostcontext.h"

void ReadDeveloperSettings(ConfigManagerImpl& settings, HOSTCONTEXT& context) {
    const bool cameraEdit = *settings
                                 .RegisterBool("dev.cameraedit", false, "Lets Alt+C open the camera-path editor",
                                               "Camera edit")
                                 ->GetValueBool();
    const bool viewPosition =
        *settings.RegisterBool("dev.viewpos", false, "Shows the player's position", "Show position")->GetValueBool();
    const bool movie =
        *settings.RegisterBool("dev.movie", false, "Runs the game at a fixed frame rate", "Movie mode")->GetValueBool();
    const std::int32_t movieFps =
        *settings.RegisterInt("dev.moviefps", 1, 1000, 25, "Frames per second of movie mode", "Movie FPS")
             ->GetValueInt();
    context.cameraEdit = cameraEdit ? 1 : 0;
    context.showPosition = viewPosition ? 1 : 0;
    context.movieMode = movie ? 1 : 0;
    context.movieFps = movieFps;
}
