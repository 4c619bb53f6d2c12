#include "core/testing/pg_namespace.hpp"

#include "core/testing/command.hpp"
#include "core/testing/reexec.hpp"

namespace core::testing {

Status enter_pg_namespace() {
  if (!reexecuted("BELMORIX_TEST_PGNS")) {
    // --keep-caps: `nobody` inside still holds the namespace's capabilities,
    // which bringing loopback up needs. --mount-proc: /proc shows the
    // namespace's own processes, so pids match and a sweep sees only the test.
    reexec_under({"unshare", "--map-user=nobody", "--map-group=nogroup", "--keep-caps", "-n", "-p", "-f", "--mount-proc",
                  "--kill-child"},
                 "BELMORIX_TEST_PGNS");
    return fail("cannot run unshare");
  }
  auto up = run_command({"ip", "link", "set", "lo", "up"}, {}, Stderr::merge);
  if (up.exit_code != 0) return fail("cannot bring loopback up: " + up.out);
  return {};
}

}  // namespace core::testing
