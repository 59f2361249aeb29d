#include "db/own_schema.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/identifier.hpp"
#include "db/init.hpp"

namespace tavolyn::db {
namespace {

// What an earlier release made otherwise than this one (see the header).
//
// Tables: the change log's first form, put aside until its entries are
// taken in (migrations.cpp change_log_tables), and the list of indexes an
// import set aside, which stays once they are made again.
constexpr std::string_view kEarlierTables[] = {
    "CREATE TABLE change_log_older (origin TEXT NOT NULL, seq INTEGER NOT NULL, message TEXT NOT NULL, "
    "logged_at INTEGER NOT NULL, PRIMARY KEY (origin, seq)) WITHOUT ROWID",
    kIndexesSetAsideTable,
};
// Triggers the previous release made otherwise, which the first opening
// makes again (migrations_second_pass.cpp bar_pour_day_totals): its pour
// totals went by the UTC date of a pour.
struct EarlierTrigger {
  std::string_view name;
  std::string_view sql;
};
constexpr EarlierTrigger kEarlierTriggers[] = {
    {"trg_bottle_pours_day_total_insert",
     "CREATE TRIGGER trg_bottle_pours_day_total_insert AFTER INSERT ON bottle_pours WHEN NEW.pour_type = 'sale' AND "
     "date(NEW.created_at) IS NOT NULL BEGIN INSERT INTO bar_pour_day_totals (stock_item_id, day, quantity_ml) SELECT "
     "ob.stock_item_id, date(NEW.created_at), NEW.quantity_ml FROM open_bottles ob WHERE ob.id = NEW.open_bottle_id ON "
     "CONFLICT (stock_item_id, day) DO UPDATE SET quantity_ml = quantity_ml + excluded.quantity_ml; END"},
    {"trg_bottle_pours_day_total_delete",
     "CREATE TRIGGER trg_bottle_pours_day_total_delete AFTER DELETE ON bottle_pours WHEN OLD.pour_type = 'sale' AND "
     "date(OLD.created_at) IS NOT NULL BEGIN UPDATE bar_pour_day_totals SET quantity_ml = quantity_ml - "
     "OLD.quantity_ml WHERE day = date(OLD.created_at) AND stock_item_id = (SELECT stock_item_id FROM open_bottles "
     "WHERE id = OLD.open_bottle_id); END"},
};

// Columns that the first layouts declared otherwise: a new file of this
// release deducts stock from its first day, an older one kept its choice.
struct EarlierColumn {
  std::string_view table;
  std::string_view declaration;
};
constexpr EarlierColumn kEarlierColumns[] = {{"settings", "auto_deduction_enabled INTEGER DEFAULT 0"}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One token of a definition as SQLite reads it. Comments are dropped; a
// double-quoted plain identifier that is not a keyword (as a rename writes
// the new name) reads as the bare word; any other quoted text stays exactly
// as written, quotes and spaces included, since SQLite may read a
// double-quoted span as a string.
struct Token {
  std::string text;
  bool word = false;  // an identifier, keyword or number (not quoted)
};

bool word_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

bool plain_identifier(std::string_view text) {
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return sqlite3_keyword_check(text.data(), static_cast<int>(text.size())) == 0;
}

std::vector<Token> tokens_of(std::string_view sql) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  // The end of a quoted span opened at `at` by `close`, doubled closers inside.
  const auto quoted_end = [&](std::size_t at, char close) {
    std::size_t j = at + 1;
    while (j < n) {
      if (sql[j] == close) {
        if (close != ']' && j + 1 < n && sql[j + 1] == close) {
          j += 2;
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return n;
  };
  while (i < n) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const std::size_t end = quoted_end(i, c == '[' ? ']' : c);
      std::string_view span = sql.substr(i, end - i);
      const bool closed = span.size() >= 2 && span.back() == (c == '[' ? ']' : c);
      if (c == '"' && closed && plain_identifier(span.substr(1, span.size() - 2))) {
        out.push_back({std::string(span.substr(1, span.size() - 2)), true});
      } else {
        out.push_back({std::string(span), false});
      }
      i = end;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      std::size_t j = i;
      while (j < n && (word_char(sql[j]) || sql[j] == '.' ||
                       ((sql[j] == '+' || sql[j] == '-') && (sql[j - 1] == 'e' || sql[j - 1] == 'E')))) {
        ++j;
      }
      out.push_back({std::string(sql.substr(i, j - i)), true});
      i = j;
    } else if (word_char(c)) {
      std::size_t j = i;
      while (j < n && word_char(sql[j])) ++j;
      out.push_back({std::string(sql.substr(i, j - i)), true});
      i = j;
    } else {
      std::size_t length = 1;
      for (std::string_view op : {"->>", "->", "<=", ">=", "<>", "!=", "==", "||", "<<", ">>"}) {
        if (sql.substr(i, op.size()) == op) {
          length = op.size();
          break;
        }
      }
      out.push_back({std::string(sql.substr(i, length)), false});
      i += length;
    }
  }
  return out;
}

bool tight(const Token& t) { return !t.word && (t.text == "(" || t.text == ")" || t.text == ","); }

// Tokens joined by one space, none beside brackets and commas: equal texts
// are equal token for token.
std::string joined(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from && !tight(tokens[i]) && !tight(tokens[i - 1])) out.push_back(' ');
    out += tokens[i].text;
  }
  return out;
}

bool is_word(const Token& t, std::string_view word) {
  return t.word && t.text.size() == word.size() &&
         std::equal(word.begin(), word.end(), t.text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

// The text of a definition with its spelling set aside (see Token).
std::string normalised(std::string_view sql) {
  const auto tokens = tokens_of(sql);
  return joined(tokens, 0, tokens.size());
}

// The CHECK rules of a table's definition, each as "CHECK(...)" normalised.
std::set<std::string> checks_of(const std::vector<Token>& tokens) {
  std::set<std::string> out;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!is_word(tokens[i], "CHECK") || tokens[i + 1].word || tokens[i + 1].text != "(") continue;
    int depth = 0;
    std::size_t end = i + 1;
    for (; end < tokens.size(); ++end) {
      if (tokens[end].word) continue;
      if (tokens[end].text == "(") ++depth;
      if (tokens[end].text == ")" && --depth == 0) break;
    }
    out.insert(joined(tokens, i, std::min(end + 1, tokens.size())));
    i = end;
  }
  return out;
}

// The clauses of a table's definition that change what a write does and
// that no table shape reads: how a broken rule is resolved (a row replaced
// instead of the write refused) and how texts are compared.
std::set<std::string> clauses_of(const std::vector<Token>& tokens) {
  std::set<std::string> out;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (is_word(tokens[i], "COLLATE")) out.insert(joined(tokens, i, i + 2));
    if (is_word(tokens[i], "ON") && is_word(tokens[i + 1], "CONFLICT")) {
      out.insert(joined(tokens, i, std::min(i + 3, tokens.size())));
    }
  }
  return out;
}

