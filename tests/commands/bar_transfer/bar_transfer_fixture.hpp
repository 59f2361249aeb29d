#pragma once
// The bar transfer link on a real database, driven through the command
// table, with a stand-in warehouse system on loopback: a real HTTP server
// that answers the transfer API's requests as the test scripts them.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../bar/bar_fixture.hpp"
#include "keys/keys.hpp"
#include "testing/loopback_http_server.hpp"

namespace tavolyn::testing {

class NoCredentials final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

// The warehouse system's stand-in. Transfer pages are kept by the since_id
// they answer; other requests go to `answer`. Every request is kept.
class StandInWarehouse {
 public:
  using Request = LoopbackHttpServer::Request;
  using Response = LoopbackHttpServer::Response;

  StandInWarehouse()
      : server_([this](const Request& req, const std::string&) {
          std::lock_guard lock(mutex_);
          const std::string target(req.target());
          if (answer_) return answer_(req);
          auto at = target.find("since_id=");
          if (at != std::string::npos) {
            const std::string since = target.substr(at + 9, target.find('&', at) - at - 9);
            if (auto page = pages_.find(since); page != pages_.end()) return LoopbackHttpServer::answer(200, page->second);
          }
          return LoopbackHttpServer::answer(200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})");
        }) {}

  std::string url() const { return server_.origin() + "/api/bar_transfers.php"; }
  void page(std::int64_t since_id, const std::string& body) {
    std::lock_guard lock(mutex_);
    pages_[std::to_string(since_id)] = body;
  }
  void answer_with(std::function<Response(const Request&)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.emplace_back(r.target());
    return out;
  }
  std::vector<Request> requests() const { return server_.requests(); }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> pages_;        // guarded by mutex_
  std::function<Response(const Request&)> answer_;  // guarded by mutex_
  LoopbackHttpServer server_;
};

// JSON of one transfer line and one transfer, as the warehouse sends them.
inline std::string transfer_item(std::int64_t id, const std::string& name, int size, double mrp, int qty,
                                 const std::string& brand = "null") {
  return R"({"item_id":)" + std::to_string(id) + R"(,"item_name":")" + name + R"(","item_barcode":null,"item_size":)" +
         std::to_string(size) + R"(,"item_mrp":)" + std::to_string(mrp) + R"(,"brand_name":)" + brand +
         R"(,"item_qty":)" + std::to_string(qty) + R"(,"item_value":0})";
}
inline std::string transfer(std::int64_t id, const std::vector<std::string>& items, const std::string& date = "2025-03-14") {
  std::string list;
  for (const auto& i : items) list += (list.empty() ? "" : ",") + i;
  return R"({"transfer_id":)" + std::to_string(id) + R"(,"transfer_date":")" + date +
         R"(","transfer_time":"10:00:00","from_warehouse_name":"Main","to_warehouse_name":"Bar","items":[)" + list +
         "]}";
}
inline std::string transfer_page(const std::vector<std::string>& transfers, bool has_more, std::int64_t last_id) {
  std::string list;
  for (const auto& t : transfers) list += (list.empty() ? "" : ",") + t;
  return R"({"success":true,"transfers":[)" + list + R"(],"has_more":)" + (has_more ? "true" : "false") +
         R"(,"last_id":)" + std::to_string(last_id) + "}";
}

class BarTransferTest : public BarTest {
 protected:
  void SetUp() override {
    BarTest::SetUp();
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    ctx_.services.keys = &keys_;
    // The runtime holds its own copy of the context: make it again with the keys.
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    set_now("2025-03-14 20:00:00");
    owner_ = session_for(kOwnerId);  // opened on the clock just set
  }

  // The link pointed at the stand-in, with a key stored as typed.
  void link_to_warehouse() {
    exec("UPDATE bar_transfer_config SET api_url = '" + warehouse_.url() + "', api_key = 'wh-key-1' WHERE id = 'default'");
  }
  void map_item(std::int64_t php_item_id, const std::string& stock_item, const std::string& size = "750") {
    exec("INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_size, local_stock_item_id, "
         "auto_created, last_synced_at) VALUES ('map-" + std::to_string(php_item_id) + "', " +
         std::to_string(php_item_id) + ", 'Item " + std::to_string(php_item_id) + "', '" + size + "', '" + stock_item +
         "', 0, '2025-01-01 00:00:00')");
  }

  NoCredentials store_;
  crypto::KeyCustody keys_{store_};
  StandInWarehouse warehouse_;
};

}  // namespace tavolyn::testing
