/*
 * Writes a message straight to descriptor 2, repeating the write until all its bytes are out or it
 * fails.
 */
#include "platform/standard_error.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace qsl {

void errorLine(std::string_view line) {
  std::string bytes(line);
  // Joined to the text first, so that both can leave in one write.
  bytes.push_back('\n');
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(2, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say it
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qsl
