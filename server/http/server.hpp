// HTTP front door: the only place that knows the HTTP library. It converts requests to ours,
// logs one line per request and streams long-lived replies.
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
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvex::http
