/*
 * Builds the client that fits a platform and hands its ownership to the caller. One transport is
 * made first and moved into whichever client the switch picks; Zomato and Swiggy share
 * PartnerClient and differ in the description passed, while UrbanPiper has a class of its own.
 */
#include "commands/aggregator/platform_clients.hpp"

#include <utility>

#include "commands/aggregator/swiggy_client.hpp"
#include "commands/aggregator/urbanpiper_client.hpp"
#include "commands/aggregator/zomato_client.hpp"

namespace tavolyn::aggregator {

std::unique_ptr<models::AggregatorPlatform> new_platform_client(models::Platform platform,
                                                                models::AggregatorCredentials credentials,
                                                                const net::HttpClient& http,
                                                                const commands::Clock& clock, const RetryPause& pause,
                                                                AggregatorHttpConfig config) {
  AggregatorHttpClient transport(platform, config, http, clock, pause);
  switch (platform) {
    case models::Platform::Zomato:
      // PartnerClient keeps a reference to the description, so what zomato_api() returns has to
      // live as long as the client.
      return std::make_unique<PartnerClient>(zomato_api(), std::move(credentials), std::move(transport),
                                             zomato_base_url(), kDefaultPrepTimeMins);
    case models::Platform::Swiggy:
      return std::make_unique<PartnerClient>(swiggy_api(), std::move(credentials), std::move(transport),
                                             swiggy_base_url(), kDefaultPrepTimeMins);
    case models::Platform::UrbanPiper:
      return std::make_unique<UrbanPiperClient>(std::move(credentials), std::move(transport), urbanpiper_base_url(),
                                                kDefaultPrepTimeMins);
  }
  // Reached only by a value outside the cases above; the caller then gets a null pointer instead
  // of a client.
  return nullptr;
}

}  // namespace tavolyn::aggregator
