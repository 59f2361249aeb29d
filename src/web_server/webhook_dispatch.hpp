#pragma once
// What an authenticated webhook says, applied: the body is read as the
// platform's record for its event (Zomato names it in the body's
// "event_type", UrbanPiper in its header), made platform-neutral by the
// landed mappers, and booked as an order or applied as a status or rider
// change under the server's database lock. The events that the work
// announces go out after the lock is let go, before the reply.
//
// Replies: 200 with success true once stored or applied ("Order received
// successfully" with "orderId" and "orderNumber", "Cancellation received",
// "Status update received", "Status change received", "Rider update
// received"); a body that is not the event's record 400 "Invalid <what>
// payload: " + the reader's text; a failed booking or update "Failed to
// process <what>: " + the error's display text, 500 when the fault is ours
// or the platform's configuration (Internal, PlatformNotConfigured,
// PlatformDisabled: the platform sends it again, and a redelivery books
// nothing twice) and 400 otherwise (a refusal, an order never stored).

#include <string_view>

#include "web_server/http.hpp"
#include "web_server/state.hpp"
#include "web_server/webhook_routes.hpp"

namespace tavolyn::web {

Response dispatch_zomato_webhook(WebServerState& state, std::string_view body);
Response dispatch_urbanpiper_webhook(WebServerState& state, std::string_view body, UrbanPiperEventType type);

}  // namespace tavolyn::web
