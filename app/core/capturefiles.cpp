#include "app/core/capturefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "app/core/captureclock.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/registry.h"

namespace quorel {

namespace {

// The names are tried from 1 upwards; a folder with this many captures of one extension is not a
// folder the program filled, and the search stops instead of running on.
constexpr int kMaxPicNumber = 1'000'000;

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string JoinFolder(const std::string& dir) {
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

// Renames From to To unless To exists. False (errno EEXIST) when it does.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exclusive rename: a hard link fails the same way on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// The mode of a new file saved for the user: 0644 less the user's umask, as every file the program
// saves where the user chose gets it.
mode_t UserFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

// Writes Size bytes to Fd; raises EWriteError naming Path when they cannot all be written.
void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      throw EWriteError(Format("Cannot write file \"%s\". %s", path.c_str(), std::strerror(err)));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int ValidCaptureFormat(int format) { return format >= cfBmp && format <= cfTiff ? format : cfBmp; }

std::string CaptureFormatExtension(int format) {
  static const char* const kExtensions[] = {".bmp", ".gif", ".jpg", ".pcx", ".png", ".tga", ".tif"};
  return kExtensions[ValidCaptureFormat(format)];
}

std::string MakePicFileName(const std::string& ext, const std::string& dir, const TNameTaken& taken) {
  const std::string folder = JoinFolder(dir);
  const std::string lowerExt = LowerCase(ext);
  for (int n = 1; n <= kMaxPicNumber; ++n) {
    std::string name = folder + "pic" + std::to_string(n) + lowerExt;
    if (!PathExists(name) && !(taken && taken(name))) return name;
  }
  throw EFCreateError(Format("Cannot create file \"%spic%s\". The folder holds too many captures.", folder.c_str(),
                             lowerExt.c_str()));
}

std::optional<TImageFormat> DisplayReductionTarget(int format, const std::string& depthText) {
  const std::string depth = Trimmed(depthText);
  if (ValidCaptureFormat(format) == cfJpeg) {
    if (depth == "256 Colors") return ifGray256;
    return std::nullopt;
  }
  if (depth == "256 Colors") return ifColor256;
  if (depth == "16 Colors") return ifColor16;
  return std::nullopt;
}

void WriteCapturePicture(const TDibGraphic& picture, int format, TStream& stream) {
  switch (ValidCaptureFormat(format)) {
    case cfGif: {
      // Every GIF of the program is written with these defaults, whatever another window left.
      GIFDefaultColorReduction = grOctreeSystem;
      GIFDefaultDitherMode = gdNearest;
      TGIFImage gif;
      gif.Assign(&picture);
      gif.SaveToStream(stream);
      return;
    }
    case cfJpeg: {
      TJpegGraphic jpeg;
      jpeg.Assign(&picture);
      jpeg.Progressive = false;
      jpeg.Quality = 100;
      jpeg.OptimizeCoding = false;
      jpeg.SaveToStream(stream);
      return;
    }
    default: {
      std::unique_ptr<TDibGraphic> writer = CreateGraphicForFile(CaptureFormatExtension(format));
      writer->Assign(&picture);
      writer->SaveToStream(stream);
      return;
    }
  }
}

std::string WriteCaptureFile(const TDibGraphic& picture, int format, const std::string& dir, const TNameTaken& taken) {
  const std::string folder = JoinFolder(dir);
  const std::string ext = CaptureFormatExtension(format);
  // Hidden, so that a run that dies while writing leaves nothing the next start lists as a capture.
  std::string temp = folder + ".pic-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    throw EFCreateError(Format("Cannot create file \"%s\". %s", (folder + "pic" + ext).c_str(), std::strerror(errno)));
  // A failure is told by the name the capture is meant to take, not by the hidden temporary file's.
  std::string planned;
  try {
    planned = MakePicFileName(ext, folder, taken);
    // Encoded in memory first, then written in one piece. The capture is a scratch file of the work
    // folder (cleaned at exit), so it is not forced to the disk: a write or close that fails still
    // raises, and the rename below never replaces a file.
    MarkCaptureStage("encode");
    TMemoryStream encoded;
    WriteCapturePicture(picture, format, encoded);
    MarkCaptureStage("encoded");
    WriteAll(fd, encoded.Memory(), static_cast<size_t>(encoded.Size()), planned);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw EWriteError(Format("Cannot write file \"%s\". %s", planned.c_str(), std::strerror(errno)));
    for (;;) {
      std::string name = MakePicFileName(ext, folder, taken);
      if (RenameNoReplace(temp, name)) {
        MarkCaptureStage("written");
        return name;
      }
      if (errno != EEXIST)
        throw EFCreateError(Format("Cannot create file \"%s\". %s", name.c_str(), std::strerror(errno)));
      // Another writer took the name between the search and the rename: the next number.
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
}

std::string CopyToPicFile(const std::string& source, const std::string& dir) {
  const std::string folder = JoinFolder(dir);
  const std::string name = source.substr(source.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only a regular file is read, and the open never waits (a pipe would wait for a writer).
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) throw EFOpenError(Format("Cannot open file \"%s\". %s", source.c_str(), std::strerror(errno)));
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    throw EFOpenError(Format("Cannot open file \"%s\". Not a regular file", source.c_str()));
  }
  // The copy is told by the name it is meant to take; a name taken meanwhile only moves it on.
  const std::string planned = MakePicFileName(ext, folder);
  std::string temp = folder + ".pic-XXXXXX";
  int out = ::mkstemp(temp.data());
  if (out < 0) {
    const int error = errno;
    ::close(in);
    throw EFCreateError(Format("Cannot create file \"%s\". %s", planned.c_str(), std::strerror(error)));
  }
  try {
    // A file saved for the user: readable as Save As makes its files, by the user's umask.
    ::fchmod(out, UserFileMode());
    std::vector<uint8_t> buffer(size_t{1} << 20);
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EReadError(Format("Cannot read file \"%s\". %s", source.c_str(), std::strerror(errno)));
      if (n == 0) break;
      WriteAll(out, buffer.data(), static_cast<size_t>(n), planned);
    }
    const int closed = ::close(out);
    out = -1;
    if (closed != 0) throw EWriteError(Format("Cannot write file \"%s\". %s", planned.c_str(), std::strerror(errno)));
    ::close(in);
  } catch (...) {
    if (out >= 0) ::close(out);
    ::close(in);
    ::unlink(temp.c_str());
    throw;
  }
  for (;;) {
    std::string target = MakePicFileName(ext, folder);
    if (RenameNoReplace(temp, target)) return target;
    if (errno != EEXIST) {
      const int error = errno;
      ::unlink(temp.c_str());
      throw EFCreateError(Format("Cannot create file \"%s\". %s", target.c_str(), std::strerror(error)));
    }
  }
}

}  // namespace quorel
