/*
 * Shows the program's icon in the desktop's tray and keeps its menu, texts and visibility in step
 * with the window and the page. Setters store what they are given and then call the show or
 * rebuild method that works out the result from all stored state, so the page's wishes and the
 * program's own values stay apart and either can change alone. Clicks go out through TrayActions
 * or as events on the page's queue. Tray::start creates the indicator before anything else touches
 * it.
 */
#include "tray.hpp"

#include <system_error>
#include <utility>

#include "app_config.hpp"
#include "window_icon.hpp"

namespace tavrin {
namespace {

constexpr const char* kOwnIconName = "tavrin-desktop-tray";

// A GTK signal carries a single data pointer, so the closure is boxed here and handed over with
// the connection.
struct ItemClick {
  std::function<void()> act;
};

void on_item_activated(GtkMenuItem* /*item*/, gpointer data) {
  const auto& click = *static_cast<ItemClick*>(data);
  click.act();
}

GtkWidget* append_item(GtkWidget* menu, const std::string& text, bool enabled,
                       std::function<void()> act) {
  GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
  gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
  gtk::connect_owning(item, "activate", on_item_activated,
                      std::make_unique<ItemClick>(ItemClick{std::move(act)}));
  gtk_menu_shell_append(gtk::as_menu_shell(menu), item);
  gtk_widget_show(item);
  return item;
}

GtkWidget* append_separator(GtkWidget* menu) {
  GtkWidget* line = gtk_separator_menu_item_new();
  gtk_menu_shell_append(gtk::as_menu_shell(menu), line);
  gtk_widget_show(line);
  return line;
}

// The tray host reads the icon by name from a folder of ours: the program carries its icon
// within, and a build tree has no installed icon theme.
bool write_own_icon(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const auto& icon = window_icon();
  // The pixbuf wraps the icon's pixels without copying, hence no function to free them. A row is
  // four bytes a pixel: an icon 64 wide has rows of 256 bytes.
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                               icon.width * 4, nullptr, nullptr);
  const auto file = dir / (std::string(kOwnIconName) + ".png");
  // A folder that could not be created shows up here as a failed save, and start then falls back
  // to a stock icon name.
  return gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr) != FALSE;
}

bool has_session_bus() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  return bus != nullptr;
}

}  // namespace

