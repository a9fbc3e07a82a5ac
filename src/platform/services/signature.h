// Facsimile signatures: the images an office prints in the signature areas of a cheque that was
// approved before it was posted (`[signature]` of the configuration, with `[approval]
// required`). They go on the printed page alone: never on the preview, the page images or the
// block an e-mail carries.
//
// The cheque has two signature areas side by side above the amount's second figure. A cheque
// that needed one approval carries `image` in the right-hand area; one that needed two (above
// `[approval] second_above`) also `second_image` in the left-hand one, or leaves that area for
// a signature by hand when there is none.
#pragma once

#include <string>
#include <vector>

#include "platform/report/image_stamp.h"

namespace kpl52::services {

struct SignatureSettings {
  std::string image;         // PNG; empty: no facsimile signature
  std::string second_image;  // PNG; empty: the second area is signed by hand
};

// The stamps of a cheque that needed `approvals` approvals (0: none), in band coordinates.
std::vector<report::ImageStamp> signature_stamps(const SignatureSettings& settings, int approvals);

}  // namespace kpl52::services
