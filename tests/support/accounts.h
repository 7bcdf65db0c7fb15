// An unprivileged account for tests that run as root: the user "qsltest" in a
// group "qsltest" of its own, made with groupadd and useradd when missing, and
// the launcher that runs a program as that user (and group, no other groups).
// Tests use it for a user who may only read a store, or a member of the store's
// group who plants files in it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qsltest {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The account, made when missing; nullopt when this process is not root or the
// account cannot be made, with why in `whyNot` (for GTEST_SKIP).
std::optional<Account> unprivilegedAccount(std::string& whyNot);

// The launcher (RunOptions::launcher) that runs a program as the account.
std::vector<std::string> runningAs(const Account& account);

// Makes a folder and everything below it the account's, or root's, as chown(1) -R.
void giveTo(const std::string& path, uid_t uid, gid_t gid);

}  // namespace qsltest
