#pragma once
// A platform's client built for the event processor, which keeps one per
// platform for the program's life: over the given transport and with the
// given pause between attempts (the processor's, cut short when it stops),
// at the base URL the deployment set (TAVOLYN_ZOMATO_BASE_URL, ...) or the
// platform's own, with the HTTP settings given (the defaults unless told)
// and the default preparation time.
//
// `http`, `clock` and `pause` must outlive the client.

#include <memory>

#include "commands/aggregator/aggregator_http.hpp"
#include "commands/kit/services.hpp"
#include "models/aggregator/platform.hpp"
#include "net/http_client.hpp"

namespace tavolyn::aggregator {

std::unique_ptr<models::AggregatorPlatform> new_platform_client(models::Platform platform,
                                                                models::AggregatorCredentials credentials,
                                                                const net::HttpClient& http,
                                                                const commands::Clock& clock, const RetryPause& pause,
                                                                AggregatorHttpConfig config = {});

}  // namespace tavolyn::aggregator
