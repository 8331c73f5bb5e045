#pragma once

// Where the SDK's debug output may be switched on. Debug logs and image dumps
// hold the caller's artwork and settings, so they are written only into a
// folder that the user created for them and that nobody else can reach
// (IsPrivateFolder); a folder in a shared place such as /tmp never switches
// anything on.

#include <string>

enum : int {
  DEBUG_FOLDER_LOG = 0,    // the debug log ("tvhdlog")
  DEBUG_FOLDER_IMAGE = 1,  // the image dumps ("tvhdimg")
  DEBUG_FOLDER_DECK_API = 2,  // the media-service library's trace log ("Tavik/deck-api-log")
};

// The value of an environment variable when it is an absolute path, else
// empty: a relative one would depend on the working folder of whoever loaded
// the library.
std::string AbsoluteEnvironmentPath(const char* name);
// $HOME when absolute, else the user's home from the password database;
// empty when neither is known.
std::string UserHomeFolder();

// The default folder of that kind inside the per-user logs folder:
// $ZUVRA_LOG_HOME/ZUVRA, else $XDG_STATE_HOME/ZUVRA/logs, else
// ~/.local/state/ZUVRA/logs. Empty when no home is known. Nothing is created.
std::string GetDefaultDebugFolder(int kind);
