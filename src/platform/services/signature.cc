#include "platform/services/signature.h"

namespace kpl52::services {

namespace {

// Thousandths of an inch in the block: below the amount in words, above the amount's second
// figure (y 2990), clear of every control of the cheque side.
constexpr int kAreaTop = 2030;
constexpr int kAreaWidth = 2400;
constexpr int kAreaHeight = 850;
constexpr int kFirstAreaLeft = 4350;
constexpr int kSecondAreaLeft = 1600;

}  // namespace

std::vector<report::ImageStamp> signature_stamps(const SignatureSettings& s, int approvals) {
  std::vector<report::ImageStamp> stamps;
  if (approvals <= 0 || s.image.empty()) return stamps;
  stamps.push_back({s.image, kFirstAreaLeft, kAreaTop, kAreaWidth, kAreaHeight});
  if (approvals >= 2 && !s.second_image.empty())
    stamps.push_back({s.second_image, kSecondAreaLeft, kAreaTop, kAreaWidth, kAreaHeight});
  return stamps;
}

}  // namespace kpl52::services