std::unique_ptr<Tray> Tray::start(const std::filesystem::path& icon_dir, TrayActions actions,
                                  PageEventQueue& events) {
  if (!has_session_bus()) return nullptr;
  std::unique_ptr<Tray> tray(new Tray(std::move(actions), events));
  const std::string id(config::kPackageName);
  const bool own_icon = write_own_icon(icon_dir);
  tray->own_icon_ = own_icon ? kOwnIconName : "image-x-generic";
  // The methods called below all use the indicator, so it must exist first. The signal gets the
  // Tray's bare address, which stays valid when the unique_ptr is returned.
  tray->indicator_ = gtk::adopt(app_indicator_new(id.c_str(), tray->own_icon_.c_str(),
                                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (own_icon) app_indicator_set_icon_theme_path(tray->indicator_.get(), icon_dir.c_str());
  gtk::connect(tray->indicator_.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
               on_connection_changed, tray.get());
  tray->build_menu();
  tray->show_icon();
  tray->show_texts();
  tray->show_status();
  return tray;
}

Tray::Tray(TrayActions actions, PageEventQueue& events)
    : actions_(std::move(actions)), events_(events) {}

Tray::~Tray() {
  if (indicator_) {
    // Disconnected first, so that neither the status change nor a later signal from an indicator
    // someone else still holds can reach a destroyed Tray.
    g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  }
}

void Tray::on_connection_changed(AppIndicator* /*indicator*/, gboolean connected, gpointer tray) {
  auto& self = *static_cast<Tray*>(tray);
  self.connected_ = connected != FALSE;
  // This action may be left unset; `open` and `quit` are called without a test and must be given.
  if (self.actions_.shown_changed) self.actions_.shown_changed(self.connected_);
}

void Tray::build_menu() {
  menu_ = gtk_menu_new();
  append_item(menu_, "Open Tavrin Desktop", true, [this] { actions_.open(); });
  append_item(menu_, "Upload from clipboard", true, [this] {
    // The window is brought up before the page is told, so the upload starts in view.
    actions_.open();
    events_.push({{"event", "tray:upload_clipboard"}});
  });
  append_item(menu_, "Sync all jobs now", true, [this] {
    events_.push({{"event", "tray:sync_all"}});
  });
  append_item(menu_, "Quit", true, [this] { actions_.quit(); });
  app_indicator_set_menu(indicator_.get(), gtk::as_menu(menu_));
}

void Tray::rebuild_page_items() {
  // Only widgets recorded here are destroyed, which leaves the program's own items alone.
  // Destroying a widget also takes it out of the menu.
  for (GtkWidget* widget : page_widgets_) gtk_widget_destroy(widget);
  page_widgets_.clear();
  if (page_items_.empty()) return;
  // This separator divides the page's items from the program's and is recorded with them: two page
  // items make three widgets.
  page_widgets_.push_back(append_separator(menu_));
  for (const auto& item : page_items_) {
    if (item.separator) {
      page_widgets_.push_back(append_separator(menu_));
      continue;
    }
    // The id is copied into the click, so it does not depend on page_items_, which may be
    // replaced.
    page_widgets_.push_back(append_item(menu_, item.text, item.enabled, [this, id = item.id] {
      events_.push({{"event", "tray:item"}, {"id", id}});
    }));
  }
}

void Tray::show_icon() {
  const std::string& icon = page_icon_ ? *page_icon_ : own_icon_;
  const std::string description(config::kProductName);
  app_indicator_set_icon_full(indicator_.get(), icon.c_str(), description.c_str());
}

void Tray::show_texts() {
  const auto label = tray_label_for(window_title_, page_title_.value_or(""));
  app_indicator_set_label(indicator_.get(), label.c_str(), "");
  // The page's tooltip wins over the window's title, and the product's name stands in when the
  // result is empty. A tooltip that is set but empty therefore gives the product's name, not the
  // window's title.
  std::string title = page_tooltip_ ? *page_tooltip_ : window_title_;
  if (title.empty()) title = config::kProductName;
  app_indicator_set_title(indicator_.get(), title.c_str());
}

void Tray::show_status() {
  // The page can hide the icon only while keep_shown_ is off. Its wish stays stored and takes
  // effect again once keep_shown(false) is called.
  app_indicator_set_status(indicator_.get(), keep_shown_ || page_visible_
                                                 ? APP_INDICATOR_STATUS_ACTIVE
                                                 : APP_INDICATOR_STATUS_PASSIVE);
}

void Tray::follow_window_title(const std::string& title) {
  if (title == window_title_) return;
  window_title_ = title;
  show_texts();
}

void Tray::set_page_items(std::vector<TrayMenuItem> items) {
  page_items_ = std::move(items);
  rebuild_page_items();
}

void Tray::set_page_icon(std::optional<std::string> icon) {
  page_icon_ = std::move(icon);
  show_icon();
}

void Tray::set_page_title(std::optional<std::string> title) {
  page_title_ = std::move(title);
  show_texts();
}

void Tray::set_page_tooltip(std::optional<std::string> tooltip) {
  page_tooltip_ = std::move(tooltip);
  show_texts();
}

void Tray::set_page_visible(bool visible) {
  page_visible_ = visible;
  show_status();
}

void Tray::remove_page_part() {
  // Cleared before the rebuild, which reads this list; an empty one removes the old widgets and
  // adds no separator.
  page_items_.clear();
  rebuild_page_items();
  page_icon_.reset();
  page_title_.reset();
  page_tooltip_.reset();
  page_visible_ = true;
  show_icon();
  show_texts();
  show_status();
}

void Tray::keep_shown(bool keep) {
  keep_shown_ = keep;
  show_status();
}

nlohmann::json Tray::page_state() const {
  nlohmann::json items = nlohmann::json::array();
  for (const auto& item : page_items_) {
    if (item.separator) {
      items.push_back({{"separator", true}});
    } else {
      items.push_back({{"id", item.id}, {"text", item.text}, {"enabled", item.enabled}});
    }
  }
  auto or_null = [](const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
  };
  return {{"available", true},
          {"shown", connected_},
          {"visible", page_visible_},
          {"icon", or_null(page_icon_)},
          {"title", or_null(page_title_)},
          {"tooltip", or_null(page_tooltip_)},
          {"items", std::move(items)}};
}

}  // namespace tavrin
