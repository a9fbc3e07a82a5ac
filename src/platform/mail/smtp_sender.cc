/*
 * Hands one mail to an SMTP server through libcurl, either composed from its parts as MIME or
 * passed on as ready text. Both entry points supply a callback that loads the content into the
 * handle, and a shared routine checks the settings, connects, runs the transfer and words the
 * failure. Settings are checked before a handle exists, so a bad configuration never reaches the
 * network. libcurl keeps pointers to the header lists, the MIME tree and the reader, so the entry
 * points hold these in their own frames until the shared routine returns.
 */
#include "platform/mail/smtp_sender.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "host/messages.h"
#include "platform/mail/header_text.h"

namespace kpl52::mail {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Appends to a list held by a unique_ptr; false when out of memory.
bool append(List& list, const std::string& line) {
  // On failure libcurl returns null and leaves the old list as it was, so the unique_ptr still
  // owns it and frees it.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  // Without this release, the reset below would free the old head, which for a list that was not
  // empty is also the head of the grown one.
  static_cast<void>(list.release());  // the old head now belongs to the grown list
  list.reset(grown);
  return true;
}

std::string joined(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

void global_init() {
  static std::once_flag once;
  // The global setup has to come before the first handle, and call_once keeps threads that send at
  // the same time from running it together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What a certificate that does not verify lacks, from the TLS library's words; its own words
// when they are none of the usual.
std::string certificate_problem(const std::string& what) {
  // The verdict is found by searching for phrases, because libcurl reports these different causes
  // under one result code.
  const auto says = [&](const char* words) { return what.find(words) != std::string::npos; };
  if (says("subject name") || says("target host name")) return _("it is made out to another host");
  if (says("local issuer certificate") || says("self-signed certificate") ||
      says("self signed certificate") || says("issuer certificate"))
    return _("no trusted certificate authority signed it");
  if (says("has expired")) return _("it has expired");
  if (says("not yet valid")) return _("it is not valid yet");
  if (says("revoked")) return _("it was revoked");
  return what;
}

// Why a send failed, in the clerk's words; libcurl's own for a failure out of the ordinary.
std::string failure_text(CURLcode rc, const char* what, long reply) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return _("the mail server's name is not known");
    case CURLE_COULDNT_CONNECT:
      return _("the mail server cannot be reached");
    case CURLE_OPERATION_TIMEDOUT:
      return _("the mail server did not answer in time");
    case CURLE_LOGIN_DENIED:
      return _("the mail server refused the login");
    case CURLE_USE_SSL_FAILED:
      return _("the mail server does not offer STARTTLS");
    case CURLE_PEER_FAILED_VERIFICATION:
      return say(_("the server's certificate does not verify: %s"),
                 certificate_problem(what).c_str());
    case CURLE_SSL_CACERT_BADFILE:
      return say(_("the certificate authority (smtp.ca_file) cannot be used: %s"), what);
    default:
      // SMTP replies from 400 up are refusals, temporary (4xx) or permanent (5xx). Only result
      // codes without a case of their own get here, so a refused login keeps its own wording.
      if (reply >= 400) return _("the mail server refused the message");
      return what;
  }
}

}  // namespace

namespace {

// What a message and a raw one share: the checks of the settings, the connection with its TLS
// and login, the envelope, and the reason of a failure. `payload` gives the handle what to send;
// what it builds must outlive the call.
SendResult transfer(const SmtpConfig& config, const std::string& from,
                    const std::vector<std::string>& to, const std::function<bool(CURL*)>& payload) {
  SendResult result;
  if (std::string problem = host_problem(config.host); !problem.empty()) {
    result.reason = problem;
    return result;
  }
  if (config.port < 1 || config.port > 65535) {
    result.reason = _("the SMTP port (smtp.port) is not valid");
    return result;
  }
  const bool implicit_tls = config.port == 465;
  // With a user set, port 25 on another host needs starttls, while port 465 passes because TLS
  // starts with the connection. This comes before the password is read, so a refused setup never
  // loads it.
  if (!config.user.empty() && !config.starttls && !implicit_tls && !is_loopback(config.host)) {
    result.reason = say(_("SMTP credentials are never sent unencrypted to %s: set smtp.starttls"),
                        config.host.c_str());
    return result;
  }
  if (!config.ca_file.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(config.ca_file, ec)) {
      result.reason = say(_("cannot read the SMTP certificate authority (smtp.ca_file) %s"),
                          config.ca_file.c_str());
      return result;
    }
  }
  // This local lives until the function returns, and its destructor then wipes the value on each
  // path out.
  const Password password = read_password(config);
  if (!password.problem.empty()) {
    result.reason = password.problem;
    return result;
  }

