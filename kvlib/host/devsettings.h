// The developer options a test client runs with, kept as settings ("dev.cameraedit",
// "dev.viewpos", "dev.movie", "dev.moviefps") and copied into the host's context at start.
#pragma once

class ConfigManagerImpl;
struct HOSTCONTEXT;

// Registers the options (a value loaded before stays) and copies them into the context.
void ReadDeveloperSettings(ConfigManagerImpl& settings, HOSTCONTEXT& context);
