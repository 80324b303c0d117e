// A stand-in notification service for the desktop tests: it owns org.freedesktop.Notifications
// on the session bus it is given, prints "ready" once it does, then one JSON line per
// notification it receives ({"summary", "body", "desktopEntry"}), and claims plain-text bodies.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// GDBus checks incoming calls against these signatures before on_call runs, so the handler can
// unpack the arguments without testing their types.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

std::string json_text(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative where char is signed,
    // and would wrongly fall into the control range.
    const auto byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += *c;
    } else if (byte < 0x20) {
      // An escape takes six characters and the terminating zero, so eight bytes are enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // Raised before use, so the first notification gets identifier 1; zero is not a valid one in the
  // notification protocol.
  static guint32 next_id = 0;
  const std::string name = method;
  if (name == "GetCapabilities") {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "recorder", "tambry-tests", "1", "1.2"));
  } else if (name == "Notify") {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariant* hints = nullptr;
    // The null arguments skip values that are not recorded. The & strings point into parameters
    // and are not freed, while the @ value is a new reference that has to be released.
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr,
                  &hints, nullptr);
    // A failed lookup leaves the variable alone, so a missing hint is printed as an empty string.
    const gchar* entry = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    std::printf("{\"summary\":%s,\"body\":%s,\"desktopEntry\":%s}\n", json_text(summary).c_str(),
                json_text(body).c_str(), json_text(entry).c_str());
    // Output to a pipe is buffered, so without the flush a waiting reader would not see the line
    // yet.
    std::fflush(stdout);
    // Released only after printing, because entry points into this value.
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++next_id));
  } else {
    // CloseNotification lands here and gets an empty reply, so its caller does not wait for a
    // timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Static storage lets the callback below use the table without capturing it, which a lambda
  // passed as a C function pointer cannot do.
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        // Registered when the bus connects, before the name is requested. By the time ready is
        // printed, the object can already answer calls.
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr,
                                          nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      // The bus went away or another service holds the name: nothing more to record.
      [](GDBusConnection*, const gchar*, gpointer) { std::exit(1); }, node, nullptr);
  // Nothing quits this loop, so the process runs until the name is lost or it is stopped from
  // outside.
  g_main_loop_run(loop);
  return 0;
}
