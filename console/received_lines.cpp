/*
 * Builds one line about a held message from its PartnerMail, without a line end, and passes it to
 * the screen or to standard error.
 */
#include "console/received_lines.h"

#include "console/messages.h"
#include "console/screen.h"
#include "platform/format.h"
#include "platform/plural.h"
#include "platform/terminal.h"

namespace qsl {

std::string heldMessageLine(std::string_view heldPath, const PartnerMail& mail) {
  std::string_view sender = mail.sender.empty() ? std::string_view("nobody") : std::string_view(mail.sender);
  // Mail that is not heard returns here, with the reason in place of the counts.
  if (!mailIsHeard(mail.trust))
    return format(messages::kHeldMessageDropped,
                  {{"held", heldPath}, {"sender", sender}, {"why", mailTrustWords(mail.trust)}});
  // Each count is worded on its own first, as it picks its own singular or plural form.
  std::string updates = format(forCount(mail.updatesTaken, messages::kUpdate, messages::kUpdates),
                               {{"count", mail.updatesTaken}});
  std::string blocks = format(forCount(mail.blocksSkipped, messages::kBlock, messages::kBlocks),
                              {{"count", mail.blocksSkipped}});
  return format(messages::kHeldMessageTaken,
                {{"held", heldPath}, {"sender", sender}, {"updates", updates}, {"blocks", blocks}});
}

void sayHeldOnScreen(std::string_view heldPath, const PartnerMail& mail) { screenLine(heldMessageLine(heldPath, mail)); }

void sayHeldOnStandardError(std::string_view heldPath, const PartnerMail& mail) {
  // The LF is added here because writeErr gets the text as it stands, while screenLine adds its
  // own end.
  writeErr(heldMessageLine(heldPath, mail) + "\n");
}

}  // namespace qsl
