#pragma once
// A scrolling program on the scripted desktop, for the scrolling capture's tests: a window with a tool
// bar, a status line and a scroll bar around a tall document (by default one whose rows all differ). It
// takes the keys and wheel turns the capture makes as the input injector.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/fakedesktop.h"
#include "platform/keys.h"

namespace quorel {

// The colour of document row Y: an odd multiplier is one-to-one modulo 2^24, so no two rows are equal.
inline uint32_t DocumentRow(int y) { return (static_cast<uint32_t>(y) * 0x9E3779B1u + 0x2468ACu) & 0xFFFFFFu; }

constexpr uint32_t kToolBar = 0xC0C0C0;
constexpr uint32_t kStatusLine = 0x404040;
constexpr uint32_t kTrack = 0xE0E0E0;
constexpr uint32_t kThumb = 0x202020;

// Ctrl+Home goes to the top, Page Down moves the viewport's height less 37 rows, a wheel notch moves
// WheelRows rows (unless the program ignores them).
class TScrollingDocument : public platform::InputInjector {
public:
  struct Layout {
    platform::Rect client{100, 40, 900, 680};
    int toolBar = 12;
    int statusLine = 8;
    int rows = 2000;  // the document's height
    bool takesPageDown = true;
    bool takesWheel = true;
    int wheelRows = 40;
    std::function<uint32_t(int y)> row = DocumentRow;  // the colour of document row Y
    int inkColumns = 0;  // > 0: a row's colour only in this many columns at the left, white beyond
    // The status line changes in place as a pager's does: its file name until the first turn, then ":",
    // or "(END)" at the end of the document (three colours).
    bool pagerStatus = false;
    // The status line shows the first row in view, in a colour of its own for each.
    bool statusFollows = false;
    // White rows of the view above and below the document that do not move with it.
    int padding = 0;
    // > 0: a notch moves this many rows, a fraction included (the view keeps the fraction and shows
    // whole rows), in place of WheelRows.
    double notchRows = 0;
    // > 0: a turn of several notches at once moves at most this many rows (a burst taken as fewer).
    int burstRows = 0;
  };

  TScrollingDocument(platform::FakeDesktop& desktop, Layout layout) : desktop_(desktop), layout_(layout) {
    platform::FakeWindow w;
    w.className = "Viewer";
    w.frame = {layout.client.left - 4, layout.client.top - 20, layout.client.right + 4, layout.client.bottom + 4};
    w.client = layout.client;
    window = desktop.AddWindow(w);
    desktop.MovePointer({layout.client.left + 50, layout.client.top + layout.client.Height() / 2});
    offset_ = layout.rows > Viewport() ? 300 : 0;  // the user has read part of it already
    exact_ = offset_;
    Paint();
  }

  int Viewport() const { return layout_.client.Height() - layout_.toolBar - layout_.statusLine - 2 * layout_.padding; }
  // The rows that show the document.
  platform::Rect Band() const {
    return {layout_.client.left, layout_.client.top + layout_.toolBar + layout_.padding, layout_.client.right,
            layout_.client.bottom - layout_.statusLine - layout_.padding};
  }

  bool Available() override { return available; }
  void Key(int key, bool down) override {
    if (!available) return;
    keys.push_back({key, down});
    if (onInput) onInput();
    if (key == platform::kKeyControl) control_ = down;
    if (!down) return;
    if (key == platform::kKeyHome && control_) MoveTo(0);
    if (key == platform::kKeyPageDown && layout_.takesPageDown) MoveTo(offset_ + Viewport() - 37);
  }
  void Wheel(int notches) override {
    if (!available) return;
    wheel.push_back(notches);
    if (onInput) onInput();
    turned_ = true;
    if (!layout_.takesWheel) return;
    double rows = layout_.notchRows > 0 ? notches * layout_.notchRows : notches * layout_.wheelRows;
    if (layout_.burstRows > 0) rows = std::clamp(rows, -double(layout_.burstRows), double(layout_.burstRows));
    exact_ = std::clamp(exact_ + rows, 0.0, double(std::max(layout_.rows - Viewport(), 0)));
    offset_ = int(exact_);
    Paint();
  }
  std::optional<platform::KeyStroke> KeyScan(char32_t) override { return std::nullopt; }

  // Scrolls the view to document row Offset (within the document) and paints it again.
  void MoveTo(int offset) {
    offset_ = std::clamp(offset, 0, std::max(layout_.rows - Viewport(), 0));
    exact_ = offset_;
    Paint();
  }
  int Offset() const { return offset_; }

  platform::WindowId window = platform::kNoWindow;
  bool available = true;  // false: a desktop without made-up input
  std::vector<platform::FakeDesktop::KeyEvent> keys;
  std::vector<int> wheel;
  std::function<void()> onInput;  // called at each key and wheel turn, before it takes effect

private:
  void Paint() {
    const platform::Rect& c = layout_.client;
    desktop_.FillScreen({c.left, c.top, c.right, c.top + layout_.toolBar}, kToolBar);
    uint32_t status = kStatusLine;
    if (layout_.pagerStatus && turned_) status += offset_ == std::max(layout_.rows - Viewport(), 0) ? 2 : 1;
    if (layout_.statusFollows) status = DocumentRow(offset_ + 100000);
    desktop_.FillScreen({c.left, c.bottom - layout_.statusLine, c.right, c.bottom}, status);
    const platform::Rect band = Band();
    const int pad = layout_.padding;
    desktop_.FillScreen({band.left, band.top - pad, band.right - 12, band.top}, 0xFFFFFF);
    desktop_.FillScreen({band.left, band.bottom, band.right - 12, band.bottom + pad}, 0xFFFFFF);
    for (int y = 0; y < band.Height(); ++y) {
      const uint32_t colour = offset_ + y < layout_.rows ? layout_.row(offset_ + y) : 0xFFFFFF;
      const int inkRight = layout_.inkColumns > 0 ? band.left + layout_.inkColumns : band.right - 12;
      desktop_.FillScreen({band.left, band.top + y, inkRight, band.top + y + 1}, colour);
      desktop_.FillScreen({inkRight, band.top + y, band.right - 12, band.top + y + 1}, 0xFFFFFF);
    }
    // The scroll bar in the right-most 12 columns: its thumb follows the position.
    desktop_.FillScreen({band.right - 12, band.top, band.right, band.bottom}, kTrack);
    const int range = std::max(layout_.rows - Viewport(), 1);
    const int thumbTop = band.top + (band.Height() - 20) * offset_ / range;
    desktop_.FillScreen({band.right - 12, thumbTop, band.right, thumbTop + 20}, kThumb);
  }

  platform::FakeDesktop& desktop_;
  Layout layout_;
  int offset_ = 0;
  double exact_ = 0;  // the position with the fraction of a row a notch may leave
  bool turned_ = false;  // the wheel was turned
  bool control_ = false;
};

}  // namespace quorel
