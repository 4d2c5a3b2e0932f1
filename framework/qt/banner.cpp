/*
 * Shows one of the compiled-in banner pictures in a label, looked up by number in the resource
 * path.
 */
#include "framework/qt/banner.h"

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace quorel {

void LoadBanner(int n, QLabel* label) {
  if (!label) return;
  // Clearing first means an out-of-range number leaves the label empty rather than keeping the
  // previous banner.
  label->clear();
  if (n < 1 || n > kBannerCount) return;
  label->setPixmap(QPixmap(QStringLiteral(":/banners/banner%1.png").arg(n)));
}

}  // namespace quorel
