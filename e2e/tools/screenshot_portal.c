// Test helper: the desktop's screenshot portal on the session bus, answering every Screenshot call
// with one fixed result. Usage: screenshot-portal URI   (answers with that file URI)
//                               screenshot-portal --cancel   (answers as a user who cancelled)
// Prints "ready" once it owns the name, and "interactive=<0|1>" for each call.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

// Answers screenshot requests on the session bus with a result fixed at start-up. main stores that
// result in answer_uri and asks for the bus name; on_bus registers the object, and the main loop
// then serves the calls. An answer takes two steps: on_call returns a request path at once, and
// send_response later emits the result as a signal on that path. A Pending carries the connection
// and path between the two.
static const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

// NULL stands for a cancelled request. main sets it before the loop runs, and send_response reads
// it for each answer.
static const char* answer_uri = NULL;

typedef struct {
  GDBusConnection* connection;
  char* path;
} Pending;

static gboolean send_response(gpointer data) {
  Pending* pending = data;
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
  if (answer_uri != NULL) {
    g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(answer_uri));
  }
  // Code 0 goes with the uri, code 1 with an empty dictionary. g_variant_new consumes the builder,
  // so it needs no clearing.
  g_dbus_connection_emit_signal(
      pending->connection, NULL, pending->path, "org.freedesktop.portal.Request", "Response",
      g_variant_new("(ua{sv})", answer_uri != NULL ? 0u : 1u, &results), NULL);
  g_free(pending->path);
  g_free(pending);
  return G_SOURCE_REMOVE;
}

static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)path, (void)interface, (void)method, (void)data;
  const char* parent = NULL;
  GVariant* options = NULL;
  g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
  const char* token = "t";
  // Without a handle_token, token keeps its default and the path ends in "/t". "&s" borrows from
  // options, so options is released only after the path is built.
  g_variant_lookup(options, "handle_token", "&s", &token);
  gboolean interactive = FALSE;
  g_variant_lookup(options, "interactive", "b", &interactive);
  printf("interactive=%d\n", interactive ? 1 : 0);
  fflush(stdout);
  // Drops the leading colon of the unique name and replaces its dots: sender ":1.42" with token
  // "abc" gives a path ending in "/1_42/abc".
  char* escaped = g_strdup(sender + 1);
  for (char* c = escaped; *c != '\0'; ++c) {
    if (*c == '.') *c = '_';
  }
  Pending* pending = g_new0(Pending, 1);
  pending->connection = connection;
  pending->path = g_strdup_printf("/org/freedesktop/portal/desktop/request/%s/%s", escaped, token);
  g_free(escaped);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", pending->path));
  g_variant_unref(options);
  // Queued after the reply, so the caller is sent the path before the signal on it.
  g_idle_add(send_response, pending);
}

static GVariant* on_get(GDBusConnection* connection, const char* sender, const char* path,
                        const char* interface, const char* property, GError** error,
                        gpointer data) {
  (void)connection, (void)sender, (void)path, (void)interface, (void)property, (void)error,
      (void)data;
  return g_variant_new_uint32(2);
}

static const GDBusInterfaceVTable kVTable = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection* connection, const char* name, gpointer data) {
  (void)name;
  // GDBus calls this before requesting the name, so the object is already registered when on_name
  // prints "ready".
  GDBusNodeInfo* info = data;
  g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                    info->interfaces[0], &kVTable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_lost(GDBusConnection* connection, const char* name, gpointer data) {
  (void)connection, (void)name, (void)data;
  fprintf(stderr, "screenshot-portal: could not own %s\n", name);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: screenshot-portal URI | --cancel\n");
    return 2;
  }
  if (strcmp(argv[1], "--cancel") != 0) answer_uri = argv[1];
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, on_lost, info, NULL);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  return 0;
}
