// The settings file "kelvara.yaml" in the installation folder, read into and
// written from the process's settings registry.
#pragma once

// On its first call only: loads "kelvara.yaml" when it exists. A file whose load
// stops at an error applies nothing and is kept as "kelvara.yaml.bad", so that
// the next save cannot lose it.
void LoadConfigFile();

// Writes the registry to "kelvara.yaml.tmp" and renames it over "kelvara.yaml";
// on any failure the old file stays as it was and the failure is logged.
void SaveConfigFile();

// Lets the next LoadConfigFile load again, as at process start.
void ResetConfigFile();
