// Asynchronous exports ("/supply/download-reports"): a job is queued by the page and run by one
// background thread, which writes a CSV file into the database and marks the job done or failed.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::downloads {

struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  // Typed cells instead of `rows`: the file is then an .xlsx workbook of one sheet named `sheet`.
  std::vector<std::vector<nlohmann::json>> cells;
  std::string sheet;
};

// Produces the data of one export type for one enterprise (job: the job record, for its options
// such as `shopId`).
using Exporter = std::function<Table(store::Connection&, const std::string& ent, const nlohmann::json& job)>;

// CSV as the page builds it: byte-order mark, every cell quoted, quotes doubled, LF line ends.
std::string to_csv(const Table& table);

class Worker {
 public:
  explicit Worker(App& app) : app_(app) {}
  ~Worker() { stop(); }
  void register_exporter(const std::string& ftype, Exporter fn);
  bool has_exporter(const std::string& ftype) const { return exporters_.count(ftype) != 0; }
  void start();
  void stop();
  void wake();
  // Runs queued jobs on the calling thread until none is left (tests and the worker loop).
  int run_pending();

 private:
  bool run_one();
  void loop();

  App& app_;
  std::map<std::string, Exporter> exporters_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool woken_ = false;
};

// Lets an area export one of its engine resources: the listed fields, in order, under the given
// column titles.
Exporter export_resource(App& app, const std::string& resource,
                         std::vector<std::pair<std::string, std::string>> field_titles);

}  // namespace corvex::downloads
