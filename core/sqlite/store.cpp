#include "core/sqlite/store.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "core/sqlite/batched_log.hpp"
#include "core/sqlite/transaction.hpp"

namespace core::sqlite {
namespace {

namespace fs = std::filesystem;

// `text` as an SQL string literal.
std::string literal(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// Sets `file` to `mode` when it exists with another; a missing file is fine.
Status set_mode(const fs::path& file, mode_t mode) {
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return fail(ec.message());
  }
  const auto wanted = static_cast<fs::perms>(mode);
  if ((status.permissions() & fs::perms::mask) == wanted) return {};
  fs::permissions(file, wanted, fs::perm_options::replace, ec);
  if (ec) return fail(ec.message());
  return {};
}

Result<bool> yields_row(Database& db, std::string_view sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->step();
}

Result<std::int64_t> user_version(Database& db) {
  auto version = db.first_row(only_int64, "PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  return version->value_or(0);
}

// Applies migration `number` in one transaction with its version bump, unless
// another connection recorded it since this one looked.
Status migrate(Database& db, const Migration& migration, std::int64_t number) {
  return transaction(db, [&]() -> Status {
    auto version = user_version(db);
    if (!version) return std::unexpected(version.error());
    if (*version >= number) return {};
    bool done = false;
    if (!migration.done_when.empty()) {
      auto there = yields_row(db, migration.done_when);
      if (!there) return std::unexpected(there.error());
      done = *there;
    }
    if (!done) {
      if (!migration.sql.empty()) {
        if (auto ran = db.exec(migration.sql); !ran) return ran;
      }
      if (migration.step) {
        if (auto ran = migration.step(db); !ran) return ran;
      }
    }
    return db.exec("PRAGMA user_version = " + std::to_string(number));
  });
}

// Runs the steps in order, each failure named by its step or by the
// caller's text for that phase.
class Opener {
 public:
  explicit Opener(const StoreOptions& options) : o_(options), file_(options.path.string()) {}

  Result<Database> run() {
    const bool writes = o_.mode == OpenMode::read_write_create;
    if (writes) {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string side = file_ + suffix;
        if (auto set = set_mode(side, o_.file_mode); !set)
          return failed(o_.open_failure, "set the mode of " + side + " to " + octal(o_.file_mode), set);
      }
    }
    const char* vfs = o_.writer ? batched_log_vfs() : nullptr;
    if (o_.writer && vfs == nullptr) return fail("register the batched log layer");
    auto db = Database::open(o_.path, o_.mode, o_.file_mode, vfs, o_.writer);
    if (!db) return failed(o_.open_failure, "open " + file_, db);
    if (auto set = db->set_busy_timeout(o_.busy_timeout); !set)
      return failed(o_.open_failure, "set the busy time-out of " + file_, set);
    // Before the first read of the file: SQLite keeps the log's index in
    // the process only when the locking mode is exclusive by then.
    if (o_.exclusive) {
      if (auto set = db->exec("PRAGMA locking_mode=EXCLUSIVE"); !set)
        return failed(o_.open_failure, "set exclusive locking on " + file_, set);
    }

    if (writes && o_.journal_mode) {
      if (auto set = set_journal_mode(*db, *o_.journal_mode); !set)
        return failed(o_.setup_failure, "set journal_mode=" + *o_.journal_mode + " on " + file_, set);
    }
    if (o_.synchronous) {
      if (auto set = db->exec("PRAGMA synchronous=" + *o_.synchronous); !set)
        return failed(o_.setup_failure, "set synchronous=" + *o_.synchronous + " on " + file_, set);
    }
    if (o_.foreign_keys) {
      if (auto set = db->exec("PRAGMA foreign_keys=ON"); !set)
        return failed(o_.setup_failure, "turn on foreign keys on " + file_, set);
    }
    if (!writes) return db;

    if (!o_.schema.empty()) {
      if (auto made = db->exec(o_.schema); !made) return failed(o_.setup_failure, "create the schema of " + file_, made);
    }
    if (auto migrated = migrate_all(*db); !migrated) return std::unexpected(migrated.error());
    return db;
  }

 private:
  template <class T>
  std::unexpected<Error> failed(const std::string& outer, std::string step, Result<T>& failure) const {
    return fail(outer.empty() ? std::move(step) : outer, std::move(failure.error()));
  }

  // SQLite answers the mode it ended in, which is the old one when it cannot switch.
  static Status set_journal_mode(Database& db, const std::string& mode) {
    auto now = db.first_row(only_text, "PRAGMA journal_mode=" + mode);
    if (!now) return std::unexpected(now.error());
    const std::string ended = now->value_or("");
    if (lower(ended) != lower(mode)) return fail("the journal mode stayed " + ended);
    return {};
  }

  Status migrate_all(Database& db) const {
    if (o_.migrations.empty()) return {};
    auto version = user_version(db);
    if (!version) return failed(o_.setup_failure, "read the version of " + file_, version);
    // A file newer than this program keeps the changes it has.
    for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(*version, 0)); i < o_.migrations.size(); ++i) {
      const auto number = static_cast<std::int64_t>(i + 1);
      if (auto done = migrate(db, o_.migrations[i], number); !done)
        return failed(o_.setup_failure,
                      "migrate " + file_ + " to version " + std::to_string(number) + " (" + o_.migrations[i].name + ")",
                      done);
    }
    return {};
  }

  const StoreOptions& o_;
  const std::string file_;
};

}  // namespace

Migration add_column(std::string_view table, std::string_view column, std::string_view declaration) {
  return Migration{
      .name = "add " + std::string(column) + " to " + std::string(table),
      // Written as the stores always wrote it: SQLite keeps the text in the table's stored definition.
      .sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(declaration),
      .done_when = "SELECT 1 FROM pragma_table_info(" + literal(table) + ") WHERE name = " + literal(column),
  };
}

Result<Database> open_store(const StoreOptions& options) { return Opener(options).run(); }

}  // namespace core::sqlite
