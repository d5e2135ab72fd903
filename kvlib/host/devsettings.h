// The developer options a test client runs with, kept as settings ("dev.cameraedit",
// "dev.viewpos", "dev.movie", "dev.moviefps", "dev.demorecord", "dev.demoplay",
// "dev.gamemasterrank", "dev.charcheats") and copied into the host's context at start,
// and the test account a "-nethost" start logs in with ("dev.nethostuser",
// "dev.nethostpassword").
#pragma once

#include <string>

class ConfigManagerImpl;
struct HOSTCONTEXT;

// Registers the options (a value loaded before stays) and copies them into the context.
void ReadDeveloperSettings(ConfigManagerImpl& settings, HOSTCONTEXT& context);

// The test account; the caller wipes its copy of the password once it has handed it on.
struct NETHOSTACCOUNT {
    std::string user;
    std::string password;
};
// Registers the account's two settings when they are not yet (default "pilot" both) and
// copies them into out.
void ReadNetHostAccount(ConfigManagerImpl& settings, NETHOSTACCOUNT& out);
