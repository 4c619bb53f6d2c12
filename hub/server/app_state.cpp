#include "hub/server/app_state.hpp"

namespace pellmoor::server {

AppState AppState::create(const TlsConfig& tls, std::shared_ptr<EventStore> db, std::shared_ptr<AuditStore> audit_db) {
  return AppState{tls.token, tls.audit_token, std::move(db), std::make_shared<Broadcaster>(kBroadcastCapacity),
                  std::move(audit_db)};
}

}  // namespace pellmoor::server