  global_init();
  Easy easy(curl_easy_init());
  if (!easy) {
    result.reason = _("libcurl could not be started");
    return result;
  }
  CURL* c = easy.get();
  const std::string where = config.host + ":" + std::to_string(config.port);
  const bool ipv6 = config.host.find(':') != std::string::npos;
  const std::string url = std::string(implicit_tls ? "smtps://" : "smtp://") +
                          (ipv6 ? "[" + config.host + "]" : config.host) + ":" +
                          std::to_string(config.port);

  List rcpt;
  for (const std::string& a : to) {
    if (!append(rcpt, "<" + a + ">")) return {false, _("out of memory")};
  }
  // This must come before the transfer is performed. Whatever makes the callback return false is
  // reported as lack of memory, so a callback that can fail in another way needs another path.
  if (!payload(c)) return {false, _("out of memory")};

  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps the handle to mail protocols, whatever the URL text holds.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes its detailed message here during the transfer, so the buffer has to stay in
  // scope until the reason is built.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(config.timeout.count()));
  // CURLUSESSL_ALL makes the transfer fail when the server cannot switch to TLS; a laxer level
  // would carry on in plain text.
  if (config.starttls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // The server proves who it is: its certificate chains to a trusted authority and names the
  // host. A configured authority is the only one trusted.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca_file = config.ca_file.string();
  if (!ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
    // Clears libcurl's built-in directory of authorities, which would otherwise be trusted beside
    // the configured file.
    curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  if (!config.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, config.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.value.c_str());
  }
  // The temporary string is fine here because libcurl copies string options, but the recipient
  // list on the next line is not copied and must outlive the transfer.
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    result.sent = true;
    return result;
  }
  // The timeout code covers both the connect limit and the limit on the whole conversation, so the
  // flag can be set after a connection was made.
  result.unreachable = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                       rc == CURLE_OPERATION_TIMEDOUT;
  long reply = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
  // libcurl does not fill the buffer for each error, hence the fall back to the general text of
  // the code.
  const char* what = error[0] != '\0' ? error : curl_easy_strerror(rc);
  result.reason = "SMTP " + where + ": " + failure_text(rc, what, reply);
  if (reply != 0) result.reason += say(_(" (reply %ld)"), reply);
  result.reason = header_safe(result.reason);
  return result;
}

// The bytes of a raw message, as libcurl reads them.
struct RawReader {
  // What is still to be sent; each read takes its bytes off the front, so a reader serves one pass
  // only.
  std::string_view rest;
  static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* r = static_cast<RawReader*>(self);
    // With a buffer of 16384 bytes, a text of 20000 goes out as 16384, then 3616; a further call
    // returns 0, which tells libcurl that the text has ended.
    const std::size_t n = std::min(size * count, r->rest.size());
    std::memcpy(buffer, r->rest.data(), n);
    r->rest.remove_prefix(n);
    return n;
  }
};

}  // namespace

SendResult send(const SmtpConfig& config, const PreparedMessage& message) {
  if (!message.sendable()) {
    SendResult result;
    result.reason = message.problem_text();
    return result;
  }
  // Declared outside the callback because the transfer runs after the callback has returned and
  // still reads them.
  List headers;
  List text_headers;
  Mime mime;
  return transfer(config, message.from, message.to, [&](CURL* c) {
    const bool headers_ok = append(headers, "Date: " + rfc5322_date(message.date)) &&
                            append(headers, from_field(message.from_name, message.from)) &&
                            append(headers, "To: " + joined(message.to)) &&
                            append(headers, unstructured_field("Subject", message.subject)) &&
                            append(headers, "Message-ID: " + message.message_id);
    if (!headers_ok) return false;
    mime.reset(curl_mime_init(c));
    if (!mime || !append(text_headers, "Content-Disposition: inline")) return false;
    curl_mimepart* text = curl_mime_addpart(mime.get());
    if (text == nullptr) return false;
    curl_mime_data(text, message.body.data(), message.body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    // The final 1 makes the part own the list, so release() must give it up here or it would be
    // freed twice.
    curl_mime_headers(text, text_headers.release(), 1);
    for (const LoadedAttachment& a : message.attachments) {
      List part_headers;
      if (!append(part_headers, attachment_disposition_field(a.name))) return false;
      curl_mimepart* part = curl_mime_addpart(mime.get());
      if (part == nullptr) return false;
      // The explicit size lets attachments hold zero bytes, and libcurl takes its own copy of the
      // data.
      curl_mime_data(part, a.bytes.data(), a.bytes.size());
      curl_mime_type(part, a.content_type.c_str());
      curl_mime_encoder(part, "base64");
      curl_mime_headers(part, part_headers.release(), 1);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    return true;
  });
}

SendResult send_raw(const SmtpConfig& config, const std::string& from,
                    const std::vector<std::string>& to, std::string_view text) {
  // Holds only a view, so the caller's text must stay unchanged until the transfer ends, which is
  // before this function returns.
  RawReader reader{text};
  return transfer(config, from, to, [&](CURL* c) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &RawReader::read);
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    return true;
  });
}

}  // namespace kpl52::mail
