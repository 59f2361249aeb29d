#pragma once
// A terminal of the previous release of the sync messages (release 1,
// sync/messages/release.hpp) as it speaks on the link, for the road tests of
// tills of two releases side by side. What it sends is what that release
// sent, as recorded from its program in the lab (older_release/link.jsonl:
// the link between its primary and a client, every text frame both ways),
// and it reads what it is sent as that release read it:
//
//   - its handshake tells no release: its client_connect, or as the primary
//     its log_position, carries the keys the recording shows, no more;
//   - every announcement its commands make takes the next number of its own
//     log, and so does a whole copy of each order a command named, sent
//     after them ("order_records", every row of the order);
//   - it knows the first 37 message types: a text of another type is
//     refused as that release refused it ("unknown variant"), and counted;
//   - its reader requires what that release's required (read_as_older): a
//     message short of a key, or holding null where every recorded message
//     of its type held a value, is refused whole and counted, as is an
//     order's copy with a row short of such a key; and it passes over the
//     keys this release added, as that release passed over a key it did not
//     know (kAddedCopyKeys, kAddedRowKeys);
//   - it writes what it sends as that release wrote it (as_older_text):
//     the payload's keys the recording shows and no others, and in an
//     order's copy every list, empty or not, and every row whole;
//   - it applies the numbered changes of each origin in their order, once,
//     asking for what is missing (log_request); a copy of an order only when
//     it carries the order's own row (one without is passed over);
//   - as a client, once per link it asks for every origin's changes after
//     its cursors (taken from the primary's heads when it has none), sends
//     again its own that the primary lacks, and answers each heartbeat;
//   - as the primary, it stores each client's changes in their turn (asking
//     the client again for what is missing), applies them and passes them
//     on to its other clients, answers a request for changes from its log,
//     and beats every second;
//   - apart from its primary (go_apart), it keeps each numbered
//     announcement that found no link in its offline queue as well, as that
//     release did;
//   - leaving its folder, it writes its log as that release kept it, in a
//     file of its own beside the database ("sync_log.db": sync_log and
//     sync_cursors), and its queue ("queue.db").
// Its rows are made by this release's commands (a Till that announces to
// it) on a database of this release's schema, and what it receives is
// applied by the same merge of whole copies.
//
// Threads: its links run on a thread of its own, which also applies what
// arrives; the commands run on the caller's. State shared by both is behind
// one mutex.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "db/sqlite.hpp"
#include "relay_testing.hpp"
#include "sync/websocket_link.hpp"

namespace tavolyn::sync::testing {

// What the previous release said on the link, as recorded.
class OlderRecording {
 public:
  struct Frame {
    std::string dir;  // "c2s" (its client), "s2c" (its primary), "note"
    std::string text;
  };

  static const OlderRecording& get() {
    static const OlderRecording recording = load();
    return recording;
  }

  const std::vector<Frame>& frames() const { return frames_; }
  // The keys of a payload of `type` as it wrote them (empty: not recorded).
  const std::set<std::string>& payload_keys(std::string_view type) const {
    static const std::set<std::string> none;
    auto at = payload_keys_.find(std::string(type));
    return at == payload_keys_.end() ? none : at->second;
  }
  // The keys that every recorded payload of `type` carried with a value:
  // what that release's reader required of it.
  const std::set<std::string>& required_keys(std::string_view type) const {
    static const std::set<std::string> none;
    auto at = required_.find(std::string(type));
    return at == required_.end() ? none : at->second;
  }
  // The keys of a record in each list of its whole copies ("orders", "orderItems", ...).
  const std::map<std::string, std::set<std::string>>& copy_keys() const { return copy_keys_; }
  // Of each list of its copies, the keys that every recorded row carried
  // with a value: what its reader required of a row.
  const std::map<std::string, std::set<std::string>>& required_row_keys() const { return required_rows_; }
  // The recorded client's handshake, presenting `token` instead of the lab's.
  std::string hello_with(const std::string& token) const {
    for (const auto& f : frames_) {
      if (f.dir != "c2s") continue;
      auto tree = json::parse(f.text);
      if (!tree || !tree->is_object()) continue;
      auto* payload = tree->find("payload");
      auto* type = payload ? payload->find("type") : nullptr;
      if (!type || !type->is_string() || type->as_string() != "client_connect") continue;
      if (auto* presented = payload->find("authToken")) *presented = json::Value(token);
      return json::to_json(*tree);
    }
    return {};
  }
  // The payloads its client sent after the note `note`, up to the next note, as "type" or "type#" when numbered.
  std::vector<std::string> sent_after(std::string_view note, std::string_view dir = "c2s") const {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& f : frames_) {
      if (f.dir == "note") {
        in = f.text == note;
        continue;
      }
      if (!in || f.dir != dir) continue;
      auto tree = json::parse(f.text);
      if (!tree || !tree->is_object()) continue;
      const auto* payload = tree->find("payload");
      const auto* type = payload ? payload->find("type") : nullptr;
      if (!type || !type->is_string()) continue;
      out.push_back(type->as_string() + (tree->find("seq") ? "#" : ""));
    }
    return out;
  }

