#include "console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/keys.h"
#include "console/line_edit.h"
#include "console/sequences.h"
#include "console/terminal.h"
#include "process/error_cell.h"

namespace tambrilo {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr unsigned char kEndOfInput = 0x04;

// The terminal on the screen, for what must reach it whatever the redirection: the
// controlling terminal, or, in a session without one (setsid), the terminal that the
// standard output or input is.
int OpenScreen() {
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (isatty(STDOUT_FILENO) == 1) return fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (isatty(STDIN_FILENO) != 1) return -1;
  // The input may be open for reading only; its device opens for writing.
  if (const char* name = ttyname(STDIN_FILENO)) {
    fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
}

class Tty {
 public:
  Tty() : fd_(OpenScreen()) {}
  ~Tty() {
    if (fd_ >= 0) close(fd_);
  }
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  bool Ok() const { return fd_ >= 0; }
  // Control output: a failure here changes nothing the dialogue could act on.
  void Write(const Text& bytes) const {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
};

// A byte read past the end of a key (what ended a letter cut short, or what followed a
// CR): the next key starts with it, as if it still waited in the terminal.
int pendingByte = -1;

// Waits up to timeoutMs (-1: without limit) for input; false at a timeout, and when a
// signal interrupts the wait (the caller looks at what the signal changed).
// `ended` is set when the input can give nothing more (hang-up, closed descriptor).
bool WaitReadable(int timeoutMs, bool& ended) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (r <= 0) return false;
  if (p.revents & POLLNVAL) ended = true;
  return true;
}

// One byte from the terminal: at once when timeoutMs is 0, else waiting for it.
bool ReadTerminalByte(int timeoutMs, unsigned char& b, bool& ended) {
  if (pendingByte >= 0) {
    b = static_cast<unsigned char>(pendingByte);
    pendingByte = -1;
    return true;
  }
  if (timeoutMs != 0 && !WaitReadable(timeoutMs, ended)) return false;
  if (ended) return false;
  ssize_t n;
  do n = read(STDIN_FILENO, &b, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return true;
  // Readable but nothing to read: the terminal has gone away.
  if (timeoutMs != 0 || n < 0) ended = (n == 0 || (errno != EAGAIN && errno != EINTR));
  return false;
}

// One whole key; the first byte is waited for as timeoutMs says, the rest of a
// sequence only briefly. A letter cut short ends before the byte that cuts it. A CR
// with an LF already behind it (a pasted CR LF) is one Enter: the LF goes with it.
Text ReadTerminalKey(int timeoutMs, bool& ended) {
  unsigned char b;
  if (!ReadTerminalByte(timeoutMs, b, ended)) return {};
  Text key(1, static_cast<char>(b));
  for (;;) {
    const KeyState state = ClassifyKey(key);
    if (state == KeyState::Complete) break;
    if (state == KeyState::EndedBefore) {
      const auto next = static_cast<unsigned char>(key.back());
      if (next < 0x20 || next == 0x7F) {
        // A control byte inside a letter: the broken bytes go (neither reply nor
        // screen), and the control byte acts as itself.
        key.assign(1, static_cast<char>(next));
        continue;
      }
      pendingByte = next;  // bytes that are no UTF-8, then a key of their own
      key.pop_back();
      break;
    }
    if (!ReadTerminalByte(kKeyByteTimeoutMs, b, ended)) break;
    key += static_cast<char>(b);
  }
  if (key == "\r" && ReadTerminalByte(0, b, ended) && b != '\n') pendingByte = b;
  return key;
}

Text PollStream() {
  bool ended = false;
  if (!WaitReadable(0, ended)) return {};
  if (ended) return Text(1, kEndOfInput);
  unsigned char b;
  ssize_t n = read(STDIN_FILENO, &b, 1);
  if (n == 1) return Text(1, static_cast<char>(b));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {};
  return Text(1, kEndOfInput);
}

Text ReadTerminalLine(const Text& prompt) {
  EnterKeyMode();
  Tty tty;
  const EditKeys keys = UserEditKeys();
  // The prompt is on the screen only when the standard output is the terminal.
  const bool promptShown = isatty(STDOUT_FILENO) == 1;
  const Text shownPrompt = promptShown ? prompt : Text();
  LineState line;
  bool ended = false;
  TakeContinued();  // a stop before this prompt was shown leaves nothing to redraw
  for (;;) {
    Text key = ReadTerminalKey(-1, ended);
    if (TakeContinued()) {
      // Stopped from outside and continued: the terminal holds our settings again, but
      // the screen may show anything; the prompt line is written again, reply and all.
      const Text erase = Capability("ed", seq::kClearToEnd);
      tty.Write("\r" + erase + shownPrompt + line.bytes);
    }
    if (key.empty()) {
      if (ended) HangUpProgram();
      continue;
    }
    const Text before = shownPrompt + line.bytes;
    const int rowBefore = CursorRow(before, TerminalColumns());
    EditStep step = ApplyKey(line, key, keys);
    switch (step.result) {
      case EditResult::Done:
        tty.Write("\r");
        return line.bytes;
      case EditResult::Interrupt:
        tty.Write("^C\r\n");
        InterruptProgram();
      case EditResult::Bell:
        tty.Write(Capability("bel", seq::kBell));
        break;
      case EditResult::Suspend:
        tty.Write("\r\n");
        SuspendProgram();
        TakeContinued();
        tty.Write(shownPrompt + line.bytes);
        break;
      case EditResult::Continue:
        if (!step.erased) {
          tty.Write(step.echo);
          break;
        }
        // Redraw from the start of the prompt: correct across wrapped rows and tabs.
        {
          const Text up = rowBefore > 0 ? Capability("cuu", seq::kCursorUp, rowBefore) : Text();
          const Text erase = Capability("ed", seq::kClearToEnd);
          if (erase.empty() || (rowBefore > 0 && up.empty())) {
            // A terminal that cannot move up or erase: blank the letters that went.
            const int gone = DisplayWidth(before) - DisplayWidth(shownPrompt + line.bytes);
            tty.Write(Text(gone, '\b') + Text(gone, ' ') + Text(gone, '\b'));
            break;
          }
          tty.Write("\r" + up + erase + shownPrompt + line.bytes);
        }
        break;
    }
  }
}

// A line from a file or pipe: bytes up to LF, a CR before it dropped, at most the
// reply's room kept. The reply is echoed so that the output reads as on a screen.
Text ReadStreamLine() {
  StreamReply reply;
  for (;;) {
    unsigned char b;
    ssize_t n = read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || !reply.Add(b)) break;
  }
  const Text line = reply.Line();
  WriteText(line);
  return line;
}

}  // namespace

void WriteText(const Text& text) {
  size_t done = 0;
  do {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n < 0 && done == 0 && errno != ENOSPC && errno != EFBIG) {
      RecordFailure(DosCodeFromErrno(errno));
      return;
    }
    if (n <= 0) {
      // Accepted only in part (a full disk): the cell says so whatever it held.
      if (!text.empty()) ReplaceFailure(kCodePartialWrite);
      return;
    }
    done += static_cast<size_t>(n);
  } while (done < text.size());
}

void PrintLine(const Text& text) {
  WriteText(text);
  WriteText(kLineEnd);
}

void ClearScreen() {
  Tty tty;
  if (!tty.Ok()) return;
  Text clear = Capability("clear", seq::kClearScreen);
  // A terminal that cannot clear: the old text scrolls away.
  if (clear.empty()) clear = Text(TerminalRows(), '\n');
  tty.Write(Capability("sgr0", seq::kPlainAttributes) + clear);
}

void Beep() {
  Tty tty;
  tty.Write(Capability("bel", seq::kBell));
}

Text PollKey() {
  if (TerminalGone()) HangUpProgram();
  if (!InputIsTerminal()) return PollStream();
  EnterKeyMode();
  bool ended = false;
  Text key = ReadTerminalKey(0, ended);
  if (key.empty() && ended) HangUpProgram();
  return key;
}

void AwaitKey() {
  bool ended = false;
  WaitReadable(1000, ended);
}

Text InputLine(const Text& prompt) {
  WriteText(prompt);
  if (TerminalGone()) HangUpProgram();
  Text line = InputIsTerminal() ? ReadTerminalLine(prompt) : ReadStreamLine();
  PrintLine({});
  return FirstField(line);
}

}  // namespace tambrilo
