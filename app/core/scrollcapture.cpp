#include "app/core/scrollcapture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"
#include "framework/keepanswering.h"
#include "framework/workfolder.h"
#include "imaging/formats/bmpgraphic.h"

namespace quorel {

namespace {

// The byte range of a row that RowsEqual compares.
struct TColumns {
  size_t offset = 0;
  size_t length = 0;
};

TColumns ComparedColumns(int width, TMargins margins) {
  if (width <= margins.left + margins.right) margins = {0, 0};
  return {static_cast<size_t>(margins.left) * 3, static_cast<size_t>(width - margins.left - margins.right) * 3};
}

// Rows Top .. Top + Count - 1 of Source as a new true-colour picture.
void CopyRows(const TDibGraphic& source, int top, int count, TDibGraphic& dest) {
  dest.NewImage(source.Width(), count, ifTrueColor, nullptr, 0, 0);
  const size_t bytes = static_cast<size_t>(source.Width()) * 3;
  for (int y = 0; y < count; ++y) std::memcpy(dest.ScanLine(y), source.ScanLine(top + y), bytes);
}

// A row's compared columns hashed (FNV-1a over eight bytes at a time), to tell most rows apart without
// a byte compare.
std::vector<uint64_t> RowHashes(const TDibGraphic& picture, TMargins margins) {
  const TColumns columns = ComparedColumns(picture.Width(), margins);
  std::vector<uint64_t> hashes(static_cast<size_t>(std::max(picture.Height(), 0)));
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* p = picture.ScanLine(y) + columns.offset;
    uint64_t hash = 0xCBF29CE484222325ull;
    size_t i = 0;
    for (; i + 8 <= columns.length; i += 8) {  // eight bytes at a time; equal hashes are checked anyway
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      hash = (hash ^ word) * 0x100000001B3ull;
      hash ^= hash >> 29;
    }
    for (; i < columns.length; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    hashes[static_cast<size_t>(y)] = hash;
  }
  return hashes;
}

// The page files written so far; whatever is left of them is deleted when the capture ends, also when
// it ends by an exception.
class TPageFiles {
public:
  ~TPageFiles() {
    for (const std::string& file : files) ::unlink(file.c_str());
  }
  void Save(const TDibGraphic& page) {
    const std::string file = WorkFolderPath(ScrollPageFile(static_cast<int>(files.size()) + 1));
    TBitmapGraphic bmp;
    bmp.Assign(&page);
    bmp.SaveToFile(file);
    files.push_back(file);
  }
  std::vector<std::string> files;
};

// Integer keys for the rows of pictures of one width over the compared columns: equal rows have equal
// keys, and only they (rows whose hashes meet are compared byte by byte once). Every later comparison of
// those rows is one of integers.
std::vector<std::vector<int>> RowKeys(std::initializer_list<const TDibGraphic*> pictures, TMargins margins) {
  struct TSeen {
    const uint8_t* row;
    int key;
  };
  std::unordered_map<uint64_t, std::vector<TSeen>> seen;
  std::vector<std::vector<int>> keys;
  int next = 0;
  for (const TDibGraphic* picture : pictures) {
    const TColumns columns = ComparedColumns(picture->Width(), margins);
    const std::vector<uint64_t> hashes = RowHashes(*picture, margins);
    std::vector<int>& pictureKeys = keys.emplace_back(hashes.size());
    for (size_t y = 0; y < hashes.size(); ++y) {
      const uint8_t* row = picture->ScanLine(static_cast<int>(y)) + columns.offset;
      std::vector<TSeen>& same = seen[hashes[y]];
      const auto found = std::find_if(same.begin(), same.end(), [&](const TSeen& s) {
        return std::memcmp(s.row, row, columns.length) == 0;
      });
      pictureKeys[y] = found != same.end() ? found->key : same.emplace_back(TSeen{row, next++}).key;
    }
  }
  return keys;
}

// Which rows of Picture are of one colour over the compared columns (blank rows, padding, rules).
std::vector<bool> PlainRows(const TDibGraphic& picture, TMargins margins) {
  const TColumns columns = ComparedColumns(picture.Width(), margins);
  std::vector<bool> plain(static_cast<size_t>(std::max(picture.Height(), 0)), true);
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* p = picture.ScanLine(y) + columns.offset;
    bool same = true;
    for (size_t i = 3; i < columns.length && same; i += 3) same = std::memcmp(p, p + i, 3) == 0;
    plain[static_cast<size_t>(y)] = same;
  }
  return plain;
}

// A run of rows of the lower page: the first, how many, and how many of them changed in place.
struct TRun {
  int start = 0;
  int length = 0;
  int changed = 0;
};

// The longest run of rows Y of Lower that show what Upper shows Rows further down, among the runs that
// hold a row which changed in place (a run of blank rows that merely stayed blank proves no move).
TRun LongestMovedRun(const std::vector<int>& upper, const std::vector<int>& lower, int rows) {
  TRun best;
  TRun run;
  const int height = static_cast<int>(upper.size());
  for (int y = 0; y + rows < height; ++y) {
    const size_t at = static_cast<size_t>(y);
    if (lower[at] != upper[at + static_cast<size_t>(rows)]) {
      run = {};
      continue;
    }
    if (run.length == 0) run.start = y;
    ++run.length;
    run.changed += lower[at] != upper[at];
    if (run.changed > 0 && run.length > best.length) best = run;
  }
  return best;
}

const TMargins kMarginChoices[] = {{0, 0}, {0, kScrollBarMargin}, {kScrollBarMargin, 0}, {}};

// The window being captured: its client area on the screen, the input that scrolls it, the wait after
// each scroll and the short one while the view comes to rest.
struct TScrolledWindow {
  platform::ScreenGrabber& screen;
  platform::InputInjector& input;
  platform::Rect client;
  std::function<void()> wait;     // the delay
  std::function<void()> settle;   // the delay less kRestSeconds
  std::function<void()> rest;     // kRestSeconds

