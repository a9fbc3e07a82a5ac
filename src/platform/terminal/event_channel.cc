/*
 * Sends what the run shows its user as JSON lines to a descriptor, so that another program can
 * follow it. open_event_channel sets the one descriptor the whole process shares, and the tell_
 * functions and ask_preview build an object that write_event sends as a single line. Before the
 * channel is opened, or after a write fails, events are dropped silently and the run carries on.
 * There is no lock, so calls from several threads could mix their lines.
 */
#include "platform/terminal/event_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/encoding/cp1252.h"

namespace kpl52::terminal {

namespace {

// -1 means closed. The descriptor stays the caller's: nothing here closes it, even when a failed
// write makes the channel forget it.
int channel_fd = -1;

// A write to a reader that went away fails with EPIPE instead of ending the run: SIGPIPE is
// held back while the line is written, and one it raised is taken before it is let through.
class HeldPipeSignal {
 public:
  HeldPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    // Read once SIGPIPE is blocked, so that the destructor can tell a signal that was already
    // waiting, which it leaves alone, from one raised by the write.
    sigpending(&pending_before_);
  }
  ~HeldPipeSignal() {
    if (!sigismember(&pending_before_, SIGPIPE)) {
      // A zero timeout only polls: with no signal waiting, the loop ends at once instead of
      // blocking.
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  HeldPipeSignal(const HeldPipeSignal&) = delete;
  HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

 private:
  sigset_t pipe_{}, before_{}, pending_before_{};
};

void write_event(const nlohmann::json& event) {
  if (channel_fd < 0) return;
  const HeldPipeSignal held;
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw. The dump has no
  // line breaks of its own, so the final newline marks the end of the event.
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    // A pipe may take only part of the line, so the rest is sent from where the write stopped.
    const ssize_t n = ::write(channel_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reader went away: the run goes on without it, as without a terminal.
      channel_fd = -1;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string utf8(std::string_view cp1252) { return encoding::utf8_from_cp1252(cp1252); }

}  // namespace

bool open_event_channel(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  channel_fd = fd;
  return true;
}

bool event_channel_open() { return channel_fd >= 0; }

void tell_progress(int thermometer, int in_hand, int total, std::string_view cp1252_text,
                   std::string_view cp1252_percent, long long elapsed_ms) {
  write_event({{"event", "progress"},
               {"thermometer", thermometer},
               {"in_hand", in_hand},
               {"total", total},
               {"text", utf8(cp1252_text)},
               {"percent", utf8(cp1252_percent)},
               {"elapsed_ms", elapsed_ms}});
}

void tell_message(std::string_view icon, std::string_view cp1252_caption,
                  std::string_view cp1252_text, std::string_view cp1252_about) {
  write_event({{"event", "message"},
               {"icon", std::string(icon)},
               {"caption", utf8(cp1252_caption)},
               {"text", utf8(cp1252_text)},
               {"about", utf8(cp1252_about)}});
}

bool ask_preview(const std::string& pdf, const std::vector<std::string>& pngs) {
  write_event({{"event", "preview"}, {"pdf", pdf}, {"pages", pngs}});
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  // The match is exact: "Print" or "print " counts as no.
  return answer == "print";
}

}  // namespace kpl52::terminal
