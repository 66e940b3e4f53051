// Notifications of one user in one enterprise, and their live stream.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::notifications {

struct NewNotification {
  std::string user_id;
  std::string title;
  std::string body;
  std::string severity = "info";  // info | warning | critical
  std::string category;           // e.g. supply, system
  std::string type;               // e.g. supply.download
  nlohmann::json data = nlohmann::json::object();
  // Set when a person wrote it (always to themselves); empty for the system's own notifications.
  std::string sender_id = {};
  std::string sender_name = {};
};

// Inside the caller's transaction; returns the stored notification as the page reads it.
nlohmann::json create(store::Connection& conn, const std::string& ent, const NewNotification& n, int64_t now_ms);
int64_t unread_count(store::Connection& conn, const std::string& ent, const std::string& user);
// After commit: the `notification` event and the new `unread` count to the user's open streams.
void publish(App& app, store::Connection& conn, const std::string& ent, const std::string& user,
             const nlohmann::json& notification);

}  // namespace corvex::notifications