  bool Grab(const platform::Rect& r, TDibGraphic& page) const { return GrabScreenRect(screen, page, r, false); }
  // Grabs Area into Page once the view has come to rest, Settled (the delay less kRestSeconds waited
  // since the view was scrolled): until two grabs kRestSeconds apart are equal, at most kMaxRestGrabs
  // more. A view at rest is thus grabbed when the delay is over.
  bool GrabAtRest(const platform::Rect& area, TDibGraphic& page) const {
    if (!Grab(area, page)) return false;
    TDibGraphic again;
    for (int i = 0; i < kMaxRestGrabs; ++i) {
      rest();
      if (!Grab(area, again)) return false;
      if (CompareBitmaps(page, again)) break;
      page.Assign(&again);
    }
    return true;
  }
  // Turns the wheel by Notches and grabs Area (the client area unless said) into Page at rest.
  bool Turn(int notches, TDibGraphic& page, std::optional<platform::Rect> area = std::nullopt) const {
    input.Wheel(notches);
    settle();
    return GrabAtRest(area.value_or(client), page);
  }
};

// What one wheel notch does to the window's view.
struct TWheelNotch {
  bool moves = false;    // the page changed (else the wheel does nothing here)
  TPageMove move;        // what the pixels show it moved; Rows 0 when not to be told
  // The frames that the measured notches show: those of moves the pixels allow no other for, and the
  // others (lines that repeat may leave a run short, and a frame too tall).
  std::vector<TFixedFrame> frames;
  std::vector<TFixedFrame> uncertainFrames;
};

TWheelNotch MeasureNotch(const TDibGraphic& upper, const TDibGraphic& lower) {
  TWheelNotch notch{true, {}, {}, {}};
  if (const std::optional<TPageMove> move = MeasurePageMove(upper, lower)) {
    notch.move = *move;
    (move->certain ? notch.frames : notch.uncertainFrames).push_back(move->frame);
  }
  return notch;
}

// One notch down, or up when the view is at the end already. Shown is the page before; Current becomes
// what the window shows afterwards. Where neither changes the page, lines may repeat by what a notch
// moves: a turn of kMaxTopNotches up tells whether the wheel moves the view at all (what a notch moves
// is then not told). Nothing when the screen cannot be read.
std::optional<TWheelNotch> ProbeWheel(const TScrolledWindow& window, const TDibGraphic& shown, TDibGraphic& current) {
  for (const int notch : {1, -1}) {
    if (!window.Turn(notch, current)) return std::nullopt;
    if (!CompareBitmaps(shown, current)) return notch > 0 ? MeasureNotch(shown, current) : MeasureNotch(current, shown);
  }
  if (!window.Turn(-kMaxTopNotches, current)) return std::nullopt;
  return TWheelNotch{!CompareBitmaps(shown, current), {}, {}, {}};
}

// Turns the wheel up by Notches at a time until the page stops changing, at most kMaxTopTurns times;
// Current, what the window shows, becomes the top page. A turn over whole periods of repeating lines
// leaves the page as it was too: one notch more, which moves less, tells the top from that, and where
// the page repeats itself within what that notch moves, a turn of kMaxTopNotches more. Nothing when the
// screen cannot be read; else whether the page stopped changing.
std::optional<bool> WheelToTop(const TScrolledWindow& window, int notches, int notchRows, TMargins margins,
                               TDibGraphic& current) {
  TDibGraphic turned;
  for (int turn = 0; turn < kMaxTopTurns; ++turn) {
    if (!window.Turn(-notches, turned)) return std::nullopt;
    if (CompareBitmaps(current, turned)) {
      if (notches > 1) {
        if (!window.Turn(-1, turned)) return std::nullopt;
        if (!CompareBitmaps(current, turned)) {
          current.Assign(&turned);
          continue;
        }
      }
      if (!RepeatsWithin(current, 1, notches * std::max(notchRows, 1) + kLeastMovedRows, margins)) return true;
      if (!window.Turn(-kMaxTopNotches, turned)) return std::nullopt;
      if (CompareBitmaps(current, turned)) return true;
    }
    current.Assign(&turned);
  }
  return false;
}

// Adds the frames that From's notches show to Notch's.
void AddFrames(TWheelNotch& notch, const TWheelNotch& from) {
  notch.frames.insert(notch.frames.end(), from.frames.begin(), from.frames.end());
  notch.uncertainFrames.insert(notch.uncertainFrames.end(), from.uncertainFrames.begin(), from.uncertainFrames.end());
}

// The frame that the measured notches show: the widest that moves the pixels allow no other for show,
// else the narrowest of the others. Every row of a frame so shown moves with the document in none of
// them.
TFixedFrame ShownFrame(const TWheelNotch& notch) {
  if (!notch.frames.empty() || notch.uncertainFrames.empty()) return DocumentFrame(notch.frames, {}, {});
  TFixedFrame frame = notch.uncertainFrames.front();
  for (const TFixedFrame& f : notch.uncertainFrames)
    frame = {std::min(frame.top, f.top), std::min(frame.bottom, f.bottom)};
  return frame;
}

// What a notch moves, told again from the top of the document (Top), where lines repeat the least:
// one notch down, and where the pixels allow several moves (lines that repeat), further notches until
// a pair of pages allows one, at most kMaxMeasureNotches; then back to the top. Turned becomes the
// notches the view is below the top; Pages gets the pages grabbed. Nothing when the screen cannot be
// read.
std::optional<TWheelNotch> MeasureNotchFromTop(const TScrolledWindow& window, const TDibGraphic& top, int& turned,
                                               std::vector<std::unique_ptr<TDibGraphic>>& pages) {
  const TDibGraphic* above = &top;
  TWheelNotch notch;
  TWheelNotch all;
  for (turned = 1; turned <= kMaxMeasureNotches; ++turned) {
    auto below = std::make_unique<TDibGraphic>();
    if (!window.Turn(1, *below)) return std::nullopt;
    if (CompareBitmaps(*above, *below)) break;  // the end of the document, or a notch over whole periods
    notch = MeasureNotch(*above, *below);
    AddFrames(all, notch);
    above = pages.emplace_back(std::move(below)).get();
    if (notch.move.certain || notch.move.rows == 0) break;
  }
  notch.frames = all.frames;
  notch.uncertainFrames = all.uncertainFrames;
  if (turned > 1) {
    window.input.Wheel(-(turned + 1));
    window.wait();
    turned = 0;
  }
  return notch;
}

// The notch to go by, of the one measured where the capture started (Probe) and the one measured from
// the top: the one the pixels allow no other move for, else the larger (a short document may end within
// the notch from the top, and of moves the pixels allow the smallest is measured). The frames of both.
TWheelNotch BetterNotch(const TWheelNotch& probe, const TWheelNotch& fromTop) {
  if (!fromTop.moves) return probe;
  TWheelNotch notch = probe;
  const TPageMove& a = probe.move;
  const TPageMove& b = fromTop.move;
  if (a.certain == b.certain ? b.rows >= a.rows : b.certain) notch.move = b;
  AddFrames(notch, fromTop);
  return notch;
}

// One capture's way down the document from its top: the window, the band of rows that move with the
// document, what notches moved and the pages kept so far. A step turns the notches that move the view
// by at most the band less a tenth as far as notches have moved it; what it moved is what the pixels
// show. A notch that moves the whole band or more (or whose move is not to be told) leaves nothing to
// match: such steps are one notch.
class TScrollDown {
public:
  TScrollDown(const TScrolledWindow& window, const platform::Rect& band, const TPageMove& notch,
              std::vector<int>& overlaps)
      : window_(window), band_(band), margins_(notch.margins), height_(band.Height()),
        notchRows_(notch.rows < height_ - kLeastMovedRows ? notch.rows : 0), notchCertain_(notch.certain),
        stepNotches_(notchRows_ > 0 ? std::max(1, (height_ - height_ / kScrollRepeatShare) / notchRows_) : 1),
        least_(notchRows_ > 0 ? height_ - stepNotches_ * notchRows_ : 0), overlaps_(overlaps) {}

