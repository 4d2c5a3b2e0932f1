/*
 * Keeps one process-wide engine factory and defines the fake engine's copies. CreateAdEngine asks
 * the installed factory for a copy and otherwise makes a null engine. SetAdEngineFactory swaps the
 * factory and hands back the old one. FakeAdEngine installs a factory whose Copy objects all share
 * its script and one shared alive flag. Its destructor clears that flag, so copies that outlive it
 * record nothing and return 0, and then restores the previous factory.
 */
#include "platform/adengine.h"

namespace quorel::platform {

namespace {
// A function-local static is built on first use, so the factory exists before any caller needs it.
AdEngineFactory& Factory() {
  static AdEngineFactory factory;
  return factory;
}
}  // namespace

std::unique_ptr<AdEngine> CreateAdEngine() {
  // An empty std::function tests false, so with nothing installed this falls through to the null
  // engine.
  if (Factory()) return Factory()();
  return std::make_unique<NullAdEngine>();
}

AdEngineFactory SetAdEngineFactory(AdEngineFactory factory) {
  AdEngineFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

// One copy of the fake engine; it records into its script only while the script lives.
class FakeAdEngine::Copy : public AdEngine {
public:
  Copy(FakeAdEngine& script, std::shared_ptr<bool> alive) : script_(script), alive_(std::move(alive)) {}
  ~Copy() override { Copy::Unload(); }

  bool Load() override {
    if (!*alive_ || !script_.loadable) return false;
    loaded_ = true;
    ++script_.loads;
    return true;
  }
  void Unload() override {
    // Only a loaded copy counts an unload, so calling Unload again, or destroying the copy
    // afterwards, adds nothing.
    if (!loaded_) return;
    loaded_ = false;
    if (*alive_) ++script_.unloads;
  }
  bool HasEntry(const std::string& name) override {
    return loaded_ && *alive_ && !script_.missingEntries.contains(name);
  }
  uint32_t Initialize(AdMessageSink window, int32_t softwareId, int32_t version, int32_t sizeCode,
                      int32_t flags) override {
    if (!*alive_) return 0;
    script_.calls.push_back({"Initialize", {softwareId, version, sizeCode, flags}});
    script_.windows_.push_back(std::move(window));
    return script_.initializeResult;
  }
  uint32_t StartMessaging(int32_t softwareId) override { return Record("StartMessaging", {softwareId}, script_.messagingResult); }
  uint32_t SetThrottle(int32_t value) override { return Record("SetThrottle", {value}, 1); }
  uint32_t SetProxy(const std::string&, int32_t port) override { return Record("SetProxy", {port}, 1); }
  uint32_t SetOffline(int32_t offline) override { return Record("SetOffline", {offline}, 1); }

private:
  uint32_t Record(const char* name, std::vector<int32_t> args, uint32_t result) {
    if (!*alive_) return 0;
    script_.calls.push_back({name, std::move(args)});
    return result;
  }

  FakeAdEngine& script_;
  std::shared_ptr<bool> alive_;
  bool loaded_ = false;
};

FakeAdEngine::FakeAdEngine() : alive_(std::make_shared<bool>(true)) {
  // The lambda captures this and is reachable only while the fake lives, because the destructor
  // swaps it back out.
  previous_ = SetAdEngineFactory([this] {
    ++copies;
    return std::make_unique<Copy>(*this, alive_);
  });
}

FakeAdEngine::~FakeAdEngine() {
  *alive_ = false;
  SetAdEngineFactory(std::move(previous_));
}

void FakeAdEngine::Post(uint32_t message) {
  // A window may go away while handling; post to a copy of the list.
  const std::vector<AdMessageSink> windows = windows_;
  for (const AdMessageSink& window : windows)
    if (window) window(message);
}

}  // namespace quorel::platform
