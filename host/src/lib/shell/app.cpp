#include "app.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app_config.hpp"
#include "app_events.hpp"
#include "app_paths.hpp"
#include "automation.hpp"
#include "bridge_protocol.hpp"
#include "command_bridge.hpp"
#include "desktop_options.hpp"
#include "file_chooser.hpp"
#include "generated_context.hpp"
#include "main_window.hpp"
#include "message_dialog.hpp"
#include "page_dialogs.hpp"
#include "page_files.hpp"
#include "page_scheme.hpp"
#include "platform_commands.hpp"
#include "services.hpp"
#include "sync_state.hpp"
#ifdef TAVRIN_STARTUP_PROBE
#include "startup_probe.hpp"
#endif

namespace tavrin {
namespace {

// While the page has a question for closing (a sync is running), the window stays until the user
// says yes; one question at a time.
struct CloseGuard {
  BridgeHost* bridge = nullptr;
  bool asking = false;
  bool confirmed = false;
};

struct Shell {
  bool automation = false;
  bool start_in_tray = false;  // started by the autostart entry with the tray option
  bool quitting = false;       // the tray's "Quit": closing ends the program, whatever the options
  Result<std::filesystem::path> data_dir = fail("not resolved");
  gtk::ObjectPtr<WebKitWebContext> context;
  gtk::ObjectPtr<WebKitUserContentManager> content;
  WebKitWebView* view = nullptr;
  // Declared before the bridge, so that they go after it.
  CommandRegistry registry;
  std::unique_ptr<Services> services;
  BridgeHost bridge;
  CloseGuard close_guard;
};

gtk::ObjectPtr<WebKitWebContext> make_web_context(const Result<std::filesystem::path>& data_dir) {
  if (!data_dir) return gtk::adopt(webkit_web_context_new());
  // Our own directory keeps local storage independent of the executable's name.
  const auto web_data = data_dir.value() / "webview";
  g_autoptr(WebKitWebsiteDataManager) manager = gtk::new_object<WebKitWebsiteDataManager>(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", web_data.c_str(),
      "base-cache-directory", (web_data / "cache").c_str());
  return gtk::adopt(webkit_web_context_new_with_website_data_manager(manager));
}

// Runs once, right after the window exists and before the page can call a command.
void setup(Shell& shell) {
  if (!shell.data_dir) {
    std::fprintf(stderr, "Failed to get app data dir: %s\n", shell.data_dir.error().c_str());
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): fatal start-up error
  }
  std::error_code ignored;
  std::filesystem::create_directories(shell.data_dir.value(), ignored);
  shell.services = std::make_unique<Services>(SyncState::open(shell.data_dir.value()),
                                              shell.data_dir.value() / "stores");
  register_core_commands(shell.registry, *shell.services);
  register_shell_commands(shell.registry, shell.bridge);
#ifdef TAVRIN_AUTOMATION
  if (shell.automation) register_automation_commands(shell.registry, *shell.services);
#endif
  install_app_events(shell.bridge, shell.services->events());
  shell.bridge.services = shell.services.get();
  shell.bridge.registry = &shell.registry;
  if (auto autostart = autostart_entry_file(system_path_environment(), config::kIdentifier)) {
    shell.services->desktop_options().configure(shell.data_dir.value() / "desktop-options.json",
                                                autostart.value(), shell.bridge.program.string());
  }
}

// A new document has no way to hear of the sync runs the one before started, nor to stop them:
// they stop with it, the way its own requests do; so does the question it had for closing.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto& bridge = *static_cast<BridgeHost*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  bridge.close_question.clear();
  if (bridge.services != nullptr) {
    bridge.services->upload_runs().stop_all();
    bridge.services->events().forget_page_listeners();
    bridge.services->resources().clear();
  }
}

