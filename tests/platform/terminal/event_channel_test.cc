/*
 * Runs the event channel over a pipe and checks what a reader receives. The channel gets the write
 * end, a progress window and a message box send through it, and the read end is drained and parsed
 * once the write end is closed. After both ends are closed, one more progress event has to leave
 * the channel reported as closed.
 */
#include "platform/terminal/event_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/terminal/message_box.h"
#include "platform/terminal/progress_window.h"

namespace kpl52::terminal {
namespace {

// What the channel wrote, one JSON object a line.
std::vector<nlohmann::json> events_read(int fd) {
  std::string all;
  std::array<char, 4096> buf{};
  for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) all.append(buf.data(), n);
  std::vector<nlohmann::json> out;
  // Only text ended by a newline is parsed; a tail without one is dropped.
  for (std::size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
    out.push_back(nlohmann::json::parse(all.substr(at, nl - at)));
  return out;
}

TEST(EventChannel, TellsTheProgressWindowAndMessageBoxesAsJsonLines) {
  std::array<int, 2> p{};
  ASSERT_EQ(pipe(p.data()), 0);
  EXPECT_FALSE(open_event_channel(p[0])) << "a descriptor open for reading only";
  ASSERT_TRUE(open_event_channel(p[1]));
  {
    TerminalProgressWindow window(false);
    window.open();
    window.set_orders(2, 5);
    window.set_progress(1, 40);
    window.set_text(2, "Generando Cheques 100");
    window.set_text(3, "40% Proceso");
    window.display();
  }
  // Windows-1252 texts come out as UTF-8.
  message_box("ORDEN 1001 CONTABILIZADA \xC1", "Atenci\xF3n", MessageIcon::kExclamation,
              "orden 1001");
  // Must come before the reading: events_read stops at end of file, which a pipe gives only when
  // no write end is open.
  close(p[1]);
  const auto events = events_read(p[0]);
  close(p[0]);
  // One event from the window and one from the message box: the window's setters add none of their
  // own.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "progress");
  EXPECT_EQ(events[0]["thermometer"], 40);
  EXPECT_EQ(events[0]["in_hand"], 2);
  EXPECT_EQ(events[0]["total"], 5);
  EXPECT_EQ(events[0]["text"], "Generando Cheques 100");
  EXPECT_EQ(events[0]["percent"], "40% Proceso");
  EXPECT_EQ(events[1]["event"], "message");
  EXPECT_EQ(events[1]["caption"], "Atenci\xC3\xB3n");
  EXPECT_EQ(events[1]["text"], "ORDEN 1001 CONTABILIZADA \xC3\x81");
  EXPECT_EQ(events[1]["about"], "orden 1001");
  EXPECT_EQ(events[1]["icon"], "[!]");
  // The reader gone, the run goes on without the channel, SIGPIPE or not.
  const auto before = signal(SIGPIPE, SIG_DFL);
  tell_progress(1, 1, 1, "", "", 0);
  signal(SIGPIPE, before);
  EXPECT_FALSE(event_channel_open());
}

}  // namespace
}  // namespace kpl52::terminal
