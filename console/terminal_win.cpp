// The Windows console's modes. Key mode turns processed, line and echo input off, so
// that Ctrl-C arrives as the key 03h and every key as it is typed; the user's modes
// come back before every command, at the end, and when a break, the console's close or
// a crash ends the program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console/terminal.h"
#include "process/command.h"

namespace tambrilo {

namespace {

constexpr DWORD kKeyModeOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// The exit status of a program ended by Ctrl-C (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedStatus = 0xC000013A;
// Ended because the console went: 128 + 1, as a hang-up ends a POSIX program.
constexpr UINT kHungUpStatus = 129;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

const bool inputWasTerminal = IsConsole(Input());
DWORD userMode = 0;
bool haveUserMode = false;
volatile LONG keyModeOn = 0;

void SetKeyMode() {
  keyModeOn = 1;
  if (!SetConsoleMode(Input(), userMode & ~kKeyModeOff)) keyModeOn = 0;
}

// A break, or the console closing, ends the program: the modes go back first.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreTerminal();
  return FALSE;
}

void RestoreAtExit() { RestoreTerminal(); }

// A crash: the modes go back, then the crash goes on as it would have.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreTerminal();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The screen buffer of the console this program writes to, even when the standard
// output goes elsewhere.
bool ScreenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return true;
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetConsoleScreenBufferInfo(screen, &info);
  CloseHandle(screen);
  return ok;
}

}  // namespace

bool InputIsTerminal() { return IsConsole(Input()); }

bool TerminalGone() { return inputWasTerminal && !InputIsTerminal(); }

void EnterKeyMode() {
  if (keyModeOn || !InputIsTerminal()) return;
  if (!haveUserMode) {
    if (!GetConsoleMode(Input(), &userMode)) return;
    haveUserMode = true;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::atexit(RestoreAtExit);
    SetUnhandledExceptionFilter(OnCrash);
    SetTerminalRestoreHook(GiveUserSettingsBack);
  }
  SetKeyMode();
}

void RestoreTerminal() {
  if (keyModeOn) GiveUserSettingsBack();
}

void GiveUserSettingsBack() {
  keyModeOn = 0;
  if (haveUserMode) SetConsoleMode(Input(), userMode);
}

EditKeys UserEditKeys() {
  // Backspace arrives as 08h; Escape blanks the whole reply, as in the console's own
  // line input.
  EditKeys keys;
  keys.kill = 0x1B;
  return keys;
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (ScreenInfo(info) && info.dwSize.X > 0) return info.dwSize.X;
  return 80;
}

int TerminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (ScreenInfo(info)) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (rows > 0) return rows;
  }
  return 24;
}

void InterruptProgram() {
  RestoreTerminal();
  std::fflush(nullptr);
  ExitProcess(kInterruptedStatus);
}

void HangUpProgram() {
  RestoreTerminal();
  ExitProcess(kHungUpStatus);
}

// Windows has no job control: Ctrl-Z is only a key.
void SuspendProgram() {}

// The Windows console has no job control: nothing stops and continues the program.
bool TakeContinued() { return false; }

}  // namespace tambrilo
