#pragma once
// For tests that start the program for real: the banner screen it shows at every start, before its
// main window, is clicked away as a user does to go on.
namespace quorel {

// Waits (up to TimeoutMs) for the banner screen on the display named by DISPLAY and clicks its banner.
// False when no banner screen came.
bool ClickBannerScreenAway(int timeoutMs = 10000);

}  // namespace quorel
