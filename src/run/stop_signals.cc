#include "run/stop_signals.h"

#include <signal.h>

#include <cstdio>
#include <initializer_list>

namespace cgpotts {
namespace {

volatile sig_atomic_t pending = 0;

// A second signal while the first is being acted on (during a save, say)
// only replaces the record: the run stops once, after the save.
extern "C" void on_stop_signal(int sig) { pending = sig; }

}  // namespace

void install_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaction(sig, &sa, nullptr);
}

int pending_stop_signal() { return pending; }

void record_stop_signal(int sig) { pending = sig; }

const char* stop_signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGUSR1: return "SIGUSR1";
    default: {
      static char buf[32];
      std::snprintf(buf, sizeof buf, "signal %d", sig);
      return buf;
    }
  }
}

}  // namespace cgpotts
