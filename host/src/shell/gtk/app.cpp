// The window and what WebKitGTK needs of it: the tambry:// scheme, the policy on the page
// document, command calls carried to CommandBridge through WebKit's script messages and their
// replies, the bridge's hooks onto GLib's main loop, guards against outside navigation and
// outside file drops, and automation for WebKitWebDriver when a test asks for it.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bridge.hpp"
#include "page_interface.hpp"
#include "platform_gtk.hpp"
#include "shell.hpp"

namespace tambry::gtk {
namespace {

constexpr const char* kScheme = "tambry";
constexpr std::string_view kAppOrigin = "tambry://app/";

bool under_app_origin(const char* uri) {
  return uri && std::string_view(uri).rfind(kAppOrigin, 0) == 0;
}

// Runs `work` on the main loop; callable from any thread.
void on_main_loop(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct Host {
  const AppConfig* config = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<CommandBridge> bridge;
};

void answer(WebKitScriptMessageReply* reply, const Result<Json>& result) {
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  // The value only carries the JSON across to the page's process; any context can hold it.
  JSCContext* js = jsc_context_new();
  JSCValue* value = jsc_value_new_from_json(js, result->dump(-1, ' ', true).c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_object_unref(js);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (!under_app_origin(webkit_web_view_get_uri(host->view))) {
    webkit_script_message_reply_return_error_message(reply, "Only Tambry's own page can call its commands.");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, std::string(kUnreadableCall).c_str());
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  // The bridge may answer later, from the main loop: the reply is held until it has.
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 &webkit_script_message_reply_unref);
  host->bridge->receive(text, [held](const Result<Json>& result) { answer(held.get(), result); });
  g_free(text);
  return TRUE;
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!under_app_origin(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Only tambry://app/ is served.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto asset = serve_asset(*host->config->assets, webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = asset->body.size();
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  // Once headers are set the page sees only these, so Content-Type goes in as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (asset->content_type.rfind("text/html", 0) == 0) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                host->config->content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The view never leaves Tambry's own page: outside links go through open_external, and a file
// dropped from outside would otherwise navigate to file://.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !under_app_origin(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Drags from outside the application have no source widget; the page's own drags do.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// Runs `script` (an async function body whose result is a number or a JSON text) once the page
// has loaded, prints "<label> <result>" on standard output and ends the program: the start-up
// benchmarks read these lines.
void report_and_quit(WebKitWebView* view, const char* script, const char* label) {
  webkit_web_view_call_async_javascript_function(
      view, script, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        const char* name = static_cast<const char*>(data);
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          std::printf("%s %s\n", name, text);
          g_free(text);
        } else {
          std::printf("%s %.1f\n", name, value ? jsc_value_to_double(value) : -1.0);
        }
        std::fflush(stdout);
        if (value) g_object_unref(value);
        if (gtk_main_level() > 0) gtk_main_quit();
      },
      const_cast<char*>(label));
}

void report_first_paint(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Two animation frames after the load: the page has been painted at least once.
  report_and_quit(
      view,
      "return await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => "
      "done(performance.now()))));",
      "first-paint");
}

// The page marks each start-up step ("tambry:<step>", performance.now() times); once it marks the
// board usable and that frame is painted, the marks, the page's time origin and the number of
// card tiles drawn are reported as JSON.
void report_usable(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  report_and_quit(view, R"js(
    return await new Promise((done) => {
      const marks = () => Object.fromEntries(performance.getEntriesByType("mark")
        .filter((m) => m.name.startsWith("tambry:")).map((m) => [m.name.slice(7), m.startTime]));
      const read = () => {
        if (!("usable" in marks())) return void setTimeout(read, 4);
        requestAnimationFrame(() => requestAnimationFrame(() => done(JSON.stringify({
          origin: performance.timeOrigin, splashShown: window.__tambrySplashShownAt,
          painted: performance.now(), marks: marks(),
          cards: document.querySelectorAll(".task-card").length }))));
      };
      read();
    });)js",
                  "usable");
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                     return WEBKIT_WEB_VIEW(view);
                   }),
                   static_cast<Host*>(data)->view);
}

