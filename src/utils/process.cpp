#include "utils/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace stowbox::utils {
namespace {

// Owns one file descriptor and closes it when dropped.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Runs a clean-up when the scope it guards ends, however it ends.
template <class Function>
class ScopeExit {
 public:
  explicit ScopeExit(Function function) : function_(std::move(function)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { function_(); }

 private:
  Function function_;
};

std::error_code errno_code(int value) { return {value, std::system_category()}; }

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// Close-on-exec on both ends: the child sees only the copies that the file
// actions place on 1 and 2.
std::expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_code(errno));
  return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Our environment with the locale pinned: callers match English phrases in
// the tools' messages, and labels must still come out as UTF-8.
std::vector<std::string> tool_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("LC_ALL=") || text.starts_with("LANGUAGE=")) continue;
    entries.emplace_back(text);
  }
  entries.emplace_back("LC_ALL=C.UTF-8");
  return entries;
}

// The null-terminated pointer array that the spawn call takes. The strings
// must outlive it; posix_spawnp does not write through the pointers.
std::vector<char*> pointer_array(std::span<const std::string> strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until each reports end of input, whichever fills first,
// so a child blocked on a full standard error pipe never waits on us while we
// wait on its standard output.
std::error_code drain(Pipe& output, std::string& output_text, Pipe& error, std::string& error_text) {
  pollfd watched[2] = {{output.read_end.get(), POLLIN, 0}, {error.read_end.get(), POLLIN, 0}};
  std::string* const texts[2] = {&output_text, &error_text};
  int open = 2;
  char buffer[16384];
  while (open > 0) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno_code(errno);
    }
    for (int i = 0; i < 2; ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t count = ::read(watched[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0) {
        watched[i].fd = -1;  // poll skips negative descriptors
        --open;
      } else if (errno != EINTR && errno != EAGAIN) {
        return errno_code(errno);
      }
    }
  }
  return {};
}

std::expected<int, std::error_code> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno_code(errno));
  }
  return status;
}

}  // namespace

std::expected<ProcessResult, std::error_code> run_process(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front().empty()) return std::unexpected(errno_code(EINVAL));

  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  auto error = make_pipe();
  if (!error) return std::unexpected(error.error());

  posix_spawn_file_actions_t actions;
  if (const int failed = ::posix_spawn_file_actions_init(&actions); failed != 0) {
    return std::unexpected(errno_code(failed));
  }
  const ScopeExit destroy_actions([&actions] { ::posix_spawn_file_actions_destroy(&actions); });

  posix_spawnattr_t attributes;
  if (const int failed = ::posix_spawnattr_init(&attributes); failed != 0) return std::unexpected(errno_code(failed));
  const ScopeExit destroy_attributes([&attributes] { ::posix_spawnattr_destroy(&attributes); });

  // The server's listening socket and connections are not close-on-exec, so
  // everything from 3 up is closed in the child explicitly.
  int failed = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (failed == 0) failed = ::posix_spawn_file_actions_adddup2(&actions, output->write_end.get(), STDOUT_FILENO);
  if (failed == 0) failed = ::posix_spawn_file_actions_adddup2(&actions, error->write_end.get(), STDERR_FILENO);
  if (failed == 0) failed = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // A tool starts with no signal blocked and SIGPIPE at its default, whatever
  // the calling thread had.
  sigset_t no_signals;
  sigset_t default_signals;
  ::sigemptyset(&no_signals);
  ::sigemptyset(&default_signals);
  ::sigaddset(&default_signals, SIGPIPE);
  if (failed == 0) failed = ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (failed == 0) failed = ::posix_spawnattr_setsigdefault(&attributes, &default_signals);
  if (failed == 0) failed = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (failed != 0) return std::unexpected(errno_code(failed));

  std::vector<std::string> environment = tool_environment();
  std::vector<char*> argv = pointer_array(arguments);
  std::vector<char*> envp = pointer_array(environment);

  // glibc starts the child with CLONE_VFORK and reports a failed exec (or
  // file action) as the return value, so a missing program is an error here
  // rather than a child that exits with 127.
  pid_t pid = -1;
  failed = ::posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
  if (failed != 0) return std::unexpected(errno_code(failed));

  // Only the child keeps the write ends; end of input on our side then means
  // the child (and anything it passed them on to) has finished writing.
  output->write_end.reset();
  error->write_end.reset();

  ProcessResult result;
  const std::error_code drained = drain(*output, result.standard_output, *error, result.standard_error);
  // On a read failure, closing our ends lets a child still writing fail
  // rather than block, so it can always be reaped.
  output->read_end.reset();
  error->read_end.reset();

  const auto status = wait_for(pid);
  if (!status) return std::unexpected(status.error());
  if (drained) return std::unexpected(drained);
  if (WIFEXITED(*status)) result.exit_code = WEXITSTATUS(*status);
  return result;
}

}  // namespace stowbox::utils
