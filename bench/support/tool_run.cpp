/*
 * Runs the tool in a child process through posix_spawn, sending standard output, and standard
 * error when quiet, to /dev/null. It then waits with wait4, which returns the child's own resource
 * usage. From that usage it fills ChildRun with the exit result, the peak resident size in MiB,
 * and user plus system CPU time.
 */
#include "support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process_stats.h"

extern char** environ;

namespace vemrak::bench {

ChildRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                 bool quiet) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // posix_spawn does not search PATH, so `program` must be a path to the executable.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  // If spawning or waiting fails, the run keeps its defaults: ok is false and the figures are
  // zero.
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // ru_maxrss is in KiB on Linux.
  run.peakMiB = static_cast<double>(usage.ru_maxrss) * 1024 / kMiB;
  // The summed microseconds can go past one second, and chrono addition carries them into the
  // total correctly.
  run.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return run;
}

}  // namespace vemrak::bench
