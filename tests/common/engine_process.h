// Runs the engine binary as a child process behind two pipes, as a game
// manager does, with timeouts on every read so that a hang fails a test
// instead of blocking it.
//
// KESTRANE_ENGINE_COMMAND, when set and not blank, replaces the engine
// binary by a command, split on blanks and looked up on PATH, e.g.
//   KESTRANE_ENGINE_COMMAND="wine /abs/path/pbrain-kestrane.exe"
// so that the same tests drive the Windows engine under Wine. Only this
// test harness reads it; the engine reads no environment.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef KESTRANE_ENGINE_PATH
#define KESTRANE_ENGINE_PATH "pbrain-kestrane"
#endif

// The row and column of a move reply "x,y" (one or two digits each).
inline std::optional<std::pair<int, int>> parse_move_reply(const std::string& line) {
  const size_t comma = line.find(',');
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos;
  };
  if (comma == std::string::npos || !digits(line.substr(0, comma)) || !digits(line.substr(comma + 1)))
    return std::nullopt;
  return std::make_pair(std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1)));
}

// The program and its arguments that start the engine.
inline std::vector<std::string> engine_command() {
  std::vector<std::string> words;
  if (const char* command = std::getenv("KESTRANE_ENGINE_COMMAND")) {
    std::istringstream in(command);
    for (std::string w; in >> w;) words.push_back(w);
  }
  if (words.empty()) words.push_back(KESTRANE_ENGINE_PATH);
  return words;
}

class EngineProcess {
 public:
  explicit EngineProcess(const std::vector<std::string>& command = engine_command()) {
    if (command.empty()) throw std::runtime_error("no engine command");
    // Built before the fork: the child only calls async-signal-safe functions.
    std::vector<char*> argv;
    for (const auto& w : command) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    signal(SIGPIPE, SIG_IGN);
  }

  ~EngineProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes a line ended by CR LF, as managers do.
  void send(const std::string& line) { send_raw(line + "\r\n"); }

  void send_raw(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t k = write(in_, text.data() + done, text.size() - done);
      if (k <= 0) return;  // the engine has gone; reads will tell
      done += size_t(k);
    }
  }

  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The next line without its line end, or nothing after the timeout or at
  // the end of the output.
  std::optional<std::string> read_line(int timeout_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || eof_) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t k = read(out_, chunk, sizeof(chunk));
      if (k <= 0)
        eof_ = true;
      else
        buffer_.append(chunk, size_t(k));
    }
  }

  // Reads lines until one satisfies pred; returns every line read, the
  // matching one last. Empty optional on timeout.
  std::optional<std::vector<std::string>> read_until(const std::function<bool(const std::string&)>& pred,
                                                     int timeout_ms = 10000) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      auto line = read_line(int(left));
      if (!line) return std::nullopt;
      lines.push_back(*line);
      if (pred(*line)) return lines;
    }
  }

  // The first line that does not begin with MESSAGE.
  std::optional<std::string> read_reply(int timeout_ms = 10000) {
    auto lines = read_until([](const std::string& l) { return l.rfind("MESSAGE", 0) != 0; }, timeout_ms);
    if (!lines) return std::nullopt;
    return lines->back();
  }

  // Lines that arrive within the quiet period (for checking that nothing
  // more is written).
  std::vector<std::string> drain(int quiet_ms = 300) {
    std::vector<std::string> lines;
    while (auto line = read_line(quiet_ms)) lines.push_back(*line);
    return lines;
  }

  // Exit status, or -1 when the process did not end within the timeout.
  int wait_exit(int timeout_ms = 10000) {
    if (status_ >= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      const pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
      }
      usleep(5000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int status_ = -1;
  bool eof_ = false;
  std::string buffer_;
};
