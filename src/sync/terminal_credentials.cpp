#include "sync/terminal_credentials.hpp"

#include "common/random.hpp"
#include "common/secret_compare.hpp"
#include "crypto/secrets.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"

namespace tavolyn::sync {
namespace {

constexpr const char* kIssueFailed = "Failed to issue a terminal credential: ";
constexpr const char* kRetireFailed = "Failed to retire the terminal's credential: ";

// What a retired mark holds in place of a digest: no secret digests to it
// (a digest is 64 hex digits), and each is unique for the column's index.
std::string retired_mark(std::string_view terminal_id, std::string_view now) {
  return "retired:" + std::string(terminal_id) + ":" + std::string(now) + ":" + new_uuid_v4();
}

db::DbResult<int> retire_live(db::Connection& conn, std::string_view terminal_id, std::string_view now) {
  return conn.execute("UPDATE terminal_credentials SET retired_at = ?2 WHERE terminal_id = ?1 AND retired_at IS NULL",
                      std::string(terminal_id), std::string(now));
}

}  // namespace

Result<std::string> issue_terminal_credential(db::Connection& conn, std::string_view terminal_id,
                                              std::string_view now) {
  auto secret = random_hex_token(32);
  if (!secret) return err(kIssueFailed + secret.error());
  auto tx = conn.savepoint("terminal_credential");
  if (!tx) return err(kIssueFailed + tx.error().text());
  if (auto retired = retire_live(conn, terminal_id, now); !retired) {
    return err(kIssueFailed + retired.error().text());
  }
  if (auto stored = conn.execute(
          "INSERT INTO terminal_credentials (terminal_id, secret_digest, issued_at) VALUES (?1, ?2, ?3)",
          std::string(terminal_id), crypto::sha256_hex(*secret), std::string(now));
      !stored) {
    return err(kIssueFailed + stored.error().text());
  }
  if (auto committed = tx->commit(); !committed) return err(kIssueFailed + committed.error().text());
  return std::move(*secret);
}

Result<int> retire_terminal_credentials(db::Connection& conn, std::string_view terminal_id, std::string_view now) {
  auto tx = conn.savepoint("terminal_credential");
  if (!tx) return err(kRetireFailed + tx.error().text());
  auto retired = retire_live(conn, terminal_id, now);
  if (!retired) return err(kRetireFailed + retired.error().text());
  auto any = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_credentials WHERE terminal_id = ?1",
                                          std::string(terminal_id));
  if (!any) return err(kRetireFailed + any.error().text());
  if (*any == 0) {
    if (auto marked = conn.execute(
            "INSERT INTO terminal_credentials (terminal_id, secret_digest, issued_at, retired_at) "
            "VALUES (?1, ?2, ?3, ?3)",
            std::string(terminal_id), retired_mark(terminal_id, now), std::string(now));
        !marked) {
      return err(kRetireFailed + marked.error().text());
    }
  }
  if (auto committed = tx->commit(); !committed) return err(kRetireFailed + committed.error().text());
  return *retired;
}

