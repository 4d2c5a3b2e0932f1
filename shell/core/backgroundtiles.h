#pragma once
// Where the tiles of a view's background picture go. The explorer list and tree views lay their picture
// in rows under their items: the first tile sits at the origin, which follows the first item's display
// rectangle so that the picture scrolls with the items; each row starts at the origin's left and each
// next row lies one picture height lower, until the client area is covered. Rows and columns wholly
// outside the client area are skipped arithmetically, so a view scrolled far away costs no more than
// one scrolled to its start. Plain arithmetic: no drawing, no state.
#include <optional>
#include <vector>

#include "imaging/canvas.h"

namespace quorel {

// The origin for a list view: the first item's left (never right of 0) and its top as it is; (0, 0)
// without items.
TPoint ListTileOrigin(const std::optional<TRect>& firstItem);
// The origin for a tree view: the first node's left and top, neither after 0; (0, 0) without nodes.
TPoint TreeTileOrigin(const std::optional<TRect>& firstNode);

// The top-left corners of the tiles (TileWidth x TileHeight) that meet a ClientWidth x ClientHeight
// area, row by row from the top, for a first tile at Origin. None for an empty tile or client area.
std::vector<TPoint> TilePositions(int clientWidth, int clientHeight, int tileWidth, int tileHeight, TPoint origin);

}  // namespace quorel
