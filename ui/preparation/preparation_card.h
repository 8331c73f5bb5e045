#pragma once

// The pieces a preparation card is made of: the busy spinner, the size line
// that screen readers can press, the copies editor, badges, compact
// buttons, the DPI colour and the card's accessible state text.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QSpinBox>
#include <QString>

#include <functional>
#include <string>

#include "runtime/contract/preparation_row.h"

class QTimer;
class QToolButton;

namespace dtf::qtui {

// A 14-pixel spinner of twelve spokes, turning every 70 ms while it exists.
class SpinnerLabel : public QLabel {
  Q_OBJECT

 public:
  explicit SpinnerLabel(QWidget* parent = nullptr);
  ~SpinnerLabel() override;
  int phase() const { return phase_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int phase_ = 0;
  QTimer* timer_ = nullptr;
};

// The size line of a file card; assistive technology presses it to edit
// the size.
class PreparationSizeActionLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PreparationSizeActionLabel(QWidget* parent = nullptr);
  ~PreparationSizeActionLabel() override;
  std::function<void()> on_activate;
};

// The copies editor of a card.
class PreparationQuantitySpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit PreparationQuantitySpinBox(QWidget* parent = nullptr);
  ~PreparationQuantitySpinBox() override;

 protected:
  // Return and Enter commit the copies and stop here: they must not reach
  // the card or the list, which would act on the row.
  void keyPressEvent(QKeyEvent* event) override;
};

inline constexpr int kPreparationQuantityMaximum = 999999;

// "zuvra-prep-state|id=..|kind=..|title=..|path=..|quantity=..|selected=..|unplaced=.."
QString preparation_accessible_state(const PreparationRow& row, bool selected);
// The same without the unplaced field, from a card's properties.
QString preparation_card_state_text(const QWidget* card, bool selected);
// The badge colour of a DPI tone ("dpi:<value>" or a colour name).
QColor dpi_tone_color(const std::string& tone);
QLabel* small_badge(const QString& text, const QColor& colour, const QString& object_name);
QToolButton* compact_action_button(const QString& text, const QString& tooltip, int width, int height,
                                   const QIcon& icon);

}  // namespace dtf::qtui
