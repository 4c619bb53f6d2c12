#pragma once
// PostgreSQL refuses to run as root (and CI runs as root): the test binary
// runs again, before its first test, in a user namespace that maps the caller
// to `nobody`, with its own network (loopback up) and pid namespaces, the
// same for root and for a developer's own user. Port 5432 is then private,
// and a sweep of processes sees only the test's.

#include "core/base/error.hpp"

namespace core::testing {

// In the outer run: re-executes and never returns, unless unshare cannot be
// run (an error). In the inner run: brings loopback up.
Status enter_pg_namespace();

}  // namespace core::testing
