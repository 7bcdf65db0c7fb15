/*
 * Finds or makes the unprivileged account that tests running as root switch to, and gives the
 * command prefix and the ownership changes that go with it. The account is looked up first without
 * a lock; only when it is missing is a lock file taken, and the lookup repeated before anything is
 * made.
 */
#include "tests/support/accounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/run.h"

namespace qsltest {
namespace {

constexpr const char* kName = "qsltest";

std::optional<Account> existingAccount() {
  // A user whose primary group is not the group of the same name counts as no account.
  passwd* user = ::getpwnam(kName);
  group* own = ::getgrnam(kName);
  if (user == nullptr || own == nullptr || user->pw_gid != own->gr_gid) return std::nullopt;
  return Account{kName, user->pw_uid, own->gr_gid};
}

}  // namespace

std::optional<Account> unprivilegedAccount(std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "not run as root: no other user can be made to run the programs";
    return std::nullopt;
  }
  if (std::optional<Account> account = existingAccount()) return account;
  // Test drivers run side by side: one makes the account, the others wait.
  int lock = ::open("/tmp/qsltest-account.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  // Looked up again under the lock, since another driver may have made the account during the
  // wait.
  if (!existingAccount()) {
    if (::getgrnam(kName) == nullptr) runCommand({"groupadd", "--system", kName});
    if (::getpwnam(kName) == nullptr)
      runCommand({"useradd", "--system", "--no-create-home", "--gid", kName, "--shell", "/usr/sbin/nologin", kName});
  }
  if (lock >= 0) ::close(lock);
  std::optional<Account> account = existingAccount();
  if (!account) whyNot = "the unprivileged account qsltest could not be made with groupadd/useradd";
  return account;
}

std::vector<std::string> runningAs(const Account& account) {
  return {"setpriv", "--reuid=" + std::to_string(account.uid), "--regid=" + std::to_string(account.gid),
          "--clear-groups", "--"};
}

void giveTo(const std::string& path, uid_t uid, gid_t gid) {
  ::lchown(path.c_str(), uid, gid);
  // symlink_status does not follow links, so a link given as the path is changed itself and its
  // target folder is left alone.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    ::lchown(entry.path().c_str(), uid, gid);
}

}  // namespace qsltest
