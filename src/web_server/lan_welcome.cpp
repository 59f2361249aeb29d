#include "web_server/lan_welcome.hpp"

#include <string>

namespace tavolyn::web {
namespace {

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The page's text; `base` is "http://host" (escaped), or empty when the
// request named no host (the addresses are then given from the root).
std::string page_text(const std::string& base) {
  const std::string& shown = base;
  std::string page = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Tavolyn: kitchen displays and handhelds</title>
<style>
body{font-family:system-ui,sans-serif;margin:0;padding:1.25rem;line-height:1.5;color:#111;background:#f8fafc}
main{max-width:44rem;margin:0 auto}
h1{font-size:1.6rem;margin:0 0 .5rem}
h2{font-size:1.2rem;margin:0 0 .25rem}
section{background:#fff;border:1px solid #d4d4d8;border-radius:.5rem;padding:1rem;margin:1rem 0}
code{background:#f1f5f9;padding:.1rem .3rem;border-radius:.25rem;word-break:break-all}
a.open{display:inline-block;margin-top:.5rem;padding:.75rem 1.25rem;background:#0f172a;color:#fff;border-radius:.5rem;text-decoration:none;font-weight:600}
</style>
</head>
<body>
<main>
<h1>Tavolyn kitchen displays and handhelds</h1>
<p>This address belongs to the restaurant's main terminal. It serves the kitchen displays and the waiters' handheld app. Billing is done on the terminal itself, not here.</p>
<section id="kds">
<h2>Kitchen display</h2>
<p>On the kitchen screen, open <code>)";
  page += shown + "/kds</code>. Sign in with a kitchen, manager or owner account, by PIN or password. "
                  "A screen for one station opens at <code>" +
          shown + "/kds/&lt;station&gt;</code>, the food pass at <code>" + shown + "/kds?mode=expo</code>.</p>\n";
  page += R"(<a class="open" href="/kds">Open the kitchen display</a>
</section>
<section id="handheld">
<h2>Waiters' handheld app</h2>
<p>The handheld app is installed on the waiter's phone; it is not a web page. In the app, set the server address to <code>)";
  page += (shown.empty() ? std::string("this terminal's address and port") : shown) +
          "</code>. It reaches this terminal at <code>" + shown +
          "/api/captain</code>. Waiters sign in there with their username and their PIN or password; owner, "
          "manager, captain and waiter accounts may.</p>\n";
  page += R"(</section>
</main>
</body>
</html>
)";
  return page;
}

}  // namespace

bool is_lan_welcome_path(std::string_view path) {
  return path == "/" || path == "/captain" || path == "/captain/" || path == "/handheld" || path == "/handheld/";
}

Response lan_welcome_page(const Request& req, std::optional<std::string_view> host) {
  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    Response res{http::status::method_not_allowed, req.version()};
    res.set(http::field::allow, "GET,HEAD");
    res.prepare_payload();
    return res;
  }
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, "text/html; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'");
  res.set("X-Content-Type-Options", "nosniff");
  std::string body = page_text(host && !host->empty() ? "http://" + html_escaped(*host) : std::string());
  if (req.method() == http::verb::head) {
    res.content_length(body.size());
  } else {
    res.body() = std::move(body);
    res.prepare_payload();
  }
  return res;
}

}  // namespace tavolyn::web
