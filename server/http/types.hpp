// The server's own request/reply types; handlers never see the HTTP library, so the whole API
// can be driven in-process by tests.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvex::sse {
class Subscription;
}

namespace corvex::http {

using nlohmann::json;

struct UploadedFile {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct Request {
  std::string method;
  std::string path;  // without the query
  std::multimap<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::vector<UploadedFile> files;
  std::string remote_addr;  // the peer's address as the socket reports it; empty in-process

  std::string header(const std::string& lower_name) const;
  std::optional<std::string> query_value(const std::string& key) const;
  const UploadedFile* file(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // An event stream: `body` is sent first, then every event of the subscription as it arrives,
  // until the subscription closes or the client goes away.
  std::shared_ptr<sse::Subscription> events;

  static Response json_body(const json& value, int status = 200);
  static Response raw_json(std::string body, int status = 200);
  static Response no_content();
  static Response error(int status, const std::string& message);
  static Response redirect(const std::string& location);
  static Response html(std::string body, int status = 200);
};

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] inline void fail(int status, const std::string& message) { throw HttpError(status, message); }

}  // namespace corvex::http
