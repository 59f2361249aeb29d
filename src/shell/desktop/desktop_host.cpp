#include "shell/desktop/desktop_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "common/log.hpp"
#include "shell/context/frontend_assets.hpp"

namespace tavolyn::embedded {
extern const std::string_view desktop_bridge_js;
}

namespace tavolyn::shell {
namespace {

auto logger() { return log::get("tavolyn_lib::shell::desktop"); }

constexpr const char* kMessageHandler = "tavolyn";
constexpr std::string_view kLabelPlaceholder = "__TAVOLYN_WINDOW_LABEL__";

std::string js_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '<': out += "\\u003c"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Runs a std::function on the default main context (the window thread).
void post_to_window_thread(std::function<void()> f) {
  auto* boxed = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A window's address inside the front end. The page file itself opens at
// "/": that is the address the page's router serves, while at "/index.html"
// it would match no route and show nothing.
std::string page_url(std::string_view url) {
  std::string path(url);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/index.html") path = "/";
  return std::string(kDesktopOrigin) + path;
}

bool is_local_page(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kDesktopOrigin) + "/");
}

// The string member `name` of a JavaScript object, if it is one.
std::optional<std::string> string_member(JSCValue* object, const char* name) {
  if (!jsc_value_object_has_property(object, name)) return std::nullopt;
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

}  // namespace

std::string desktop_bridge_script(std::string_view window_label) {
  std::string script(embedded::desktop_bridge_js);
  auto at = script.find(kLabelPlaceholder);
  if (at != std::string::npos) script.replace(at, kLabelPlaceholder.size(), js_string(window_label));
  return script;
}

struct DesktopWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  DesktopHost::State* host = nullptr;
};

struct DesktopHost::State {
  const ApplicationContext* context = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::vector<std::unique_ptr<DesktopWindow>> windows;  // window thread only
  bool running = false;
  bool quitting = false;
  std::optional<std::string> ready_error;

  std::mutex target_mutex;
  FrontendTarget target;                                                  // guarded by target_mutex
  std::deque<std::pair<FrontendCall, FrontendResponder>> waiting_calls;  // guarded by target_mutex

  DesktopWindow* find(std::string_view label) {
    for (auto& w : windows) {
      if (w->label == label && w->window != nullptr) return w.get();
    }
    return nullptr;
  }

  void quit() {
    if (quitting) return;
    quitting = true;
    if (running) gtk_main_quit();
  }
};

