// Level and object files: plain text that the game reads word by word. A path the game cannot read
// as such a file (nothing there, a folder, a device, a pipe) reads as an empty file and is said
// once per run (ReportOnce). A UTF-8 byte-order mark at the start is skipped, so the first word
// stays whole. A word longer than kMaxContentWord bytes means a damaged file: that is said once,
// and the file reads as if it ended just before that word, so no later extraction, word or number,
// ever holds more than that many bytes.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

// Far above any word of the game's content (a keyword, a number, a path), far below memory trouble.
constexpr size_t kMaxContentWord = 4096;

class ContentFile : public std::istream {
 public:
  // Opens the file at the game's path (see Path.h); `kind` names it in messages ("level" gives
  // 'Level file "Levels/x.txt": ...; the level stays empty'). A file that cannot be read gives a
  // stream that has failed from the start.
  ContentFile(const std::string& path, const std::string& kind);
  ~ContentFile() override;

 private:
  std::unique_ptr<std::streambuf> buffer_;
};
