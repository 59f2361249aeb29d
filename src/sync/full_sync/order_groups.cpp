// A pushed bundle dealt out by order, so that each order goes in with all
// that hangs on it and is judged as one change (import.cpp,
// import_judged_in_slices): its lines, tickets, money and tax rows, and the
// ledger rows, coupon and offer uses, discounts, pours and reconciliations
// that name it. A customer's ledger rows that name no order (a payment of
// the balance, an adjustment, an expiry) go in a group by that customer, so
// that a refused one is left out alone and the rest of the push goes in.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "models/row.hpp"
#include "sync/full_sync/import_plan.hpp"

namespace tavolyn::sync::full_sync::import_plan {
namespace {

// A stored row's owner, as owners_of selects it.
struct StoredOwner {
  std::string id;
  std::string owner;
};
constexpr auto json_record(std::type_identity<StoredOwner>) {
  using R = StoredOwner;
  return json::record<R>("StoredOwner", models::column("id", &R::id), models::column("owner", &R::owner));
}

using Owners = std::unordered_map<std::string, std::string>;

// How many ids a turn of a whole push's look-ups reads: a turn holds the
// shared connection for a few milliseconds, and a till's sale goes between
// two of them.
constexpr std::size_t kOwnersAtOnce = 4096;

// The stored rows whose ids the JSON list ?1 names, as `sql` selects their
// `id` and `owner`: on the caller's connection, or in turns of a few
// thousand ids, each on a connection of its own turn.
using ReadOwners =
    std::function<Result<std::vector<StoredOwner>>(std::string_view sql, const std::vector<std::string>& ids)>;

// `known` gains the stored owner of each of `ids` that it lacks.
Status add_stored_owners(const ReadOwners& read, Owners& known, std::string_view sql, std::vector<std::string> ids) {
  std::erase_if(ids, [&](const std::string& id) { return known.contains(id); });
  if (ids.empty()) return {};
  for (auto& r : TRY(read(sql, ids))) known.emplace(std::move(r.id), std::move(r.owner));
  return {};
}

std::optional<std::string> owner_in(const Owners& owners, const std::string& id) {
  if (auto found = owners.find(id); found != owners.end()) return found->second;
  return std::nullopt;
}

// The orders that a line or KOT of the bundle moved between (its copy
// names another order than the one holding it here): each points towards
// the one whose group they all go in, so that the move and both bills are
// judged as the one change they are.
class Joined {
 public:
  void join(const std::string& a, const std::string& b) {
    const std::string to = root(a), from = root(b);
    if (from != to) towards_.emplace(from, to);
  }
  std::string root(std::string id) const {
    for (auto next = towards_.find(id); next != towards_.end(); next = towards_.find(id)) id = next->second;
    return id;
  }

 private:
  std::unordered_map<std::string, std::string> towards_;
};

class Dealer {
 public:
  Dealer(FullSyncBundle& from, std::size_t per_group, OrderGroups& out, const Joined& joined)
      : from_(from), per_group_(per_group == 0 ? 1 : per_group), out_(out), joined_(joined) {}

  // Each row of the list to the group of its order, or, when it has none,
  // left where it is (the rest).
  template <class R, class Owner>
  void deal(std::vector<R> FullSyncBundle::*list, Owner owner) {
    std::vector<R> left;
    for (auto& row : from_.*list) {
      if (std::optional<std::string> order = owner(row)) {
        (group_of(*order).*list).push_back(std::move(row));
      } else {
        left.push_back(std::move(row));
      }
    }
    from_.*list = std::move(left);
  }

  // Each ledger row to the group of the order it names, else to the group
  // of its customer.
  template <class R>
  void deal_ledger(std::vector<R> FullSyncBundle::*list) {
    for (auto& row : from_.*list) {
      FullSyncBundle& group = row.order_id ? group_of(*row.order_id) : group_of_customer(row.customer_id);
      (group.*list).push_back(std::move(row));
    }
    (from_.*list).clear();
  }

 private:
  std::size_t next_group() {
    const std::size_t at = seen_++ / per_group_;
    if (at == out_.groups.size()) {
      FullSyncBundle& group = out_.groups.emplace_back();
      group.terminal_id = from_.terminal_id;
      group.sync_date = from_.sync_date;
      out_.orders.emplace_back();
      out_.customers.emplace_back();
    }
    return at;
  }

