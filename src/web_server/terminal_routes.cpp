/*
 * Reads a joining terminal's request on the calling thread, then works out the answer either right
 * there or on the state's PIN worker, which completes the reply later.
 */
#include "web_server/terminal_routes.hpp"

#include "commands/setup/bootstrap_answer.hpp"
#include "web_server/serial_worker.hpp"

namespace tavolyn::web {

Router terminal_router(const std::shared_ptr<WebServerState>& state) {
  Router router;
  router.add(http::verb::post, "/bootstrap", [state](const Request& req, const RouteParams&) -> Reply {
    auto body = read_json_body<setup::BootstrapRequest>(req);
    if (auto* refused = std::get_if<Response>(&body)) return std::move(*refused);
    // Takes the read record and the peer's address by value, because it may run after the handler
    // has returned and req is gone.
    auto answer_of = [state, request = std::get<setup::BootstrapRequest>(std::move(body)),
                      requester = peer_address(req)] {
      auto answer = setup::answer_bootstrap(*state->db, state->services, request, requester,
                                            setup::BootstrapHost{state->local_ip});
      return json_reply(answer.status, std::move(answer.body));
    };
    // Without a worker the PIN check runs in place and holds up this thread.
    if (!state->pin_checks) return answer_of();
    return Deferred([state, answer_of = std::move(answer_of)](Answer answer) mutable {
      state->pin_checks->post(
          [answer_of = std::move(answer_of), answer = std::move(answer)] { answer(answer_of()); });
    });
  });
  return router;
}

}  // namespace tavolyn::web