struct ColumnShape {
  std::string type;
  std::int64_t not_null = 0;
  std::string default_value;  // empty: none (a NULL default is none)
  std::int64_t key = 0;
  std::int64_t hidden = 0;
  bool operator==(const ColumnShape&) const = default;
};

struct TableShape {
  std::string name;
  std::map<std::string, ColumnShape> columns;  // by lower-case name
  std::set<std::string> links;
  std::set<std::string> uniques;
  std::set<std::string> checks;
  std::set<std::string> clauses;
  std::string layout;  // "rowid" or "without rowid", and "strict"
};

struct SchemaShape {
  std::map<std::string, TableShape> tables;   // by lower-case name
  std::map<std::string, std::string> indexes;  // lower-case name -> normalised definition
  std::map<std::string, std::string> triggers;
  // Declarations of a column that an earlier release made: table.column -> shapes.
  std::map<std::string, std::vector<ColumnShape>> earlier_columns;
  // Triggers as an earlier release made them, which the opening makes again.
  std::set<std::pair<std::string, std::string>> earlier_triggers;
  // Of the program's own schema: its indexes and triggers as it writes
  // them, in the order it makes them; and the tables that number their
  // rows with AUTOINCREMENT.
  struct Made {
    std::string type;
    std::string name;
    std::string sql;
  };
  std::vector<Made> made;
  std::vector<std::string> counted_tables;
};

