#pragma once
// The memory server's tables, made when the server first reaches its
// database: every statement IF NOT EXISTS, all in one transaction, so a
// start that fails half-way leaves nothing half made. The changes to rows an
// older server left are made in the same transaction, each once; a restore of
// a backup drops their record (memory/backup), so each is made again over
// the rows it brought, and must leave the rows this server wrote as they are.

#include "core/base/error.hpp"
#include "core/pg/connection.hpp"

namespace neurovel {

core::Status make_schema(core::pg::Connection& db);

}  // namespace neurovel