 private:
  static OlderRecording load() {
    // CTest names the source folder; run by hand, from the checkout or its build folder.
    const char* root = std::getenv("TAVOLYN_TEST_SOURCE_DIR");
    std::string path;
    std::ifstream in;
    for (const std::string& folder : {root ? std::string(root) : std::string(), std::string("."), std::string("..")}) {
      if (folder.empty()) continue;
      path = folder + "/tests/sync/older_release/link.jsonl";
      in.open(path);
      if (in) break;
    }
    if (!in) throw std::runtime_error("no recording of the previous release at " + path);
    OlderRecording r;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      auto tree = json::parse(line);
      if (!tree || !tree->is_object()) throw std::runtime_error("unreadable recording line: " + line);
      const auto* dir = tree->find("dir");
      const auto* text = tree->find("text");
      if (!dir || !text || !dir->is_string() || !text->is_string()) continue;
      r.frames_.push_back(Frame{dir->as_string(), text->as_string()});
      if (dir->as_string() != "note") r.note_keys(text->as_string());
    }
    return r;
  }
  // The keys of `record` that hold a value.
  static std::set<std::string> valued(const json::Value& record) {
    std::set<std::string> keys;
    for (const auto& m : record.as_object()) {
      if (!m.value.is_null()) keys.insert(m.key);
    }
    return keys;
  }
  static void keep_common(std::map<std::string, std::set<std::string>>& by, const std::string& name,
                          std::set<std::string> keys) {
    auto [at, first] = by.try_emplace(name, keys);
    if (!first) std::erase_if(at->second, [&](const std::string& k) { return !keys.contains(k); });
  }
  void note_keys(const std::string& text) {
    auto tree = json::parse(text);
    if (!tree || !tree->is_object()) return;
    const auto* payload = tree->find("payload");
    if (!payload || !payload->is_object()) return;
    const auto* type = payload->find("type");
    if (!type || !type->is_string()) return;
    auto& keys = payload_keys_[type->as_string()];
    for (const auto& m : payload->as_object()) keys.insert(m.key);
    keep_common(required_, type->as_string(), valued(*payload));
    if (type->as_string() != "order_records") return;
    for (const auto& m : payload->as_object()) {
      if (!m.value.is_array()) continue;
      for (const auto& row : m.value.as_array()) {
        if (!row.is_object()) continue;
        auto& record = copy_keys_[m.key];
        for (const auto& k : row.as_object()) record.insert(k.key);
        keep_common(required_rows_, m.key, valued(row));
      }
    }
  }

  std::vector<Frame> frames_;
  std::map<std::string, std::set<std::string>> payload_keys_;
  std::map<std::string, std::set<std::string>> required_;
  std::map<std::string, std::set<std::string>> copy_keys_;
  std::map<std::string, std::set<std::string>> required_rows_;
};

// What this release added to an order's copy and its rows, which the
// previous one neither wrote nor read (taken from that release's records):
// its reader passed over a key it did not know.
inline const std::set<std::string> kAddedCopyKeys = {"billedDigest", "orderColumns", "lineColumns", "taxRowColumns"};
inline const std::map<std::string, std::set<std::string>> kAddedRowKeys = {{"payments", {"terminalId"}},
                                                                           {"orderCancellations", {"creditNoteId"}}};

// The rows of `list` in an order's copy as that release held them: only the
// keys it knew (those the recording shows of the list, where it shows the
// list, less what this release added).
inline void keep_older_row_keys(const std::string& list, json::Value& row) {
  if (!row.is_object()) return;
  const auto& recorded = OlderRecording::get().copy_keys();
  auto shown = recorded.find(list);
  auto added = kAddedRowKeys.find(list);
  std::erase_if(row.as_object(), [&](const json::Member& m) {
    if (shown != recorded.end() && !shown->second.contains(m.key)) return true;
    return added != kAddedRowKeys.end() && added->second.contains(m.key);
  });
}

// What the previous release's reader made of a text it was sent.
struct OlderReading {
  enum class Outcome { read, unknown_variant, refused };
  Outcome outcome = Outcome::refused;
  std::optional<SyncMessage> message;  // when read: without the keys it passed over
  std::string why;                     // when not
};

