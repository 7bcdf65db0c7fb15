// Test support: the hourly cron script exactly as the README gives it, for
// the tests that run it as a sysop would.
#pragma once

#include <string>

namespace qsltest {

// The code lines of the README between "<!-- qslhourly: begin" and
// "<!-- qslhourly: end -->", without their four blanks of indentation.
std::string readmeHourlyScript();

}  // namespace qsltest
