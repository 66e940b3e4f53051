#include "http/server.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "common/text.hpp"
#include "http/app.hpp"

namespace corvex::http {

namespace {
thread_local std::chrono::steady_clock::time_point t_request_start{};
}

struct HttpServer::Impl {
  App& app;
  bool log;
  httplib::Server server;

  Impl(App& a, bool l) : app(a), log(l) {
    // Event streams hold a worker each; leave plenty for ordinary calls beside them.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_payload_max_length(app.config().max_upload_body);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      t_request_start = std::chrono::steady_clock::now();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // Replies the library makes itself (413 over the size limit, 400 on a broken request) still
    // carry a JSON `message`.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty() || res.status < 400) return httplib::Server::HandlerResponse::Unhandled;
      std::string msg = res.status == 413 ? "请求体过大" : "请求无效";
      res.set_content("{\"message\":\"" + msg + "\",\"status\":" + std::to_string(res.status) + "}",
                      "application/json; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }));
    if (log) {
      server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Method, path (never the query: event streams carry the token there), status, time.
        auto start = t_request_start;
        t_request_start = {};
        if (start == std::chrono::steady_clock::time_point{}) {
          std::fprintf(stderr, "%s %s %d -\n", req.method.c_str(), req.path.c_str(), res.status);
        } else {
          double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), req.path.c_str(), res.status, ms);
        }
      });
    }
  }

  void serve(const httplib::Request& hreq, httplib::Response& hres) {
    Request req;
    req.method = hreq.method == "HEAD" ? "GET" : hreq.method;
    req.path = hreq.path;
    req.remote_addr = hreq.remote_addr;
    for (const auto& [k, v] : hreq.params) req.query.emplace(k, v);
    for (const auto& [k, v] : hreq.headers) req.headers[ascii_lower(k)] = v;
    if (hreq.is_multipart_form_data()) {
      for (const auto& [name, f] : hreq.files) req.files.push_back(UploadedFile{f.name, f.filename, f.content_type, f.content});
    } else {
      req.body = hreq.body;
    }
    Response res = app.handle(req);
    hres.status = res.status;
    for (const auto& [k, v] : res.headers) hres.set_header(k, v);
    if (res.stream) {
      auto stream = res.stream;
      hres.set_header("Cache-Control", "no-cache");
      hres.set_header("X-Accel-Buffering", "no");
      hres.set_chunked_content_provider(res.content_type, [stream](size_t, httplib::DataSink& sink) {
        StreamWriter write = [&sink](std::string_view text) { return sink.write(text.data(), text.size()); };
        if (!stream(write)) {
          sink.done();
        }
        return true;
      });
    } else if (res.status != 204) {
      hres.set_content(std::move(res.body), res.content_type);
    }
  }
};

HttpServer::HttpServer(App& app, bool log_requests) : impl_(std::make_unique<Impl>(app, log_requests)) {}
HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) return impl_->server.bind_to_any_port(host);
  return impl_->server.bind_to_port(host, port) ? port : -1;
}

void HttpServer::run() { impl_->server.listen_after_bind(); }
void HttpServer::stop() {
  if (impl_) impl_->server.stop();
}

}  // namespace corvex::http