inline OlderReading read_as_older(const std::string& text) {
  OlderReading out;
  auto tree = json::parse(text);
  json::Value* payload = tree && tree->is_object() ? tree->find("payload") : nullptr;
  const json::Value* type = payload && payload->is_object() ? payload->find("type") : nullptr;
  if (!type || !type->is_string()) {
    out.why = "no payload type";
    return out;
  }
  const std::string name = type->as_string();
  if (std::find(kSyncTypeNames.begin(), kSyncTypeNames.begin() + kFirstReleaseTypeCount, name) ==
      kSyncTypeNames.begin() + kFirstReleaseTypeCount) {
    out.outcome = OlderReading::Outcome::unknown_variant;
    out.why = "unknown variant `" + name + "`";
    return out;
  }
  const auto& recording = OlderRecording::get();
  for (const auto& key : recording.required_keys(name)) {
    const json::Value* v = payload->find(key);
    if (!v || v->is_null()) {
      out.why = name + ": missing field `" + key + "`";
      return out;
    }
  }
  if (name == "order_records") {
    for (const auto& [list, keys] : recording.required_row_keys()) {
      const json::Value* rows = payload->find(list);
      if (!rows || !rows->is_array()) continue;
      for (const auto& row : rows->as_array()) {
        if (!row.is_object()) continue;
        for (const auto& key : keys) {
          const json::Value* v = row.find(key);
          if (!v || v->is_null()) {
            out.why = name + ": " + list + ": missing field `" + key + "`";
            return out;
          }
        }
      }
    }
    std::erase_if(payload->as_object(), [](const json::Member& m) { return kAddedCopyKeys.contains(m.key); });
    for (auto& m : payload->as_object()) {
      if (!m.value.is_array()) continue;
      for (auto& row : m.value.as_array()) keep_older_row_keys(m.key, row);
    }
  }
  auto message = deserialize_sync_message(json::to_json(*tree));
  if (!message) {
    out.why = message.error();
    return out;
  }
  out.outcome = OlderReading::Outcome::read;
  out.message = std::move(*message);
  return out;
}

// `message` as the previous release wrote it: the keys of its payload that
// the recording shows that release writing, no others; an order's copy with
// each of its lists, empty or not, and each row whole (null where it holds
// no value), without what this release added.
inline std::string as_older_text(const SyncMessage& message) {
  std::string text = serialize_sync_message(message);
  const std::string_view type = message_type_name(message);
  const auto& recording = OlderRecording::get();
  const auto& keys = recording.payload_keys(type);
  if (keys.empty()) return text;
  // An order's copy from the tree form, whose rows are whole: this
  // release's text names the copy's order once, where that release named it
  // in every row.
  auto tree = type == "order_records" ? Result<json::Value>(json::to_value(message)) : json::parse(text);
  if (!tree) return text;
  auto* payload = tree->find("payload");
  if (!payload || !payload->is_object()) return text;
  if (type != "order_records") {
    std::erase_if(payload->as_object(), [&](const json::Member& m) { return !keys.contains(m.key); });
    return json::to_json(*tree);
  }
  std::erase_if(payload->as_object(), [](const json::Member& m) { return kAddedCopyKeys.contains(m.key); });
  for (const auto& [list, row_keys] : recording.copy_keys()) {
    if (!payload->find(list)) payload->as_object().push_back(json::Member{list, json::Array{}});
    for (auto& row : payload->find(list)->as_array()) {
      for (const auto& key : row_keys) {
        if (row.is_object() && !row.find(key)) row.as_object().push_back(json::Member{key, nullptr});
      }
    }
  }
  for (const auto& key : recording.required_keys(type)) {
    if (!payload->find(key)) payload->as_object().push_back(json::Member{key, json::Array{}});
  }
  for (auto& m : payload->as_object()) {
    if (!m.value.is_array()) continue;
    for (auto& row : m.value.as_array()) keep_older_row_keys(m.key, row);
  }
  return json::to_json(*tree);
}

class OlderTerminal {
  using tcp = boost::asio::ip::tcp;

 public:
  enum class Role { client, primary };

