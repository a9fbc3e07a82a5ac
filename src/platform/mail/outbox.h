// The outbox: a folder of .eml files kept for review instead of being sent.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/mail/eml_writer.h"
#include "platform/mail/message.h"

namespace kpl52::mail {

struct OutboxResult {
  bool written = false;
  std::filesystem::path file;  // the new file, when written
  std::string reason;          // why not, when not written
};

// Writes the message with its reason and notes into `dir` (created when missing) as a new file
// "YYYYMMDD-HHMMSS-<process>-<n>.eml"; an existing file is never replaced (the file is
// created exclusively, and the next free name is taken). A failed write leaves no file.
OutboxResult write_outbox(const std::filesystem::path& dir, const PreparedMessage& message,
                          std::string_view reason, const std::vector<NoteField>& notes = {});

}  // namespace kpl52::mail