  // Keeps the band of Top, the top of the document, as the first page; the view is Turned notches below.
  void Start(const TDibGraphic& top, int topRow, int turned) {
    CopyRows(top, topRow, height_, *prev_);
    pages.Save(*prev_);
    budget_ = static_cast<long long>(height_) * kScrollBudgetWidth;
    turned_ = turned;
  }

  // Steps down until the end of the document, a page that does not continue the one before (the view
  // jumped or the picture changed), a page the pixels cannot place, the budget or the room for overlaps.
  // True when a step leaves the page as it was on a page that may repeat itself by a move, or allows
  // several moves: the rest is to be measured a notch at a time.
  bool Step() {
    for (;;) {
      const int notches = prevNotches_ + stepNotches_ - turned_;
      if (notches > 0) {
        window_.input.Wheel(notches);
        window_.settle();
        turned_ += notches;
      }
      if (!window_.GrabAtRest(band_, *next_)) return Stop(TScrollEnd::ScreenUnreadable);
      if (CompareBitmaps(*prev_, *next_)) {
        // A turn that moved nothing: the end of the document, unless a move of whole periods of lines
        // would have left the page as it was too.
        const int reach = (turned_ - prevNotches_) * std::max(notchRows_, 1) + kLeastMovedRows;
        if (!RepeatsWithin(*prev_, 1, reach, margins_)) return false;
        return notchRows_ > 0 || Stop(TScrollEnd::LinesRepeat);
      }
      const std::vector<int> counts = ShownOverlaps(*prev_, *next_, margins_);
      if (counts.size() == 1) {
        if (!Keep(counts.front())) return false;
        continue;
      }
      if (counts.empty() && CountOverlapRows(*prev_, *next_, 1, margins_) == 0)
        return Stop(notchCertain_ ? TScrollEnd::NotContinued : TScrollEnd::NotchNotTold);
      // Several moves the pixels allow (lines that repeat), or only blank rows repeated: from the last
      // page kept, a notch at a time.
      if (notchRows_ == 0) return Stop(TScrollEnd::LinesRepeat);
      return true;
    }
  }

