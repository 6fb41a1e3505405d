/*
 * Holds the platform backend in an atomic pointer, falling back to the headless backend until one
 * is set, and maps each message-box kind to a fixed list of buttons and to the answer its default
 * button gives.
 */
#include <atomic>

#include "platform/platform.h"

namespace zv::platform {
namespace {
std::atomic<const Backend*> g_backend{nullptr};
}

// Before set_backend is called this answers the headless backend.
const Backend& backend() {
  const Backend* b = g_backend.load(std::memory_order_acquire);
  return b ? *b : headless_backend();
}

// Only the address is kept, so the backend must outlive every later call to backend().
void set_backend(const Backend& b) {
  g_backend.store(&b, std::memory_order_release);
}

MessageBoxButtons message_box_buttons(MessageBoxKind kind) {
  // Static arrays, so the returned pointers stay valid after the call; Ok and any unlisted kind
  // fall through to the single OK button.
  static const MessageBoxButton kOk[] = {{kAnswerOk, "OK"}};
  static const MessageBoxButton kOkCancel[] = {{kAnswerOk, "OK"}, {kAnswerCancel, "Cancel"}};
  static const MessageBoxButton kYesNo[] = {{kAnswerYes, "Yes"}, {kAnswerNo, "No"}};
  static const MessageBoxButton kYesNoCancel[] = {
      {kAnswerYes, "Yes"}, {kAnswerNo, "No"}, {kAnswerCancel, "Cancel"}};
  switch (kind) {
    case MessageBoxKind::OkCancel:
      return {kOkCancel, 2};
    case MessageBoxKind::YesNo:
      return {kYesNo, 2};
    case MessageBoxKind::YesNoCancel:
      return {kYesNoCancel, 3};
    case MessageBoxKind::Ok:
      break;
  }
  return {kOk, 1};
}

int message_box_default_answer(MessageBoxKind kind, int default_button) {
  MessageBoxButtons b = message_box_buttons(kind);
  // An index outside the button list falls back to the first button: YesNo with default 5 answers
  // kAnswerYes.
  if (default_button < 0 || default_button >= b.count) default_button = 0;
  return b.buttons[default_button].answer;
}

}  // namespace zv::platform
