/*
 * Puts what the parser says by itself, in its help and its errors, through the message catalogue.
 * For the help, speak_clerks_language sets the headings before the commands are added, and
 * name_command_groups walks the finished tree afterwards. For an error, read_command_line goes
 * through argv a second time to find the command reached and any unknown word; usage_lines prefers
 * that word and otherwise falls back on usage_error, which matches the parser's English message
 * against a table of expressions.
 */
#include "app/command_line_language.h"

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/messages.h"

namespace kpl52::app {

void speak_clerks_language(CLI::App& app) {
  auto formatter = std::make_shared<CLI::Formatter>();
  for (const char* label :
       {N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("Positionals"),
        N_("REQUIRED"), N_("Env"), N_("Needs"), N_("Excludes")})
    formatter->label(label, _(label));
  app.formatter(formatter);
  app.option_defaults()->group(_("Options"));
  app.set_help_flag("-h,--help", _("print this help and exit"));
}

namespace {

// What each option's value is, as the help writes it after the option.
struct Placeholder {
  // The long option with its dashes in kPlaceholders, the parser's type name in kValueTypes.
  const char* option;
  // Kept untranslated; name_values looks it up in the catalogue once the language is chosen.
  const char* value;
};

// Looked up by option name alone, so an option has the same placeholder in whichever command
// declares it.
const Placeholder kPlaceholders[] = {
    {"--db", N_("FILE")},
    {"--pg", N_("CONNINFO")},
    {"--config", N_("FILE")},
    {"--select", N_("LIST")},
    {"--dest", N_("NAME")},
    {"--tmpfile", N_("BASE")},
    {"--copies", "N"},
    {"--printer", N_("NAME")},
    {"--font", N_("FACE,SIZE,COLOR,STYLE")},
    {"--summary-json", N_("FILE")},
    {"--since", N_("ID|DATE")},
    {"--user", N_("USER")},
    {"--from", N_("DATE")},
    {"--to", N_("DATE")},
    {"--bank", N_("BANK")},
    {"--account", N_("ACCOUNT")},
    {"--cheque", N_("BANK/BRANCH/ACCOUNT/NUMBER")},
    {"--order", "N"},
    {"--global", "N"},
    {"--reason", N_("TEXT")},
    {"--out", N_("FILE")},
    {"--state", "issued|void"},
    {"--first-cheque", N_("FORM")},
    {"--note", N_("TEXT")},
    {"--range", N_("BANK/BRANCH/ACCOUNT/N-M")},
    {"--form", N_("BANK/BRANCH/ACCOUNT/N")},
};

// The parser's own names of a value, for an option not named above.
const Placeholder kValueTypes[] = {
    {"TEXT", N_("TEXT")}, {"INT", "N"}, {"UINT", "N"}, {"FLOAT", "N"}, {"NUMBER", "N"},
};

// A check's own words ("INT in [1 - 999]") stay out of the help, which says the range.
void drop_check_words(CLI::Option& option) {
  for (int i = 0; i < 16; ++i) {
    CLI::Validator* check = nullptr;
    // An index past the last check throws OptionNotFound, which is the usual way out of the loop.
    try {
      check = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      return;
    }
    // Only the text is emptied; the check itself still runs.
    check->description("");
  }
}

const Placeholder* placeholder_of(const CLI::Option& option) {
  // check_lname compares names without dashes, hence the two characters cut off: "--db" is asked
  // for as "db".
  for (const Placeholder& p : kPlaceholders)
    if (option.check_lname(std::string(p.option).substr(2))) return &p;
  return nullptr;
}

void name_values(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    // The parser's own flags sit under its English heading.
    if (option->get_group() == "Options") option->group(_("Options"));
    if (option->get_positional()) {
      option->type_name("");
    } else if (const Placeholder* p = placeholder_of(*option)) {
      drop_check_words(*option);
      option->type_name(_(p->value));
    } else {
      // With a check the parser writes the type as "INT:INT in [1 - 999]"; the part before the
      // colon matches INT and gives N. The name is copied first, since dropping the check's words
      // changes it.
      const std::string type = option->get_type_name();
      for (const Placeholder& t : kValueTypes) {
        if (type != t.option && !type.starts_with(std::string(t.option) + ":")) continue;
        drop_check_words(*option);
        option->type_name(_(t.value));
      }
    }
  }
}

}  // namespace

