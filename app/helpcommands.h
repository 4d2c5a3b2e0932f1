#pragma once
// The Help menu of the main window: the help pages by contents and context (platform/help.h) and the
// about box; and the main window's banner, whose click opens the site behind it when it has one.
#include <functional>

class QLabel;

namespace quorel {

class TfrmMain;

// Help page contexts.
inline constexpr int kHelpMainScreen = 101;
inline constexpr int kHelpQuickStart = 201;

void InstallHelpCommands(TfrmMain& window);

// Left clicks on Banner open the site of the banner that Index names at the time of the click (the main
// window's and the thumbnails viewer's banners).
void OpenBannerSiteOnClick(QLabel* banner, std::function<int()> index);

}  // namespace quorel