  // A client that links to the primary on 127.0.0.1:`port`, or the primary
  // listening there (0: a port of the system's, see port()).
  OlderTerminal(std::string id, Role role, std::uint16_t port)
      : id_(std::move(id)),
        role_(role),
        port_(port),
        till_(std::make_unique<Till>(id_, role == Role::primary ? db::TerminalRole::Primary : db::TerminalRole::Client,
                                     port, kRelayToken, nullptr, /*change_log=*/false)) {
    till_->announce_to(announced_);
    if (role_ == Role::primary) {
      acceptor_.emplace(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
      port_ = acceptor_->local_endpoint().port();
      boost::asio::co_spawn(io_, accept_loop(), boost::asio::detached);
      boost::asio::co_spawn(io_, beat(), boost::asio::detached);
    } else {
      boost::asio::co_spawn(io_, link_loop(), boost::asio::detached);
    }
    thread_ = std::thread([this] { io_.run(); });
  }
  ~OlderTerminal() { stop(); }
  OlderTerminal(const OlderTerminal&) = delete;
  OlderTerminal& operator=(const OlderTerminal&) = delete;

  const std::string& id() const { return id_; }
  std::uint16_t port() const { return port_; }
  Till& till() { return *till_; }
  db::Database& db() { return till_->db(); }

  // Ends its links; what it holds stays.
  void stop() {
    if (!thread_.joinable()) return;
    running_ = false;
    boost::asio::post(io_, [this] {
      boost::system::error_code ignored;
      if (acceptor_) acceptor_->close(ignored);
      for (auto& l : links_) end(*l);
      beat_timer_.cancel();
      retry_.cancel();
    });
    io_.stop();
    thread_.join();
    links_.clear();
  }

  // Its data folder, for this release's program to start on (an upgrade in
  // place), with its log and its queue written as the previous release kept
  // them.
  std::unique_ptr<tavolyn::testing::TestDatabase> leave_folder() {
    stop();
    auto folder = till_->leave_folder();
    write_older_log(folder->dir.path() / "sync_log.db");
    write_older_queue(folder->dir.path() / "queue.db");
    return folder;
  }

  // A client's link ends and is not made again until come_back(): a cable
  // pulled. What it announces meanwhile waits in its queue as well.
  void go_apart() {
    {
      std::lock_guard lock(mutex_);
      apart_ = true;
    }
    boost::asio::post(io_, [this] {
      for (auto& l : links_) end(*l);
    });
  }
  void come_back() {
    std::lock_guard lock(mutex_);
    apart_ = false;
  }
  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queued_.size();
  }

  // A client with a live link; the primary with `clients` linked.
  bool linked(std::size_t clients = 1) const {
    std::lock_guard lock(mutex_);
    return role_ == Role::primary ? accepted_ >= clients : link_up_;
  }
  std::uint64_t unknown_variants() const { return unknown_variants_; }
  std::uint64_t refused_records() const { return refused_records_; }
  // Why it refused the first text it refused (empty: none).
  std::string first_refusal() const {
    std::lock_guard lock(mutex_);
    return first_refusal_;
  }
  std::uint64_t own_head() const {
    std::lock_guard lock(mutex_);
    return head_locked(id_);
  }
  std::uint64_t cursor(const std::string& origin) const {
    std::lock_guard lock(mutex_);
    auto at = cursors_.find(origin);
    return at == cursors_.end() ? 0 : at->second;
  }
  // The types it sent, in order, "#" after a numbered one.
  std::vector<std::string> sent_types() const {
    std::lock_guard lock(mutex_);
    return sent_types_;
  }

  // A takeaway sale of one to three lines (sell_takeaway), its KOT and its
  // payment in cash, each command followed by what that release sent after
  // it. The order's id.
  std::string sell(int n, bool paid = true) {
    std::string order_id = sell_takeaway(*till_, n, [this] { announce(); });
    if (order_id.empty()) return order_id;
    EXPECT_TRUE(till_->send_kot(order_id).ok()) << id_;
    announce();
    if (paid) {
      EXPECT_TRUE(pay(order_id, bill_of(order_id)).ok()) << id_;
    }
    return order_id;
  }
  Result<models::CreatePaymentResult> pay(const std::string& order_id, double amount) {
    auto paid = till_->pay(order_id, amount, id_ + "-pay-" + std::to_string(++payments_));
    announce();
    return paid;
  }
  // One unit of the order's first line refunded, with its credit note.
  std::string refund_one(const std::string& order_id) {
    auto done = till_->refund_unit(order_id);
    EXPECT_TRUE(done.ok()) << id_ << ": " << (done ? "" : done.error());
    announce();
    return done ? done->credit_note.id : std::string();
  }
  // The terminal that holds `table_id` as the locks it was told of say (empty: none).
  std::string lock_holder(const std::string& table_id) const {
    std::lock_guard lock(mutex_);
    auto at = locks_.find(table_id);
    return at == locks_.end() ? std::string() : at->second;
  }
  double bill_of(const std::string& order_id) {
    return scalar<double>(db(), "SELECT grand_total FROM orders WHERE id = '" + order_id + "'");
  }