  // From the last page kept, found again by counting notches down from the top, the view goes on a
  // notch at a time. Where the pixels allow one move, it is kept; where they allow several, a notch is
  // taken to move what notches have moved at every turn, but where the document ends: so only the last
  // notch that changed the page may have moved less, and of the moves its pixels allow the smallest is
  // taken, which repeats no row (and the result says that rows may be missing at the end).
  void Walk() {
    window_.input.Wheel(-(turned_ + 1));
    window_.wait();
    if (prevNotches_ > 0) {
      window_.input.Wheel(prevNotches_);
      window_.settle();
    }
    turned_ = prevNotches_;
    TDibGraphic turnedTo;
    if (!window_.GrabAtRest(band_, turnedTo)) return (void)Stop(TScrollEnd::ScreenUnreadable);
    if (!CompareBitmaps(*prev_, turnedTo)) return (void)Stop(TScrollEnd::PageNotFound);
    TDibGraphic before;  // the page a notch above Next
    int changed = 0;     // notches since Prev that changed the page, the last maybe short of a whole notch
    for (;;) {
      if (!window_.Turn(1, turnedTo, band_)) return (void)Stop(TScrollEnd::ScreenUnreadable);
      ++turned_;
      const TDibGraphic& last = changed > 0 ? *next_ : *prev_;
      if (CompareBitmaps(last, turnedTo)) {
        // The notch moved nothing: the end of the document, unless the page repeats itself by what a
        // whole notch moves (a row more or less, for a notch of a fraction of a row).
        const bool told = !RepeatsWithin(last, notchRows_ - 1, notchRows_ + 1, margins_);
        if (changed > 0) KeepLast(before, changed, told);
        if (!told) Stop(TScrollEnd::LinesRepeat);
        return;
      }
      if (changed == stepNotches_) {  // Next is a whole step below Prev
        if (!KeepStep()) return;
        prevNotches_ = turned_ - 1;
        changed = 0;
      }
      before.Assign(changed > 0 ? next_.get() : prev_.get());
      next_->Assign(&turnedTo);
      ++changed;
    }
  }

