/*
 * Makes the CLI11 parser speak through the message catalogue. Headings, the options' group and the
 * help flag are set before the command line is declared, the subcommands' group after it, and a
 * parse error is reworded at the end. The parser offers its errors as finished English sentences,
 * so usage_error matches them against a table of expressions and puts the captured parts into the
 * translated format.
 */
#include "app/command_line_language.h"

#include <memory>
#include <regex>
#include <vector>

#include "host/messages.h"

namespace kpl52::app {

void speak_clerks_language(CLI::App& app) {
  auto formatter = std::make_shared<CLI::Formatter>();
  // The English label is both the key under which the formatter looks a heading up and the
  // catalogue's key. N_ only marks the texts for extraction; the lookup happens in the loop
  // through _.
  for (const char* label :
       {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("Positionals"),
        N_("REQUIRED"), N_("Env"), N_("Needs"), N_("Excludes")})
    formatter->label(label, _(label));
  app.formatter(formatter);
  app.option_defaults()->group(_("Options"));
  app.set_help_flag("-h,--help", _("print this help and exit"));
}

void name_command_groups(CLI::App& app) {
  // The empty filter returns all subcommands; without an argument the call would return only those
  // already parsed, and there are none yet. The recursion reaches nested ones such as param list.
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->group(_("Subcommands"));
    name_command_groups(*sub);
  }
}

namespace {

// The parser's English messages, each with the catalogue's format that says the same; the
// format takes the message's parts in their order.
struct Wording {
  const char* english;  // a regular expression over the whole message
  const char* format;   // printf format of as many %s as the expression has groups
};

// The first match wins, so special sentences stand before general ones: "A subcommand is required"
// would also fit "(.*) is required". A new row needs as many %s as its expression has groups, and
// four at most.
const Wording kWordings[] = {
    {"The following arguments? (?:was|were) not expected: (.*)", N_("unexpected argument: %s")},
    {"A subcommand is required", N_("a command is required")},
    {"Requires at least (\\d+) subcommands", N_("at least %s commands are required")},
    {"(.*) is required", N_("%s is required")},
    {"(.*): (\\d+) required (.*) missing", N_("%s: %s value(s) missing (%s)")},
    {"Expected exactly (\\d+) arguments to (.*), got (\\d+)",
     N_("expected %s values for %s, got %s")},
    {"Expected at least (\\d+) arguments to (.*), got (\\d+)",
     N_("expected at least %s values for %s, got %s")},
    {"(.*): At Most (\\d+) required but received (\\d+)", N_("%s: at most %s value(s), got %s")},
    {"(.*): At least (\\d+) required but received (\\d+)", N_("%s: at least %s value(s), got %s")},
    {"(.*): too many inputs for a flag", N_("%s takes no value")},
    {"(.*): Should be true/false or a number", N_("%s: expected true, false or a number")},
    {"(.*) was given a disallowed flag override", N_("%s takes no value")},
    {"Could not convert: (.*) = (.*)", N_("%s: \"%s\" is not a valid value")},
    {"The value (.*) is not an allowed value for (.*)", N_("\"%s\" is not a valid value for %s")},
    {"(.*): Value (.*) not in range (.*) to (.*)", N_("%s: %s is not between %s and %s")},
    {"(.*): (.*) not in \\{(.*)\\}", N_("%s: \"%s\" is not one of %s")},
    {"(.*): Failed parsing (.*) as a (.*)", N_("%s: \"%s\" is not a valid %s")},
    {"(.*) excludes (.*)", N_("%s cannot be given with %s")},
    {"(.*) requires (.*)", N_("%s needs %s")},
    {"(.*) not found", N_("%s is not an option")},
};

}  // namespace

std::string usage_error(const CLI::ParseError& e) {
  const std::string what = e.what();
  for (const Wording& w : kWordings) {
    std::smatch m;
    // The whole message must match, not a part of it, so a sentence with extra text falls through
    // to the later rows or to the general wording at the end.
    if (!std::regex_match(what, m, std::regex(w.english))) continue;
    std::vector<std::string> parts;
    // Group 0 is the whole message, so the parts start at 1. "--copies: Value 0 not in range 1 to
    // 9" gives "--copies", "0", "1" and "9".
    for (std::size_t i = 1; i < m.size(); ++i) parts.push_back(m[i].str());
    // Filled up with empty strings, so that four arguments can always be passed; a format with
    // fewer %s ignores the rest.
    parts.resize(4);
    return say(_(w.format), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
  }
  // A message that no row knows is still shown, in the parser's English, behind a translated
  // beginning.
  return say(_("the command line cannot be read: %s"), what.c_str());
}

}  // namespace kpl52::app
