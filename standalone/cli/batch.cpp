/*
 * Runs a batch save by starting this same executable once per input as `zelexport save INPUT
 * OUTPUT options…`, with a bounded number of child processes at a time. Each input first gets an
 * output path in --out-dir, and two inputs that would share one are refused before anything
 * starts. Each child writes its standard error into a temporary file owned by its Job. When
 * WaitAny reaps a child, Relay reprints that file's lines under the input's name and removes the
 * file. The batch's result is the highest child exit status, and a progress line is drawn only
 * when standard error is a terminal.
 */
#include "cli/batch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// The environment handed to each posix_spawn child, so saves see the same variables as the batch.
extern char** environ;
#endif

#include "cli/usage.h"

namespace fs = std::filesystem;

namespace zelcli {

namespace {

// Each char goes through unsigned char first because std::tolower on a negative char value is
// undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives the path of the running executable so children run the same build; on POSIX a failed
// /proc/self/exe read yields an empty string.
std::string SelfPath() {
#ifdef _WIN32
  char buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
#else
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
#endif
}

// One input's save, from spawn through reaping; status holds the child's exit status, or 2 when it
// could not be started.
struct Job {
  std::string input, output;
  std::FILE* errors = nullptr;  // the save's standard error, kept in errorsPath
  fs::path errorsPath;
#ifdef _WIN32
  HANDLE process = nullptr;
#else
  pid_t pid = 0;
#endif
  int status = 0;
};

#ifdef _WIN32
// Quotes one argument for a Windows command line, since _spawnv joins arguments with spaces.
// Backslashes are doubled only before a quote or the closing quote; for example a\"b becomes
// "a\\\"b". An empty argument becomes "".
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    q += std::string(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    q += c;
  }
  return q + std::string(slashes * 2, '\\') + "\"";
}
#endif

// A file of the temporary folder (the C library's tmpfile() uses the root of
// the drive on Windows, where a user may not write).
bool OpenErrors(Job* job, std::size_t number) {
  // The name carries the process id and job number, so jobs of one batch and concurrent batches
  // get distinct files; "w+b" lets Relay read back what the child wrote.
  std::error_code ec;
  job->errorsPath = fs::temp_directory_path(ec) / (".zelexport-batch-" +
                                                   std::to_string(
#ifdef _WIN32
                                                       _getpid()
#else
                                                       getpid()
#endif
                                                           ) +
                                                   "-" + std::to_string(number));
  job->errors = std::fopen(job->errorsPath.string().c_str(), "w+b");
  return job->errors != nullptr;
}

// May be called more than once: the pointer is cleared and a missing file is ignored.
void CloseErrors(Job* job) {
  if (job->errors) std::fclose(job->errors);
  job->errors = nullptr;
  std::error_code ec;
  if (!job->errorsPath.empty()) fs::remove(job->errorsPath, ec);
}

// Arguments are ordered as self, "save", input, output, then the shared options. On a false return
// the caller must still call CloseErrors, because the errors file may already be open.
bool Start(const std::string& self, const std::vector<std::string>& args, Job* job,
           std::size_t number) {
  if (!OpenErrors(job, number)) return false;
  std::vector<std::string> argv = {self, "save", job->input, job->output};
  argv.insert(argv.end(), args.begin(), args.end());
#ifdef _WIN32
  std::vector<std::string> quoted;
  for (const std::string& a : argv) quoted.push_back(Quoted(a));
  std::vector<const char*> raw;
  for (const std::string& a : quoted) raw.push_back(a.c_str());
  raw.push_back(nullptr);
  // The child inherits standard error: point it at the job's file meanwhile.
  std::fflush(stderr);
  // Standard error is saved, pointed at the job's file for the spawn only, then restored, so the
  // batch's own messages still reach the user.
  const int saved = _dup(2);
  _dup2(_fileno(job->errors), 2);
  const intptr_t h = _spawnv(_P_NOWAIT, self.c_str(), raw.data());
  _dup2(saved, 2);
  _close(saved);
  if (h == -1) return false;
  job->process = reinterpret_cast<HANDLE>(h);
  return true;
#else
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 acts only in the child, so the batch's standard error is never swapped.
  posix_spawn_file_actions_adddup2(&actions, fileno(job->errors), 2);
  const int rc = posix_spawn(&job->pid, self.c_str(), &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
#endif
}

// Waits for any running job; returns its index.
std::size_t WaitAny(std::vector<Job>& jobs, const std::vector<std::size_t>& running) {
#ifdef _WIN32
  std::vector<HANDLE> handles;
  for (std::size_t i : running) handles.push_back(jobs[i].process);
  const DWORD r =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
  // The wait result minus WAIT_OBJECT_0 is a position in handles, which follows the order of
  // running.
  const std::size_t which = running[r - WAIT_OBJECT_0];
  // Starts at 1 so a failed GetExitCodeProcess counts as a failure.
  DWORD code = 1;
  GetExitCodeProcess(jobs[which].process, &code);
  CloseHandle(jobs[which].process);
  jobs[which].status = static_cast<int>(code);
  return which;
#else
  for (;;) {
    int status = 0;
    // Reaps any child, and loops until the pid belongs to a running job.
    const pid_t pid = waitpid(-1, &status, 0);
    for (std::size_t i : running)
      if (jobs[i].pid == pid) {
        // A signal is reported as 128 plus its number, so a child killed by SIGKILL (9) gives 137.
        jobs[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return i;
      }
  }
#endif
}

// The save's messages, each naming its input.
void Relay(Job& job) {
  // Returns to the file's start, where the child's first message is.
  std::rewind(job.errors);
  char line[4096];
  while (std::fgets(line, sizeof line, job.errors)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Drops the child's own "zelexport: " prefix, 11 characters long, so the reprinted line
    // carries it only once, before the input.
    if (text.rfind("zelexport: ", 0) == 0) text.erase(0, 11);
    // Skips the child's hint to run the help, which is of no use once a batch is running.
    if (text.rfind("Run 'zelexport", 0) == 0) continue;
    std::cerr << "zelexport: " << job.input << ": " << text << "\n";
  }
  CloseErrors(&job);
}

// Tells whether to draw the progress line, which is rewritten in place with a carriage return and
// the erase-line sequence.
bool Terminal() {
#ifdef _WIN32
  return _isatty(2);
#else
  return isatty(2);
#endif
}

}  // namespace

int RunBatch(const SaveOptions& o) {
  auto usage = [](const std::string& problem) { return UsageError(problem, "save"); };
  if (o.positionals.empty()) return usage("--out-dir needs at least one INPUT");
  if (o.toClipboard) return usage("--to-clipboard takes one INPUT and no --out-dir");
  // The extension every output gets: that of --format, else the input's own.
  std::string extension;
  if (!o.format.empty()) {
    // Turns --format into an extension: a leading '#' and a "zel" prefix are dropped, so "#ZelPNG"
    // gives ".png".
    std::string f = o.format[0] == '#' ? o.format.substr(1) : o.format;
    if (Lower(f).rfind("zel", 0) == 0 && o.format.size() > 3) f = f.substr(3);
    extension = "." + Lower(f);
  }
  std::vector<Job> jobs;
  std::map<std::string, std::string> taken;  // output -> input
  for (const std::string& input : o.positionals) {
    if (input == "-") return usage("standard input cannot be one of several inputs");
    const fs::path in(input);
    fs::path name = in.filename();
    if (!extension.empty()) name.replace_extension(extension);
    const std::string output = (fs::path(o.outDir) / name).string();
    // Collisions are checked on exact path strings before any save starts; for example, a/x.png
    // and b/x.png both map to OUT/x.png.
    if (auto [it, fresh] = taken.emplace(output, input); !fresh)
      return usage(it->second + " and " + input + " would both be saved as " + output);
    Job job;
    job.input = input;
    job.output = output;
    jobs.push_back(job);
  }
  std::error_code ec;
  fs::create_directories(o.outDir, ec);
  if (ec || !fs::is_directory(o.outDir, ec)) {
    std::cerr << "zelexport: cannot make folder " << o.outDir << ": "
              << (ec ? ec.message() : std::string("not a folder")) << "\n";
    return 1;
  }
  const std::string self = SelfPath();
  const std::vector<std::string> args = OptionArguments(o);
  // hardware_concurrency may return 0, so at least one save is run at a time.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Never more slots than inputs; for example, 3 inputs on 8 cores run 3 at once.
  const std::size_t parallel = std::min<std::size_t>(o.jobs > 0 ? o.jobs : cores, jobs.size());
  const bool progress = Terminal();

  std::vector<std::size_t> running;
  std::size_t next = 0, done = 0, saved = 0;
  int worst = 0;
  auto show = [&](const std::string& last) {
    if (!progress) return;
    std::cerr << "\r\033[K[" << done << "/" << jobs.size() << "] " << last << std::flush;
  };
  while (done < jobs.size()) {
    while (running.size() < parallel && next < jobs.size()) {
      Job& job = jobs[next];
      // A job that cannot start still counts as done, with status 2, so the loop ends after every
      // input.
      if (!Start(self, args, &job, next)) {
        job.status = 2;
        CloseErrors(&job);
        if (progress) std::cerr << "\r\033[K";
        std::cerr << "zelexport: " << job.input << ": cannot start a save\n";
        worst = std::max(worst, 2);
        ++done;
      } else {
        running.push_back(next);
      }
      ++next;
    }
    // Reached when every remaining job failed to start; the outer condition then ends the loop.
    if (running.empty()) continue;
    const std::size_t i = WaitAny(jobs, running);
    running.erase(std::find(running.begin(), running.end(), i));
    ++done;
    // Clears the progress line so the relayed messages start on a clean line.
    if (progress) std::cerr << "\r\033[K";
    Relay(jobs[i]);
    if (jobs[i].status == 0) ++saved;
    worst = std::max(worst, jobs[i].status);
    show(jobs[i].input);
  }
  if (progress) std::cerr << "\r\033[K";
  std::cerr << "zelexport: " << saved << " of " << jobs.size() << " saved into " << o.outDir;
  if (saved < jobs.size()) std::cerr << ", " << jobs.size() - saved << " failed";
  std::cerr << "\n";
  return worst;
}

}  // namespace zelcli