 private:
  struct Link {
    explicit Link(boost::asio::io_context& io) : ws(io), wake(io) {}
    explicit Link(tcp::socket s) : ws(std::move(s)), wake(ws.socket().get_executor()) {}
    link::WebSocket ws;
    boost::asio::steady_timer wake;
    std::deque<std::string> out;
    std::string terminal_id;  // the primary's: the client's of the link
    bool over = false;
    bool resumed = false;  // a client's: the log_request of this link sent
  };

  // ---- speaking ----

  // What the commands announced since the last call, as that release sent
  // it: each announcement numbered, then a whole copy of each order named.
  void announce() {
    std::vector<SyncPayload> payloads = std::move(announced_.sent);
    announced_.sent.clear();
    std::vector<SyncMessage> messages;
    {
      std::lock_guard lock(mutex_);
      for (auto& p : payloads) {
        // A note of rows changed: that release read and sent them itself; none here.
        if (std::holds_alternative<RecordsChangedEvent>(p)) continue;
        const bool numbered = is_data_change(p);
        SyncMessage m = new_sync_message(id_, std::move(p));
        if (numbered) m.seq = ++own_head_;
        messages.push_back(std::move(m));
      }
    }
    for (const auto& order_id : orders_named(payloads_of(messages))) {
      auto copy = db().run([&](db::LockedConnection& c) { return read_order_records(*c, id_, order_id); });
      if (!copy) {
        ADD_FAILURE() << id_ << ": " << copy.error();
        continue;
      }
      std::lock_guard lock(mutex_);
      SyncMessage m = new_sync_message(id_, std::move(*copy));
      m.seq = ++own_head_;
      messages.push_back(std::move(m));
    }
    std::vector<std::string> texts;
    {
      std::lock_guard lock(mutex_);
      for (const auto& m : messages) {
        std::string text = as_older_text(m);
        if (m.seq) log_[id_][*m.seq] = text;
        // With no link, that release kept its announcements for the next one.
        if (role_ == Role::client && !link_up_ && is_data_change(m.payload)) queued_.push_back(m);
        sent_types_.push_back(std::string(message_type_name(m)) + (m.seq ? "#" : ""));
        texts.push_back(std::move(text));
      }
    }
    boost::asio::post(io_, [this, texts = std::move(texts)] {
      for (auto& l : links_) {
        if (role_ == Role::primary || !l->terminal_id.empty()) {
          for (const auto& t : texts) send(*l, t);
        }
      }
    });
  }
  static std::vector<SyncPayload> payloads_of(const std::vector<SyncMessage>& messages) {
    std::vector<SyncPayload> out;
    for (const auto& m : messages) out.push_back(m.payload);
    return out;
  }

  void send(Link& l, std::string text) {
    if (l.over) return;
    l.out.push_back(std::move(text));
    l.wake.cancel();
  }
  void send(Link& l, const SyncMessage& m) { send(l, as_older_text(m)); }

  std::uint64_t head_locked(const std::string& origin) const {
    if (origin == id_) return own_head_;
    auto at = log_.find(origin);
    return at == log_.end() || at->second.empty() ? 0 : at->second.rbegin()->first;
  }
  std::vector<LogCursor> heads_locked() const {
    std::vector<LogCursor> heads;
    if (own_head_ > 0) heads.push_back({id_, own_head_});
    for (const auto& [origin, entries] : log_) {
      if (origin != id_ && !entries.empty()) heads.push_back({origin, entries.rbegin()->first});
    }
    return heads;
  }
  // Its entries of `origin` after `after`, to `l`.
  void send_entries(Link& l, const std::string& origin, std::uint64_t after) {
    std::vector<std::string> texts;
    {
      std::lock_guard lock(mutex_);
      auto at = log_.find(origin);
      if (at == log_.end()) return;
      for (auto e = at->second.upper_bound(after); e != at->second.end(); ++e) texts.push_back(e->second);
    }
    for (auto& t : texts) send(l, std::move(t));
  }

  // ---- reading ----

  // What that release's reader made of a text: the message, or nothing (counted).
  std::optional<SyncMessage> read(const std::string& text) {
    OlderReading reading = read_as_older(text);
    switch (reading.outcome) {
      case OlderReading::Outcome::read:
        return std::move(reading.message);
      case OlderReading::Outcome::unknown_variant:
        ++unknown_variants_;
        break;
      case OlderReading::Outcome::refused: {
        ++refused_records_;
        std::lock_guard lock(mutex_);
        if (first_refusal_.empty()) first_refusal_ = reading.why + ": " + text.substr(0, 300);
        break;
      }
    }
    return std::nullopt;
  }
  static bool logged_then(const SyncMessage& m) {
    return m.seq && (is_data_change(m.payload) || std::holds_alternative<OrderRecordsEvent>(m.payload) ||
                     std::holds_alternative<RecordsChangedEvent>(m.payload) ||
                     std::holds_alternative<DayClosedEvent>(m.payload));
  }