gboolean on_delete_event(GtkWidget* window, GdkEvent* /*event*/, gpointer data) {
  auto& guard = *static_cast<CloseGuard*>(data);
  if (guard.confirmed || guard.bridge->close_question.empty()) return FALSE;
  if (guard.asking) return TRUE;
  // Another dialog is open: that one is answered first, and the window stays.
  auto hold = guard.bridge->dialogs.try_open();
  if (!hold) return TRUE;
  guard.asking = true;
  ask_before_closing(gtk::as_window(window), guard.bridge->close_question,
                     [&guard, window, hold = std::move(*hold)](bool close) mutable {
                       hold.release();
                       guard.asking = false;
                       if (!close) return;
                       guard.confirmed = true;
                       gtk_window_close(gtk::as_window(window));
                     });
  return TRUE;
}

void on_window_destroyed(GtkWidget* /*window*/, gpointer data) {
  auto& bridge = *static_cast<BridgeHost*>(data);
  bridge.tray.reset();
  stop_command_bridge(bridge);
}

void on_window_title_changed(GtkWindow* window, GParamSpec* /*property*/, gpointer data) {
  auto& bridge = *static_cast<BridgeHost*>(data);
  const char* title = gtk_window_get_title(window);
  if (bridge.tray) bridge.tray->follow_window_title(title != nullptr ? title : "");
}

void show_window(Shell& shell) {
  GtkWindow* window = shell.bridge.window;
  gtk_widget_show(gtk::as_widget(window));
  gtk_window_present(window);
  if (shell.bridge.tray) shell.bridge.tray->keep_shown(false);
}

void hide_in_tray(Shell& shell) {
  gtk_widget_hide(gtk::as_widget(shell.bridge.window));
  shell.bridge.tray->keep_shown(true);
}

bool keeps_running_in_tray(const Shell& shell) {
  return !shell.quitting && shell.services != nullptr && shell.bridge.tray &&
         shell.bridge.tray->shown_by_a_host() &&
         shell.services->desktop_options().current().keep_in_tray;
}

// Closing hides the window while it can come back from the tray, and a sync goes on without
// asking; without a tray to show the icon the window closes as always, so the program can never
// be left running out of reach. Runs before the question for closing.
gboolean on_delete_to_tray(GtkWidget* /*window*/, GdkEvent* /*event*/, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!keeps_running_in_tray(shell)) return FALSE;
  hide_in_tray(shell);
  return TRUE;
}

// The tray's "Quit" closes the window the way its close button does, so the same questions are
// asked first; the window is shown for them.
void quit_from_tray(Shell& shell) {
  shell.quitting = true;
  show_window(shell);
  gtk_window_close(shell.bridge.window);
}

// A start from the autostart entry waits hidden for the tray host to show the icon; when none
// has by then, the window comes up, since nothing else would bring it.
constexpr guint kTrayHostWaitSeconds = 5;

gboolean show_unless_in_tray(gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!keeps_running_in_tray(shell) && shell.bridge.window != nullptr && !shell.bridge.closed) {
    show_window(shell);
  }
  return G_SOURCE_REMOVE;
}

void start_tray(Shell& shell, GtkWindow* window) {
  if (!shell.data_dir) return;
  TrayActions actions{
      [&shell] {
        shell.quitting = false;  // a question the quit asked may have been answered no
        show_window(shell);
      },
      [&shell] { quit_from_tray(shell); },
      [&shell](bool shown) {
        if (shell.services != nullptr) shell.services->desktop_options().set_tray_shown(shown);
        // The icon went with its host: the hidden window is the only way left to the program.
        if (!shown && !gtk_widget_get_visible(gtk::as_widget(shell.bridge.window))) {
          show_window(shell);
        }
      },
  };
  shell.bridge.tray = Tray::start(shell.data_dir.value() / "tray-icons", std::move(actions),
                                  shell.bridge.page_events);
  gtk::connect(window, "notify::title", on_window_title_changed, &shell.bridge);
  on_window_title_changed(window, nullptr, &shell.bridge);
  if (shell.start_in_tray && shell.bridge.tray &&
      shell.services->desktop_options().current().keep_in_tray) {
    hide_in_tray(shell);
    g_timeout_add_seconds(kTrayHostWaitSeconds, show_unless_in_tray, &shell);
  }
}

