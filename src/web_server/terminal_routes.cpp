#include "web_server/terminal_routes.hpp"

#include "commands/setup/bootstrap_answer.hpp"

namespace tavolyn::web {

Router terminal_router(const std::shared_ptr<WebServerState>& state) {
  Router router;
  router.add(http::verb::post, "/bootstrap", [state](const Request& req, const RouteParams&) -> Reply {
    auto body = read_json_body<setup::BootstrapRequest>(req);
    if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
    auto answer = setup::answer_bootstrap(*state->db, state->services, std::get<setup::BootstrapRequest>(body),
                                          peer_address(req), setup::BootstrapHost{state->local_ip, &state->sync_token});
    return json_reply(answer.status, std::move(answer.body));
  });
  return router;
}

}  // namespace tavolyn::web
