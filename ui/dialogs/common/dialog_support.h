#pragma once

// Message boxes the windows and dialogs show: modal, a single OK button,
// the text as plain text.

#include <QString>

class QWidget;

namespace dtf::qtui {

enum class MessageKind : int { information = 0, warning = 1, error = 2, question = 3 };

// Returns when the box is closed. A kind outside the four shows the
// information icon.
void show_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind);

}  // namespace dtf::qtui
