/*
 * Makes each timer through the installed factory, or a manual TTimer when none is set.
 */
#include "framework/timer.h"

namespace quorel {
namespace {
TTimerFactory g_factory;
}

std::unique_ptr<TTimer> CreateTimer() { return g_factory ? g_factory() : std::make_unique<TTimer>(); }
void SetTimerFactory(TTimerFactory factory) { g_factory = std::move(factory); }

}  // namespace quorel