  // The last page kept.
  const TDibGraphic& Last() const { return *prev_; }

  TPageFiles pages;
  TScrollEnd end = TScrollEnd::None;

private:
  // Keeps Next as the page after Prev, Repeated rows repeating it; false when the budget or the room for
  // overlaps is full (and End says which).
  bool Keep(int repeated) {
    budget_ += static_cast<long long>(height_) * kScrollBudgetWidth;
    overlaps_.push_back(repeated);
    pages.Save(*next_);
    std::swap(prev_, next_);
    prevNotches_ = turned_;
    if (budget_ >= kScrollPixelBudget) return Stop(TScrollEnd::PixelBudget);
    if (static_cast<int>(overlaps_.size()) >= kMaxScrollOverlaps) return Stop(TScrollEnd::OverlapRoom);
    return true;
  }

  // Notes why the capture ends early; false, to end the step.
  bool Stop(TScrollEnd why) {
    if (end == TScrollEnd::None) end = why;
    return false;
  }

  // Keeps Next, a whole step of notches below Prev: by the move the pixels allow, or of several the one
  // the step's notches make. False when it cannot be placed or the capture is full.
  bool KeepStep() {
    const std::vector<int> counts = ShownOverlaps(*prev_, *next_, margins_);
    if (counts.size() == 1) return Keep(counts.front());
    if (std::find(counts.begin(), counts.end(), least_) != counts.end()) return Keep(least_);
    return Stop(TScrollEnd::LinesRepeat);
  }

  // Keeps Next, Changed notches below Prev, the last notch (from Before) maybe short of a whole one,
  // after which the view moved no more: by the one move the pixels allow, else by the notches, the last
  // notch by the smallest move its pixels allow. Told: the end is certain.
  void KeepLast(const TDibGraphic& before, int changed, bool told) {
    const std::vector<int> counts = ShownOverlaps(*prev_, *next_, margins_);
    if (counts.size() == 1) {
      Keep(counts.front());
      return;
    }
    const std::vector<int> last = OverlapCandidates(before, *next_, height_ - notchRows_, margins_);
    const int lastRows = last.empty() ? notchRows_ : height_ - last.back();
    const int repeated = height_ - (changed - 1) * notchRows_ - lastRows;
    const bool allowed = counts.empty() || std::find(counts.begin(), counts.end(), repeated) != counts.end();
    if (repeated <= 0 || repeated > height_ || !allowed) {
      Stop(TScrollEnd::LinesRepeat);
      return;
    }
    if (Keep(repeated) && told) Stop(TScrollEnd::EndNotTold);
  }

  const TScrolledWindow& window_;
  const platform::Rect band_;
  const TMargins margins_;
  const int height_;
  const int notchRows_;
  const bool notchCertain_;
  const int stepNotches_;
  const int least_;
  std::vector<int>& overlaps_;
  std::unique_ptr<TDibGraphic> prev_ = std::make_unique<TDibGraphic>();
  std::unique_ptr<TDibGraphic> next_ = std::make_unique<TDibGraphic>();
  long long budget_ = 0;
  int turned_ = 0;       // notches turned down from the top so far
  int prevNotches_ = 0;  // the notches from the top to Prev
};

void SaveAsBmp(const TDibGraphic& picture, const std::string& file) {
  TBitmapGraphic bmp;
  bmp.Assign(&picture);
  bmp.SaveToFile(file);
}

}  // namespace

double ScrollDelayFromText(const std::string& text) {
  const std::optional<double> value = ParseDecimal(text);
  if (!value) return kMinScrollDelay;
  return std::clamp(*value, kMinScrollDelay, kMaxScrollDelay);
}

std::string ScrollDelayText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  std::string s = text;  // the user's locale may have written a decimal comma: the file holds a point
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}

double StepScrollDelay(double value, int direction) {
  if (direction > 0 && value < kMaxScrollDelay) return std::min(value + kScrollDelayStep, kMaxScrollDelay);
  if (direction < 0 && value > kMinScrollDelay) return std::max(value - kScrollDelayStep, kMinScrollDelay);
  return value;
}

