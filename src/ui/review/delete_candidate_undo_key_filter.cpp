/*
 * Intercepts Ctrl+Z application-wide for one window: the constructor installs the filter on the
 * application and the destructor removes it. eventFilter passes each key press delivered to a
 * widget on to handleKeyPress, whose checks run in order and reject the press at the first
 * failure.
 */
#include "ui/review/delete_candidate_undo_key_filter.h"

#include <QApplication>
#include <QKeyEvent>

#include "ui/review/delete_candidate_undo_shortcut.h"

namespace lorvex::ui {

DeleteCandidateUndoKeyFilter::DeleteCandidateUndoKeyFilter(QWidget* window)
    : QObject(window), window_(window) {
  // Without a QCoreApplication at construction the filter is never installed and intercepts
  // nothing.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DeleteCandidateUndoKeyFilter::~DeleteCandidateUndoKeyFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DeleteCandidateUndoKeyFilter::handleKeyPress(QWidget* receiver, int key,
                                                  Qt::KeyboardModifiers modifiers) {
  if (!enabled_ || window_ == nullptr || receiver == nullptr) return false;
  // Presses delivered to widgets of other top-level windows are left alone.
  if (receiver->window() != window_) return false;
  // The first delivery only: the focus widget, else the window itself. Parents that see the same
  // press while it propagates are not asked again.
  QWidget* focus = window_->focusWidget();
  if (receiver != (focus != nullptr ? focus : window_.data())) return false;
  if (isTextInputActive(receiver)) return false;
  if (!isUndoShortcut(key, modifiers)) return false;
  if (!onUndo_) return false;
  // The press is consumed only when the callback reports an undo; false lets it reach the widgets.
  return onUndo_();
}

bool DeleteCandidateUndoKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // The cast holds because the type was checked as KeyPress above.
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  return handleKeyPress(static_cast<QWidget*>(watched), keyEvent->key(), keyEvent->modifiers());
}

}  // namespace lorvex::ui