  FullSyncBundle& group_of(const std::string& order) {
    auto [at, fresh] = place_.try_emplace(order, 0);
    if (fresh) {
      const std::string root = joined_.root(order);
      if (root != order) {
        at->second = &group_of(root) - out_.groups.data();
      } else {
        at->second = next_group();
      }
      out_.orders[at->second].push_back(order);
    }
    return out_.groups[at->second];
  }

  FullSyncBundle& group_of_customer(const std::string& customer) {
    auto [at, fresh] = customer_place_.try_emplace(customer, 0);
    if (fresh) {
      at->second = next_group();
      out_.customers[at->second].push_back(customer);
    }
    return out_.groups[at->second];
  }

  FullSyncBundle& from_;
  std::size_t per_group_;
  OrderGroups& out_;
  const Joined& joined_;
  std::unordered_map<std::string, std::size_t> place_;
  std::unordered_map<std::string, std::size_t> customer_place_;
  std::size_t seen_ = 0;
};

// Joins the orders of each row of `rows` whose stored row (`sql` selects
// `id` and `owner` of the rows the JSON list ?1 names) is another order's.
template <class R>
Status join_moved(const ReadOwners& read, Joined& joined, std::string_view sql, const std::vector<R>& rows) {
  if (rows.empty()) return {};
  std::unordered_map<std::string_view, std::string_view> named;
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) {
    named.emplace(r.id, r.order_id);
    ids.push_back(r.id);
  }
  for (const auto& s : TRY(read(sql, ids))) {
    auto at = named.find(s.id);
    if (at != named.end() && at->second != s.owner) joined.join(std::string(at->second), s.owner);
  }
  return {};
}

template <class R, class Id>
std::vector<std::string> owners_named(const std::vector<R>& rows, Id id_of) {
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    if (std::optional<std::string> id = id_of(row)) ids.push_back(std::move(*id));
  }
  return ids;
}

// What the bundle's rows point at here: the owners it names, then those
// it only points at by a row already stored here (a line, a ticket, a
// refund, a note), and the orders that a line or KOT moved between.
struct Links {
  Owners lines, kots, refunds, notes;
  Joined joined;
};

Result<Links> links_of(const FullSyncBundle& bundle, const ReadOwners& read) {
  Links l;
  for (const auto& i : bundle.order_items) l.lines.emplace(i.id, i.order_id);
  for (const auto& k : bundle.kots) l.kots.emplace(k.id, k.order_id);
  for (const auto& r : bundle.payment_refunds) l.refunds.emplace(r.id, r.order_id);
  for (const auto& n : bundle.credit_notes) l.notes.emplace(n.id, n.original_order_id);
  const auto text = [](const std::string& id) { return std::optional<std::string>(id); };
  const std::string line_owner =
      "SELECT id, order_id AS owner FROM order_items WHERE id IN (SELECT value FROM json_each(?1))";
  const std::string kot_owner = "SELECT id, order_id AS owner FROM kots WHERE id IN (SELECT value FROM json_each(?1))";
  TRY(add_stored_owners(read, l.lines, line_owner,
                        owners_named(bundle.order_item_addons, [&](const auto& a) { return text(a.order_item_id); })));
  TRY(add_stored_owners(read, l.lines, line_owner,
                        owners_named(bundle.bottle_pours, [](const auto& p) { return p.order_item_id; })));
  TRY(add_stored_owners(read, l.kots, kot_owner,
                        owners_named(bundle.kot_items, [&](const auto& i) { return text(i.kot_id); })));
  TRY(add_stored_owners(
      read, l.refunds,
      "SELECT id, order_id AS owner FROM payment_refunds WHERE id IN (SELECT value FROM json_each(?1))",
      owners_named(bundle.payment_refund_tax_breakdowns, [&](const auto& t) { return text(t.payment_refund_id); })));
  const std::string note_owner =
      "SELECT id, original_order_id AS owner FROM credit_notes WHERE id IN (SELECT value FROM json_each(?1))";
  TRY(add_stored_owners(read, l.notes, note_owner,
                        owners_named(bundle.credit_note_items, [&](const auto& i) { return text(i.credit_note_id); })));
  TRY(add_stored_owners(
      read, l.notes, note_owner,
      owners_named(bundle.credit_note_tax_breakdowns, [&](const auto& t) { return text(t.credit_note_id); })));
  TRY(join_moved(read, l.joined, line_owner, bundle.order_items));
  TRY(join_moved(read, l.joined, kot_owner, bundle.kots));
  return l;
}

