#pragma once
// TAdvertisement: the control that hosts banner advertisements from the banner engine
// (platform/adengine.h). StartAds loads the engine once, insists on all five of its entry points,
// and starts it on this control's window with the control's size code; the engine's two notifications
// raise OnAdChange and OnClickThrough. With Sidebar set, StartAds also makes and starts a 120 x 60
// sidebar child to the control's right and shrinks the control to the area left of it.
//
// The control draws nothing itself: what shows is what the engine draws. The program's engine is the
// null engine, so the control stays blank (its parent shows through) and StartedOkay stays false;
// nothing is reported.
//
// SetBounds chooses AdSize and Sidebar from the room given (app/core/adsizes.h) and applies their
// size once; setting AdSize or Sidebar applies their size without choosing again.
#include <QWidget>
#include <functional>
#include <memory>

#include "app/core/adsizes.h"

namespace quorel {
namespace platform {
class AdEngine;
}

enum TAdFlags : unsigned { adOfflineOnly = 1u << 0 };

class TAdvertisement : public QWidget {
  Q_OBJECT
public:
  // Defaults: AutoStart and AutoStartMessaging on, AdSize ad468x60, no flags, SoftwareID and Version 0,
  // Sidebar on, 588 x 60, the hand cursor.
  explicit TAdvertisement(QWidget* parent = nullptr);
  ~TAdvertisement() override;

  using TAdEvent = std::function<void(TAdvertisement* sender)>;
  TAdEvent OnAdChange;
  TAdEvent OnClickThrough;

  bool AutoStart = true;
  bool AutoStartMessaging = true;
  int SoftwareID = 0;
  int Version = 0;

  TAdImageSize AdSize() const { return adSize_; }
  void SetAdSize(TAdImageSize value);
  bool Sidebar() const { return sidebar_; }
  void SetSidebar(bool value);
  unsigned Flags() const { return flags_; }
  void SetFlags(unsigned value) { flags_ = value; }
  bool StartedOkay() const { return startedOkay_; }
  // The sidebar child made by StartAds (null when none).
  TAdvertisement* SidebarChild() const { return sidebarChild_; }

  // Places the control at (Left, Top) with room Width x Height, moves the sidebar child along, and
  // chooses AdSize and Sidebar for that room.
  void SetBounds(int left, int top, int width, int height);
  // Called by the owner once the control's properties are set: starts the ads when AutoStart is set.
  void Loaded();
  // Starts the engine on this control; false when already started, when the engine or one of its entry
  // points is missing (the engine is then released), or when it refused to start.
  bool StartAds();

private:
  void ApplySize();
  void Notify(uint32_t message);

  TAdImageSize adSize_ = TAdImageSize::ad468x60;
  bool sidebar_ = true;
  bool isSidebarChild_ = false;
  unsigned flags_ = 0;
  bool startedOkay_ = false;
  std::unique_ptr<platform::AdEngine> engine_;
  TAdvertisement* sidebarChild_ = nullptr;
};

}  // namespace quorel
