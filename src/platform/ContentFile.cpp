#include "platform/ContentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/Path.h"
#include "platform/Report.h"

namespace {

// Bytes read from the file at a time, at most; at least one more than the longest word, so that
// every fill either releases a word or proves the word too long.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kSmallestChunk = kMaxContentWord + 1;
static_assert(kChunk >= kSmallestChunk);

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The whitespace of formatted extraction in the classic locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Hands the stream the file's bytes up to the last whole word read so far, so that a word longer
// than the limit is seen before any of it reaches the stream.
class WordBoundedFile : public std::streambuf {
 public:
  // Content files are small: the buffer is no larger than the file needs.
  WordBoundedFile(int fd, std::string label, size_t fileSize)
      : fd_(fd),
        label_(std::move(label)),
        size_(std::clamp(fileSize + 1, kSmallestChunk, kChunk)),
        data_(std::make_unique_for_overwrite<char[]>(size_)) {}
  ~WordBoundedFile() override { close(fd_); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (damaged_) return traits_type::eof();
    // What was held back (the start of a word) moves to the front and the rest is refilled.
    std::memmove(data_.get(), data_.get() + released_, valid_ - released_);
    valid_ -= released_;
    released_ = 0;
    Fill();
    if (atStart_) {
      atStart_ = false;
      if (valid_ >= 3 && std::memcmp(data_.get(), kByteOrderMark, 3) == 0) {
        std::memmove(data_.get(), data_.get() + 3, valid_ - 3);
        valid_ -= 3;
      }
    }
    released_ = Releasable();
    setg(data_.get(), data_.get(), data_.get() + released_);
    if (released_ == 0) return traits_type::eof();
    return traits_type::to_int_type(data_[0]);
  }

 private:
  void Fill() {
    while (!atEnd_ && valid_ < size_) {
      ssize_t got = read(fd_, data_.get() + valid_, size_ - valid_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ReportOnce(label_ + ": cannot read it (" + std::strerror(errno) + ")");
      if (got <= 0) {
        atEnd_ = true;
      } else {
        valid_ += static_cast<size_t>(got);
      }
    }
  }

  // How many bytes of the buffer the stream may have: everything at the end of the file, else up
  // to the start of the last word, which may go on in the next fill; a word over the limit stops
  // the file just before it. The buffer starts at a word's start or at whitespace.
  size_t Releasable() {
    size_t wordStart = 0;
    for (size_t i = 0; i < valid_; ++i) {
      if (IsSpace(data_[i])) {
        wordStart = i + 1;
      } else if (i + 1 - wordStart > kMaxContentWord) {
        damaged_ = true;
        ReportOnce(label_ + ": a word longer than " + std::to_string(kMaxContentWord) +
                   " bytes; the file is read up to it");
        return wordStart;
      }
    }
    return atEnd_ ? valid_ : wordStart;
  }

  const int fd_;
  const std::string label_;
  const size_t size_;
  std::unique_ptr<char[]> data_;
  size_t valid_ = 0;     // bytes of data_ read from the file
  size_t released_ = 0;  // the first bytes of data_, handed to the stream
  bool atStart_ = true;
  bool atEnd_ = false;
  bool damaged_ = false;
};

// The file descriptor of a regular file at the path and its size, or -1 after saying why there is
// none. A device or a pipe is refused before anything is read from it: the zero device never
// ends, and opening a pipe without a writer would wait for one (hence the non-blocking open).
int OpenRegularFile(const std::string& path, const std::string& label, const std::string& empty,
                    size_t* size) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ReportOnce(label + ": cannot open it (" + std::strerror(errno) + "); " + empty);
    return -1;
  }
  struct stat info;
  bool known = fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    bool folder = known && S_ISDIR(info.st_mode);
    ReportOnce(label + (folder ? ": a folder, not a file; " : ": not a regular file; ") + empty);
    close(fd);
    return -1;
  }
  *size = static_cast<size_t>(info.st_size);
  return fd;
}

}  // namespace

ContentFile::ContentFile(const std::string& path, const std::string& kind) : std::istream(nullptr) {
  const std::string file = GamePath(path);
  std::string label = kind + " file \"" + file + "\"";
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  size_t size = 0;
  int fd = OpenRegularFile(file, label, "the " + kind + " stays empty", &size);
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  buffer_ = std::make_unique<WordBoundedFile>(fd, label, size);
  rdbuf(buffer_.get());
}

ContentFile::~ContentFile() = default;
