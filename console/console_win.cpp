// The console on Windows: keys from the console's input events, output through the
// console API (wide characters, so that any letter shows), the screen found through
// CONOUT$ when the standard output is redirected.
#include <windows.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_edit.h"
#include "console/terminal.h"
#include "platform/win32_text.h"
#include "process/error_cell.h"

namespace tambrilo {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr unsigned char kEndOfInput = 0x04;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The console's screen, for what must reach it whatever the redirection.
class Screen {
 public:
  Screen() {
    if (IsConsole(Output())) {
      h_ = Output();
    } else {
      h_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
      owned_ = h_ != INVALID_HANDLE_VALUE;
    }
  }
  ~Screen() {
    if (owned_) CloseHandle(h_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool Ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  // Control output: a failure here changes nothing the dialogue could act on.
  void Write(const Text& bytes) const {
    if (!Ok() || bytes.empty()) return;
    const std::wstring w = platform::Wide(bytes);
    DWORD n;
    WriteConsoleW(h_, w.data(), static_cast<DWORD>(w.size()), &n, nullptr);
  }
  bool Info(CONSOLE_SCREEN_BUFFER_INFO& info) const { return Ok() && GetConsoleScreenBufferInfo(h_, &info); }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  bool owned_ = false;
};

ConsoleKeyDecoder decoder;

bool IsModifier(WORD vk) {
  switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL:
    case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// One whole key from the console: at once when wait is false (empty when none is
// waiting), else sleeping until one comes. `ended` is set when the console has gone.
Text ReadConsoleKey(bool wait, bool& ended) {
  for (;;) {
    if (wait) {
      if (WaitForSingleObject(Input(), INFINITE) != WAIT_OBJECT_0) {
        ended = true;
        return {};
      }
    } else {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(Input(), &waiting)) {
        ended = true;
        return {};
      }
      if (waiting == 0) return {};
    }
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(Input(), &record, 1, &read)) {
      ended = true;
      return {};
    }
    if (read != 1 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    if (!k.bKeyDown || IsModifier(k.wVirtualKeyCode)) continue;
    Text key = decoder.Take(static_cast<char16_t>(k.uChar.UnicodeChar), static_cast<unsigned char>(k.wVirtualScanCode));
    if (!key.empty()) return key;
  }
}

// One byte of a redirected input: 1 read, 0 none waiting, -1 the end or a failure.
int ReadStreamByte(unsigned char& b, bool wait) {
  if (!wait && GetFileType(Input()) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (PeekNamedPipe(Input(), nullptr, 0, nullptr, &available, nullptr)) {
      if (available == 0) return 0;
    } else if (GetLastError() == ERROR_BROKEN_PIPE) {
      return -1;
    }
    // A pipe that cannot be peeked (Wine's view of a Unix pipe): its next byte is
    // waited for.
  }
  DWORD n = 0;
  if (!ReadFile(Input(), &b, 1, &n, nullptr) || n != 1) return -1;
  return 1;
}

Text PollStream() {
  unsigned char b;
  const int r = ReadStreamByte(b, false);
  if (r == 0) return {};
  if (r < 0) return Text(1, kEndOfInput);
  return Text(1, static_cast<char>(b));
}

// Puts the reply back on the screen from the start of the prompt's row, after an
// erase: the rows it took are found as the console wraps them, what is left of the
// old text is blanked.
void Redraw(const Screen& screen, const Text& before, const Text& now) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!screen.Info(info)) return;
  const int columns = info.dwSize.X > 0 ? info.dwSize.X : 80;
  const int rowsBefore = CursorRow(before, columns);
  const SHORT start = static_cast<SHORT>(info.dwCursorPosition.Y - rowsBefore < 0 ? 0 : info.dwCursorPosition.Y - rowsBefore);
  SetConsoleCursorPosition(screen.Get(), COORD{0, start});
  screen.Write(now);
  if (!screen.Info(info)) return;
  const long end = static_cast<long>(start + rowsBefore + 1) * columns;
  const long at = static_cast<long>(info.dwCursorPosition.Y) * columns + info.dwCursorPosition.X;
  DWORD written;
  if (end > at)
    FillConsoleOutputCharacterW(screen.Get(), L' ', static_cast<DWORD>(end - at), info.dwCursorPosition,
                                &written);
}

Text ReadConsoleLine(const Text& prompt) {
  EnterKeyMode();
  Screen screen;
  const EditKeys keys = UserEditKeys();
  // The prompt is on the screen only when the standard output is the console.
  const Text shownPrompt = IsConsole(Output()) ? prompt : Text();
  LineState line;
  bool ended = false;
  for (;;) {
    Text key = ReadConsoleKey(true, ended);
    if (key.empty()) {
      if (ended) HangUpProgram();
      continue;
    }
    const Text before = shownPrompt + line.bytes;
    EditStep step = ApplyKey(line, key, keys);
    switch (step.result) {
      case EditResult::Done:
        screen.Write("\r");
        return line.bytes;
      case EditResult::Interrupt:
        screen.Write("^C\r\n");
        InterruptProgram();
      case EditResult::Bell:
        Beep();
        break;
      case EditResult::Suspend:  // no job control here: the key does nothing
        break;
      case EditResult::Continue:
        if (step.erased)
          Redraw(screen, before, shownPrompt + line.bytes);
        else
          screen.Write(step.echo);
        break;
    }
  }
}

// A line from a file or pipe: bytes up to LF, a CR before it dropped, at most the
// reply's room kept. The reply is echoed so that the output reads as on a screen.
Text ReadStreamLine() {
  StreamReply reply;
  unsigned char b;
  while (ReadStreamByte(b, true) == 1 && reply.Add(b)) {
  }
  const Text line = reply.Line();
  WriteText(line);
  return line;
}

}  // namespace