  // Applies `m`, the next change of its origin, as that release did.
  void apply(const SyncMessage& m) {
    const bool on_primary = role_ == Role::primary;
    if (const auto* rows = std::get_if<OrderRecordsEvent>(&m.payload)) {
      if (rows->orders.empty()) return;  // a copy without its order is passed over
      auto applied = db().run([&](db::LockedConnection& c) {
        return apply_order_records(*c, *rows, m.terminal_id, std::chrono::system_clock::now());
      });
      if (!applied) ADD_FAILURE() << id_ << " could not apply order " << rows->order_id << ": " << applied.error();
    } else if (const auto* named = std::get_if<RecordsChangedEvent>(&m.payload)) {
      (void)db().run([&](db::LockedConnection& c) { return apply_named_records(*c, *named, m.terminal_id, on_primary); });
    }
  }

  // ---- as a client ----

  boost::asio::awaitable<void> link_loop() {
    using link::nothrow;
    while (running_) {
      bool apart = false;
      {
        std::lock_guard lock(mutex_);
        apart = apart_;
      }
      if (apart) {
        retry_.expires_after(std::chrono::milliseconds(50));
        co_await retry_.async_wait(nothrow);
        continue;
      }
      auto l = std::make_shared<Link>(io_);
      tcp::resolver resolver(io_);
      auto [rec, endpoints] = co_await resolver.async_resolve("127.0.0.1", std::to_string(port_), nothrow);
      l->ws.read_message_max(link::kMaxMessageBytes);
      auto ec = rec ? rec : co_await l->ws.connect(endpoints);
      if (!ec) ec = co_await l->ws.handshake("127.0.0.1:" + std::to_string(port_), "/");
      if (!ec) {
        links_.push_back(l);
        boost::asio::co_spawn(io_, write_loop(l), boost::asio::detached);
        send(*l, new_sync_message(id_, ClientConnectEvent{id_, "Till " + id_, db::TerminalRole::Client, kRelayToken}));
        for (;;) {
          auto got = co_await l->ws.read();
          if (got.error || l->over) break;
          if (got.text) take_as_client(*l, got.data);
        }
        end(*l);
        std::erase(links_, l);
        std::lock_guard lock(mutex_);
        link_up_ = false;
      }
      if (!running_) break;
      retry_.expires_after(std::chrono::milliseconds(200));
      co_await retry_.async_wait(nothrow);
    }
  }

  void take_as_client(Link& l, const std::string& text) {
    auto m = read(text);
    if (!m) return;
    if (l.terminal_id.empty()) {
      l.terminal_id = m->terminal_id;  // taken: the primary's first word
      std::lock_guard lock(mutex_);
      link_up_ = true;
    }
    if (const auto* beat = std::get_if<HeartbeatEvent>(&m->payload)) {
      send(l, new_sync_message(id_, HeartbeatAckEvent{id_, beat->sequence, std::nullopt}));
      return;
    }
    if (const auto* position = std::get_if<LogPositionEvent>(&m->payload)) {
      answer_position(l, *position);
      return;
    }
    if (const auto* asked = std::get_if<LogRequestEvent>(&m->payload)) {
      for (const auto& c : asked->cursors) {
        if (c.origin == id_) send_entries(l, id_, c.seq);
      }
      return;
    }
    if (const auto* locked = std::get_if<TableLockedEvent>(&m->payload)) {
      std::lock_guard lock(mutex_);
      locks_[locked->table_id] = locked->terminal_id;
    } else if (const auto* unlocked = std::get_if<TableUnlockedEvent>(&m->payload)) {
      std::lock_guard lock(mutex_);
      locks_.erase(unlocked->table_id);
    }
    if (m->terminal_id == id_ || !logged_then(*m)) return;
    take_in_turn(l, *m);
  }

  void answer_position(Link& l, const LogPositionEvent& position) {
    std::uint64_t held_of_mine = 0;
    std::vector<LogCursor> cursors;
    {
      std::lock_guard lock(mutex_);
      for (const auto& h : position.heads) {
        if (h.origin == id_) held_of_mine = h.seq;
      }
      if (cursors_.empty()) {
        // Joining the log: its past came with the full sync.
        for (const auto& h : position.heads) {
          if (h.origin != id_) cursors_[h.origin] = h.seq;
        }
      }
      for (const auto& [origin, seq] : cursors_) cursors.push_back({origin, seq});
      own_head_ = std::max(own_head_, held_of_mine);
    }
    if (!l.resumed) {
      l.resumed = true;
      send(l, new_sync_message(id_, LogRequestEvent{id_, std::move(cursors), false}));
    }
    send_entries(l, id_, held_of_mine);
  }

