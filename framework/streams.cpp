#include "framework/streams.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "framework/exceptions.h"

namespace quorel {

int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t result = count;
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    count -= n;
  }
  return result;
}

// ---- TMemoryStream ----

TMemoryStream::TMemoryStream(const void* data, size_t size) {
  Resize(size);
  if (size) std::memcpy(data_, data, size);
}

TMemoryStream::TMemoryStream(const TMemoryStream& other) : TMemoryStream(other.data_, other.size_) {
  pos_ = other.pos_;
}

TMemoryStream& TMemoryStream::operator=(const TMemoryStream& other) {
  if (this != &other) {
    TMemoryStream copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      pos_(std::exchange(other.pos_, 0)) {}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    pos_ = std::exchange(other.pos_, 0);
  }
  return *this;
}

TMemoryStream::~TMemoryStream() { std::free(data_); }

void TMemoryStream::Reserve(size_t needed) {
  if (needed <= capacity_) return;
  // Half as much again each time: few moves, and at most a third of the block unused.
  size_t capacity = std::max<size_t>({needed, capacity_ + capacity_ / 2, 256});
  void* grown = std::realloc(data_, capacity);
  if (!grown) {
    capacity = needed;
    grown = std::realloc(data_, capacity);
    if (!grown) throw std::bad_alloc();
  }
  data_ = static_cast<uint8_t*>(grown);
  capacity_ = capacity;
}

void TMemoryStream::Resize(size_t newSize) {
  Reserve(newSize);
  size_ = newSize;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t n = std::min<int64_t>(count, Size() - pos_);
  std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > Size()) {
    const size_t oldSize = size_;
    Resize(static_cast<size_t>(pos_ + count));
    // A write beyond the end leaves zeros in the gap.
    if (static_cast<size_t>(pos_) > oldSize) std::memset(data_ + oldSize, 0, static_cast<size_t>(pos_) - oldSize);
  }
  std::memcpy(data_ + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return -1;
  int64_t target = base + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  const size_t oldSize = size_;
  Resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
  if (size_ > oldSize) std::memset(data_ + oldSize, 0, size_ - oldSize);
  if (pos_ > newSize) pos_ = newSize;
}

void TMemoryStream::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  pos_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream in(path, fmOpenRead | fmRegularOnly);
  LoadFromStream(in);
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  WriteFileAtomic(path, [this](TStream& s) { s.WriteBuffer(data_, static_cast<int64_t>(size_)); });
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t n = source.Size();
  if (n < 0) throw EReadError("Stream read error");
  Resize(static_cast<size_t>(n));
  pos_ = 0;
  source.ReadBuffer(data_, n);
}

// ---- TFileStream ----

namespace {

// The message of a write the system refused, with the system's text for Error.
std::string CannotWriteText(const std::string& path, int error) {
  return Format("Cannot write file \"%s\". %s", path.c_str(), std::strerror(error));
}

// The error of a file that cannot be created, with the system's text for Error.
[[noreturn]] void CannotCreate(const std::string& path, int error) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(error)));
}

}  // namespace

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
  if (mode == fmCreate) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) CannotCreate(path, errno);
    return;
  }
  const bool regularOnly = (mode & fmRegularOnly) != 0;
  int flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
  if (fd_ < 0) throw EFOpenError(Format("Cannot open file \"%s\". %s", path.c_str(), std::strerror(errno)));
  struct stat st {};
  const bool statted = ::fstat(fd_, &st) == 0;
  const char* refusal = nullptr;
  if (statted && S_ISDIR(st.st_mode))
    refusal = std::strerror(EISDIR);
  else if (regularOnly && (!statted || !S_ISREG(st.st_mode)))
    refusal = "Not a regular file";
  if (refusal) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError(Format("Cannot open file \"%s\". %s", path.c_str(), refusal));
  }
  // Regular files never block; reads go on in the ordinary mode.
  if (regularOnly) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::TFileStream(int fd, const std::string& name) : path_(name), fd_(fd) {}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  int rc = ::fsync(fd_);
  int err = errno;
  int rc2 = ::close(fd_);
  if (rc2 != 0 && (rc == 0 || err == EINVAL || err == EROFS)) err = errno;
  fd_ = -1;
  // fsync is refused by some special files; only a real write failure counts.
  if ((rc != 0 && err != EINVAL && err != EROFS) || rc2 != 0) {
    if (writeError_ == 0) writeError_ = err;
    throw EWriteError(CannotWriteText(path_, err));
  }
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > done) {
    ssize_t n = ::read(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > done) {
    ssize_t n = ::write(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing to a regular file means no room was left.
      if (writeError_ == 0) writeError_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) throw EWriteError("Stream write error");
}

// ---- files ----

namespace {

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to Path lands in: symbolic links followed to their end (a link that points nowhere
// gives the path it would create). Renaming over the link itself would replace the link and leave the
// file it names untouched.
std::string FinalTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (hops == 40) CannotCreate(path, ELOOP);
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) CannotCreate(path, n < 0 ? errno : ENAMETOOLONG);
    const std::string next(link.data(), static_cast<size_t>(n));
    target = !next.empty() && next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
}

// Raises unless a write may replace what is at Path, the end of LinkOrPath's links: nothing, or a
// regular file. Nothing at the end of a link is refused too when LinkToNowhere is false.
void CheckWriteTarget(const std::string& linkOrPath, const std::string& path, bool linkToNowhere) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      throw EFCreateError(Format("Cannot create file \"%s\". Not a regular file", linkOrPath.c_str()));
  } else if (errno != ENOENT) {
    CannotCreate(linkOrPath, errno);
  } else if (!linkToNowhere && path != linkOrPath) {
    throw EFCreateError(Format("Cannot create file \"%s\". Not a regular file", linkOrPath.c_str()));
  }
}