void WriteText(const Text& text) {
  if (text.empty()) return;
  if (IsConsole(Output())) {
    const std::wstring w = platform::Wide(text);
    DWORD n = 0;
    if (!WriteConsoleW(Output(), w.data(), static_cast<DWORD>(w.size()), &n, nullptr))
      RecordFailure(DosCodeFromWindows(GetLastError()));
    return;
  }
  size_t done = 0;
  do {
    DWORD n = 0;
    const bool ok = WriteFile(Output(), text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr);
    if (!ok && done == 0 && GetLastError() != ERROR_DISK_FULL && GetLastError() != ERROR_HANDLE_DISK_FULL) {
      RecordFailure(DosCodeFromWindows(GetLastError()));
      return;
    }
    if (!ok || n == 0) {
      // Accepted only in part (a full disk): the cell says so whatever it held.
      ReplaceFailure(kCodePartialWrite);
      return;
    }
    done += n;
  } while (done < text.size());
}

void PrintLine(const Text& text) {
  WriteText(text);
  WriteText(kLineEnd);
}

void ClearScreen() {
  Screen screen;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!screen.Info(info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written;
  FillConsoleOutputCharacterW(screen.Get(), L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(screen.Get(), info.wAttributes, cells, COORD{0, 0}, &written);
  SetConsoleCursorPosition(screen.Get(), COORD{0, 0});
}

void Beep() {
  // The console sounds its bell for BEL, as a terminal does.
  Screen screen;
  screen.Write("\a");
}

Text PollKey() {
  if (TerminalGone()) HangUpProgram();
  if (!InputIsTerminal()) return PollStream();
  EnterKeyMode();
  bool ended = false;
  Text key = ReadConsoleKey(false, ended);
  if (key.empty() && ended) HangUpProgram();
  return key;
}

void AwaitKey() {
  if (InputIsTerminal())
    WaitForSingleObject(Input(), 1000);
  else
    Sleep(20);  // a pipe cannot be waited on; its next byte is looked for soon
}

Text InputLine(const Text& prompt) {
  WriteText(prompt);
  if (TerminalGone()) HangUpProgram();
  Text line = InputIsTerminal() ? ReadConsoleLine(prompt) : ReadStreamLine();
  PrintLine({});
  return FirstField(line);
}

}  // namespace tambrilo