OrderGroups deal_by_order(FullSyncBundle bundle, std::size_t per_group, const Links& links) {
  const Owners& lines = links.lines;
  const Owners& kots = links.kots;
  const Owners& refunds = links.refunds;
  const Owners& notes = links.notes;
  const Joined& joined = links.joined;
  const auto text = [](const std::string& id) { return std::optional<std::string>(id); };
  OrderGroups out;
  Dealer dealer(bundle, per_group, out, joined);
  const auto own = [&](const std::string& order) { return text(order); };
  dealer.deal(&FullSyncBundle::orders, [&](const auto& o) { return own(o.id); });
  dealer.deal(&FullSyncBundle::order_items, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::order_item_addons, [&](const auto& a) { return owner_in(lines, a.order_item_id); });
  dealer.deal(&FullSyncBundle::kots, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::kot_items, [&](const auto& i) { return owner_in(kots, i.kot_id); });
  dealer.deal(&FullSyncBundle::kot_status_changes, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::kot_cancellations, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::payments, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::payment_refunds, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::payment_refund_tax_breakdowns,
              [&](const auto& t) { return owner_in(refunds, t.payment_refund_id); });
  dealer.deal(&FullSyncBundle::credit_notes, [&](const auto& n) { return own(n.original_order_id); });
  dealer.deal(&FullSyncBundle::credit_note_items, [&](const auto& i) { return owner_in(notes, i.credit_note_id); });
  dealer.deal(&FullSyncBundle::credit_note_tax_breakdowns,
              [&](const auto& t) { return owner_in(notes, t.credit_note_id); });
  dealer.deal(&FullSyncBundle::order_tax_breakdowns, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::aggregator_orders, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::order_offers, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::order_cancellations, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::offer_usages, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::coupon_usages, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::discount_logs, [&](const auto& r) { return own(r.order_id); });
  dealer.deal(&FullSyncBundle::bottle_pours, [&](const auto& p) -> std::optional<std::string> {
    return p.order_item_id ? owner_in(lines, *p.order_item_id) : std::nullopt;
  });
  dealer.deal(&FullSyncBundle::aggregator_recon_results, [&](const auto& r) { return r.order_id; });
  dealer.deal_ledger(&FullSyncBundle::credit_transactions);
  // The points of the rows dealt out go with them (import_plan.hpp).
  const auto dealt = points_of_rows(bundle.loyalty_transactions);
  for (auto& c : bundle.customers) {
    if (const auto with = dealt.find(c.id); with != dealt.end()) {
      c.loyalty_points = points_beside(c.loyalty_points, with->second);
    }
  }
  dealer.deal_ledger(&FullSyncBundle::loyalty_transactions);
  out.rest = std::move(bundle);
  return out;
}

}  // namespace

Result<OrderGroups> split_by_order(db::Connection& conn, FullSyncBundle bundle, std::size_t per_group) {
  const ReadOwners read = [&](std::string_view sql, const std::vector<std::string>& ids)
      -> Result<std::vector<StoredOwner>> {
    auto rows = conn.query_map(sql, models::RowReader<StoredOwner>{}, json::to_json(ids));
    if (!rows) return err("Failed to read the orders of the pushed rows: " + rows.error().text());
    return std::move(rows).value();
  };
  const Links links = TRY(links_of(bundle, read));
  return deal_by_order(std::move(bundle), per_group, links);
}

Result<OrderGroups> split_by_order(db::Database& db, FullSyncBundle bundle, std::size_t per_group) {
  const ReadOwners read = [&](std::string_view sql, const std::vector<std::string>& ids)
      -> Result<std::vector<StoredOwner>> {
    std::vector<StoredOwner> found;
    for (std::size_t from = 0; from < ids.size(); from += kOwnersAtOnce) {
      const auto first = ids.begin() + static_cast<std::ptrdiff_t>(from);
      const std::vector<std::string> turn(first, first + static_cast<std::ptrdiff_t>(
                                                             std::min(kOwnersAtOnce, ids.size() - from)));
      auto rows = db.run([&](db::LockedConnection& locked) -> Result<std::vector<StoredOwner>> {
        auto read_turn = locked->query_map(sql, models::RowReader<StoredOwner>{}, json::to_json(turn));
        if (!read_turn) return err("Failed to read the orders of the pushed rows: " + read_turn.error().text());
        return std::move(read_turn).value();
      });
      if (!rows) return err(rows.error());
      for (auto& r : *rows) found.push_back(std::move(r));
    }
    return found;
  };
  const Links links = TRY(links_of(bundle, read));
  return deal_by_order(std::move(bundle), per_group, links);
}

}  // namespace tavolyn::sync::full_sync::import_plan
