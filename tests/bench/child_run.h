// Starts a program as the launcher does (empty environment, /dev/null as standard
// input) and captures its two outputs and its exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

struct TChildRun {
  std::string FStdout;
  std::string FStderr;
  // The exit status, or -1 when the program did not exit normally.
  int FExitCode = -1;
};

inline TChildRun RunChild(const std::string& Path, const std::vector<std::string>& Args) {
  int Out[2];
  int Err[2];
  if (pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);

  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Path.c_str()));
  for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  char* Environment[] = {nullptr};

  pid_t Pid = 0;
  const int Spawned = posix_spawn(&Pid, Path.c_str(), &Actions, nullptr, Argv.data(), Environment);
  posix_spawn_file_actions_destroy(&Actions);
  close(Out[1]);
  close(Err[1]);
  if (Spawned != 0) {
    close(Out[0]);
    close(Err[0]);
    throw std::runtime_error("cannot start " + Path);
  }

  // Both pipes at once, so that neither output can fill up and stall the child.
  TChildRun Run;
  pollfd Fds[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  std::string* Sinks[2] = {&Run.FStdout, &Run.FStderr};
  int Open = 2;
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0) continue;
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || Fds[I].revents == 0) continue;
      char Buffer[4096];
      const ssize_t Got = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Sinks[I]->append(Buffer, static_cast<size_t>(Got));
      } else {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      }
    }
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (WIFEXITED(Status)) Run.FExitCode = WEXITSTATUS(Status);
  return Run;
}
