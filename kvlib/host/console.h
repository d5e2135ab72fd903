// The text console interface of the host, HUD, main-menu and terminal consoles,
// and the console log ".\logs\console.log" their printed lines go to.
#pragma once

class CONSOLE {
public:
    // Switches the console log on. A log above 16 MiB is emptied; otherwise a
    // separator line is appended.
    CONSOLE();
    virtual ~CONSOLE();

    virtual int Print(const char* text) = 0;  // one line
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void InputText(const char* text) = 0;  // typed into the input line
    virtual void InputKey(char key) = 0;           // one typed character
    virtual int Control(int command) = 0;          // the host sends 9 to open the console
    virtual int Draw() = 0;                        // once per frame
    virtual int GetInputFlag() = 0;
    virtual bool AcceptsInput() = 0;
    virtual bool SetInputFlag(unsigned char flag) = 0;
    virtual int GetState();     // 0: the host may open the console
    virtual int GetSubState();  // 0 unless a console says otherwise
    // A console that uses Tab and Enter as keys (the start menu moves its focus and
    // activates controls with them) is handed them as typed: the window procedure
    // otherwise widens a tab to four blanks and turns a lone carriage return into a
    // line feed, as the text consoles want.
    virtual bool TakesControlKeys() { return false; }
};

// Appends "MM-DD-YYYY hh:mm:ss > text" to the console log once a console exists;
// a line that cannot be written is dropped.
void WriteConsoleLog(const char* text);
