/*
 * Turns a repository into stored documents in one blocking call: the request is checked, git runs
 * as a child process, and the checkout is walked file by file. Matching texts gather in a batch
 * that goes to the store when full and once more after the walk. The clone's directory belongs to
 * a local object, whose destructor clears it whichever return is taken. A file that cannot be read
 * is noted in the outcome, while a failed clone or store call ends the import with an error.
 */
#include "knowledge-server/git_import.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/base/files.hpp"
#include "core/proc/process.hpp"
#include "knowledge-server/classify.hpp"
#include "knowledge-server/glob.hpp"
#include "knowledge-server/text_file.hpp"

namespace thinkrel::knowledge {

namespace fs = std::filesystem;

namespace {

// Documents committed per transaction, so a large repository neither holds
// all its texts in memory at once nor the writer for long.
constexpr std::size_t kGitBatch = 256;

// A directory only this user can enter, removed with everything in it.
class CloneDir {
 public:
  static core::Result<CloneDir> make(const fs::path& base) {
    std::string name = (base / "clone-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs a string of its own to
    // change.
    if (::mkdtemp(name.data()) == nullptr) return core::fail("create a directory for the clone in " + base.string());
    return CloneDir(name);
  }
  // The source is left with an empty path, which its destructor skips; otherwise handing the
  // object out through a Result would delete the directory at once.
  CloneDir(CloneDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~CloneDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit CloneDir(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// git's last line of complaint, for the error text.
std::string last_line(const std::string& text) {
  // Line breaks at the end go first, so "a\nb\n" gives "b" and not an empty text.
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  const auto nl = t.rfind('\n');
  return std::string(nl == std::string_view::npos ? t : t.substr(nl + 1));
}

}  // namespace

core::Status check_git_request(const GitRequest& r) {
  if (r.url.empty()) return core::fail("url is required");
  if (r.url.starts_with('-')) return core::fail("a repository URL may not begin with \"-\"");
  if (r.branch.empty()) return core::fail("branch may not be empty");
  if (r.branch.starts_with('-')) return core::fail("a branch may not begin with \"-\"");
  if (r.glob_pattern.empty()) return core::fail("glob_pattern may not be empty");
  if (auto scope = check_scope(r.scope, r.project); !scope) return std::unexpected(scope.error());
  return {};
}

core::Status empty_clones(const fs::path& clones) {
  std::error_code ec;
  // This takes every clone in the folder, so it must not run while an import is using one.
  fs::remove_all(clones, ec);
  if (ec) return core::fail("empty " + clones.string() + ": " + ec.message());
  if (auto made = core::files::create_private_dir(clones); !made)
    return core::fail("create " + clones.string(), made.error());
  return {};
}

core::Result<GitOutcome> import_git(KnowledgeStore& store, const GitRequest& r, const fs::path& clones,
                                    std::chrono::milliseconds limit) {
  if (auto ok = check_git_request(r); !ok) return std::unexpected(ok.error());
  auto dir = CloneDir::make(clones);
  if (!dir) return std::unexpected(dir.error());
  const fs::path checkout = dir->path() / "repo";
  // With prompts off and askpass programs that always fail, a repository that wants a password
  // makes git exit instead of waiting for input.
  auto cloned = core::proc::run({
      .argv = {"git", "-c", "protocol.ext.allow=never", "-c", "core.symlinks=false", "clone", "--quiet", "--depth", "1",
               "--single-branch", "--no-tags", "--branch", r.branch, "--", r.url, checkout.string()},
      .env_add = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", "/bin/false"}, {"SSH_ASKPASS", "/bin/false"}},
      .working_dir = dir->path().string(),
      // A server killed mid-clone leaves no git behind, waiting on its host.
      .group_dies_with_parent = true,
      .time_limit = limit,
  });
  if (!cloned) return core::fail("git clone could not start", std::move(cloned.error()));
  // Tested before success(), so a stopped clone is reported as a timeout and not by whatever git
  // printed last.
  if (cloned->status.timed_out) return core::fail("git clone took longer than its time limit and was stopped");
  if (!cloned->status.success()) {
    const std::string why = last_line(cloned->err);
    return core::fail("git clone failed" + (why.empty() ? std::string() : ": " + why));
  }

  GitOutcome outcome;
  // The same check passed in check_git_request, so the result is used below without a test.
  const auto scope = check_scope(r.scope, r.project);
  const auto tags = clean_tags(r.tags);
  std::vector<NewDocument> batch;
  const auto flush = [&]() -> core::Status {
    if (batch.empty()) return {};
    auto added = store.add_all(std::exchange(batch, {}));
    if (!added) return std::unexpected(added.error());
    for (const auto& a : *added) ++(a.imported ? outcome.imported : outcome.skipped);
    return {};
  };

  std::error_code ec;
  fs::recursive_directory_iterator it(checkout, fs::directory_options::none, ec), end;
  if (ec) return core::fail("read the clone: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return core::fail("read the clone: " + ec.message());
    const auto& entry = *it;
    // Skipping the entry alone would still let the iterator descend into it.
    if (entry.path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    // is_regular_file follows links, so links need the second test.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    const std::string relative = entry.path().lexically_relative(checkout).generic_string();
    if (!glob_match(r.glob_pattern, relative)) continue;
    auto text = read_text_file(entry.path());
    if (!text) {
      outcome.errors.push_back({relative, text.error().message()});
      continue;
    }
    NewDocument doc = document_for(relative, std::move(*text), "git");
    doc.source_url = r.url;
    doc.scope = *scope;
    doc.project = r.project;
    doc.tags = tags;
    batch.push_back(std::move(doc));
    if (batch.size() >= kGitBatch)
      if (auto stored = flush(); !stored) return std::unexpected(stored.error());
  }
  // Stores the remainder: 600 readable matches make two batches of 256 in the loop and 88 here.
  if (auto stored = flush(); !stored) return std::unexpected(stored.error());
  return outcome;
}

}  // namespace thinkrel::knowledge
