#include "process/process_status.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace cgpotts {
namespace {

// A process alive, a zombie (ended, not yet waited for) and one reaped: only
// the first is alive, though kill(pid, 0) still finds the zombie.
TEST(ProcessStatus, AZombieIsNotAliveAndAChildNamesItsParent) {
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  const pid_t reaped = fork();
  if (reaped == 0) _exit(0);
  waitpid(reaped, nullptr, 0);
  for (int i = 0; i < 2000; ++i) {
    const auto s = process_status(zombie);
    if (s && s->state == 'Z') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto child = process_status(sleeper);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->ppid, getpid());
  EXPECT_TRUE(process_alive(sleeper));
  EXPECT_TRUE(process_alive(getpid()));
  EXPECT_EQ(kill(zombie, 0), 0);
  EXPECT_FALSE(process_alive(zombie));
  EXPECT_FALSE(process_alive(reaped));
  EXPECT_FALSE(process_status(reaped).has_value());
  for (const long bad : {0L, -1L, 0x80000000L}) {
    EXPECT_FALSE(process_alive(bad)) << bad;
    EXPECT_FALSE(process_status(bad).has_value()) << bad;
  }
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  waitpid(zombie, nullptr, 0);
}

}  // namespace
}  // namespace cgpotts
