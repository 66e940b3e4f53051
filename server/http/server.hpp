// HTTP front door: one epoll thread accepts connections, reads and frames requests without
// blocking, enforces the read deadlines and connection caps, and writes replies; a fixed pool of
// workers runs App::handle on complete requests. Event streams live in the loop, so an open
// stream or an idle keep-alive connection costs a socket, never a thread. Limits come from
// App::config() (docs/server-limits.md).
#pragma once
#include <memory>
#include <string>

namespace corvex {
class App;
}

namespace corvex::http {

class HttpServer {
 public:
  HttpServer(App& app, bool log_requests);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Port 0 picks a free port. Returns the bound port, or -1.
  int bind(const std::string& host, int port);
  void run();   // serves until stop()
  void stop();  // from any thread

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises the soft limit on open files to the hard limit (every stream is a descriptor).
void raise_open_file_limit();

}  // namespace corvex::http
