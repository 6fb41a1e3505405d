#include "platform/mapped_guard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace zv {
namespace {

thread_local sigjmp_buf* t_jump = nullptr;
struct sigaction g_previous;
std::once_flag g_installed;

void on_bus(int sig, siginfo_t* info, void* context) {
  // Only a fault of this thread inside a guarded call is ours; a SIGBUS sent by someone else
  // (si_code 0 or below) never is.
  if (t_jump && info && info->si_code > 0) {
    sigjmp_buf* jump = t_jump;
    t_jump = nullptr;
    siglongjmp(*jump, 1);
  }
  if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default action: the faulting access runs again and ends the process as before.
  signal(SIGBUS, SIG_DFL);
}

void install() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_bus;
  // SIGBUS stays unblocked in the handler, so jumping out needs no signal mask restored.
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGBUS, &sa, &g_previous);
}

struct Copy {
  void* dst;
  const uint8_t* src;
  size_t n;
};

void run_copy(void* arg) {
  auto* c = static_cast<Copy*>(arg);
  std::memcpy(c->dst, c->src, c->n);
}

}  // namespace

bool mapped_run(void (*fn)(void* arg), void* arg) {
  std::call_once(g_installed, install);
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0)) return false;
  t_jump = &jump;
  fn(arg);
  t_jump = nullptr;
  return true;
}

bool mapped_copy(void* dst, const uint8_t* src, size_t n) {
  if (n == 0) return true;
  Copy c{dst, src, n};
  return mapped_run(run_copy, &c);
}

}  // namespace zv
