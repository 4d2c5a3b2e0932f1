/*
 * Computes the rectangles for drawing a texture into a client area: each piece pairs a source
 * rectangle inside the texture with the destination rectangle it is drawn to. Stretch gives one
 * scaled piece, Center one piece that is centred or clipped, and Tile a grid of pieces. An empty
 * list means nothing is drawn.
 */
#include "app/core/texturelayout.h"

#include <algorithm>

namespace quorel {

namespace {

// One axis of a centred texture: its offset in the client and the length drawn.
void CenterAxis(int texture, int client, int& offset, int& length) {
  // A texture at least as large as the client is drawn from its top-left and clipped: texture 300,
  // client 200 gives offset 0, length 200. Texture 100, client 300 gives offset 100.
  if (texture >= client) {
    offset = 0;
    length = client;
  } else {
    offset = (client - texture) / 2;
    length = texture;
  }
}

}  // namespace

std::vector<TTexturePiece> TexturePieces(TTexturePanelStyle style, int textureWidth, int textureHeight, const TTextureRect& client) {
  if (style == TTexturePanelStyle::txNone || textureWidth <= 0 || textureHeight <= 0 || client.width <= 0 || client.height <= 0)
    return {};
  const TTextureRect whole{0, 0, textureWidth, textureHeight};
  switch (style) {
    case TTexturePanelStyle::txStretch: return {{whole, client}};
    case TTexturePanelStyle::txCenter: {
      int dx = 0, w = 0, dy = 0, h = 0;
      CenterAxis(textureWidth, client.width, dx, w);
      CenterAxis(textureHeight, client.height, dy, h);
      return {{{0, 0, w, h}, {client.x + dx, client.y + dy, w, h}}};
    }
    case TTexturePanelStyle::txTile: {
      std::vector<TTexturePiece> pieces;
      const int right = client.x + client.width;
      const int bottom = client.y + client.height;
      // Tiles start at the client's origin, and the last row and column are cut: client width 250,
      // texture width 100 gives widths 100, 100 and 50.
      for (int y = client.y; y < bottom; y += textureHeight) {
        const int h = std::min(textureHeight, bottom - y);
        for (int x = client.x; x < right; x += textureWidth) {
          const int w = std::min(textureWidth, right - x);
          pieces.push_back({{0, 0, w, h}, {x, y, w, h}});
        }
      }
      return pieces;
    }
    case TTexturePanelStyle::txNone: break;
  }
  return {};
}

}  // namespace quorel
