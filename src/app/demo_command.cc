/*
 * Stores the demo company first and writes the selection file last, so a file that cannot be
 * written leaves the company in the database. The schema must be in place before write_demo, whose
 * returned entries become the file's lines. Failures become a message and an exit status here.
 */
#include "app/demo_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/admin_access.h"
#include "app/demo_data.h"
#include "app/exit_codes.h"
#include "app/failure.h"
#include "host/messages.h"
#include "platform/db/connection.h"
#include "platform/db/schema.h"

namespace kpl52::app {

int demo_command(const Database& d, const Config& config) {
  try {
    auto conn = connect(d, true);
    db::create_schema(*conn);
    const std::string user = signed_in_user(d, *conn);
    const std::vector<std::string> selection =
        write_demo(*conn, user, config.application, config.company);
    // Its creator administers it, as whoever creates a schema does.
    give_first_admin(*conn, user, config.application);
    std::string sel_file;
    if (!d.sqlite.empty()) {
      // Only the last extension is replaced: data/books.db gives data/books.sel.
      sel_file = std::filesystem::path(d.sqlite).replace_extension(".sel").string();
    } else {
      sel_file = "demo.sel";
    }
    // The selection gets its final name only once complete, so sel_file is never half written; the
    // inner block closes the stream before the rename.
    const std::string tmp = sel_file + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      for (const auto& e : selection) out << e << "\n";
      // A failed open shows here too, since the stream stays failed and flush reports it.
      if (!out.flush()) {
        fail(say(_("%s: cannot be written"), sel_file.c_str()));
        return kExitCantCreate;
      }
    }
    std::filesystem::rename(tmp, sel_file);
    std::printf(_("kpl52: demo company written to %s for user %s; selection in %s\n"),
                database_name(d).c_str(), user.c_str(), sel_file.c_str());
    return kExitOk;
  } catch (const db::DbError& e) {
    // A second run on the same database ends here, as write_demo refuses one that already holds
    // payment orders.
    fail(database_name(d) + ": " + e.what());
    return exit_for(e);
  } catch (const std::exception& e) {
    fail(e.what());
    return kExitSoftware;
  }
}

void add_demo(CLI::App& app, CommandContext& context) {
  auto* demo = app.add_subcommand("demo", _("write a demo company into the database"));
  add_database_options(*demo, context);
  run_on_database(*demo, context, demo_command);
}

}  // namespace kpl52::app
