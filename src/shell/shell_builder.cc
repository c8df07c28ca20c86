/*
 * Fills a ShellBuilder one field at a time. Plug-ins are appended in registration order, while the
 * handler, the managed state and the set-up step each replace any earlier value.
 */
#include <utility>

#include "shell/shell.h"

namespace orvel {

void register_plugin(ShellBuilder& builder, ShellPlugin plugin) {
  builder.plugins.push_back(std::move(plugin));
}

void register_command_handler(ShellBuilder& builder, CommandHandler handler) {
  builder.handler = std::move(handler);
}

void manage_state(ShellBuilder& builder, DbManager db) { builder.managed = std::move(db); }

void register_setup(ShellBuilder& builder, SetupStep setup) { builder.setup = std::move(setup); }

}  // namespace orvel
