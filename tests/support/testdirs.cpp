/*
 * Test support for private temporary folders, scoped environment variables and child processes.
 * TTempDir makes a folder with mkdtemp, and its destructor removes that folder and everything in
 * it. RunProgram uses one to catch a child's output in files. The spawn helpers pass this
 * process's current environment, so variables set through TScopedEnv or setenv reach the programs
 * they start.
 */
#include "support/testdirs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace quorel {

TTempDir::TTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/quorel-test-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
  // rather than the string's own buffer.
  std::vector<char> tmpl(base.begin(), base.end());
  tmpl.push_back('\0');
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl.data();
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

TScopedEnv::TScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* v = std::getenv(name)) {
    // The value is copied at once, since the setenv below may leave the pointer getenv returned
    // invalid.
    previous_ = v;
    hadPrevious_ = true;
  }
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TScopedEnv::~TScopedEnv() {
  if (hadPrevious_) setenv(name_.c_str(), previous_.c_str(), 1);
  else unsetenv(name_.c_str());
}

namespace {
std::string ReadAll(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  TTempDir dir;
  // Output goes to files that are read after waitpid, so the child never stalls on a full pipe
  // while this waits for it.
  const std::string outPath = dir.File("out"), errPath = dir.File("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A spawn failure gives -1.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) {
    int fd = open(outPath.c_str(), O_RDONLY);
    *out = ReadAll(fd);
    close(fd);
  }
  if (err) {
    int fd = open(errPath.c_str(), O_RDONLY);
    *err = ReadAll(fd);
    close(fd);
  }
  // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL (9)
  // gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t SpawnWithDeadStderr(const std::vector<std::string>& argv) {
  int fds[2];
  // O_CLOEXEC keeps the write end out of the child except as descriptor 2, which dup2 makes
  // without the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  // With the read end closed before spawning, the child's first write to standard error raises
  // SIGPIPE.
  close(fds[0]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // An ignored SIGPIPE would survive exec, so resetting it to default lets that write end the
  // process.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  return rc == 0 ? pid : 0;
}

std::string ProgramOutput(const std::vector<std::string>& argv) {
  std::string out;
  RunProgram(argv, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  // Using <= also visits the empty segment after a trailing colon. For PATH "/usr/bin:/bin" and
  // "ls" it tries /usr/bin/ls, then /bin/ls, and stops when start reaches 14.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string OwnProgram(const std::string& name) {
  const char* other = std::getenv("QUOREL_PROGRAM_DIR");
  // An unset or empty QUOREL_PROGRAM_DIR falls back to QUOREL_BIN_DIR.
  return std::string(other && *other ? other : QUOREL_BIN_DIR) + "/" + name;
}

void PrepareProgramEnvironment(const TTempWorkFolder& work) {
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  for (const char* name : {"runtime", "quorel"}) {
    const std::string folder = work.File(name);
    // chmod follows create_directories because that call's mode depends on the umask and leaves an
    // existing folder's mode unchanged.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
  }
  setenv("XDG_RUNTIME_DIR", work.File("runtime").c_str(), 1);
}

}  // namespace quorel