DbResult<TableShape> table_shape(Connection& conn, const std::string& name, const std::string& sql) {
  TableShape t;
  t.name = name;
  const auto read_column = [](const Row& r) -> DbResult<std::pair<std::string, ColumnShape>> {
    ColumnShape c;
    auto column = TRY(r.get<std::string>(0));
    c.type = lower(TRY(r.get<std::optional<std::string>>(1)).value_or(""));
    c.not_null = TRY(r.get<std::int64_t>(2));
    c.default_value = TRY(r.get<std::optional<std::string>>(3)).value_or("");
    if (lower(c.default_value) == "null") c.default_value.clear();
    c.key = TRY(r.get<std::int64_t>(4));
    c.hidden = TRY(r.get<std::int64_t>(5));
    return std::pair<std::string, ColumnShape>(lower(column), std::move(c));
  };
  auto columns = TRY(conn.query_map(
      "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)", read_column, name));
  for (auto& [column, shape] : columns) t.columns.emplace(column, std::move(shape));

  struct Link {
    std::int64_t id;
    std::string text;
  };
  const auto read_link = [](const Row& r) -> DbResult<Link> {
    Link l;
    l.id = TRY(r.get<std::int64_t>(0));
    l.text = TRY(r.get<std::string>(1));
    return l;
  };
  auto links = TRY(conn.query_map(
      "SELECT id, lower(\"table\") || ':' || lower(\"from\") || '>' || lower(COALESCE(\"to\", '')) || ' on update ' || "
      "on_update || ' on delete ' || on_delete || ' match ' || \"match\" FROM pragma_foreign_key_list(?1) "
      "ORDER BY id, seq",
      read_link, name));
  std::map<std::int64_t, std::string> by_id;
  for (const auto& l : links) by_id[l.id] += (by_id[l.id].empty() ? "" : ", ") + l.text;
  for (auto& [id, text] : by_id) t.links.insert(std::move(text));

  auto uniques = TRY(conn.query_column<std::string>(
      "SELECT (SELECT group_concat(lower(COALESCE(ii.name, '?')), ',') FROM (SELECT name FROM pragma_index_info(il.name) "
      "ORDER BY seqno) ii) FROM pragma_index_list(?1) il WHERE il.\"unique\" = 1 AND il.origin IN ('u', 'pk')",
      name));
  t.uniques.insert(uniques.begin(), uniques.end());
  const auto tokens = tokens_of(sql);
  t.checks = checks_of(tokens);
  t.clauses = clauses_of(tokens);
  auto layout = TRY(conn.query_optional<std::string>(
      "SELECT CASE WHEN wr THEN 'without rowid' ELSE 'rowid' END || CASE WHEN strict THEN ', strict' ELSE '' END "
      "FROM pragma_table_list WHERE schema = 'main' AND name = ?1",
      name));
  t.layout = layout.value_or("");
  return t;
}

struct Listed {
  std::string type;
  std::string name;
  std::optional<std::string> sql;
};

DbResult<std::vector<Listed>> listed_objects(Connection& conn) {
  return conn.query_map("SELECT type, name, sql FROM sqlite_master ORDER BY rowid", [](const Row& r) -> DbResult<Listed> {
    Listed o;
    o.type = TRY(r.get<std::string>(0));
    o.name = TRY(r.get<std::string>(1));
    o.sql = TRY(r.get<std::optional<std::string>>(2));
    return o;
  });
}

bool is_internal(const Listed& o) {
  static const std::set<std::string> tables = {"sqlite_sequence", "sqlite_stat1", "sqlite_stat2", "sqlite_stat3",
                                               "sqlite_stat4"};
  if (o.type == "table") return tables.contains(lower(o.name));
  return o.type == "index" && !o.sql && lower(o.name).starts_with("sqlite_autoindex_");
}

DbResult<SchemaShape> shape_of(Connection& conn) {
  SchemaShape shape;
  for (const auto& o : TRY(listed_objects(conn))) {
    if (is_internal(o) || !o.sql) continue;
    const std::string key = lower(o.name);
    if (o.type == "table") {
      auto table = TRY(table_shape(conn, o.name, *o.sql));
      shape.tables.emplace(key, std::move(table));
    }
    if (o.type == "index") shape.indexes.emplace(key, normalised(*o.sql));
    if (o.type == "trigger") shape.triggers.emplace(key, normalised(*o.sql));
  }
  return shape;
}