void name_command_groups(CLI::App& app) {
  name_values(app);
  // The empty filter asks for all subcommands; without an argument only those already parsed would
  // come back.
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

// The first expression that matches wins, so "A subcommand is required" must stay above "(.*) is
// required", which matches it too. No expression may have more than four groups, because
// usage_error hands over four parts.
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

CommandLineReading read_command_line(const CLI::App& app, int argc, char** argv) {
  CommandLineReading r;
  r.command = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    // A lone "-" is an ordinary word, not an option.
    if (word.size() > 1 && word[0] == '-') {
      const std::string name = word.substr(0, word.find('='));
      // Looked up only in the command reached so far: an option of an outer command written after
      // an inner one counts as unknown.
      const CLI::Option* option = r.command->get_option_no_throw(name);
      if (option == nullptr) {
        r.unknown = name;
        return r;
      }
      // The word after an option that takes a value is that value, whatever it looks like.
      if (word.find('=') == std::string::npos && option->get_items_expected_min() > 0) ++i;
      continue;
    }
    const CLI::App* sub = nullptr;
    for (const CLI::App* s : r.command->get_subcommands({}))
      if (s->check_name(word)) sub = s;
    if (sub != nullptr) {
      r.command = sub;
    } else if (r.command->get_require_subcommand_min() > 0) {
      // Where a subcommand is required, a word that names none is the mistake; elsewhere it is a
      // positional and is passed over.
      r.unknown = word;
      r.unknown_is_command = true;
      return r;
    }
  }
  return r;
}

std::string usage_lines(const CLI::ParseError& e, const CommandLineReading& reading) {
  std::string path;
  // Climbs from the command reached to the root, putting each name in front. The root has no
  // parent and is left out, so an empty path means the word stood at the top level.
  for (const CLI::App* a = reading.command; a != nullptr && a->get_parent() != nullptr;
       a = a->get_parent())
    path = a->get_name() + (path.empty() ? "" : " ") + path;
  std::string first;
  if (reading.unknown_is_command) {
    first = path.empty()
                ? say(_("%s: unknown command"), reading.unknown.c_str())
                : say(_("%s: unknown command of kpl52 %s"), reading.unknown.c_str(), path.c_str());
  } else if (!reading.unknown.empty()) {
    first = path.empty()
                ? say(_("%s: unknown option"), reading.unknown.c_str())
                : say(_("%s: unknown option of kpl52 %s"), reading.unknown.c_str(), path.c_str());
  } else {
    first = usage_error(e);
  }
  const std::string hint = path.empty()
                               ? std::string(_("kpl52 --help lists the commands and their options"))
                               : say(_("kpl52 %s --help lists its options"), path.c_str());
  return "kpl52: " + first + "\nkpl52: " + hint + "\n";
}

std::string usage_error(const CLI::ParseError& e) {
  std::string what = e.what();
  // The parser lists the words it did not expect last first.
  static const std::regex unexpected("(The following arguments? (?:was|were) not expected: )(.*)");
  // "b a" becomes "a b": each word is put at the front of the list.
  if (std::smatch m; std::regex_match(what, m, unexpected)) {
    std::vector<std::string> words;
    std::istringstream in(m[2].str());
    for (std::string w; in >> w;) words.insert(words.begin(), w);
    std::string in_order;
    for (const std::string& w : words) in_order += (in_order.empty() ? "" : " ") + w;
    what = m[1].str() + in_order;
  }
  for (const Wording& w : kWordings) {
    std::smatch m;
    // The whole message must match. "--copies: Value 1200 not in range 1 to 999" gives the parts
    // --copies, 1200, 1 and 999.
    if (!std::regex_match(what, m, std::regex(w.english))) continue;
    std::vector<std::string> parts;
    for (std::size_t i = 1; i < m.size(); ++i) parts.push_back(m[i].str());
    // Unused places become empty texts, so four arguments can always be passed; printf ignores
    // those the format does not take.
    parts.resize(4);
    return say(_(w.format), parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
  }
  // A message that no expression covers is still shown, in the parser's English.
  return say(_("the command line cannot be read: %s"), what.c_str());
}

}  // namespace kpl52::app