void set_window_icon(GtkWindow* window, const AssetTable& assets) {
  for (const auto& entry : assets.entries) {
    if (entry.path != "/assets/tambry-favicon-trimmed.png") continue;
    auto png = decompress_asset(assets, entry);
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    }
    g_object_unref(loader);
  }
}

// Page storage lives in the XDG data and cache directories of the application identifier.
WebKitWebContext* make_web_context(const AppConfig& config) {
  char* data = g_build_filename(g_get_user_data_dir(), config.app_identifier.c_str(), nullptr);
  char* cache = g_build_filename(g_get_user_cache_dir(), config.app_identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

// Setup: the update component needs nothing beyond its settings (each command builds its own
// updater); then the window and its view get an opaque black background so nothing white or
// grey shows before the first paint.
Status setup(Host& host) {
  if (!host.window) return ok_status();
  const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
  webkit_web_view_set_background_color(host.view, &black);
  GtkCssProvider* css = gtk_css_provider_new();
  GError* error = nullptr;
  const gboolean loaded =
      gtk_css_provider_load_from_data(css, "window { background-color: #000; }", -1, &error);
  if (loaded) {
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(host.window), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
  if (!loaded) {
    std::string text = error ? error->message : "the window background could not be set";
    g_clear_error(&error);
    return fail(text);
  }
  return ok_status();
}

}  // namespace

Status run_application(const AppConfig& config) {
  // The window's class is the application identifier, as in the desktop entry's StartupWMClass.
  g_set_prgname(config.app_identifier.c_str());
  gdk_set_program_class(config.app_identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  const bool automation = g_strcmp0(g_getenv("TAMBRY_AUTOMATION"), "1") == 0;

  Host host;
  host.config = &config;
  WebKitWebContext* context = make_web_context(config);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, never local: a local scheme breaks workers, fetch and import().
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(context, kScheme, &serve_scheme, &host, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"tambry://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(std::string(kPageInterfaceScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tambry", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::tambry", G_CALLBACK(on_script_message),
                   &host);

  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  host.view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                   content, "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &host);

  const WindowRecord& record = config.window;
  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(host.window);
  gtk_window_set_title(window, record.title.c_str());
  gtk_window_set_default_size(window, record.width, record.height);
  GdkGeometry minimum{};
  minimum.min_width = record.min_width;
  minimum.min_height = record.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, record.resizable);
  set_window_icon(window, *config.assets);
  gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));

  WindowHooks hooks{&on_main_loop,
                    [view = host.view](const std::string& script) {
                      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr);
                    },
                    [] {
                      if (gtk_main_level() > 0) gtk_main_quit();
                    }};
  host.bridge = std::make_unique<CommandBridge>(std::make_shared<GtkPlatform>(window, config.app_identifier),
                                                config.update, std::move(hooks));

  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(host.view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(host.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect_swapped(host.view, "close", G_CALLBACK(gtk_widget_destroy), host.window);
  g_signal_connect(host.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Host*>(data)->bridge->window_closed();
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   &host);
  if (g_strcmp0(g_getenv("TAMBRY_EXIT_AFTER_FIRST_PAINT"), "1") == 0) {
    g_signal_connect(host.view, "load-changed", G_CALLBACK(report_first_paint), nullptr);
  } else if (g_strcmp0(g_getenv("TAMBRY_EXIT_WHEN_USABLE"), "1") == 0) {
    g_signal_connect(host.view, "load-changed", G_CALLBACK(report_usable), nullptr);
  }

  if (auto status = setup(host); !status) return status;

  webkit_web_view_load_uri(host.view, (std::string(kAppOrigin) + record.start_path.substr(1)).c_str());
  gtk_widget_show_all(host.window);
  gtk_widget_grab_focus(GTK_WIDGET(host.view));
  gtk_main();

  host.bridge->window_closed();
  if (host.window && GTK_IS_WIDGET(host.window) && gtk_widget_get_realized(host.window)) {
    gtk_widget_destroy(host.window);
  }
  g_object_unref(context);
  return ok_status();
}

}  // namespace tambry::gtk
