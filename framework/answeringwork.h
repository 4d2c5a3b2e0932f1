#pragma once
// Work that waits on another program (a question to the print system) run on a worker thread of its own
// while the calling thread keeps the windows answering (KeepAnswering), so a peer that is slow or hung
// never freezes them. The work must end by itself within a bounded time (its own limits on every wait);
// the worker is joined before RunWhileAnswering returns, so nothing outlives the call. Plain C++.
#include <functional>

namespace quorel {

// How often the calling thread lets the windows answer while the work runs.
inline constexpr int kAnsweringIntervalMs = 20;

// Runs Work on a new thread; meanwhile calls KeepAnswering every kAnsweringIntervalMs. Returns when Work
// has ended, and raises what it raised. Work owns what it reads (copies, or data the caller keeps
// unchanged until the call returns) and hands its result back through what it captured.
void RunWhileAnswering(const std::function<void()>& work);

}  // namespace quorel
