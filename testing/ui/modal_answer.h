#pragma once

// Answers the next modal dialog a widget test opens: `answer` runs on the
// GUI thread once the dialog is the application's active modal widget (the
// code under test is then inside the dialog's own event loop).

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace dtf::testing {

inline void answer_next_modal(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer(QApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
      timer->stop();
      timer->deleteLater();
      answer(modal);
    }
  });
  timer->start();
}

}  // namespace dtf::testing
