// The help pages say what the program does: every menu command a page names in bold ("File > Save As",
// "Image > Image Editor", "Edit Image") is a chain of items in a menu of the window the page is about,
// and no page promises a double-click where the program does nothing with one (only the notification-
// area icon answers a double-click).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow.h"
#include "app/thumbviewer.h"
#include "framework/dialogs.h"
#include "imaging/registry.h"
#include "support/fakeservices.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

std::string ReadPage(const std::string& name) {
  std::ifstream in(std::string(QUOREL_SOURCE_DIR) + "/help/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page's text without its markup, entities resolved.
QString PlainText(const std::string& html) {
  QString text = QString::fromStdString(html);
  text.remove(QRegularExpression(QStringLiteral("<style>.*</style>|<[^>]*>")));
  return text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString ItemText(const QAction* action) { return action->text().remove(QLatin1Char('&')).trimmed(); }

// Path's items, from its first, are found one inside the other starting among Actions or in any
// menu below them.
bool HasPath(const QList<QAction*>& actions, const QStringList& path, int at = 0) {
  for (const QAction* action : actions) {
    QMenu* sub = action->menu();
    if (ItemText(action) == path[at]) {
      if (at + 1 == path.size()) return true;
      if (sub && HasPath(sub->actions(), path, at + 1)) return true;
    }
    if (at == 0 && sub && HasPath(sub->actions(), path, 0)) return true;
  }
  return false;
}

struct HelpPages : ::testing::Test {
  HelpPages() {
    TestApp();
    InitImagingLibrary();
  }
  TTempWorkFolder work;
  TScriptedMessages messages;
};

}  // namespace

TEST_F(HelpPages, NameOnlyCommandsTheProgramHas) {
  TfrmMain main;
  TRecordingServices services;
  TfrmThumb thumbs(services);
  // Each page's menus: those of the window it is about (the main window's for the general pages).
  const QList<QAction*> mainMenus = main.menuBar()->actions() + main.ImageMenu->actions() +
                                    main.popQuorelMenu->actions();
  // The viewer's page also names the main window's menu that opens the viewer.
  QList<QAction*> thumbMenus = thumbs.menuBar()->actions() + thumbs.PopThumbMenu->actions();
  for (QAction* menu : main.menuBar()->actions())
    if (ItemText(menu) == QStringLiteral("Thumbnails")) thumbMenus.append(menu);
  const struct {
    const char* page;
    QList<QAction*> menus;
  } pages[] = {{"index.html", mainMenus}, {"101.html", mainMenus}, {"102.html", mainMenus},
               {"103.html", mainMenus},   {"104.html", thumbMenus}, {"201.html", mainMenus}};
  const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"));
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    const std::string html = ReadPage(p.page);
    ASSERT_FALSE(html.empty());
    for (auto match = bold.globalMatch(QString::fromStdString(html)); match.hasNext();) {
      const QString named = PlainText(match.next().captured(1).toStdString());
      QStringList path = named.split(QStringLiteral(" > "));
      for (QString& item : path) item = item.trimmed();
      EXPECT_TRUE(HasPath(p.menus, path)) << named.toStdString();
    }
    const QStringList sentences = PlainText(html).split(QRegularExpression(QStringLiteral("[.;]\\s")));
    for (const QString& sentence : sentences) {
      if (sentence.contains(QStringLiteral("double-click"), Qt::CaseInsensitive)) {
        EXPECT_TRUE(sentence.contains(QStringLiteral("icon"))) << sentence.toStdString();
      }
    }
  }
}
