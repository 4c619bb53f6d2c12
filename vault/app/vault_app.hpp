#pragma once
// What every command of the vault is given: the one manager behind its lock,
// the sockets that follow the vault when it moves, and where changes are
// reported. The setup hook opens the vault and fills the slot; a command
// that arrives before that waits for it.

#include <future>
#include <memory>

#include "vault/app/reports.hpp"
#include "vault/app/vault_sockets.hpp"
#include "vault/vault/shared_vault.hpp"

namespace lockmere::app {

struct VaultApp {
  std::shared_ptr<SharedVault> vault;
  std::shared_ptr<VaultSockets> sockets;
  std::shared_ptr<ChangeReports> reports;
};

class AppSlot {
 public:
  // Once; null when the vault could not be opened (the application then ends).
  void fill(std::shared_ptr<const VaultApp> app) { promise_.set_value(std::move(app)); }
  std::shared_ptr<const VaultApp> wait() const { return ready_.get(); }

 private:
  std::promise<std::shared_ptr<const VaultApp>> promise_;
  std::shared_future<std::shared_ptr<const VaultApp>> ready_ = promise_.get_future().share();
};

}  // namespace lockmere::app