bool CompareBitmaps(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount()) return false;
  const size_t bytes = static_cast<size_t>(a.RowStride()) * static_cast<size_t>(std::max(a.Height(), 0));
  return bytes == 0 || std::memcmp(a.Bits(), b.Bits(), bytes) == 0;
}

bool RowsEqual(const TDibGraphic& a, int rowA, const TDibGraphic& b, int rowB, TMargins margins) {
  const TColumns columns = ComparedColumns(a.Width(), margins);
  return std::memcmp(a.ScanLine(rowA) + columns.offset, b.ScanLine(rowB) + columns.offset, columns.length) == 0;
}

std::vector<int> OverlapCandidates(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins) {
  std::vector<int> counts;
  const int height = std::min(a.Height(), b.Height());
  if (height <= 0) return counts;
  const std::vector<std::vector<int>> keys = RowKeys({&a, &b}, margins);
  const auto repeats = [&](int count) {
    const size_t top = static_cast<size_t>(a.Height() - count);
    for (size_t y = 0; y < static_cast<size_t>(count); ++y)
      if (keys[0][top + y] != keys[1][y]) return false;
    return true;
  };
  for (int count = std::max(least, 1); count <= height; ++count)
    if (repeats(count)) counts.push_back(count);
  return counts;
}

int CountOverlapRows(const TDibGraphic& a, const TDibGraphic& b, int least, TMargins margins) {
  const std::vector<int> counts = OverlapCandidates(a, b, least, margins);
  return counts.empty() ? 0 : counts.front();
}

std::vector<int> ShownOverlaps(const TDibGraphic& a, const TDibGraphic& b, TMargins margins) {
  std::vector<int> counts = OverlapCandidates(a, b, 1, margins);
  const std::vector<int> keys = RowKeys({&b}, margins).front();
  const auto firstOther = std::find_if(keys.begin(), keys.end(), [&](int key) { return key != keys.front(); });
  const int alike = static_cast<int>(firstOther - keys.begin());  // the top rows all alike
  std::erase_if(counts, [alike](int count) { return count <= alike; });
  return counts;
}

std::optional<TPageMove> MeasurePageMove(const TDibGraphic& upper, const TDibGraphic& lower) {
  const int height = std::min(upper.Height(), lower.Height());
  std::optional<TPageMove> best;
  std::pair<int, int> bestShown{0, 0};
  for (const TMargins& margins : kMarginChoices) {
    KeepAnswering();
    const std::vector<std::vector<int>> keys = RowKeys({&upper, &lower}, margins);
    const std::vector<int>& above = keys[0];
    const std::vector<int>& below = keys[1];
    // The move whose rows show it over the longest run, the smaller of equal ones.
    TRun longest;
    int rows = 0;
    for (int move = 1; move + kLeastMovedRows <= height; ++move) {
      const TRun run = LongestMovedRun(above, below, move);
      if (run.length > longest.length && run.length >= kLeastMovedRows && 2 * run.length >= height - move) {
        longest = run;
        rows = move;
      }
    }
    // Of the compared columns, those where most rows show the move (leaving out the side where the
    // text is shows less), of as many the longest run (leaving out a side where a thumb moves in place
    // lets a run go on).
    if (rows == 0 || std::pair(longest.changed, longest.length) <= bestShown) continue;
    TPageMove move{rows, true, margins, {longest.start, height - longest.start - longest.length - rows}};
    // Any other move that every row of the band between that frame allows, with a row changed in place
    // (lines that repeat by whole periods): the pixels cannot tell them apart; the smallest is taken.
    const int bandEnd = height - move.frame.bottom;
    for (int other = 1; other + kLeastMovedRows <= bandEnd - move.frame.top; ++other) {
      if (other == rows) continue;
      bool allows = true;
      bool changed = false;
      for (int y = move.frame.top; y + other < bandEnd && allows; ++y) {
        const size_t at = static_cast<size_t>(y);
        allows = below[at] == above[at + static_cast<size_t>(other)];
        changed = changed || below[at] != above[at];
      }
      if (allows && changed) {
        move.certain = false;
        move.rows = std::min(rows, other);
        break;
      }
    }
    best = move;
    bestShown = {longest.changed, longest.length};
  }
  return best;
}

