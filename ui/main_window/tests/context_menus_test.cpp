// The preparation list's context menus: their entries and the codes they
// answer with, chosen the way the operator would while the menu runs.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/main_window/context_menus.h"

namespace dtf::qtui {
namespace {

QString caption(UiTextKey key) { return QString::fromStdString(ui_text(key, UiLanguage::English)); }

// Once the menu is up: records its captions (submenus as "caption>"), then
// chooses the entry captioned `choice` (searching submenus too) or, when
// empty, dismisses the menu.
struct MenuChooser {
  explicit MenuChooser(QString choice_caption) : choice(std::move(choice_caption)) {
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      timer->stop();
      timer->deleteLater();
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
          captions << QStringLiteral("-");
        } else if (action->menu() != nullptr) {
          captions << action->text() + QLatin1Char('>');
          for (QAction* inner : action->menu()->actions()) captions << QStringLiteral("  ") + inner->text();
        }  else {
          captions << action->text();
        }
      }
      if (choice.isEmpty()) {
        menu->close();
        return;
      }
      for (QAction* action : menu->actions()) {
        if (action->text() == choice) {
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Return);
          return;
        }
        QMenu* sub = action->menu();
        if (sub == nullptr) continue;
        for (QAction* inner : sub->actions()) {
          if (inner->text() != choice) continue;
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Right);
          sub->setActiveAction(inner);
          QTest::keyClick(sub, Qt::Key_Return);
          return;
        }
      }
      menu->close();
    });
    timer->start();
  }
  QString choice;
  QStringList captions;
};

TEST(PreparationContextMenus, FilesMenuOffersNestsAndAnswersTheirIndex) {
  std::optional<std::size_t> picked = 5;
  {
    MenuChooser chooser(QStringLiteral("Back"));
    EXPECT_EQ(show_files_context_menu(10, 10, false, {"Front", "Back"}, picked, UiLanguage::English), 1000);
    EXPECT_EQ(picked, 1u);
    EXPECT_EQ(chooser.captions, (QStringList{caption(UiTextKey::ContextAddToNest) + QLatin1Char('>'),
                                             QStringLiteral("  Front"), QStringLiteral("  Back"),
                                             caption(UiTextKey::ContextAddToNewNest), QStringLiteral("-"),
                                             caption(UiTextKey::ContextRemoveFiles)}));
  }
  {
    MenuChooser chooser(caption(UiTextKey::ContextAddToNewNest));
    EXPECT_EQ(show_files_context_menu(10, 10, true, {"Front", "Back"}, picked, UiLanguage::English), 1000);
    EXPECT_EQ(picked, 2u);
    EXPECT_EQ(chooser.captions.first(), caption(UiTextKey::ContextFileJobSettingsOverride));
  }
  {
    MenuChooser chooser(caption(UiTextKey::ContextRemoveFiles));
    EXPECT_EQ(show_files_context_menu(10, 10, true, {}, picked, UiLanguage::English), 999);
    EXPECT_FALSE(picked.has_value());
    EXPECT_FALSE(chooser.captions.contains(caption(UiTextKey::ContextAddToNest) + QLatin1Char('>'))) << "no nests, no submenu";
  }
  {
    MenuChooser dismiss{QString()};
    EXPECT_EQ(show_files_context_menu(10, 10, true, {"Front"}, picked, UiLanguage::English), 0);
    EXPECT_FALSE(picked.has_value());
  }
}

TEST(PreparationContextMenus, NestMenusAnswerTheirCodes) {
  {
    MenuChooser chooser(caption(UiTextKey::ContextNestUngroup));
    EXPECT_EQ(show_nest_header_context_menu(0, 0, UiLanguage::English), 12);
    EXPECT_EQ(chooser.captions.first(), caption(UiTextKey::ToolbarSendToRip));
  }
  {
    MenuChooser chooser(caption(UiTextKey::ContextNestFileRemoveFromNest));
    EXPECT_EQ(show_nest_file_context_menu(0, 0, UiLanguage::English), 1);
  }
  PreparationContextMenuRequest request;
  request.kind = PreparationContextMenuRequest::Kind::nest_file;
  MenuChooser chooser(caption(UiTextKey::ContextNestFileDeleteFile));
  EXPECT_EQ(show_preparation_context_menu_for(request).value, 2);
}

}  // namespace
}  // namespace dtf::qtui
