/*
 * Runs the Python helper scripts as child processes and supplies the sockets, folders and bytes
 * the mail tests need. A script is started with pipes on its stdin and stdout: the SMTP server
 * reports its port on stdout and then runs until its stdin is closed, while the .eml reader prints
 * JSON and exits. The server and its tests share a temporary folder, where messages are found as
 * .eml files with a .json envelope beside each. Setup failures throw, so a test stops there.
 */
#include "mail_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace kpl52::mail::test {

namespace {

const char* kPython = "/usr/bin/python3";

std::string script(const char* name) { return std::string(KPL52_TEST_DIR) + "/" + name; }

// Starts argv with pipes on stdin and stdout; returns the pid.
pid_t spawn(const std::vector<std::string>& args, int* child_stdin, int* child_stdout) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of this child and later ones. A child holding a
  // copy of the write end of a stdin pipe would keep that pipe from ever reaching its end. The
  // copies made by dup2 lose the flag and stay open in the child.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The path in argv[0] must be complete, as posix_spawn does not search PATH.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. If it kept the write end of stdout, read_all would never
  // see the end of the output.
  close(in[0]);
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  *child_stdin = in[1];
  *child_stdout = out[0];
  return pid;
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

int bound_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

int loopback_socket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; bound_port asks afterwards which one it was.
  addr.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  return fd;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kpl52-mail-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so the pattern must be a string it can change.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code form does not throw on a failed removal, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

SmtpSink::SmtpSink(std::vector<std::string> options) {
  std::vector<std::string> args = {kPython, script("smtp_sink.py"), folder_.path().string()};
  args.insert(args.end(), options.begin(), options.end());
  int out = -1;
  pid_ = spawn(args, &stdin_, &out);
  // The first line is the port; the server is listening once it is written.
  std::string line;
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  port_ = std::atoi(line.c_str());
  // If the child ends before it writes a port, the line stays empty and atoi gives 0, which is
  // caught here.
  if (port_ <= 0) throw std::runtime_error("the SMTP test server did not start");
}

SmtpSink::~SmtpSink() {
  // Closing stdin is the server's signal to stop, so it must come before the wait, which would
  // otherwise block. The folder is a member and is removed only after this body, when the server
  // has gone.
  close(stdin_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::vector<std::filesystem::path> SmtpSink::messages() const {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
    if (e.path().extension() == ".eml") out.push_back(e.path());
  }
  // A directory is listed in no fixed order; the sort by path makes the positions dependable.
  std::sort(out.begin(), out.end());
  return out;
}

nlohmann::json SmtpSink::envelope(const std::filesystem::path& message) const {
  std::filesystem::path json = message;
  json.replace_extension(".json");
  return nlohmann::json::parse(read_file(json));
}

nlohmann::json read_eml(const std::filesystem::path& file) {
  int in = -1, out = -1;
  const pid_t pid = spawn({kPython, script("read_eml.py"), file.string()}, &in, &out);
  close(in);
  // All output is read before waiting. A child with more to write than the pipe holds would block,
  // and waiting first would then never end.
  const std::string text = read_all(out);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("read_eml.py failed on " + file.string());
  }
  return nlohmann::json::parse(text);
}

int unused_port() {
  const int fd = loopback_socket();
  const int port = bound_port(fd);
  // The socket was bound but never listened, so after the close a connection to the port is
  // refused, for as long as nobody else takes it.
  close(fd);
  return port;
}

SilentServer::SilentServer() {
  fd_ = loopback_socket();
  // Once listening, the system completes connections by itself, so a client connects and then
  // waits for a greeting that never comes. Non-blocking mode lets connections() stop when the
  // queue is empty.
  if (listen(fd_, 16) != 0 || fcntl(fd_, F_SETFL, O_NONBLOCK) != 0)
    throw std::runtime_error("listen");
  port_ = bound_port(fd_);
}

SilentServer::~SilentServer() { close(fd_); }

// The count is kept between calls, so it is the total since the start, not the number of new
// connections.
int SilentServer::connections() {
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    close(fd);
    ++connections_;
  }
  return connections_;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

std::string binary_sample() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // Sent raw, the lone dot would end the SMTP message early, and the line starting with two dots
  // would lose one.
  bytes += "\r\n.\r\n.. end\r\n";
  for (int i = 255; i >= 0; --i) bytes += static_cast<char>(i);
  return bytes;
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    // A char may be signed, and a byte such as 0xF3 would then give a negative index; as unsigned
    // it splits into f and 3.
    const unsigned char c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace kpl52::mail::test