namespace {

// One call's answer, owed to the page exactly once. Dropped unanswered, it
// answers with an error of its own.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (!answered_) send(false, "\"The call ended without an answer\"");
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(bool ok, std::string json) {
    answered_ = true;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    if (reply == nullptr) return;
    std::string text = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"value\":" + json + "}";
    post_to_window_thread([reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

void deliver_call(DesktopHost::State* state, FrontendCall call, FrontendResponder responder) {
  FrontendTarget target;
  {
    std::lock_guard lock(state->target_mutex);
    if (!state->target) {
      state->waiting_calls.emplace_back(std::move(call), std::move(responder));
      return;
    }
    target = state->target;
  }
  target(std::move(call), std::move(responder));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<DesktopWindow*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  FrontendResponder responder = [pending](FrontendReply r) { pending->send(r.ok, std::move(r.json)); };

  auto name = jsc_value_is_object(value) ? string_member(value, "cmd") : std::nullopt;
  if (!name) {
    responder(FrontendReply{false, "\"Malformed call\""});
    return TRUE;
  }
  // Only our own pages may call anything at all; navigation elsewhere is
  // refused, so this holds unless a page is being replaced right now.
  if (!is_local_page(webkit_web_view_get_uri(window->view))) {
    std::string text = "\"" + not_allowed_text(*name) + "\"";
    responder(FrontendReply{false, text});
    return TRUE;
  }
  FrontendCall call;
  call.name = *name;
  call.window_label = window->label;
  // Each window is a caller of its own, as each has its own event loop in the front end.
  call.caller = window->label == "main" ? 1 : 2;
  if (auto bytes = string_member(value, "bytes")) {
    gsize size = 0;
    guchar* decoded = g_base64_decode(bytes->c_str(), &size);
    call.raw_bytes = true;
    call.body.assign(reinterpret_cast<const char*>(decoded), size);
    g_free(decoded);
  } else {
    call.body = string_member(value, "json").value_or("{}");
  }
  deliver_call(window->host, std::move(call), std::move(responder));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links with target "_blank" and window.open: the page may not open
    // windows or hand addresses to the system's programs.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_local_page(uri) && std::string_view(uri ? uri : "") != "about:blank") {
      logger()->warn("Refused navigation away from the front end to {}", uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<DesktopHost::State*>(data);
  auto response = serve_front_end_request(*state->context->assets, state->context->config.content_security_policy,
                                           webkit_uri_scheme_request_get_uri(request), kDesktopOrigin);
  std::string content_type = "application/octet-stream";
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type") content_type = value;
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<DesktopWindow*>(data);
  // Closing any window, the expo station's included, ends the program.
  log::get("tavolyn_lib")->info("Window close requested, shutting down application");
  window->host->quit();
  return TRUE;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<DesktopWindow*>(data);
  window->window = nullptr;
  window->view = nullptr;
  DesktopHost::State* state = window->host;
  for (auto& w : state->windows) {
    if (w->window != nullptr) return;
  }
  state->quit();  // the last window is gone
}

}  // namespace

DesktopHost::DesktopHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

DesktopHost::~DesktopHost() {
  for (auto& w : state_->windows) {
    if (w->window != nullptr) gtk_widget_destroy(w->window);
  }
  if (state_->web_context != nullptr) g_object_unref(state_->web_context);
}

Result<std::unique_ptr<DesktopHost>> DesktopHost::create(const ApplicationContext& context,
                                                         std::filesystem::path webview_data_dir) {
  if (!gtk_init_check(nullptr, nullptr)) return err("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  auto state = std::make_unique<State>();
  state->context = &context;
  std::string data_dir = (webview_data_dir / "data").string();
  std::string cache_dir = (webview_data_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                  "base-cache-directory", cache_dir.c_str(), nullptr);
  state->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kDesktopScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kDesktopScheme.data());
  webkit_web_context_register_uri_scheme(state->web_context, kDesktopScheme.data(), on_scheme_request, state.get(),
                                         nullptr);
  return std::unique_ptr<DesktopHost>(new DesktopHost(std::move(state)));
}

WindowFit fit_to_work_area(int width, int height, int min_width, int min_height, int area_width, int area_height) {
  WindowFit fit;
  fit.width = std::max(std::min(width, area_width), min_width);
  fit.height = std::max(std::min(height, area_height), min_height);
  fit.maximize = width > area_width || height > area_height;
  return fit;
}

Status DesktopHost::create_windows() {
  State* state = state_.get();
  for (const auto& settings : state->context->config.windows) {
    if (!settings.created_at_start) continue;
    auto window = std::make_unique<DesktopWindow>();
    window->label = settings.label;
    window->host = state;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string allow = std::string(kDesktopOrigin) + "/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    std::string source = desktop_bridge_script(settings.label);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::tavolyn", G_CALLBACK(on_script_message),
                     window.get());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state->web_context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    WebKitSettings* web_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    webkit_settings_set_enable_javascript(web_settings, settings.javascript_disabled ? FALSE : TRUE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window.get());

    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(top), settings.title.c_str());
    // A small screen gets a window that fits it, not one whose right side and foot are off it.
    GdkRectangle area{0, 0, static_cast<int>(settings.width), static_cast<int>(settings.height)};
    if (GdkDisplay* display = gdk_display_get_default()) {
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
    }
    WindowFit fit = fit_to_work_area(static_cast<int>(settings.width), static_cast<int>(settings.height),
                                     static_cast<int>(settings.min_width.value_or(0)),
                                     static_cast<int>(settings.min_height.value_or(0)), area.width, area.height);
    gtk_window_set_default_size(GTK_WINDOW(top), fit.width, fit.height);
    if (fit.maximize && settings.resizable) gtk_window_maximize(GTK_WINDOW(top));
    if (settings.min_width || settings.min_height) {
      GdkGeometry geometry{};
      geometry.min_width = static_cast<int>(settings.min_width.value_or(0));
      geometry.min_height = static_cast<int>(settings.min_height.value_or(0));
      gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (settings.centered) gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(top), settings.resizable);
    gtk_window_set_decorated(GTK_WINDOW(top), settings.decorations);
    gtk_window_set_deletable(GTK_WINDOW(top), settings.closable);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(top), settings.skip_taskbar);
    gtk_window_set_keep_above(GTK_WINDOW(top), settings.always_on_top);
    gtk_window_set_accept_focus(GTK_WINDOW(top), settings.focusable);
    gtk_window_set_focus_on_map(GTK_WINDOW(top), settings.focused);
    gtk_window_set_role(GTK_WINDOW(top), settings.label.c_str());
    gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(view));
    g_signal_connect(top, "delete-event", G_CALLBACK(on_delete_event), window.get());
    g_signal_connect(top, "destroy", G_CALLBACK(on_window_destroyed), window.get());

    window->window = top;
    window->view = view;
    webkit_web_view_load_uri(view, page_url(settings.url).c_str());
    if (settings.visible) gtk_widget_show_all(top);
    else gtk_widget_show(GTK_WIDGET(view));
    state->windows.push_back(std::move(window));
  }
  return {};
}

