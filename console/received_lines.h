// What a writer says of a held message (store/held_messages.h) that its intake
// took in: one line, on the writers' screen or on standard error (FBB's log
// for qslrecv and qslgate).
#pragma once

#include <string>
#include <string_view>

#include "store/partner_mail.h"

namespace qsl {

std::string heldMessageLine(std::string_view heldPath, const PartnerMail& mail);
void sayHeldOnScreen(std::string_view heldPath, const PartnerMail& mail);
void sayHeldOnStandardError(std::string_view heldPath, const PartnerMail& mail);

}  // namespace qsl
