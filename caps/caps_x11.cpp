// Caps Lock on the X display named by DISPLAY, through the X keyboard extension.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "caps/caps_platform.h"

namespace tambrilo::caps {
namespace {

// Xlib waits without limit for a server that accepts the connection and never answers;
// the dialogue must not hang on that, so the talk with the server gets this long.
constexpr std::chrono::milliseconds kDeadline{2000};

int xErrorCode = 0;
int RecordXError(Display*, XErrorEvent* e) {
  xErrorCode = e->error_code;
  return 0;
}

Result TalkToDisplay(const char* name, bool on) {
  int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
  Display* d = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
  if (d == nullptr) {
    if (reason == XkbOD_NonXkbServer)
      return {Outcome::Failed, std::string("display ") + name + " has no X keyboard extension"};
    return {Outcome::Failed, std::string("cannot open display ") + name};
  }
  XSetErrorHandler(RecordXError);
  xErrorCode = 0;
  const Bool sent = XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
  XSync(d, False);
  XCloseDisplay(d);
  if (!sent || xErrorCode != 0)
    return {Outcome::Failed, std::string("display ") + name + " refused to change the lock"};
  return {Outcome::Changed, {}};
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

}  // namespace

// The talk runs in a child process, which can be stopped at the deadline wherever Xlib
// is blocked; the child sends back the outcome as one byte and then the message.
Result OnDisplay(bool on) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return {Outcome::NotHere, {}};
  int fds[2];
  if (pipe(fds) != 0) return TalkToDisplay(name, on);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return TalkToDisplay(name, on);
  }
  if (child == 0) {
    close(fds[0]);
    const Result r = TalkToDisplay(name, on);
    WriteAll(fds[1], std::string(1, static_cast<char>('0' + static_cast<int>(r.outcome))) + r.error);
    _exit(0);
  }
  close(fds[1]);
  std::string reply;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      reply.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (!ended) kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!ended)
    return {Outcome::NoAnswer, std::string("display ") + name + " did not answer; Caps Lock left as it is"};
  if (reply.empty()) return {Outcome::Failed, std::string("cannot reach display ") + name};
  const int outcome = reply[0] - '0';
  if (outcome < 0 || outcome > static_cast<int>(Outcome::NoAnswer))
    return {Outcome::Failed, std::string("cannot reach display ") + name};
  return {static_cast<Outcome>(outcome), reply.substr(1)};
}

}  // namespace tambrilo::caps
