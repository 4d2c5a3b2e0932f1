#pragma once
// The banner screen's rules without a window: the 30-second countdown that shows the four banners in
// turn, the table of the outside parties behind the banners, the feedback mail and the home page, and
// the two flag files that make the feedback mail come once, at the second start.
//
// The table is the maker's to fill and is empty in this build: no banner leads anywhere, no mail is
// offered. Whatever it holds is opened only through the desktop launcher, and only when it is a web
// address (platform/launcher.h).
#include <array>
#include <string>

namespace quorel {

inline constexpr int kBannerSeconds = 30;

// The outside parties of the banner screen.
struct TOutsideParties {
  std::array<std::string, 4> bannerSites;  // the site behind banner 1..4
  std::string feedbackAddress;             // the maker's mail address for comments
  std::string homePage;                    // the program's home page
};
const TOutsideParties& OutsideParties();

// The countdown of one showing of the banner screen.
class TBannerCountdown {
public:
  // The banner shown before the first tick (the one the first tick shows).
  int Banner() const { return banner_; }
  int SecondsLeft() const { return countdown_; }
  // The text of the seconds label: "30 seconds" at first; "" once the countdown has run out.
  std::string SecondsText() const;
  bool Finished() const { return countdown_ <= 0; }
  // One second passed: banner 4 at 30 seconds left, 1 at 23, 2 at 15, 3 at 8; then one second less.
  // Does nothing once finished.
  void Tick();

private:
  int countdown_ = kBannerSeconds;
  int banner_ = 4;
};

// The flag files in Folder (the configuration folder), at each showing of the banner screen: without
// "temail.dat" it is written with the line "question and answer" and false is returned; with it and
// without "temail2.dat", "temail2.dat" is written the same way and true is returned (the feedback mail
// is due, once); with both, false. Each file is written (temporary file and rename) before the caller
// opens anything, so a mail that fails to start is not offered again at every start. Raises
// EFCreateError when a file cannot be written.
bool FeedbackMailDue(const std::string& folder);

// The address of the banner a click on the screen opens ("" when there is none).
std::string BannerSite(int banner);
// Opens the site of Banner through the desktop launcher when it has one; a launch that fails is told in
// an "Error" box. Nothing happens for a banner without a site.
void OpenBannerSite(int banner);

}  // namespace quorel