  void take_in_turn(Link& l, const SyncMessage& m) {
    const std::string& origin = m.terminal_id;
    std::uint64_t cursor = 0;
    {
      std::lock_guard lock(mutex_);
      cursor = cursors_[origin];
    }
    if (*m.seq <= cursor) return;
    if (*m.seq > cursor + 1) {
      auto& asked = asked_[origin];
      const auto now = std::chrono::steady_clock::now();
      if (asked.first == cursor && now - asked.second < std::chrono::seconds(1)) return;
      asked = {cursor, now};
      send(l, new_sync_message(id_, LogRequestEvent{id_, {LogCursor{origin, cursor}}, true}));
      return;
    }
    apply(m);
    std::lock_guard lock(mutex_);
    cursors_[origin] = *m.seq;
  }

  // ---- as the primary ----

  boost::asio::awaitable<void> accept_loop() {
    using link::nothrow;
    while (running_) {
      auto [ec, socket] = co_await acceptor_->async_accept(nothrow);
      if (ec) {
        if (!running_ || ec == boost::asio::error::operation_aborted) co_return;
        continue;
      }
      boost::asio::co_spawn(io_, serve(std::make_shared<Link>(std::move(socket))), boost::asio::detached);
    }
  }

  boost::asio::awaitable<void> serve(std::shared_ptr<Link> l) {
    l->ws.read_message_max(link::kMaxMessageBytes);
    if (co_await l->ws.accept()) co_return;
    auto first = co_await l->ws.read();
    if (first.error || !first.text) co_return;
    auto opening = read(first.data);
    const auto* greeting = opening ? std::get_if<ClientConnectEvent>(&opening->payload) : nullptr;
    if (!greeting || greeting->auth_token != kRelayToken) {
      (void)co_await l->ws.close("Invalid auth token");
      co_return;
    }
    l->terminal_id = greeting->terminal_id;
    links_.push_back(l);
    boost::asio::co_spawn(io_, write_loop(l), boost::asio::detached);
    send(*l, position());
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    for (;;) {
      auto got = co_await l->ws.read();
      if (got.error || l->over) break;
      if (got.text) take_as_primary(*l, got.data);
    }
    end(*l);
    std::erase(links_, l);
    std::lock_guard lock(mutex_);
    --accepted_;
  }

  SyncMessage position() {
    std::lock_guard lock(mutex_);
    return new_sync_message(id_, LogPositionEvent{id_, heads_locked()});
  }

  void take_as_primary(Link& l, const std::string& text) {
    auto m = read(text);
    if (!m || m->terminal_id != l.terminal_id) return;
    if (const auto* asked = std::get_if<LogRequestEvent>(&m->payload)) {
      send(l, position());
      std::vector<LogCursor> heads;
      {
        std::lock_guard lock(mutex_);
        heads = heads_locked();
      }
      for (const auto& head : heads) {
        if (head.origin == l.terminal_id) continue;
        auto listed = std::find_if(asked->cursors.begin(), asked->cursors.end(),
                                   [&](const LogCursor& c) { return c.origin == head.origin; });
        if (listed == asked->cursors.end() && asked->only_listed) continue;
        send_entries(l, head.origin, listed == asked->cursors.end() ? 0 : listed->seq);
      }
      return;
    }
    if (std::holds_alternative<HeartbeatAckEvent>(m->payload)) return;
    if (!logged_then(*m)) {
      pass_on(l, text);
      return;
    }
    std::uint64_t head = 0;
    {
      std::lock_guard lock(mutex_);
      head = head_locked(m->terminal_id);
    }
    if (*m->seq <= head) return;
    if (*m->seq > head + 1) {
      send(l, new_sync_message(id_, LogRequestEvent{id_, {LogCursor{m->terminal_id, head}}, true}));
      return;
    }
    apply(*m);
    {
      std::lock_guard lock(mutex_);
      log_[m->terminal_id][*m->seq] = text;
      cursors_[m->terminal_id] = *m->seq;
    }
    pass_on(l, text);
  }
  void pass_on(Link& from, const std::string& text) {
    for (auto& l : links_) {
      if (l.get() != &from) send(*l, text);
    }
  }

  boost::asio::awaitable<void> beat() {
    using link::nothrow;
    std::uint64_t sequence = 0;
    while (running_) {
      beat_timer_.expires_after(std::chrono::seconds(1));
      co_await beat_timer_.async_wait(nothrow);
      if (!running_) break;
      auto m = new_sync_message(id_, HeartbeatEvent{id_, db::TerminalRole::Primary, sequence++, links_.size(), 0});
      for (auto& l : links_) send(*l, m);
    }
  }

