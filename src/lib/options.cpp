#include "lib/options.hpp"

#include <charconv>

#include <fmt/format.h>

#include "common/paths.hpp"
#include "common/web_port.hpp"
#include "db/seed.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/context/app_config.hpp"

namespace tavolyn::app {

std::string usage_text() {
  return fmt::format(
      "Usage: tavolyn [--data-dir DIR] [--serve [--port N]]\n"
      "       tavolyn --version | --help\n"
      "\n"
      "  --data-dir DIR  application data folder (default $XDG_DATA_HOME/tavolyn, else ~/.local/share/tavolyn)\n"
      "  --serve         serve the front end to a browser on 127.0.0.1 instead of opening a window\n"
      "  --port N        port of the browser host (default {})\n"
      "  --version       print the version and end\n"
      "  --help, -h      print this text and end\n"
      "\n"
      "Environment:\n"
      "  TAVOLYN_HOST_KEY             the browser host's key; without it a random one is drawn at each\n"
      "                               start and shown once, in the address on the line\n"
      "                               \"Browser host ready: open ...\"\n"
      "  TAVOLYN_DEMO_OWNER_PASSWORD  with the next two, the sign-in of the sample accounts that a new\n"
      "  TAVOLYN_DEMO_STAFF_PASSWORD  data folder starts with (owner, manager, kitchen1, bar1, waiter1,\n"
      "  TAVOLYN_DEMO_PINS            waiter2; six four-digit PINs in that order, comma-separated). Set all\n"
      "                               three or none: without them they are drawn at random and written\n"
      "                               to {} in the data folder, readable by its owner only\n"
      "  TAVOLYN_DISCOVERY=off        never announce this terminal or look for others on the local network\n"
      "  TAVOLYN_WEB_PORT             the port of the local web server that kitchen displays, handhelds\n"
      "                               and platform webhooks reach (default {})\n"
      "  TAVOLYN_LOG                  error, warn, info (default) or debug\n"
      "  TAVOLYN_FRONTEND_DIR         the front end the browser host serves (default frontend/dist of the\n"
      "                               source tree the program was built in)\n",
      shell::kDefaultBrowserHostPort, db::kDemoCredentialsFile, kDefaultWebPort);
}

std::string version_text() { return "Tavolyn " + shell::app_config().version + "\n"; }

Result<Options> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto need_value = [&](const char* name) -> Result<std::string> {
      if (i + 1 >= args.size()) return err(std::string("Missing value for ") + name);
      return args[++i];
    };
    if (a == "--data-dir") {
      o.data_dir = TRY(need_value("--data-dir"));
      if (o.data_dir.empty()) return err("Missing value for --data-dir");
    } else if (a == "--serve") {
      o.serve = true;
    } else if (a == "--port") {
      std::string v = TRY(need_value("--port"));
      unsigned port = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || p != v.data() + v.size() || port == 0 || port > 65535) {
        return err("Invalid port: " + v);
      }
      o.port = static_cast<std::uint16_t>(port);
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      return err("Unknown option: " + a);
    }
  }
  if (o.data_dir.empty()) o.data_dir = default_data_dir();
  return o;
}

}  // namespace tavolyn::app