TFixedFrame DocumentFrame(const std::vector<TFixedFrame>& shown, const std::vector<const TDibGraphic*>& pages,
                          TMargins margins) {
  TFixedFrame frame;
  for (const TFixedFrame& f : shown) frame = {std::max(frame.top, f.top), std::max(frame.bottom, f.bottom)};
  if (pages.empty()) return frame;
  const int height = pages.front()->Height();
  const std::vector<bool> plain = PlainRows(*pages.front(), margins);
  const auto same = [&](int row) {
    if (!plain[static_cast<size_t>(row)]) return false;
    for (const TDibGraphic* page : pages)
      if (page->Height() != height || !RowsEqual(*pages.front(), row, *page, row, margins)) return false;
    return true;
  };
  while (frame.top + frame.bottom + 1 < height && same(frame.top)) ++frame.top;
  while (frame.top + frame.bottom + 1 < height && same(height - 1 - frame.bottom)) ++frame.bottom;
  if (frame.top + frame.bottom >= height) return {};
  return frame;
}

bool RepeatsWithin(const TDibGraphic& page, int fromShift, int toShift, TMargins margins) {
  const std::vector<int> keys = RowKeys({&page}, margins).front();
  const int height = static_cast<int>(keys.size());
  for (int shift = std::max(fromShift, 1); shift <= std::min(toShift, height - 1); ++shift) {
    bool repeats = true;
    for (int y = 0; y + shift < height && repeats; ++y)
      repeats = keys[static_cast<size_t>(y)] == keys[static_cast<size_t>(y + shift)];
    if (repeats) return true;
  }
  return false;
}

std::vector<int> PageTops(int pageHeight, const std::vector<int>& overlaps) {
  std::vector<int> tops{0};
  int repeated = 0;
  for (size_t i = 0; i < overlaps.size(); ++i) {
    repeated += overlaps[i];
    tops.push_back(pageHeight * static_cast<int>(i + 1) - repeated);
  }
  return tops;
}

int JoinedHeight(int pageHeight, const std::vector<int>& overlaps) {
  return pageHeight * static_cast<int>(overlaps.size() + 1) - std::accumulate(overlaps.begin(), overlaps.end(), 0);
}

std::string ScrollPageFile(int number) { return "scr" + std::to_string(number) + ".bmp"; }

std::string ScrollResultFile() { return "big.bmp"; }

void JoinPages(const std::vector<std::string>& pageFiles, const std::vector<int>& overlaps, const std::string& result,
               const std::function<void()>& afterPage) {
  if (pageFiles.empty() || overlaps.size() + 1 != pageFiles.size()) return;
  TBitmapGraphic page;
  page.LoadFromFile(pageFiles[0]);
  const int width = page.Width();
  const int height = page.Height();
  const std::vector<int> tops = PageTops(height, overlaps);
  TBitmapGraphic joined;
  joined.NewImage(width, JoinedHeight(height, overlaps), ifTrueColor, nullptr, 0, 0);
  for (size_t i = 0; i < pageFiles.size(); ++i) {
    if (i > 0) page.LoadFromFile(pageFiles[i]);
    if (page.Width() != width || page.Height() != height || page.ImageFormat() != ifTrueColor)
      throw EInvalidGraphic("The page \"" + pageFiles[i] + "\" does not match the first page");
    const size_t bytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) std::memcpy(joined.ScanLine(tops[i] + y), page.ScanLine(y), bytes);
    ::unlink(pageFiles[i].c_str());
    if (afterPage) afterPage();
  }
  joined.SaveToFile(result);
}

std::string ScrollEndText(const TScrollCaptureResult& result) {
  std::string why;
  switch (result.end) {
    case TScrollEnd::None: break;
    case TScrollEnd::PixelBudget: why = "the picture reached its limit of 7,000,000 pixels."; break;
    case TScrollEnd::OverlapRoom:
      why = "the picture reached its limit of " + std::to_string(kMaxScrollOverlaps + 1) + " pages.";
      break;
    case TScrollEnd::NotContinued:
      why = "a page did not continue the one before (the window changed by itself or jumped).";
      break;
    case TScrollEnd::LinesRepeat:
      why = "the lines repeat, so that where the next page goes could not be told from the window.";
      break;
    case TScrollEnd::NotchNotTold:
      why = "how far a turn of the wheel moves the window could not be told from the window.";
      break;
    case TScrollEnd::PageNotFound:
      why = "the window did not come back to the last page kept when it was scrolled again.";
      break;
    case TScrollEnd::EndNotTold:
      why = "the last lines repeat, so that the last turn of the wheel could not be told: up to two turns' "
            "worth of rows may be missing at the end.";
      break;
    case TScrollEnd::ScreenUnreadable: why = "the screen could not be read."; break;
  }
  std::string text;
  if (!why.empty())
    text = "The capture stopped before the end of the document: " + why + " The part captured (" +
           std::to_string(result.rows) + " pixels high) is kept.";
  if (result.belowTop)
    text += std::string(text.empty() ? "" : " ") +
            "The capture may not start at the top of the document: the window kept changing while it was "
            "scrolled up.";
  return text;
}

