// The floor of the start-up benchmark: the least a WebKitGTK program does to show the same
// page (loaded from build/web on disk), reporting its first paint the same way the host does.
// With --stay the window stays open after its first paint (for the memory figure).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

namespace {

void on_painted(GObject* source, GAsyncResult* result, gpointer stay) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  std::printf("first-paint %.1f\n", value ? jsc_value_to_double(value) : -1.0);
  std::fflush(stdout);
  if (value) g_object_unref(value);
  if (!stay) gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer stay) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view,
      "return await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => "
      "done(performance.now()))));",
      -1, nullptr, nullptr, nullptr, nullptr, &on_painted, stay);
}

}  // namespace

int main(int argc, char** argv) {
  const bool stay = argc == 3 && std::string_view(argv[2]) == "--stay";
  if (argc < 2 || argc > 3 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: tambry-bench-minimal <build/web/index.html> [--stay] (needs a display)\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), stay ? window : nullptr);
  char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
