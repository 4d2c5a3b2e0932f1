#pragma once
// The stream family the image library reads and writes: an abstract stream with byte counts that report
// short reads and writes, a growable memory stream and a file stream.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorel {

enum class TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
  virtual ~TStream() = default;

  // Reads up to Count bytes; returns how many were read (0 at the end of the stream).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to Count bytes; returns how many were written (less than Count on failure).
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position, or -1 when the target is before the start.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Reads or writes exactly Count bytes, else raises EReadError "Stream read error" or
  // EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Copies Count bytes from Source's position (Count 0: the whole of Source, from its start).
  // Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A read-only view of a memory stream's bytes that reads like the vector it replaces: begin/end,
// size, indexing, comparison with a byte vector, and conversion to one (a copy).
class TBytesView {
public:
  using value_type = uint8_t;
  using const_iterator = const uint8_t*;
  using iterator = const uint8_t*;

  TBytesView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
  friend bool operator==(const TBytesView& a, const std::vector<uint8_t>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const TBytesView& a, const TBytesView& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

private:
  const uint8_t* data_;
  size_t size_;
};

// Memory that grows geometrically by realloc (large blocks move by remapping, not copying), and whose
// written bytes are not zero-filled first: writing a file of many rows into it costs one copy of each
// byte.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(const std::vector<uint8_t>& data) : TMemoryStream(data.data(), data.size()) {}
  TMemoryStream(const void* data, size_t size);
  TMemoryStream(const TMemoryStream& other);
  TMemoryStream& operator=(const TMemoryStream& other);
  TMemoryStream(TMemoryStream&& other) noexcept;
  TMemoryStream& operator=(TMemoryStream&& other) noexcept;
  ~TMemoryStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }
  // Bytes added by growing read as zero.
  void SetSize(int64_t newSize) override;

  void Clear();
  uint8_t* Memory() { return data_; }
  TBytesView Bytes() const { return TBytesView(data_, size_); }
  // The whole of a regular file (a pipe or a device is refused, see ReadWholeFile).
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;  // through a temporary file and rename
  void LoadFromStream(TStream& source);             // the whole of Source from its start

private:
  // Room for at least Needed bytes; the contents up to Size are kept.
  void Reserve(size_t needed);
  // Size becomes NewSize; bytes beyond the old size are left as they are (callers fill them).
  void Resize(size_t newSize);

  uint8_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  int64_t pos_ = 0;
};

enum TFileMode : unsigned { fmOpenRead = 0, fmOpenWrite = 1, fmOpenReadWrite = 2, fmCreate = 0xFF00 };
// Added to an open mode: open without blocking and refuse anything but a regular file (a FIFO or a
// device would stall a reader), with EFOpenError "Cannot open file \"%s\". Not a regular file".
constexpr unsigned fmRegularOnly = 0x10000;

class TFileStream : public TStream {
public:
  // Raises EFOpenError "Cannot open file \"%s\". <reason>" or EFCreateError "Cannot create file ...".
  TFileStream(const std::string& path, unsigned mode);
  // Takes over Fd, a file open for reading and writing; Name is the file its messages name.
  TFileStream(int fd, const std::string& name);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string& FileName() const { return path_; }
  // Flushes and closes, raising EWriteError 'Cannot write file "<path>". <reason>' when data could not
  // be written (a full disk).
  void Close();
  // The system's error number of the first write, flush or close that failed; 0 while none has.
  int WriteErrorNumber() const { return writeError_; }

private:
  std::string path_;
  int fd_ = -1;
  int writeError_ = 0;
};

// Writes a file through a temporary file in the same folder, renamed over Path when Write returns
// normally; on any exception the temporary file is removed and the old file is left untouched. A write
// that the system refused (a full disk, the file-size limit) raises EWriteError
// 'Cannot write file "<Path>". <reason>', whatever the writer made of the failed write. A Path that is a
// symbolic link writes the file the link leads to (followed to its end), keeping the link; a link that
// points nowhere creates the file it names. Only a regular file is ever replaced: a folder, a pipe or a
// device at the end of Path raises EFCreateError "... Not a regular file" and stays as it is. A replaced
// file keeps its permission bits, with reading and writing always left to its owner (a file the owner
// could not read back would lose every later write).
void WriteFileAtomic(const std::string& path, const std::function<void(TStream&)>& write);
// WriteFileAtomic for the program's own state files (settings, choice files, the link database): a
// link that points nowhere is refused as well, so such a file is only ever written as a regular file
// where the program keeps it, or as the regular file a link there leads to.
void WriteStateFileAtomic(const std::string& path, const std::function<void(TStream&)>& write);

// At most MaxBytes from the start of the file at Path; nothing when it is missing, cannot be read, or is
// not a regular file. It is opened without blocking and checked before a byte is read, so a pipe, a
// device or a folder of that name never stalls or floods the caller; the memory taken follows the
// file's size, not MaxBytes. Never raises but for memory. Why, when it gives nothing, goes to Failure
// when given: the system's error number of the open or the read, or 0 with the kind of file it is.
struct TPlainReadFailure {
  int error = 0;        // errno (ENOENT for a link that leads nowhere); 0: the file is not a regular one
  bool folder = false;  // with error 0: it is a folder
};
std::optional<std::string> ReadPlainFileHead(const std::string& path, size_t maxBytes,
                                             TPlainReadFailure* failure = nullptr);

// Reads the whole of a regular file into memory. Raises EFOpenError when it cannot be opened, is not a
// regular file (opened without blocking, as above) or holds more than MaxBytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path, int64_t maxBytes = INT64_MAX);

}  // namespace quorel
