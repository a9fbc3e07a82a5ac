#include "platform/mail/address.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace kpl52::mail {

namespace {

// The address as it may be quoted in a one-line reason.
std::string shown(std::string_view address) {
  std::string out;
  for (const char ch : address.substr(0, 120)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += (c < 0x20 || c == 0x7F) ? '?' : ch;
  }
  if (address.size() > 120) out += "...";
  return "\"" + out + "\"";
}

bool atext(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool let_dig(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string local_problem(std::string_view local) {
  if (local.empty()) return "falta la parte antes de @";
  if (local.size() > 64) return "la parte antes de @ pasa de 64 caracteres";
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) {
    return "la parte antes de @ tiene un punto al principio, al final o repetido";
  }
  for (const char ch : local) {
    if (ch != '.' && !atext(static_cast<unsigned char>(ch))) {
      return std::string("la parte antes de @ lleva el carácter no permitido '") + ch + "'";
    }
  }
  return {};
}

std::string domain_problem(std::string_view domain) {
  if (domain.empty()) return "falta el dominio después de @";
  if (domain.size() > 253) return "el dominio pasa de 253 caracteres";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = domain.find('.', start);
    const std::string_view label =
        domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return "el dominio tiene un punto al principio, al final o repetido";
    if (label.size() > 63) return "una parte del dominio pasa de 63 caracteres";
    for (const char ch : label) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (!let_dig(c) && c != '-') {
        return std::string("el dominio lleva el carácter no permitido '") + ch + "'";
      }
    }
    if (label.front() == '-' || label.back() == '-') {
      return "una parte del dominio empieza o termina en guion";
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

}  // namespace

std::string address_problem(std::string_view address) {
  const std::string who = "dirección de correo " + shown(address) + ": ";
  if (address.empty()) return "dirección de correo vacía";
  for (const char ch : address) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') return who + "contiene un salto de línea";
    if (c < 0x20 || c == 0x7F) return who + "contiene un carácter de control";
    if (c == ' ' || c == '\t') return who + "contiene espacios";
    if (c >= 0x80) return who + "contiene caracteres fuera de ASCII";
    if (c == '<' || c == '>') return who + "contiene < o >; se espera solo usuario@dominio";
    if (c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\\' || c == ',' ||
        c == ';' || c == ':') {
      return who + "contiene el carácter no permitido '" + static_cast<char>(c) + "'";
    }
  }
  if (address.size() > 254) return who + "pasa de 254 caracteres";
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return who + "le falta la @ (usuario@dominio)";
  if (address.find('@') != at) return who + "tiene más de una @";
  std::string problem = local_problem(address.substr(0, at));
  if (problem.empty()) problem = domain_problem(address.substr(at + 1));
  return problem.empty() ? std::string() : who + problem;
}

RecipientList split_recipients(std::string_view text) {
  RecipientList list;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";,", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(start, end - start);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (!entry.empty()) {
      std::string problem = address_problem(entry);
      if (!problem.empty()) {
        list.problems.push_back(std::move(problem));
      } else {
        const bool seen =
            std::any_of(list.addresses.begin(), list.addresses.end(), [&](const std::string& a) {
              return a.size() == entry.size() && strncasecmp(a.data(), entry.data(), a.size()) == 0;
            });
        if (!seen) list.addresses.emplace_back(entry);
      }
    }
    start = end + 1;
  }
  return list;
}

std::string_view address_domain(std::string_view address) {
  const std::size_t at = address.rfind('@');
  return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

}  // namespace kpl52::mail