// A descriptor closed when it goes out of scope.
struct TScopedFd {
  int fd = -1;
  ~TScopedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Creates a new, empty temporary file in the folder open as DirFd and returns its descriptor and its
// name: "." + Base + "." + six random letters, Base cut short where the whole would pass the folder's
// limit on names. Made relative to the folder, its path is never longer than a file's in that folder,
// so a name or path the system takes for the target is taken for the temporary file too. Errno is set
// when it returns -1.
int CreateTemporaryIn(int dirFd, const std::string& base, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr int kSuffix = 6;
  long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
  if (nameMax <= kSuffix + 2) nameMax = NAME_MAX;  // unknown: the usual limit
  const std::string stem = "." + base.substr(0, static_cast<size_t>(nameMax) - kSuffix - 2) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kSuffix];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    name = stem;
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void WriteThroughTemporary(const std::string& linkOrPath, const std::function<void(TStream&)>& write,
                           bool linkToNowhere) {
  const std::string path = FinalTarget(linkOrPath);
  CheckWriteTarget(linkOrPath, path, linkToNowhere);
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  TScopedFd dir{::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) CannotCreate(linkOrPath, errno);
  std::string tmp;
  const int fd = CreateTemporaryIn(dir.fd, base, tmp);
  if (fd < 0) CannotCreate(linkOrPath, errno);
  try {
    {
      TFileStream out(fd, linkOrPath);
      try {
        write(out);
        // A writer that went on past a refused write has still not written the file.
        if (out.WriteErrorNumber() != 0) throw EWriteError("Stream write error");
        out.Close();
      } catch (...) {
        // The writer's own message for a refused write ("Stream write error", a codec's) says
        // neither which file nor why: the system's reason is told for the file being written.
        if (out.WriteErrorNumber() != 0) throw EWriteError(CannotWriteText(linkOrPath, out.WriteErrorNumber()));
        throw;
      }
    }
    // Keep the permissions of the file being replaced; new files get the usual 0644 less the umask.
    // The owner always keeps reading and writing: a file written with mode 000 would read back as
    // nothing and take every later write with it.
    struct stat st {};
    mode_t mode = 0644;
    if (::fstatat(dir.fd, base.c_str(), &st, 0) == 0) {
      mode = st.st_mode & 0777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode &= ~mask;
    }
    ::fchmodat(dir.fd, tmp.c_str(), mode | S_IRUSR | S_IWUSR, 0);
    if (::renameat(dir.fd, tmp.c_str(), dir.fd, base.c_str()) != 0) CannotCreate(linkOrPath, errno);
  } catch (...) {
    ::unlinkat(dir.fd, tmp.c_str(), 0);
    throw;
  }
}

}  // namespace

void WriteFileAtomic(const std::string& path, const std::function<void(TStream&)>& write) {
  WriteThroughTemporary(path, write, true);
}

void WriteStateFileAtomic(const std::string& path, const std::function<void(TStream&)>& write) {
  WriteThroughTemporary(path, write, false);
}

std::optional<std::string> ReadPlainFileHead(const std::string& path, size_t maxBytes, TPlainReadFailure* failure) {
  const auto fail = [failure](int error, bool folder = false) -> std::optional<std::string> {
    if (failure) *failure = {error, folder};
    return std::nullopt;
  };
  // O_NONBLOCK: a pipe of that name must not hang the caller before fstat shows what it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(errno);
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    const int error = stated ? 0 : errno;
    ::close(fd);
    return fail(error, stated && S_ISDIR(st.st_mode));
  }
  std::string data(static_cast<size_t>(std::min<uintmax_t>(static_cast<uintmax_t>(st.st_size), maxBytes)), '\0');
  size_t done = 0;
  bool failed = false;
  while (done < maxBytes) {
    ssize_t n = 0;
    if (done < data.size()) {
      n = ::read(fd, data.data() + done, data.size() - done);
    } else {
      // At the size fstat gave: a small read tells the end from a file that has grown since.
      char more[4096];
      n = ::read(fd, more, std::min(sizeof more, maxBytes - done));
      if (n > 0) data.append(more, static_cast<size_t>(n));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  const int readError = errno;
  ::close(fd);
  if (failed) return fail(readError);
  data.resize(done);
  return data;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, int64_t maxBytes) {
  TFileStream in(path, fmOpenRead | fmRegularOnly);
  int64_t size = in.Size();
  if (size < 0) throw EReadError("Stream read error");
  if (size > maxBytes)
    throw EFOpenError(Format("Cannot open file \"%s\". It holds more than %lld bytes", path.c_str(),
                             static_cast<long long>(maxBytes)));
  std::vector<uint8_t> data(static_cast<size_t>(size));
  in.ReadBuffer(data.data(), size);
  return data;
}

}  // namespace quorel
