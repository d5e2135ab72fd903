// The start-up logs in ".\logs" ("Init.Log" and its kind): a fixed header, then raw appends.
#pragma once

// Creates (or empties) ".\logs\<name>" and writes the header with the current UTC
// time. Does nothing when name is null, when the path would reach 64 characters, or
// when the file cannot be created (the folder is not made here).
void CreateLogFile(const char* name);

// Appends text unchanged (no line end added) to ".\logs\<name>". Null arguments,
// a path of 64 characters or more, or an unwritable file do nothing.
void WriteLogFile(const char* name, const char* text);