  // ---- links ----

  boost::asio::awaitable<void> write_loop(std::shared_ptr<Link> l) {
    using link::nothrow;
    while (!l->over) {
      if (l->out.empty()) {
        l->wake.expires_at(boost::asio::steady_timer::time_point::max());
        co_await l->wake.async_wait(nothrow);
        continue;
      }
      std::string text = std::move(l->out.front());
      l->out.pop_front();
      if (co_await l->ws.write(text)) end(*l);
    }
  }
  static void end(Link& l) {
    l.over = true;
    boost::system::error_code ignored;
    l.ws.socket().shutdown(tcp::socket::shutdown_both, ignored);
    l.ws.socket().close(ignored);
    l.wake.cancel();
  }

  // ---- the file that release kept ----

  void write_older_log(const std::filesystem::path& file) {
    auto conn = db::Connection::open(file, db::OpenMode::ReadWriteCreate);
    if (!conn) throw std::runtime_error("sync_log.db: " + conn.error().text());
    auto made = conn->execute_batch(
        "CREATE TABLE IF NOT EXISTS sync_log (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
        "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS sync_cursors (origin TEXT PRIMARY KEY, seq INTEGER NOT NULL);");
    if (!made) throw std::runtime_error("sync_log.db: " + made.error().text());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    for (const auto& [origin, entries] : log_) {
      for (const auto& [seq, text] : entries) {
        (void)conn->execute("INSERT INTO sync_log (origin, seq, message, logged_at) VALUES (?1, ?2, ?3, ?4)", origin,
                            static_cast<std::int64_t>(seq), text, static_cast<std::int64_t>(now));
      }
    }
    for (const auto& [origin, seq] : cursors_) {
      (void)conn->execute("INSERT INTO sync_cursors (origin, seq) VALUES (?1, ?2)", origin,
                          static_cast<std::int64_t>(seq));
    }
  }

  void write_older_queue(const std::filesystem::path& file) {
    auto conn = db::Connection::open(file, db::OpenMode::ReadWriteCreate);
    if (!conn) throw std::runtime_error("queue.db: " + conn.error().text());
    auto made = conn->execute_batch(
        "CREATE TABLE IF NOT EXISTS offline_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, message_id TEXT NOT NULL "
        "UNIQUE, payload TEXT NOT NULL, queued_at TEXT NOT NULL, retry_count INTEGER DEFAULT 0, last_retry_at TEXT)");
    if (!made) throw std::runtime_error("queue.db: " + made.error().text());
    const std::string now = format_utc_time_offset(UtcTime::from(std::chrono::system_clock::now()));
    std::lock_guard lock(mutex_);
    for (const auto& m : queued_) {
      auto put = conn->execute("INSERT INTO offline_queue (message_id, payload, queued_at) VALUES (?1, ?2, ?3)",
                               m.message_id, as_older_text(m), now);
      if (!put) throw std::runtime_error("queue.db: " + put.error().text());
    }
  }

  std::string id_;
  Role role_;
  std::uint16_t port_;
  RecordingSender announced_;
  std::unique_ptr<Till> till_;
  int payments_ = 0;

  mutable std::mutex mutex_;
  std::uint64_t own_head_ = 0;                                         // guarded by mutex_
  std::map<std::string, std::map<std::uint64_t, std::string>> log_;    // guarded by mutex_: by origin, by number
  std::map<std::string, std::uint64_t> cursors_;                       // guarded by mutex_
  std::vector<SyncMessage> queued_;                                    // guarded by mutex_
  std::map<std::string, std::string> locks_;                           // guarded by mutex_: table -> terminal
  std::string first_refusal_;                                          // guarded by mutex_
  bool apart_ = false;                                                 // guarded by mutex_
  std::vector<std::string> sent_types_;                                // guarded by mutex_
  bool link_up_ = false;                                               // guarded by mutex_
  std::size_t accepted_ = 0;                                           // guarded by mutex_
  std::atomic<std::uint64_t> unknown_variants_{0};
  std::atomic<std::uint64_t> refused_records_{0};

  // On the links' thread only.
  std::map<std::string, std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> asked_;

  std::atomic<bool> running_{true};
  boost::asio::io_context io_;
  // After the loop, so that they go before it.
  std::optional<tcp::acceptor> acceptor_;
  boost::asio::steady_timer beat_timer_{io_};
  boost::asio::steady_timer retry_{io_};
  std::vector<std::shared_ptr<Link>> links_;  // on the links' thread only
  std::thread thread_;
};

}  // namespace tavolyn::sync::testing
