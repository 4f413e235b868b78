/* Runs one command and prints what it cost, on one line:
 *   WALL CPU SERVER EXIT
 * WALL: seconds from fork to the end of the child (monotonic clock). CPU: user + system seconds
 * of the child and every descendant it waited for (wait4's rusage), which under Wine is the
 * whole Windows process with its loader, qemu included where it emulates. SERVER: user + system
 * seconds that the process given by --server (a persistent wineserver) spent meanwhile, from
 * /proc/PID/stat; 0 without --server. EXIT: the child's exit code, or 128 + signal.
 *
 *   timed [--server PID] [--in FILE] [--out FILE] [--err FILE] -- COMMAND ARGS...
 * Standard streams not given stay those of timed, except the output, which goes to /dev/null
 * so that it never mixes with the line above. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* utime + stime of a process in seconds; -1 when it cannot be read. */
static double ProcessCpu(const char* pid) {
  char path[64], buf[4096];
  FILE* f;
  size_t n;
  char* p;
  unsigned long long utime, stime;
  if (!pid) return 0;
  snprintf(path, sizeof path, "/proc/%s/stat", pid);
  f = fopen(path, "r");
  if (!f) return -1;
  n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  /* Fields after the command name, which is in parentheses and may hold blanks. */
  p = strrchr(buf, ')');
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                   &stime) != 2)
    return -1;
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static void Redirect(const char* path, int fd, int flags) {
  int f;
  if (!path) return;
  f = open(path, flags, 0644);
  if (f < 0) {
    perror(path);
    _exit(126);
  }
  dup2(f, fd);
  close(f);
}

int main(int argc, char** argv) {
  const char *server = NULL, *in = NULL, *out = "/dev/null", *err = NULL;
  int i = 1, status;
  pid_t pid;
  struct rusage ru;
  double start, wall, server_start;
  for (; i < argc && strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) break;
    if (strcmp(argv[i], "--server") == 0) server = argv[i + 1];
    else if (strcmp(argv[i], "--in") == 0) in = argv[i + 1];
    else if (strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    else if (strcmp(argv[i], "--err") == 0) err = argv[i + 1];
    else break;
  }
  if (i >= argc || strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
    fprintf(stderr,
            "usage: timed [--server PID] [--in FILE] [--out FILE] [--err FILE] -- COMMAND...\n");
    return 125;
  }
  fflush(stdout);
  server_start = ProcessCpu(server);
  start = Now();
  pid = fork();
  if (pid < 0) {
    perror("fork");
    return 125;
  }
  if (pid == 0) {
    Redirect(in, 0, O_RDONLY);
    Redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
    Redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
    execvp(argv[i + 1], argv + i + 1);
    perror(argv[i + 1]);
    _exit(127);
  }
  if (wait4(pid, &status, 0, &ru) < 0) {
    perror("wait4");
    return 125;
  }
  wall = Now() - start;
  printf("%.4f %.4f %.4f %d\n", wall,
         (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
             ru.ru_stime.tv_usec / 1e6,
         server ? ProcessCpu(server) - server_start : 0.0,
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