void DesktopHost::set_target(FrontendTarget target) {
  std::deque<std::pair<FrontendCall, FrontendResponder>> waiting;
  {
    std::lock_guard lock(state_->target_mutex);
    state_->target = target;
    waiting.swap(state_->waiting_calls);
  }
  for (auto& [call, responder] : waiting) target(std::move(call), std::move(responder));
}

void DesktopHost::push_event(std::shared_ptr<const std::string> message) {
  State* state = state_.get();
  post_to_window_thread([state, message = std::move(message)] {
    std::string script = "window.__TAVOLYN_DELIVER__ && window.__TAVOLYN_DELIVER__(" + *message + ");";
    for (auto& w : state->windows) {
      if (w->view == nullptr || !is_local_page(webkit_web_view_get_uri(w->view))) continue;
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
}

void DesktopHost::quit() {
  on_window_thread([state = state_.get()] { state->quit(); });
}

Status DesktopHost::run(std::function<Status()> on_ready) {
  State* state = state_.get();
  auto* ready = new std::function<Status()>(std::move(on_ready));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* pair = static_cast<std::pair<State*, std::function<Status()>*>*>(data);
        auto status = (*pair->second)();
        if (!status) {
          pair->first->ready_error = status.error();
          pair->first->quit();
        }
        return G_SOURCE_REMOVE;
      },
      new std::pair<State*, std::function<Status()>*>(state, ready),
      [](gpointer data) {
        auto* pair = static_cast<std::pair<State*, std::function<Status()>*>*>(data);
        delete pair->second;
        delete pair;
      });
  // An interrupt or a termination request ends the program as a close would.
  auto on_signal = [](gpointer data) -> gboolean {
    log::get("tavolyn_lib")->info("Termination requested, shutting down application");
    static_cast<State*>(data)->quit();
    return G_SOURCE_CONTINUE;
  };
  guint sigint = g_unix_signal_add(SIGINT, on_signal, state);
  guint sigterm = g_unix_signal_add(SIGTERM, on_signal, state);
  state->running = true;
  if (!state->quitting) gtk_main();
  g_source_remove(sigint);
  g_source_remove(sigterm);
  state->running = false;
  // The clean-up before exit: the windows and their web views go first.
  for (auto& w : state->windows) {
    if (w->window != nullptr) {
      GtkWidget* top = w->window;
      g_signal_handlers_disconnect_by_data(top, w.get());
      w->window = nullptr;
      w->view = nullptr;
      gtk_widget_destroy(top);
    }
  }
  if (state->ready_error) return err(*state->ready_error);
  return {};
}

void DesktopHost::on_window_thread(std::function<void()> f) { post_to_window_thread(std::move(f)); }

namespace {

std::string window_not_found(std::string_view label) { return "Window not found: " + std::string(label); }

}  // namespace

void DesktopHost::is_visible(std::string label, std::function<void(Result<bool>)> done) {
  State* state = state_.get();
  post_to_window_thread([state, label = std::move(label), done = std::move(done)] {
    auto* w = state->find(label);
    if (w == nullptr) return done(err(window_not_found(label)));
    done(static_cast<bool>(gtk_widget_get_visible(w->window)));
  });
}

void DesktopHost::show(std::string label, std::function<void(Status)> done) {
  change_window(std::move(label), std::move(done), [](GtkWidget* w) { gtk_widget_show_all(w); });
}

void DesktopHost::hide(std::string label, std::function<void(Status)> done) {
  change_window(std::move(label), std::move(done), [](GtkWidget* w) { gtk_widget_hide(w); });
}

void DesktopHost::set_focus(std::string label, std::function<void(Status)> done) {
  change_window(std::move(label), std::move(done), [](GtkWidget* w) { gtk_window_present(GTK_WINDOW(w)); });
}

void DesktopHost::destroy(std::string label, std::function<void(Status)> done) {
  // Answered before the change: the page that asked goes away with its window.
  change_window(std::move(label), std::move(done), [](GtkWidget* w) { gtk_widget_destroy(w); }, true);
}

void DesktopHost::change_window(std::string label, std::function<void(Status)> done,
                                std::function<void(GtkWidget*)> change, bool answer_first) {
  State* state = state_.get();
  post_to_window_thread([state, label = std::move(label), done = std::move(done), change = std::move(change),
                         answer_first] {
    auto* w = state->find(label);
    if (w == nullptr) return done(err(window_not_found(label)));
    if (answer_first) done({});
    change(w->window);
    if (!answer_first) done({});
  });
}

namespace {

using TextDone = std::function<void(Result<std::string>)>;

// Why an asynchronous WebKit call gave nothing: its error's message, or `fallback`.
std::string failure(GError*& error, const char* fallback) {
  std::string cause = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return cause;
}

void on_page_result(GObject* object, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TextDone> done(static_cast<TextDone*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (value == nullptr) return (*done)(err(failure(error, "the page gave no answer")));
  char* text = jsc_value_to_string(value);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  g_object_unref(value);
  (*done)(std::move(out));
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void on_snapshot(GObject* object, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TextDone> done(static_cast<TextDone*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
  if (surface == nullptr) return (*done)(err(failure(error, "no snapshot")));
  std::string png;
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_png, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return (*done)(err(std::string(cairo_status_to_string(status))));
  (*done)(std::move(png));
}

}  // namespace

void DesktopHost::run_in_page(std::string label, std::string function_body,
                              std::function<void(Result<std::string>)> done) {
  State* state = state_.get();
  post_to_window_thread([state, label = std::move(label), body = std::move(function_body), done = std::move(done)] {
    auto* w = state->find(label);
    if (w == nullptr) return done(err(window_not_found(label)));
    webkit_web_view_call_async_javascript_function(w->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_page_result, new TextDone(done));
  });
}

void DesktopHost::snapshot(std::string label, std::function<void(Result<std::string>)> done) {
  State* state = state_.get();
  post_to_window_thread([state, label = std::move(label), done = std::move(done)] {
    auto* w = state->find(label);
    if (w == nullptr) return done(err(window_not_found(label)));
    webkit_web_view_get_snapshot(w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, new TextDone(done));
  });
}

namespace {

struct DialogJob {
  GtkFileChooserNative* dialog = nullptr;
  DialogResult done;
};

void on_dialog_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* it = files; it != nullptr; it = it->next) {
      paths.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
  }
  auto done = std::move(job->done);
  g_object_unref(job->dialog);
  delete job;
  done(std::move(paths));
}

}  // namespace

void DesktopHost::open_dialog(std::string label, DialogRequest request, DialogResult done) {
  State* state = state_.get();
  post_to_window_thread([state, label = std::move(label), request = std::move(request), done = std::move(done)] {
    auto* w = state->find(label);
    GtkWindow* parent = w != nullptr ? GTK_WINDOW(w->window) : nullptr;
    GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = request.title.value_or(request.save ? "Save File" : "Open");
    auto* job = new DialogJob;
    job->done = done;
    job->dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(job->dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.save);
    if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (request.default_path) {
      std::filesystem::path p(*request.default_path);
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (request.save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
    g_signal_connect(job->dialog, "response", G_CALLBACK(on_dialog_response), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(job->dialog));
  });
}

}  // namespace tavolyn::shell
