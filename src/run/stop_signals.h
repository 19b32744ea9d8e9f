// SIGINT, SIGTERM, SIGHUP (a closed terminal, a dropped ssh session) and
// SIGUSR1 (which batch systems send ahead of the time limit) as requests to
// save and stop. The handler only
// records the signal; the run looks at the record between two sweeps.
#pragma once

namespace cgpotts {

// Installs the handler for the four signals (with SA_RESTART, so that a
// write in progress is not cut short).
void install_stop_signals();

// The last stop signal received (or recorded), 0 when none.
int pending_stop_signal();

// Records a signal as if it had arrived (used by the test option that stops
// after a number of sweeps); 0 clears the record.
void record_stop_signal(int sig);

// "SIGINT", "SIGTERM", "SIGHUP", "SIGUSR1", or "signal N".
const char* stop_signal_name(int sig);

}  // namespace cgpotts
