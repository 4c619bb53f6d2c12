// Unlock time (Argon2id dominates it) and secret read latency once unlocked.
// Prints "name value unit" lines for bench/vault_bench.sh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/testing/temp_env.hpp"
#include "vault/vault/manager.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy to sort, so the caller's samples keep their order. With an even count it
// picks the upper of the two middle values: 4 samples give index 2, the third smallest. The list
// must hold at least one sample.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int die(const lockmere::VaultError& e) {
  std::fprintf(stderr, "vault_bench: %s\n", e.display().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int unlocks = argc > 1 ? std::atoi(argv[1]) : 5;
  const int secrets = argc > 2 ? std::atoi(argv[2]) : 200;
  const int reads = argc > 3 ? std::atoi(argv[3]) : 2000;
  core::testing::TempDir dir;
  auto vault = lockmere::VaultManager::open(dir.path() / "vault");
  if (!vault) return die(vault.error());
  if (auto u = vault->unlock("bench password"); !u) return die(u.error());
  for (int i = 0; i < secrets; ++i) {
    lockmere::NewSecret s{.name = "secret-" + std::to_string(i), .kind = lockmere::SecretKind::ApiKey};
    // Each value is 40 copies of one letter that cycles through the alphabet: secret-27 gets 'b',
    // as 27 % 26 is 1.
    s.fields = {{"key", std::string(40, static_cast<char>('a' + i % 26))}};
    if (auto added = vault->add_secret(std::move(s)); !added) return die(added.error());
  }

  std::vector<double> unlock_ms;
  for (int i = 0; i < unlocks; ++i) {
    // Locked before the clock starts, so a sample covers the unlock alone.
    vault->lock();
    auto start = Clock::now();
    if (auto u = vault->unlock("bench password"); !u) return die(u.error());
    unlock_ms.push_back(ms_since(start));
  }

  // The whole read path: name lookup, payload copy, last-accessed update, audit row.
  std::vector<double> read_us;
  for (int i = 0; i < reads; ++i) {
    auto start = Clock::now();
    // The index wraps round the stored names: with 200 secrets, i = 450 asks for secret-50.
    auto fields = vault->get_secret_fields("secret-" + std::to_string(i % secrets), "ui");
    // Timed before the result is checked; ms_since gives milliseconds, hence the factor of 1000.
    read_us.push_back(ms_since(start) * 1000);
    if (!fields) return die(fields.error());
  }

  std::printf("unlock_median %.1f ms (%d unlocks, %d secrets)\n", median(unlock_ms), unlocks, secrets);
  std::printf("read_median %.1f us\n", median(read_us));
  std::sort(read_us.begin(), read_us.end());
  // Relies on the sort above. 2000 reads give index 1980, which leaves 19 samples after it.
  std::printf("read_p99 %.1f us (%d reads)\n", read_us[read_us.size() * 99 / 100], reads);
  return 0;
}
