/*
 * Hosts the banner engine in a widget. adSize_ and sidebar_ set the widget's extent through
 * AdControlExtent; SetBounds chooses them from the room given and applies the extent once.
 * StartAds loads the engine and starts it with a callback that passes its notifications to
 * OnAdChange and OnClickThrough. When Sidebar is set, StartAds also starts a second control for
 * the sidebar.
 */
#include "app/advertisement.h"

#include <QPointer>

#include "platform/adengine.h"

namespace quorel {

namespace {
// Only the low 16 bits of an engine result count, and any nonzero value there means success:
// 0x10000 fails, 0x10001 succeeds.
bool Succeeded(uint32_t result) { return (result & 0xFFFFu) != 0; }
}  // namespace

TAdvertisement::TAdvertisement(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  resize(588, 60);
}

TAdvertisement::~TAdvertisement() = default;

void TAdvertisement::SetAdSize(TAdImageSize value) {
  adSize_ = value;
  // Only a control set to the sidebar size is treated as a sidebar child when SetBounds chooses a
  // size.
  isSidebarChild_ = value == TAdImageSize::sidebar120x60;
  ApplySize();
}

void TAdvertisement::SetSidebar(bool value) {
  sidebar_ = value;
  ApplySize();
}

void TAdvertisement::ApplySize() {
  const TAdExtent extent = AdControlExtent(adSize_, sidebar_);
  resize(extent.width, extent.height);
}

void TAdvertisement::SetBounds(int left, int top, int width, int height) {
  // The offset is taken before setGeometry moves this control, so the sidebar child moves by the
  // same amount and stays beside it.
  const QPoint offset = QPoint(left, top) - pos();
  setGeometry(left, top, width, height);
  if (sidebarChild_) sidebarChild_->move(sidebarChild_->pos() + offset);
  // The chosen size is applied once: choosing again from the applied size could swing between two
  // shapes (a 200-wide room gives 120 x 60 with a sidebar, 240 wide, which alone would give 234 x 60).
  const TAdSizeChoice choice = ChooseAdSize(width, height, isSidebarChild_);
  adSize_ = choice.size;
  sidebar_ = choice.sidebar;
  ApplySize();
}

void TAdvertisement::Loaded() {
  if (AutoStart) StartAds();
}

void TAdvertisement::Notify(uint32_t message) {
  if (message == platform::kAdChangedMessage && OnAdChange) OnAdChange(this);
  else if (message == platform::kAdClickThroughMessage && OnClickThrough) OnClickThrough(this);
}

bool TAdvertisement::StartAds() {
  // A second call does not restart an engine that has already started.
  if (startedOkay_) return false;
  if (!engine_) {
    std::unique_ptr<platform::AdEngine> engine = platform::CreateAdEngine();
    if (!engine->Load()) return false;
    for (const char* entry : platform::kAdEntryPoints) {
      if (!engine->HasEntry(entry)) {
        engine->Unload();
        return false;
      }
    }
    // Only an engine that loaded and has every entry point is kept, so a later call after a failed
    // Initialize reuses it without loading again.
    engine_ = std::move(engine);
  }
  // The engine may outlive the control's window; notifications after that go nowhere.
  QPointer<TAdvertisement> self(this);
  auto window = [self](uint32_t message) {
    if (self) self->Notify(message);
  };
  // Of the flags, only the offline flag reaches the engine, as 1 or 0.
  const int32_t flagsWord = (flags_ & adOfflineOnly) ? 1 : 0;
  startedOkay_ = Succeeded(engine_->Initialize(window, SoftwareID, Version, AdSizeInfo(adSize_).code, flagsWord));
  // Because && short-circuits, messaging is started only when Initialize succeeded.
  if (AutoStartMessaging) startedOkay_ = startedOkay_ && Succeeded(engine_->StartMessaging(SoftwareID));

  if (sidebar_ && !sidebarChild_) {
    auto* child = new TAdvertisement(parentWidget());
    child->SetAdSize(TAdImageSize::sidebar120x60);
    child->AutoStart = false;
    child->AutoStartMessaging = false;
    child->setCursor(cursor());
    child->flags_ = flags_;
    child->SoftwareID = SoftwareID;
    child->Version = Version;
    child->sidebar_ = false;
    // The child takes the rightmost kAdSidebarWidth of this control's area, at the same top.
    child->SetBounds(x() + width() - kAdSidebarWidth, y(), kAdSidebarWidth, kAdSidebarHeight);
    child->OnAdChange = OnAdChange;
    child->OnClickThrough = OnClickThrough;
    child->show();
    child->StartAds();
    sidebarChild_ = child;
    // This control then shrinks by the sidebar's width, so the two sit side by side without
    // overlapping.
    resize(width() - kAdSidebarWidth, height());
  }
  return startedOkay_;
}

}  // namespace quorel
