#pragma once
// For tests that start the program for real: the banner screen it shows at every start, before its
// main window, is clicked away as a user does to go on.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quorel {

class TXServer;

// Waits (up to TimeoutMs) for the banner screen on the display named by DISPLAY and clicks its banner.
// False when no banner screen came.
bool ClickBannerScreenAway(int timeoutMs = 10000);

// Starts our program on Server, clicks its banner screen away and waits (up to TimeoutMs) for its one
// main window, which comes up after its start-up delay. The window's id; empty when a step fails.
std::string StartProgramToMainWindow(TXServer& server, int timeoutMs = 15000);
// The same with the program started by Launch (an argument list that ends by running the program, whose
// path is appended: a shell that sets limits first, say); *Pid receives the process id of the start.
std::string StartProgramToMainWindow(TXServer& server, const std::vector<std::string>& launch, pid_t* pid,
                                     int timeoutMs = 15000);

}  // namespace quorel
