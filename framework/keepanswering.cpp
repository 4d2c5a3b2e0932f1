/*
 * Keeps one process-wide handler in a function-local static and runs it from KeepAnswering when
 * set; setting replaces the previous one, and an empty function turns it off.
 */
#include "framework/keepanswering.h"

namespace quorel {
namespace {

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void KeepAnswering() {
  if (Handler()) Handler()();
}

void SetKeepAnsweringHandler(std::function<void()> handler) { Handler() = std::move(handler); }

}  // namespace quorel
