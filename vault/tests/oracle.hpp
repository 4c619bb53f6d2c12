#pragma once
// Debian's Python with argon2-cffi, cryptography and mnemonic as an outside
// implementation of the vault's file formats.

#include <string>
#include <vector>

#include "core/testing/command.hpp"

namespace lockmere::testing {

// Runs a Python program with arguments; its standard output, or "FAILED <code>".
inline std::string python(const std::string& program, std::vector<std::string> args, const std::string& input = {}) {
  std::vector<std::string> argv{"/usr/bin/python3", "-c", program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = core::testing::run_command(argv, input);
  return r.exit_code == 0 ? r.out : "FAILED " + std::to_string(r.exit_code) + ": " + r.out;
}

inline const std::string kVaultKey = R"py(
import sys
from argon2.low_level import hash_secret_raw, Type
def vault_key(password, salt):
    return hash_secret_raw(password, salt, time_cost=2, memory_cost=32768, parallelism=1, hash_len=32,
                           type=Type.ID, version=19)
)py";

// Decrypts vault.ks (argv 1) with the password on standard input; prints the plaintext.
inline std::string python_open_vault(const std::string& path, const std::string& password) {
  return python(kVaultKey + R"py(
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
data = open(sys.argv[1], 'rb').read()
key = vault_key(sys.stdin.buffer.read(), data[:16])
sys.stdout.write(AESGCM(key).decrypt(data[16:28], data[28:], None).decode())
)py",
                {path}, password);
}

// Writes a vault.ks (argv 1) holding the JSON text argv 2 under the password on standard input.
inline std::string python_write_vault(const std::string& path, const std::string& plaintext,
                                      const std::string& password) {
  return python(kVaultKey + R"py(
import os
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
salt, nonce = os.urandom(16), os.urandom(12)
key = vault_key(sys.stdin.buffer.read(), salt)
open(sys.argv[1], 'wb').write(salt + nonce + AESGCM(key).encrypt(nonce, sys.argv[2].encode(), None))
print('ok')
)py",
                {path, plaintext}, password);
}

// The recovery key of a phrase as the reference BIP39 code derives it.
inline const std::string kRecoveryKey = R"py(
import sys
from mnemonic import Mnemonic
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
def recovery_key(phrase):
    return Mnemonic.to_seed(phrase, 'mossgate-bindlekarst')[:32]
)py";

// Decrypts recovery.enc (argv 1) with the phrase on standard input; prints the password.
inline std::string python_open_recovery(const std::string& path, const std::string& phrase) {
  return python(kRecoveryKey + R"py(
data = open(sys.argv[1], 'rb').read()
sys.stdout.write(AESGCM(recovery_key(sys.stdin.read())).decrypt(data[:12], data[12:], None).decode())
)py",
                {path}, phrase);
}

// Writes recovery.enc (argv 1) for the password argv 2 under the phrase on standard input.
inline std::string python_write_recovery(const std::string& path, const std::string& password,
                                         const std::string& phrase) {
  return python(kRecoveryKey + R"py(
import os
nonce = os.urandom(12)
open(sys.argv[1], 'wb').write(nonce + AESGCM(recovery_key(sys.stdin.read())).encrypt(nonce, sys.argv[2].encode(), None))
print('ok')
)py",
                {path, password}, phrase);
}

}  // namespace lockmere::testing
