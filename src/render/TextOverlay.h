// The overlay text pass: the renderer's text lines drawn over the world, in levels and on the
// level select (TextMessage and the list operations are in Direct3DObj.h).
#pragma once

// Draws every line of gDirect3DObj->textList in order with the renderer's font through the open
// sprite batch.
void DrawTextOverlay();