// Runs one statement of a file's schema, never a second one behind it: the
// text of a stored definition is the file's own.
DbResult<void> run_one(Connection& conn, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(conn.raw(), sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return err(DbError::other(sqlite3_errmsg(conn.raw())));
  const std::string_view rest(tail, static_cast<std::size_t>(sql.c_str() + sql.size() - tail));
  if (stmt == nullptr || rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    sqlite3_finalize(stmt);
    return err(DbError::other("a stored definition holds more than one statement"));
  }
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return err(DbError::other(sqlite3_errmsg(conn.raw())));
  return {};
}

// The program's own schema, and what earlier releases left of theirs.
DbResult<SchemaShape> build_own_shape() {
  auto conn = TRY(Connection::open(":memory:"));
  TRY(build_program_schema(conn));
  SchemaShape shape = TRY(shape_of(conn));
  for (const auto& o : TRY(listed_objects(conn))) {
    if (!o.sql || is_internal(o)) continue;
    if (o.type == "index" || o.type == "trigger") shape.made.push_back({o.type, o.name, *o.sql});
    if (o.type == "table") {
      const auto tokens = tokens_of(*o.sql);
      if (std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return is_word(t, "AUTOINCREMENT"); })) {
        shape.counted_tables.push_back(o.name);
      }
    }
  }
  auto earlier = TRY(Connection::open(":memory:"));
  for (std::string_view table : kEarlierTables) TRY(earlier.execute_batch(table));
  for (const auto& c : kEarlierColumns) TRY(earlier.execute_batch("CREATE TABLE \"earlier " + std::string(c.table) +
                                                                  "\" (" + std::string(c.declaration) + ")"));
  for (const auto& t : kEarlierTriggers) shape.earlier_triggers.emplace(lower(t.name), normalised(t.sql));
  const SchemaShape earlier_shape = TRY(shape_of(earlier));
  for (const auto& [name, table] : earlier_shape.tables) {
    if (!name.starts_with("earlier ")) {
      shape.tables.emplace(name, table);
      continue;
    }
    for (const auto& [column, declared] : table.columns) {
      shape.earlier_columns[name.substr(8) + "." + column].push_back(declared);
    }
  }
  return shape;
}

const DbResult<SchemaShape>& own_shape() {
  static const DbResult<SchemaShape> shape = build_own_shape();
  return shape;
}

Status refused(std::string what) { return err("Backup refused: " + std::move(what) + ". Nothing was replaced."); }

std::string in_quotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string kind_of(std::string_view type) {
  if (type == "trigger") return "automatic rule (a trigger)";
  return std::string(type);
}

std::string a_kind(std::string_view type) {
  const std::string kind = kind_of(type);
  const bool vowel = std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + kind;
}

// An object of the file that is a view, a virtual table or one SQLite never
// makes itself, or a trigger that is not the program's word for word.
Status check_as_found(const std::vector<Listed>& objects, const SchemaShape& own) {
  for (const auto& o : objects) {
    if (is_internal(o)) continue;
    if (!o.sql) return refused("it holds " + a_kind(o.type) + " that Tavolyn never makes, " + in_quotes(o.name));
    if (o.type == "view") return refused("it holds a view that Tavolyn never makes, " + in_quotes(o.name));
    if (o.type == "table" && lower(*o.sql).starts_with("create virtual table")) {
      return refused("it holds a virtual table that Tavolyn never makes, " + in_quotes(o.name));
    }
    if (o.type != "trigger") continue;
    auto mine = own.triggers.find(lower(o.name));
    if (mine == own.triggers.end()) {
      return refused("it holds an automatic rule (a trigger) that Tavolyn never makes, " + in_quotes(o.name));
    }
    const std::string found = normalised(*o.sql);
    if (mine->second != found && !own.earlier_triggers.contains({lower(o.name), found})) {
      return refused("its automatic rule (a trigger) " + in_quotes(o.name) + " is not the one Tavolyn makes");
    }
  }
  return {};
}

