/*
 * Implements the banner screen's countdown, the lookup of a banner's site in the outside-parties
 * table, and the two-step feedback-mail flag. Tick switches the banner at four fixed second counts
 * before counting down. FeedbackMailDue writes at most one flag file per call, so it answers true
 * only on the call that creates the second file.
 */
#include "app/core/bannerscreen.h"

#include <sys/stat.h>

#include "app/core/choicefiles.h"
#include "framework/dialogs.h"
#include "platform/launcher.h"

namespace quorel {

namespace {

// lstat does not follow a symbolic link, so a link to a missing target still counts as present.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

constexpr const char kFlagLine[] = "question and answer";

}  // namespace

const TOutsideParties& OutsideParties() {
  static const TOutsideParties parties{};
  return parties;
}

std::string TBannerCountdown::SecondsText() const {
  return countdown_ > 0 ? std::to_string(countdown_) + " seconds" : std::string();
}

void TBannerCountdown::Tick() {
  if (Finished()) return;
  // The banner changes before the count drops: the first tick sees 30, shows banner 4 and leaves
  // 29, and the tick that sees 23 switches to banner 1.
  switch (countdown_) {
    case 30: banner_ = 4; break;
    case 23: banner_ = 1; break;
    case 15: banner_ = 2; break;
    case 8: banner_ = 3; break;
    default: break;
  }
  --countdown_;
}

bool FeedbackMailDue(const std::string& folder) {
  const std::string first = folder + kTEmailFile;
  const std::string second = folder + kTEmail2File;
  if (!Exists(first)) {
    WriteLine(first, kFlagLine);
    return false;
  }
  if (Exists(second)) return false;
  WriteLine(second, kFlagLine);
  return true;
}

std::string BannerSite(int banner) {
  // Banners are numbered from 1, so banner 4 reads element 3; 0, negatives and numbers past the
  // table give an empty address.
  if (banner < 1 || banner > static_cast<int>(OutsideParties().bannerSites.size())) return {};
  return OutsideParties().bannerSites[static_cast<size_t>(banner - 1)];
}

void OpenBannerSite(int banner) {
  const std::string site = BannerSite(banner);
  if (site.empty()) return;
  const auto say = [](const std::string& message) { MessageDlg(message, "Error", TMsgDlgType::mtError, mbOK); };
  const platform::LaunchResult result = platform::GetDesktopLauncher().OpenAddress(site, say);
  if (!result.Ok()) say(result.message);
}

}  // namespace quorel