TScrollCaptureResult ScrollCaptureWindow(const platform::DesktopServices& desktop, double delay,
                                         const TScrollCaptureHooks& hooks) {
  TScrollCaptureResult result;
  if (!desktop.windows || !desktop.screen) return result;
  platform::DesktopWindows& windows = *desktop.windows;
  const platform::WindowId target = windows.WindowAt(windows.Pointer());
  if (target == platform::kNoWindow || !windows.Activate(target)) return result;
  const auto wait = [&hooks, delay] {
    if (hooks.wait) hooks.wait(delay);
  };
  const auto settle = [&hooks, delay] {
    if (hooks.wait) hooks.wait(std::max(delay - kRestSeconds, kRestSeconds));
  };
  const auto rest = [&hooks] {
    if (hooks.wait) hooks.wait(kRestSeconds);
  };
  // The client area as it is: the whole capture when the window cannot or need not be scrolled.
  const auto onePage = [&](const TDibGraphic& page) {
    SaveAsBmp(page, WorkFolderPath(ScrollResultFile()));
    if (hooks.toClipboard) hooks.toClipboard(page);
    result.pages = 1;
    result.rows = page.Height();
    return result;
  };
  wait();
  const std::optional<platform::Rect> client = windows.ClientRect(target);
  if (!client || client->IsEmpty()) return result;
  const platform::Rect rc = *client;
  TDibGraphic first;
  if (!GrabScreenRect(*desktop.screen, first, rc, false)) return result;
  if (!desktop.input || !desktop.input->Available()) {
    result.inputUnavailable = true;
    return onePage(first);
  }
  const TScrolledWindow window{*desktop.screen, *desktop.input, rc, wait, settle, rest};

  TDibGraphic top;
  const std::optional<TWheelNotch> probe = ProbeWheel(window, first, top);
  if (!probe) return result;
  if (!probe->moves) {
    result.notScrolled = true;
    return onePage(first);
  }
  TDibGraphic probed;  // the page on the other side of the probing notch
  probed.Assign(&top);
  const TPageMove& probeMove = probe->move;
  const TFixedFrame probeFrame = probeMove.rows > 0 ? probeMove.frame : TFixedFrame{};
  const int probeBand = rc.Height() - probeFrame.top - probeFrame.bottom;
  const int topNotches =
      probeMove.rows > 0 ? std::clamp(kTopTurnPages * probeBand / probeMove.rows, 1, kMaxTopNotches) : kTopTurnPages;
  const std::optional<bool> atTop = WheelToTop(window, topNotches, probeMove.rows, probeMove.margins, top);
  if (!atTop) return result;
  result.belowTop = !*atTop;

  int turned = 0;
  std::vector<std::unique_ptr<TDibGraphic>> fromTopPages;
  const std::optional<TWheelNotch> fromTop = MeasureNotchFromTop(window, top, turned, fromTopPages);
  if (!fromTop) return result;
  const TWheelNotch notch = BetterNotch(*probe, *fromTop);
  std::vector<const TDibGraphic*> looked{&first, &probed, &top};
  for (const auto& page : fromTopPages) looked.push_back(page.get());
  const TFixedFrame frame = DocumentFrame({ShownFrame(notch)}, looked, notch.move.margins);
  const platform::Rect band{rc.left, rc.top + frame.top, rc.right, rc.bottom - frame.bottom};
  TScrollDown down(window, band, notch.move, result.overlaps);
  down.Start(top, frame.top, turned);
  if (down.Step()) down.Walk();
  result.end = down.end;
  if (hooks.toClipboard) hooks.toClipboard(down.Last());

  if (hooks.status) hooks.status("Combining images...");
  JoinPages(down.pages.files, result.overlaps, WorkFolderPath(ScrollResultFile()), [&wait] { wait(); });
  down.pages.files.clear();
  if (hooks.status) hooks.status("Done");
  wait();
  result.pages = static_cast<int>(result.overlaps.size()) + 1;
  result.rows = JoinedHeight(band.Height(), result.overlaps);
  return result;
}

}  // namespace quorel
