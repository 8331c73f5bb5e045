// Dragging preparation rows onto a nest: the payload, the list's drag and
// its drop.
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "ui/preparation/preparation_panel.h"

namespace dtf::qtui {

QByteArray preparation_ids_payload(const std::vector<std::string>& ids) {
  QByteArray payload;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) payload.append('\n');
    payload.append(ids[i].data(), static_cast<qsizetype>(ids[i].size()));
  }
  return payload;
}

std::vector<std::string> preparation_ids_from_payload(const QByteArray& payload) {
  std::vector<std::string> ids;
  for (const QByteArray& part : payload.split('\n')) {
    if (!part.isEmpty()) ids.emplace_back(part.constData(), static_cast<std::size_t>(part.size()));
  }
  return ids;
}

void PreparationListWidget::startDrag(Qt::DropActions) {
  std::vector<std::string> ids;
  for (const QListWidgetItem* item : selectedItems()) {
    const QString id = item->data(IdRole).toString();
    if (!id.isEmpty()) ids.push_back(id.toStdString());
  }
  if (ids.empty()) return;
  auto* data = new QMimeData();
  data->setData(QString::fromLatin1(kPreparationIdsMimeType), preparation_ids_payload(ids));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction);
}

void PreparationListWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kPreparationIdsMimeType))) {
    event->acceptProposedAction();
    return;
  }
  QListWidget::dragEnterEvent(event);
}

void PreparationListWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kPreparationIdsMimeType))) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  QListWidget::dragMoveEvent(event);
}

void PreparationListWidget::dropEvent(QDropEvent* event) {
  const QString type = QString::fromLatin1(kPreparationIdsMimeType);
  if (!event->mimeData()->hasFormat(type)) {
    QListWidget::dropEvent(event);
    return;
  }
  const std::vector<std::string> ids = preparation_ids_from_payload(event->mimeData()->data(type));
  // A file inside a nest stands for its nest; a separator or empty space
  // means no target (out of nests).
  std::string target;
  if (const QListWidgetItem* item = itemAt(event->position().toPoint())) {
    const QString parent = item->data(ParentIdRole).toString();
    target = (item->data(KindRole).toString() == QStringLiteral("nest_file") && !parent.isEmpty())
                 ? parent.toStdString()
                 : item->data(IdRole).toString().toStdString();
  }
  if (!ids.empty() && on_move_rows) on_move_rows(ids, target);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

}  // namespace dtf::qtui
