#include "platform/win32/CursorFile.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/PngChunks.h"

namespace {

// An animation's rates are in jiffies of 1/60 s.
constexpr uint32_t kJiffyNumerator = 1000;
constexpr uint32_t kJiffiesPerSecond = 60;
// Beyond any real cursor; keeps a hostile header from asking for huge tables.
constexpr uint32_t kMaxSteps = 4096;
// Cursor images are small: the directory format itself cannot say more than 256 pixels a side,
// and an image's own header is held to that. With at most 128 frames an animation decodes to
// 32 MB at the most.
constexpr uint32_t kMaxImageSide = 256;
constexpr uint32_t kMaxFrames = 128;

constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kDibHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kAnihSize = 36;
constexpr uint32_t kIconFlag = 1;      // frames are icon or cursor files, not raw bitmaps
constexpr uint32_t kSequenceFlag = 2;  // a "seq " chunk orders the frames

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(data_[at]) | static_cast<uint32_t>(data_[at + 1]) << 8 |
           static_cast<uint32_t>(data_[at + 2]) << 16 | static_cast<uint32_t>(data_[at + 3]) << 24;
  }
  std::string_view Tag(size_t at) const { return {reinterpret_cast<const char*>(data_ + at), 4}; }
  Bytes Slice(size_t offset, size_t count) const { return {data_ + offset, count}; }

 private:
  const uint8_t* data_;
  size_t size_;
};

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(v & 0xFF);
  out->push_back(v >> 8);
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back((v >> (8 * i)) & 0xFF);
}

// Whether an entry's image data starts with a header (PNG's IHDR, or a BITMAPINFOHEADER whose
// height counts the colour and mask rows) of a size from 1 to kMaxImageSide a side. A PNG image
// must also hold all its chunks (see PngChunks.h).
bool ImageSizeAllowed(Bytes payload, bool png) {
  uint32_t width, height;
  std::string unused;
  if (png) {
    if (!ReadPngSize(payload.Data(), payload.Size(), &width, &height) ||
        !PngChunksComplete(payload.Data(), payload.Size(), &unused))
      return false;
  } else {
    if (!payload.Has(0, kDibHeaderSize) || payload.U32(0) != kDibHeaderSize) return false;
    width = payload.U32(4);
    uint32_t rows = payload.U32(8);  // negative (top-down) reads as huge and is refused
    height = rows / 2;
  }
  return width >= 1 && width <= kMaxImageSide && height >= 1 && height <= kMaxImageSide;
}

// The largest image of an icon or cursor directory, as a one-entry cursor file. Icon files
// (type 1) have no hot spot; theirs is the top-left corner.
bool ParseCursorImage(Bytes file, CursorImage* image) {
  if (!file.Has(0, kDirectorySize)) return false;
  uint16_t type = file.U16(2);
  uint16_t count = file.U16(4);
  if (file.U16(0) != 0 || (type != 1 && type != 2) || count == 0) return false;
  if (!file.Has(kDirectorySize, count * kEntrySize)) return false;

  int best = -1;
  int bestSize = 0;
  for (int i = 0; i < count; ++i) {
    size_t entry = kDirectorySize + i * kEntrySize;
    int width = file.Data()[entry] == 0 ? 256 : file.Data()[entry];
    if (width > bestSize) {
      best = i;
      bestSize = width;
    }
  }
  size_t entry = kDirectorySize + best * kEntrySize;
  uint32_t length = file.U32(entry + 8);
  uint32_t offset = file.U32(entry + 12);
  if (length < 8 || !file.Has(offset, length)) return false;

  const uint8_t* payload = file.Data() + offset;
  image->png = HasPngSignature(payload, length);
  if (!ImageSizeAllowed(file.Slice(offset, length), image->png)) return false;
  image->hotX = type == 2 ? file.U16(entry + 4) : 0;
  image->hotY = type == 2 ? file.U16(entry + 6) : 0;

  std::vector<uint8_t>& cur = image->cur;
  cur.clear();
  Put16(&cur, 0);
  Put16(&cur, 2);
  Put16(&cur, 1);
  cur.insert(cur.end(), file.Data() + entry, file.Data() + entry + 4);
  Put16(&cur, static_cast<uint16_t>(image->hotX));
  Put16(&cur, static_cast<uint16_t>(image->hotY));
  Put32(&cur, length);
  Put32(&cur, kDirectorySize + kEntrySize);
  image->payloadOffset = cur.size();
  cur.insert(cur.end(), payload, payload + length);
  return true;
}

