#pragma once
// The Help menu of the main window: the help pages by contents and context (platform/help.h) and the
// about box; and the main window's banner, whose click opens the site behind it when it has one.
namespace quorel {

class TfrmMain;

// Help page contexts.
inline constexpr int kHelpMainScreen = 101;
inline constexpr int kHelpQuickStart = 201;

void InstallHelpCommands(TfrmMain& window);

}  // namespace quorel
