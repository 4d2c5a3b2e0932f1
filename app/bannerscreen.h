#pragma once
// TfrmAds: the banner screen shown at every start before the main window exists, and again after each
// capture that was printed. It is a frameless teal window of 601 x 269, on top and centred, that shows
// the program's four banners in turn for 30 seconds and closes then, or at once when the banner is
// clicked. Its rules without a window (countdown, flag files, the outside parties) are in
// app/core/bannerscreen.h.
#include <QDialog>
#include <memory>
#include <string>

#include "app/core/bannerscreen.h"
#include "framework/timer.h"

class QLabel;

namespace quorel {

class TTexturePanel;

// The entry text at start, and the one after a printed capture.
inline constexpr const char kBannerEnterAtStart[] = "Click on the banner to start Quorel or wait";
inline constexpr const char kBannerEnterAfterPrint[] = "Click on the banner to continue or wait";

class TfrmAds : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAds(QWidget* parent = nullptr);

  // One second of the countdown (the timer's handler).
  void startmeTimer();
  // A click on the banner: its site opens when it has one; the screen closes.
  void MainAdImageClick();
  // A click on the free-banner offer: an information box.
  void lblFreeClick();

  QLabel* lblQuorel = nullptr;
  QLabel* lblEnter = nullptr;
  QLabel* lblSeconds = nullptr;
  QLabel* lblFree = nullptr;
  QLabel* MainAdImage = nullptr;
  TTexturePanel* TexturePanel1 = nullptr;
  std::unique_ptr<TTimer> startme;
  const TBannerCountdown& Countdown() const { return countdown_; }

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormActivate();

  TBannerCountdown countdown_;
  bool activated_ = false;
};

// Shows the banner screen modally (through the dialog seam, named "frmAds") with the entry text; on the
// monitor of From when given (the main window after a printed capture), else on the primary one.
void ShowBannerScreen(const std::string& enterText = kBannerEnterAtStart, const QWidget* from = nullptr);

}  // namespace quorel
