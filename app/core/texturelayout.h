#pragma once
// Where a textured panel draws its texture: once stretched, once centred, or tiled from the top left
// with the tiles at the right and bottom edges cut to what is left. The panel (app/texturepanel.h)
// draws the pieces this works out.
#include <vector>

namespace quorel {

enum class TTexturePanelStyle { txNone, txTile, txCenter, txStretch };

struct TTextureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TTextureRect&) const = default;
};

// One drawing of the texture: Source is the part of the texture taken (from its top left), Target where
// it goes; they differ in size only when stretching.
struct TTexturePiece {
  TTextureRect source;
  TTextureRect target;
  bool operator==(const TTexturePiece&) const = default;
};

// The pieces for a texture of TextureWidth x TextureHeight on Client. txNone or an empty texture or
// client: none. txStretch: the whole texture into Client. txCenter: horizontally a texture at least as
// wide as Client is cut to its width at its left, a narrower one placed at left + (client width -
// texture width) / 2 (halved toward zero); vertically the same. txTile: rows from the top, columns
// from the left, each the texture's size, the last ones cut to the remaining width and height.
std::vector<TTexturePiece> TexturePieces(TTexturePanelStyle style, int textureWidth, int textureHeight, const TTextureRect& client);

}  // namespace quorel
