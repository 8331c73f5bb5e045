#include "ui/main_window/log_pane.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTextCharFormat>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

#include "ui/main_window/main_window.h"
#include "ui/main_window/resize_splitter.h"

namespace dtf::qtui {
namespace {

constexpr int kHeaderHeight = 24;
constexpr int kMaxWidgetSize = 16777215;
// Below this the pane was dragged nearly shut: keep the older height.
constexpr int kRememberedHeightFloor = 60;
constexpr int kReopenHeightFloor = 150;

bool contains_any(const QString& lower, std::initializer_list<const char*> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&lower](const char* needle) { return lower.contains(QLatin1String(needle)); });
}

}  // namespace

QColor log_line_color(const QString& text) {
  const QString lower = text.toLower();
  if (contains_any(lower, {"[fail", "[error", "error:"})) return QColor(QStringLiteral("#ff6b6b"));
  if (contains_any(lower, {"[warn", "warning"})) return QColor(QStringLiteral("#ffc659"));
  if (contains_any(lower, {"[progress", "rip progress"})) return QColor(QStringLiteral("#71beff"));
  if (contains_any(lower, {"[ok", "done"})) return QColor(QStringLiteral("#5ad691"));
  if (contains_any(lower, {"[info"})) return QColor(QStringLiteral("#bdd8ef"));
  // Routine notices would drown the lines an operator acts on: dim them.
  if (contains_any(lower, {"selection updated", "preview navigation routed", "preview background updated",
                           "preview effect settings applied", "state updated", "command routed",
                           "dialog completed"})) {
    return QColor(QStringLiteral("#53606d"));
  }
  if (text.startsWith(QLatin1Char('[')) && text.contains(QLatin1String("%]"))) return QColor(QStringLiteral("#71beff"));
  return QColor(QStringLiteral("#d6e8f8"));
}

LogLineHighlighter::LogLineHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

LogLineHighlighter::~LogLineHighlighter() = default;

void LogLineHighlighter::highlightBlock(const QString& text) {
  QTextCharFormat format;
  format.setForeground(log_line_color(text));
  setFormat(0, static_cast<int>(text.size()), format);
}

LogPane::LogPane(QtMainWindowPreview& window, QWidget* parent) : QWidget(parent), window_(window) {}

LogPane::~LogPane() = default;

void LogPane::attach_highlighter() {
  if (view == nullptr) return;
  new LogLineHighlighter(view->document());
}

void LogPane::set_log_visible(bool visible) {
  window_.log_visible_ = visible;
  if (view != nullptr) view->setVisible(visible);
  if (toggle != nullptr) toggle->setText(visible ? QStringLiteral("-") : QStringLiteral("+"));
  update_log_toggle_accessibility();

  QSplitter* splitter = window_.vertical_splitter_;
  if (splitter == nullptr) return;
  QSplitterHandle* handle = splitter->count() > 1 ? splitter->handle(1) : nullptr;
  if (visible) {
    setMinimumHeight(kHeaderHeight);
    setMaximumHeight(kMaxWidgetSize);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    splitter->setHandleWidth(1);
    if (handle != nullptr) {
      handle->setEnabled(true);
      handle->setCursor(Qt::ArrowCursor);
    }
    const int height = window_.last_log_height_ <= kReopenHeightFloor ? kReopenHeightFloor : window_.last_log_height_;
    splitter->setSizes({690, height});
    return;
  }
  const QList<int> sizes = splitter->sizes();
  if (sizes.size() > 1 && sizes[1] > kRememberedHeightFloor) window_.last_log_height_ = sizes[1];
  setMinimumHeight(kHeaderHeight);
  setMaximumHeight(kHeaderHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (handle != nullptr) {
    handle->setEnabled(false);
    handle->setCursor(Qt::ArrowCursor);
  }
  splitter->setHandleWidth(0);
  splitter->setSizes({820, kHeaderHeight});
}

void LogPane::update_log_toggle_accessibility() {
  if (toggle == nullptr) return;
  const bool open = window_.log_visible_;
  const QString text = window_.localized_text(open ? UiTextKey::LogToggleOpen : UiTextKey::LogToggleClosed);
  toggle->setAccessibleName(text);
  toggle->setToolTip(text);
  toggle->setChecked(open);
  toggle->setProperty("expanded", open);
}

}  // namespace dtf::qtui