void on_activate(GtkApplication* app, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.view != nullptr) return;

  shell.data_dir = app_data_dir(system_path_environment(), config::kIdentifier);
  shell.context = make_web_context(shell.data_dir);
  register_page_scheme(shell.context.get());
  if (shell.automation) allow_automation(shell.context.get(), &shell.view);

  shell.content = gtk::adopt(webkit_user_content_manager_new());
  shell.bridge.secret = make_bridge_secret();
  if (g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr)) {
    shell.bridge.program = program;
  }
  install_command_bridge(shell.content.get(), shell.bridge);

  // GTK's start-up derived the X11 class from the program name with a capital first letter;
  // the window takes the class it has when it is created.
  gdk_set_program_class(g_get_prgname());
  const auto window =
      create_main_window(app, shell.context.get(), shell.content.get(), shell.automation);
  shell.view = window.view;
#ifdef TAVRIN_STARTUP_PROBE
  install_startup_probe(window.view, shell.content.get());
#endif
  shell.bridge.view = window.view;
  shell.bridge.window = window.window;
  install_file_input_chooser(window.view, window.window, shell.bridge.dialogs);
  install_page_dialogs(window.view, window.window, shell.bridge.dialogs);
  gtk::connect(window.view, "load-changed", on_load_changed, &shell.bridge);
  // From here on the page can receive no answer; commands still queued are not started.
  gtk::connect(window.window, "destroy", on_window_destroyed, &shell.bridge);
  shell.close_guard.bridge = &shell.bridge;
  gtk::connect(window.window, "delete-event", on_delete_to_tray, &shell);
  gtk::connect(window.window, "delete-event", on_delete_event, &shell.close_guard);
  if (shell.automation) {
    gtk::connect_swapped(window.view, "close", gtk_widget_destroy, window.window);
  }
  setup(shell);
  start_tray(shell, window.window);
}

// The command line (uploads, --help, --version) lives in a program of its own beside this one,
// which starts without the web view's libraries; it takes over this process, so that a running
// window is left alone and the caller sees its output and exit status as ours.
int hand_over_to_command_line(char** argv) {
  std::string helper = "tavrin-desktop-upload";
  if (g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr)) {
    helper = (std::filesystem::path(program).parent_path() / helper).string();
  }
  execv(helper.c_str(), argv);
  std::fprintf(stderr, "%s: cannot start %s: %s\n", std::string(config::kPackageName).c_str(),
               helper.c_str(), g_strerror(errno));
  return 1;
}

}  // namespace

int run(int argc, char** argv) {
  Shell shell;
  // The window takes no options but the autostart entry's, which starts it in the tray (and, in
  // test builds, --automation); any other argument is for the command line.
  const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument(arguments[i]);
    if (argument == kStartInTrayArgument) {
      shell.start_in_tray = true;
#ifdef TAVRIN_AUTOMATION
    } else if (argument == "--automation") {
      shell.automation = true;
#endif
    } else {
      return hand_over_to_command_line(argv);
    }
  }

  if (auto checked = check_generated_context(compiled_page()); !checked) {
    std::fprintf(stderr, "The generated context failed during creation: %s\n",
                 checked.error().c_str());
    return 101;
  }

  // The identifier gives the application its session-bus connection, which notifications travel
  // over; several copies may still run side by side.
  const std::string identifier(config::kIdentifier);
  // Docks find the desktop entry (named after the identifier, with the identifier as its
  // StartupWMClass) from the window's Wayland app id or X11 class; both follow the program name.
  g_set_prgname(identifier.c_str());
  g_autoptr(GtkApplication) app = gtk_application_new(
      g_application_id_is_valid(identifier.c_str()) ? identifier.c_str() : nullptr,
      G_APPLICATION_NON_UNIQUE);
  gtk::connect(app, "activate", on_activate, &shell);
  // The window takes no arguments, so GApplication is given none to parse.
  const int status = g_application_run(gtk::as_application(app), 0, nullptr);
  // Commands still running use the state, which goes with `shell`.
  close_command_bridge(shell.bridge);
  return status != 0 ? status : shell.bridge.exit_status;
}

}  // namespace tavrin