// The indexes an interrupted import listed: the next opening runs each text.
Status check_listed_indexes(Connection& file, const std::vector<Listed>& objects, const SchemaShape& own) {
  const bool listed = std::any_of(objects.begin(), objects.end(), [](const Listed& o) {
    return o.type == "table" && lower(o.name) == "full_sync_dropped_indexes";
  });
  if (!listed) return {};
  struct Entry {
    std::string name;
    std::string sql;
  };
  auto entries = file.query_map("SELECT CAST(name AS TEXT), CAST(sql AS TEXT) FROM full_sync_dropped_indexes",
                                [](const Row& r) -> DbResult<Entry> {
                                  Entry e;
                                  e.name = TRY(r.get<std::optional<std::string>>(0)).value_or("");
                                  e.sql = TRY(r.get<std::optional<std::string>>(1)).value_or("");
                                  return e;
                                });
  if (!entries) return err("Failed to read backup file schema: " + entries.error().text());
  for (const auto& e : *entries) {
    auto mine = own.indexes.find(lower(e.name));
    if (mine == own.indexes.end() || mine->second != normalised(e.sql)) {
      return refused("it lists an index to be made again that Tavolyn never makes, " + in_quotes(e.name));
    }
  }
  return {};
}

Status compare_table(const TableShape& theirs, const TableShape& mine, const SchemaShape& own) {
  const std::string table = "its table " + in_quotes(theirs.name);
  for (const auto& [name, column] : theirs.columns) {
    auto declared = mine.columns.find(name);
    if (declared == mine.columns.end()) return refused(table + " has a column Tavolyn never makes, " + in_quotes(name));
    if (declared->second == column) continue;
    auto earlier = own.earlier_columns.find(lower(theirs.name) + "." + name);
    const bool earlier_form = earlier != own.earlier_columns.end() &&
                              std::find(earlier->second.begin(), earlier->second.end(), column) != earlier->second.end();
    if (!earlier_form) return refused(table + " declares the column " + in_quotes(name) + " otherwise than Tavolyn does");
  }
  // Each rule both ways: one added changes what a write does, one left out
  // lets in what the till refuses.
  const auto same_rules = [&](const std::set<std::string>& found, const std::set<std::string>& made,
                              std::string_view extra, std::string_view missing, std::string_view kind) -> Status {
    for (const auto& rule : found) {
      if (!made.contains(rule)) return refused(table + " " + std::string(extra) + " (" + std::string(kind) + rule + ")");
    }
    for (const auto& rule : made) {
      if (!found.contains(rule)) return refused(table + " " + std::string(missing) + " (" + std::string(kind) + rule + ")");
    }
    return {};
  };
  TRY(same_rules(theirs.links, mine.links, "links to other rows otherwise than Tavolyn does",
                 "lacks a link to other rows that Tavolyn makes", ""));
  TRY(same_rules(theirs.uniques, mine.uniques, "holds a rule Tavolyn never makes", "lacks a rule Tavolyn makes",
                 "unique "));
  TRY(same_rules(theirs.checks, mine.checks, "holds a rule Tavolyn never makes", "lacks a rule Tavolyn makes", ""));
  TRY(same_rules(theirs.clauses, mine.clauses, "holds a rule Tavolyn never makes", "lacks a rule Tavolyn makes", ""));
  if (theirs.layout != mine.layout) return refused(table + " is laid out otherwise than Tavolyn lays it out");
  return {};
}

