/*
 * Keeps the renderer's overlay lines, added at the back and removed by their text, and draws them
 * in that order; each function here reaches the list through gDirect3DObj, so the renderer must
 * exist first.
 */
#include "render/TextOverlay.h"

#include "render/Direct3DObj.h"

TextMessage::TextMessage(std::string text_, float x_, float y_, uint8_t red_, uint8_t green_,
                         uint8_t blue_)
    : text(std::move(text_)), x(x_), y(y_), red(red_), green(green_), blue(blue_) {}

bool TextMessage::operator==(const std::string& other) const {
  return text == other;
}

void Direct3DObj::AddText(std::string text, float x, float y, uint8_t red, uint8_t green,
                          uint8_t blue) {
  gDirect3DObj->textList.emplace_back(std::move(text), x, y, red, green, blue);
}

// Takes out only the first line that matches; a duplicate stays until another call, and no match
// changes nothing.
void Direct3DObj::RemoveText(const std::string& text) {
  std::list<TextMessage>& lines = gDirect3DObj->textList;
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (*it == text) {
      lines.erase(it);
      return;
    }
  }
}

void DrawTextOverlay() {
  Direct3DObj* renderer = gDirect3DObj;
  if (renderer->font == nullptr) return;
  for (const TextMessage& line : renderer->textList) {
    // Whole pixels, truncated toward zero; right and bottom stay 0 as the text is not clipped.
    RECT rect = {static_cast<LONG>(line.x), static_cast<LONG>(line.y), 0, 0};
    // Full alpha, then one byte per channel: 255, 128, 0 gives 0xFFFF8000.
    D3DCOLOR colour = 0xFF000000u + line.red * 65536u + line.green * 256u + line.blue;
    renderer->font->DrawTextA(renderer->sprite, line.text.c_str(), -1, &rect, DT_NOCLIP, colour);
  }
}