// Calls visit(tag, body) for each chunk of a RIFF chunk list; false when a chunk overruns.
template <class Visit>
bool ForEachChunk(Bytes list, Visit visit) {
  size_t at = 0;
  while (at < list.Size()) {
    if (!list.Has(at, 8)) return false;
    uint32_t size = list.U32(at + 4);
    if (!list.Has(at + 8, size)) return false;
    if (!visit(list.Tag(at), list.Slice(at + 8, size))) return false;
    at += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return true;
}

bool ReadTable(Bytes chunk, uint32_t steps, std::vector<uint32_t>* table) {
  if (chunk.Size() < steps * 4) return false;
  table->resize(steps);
  for (uint32_t i = 0; i < steps; ++i) (*table)[i] = chunk.U32(i * 4);
  return true;
}

bool ParseAnimated(Bytes file, CursorFile* out) {
  uint32_t riffSize = file.U32(4);
  if (file.Tag(8) != "ACON" || riffSize < 4 || !file.Has(8, riffSize)) return false;

  bool haveHeader = false;
  uint32_t frameCount = 0, steps = 0, defaultRate = 0, flags = 0;
  std::vector<uint32_t> rates, sequence;
  Bytes rateChunk(nullptr, 0), sequenceChunk(nullptr, 0);
  bool haveRate = false, haveSequence = false;

  bool ok = ForEachChunk(file.Slice(12, riffSize - 4), [&](std::string_view tag, Bytes body) {
    if (tag == "anih") {
      if (body.Size() < kAnihSize || body.U32(0) != kAnihSize) return false;
      frameCount = body.U32(4);
      steps = body.U32(8);
      defaultRate = body.U32(28);
      flags = body.U32(32);
      haveHeader = true;
    } else if (tag == "rate") {
      rateChunk = body;
      haveRate = true;
    } else if (tag == "seq ") {
      sequenceChunk = body;
      haveSequence = true;
    } else if (tag == "LIST" && body.Size() >= 4 && body.Tag(0) == "fram") {
      return ForEachChunk(body.Slice(4, body.Size() - 4), [&](std::string_view inner, Bytes icon) {
        if (inner != "icon" || out->frames.size() >= kMaxFrames) return true;
        CursorImage image;
        if (!ParseCursorImage(icon, &image)) return false;
        out->frames.push_back(std::move(image));
        return true;
      });
    }
    return true;
  });

  if (!ok || !haveHeader || !(flags & kIconFlag) || frameCount == 0 || frameCount > kMaxFrames ||
      out->frames.size() < frameCount || steps == 0 || steps > kMaxSteps)
    return false;
  out->frames.resize(frameCount);

  if (flags & kSequenceFlag) {
    if (!haveSequence || !ReadTable(sequenceChunk, steps, &sequence)) return false;
    for (uint32_t index : sequence)
      if (index >= frameCount) return false;
  } else {
    if (steps != frameCount) return false;
    for (uint32_t i = 0; i < steps; ++i) sequence.push_back(i);
  }
  if (haveRate) {
    if (!ReadTable(rateChunk, steps, &rates)) return false;
  } else {
    rates.assign(steps, defaultRate);
  }

  out->sequence = sequence;
  out->stepMs.clear();
  for (uint32_t jiffies : rates) {
    // A rate of 0 would spin; show such a step for one jiffy.
    uint32_t clamped = jiffies == 0 ? 1 : std::min(jiffies, 3600u * kJiffiesPerSecond);
    out->stepMs.push_back(clamped * kJiffyNumerator / kJiffiesPerSecond);
  }
  return true;
}

}  // namespace

bool ParseCursorFile(const std::vector<uint8_t>& bytes, CursorFile* out) {
  *out = CursorFile();
  Bytes file(bytes.data(), bytes.size());
  bool ok;
  if (file.Has(0, 12) && file.Tag(0) == "RIFF") {
    ok = ParseAnimated(file, out);
  } else {
    CursorImage image;
    ok = ParseCursorImage(file, &image);
    if (ok) {
      out->frames.push_back(std::move(image));
      out->sequence = {0};
      out->stepMs = {0};
    }
  }
  if (!ok) *out = CursorFile();
  return ok;
}

size_t CursorStepAt(const CursorFile& file, uint32_t elapsedMs) {
  uint64_t total = 0;
  for (uint32_t ms : file.stepMs) total += ms;
  if (total == 0) return 0;
  uint64_t t = elapsedMs % total;
  for (size_t step = 0; step < file.stepMs.size(); ++step) {
    if (t < file.stepMs[step]) return step;
    t -= file.stepMs[step];
  }
  return 0;
}