std::optional<std::string> credential_terminal(db::Connection& conn, std::string_view presented) {
  if (presented.empty()) return std::nullopt;
  // Found by its digest, as a session is: the lookup's time tells a guesser
  // nothing of the secret.
  auto found = conn.query_optional<std::string>(
      "SELECT terminal_id FROM terminal_credentials WHERE secret_digest = ?1 AND retired_at IS NULL",
      crypto::sha256_hex(presented));
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

std::optional<Speaker> identify_speaker(db::Connection& conn, std::string_view presented,
                                        const std::optional<std::string>& shared_token) {
  if (auto terminal = credential_terminal(conn, presented)) return Speaker{std::move(*terminal)};
  if (shared_token && !shared_token->empty() && same_secret(presented, *shared_token)) return Speaker{};
  return std::nullopt;
}

Status may_act_as(db::Connection& conn, const Speaker& speaker, std::string_view terminal_id) {
  if (speaker.terminal_id) {
    if (*speaker.terminal_id == terminal_id) return {};
    return err("This terminal's credential is " + *speaker.terminal_id + "'s: it cannot act as " +
               std::string(terminal_id));
  }
  if (db::read_terminal_id(conn) == terminal_id) {
    return err("The installation's sync token never acts as the primary " + std::string(terminal_id));
  }
  auto held = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM terminal_credentials WHERE terminal_id = ?1",
                                           std::string(terminal_id));
  if (!held) return err("Failed to read terminal credentials: " + held.error().text());
  if (*held > 0) {
    return err(std::string(terminal_id) +
               " has a credential of its own: the installation's sync token no longer acts as it");
  }
  // Only for a terminal that traded here before credentials came: one that
  // joins now gets a credential of its own, so an id the primary never saw
  // is nobody's to take with the shared token.
  auto traded = conn.query_one<std::int64_t>(
      "SELECT EXISTS (SELECT 1 FROM terminal_heartbeats WHERE terminal_id = ?1) OR "
      "EXISTS (SELECT 1 FROM orders WHERE terminal_id = ?1)",
      std::string(terminal_id));
  if (!traded) return err("Failed to read terminal credentials: " + traded.error().text());
  if (*traded == 0) {
    return err(std::string(terminal_id) +
               " never joined this primary: the installation's sync token acts only for a terminal that did");
  }
  return {};
}

Result<std::vector<std::string>> shared_token_terminals(db::Connection& conn) {
  // The same terminals may_act_as lets the shared token act as, all at once.
  auto ids = conn.query_column<std::string>(
      "SELECT id FROM (SELECT terminal_id AS id FROM terminal_heartbeats UNION SELECT terminal_id FROM orders) "
      "WHERE id IS NOT NULL AND id != '' AND id != ?1 AND id NOT IN (SELECT terminal_id FROM terminal_credentials) "
      "ORDER BY id",
      db::get_terminal_id_or_default(conn));
  if (!ids) return err(ids.error().text());
  return std::move(*ids);
}

Status shared_token_opens(db::Connection& conn) {
  auto ids = shared_token_terminals(conn);
  if (!ids) return err("Failed to read terminal credentials: " + ids.error());
  if (ids->empty()) return err(std::string(kSharedTokenRetired));
  return {};
}

Result<std::vector<std::string>> retire_shared_token(db::Connection& conn, std::string_view now) {
  auto tx = conn.savepoint("shared_token");
  if (!tx) return err(kRetireFailed + tx.error().text());
  auto ids = shared_token_terminals(conn);
  if (!ids) return err(kRetireFailed + ids.error());
  for (const std::string& id : *ids) TRY(retire_terminal_credentials(conn, id, now));
  if (auto committed = tx->commit(); !committed) return err(kRetireFailed + committed.error().text());
  return std::move(*ids);
}

Result<std::vector<TerminalCredential>> list_terminal_credentials(db::Connection& conn) {
  auto rows = conn.query_map(
      "SELECT c.terminal_id, CASE WHEN c.secret_digest LIKE 'retired:%' THEN NULL ELSE c.issued_at END AS issued_at, "
      "c.retired_at FROM terminal_credentials c "
      "WHERE c.id = (SELECT MAX(id) FROM terminal_credentials l WHERE l.terminal_id = c.terminal_id) "
      "ORDER BY c.terminal_id",
      models::RowReader<TerminalCredential>{});
  if (!rows) return err(rows.error().text());
  return std::move(*rows);
}

std::optional<Speaker> CredentialCheck::identify(std::string_view presented,
                                                 const std::optional<std::string>& shared_token) const {
  auto found = db_->read([&](db::Connection& conn) -> Result<std::optional<Speaker>> {
    return identify_speaker(conn, presented, shared_token);
  });
  // Unreadable: the shared token alone, which needs no database.
  if (!found) {
    if (shared_token && !shared_token->empty() && same_secret(presented, *shared_token)) return Speaker{};
    return std::nullopt;
  }
  return std::move(*found);
}

Status CredentialCheck::may_act_as(const Speaker& speaker, std::string_view terminal_id) const {
  return db_->read([&](db::Connection& conn) -> Status { return sync::may_act_as(conn, speaker, terminal_id); });
}

}  // namespace tavolyn::sync
