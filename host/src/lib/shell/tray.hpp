#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <libayatana-appindicator/app-indicator.h>

#include "gtk_compat.hpp"
#include "page_event_queue.hpp"
#include "tray_requests.hpp"

namespace tavrin {

// What the program's own tray items do beyond telling the page.
struct TrayActions {
  std::function<void()> open;               // shows and raises the window
  std::function<void()> quit;               // ends the program the way closing the window does
  std::function<void(bool)> shown_changed;  // a tray host took the icon, or let it go
};

// The program's icon in the desktop's tray, as a StatusNotifierItem with its menu exported over
// D-Bus. Its own items come first ("Open Tavrin Desktop", "Upload from clipboard", "Sync all jobs
// now", "Quit"), the page's after them. A tray host that appears later shows it then; without one
// nothing is shown and nothing fails. Main thread only.
class Tray {
 public:
  // Null when there is no session bus to put the icon on. `icon_dir` is where the program's own
  // icon is written for the tray host to read.
  static std::unique_ptr<Tray> start(const std::filesystem::path& icon_dir, TrayActions actions,
                                     PageEventQueue& events);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // Whether a tray host shows the icon now.
  bool shown_by_a_host() const { return connected_; }

  // The window's title: a sync's progress in it shows beside the icon, and the whole title is
  // the item's title, which tray hosts show on hover.
  void follow_window_title(const std::string& title);

  void set_page_items(std::vector<TrayMenuItem> items);
  void set_page_icon(std::optional<std::string> icon);
  void set_page_title(std::optional<std::string> title);
  void set_page_tooltip(std::optional<std::string> tooltip);
  void set_page_visible(bool visible);
  // Takes back everything the page set; the program's own icon and items stay.
  void remove_page_part();
  // {available, shown, visible, icon, title, tooltip, items}
  nlohmann::json page_state() const;

  // The window is hidden with the icon as the way back, so the icon is shown whatever the page set.
  void keep_shown(bool keep);

 private:
  Tray(TrayActions actions, PageEventQueue& events);
  void build_menu();
  void rebuild_page_items();
  void show_icon();
  void show_texts();
  void show_status();
  static void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer tray);

  TrayActions actions_;
  PageEventQueue& events_;
  std::string own_icon_;
  gtk::ObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_ = nullptr;  // owned by the indicator once set
  std::vector<GtkWidget*> page_widgets_;
  bool connected_ = false;
  bool keep_shown_ = false;
  std::string window_title_;
  std::vector<TrayMenuItem> page_items_;
  std::optional<std::string> page_icon_;
  std::optional<std::string> page_title_;
  std::optional<std::string> page_tooltip_;
  bool page_visible_ = true;
};

}  // namespace tavrin
