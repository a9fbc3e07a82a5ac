// One e-mail as the host hands it to the mail platform, and the same message checked and
// loaded, ready to be sent or written to the outbox.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kpl52::mail {

// The content type of the page images the run attaches (Windows metafiles).
inline constexpr const char* kMetafileType = "application/x-msmetafile";

struct Attachment {
  std::filesystem::path path;  // the file to attach
  std::string name;            // the file name shown to the reader; empty: path's file name
  std::string content_type;    // empty: chosen from the file's extension
};

struct Message {
  std::string from;       // one address
  std::string from_name;  // the sender's name shown with it; empty: the address alone
  std::string to;         // one or more addresses separated by ";" or ","
  std::string subject;    // UTF-8; CR and LF become blanks
  std::string body;       // plain text, UTF-8; any line ends
  std::vector<Attachment> attachments;
};

// The content type for a file name: .wmf application/x-msmetafile, .emf image/emf,
// .pdf application/pdf, .png image/png, .txt text/plain, otherwise application/octet-stream.
std::string content_type_for(const std::filesystem::path& file);

struct LoadedAttachment {
  std::string name;          // header-safe UTF-8 file name
  std::string content_type;  // a plain type/subtype
  std::string bytes;         // the file's contents
};

// A message checked for sending. Whatever is wrong is listed in `problems`; what is sound is
// kept, so that even a message that cannot be sent can be written to the outbox in full.
struct PreparedMessage {
  std::string from;             // the sender when acceptable, else empty
  std::string from_name;        // the sender's name shown with it
  std::vector<std::string> to;  // acceptable recipients
  std::string subject;          // header-safe UTF-8
  std::string body;             // valid UTF-8 with CRLF line ends, ending in CRLF
  std::vector<LoadedAttachment> attachments;
  std::vector<std::string> problems;  // why it cannot be sent; empty when it can
  std::time_t date = 0;
  std::string message_id;

  bool sendable() const { return problems.empty(); }
  std::string problem_text() const;  // the problems joined with "; "
};

// Checks the addresses, cleans subject and body, reads every attachment. Never throws for a
// fault of the message: an unreadable attachment or a bad address is a problem.
PreparedMessage prepare(const Message& message);

}  // namespace kpl52::mail