// The file's schema alone, in memory, brought forward by the program's own
// steps with nothing of it running, then compared object by object.
Status check_brought_forward(const std::vector<Listed>& objects, const SchemaShape& own) {
  auto opened = Connection::open(":memory:");
  if (!opened) return err("Failed to read backup file schema: " + opened.error().text());
  Connection& scratch = *opened;
  if (int rc = open_defensively(scratch.raw(), FileCode::stays_still); rc != SQLITE_OK) {
    return err("Failed to read backup file schema: " + std::string(sqlite3_errstr(rc)));
  }
  for (const char* type : {"table", "index", "trigger"}) {
    for (const auto& o : objects) {
      if (o.type != type || is_internal(o) || !o.sql) continue;
      if (auto made = run_one(scratch, *o.sql); !made) {
        return refused("its layout cannot be brought to this release's: " + made.error().text());
      }
    }
  }
  if (auto brought = build_program_schema(scratch); !brought) {
    return refused("its layout cannot be brought to this release's: " + brought.error().text());
  }
  auto theirs = shape_of(scratch);
  if (!theirs) return err("Failed to read backup file schema: " + theirs.error().text());
  for (const auto& [key, table] : theirs->tables) {
    auto mine = own.tables.find(key);
    if (mine == own.tables.end()) return refused("it holds a table that Tavolyn never makes, " + in_quotes(table.name));
    TRY(compare_table(table, mine->second, own));
  }
  const auto compare = [&](std::string_view type, const std::map<std::string, std::string>& found,
                           const std::map<std::string, std::string>& made) -> Status {
    for (const auto& [name, sql] : found) {
      auto mine = made.find(name);
      if (mine == made.end()) return refused("it holds " + a_kind(type) + " that Tavolyn never makes, " + in_quotes(name));
      if (mine->second != sql) return refused("its " + kind_of(type) + " " + in_quotes(name) + " is not the one Tavolyn makes");
    }
    return {};
  };
  TRY(compare("index", theirs->indexes, own.indexes));
  return compare("trigger", theirs->triggers, own.triggers);
}

// A table that numbers its rows with AUTOINCREMENT and holds the last
// number there is takes no row more: every insert fails "database or disk
// is full".
Status check_row_numbers(Connection& file, const SchemaShape& own) {
  for (const std::string& table : own.counted_tables) {
    auto present = file.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", table);
    if (!present) return err("Failed to read backup file schema: " + present.error().text());
    if (*present == 0) continue;
    auto last = file.query_one<bool>("SELECT COALESCE(MAX(rowid), 0) = 9223372036854775807 FROM " +
                                     quote_identifier(table));
    if (!last) return err("Failed to read backup file schema: " + last.error().text());
    if (*last) return refused("its table " + in_quotes(table) + " has numbered its rows to the last number there is");
  }
  return {};
}

}  // namespace

DbResult<std::vector<std::string>> make_missing_own_objects(Connection& conn) {
  const auto& own = own_shape();
  if (!own) return err(own.error());
  auto names = TRY(conn.query_column<std::string>(
      "SELECT lower(name) FROM sqlite_master WHERE type IN ('index', 'trigger')"));
  const std::set<std::string> present(names.begin(), names.end());
  std::vector<std::string> made;
  // The indexes first: a trigger may rely on one, none on a trigger.
  for (const char* type : {"index", "trigger"}) {
    for (const auto& o : own->made) {
      if (o.type != type || present.contains(lower(o.name))) continue;
      if (auto r = run_one(conn, o.sql); !r) {
        return err(DbError::other("cannot make " + a_kind(type) + " Tavolyn makes, " + in_quotes(o.name) + ": " +
                                  r.error().text()));
      }
      made.push_back(o.name);
    }
  }
  return made;
}

DbResult<void> set_back_row_counters(Connection& conn) {
  const auto& own = own_shape();
  if (!own) return err(own.error());
  const bool counted = TRY(conn.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence')"));
  if (!counted) return {};
  // A counter of a table that is not there counts nothing.
  TRY(conn.execute("DELETE FROM sqlite_sequence WHERE name NOT IN (SELECT name FROM sqlite_master WHERE type = "
                   "'table')"));
  for (const std::string& table : own->counted_tables) {
    const bool present = TRY(conn.query_one<bool>(
        "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)", table));
    if (!present) continue;
    TRY(conn.execute("UPDATE sqlite_sequence SET seq = (SELECT COALESCE(MAX(rowid), 0) FROM " +
                         quote_identifier(table) + ") WHERE name = ?1 AND seq > (SELECT COALESCE(MAX(rowid), 0) FROM " +
                         quote_identifier(table) + ")",
                     table));
  }
  return {};
}

Status check_own_schema(Connection& file) {
  const auto& own = own_shape();
  if (!own) return err("Failed to read backup file schema: this release's own schema: " + own.error().text());
  auto objects = listed_objects(file);
  if (!objects) return err("Failed to read backup file schema: " + objects.error().text());
  TRY(check_as_found(*objects, *own));
  TRY(check_listed_indexes(file, *objects, *own));
  TRY(check_brought_forward(*objects, *own));
  return check_row_numbers(file, *own);
}

}  // namespace tavolyn::db
