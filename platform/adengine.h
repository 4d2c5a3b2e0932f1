#pragma once
// The banner engine: a library outside the program that fills a banner control's window with
// advertisements. A control loads it once, finds its five entry points, and starts it with the window
// that is to receive the engine's two notifications (kAdChangedMessage when a new banner is shown,
// kAdClickThroughMessage when the user clicked one through).
//
// There is no such engine on Linux: the program's engine (CreateAdEngine with nothing installed) is
// the null engine, which never loads, so every banner control stays blank. Tests install a
// FakeAdEngine, which is scripted and records every call. Nothing here needs a display; all calls come
// from the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quorel::platform {

inline constexpr uint32_t kAdChangedMessage = 0x87B7;
inline constexpr uint32_t kAdClickThroughMessage = 0x87B9;

// The five entry points a control needs, by name.
inline constexpr const char* kAdEntryPoints[] = {"Initialize", "StartMessaging", "SetThrottle", "SetProxy",
                                                 "SetOffline"};

// Where the engine posts its notifications: the control's window.
using AdMessageSink = std::function<void(uint32_t message)>;

// One loaded copy of the engine, owned by one control. Load before anything else; the entry points may
// be called only after HasEntry said they exist; Unload releases the library (also done on destruction).
class AdEngine {
public:
  virtual ~AdEngine() = default;
  virtual bool Load() = 0;
  virtual void Unload() = 0;
  virtual bool HasEntry(const std::string& name) = 0;
  // Success is a non-zero low 16 bits of each result.
  virtual uint32_t Initialize(AdMessageSink window, int32_t softwareId, int32_t version, int32_t sizeCode,
                              int32_t flags) = 0;
  virtual uint32_t StartMessaging(int32_t softwareId) = 0;
  virtual uint32_t SetThrottle(int32_t value) = 0;
  virtual uint32_t SetProxy(const std::string& address, int32_t port) = 0;
  virtual uint32_t SetOffline(int32_t offline) = 0;
};

// The engine of the system: never loads.
class NullAdEngine : public AdEngine {
public:
  bool Load() override { return false; }
  void Unload() override {}
  bool HasEntry(const std::string&) override { return false; }
  uint32_t Initialize(AdMessageSink, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  uint32_t StartMessaging(int32_t) override { return 0; }
  uint32_t SetThrottle(int32_t) override { return 0; }
  uint32_t SetProxy(const std::string&, int32_t) override { return 0; }
  uint32_t SetOffline(int32_t) override { return 0; }
};

using AdEngineFactory = std::function<std::unique_ptr<AdEngine>()>;
// A new engine copy from the installed factory (the null engine when none is installed).
std::unique_ptr<AdEngine> CreateAdEngine();
// Installs Factory (empty: the null engine); returns the previous one.
AdEngineFactory SetAdEngineFactory(AdEngineFactory factory);

// A scripted engine for tests: every copy a control creates while it lives shares this script and
// records into it. Installs its factory while it lives and restores the one before it.
class FakeAdEngine {
public:
  FakeAdEngine();
  ~FakeAdEngine();
  FakeAdEngine(const FakeAdEngine&) = delete;
  FakeAdEngine& operator=(const FakeAdEngine&) = delete;

  // The script.
  bool loadable = true;
  std::set<std::string> missingEntries;
  uint32_t initializeResult = 1;
  uint32_t messagingResult = 1;

  // One call as made: its name and its whole-number arguments.
  struct Call {
    std::string name;
    std::vector<int32_t> args;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  int loads = 0;     // successful loads
  int unloads = 0;   // releases of a loaded copy
  int copies = 0;    // copies created

  // Posts Message to every window given to Initialize, as the engine does.
  void Post(uint32_t message);

private:
  class Copy;
  friend class Copy;
  AdEngineFactory previous_;
  std::vector<AdMessageSink> windows_;
  std::shared_ptr<bool> alive_;
};

}  // namespace quorel::platform
