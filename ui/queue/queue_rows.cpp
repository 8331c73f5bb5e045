#include "ui/queue/queue_rows.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "ui/dialogs/common/dialog_support.h"

namespace dtf {

QString direct_print_estimate_text(const std::optional<double>& seconds, UiLanguage language) {
  if (!seconds.has_value() || !std::isfinite(*seconds) || *seconds < 0.0) {
    return qtui::from_utf8(ui_text(UiTextKey::DirectPrintEstimateUnknown, language));
  }
  const double minutes = std::ceil(*seconds / 60.0);
  QString text = qtui::from_utf8(ui_text(UiTextKey::DirectPrintEstimateMinutes, language));
  text.replace(QStringLiteral("{minutes}"), QLocale().toString(minutes, 'f', 0));
  return text;
}

}  // namespace dtf

namespace dtf::qtui {
namespace {

constexpr std::uint64_t kSignatureBasis = 1469598103934665603ULL;
constexpr std::uint64_t kSignaturePrime = 1099511628211ULL;

std::uint64_t mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * kSignaturePrime; }

std::uint64_t text_hash(std::string_view text) {
  std::uint64_t hash = kSignatureBasis;
  for (const char byte : text) hash = mix(hash, static_cast<unsigned char>(byte));
  return hash;
}

// Equal for -0.0 and +0.0, so a sign flip alone rebuilds nothing.
std::uint64_t double_bits(double value) {
  if (value == 0.0) return 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The localized phrase when `status` is the phrase or the phrase, a blank
// and more words (which are kept); an empty text otherwise.
QString phrase_match(const QString& status, const char* phrase, UiTextKey key, UiLanguage language) {
  const QString english = QString::fromLatin1(phrase);
  if (status == english) return from_utf8(ui_text(key, language));
  if (status.startsWith(english + QLatin1Char(' '))) {
    return from_utf8(ui_text(key, language)) + status.mid(english.size());
  }
  return {};
}

}  // namespace

bool queue_row_is_direct_print(const QueueRow& row) { return row.kind.rfind("direct_print_", 0) == 0; }

int queue_row_visual_tone(const QueueRow& row) {
  if (queue_row_is_direct_print(row)) {
    if (row.state == QueueRowStateKind::running) return 3;
    if (row.state == QueueRowStateKind::completed) return 4;
  }
  switch (row.state) {
    case QueueRowStateKind::waiting:
    case QueueRowStateKind::queued:
    case QueueRowStateKind::running:
    case QueueRowStateKind::sending:
    case QueueRowStateKind::cancelling:
      return 2;
    case QueueRowStateKind::sent:
    case QueueRowStateKind::cancelled:
    case QueueRowStateKind::completed:
      return 5;
    case QueueRowStateKind::partially_sent:
      return 6;
    case QueueRowStateKind::failed:
      return 7;
    default:
      return row.kind == "rip_output_child" ? 1 : 0;
  }
}

QColor queue_row_tone_color(const QueueRow& row) {
  switch (queue_row_visual_tone(row)) {
    case 0:
      return QColor(row.sendable ? "#71beff" : "#c2ccd6");
    case 1:
      return QColor("#5f8da8");
    case 3:
      return QColor("#71beff");
    case 4:
      return QColor("#65717e");
    case 5:
      return QColor(queue_row_is_direct_print(row) ? "#65717e" : "#a8b2bd");
    case 6:
      return QColor("#cfe8a8");
    case 7:
      return QColor("#ff9b9b");
    default:
      return QColor("#c2ccd6");
  }
}

int queue_row_display_sheet_index(const QueueRow& row) {
  if (row.kind != "rip_output_child") return 0;
  return std::max(0, row.sheet_index);
}

void sort_queue_rows_by_live_order(std::vector<QueueRow>& rows) {
  // 0 means "no live order" and sorts after every real order.
  const auto key = [](const QueueRow& row) { return row.order_index == 0 ? UINT64_MAX : row.order_index; };
  std::stable_sort(rows.begin(), rows.end(),
                   [&key](const QueueRow& a, const QueueRow& b) { return a.order_index != 0 && key(a) < key(b); });
}

std::uint64_t queue_rows_signature(const std::vector<QueueRow>& rows, UiLanguage language) {
  std::uint64_t hash = kSignatureBasis;
  hash = mix(hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(language))));
  hash = mix(hash, rows.size());
  for (const QueueRow& row : rows) {
    hash = mix(hash, text_hash(row.id));
    hash = mix(hash, text_hash(row.title));
    hash = mix(hash, text_hash(row.status_text));
    hash = mix(hash, text_hash(row.detail));
    hash = mix(hash, row.in_time_estimate ? 1 : 0);
    if (row.in_time_estimate) {
      hash = mix(hash, text_hash(direct_print_estimate_text(row.estimated_seconds, language).toStdString()));
    }
    hash = mix(hash, text_hash(row.kind));
    hash = mix(hash, text_hash(row.parent_id));
    hash = mix(hash, row.order_index);
    hash = mix(hash, static_cast<std::uint64_t>(std::clamp(row.progress_percent, 0, 100)));
    hash = mix(hash, static_cast<std::uint64_t>(std::max(0, row.child_count)));
    for (const bool flag : {row.cancelable, row.selected, row.sendable, row.save_to_folder, row.expanded,
                            row.actions_enabled, row.enqueue_when_ready, row.retry_source_available,
                            row.resume_region_available, row.has_region}) {
      hash = mix(hash, flag ? 1 : 0);
    }
    hash = mix(hash, double_bits(row.region_start));
    hash = mix(hash, double_bits(row.region_end));
    // The state, the sheet number and the check mark are shown too: a change
    // to them alone must rebuild the list.
    hash = mix(hash, static_cast<std::uint64_t>(row.state));
    hash = mix(hash, static_cast<std::uint64_t>(queue_row_display_sheet_index(row)));
    hash = mix(hash, row.verified ? 1 : 0);
  }
  return hash;
}

QString localized_queue_state_text(const QueueRow& row, UiLanguage language) {
  const QString status = from_utf8(row.status_text).trimmed();
  struct Phrase {
    const char* english;
    UiTextKey key;
  };
  static constexpr Phrase kPhrases[] = {
      {"Waiting printer", UiTextKey::QueueStateWaitingPrinter},
      {"Cancelling send", UiTextKey::QueueStateCancellingSend},
      {"Send failed", UiTextKey::QueueStateSendFailed},
  };
  for (const Phrase& phrase : kPhrases) {
    QString match = phrase_match(status, phrase.english, phrase.key, language);
    if (!match.isEmpty()) return match;
  }
  const UiTextKey state_key = queue_row_state_text_key(row.state);
  if (status.isEmpty()) return from_utf8(ui_text(state_key, language));
  QString state_match = phrase_match(status, queue_row_state_default_text(row.state), state_key, language);
  if (!state_match.isEmpty()) return state_match;
  const QString translated = from_utf8(ui_inline_text(status.toStdString(), language));
  return translated.isEmpty() ? status : translated;
}

}  // namespace dtf::qtui
