/*
 * Checks that LoadBanner puts a distinct 468x60 picture on a label for each number from 1 to 4,
 * and clears the label for any other number.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "framework/qt/banner.h"
#include "support/qtapp.h"

using namespace quorel;

// The program links the resources through `framework` alone, with no Q_INIT_RESOURCE: so does this test.
TEST(Banner, FourDistinctPicturesAndNothingForOtherNumbers) {
  TestApp();
  QLabel label;
  QImage previous;
  for (int n = 1; n <= 4; ++n) {
    LoadBanner(n, &label);
    const QPixmap pixmap = label.pixmap();
    ASSERT_FALSE(pixmap.isNull()) << "banner " << n;
    EXPECT_EQ(pixmap.size(), QSize(468, 60)) << "banner " << n;
    const QImage image = pixmap.toImage();
    EXPECT_NE(image, previous) << "banner " << n << " repeats the one before";
    previous = image;
  }
  for (int n : {0, 5, -1}) {
    // Banner 2 is loaded first so that a null pixmap afterwards proves the other number cleared
    // it.
    LoadBanner(2, &label);
    LoadBanner(n, &label);
    EXPECT_TRUE(label.pixmap().isNull()) << n;
  }
}
