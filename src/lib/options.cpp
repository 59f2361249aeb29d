#include "lib/options.hpp"

#include <charconv>

#include "common/paths.hpp"

namespace tavolyn::app {

std::string usage_text() {
  return "Usage: tavolyn [--data-dir DIR] [--serve [--port N]]\n"
         "  --data-dir DIR  application data folder (default $XDG_DATA_HOME/tavolyn)\n"
         "  --serve         serve the front end to a browser on 127.0.0.1 instead of opening a window\n"
         "  --port N        port of the browser host\n";
}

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
    } else {
      return err("Unknown option: " + a);
    }
  }
  if (o.data_dir.empty()) o.data_dir = default_data_dir();
  return o;
}

}  // namespace tavolyn::app
