#pragma once
// The doors a change of the bar's comes through (a link entry of this
// release or of the earlier one the primary still takes, a records_changed
// bundle of either, a push), and the one runner that sends a table of cases
// each through its door and holds what the primary answered against the rule
// the case names. The terrace listens meanwhile, so that a test can show it
// heard nothing of what was refused.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "joined_terminals.hpp"
#include "sync/messages/release.hpp"
#include "sync/older_peer.hpp"
#include "transport_testing.hpp"

namespace tavolyn::sync::testing {

enum class Door { entry, older_entry, bundle, older_bundle, push };

inline const char* door_name(Door d) {
  switch (d) {
    case Door::entry:
      return "an entry of this release";
    case Door::older_entry:
      return "an entry of the earlier release";
    case Door::bundle:
      return "a records_changed bundle";
    case Door::older_bundle:
      return "a records_changed bundle of the earlier release";
    case Door::push:
      return "a push";
  }
  return "?";
}

inline bool of_the_earlier_release(Door d) { return d == Door::older_entry || d == Door::older_bundle; }

// One case through one door: the entry it sends (an entry's payload), or
// the rows of its bundle or push; the rule its refusal names, empty when it
// is taken. A bundle without an entry of its own is its rows as
// records_changed of "orders".
struct DoorCase {
  std::string what;
  Door door;
  std::function<SyncPayload()> entry;               // Door::entry, Door::older_entry; a bundle may bring its own
  std::function<full_sync::FullSyncBundle()> rows;  // Door::bundle, Door::older_bundle, Door::push
  std::string says;
};

class ThroughEveryDoor : public JoinedTerminals {
 protected:
  void TearDown() override {
    heard_by_terrace_.reset();
    JoinedTerminals::TearDown();
  }

  // The terrace's link, heard from now on (heard_by_terrace_).
  void hear_the_terrace() {
    auto terrace_link = std::dynamic_pointer_cast<SyncClient>(terrace_->manager().get_sync_client());
    ASSERT_TRUE(terrace_link);
    heard_by_terrace_ = std::make_unique<Heard>(*terrace_link);
  }

  // The rows as the bar pushes them, in its name.
  net::HttpResponse bar_pushes(full_sync::FullSyncBundle bundle) {
    bundle.terminal_id = "T2";
    return push(t2_.credential, full_sync::serialize_full_sync_bundle(bundle));
  }

  // Every case through its door, the test speaking for the bar: first the
  // entries and bundles of this release on its link, then, that link ended,
  // those of the earlier release as that release speaks, then the pushes.
  // Each case the primary took is not among its refusals; each it refused
  // is, with its rule, and a push it refused is answered 200 with the rest
  // taken and the rule named. The primary's refusals of the bar's changes,
  // by number, are left in refused_.
  void send_through_every_door(const std::vector<DoorCase>& cases) {
    const auto payload_of = [](const DoorCase& c) -> SyncPayload {
      if (c.entry) return c.entry();
      return RecordsChangedEvent{{"orders"}, full_sync::serialize_full_sync_bundle(c.rows())};
    };
    const auto log = primary_->manager().sync_log();
    std::map<std::uint64_t, std::size_t> sent;  // seq -> case
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].door != Door::entry && cases[i].door != Door::bundle) continue;
      ASSERT_TRUE(send_change(payload_of(cases[i])).ok()) << cases[i].what;
      sent[bar_seq_] = i;
    }
    ASSERT_TRUE(eventually([&] { return log->applied("T2") >= bar_seq_; }, std::chrono::seconds(30)))
        << log->applied("T2");
    heard_by_bar_.reset();
    link_->stop();
    link_.reset();
    ASSERT_TRUE(eventually([&] { return primary_->manager().connected_client_count() == 1; }));
    {
      RawTerminal older(sync_port_);
      ClientConnectEvent hello{"T2", "Bar", db::TerminalRole::Client, t2_.credential, std::nullopt};
      older.send(text_in_release(kFirstRelease, new_sync_message("T2", hello)));
      ASSERT_TRUE(older.read());  // its position: the link is taken
      for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!of_the_earlier_release(cases[i].door)) continue;
        SyncMessage m = new_sync_message("T2", payload_of(cases[i]));
        m.seq = ++bar_seq_;
        older.send(text_in_release(kFirstRelease, m));
        sent[bar_seq_] = i;
      }
      ASSERT_TRUE(eventually([&] { return log->applied("T2") >= bar_seq_; }, std::chrono::seconds(30)))
          << log->applied("T2");
    }
    refused_.clear();
    for (const auto& r : log->refusals(1000)) {
      if (r.origin == "T2") refused_[r.seq] = r.reason;
    }
    for (const auto& [seq, i] : sent) {
      const DoorCase& c = cases[i];
      SCOPED_TRACE(c.what + " through " + door_name(c.door));
      if (c.says.empty()) {
        EXPECT_FALSE(refused_.contains(seq)) << refused_[seq];
        continue;
      }
      if (!refused_.contains(seq)) {
        ADD_FAILURE() << "taken";
        continue;
      }
      EXPECT_TRUE(refused_[seq].starts_with("Refused ")) << refused_[seq];
      EXPECT_NE(refused_[seq].find(c.says), std::string::npos) << refused_[seq];
      std::cout << "[ refused  ] " << c.what << " through " << door_name(c.door) << ": " << refused_[seq] << "\n";
    }
    for (const DoorCase& c : cases) {
      if (c.door != Door::push) continue;
      SCOPED_TRACE(c.what + " through a push");
      auto answer = bar_pushes(c.rows());
      EXPECT_EQ(answer.status, 200u) << answer.body.substr(0, 300);
      if (c.says.empty()) {
        EXPECT_NE(answer.body.find("\"success\":true"), std::string::npos) << answer.body.substr(0, 300);
        continue;
      }
      // The rest of a push is taken: the pusher is told what stayed out.
      auto reply = full_sync::read_push_response(answer.body);
      if (!reply.ok()) {
        ADD_FAILURE() << answer.body.substr(0, 300);
        continue;
      }
      EXPECT_FALSE(reply->success);
      EXPECT_TRUE(reply->message.starts_with("Refused ")) << reply->message;
      EXPECT_NE(reply->message.find(c.says), std::string::npos) << reply->message;
      std::cout << "[ refused  ] " << c.what << " through a push: " << reply->message << "\n";
    }
  }

  // Of every change of the bar's the primary refused, the terrace heard
  // only the stand-in that moves its cursor on.
  void expect_the_terrace_heard_only_stand_ins() {
    for (const auto& m : heard_by_terrace_->messages()) {
      if (m.terminal_id != "T2" || !m.seq || !refused_.contains(*m.seq)) continue;
      const auto* stand_in = std::get_if<RecordsChangedEvent>(&m.payload);
      EXPECT_TRUE(stand_in != nullptr && stand_in->bundle.empty() && stand_in->changed.empty())
          << "seq " << *m.seq << ": " << serialize_sync_message(m).substr(0, 300);
    }
  }

  std::unique_ptr<Heard> heard_by_terrace_;
  std::map<std::uint64_t, std::string> refused_;  // the primary's refusals of the bar's changes, by number
};

}  // namespace tavolyn::sync::testing
