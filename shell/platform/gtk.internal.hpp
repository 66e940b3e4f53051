// Private state of the GTK backend shared between its files.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform.hpp"

namespace corvex::platform {

struct Window::Impl {
  ~Impl();
  std::string label;
  GtkWindow* window = nullptr;
  std::optional<std::pair<int, int>> last_position;
  std::vector<std::function<void()>> moved_handlers;
  std::vector<std::function<void()>> scale_handlers;
  std::vector<std::function<void()>> closed_handlers;
};

}  // namespace corvex::platform
