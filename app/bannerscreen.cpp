#include "app/bannerscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "app/texturepanel.h"
#include "framework/dialogs.h"
#include "framework/qt/banner.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/windowplace.h"
#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr int kScreenWidth = 601;
constexpr int kScreenHeight = 269;
constexpr int kPanelHeight = 61;

QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int y, int height, int pointSize, bool bold) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(0, y, kScreenWidth, height);
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

}  // namespace

TfrmAds::TfrmAds(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmAds"));
  setWindowTitle(QStringLiteral("Quorel 4.5"));
  setModal(true);
  setFixedSize(kScreenWidth, kScreenHeight);
  setAutoFillBackground(true);
  QPalette teal = palette();
  teal.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
  teal.setColor(QPalette::WindowText, Qt::white);
  setPalette(teal);

  lblQuorel = NewLabel(this, "lblQuorel", "Quorel 4.5", 6, 40, 22, true);
  lblEnter = NewLabel(this, "lblEnter", kBannerEnterAtStart, 46, 22, 10, false);
  MainAdImage = new QLabel(this);
  MainAdImage->setObjectName(QStringLiteral("MainAdImage"));
  MainAdImage->setGeometry((kScreenWidth - 468) / 2, 72, 468, 60);
  MainAdImage->setCursor(Qt::PointingHandCursor);
  MainAdImage->installEventFilter(this);
  lblSeconds = NewLabel(this, "lblSeconds", "30 seconds", 136, 22, 10, true);
  lblFree = NewLabel(this, "lblFree", "Want to place your company banner on Quorel for free! Click Here", 168, 22, 9, false);
  lblFree->setCursor(Qt::PointingHandCursor);
  lblFree->installEventFilter(this);

  TexturePanel1 = new TTexturePanel(this);
  TexturePanel1->setObjectName(QStringLiteral("TexturePanel1"));
  TexturePanel1->setGeometry(0, kScreenHeight - kPanelHeight, kScreenWidth, kPanelHeight);
  TexturePanel1->SetTexture(QImage(QStringLiteral(":/textures/panel.png")));
  TexturePanel1->SetTextureStyle(TTexturePanelStyle::txTile);
  const auto panelLine = [this](const char* name, const char* text, int y) {
    QLabel* label = NewLabel(TexturePanel1, name, text, y, 22, 9, true);
    label->setAttribute(Qt::WA_TranslucentBackground);
  };
  panelLine("lblNotAdware", "Quorel is NOT ADWARE. Your WEB habits are not being monitored.", 8);
  panelLine("lblReciprocal", "These websites have reciprocal links to Quorel and I am giving them free advertising.", 31);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desk = screen->geometry();
    move(desk.x() + (desk.width() - kScreenWidth) / 2, desk.y() + (desk.height() - kScreenHeight) / 2);
  }

  // The first tick shows banner 4; it shows from the start rather than an empty frame for a second.
  LoadBanner(countdown_.Banner(), MainAdImage);
  startme = CreateTimer();
  startme->SetInterval(1000);
  startme->OnTimer = [this] { startmeTimer(); };
  startme->SetEnabled(true);
}

void TfrmAds::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!activated_) FormActivate();
}

// The flag files: the feedback mail is due once, at the second start. This build names no feedback
// address, so nothing opens; the files are written all the same.
void TfrmAds::FormActivate() {
  activated_ = true;
  try {
    FeedbackMailDue(ConfigFolder());
  } catch (const std::exception&) {
    // A configuration folder that cannot be written costs the flags, never the start.
  }
}

void TfrmAds::startmeTimer() {
  countdown_.Tick();
  LoadBanner(countdown_.Banner(), MainAdImage);
  if (!countdown_.Finished()) {
    lblSeconds->setText(QString::fromStdString(countdown_.SecondsText()));
    return;
  }
  startme->SetEnabled(false);
  accept();
}

void TfrmAds::MainAdImageClick() {
  OpenBannerSite(countdown_.Banner());
  startme->SetEnabled(false);
  accept();
}

void TfrmAds::lblFreeClick() {
  // The box is an ordinary window: while it is open the screen leaves the stay-on-top layer, so the box
  // shows above it and is answered at once. The window's own flags are changed, not the widget's, which
  // would hide and show the screen again.
  QWindow* window = windowHandle();
  if (window) window->setFlag(Qt::WindowStaysOnTopHint, false);
  MessageDlg("Just add my link to your site and send me your link and standard 468x60 gif image.", "Quorel",
             TMsgDlgType::mtInformation, mbOK);
  if (window) window->setFlag(Qt::WindowStaysOnTopHint, true);
}

bool TfrmAds::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == MainAdImage) {
      MainAdImageClick();
      return true;
    }
    if (watched == lblFree) {
      lblFreeClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowBannerScreen(const std::string& enterText, const QWidget* from) {
  TfrmAds ads;
  if (from) CentreOnScreenOf(ads, from);
  ads.lblEnter->setText(QString::fromStdString(enterText));
  ExecModal(ads);
}

}  // namespace quorel
