/*
 * Tests an event filter installed on a window that turns Ctrl+Z into a call to an undo callback.
 * The press is consumed only when the callback reports that an undo ran. Nested KeyRecorder
 * widgets show whether an unconsumed press reached the focus widget and then its parent. The
 * filter stands aside for text editors, for other windows and while it is disabled, but not for a
 * focused push button, and it is destroyed together with its window.
 */
#include "ui/review/delete_candidate_undo_key_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "ui/support/ui_test_application.h"

namespace lorvex::ui {
namespace {

// A focusable widget that records the key presses it receives and lets them propagate.
class KeyRecorder : public QWidget {
 public:
  // Strong focus lets the tests give this widget the keyboard with setFocus.
  explicit KeyRecorder(QWidget* parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    keys.push_back(event->key());
    // Ignoring the press lets Qt pass it on to the parent, so the outer recorder also logs presses
    // sent to the inner one.
    event->ignore();
  }
};

struct Window {
  QWidget window;
  KeyRecorder* outer = new KeyRecorder(&window);
  // inner is a child of outer, so a press that inner ignores reaches outer next.
  KeyRecorder* inner = new KeyRecorder(outer);
  QLineEdit* line = new QLineEdit(&window);
  QSpinBox* spin = new QSpinBox(&window);
  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(outer);
    layout->addWidget(line);
    layout->addWidget(spin);
    // The window is shown so that setFocus makes the chosen widget the window's focus widget.
    window.show();
  }
};

// Sends a press to the window's focus widget (where the platform delivers it); true when consumed.
bool press(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  // A QKeyEvent starts out accepted, but the recorders ignore it, so it stays accepted only if the
  // filter takes it.
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(receiver, &event);
  return event.isAccepted();
}

// The filter decides by modifiers rather than by text: with Caps Lock and Control alone it still
// undoes, while any added Shift, Alt or Meta turns the undo off.
TEST(DeleteCandidateUndoKeyFilter, CtrlZAloneUndoesOnceAndIsConsumedOnlyWhenAnUndoRan) {
  testing::uiTestApplication();
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool undoes;
  } cases[] = {
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a", true},
      {"Ctrl+Z with Caps Lock (the logical key stays Z)", Qt::Key_Z, Qt::ControlModifier, "Z", true},
      {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z", false},
      {"Ctrl+Alt+Z", Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, "z", false},
      {"Meta+Ctrl+Z", Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier, "z", false},
      {"plain Z", Qt::Key_Z, Qt::NoModifier, "z", false},
  };
  // Each case is run both with an undo available and with nothing to undo, to separate asking for
  // an undo from consuming the press.
  for (const bool undoAvailable : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (undoAvailable ? "" : ", nothing to undo"));
      Window w;
      w.inner->setFocus();
      int undoCalls = 0;
      // The filter is parented to the window, which owns and deletes it.
      auto* filter = new DeleteCandidateUndoKeyFilter(&w.window);
      filter->setOnUndo([&] {
        ++undoCalls;
        return undoAvailable;
      });
      const bool consumed = press(w.inner, c.key, c.modifiers, c.text);
      EXPECT_EQ(undoCalls, c.undoes ? 1 : 0);  // asked once even while the press propagates
      EXPECT_EQ(consumed, c.undoes && undoAvailable);
      // A consumed press reaches no widget; any other reaches the focus widget and its parent.
      const std::size_t expectedDeliveries = (c.undoes && undoAvailable) ? 0 : 1;
      EXPECT_EQ(w.inner->keys.size(), expectedDeliveries);
      EXPECT_EQ(w.outer->keys.size(), expectedDeliveries);
    }
  }
}

TEST(DeleteCandidateUndoKeyFilter, StandsAsideForTextInputOtherWindowsAndWhileDisabledButNotForAButton) {
  testing::uiTestApplication();
  Window w;
  // A second window holds the focus, to check that presses there are ignored.
  Window other;
  other.inner->setFocus();
  int undoCalls = 0;
  auto* filter = new DeleteCandidateUndoKeyFilter(&w.window);
  filter->setOnUndo([&] {
    ++undoCalls;
    return true;
  });

  w.line->setFocus();
  press(w.line, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  // A spin box edits its value through its own line edit, so both the spin box's focus widget and
  // that editor are tried.
  auto* spinEditor = w.spin->findChild<QLineEdit*>();
  ASSERT_NE(spinEditor, nullptr);
  w.spin->setFocus();
  press(w.window.focusWidget(), Qt::Key_Z, Qt::ControlModifier, "\x1a");
  press(spinEditor, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  EXPECT_EQ(undoCalls, 0);

  // A press in another window is neither consumed nor asked about, and it still reaches that
  // window's focused widget.
  EXPECT_FALSE(press(other.inner, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  EXPECT_EQ(other.inner->keys.size(), 1u);
  EXPECT_EQ(undoCalls, 0);

  // A button with the keyboard takes no Ctrl+Z of its own: the undo runs.
  auto* button = new QPushButton(QStringLiteral("button"), &w.window);
  w.window.layout()->addWidget(button);
  button->show();
  button->setFocus();
  ASSERT_EQ(w.window.focusWidget(), button);
  // A push button has no Ctrl+Z of its own, so the filter consumes the press and runs the undo.
  EXPECT_TRUE(press(button, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  EXPECT_EQ(undoCalls, 1);
  undoCalls = 0;

  w.inner->setFocus();
  // While disabled, the filter neither calls the callback nor consumes the press.
  filter->setEnabled(false);
  EXPECT_FALSE(press(w.inner, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  EXPECT_EQ(undoCalls, 0);
  filter->setEnabled(true);
  EXPECT_TRUE(press(w.inner, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  EXPECT_EQ(undoCalls, 1);
}

TEST(DeleteCandidateUndoKeyFilter, GoesWithItsWindow) {
  testing::uiTestApplication();
  auto w = std::make_unique<Window>();
  QPointer<DeleteCandidateUndoKeyFilter> filter = new DeleteCandidateUndoKeyFilter(&w->window);
  int undoCalls = 0;
  filter->setOnUndo([&] {
    ++undoCalls;
    return true;
  });
  // Destroying the Window destroys its QWidget and, with it, the filter that is its child.
  w.reset();
  EXPECT_TRUE(filter.isNull());
  Window after;
  after.inner->setFocus();
  // A press in a new window is not consumed and the old callback never runs, so the deleted filter
  // leaves no hook behind.
  EXPECT_FALSE(press(after.inner, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  EXPECT_EQ(undoCalls, 0);
}

}  // namespace
}  // namespace lorvex::ui
