/*
 * Starts the child programs and collects how they end. command_arguments and command_environment
 * build the two string lists, and run_command or start_command hands them to spawn, which wraps
 * posix_spawn. run_command stays until the child has ended and returns its output and status;
 * start_command returns at once with the process id, so its caller must call wait_status later to
 * reap the child. No state is kept between calls.
 */
#include "desk/child_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kpl52::desk {

namespace {

// A conninfo value in single quotes, its quotes and backslashes escaped.
std::string conninfo_value(const std::string& v) {
  std::string out = "'";
  for (const char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// posix_spawn takes char* arrays that end in a null pointer. The pointers borrow from the strings,
// so the given vector must outlive the result and stay unchanged.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// Pairs init with destroy, so the actions are released however the scope is left. Copying is off,
// since two copies would destroy the same object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&a_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&a_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_{};
};

// The child starts as from a shell: the desk ignores SIGPIPE for its own sockets, and an
// ignored signal would stay ignored in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            FileActions& actions) {
  pid_t pid = -1;
  auto args = pointers(argv);
  auto envp = pointers(env);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  // posix_spawn searches no PATH, so the first argument must be a path. It returns the error
  // number instead of setting errno; the callers see just -1.
  const int failed =
      posix_spawn(&pid, argv.front().c_str(), actions.get(), &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return failed != 0 ? -1 : pid;
}

}  // namespace

std::vector<std::string> command_arguments(const CommandBase& base, const std::string& command,
                                           const std::string& user,
                                           const std::vector<std::string>& args) {
  // A command of two words (chequebook list) takes its options after both.
  std::vector<std::string> argv = {base.program};
  // For "chequebook list" the loop pushes "chequebook" and the line after it "list"; a one-word
  // command skips the loop and is pushed whole.
  std::size_t from = 0;
  for (std::size_t space; (space = command.find(' ', from)) != std::string::npos; from = space + 1)
    argv.push_back(command.substr(from, space - from));
  argv.push_back(command.substr(from));
  if (!base.postgres.empty()) {
    argv.insert(argv.end(), {"--pg", base.postgres + " user=" + conninfo_value(user)});
  } else {
    argv.insert(argv.end(), {"--db", base.sqlite});
  }
  if (!base.config_file.empty()) argv.insert(argv.end(), {"--config", base.config_file});
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> command_environment(const CommandBase& base, const std::string& password) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // An inherited PGPASSWORD is left out, so that it cannot stand beside the one added below, and
    // a child over SQLite gets none.
    if (std::strncmp(*e, "PGPASSWORD=", 11) == 0) continue;
    env.emplace_back(*e);
  }
  if (!base.postgres.empty()) env.push_back("PGPASSWORD=" + password);
  return env;
}

CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env) {
  CommandResult r;
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  // O_CLOEXEC keeps these ends out of children that other threads start meanwhile. The dup2 copies
  // on 1 and 2 lose the flag, so this child keeps those.
  if (pipe2(out.data(), O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  if (pipe2(err.data(), O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error(std::strerror(errno));
  }
  pid_t pid = -1;
  {
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
    posix_spawn_file_actions_adddup2(actions.get(), err[1], 2);
    pid = spawn(argv, env, actions);
  }
  // The parent's write ends must go, or read would never report the end of the output.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + argv.front());
  }
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> into{&r.out, &r.err};
  int open = 2;
  std::array<char, 65536> buf{};
  // Both pipes are drained together: reading one to its end first could block for good once the
  // child has filled the other.
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // poll passes over entries whose descriptor is -1. A hang-up without data also sets revents;
      // read then returns 0 and the entry is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
      if (n > 0) {
        into[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  r.status = wait_status(pid);
  return r;
}

pid_t start_command(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    int stdin_fd, int events_fd, const std::string& out_path) {
  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), stdin_fd, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Must follow the open above: 2 becomes a copy of 1, so both streams share one file offset and
  // do not overwrite each other.
  posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  posix_spawn_file_actions_adddup2(actions.get(), events_fd, 3);
  return spawn(argv, env, actions);
}

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // An exit status passes unchanged; a child killed by signal 9 gives 137, as a shell reports it.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace kpl52::desk
