// Starts the real server executable for black-box tests.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace corvex::testing {

int free_port();
std::string make_temp_dir(const std::string& name);
std::string read_text(const std::string& path);

class ServerProcess {
 public:
  // env: extra "NAME=value" entries; CORVEX_* variables of the test's own environment are dropped.
  ServerProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log_path);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool wait_ready(int port, int timeout_ms = 10000);
  void signal(int sig);
  int wait_exit();  // exit code, or 128 + signal
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace corvex::testing
